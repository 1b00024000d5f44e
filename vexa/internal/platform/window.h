#pragma once

// The contract between the framework core and a platform backend, window side: native
// windows and their web pages, the drawing surface of native content, and the handler
// through which a backend reports what happens to a window. Everything here is called on
// the main thread, and the backend calls WindowHandler on the main thread only; completion
// callbacks may come from any thread (the core hands their results over itself).

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/internal/platform/types.h"
#include "vexa/transfer/transfer.h"

namespace vexa::platform {

class Surface;

// The strip of a hidden title bar and the insets that content keeps clear of the window
// buttons, in points.
struct TitleBar {
  int Height = 0;
  int Left = 0;
  int Right = 0;
  bool operator==(const TitleBar&) const = default;
};

// A script the web engine runs in every page of a window.
struct UserScript {
  std::string Source;
  bool AtDocumentEnd = false;  // else at document start
  bool AllFrames = false;      // else the main frame only
  bool operator==(const UserScript&) const = default;
};

// A website-data store (cookies, caches, storage) of a web data session.
class DataStore {
 public:
  virtual ~DataStore() = default;
  // Closes the store; an ephemeral store's data is gone afterwards.
  virtual void Close() = 0;
};

struct DataStoreOptions {
  std::string Name;        // the persistent store of this name; empty with Ephemeral
  bool Ephemeral = false;  // data kept in memory only
};

// The options a backend window is made from. The core fills every field (defaults applied);
// fields a backend cannot honour are ignored.
struct WindowOptions {
  std::string Title;
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Center = false;
  bool UseContentSize = false;        // Width and Height are the content area
  Size MinSize, MaxSize;              // 0 or less on an axis: no limit
  bool Resizable = true, Movable = true, Minimizable = true, Maximizable = true, Closable = true,
       Fullscreenable = true, Focusable = true;
  bool AlwaysOnTop = false, FullScreen = false, Maximized = false, SkipTaskbar = false,
       AutoHideMenu = false, HasShadow = true;
  bool Frameless = false, Transparent = false, HideWindowButtons = false, Modal = false, Panel = false;
  std::optional<Color> BackgroundColor;
  std::string TitleBarStyle;          // "hidden" and "hiddenInset" hide the title bar
  int TitleBarHeight = 0;
  std::optional<Point> TrafficLightPosition;
  std::string Vibrancy;
  int CornerRadius = 0;
  double Opacity = 1;
  class Window* Parent = nullptr;     // the owner's backend window
  std::optional<platform::Flyout> Flyout;
  // Web page settings (ignored for a Surface window).
  std::vector<UserScript> UserScripts;
  std::vector<std::string> Schemes;   // custom URL schemes the framework serves
  bool DevTools = false;
  std::string UserAgent, UserAgentSuffix;
  double Zoom = 1;
  bool TabFocusesLinks = true, NoBackgroundThrottling = false, Autoplay = false, PictureInPicture = false,
       SwipeNavigation = false, PinchZoom = false;
  std::shared_ptr<platform::DataStore> DataStore;  // none: the default store
  uintptr_t Native = 0;               // a web view the engine made for a page's new-window request
  bool Surface = false;               // a drawing surface for native content instead of a web view
  bool ScrollToContainer = false;     // a child web view's wheel events scroll the content around it
};

// A navigation the backend asks about before it starts.
struct Navigation {
  std::string URL;
  bool IsMainFrame = false;
  bool UserInitiated = false;
  // Not started by the page itself: history moves, reloads, and the first main-frame
  // navigation after a load the application started.
  bool Unasked = false;
  bool Reload = false;
};

// A page's request for a new window (window.open, a link with a target).
struct NewWindowRequest {
  std::string URL, FrameName, Disposition;
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool UserInitiated = false;
  uintptr_t Native = 0;  // the engine's handle for the new web view
};

struct AuthRequest {
  std::string Host;
  int Port = 0;
  std::string Realm, Scheme;
  bool IsProxy = false;
};

struct AuthResponse {
  bool Default = true;  // let the engine handle the challenge
  std::string Username, Password;
};

struct CertificateError {
  std::string URL, Host, Error;
  std::string Certificate;  // DER of the leaf certificate
};

// What the page shows a context menu for. These texts come from the page: untrusted.
struct ContextTarget {
  std::string LinkURL, LinkText, ImageURL, MediaURL, SelectionText;
  bool Editable = false;
  std::string FrameURL;
};

// A context-menu request of a page: the engine's own items described as menu items, each
// with a Native number unique in the request and a Name for its built-in action.
struct ContextMenu {
  bool Pointer = false;  // opened with the pointer, not from the keyboard
  double X = 0, Y = 0;   // pointer position in the view
  ContextTarget Target;
  bool Complete = false;  // the description covers every native item
  std::vector<MenuItem> Items;
};

struct ContextMenuResponse {
  bool Default = true;           // keep the engine's menu unchanged
  std::optional<platform::Menu> Menu;  // otherwise the menu to show; none shows nothing
};

// One request to a custom URL scheme; answered through its Responder from any thread.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void Respond(int status, const std::map<std::string, std::vector<std::string>>& header) = 0;
  virtual base::Status Write(std::string_view bytes) = 0;
  virtual void Finish() = 0;
  virtual void Fail(const base::Error& err) = 0;
};

