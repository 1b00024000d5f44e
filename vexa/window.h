#pragma once

// Framework windows: one native window showing a web page (its Page) or native content
// (a Content drawn on the window's surface). Every operation may be called from any thread:
// its work runs on the main thread while the caller waits. On a closed window setters do
// nothing and getters give zero values. Events are listener lists; each registration
// returns the function that removes the listener again.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/timer.h"
#include "vexa/color.h"
#include "vexa/errors.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/window.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/listeners.h"
#include "vexa/mainloop.h"
#include "vexa/menu.h"

namespace vexa {

class Window;
class Page;
class Session;
class Tray;
class WebView;
struct WebViewOptions;
class channelState;
struct callTasks;
using WindowPtr = std::shared_ptr<Window>;
using Content = surface::Content;

struct Point {
  int64_t X = 0;
  int64_t Y = 0;
  bool operator==(const Point&) const = default;
};

// Screen points.
struct Rectangle {
  int64_t X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Rectangle&) const = default;
};

// A page size for printing, in inches; US Letter when the caller gives none.
struct PageSize {
  double Width = 0, Height = 0;
};
inline constexpr PageSize PageLetter{8.5, 11};

using ProgressState = std::string;  // "", "none", "normal", "indeterminate", "error", "paused"
struct ProgressBar {
  ProgressState State;
  double Value = 0;
};

using TitleBarStyle = std::string;
using Vibrancy = std::string;
using DevTools = int64_t;              // 0 default (on in development runs), 1 on, else off
using BackgroundThrottling = int64_t;  // 1 switches throttling of hidden pages off
using Autoplay = int64_t;              // 1 lets media play without a gesture

// A compiled content-rule list, as the content-rules compiler makes it.
struct ContentRules {
  std::string ID;
  std::shared_ptr<void> Compiled;
};

struct PageOptions {
  std::string PreloadScript{};     // runs in every page before its own scripts
  bool PreloadAllFrames = false;
  // Origins (scheme://host[:port]) whose pages are trusted; "*" only in development runs.
  std::vector<std::string> TrustedOrigins{};
  vexa::DevTools DevTools = 0;
  double ZoomFactor = 0;         // 0 or less: 1
  std::string UserAgent{};
  bool SafariTabFocus = false;   // Tab does not move focus to links
  bool PictureInPicture = false, SwipeNavigation = false, PinchZoom = false;
  std::string UserAgentSuffix{};
  std::vector<vexa::ContentRules> ContentRules{};
  std::shared_ptr<vexa::Session> Session{};
  bool Untrusted = false;        // no page of this window is ever trusted
  vexa::BackgroundThrottling BackgroundThrottling = 0;
  vexa::Autoplay Autoplay = 0;
  std::string SessionState{};      // a saved navigation state to restore
};

struct WindowOptions {
  std::string Title{};             // empty: the application's name
  std::string URL{};               // web windows only
  int64_t Width = 0, Height = 0;  // 0: 800 and 600
  bool UseContentSize = false;
  int64_t X = 0, Y = 0;          // both 0: centred
  int64_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  bool FitContent = false;
  bool Hidden = false;
  bool Frameless = false;
  vexa::TitleBarStyle TitleBarStyle{};
  std::optional<Point> TrafficLightPosition{};
  int64_t TitleBarHeight = 0;
  bool HideWindowButtons = false;
  bool DisableResize = false, DisableMove = false, DisableMinimize = false, DisableMaximize = false,
       DisableClose = false, DisableFullScreen = false, DisableShadow = false;
  bool AlwaysOnTop = false, FullScreen = false, Maximized = false, SkipTaskbar = false,
       AutoHideMenuBar = false, Transparent = false;
  std::string BackgroundColor{};   // a colour, or "light-dark(" light "," dark ")"
  vexa::Vibrancy Vibrancy{};
  int64_t CornerRadius = 0;
  double Opacity = 0;            // 0 < opacity <= 1, anything else counts as 1
  WindowPtr Parent{};
  bool Modal = false;
  bool Panel = false;
  PageOptions Page{};
  std::string StateKey{};          // saves and restores the window's geometry under this key
  std::shared_ptr<vexa::Content> Content{};  // native content: the window has no web page
};

