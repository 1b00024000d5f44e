// Menus on a private Xvfb: pop-ups clicked with xdotool, the application menu's shortcuts
// typed with it.

#include "vexa/internal/linux/menus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;
using testing::serviceDesk;
using namespace std::chrono_literals;
using platform::Menu;
using platform::MenuItem;

MenuItem item(int64_t id, std::string label, std::string role = "", std::string accel = "") {
  MenuItem it;
  it.ID = id;
  it.Label = std::move(label);
  it.Role = std::move(role);
  it.Accelerator = std::move(accel);
  return it;
}

MenuItem submenu(int64_t id, std::string label, std::vector<MenuItem> items) {
  MenuItem it = item(id, std::move(label));
  it.Type = platform::kSubmenu;
  it.Submenu = Menu{std::move(items)};
  return it;
}

GtkWidget* nativeOf(const menus& m, int64_t id, size_t i = 0) {
  auto c = m.registry().copies(id);
  return i < c.size() ? static_cast<GtkWidget*>(c[i].native) : nullptr;
}

std::string labelOf(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(w)))); }

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return testing::desk::run(args);
}

// Clicks the middle of a shown menu item.
bool clickItem(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (gw == nullptr) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  int x = ox + a.x + a.width / 2, y = oy + a.y + a.height / 2;
  return xdotool({"mousemove", std::to_string(x), std::to_string(y)}) && xdotool({"click", "1"});
}

TEST(Desktop, MenuKeyEquivalents) { runOnDisplay("MenuKeys"); }
TEST(DesktopScenario, DISABLED_MenuKeys) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  menus m(*d.b);
  auto shownWin = d.shown(40, 40, 300, 200);
  auto w = shownWin.w;
  auto h = shownWin.h;
  g_signal_connect(w->widget(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* ev, gpointer p) -> gboolean {
                     return static_cast<menus*>(p)->keyEquivalent(ev);
                   }),
                   &m);
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->isKey(); }));

  m.SetApplicationMenu(Menu{{submenu(1, "Edit", {item(2, "Copy", "copy", "CmdOrCtrl+C"), item(3, "Kill", "", "CmdOrCtrl+K")}),
                             submenu(4, "View", {item(5, "Bigger", "zoomIn", "CmdOrCtrl+Plus")})}});
  auto commands = [&] {
    std::string s;
    for (const auto& e : h->events) {
      if (e.Kind == 15 || e.Kind == 16) s += (s.empty() ? "" : " ") + std::to_string(e.Kind) + ":" + e.Text;
    }
    return s;
  };

  // Super+C reaches the edit role: the content is asked, then told.
  ASSERT_TRUE(xdotool({"key", "super+c"}));
  ASSERT_TRUE(d.settle([&] { return commands() == "16:copy 15:copy"; })) << commands();
  // Refused by the content, the key goes on to it instead.
  h->enabled = false;
  auto keyC = [&] {
    return std::count_if(h->events.begin(), h->events.end(),
                         [](const platform::SurfaceEvent& e) { return e.Kind == 8 && e.Key == platform::keys::A + 2; });
  };
  ASSERT_EQ(keyC(), 0);
  ASSERT_TRUE(xdotool({"key", "super+c"}));
  ASSERT_TRUE(d.settle([&] { return keyC() == 1; })) << h->kinds();
  EXPECT_EQ(commands(), "16:copy 15:copy 16:copy");

  ASSERT_TRUE(xdotool({"key", "super+k"}));
  ASSERT_TRUE(d.settle([&] { return d.app.clicks.size() == 1; }));
  // Zoom in by its own shortcut (Shift types the plus) and by its twin, Command-=.
  ASSERT_TRUE(xdotool({"key", "super+shift+equal"}));
  ASSERT_TRUE(xdotool({"key", "super+equal"}));
  ASSERT_TRUE(d.settle([&] { return d.app.clicks.size() == 3; }));
  EXPECT_EQ(d.app.clicks, (std::vector<int64_t>{3, 5, 5}));

  // Disabled, neither shortcut zooms.
  MenuItem off = item(5, "Bigger", "zoomIn", "CmdOrCtrl+Plus");
  off.Enabled = false;
  m.UpdateMenuItem(off);
  ASSERT_TRUE(xdotool({"key", "super+equal"}));
  d.idle(200ms);
  EXPECT_EQ(d.app.clicks.size(), 3u);
}

