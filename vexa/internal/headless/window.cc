/*
 * Plays the part of a native window without drawing anything: calls from the core are logged,
 * recorded in a plain state struct, or both. Navigation keeps a history list and a position in it,
 * so back and forward work without an engine. Captures, asynchronous page calls and the close
 * report are queued with the backend's Inject and arrive only when it runs its queued events,
 * while Eval answers on the spot unless held. Child web views are ordinary windows of the same
 * backend behind a thin wrapper.
 */
#include "vexa/internal/headless/window.h"

#include <fmt/format.h>

#include <algorithm>

#include "vexa/internal/headless/headless.h"

namespace vexa::headless {

Window::Window(Backend& b, int64_t id, const platform::WindowOptions& opts,
               std::shared_ptr<platform::WindowHandler> h)
    : b_(b), id_(id), opts_(opts), handler_(std::move(h)) {
  // The options become the initial state without a log line from this constructor. The window
  // starts hidden and unfocused, because no option is copied into those two flags.
  st_.title = opts.Title;
  st_.bounds = {opts.X, opts.Y, opts.Width, opts.Height};
  // Centering overrides the requested X and Y but keeps the size. In a work area at X 0 that is
  // 1000 wide, a window 400 wide lands at X (1000 - 400) / 2 = 300.
  if (opts.Center) {
    auto work = b.centerArea();
    st_.bounds.X = work.X + (work.Width - opts.Width) / 2;
    st_.bounds.Y = work.Y + (work.Height - opts.Height) / 2;
  }
  st_.maximized = opts.Maximized;
  st_.fullscreen = opts.FullScreen;
  st_.resizable = opts.Resizable;
  st_.movable = opts.Movable;
  st_.minimizable = opts.Minimizable;
  st_.maximizable = opts.Maximizable;
  st_.closable = opts.Closable;
  st_.always_on_top = opts.AlwaysOnTop;
  st_.shadow = opts.HasShadow;
  st_.background = opts.BackgroundColor;
  st_.opacity = opts.Opacity;
  st_.vibrancy = opts.Vibrancy;
  st_.zoom = opts.Zoom;
  // The suffix is added to the default agent as well: no agent and the suffix "App/1" give
  // "headless App/1".
  st_.user_agent = opts.UserAgent.empty() ? "headless" : opts.UserAgent;
  if (!opts.UserAgentSuffix.empty()) st_.user_agent += " " + opts.UserAgentSuffix;
  st_.user_scripts = opts.UserScripts;
  st_.flyout = opts.Flyout;
  // The creation size counts as the first flyout size, but flyout_placed stays 0 until PlaceFlyout
  // runs.
  if (opts.Flyout) st_.flyout_size = {opts.Width, opts.Height};
  // Other title bar styles leave title_bar at its default value. A height of zero or less counts
  // as not given and falls back to 28.
  if (opts.TitleBarStyle == "hidden" || opts.TitleBarStyle == "hiddenInset") {
    st_.title_bar = {opts.TitleBarHeight > 0 ? opts.TitleBarHeight : 28, 78, 0};
  }
}

// Puts the window id in front, so that windows sharing one backend log can be told apart: Show on
// window 3 becomes "w3 Show".
void Window::log(const std::string& call) { b_.Log().Add(fmt::format("w{} {}", id_, call)); }

// The caller passes a reference to a field of st_, so one call both logs the switch and stores it.
// A line is logged even when the value does not change.
void Window::set(const char* op, bool& field, bool on) {
  flag(op, on);
  field = on;
}

// Logs a switch without storing it. The bool is formatted as a word, as in "w3 SetFullScreen
// true".
void Window::flag(const char* op, bool on) { log(fmt::format("{} {}", op, on)); }

// Showing also takes the focus, while ShowInactive leaves the focus flag as it was. No other
// window is told to give up its own flag here.
void Window::Show() {
  log("Show");
  st_.visible = true;
  st_.focused = true;
}
void Window::ShowInactive() {
  log("ShowInactive");
  st_.visible = true;
}
// A hidden window must not stay focused, so both flags fall together.
void Window::Hide() {
  log("Hide");
  st_.visible = false;
  st_.focused = false;
}
void Window::Focus() {
  log("Focus");
  st_.focused = true;
}
void Window::Blur() {
  log("Blur");
  st_.focused = false;
}
// Only the minimized flag changes; IsVisible and IsFocused keep their earlier answers.
void Window::Minimize() {
  log("Minimize");
  st_.minimized = true;
}
// The bounds stay as they were, so there is no earlier frame to save for Unmaximize.
void Window::Maximize() {
  log("Maximize");
  st_.maximized = true;
}
void Window::Unmaximize() {
  log("Unmaximize");
  st_.maximized = false;
}
// Undoes Minimize alone. A window that was maximized before it was minimized is still maximized
// afterwards.
void Window::Restore() {
  log("Restore");
  st_.minimized = false;
}
void Window::SetFullScreen(bool on) {
  flag("SetFullScreen", on);
  st_.fullscreen = on;
}
// Uses the current size, not the one from the options. A window larger than the work area gets a
// negative offset: 1200 in an area of 1000 at X 0 gives X -100.
void Window::Center() {
  log("Center");
  auto work = b_.centerArea();
  st_.bounds.X = work.X + (work.Width - st_.bounds.Width) / 2;
  st_.bounds.Y = work.Y + (work.Height - st_.bounds.Height) / 2;
}
void Window::SetTitle(const std::string& title) {
  log("SetTitle " + title);
  st_.title = title;
}
void Window::SetRepresentedFile(const std::string& path) {
  log("SetRepresentedFile " + path);
  st_.represented_file = path;
}
void Window::SetDocumentEdited(bool edited) {
  flag("SetDocumentEdited", edited);
  st_.edited = edited;
}
// Takes the values as given, with no clamping to the minimum or maximum size, since those are
// logged and not kept.
void Window::SetBounds(int x, int y, int width, int height) {
  log(fmt::format("SetBounds {} {} {} {}", x, y, width, height));
  st_.bounds = {x, y, width, height};
}
// A headless frame has a title bar 28 points high and no borders.
platform::Rect Window::ContentBounds() {
  int bar = opts_.Frameless ? 0 : 28;
  // The height stops at zero when the frame is lower than its bar: a framed window 20 high has
  // content of height 0, not -8.
  return {st_.bounds.X, st_.bounds.Y + bar, st_.bounds.Width, std::max(0, st_.bounds.Height - bar)};
}
// The inverse of ContentBounds. With a frame, content at 10, 50 sized 400 by 300 gives bounds 10,
// 22, 400, 328, and reading the content back returns the first four numbers. Both methods must use
// the same bar height for this to hold.
void Window::SetContentBounds(int x, int y, int width, int height) {
  log(fmt::format("SetContentBounds {} {} {} {}", x, y, width, height));
  int bar = opts_.Frameless ? 0 : 28;
  st_.bounds = {x, y - bar, width, height + bar};
}
void Window::SetMinimumSize(int width, int height) { log(fmt::format("SetMinimumSize {} {}", width, height)); }
void Window::SetMaximumSize(int width, int height) { log(fmt::format("SetMaximumSize {} {}", width, height)); }
void Window::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  log(fmt::format("SetBackgroundColor {} {} {} {}", r, g, b, a));
  st_.background = platform::Color{r, g, b, a};
}
void Window::SetOpacity(double opacity) {
  log(fmt::format("SetOpacity {}", opacity));
  st_.opacity = opacity;
}
void Window::SetWindowButtonsTheme(const std::string& source) {
  log("SetWindowButtonsTheme " + source);
  st_.buttons_theme = source;
}
void Window::SetVibrancy(const std::string& material) {
  log("SetVibrancy " + material);
  st_.vibrancy = material;
}
void Window::SetProgressBar(const std::string& state, double value) {
  log(fmt::format("SetProgressBar {} {}", state, value));
  st_.progress_state = state;
  st_.progress_value = value;
}
// Logs the byte count rather than the image data. The line is written before the check, so a
// refused empty icon still shows up in the log.
base::Status Window::SetIcon(const std::string& png) {
  log(fmt::format("SetIcon {}", png.size()));
  if (png.empty()) return base::Err("headless: empty icon");
  return base::Ok();
}
// The logged count covers the top-level items only; the full menu can be read from the state.
void Window::SetMenu(const platform::Menu& menu) {
  log(fmt::format("SetMenu {}", menu.Items.size()));
  st_.menu = menu;
}

