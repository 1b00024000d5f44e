/*
 * Declares one class that is window, page and drawing surface at once, so a test can follow all
 * three through a single object. The core works through the platform interfaces, while a test uses
 * the first public section to read state() and to set the answers the page will give. Answers must
 * be in place before they are looked up: at the call itself, or at ReleaseEvals for held ones. The
 * object refers to its backend for logging and queued events, and shares ownership of its handler.
 */
#pragma once

// Headless windows: a native window, its page and its drawing surface kept as plain state
// that tests read and steer. Calls from the core are logged in the backend's call log as
// "w<id> <Operation> ..."; platform events are raised by calling the window's handler.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/window.h"

namespace vexa::headless {

class Backend;

class Window final : public platform::Window,
                     public platform::Surface,
                     public platform::PacedSurface,
                     public platform::FirstFrameSurface {
 public:
  // The backend is kept by reference and must outlive the window. The handler must not be null,
  // because handler() and the close report use it without a check.
  Window(Backend& b, int64_t id, const platform::WindowOptions& opts, std::shared_ptr<platform::WindowHandler> h);

  // --- for tests (main thread) ----------------------------------------------------------
  int64_t id() const { return id_; }
  // The options as given at creation. Later setters change state() only, so the two can differ.
  const platform::WindowOptions& options() const { return opts_; }
  platform::WindowHandler& handler() { return *handler_; }
  // Turns true inside Close, before the handler has been told. The object and its state stay
  // readable afterwards.
  bool closed() const { return closed_; }
  // The state the core set.
  struct State {
    // The flags are independent of each other: a window can be minimized and maximized at once,
    // and the setters decide which ones move together.
    bool visible = false, focused = false, minimized = false, maximized = false, fullscreen = false;
    // The outer frame, title bar included. ContentBounds derives the inner area from it on each
    // call, so the two cannot drift apart.
    platform::Rect bounds;
    std::string title, represented_file;
    bool edited = false;
    bool resizable = true, movable = true, minimizable = true, maximizable = true, closable = true;
    bool always_on_top = false, shadow = true;
    // Empty means that no color was given, which differs from a color whose parts are all zero.
    std::optional<platform::Color> background;
    double opacity = 1;
    std::string vibrancy, buttons_theme;
    std::string progress_state;
    double progress_value = 0;
    // Empty until SetMenu is called, so a test can tell no menu from a menu without items.
    std::optional<platform::Menu> menu;
    // Set at creation for flyout windows and replaced by PlaceFlyout. Whether it holds a value
    // also decides if PlaceFlyout has any effect.
    std::optional<platform::Flyout> flyout;
    platform::Size flyout_size;
    int flyout_placed = 0;
    platform::TitleBar title_bar;
    // page
    std::string url, html, base_url, user_agent;
    // Grows with each load and is cut when a load follows GoBack. pos_ points into it, so a test
    // that edits the list directly can leave that position out of range.
    std::vector<std::string> history;
    double zoom = 1;
    // A load sets loading, and in this class only StopLoading clears it, so a test that wants a
    // finished page must reset it. No method here sets audible; a test does so through state().
    bool dev_tools = false, loading = false, muted = false, audible = false, pip = false;
    std::vector<platform::UserScript> user_scripts;
    // Indexed by capture kind, 0 to 2; the accessors check the range before they touch it.
    platform::CaptureState capture[3] = {0, 0, 0};
    std::vector<std::string> evals;  // every evaluated script, in order
    std::vector<std::string> calls;  // every asynchronous function body, in order
    std::vector<std::shared_ptr<void>> content_rules;  // the compiled lists set last
    // surface
    int frames_requested = 0;
    int first_frames = 0;
    // One element per PlaceWebViews call, oldest first, each with the complete set passed in that
    // call.
    std::vector<std::vector<platform::WebViewPlacement>> placements;
    // The drag in progress, if any. Its Done callback is still owned here until it is taken out,
    // and CancelDataDrag empties the whole field.
    std::optional<platform::DragRequest> drag;
    int drags_cancelled = 0;
    platform::Cursor cursor = 0;
  };
  // Returns a live reference that can be written to. Changes made through it are not logged and
  // reach no handler, so a test raises the matching event itself.
  State& state() { return st_; }
  // How the page answers evaluations and captures; the default answers no value.
  std::function<platform::EvalResult(const std::string& script)> eval_answer;
  // Evaluations and asynchronous calls whose answer is held until ReleaseEvals (none held by
  // default).
  bool hold_evals = false;
  // Answers what is waiting but leaves hold_evals as it is: later calls are held again unless the
  // test also sets it to false.
  void ReleaseEvals();
  // Called once per capture, at the moment of the request. When unset, the capture gives empty
  // data without an error.
  std::function<std::pair<std::string, std::optional<base::Error>>()> capture_answer;
  std::optional<bool> session_state_taken;  // answer of RestoreSessionState
  std::optional<std::string> session_state;  // answer of SessionState
  // How the page answers asynchronous function calls (text or error, later, from the loop);
  // none answers unsupported.
  std::function<std::pair<std::string, std::optional<base::Error>>(const std::string& body)> call_answer;

  // --- platform::Window ---------------------------------------------------------------
  void Show() override;
  void ShowInactive() override;
  void Hide() override;
  // Reports the flag alone, so a minimized window still counts as visible.
  bool IsVisible() override { return st_.visible; }
  void Focus() override;
  void Blur() override;
  bool IsFocused() override { return st_.focused; }
  void Minimize() override;
  bool IsMinimized() override { return st_.minimized; }
  void Maximize() override;
  void Unmaximize() override;
  bool IsMaximized() override { return st_.maximized; }
  void Restore() override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() override { return st_.fullscreen; }
  void Center() override;
  void SetTitle(const std::string& title) override;
  void SetRepresentedFile(const std::string& path) override;
  void SetDocumentEdited(bool edited) override;
  void SetBounds(int x, int y, int width, int height) override;
  platform::Rect Bounds() override { return st_.bounds; }
  void SetContentBounds(int x, int y, int width, int height) override;
  platform::Rect ContentBounds() override;
  void SetMinimumSize(int width, int height) override;
  void SetMaximumSize(int width, int height) override;
  // This and the similar switches below go through set, which logs the call and stores the value,
  // so the matching getter answers it at once.
  void SetResizable(bool on) override { set("SetResizable", st_.resizable, on); }
  bool IsResizable() override { return st_.resizable; }
  void SetMovable(bool on) override { set("SetMovable", st_.movable, on); }
  bool IsMovable() override { return st_.movable; }
  void SetMinimizable(bool on) override { set("SetMinimizable", st_.minimizable, on); }
  bool IsMinimizable() override { return st_.minimizable; }
  void SetMaximizable(bool on) override { set("SetMaximizable", st_.maximizable, on); }
  bool IsMaximizable() override { return st_.maximizable; }
  void SetClosable(bool on) override { set("SetClosable", st_.closable, on); }
  bool IsClosable() override { return st_.closable; }
  void SetAlwaysOnTop(bool on) override { set("SetAlwaysOnTop", st_.always_on_top, on); }
  bool IsAlwaysOnTop() override { return st_.always_on_top; }
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  void SetOpacity(double opacity) override;
  double Opacity() override { return st_.opacity; }
  void SetHasShadow(bool on) override { set("SetHasShadow", st_.shadow, on); }
  bool HasShadow() override { return st_.shadow; }
  // Switches that go through flag have no field in State; a test can check them only in the call
  // log.
  void SetIgnoreMouseEvents(bool on) override { flag("SetIgnoreMouseEvents", on); }
  void SetActiveAppearance(bool on) override { flag("SetActiveAppearance", on); }
  void SetWindowButtonsTheme(const std::string& source) override;
  void SetContentProtection(bool on) override { flag("SetContentProtection", on); }
  void SetVibrancy(const std::string& material) override;
  void SetProgressBar(const std::string& state, double value) override;
  void FlashFrame(bool on) override { flag("FlashFrame", on); }
  void SetSkipTaskbar(bool on) override { flag("SetSkipTaskbar", on); }
  void SetVisibleOnAllWorkspaces(bool on) override { flag("SetVisibleOnAllWorkspaces", on); }
  base::Status SetIcon(const std::string& png) override;
  void SetMenu(const platform::Menu& menu) override;
  void SetAutoHideMenu(bool on) override { flag("SetAutoHideMenu", on); }
  // Gives each window of a backend its own nonzero number for small positive ids: window 3 has
  // handle 0x1003. It is no real native handle and must not be passed to system calls.
  uintptr_t Handle() override { return static_cast<uintptr_t>(0x1000 + id_); }
  void Close() override;
  // Fixed at creation from the title bar style; no setter here changes it.
  platform::TitleBar TitleBar() override { return st_.title_bar; }
  void TitleBarDoubleClicked() override;
  void StartDrag() override;
  void PlaceFlyout(const platform::Flyout& flyout, platform::Size size) override;
  // The same object serves as the surface, so the pointer is valid only as long as the window. It
  // is null for plain page windows and for child web views.
  platform::Surface* Surface() override { return opts_.Surface ? this : nullptr; }
  void LoadURL(const std::string& url) override;
  void LoadFile(const std::string& file, const std::string& readable_folder) override;
  void LoadHTML(const std::string& html, const std::string& base_url) override;
  void Reload(bool ignore_cache) override;
  void StopLoading() override;
  void GoBack() override;
  void GoForward() override;
  // False both before the first load, when pos_ is -1, and at the oldest entry, when it is 0.
  bool CanGoBack() override { return pos_ > 0; }
  // With two entries, position 0 allows a step forward (1 < 2) and position 1 does not (2 < 2). An
  // empty history gives 0 < 0, which is also false.
  bool CanGoForward() override { return pos_ + 1 < static_cast<int>(st_.history.size()); }
  std::string URL() override { return st_.url; }
  bool IsLoading() override { return st_.loading; }
  void SetZoom(double factor) override;
  double Zoom() override { return st_.zoom; }
  void SetUserAgent(const std::string& ua) override;
  std::string UserAgent() override { return st_.user_agent; }
  // A window with a surface reports 0. A page gets a number made from its id, such as 4003 for
  // window 3, so tests can tell pages apart; no process with that number is implied.
  int64_t ProcessID() override { return opts_.Surface ? 0 : 4000 + id_; }
  void OpenDevTools() override;
  void CloseDevTools() override;
  bool IsDevToolsOpened() override { return st_.dev_tools; }
  void Print() override;
  void Eval(const std::string& script, std::function<void(platform::EvalResult)> done) override;
  void CapturePage(std::function<void(std::string png, std::optional<base::Error>)> done) override;
  bool IsAudible() override { return st_.audible; }
  void SetAudioMuted(bool muted) override;
  bool IsAudioMuted() override { return st_.muted; }
  // Flips the flag without a log line, so a test has to look at the state.
  void TogglePictureInPicture() override { st_.pip = !st_.pip; }
  platform::CaptureState GetCaptureState(platform::CaptureKind kind) override;
  void SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) override;
  void PictureInPictureActive(std::function<void(bool)> done) override;
  bool RestoreSessionState(const std::string& state) override;
  void SetUserScripts(const std::vector<platform::UserScript>& scripts) override;
  void CallAsyncFunction(const std::string& body,
                         std::function<void(std::string, std::optional<base::Error>)> done) override;
  std::optional<std::string> SessionState() override;
  void PrintToPDF(const platform::PDFOptions& opts,
                  std::function<void(std::string, std::optional<base::Error>)> done) override;
  std::vector<std::string> DroppedFiles() override;
  void SetContentRules(const std::vector<std::shared_ptr<void>>& lists) override;
  // The paths DroppedFiles answers next (once).
  std::vector<std::string> dropped;

