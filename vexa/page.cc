// A window's web page: loading, trust, navigation and the page's own window requests.

#include <filesystem>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/log.h"
#include "base/textutil.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/launch.h"
#include "vexa/modules.h"
#include "vexa/session.h"
#include "base/http/url.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

// Allocated once and never freed, so the hooks outlive static destruction at exit. A hook may be
// unset, so test it before calling it, as the callers here do.
PageHooks& pageHooks() {
  static auto* h = new PageHooks();
  return *h;
}

std::vector<std::string> protocolSchemes() { return Protocol().schemes(); }

// Read afresh at each call. In a production run the variable is ignored here, which switches off
// both the development base address in resolveURL and the trust given through isDevOrigin.
std::string devURL() {
  if (productionRun()) return {};
  const char* v = std::getenv("VEXA_DEV_URL");
  return v != nullptr ? std::string(v) : std::string();
}

bool isDevOrigin(const std::string& origin) {
  std::string dev = devURL();
  if (dev.empty()) return false;
  auto u = base::http::ParseURL(dev);
  if (!u) return false;
  return base::text::ToLowerASCII(u->scheme + "://" + u->HostPort()) == base::text::ToLowerASCII(origin);
}

base::Result<std::string> resolveURL(const std::string& raw) {
  auto ref = base::http::ParseURL(raw);
  if (!ref) return base::Err(ref.error());
  if (!ref->scheme.empty()) return raw;
  std::string dev = devURL();
  auto base = base::http::ParseURL(dev.empty() ? "vexa://localhost/" : dev);
  if (!base) return base::Err(base.error());
  return base::http::Resolve(*base, *ref).String();
}

// An absolute path is returned unchanged once Stat finds it; otherwise Stat's own error is passed
// on.
base::Result<std::string> resolveFile(const std::string& path) {
  if (path.starts_with("/")) {
    auto st = base::Stat(path);
    if (!st) return base::Err(st.error());
    return path;
  }
  // Relative paths are looked for beside the executable and in the bundle's resources only:
  // a file planted in whatever folder the program was started from must not become a page.
  std::vector<std::string> candidates;
  // Without a known executable the candidate list stays empty, and a relative path ends in the
  // "not found" error.
  std::string exe = startExe();
  if (!exe.empty()) {
    std::string dir = base::filepath::Dir(exe);
    candidates.push_back(base::filepath::Join({dir, path}));
    candidates.push_back(base::filepath::Join({dir, "..", "Resources", path}));
  }
  // The first hit wins: a file beside the executable hides one of the same name in Resources.
  for (const auto& c : candidates) {
    if (base::FileExists(c)) return c;
  }
  return base::Err(base::Errorf("vexa: file %q not found", path));
}

std::string pageOrigin(const std::string& raw) {
  auto u = base::http::ParseURL(raw);
  // A reference without a scheme has no origin.
  if (!u || u->scheme.empty()) return {};
  if (u->scheme == "blob") return pageOrigin(u->path);
  return base::text::ToLowerASCII(u->scheme + "://" + u->HostPort());
}

// Ignores the fragment and one trailing slash, so a jump within the page still counts as the same
// document. Text loaded without a base address sits at about:blank.
bool Window::htmlDocument::isAt(const std::string& url) const {
  auto norm = [](std::string s) {
    if (size_t h = s.find('#'); h != std::string::npos) s.resize(h);
    if (s.ends_with("/")) s.pop_back();
    return s;
  };
  return norm(url) == norm(baseURL.empty() ? "about:blank" : baseURL);
}