void Window::Close() {
  log("Close");
  // A second Close is logged but goes no further, so the handler hears Closed at most once.
  if (closed_) return;
  closed_ = true;
  st_.visible = false;
  // A platform reports the close after the window is gone, from its own event loop.
  auto h = handler_;
  // The lambda holds its own reference to the handler and none to the window, so the report can
  // still be delivered after the window object has been destroyed.
  b_.Inject([h](platform::AppHandler&) { h->Closed(); });
}

void Window::TitleBarDoubleClicked() { log("TitleBarDoubleClicked"); }
void Window::StartDrag() { log("StartDrag"); }
// A window created without a flyout option logs the call and ignores it, so this method cannot
// turn a normal window into a flyout. Otherwise the latest placement replaces the earlier one and
// the counter shows how often it happened.
void Window::PlaceFlyout(const platform::Flyout& flyout, platform::Size size) {
  log(fmt::format("PlaceFlyout {} {}", size.Width, size.Height));
  if (!st_.flyout) return;
  st_.flyout = flyout;
  st_.flyout_size = size;
  st_.flyout_placed++;
}

// A new load drops the entries ahead of the current position, as browsers do. With history a, b, c
// and pos_ 0, loading d leaves a, d and pos_ 1. On the first load pos_ is -1 and the list is
// empty, so nothing is cut and pos_ becomes 0.
void Window::navigate(const std::string& url) {
  if (pos_ + 1 < static_cast<int>(st_.history.size())) st_.history.resize(static_cast<size_t>(pos_ + 1));
  st_.history.push_back(url);
  pos_ = static_cast<int>(st_.history.size()) - 1;
  st_.url = url;
  st_.loading = true;
}

