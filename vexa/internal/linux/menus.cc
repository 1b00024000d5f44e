/*
 * Builds GTK menus from menu records, shows them and carries out what the user picks, by click or
 * by shortcut. Each shown menu gets a fresh owner number, under which build registers a reference
 * to every item it creates. onActivate and keyEquivalent end the same way: native roles go to
 * perform, other items are reported by ID. While a menu is open, menuWindow_ stands in for the key
 * window, so showingFor must run before build, which already validates items. When the menu
 * closes, an idle callback drops the owner and destroys the menu.
 */
#include "vexa/internal/linux/menus.h"

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/keys.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

// What a native item stands for; owned by the widget.
struct menus::itemData {
  menus* self;
  // The record the widget currently shows: onActivate and revalidate work from it, and
  // UpdateMenuItem replaces it.
  platform::MenuItem item;  // without its submenu
  // Decided from all items of the menu at build time and kept here, because an update brings only
  // a single item.
  bool autoEnabling;
};

namespace {

constexpr const char* kItemKey = "vexa-menu-item";

GdkModifierType gdkMods(platform::Modifiers m) {
  unsigned g = 0;
  if (m & platform::kModShift) g |= GDK_SHIFT_MASK;
  if (m & platform::kModCtrl) g |= GDK_CONTROL_MASK;
  if (m & platform::kModAlt) g |= GDK_MOD1_MASK;
  if (m & platform::kModSuper) g |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(g);
}

// Works on any GObject: the registry holds menu items and also the actions of context menus.
void releaseWidget(void* w) { g_object_unref(G_OBJECT(w)); }

}  // namespace

menus::menus(Backend& b) : b_(b), reg_(releaseWidget) {}

menus::~menus() = default;

window* menus::keyWindow() {
  for (window* w : b_.windowList()) {
    if (w->isKey()) return w;
  }
  return nullptr;
}

// Both validates and perform go through here, so an item is enabled for the same window it will
// act on.
window* menus::target() {
  // A shown menu holds the keyboard: its window is not the key window meanwhile.
  if (auto w = menuWindow_.lock(); w && !w->closed) return w.get();
  return keyWindow();
}

// Answers for the current target. Without a window, edit roles and the roles that act on a window
// are refused, while application roles such as quit stay available.
bool menus::validates(std::string_view role) {
  auto a = nativeRole(role);
  if (a == roleAction::speech) return false;
  window* w = target();
  if (a == roleAction::edit) {
    // The cast yields null when the window has no surface or one of another kind, and the role is
    // then refused.
    auto* s = w != nullptr ? dynamic_cast<surface*>(w->Surface()) : nullptr;
    return s != nullptr && s->EditCommandEnabled(std::string(role));
  }
  if (a == roleAction::close || a == roleAction::minimize || a == roleAction::zoom || a == roleAction::fullScreen) {
    return w != nullptr;
  }
  return true;
}

void menus::perform(roleAction a, const std::string& role) {
  // Looked up again at the moment of acting, since no window may be left by then; the window cases
  // below then do nothing.
  window* w = target();
  switch (a) {
    case roleAction::edit:
      if (auto* s = w != nullptr ? dynamic_cast<surface*>(w->Surface()) : nullptr) s->EditCommand(role);
      return;
    case roleAction::close:
      // The window's handler is asked first and can keep the window open.
      if (w != nullptr && w->handler().ShouldClose()) w->Close();
      return;
    case roleAction::minimize:
      if (w != nullptr) w->Minimize();
      return;
    case roleAction::zoom:
      // Zoom is a toggle here: a maximized window goes back to its former size.
      if (w != nullptr) w->IsMaximized() ? w->Unmaximize() : w->Maximize();
      return;
    case roleAction::fullScreen:
      if (w != nullptr) w->SetFullScreen(!w->IsFullScreen());
      return;
    case roleAction::front:
      for (window* x : b_.windowList()) {
        if (x->isVisible()) gtk_window_present(x->gtk());
      }
      return;
    case roleAction::about:
      b_.App().ShowAboutPanel({});
      return;
    case roleAction::hide:
      b_.App().Hide();
      return;
    case roleAction::unhide:
      b_.App().Unhide();
      return;
    case roleAction::quit:
      b_.RequestQuit();
      return;
    // Listed by name instead of under a default, so that the switch covers each role action
    // explicitly.
    case roleAction::hideOthers:
    case roleAction::speech:
    case roleAction::none:
      return;
  }
}

