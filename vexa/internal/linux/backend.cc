/*
 * Connects the framework to a GTK desktop over X11: windows and their stacking, drags and flyouts,
 * focus, modal sessions, trays, theme and web data. The display has to be open before a Backend is
 * built, and Init must come before Run, since Init installs the loop, the GDK event hook and the
 * settings signals. From then on GDK events pass through filterEvent on their way to GTK, while
 * deferred work goes through post and is drained in dispatch. News for the application goes out
 * through handler_. The backend owns its windows in windows_; other places hold plain pointers
 * that have to be dropped or checked once a window goes.
 */
#include "vexa/internal/linux/backend.h"

#include <langinfo.h>
#include <stdio.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "base/xdg.h"
#include "vexa/buildsettings/buildsettings.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/internal/inotify/inotify.h"
#include "vexa/internal/linux/radicals.h"
#include "vexa/internal/linux/region.h"
#include "vexa/internal/linux/shellrules.h"
#include "vexa/internal/linux/tray.h"
#include "vexa/internal/linux/webdata.h"
#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/linux/webstore.h"
#include "vexa/internal/linux/window.h"
#include "vexa/internal/linux/x11.h"

namespace vexa::gtkb {

namespace {
// Set by the constructor. The destructor clears it only if it still names that same object, so a
// backend built in the meantime keeps its place.
Backend* theBackend = nullptr;

// Replies that come later than the call, as the framework expects of a platform.
template <class F>
void later(Backend& b, F f) {
  b.post(std::move(f));
}
}  // namespace

// Opens the display once and remembers the answer: -1 is not tried yet, 0 failed, 1 open. A failed
// try is not repeated. The allowed backends and GDK_GL are settled before gtk_init_check because
// GDK reads them while it opens the display.
bool OpenDisplay() {
  static int opened = -1;
  if (opened < 0) {
    // The backend is written for X11; under Wayland it runs on the X server the compositor
    // offers.
    gdk_set_allowed_backends("x11");
    // GDK loads the GL driver at start to pick its visuals. Where the X server offers no
    // direct rendering (Xvfb, most remote desktops) that is the software driver, a compiler
    // of some 50 MB kept resident for nothing: frames come from the CPU renderer, and web
    // pages take the web engine's CPU path, as software GL would only be slower. A person's
    // own GDK_GL setting is kept.
    if (std::getenv("GDK_GL") == nullptr && !x11::directRendering()) ::setenv("GDK_GL", "disable", 1);
    // gtk_init_check reports a missing display by its result, where gtk_init would end the
    // process. NewBackend relies on that to fall back to the headless backend.
    opened = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    // GTK sets the whole process locale from the environment. Numbers in files, protocols
    // and other programs' output are read and written by the C library throughout: they keep
    // C's decimal point, while messages, dates and characters follow the person's locale.
    std::setlocale(LC_NUMERIC, "C");
  }
  return opened == 1;
}

// The display is opened first because the Backend constructor takes GDK's default display.
std::unique_ptr<platform::Backend> NewBackend() {
  if (OpenDisplay()) return std::make_unique<Backend>();
  return std::make_unique<headless::Backend>();
}

openedItems splitOpened(const std::vector<std::string>& items) {
  openedItems out;
  for (const auto& s : items) {
    if (s.empty()) continue;
    gchar* scheme = g_uri_parse_scheme(s.c_str());
    if (scheme == nullptr) {
      out.files.push_back(s);
    } else if (g_ascii_strcasecmp(scheme, "file") == 0) {
      // A file of another machine is no local path: it stays a link.
      gchar* host = nullptr;
      gchar* path = g_filename_from_uri(s.c_str(), &host, nullptr);
      bool local = host == nullptr || *host == '\0' || g_ascii_strcasecmp(host, "localhost") == 0;
      if (path != nullptr && local) {
        out.files.emplace_back(path);
      } else {
        // A file address that g_filename_from_uri cannot turn into a path also ends here,
        // unchanged.
        out.links.push_back(s);
      }
      g_free(path);
      g_free(host);
    } else {
      out.links.push_back(s);
    }
    g_free(scheme);
  }
  return out;
}

// Picks the files and addresses out of a command line. With wd "/home/u", the arguments --name x
// a.txt -- -b give "/home/u/a.txt" and "/home/u/-b": x is taken as the value of --name, and -b
// comes after "--". With --name=x the option already has its value and takes nothing more.
std::vector<std::string> launchItems(const std::vector<std::string>& args, const std::string& wd) {
  std::vector<std::string> out;
  // An option without "=" takes the next argument as its value, unless that is an option too;
  // after "--" nothing is an option.
  bool value = false, ended = false;
  for (const auto& a : args) {
    if (!ended && a == "--") {
      ended = true;
      value = false;
      continue;
    }
    const bool option = !ended && !a.empty() && a[0] == '-';
    // Reads value as the previous argument left it, so this has to come before the next line sets
    // it for the following one.
    const bool taken = value && !option;
    value = option && a.find('=') == std::string::npos;
    // An empty argument still uses up the value slot of the option before it, because value was
    // updated above.
    if (a.empty() || option || taken) continue;
    gchar* scheme = g_uri_parse_scheme(a.c_str());
    bool address = scheme != nullptr;
    g_free(scheme);
    // Addresses and absolute paths stand by themselves. A relative path needs the caller's folder,
    // which may differ from this process's own; without one it is passed on as written.
    if (address || a[0] == '/' || wd.empty()) {
      out.push_back(a);
    } else {
      out.push_back(base::filepath::Join({wd, a}));
    }
  }
  return out;
}

Backend::Backend() : display_(gdk_display_get_default()), clip_(std::make_unique<clipboard>(display_)) {
  theBackend = this;
}

Backend::~Backend() {
  // Nothing of this backend may be reached once it is gone.
  if (inited_) {
    // The GDK handler is global and holds a pointer to this object, so plain GTK handling is put
    // back before the object goes.
    gdk_event_handler_set([](GdkEvent* ev, gpointer) { gtk_main_do_event(ev); }, nullptr, nullptr);
    // Works because Init connected these signals with this object as their data.
    g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
    g_signal_handlers_disconnect_by_data(gdk_display_get_default_screen(display_), this);
    // Zero means that the idle call has already run and its source is gone.
    if (ready_ != 0) g_source_remove(ready_);
  }
  notes_.reset();
  windows_.clear();
  clip_.reset();
  if (theBackend == this) theBackend = nullptr;
}

// Only the first call counts: a second one returns Ok and keeps the first handler and options.
base::Status Backend::Init(platform::AppHandler* handler, const platform::AppOptions& opts) {
  if (inited_) return base::Ok();
  inited_ = true;
  handler_ = handler;
  policy_ = opts.ActivationPolicy;
  app_ = opts.Name;
  version_ = opts.Version;
  openedAtLogin_ = opts.OpenedAtLogin;
  loop_.install([this] { dispatch(); });
  // Launching is finished at the loop's first turn.
  ready_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* b = static_cast<Backend*>(p);
        // Returning G_SOURCE_REMOVE ends this source. The id is forgotten before Ready runs, so
        // that the destructor does not remove a source that is no longer there.
        b->ready_ = 0;
        if (b->handler_ != nullptr) b->handler_->Ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Replaces GTK's own handler for the whole process, so onEvent has to hand on each event it does
  // not consume.
  gdk_event_handler_set(&Backend::onEvent, this, nullptr);

  GtkSettings* settings = gtk_settings_get_default();
  for (const char* name : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name",
                           "notify::gtk-font-name", "notify::gtk-xft-antialias", "notify::gtk-xft-hinting",
                           "notify::gtk-xft-hintstyle", "notify::gtk-xft-rgba", "notify::gtk-enable-animations",
                           "notify::gtk-cursor-blink", "notify::gtk-cursor-blink-timeout", "notify::gtk-xft-dpi"}) {
    // Connected swapped, so the backend arrives as the first argument and the setting's object is
    // of no concern to the callback.
    g_signal_connect_swapped(settings, name, G_CALLBACK(+[](Backend* b) { b->themeChanged(); }), this);
  }
  GdkScreen* screen = gdk_display_get_default_screen(display_);
  g_signal_connect_swapped(screen, "monitors-changed", G_CALLBACK(+[](Backend* b) {
                             if (b->handler_ != nullptr) b->handler_->DisplaysChanged();
                           }),
                           this);
  const char* prg = g_get_prgname();
  // Without a name in the options, the power and notification services go by the program's name,
  // or by an empty one if that is not set either.
  const std::string app = !opts.Name.empty() ? opts.Name : std::string(prg != nullptr ? prg : "");
  power_.start(app, [this](const std::string& e) {
    if (handler_ != nullptr) handler_->PowerEvent(e);
  });
  net_.start([this](platform::NetworkStatus st) {
    if (handler_ != nullptr) handler_->NetworkChanged(st);
  });
  notes_ = std::make_unique<notifier>(
      app,
      [this](const std::string& id) {
        if (handler_ != nullptr) handler_->NotificationClicked(id);
      },
      [this](std::function<void()> fn) { later(*this, std::move(fn)); });
  return base::Ok();
}