void Window::LoadURL(const std::string& url) {
  log("LoadURL " + url);
  navigate(url);
}
void Window::LoadFile(const std::string& file, const std::string& readable_folder) {
  log("LoadFile " + file + " " + readable_folder);
  navigate("file://" + file);
}
// The markup goes into the state, not the log. An empty base URL is recorded in history as
// "about:blank", while base_url itself stays empty.
void Window::LoadHTML(const std::string& html, const std::string& base_url) {
  log("LoadHTML " + base_url);
  st_.html = html;
  st_.base_url = base_url;
  navigate(base_url.empty() ? "about:blank" : base_url);
}
// Changes neither the history nor the loading flag.
void Window::Reload(bool ignore_cache) { flag("Reload", ignore_cache); }
void Window::StopLoading() {
  log("StopLoading");
  st_.loading = false;
}
// At the oldest entry the call is logged and the position stays put. Otherwise the position moves
// first and the URL is read from its new place: from b in a, b it goes to a. The loading flag is
// left alone.
void Window::GoBack() {
  log("GoBack");
  if (CanGoBack()) st_.url = st_.history[static_cast<size_t>(--pos_)];
}
void Window::GoForward() {
  log("GoForward");
  if (CanGoForward()) st_.url = st_.history[static_cast<size_t>(++pos_)];
}
void Window::SetZoom(double factor) {
  log(fmt::format("SetZoom {}", factor));
  st_.zoom = factor;
}
void Window::SetUserAgent(const std::string& ua) {
  log("SetUserAgent " + ua);
  st_.user_agent = ua;
}
void Window::OpenDevTools() {
  log("OpenDevTools");
  st_.dev_tools = true;
}
void Window::CloseDevTools() {
  log("CloseDevTools");
  st_.dev_tools = false;
}
void Window::Print() { log("Print"); }

// Scripts are recorded in evals instead of the call log, whether held or not. Without a hold, done
// runs before Eval returns, so callers must be ready for that. An empty done is allowed.
void Window::Eval(const std::string& script, std::function<void(platform::EvalResult)> done) {
  st_.evals.push_back(script);
  if (hold_evals) {
    held_.emplace_back(script, std::move(done));
    return;
  }
  platform::EvalResult r = eval_answer ? eval_answer(script) : platform::EvalResult{};
  if (done) done(std::move(r));
}

