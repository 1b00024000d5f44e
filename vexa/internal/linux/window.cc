/*
 * Runs one GTK toplevel, or one web page set inside another window's surface, and turns GTK
 * signals into calls on the window's handler. create() builds the toplevel with a surface or a
 * page in it and connects the signals; createChild() makes a page in a host's clip container
 * instead, leaving win_ null and host_ set, which is what inert() tests. What the window manager
 * does comes back through signal handlers, which update mapped_, obscured_, states_ and
 * last_bounds_ before they report. Callers speak framework coordinates and GTK root coordinates,
 * and the geometry methods convert between them. Stacking, drags and the window registry belong to
 * the Backend. Teardown happens once, marked by closed, whether it starts at the "destroy" signal,
 * closeWebView() or the destructor.
 */
#include "vexa/internal/linux/window.h"

#include <cmath>

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/flyrules.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/x11.h"

namespace vexa::gtkb {

window::window(Backend& b, const platform::WindowOptions& opts, std::shared_ptr<platform::WindowHandler> h,
               uint64_t id)
    : b_(b), opts_(opts), h_(std::move(h)) {
  // A base class owns id, so it cannot stand in the initializer list. No widget exists until
  // create() or createChild() runs.
  this->id = id;
}

// Meets a window in one of three states: a child view or a window never created (win_ is null, the
// members free themselves), one that cleanup() has already closed, and one still open. The last is
// torn down here without a call to the handler's Closed().
window::~window() {
  if (win_ == nullptr) return;
  closeChildren();
  // Must come before gtk_widget_destroy() below: "destroy" would otherwise run onDestroy(), whose
  // shared_from_this() throws once the last shared_ptr is gone.
  g_signal_handlers_disconnect_by_data(win_, this);
  if (!closed) {
    closed = true;
    if (surface_) surface_->destroy();
    if (web_) {
      g_signal_handlers_disconnect_by_data(web_->widget(), this);
      web_->destroy();
    }
    gtk_widget_destroy(win_);
  }
  surface_.reset();
  web_.reset();
  // Gives back the reference create() took. Until here win_ is a valid pointer, even after the
  // widget was destroyed.
  g_object_unref(win_);
}

// create() stores either a window or null in parent, by a dynamic_cast, and the unchecked cast
// here rests on that.
window* window::parentWindow() const { return static_cast<window*>(parent); }

// Never below 1, since extents() divides by it. A child view has no toplevel and gets 1.
int window::scale() const { return win_ != nullptr ? std::max(1, gtk_widget_get_scale_factor(win_)) : 1; }

void window::create() {
  parent = dynamic_cast<window*>(opts_.Parent);
  modal = opts_.Modal;
  onTop = opts_.AlwaysOnTop;
  resizable_ = opts_.Resizable;
  movable_ = opts_.Movable;
  minimizable_ = opts_.Minimizable;
  maximizable_ = opts_.Maximizable;
  closable_ = opts_.Closable;
  shadow_ = opts_.HasShadow;
  min_ = opts_.MinSize;
  max_ = opts_.MaxSize;

  win_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK owns the reference a new toplevel starts with and drops it on destroy. This second one
  // keeps win_ pointing at a live object until the destructor.
  g_object_ref(win_);
  g_object_set_data(G_OBJECT(win_), "vexa-window", this);
  gtk_window_set_title(gtk(), opts_.Title.c_str());
  gtk_widget_add_events(win_, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);

  // The visual has to be set before the window is realised, because its GdkWindow is created with
  // it. Without an RGBA visual the default one stays. App-paintable keeps the theme from painting
  // its own background over the transparency.
  if (opts_.Transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win_);
    if (GdkVisual* v = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win_, v);
    gtk_widget_set_app_paintable(win_, TRUE);
  }
  if (opts_.Opacity < 1) {
    opacity_ = opts_.Opacity;
    gtk_widget_set_opacity(win_, opacity_);
  }

  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(win_), overlay_);
  if (opts_.Surface) {
    surface_ = std::make_unique<surface>(*this);
    // Child web views live in the layout below; the drawing area lets the pointer through
    // where one shows (its input shape).
    gtk_container_add(GTK_CONTAINER(overlay_), surface_->container());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), surface_->widget());
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), surface_->widget(), TRUE);
    if (opts_.BackgroundColor) {
      const auto& c = *opts_.BackgroundColor;
      surface_->SetBackground(c.R, c.G, c.B, c.A);
    }
  } else {
    web_ = std::make_unique<webPage>(*this);
    gtk_container_add(GTK_CONTAINER(overlay_), web_->widget());
    // Ahead of the engine's own handler: a press on the page may be where a drag region asks
    // to move the window.
    g_signal_connect(web_->widget(), "button-press-event", G_CALLBACK(onPagePress), this);
  }
  // Shows the content but not the toplevel, so that nothing appears until Show().
  gtk_widget_show_all(overlay_);

  // A flyout takes its own path from here: createFlyout() connects the signals, places and
  // realises it, and the decoration, ability and full-screen options below do not apply.
  if (isFlyout()) {
    createFlyout();
    return;
  }

  bool hiddenBar = opts_.Frameless || opts_.TitleBarStyle == "hidden" || opts_.TitleBarStyle == "hiddenInset";
  gtk_window_set_decorated(gtk(), !hiddenBar);
  if (opts_.Panel) gtk_window_set_type_hint(gtk(), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_resizable(gtk(), resizable_);
  gtk_window_set_deletable(gtk(), closable_);
  if (!opts_.Focusable) gtk_window_set_accept_focus(gtk(), FALSE);
  if (b_.accessory()) gtk_window_set_skip_taskbar_hint(gtk(), TRUE);
  // Width and Height are the frame's unless said otherwise; the frame is known once the
  // window manager has framed the window, and the content is sized down then.
  frame_sized_ = opts_.UseContentSize || hiddenBar;
  // GTK reads -1 as "no default size", hence the lower bound of 1.
  gtk_window_set_default_size(gtk(), std::max(1, opts_.Width), std::max(1, opts_.Height));

  connectSignals();
  // There is no GdkWindow yet, so extents() is all zero and the limits go in without a frame.
  // firstMap() calls this again when it has the frame.
  applyHints();
  if (opts_.Center) {
    Center();
  } else {
    moveFrameTo(opts_.X, opts_.Y);
  }
  b_.stack().applyLevel(this);
  // Full screen wins when both are asked for. GTK keeps either request until the window is mapped.
  if (opts_.FullScreen) {
    gtk_window_fullscreen(gtk());
  } else if (opts_.Maximized) {
    gtk_window_maximize(gtk());
  }
  // Realised now, so that the surface has its frame clock before the window shows.
  gtk_widget_realize(win_);
  // Needs the GdkWindow that realising has just made; any earlier, applyFunctions() would return
  // without doing anything.
  applyFunctions();
}