// Runs when the loop wakes up: the backend's own queued calls come first, then the framework's.
void Backend::dispatch() {
  queue_.drain();
  if (handler_ != nullptr) handler_->Dispatch();
}

// On the main thread fn has finished when this returns. From another thread it is only queued, and
// the caller does not wait for it.
void Backend::runOnMain(std::function<void()> fn) {
  if (onMainThread()) {
    fn();
  } else {
    post(std::move(fn));
  }
}

base::Status Backend::Run() {
  if (!inited_) return base::Err("vexa: Run before Init");
  loop_.run();
  return base::Ok();
}

// Sessions are stacked, with the newest at the back. The id returned is what endModal needs, and
// quit_ is told of each beginning and each end exactly once.
uint64_t Backend::beginModal(std::function<void()> abort) {
  uint64_t id = ++modal_next_;
  modal_aborts_.emplace_back(id, std::move(abort));
  quit_.beginModal();
  return id;
}

void Backend::endModal(uint64_t session) {
  auto it = std::find_if(modal_aborts_.begin(), modal_aborts_.end(), [&](const auto& m) { return m.first == session; });
  // Returning here keeps quit_ balanced when a session is ended twice, for instance by its abort
  // and then by its owner.
  if (it == modal_aborts_.end()) return;  // ended already
  modal_aborts_.erase(it);
  quit_.endModal();
}