// Decides whether a committed address may be trusted; NavigationCommitted keeps the result in
// trusted_. The untrusted_ check comes before every rule that could grant trust, so no scheme or
// list entry can override it.
bool Window::isTrusted(const std::string& raw) {
  auto u = base::http::ParseURL(raw);
  if (!u || untrusted_) return false;
  // A local page is trusted when it is the one the application loaded, not by its scheme:
  // a page may navigate itself to another file or to about:blank.
  if (u->scheme == "vexa") return true;
  if (u->scheme == "file") {
    // The URL's path is escaped while loadedFolder_ is a plain path: "My%20App" must become "My
    // App" to compare. A broken escape means no trust.
    auto path = base::http::PathUnescape(u->path);
    if (loadedFolder_.empty() || !path) return false;
    // The added slash keeps sibling folders out: with /app/ui loaded, /app/ui2/x.html begins with
    // "/app/ui" but not with "/app/ui/".
    return path->starts_with(loadedFolder_ + "/");
  }
  if (u->scheme == "about") return html_ && html_->isAt(raw);
  if (Protocol().IsHandled(u->scheme)) return true;
  std::string origin = base::text::ToLowerASCII(u->scheme + "://" + u->HostPort());
  if (isDevOrigin(origin)) return true;
  bool dev = !productionRun();
  for (std::string entry : trustedOrigins_) {
    // "*" would trust every page of the web: refused outside a development run.
    if (entry == "*") {
      if (dev) return true;
      // Only the star is passed over; entries after it still count.
      continue;
    }
    if (entry.ends_with("/")) entry.pop_back();
    if (base::text::ToLowerASCII(entry) == origin) return true;
  }
  // A development run trusts the local machine on any port, but only over http and https.
  if (dev && (u->scheme == "http" || u->scheme == "https")) {
    const std::string& h = u->host;
    if (h == "localhost" || h == "127.0.0.1" || h == "::1") return true;
  }
  return false;
}

std::vector<platform::UserScript> pageScripts(Window& w) {
  std::vector<platform::UserScript> scripts;
  // The hook's result replaces the whole list, so it has to come before the preload script is
  // added. The bridge scripts thus stand ahead of the preload script.
  if (pageHooks().bridgeScripts) scripts = pageHooks().bridgeScripts(w);
  if (!w.preload_.empty()) scripts.push_back({w.preload_, false, w.preloadAllFrames_});
  return scripts;
}

// --- Page operations -----------------------------------------------------------------------

base::Status Page::LoadURL(const std::string& raw) {
  if (w->content_) return base::Err(errNoPage());
  auto url = resolveURL(raw);
  if (!url) return base::Err(url.error());
  // What made the former page trusted is cleared before the new load starts; otherwise isTrusted
  // could still match the old folder or HTML text when the new address commits.
  w->page([&](platform::Window& n) {
    w->html_.reset();
    w->loadedFolder_.clear();
    n.LoadURL(*url);
  });
  // Success means that the address was resolved and passed on, not that the page has arrived.
  return base::Ok();
}

base::Status Page::LoadFile(const std::string& path) {
  if (w->content_) return base::Err(errNoPage());
  auto file = resolveFile(path);
  if (!file) return base::Err(file.error());
  std::string dir = base::filepath::Dir(*file);
  w->page([&](platform::Window& n) {
    w->html_.reset();
    // Set before the load, because the commit checks the address against this folder. Trust then
    // covers everything below the folder, not only the file loaded.
    w->loadedFolder_ = dir;
    n.LoadFile(*file, dir);
  });
  return base::Ok();
}

void Page::LoadHTML(const std::string& html, const std::string& baseURL) {
  w->page([&](platform::Window& n) {
    // The text starts as not shown; the commit at its base address marks it. A new object for each
    // load lets the delayed reload in WillNavigate tell by pointer whether another text has taken
    // its place.
    w->html_ = std::make_shared<Window::htmlDocument>(Window::htmlDocument{html, baseURL, false});
    w->loadedFolder_.clear();
    n.LoadHTML(html, baseURL);
  });
}

