// Child web views: creating, placing, resolving for the content, destroying, and the inner
// window's platform window, which maps page operations onto the backend's web view.

#include "vexa/webview.h"

#include <cmath>

#include "base/format.h"
#include "base/log.h"
#include "vexa/session.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace fwd {
using namespace vexa::platform;

// The platform window of a child's inner window: page operations go to the web view, the
// rest to the host's platform window (bounds, showing and focus of the window as a whole).
class webViewNative final : public platform::Window {
 public:
  // Both pointers are shared, so the host's platform window and the backend web view stay alive
  // for as long as this object does, whichever of the two is closed first.
  webViewNative(std::shared_ptr<platform::Window> host, std::shared_ptr<platform::WebView> web)
      : host(std::move(host)), web(std::move(web)) {}

  void Show() override { host->Show(); }
  void ShowInactive() override { host->ShowInactive(); }
  void Hide() override { host->Hide(); }
  bool IsVisible() override { return host->IsVisible(); }
  // Focus goes to this child's page, while Blur and IsFocused speak for the host as a whole. A
  // true IsFocused therefore doesn't tell which child has the keyboard.
  void Focus() override { web->Focus(); }
  void Blur() override { host->Blur(); }
  bool IsFocused() override { return host->IsFocused(); }
  void Minimize() override { host->Minimize(); }
  bool IsMinimized() override { return host->IsMinimized(); }
  void Maximize() override { host->Maximize(); }
  void Unmaximize() override { host->Unmaximize(); }
  bool IsMaximized() override { return host->IsMaximized(); }
  void Restore() override { host->Restore(); }
  void SetFullScreen(bool on) override { host->SetFullScreen(on); }
  bool IsFullScreen() override { return host->IsFullScreen(); }
  void Center() override { host->Center(); }
  // The title is dropped so that a child's page can't rename the window it is laid into.
  void SetTitle(const std::string& title) override { (void)title; }
  void SetRepresentedFile(const std::string& path) override { host->SetRepresentedFile(path); }
  void SetDocumentEdited(bool edited) override { host->SetDocumentEdited(edited); }
  void SetBounds(int x, int y, int width, int height) override { host->SetBounds(x, y, width, height); }
  Rect Bounds() override { return host->Bounds(); }
  void SetContentBounds(int x, int y, int width, int height) override { host->SetContentBounds(x, y, width, height); }
  Rect ContentBounds() override { return host->ContentBounds(); }
  void SetMinimumSize(int width, int height) override { host->SetMinimumSize(width, height); }
  void SetMaximumSize(int width, int height) override { host->SetMaximumSize(width, height); }
  void SetResizable(bool on) override { host->SetResizable(on); }
  bool IsResizable() override { return host->IsResizable(); }
  void SetMovable(bool on) override { host->SetMovable(on); }
  bool IsMovable() override { return host->IsMovable(); }
  void SetMinimizable(bool on) override { host->SetMinimizable(on); }
  bool IsMinimizable() override { return host->IsMinimizable(); }
  void SetMaximizable(bool on) override { host->SetMaximizable(on); }
  bool IsMaximizable() override { return host->IsMaximizable(); }
  void SetClosable(bool on) override { host->SetClosable(on); }
  bool IsClosable() override { return host->IsClosable(); }
  void SetAlwaysOnTop(bool on) override { host->SetAlwaysOnTop(on); }
  bool IsAlwaysOnTop() override { return host->IsAlwaysOnTop(); }
  // Colours the web view, not the host, so when updateBackgrounds walks the children it repaints
  // each one without touching the window around it.
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { web->SetBackgroundColor(r, g, b, a); }
  void SetOpacity(double opacity) override { host->SetOpacity(opacity); }
  double Opacity() override { return host->Opacity(); }
  void SetHasShadow(bool on) override { host->SetHasShadow(on); }
  bool HasShadow() override { return host->HasShadow(); }
  void SetIgnoreMouseEvents(bool on) override { host->SetIgnoreMouseEvents(on); }
  void SetActiveAppearance(bool on) override { host->SetActiveAppearance(on); }
  void SetWindowButtonsTheme(const std::string& source) override { host->SetWindowButtonsTheme(source); }
  void SetContentProtection(bool on) override { host->SetContentProtection(on); }
  void SetVibrancy(const std::string& material) override { host->SetVibrancy(material); }
  void SetProgressBar(const std::string& state, double value) override { host->SetProgressBar(state, value); }
  void FlashFrame(bool on) override { host->FlashFrame(on); }
  void SetSkipTaskbar(bool on) override { host->SetSkipTaskbar(on); }
  void SetVisibleOnAllWorkspaces(bool on) override { host->SetVisibleOnAllWorkspaces(on); }
  base::Status SetIcon(const std::string& png) override { return host->SetIcon(png); }
  void SetMenu(const platform::Menu& menu) override { host->SetMenu(menu); }
  void SetAutoHideMenu(bool on) override { host->SetAutoHideMenu(on); }
  uintptr_t Handle() override { return web->Page().Handle(); }
  // Closes the web view alone; the host and its other children stay open.
  void Close() override { web->Close(); }
  platform::TitleBar TitleBar() override { return {}; }
  void TitleBarDoubleClicked() override { host->TitleBarDoubleClicked(); }
  void StartDrag() override { host->StartDrag(); }
  void PlaceFlyout(const platform::Flyout& flyout, Size size) override { host->PlaceFlyout(flyout, size); }
  // A child has no surface to lay further web views into, and NewWebView and placeWebViews both
  // treat null as nothing to do.
  platform::Surface* Surface() override { return nullptr; }
  void LoadURL(const std::string& url) override { web->Page().LoadURL(url); }
  void LoadFile(const std::string& file, const std::string& readable_folder) override { web->Page().LoadFile(file, readable_folder); }
  void LoadHTML(const std::string& html, const std::string& base_url) override { web->Page().LoadHTML(html, base_url); }
  void Reload(bool ignore_cache) override { web->Page().Reload(ignore_cache); }
  void StopLoading() override { web->Page().StopLoading(); }
  void GoBack() override { web->Page().GoBack(); }
  void GoForward() override { web->Page().GoForward(); }
  bool CanGoBack() override { return web->Page().CanGoBack(); }
  bool CanGoForward() override { return web->Page().CanGoForward(); }
  std::string URL() override { return web->Page().URL(); }
  bool IsLoading() override { return web->Page().IsLoading(); }
  void SetZoom(double factor) override { web->Page().SetZoom(factor); }
  double Zoom() override { return web->Page().Zoom(); }
  void SetUserAgent(const std::string& ua) override { web->Page().SetUserAgent(ua); }
  std::string UserAgent() override { return web->Page().UserAgent(); }
  int64_t ProcessID() override { return web->Page().ProcessID(); }
  void OpenDevTools() override { web->Page().OpenDevTools(); }
  void CloseDevTools() override { web->Page().CloseDevTools(); }
  bool IsDevToolsOpened() override { return web->Page().IsDevToolsOpened(); }
  void Print() override { web->Page().Print(); }
  void Eval(const std::string& script, std::function<void(EvalResult)> done) override { web->Page().Eval(script, std::move(done)); }
  void CapturePage(std::function<void(std::string png, std::optional<base::Error>)> done) override { web->Page().CapturePage(std::move(done)); }
  bool IsAudible() override { return web->Page().IsAudible(); }
  void SetAudioMuted(bool muted) override { web->Page().SetAudioMuted(muted); }
  bool IsAudioMuted() override { return web->Page().IsAudioMuted(); }
  void TogglePictureInPicture() override { web->Page().TogglePictureInPicture(); }
  CaptureState GetCaptureState(CaptureKind kind) override { return web->Page().GetCaptureState(kind); }
  void SetCaptureState(CaptureKind kind, CaptureState state) override { web->Page().SetCaptureState(kind, state); }
  void PictureInPictureActive(std::function<void(bool)> done) override { web->Page().PictureInPictureActive(std::move(done)); }
  bool RestoreSessionState(const std::string& state) override { return web->Page().RestoreSessionState(state); }
  void SetUserScripts(const std::vector<UserScript>& scripts) override { web->Page().SetUserScripts(scripts); }
  void CallAsyncFunction(const std::string& body, std::function<void(std::string result, std::optional<base::Error>)> done) override { web->Page().CallAsyncFunction(body, std::move(done)); }
  std::optional<std::string> SessionState() override { return web->Page().SessionState(); }
  void PrintToPDF(const PDFOptions& opts, std::function<void(std::string pdf, std::optional<base::Error>)> done) override { web->Page().PrintToPDF(opts, std::move(done)); }
  std::vector<std::string> DroppedFiles() override { return web->Page().DroppedFiles(); }
  void SetContentRules(const std::vector<std::shared_ptr<void>>& lists) override { web->Page().SetContentRules(lists); }