// Answers all held evaluations first, then the held asynchronous calls. The answer functions are
// looked up now, so a test can set them after the core has asked. hold_evals is not cleared.
void Window::ReleaseEvals() {
  while (!held_.empty()) {
    // The entry is moved out and removed before its callback runs, because the callback may call
    // Eval again. While holding is on, such a new script joins the end of the queue and is
    // answered by this same loop.
    auto [script, done] = std::move(held_.front());
    held_.pop_front();
    platform::EvalResult r = eval_answer ? eval_answer(script) : platform::EvalResult{};
    if (done) done(std::move(r));
  }
  while (!held_calls_.empty()) {
    auto [body, done] = std::move(held_calls_.front());
    held_calls_.pop_front();
    // This only queues the answer: the callback runs later from the loop, unlike the evaluations
    // above.
    answerCall(body, std::move(done));
  }
}

// The answer is fixed at the time of the call and only its delivery is delayed, so changing
// capture_answer afterwards does not affect it. Without capture_answer the result is empty text
// and no error. The callback must not be empty.
void Window::CapturePage(std::function<void(std::string, std::optional<base::Error>)> done) {
  log("CapturePage");
  auto answer = capture_answer ? capture_answer() : std::pair<std::string, std::optional<base::Error>>{};
  // Engines answer captures later, from their own loop.
  b_.Inject([done = std::move(done), answer](platform::AppHandler&) { done(answer.first, answer.second); });
}

void Window::SetAudioMuted(bool muted) {
  flag("SetAudioMuted", muted);
  st_.muted = muted;
}
platform::CaptureState Window::GetCaptureState(platform::CaptureKind kind) {
  log(fmt::format("CaptureState {}", kind));
  // The kind indexes an array of three, so other values answer 0 here, and SetCaptureState logs
  // them without storing.
  return kind >= 0 && kind <= 2 ? st_.capture[kind] : 0;
}
void Window::SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  log(fmt::format("SetCaptureState {} {}", kind, state));
  if (kind >= 0 && kind <= 2) st_.capture[kind] = state;
}
void Window::PictureInPictureActive(std::function<void(bool)> done) {
  log("PictureInPictureActive");
  b_.Inject([done = std::move(done)](platform::AppHandler&) { done(false); });
}
// Logs the size of the state, not its content. The answer is false unless a test has set
// session_state_taken.
bool Window::RestoreSessionState(const std::string& state) {
  log(fmt::format("RestoreSessionState {}", state.size()));
  return session_state_taken.value_or(false);
}
void Window::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  log(fmt::format("SetUserScripts {}", scripts.size()));
  st_.user_scripts = scripts;
}
// No engine runs pages here: calls answer later, as an engine would, with what the test set
// (unsupported by default).
void Window::CallAsyncFunction(const std::string& body,
                               std::function<void(std::string, std::optional<base::Error>)> done) {
  // The body is recorded even when the answer is held. It shares the hold_evals switch with Eval,
  // but has its own queue because the callback type differs.
  log("CallAsyncFunction");
  st_.calls.push_back(body);
  if (hold_evals) {
    held_calls_.emplace_back(body, std::move(done));
    return;
  }
  answerCall(body, std::move(done));
}
// Shared by direct and released calls, so both look up call_answer at this point and deliver
// through the loop.
void Window::answerCall(const std::string& body, std::function<void(std::string, std::optional<base::Error>)> done) {
  std::pair<std::string, std::optional<base::Error>> answer{{}, platform::ErrUnsupported()};
  if (call_answer) answer = call_answer(body);
  b_.Inject([done = std::move(done), answer](platform::AppHandler&) { done(answer.first, answer.second); });
}
std::optional<std::string> Window::SessionState() {
  log("SessionState");
  return session_state;
}
// Hands over the list and leaves it empty, so a second call returns nothing until a test sets new
// paths.
std::vector<std::string> Window::DroppedFiles() { return std::exchange(dropped, {}); }
void Window::SetContentRules(const std::vector<std::shared_ptr<void>>& lists) {
  log(fmt::format("SetContentRules {}", lists.size()));
  st_.content_rules = lists;
}
void Window::PrintToPDF(const platform::PDFOptions&, std::function<void(std::string, std::optional<base::Error>)> done) {
  log("PrintToPDF");
  b_.Inject([done = std::move(done)](platform::AppHandler&) { done({}, platform::ErrUnsupported()); });
}