struct SchemeRequest {
  std::stop_token Context;  // stopped when the page no longer wants the answer
  std::string Method, URL;
  std::map<std::string, std::vector<std::string>> Header;
  std::string Body;
  std::shared_ptr<SchemeResponder> Responder;
};

// The answer of a script evaluation.
struct EvalResult {
  std::string JSON;  // the script's value as JSON; empty for no value
  bool Threw = false;
  std::string Message;  // the script's error text when it threw
  std::optional<base::Error> Err;  // the engine could not evaluate or answer
};

// A page printed to PDF: the paper in inches (portrait; Landscape turns it), margins in
// inches, and whether backgrounds print.
struct PDFOptions {
  bool Landscape = false;
  double PageWidth = 8.5, PageHeight = 11;
  double MarginTop = 0, MarginRight = 0, MarginBottom = 0, MarginLeft = 0;
  bool Background = false;
};

// Capture kinds 0 camera, 1 microphone, 2 display; states 0 none, 1 active, 2 muted.
using CaptureKind = int;
using CaptureState = int;

// A native window, or a child web view inside a surface. A Window made with
// WindowOptions::Surface has a Surface and no page: its page operations do nothing.
class Window {
 public:
  virtual ~Window() = default;

  // Showing, focus and state.
  virtual void Show() = 0;
  virtual void ShowInactive() = 0;  // shows without taking focus
  virtual void Hide() = 0;
  virtual bool IsVisible() = 0;
  virtual void Focus() = 0;
  virtual void Blur() = 0;
  virtual bool IsFocused() = 0;
  virtual void Minimize() = 0;
  virtual bool IsMinimized() = 0;
  virtual void Maximize() = 0;
  virtual void Unmaximize() = 0;
  virtual bool IsMaximized() = 0;
  virtual void Restore() = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() = 0;
  virtual void Center() = 0;

  // Title and document.
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetRepresentedFile(const std::string& path) = 0;
  virtual void SetDocumentEdited(bool edited) = 0;

  // Geometry, in screen points, origin top left of the primary display.
  virtual void SetBounds(int x, int y, int width, int height) = 0;
  virtual Rect Bounds() = 0;
  virtual void SetContentBounds(int x, int y, int width, int height) = 0;
  virtual Rect ContentBounds() = 0;
  virtual void SetMinimumSize(int width, int height) = 0;
  virtual void SetMaximumSize(int width, int height) = 0;  // 0 or less: no limit on that axis