// The flyout's counterpart to the second half of create(). It has no decoration, so frame_sized_
// is set at once and firstMap() has nothing to correct. PlaceFlyout() then works out the position
// from the anchor, and realising comes last.
void window::createFlyout() {
  flyout = true;
  flyout_size_ = {opts_.Width, opts_.Height};
  bool focusable = opts_.Flyout->Focusable;
  gtk_window_set_decorated(gtk(), FALSE);
  gtk_window_set_skip_taskbar_hint(gtk(), TRUE);
  gtk_window_set_skip_pager_hint(gtk(), TRUE);
  gtk_window_set_type_hint(gtk(), focusable ? GDK_WINDOW_TYPE_HINT_UTILITY : GDK_WINDOW_TYPE_HINT_POPUP_MENU);
  gtk_window_set_accept_focus(gtk(), focusable);
  gtk_window_set_focus_on_map(gtk(), focusable);
  gtk_window_set_resizable(gtk(), FALSE);
  // A window that cannot be resized takes the size it requests, not its default size, so the size
  // goes in as a size request. PlaceFlyout() does the same for each new size.
  gtk_widget_set_size_request(win_, std::max(1, opts_.Width), std::max(1, opts_.Height));
  // The window manager keeps it over its parent.
  if (window* p = parentWindow()) gtk_window_set_transient_for(gtk(), p->gtk());
  // setLevel() turns any level above 0 into keep-above, so a tray flyout stays up without
  // depending on a parent to sit over.
  if (opts_.Flyout->Tray != nullptr) setLevel(101);
  frame_sized_ = true;
  connectSignals();
  PlaceFlyout(*opts_.Flyout, flyout_size_);
  gtk_widget_realize(win_);
}