void Page::Reload() {
  w->page([](platform::Window& n) { n.Reload(false); });
}
void Page::ReloadIgnoringCache() {
  w->page([](platform::Window& n) { n.Reload(true); });
}
void Page::Stop() {
  w->page([](platform::Window& n) { n.StopLoading(); });
}
void Page::GoBack() {
  w->page([](platform::Window& n) { n.GoBack(); });
}
void Page::GoForward() {
  w->page([](platform::Window& n) { n.GoForward(); });
}
bool Page::CanGoBack() {
  return w->pageGet<bool>([](platform::Window& n) { return n.CanGoBack(); });
}
bool Page::CanGoForward() {
  return w->pageGet<bool>([](platform::Window& n) { return n.CanGoForward(); });
}
bool Page::IsLoading() {
  return w->pageGet<bool>([](platform::Window& n) { return n.IsLoading(); });
}
std::string Page::URL() {
  return w->pageGet<std::string>([](platform::Window& n) { return n.URL(); });
}
void Page::SetZoomFactor(double f) {
  // Zero and negative factors are ignored without an error.
  if (f <= 0) return;
  w->page([&](platform::Window& n) {
    n.SetZoom(f);
    // Called after the zoom is set and only when there is a page, so the hook can read the new
    // factor.
    if (pageHooks().zoomChanged) pageHooks().zoomChanged(*w);
  });
}
double Page::ZoomFactor() {
  return w->pageGet<double>([](platform::Window& n) { return n.Zoom(); });
}
void Page::SetUserAgent(const std::string& ua) {
  w->page([&](platform::Window& n) { n.SetUserAgent(ua); });
}
std::string Page::UserAgent() {
  return w->pageGet<std::string>([](platform::Window& n) { return n.UserAgent(); });
}
int64_t Page::ProcessID() {
  return w->pageGet<int64_t>([](platform::Window& n) { return n.ProcessID(); });
}
void Page::OpenDevTools() {
  w->page([](platform::Window& n) { n.OpenDevTools(); });
}
void Page::CloseDevTools() {
  w->page([](platform::Window& n) { n.CloseDevTools(); });
}
bool Page::IsDevToolsOpened() {
  return w->pageGet<bool>([](platform::Window& n) { return n.IsDevToolsOpened(); });
}
void Page::ToggleDevTools() {
  // Asks and acts within one call, which leaves no gap for the state to change between two.
  w->page([](platform::Window& n) { n.IsDevToolsOpened() ? n.CloseDevTools() : n.OpenDevTools(); });
}
void Page::Print() {
  w->page([](platform::Window& n) { n.Print(); });
}
void Page::SetWindowOpenHandler(WindowOpenHandler fn) {
  // NewWindow copies the handler under this same lock, so it can be replaced from another thread.
  std::lock_guard lock(w->mu_);
  w->openHandler_ = std::move(fn);
}

std::function<void()> Page::OnPageTitleUpdated(std::function<void(TitleEvent&)> fn) {
  return w->onPageTitleUpdated.add(std::move(fn));
}
std::function<void()> Page::OnWillNavigate(std::function<void(NavigateEvent&)> fn) {
  return w->onWillNavigate.add(std::move(fn));
}
std::function<void()> Page::OnDidNavigate(std::function<void(const std::string&)> fn) {
  return w->onDidNavigate.add(std::move(fn));
}
std::function<void()> Page::OnDOMReady(std::function<void()> fn) { return w->onDOMReady.add(std::move(fn)); }
std::function<void()> Page::OnDidFinishLoad(std::function<void()> fn) { return w->onDidFinishLoad.add(std::move(fn)); }
std::function<void()> Page::OnDidFailLoad(std::function<void(LoadError&)> fn) {
  return w->onDidFailLoad.add(std::move(fn));
}
std::function<void()> Page::OnRenderProcessGone(std::function<void(const std::string&)> fn) {
  return w->onRenderGone.add(std::move(fn));
}
std::function<void()> Page::OnThemeColorChanged(std::function<void(platform::Color, bool)> fn) {
  return w->onThemeColorChanged.add(std::move(fn));
}
std::function<void()> Page::OnAudibleChanged(std::function<void(bool)> fn) {
  return w->onAudibleChanged.add(std::move(fn));
}
std::function<void()> Page::OnCaptureStateChanged(
    std::function<void(platform::CaptureKind, platform::CaptureState)> fn) {
  return w->onCaptureStateChanged.add(std::move(fn));
}