  // --- platform::Surface --------------------------------------------------------------
  platform::SurfaceNative Native() override { return {0, false, Handle(), 0, 0, 0, 0}; }
  platform::SurfaceSize Size() override;
  // A fixed rate for callers that compute frame times. No timer here produces frames at that pace.
  double RefreshRate() override { return 60; }
  void RequestFrame() override;
  void PresentPixels(const uint8_t* pixels, int stride, int width, int height) override;
  // Stored without a log line; only the latest cursor can be read.
  void SetCursor(platform::Cursor c) override { st_.cursor = c; }
  void SetDropFormats(const std::vector<transfer::Format>& formats) override;
  void SetTextInput(const platform::TextInputState& state) override;
  void UpdateAccessibility(const platform::AccessTree& tree) override;
  base::Status StartDataDrag(platform::DragRequest req) override;
  void CancelDataDrag() override;
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(const platform::WindowOptions& opts,
                                                               std::shared_ptr<platform::WindowHandler> handler) override;
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) override;
  // Leaves just a log line, while FirstFrame also counts its calls in the state.
  void FrameNow() override;
  void FirstFrame() override;

 private:
  void log(const std::string& call);
  // Field must belong to st_ for the getters to see the change.
  void set(const char* op, bool& field, bool on);
  void flag(const char* op, bool on);
  // The one place that adds history entries. It keeps the list, pos_, the current URL and the
  // loading flag in step, so each new way to load a page should go through it.
  void navigate(const std::string& url);
  void answerCall(const std::string& body, std::function<void(std::string, std::optional<base::Error>)> done);

  // Used for logging, for the centering area, for child windows and for queued events, so the
  // window cannot work after its backend is gone.
  Backend& b_;
  int64_t id_;
  // Still read after creation: Frameless decides the bar height and Surface decides what Surface
  // and ProcessID return.
  platform::WindowOptions opts_;
  std::shared_ptr<platform::WindowHandler> handler_;
  // Never reset, so a closed window cannot be reopened. It stops a second close report and makes
  // NewWebView fail.
  bool closed_ = false;
  State st_;
  // It is -1 before the first load and then stays within 0 to size - 1, with the current URL equal
  // to the entry at that place.
  int pos_ = -1;  // position in history
  // Held scripts with their callbacks, oldest first, so that they are answered in the order they
  // were asked. Callbacks still waiting when the window is destroyed are dropped without being
  // called.
  std::deque<std::pair<std::string, std::function<void(platform::EvalResult)>>> held_;
  std::deque<std::pair<std::string, std::function<void(std::string, std::optional<base::Error>)>>> held_calls_;
};

}  // namespace vexa::headless