// Each handler gets this as its data, so that one g_signal_handlers_disconnect_by_data() call
// takes them all off at teardown.
void window::connectSignals() {
  g_signal_connect(win_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(win_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(win_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(win_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(win_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(win_, "window-state-event", G_CALLBACK(onState), this);
  g_signal_connect(win_, "map-event", G_CALLBACK(onMap), this);
  g_signal_connect(win_, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     // With mapped_ false, onScreen() is false and contentRoot() answers from the
                     // position asked for instead of the one on screen.
                     static_cast<window*>(p)->mapped_ = false;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(win_, "visibility-notify-event", G_CALLBACK(onVisibility), this);
  if (cornerRadius() > 0) {
    g_signal_connect(win_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer p) {
                       static_cast<window*>(p)->applyCorners(a->width, a->height);
                     }),
                     this);
  }
}

// A flyout's own radius comes first. CornerRadius counts just for frameless windows; a window with
// a frame gets 0 and no size-allocate handler.
int window::cornerRadius() const {
  if (opts_.Flyout) return opts_.Flyout->Radius;
  return opts_.Frameless ? opts_.CornerRadius : 0;
}

// Runs on each size-allocate but cuts a new shape only when the size differs from shaped_. After a
// cut for 300 by 200, a second allocation of 300 by 200 returns at once, and 300 by 201 cuts
// again.
void window::applyCorners(int width, int height) {
  if (closed || (shaped_.Width == width && shaped_.Height == height)) return;
  shaped_ = {width, height};
  cairo_region_t* shape = cairo_region_create();
  for (const auto& r : roundedShape({width, height}, cornerRadius())) {
    cairo_rectangle_int_t c{r.X, r.Y, r.Width, r.Height};
    cairo_region_union_rectangle(shape, &c);
  }
  gtk_widget_shape_combine_region(win_, shape);
  // GTK keeps its own copy of the region, so this one is freed here.
  cairo_region_destroy(shape);
}

// --- state --------------------------------------------------------------------------------

bool window::isVisible() const { return !closed && win_ != nullptr && gtk_widget_get_visible(win_); }

// Visible means that GTK was asked to show the window. Being on screen also takes a map event and
// not being iconified.
bool window::onScreen() const { return isVisible() && mapped_ && !states_.state().iconified; }

bool window::isKey() const { return !closed && gtk_window_is_active(GTK_WINDOW(win_)); }

// The number is kept for level(), but GTK knows only above or not: levels 1 and 50 give the same
// hint, 0 and below clear it.
void window::setLevel(int l) {
  level_ = l;
  if (win_ != nullptr) gtk_window_set_keep_above(gtk(), l > 0);
}

// --- events ---------------------------------------------------------------------------------

gboolean window::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (w->closed) return FALSE;
  // TRUE stops GTK here and the window stays. FALSE lets GTK destroy it, which leads on to
  // onDestroy().
  return w->h_->ShouldClose() ? FALSE : TRUE;
}

void window::onDestroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<window*>(self);
  // GTK may emit "destroy" more than once, and Closed() must be reported a single time.
  if (w->closed) return;
  auto keep = w->shared_from_this();  // the registry lets go of it below
  auto h = w->h_;
  // Runs before Closed(), so that the handler already finds the window closed and out of the
  // registry.
  w->cleanup();
  h->Closed();
}

void window::cleanup() {
  if (closed) return;
  // Set before anything is torn down: calls that come back in meanwhile return early, and
  // closeWebView() sees a closed host and does not move the focus to a surface about to go.
  closed = true;
  b_.stack().releaseChildren(this);
  b_.drag().forget(id);
  pressed_ = false;
  // Child views go while surface_ still exists, because closeWebView() calls its forget().
  closeChildren();
  if (surface_) surface_->destroy();
  if (web_) {
    g_signal_handlers_disconnect_by_data(web_->widget(), this);
    web_->destroy();
  }
  g_signal_handlers_disconnect_by_data(win_, this);
  b_.unregisterWindow(this);
}

// --- child web views ---------------------------------------------------------------------------

void window::createChild(window& host, GtkWidget* clip) {
  // With host_ set, inert() is true, so the toplevel operations return early instead of using the
  // null win_.
  host_ = &host;
  clip_ = clip;
  web_ = std::make_unique<webPage>(*this);
  GtkWidget* view = web_->widget();
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  // Ahead of the engine's own handlers, which run last.
  g_signal_connect(view, "button-press-event", G_CALLBACK(onChildPress), this);
  g_signal_connect(view, "scroll-event", G_CALLBACK(onChildScroll), this);
  // The engine takes a leave for a move to where it happened: onto the content drawn over
  // the page that is still inside the page, which then never sees the pointer go. The leave
  // is moved just outside the page.
  g_signal_connect(view, "leave-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventCrossing* ev, gpointer) -> gboolean {
                     // The pointer went into a window inside the page's own, so it has not left
                     // the page.
                     if (ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
                     int width = gtk_widget_get_allocated_width(w);
                     int height = gtk_widget_get_allocated_height(w);
                     // For a page 300 by 200, a leave at (120, 40) counts as inside and becomes
                     // (-1, -1). One at (300, 40) is already outside and stays as it is. The event
                     // is changed in place, and FALSE passes it on to the engine.
                     if (ev->x >= 0 && ev->y >= 0 && ev->x < width && ev->y < height) {
                       ev->x = -1;
                       ev->y = -1;
                     }
                     return FALSE;
                   }),
                   this);
  gtk_fixed_put(GTK_FIXED(clip_), view, 0, 0);
  gtk_widget_show(view);
  // Ahead of the window's own handling, which hands a key to whatever has the focus.
  if (!host.keysBack_ && host.win_ != nullptr) {
    host.keysBack_ = true;
    g_signal_connect(host.win_, "key-press-event", G_CALLBACK(onKeyBack), &host);
    g_signal_connect(host.win_, "key-release-event", G_CALLBACK(onKeyBack), &host);
  }
}

gboolean window::onKeyBack(GtkWidget*, GdkEventKey* ev, gpointer self) {
  auto* host = static_cast<window*>(self);
  if (host->closed) return FALSE;
  // A copy: the engine's handling may close a view.
  const std::vector<std::shared_ptr<window>> children = host->webViews_;
  for (const auto& c : children) {
    // closed is tested for each view because an earlier takeBack() may have closed a later one.
    // The view with the focus is passed over, since the window's own handling sends it the key.
    // The first view to take the key ends the search.
    if (!c->closed && c->web_ && !c->hasKeyboard() && c->web_->takeBack(ev)) return TRUE;
  }
  return FALSE;
}

// Looks at the focus widget of the host's toplevel, which may be the page's widget or one inside
// it. GTK remembers that widget while another window is active, so true does not mean that the
// host is the active window.
bool window::hasKeyboard() const {
  if (host_ == nullptr || host_->closed || !web_) return false;
  GtkWidget* f = gtk_window_get_focus(host_->gtk());
  return f != nullptr && (f == web_->widget() || gtk_widget_is_ancestor(f, web_->widget()));
}

namespace {

// A Tab key given to the page as if typed.
void tabInPage(GtkWidget* view, bool backwards) {
  GdkWindow* win = gtk_widget_get_window(view);
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  guint16 code = 0;
  // Finds a physical key that yields Tab in the current keymap, to fill in the event's hardware
  // code. The code stays 0 if there is none.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Tab, &keys, &n) && n > 0) {
    code = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (GdkEventType t : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* ev = gdk_event_new(t);
    // gdk_event_free() drops a reference on the event's window, so each of the two events needs
    // one of its own.
    ev->key.window = GDK_WINDOW(g_object_ref(win));
    ev->key.send_event = TRUE;
    ev->key.time = gtk_get_current_event_time();
    // X reports Shift+Tab as its own keyval, ISO_Left_Tab, with Shift in the state. Both are set
    // so that the event looks like a typed one.
    ev->key.keyval = backwards ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
    ev->key.state = backwards ? GDK_SHIFT_MASK : 0;
    ev->key.hardware_keycode = code;
    if (seat != nullptr) gdk_event_set_device(ev, gdk_seat_get_keyboard(seat));
    gtk_widget_event(view, ev);
    gdk_event_free(ev);
  }
}

}  // namespace

void window::TabInto(bool backwards) {
  if (closed || host_ == nullptr || host_->closed || !host_->surface_ || !web_) return;
  GtkWidget* view = web_->widget();
  gtk_widget_child_focus(view, backwards ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
  // If the view did not take the focus, a made-up Tab would go to a page that is not being used.
  if (!gtk_widget_has_focus(view)) return;
  // The engine takes the keyboard without moving into the page: a Tab from nothing focused
  // does that, to the first element or, with Shift, the last. A page with nothing to focus
  // gives the key back and the focus goes on past it. The key waits for the blur.
  std::weak_ptr<window> self = weak_from_this();
  web_->eval("document.activeElement && document.activeElement.blur(), 0", [self, backwards](platform::EvalResult) {
    auto w = self.lock();
    // The script's answer comes later. By then the window may be freed (hence the weak pointer),
    // closed, or without the focus, and in each case the Tab is dropped.
    if (!w || w->closed || !w->web_ || !gtk_widget_has_focus(w->web_->widget())) return;
    tabInPage(w->web_->widget(), backwards);
  });
}

// Closes a child view and takes it out of its host. The order matters: the focus is moved while
// the page's widget still exists, then the page goes, then the clip, then the host's records. The
// handler's Closed() is not called here, unlike in onDestroy().
void window::closeWebView() {
  if (closed || host_ == nullptr) return;
  auto keep = shared_from_this();  // the host's list may hold the last reference
  closed = true;
  surface* s = host_->closed ? nullptr : host_->surface_.get();
  // hasKeyboard() does not test this view's closed, so it still answers after the flag was set
  // above. The grab keeps the keyboard in the host when the focused page disappears.
  if (s != nullptr && hasKeyboard()) gtk_widget_grab_focus(s->widget());
  if (web_) {
    g_signal_handlers_disconnect_by_data(web_->widget(), this);
    web_->destroy();
  }
  if (clip_ != nullptr) gtk_widget_destroy(clip_);
  clip_ = nullptr;
  if (host_->surface_) host_->surface_->forget(this);
  std::erase_if(host_->webViews_, [this](const std::shared_ptr<window>& c) { return c.get() == this; });
}

// The loop ends because closeWebView() removes the view from webViews_. It relies on the list
// holding no closed view: closeWebView() returns at once for such a view and would leave it in
// place.
void window::closeChildren() {
  // The last made goes first, all before the surface.
  while (!webViews_.empty()) webViews_.back()->closeWebView();
}

gboolean window::onChildPress(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* w = static_cast<window*>(self);
  window* h = w->host_;
  // GDK sends double and triple clicks as extra events besides the plain presses, so taking just
  // GDK_BUTTON_PRESS counts each press once. FALSE in either case lets the page have the press
  // too.
  if (w->closed || h == nullptr || h->closed || !h->surface_ || ev->type != GDK_BUTTON_PRESS) return FALSE;
  h->surface_->childPressed(ev);
  return FALSE;
}

gboolean window::onPagePress(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (!w->closed && ev->type == GDK_BUTTON_PRESS && ev->button == 1) w->pressedLeft(ev->x_root, ev->y_root, ev->time);
  return FALSE;
}

gboolean window::onChildScroll(GtkWidget* view, GdkEventScroll* ev, gpointer self) {
  auto* w = static_cast<window*>(self);
  window* h = w->host_;
  // Without ScrollToContainer the event goes on and the page scrolls. With it the host's surface
  // gets the scroll, and TRUE keeps it from the page.
  if (w->closed || !w->opts_.ScrollToContainer || h == nullptr || h->closed || !h->surface_) return FALSE;
  h->surface_->childScrolled(view, ev);
  return TRUE;
}

gboolean window::onFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (w->closed) return FALSE;
  w->b_.stack().orderChildrenLater(w);
  w->b_.windowFocused(w, true);
  w->h_->Focused();
  return FALSE;
}

gboolean window::onFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (w->closed) return FALSE;
  w->b_.windowFocused(w, false);
  w->h_->Blurred();
  // closed is tested again because Blurred() may have closed the window.
  if (!w->closed && w->isFlyout() && !w->flyoutTrayPressed()) w->flyoutLostFocus();
  return FALSE;
}