  std::shared_ptr<platform::Window> host;
  // Placements name their web view by raw pointer, and placeWebViews compares them with this one
  // to find the child.
  std::shared_ptr<platform::WebView> web;
  RectF frame;             // the latest placement, in the content's coordinates
  bool misplaced = false;  // another window's content listed the child
};
}  // namespace fwd
using fwd::webViewNative;

namespace {
// Null means "not a live child web view": the cast fails for a top-level window's platform window,
// and a destroyed child has an empty native_. Callers rely on this one test for both cases.
webViewNative* viewNative(Window& w) { return dynamic_cast<webViewNative*>(w.native_.get()); }

std::string hostMismatch(const surface::Conn& conn, const Window& host) {
  int64_t other = 0;
  // The pointer form of any_cast gives null instead of throwing when the connection holds some
  // other type. The message then names window 0, a number nextWindowID doesn't hand out, since it
  // starts at 1.
  if (auto* const* cw = std::any_cast<vexa::Window*>(&conn.Window); cw != nullptr && *cw != nullptr) other = (*cw)->ID();
  return base::Sprintf("vexa: the content of window %d shows a web view of window %d", other, host.ID());
}
}  // namespace

// Checks the colour and the content on the calling thread, then builds the child on the main
// thread in a fixed order: inner window, options, session, backend view, registration, first load.
// Failures come back as errors, unlike newWindow, which aborts.
base::Result<std::shared_ptr<WebView>> Window::NewWebView(const WebViewOptions& opts) {
  auto bg = backgroundOption(opts.BackgroundColor);
  if (!bg) return base::Err(bg.error());
  if (!content_) return base::Err(errNoContent());
  // Starts as the "destroyed" error, so that is the answer when the host is already gone and the
  // lambda returns early, or when the lambda doesn't run at all.
  base::Result<std::shared_ptr<WebView>> result = base::Err(errDestroyed());
  onMain([&] {
    if (!native_ || !conn_ || native_->Surface() == nullptr) return;
    auto child = std::make_shared<Window>();
    // Children draw from the same counter as windows, and a creation that fails further down still
    // uses up its number.
    child->id_ = nextWindowID();
    child->host_ = this;
    // Replaces the page that the constructor made, now that host_ is set.
    child->pg_ = std::make_unique<vexa::Page>(child.get());
    child->trustedOrigins_ = opts.Page.TrustedOrigins;
    child->untrusted_ = opts.Page.Untrusted;
    child->secret_ = randomText();
    child->background_ = *bg;
    child->resetPage();

    // Just the page options and transparency carry over; the remaining window options keep their
    // defaults. The call to platformOptions also stores the preload and user scripts in the child,
    // so it is needed for more than its return value.
    WindowOptions wo;
    wo.Page = opts.Page;
    wo.Transparent = opts.Transparent;
    platform::WindowOptions p = platformOptions(*child, wo);
    p.ScrollToContainer = opts.ScrollToContainer;
    // The colour is read before the reset below. A transparent child thus passes its colour on at
    // creation but keeps none, and updateBackgrounds skips it afterwards.
    p.BackgroundColor = child->backgroundColor();
    if (opts.Transparent) child->background_.reset();
    child->devTools_ = p.DevTools;

    std::shared_ptr<Session> session = opts.Page.Session;
    if (session) {
      // Attaching counts this child as a page of the session. From here on each way out must
      // either keep the entry in pageSessions or detach again.
      auto store = session->attach();
      if (!store) {
        result = base::Err(base::Errorf("vexa: cannot create a web view: %w", store.error()));
        return;
      }
      p.DataStore = *store;
      pageSessions()[child.get()] = session;
    }
    // During this call child->native_ is still empty, so the handler's window has no platform
    // window until the call has returned.
    auto made = native_->Surface()->NewWebView(p, std::make_shared<windowHandler>(child));
    if (!made) {
      // Undoes the attach, so a failed creation leaves the session's page count as it was.
      if (session) {
        pageSessions().erase(child.get());
        session->detach();
      }
      result = base::Err(base::Errorf("vexa: cannot create a web view: %w", made.error()));
      return;
    }
    child->native_ = std::make_shared<webViewNative>(native_, *made);
    // The rules go on before loadPage, so the first page already loads under them.
    if (pageHooks().applyContentRules && !opts.Page.ContentRules.empty()) {
      pageHooks().applyContentRules(*child, opts.Page.ContentRules);
    }
    auto view = std::make_shared<WebView>(child);
    child->webView_ = view;
    {
      // The lock covers just the push. It isn't recursive, and the page load that follows must not
      // run while it is held.
      std::lock_guard lock(registryMutex());
      webViews_.push_back(child);
    }
    // A first load that fails doesn't undo the child: the error goes to the log and the caller
    // still gets a working view that can load something else.
    if (auto st = loadPage(*child, opts.Page.SessionState, opts.URL); !st) base::Logf("vexa: web view: %v", st.error());
    result = view;
  });
  return result;
}