// Aborts the innermost session only. A session begun with an empty function cannot be aborted, and
// the ones beneath it are left alone as well.
void Backend::abortModal() {
  if (modal_aborts_.empty() || !modal_aborts_.back().second) return;
  // A copy: the abort ends its session, which drops the stored one while it runs.
  std::function<void()> abort = modal_aborts_.back().second;
  abort();
}

// The handler may refuse by answering false. Without a handler the request has no effect.
void Backend::RequestQuit() {
  if (handler_ != nullptr && handler_->QuitRequested()) Quit();
}

// One call may lead to both OpenFiles and OpenURLs, files first. Neither is called with an empty
// list.
void Backend::Open(const std::vector<std::string>& items) {
  if (handler_ == nullptr) return;
  auto split = splitOpened(items);
  if (!split.files.empty()) handler_->OpenFiles(split.files);
  if (!split.links.empty()) handler_->OpenURLs(split.links);
}

void Backend::OpenArguments(const std::vector<std::string>& args, const std::string& wd) {
  Open(launchItems(args, wd));
}

void Backend::themeChanged() {
  // Several settings change together when the desktop switches themes: one event.
  if (theme_pending_) return;
  theme_pending_ = true;
  post([this] {
    // Cleared before the handlers run, so a setting changed by one of them is posted as a new
    // event and not lost.
    theme_pending_ = false;
    if (handler_ != nullptr) handler_->ThemeChanged();
    std::erase_if(trays_, [](const std::weak_ptr<tray>& t) { return t.expired(); });
    // The loop walks a copy, so trays_ may change while a tray redraws.
    auto trays = trays_;
    for (const auto& t : trays) {
      if (auto live = t.lock()) live->appearanceChanged();
    }
  });
}

// --- windows --------------------------------------------------------------------------

base::Result<std::shared_ptr<platform::Window>> Backend::NewWindow(const platform::WindowOptions& opts,
                                                                   std::shared_ptr<platform::WindowHandler> handler) {
  // A window without a surface is a page.
  if (!opts.Surface) {
    // The web engine is loaded only when a page needs it; an application that draws all its
    // windows itself does without.
    if (auto st = loadWebEngine(); !st) return base::Err(st.error());
  }
  auto w = std::make_shared<window>(*this, opts, std::move(handler), newWindowID());
  // Listed before create() runs, so that a look through windows_ during creation already finds it.
  windows_.push_back(w);
  w->create();
  return std::shared_ptr<platform::Window>(w);
}

// Ids start at 1 and are not reused. The counter is shared by all backends of the process.
uint64_t Backend::newWindowID() {
  static uint64_t next = 1;
  return next++;
}

// May drop the last reference, so w must not be used through this list afterwards. The focus
// pointer is cleared first as it owns nothing; bounced_ may still name the window, which is why
// CancelBounce checks its pointers.
void Backend::unregisterWindow(window* w) {
  if (last_focused_ == w) last_focused_ = nullptr;
  std::erase_if(windows_, [w](const std::shared_ptr<window>& p) { return p.get() == w; });
}

// The pointers are borrowed from windows_ and must not be kept beyond the window's life. Closed
// windows that are still registered are left out.
std::vector<window*> Backend::windowList() const {
  std::vector<window*> out;
  for (const auto& w : windows_) {
    if (!w->closed) out.push_back(w.get());
  }
  return out;
}

// Finds the window through the "vexa-window" data on its GTK toplevel. Toplevels without it, such
// as the about panel, give null, and so does a closed window.
window* Backend::windowOf(GtkWidget* toplevel) const {
  if (toplevel == nullptr) return nullptr;
  auto* w = static_cast<window*>(g_object_get_data(G_OBJECT(toplevel), "vexa-window"));
  if (w == nullptr || w->closed) return nullptr;
  return w;
}

void Backend::windowFocused(window* w, bool in) {
  if (in) {
    last_focused_ = w;
    // Focus going from one of our windows to another finds active_ already set, so DidBecomeActive
    // is sent only when the person comes from elsewhere.
    if (!active_) {
      active_ = true;
      endBounces();
      if (handler_ != nullptr) handler_->DidBecomeActive();
    }
    return;
  }
  // Focus moving between two of our windows leaves and enters in one turn: decide after it.
  post([this] {
    // By now the window that gained focus reports itself active, so a move between our own windows
    // ends here.
    if (!active_ || IsActive()) return;
    active_ = false;
    if (handler_ != nullptr) handler_->DidResignActive();
  });
}

// The framework measures from the top left corner of the primary monitor, X from that of the whole
// screen. With the primary monitor at (1920, 0), the root point (2000, 50) is (80, 50) once this
// origin is subtracted. If no monitor is marked primary, the first one serves.
platform::Point Backend::primaryOrigin() {
  GdkMonitor* m = gdk_display_get_primary_monitor(display_);
  if (m == nullptr && gdk_display_get_n_monitors(display_) > 0) m = gdk_display_get_monitor(display_, 0);
  if (m == nullptr) return {};
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  return {g.x, g.y};
}

bool Backend::windowManager() { return x11::wmRunning(display_); }

// The pointer is only compared, never followed, so a tray that has already gone simply gives
// false.
bool Backend::trayPressed(const platform::Tray* t) {
  if (t == nullptr) return false;
  for (const auto& weak : trays_) {
    if (auto live = weak.lock(); live && live.get() == t) return live->pressed();
  }
  return false;
}