struct CloseEvent : Preventable {
  vexa::Window* Window = nullptr;
};

struct FileDropEvent {
  std::vector<std::string> Paths;
  int64_t X = 0, Y = 0;  // in the window's content coordinates
};

struct TitleEvent : Preventable {
  std::string Title;
};

struct NavigateEvent : Preventable {
  std::string URL;
  bool UserInitiated = false;
};

// "vexa: failed to load %s: %s (%d)"
struct LoadError {
  std::string URL;
  int64_t Code = 0;
  std::string Description;
  base::Error Err() const;
};

// "vexa: javascript error: " and the script's message.
class EvalError final : public base::ErrorDetail {
 public:
  explicit EvalError(std::string message) : message_(std::move(message)) {}
  std::string Message() const override { return "vexa: javascript error: " + message_; }
  const std::string& ScriptMessage() const { return message_; }

 private:
  std::string message_;
};

// A page's context menu: what was clicked and the menu to show, which a listener may edit,
// replace, set to none or prevent.
struct ContextMenuEvent : Preventable {
  std::string LinkURL, LinkText, ImageURL, MediaURL, SelectionText;
  bool Editable = false;
  std::string FrameURL;
  MenuPtr Menu;
};

struct WindowOpenRequest {
  std::string URL, FrameName;
  int64_t Width = 0, Height = 0;
  bool UserInitiated = false;
};
using WindowOpenHandler = std::function<std::optional<WindowOptions>(const WindowOpenRequest&)>;

// The context of the document a page shows: cancelled when the page navigates or the window
// closes, ending every call the document started.
struct pageContext {
  std::stop_source stop;
  Window* caller = nullptr;  // the host window for a child web view
  vexa::Page* page = nullptr;
};
using PageContextPtr = std::shared_ptr<pageContext>;

// A page's report of its content size, in page units.
struct contentSize {
  double Width = 0, Height = 0;
  double Scrollbar = 0;            // width of a vertical scroll bar
  double HorizontalScrollbar = 0;  // height of a horizontal one
};

// Fit-to-content state of a page window or flyout.
struct fitContent {
  platform::Size min, max;
  double zoom = 1;
  platform::Size size;  // the size last applied
  contentSize content;  // the last report
  bool told = false;
  // The fitted size for a report; none for a negative or non-numeric report. maxHeight of 0
  // or less: the configured maximum.
  std::optional<platform::Size> fit(int maxHeight, const contentSize& c, double zoom) const;
};

// A flyout's placement, its tray (for a tray flyout) and its fit state.
struct flyoutOptions {
  platform::Flyout placement;
  std::shared_ptr<vexa::Tray> tray;
  std::shared_ptr<fitContent> fit;
};

// One message to a page: head + value + tail, so a payload is never copied to be wrapped.
struct pageMessage {
  std::string head, value, tail;
  size_t len() const { return head.size() + value.size() + tail.size(); }
};
// How a call's reply begins.
inline constexpr std::string_view kReplyHead = R"({"t":"reply",)";

struct FindOptions {
  bool MatchCase = false, Backward = false, FindNext = false;
};
struct FindResult {
  int64_t Matches = 0;  // "matches"
  int64_t Active = 0;   // "active": the current match
};
BASE_JSON_FIELDS(FindResult, (Matches, "matches"), (Active, "active"))

class Page {
 public:
  explicit Page(vexa::Window* w) : w(w) {}

  base::Status LoadURL(const std::string& raw_url);
  base::Status LoadFile(const std::string& path);
  void LoadHTML(const std::string& html, const std::string& base_url);
  void Reload();
  void ReloadIgnoringCache();
  void Stop();
  void GoBack();
  void GoForward();
  bool CanGoBack();
  bool CanGoForward();
  bool IsLoading();
  std::string URL();
  void SetZoomFactor(double f);
  double ZoomFactor();
  void SetUserAgent(const std::string& ua);
  std::string UserAgent();
  int64_t ProcessID();
  void OpenDevTools();
  void CloseDevTools();
  bool IsDevToolsOpened();
  void ToggleDevTools();
  void Print();
  void SetWindowOpenHandler(WindowOpenHandler fn);
  // Replaces the page's content-rule lists (empty entries are left out); nothing before the
  // first CompileContentRules.
  void SetContentRules(const std::vector<vexa::ContentRules>& rules);
  // The page's navigation state, for PageOptions::SessionState.
  base::Result<std::string> SessionState();