bool window::flyoutTrayPressed() { return opts_.Flyout && b_.trayPressed(opts_.Flyout->Tray); }

void window::flyoutLostFocus() {
  // Decided once the focus has settled on its new window.
  std::weak_ptr<window> weak = weak_from_this();
  // Holds a weak pointer, so a flyout freed before the posted call runs is simply skipped.
  b_.post([weak] {
    if (auto w = weak.lock()) w->dismissFlyout();
  });
}

// Runs some time after the blur, so everything is checked afresh: the flyout may have been closed,
// hidden or had its tray icon pressed since.
void window::dismissFlyout() {
  if (closed || !flyoutFocusable() || !isVisible() || flyoutTrayPressed()) return;
  // Stays 0 if none of the backend's windows is active, as when the focus went to another
  // application. Windows pass through flyoutStays() as plain integers, and parentOf turns them
  // back to follow the parents.
  uintptr_t key = 0;
  for (auto* x : b_.windowList()) {
    if (x->isKey()) key = reinterpret_cast<uintptr_t>(x);
  }
  auto parentOf = [](uintptr_t x) { return reinterpret_cast<uintptr_t>(reinterpret_cast<window*>(x)->parentWindow()); };
  if (flyoutStays(reinterpret_cast<uintptr_t>(this), key, parentOf)) return;
  // The handler may still refuse, just as with a close asked for by the window manager.
  if (h_->ShouldClose()) Close();
}