// Reports the content area, so a framed window 300 high has a surface 272 high.
platform::SurfaceSize Window::Size() {
  auto c = ContentBounds();
  return {static_cast<double>(c.Width), static_cast<double>(c.Height), 1};
}
// Counted rather than logged, and no frame is produced: a test has to call the handler itself.
void Window::RequestFrame() { st_.frames_requested++; }
// Only the size is logged; the pixel data is never read.
void Window::PresentPixels(const uint8_t*, int, int width, int height) {
  log(fmt::format("PresentPixels {} {}", width, height));
}
void Window::SetDropFormats(const std::vector<transfer::Format>& formats) {
  log(fmt::format("SetDropFormats {}", formats.size()));
}
void Window::SetTextInput(const platform::TextInputState& state) { flag("SetTextInput", state.Active); }
void Window::UpdateAccessibility(const platform::AccessTree& tree) {
  log(fmt::format("UpdateAccessibility {}", tree.Nodes.size()));
}
// Keeps the whole request, with its Done callback, so that a test can finish the drag or
// CancelDataDrag can report it as canceled.
base::Status Window::StartDataDrag(platform::DragRequest req) {
  log("StartDataDrag " + req.Session);
  st_.drag = std::move(req);
  return base::Ok();
}
void Window::CancelDataDrag() {
  log("CancelDataDrag");
  st_.drags_cancelled++;
  if (st_.drag && st_.drag->Done) {
    // The callback is taken out of the request before it runs, so a nested CancelDataDrag finds
    // none and cannot report the same drag twice.
    auto done = std::exchange(st_.drag->Done, nullptr);
    transfer::Result r;
    r.Canceled = true;
    done(r);
  }
  st_.drag.reset();
}
namespace {
// A child web view: a page window of the backend's list without a window of its own.
class webView final : public platform::WebView {
 public:
  // Shares ownership of the page, which keeps the reference returned by Page valid for as long as
  // this object lives.
  explicit webView(std::shared_ptr<Window> page) : page_(std::move(page)) {}
  platform::Window& Page() override { return *page_; }
  void Close() override { page_->Close(); }
  void Focus() override { page_->Focus(); }
  void SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { page_->SetBackgroundColor(r, g, b, a); }
  void TabInto(bool backwards) override { (void)backwards; }

 private:
  std::shared_ptr<Window> page_;
};
}  // namespace

base::Result<std::shared_ptr<platform::WebView>> Window::NewWebView(const platform::WindowOptions& opts,
                                                                     std::shared_ptr<platform::WindowHandler> handler) {
  if (closed_) return base::Err("the window is closed");
  platform::WindowOptions o = opts;
  // Works on a copy of the options because the child is a page without a surface of its own: its
  // Surface returns null whatever the caller asked for.
  o.Surface = false;
  auto made = b_.NewWindow(o, std::move(handler));
  if (!made) return base::Err(made.error());
  // The cast is unchecked and relies on this backend creating its windows as this class. The log
  // line then names both ids, such as "w1 NewWebView w2", to link parent and child.
  auto child = std::static_pointer_cast<Window>(*made);
  log(fmt::format("NewWebView w{}", child->id()));
  return std::shared_ptr<platform::WebView>(std::make_shared<webView>(child));
}
// Each call appends a full set, so tests can compare successive layouts; the last element is the
// current one.
void Window::PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) {
  st_.placements.push_back(placements);
}
void Window::FrameNow() { log("FrameNow"); }
void Window::FirstFrame() {
  log("FirstFrame");
  st_.first_frames++;
}

}  // namespace vexa::headless