  // Abilities and style.
  virtual void SetResizable(bool on) = 0;
  virtual bool IsResizable() = 0;
  virtual void SetMovable(bool on) = 0;
  virtual bool IsMovable() = 0;
  virtual void SetMinimizable(bool on) = 0;
  virtual bool IsMinimizable() = 0;
  virtual void SetMaximizable(bool on) = 0;
  virtual bool IsMaximizable() = 0;
  virtual void SetClosable(bool on) = 0;
  virtual bool IsClosable() = 0;
  virtual void SetAlwaysOnTop(bool on) = 0;
  virtual bool IsAlwaysOnTop() = 0;
  virtual void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  virtual void SetOpacity(double opacity) = 0;
  virtual double Opacity() = 0;
  virtual void SetHasShadow(bool on) = 0;
  virtual bool HasShadow() = 0;
  virtual void SetIgnoreMouseEvents(bool on) = 0;
  virtual void SetActiveAppearance(bool on) = 0;
  virtual void SetWindowButtonsTheme(const std::string& source) = 0;  // "system", "light", "dark"
  virtual void SetContentProtection(bool on) = 0;
  virtual void SetVibrancy(const std::string& material) = 0;
  virtual void SetProgressBar(const std::string& state, double value) = 0;
  virtual void FlashFrame(bool on) = 0;
  virtual void SetSkipTaskbar(bool on) = 0;
  virtual void SetVisibleOnAllWorkspaces(bool on) = 0;
  virtual base::Status SetIcon(const std::string& png) = 0;
  virtual void SetMenu(const Menu& menu) = 0;
  virtual void SetAutoHideMenu(bool on) = 0;
  virtual uintptr_t Handle() = 0;
  // Closes the native window; the backend reports Closed of the handler afterwards.
  virtual void Close() = 0;

  // Title bar and moving.
  virtual platform::TitleBar TitleBar() = 0;
  virtual void TitleBarDoubleClicked() = 0;  // the system's double-click action
  virtual void StartDrag() = 0;              // the window follows the pointer
  // Places a window made with WindowOptions::Flyout again; nothing for other windows.
  virtual void PlaceFlyout(const platform::Flyout& flyout, Size size) = 0;
  // The drawing surface of a Surface window; none for a page window.
  virtual platform::Surface* Surface() = 0;

  // The web page.
  virtual void LoadURL(const std::string& url) = 0;
  virtual void LoadFile(const std::string& file, const std::string& readable_folder) = 0;
  virtual void LoadHTML(const std::string& html, const std::string& base_url) = 0;
  virtual void Reload(bool ignore_cache) = 0;
  virtual void StopLoading() = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual bool CanGoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual std::string URL() = 0;
  virtual bool IsLoading() = 0;
  virtual void SetZoom(double factor) = 0;
  virtual double Zoom() = 0;
  virtual void SetUserAgent(const std::string& ua) = 0;
  virtual std::string UserAgent() = 0;
  virtual int64_t ProcessID() = 0;
  virtual void OpenDevTools() = 0;
  virtual void CloseDevTools() = 0;
  virtual bool IsDevToolsOpened() = 0;
  virtual void Print() = 0;
  // Evaluates a script in the main frame; done (may be empty) gets the answer once.
  virtual void Eval(const std::string& script, std::function<void(EvalResult)> done) = 0;
  // Hands the page's bridge a JSON array of call replies as the engine's answer to the page's
  // latest message, when that is still open and nothing evaluated is still running before it;
  // false: the caller evaluates them instead.
  virtual bool AnswerPage(const std::string& replies) {
    (void)replies;
    return false;
  }
  virtual void CapturePage(std::function<void(std::string png, std::optional<base::Error>)> done) = 0;
  virtual bool IsAudible() = 0;
  virtual void SetAudioMuted(bool muted) = 0;
  virtual bool IsAudioMuted() = 0;
  virtual void TogglePictureInPicture() = 0;
  virtual CaptureState GetCaptureState(CaptureKind kind) = 0;
  virtual void SetCaptureState(CaptureKind kind, CaptureState state) = 0;
  virtual void PictureInPictureActive(std::function<void(bool)> done) = 0;
  // Restores a navigation state the engine saved; false when it does not take it.
  virtual bool RestoreSessionState(const std::string& state) = 0;
  virtual void SetUserScripts(const std::vector<UserScript>& scripts) = 0;
  // Puts compiled content-rule lists (AppController::CompileContentRules) on the page in
  // order, replacing its earlier ones; an empty list removes them all. Nothing until content
  // rules are switched on.
  virtual void SetContentRules(const std::vector<std::shared_ptr<void>>& lists) { (void)lists; }
  // Runs the body as an asynchronous function in the main frame; done gets its text once.
  virtual void CallAsyncFunction(const std::string& body,
                                 std::function<void(std::string result, std::optional<base::Error>)> done) = 0;
  // The engine's navigation state as bytes, for RestoreSessionState; none when it has none.
  virtual std::optional<std::string> SessionState() = 0;
  virtual void PrintToPDF(const PDFOptions& opts, std::function<void(std::string pdf, std::optional<base::Error>)> done) = 0;
  // The paths of files dropped on the page since the last call.
  virtual std::vector<std::string> DroppedFiles() = 0;
};