gboolean window::onConfigure(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (!w->closed) w->configured();
  return FALSE;
}

// GTK sends the same event for moves and resizes, so the new bounds are compared with the last.
// From (10, 10) 300 by 200 to (10, 10) 320 by 200, sized is true and moved is false: Resized() is
// called and Moved() is not.
void window::configured() {
  platform::Rect b = Bounds();
  bool sized = b.Width != last_bounds_.Width || b.Height != last_bounds_.Height;
  bool moved = b.X != last_bounds_.X || b.Y != last_bounds_.Y;
  // Stored before the handler is called, so that a configure event arriving during Resized()
  // compares with these bounds and not the old ones.
  last_bounds_ = b;
  if (moved) b_.drag().systemMoves(id);
  if (sized) h_->Resized();
  if (moved && !closed) h_->Moved();
}

gboolean window::onState(GtkWidget*, GdkEvent* ev, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (!w->closed) w->stateChanged(ev->window_state.new_window_state);
  return FALSE;
}

// GDK hands over the full set of flags, not the change. states_ compares it with the last one and
// lists the events in the order to report them.
void window::stateChanged(GdkWindowState s) {
  // Read before update() below replaces the state.
  bool wasIconified = states_.state().iconified;
  wmState now{(s & GDK_WINDOW_STATE_ICONIFIED) != 0, (s & GDK_WINDOW_STATE_MAXIMIZED) != 0,
              (s & GDK_WINDOW_STATE_FULLSCREEN) != 0};
  for (winEvent e : states_.update(now)) {
    // Any handler called in an earlier round may have closed the window.
    if (closed) return;
    switch (e) {
      case winEvent::attachChildren: b_.stack().enterFullScreen(this); break;
      case winEvent::maximized: h_->Maximized(); break;
      case winEvent::unmaximized: h_->Unmaximized(); break;
      case winEvent::enteredFullScreen: h_->EnteredFullScreen(); break;
      case winEvent::leftFullScreen:
        b_.stack().leftFullScreen(this);
        h_->LeftFullScreen();
        break;
      case winEvent::hideChildren: b_.stack().hideChildren(this); break;
      case winEvent::minimized: h_->Minimized(); break;
      case winEvent::restored:
        b_.stack().orderChildrenLater(this);
        h_->Restored();
        break;
    }
  }
  // Back from being iconified, the surface is told that it can be seen again. If other windows
  // cover it fully, onVisibility() does this once they move away.
  if (wasIconified && !now.iconified && !closed && surface_ && !obscured_) surface_->shown();
}

gboolean window::onMap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (w->closed) return FALSE;
  // Set ahead of the calls below, because onScreen() and contentRoot() read it.
  w->mapped_ = true;
  w->firstMap();
  w->b_.stack().ordered(w);
  if (w->surface_ && !w->obscured_) w->surface_->shown();
  return FALSE;
}

// Corrects the content size once the frame is known. A window asked for at 800 by 600 with a frame
// of 1 left, right and below and 30 on top ends with content of 798 by 569. frame_sized_ makes
// this happen once, so later maps keep the size the user chose.
void window::firstMap() {
  if (frame_sized_) return;
  frameExtents e = extents();
  // Zero extents mean "not yet" only under a window manager. Without one no frame will come, and
  // the size is settled now.
  if (e == frameExtents{} && b_.windowManager()) return;  // not framed yet: a later map
  frame_sized_ = true;
  platform::Rect c = contentWithin({0, 0, std::max(1, opts_.Width), std::max(1, opts_.Height)}, e);
  gtk_window_resize(gtk(), c.Width, c.Height);
  applyHints();
}

