// The operations of a window: each runs its work on the main thread while the caller waits,
// and does nothing (or gives the zero value) once the window is closed.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"
#include "vexa/window_state.h"

namespace vexa {

namespace {
Rectangle rect(platform::Rect r) { return {r.X, r.Y, r.Width, r.Height}; }
}  // namespace

// native_ is tested inside the work, on the main thread, so fn is never handed a missing backend
// window. Callers may capture their locals by reference, because the caller waits until the work
// is done.
void Window::run(const std::function<void(platform::Window&)>& fn) {
  onMain([&] {
    if (native_) fn(*native_);
  });
}

// Like run, but skipped when content_ is set, so page operations do not reach the backend of such
// a window.
void Window::page(const std::function<void(platform::Window&)>& fn) {
  if (content_) return;
  run(fn);
}

// Must run on the main thread, as it touches native_ directly; Show and ShowInactive both come
// through here.
void Window::showNow(bool inactive) {
  if (!native_) return;
  // Read before the call: afterwards the window is visible either way, and onShow is to fire only
  // on the change from hidden to visible.
  bool was = native_->IsVisible();
  if (inactive) {
    native_->ShowInactive();
  } else {
    native_->Show();
  }
  shown_ = true;
  if (!was) onShow.fire();
}

void Window::Show() {
  onMain([&] { showNow(false); });
}
void Window::ShowInactive() {
  onMain([&] { showNow(true); });
}
void Window::Hide() {
  onMain([&] {
    // Hiding a window that is already hidden returns here, so onHide fires once per change.
    if (!native_ || !native_->IsVisible()) return;
    native_->Hide();
    onHide.fire();
  });
}
void Window::Focus() {
  run([](platform::Window& n) { n.Focus(); });
}
void Window::Blur() {
  run([](platform::Window& n) { n.Blur(); });
}
void Window::Minimize() {
  run([](platform::Window& n) { n.Minimize(); });
}
void Window::Maximize() {
  run([](platform::Window& n) { n.Maximize(); });
}
void Window::Unmaximize() {
  run([](platform::Window& n) { n.Unmaximize(); });
}
void Window::ToggleMaximize() {
  // The state is read and changed in one piece of main-thread work, so no other main-thread work
  // can come between the two.
  run([](platform::Window& n) { n.IsMaximized() ? n.Unmaximize() : n.Maximize(); });
}
void Window::Restore() {
  run([](platform::Window& n) { n.Restore(); });
}
void Window::Center() {
  run([](platform::Window& n) { n.Center(); });
}
void Window::SetFullScreen(bool on) {
  run([on](platform::Window& n) { n.SetFullScreen(on); });
}
void Window::ToggleFullScreen() {
  run([](platform::Window& n) { n.SetFullScreen(!n.IsFullScreen()); });
}

// Each use defines a getter that forwards to the backend method of the same name and answers false
// for a closed window.
#define VEXA_BOOL_GETTER(Name) \
  bool Window::Name() { return get<bool>([](platform::Window& n) { return n.Name(); }); }
VEXA_BOOL_GETTER(IsVisible)
VEXA_BOOL_GETTER(IsFocused)
VEXA_BOOL_GETTER(IsMinimized)
VEXA_BOOL_GETTER(IsMaximized)
VEXA_BOOL_GETTER(IsFullScreen)
VEXA_BOOL_GETTER(IsResizable)
VEXA_BOOL_GETTER(IsMovable)
VEXA_BOOL_GETTER(IsMinimizable)
VEXA_BOOL_GETTER(IsMaximizable)
VEXA_BOOL_GETTER(IsClosable)
VEXA_BOOL_GETTER(IsAlwaysOnTop)
VEXA_BOOL_GETTER(HasShadow)
#undef VEXA_BOOL_GETTER

#define VEXA_BOOL_SETTER(Name) \
  void Window::Name(bool on) { run([on](platform::Window& n) { n.Name(on); }); }
VEXA_BOOL_SETTER(SetResizable)
VEXA_BOOL_SETTER(SetMovable)
VEXA_BOOL_SETTER(SetMinimizable)
VEXA_BOOL_SETTER(SetMaximizable)
VEXA_BOOL_SETTER(SetClosable)
VEXA_BOOL_SETTER(SetAlwaysOnTop)
VEXA_BOOL_SETTER(SetHasShadow)
VEXA_BOOL_SETTER(SetIgnoreMouseEvents)
VEXA_BOOL_SETTER(SetActiveAppearance)
VEXA_BOOL_SETTER(SetContentProtection)
VEXA_BOOL_SETTER(SetSkipTaskbar)
VEXA_BOOL_SETTER(SetVisibleOnAllWorkspaces)
VEXA_BOOL_SETTER(FlashFrame)
#undef VEXA_BOOL_SETTER

void Window::SetAutoHideMenuBar(bool on) {
  // Written out because the backend's method has another name, while VEXA_BOOL_SETTER uses one
  // name for both sides.
  run([on](platform::Window& n) { n.SetAutoHideMenu(on); });
}

void Window::SetTitle(const std::string& title) {
  run([&](platform::Window& n) {
    // Kept here as well because Title answers from it and SetDocumentEdited sends it again.
    title_ = title;
    n.SetTitle(title);
  });
}

std::string Window::Title() {
  // The backend window is not used; going through get makes a closed window answer with an empty
  // string.
  return get<std::string>([&](platform::Window&) { return title_; });
}

void Window::SetRepresentedFile(const std::string& in) {
  std::string path = in;
  // A relative path is resolved on the calling thread, against the working directory at the time
  // of the call. If that fails, the path goes on as given, and an empty one stays empty.
  if (!path.empty()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    if (!ec) path = abs.string();
  }
  run([&](platform::Window& n) {
    representedFile_ = path;
    n.SetRepresentedFile(path);
  });
}

std::string Window::RepresentedFile() {
  // There is no native_ test here: unlike Title, this answers from the field whether or not the
  // window is open.
  return onMainValue<std::string>([&] { return representedFile_; });
}

void Window::SetDocumentEdited(bool edited) {
  run([&](platform::Window& n) {
    // An unchanged flag makes no backend call at all.
    if (documentEdited_ == edited) return;
    documentEdited_ = edited;
    n.SetDocumentEdited(edited);
    // Sent after the flag, so the backend sets the title with the new edited state already in
    // place.
    n.SetTitle(title_);
  });
}

bool Window::IsDocumentEdited() {
  return onMainValue<bool>([&] { return documentEdited_; });
}

void Window::SetBounds(Rectangle r) {
  run([&](platform::Window& n) {
    // Clamped rather than cast: a width of 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    n.SetBounds(wholePoints(r.X), wholePoints(r.Y), wholePoints(r.Width), wholePoints(r.Height));
  });
}
Rectangle Window::Bounds() {
  return get<Rectangle>([](platform::Window& n) { return rect(n.Bounds()); });
}
void Window::SetContentBounds(Rectangle r) {
  run([&](platform::Window& n) {
    n.SetContentBounds(wholePoints(r.X), wholePoints(r.Y), wholePoints(r.Width), wholePoints(r.Height));
  });
}
Rectangle Window::ContentBounds() {
  return get<Rectangle>([](platform::Window& n) { return rect(n.ContentBounds()); });
}

void Window::SetSize(int64_t width, int64_t height) {
  run([&](platform::Window& n) {
    // A flyout takes its size through setFlyoutSize; false means the window is not a flyout, and
    // its rectangle is set directly.
    if (setFlyoutSize(*this, width, height)) return;
    // The current origin is passed back, so only the size changes.
    auto b = n.Bounds();
    n.SetBounds(b.X, b.Y, wholePoints(width), wholePoints(height));
  });
}
std::pair<int64_t, int64_t> Window::Size() {
  // Both numbers come from one Bounds call, so they belong to the same moment; a closed window
  // gives 0 and 0.
  auto b = Bounds();
  return {b.Width, b.Height};
}
void Window::SetContentSize(int64_t width, int64_t height) {
  run([&](platform::Window& n) {
    if (setFlyoutSize(*this, width, height)) return;
    // Works on the content rectangle, so it is the content's origin that stays put, not the
    // frame's.
    auto b = n.ContentBounds();
    n.SetContentBounds(b.X, b.Y, wholePoints(width), wholePoints(height));
  });
}
std::pair<int64_t, int64_t> Window::ContentSize() {
  auto b = ContentBounds();
  return {b.Width, b.Height};
}
void Window::SetPosition(int64_t x, int64_t y) {
  run([&](platform::Window& n) {
    auto b = n.Bounds();
    // Only x and y need clamping: the size has just come from the backend and is within its range.
    n.SetBounds(wholePoints(x), wholePoints(y), b.Width, b.Height);
  });
}
std::pair<int64_t, int64_t> Window::Position() {
  auto b = Bounds();
  return {b.X, b.Y};
}
void Window::SetMinimumSize(int64_t width, int64_t height) {
  run([&](platform::Window& n) { n.SetMinimumSize(wholePoints(width), wholePoints(height)); });
}
void Window::SetMaximumSize(int64_t width, int64_t height) {
  run([&](platform::Window& n) { n.SetMaximumSize(wholePoints(width), wholePoints(height)); });
}

base::Status Window::SetBackgroundColor(const std::string& color) {
  // Parsed before anything is touched, so a bad colour returns its error and leaves the window as
  // it was.
  auto bg = parseBackground(color);
  if (!bg) return base::Err(bg.error());
  run([&](platform::Window& n) {
    background_ = *bg;
    // backgroundColor() is asked after background_ is set. When it gives no colour, the backend
    // call is skipped although background_ has changed.
    if (auto c = backgroundColor()) n.SetBackgroundColor(c->R, c->G, c->B, c->A);
  });
  return base::Ok();
}

// The value is held within 0 to 1: -0.5 becomes 0 and 1.7 becomes 1.
void Window::SetOpacity(double v) {
  // Not a number draws the window opaque rather than handing the backend a NaN.
  double o = std::isnan(v) ? 1 : v <= 0 ? 0 : (v > 1 ? 1 : v);
  run([o](platform::Window& n) { n.SetOpacity(o); });
}
double Window::Opacity() {
  return get<double>([](platform::Window& n) { return n.Opacity(); });
}

void Window::SetWindowButtonsTheme(const std::string& source) {
  std::string s = source.empty() ? "system" : source;
  run([&](platform::Window& n) { n.SetWindowButtonsTheme(s); });
}

void Window::SetVibrancy(const vexa::Vibrancy& v) {
  run([&](platform::Window& n) { n.SetVibrancy(v); });
  // Comes after run has returned, so the new vibrancy is set before the window is invalidated.
  Invalidate();
}

void Window::SetProgressBar(ProgressBar p) {
  double v = !(p.Value > 0) ? 0 : (p.Value > 1 ? 1 : p.Value);  // NaN shows no progress
  // Progress without a state counts as "normal": an empty state with 0.4 is sent as "normal" and
  // 0.4. With a value of 0 the state stays empty.
  if (p.State.empty() && v > 0) p.State = "normal";
  run([&](platform::Window& n) { n.SetProgressBar(p.State, v); });
}

base::Status Window::SetIcon(const std::string& png) {
  // Stays Ok when the window is closed, since run then skips the call.
  base::Status r = base::Ok();
  run([&](platform::Window& n) { r = n.SetIcon(png); });
  return r;
}

void Window::SetMenu(MenuPtr m) {
  onMain([&] {
    // Stored even without a backend window, so Menu() returns the caller's own object; the backend
    // is handed the copy that snapshot makes.
    menu_ = m;
    if (!native_) return;
    if (auto copy = snapshot(m)) native_->SetMenu(*copy);
  });
}

MenuPtr Window::Menu() {
  return onMainValue<MenuPtr>([&] { return menu_; });
}

uintptr_t Window::NativeHandle() {
  return get<uintptr_t>([](platform::Window& n) { return n.Handle(); });
}

void Window::Close() {
  // The result is dropped, so the caller is not told when an onClose handler kept the window open.
  onMain([&] { (void)close(); });
}

void Window::Destroy() {
  // Goes round close(), so onClose does not fire here and no handler can prevent it.
  onMain([&] { destroy(); });
}

// Runs on the main thread. True means the window is closed, now or already; false means a handler
// prevented it.
bool Window::close() {
  if (!native_) return true;
  CloseEvent ev;
  ev.Window = this;
  onClose.fire(ev);
  if (ev.DefaultPrevented()) return false;
  destroy();
  return true;
}

void Window::destroy() {
  if (!native_) return;
  // The teardown may drop the registry's reference; the window lives until it is done.
  auto keep = shared_from_this();
  // Must come before the backend window closes, because the last capture reads the bounds and
  // flags from native_.
  closeState(*this);
  native_->Close();
  // The core's own teardown is called directly and last, through a temporary handler that finds
  // the window by way of keep.
  windowHandler(keep).Closed();
}

}  // namespace vexa