std::pair<platform::Color, bool> Page::ThemeColor() {
  // The flag in the pair tells "no color" from a real one: check it before using the color, which
  // is only a default value when the flag is false.
  return onMainValue<std::pair<platform::Color, bool>>([&]() -> std::pair<platform::Color, bool> {
    if (w->content_ || !w->native_ || !w->hasThemeColor_) return {};
    return {w->themeColor_, true};
  });
}

void Page::SetAudioMuted(bool muted) {
  w->page([muted](platform::Window& n) { n.SetAudioMuted(muted); });
}

platform::CaptureState Page::CaptureState(platform::CaptureKind kind) {
  // Kinds run from 0 to 2; any other answers 0 without asking the native window.
  if (kind < 0 || kind > 2) return 0;
  return w->pageGet<platform::CaptureState>([kind](platform::Window& n) { return n.GetCaptureState(kind); });
}

void Page::SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  if (kind < 0 || kind > 2 || state < 0 || state > 2) return;
  w->page([=](platform::Window& n) { n.SetCaptureState(kind, state); });
}

bool Page::IsPictureInPictureActive() {
  // The native window answers through a callback that may come after page has returned, so both
  // sides share ownership of the slot.
  auto slot = std::make_shared<resultSlot<bool>>();
  bool asked = false;
  w->page([&](platform::Window& n) {
    asked = true;
    n.PictureInPictureActive([slot](bool on) { deliver(slot, on); });
  });
  // When the callback was never requested nothing will fill the slot, and await would have no
  // answer to wait for.
  if (!asked) return false;
  return await(slot);
}

bool Page::IsAudible() {
  return w->pageGet<bool>([](platform::Window& n) { return n.IsAudible(); });
}

bool Page::IsAudioMuted() {
  return w->pageGet<bool>([](platform::Window& n) { return n.IsAudioMuted(); });
}

void Page::TogglePictureInPicture() {
  w->page([](platform::Window& n) { n.TogglePictureInPicture(); });
}

vexa::Window* Page::Window() { return w->hostWindow(); }

std::shared_ptr<vexa::Window> Page::WebView() {
  // Only a window placed inside a host is a web view; a window of its own gives null.
  if (w->host_ == nullptr) return nullptr;
  return w->shared_from_this();
}

// The text passes through JSON so that quotes or line breaks in it cannot end the script's string.
// Searching "a" with MatchCase gives window.__vexa.find("a",
// {"backward":false,"matchCase":true,"next":false}).
std::string findScript(const std::string& text, const FindOptions& o) {
  auto quoted = base::json::Marshal(text);
  auto b = [](bool v) { return v ? "true" : "false"; };
  return "window.__vexa.find(" + quoted.value_or("\"\"") + ", {\"backward\":" + b(o.Backward) +
         ",\"matchCase\":" + b(o.MatchCase) + ",\"next\":" + b(o.FindNext) + "})";
}

base::Result<FindResult> Page::FindInPage(const std::string& text, FindOptions opts) {
  if (w->content_) return base::Err(errNoPage());
  auto r = EvalAs<FindResult>(this, findScript(text, opts));
  if (!r) return base::Err(base::Errorf("vexa: finding in the page: %w", r.error()));
  return *r;
}

void Page::StopFindInPage() {
  // The test in the script makes this a no-op on a page without window.__vexa, and the result is
  // not waited for.
  w->page([](platform::Window& n) { n.Eval("window.__vexa && window.__vexa.stopFind()", nullptr); });
}