gboolean window::onVisibility(GtkWidget*, GdkEvent* ev, gpointer self) {
  auto* w = static_cast<window*>(self);
  if (w->closed) return FALSE;
  bool was = w->obscured_;
  w->obscured_ = ev->visibility.state == GDK_VISIBILITY_FULLY_OBSCURED;
  // Tells the surface only on the change from fully covered to at least partly visible, not on
  // each visibility event.
  if (was && !w->obscured_ && w->surface_) w->surface_->shown();
  return FALSE;
}

// --- geometry ---------------------------------------------------------------------------

frameExtents window::extents() {
  if (closed || win_ == nullptr) return {};
  GdkWindow* gw = gtk_widget_get_window(win_);
  if (gw == nullptr) return {};
  auto x = x11::frameExtents(gw);
  // X gives the frame in device pixels and GTK counts in scaled units: at scale 2, a top of 60
  // becomes 30. The division drops fractions, so 5 becomes 2.
  int s = scale();
  return {x.left / s, x.right / s, x.top / s, x.bottom / s};
}

platform::Rect window::contentRoot() {
  int w = 0, h = 0;
  gtk_window_get_size(gtk(), &w, &h);
  GdkWindow* gw = gtk_widget_get_window(win_);
  if (gw != nullptr && mapped_) {
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    return {x, y, w, h};
  }
  // Not on screen: where it was asked to go.
  int x = 0, y = 0;
  gtk_window_get_position(gtk(), &x, &y);
  // GTK's position is the corner of the frame, while the branch above returns the content's
  // origin. At (100, 50) with 1 on the left and 30 on top, the content starts at (101, 80).
  frameExtents e = extents();
  return {x + e.left, y + e.top, w, h};
}

// The frame around the content, counted from the primary display's origin. A child view or closed
// window gives an empty rectangle.
platform::Rect window::Bounds() {
  if (inert()) return {};
  return toFramework(frameAround(contentRoot(), extents()), b_.primaryOrigin());
}

platform::Rect window::ContentBounds() {
  if (inert()) return {};
  return toFramework(contentRoot(), b_.primaryOrigin());
}

platform::Point window::frameOrigin() {
  platform::Rect b = Bounds();
  return {b.X, b.Y};
}

// gtk_window_move() places the corner of the frame, not the content. The size is left at 0 because
// only the position is converted.
void window::moveFrameTo(int x, int y) {
  platform::Rect r = toRoot({x, y, 0, 0}, b_.primaryOrigin());
  gtk_window_move(gtk(), r.X, r.Y);
}

// Takes the frame's rectangle. GTK resizes the content but moves the frame, so only the size is
// reduced by the extents.
void window::SetBounds(int x, int y, int width, int height) {
  if (inert()) return;
  platform::Rect c = contentWithin({x, y, width, height}, extents());
  gtk_window_resize(gtk(), c.Width, c.Height);
  moveFrameTo(x, y);
}

void window::SetContentBounds(int x, int y, int width, int height) {
  if (inert()) return;
  frameExtents e = extents();
  gtk_window_resize(gtk(), std::max(1, width), std::max(1, height));
  // The reverse of SetBounds(): the size is already the content's, and the position is moved out
  // to the frame. Content at (200, 100) with 1 on the left and 30 on top puts the frame at (199,
  // 70).
  moveFrameTo(x - e.left, y - e.top);
}

// GTK's hints limit the content, so the limits are worked out with the present extents and have to
// be applied again when those change. Both hint flags are given each time, so contentLimits() must
// return a usable maximum even when none was set.
void window::applyHints() {
  sizeLimits l = contentLimits(min_, max_, extents());
  GdkGeometry g{};
  g.min_width = l.minW;
  g.min_height = l.minH;
  g.max_width = l.maxW;
  g.max_height = l.maxH;
  gtk_window_set_geometry_hints(gtk(), nullptr, &g, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void window::SetMinimumSize(int width, int height) {
  min_ = {width, height};
  if (!inert()) applyHints();
}

void window::SetMaximumSize(int width, int height) {
  max_ = {width, height};
  if (!inert()) applyHints();
}

void window::Center() {
  if (inert()) return;
  platform::Rect f = Bounds();
  // Before the first map the frame is not settled, so the size asked for is centred. The position
  // is kept, since it picks the display whose work area is used.
  if (!mapped_ && !isFlyout()) f = {f.X, f.Y, std::max(1, opts_.Width), std::max(1, opts_.Height)};
  platform::Rect c = platform::Centered(platform::WorkAreaFor(f, b_.displays()), {f.Width, f.Height});
  moveFrameTo(c.X, c.Y);
}

// --- abilities ---------------------------------------------------------------------------

void window::applyFunctions() {
  GdkWindow* gw = gtk_widget_get_window(win_);
  if (gw == nullptr || isFlyout()) return;
  // Each call hands over the whole set, so an ability left out is withdrawn. GDK_FUNC_ALL must not
  // be mixed in: with it, GDK takes the listed functions as those to remove.
  int f = 0;
  if (resizable_) f |= GDK_FUNC_RESIZE;
  if (movable_) f |= GDK_FUNC_MOVE;
  if (minimizable_) f |= GDK_FUNC_MINIMIZE;
  if (maximizable_) f |= GDK_FUNC_MAXIMIZE;
  if (closable_) f |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gw, static_cast<GdkWMFunction>(f));
}

void window::SetResizable(bool on) {
  // Stored before the inert() test, so IsResizable() returns the last value set even when there is
  // no window to apply it to. The setters below do likewise.
  resizable_ = on;
  if (inert()) return;
  gtk_window_set_resizable(gtk(), on);
  applyFunctions();
}

void window::SetMovable(bool on) {
  movable_ = on;
  if (!inert()) applyFunctions();
}

void window::SetMinimizable(bool on) {
  minimizable_ = on;
  if (!inert()) applyFunctions();
}

void window::SetMaximizable(bool on) {
  maximizable_ = on;
  if (!inert()) applyFunctions();
}

void window::SetClosable(bool on) {
  closable_ = on;
  if (inert()) return;
  gtk_window_set_deletable(gtk(), on);
  applyFunctions();
}

void window::SetAlwaysOnTop(bool on) {
  if (!inert()) b_.stack().setAlwaysOnTop(this, on);
}

bool window::IsAlwaysOnTop() { return !inert() && b_.stack().isAlwaysOnTop(this); }

void window::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  opts_.BackgroundColor = platform::Color{r, g, b, a};
  // Tests closed and not inert(), because a child view has a background of its own to set.
  if (closed) return;
  if (surface_) surface_->SetBackground(r, g, b, a);
  if (web_) web_->setBackground(platform::Color{r, g, b, a});
}