// A window whose content takes Super+K before the menu, while told to.
class ownKeyWindow : public testing::commandWindow {
 public:
  bool takesK = true;
  bool SurfaceEvent(platform::SurfaceEvent& ev) override {
    bool base = commandWindow::SurfaceEvent(ev);
    if (ev.Kind != 29) return base;
    return takesK && ev.Key == platform::keys::A + 10 && ev.Mods == platform::kModSuper;
  }
};

TEST(Desktop, MenuKeysComeAfterTheContentsOwn) { runOnDisplay("MenuAfterContent"); }
TEST(DesktopScenario, DISABLED_MenuAfterContent) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  auto h = std::make_shared<ownKeyWindow>();
  auto shownWin = d.shown(40, 40, 300, 200, h);
  testing::xFocus(shownWin.w->widget());
  ASSERT_TRUE(d.settle([&] { return shownWin.w->isKey(); }));
  d.b->menuService().SetApplicationMenu(Menu{{submenu(1, "Edit", {item(3, "Kill", "", "CmdOrCtrl+K")})}});
  auto keyK = [&] {
    return std::count_if(h->events.begin(), h->events.end(), [](const platform::SurfaceEvent& e) {
      return e.Kind == 8 && e.Key == platform::keys::A + 10;
    });
  };
  // The content names the key: it reaches the content, and the menu's item is not chosen.
  ASSERT_TRUE(xdotool({"key", "super+k"}));
  ASSERT_TRUE(d.settle([&] { return keyK() == 1; })) << h->kinds();
  EXPECT_TRUE(d.app.clicks.empty());
  // Not any more: the menu takes it.
  h->takesK = false;
  ASSERT_TRUE(xdotool({"key", "super+k"}));
  ASSERT_TRUE(d.settle([&] { return d.app.clicks.size() == 1; })) << h->kinds();
  EXPECT_EQ(keyK(), 1);
}

TEST(Desktop, MenuPopupsAndCopies) { runOnDisplay("MenuPopups"); }
TEST(DesktopScenario, DISABLED_MenuPopups) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  menus m(*d.b);
  auto shownWin = d.shown(40, 40, 400, 300);
  auto w = shownWin.w;
  auto h = shownWin.h;

  MenuItem check = item(22, "Check");
  check.Type = platform::kCheckbox;
  check.Checked = true;
  MenuItem radio = item(23, "Radio");
  radio.Type = platform::kRadio;
  radio.Checked = true;
  MenuItem plain = item(24, "Plain");
  plain.Checked = true;
  MenuItem sep = item(25, "");
  sep.Type = platform::kSeparator;
  Menu menu{{item(21, "First"), check, radio, plain, sep, submenu(26, "More", {item(27, "Inner")})}};

  m.PopupMenu(menu, w.get(), platform::Point{20, 20});
  GtkWidget* first = nativeOf(m, 21);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(first); }));
  EXPECT_EQ(m.openPopups(), 1);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(nativeOf(m, 22))));
  EXPECT_TRUE(gtk_check_menu_item_get_draw_as_radio(GTK_CHECK_MENU_ITEM(nativeOf(m, 23))));
  EXPECT_FALSE(GTK_IS_CHECK_MENU_ITEM(nativeOf(m, 24)));  // a plain item shows no check
  EXPECT_NE(nativeOf(m, 27), nullptr);

  // Another copy of item 21 in a kept menu (a tray's): an update reaches both.
  int64_t tray = m.newOwner();
  GtkWidget* kept = m.build(Menu{{item(21, "First")}}, tray);
  g_object_ref_sink(kept);
  MenuItem renamed = item(21, "Renamed");
  m.UpdateMenuItem(renamed);
  EXPECT_EQ(labelOf(nativeOf(m, 21, 0)), "Renamed");
  EXPECT_EQ(labelOf(nativeOf(m, 21, 1)), "Renamed");

  // The toolkit closes the menu before the chosen item's activate: the click still arrives,
  // and the pop-up's items are gone afterwards, the kept menu's are not.
  ASSERT_TRUE(clickItem(first));
  ASSERT_TRUE(d.settle([&] { return !d.app.clicks.empty() && m.openPopups() == 0; }));
  EXPECT_EQ(d.app.clicks, std::vector<int64_t>{21});
  ASSERT_EQ(m.registry().copies(21).size(), 1u);
  EXPECT_EQ(m.registry().copies(21)[0].owner, tray);
  m.dropOwner(tray);
  gtk_widget_destroy(kept);
  g_object_unref(kept);
  EXPECT_EQ(m.registry().size(), 0u);

  // A check item chosen reports the click and keeps the framework's state.
  m.PopupMenu(menu, w.get(), platform::Point{20, 20});
  GtkWidget* c = nativeOf(m, 22);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(c); }));
  ASSERT_TRUE(clickItem(c));
  ASSERT_TRUE(d.settle([&] { return d.app.clicks.size() == 2 && m.openPopups() == 0; }));
  EXPECT_EQ(d.app.clicks.back(), 22);

  // Dismissed with Escape: nothing is chosen, everything is released. A right-to-left menu
  // leaves the window's direction as it was.
  Menu rtl = menu;
  rtl.RightToLeft = true;
  m.PopupMenu(rtl, w.get(), std::nullopt);
  GtkWidget* r = nativeOf(m, 21);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(r); }));
  EXPECT_EQ(gtk_widget_get_direction(gtk_widget_get_parent(r)), GTK_TEXT_DIR_RTL);
  EXPECT_NE(gtk_widget_get_direction(w->widget()), GTK_TEXT_DIR_RTL);
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(d.settle([&] { return m.openPopups() == 0; }));
  EXPECT_EQ(d.app.clicks.size(), 2u);
  EXPECT_EQ(m.registry().size(), 0u);
}