// An item with a native role is performed here and its click is not reported; the ID reaches the
// handler only for the others.
void menus::chosen(const platform::MenuItem& it) {
  auto a = nativeRole(it.Role);
  if (a != roleAction::none) {
    perform(a, it.Role);
    return;
  }
  if (auto* h = b_.handler()) h->MenuItemClicked(it.ID);
}

// Brings a widget in line with its record. build and full updates pass title as true; revalidate
// passes false to refresh the state and leave label and shortcut text alone.
void menus::apply(GtkWidget* w, const platform::MenuItem& it, bool autoEnabling, bool title) {
  if (title && it.Type != platform::kSeparator) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (GTK_IS_LABEL(child)) gtk_label_set_text(GTK_LABEL(child), it.Label.c_str());
    if (GTK_IS_ACCEL_LABEL(child)) {
      keyCombo c = comboOf(it.Accelerator);
      // This only draws the shortcut beside the label; the key press itself is handled in
      // keyEquivalent. A text without a combo gives symbol 0, and nothing is drawn.
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), c.keyval, gdkMods(c.mods));
    }
  }
  gtk_widget_set_sensitive(w, itemSensitive(it, autoEnabling, [this](std::string_view r) { return validates(r); }));
  gtk_widget_set_visible(w, it.Visible);
  if (GTK_IS_CHECK_MENU_ITEM(w)) {
    auto* cm = GTK_CHECK_MENU_ITEM(w);
    // Changing the active state makes GTK emit "activate". Unblocked, that would run onActivate
    // and treat a plain state change as a click.
    g_signal_handlers_block_by_func(w, reinterpret_cast<gpointer>(&menus::onActivate), this);
    gtk_check_menu_item_set_active(cm, it.Checked);
    g_signal_handlers_unblock_by_func(w, reinterpret_cast<gpointer>(&menus::onActivate), this);
  }
  if (!it.ToolTip.empty()) gtk_widget_set_tooltip_text(w, it.ToolTip.c_str());
}

// Recurses into submenus with the same owner, so a single dropOwner lets go of the items of the
// whole tree.
GtkWidget* menus::build(const platform::Menu& m, int64_t owner, bool rtl) {
  GtkWidget* menu = gtk_menu_new();
  bool autoEnabling = autoEnables(m);
  g_object_set_data(G_OBJECT(menu), "vexa-auto", GINT_TO_POINTER(autoEnabling ? 1 : 0));
  if (rtl) gtk_widget_set_direction(menu, GTK_TEXT_DIR_RTL);
  for (const auto& it : m.Items) {
    GtkWidget* w = nullptr;
    if (it.Type == platform::kSeparator) {
      w = gtk_separator_menu_item_new();
    } else if (it.Type == platform::kCheckbox || it.Type == platform::kRadio) {
      w = gtk_check_menu_item_new_with_label(it.Label.c_str());
      // No radio group: the framework says which item is checked, GTK does not decide.
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(w), it.Type == platform::kRadio);
    } else {
      w = gtk_menu_item_new_with_label(it.Label.c_str());
    }
    // GTK keeps the text direction per widget, so setting it on the menu alone would not turn its
    // items.
    if (rtl) gtk_widget_set_direction(w, GTK_TEXT_DIR_RTL);
    platform::MenuItem copy = it;
    // The stored record would otherwise carry its whole subtree; the submenu is built from the
    // original item below.
    copy.Submenu.reset();
    auto* data = new itemData{this, std::move(copy), autoEnabling};
    // The record is freed together with the widget, so nothing else may delete it.
    g_object_set_data_full(G_OBJECT(w), kItemKey, data, [](gpointer p) { delete static_cast<itemData*>(p); });
    if (it.Submenu && isWindowMenu(it.Role)) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build(windowMenu(*it.Submenu, platform::CurrentTexts()), owner, rtl));
    } else if (it.Submenu) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build(*it.Submenu, owner, rtl));
    } else if (it.Type != platform::kSeparator) {
      // Connected before apply runs, so that the block there already covers the first setting of a
      // check mark. Items that open a submenu have no handler and report no click.
      g_signal_connect(w, "activate", G_CALLBACK(&menus::onActivate), this);
    }
    apply(w, it, autoEnabling, true);
    // Keeps a show-all on the menu from revealing items whose record says hidden.
    gtk_widget_set_no_show_all(w, TRUE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
    // This extra reference belongs to the registry and is given back by releaseWidget. It keeps
    // the item valid for updates until its owner is dropped, even if the menu is destroyed
    // earlier.
    g_object_ref(w);
    reg_.track(owner, it.ID, w);
  }
  return menu;
}

