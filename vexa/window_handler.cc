// What the backend reports about a window: each callback updates the window record and fires
// the matching event. The navigation callbacks are with the page (page.cc).

#include "vexa/app.h"
#include "vexa/session.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"
#include "vexa/window_state.h"

namespace vexa {

// Lets the close go ahead when the window record is already gone. A listener that prevents the
// event ends the method before closeState, so that step runs only for a close that was not
// refused.
bool windowHandler::ShouldClose() {
  auto w = window();
  if (!w) return true;
  CloseEvent ev;
  ev.Window = w.get();
  w->onClose.fire(ev);
  if (ev.DefaultPrevented()) return false;
  closeState(*w);
  return true;
}

// Runs the teardown once: native_ is reset below, so a repeated report returns at the first check.
void windowHandler::Closed() {
  auto w = window();
  if (!w || !w->native_) return;
  // A child web view the backend closed (with its host, or its page gone).
  if (w->host_ != nullptr) {
    w->destroyWebView();
    return;
  }
  // The drag and the child web views are ended while native_ is still set; after the reset, get()
  // yields zero values without reaching the backend.
  cancelDataDrag(*w);
  w->destroyWebViews();
  // conn_ is emptied before Detach runs, so code reached from Detach no longer finds the
  // connection on the window.
  if (auto conn = std::exchange(w->conn_, nullptr); conn && conn->Detach) conn->Detach();
  w->native_.reset();
  w->destroyed_ = true;
  auto& sessions = pageSessions();
  if (auto it = sessions.find(w.get()); it != sessions.end()) {
    // Copied out first because erase invalidates the iterator; detach then runs with the map entry
    // already removed.
    auto s = it->second;
    sessions.erase(it);
    s->detach();
  }
  auto children = unregisterWindow(w.get());
  // The count stays above zero while children are destroyed, so a child whose Closed runs inside
  // destroy() skips the last-window check. With one parent and one child, the child sees 1 and
  // skips it, then the parent sees 0 and makes it, giving a single lastWindowClosed.
  closingParents()++;
  for (const auto& c : children) c->destroy();
  closingParents()--;
  PageContextPtr ctx;
  {
    // The lock covers only the pointer copy. request_stop runs stop callbacks on this thread, and
    // one that took mu_ would deadlock if it were still held.
    std::lock_guard lock(w->mu_);
    ctx = w->pageCtx_;
  }
  if (ctx) ctx->stop.request_stop();
  w->onClosed.fire();
  // Checked after the onClosed listeners, so a window opened by one of them counts as open here.
  if (closingParents() == 0 && Windows().empty()) App().lastWindowClosed();
}

void windowHandler::Focused() {
  auto w = window();
  if (!w) return;
  setFocusedWindow(w.get(), true);
  w->onFocus.fire();
}

void windowHandler::Blurred() {
  auto w = window();
  if (!w) return;
  setFocusedWindow(w.get(), false);
  w->onBlur.fire();
}

void windowHandler::MenuItemClicked(int64_t id) {
  auto w = window();
  if (!w || !w->native_) return;
  menuItemClicked(id, w.get());
}

void windowHandler::Resized() {
  auto w = window();
  if (!w) return;
  stateChanged(*w);
  placeFlyouts(*w);
  w->onResize.fire();
}

void windowHandler::Moved() {
  auto w = window();
  if (!w) return;
  stateChanged(*w);
  placeFlyouts(*w);
  w->onMove.fire();
}

// These state changes do not re-place flyouts, unlike Resized and Moved. The list argument is the
// name of a Window listener member.
#define VEXA_GEOMETRY_EVENT(Method, list)  \
  void windowHandler::Method() {           \
    auto w = window();                     \
    if (!w) return;                        \
    stateChanged(*w);                      \
    w->list.fire();                        \
  }
VEXA_GEOMETRY_EVENT(Minimized, onMinimize)
VEXA_GEOMETRY_EVENT(Restored, onRestore)
VEXA_GEOMETRY_EVENT(Maximized, onMaximize)
VEXA_GEOMETRY_EVENT(Unmaximized, onUnmaximize)
VEXA_GEOMETRY_EVENT(EnteredFullScreen, onEnterFullScreen)
VEXA_GEOMETRY_EVENT(LeftFullScreen, onLeaveFullScreen)
#undef VEXA_GEOMETRY_EVENT

void windowHandler::TitleBarChanged() {
  auto w = window();
  if (!w) return;
  // A web page is told only when its title bar is hidden; native content is told through its
  // connection, whatever that flag says.
  if (!w->content_ && w->hiddenTitleBar_ && pageHooks().sendTitleBar) pageHooks().sendTitleBar(*w);
  if (w->content_ && w->conn_ && w->conn_->TitleBarChanged) w->conn_->TitleBarChanged();
}

bool windowHandler::Message(const std::string& msg) {
  auto w = window();
  return w && pageHooks().handleMessage && pageHooks().handleMessage(*w, msg);
}

void windowHandler::NavigationStarted(const std::string&) {}

void windowHandler::LoadFinished() {
  auto w = window();
  if (!w) return;
  // A theme colour still pending when the load ends is settled as none before the load listeners
  // run.
  if (w->themeColorPending_) w->setThemeColor(std::nullopt);
  w->onDidFinishLoad.fire();
  w->readyToShow();
}

void windowHandler::LoadFailed(const std::string& url, int64_t code, const std::string& description) {
  auto w = window();
  if (!w) return;
  if (w->themeColorPending_) w->setThemeColor(std::nullopt);
  LoadError e{url, code, description};
  w->onDidFailLoad.fire(e);
}

// A page inside a child web view cannot close anything this way. For other windows the request
// goes through close(), so close listeners can still refuse it.
void windowHandler::ClosedByPage() {
  auto w = window();
  if (!w || w->host_ != nullptr) return;
  (void)w->close();
}

void windowHandler::RenderProcessGone(const std::string& reason) {
  auto w = window();
  if (!w) return;
  w->onRenderGone.fire(reason);
}

void windowHandler::AudibleChanged(bool audible) {
  auto w = window();
  // Repeated reports are dropped; audible_ starts false, so a first report of false fires nothing.
  if (!w || w->audible_ == audible) return;
  w->audible_ = audible;
  w->onAudibleChanged.fire(audible);
}

void windowHandler::CaptureStateChanged(platform::CaptureKind kind, platform::CaptureState state) {
  auto w = window();
  // kind indexes the three-element capture_, so the range test must precede the comparison: kind 3
  // returns before the array is read. An unchanged state fires nothing.
  if (!w || kind < 0 || kind > 2 || w->capture_[kind] == state) return;
  w->capture_[kind] = state;
  for (auto& fn : w->onCaptureStateChanged.snapshot()) (*fn)(kind, state);
}

// The page bridge's and the application core's callbacks.

platform::AuthResponse windowHandler::AuthRequested(const platform::AuthRequest& req) {
  auto w = window();
  if (!w || !pageHooks().authRequested) return {};
  return pageHooks().authRequested(*w, req);
}

bool windowHandler::CertificateError(const platform::CertificateError& err) {
  auto w = window();
  if (!w || !pageHooks().certificateError) return false;
  return pageHooks().certificateError(*w, err);
}

bool windowHandler::HandlesCertificateErrors() {
  auto w = window();
  return w && pageHooks().handlesCertificateErrors && pageHooks().handlesCertificateErrors(*w);
}

platform::ContextMenuResponse windowHandler::ContextMenu(const platform::ContextMenu& menu) {
  auto w = window();
  if (!w) return {};
  // With no listener left, a target recorded earlier is dropped so that a later menu cannot pick
  // it up.
  if (!pageHooks().contextMenu || w->onContextMenu.len() == 0) {
    w->contextTarget_.reset();
    return {};
  }
  return pageHooks().contextMenu(*w, menu);
}

// Tests the same hook and listener conditions as ContextMenu, so the two answers agree; keep them
// in step.
bool windowHandler::HandlesContextMenu() {
  auto w = window();
  return w && pageHooks().contextMenu && w->onContextMenu.len() > 0;
}

void windowHandler::DownloadFinished(const std::string& url, const std::string& path,
                                     const std::optional<base::Error>& err) {
  auto w = window();
  if (w && pageHooks().downloadFinished) pageHooks().downloadFinished(*w, url, path, err);
}

std::string windowHandler::DownloadStarted(const std::string& url, const std::string& name) {
  auto w = window();
  if (!w || !pageHooks().downloadStarted) return {};
  return pageHooks().downloadStarted(*w, url, name);
}

bool windowHandler::PermissionRequested(const std::vector<std::string>& kinds, const std::string& origin) {
  auto w = window();
  if (!w || !pageHooks().permissionRequested) return false;
  return pageHooks().permissionRequested(*w, kinds, origin);
}

void windowHandler::SchemeDownload(const std::string& url) {
  auto w = window();
  if (w && pageHooks().schemeDownload) pageHooks().schemeDownload(*w, url);
}

void windowHandler::SchemeRequest(std::shared_ptr<platform::SchemeRequest> req) {
  auto w = window();
  if (w && pageHooks().schemeRequest) {
    // Also reached when the window is gone. Failing the request gives its responder an answer
    // instead of leaving it waiting; req is still intact because only the other branch moves it.
    pageHooks().schemeRequest(*w, std::move(req));
  } else if (req && req->Responder) {
    req->Responder->Fail(base::Error("vexa: no handler for the scheme request"));
  }
}

bool windowHandler::SurfaceEvent(platform::SurfaceEvent& ev) {
  auto w = window();
  if (!w) return false;
  return routeSurfaceEvent(*w, ev);
}

}  // namespace vexa