// --- the event hook: window drags, anchor presses and outside presses ----------------------

std::vector<flyoutView> Backend::flyoutViews() {
  std::vector<flyoutView> out;
  for (auto* w : windowList()) {
    flyoutView v;
    v.win = reinterpret_cast<uintptr_t>(w);
    v.parent = reinterpret_cast<uintptr_t>(w->parentWindow());
    v.flyout = w->isFlyout();
    v.focusable = w->flyoutFocusable();
    v.trayPressed = w->flyoutTrayPressed();
    v.open = !w->closed;
    v.visible = w->isVisible();
    v.anchor = w->flyoutAnchor();
    out.push_back(v);
  }
  return out;
}

void Backend::onEvent(GdkEvent* ev, gpointer self) {
  auto* b = static_cast<Backend*>(self);
  // True from filterEvent means the event is used up and GTK must not see it.
  if (!b->filterEvent(ev)) gtk_main_do_event(ev);
}

// Looks at mouse presses, releases and motion before GTK does, in a fixed order: a running window
// drag, then the rest of a press that closed a flyout, then a new press. Returns true to swallow
// the event.
bool Backend::filterEvent(GdkEvent* ev) {
  GdkEventType type = ev->type;
  if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE && type != GDK_MOTION_NOTIFY) return false;
  GdkWindow* gw = ev->any.window;
  if (gw == nullptr) return false;
  gpointer data = nullptr;
  // GDK keeps the owning widget as the user data of its window. From there the path leads to the
  // GTK toplevel and to our window; w stays null for toplevels that are not ours.
  gdk_window_get_user_data(gdk_window_get_toplevel(gw), &data);
  window* w = data != nullptr ? windowOf(gtk_widget_get_toplevel(GTK_WIDGET(data))) : nullptr;
  platform::Point origin = primaryOrigin();

  // A window drag in progress.
  if (drag_.at_phase() != windowDrag::idle) {
    if (type == GDK_MOTION_NOTIFY && (ev->motion.state & GDK_BUTTON1_MASK) != 0) {
      // Only motion reported for the window being dragged moves it.
      if (w != nullptr && w->id == drag_.window()) {
        pointF p{ev->motion.x_root - origin.X, ev->motion.y_root - origin.Y};
        platform::Point o = w->frameOrigin();
        auto st = drag_.dragged(p, {double(o.X), double(o.Y)});
        // The drag decides two things apart: whether the frame moves, and whether the motion is
        // kept from the page or widget beneath.
        if (st.move) {
          pointF to = drag_.place(Displays());
          w->moveFrameTo(static_cast<int>(std::lround(to.x)), static_cast<int>(std::lround(to.y)));
        }
        if (st.eat) return true;
      }
    } else if (type != GDK_MOTION_NOTIFY && ev->button.button == 1) {
      // A press of the left button ends the drag just as a release does, so a release that never
      // arrived cannot keep it going.
      drag_.reset();
    }
  }
  if (w == nullptr) return false;

  // The rest of a press that closed a flyout.
  if (type == GDK_MOTION_NOTIFY) return anchors_.motion();
  if (type == GDK_BUTTON_RELEASE) return anchors_.up(static_cast<int>(ev->button.button));
  if (ev->button.type != GDK_BUTTON_PRESS) return false;

  auto views = flyoutViews();
  platform::Rect content = toFramework(w->contentRoot(), origin);
  // The press relative to the window's content. With the primary monitor at (1920, 0) and the
  // content at (100, 80) from there, a press at root (2050, 100) lands at (30, 20).
  double cx = ev->button.x_root - origin.X - content.X, cy = ev->button.y_root - origin.Y - content.Y;
  auto hit = flyoutAnchoredAt(views, reinterpret_cast<uintptr_t>(w), cx, cy);
  // A press on the anchor of an open flyout closes that flyout. It is swallowed even if
  // ShouldClose refuses; otherwise the anchor would get the click and could open the flyout again.
  if (anchors_.down(static_cast<int>(ev->button.button), hit.has_value())) {
    auto* f = reinterpret_cast<window*>(*hit);
    if (f->handler().ShouldClose()) f->Close();
    return true;
  }
  // A press in another window of ours closes the focusable flyouts it does not belong to.
  auto parentOf = [](uintptr_t x) { return reinterpret_cast<uintptr_t>(reinterpret_cast<window*>(x)->parentWindow()); };
  // Chosen from the snapshot first and closed afterwards, so that the choice does not depend on
  // what closing one flyout does to the others.
  std::vector<window*> closing;
  for (const auto& v : views) {
    if (!dismissable(v) || flyoutStays(v.win, reinterpret_cast<uintptr_t>(w), parentOf)) continue;
    closing.push_back(reinterpret_cast<window*>(v.win));
  }
  for (auto* f : closing) {
    if (!f->closed && f->handler().ShouldClose()) f->Close();
  }
  // The press goes on to GTK: a click outside closes the flyouts and also does its work where it
  // landed.
  return false;
}

// --- stackHost ------------------------------------------------------------------------

std::vector<stackNode*> Backend::windows() {
  std::vector<stackNode*> out;
  for (auto* w : windowList()) out.push_back(w);
  return out;
}