// Asks the content again about each item, submenus included, using the stored records. Labels and
// structure stay as they are.
void menus::revalidate(GtkWidget* menu) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l != nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    auto* d = static_cast<itemData*>(g_object_get_data(G_OBJECT(w), kItemKey));
    if (d != nullptr) apply(w, d->item, d->autoEnabling, false);
    if (GTK_IS_MENU_ITEM(w)) {
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) revalidate(sub);
    }
  }
  // GTK allocates this list for the caller; only the list is freed, not the widgets in it.
  g_list_free(children);
}

void menus::onActivate(GtkMenuItem* mi, gpointer p) {
  auto* self = static_cast<menus*>(p);
  auto* d = static_cast<itemData*>(g_object_get_data(G_OBJECT(mi), kItemKey));
  if (d == nullptr) return;
  // A check item's toggle is the framework's to make: it answers with an update.
  if (GTK_IS_CHECK_MENU_ITEM(mi)) {
    g_signal_handlers_block_by_func(mi, reinterpret_cast<gpointer>(&menus::onActivate), self);
    // GTK has already flipped the mark when this handler runs. It goes back to the recorded state,
    // with the handler blocked because setting it emits "activate" again.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), d->item.Checked);
    g_signal_handlers_unblock_by_func(mi, reinterpret_cast<gpointer>(&menus::onActivate), self);
  }
  // A copy, because acting on the click can update the record or destroy the widget that owns it.
  platform::MenuItem it = d->item;
  self->chosen(it);
}

// Stores only the model; widgets are built each time openApplicationMenu runs. An empty menu is
// kept as no menu at all, so no shortcut matches.
void menus::SetApplicationMenu(const platform::Menu& m) {
  reg_.dropOwner(0);
  if (m.Items.empty()) {
    keys_.set(std::nullopt);
  } else {
    keys_.set(m);
  }
}

void menus::UpdateMenuItem(const platform::MenuItem& it) {
  // The shortcut model is updated even if no native copy of the item exists at the moment.
  keys_.update(it);
  for (const auto& c : reg_.copies(it.ID)) {
    auto* w = static_cast<GtkWidget*>(c.native);
    auto* d = static_cast<itemData*>(g_object_get_data(G_OBJECT(w), kItemKey));
    // Context menu actions are registered under item IDs too but carry no record, so they are
    // passed over here.
    if (d == nullptr) continue;
    if (twinTakesOnlyEnabled(it, c.twin)) {
      d->item.Enabled = it.Enabled;
      apply(w, d->item, d->autoEnabling, false);
      continue;
    }
    platform::MenuItem next = it;
    next.Submenu.reset();
    next.Type = d->item.Type;  // the native kind of an item cannot change
    // Stored before the widget changes, so that a later revalidate or click starts from the
    // updated record.
    d->item = next;
    apply(w, next, d->autoEnabling, true);
  }
}

void menus::onDeactivate(GtkMenuShell* menu, gpointer p) {
  auto* self = static_cast<menus*>(p);
  // The number that show attached to the menu, carried in the pointer value itself.
  auto owner = static_cast<int64_t>(reinterpret_cast<intptr_t>(g_object_get_data(G_OBJECT(menu), "vexa-owner")));
  // The toolkit closes the menu before the chosen item's "activate": its items go only once
  // the loop is idle again.
  struct later {
    menus* self;
    int64_t owner;
    GtkWidget* menu;
  };
  auto* l = new later{self, owner, GTK_WIDGET(menu)};
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer d) -> gboolean {
        auto* l = static_cast<later*>(d);
        l->self->reg_.dropOwner(l->owner);
        l->self->popups_--;
        // Another menu may have opened before this callback ran. With owner 5 closing and owner 6
        // already shown, menuOwner_ is 6 and the window must stay set for the new menu.
        if (l->self->menuOwner_ == l->owner) l->self->menuWindow_.reset();
        gtk_widget_destroy(l->menu);
        // Gives back the reference that show took, after the menu has been destroyed.
        g_object_unref(l->menu);
        delete l;
        return G_SOURCE_REMOVE;
      },
      l, nullptr);
}