void Window::setThemeColor(std::optional<platform::Color> c) {
  // Cleared even when the color turns out unchanged: any report settles the wait that
  // NavigationCommitted began.
  themeColorPending_ = false;
  bool has = c.has_value();
  platform::Color col = c.value_or(platform::Color{});
  // Listeners hear only of changes. Two reports of "none" are equal whatever color is stored; two
  // colors must match in value.
  if (has == hasThemeColor_ && (!has || col == themeColor_)) return;
  hasThemeColor_ = has;
  themeColor_ = col;
  for (const auto& fn : onThemeColorChanged.snapshot()) (*fn)(col, has);
}

void Window::readyToShow() {
  if (readyShow_) return;
  // Set before the event fires, so a second report does nothing, even one made from inside a
  // listener.
  readyShow_ = true;
  onReadyToShow.fire();
}

void Window::filesDropped(std::vector<std::string> paths, int64_t x, int64_t y) {
  if (paths.empty()) return;
  Window* target = this;
  // A view's drop goes to its host's listeners in the host's coordinates: a drop at 10,20 in a
  // view offset by 100,50 arrives as 110,70.
  if (host_ != nullptr) {
    target = host_;
    x += hostOffset_.X;
    y += hostOffset_.Y;
  }
  FileDropEvent ev{paths, x, y};
  target->onFileDrop.fire(ev);
  // An untrusted page never learns the dropped paths.
  if (!trusted_ || !pageHooks().encodeEvent) return;
  base::json::Object rec;
  base::json::Array list;
  for (const auto& p : paths) list.emplace_back(p);
  rec["paths"] = base::json::Value(std::move(list));
  rec["x"] = base::json::Value(x);
  rec["y"] = base::json::Value(y);
  auto json = base::json::Marshal(base::json::Value(std::move(rec)));
  // A failed encoding loses only the page's event; the native listeners have already been told.
  if (!json) return;
  auto msg = pageHooks().encodeEvent("vexa:file-drop", *json);
  if (msg) enqueue(std::move(*msg), true);
}

// --- Navigation callbacks --------------------------------------------------------------------

bool windowHandler::WillNavigate(const platform::Navigation& nav) {
  auto w = window();
  if (!w) return true;
  // Frames inside the page are let through before any other rule, so listeners hear of main-frame
  // navigations only.
  if (!nav.IsMainFrame) return true;
  if (nav.Reload && w->html_ && w->html_->shown) {
    // A loaded HTML text has no address to reload: show the same text again.
    auto doc = w->html_;
    // The load is posted so that this navigation is refused first. The window may be gone by then,
    // hence the weak pointer, and a different html_ means that a newer load has won and must not
    // be overwritten.
    std::weak_ptr<Window> weak = w;
    postMain([weak, doc] {
      auto w = weak.lock();
      if (!w || w->html_ != doc || !w->native_) return;
      // The document starts again as not shown. If it kept the mark, the commit of this very load
      // would take it for a move to another page and drop the text together with its trust.
      w->html_ = std::make_shared<Window::htmlDocument>(Window::htmlDocument{doc->html, doc->baseURL, false});
      w->native_->LoadHTML(doc->html, doc->baseURL);
    });
    return false;
  }
  if (nav.Unasked) return true;
  if (w->untrusted_ && w->onWillNavigate.len() == 0) return pageOrigin(nav.URL) == w->origin_;
  NavigateEvent ev;
  ev.URL = nav.URL;
  ev.UserInitiated = nav.UserInitiated;
  w->onWillNavigate.fire(ev);
  return !ev.DefaultPrevented();
}

