#pragma once

// What the window files share inside the framework: the backend's handler of one window,
// the registry's internal operations, and the calls into the page bridge, which fills them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vexa/internal/platform/window.h"
#include "vexa/window.h"

namespace vexa {

// A size or position in points as the backend takes it: held within its whole-number range.
inline int wholePoints(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One step of a short busy wait: lets the core's other thread run meanwhile.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The core's side of one window's backend callbacks.
class windowHandler final : public platform::WindowHandler {
 public:
  explicit windowHandler(const WindowPtr& w) : w_(w) {}

  void AudibleChanged(bool audible) override;
  platform::AuthResponse AuthRequested(const platform::AuthRequest& req) override;
  void Blurred() override;
  void CaptureStateChanged(platform::CaptureKind kind, platform::CaptureState state) override;
  bool CertificateError(const platform::CertificateError& err) override;
  void Closed() override;
  void ClosedByPage() override;
  platform::ContextMenuResponse ContextMenu(const platform::ContextMenu& menu) override;
  void DownloadFinished(const std::string& url, const std::string& path,
                        const std::optional<base::Error>& err) override;
  std::string DownloadStarted(const std::string& url, const std::string& suggested_name) override;
  void EnteredFullScreen() override;
  void Focused() override;
  bool HandlesCertificateErrors() override;
  bool HandlesContextMenu() override;
  void LeftFullScreen() override;
  void LoadFailed(const std::string& url, int64_t code, const std::string& description) override;
  void LoadFinished() override;
  void Maximized() override;
  void MenuItemClicked(int64_t id) override;
  bool Message(const std::string& msg) override;
  void Minimized() override;
  void Moved() override;
  void NavigationCommitted(const std::string& url) override;
  void NavigationStarted(const std::string& url) override;
  platform::Window* NewWindow(const platform::NewWindowRequest& req) override;
  bool PermissionRequested(const std::vector<std::string>& kinds, const std::string& origin) override;
  void RenderProcessGone(const std::string& reason) override;
  void Resized() override;
  void Restored() override;
  void SchemeDownload(const std::string& url) override;
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> req) override;
  bool ShouldClose() override;
  bool SurfaceEvent(platform::SurfaceEvent& ev) override;
  void TitleBarChanged() override;
  void TitleChanged(const std::string& title) override;
  void Unmaximized() override;
  bool WillNavigate(const platform::Navigation& nav) override;

  // The window, while somebody still holds it.
  WindowPtr window() const { return w_.lock(); }

 private:
  std::weak_ptr<Window> w_;
};

// Sets a hook unless something set it already (a test, or a program with its own).
template <class F, class V>
void fillHook(F& hook, V&& value) {
  if (!hook) hook = std::forward<V>(value);
}

// Each part of the window side fills the hooks the core left for it.
void installWindowHooks();
void installContentHooks();
void installRoleHooks();
void installLocaleHooks();
void installTrayHooks();

// Registry internals (window.cc). The registry lock also guards every window's webViews_
// and the one counter that numbers windows and child web views.
std::mutex& registryMutex();
int64_t nextWindowID();
const std::vector<WindowPtr>& registeredWindowsLocked();  // with the registry lock held
void setFocusedWindow(Window* w, bool focused);
std::vector<WindowPtr> unregisterWindow(Window* w);
// 26 characters of the base-32 alphabet from 16 bytes of the system's random source.
std::string randomText();

// The calls into the page bridge, each doing nothing until the bridge fills it. Set once at
// start-up.
struct PageHooks {
  // The bridge script and the preferences script of a page.
  std::function<std::vector<platform::UserScript>(Window&)> bridgeScripts;
  // A message the page posted (whether it bore the secret); the bridge calls domReadyNow and
  // filesDropped itself.
  std::function<bool(Window&, const std::string& msg)> handleMessage;
  // A named page event as a message: head, the JSON value, tail.
  std::function<base::Result<pageMessage>(const std::string& name, const std::string& json)> encodeEvent;
  std::function<void(Window&)> sendTitleBar;
  std::function<void(Window&)> sendLocale;
  // Every page gets the new locale (scripts rebuilt, locale event queued).
  std::function<void(const std::string& locale)> pagesLocaleChanged;
  std::function<void(Window&)> zoomChanged;
  std::function<void(Window&, const std::vector<ContentRules>&)> applyContentRules;
  std::function<platform::AuthResponse(Window&, const platform::AuthRequest&)> authRequested;
  std::function<bool(Window&, const platform::CertificateError&)> certificateError;
  std::function<bool(Window&)> handlesCertificateErrors;
  std::function<bool(Window&, const std::vector<std::string>&, const std::string&)> permissionRequested;
  std::function<std::string(Window&, const std::string&, const std::string&)> downloadStarted;
  std::function<void(Window&, const std::string&, const std::string&, const std::optional<base::Error>&)>
      downloadFinished;
  std::function<void(Window&, const std::string&)> schemeDownload;
  std::function<void(Window&, std::shared_ptr<platform::SchemeRequest>)> schemeRequest;
  // The context-menu builder, installed by the first OnContextMenu.
  std::function<platform::ContextMenuResponse(Window&, const platform::ContextMenu&)> contextMenu;
};
PageHooks& pageHooks();

// The user scripts of a page: the bridge's, then the preload script when there is one.
std::vector<platform::UserScript> pageScripts(Window& w);
// Restores a saved navigation state when it is valid for this platform, else loads its URL
// (or url); nothing when both are empty.
base::Status loadPage(Window& w, const std::string& state, const std::string& url);
// The custom URL schemes served by the protocol facility.
std::vector<std::string> protocolSchemes();

// Context menus of pages (context_menu.cc).
platform::ContextMenuResponse contextMenu(Window& w, const platform::ContextMenu& req);
std::vector<MenuItemPtr> contextItems(const std::vector<platform::MenuItem>& items);
void onceEach(platform::Menu& m, std::set<int64_t>& seen);
bool sameItems(const std::vector<platform::MenuItem>& edited, const std::vector<platform::MenuItem>& original);

// Native content (content.cc).
bool routeSurfaceEvent(Window& w, platform::SurfaceEvent& ev);
base::Result<std::string> captureContent(Window& w);
// Framework menu items from a menu the content built; each click calls chosen with the ID.
std::vector<MenuItemPtr> contentMenu(const platform::Menu& menu, std::function<void(int64_t)> chosen);
void contentLocaleChanged();
void contentThemeChanged();
// Escape in a flyout or panel closes it (posted); nothing for other windows.
void escape(Window& w);
// Flyouts (flyout.cc): false for a window that is not a flyout.
bool setFlyoutSize(Window& w, int64_t width, int64_t height);
void placeFlyouts(Window& parent);
void placeFlyout(Window& w);
// A page's content-size report (main thread).
void fitContentSize(Window& w, const contentSize& c);
// Data drags (drag.cc).
base::Status startDataDrag(Window& w, transfer::Data data, std::any local, transfer::DragOptions opts, double x,
                           double y);
void cancelDataDrag(Window& w);
void resolveDataDrag(platform::DataDragEvent* ev);

}  // namespace vexa