// The outer loop follows the X server's list so that the result keeps its order. Ids of other
// applications match nothing, and a window that has no GDK window yet does not appear.
std::vector<stackNode*> Backend::frontToBack() {
  std::vector<stackNode*> out;
  auto ws = windowList();
  for (uint64_t id : x11::clientStack(display_)) {
    for (auto* w : ws) {
      GdkWindow* gw = gtk_widget_get_window(w->widget());
      if (gw != nullptr && x11::xid(gw) == id) {
        out.push_back(w);
        break;
      }
    }
  }
  return out;
}

// The stack code deals in stackNode only. The casts back here and below hold because every node it
// is given by windows() and frontToBack() is a window.
bool Backend::onScreen(stackNode* n) { return static_cast<window*>(n)->onScreen(); }

void Backend::orderAbove(stackNode* n, stackNode* rel) {
  auto* w = static_cast<window*>(n);
  auto* r = static_cast<window*>(rel);
  if (!gtk_widget_get_visible(w->widget())) {
    // Showing a window normally gives it the focus. That is switched off for this one mapping and
    // on again afterwards, so that later shows behave as usual.
    gtk_window_set_focus_on_map(w->gtk(), FALSE);
    gtk_widget_show(w->widget());
    gtk_window_set_focus_on_map(w->gtk(), TRUE);
  }
  GdkWindow* gw = gtk_widget_get_window(w->widget());
  GdkWindow* rw = gtk_widget_get_window(r->widget());
  // TRUE places gw above rw. Both GDK windows exist only once their widgets are realized.
  if (gw != nullptr && rw != nullptr) gdk_window_restack(gw, rw, TRUE);
}

void Backend::orderFront(stackNode* n, bool key) {
  auto* w = static_cast<window*>(n);
  // The token, set only while WithActivationToken runs, tells the window manager which action of
  // the person led to this window, so that it may be given the focus.
  if (!token_.empty()) gtk_window_set_startup_id(w->gtk(), token_.c_str());
  if (key) {
    // Presenting shows, raises and focuses in one step; the code below is for coming to the front
    // without taking the focus.
    gtk_window_present(w->gtk());
    return;
  }
  if (!gtk_widget_get_visible(w->widget())) {
    gtk_window_set_focus_on_map(w->gtk(), FALSE);
    gtk_widget_show(w->widget());
    gtk_window_set_focus_on_map(w->gtk(), TRUE);
  }
  if (GdkWindow* gw = gtk_widget_get_window(w->widget())) gdk_window_raise(gw);
}

void Backend::makeKey(stackNode* n) {
  auto* w = static_cast<window*>(n);
  if (GdkWindow* gw = gtk_widget_get_window(w->widget())) gdk_window_focus(gw, GDK_CURRENT_TIME);
}

void Backend::orderOut(stackNode* n) { gtk_widget_hide(static_cast<window*>(n)->widget()); }

int Backend::level(stackNode* n) { return static_cast<window*>(n)->level(); }

void Backend::setLevel(stackNode* n, int l) { static_cast<window*>(n)->setLevel(l); }

void Backend::attachNative(stackNode* c, stackNode* p) {
  // A transient window is kept above its parent by the window manager, which is what attaching a
  // child means here.
  gtk_window_set_transient_for(static_cast<window*>(c)->gtk(), static_cast<window*>(p)->gtk());
}

void Backend::detachNative(stackNode* c, stackNode*) { gtk_window_set_transient_for(static_cast<window*>(c)->gtk(), nullptr); }

// --- application controller -------------------------------------------------------------

void Backend::Activate() {
  window* w = last_focused_;
  if (w == nullptr) {
    for (auto* x : windowList()) {
      if (x->isVisible()) w = x;
    }
  }
  if (w != nullptr) gtk_window_present(w->gtk());
}

bool Backend::IsActive() {
  for (auto* w : windowList()) {
    if (gtk_window_is_active(w->gtk())) return true;
  }
  return false;
}

void Backend::Hide() {
  hidden_ = true;
  for (auto* w : windowList()) {
    if (w->isVisible()) gtk_window_iconify(w->gtk());
  }
}

void Backend::Unhide() {
  hidden_ = false;
  for (auto* w : windowList()) {
    if (w->isVisible()) gtk_window_deiconify(w->gtk());
  }
}

// As the Dock does: a person already in the application is not asked, and every request
// ends when the person comes back to it.
int Backend::Bounce(bool) {
  if (IsActive()) return 0;
  int id = ++bounces_;
  window* w = last_focused_;
  std::vector<window*> ws = w != nullptr ? std::vector<window*>{w} : windowList();
  for (auto* x : ws) {
    gtk_window_set_urgency_hint(x->gtk(), TRUE);
    bounced_[id].push_back(x);
  }
  return id;
}

// Ends because CancelBounce erases the entry it is given, so the map shrinks with each turn.
void Backend::endBounces() {
  while (!bounced_.empty()) CancelBounce(bounced_.begin()->first);
}

void Backend::CancelBounce(int id) {
  auto it = bounced_.find(id);
  if (it == bounced_.end()) return;
  // The stored pointers may outlive their windows, so each is looked up among the open ones before
  // it is used.
  auto live = windowList();
  for (auto* x : it->second) {
    if (std::find(live.begin(), live.end(), x) != live.end()) gtk_window_set_urgency_hint(x->gtk(), FALSE);
  }
  bounced_.erase(it);
}

