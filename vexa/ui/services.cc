// What a window offers beyond building elements: Services for any thread (frames, the
// clipboard, opening links), the rule for links that may be opened, the window's locale and
// region, and content zoom with the quantities it scales.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <optional>

#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

// How long another thread waits for the window's thread to answer.
constexpr auto marshalWait = std::chrono::seconds(5);

template <class T>
struct reply {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool over = false;

  void finish(std::optional<T> v) {
    {
      std::lock_guard lock(mu);
      if (over) return;
      value = std::move(v);
      over = true;
    }
    cv.notify_all();
  }
};

// Ends the reply empty when the posted work is dropped without running (the window went, the
// event loop stopped, the host cannot post).
template <class T>
struct replyGuard {
  std::shared_ptr<reply<T>> r = std::make_shared<reply<T>>();
  ~replyGuard() { r->finish(std::nullopt); }
};

// Runs fn with the open engine on the window's thread: directly when called there, else posted
// through the host and waited for. Nothing is held locked while waiting, so the window's
// thread may close the window meanwhile; the work then does not run and the answer is empty.
template <class T>
T onWindow(const std::weak_ptr<engineRef>& owner, std::function<T(engine&)> fn) {
  std::shared_ptr<engineRef> ref = owner.lock();
  if (!ref) return T{};
  if (std::this_thread::get_id() == ref->thread) {
    // Only this thread changes rt.
    engine* rt = ref->rt;
    if (!rt || rt->closed || !rt->host) return T{};
    return fn(*rt);
  }
  auto guard = std::make_shared<replyGuard<T>>();
  std::shared_ptr<reply<T>> r = guard->r;
  {
    std::lock_guard lock(ref->mu);
    if (!ref->rt || !ref->rt->host) return T{};
    ref->rt->host->post([ref, fn = std::move(fn), guard = std::move(guard)]() mutable {
      engine* rt = ref->rt;
      if (rt && !rt->closed && rt->host) guard->r->finish(fn(*rt));
      guard.reset();
    });
  }
  std::unique_lock lock(r->mu);
  r->cv.wait_for(lock, marshalWait, [&] { return r->over; });
  return r->value ? std::move(*r->value) : T{};
}

// Work that needs no answer: done on the window's thread, later when posted.
void onWindowLater(const std::weak_ptr<engineRef>& owner, std::function<void(engine&)> fn) {
  std::shared_ptr<engineRef> ref = owner.lock();
  if (!ref) return;
  if (std::this_thread::get_id() == ref->thread) {
    engine* rt = ref->rt;
    if (rt && !rt->closed && rt->host) fn(*rt);
    return;
  }
  std::lock_guard lock(ref->mu);
  if (!ref->rt || !ref->rt->host) return;
  ref->rt->host->post([ref, fn = std::move(fn)] {
    engine* rt = ref->rt;
    if (rt && !rt->closed && rt->host) fn(*rt);
  });
}

}  // namespace

bool SafeToOpen(std::string_view url) {
  for (unsigned char ch : url) {
    if (ch < 32 || ch == '\\' || ch == 127) return false;
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char ch) {
    return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  });
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string Services::ReadClipboard() const {
  return onWindow<std::string>(owner_, [](engine& rt) { return rt.host->readClipboard(); });
}

void Services::WriteClipboard(const std::string& text) const {
  onWindowLater(owner_, [text](engine& rt) { rt.host->writeClipboard(text); });
}

transfer::Data Services::ReadClipboardData(const std::vector<transfer::Format>& formats) const {
  return onWindow<transfer::Data>(owner_, [formats](engine& rt) { return rt.host->readClipboardData(formats); });
}

std::vector<transfer::Format> Services::ClipboardFormats() const {
  return onWindow<std::vector<transfer::Format>>(owner_, [](engine& rt) { return rt.host->clipboardFormats(); });
}

void Services::WriteClipboardData(const transfer::Data& data) const {
  onWindowLater(owner_, [data](engine& rt) { rt.host->writeClipboardData(data); });
}

void Services::OpenURL(const std::string& url) const {
  onWindowLater(owner_, [url](engine& rt) { rt.host->openURL(url, nullptr); });
}

ui::Preferences Context::Preferences() const {
  engine* rt = rtOpen();
  return rt ? rt->preferences() : ui::Preferences{};
}

std::string Context::Locale() const {
  engine* rt = rtOpen();
  return rt ? rt->lang : std::string();
}

platform::Region Context::Region() const {
  engine* rt = rtOpen();
  return rt && rt->host ? rt->host->region() : platform::Region{};
}

void Context::SetZoom(float z) const {
  if (engine* rt = rtOpen()) rt->setZoom(z);
}

float Context::Zoom() const {
  engine* rt = rtOpen();
  return rt ? rt->zoom() : 1;
}

void engine::setZoom(float z) {
  if (std::isnan(z) || z <= 0) z = 1;
  z = std::clamp(z, 0.25f, 5.0f);
  if (z == zoom()) return;
  contentZoom = z;
  zoomChanged = true;
  redraw = false;
  repaintDue = {};
  host->requestFrame();
}

hostSize engine::size() {
  hostSize s = host->size();
  float z = contentZoom;
  if (z != 0 && z != 1) {
    s.w /= z;
    s.h /= z;
    s.scale *= z;
  }
  return s;
}

std::pair<int, int> engine::pixels(float width, float height, float scale) {
  float z = contentZoom;
  if (z != 0 && z != 1) {
    hostSize own = host->size();
    width = own.w;
    height = own.h;
    scale = own.scale;
  }
  return {static_cast<int>(std::ceil(scale * width)), static_cast<int>(std::ceil(height * scale))};
}

ui::TitleBar engine::titleBar() {
  ui::TitleBar t = host->titleBar();
  float z = contentZoom;
  if (z != 0 && z != 1) t = ui::TitleBar{t.Height / z, t.Left / z, t.Right / z};
  return t;
}

void engine::windowWebViews(std::vector<placedWebView>& views) {
  double z = contentZoom;
  if (z == 0 || z == 1) return;
  auto scale = [z](platform::RectF& r) { r = {r.X * z, r.Y * z, r.W * z, r.H * z}; };
  for (placedWebView& v : views) {
    scale(v.frame);
    scale(v.clip);
    for (platform::RectF& c : v.covers) scale(c);
  }
}

}  // namespace vexa::ui