void menus::PopupMenu(const platform::Menu& m, platform::Window* parent, std::optional<platform::Point> at) {
  auto* w = dynamic_cast<window*>(parent);
  // Must come before build: it sets the window that validates consults while the items are being
  // enabled.
  int64_t owner = showingFor(w);
  GtkWidget* menu = build(m, owner, m.RightToLeft);
  // A rectangle of one pixel, moved to the given point or to the pointer.
  GdkRectangle r{0, 0, 1, 1};
  bool pointer = !at;
  if (at) {
    r.x = at->X;
    r.y = at->Y;
  }
  // A closed window is treated like no window, and the menu is placed on the root window.
  if (w != nullptr && w->closed) w = nullptr;
  if (pointer) {
    // Without a point, where the pointer is, on the window's content or the root window.
    GdkWindow* gw = nullptr;
    if (w != nullptr) {
      auto* s = static_cast<surface*>(w->Surface());
      gw = gtk_widget_get_window(s != nullptr ? s->widget() : w->widget());
    }
    if (gw == nullptr) gw = gdk_screen_get_root_window(gdk_display_get_default_screen(b_.display()));
    GdkSeat* seat = gdk_display_get_default_seat(b_.display());
    GdkDevice* p = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    // The position comes back relative to gw, the same window for which show interprets the
    // rectangle. Without a pointer device it stays at 0, 0.
    if (p != nullptr) gdk_window_get_device_position(gw, p, &r.x, &r.y, nullptr);
  }
  show(menu, owner, w, r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, false);
}

// Returns false, with nothing built, when there is no application menu or the window has closed.
bool menus::openApplicationMenu(window& w, GdkRectangle under, bool byKey) {
  if (!hasApplicationMenu() || w.closed) return false;
  const auto& model = keys_.menu();
  int64_t owner = showingFor(&w);
  GtkWidget* menu = build(*model, owner, model->RightToLeft);
  auto* s = static_cast<surface*>(w.Surface());
  // The test below compares twice the button's centre with the width. In a window 800 wide, a
  // button at 700 that is 40 wide gives 1440 > 800 and opens from its right edge; at 10 it gives
  // 60 and opens from its left.
  int width = s != nullptr ? gtk_widget_get_allocated_width(s->widget()) : 0;
  // Under the button, lined up with the edge of the window it sits nearer to.
  bool right = 2 * under.x + under.width > width;
  show(menu, owner, &w, under, right ? GDK_GRAVITY_SOUTH_EAST : GDK_GRAVITY_SOUTH_WEST,
       right ? GDK_GRAVITY_NORTH_EAST : GDK_GRAVITY_NORTH_WEST, byKey);
  return true;
}

// Hands out the number under which the coming menu is registered. menuOwner_ remembers whose
// window is set, so that a menu closing late doesn't clear the window of a newer one.
int64_t menus::showingFor(window* w) {
  int64_t owner = reg_.newOwner();
  // Its items are enabled and performed for that window, which the menu's grab leaves
  // without the keyboard.
  if (w != nullptr && !w->closed) {
    menuWindow_ = w->weak_from_this();
    menuOwner_ = owner;
  }
  return owner;
}

// The key comes from the GTK setting and is read on each call, so a change of the setting takes
// effect at once.
bool menus::isMenuKey(const GdkEventKey* ev) {
  if (ev == nullptr || ev->type != GDK_KEY_PRESS) return false;
  gchar* accel = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-menu-bar-accel", &accel, nullptr);
  guint key = 0;
  GdkModifierType mods = static_cast<GdkModifierType>(0);
  if (accel != nullptr) gtk_accelerator_parse(accel, &key, &mods);
  g_free(accel);
  // Zero means that the setting is unset or could not be parsed; then no key opens the menu.
  if (key == 0) return false;
  // The default mask leaves out Caps Lock and Num Lock, so a lock that happens to be on doesn't
  // hide the key.
  const auto held = ev->state & gtk_accelerator_get_default_mod_mask();
  return gdk_keyval_to_lower(ev->keyval) == gdk_keyval_to_lower(key) && held == static_cast<guint>(mods);
}