  // Evaluates a script; the value decoded from JSON, none when the script gave no value.
  base::Result<std::optional<base::json::Value>> Eval(const std::string& code);
  base::Result<std::optional<base::json::Value>> EvalContext(std::stop_token ctx, const std::string& code);

  // Theme colour, audio and capture of the page.
  std::pair<platform::Color, bool> ThemeColor();
  void SetAudioMuted(bool muted);
  platform::CaptureState CaptureState(platform::CaptureKind kind);
  void SetCaptureState(platform::CaptureKind kind, platform::CaptureState state);
  bool IsPictureInPictureActive();
  bool IsAudible();
  bool IsAudioMuted();
  void TogglePictureInPicture();
  // Searches the page and highlights the matches; errors are "vexa: finding in the page: ...".
  base::Result<FindResult> FindInPage(const std::string& text, FindOptions opts = {});
  void StopFindInPage();
  // The window the page belongs to (the host window for a child web view's page), and the
  // child web view itself (none for a top-level window).
  vexa::Window* Window();
  std::shared_ptr<vexa::Window> WebView();

  std::function<void()> OnPageTitleUpdated(std::function<void(TitleEvent&)> fn);
  std::function<void()> OnWillNavigate(std::function<void(NavigateEvent&)> fn);
  std::function<void()> OnDidNavigate(std::function<void(const std::string&)> fn);
  std::function<void()> OnDOMReady(std::function<void()> fn);
  std::function<void()> OnDidFinishLoad(std::function<void()> fn);
  std::function<void()> OnDidFailLoad(std::function<void(LoadError&)> fn);
  std::function<void()> OnRenderProcessGone(std::function<void(const std::string&)> fn);
  std::function<void()> OnThemeColorChanged(std::function<void(platform::Color, bool)> fn);
  std::function<void()> OnAudibleChanged(std::function<void(bool)> fn);
  std::function<void()> OnCaptureStateChanged(std::function<void(platform::CaptureKind, platform::CaptureState)> fn);
  // The first registration in the process switches on the backend's interception of page
  // context menus.
  std::function<void()> OnContextMenu(std::function<void(ContextMenuEvent&)> fn);

  vexa::Window* w;
};