void Backend::SetActivationPolicy(const std::string& policy) {
  policy_ = policy;
  for (auto* w : windowList()) {
    // Flyouts are passed over: their place in the taskbar does not follow the policy.
    if (!w->isFlyout()) gtk_window_set_skip_taskbar_hint(w->gtk(), accessory());
  }
  if (policy == "regular") Activate();
}

// Puts the previous token back afterwards, so calls may be nested. The token counts only for
// windows ordered to the front while fn runs.
void Backend::WithActivationToken(const std::string& token, const std::function<void()>& fn) {
  std::string was = std::exchange(token_, token);
  fn();
  token_ = was;
}

// A path that has no URI form, such as a relative one, adds nothing and still gives Ok.
base::Status Backend::AddRecentDocument(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri != nullptr) {
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
  }
  return base::Ok();
}

// Only what this application added: purging would empty every application's list. An item
// that other applications registered too stays theirs.
base::Status Backend::ClearRecentDocuments() {
  GtkRecentManager* m = gtk_recent_manager_get_default();
  const char* app = g_get_application_name();
  std::optional<base::Error> failed;
  GList* items = gtk_recent_manager_get_items(m);
  for (GList* i = items; i != nullptr; i = i->next) {
    auto* info = static_cast<GtkRecentInfo*>(i->data);
    gsize n = 0;
    gchar** apps = gtk_recent_info_get_applications(info, &n);
    // An item registered by this application alone is removed; one that a second application
    // registered as well has n == 2 and stays.
    bool ours = app != nullptr && n == 1 && g_strcmp0(apps[0], app) == 0;
    g_strfreev(apps);
    GError* err = nullptr;
    // One failure does not stop the loop: the remaining items are still tried, and the first error
    // is the one reported.
    if (ours && !gtk_recent_manager_remove_item(m, gtk_recent_info_get_uri(info), &err) && !failed) {
      failed = base::Errorf("vexa: removing a recent document: %s", err != nullptr ? err->message : "unknown error");
    }
    if (err != nullptr) g_error_free(err);
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  if (failed) return base::Err(*failed);
  return base::Ok();
}

// Sets the icon for windows that have none of their own, from encoded image data. Empty data takes
// the default icon away again.
base::Status Backend::SetDockIcon(const std::string& png) {
  if (png.empty()) {
    gtk_window_set_default_icon_list(nullptr);
    return base::Ok();
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr);
  // The pixbuf belongs to the loader. gtk_window_set_default_icon takes its own reference, so the
  // loader can be released below; after that pix is only compared with null.
  GdkPixbuf* pix = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pix != nullptr) gtk_window_set_default_icon(pix);
  // A loader has to be closed before its last reference goes, on the failing path too. Closing one
  // that is already closed does nothing.
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  if (pix == nullptr) return base::Err("vexa: invalid image data");
  return base::Ok();
}

void Backend::ShowAboutPanel(const platform::AboutPanelOptions& o) {
  GtkWidget* d = gtk_about_dialog_new();
  auto* a = GTK_ABOUT_DIALOG(d);
  // Empty fields fall back to what a bundle would give: the application's name, version and
  // icon as the framework has them.
  const std::string& name = o.ApplicationName.empty() ? app_ : o.ApplicationName;
  if (!name.empty()) gtk_about_dialog_set_program_name(a, name.c_str());
  // Over the window in front, where a person looks.
  if (window* w = menus_.target()) gtk_window_set_transient_for(GTK_WINDOW(d), w->gtk());
  std::string version = o.ApplicationVersion.empty() ? version_ : o.ApplicationVersion;
  // The right side is worked out before version changes, so both tests see the old value: "2.1"
  // with "345" gives "2.1 (345)", and an empty version gives plain "345".
  if (!o.Version.empty()) version += (version.empty() ? "" : " (") + o.Version + (version.empty() ? "" : ")");
  // The application's icon (SetDockIcon), which the panel does not take by itself.
  GList* icons = gtk_window_get_default_icon_list();
  if (icons != nullptr) gtk_about_dialog_set_logo(a, GDK_PIXBUF(icons->data));
  // Only the list is ours to free; the icons in it belong to GTK.
  g_list_free(icons);
  if (!version.empty()) gtk_about_dialog_set_version(a, version.c_str());
  if (!o.Copyright.empty()) gtk_about_dialog_set_copyright(a, o.Copyright.c_str());
  if (!o.Credits.empty()) gtk_about_dialog_set_comments(a, o.Credits.c_str());
  // Nothing here keeps the dialog, so it destroys itself on any response, closing included.
  g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(d));
}

std::vector<std::string> Backend::PreferredLanguages() { return preferredLanguagesOf(std::getenv); }

// ICU's reading of the time locale: the C library's answers are those of "C" when the user's
// locale is not installed.
platform::Region Backend::Region() { return regionOf(timeLocaleOf(std::getenv)); }

// --- services another part of the backend brings -------------------------------------------

base::Result<std::vector<platform::Application>> Backend::Applications() { return installedApplications(); }

base::Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(platform::FileWatchNotify notify) {
  return inotify::NewFileWatch(std::move(notify));
}