// Records where the content put each child, then hands the whole list to the backend. A child
// absent from the list keeps its old frame and offset and isn't destroyed.
void Window::placeWebViews(const std::vector<platform::WebViewPlacement>& placements) {
  {
    std::lock_guard lock(registryMutex());
    for (const auto& c : webViews_) {
      auto* n = viewNative(*c);
      if (n == nullptr) continue;
      const platform::WebViewPlacement* last = nullptr;
      for (const auto& p : placements) {
        // The last match wins: a child listed first at x 10 and again at x 50 records 50.
        if (p.WebView == n->web.get()) last = &p;
      }
      if (last == nullptr) continue;
      n->frame = last->Frame;
      // A drop reports its point in the content's coordinates: the frame's origin, truncated.
      c->hostOffset_ = {static_cast<int>(std::trunc(last->Frame.X)), static_cast<int>(std::trunc(last->Frame.Y))};
    }
  }
  // The registry lock is released by now, so the backend may call back into code that takes it.
  if (!native_) return;
  if (auto* s = native_->Surface()) s->PlaceWebViews(placements);
}

// Runs on the main thread through Destroy. A second call finds native_ empty and returns at once.
void Window::destroyWebView() {
  auto* n = viewNative(*this);
  if (n == nullptr) return;
  // The host's list may hold the last reference to this window. Without this one, the erase below
  // could delete the object while its method is still running, and do so under the registry lock.
  auto keep = shared_from_this();
  // Resetting native_ can delete the object n points to, so the web view is copied out first and n
  // isn't used again.
  auto web = n->web;
  // The window is marked destroyed before the web view closes, so anything that Close calls back
  // sees a destroyed child and can't start a second teardown.
  native_.reset();
  destroyed_ = true;
  web->Close();
  auto& sessions = pageSessions();
  if (auto it = sessions.find(this); it != sessions.end()) {
    // Copied before the erase, which drops the map's reference, so that detach still has a session
    // to act on.
    auto s = it->second;
    sessions.erase(it);
    s->detach();
  }
  if (host_ != nullptr) {
    std::lock_guard lock(registryMutex());
    std::erase_if(host_->webViews_, [this](const WindowPtr& c) { return c.get() == this; });
  }
  PageContextPtr ctx;
  {
    std::lock_guard lock(mu_);
    // The context is copied under mu_ and stopped after the lock is released, because request_stop
    // runs its registered callbacks on this thread and they may need mu_.
    ctx = pageCtx_;
  }
  if (ctx) ctx->stop.request_stop();
}