// The core's side of one window: the backend calls every method on the main thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual void AudibleChanged(bool audible) = 0;
  virtual AuthResponse AuthRequested(const AuthRequest& req) = 0;
  virtual void Blurred() = 0;
  virtual void CaptureStateChanged(CaptureKind kind, CaptureState state) = 0;
  // True lets the navigation go on despite the certificate error.
  virtual bool CertificateError(const platform::CertificateError& err) = 0;
  // The window has closed; the first report counts.
  virtual void Closed() = 0;
  // The page called window.close().
  virtual void ClosedByPage() = 0;
  virtual ContextMenuResponse ContextMenu(const platform::ContextMenu& menu) = 0;
  virtual void DownloadFinished(const std::string& url, const std::string& path,
                                const std::optional<base::Error>& err) = 0;
  // The destination path of a download; empty cancels it.
  virtual std::string DownloadStarted(const std::string& url, const std::string& suggested_name) = 0;
  virtual void EnteredFullScreen() = 0;
  virtual void Focused() = 0;
  virtual bool HandlesCertificateErrors() = 0;
  virtual bool HandlesContextMenu() = 0;
  virtual void LeftFullScreen() = 0;
  virtual void LoadFailed(const std::string& url, int64_t code, const std::string& description) = 0;
  virtual void LoadFinished() = 0;
  virtual void Maximized() = 0;
  virtual void MenuItemClicked(int64_t id) = 0;
  // A message the page posted to the framework; whether the bridge took it as its own.
  virtual bool Message(const std::string& msg) = 0;
  virtual void Minimized() = 0;
  virtual void Moved() = 0;
  virtual void NavigationCommitted(const std::string& url) = 0;
  virtual void NavigationStarted(const std::string& url) = 0;
  // The backend window for the page's new window, or none (no window opens).
  virtual Window* NewWindow(const NewWindowRequest& req) = 0;
  virtual bool PermissionRequested(const std::vector<std::string>& kinds, const std::string& origin) = 0;
  virtual void RenderProcessGone(const std::string& reason) = 0;
  virtual void Resized() = 0;
  virtual void Restored() = 0;
  virtual void SchemeDownload(const std::string& url) = 0;
  virtual void SchemeRequest(std::shared_ptr<platform::SchemeRequest> req) = 0;
  // Whether the window may close (the user's close button).
  virtual bool ShouldClose() = 0;
  // An input or surface event of native content; the content's answer.
  virtual bool SurfaceEvent(platform::SurfaceEvent& ev) = 0;
  virtual void TitleBarChanged() = 0;
  virtual void TitleChanged(const std::string& title) = 0;
  virtual void Unmaximized() = 0;
  // Whether the engine may go on with the navigation.
  virtual bool WillNavigate(const Navigation& nav) = 0;
};

// A child web view placed inside a surface: page operations through Page, plus its own.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual Window& Page() = 0;
  virtual void Close() = 0;
  virtual void Focus() = 0;
  virtual void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
  // Moves keyboard focus into the web view, at its end when backwards.
  virtual void TabInto(bool backwards) = 0;
};

}  // namespace vexa::platform