base::Result<std::shared_ptr<platform::Tray>> Backend::NewTray(platform::TrayHandler* handler) {
  // Trays go before the backend: the framework destroys them at quit.
  auto t = std::make_shared<tray>(menus_, handler, [this] { return primaryOrigin(); }, [this] { return desktopDark(); });
  // Held weakly: the caller owns the tray. Entries of trays that have gone are swept out at the
  // next theme change.
  trays_.push_back(t);
  return std::shared_ptr<platform::Tray>(t);
}

base::Status Backend::RegisterHotkey(const std::string& id, const std::string& accelerator) {
  // Made at the first registration, so an application without hotkeys never sets this up.
  if (!hotkeys_) {
    hotkeys_ = std::make_unique<hotkeys>([this](const std::string& key) {
      if (handler_ != nullptr) handler_->HotkeyPressed(key);
    });
  }
  return hotkeys_->add(id, accelerator);
}

std::optional<std::map<char32_t, char32_t>> Backend::RadicalIdeographs(const std::string& font,
                                                                       const std::vector<char32_t>& radicals) {
  return radicalIdeographs(font, radicals);
}

base::Status Backend::ReplaceFile(const std::string& target, const std::string& replacement) {
  return replaceFile(target, replacement);
}

void Backend::ShowNotification(const platform::Notification& n, std::function<void(std::optional<base::Error>)> done) {
  // The notifier exists only after Init. Before that, done is told later, through the queue, that
  // notifications are unsupported.
  if (notes_) {
    notes_->show(n, std::move(done));
  } else if (done) {
    later(*this, [done] { done(platform::ErrUnsupported()); });
  }
}

void Backend::ClearBrowsingData(platform::DataStore* s, uint32_t kinds, std::function<void(std::optional<base::Error>)> done) {
  // The engine has to be loaded before the work is handed on. If that fails, done gets the
  // engine's error and nothing is cleared; the cookie methods below follow the same pattern.
  if (auto st = loadWebEngine(); !st) {
    if (done) done(st.error());
    return;
  }
  clearBrowsingData(s, kinds, std::move(done));
}

void Backend::ClearCookies(platform::DataStore* s, std::function<void(std::optional<base::Error>)> done) {
  if (auto st = loadWebEngine(); !st) {
    if (done) done(st.error());
    return;
  }
  clearCookies(s, std::move(done));
}

// The folder depends on the application's name, which Init stores.
base::Result<std::string> Backend::contentRulesHome() const { return contentRulesFolder(base::xdg::CacheHome(), app_); }

void Backend::CompileContentRules(const std::string& id, const std::string& identifier, const std::string& rules,
                                  std::function<void(std::shared_ptr<void>, std::optional<base::Error>)> done) {
  // The checks go from cheap to costly: a build or setting without content rules neither loads the
  // web engine nor asks for the cache folder.
  if (!platform::ContentRulesEnabled()) {
    if (done) later(*this, [done] { done(nullptr, platform::ErrUnsupported()); });
    return;
  }
  if (auto st = loadWebEngine(); !st) {
    if (done) done(nullptr, st.error());
    return;
  }
  auto folder = contentRulesHome();
  if (!folder) {
    if (done) done(nullptr, folder.error());
    return;
  }
  compileContentRules(*folder, id, identifier, rules, std::move(done));
}

void Backend::DeleteCookie(platform::DataStore* s, const platform::Cookie& key,
                           std::function<void(std::optional<base::Error>)> done) {
  if (auto st = loadWebEngine(); !st) {
    if (done) done(st.error());
    return;
  }
  deleteCookie(s, key, std::move(done));
}

void Backend::ListCookies(platform::DataStore* s, const std::string& url,
                          std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done) {
  if (auto st = loadWebEngine(); !st) {
    if (done) done({}, st.error());
    return;
  }
  listCookies(s, url, std::move(done));
}

void Backend::SetCookie(platform::DataStore* s, const platform::Cookie& c,
                        std::function<void(std::optional<base::Error>)> done) {
  if (auto st = loadWebEngine(); !st) {
    if (done) done(st.error());
    return;
  }
  setCookie(s, c, std::move(done));
}

base::Result<std::shared_ptr<platform::DataStore>> Backend::NewDataStore(const platform::DataStoreOptions& o) {
  if (auto st = loadWebEngine(); !st) return base::Err(st.error());
  return std::shared_ptr<platform::DataStore>(newDataStore(o, app_));
}

base::Status Backend::RegisterURLScheme(const std::string& scheme, const std::string& id, const std::string& name) {
  return registerURLScheme(scheme, buildSettings().packageURLSchemes, id, name, executablePath());
}

base::Status Backend::UnregisterURLScheme(const std::string&, const std::string&, const std::string&) {
  return base::Err(platform::ErrUnsupported());
}

base::Status Backend::SetOpenAtLogin(bool on, const std::string& id, const std::string& name, const std::string& arg) {
  return setOpenAtLogin(on, id, name, arg);
}

// The pointer in the framework's coordinates, measured from the primary monitor. Without a seat or
// pointer the default point is returned.
platform::Point Backend::CursorPoint() {
  GdkSeat* seat = gdk_display_get_default_seat(display_);
  GdkDevice* p = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (p == nullptr) return {};
  int x = 0, y = 0;
  gdk_device_get_position(p, nullptr, &x, &y);
  platform::Point o = primaryOrigin();
  return {x - o.X, y - o.Y};
}