void Window::destroyWebViews() {
  std::vector<WindowPtr> children;
  {
    std::lock_guard lock(registryMutex());
    // Works on a copy, because each destroyWebView takes this same lock and erases its child from
    // webViews_, which would deadlock or break a loop over the live list.
    children = webViews_;
  }
  for (const auto& c : children) c->destroyWebView();
}

std::vector<WindowPtr> pageWindows() {
  // One lock covers the windows and their children, so the result is a single consistent snapshot.
  // Callers may then create or destroy windows while they walk it.
  std::lock_guard lock(registryMutex());
  std::vector<WindowPtr> out;
  for (const auto& w : registeredWindowsLocked()) {
    out.push_back(w);
    for (const auto& c : w->webViews_) out.push_back(c);
  }
  return out;
}

void WebView::Focus() {
  onMain([&] {
    if (auto* n = viewNative(*w)) n->web->Focus();
  });
}

void WebView::Destroy() {
  onMain([&] { w->destroyWebView(); });
}

// Compares connections by address, so a child resolves for the one connection its host holds.
// Destroyed children and other windows' content get null.
platform::WebView* WebView::SurfaceWebView(const surface::Conn& conn) {
  auto* n = viewNative(*w);
  if (n == nullptr || w->host_ == nullptr) return nullptr;
  if (w->host_->conn_.get() == &conn) return n->web.get();
  // The content may ask again for each frame it lays out, so the flag keeps this to one log line
  // per child; it isn't cleared later.
  if (!n->misplaced) {
    n->misplaced = true;
    base::Logf("%s", hostMismatch(conn, *w->host_));
  }
  return nullptr;
}

}  // namespace vexa