// Evaluates a script and decodes its JSON value into T (zero value when it gave none).
template <class T>
base::Result<T> EvalAs(Page* p, const std::string& code);

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int64_t ID() const { return id_; }
  bool IsDestroyed() const { return destroyed_.load(); }
  WindowPtr Parent() const { return parent_; }
  bool IsPanel() const { return panel_; }
  // The web page; none for a window that shows native content.
  vexa::Page* Page() { return content_ ? nullptr : pg_.get(); }

  // Showing and state.
  void Show();
  void ShowInactive();
  void Hide();
  void Focus();
  void Blur();
  void Minimize();
  void Maximize();
  void Unmaximize();
  void ToggleMaximize();
  void Restore();
  void Center();
  void SetFullScreen(bool on);
  void ToggleFullScreen();
  bool IsVisible();
  bool IsFocused();
  bool IsMinimized();
  bool IsMaximized();
  bool IsFullScreen();
  bool IsResizable();
  bool IsMovable();
  bool IsMinimizable();
  bool IsMaximizable();
  bool IsClosable();
  bool IsAlwaysOnTop();
  bool HasShadow();

  // Title and document.
  void SetTitle(const std::string& title);
  std::string Title();
  void SetRepresentedFile(const std::string& path);
  std::string RepresentedFile();
  void SetDocumentEdited(bool edited);
  bool IsDocumentEdited();

  // Geometry.
  void SetBounds(Rectangle r);
  Rectangle Bounds();
  void SetContentBounds(Rectangle r);
  Rectangle ContentBounds();
  void SetSize(int64_t width, int64_t height);
  std::pair<int64_t, int64_t> Size();
  void SetContentSize(int64_t width, int64_t height);
  std::pair<int64_t, int64_t> ContentSize();
  void SetPosition(int64_t x, int64_t y);
  std::pair<int64_t, int64_t> Position();
  void SetMinimumSize(int64_t width, int64_t height);
  void SetMaximumSize(int64_t width, int64_t height);

  // Abilities and style.
  void SetResizable(bool on);
  void SetMovable(bool on);
  void SetMinimizable(bool on);
  void SetMaximizable(bool on);
  void SetClosable(bool on);
  void SetAlwaysOnTop(bool on);
  void SetHasShadow(bool on);
  void SetIgnoreMouseEvents(bool on);
  void SetActiveAppearance(bool on);
  void SetContentProtection(bool on);
  void SetSkipTaskbar(bool on);
  void SetVisibleOnAllWorkspaces(bool on);
  void FlashFrame(bool on);
  void SetAutoHideMenuBar(bool on);
  base::Status SetBackgroundColor(const std::string& color);
  void SetOpacity(double v);
  double Opacity();
  void SetWindowButtonsTheme(const std::string& source);
  void SetVibrancy(const vexa::Vibrancy& v);
  void SetProgressBar(ProgressBar p);
  base::Status SetIcon(const std::string& png);
  void SetMenu(MenuPtr m);
  MenuPtr Menu();
  uintptr_t NativeHandle();

  // A child web view of this window, which must show native content; hidden until the
  // content places it.
  base::Result<std::shared_ptr<vexa::WebView>> NewWebView(const WebViewOptions& opts);

  // Closing: Close asks the close listeners, Destroy does not.
  void Close();
  void Destroy();

  // Flyouts.
  bool IsFlyout();
  void SetAnchor(Rectangle r);

  // Native content.
  void Invalidate();
  void Update(std::function<void()> fn);
  // The window's picture as PNG (the page's, or the content's).
  base::Result<std::string> CapturePage();
  // Starts a system drag of the data from this window's content at the pointer; one drag at a
  // time in the process. The outcome arrives through opts.Done.
  base::Status StartDataDrag(transfer::Data data, transfer::DragOptions opts);
  void CancelDataDrag();

  // Events.
  std::function<void()> OnClose(std::function<void(CloseEvent&)> fn) { return onClose.add(std::move(fn)); }
  std::function<void()> OnClosed(std::function<void()> fn) { return onClosed.add(std::move(fn)); }
  std::function<void()> OnFocus(std::function<void()> fn) { return onFocus.add(std::move(fn)); }
  std::function<void()> OnBlur(std::function<void()> fn) { return onBlur.add(std::move(fn)); }
  std::function<void()> OnShow(std::function<void()> fn) { return onShow.add(std::move(fn)); }
  std::function<void()> OnHide(std::function<void()> fn) { return onHide.add(std::move(fn)); }
  std::function<void()> OnReadyToShow(std::function<void()> fn) { return onReadyToShow.add(std::move(fn)); }
  std::function<void()> OnResize(std::function<void()> fn) { return onResize.add(std::move(fn)); }
  std::function<void()> OnMove(std::function<void()> fn) { return onMove.add(std::move(fn)); }
  std::function<void()> OnMaximize(std::function<void()> fn) { return onMaximize.add(std::move(fn)); }
  std::function<void()> OnUnmaximize(std::function<void()> fn) { return onUnmaximize.add(std::move(fn)); }
  std::function<void()> OnMinimize(std::function<void()> fn) { return onMinimize.add(std::move(fn)); }
  std::function<void()> OnRestore(std::function<void()> fn) { return onRestore.add(std::move(fn)); }
  std::function<void()> OnEnterFullScreen(std::function<void()> fn) { return onEnterFullScreen.add(std::move(fn)); }
  std::function<void()> OnLeaveFullScreen(std::function<void()> fn) { return onLeaveFullScreen.add(std::move(fn)); }
  std::function<void()> OnFileDrop(std::function<void(FileDropEvent&)> fn) { return onFileDrop.add(std::move(fn)); }

  listeners<CloseEvent&> onClose;
  listeners<> onClosed, onFocus, onBlur, onShow, onHide, onReadyToShow, onResize, onMove, onMaximize,
      onUnmaximize, onMinimize, onRestore, onEnterFullScreen, onLeaveFullScreen;
  listeners<FileDropEvent&> onFileDrop;
  listeners<TitleEvent&> onPageTitleUpdated;
  listeners<NavigateEvent&> onWillNavigate;
  listeners<const std::string&> onDidNavigate;
  listeners<> onDOMReady, onDidFinishLoad;
  listeners<LoadError&> onDidFailLoad;
  listeners<const std::string&> onRenderGone;
  listeners<platform::Color, bool> onThemeColorChanged;
  listeners<bool> onAudibleChanged;
  listeners<platform::CaptureKind, platform::CaptureState> onCaptureStateChanged;
  listeners<ContextMenuEvent&> onContextMenu;

  // --- framework internal: main thread only unless noted -------------------------------
  // Runs fn with the backend window on the main thread, waiting, only while it is open.
  void run(const std::function<void(platform::Window&)>& fn);
  template <class T>
  T get(const std::function<T(platform::Window&)>& fn);
  // The same for page operations: nothing for a native-content window.
  void page(const std::function<void(platform::Window&)>& fn);
  template <class T>
  T pageGet(const std::function<T(platform::Window&)>& fn);

  // The content's placements of this window's children (recorded, then handed on).
  void placeWebViews(const std::vector<platform::WebViewPlacement>& placements);
  // Destroys the child web view whose inner window this is; all children of this window.
  void destroyWebView();
  void destroyWebViews();
  // Asks the close listeners; true when the window is gone.
  bool close();
  // Closes without asking.
  void destroy();
  void showNow(bool inactive);
  std::optional<platform::Color> backgroundColor();
  void readyToShow();
  void contentChanged();
  void attachContent();
  // The window whose events a child web view reports (itself for a top-level window).
  Window* hostWindow() { return host_ != nullptr ? host_ : this; }
  bool alive() const { return native_ != nullptr; }
  bool isTrusted(const std::string& raw_url);
  void setThemeColor(std::optional<platform::Color> c);
  void filesDropped(std::vector<std::string> paths, int64_t x, int64_t y);
  // Outgoing page messages (any thread).
  void enqueue(pageMessage msg, bool event);
  void flush();
  // Main thread: waits a moment for what a call just handed to a free task sends, and
  // flushes it on this turn.
  void flushSoon();
  void domReadyNow();
  void resetPage();
  PageContextPtr pageContextNow();
  base::Result<std::string> eval(std::stop_token ctx, const std::string& code);

  int64_t id_ = 0;
  WindowPtr parent_;
  std::optional<platform::Flyout> flyout_;
  platform::Size flyoutSize_;
  bool panel_ = false;
  std::shared_ptr<fitContent> fit_;
  std::shared_ptr<vexa::Tray> flyoutTray_;
  Window* host_ = nullptr;
  std::vector<WindowPtr> webViews_;  // guarded by the registry lock
  std::weak_ptr<vexa::WebView> webView_;  // an inner window's handle
  std::unique_ptr<vexa::Page> pg_;
  std::shared_ptr<vexa::Content> content_;
  std::shared_ptr<surface::Conn> conn_;
  bool devTools_ = false;
  std::atomic<bool> invalidating_{false};
  std::vector<platform::UserScript> userScripts_;
  std::string secret_;
  std::string preload_;
  bool preloadAllFrames_ = false;
  std::shared_ptr<platform::Window> native_;
  std::atomic<bool> destroyed_{false};
  bool shown_ = false;
  bool readyShow_ = false;
  std::optional<background> background_;
  bool hiddenTitleBar_ = false;
  MenuPtr menu_;
  std::string title_, representedFile_;
  bool documentEdited_ = false;
  std::string stateKey_;
  base::Timer stateTimer_;
  bool trusted_ = false;
  std::vector<std::string> trustedOrigins_;
  bool untrusted_ = false;
  std::string origin_;
  std::string loadedFolder_;  // the folder of the file the application loaded, readable by the page
  platform::Point hostOffset_;  // a child web view's placement origin in its host
  struct htmlDocument {
    std::string html, baseURL;
    bool shown = false;
    bool isAt(const std::string& url) const;
  };
  std::shared_ptr<htmlDocument> html_;
  std::mutex mu_;  // openHandler_, pageCtx_, channels_, closedEarly_
  WindowOpenHandler openHandler_;
  PageContextPtr pageCtx_;
  std::map<int64_t, std::shared_ptr<channelState>> channels_;  // the current page's, by id
  std::map<int64_t, std::string> closedEarly_;  // page closes before the app side existed, with tokens
  std::shared_ptr<callTasks> callTasks_;  // the page calls running and waiting
  std::mutex outMu_;  // outbox_, flushing_, held_, domReady_, awaiting_
  std::vector<pageMessage> outbox_;
  bool flushing_ = false;
  bool awaiting_ = false;  // the main thread waits in flushSoon: nothing to post
  std::atomic<bool> arrived_{false};
  std::deque<pageMessage> held_;
  bool domReady_ = false;
  platform::Color themeColor_;
  bool hasThemeColor_ = false, themeColorPending_ = false;
  bool audible_ = false;
  // What the page reported about the element under the pointer, in page points.
  struct contextTargetRecord {
    platform::ContextTarget target;
    double X = 0, Y = 0;
  };
  std::optional<contextTargetRecord> contextTarget_;
  // Recorded only while somebody listens for context menus (the page bridge calls it).
  void recordContextTarget(platform::ContextTarget t, double x, double y);
  MenuPtr shownMenu_;         // the last pop-up menu, alive until the next one
  MenuPtr shownContextMenu_;  // the last context menu, alive while it is open
  platform::CaptureState capture_[3] = {0, 0, 0};
};