std::vector<platform::Display> Backend::Displays() { return monitorDisplays(display_); }

namespace {
// For text properties only. g_object_get hands out a copy that must be freed, and an unset
// property reads as the empty string. The three helpers are not interchangeable, as GLib writes a
// value of the property's own type through the pointer.
std::string setting(const char* name) {
  gchar* v = nullptr;
  g_object_get(gtk_settings_get_default(), name, &v, nullptr);
  std::string s = v != nullptr ? v : "";
  g_free(v);
  return s;
}
int intSetting(const char* name) {
  gint v = 0;
  g_object_get(gtk_settings_get_default(), name, &v, nullptr);
  return v;
}
bool boolSetting(const char* name) {
  // Read into a gboolean, which has the size of an int; a C++ bool would be too small for what
  // GLib writes.
  gboolean v = FALSE;
  g_object_get(gtk_settings_get_default(), name, &v, nullptr);
  return v != FALSE;
}
// Goes by the ending of the name: "Adwaita-dark" is dark, "Adwaita" is not.
bool themeNameDark() {
  std::string theme = setting("gtk-theme-name");
  return theme.ends_with("-dark") || theme.ends_with("-Dark");
}
}  // namespace

platform::FontRendering Backend::FontRendering() {
  platform::FontRendering f;
  int aa = intSetting("gtk-xft-antialias");
  // Only 0 switches smoothing off; a negative value means the toolkit's default and counts as on.
  f.Antialias = aa == 0 ? "none" : "grayscale";
  std::string rgba = setting("gtk-xft-rgba");
  // A subpixel order matters only while smoothing is on: 1 with "rgb" gives "subpixel", 0 with
  // "rgb" stays "none".
  if (aa != 0 && !rgba.empty() && rgba != "none") f.Antialias = "subpixel";
  f.Subpixels = rgba;
  std::string style = setting("gtk-xft-hintstyle");
  // The prefix is cut off, so "hintslight" becomes "slight". Hinting switched off wins over any
  // style.
  f.Hinting = intSetting("gtk-xft-hinting") == 0 ? "none" : style.starts_with("hint") ? style.substr(4) : style;
  return f;
}

bool Backend::IsDark() {
  // The application's own choice wins, over a theme that is dark by its name too.
  if (source_forced_) return forced_dark_;
  return boolSetting("gtk-application-prefer-dark-theme") || themeNameDark();
}

// What the desktop itself prefers, whatever the application chose; trays use it. While a choice is
// forced, the GTK property holds the application's value, so the one saved by SetSource is read
// instead.
bool Backend::desktopDark() {
  return themeNameDark() || (source_forced_ ? desktop_dark_ : boolSetting("gtk-application-prefer-dark-theme"));
}

platform::Preferences Backend::Preferences() {
  platform::Preferences p;
  p.ReduceMotion = !boolSetting("gtk-enable-animations");
  // The toolkit's own high-contrast themes ("HighContrast", "HighContrastInverse") are how a
  // desktop asks for more contrast.
  p.HighContrast = setting("gtk-theme-name").starts_with("HighContrast");
  p.CaretBlinkTimeout = std::chrono::seconds(intSetting("gtk-cursor-blink-timeout"));
  // Blinking switched off: a timeout so short that the caret stays on from the start.
  if (!boolSetting("gtk-cursor-blink")) p.CaretBlinkTimeout = std::chrono::nanoseconds(1);
  int dpi = intSetting("gtk-xft-dpi");  // 1024ths of a dot per inch; 96 dpi is 1
  // 98304 is 96 dpi and gives 1.0; 147456 is 144 dpi and gives 1.5. A value of zero or less means
  // not set, and TextScale keeps its default.
  if (dpi > 0) p.TextScale = dpi / 1024.0 / 96.0;
  p.Accent = themeAccent();
  return p;
}

// Forces "dark" or "light"; any other value follows the desktop. After Init, a change of the
// property comes back through the settings signal and reaches the application as ThemeChanged.
void Backend::SetSource(const std::string& source) {
  GtkSettings* st = gtk_settings_get_default();
  if (source != "dark" && source != "light") {
    // Following the desktop again: its own preference (settings file or XSETTINGS) comes
    // back, which may well be dark.
    if (std::exchange(source_forced_, false)) gtk_settings_reset_property(st, "gtk-application-prefer-dark-theme");
    return;
  }
  gboolean dark = source == "dark" ? TRUE : FALSE, now = FALSE;
  g_object_get(st, "gtk-application-prefer-dark-theme", &now, nullptr);
  // The desktop's preference is saved only on the way from following to forced. Going from "dark"
  // straight to "light" must not save it again, since now would then be the application's own
  // value.
  if (!std::exchange(source_forced_, true)) desktop_dark_ = now != FALSE;
  forced_dark_ = dark != FALSE;
  // Setting the value it has makes the toolkit load its theme again, tens of milliseconds.
  if (now != dark) g_object_set(st, "gtk-application-prefer-dark-theme", dark, nullptr);
}

std::string Backend::UIFont() { return setting("gtk-font-name"); }

}  // namespace vexa::gtkb