// The shown pop-up menus of this process, outermost first.
std::vector<GtkMenu*> shownMenus() {
  std::vector<GtkMenu*> out;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (child != nullptr && GTK_IS_MENU(child)) out.push_back(GTK_MENU(child));
  }
  g_list_free(tops);
  std::sort(out.begin(), out.end(), [](GtkMenu* a, GtkMenu* b) {
    auto depth = [](GtkMenu* m) {
      int d = 0;
      for (GtkWidget* w = gtk_menu_get_attach_widget(m); w != nullptr && GTK_IS_MENU_ITEM(w);) {
        d++;
        GtkWidget* parent = gtk_widget_get_parent(w);
        w = parent != nullptr && GTK_IS_MENU(parent) ? gtk_menu_get_attach_widget(GTK_MENU(parent)) : nullptr;
      }
      return d;
    };
    return depth(a) < depth(b);
  });
  return out;
}

// The labels of a menu's visible items ("---" a separator), with the highlighted one starred
// and the insensitive ones bracketed.
std::string itemsOf(GtkMenu* m) {
  std::string out;
  GList* items = gtk_container_get_children(GTK_CONTAINER(m));
  GtkWidget* hi = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(m));
  for (GList* i = items; i != nullptr; i = i->next) {
    GtkWidget* w = GTK_WIDGET(i->data);
    if (!gtk_widget_get_visible(w)) continue;
    std::string s = GTK_IS_SEPARATOR_MENU_ITEM(w) ? "---" : labelOf(w);
    if (!gtk_widget_get_sensitive(w)) s = "[" + s + "]";
    if (w == hi) s = "*" + s;
    out += (out.empty() ? "" : " | ") + s;
  }
  g_list_free(items);
  return out;
}

GtkWidget* aboutDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (GTK_IS_ABOUT_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  g_list_free(tops);
  return found;
}