// The open windows in creation order (a copy), and the one that last reported focus.
std::vector<WindowPtr> Windows();
WindowPtr FocusedWindow();

// Makes a window: on another thread it waits until the application is ready; on the main
// thread before then it stops the program. A malformed BackgroundColor stops it too.
WindowPtr NewWindow(const WindowOptions& opts);
WindowPtr createWindow(const char* caller, const WindowOptions& opts, std::optional<background> bg,
                       std::optional<flyoutOptions> flyout);
// Main thread: the window itself (native is the engine's handle for a page's new window).
WindowPtr newWindow(const WindowOptions& opts, std::optional<background> bg, uintptr_t native,
                    std::optional<flyoutOptions> flyout);
platform::WindowOptions platformOptions(Window& w, const WindowOptions& o);
base::Result<std::optional<background>> backgroundOption(const std::string& s);
// Re-sends two-colour backgrounds after a theme change. Main thread.
void updateBackgrounds();
// Whether this run is a production run (build flag or VEXA_ENV=production).
bool productionRun();
// The URL to load for a page address; relative ones go against the development server or
// "vexa://localhost/".
base::Result<std::string> resolveURL(const std::string& raw);
std::string devURL();
bool isDevOrigin(const std::string& origin);
// The file a page should load for a path; relative paths are looked for beside the
// executable and in the bundle's resources, never in the working folder.
base::Result<std::string> resolveFile(const std::string& path);
std::string pageOrigin(const std::string& raw_url);
// The number of parents now destroying their children (main thread).
int& closingParents();

// --- templates ---------------------------------------------------------------------------

template <class T>
T Window::get(const std::function<T(platform::Window&)>& fn) {
  return onMainValue<T>([&]() -> T {
    if (!native_) return T{};
    return fn(*native_);
  });
}

template <class T>
T Window::pageGet(const std::function<T(platform::Window&)>& fn) {
  if (content_) return T{};
  return get<T>(fn);
}

template <class T>
base::Result<T> EvalAs(Page* p, const std::string& code) {
  if (p == nullptr || p->w->content_) return base::Err(errNoPage());
  auto raw = p->w->eval(std::stop_token{}, code);
  if (!raw) return base::Err(raw.error());
  T v{};
  if (raw->empty()) return v;
  auto st = base::json::Unmarshal(*raw, v);
  if (!st) return base::Err(st.error());
  return v;
}

}  // namespace vexa