void windowHandler::NavigationCommitted(const std::string& url) {
  auto w = window();
  if (!w) return;
  // The first commit at the text's own address marks it shown, and the next commit means the page
  // has moved on, so the text is forgotten. A commit elsewhere before that leaves the text
  // waiting.
  if (w->html_) {
    if (w->html_->shown) {
      w->html_.reset();
    } else if (w->html_->isAt(url)) {
      w->html_->shown = true;
    }
  }
  // Must follow the update of html_, which isTrusted reads for about: addresses. Trust is worked
  // out anew at each commit, so it does not survive a move to a foreign page.
  w->trusted_ = w->isTrusted(url);
  if (w->untrusted_) w->origin_ = pageOrigin(url);
  {
    std::lock_guard lock(w->outMu_);
    w->domReady_ = false;
  }
  w->resetPage();
  w->contextTarget_.reset();
  // The old color stays in place until setThemeColor reports for the new page, so listeners are
  // not told of a "none" in between.
  w->themeColorPending_ = true;
  w->onDidNavigate.fire(url);
}

void windowHandler::TitleChanged(const std::string& title) {
  auto w = window();
  if (!w) return;
  // A page that clears its title still tells its listeners, which then name it otherwise; the
  // window keeps the title it had.
  TitleEvent ev;
  ev.Title = title;
  w->onPageTitleUpdated.fire(ev);
  // native_ is tested after the listeners have run, since one of them may have closed the window.
  if (title.empty() || ev.DefaultPrevented() || !w->native_) return;
  w->title_ = title;
  w->native_->SetTitle(title);
}

platform::Window* windowHandler::NewWindow(const platform::NewWindowRequest& req) {
  auto w = window();
  if (!w) return nullptr;
  // The copy is called outside the lock, so the handler may itself call SetWindowOpenHandler
  // without deadlock.
  WindowOpenHandler handler;
  {
    std::lock_guard lock(w->mu_);
    handler = w->openHandler_;
  }
  if (!handler) {
    auto u = base::http::ParseURL(req.URL);
    // Without a handler no window opens: web addresses go to the system's browser, while other
    // schemes and requests from untrusted windows are dropped.
    if (!w->untrusted_ && u && (u->scheme == "http" || u->scheme == "https")) {
      // Copied because the detached thread can outlive req.
      std::string url = req.URL;
      std::thread([url] {
        auto logged = [url](const base::Status& st) {
          if (!st && !st.error().Is(platform::ErrOpenCancelled())) base::Logf("vexa: open %s: %v", url, st.error());
        };
        // ErrOpenAsked is not logged as a failure here; the outcome is left to the callback. A
        // cancelled opening is not logged either.
        if (auto st = Shell().OpenExternal(url, logged); !st && !st.error().Is(platform::ErrOpenAsked())) logged(st);
      }).detach();
    }
    return nullptr;
  }
  auto opts = handler({req.URL, req.FrameName, req.Width, req.Height, req.UserInitiated});
  if (!opts) return nullptr;
  WindowOptions o = *opts;
  // Width decides for both sizes: if the handler leaves it 0 and the page asked for 400 by 300,
  // the window gets both numbers.
  if (o.Width == 0 && req.Width > 0) {
    o.Width = req.Width;
    o.Height = req.Height;
  }
  // The address is cleared because the window is built on req.Native instead of starting a load of
  // its own.
  o.URL.clear();
  auto& sessions = pageSessions();
  auto it = sessions.find(w.get());
  // The opener's session replaces whatever the handler chose, so the new page shares its opener's
  // session; null when the opener has none listed.
  o.Page.Session = it == sessions.end() ? nullptr : it->second;
  std::optional<background> bg;
  if (auto parsed = backgroundOption(o.BackgroundColor); parsed) {
    bg = *parsed;
  } else {
    // A bad color does not stop the window: it opens with no background set.
    base::Logf("vexa: window open handler: %v", parsed.error());
  }
  auto made = newWindow(o, bg, req.Native, std::nullopt);
  // The native window still belongs to the new Window; the caller only borrows the pointer.
  return made->native_.get();
}

}  // namespace vexa