TEST(Desktop, MenuApplicationMenuFromItsButton) { runOnDisplay("MenuApplicationMenu"); }
TEST(DesktopScenario, DISABLED_MenuApplicationMenu) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  auto shownWin = d.shown(40, 40, 400, 300);
  auto w = shownWin.w;
  auto* s = static_cast<surface*>(w->Surface());
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->isKey(); }));
  menus& m = d.b->menuService();

  MenuItem settings = item(3, "Settings", "", "CmdOrCtrl+,");
  MenuItem others = item(4, "", "hideOthers");
  others.Label = "Hide Others";
  MenuItem check = item(12, "Wrap");
  check.Type = platform::kCheckbox;
  check.Checked = true;
  MenuItem off = item(13, "Later");
  off.Enabled = false;
  MenuItem app = submenu(1, "test", {item(2, "About test", "about"), settings, others});
  MenuItem window = submenu(20, "Window", {});
  window.Role = "windowMenu";
  MenuItem edit = submenu(30, "Edit", {item(31, "Copy", "copy", "CmdOrCtrl+C")});
  d.b->SetApplicationMenu(Menu{{app, edit, submenu(10, "Layout", {item(11, "Tiled"), check, off}), window}});

  // Without the content's button the menu key goes on to the content.
  ASSERT_TRUE(xdotool({"key", "F10"}));
  ASSERT_TRUE(d.settle([&] {
    return std::any_of(shownWin.h->events.begin(), shownWin.h->events.end(),
                       [](const platform::SurfaceEvent& e) { return e.Kind == 8 && e.Key == platform::keys::F1 + 9; });
  })) << shownWin.h->kinds();
  EXPECT_TRUE(shownMenus().empty());

  // With it, F10 opens the menu under the button, lined up with its right edge, the first
  // item highlighted; the arrows, Return and Escape work from there.
  s->SetAppMenuButton(340, 6, 28, 26);
  ASSERT_TRUE(xdotool({"key", "F10"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 1; }));
  GtkMenu* top = shownMenus()[0];
  EXPECT_EQ(itemsOf(top), "*test | Edit | Layout | Window");
  int ox = 0, oy = 0, wx = 0, wy = 0;
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(top))), &ox, &oy);
  gdk_window_get_origin(gtk_widget_get_window(s->widget()), &wx, &wy);
  EXPECT_EQ(ox + gtk_widget_get_allocated_width(gtk_widget_get_toplevel(GTK_WIDGET(top))), wx + 340 + 28);
  EXPECT_EQ(oy, wy + 6 + 26);

  ASSERT_TRUE(xdotool({"key", "Right"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 2; }));
  EXPECT_EQ(itemsOf(shownMenus()[1]), "*About test | Settings | [Hide Others]") << "nothing hides other programs here";
  GtkWidget* caps = gtk_bin_get_child(GTK_BIN(nativeOf(m, 3)));
  guint key = 0;
  GdkModifierType mods{};
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(caps), &key, &mods);
  EXPECT_EQ(key, static_cast<guint>(','));
  EXPECT_EQ(mods, GDK_SUPER_MASK) << "the shortcut shows beside its item";
  ASSERT_TRUE(xdotool({"key", "Down", "Return"}));
  ASSERT_TRUE(d.settle([&] { return d.app.clicks == std::vector<int64_t>{3} && m.openPopups() == 0; }));
  EXPECT_TRUE(shownMenus().empty());

  // The window menu holds the items the system would add; check marks and disabled items
  // show as the model has them. Left goes back a level, Escape closes the menu.
  ASSERT_TRUE(xdotool({"key", "F10"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 1; }));
  ASSERT_TRUE(xdotool({"key", "Down", "Down", "Right"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 2; }));
  EXPECT_EQ(itemsOf(shownMenus()[1]), "*Tiled | Wrap | [Later]");
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(nativeOf(m, 12))));
  ASSERT_TRUE(xdotool({"key", "Left", "Down", "Right"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 2 && itemsOf(shownMenus()[0]).find("*Window") != std::string::npos; }))
      << itemsOf(shownMenus()[0]);
  EXPECT_EQ(itemsOf(shownMenus()[1]), "*Minimize | Zoom | --- | Bring All to Front");
  ASSERT_TRUE(xdotool({"key", "Left"}));
  ASSERT_TRUE(d.settle([&] { return itemsOf(shownMenus().back()) == "Minimize | Zoom | --- | Bring All to Front"; }))
      << "the keys are back in the outer menu";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().empty() && m.openPopups() == 0; }));
  EXPECT_EQ(d.app.clicks.size(), 1u);

  // Opened by the button, nothing is highlighted; About shows the standard panel over the
  // window, named after the application.
  s->OpenAppMenu(false);
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 1; }));
  EXPECT_EQ(itemsOf(shownMenus()[0]), "test | Edit | Layout | Window");
  ASSERT_TRUE(xdotool({"key", "Down", "Right", "Return"}));
  ASSERT_TRUE(d.settle([&] { return aboutDialog() != nullptr; }));
  GtkWidget* about = aboutDialog();
  EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about)), "test");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(about)), w->gtk());
  EXPECT_EQ(d.app.clicks.size(), 1u) << "a role the backend performs reports no click";
  gtk_widget_destroy(about);

  // An edit role reaches the content of the menu's window, which the menu's grab has left
  // without the keyboard.
  s->OpenAppMenu(true);
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 1; }));
  ASSERT_TRUE(xdotool({"key", "Down", "Right", "Return"}));
  ASSERT_TRUE(d.settle([&] {
    return std::any_of(shownWin.h->events.begin(), shownWin.h->events.end(),
                       [](const platform::SurfaceEvent& e) { return e.Kind == 15 && e.Text == "copy"; });
  })) << shownWin.h->kinds();
  ASSERT_TRUE(d.settle([&] { return m.openPopups() == 0; }));

  // A menu update reaches the model the next opening shows.
  MenuItem renamed = item(11, "Tiled again");
  d.b->UpdateMenuItem(renamed);
  s->OpenAppMenu(true);
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 1; }));
  ASSERT_TRUE(xdotool({"key", "Down", "Down", "Right"}));
  ASSERT_TRUE(d.settle([&] { return shownMenus().size() == 2; }));
  EXPECT_EQ(itemsOf(shownMenus()[1]), "*Tiled again | Wrap | [Later]");
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(d.settle([&] { return m.openPopups() == 0; }));

  // Without an application menu nothing opens, and the key goes on to the content.
  d.b->SetApplicationMenu(Menu{});
  EXPECT_FALSE(m.openApplicationMenu(*w, GdkRectangle{340, 6, 28, 26}, true));
  EXPECT_EQ(m.openPopups(), 0);
}

