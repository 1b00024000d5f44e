#pragma once

// The toolkit as a framework window's native content. Attaching a view to a window makes a
// window host and the window's engine: the host turns the engine's requests into calls on the
// surface connection, chooses for every presented scene between the GPU renderer and the CPU
// renderer (falling back to the CPU when the GPU fails, with retries at a growing delay),
// waits for the display before drawing paced frames, frees the CPU renderer's memory after
// 2 s without frames, and renders the last frame into an image for captures.
//
// Everything runs on the main thread except the timer callbacks (which only invalidate or
// post), the display waiter's wake, the refresh waiter's tasks and the font preload task.

#include <atomic>
#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/timer.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/gpu.h"
#include "vexa/ui/host.h"

namespace vexa::ui {

class refreshWaiter;

struct hostOptions {
  base::Clock* clock = nullptr;          // default: the system clock
  base::Scheduler* scheduler = nullptr;  // default: the system scheduler
};

// The renderer path of a frame.
inline constexpr std::string_view pathGPU = "drawn on the GPU", pathGPUSoftware = "drawn by the GPU renderer in software",
                                  pathMemory = "drawn in memory";

class windowHost final : public host, public vexa::surface::Automated, public std::enable_shared_from_this<windowHost> {
 public:
  // Makes the host and the engine of the view for the connection and fills the content's
  // half of the connection.
  static std::shared_ptr<windowHost> attach(engine::View view, std::shared_ptr<vexa::surface::Conn> conn,
                                            hostOptions o = {});
  ~windowHost() override;

  // --- The engine's host.
  void afterTimer(base::MonoTime at) override;
  void cancelDataDrag() override;
  std::vector<transfer::Format> clipboardFormats() override;
  void escape() override;
  bool framesAtOnce() override;
  void invalidate() override;
  bool isDark() override;
  std::string locale() override;
  bool occluded() override;
  void openURL(std::string_view url, std::function<void(std::optional<base::Error>)> done) override;
  void placeWebViews(const std::vector<placedWebView>& views) override;
  platform::WebView* platformWebView(vexa::surface::WebView* v) override;
  void popupMenu(const platform::Menu& menu, float x, float y, std::function<void(int64_t)> chosen) override;
  void post(std::function<void()> fn) override;
  platform::Preferences preferences() override;
  void present(scene::Scene& s) override;
  std::string readClipboard() override;
  transfer::Data readClipboardData(const std::vector<transfer::Format>& formats) override;
  float refreshRate() override;
  platform::Region region() override;
  void repaintTimer(base::MonoTime at) override;
  void requestFrame() override;
  bool rightToLeft() override;
  void setCursor(Cursor c) override;
  void setDropFormats(const std::vector<transfer::Format>& formats) override;
  void setFrameRate(float fps) override;
  void setMaximizeButton(Rect r) override;
  void setAppMenuButton(Rect r) override;
  void openAppMenu(bool byKey) override;
  void setTextInput(const TextInputState& s) override;
  hostSize size() override;
  base::Status startDataDrag(transfer::Data data, std::any local, transfer::DragOptions opts, float x,
                             float y) override;
  void startDrag() override;
  void tabIntoWebView(vexa::surface::WebView* v, bool back) override;
  void takeKeyboard() override;
  ui::TitleBar titleBar() override;
  void titleBarDoubleClicked() override;
  void updateAccessibility(const platform::AccessTree& tree) override;
  bool vibrancy() override;
  void writeClipboard(const std::string& text) override;
  void writeClipboardData(const transfer::Data& data) override;

  // --- The window's side.
  bool event(platform::SurfaceEvent& ev);
  vexa::surface::Capture capture();
  void detach();
  // How the last frame was drawn, with the GPU renderer's frame information.
  std::string framePath() override;
  // Whether drawing is on the GPU; a different answer after the frame asks for another frame.
  bool accelerated();

  // --- Automation.
  std::pair<platform::AccessTree, std::map<uint64_t, std::any>> AutomationTree() override;
  bool FramePending() override;

  engine& runtime() { return *rt; }
  base::MonoTime now() const { return clock->Now(); }

  // --- State (main thread).
  std::shared_ptr<vexa::surface::Conn> conn;
  std::unique_ptr<gpuRenderer> gpu;
  bool gpuTried = false;
  bool onGPU = false;     // the first renderer made did not draw in software
  bool degraded = false;  // the current GPU renderer draws in software after the window started on the GPU
  base::MonoTime gpuSince{};
  base::MonoTime retryAt{};
  base::Duration backoff{};
  raster::Renderer soft;
  scene::Scene* last = nullptr;
  base::MonoTime lastFrame{};
  bool framing = false;
  bool frameAsked = false;
  std::atomic<bool> invalidPosted{false};  // a request of invalidate waits on the main thread
  bool told = false, asked = false;
  std::string path;
  scene::Color background{};
  bool wide = false;
  base::MonoTime wideUntil{};
  base::Timer idleTimer;
  base::MonoTime idleAt{};
  bool idleArmed = false;
  base::Timer afterT, repaintT;
  bool detached = false, shown = false;
  std::vector<platform::WebViewPlacement> placed;
  std::vector<vexa::surface::WebView*> views;
  bool waiting = false;
  displayWaiter* waitingOn = nullptr;
  base::MonoTime waitedAt{};
  std::function<void()> wake;
  std::shared_ptr<refreshWaiter> refresh;

 private:
  windowHost(std::shared_ptr<vexa::surface::Conn> c, hostOptions o);

  void makeGPU();
  bool render(scene::Scene& s);
  void retryLater();
  void useWide(const scene::Scene& s, base::MonoTime t);
  void armIdle(base::Duration d);
  void idle();
  void ready();
  void recheck();
  bool waitDisplay(base::MonoTime at);
  void displayReady();
  void refreshPresented();
  void uiFont();
  void textLanguage();
  // Runs fn with the host on the main thread later, unless the host is gone or detached.
  std::function<void()> later(std::function<void(windowHost&)> fn);
  // Stops the timer for the zero time; otherwise arms it (made the first time from make()) to
  // fire at that time, at least 1 ms from now.
  template <class Make>
  void arm(base::Timer& t, base::MonoTime at, Make make) {
    if (at == base::MonoTime{}) {
      t.Stop();
      return;
    }
    base::Duration d = std::max<base::Duration>(at - now(), std::chrono::milliseconds(1));
    if (t) t.Reset(d);
    else t = sched->After(d, make());
  }

  base::Clock* clock;
  base::Scheduler* sched;
  std::unique_ptr<engine> rt;  // last, so it goes first
};

// Sends the maximize-button area of the content to the surface; replaceable by the platform.
using maximizePlacer = std::function<void(platform::Surface* s, Rect r)>;
maximizePlacer& maximizeButtonPlacer();

// The toolkit's native content: a view function.
class Content final : public vexa::surface::Content {
 public:
  explicit Content(engine::View view, hostOptions o = {}) : view_(std::move(view)), opts_(o) {}
  void AttachContent(std::shared_ptr<vexa::surface::Conn> conn) override;
  // The hosts of the windows it was attached to that are still attached.
  std::vector<std::shared_ptr<windowHost>> hosts() const;

 private:
  engine::View view_;
  hostOptions opts_;
  std::vector<std::shared_ptr<windowHost>> hosts_;
};

std::shared_ptr<Content> View(engine::View view);

}  // namespace vexa::ui
