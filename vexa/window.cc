// Making windows: options to backend options, backgrounds, the registry of open windows.

#include "vexa/window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/random.h"
#include "base/textutil.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/bridge.h"
#include "vexa/launch.h"
#include "vexa/modules.h"
#include "vexa/session.h"
#include "vexa/tray.h"
#include "vexa/webview.h"
#include "vexa/window_internal.h"
#include "vexa/window_state.h"

namespace vexa {

namespace {

// One mutex guards the counter, the list and the focused pointer, as well as the webViews_ list of
// each window. The focused pointer owns nothing; unregisterWindow clears it when its window
// leaves.
struct registry {
  std::mutex mu;
  int64_t nextID = 0;
  std::vector<WindowPtr> list;
  Window* focused = nullptr;
};
registry& windows() {
  // Allocated once and not freed, so it can still be used while other static objects are torn down
  // at exit.
  static registry* const r = new registry();
  return *r;
}

}  // namespace

// Not recursive: code that holds it must not call nextWindowID, Windows, FocusedWindow or
// pageWindows, which all take it.
std::mutex& registryMutex() { return windows().mu; }

int64_t nextWindowID() {
  std::lock_guard lock(windows().mu);
  // Increments before returning, so the first number is 1 and 0 is free to mean no window.
  return ++windows().nextID;
}

// Returns the live list, not a copy; hold registryMutex for as long as the reference is in use.
const std::vector<WindowPtr>& registeredWindowsLocked() { return windows().list; }

namespace {

[[noreturn]] void fatal(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// The hooks the application core and the menus leave for the window side.
void installFrameworkHooks() {
  static std::once_flag once;
  // Later calls do nothing, and a call made at the same time on another thread waits until all the
  // hooks are in place.
  std::call_once(once, [] {
    installWindowHooks();
    installContentHooks();
    installRoleHooks();
    installLocaleHooks();
    installTrayHooks();
    installBridgeHooks();
  });
}

void installWindowHooks() {
  fillHook(appHooks().closeWindows, [] {
    // Loops over a copy, so windows may leave the registry as they close. The first one that
    // refuses ends the loop, and those after it stay open.
    for (const auto& w : Windows()) {
      if (!w->close()) return false;
    }
    return true;
  });
  fillHook(appHooks().focusedWindow, [] { return FocusedWindow().get(); });
  fillHook(appHooks().updateBackgrounds, [] { updateBackgrounds(); });
  fillHook(appHooks().saveWindowStates, [] { saveWindowStates(); });
  fillHook(menuHooks().hostWindow, [](Window* w) { return w->hostWindow(); });
  fillHook(menuHooks().nativeWindow, [](Window* w) { return w->native_.get(); });
  fillHook(menuHooks().menuChosen, [](Window* w) {
    // A window without content has no connection, and a connection need not have a MenuChosen
    // callback, so both are tested.
    if (w->conn_ && w->conn_->MenuChosen) w->conn_->MenuChosen();
  });
  fillHook(menuHooks().refreshWindowMenus, [] {
    for (const auto& w : Windows()) {
      if (w->menu_ && w->native_) {
        if (auto copy = snapshot(w->menu_)) w->native_->SetMenu(*copy);
      }
    }
  });
  fillHook(nativeWindowOf, [](Window* w) { return w->native_.get(); });
}

int& closingParents() {
  static int n = 0;
  return n;
}

std::string randomText() {
  // 16 random bytes as 26 characters of the base-32 alphabet.
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  const std::string b = base::RandomBytes(16);
  std::string out;
  out.reserve(26);
  uint32_t acc = 0;
  int bits = 0;
  for (int i = 0; i < 16; i++) {
    // The cast matters where char is signed: a byte such as 0xFF would otherwise extend its sign
    // and overwrite the bits still waiting in acc.
    acc = (acc << 8) | static_cast<unsigned char>(b[i]);
    bits += 8;
    // At most 4 bits wait from the previous byte, so bits peaks at 12 and older ones may fall off
    // the top of acc unused. A first byte of 0xFF emits its top five bits as 31, the character 7,
    // and leaves 3 waiting.
    while (bits >= 5) {
      bits -= 5;
      out += alphabet[(acc >> bits) & 31];
    }
  }
  // Of the 128 bits, 25 characters use 125. The last 3 are padded with two zero bits: 101 becomes
  // 10100, which is 20, the letter U.
  out += alphabet[(acc << (5 - bits)) & 31];
  return out;
}

base::Error LoadError::Err() const {
  return base::Errorf("vexa: failed to load %s: %s (%d)", URL, Description, Code);
}

Window::Window() : pg_(std::make_unique<vexa::Page>(this)) {}

std::vector<WindowPtr> Windows() {
  auto& r = windows();
  std::lock_guard lock(r.mu);
  return r.list;
}

WindowPtr FocusedWindow() {
  auto& r = windows();
  std::lock_guard lock(r.mu);
  if (r.focused == nullptr) return nullptr;
  // Looks the pointer up in the list to return an owning one. A window that got the focus before
  // it was registered yields null.
  for (const auto& w : r.list) {
    if (w.get() == r.focused) return w;
  }
  return nullptr;
}

void setFocusedWindow(Window* w, bool focused) {
  auto& r = windows();
  std::lock_guard lock(r.mu);
  if (focused) {
    r.focused = w;
  } else if (r.focused == w) {
    r.focused = nullptr;
  }
}

// Removes a closed window; its children, in list order.
std::vector<WindowPtr> unregisterWindow(Window* w) {
  auto& r = windows();
  std::lock_guard lock(r.mu);
  std::erase_if(r.list, [&](const WindowPtr& p) { return p.get() == w; });
  if (r.focused == w) r.focused = nullptr;
  std::vector<WindowPtr> children;
  // Children here are windows opened with this one as Parent, not web views, which live in
  // webViews_.
  for (const auto& p : r.list) {
    if (p->parent_.get() == w) children.push_back(p);
  }
  return children;
}

bool productionRun() { return !IsDev(); }

// Three outcomes: an empty string gives no background, a readable one gives its colours, and a bad
// one gives the parse error.
base::Result<std::optional<background>> backgroundOption(const std::string& s) {
  if (s.empty()) return std::optional<background>{};
  auto bg = parseBackground(s);
  if (!bg) return base::Err(bg.error());
  return std::optional<background>(*bg);
}

std::optional<platform::Color> Window::backgroundColor() {
  if (!background_) return std::nullopt;
  // Equal halves mean a fixed colour, so the theme isn't consulted.
  if (background_->light == background_->dark) return background_->light;
  return vexa::backgroundColor(*background_, backend().Theme().IsDark());
}

void updateBackgrounds() {
  for (const auto& x : pageWindows()) {
    // Skips destroyed windows, those without a stored background, transparent ones included, and
    // fixed colours, which a theme change can't alter.
    if (!x->native_ || !x->background_ || x->background_->light == x->background_->dark) continue;
    if (auto c = x->backgroundColor()) x->native_->SetBackgroundColor(c->R, c->G, c->B, c->A);
  }
}

// Translates the options and also writes to w: the preload script, the user scripts and the zoom
// of fit_. Callers must therefore set fit_ beforehand and call this before the backend window is
// made.
platform::WindowOptions platformOptions(Window& w, const WindowOptions& o) {
  platform::WindowOptions p;
  p.Title = o.Title.empty() ? App().Name() : o.Title;
  p.X = wholePoints(o.X);
  p.Y = wholePoints(o.Y);
  p.Width = wholePoints(o.Width != 0 ? o.Width : 800);
  p.Height = wholePoints(o.Height != 0 ? o.Height : 600);
  // Both coordinates at zero count as no position given: 0, 0 centres the window, while 0, 10
  // places it.
  p.Center = o.X == 0 && o.Y == 0;
  p.UseContentSize = o.UseContentSize;
  p.MinSize = {wholePoints(o.MinWidth), wholePoints(o.MinHeight)};
  p.MaxSize = {wholePoints(o.MaxWidth), wholePoints(o.MaxHeight)};
  p.Resizable = !o.DisableResize;
  p.Movable = !o.DisableMove;
  p.Minimizable = !o.DisableMinimize;
  p.Maximizable = !o.DisableMaximize;
  p.Closable = !o.DisableClose;
  p.Fullscreenable = !o.DisableFullScreen;
  p.Focusable = true;
  p.AlwaysOnTop = o.AlwaysOnTop;
  p.FullScreen = o.FullScreen;
  p.Maximized = o.Maximized;
  p.SkipTaskbar = o.SkipTaskbar;
  p.Frameless = o.Frameless;
  p.Transparent = o.Transparent;
  p.HideWindowButtons = o.HideWindowButtons;
  p.Modal = o.Modal;
  p.Panel = o.Panel;
  p.AutoHideMenu = o.AutoHideMenuBar;
  p.HasShadow = !o.DisableShadow;
  p.TitleBarStyle = o.TitleBarStyle;
  p.Vibrancy = o.Vibrancy;
  p.TitleBarHeight = wholePoints(std::max<int64_t>(o.TitleBarHeight, 0));
  p.CornerRadius = wholePoints(std::max<int64_t>(o.CornerRadius, 0));
  // Values outside the range fall back to opaque: 0 and 1.5 both give 1, while 0.4 is kept.
  p.Opacity = o.Opacity > 0 && o.Opacity <= 1 ? o.Opacity : 1;  // NaN too counts as 1
  if (o.TrafficLightPosition) {
    p.TrafficLightPosition = platform::Point{wholePoints(o.TrafficLightPosition->X),
                                             wholePoints(o.TrafficLightPosition->Y)};
  }
  // A parent that has already been destroyed has no platform window, and the new window then opens
  // without one.
  if (o.Parent && o.Parent->native_) p.Parent = o.Parent->native_.get();
  const PageOptions& pg = o.Page;
  p.UserAgent = pg.UserAgent;
  p.UserAgentSuffix = std::string(base::text::TrimSpace(pg.UserAgentSuffix));
  p.Zoom = pg.ZoomFactor <= 0 ? 1 : pg.ZoomFactor;
  p.TabFocusesLinks = !pg.SafariTabFocus;
  p.NoBackgroundThrottling = pg.BackgroundThrottling == 1;
  p.Autoplay = pg.Autoplay == 1;
  p.SwipeNavigation = pg.SwipeNavigation;
  p.PinchZoom = pg.PinchZoom;
  p.PictureInPicture = pg.PictureInPicture;
  p.Schemes = protocolSchemes();
  // Zero follows the run mode, with tools on in development and off in production; 1 turns them
  // on, and other values turn them off.
  p.DevTools = pg.DevTools == 0 ? !productionRun() : pg.DevTools == 1;
  // The preload script is among the page scripts, so it is set first.
  w.preload_ = pg.PreloadScript;
  w.preloadAllFrames_ = pg.PreloadAllFrames;
  if (w.fit_) w.fit_->zoom = p.Zoom;
  w.userScripts_ = pageScripts(w);
  p.UserScripts = w.userScripts_;
  // Comes last so that a panel overrides what the single options set above.
  if (o.Panel) {
    p.Minimizable = false;
    p.Maximizable = false;
    p.Fullscreenable = false;
    p.AlwaysOnTop = true;
    p.SkipTaskbar = true;
  }
  return p;
}

WindowPtr NewWindow(const WindowOptions& opts) {
  auto bg = backgroundOption(opts.BackgroundColor);
  if (!bg) fatal(bg.error().Message());
  return createWindow("NewWindow", opts, *bg, std::nullopt);
}

WindowPtr createWindow(const char* caller, const WindowOptions& in, std::optional<background> bg,
                       std::optional<flyoutOptions> flyout) {
  WindowOptions opts = in;
  // Other threads can wait for the application to be ready. The main thread can't do so without
  // blocking itself, so an early call there ends the program with a message.
  if (!isMainThread()) {
    App().waitReady();
  } else if (!App().IsReady()) {
    fatal(std::string("vexa: ") + caller +
          " called before the application is ready; create windows in App.WhenReady");
  }
  WindowPtr w;
  onMain([&] { w = newWindow(opts, bg, 0, flyout); });
  if (!w) {
    // The loop had stopped: an inert window.
    w = std::make_shared<Window>();
    // Callers get a usable pointer instead of null, and the flag marks the window as already
    // destroyed.
    w->destroyed_ = true;
  }
  return w;
}

WindowPtr newWindow(const WindowOptions& opts, std::optional<background> bg, uintptr_t native,
                    std::optional<flyoutOptions> flyout) {
  auto w = std::make_shared<Window>();
  w->id_ = nextWindowID();
  w->secret_ = randomText();
  w->parent_ = opts.Parent;
  w->trustedOrigins_ = opts.Page.TrustedOrigins;
  w->untrusted_ = opts.Page.Untrusted;
  w->stateKey_ = opts.StateKey;
  w->background_ = bg;
  w->content_ = opts.Content;
  w->panel_ = opts.Panel && !flyout;
  // Fitting to content is for pages, so native content leaves fit_ empty. A flyout's own fit
  // object takes precedence over FitContent.
  if (!opts.Content) {
    if (flyout) {
      w->fit_ = flyout->fit;
    } else if (opts.FitContent) {
      w->fit_ = std::make_shared<fitContent>();
      w->fit_->min = {wholePoints(opts.MinWidth), wholePoints(opts.MinHeight)};
      w->fit_->max = {wholePoints(opts.MaxWidth), wholePoints(opts.MaxHeight)};
    }
  }
  w->hiddenTitleBar_ = !opts.Frameless && (opts.TitleBarStyle == "hidden" || opts.TitleBarStyle == "hiddenInset");
  w->resetPage();

  platform::WindowOptions p = platformOptions(*w, opts);
  p.BackgroundColor = w->backgroundColor();
  p.Surface = opts.Content != nullptr;
  p.Native = native;
  // The colour is already in p, so the window is created with it, but later theme changes leave a
  // transparent window alone.
  if (opts.Transparent) w->background_.reset();
  if (flyout) {
    w->flyout_ = flyout->placement;
    if (flyout->tray) {
      auto t = flyout->tray->nativeTray();
      if (!t) fatal("vexa: NewFlyout: the tray was destroyed");
      w->flyout_->Tray = t.get();
      w->flyoutTray_ = flyout->tray;
    }
    w->flyoutSize_ = {p.Width, p.Height};
    p.Flyout = w->flyout_;
    p.Focusable = w->flyout_->Focusable;
    // A flyout's position comes from its placement, so the centring that platformOptions derives
    // from a zero position is switched off.
    p.Center = false;
  }
  w->devTools_ = p.DevTools;
  // The saved state is merged into p before the backend sees it, so the window is created with it
  // already applied.
  if (!w->stateKey_.empty()) restoreWindowState(w->stateKey_, p);
  w->title_ = p.Title;

  std::shared_ptr<Session> session;
  // A window with native content shows no page of its own, so its Session option isn't used; its
  // web views attach their own.
  if (opts.Page.Session && !opts.Content) {
    session = opts.Page.Session;
    auto store = session->attach();
    if (!store) fatal(base::Sprintf("vexa: cannot create window: %v", store.error()));
    p.DataStore = *store;
    pageSessions()[w.get()] = session;
  }

  auto made = backend().NewWindow(p, std::make_shared<windowHandler>(w));
  if (!made) {
    if (session) {
      pageSessions().erase(w.get());
      session->detach();
    }
    fatal(base::Sprintf("vexa: cannot create window: %v", made.error()));
  }
  // Set before the content is attached, the rules applied and the page loaded, as these steps work
  // on a window that has its platform window.
  w->native_ = *made;
  if (!w->stateKey_.empty()) initState(*w, p);
  if (opts.Content) {
    w->attachContent();
  } else if (pageHooks().applyContentRules && !opts.Page.ContentRules.empty()) {
    pageHooks().applyContentRules(*w, opts.Page.ContentRules);
  }
  {
    auto& r = windows();
    std::lock_guard lock(r.mu);
    // Registered before onWindowCreated fires, so listeners find the window in Windows(). The lock
    // has been released by then, so they can take it themselves.
    r.list.push_back(w);
  }
  App().onWindowCreated.fire(w.get());
  if (!opts.Content) (void)loadPage(*w, opts.Page.SessionState, opts.URL);
  // Shown last, once the first load has been started. A Hidden window stays out of sight until
  // something shows it.
  if (!opts.Hidden) w->showNow(false);
  return w;
}

}  // namespace vexa