TEST(Desktop, MenuAutoEnabling) { runOnDisplay("MenuAutoEnabling"); }
TEST(DesktopScenario, DISABLED_MenuAutoEnabling) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  menus m(*d.b);
  auto shownWin = d.shown(40, 40, 300, 200);
  auto w = shownWin.w;
  auto h = shownWin.h;
  testing::xFocus(w->widget());
  ASSERT_TRUE(d.settle([&] { return w->isKey(); }));

  MenuItem paste = item(2, "Paste", "paste");
  paste.Enabled = false;
  MenuItem custom = item(3, "Custom");
  custom.Enabled = false;
  int64_t o = m.newOwner();
  GtkWidget* edit = m.build(Menu{{item(1, "Copy", "copy"), paste, custom}}, o);
  g_object_ref_sink(edit);
  EXPECT_TRUE(gtk_widget_get_sensitive(nativeOf(m, 1)));
  EXPECT_FALSE(gtk_widget_get_sensitive(nativeOf(m, 2)));
  EXPECT_FALSE(gtk_widget_get_sensitive(nativeOf(m, 3)));
  // The content decides again when the kept menu is about to show.
  h->enabled = false;
  m.revalidate(edit);
  EXPECT_FALSE(gtk_widget_get_sensitive(nativeOf(m, 1)));

  // Without an edit role Enabled alone decides, quit included.
  MenuItem quit = item(4, "Quit", "quit");
  GtkWidget* file = m.build(Menu{{quit, custom}}, o);
  g_object_ref_sink(file);
  EXPECT_TRUE(gtk_widget_get_sensitive(nativeOf(m, 4)));
  EXPECT_FALSE(gtk_widget_get_sensitive(nativeOf(m, 3, 1)));
  m.dropOwner(o);
  gtk_widget_destroy(edit);
  gtk_widget_destroy(file);
  g_object_unref(edit);
  g_object_unref(file);
}

}  // namespace
}  // namespace vexa::gtkb