void window::SetOpacity(double o) {
  opacity_ = o;
  if (!inert()) gtk_widget_set_opacity(win_, o);
}

void window::SetIgnoreMouseEvents(bool on) {
  if (inert()) return;
  GdkWindow* gw = gtk_widget_get_window(win_);
  if (gw == nullptr) return;
  // An empty input region lets the pointer through everywhere. A null region, in the other branch,
  // removes the shape and the window takes the mouse again. Both need a GdkWindow, so the call
  // does nothing before the window is realised.
  if (on) {
    cairo_region_t* none = cairo_region_create();
    gdk_window_input_shape_combine_region(gw, none, 0, 0);
    cairo_region_destroy(none);
  } else {
    gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
  }
}

void window::FlashFrame(bool on) {
  if (!inert()) gtk_window_set_urgency_hint(gtk(), on);
}

void window::SetVisibleOnAllWorkspaces(bool on) {
  if (inert()) return;
  if (on) {
    gtk_window_stick(gtk());
  } else {
    gtk_window_unstick(gtk());
  }
}

void window::SetTitle(const std::string& title) {
  if (!inert()) gtk_window_set_title(gtk(), title.c_str());
}

// --- showing -------------------------------------------------------------------------------

void window::Show() {
  if (inert()) return;
  if (isFlyout()) {
    showFlyout(flyoutFocusable());
    return;
  }
  window* p = parentWindow();
  // A modal window with an open parent is shown as a sheet. While sheet is set, a further Show()
  // goes to the stacker below instead of setting this up again.
  if (p != nullptr && !p->closed && modal && !sheet) {
    sheet = true;
    gtk_window_set_transient_for(gtk(), p->gtk());
    gtk_window_set_modal(gtk(), TRUE);
    // Centring on the parent works only with the transient parent set above.
    gtk_window_set_position(gtk(), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_present(gtk());
    return;
  }
  b_.stack().showAboveParent(this, true);
}

void window::ShowInactive() {
  if (inert()) return;
  if (isFlyout()) {
    showFlyout(false);
    return;
  }
  b_.stack().showAboveParent(this, false);
}

void window::Hide() {
  if (inert()) return;
  if (isFlyout()) {
    hideFlyout();
    return;
  }
  if (sheet) {
    // Takes back what Show() set up, so that the next Show() can make it a sheet again.
    sheet = false;
    gtk_window_set_modal(gtk(), FALSE);
    gtk_window_set_transient_for(gtk(), nullptr);
    gtk_widget_hide(win_);
    return;
  }
  b_.stack().hidden(this);
}

void window::Focus() {
  if (closed) return;
  // A child view has no toplevel to present; the focus moves to its page within the host's window.
  if (host_ != nullptr) {
    if (web_) gtk_widget_grab_focus(web_->widget());
    return;
  }
  if (isFlyout()) {
    // Goes through Show() so that a flyout that may not take the focus is shown without it.
    Show();
    return;
  }
  hiddenWithParent = false;
  gtk_window_present(gtk());
}

void window::Blur() {
  if (inert()) return;
  // Lowers the window and does no more: whether the focus moves is up to the window manager.
  if (GdkWindow* gw = gtk_widget_get_window(win_)) gdk_window_lower(gw);
}

void window::Minimize() {
  if (!inert()) gtk_window_iconify(gtk());
}

void window::Restore() {
  if (IsMinimized()) gtk_window_deiconify(gtk());
}

void window::Maximize() {
  if (!inert() && !IsMaximized()) gtk_window_maximize(gtk());
}

void window::Unmaximize() {
  if (IsMaximized()) gtk_window_unmaximize(gtk());
}

void window::SetFullScreen(bool on) {
  // Compares with the state last reported by a window-state event, not with a request still on its
  // way.
  if (inert() || on == IsFullScreen()) return;
  if (on) {
    gtk_window_fullscreen(gtk());
  } else {
    gtk_window_unfullscreen(gtk());
  }
}

void window::TitleBarDoubleClicked() {
  if (inert()) return;
  gchar* v = nullptr;
  // g_object_get() returns a copy of the string, freed below once the action is known. It may be
  // null, which std::string must not be built from.
  g_object_get(gtk_settings_get_default(), "gtk-titlebar-double-click", &v, nullptr);
  titleAction a = titleBarAction(v != nullptr ? v : "");
  g_free(v);
  switch (a) {
    case titleAction::none: break;
    case titleAction::minimize: Minimize(); break;
    case titleAction::lower: Blur(); break;
    case titleAction::zoom:
      if (IsMaximized()) {
        Unmaximize();
      } else {
        Maximize();
      }
      break;
  }
}

// A child view is closed directly. A toplevel goes through gtk_widget_destroy(), and the "destroy"
// signal does the rest.
void window::Close() {
  if (host_ != nullptr) {
    closeWebView();
    return;
  }
  if (closed) return;
  if (sheet) {
    sheet = false;
    gtk_window_set_modal(gtk(), FALSE);
  }
  // Hidden first so that the focus can go back to the parent. Once the window is closed, isKey()
  // is false and that would be lost.
  if (isFlyout()) hideFlyout();
  gtk_widget_destroy(win_);  // "destroy" cleans up and reports Closed
}

// --- flyouts -------------------------------------------------------------------------------

void window::PlaceFlyout(const platform::Flyout& f, platform::Size size) {
  if (inert() || !isFlyout()) return;
  // Replaces the stored options, so that the later checks of radius, focus and tray go by the new
  // placement.
  opts_.Flyout = f;
  flyout_size_ = size;
  // Both anchors are optional: tray stays empty without a tray icon, and content without an open
  // parent.
  std::optional<platform::Rect> tray;
  if (f.Tray != nullptr) tray = f.Tray->Bounds();
  std::optional<platform::Point> content;
  if (window* p = parentWindow(); p != nullptr && !p->closed) {
    platform::Rect c = p->ContentBounds();
    content = platform::Point{c.X, c.Y};
  }
  platform::Rect r = placeFlyout(f, size, tray, content, b_.displays());
  gtk_widget_set_size_request(win_, std::max(1, r.Width), std::max(1, r.Height));
  gtk_window_resize(gtk(), std::max(1, r.Width), std::max(1, r.Height));
  moveFrameTo(r.X, r.Y);
}

void window::showFlyout(bool key) {
  if (key) {
    gtk_window_present(gtk());
    return;
  }
  // Keeps the window manager from giving the flyout the focus as it appears.
  gtk_window_set_focus_on_map(gtk(), FALSE);
  gtk_widget_show(win_);
  // Showing a window that is already visible does not change its place in the stack, so it is
  // raised as well.
  if (GdkWindow* gw = gtk_widget_get_window(win_)) gdk_window_raise(gw);
}

void window::hideFlyout() {
  // Asked before hiding, since a hidden window is no longer the active one. The parent is
  // presented only if the flyout had the focus; otherwise it would take the focus from whatever
  // the user is working in.
  bool wasKey = isKey();
  gtk_widget_hide(win_);
  window* p = parentWindow();
  if (wasKey && p != nullptr && !p->closed && p->isVisible()) gtk_window_present(p->gtk());
}

// --- dragging ------------------------------------------------------------------------------

void window::pressedLeft(double xroot, double yroot, guint32 time) {
  // Keeps the press in root coordinates for StartDrag(), which may need them for the window
  // manager, and gives the drag tracker framework ones. With the primary display at x 1920, a
  // press at root x 2000 is passed on as 80.
  platform::Point o = b_.primaryOrigin();
  pressed_ = true;
  press_x_ = xroot;
  press_y_ = yroot;
  press_time_ = time;
  b_.drag().press(id, {xroot - o.X, yroot - o.Y});
}

void window::StartDrag() {
  // A drag needs an earlier press to start from, and a full-screen window or one that may not be
  // moved stays put.
  if (closed || !pressed_ || !movable_ || IsFullScreen()) return;
  platform::Point o = frameOrigin();
  switch (b_.drag().start(id, {double(o.X), double(o.Y)})) {
    case windowDrag::nothing: break;
    case windowDrag::handOver:
      // Without a window manager nothing takes it: the drag moves the window itself once
      // the pointer has gone 3 points.
      if (x11::wmSupports(b_.display(), "_NET_WM_MOVERESIZE")) {
        // The window manager takes over from the original press, so it gets that press's button,
        // root position and time, not the present ones. Positions are rounded to whole units:
        // 100.6 becomes 101.
        gtk_window_begin_move_drag(gtk(), 1, static_cast<int>(std::lround(press_x_)),
                                   static_cast<int>(std::lround(press_y_)), press_time_);
      }
      break;
    case windowDrag::moveNow: {
      // The tracker works out where the frame's corner belongs in framework coordinates, which is
      // what moveFrameTo() takes.
      pointF to = b_.drag().place(b_.displays());
      moveFrameTo(static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y)));
      break;
    }
  }
}

// --- content ------------------------------------------------------------------------------

platform::Surface* window::Surface() { return surface_.get(); }

}  // namespace vexa::gtkb