void menus::show(GtkWidget* menu, int64_t owner, window* w, GdkRectangle r, GdkGravity rectAnchor, GdkGravity menuAnchor,
                 bool byKey) {
  // Takes over the floating reference and holds the menu until the idle callback in onDeactivate
  // releases it.
  g_object_ref_sink(menu);
  popups_++;
  g_object_set_data(G_OBJECT(menu), "vexa-owner", reinterpret_cast<gpointer>(static_cast<intptr_t>(owner)));
  // Owner and handler are in place before the menu pops up, since onDeactivate needs both even if
  // the menu closes at once.
  g_signal_connect(menu, "deactivate", G_CALLBACK(&menus::onDeactivate), this);
  GdkWindow* gw = nullptr;
  GtkWidget* anchor = nullptr;
  GdkEvent* trigger = nullptr;
  if (w != nullptr && !w->closed) {
    auto* s = static_cast<surface*>(w->Surface());
    anchor = s != nullptr ? s->widget() : w->widget();
    gw = gtk_widget_get_window(anchor);
    // A menu drawn at once after the press it answers opens before the release arrives; one
    // opened by key takes the key's device and time.
    if (s != nullptr) trigger = byKey ? s->takeMenuKey() : s->takePress();
  }
  // Attached only when the widget has a window to show the menu on; otherwise the menu stands
  // alone on the root window.
  if (gw != nullptr) gtk_menu_attach_to_widget(GTK_MENU(menu), anchor, nullptr);
  // Without a window, on the root window.
  if (gw == nullptr) gw = gdk_screen_get_root_window(gdk_display_get_default_screen(b_.display()));
  gtk_menu_popup_at_rect(GTK_MENU(menu), gw, &r, rectAnchor, menuAnchor, trigger);
  // The surface handed this event over, so it is freed here once the popup call has used it.
  if (trigger != nullptr) gdk_event_free(trigger);
  // A menu that never appeared can't be dismissed by the user, so without this call its items, its
  // window and the popups_ count would stay behind.
  if (!gtk_widget_get_visible(menu)) {
    // Nothing showed (no pointer to show it at): it closes as if dismissed.
    onDeactivate(GTK_MENU_SHELL(menu), this);
    return;
  }
  // Opened by key, the arrows, Return and Escape work from the first item on.
  if (byKey) gtk_menu_shell_select_first(GTK_MENU_SHELL(menu), TRUE);
}

// Places the menu in root window coordinates and passes no trigger event, so it depends on neither
// an application window nor a recent press.
void menus::popupAtPointer(GtkWidget* menu) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(b_.display()));
  GdkRectangle r{0, 0, 1, 1};
  GdkSeat* seat = gdk_display_get_default_seat(b_.display());
  GdkDevice* p = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (p != nullptr) gdk_window_get_device_position(root, p, &r.x, &r.y, nullptr);
  gtk_menu_popup_at_rect(GTK_MENU(menu), root, &r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Returns true only when the press was used up as a shortcut; on false the caller can pass the key
// on to the content.
bool menus::keyEquivalent(const GdkEventKey* ev) {
  if (ev == nullptr || ev->type != GDK_KEY_PRESS) return false;
  keyPress k;
  k.keyval = ev->keyval;
  k.mods = modsOf(ev->state);
  k.physical = physicalKey(ev->hardware_keycode);
  // Translates the same key again in the same layout group with no modifiers: a US key that typed
  // '+' with Shift gives '='. If that fails, base stays 0, which comboMatches takes as unknown.
  guint base = 0;
  if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(ev->window)),
                                          ev->hardware_keycode, static_cast<GdkModifierType>(0), ev->group, &base, nullptr,
                                          nullptr, nullptr)) {
    k.base = base;
  }
  auto hit = keys_.match(k);
  if (!hit) return false;
  auto a = nativeRole(hit->role);
  // An auto-enabled role the focused content refuses lets the key through, as a disabled
  // item would.
  if (hit->validate && !validates(hit->role)) return false;
  // A matched shortcut counts as handled from here on, even if perform finds no window to act on.
  if (a != roleAction::none) {
    perform(a, hit->role);
  } else if (auto* h = b_.handler()) {
    h->MenuItemClicked(hit->id);
  }
  return true;
}

}  // namespace vexa::gtkb

namespace vexa::gtkb {

// One context menu is kept at a time: the actions of the previous one live until the next is
// requested. Zero means there has been none yet, as newOwner starts at 1.
int64_t menus::newContextOwner(const std::shared_ptr<window>& w) {
  if (contextOwner_ != 0) reg_.dropOwner(contextOwner_);
  contextOwner_ = reg_.newOwner();
  contextWindow_ = w;
  return contextOwner_;
}

// Registers an action in place of a widget, so dropping the context owner releases it like any
// menu item. The ID travels in the object's data because the signal passes only the action and
// this object.
void menus::trackContextAction(int64_t owner, int64_t id, GSimpleAction* action) {
  g_object_set_data(G_OBJECT(action), "vexa-context-id", reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer p) {
                     auto* self = static_cast<menus*>(p);
                     auto id = static_cast<int64_t>(reinterpret_cast<intptr_t>(g_object_get_data(G_OBJECT(a), "vexa-context-id")));
                     // A click after the window has closed goes nowhere.
                     auto w = self->contextWindow_.lock();
                     // The click goes to the handler of the window the menu was opened for, not to
                     // the backend's handler as in chosen.
                     if (w && !w->closed) w->handler().MenuItemClicked(id);
                   }),
                   this);
  // The registry's own reference, given back when the owner is dropped.
  g_object_ref(action);
  reg_.track(owner, id, action);
}

}  // namespace vexa::gtkb
