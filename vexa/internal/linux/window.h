#pragma once

// One native window: a GtkWindow whose content is a drawing surface (surface.h) for native
// content, or a web page (webview.h).
// Flyouts are undecorated windows placed beside their anchor; children are stacked by the
// backend's stacker; dragging a window follows the backend's windowDrag.

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "vexa/internal/linux/stacking.h"
#include "vexa/internal/linux/winrules.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

class Backend;
class surface;
class webPage;

// A child web view inside a drawn window is a window record too, with a host: it has the
// host's toplevel, no GtkWindow of its own, and answers only the page operations and those
// of platform::WebView (Close, Focus and SetBackgroundColor serve both).
class window final : public platform::Window,
                     public platform::WebView,
                     public stackNode,
                     public std::enable_shared_from_this<window> {
 public:
  window(Backend& b, const platform::WindowOptions& opts, std::shared_ptr<platform::WindowHandler> h, uint64_t id);
  ~window() override;
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  // Makes the native window; called once by NewWindow.
  void create();
  // Makes a child web view of the host's surface, in the clip container the surface gives.
  void createChild(window& host, GtkWidget* clip);
  window* host() const { return host_; }
  GtkWidget* clip() const { return clip_; }
  // The child's page holds the keyboard focus.
  bool hasKeyboard() const;

  GtkWindow* gtk() const { return GTK_WINDOW(win_); }
  GtkWidget* widget() const { return win_; }
  platform::WindowHandler& handler() { return *h_; }
  const platform::WindowOptions& options() const { return opts_; }
  Backend& backend() { return b_; }
  window* parentWindow() const;
  bool isFlyout() const { return opts_.Flyout.has_value(); }
  bool isVisible() const;
  bool onScreen() const;
  bool isKey() const;
  int level() const { return level_; }
  void setLevel(int l);
  // The surface saw a primary press at root coordinates (the start of a window drag).
  void pressedLeft(double xroot, double yroot, guint32 time);
  // Content rectangle in root coordinates, and the window manager's frame around it.
  platform::Rect contentRoot();
  frameExtents extents();
  // Framework coordinates.
  platform::Point frameOrigin();
  void moveFrameTo(int x, int y);  // framework coordinates
  void flyoutLostFocus();
  // The flyout's view for the dismissal rules.
  bool flyoutFocusable() const { return opts_.Flyout && opts_.Flyout->Focusable; }
  // The press on its tray icon toggles the flyout itself: no dismissal meanwhile.
  bool flyoutTrayPressed();
  platform::Rect flyoutAnchor() const { return opts_.Flyout ? opts_.Flyout->Anchor : platform::Rect{}; }

  // --- platform::Window ---------------------------------------------------------------
  void Show() override;
  void ShowInactive() override;
  void Hide() override;
  bool IsVisible() override { return isVisible(); }
  void Focus() override;
  void Blur() override;
  bool IsFocused() override { return isKey(); }
  void Minimize() override;
  bool IsMinimized() override { return !closed && states_.state().iconified; }
  void Maximize() override;
  void Unmaximize() override;
  bool IsMaximized() override { return !closed && isMaximized(states_.state()); }
  void Restore() override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() override { return !closed && states_.state().fullscreen; }
  void Center() override;
  void SetTitle(const std::string& title) override;
  // X11 and its window managers have no represented file (the title bar's document icon):
  // nothing to set.
  void SetRepresentedFile(const std::string&) override {}
  void SetDocumentEdited(bool) override {}
  void SetBounds(int x, int y, int width, int height) override;
  platform::Rect Bounds() override;
  void SetContentBounds(int x, int y, int width, int height) override;
  platform::Rect ContentBounds() override;
  void SetMinimumSize(int width, int height) override;
  void SetMaximumSize(int width, int height) override;
  void SetResizable(bool on) override;
  bool IsResizable() override { return resizable_; }
  void SetMovable(bool on) override;
  bool IsMovable() override { return movable_; }
  void SetMinimizable(bool on) override;
  bool IsMinimizable() override { return minimizable_; }
  void SetMaximizable(bool on) override;
  bool IsMaximizable() override { return maximizable_; }
  void SetClosable(bool on) override;
  bool IsClosable() override { return closable_; }
  void SetAlwaysOnTop(bool on) override;
  bool IsAlwaysOnTop() override;
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void SetOpacity(double opacity) override;
  double Opacity() override { return opacity_; }
  void SetHasShadow(bool on) override { shadow_ = on; }
  bool HasShadow() override { return shadow_; }
  void SetIgnoreMouseEvents(bool on) override;
  void SetActiveAppearance(bool) override {}
  void SetWindowButtonsTheme(const std::string&) override {}
  void SetContentProtection(bool) override {}
  void SetVibrancy(const std::string&) override {}
  void SetProgressBar(const std::string&, double) override {}
  void FlashFrame(bool on) override;
  void SetSkipTaskbar(bool) override {}
  void SetVisibleOnAllWorkspaces(bool on) override;
  base::Status SetIcon(const std::string&) override { return base::Ok(); }
  void SetMenu(const platform::Menu&) override {}
  void SetAutoHideMenu(bool) override {}
  uintptr_t Handle() override { return reinterpret_cast<uintptr_t>(win_); }
  void Close() override;
  platform::TitleBar TitleBar() override { return {}; }
  void TitleBarDoubleClicked() override;
  void StartDrag() override;
  void PlaceFlyout(const platform::Flyout& flyout, platform::Size size) override;
  platform::Surface* Surface() override;

  // --- platform::WebView (a child web view) ---------------------------------------------
  platform::Window& Page() override { return *this; }
  void TabInto(bool backwards) override;

  // A page window's operations go to its web page (webview_ops.cc); a Surface window has
  // none and answers as an absent page would.
  void LoadURL(const std::string& url) override;
  void LoadFile(const std::string& file, const std::string& readable_folder) override;
  void LoadHTML(const std::string& html, const std::string& base_url) override;
  void Reload(bool ignore_cache) override;
  void StopLoading() override;
  void GoBack() override;
  void GoForward() override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  std::string URL() override;
  bool IsLoading() override;
  void SetZoom(double factor) override;
  double Zoom() override;
  void SetUserAgent(const std::string& ua) override;
  std::string UserAgent() override;
  int64_t ProcessID() override { return 0; }
  void OpenDevTools() override;
  void CloseDevTools() override;
  bool IsDevToolsOpened() override;
  void Print() override;
  void Eval(const std::string& script, std::function<void(platform::EvalResult)> done) override;
  bool AnswerPage(const std::string& replies) override;
  void CapturePage(std::function<void(std::string png, std::optional<base::Error>)> done) override;
  bool IsAudible() override;
  void SetAudioMuted(bool muted) override;
  bool IsAudioMuted() override;
  void TogglePictureInPicture() override {}
  platform::CaptureState GetCaptureState(platform::CaptureKind kind) override;
  void SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) override;
  void PictureInPictureActive(std::function<void(bool)> done) override;
  bool RestoreSessionState(const std::string& state) override;
  void SetUserScripts(const std::vector<platform::UserScript>& scripts) override;
  void SetContentRules(const std::vector<std::shared_ptr<void>>& lists) override;
  void CallAsyncFunction(const std::string& body,
                         std::function<void(std::string, std::optional<base::Error>)> done) override;
  std::optional<std::string> SessionState() override;
  void PrintToPDF(const platform::PDFOptions& opts,
                  std::function<void(std::string, std::optional<base::Error>)> done) override;
  std::vector<std::string> DroppedFiles() override;
  // The web page of a page window; none for a Surface window.
  webPage* page() const { return web_.get(); }

 private:
  void createFlyout();
  void connectSignals();
  void applyHints();
  void applyFunctions();
  void showFlyout(bool key);
  void hideFlyout();
  void dismissFlyout();
  void cleanup();
  // Closes a child web view once: the focus back to the surface, its page silent, its clip
  // gone, the host forgetting it.
  void closeWebView();
  void closeChildren();
  // Window operations that a child web view or a closed window does not have.
  bool inert() const { return closed || host_ != nullptr; }
  static gboolean onChildPress(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean onPagePress(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean onChildScroll(GtkWidget*, GdkEventScroll* ev, gpointer self);
  // A host's key that one of its child web views' engines handed back late (webPage::takeBack).
  static gboolean onKeyBack(GtkWidget*, GdkEventKey* ev, gpointer self);
  void stateChanged(GdkWindowState state);
  void configured();
  void firstMap();
  // Rounded content: the radius asked for (a frameless window's, a flyout's), and the
  // window's shape cut to it at its present size.
  int cornerRadius() const;
  void applyCorners(int width, int height);
  int scale() const;

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onState(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onVisibility(GtkWidget*, GdkEvent*, gpointer self);

  Backend& b_;
  platform::WindowOptions opts_;
  std::shared_ptr<platform::WindowHandler> h_;
  GtkWidget* win_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  std::unique_ptr<surface> surface_;
  std::unique_ptr<webPage> web_;
  window* host_ = nullptr;  // a child web view's host
  GtkWidget* clip_ = nullptr;
  std::vector<std::shared_ptr<window>> webViews_;  // a host's child web views, in creation order
  bool keysBack_ = false;                           // onKeyBack watches the host's keys
  stateTracker states_;
  bool resizable_ = true, movable_ = true, minimizable_ = true, maximizable_ = true, closable_ = true;
  bool shadow_ = true, mapped_ = false, obscured_ = false, frame_sized_ = false;
  double opacity_ = 1;
  int level_ = 0;
  platform::Size min_, max_;
  platform::Rect last_bounds_;  // as last reported through Moved and Resized
  platform::Size flyout_size_;
  platform::Size shaped_{};  // the size the corners were cut for
  // The press a window drag starts from.
  bool pressed_ = false;
  double press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = 0;

  friend class Backend;
  friend class surface;
};

}  // namespace vexa::gtkb
