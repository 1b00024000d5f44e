/*
 * Connects a real backend to handlers that record what they are told and give preset answers. desk
 * opens the display, starts the backend and creates windows, each paired with a recordingWindow;
 * settle and idle then turn the loop so that events reach the handlers. An event of kind 0 makes
 * the window's handler draw a scene into pixels and present them at once. Scenarios act through
 * the windows or xdotool, wait with settle, and then read the logs.
 */
#pragma once

// The toolkit scenarios' harness, used inside the fresh process a scenario runs in: the
// backend on the test display, recording application and window handlers whose frames are
// drawn by the CPU renderer, a loop pump with a deadline, and xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/window.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::gtkb::testing {

// A scene with opaque shapes, gradients and stripes, as the CPU renderer draws it.
inline void testScene(scene::Scene& s) {
  s.Clear = {250, 250, 245, 255};
  scene::Op a;
  a.Kind = scene::OpFill;
  a.Rect = {10, 10, 120, 80};
  a.Radii = {12, 12, 12, 12};
  a.Color = {200, 30, 60, 255};
  s.Ops.push_back(a);
  // Later shapes start as copies of the first, so a field not set again carries over; this one has
  // to empty Radii to get square corners.
  scene::Op g = a;
  g.Rect = {150, 20, 200, 100};
  g.Radii = {};
  g.Paint = scene::PaintLinear;
  g.Color = {0, 120, 255, 255};
  g.Color2 = {255, 200, 0, 255};
  g.Gradient = {150, 20, 350, 120};
  s.Ops.push_back(g);
  scene::Op st = a;
  st.Rect = {20, 130, 300, 60};
  st.Radii = {30, 30, 30, 30};
  st.Paint = scene::PaintStripes;
  st.Color = {20, 160, 90, 255};
  st.Gradient = {1, 0, 6, 14};
  s.Ops.push_back(st);
  scene::Op b = a;
  // Reaches from 60 to 160 across and 40 to 140 down, which overlaps all three shapes before it.
  b.Rect = {60, 40, 100, 100};
  b.Color = {90, 0, 200, 160};  // translucent over the others
  s.Ops.push_back(b);
}

// Keeps most calls as text in the order they came. Dispatches are only counted and hotkeys have a
// list of their own, so neither shows up in log; handlers with an empty body leave no trace.
class recordingApp : public platform::AppHandler {
 public:
  std::vector<std::string> log;
  int dispatches = 0;
  // The answer given to QuitRequested; a refused request is logged all the same.
  bool allowQuit = true;
  std::function<void()> onDispatch;

  void Activated(bool) override { log.push_back("Activated"); }
  void DidBecomeActive() override { log.push_back("DidBecomeActive"); }
  void DidResignActive() override { log.push_back("DidResignActive"); }
  void Dispatch() override {
    dispatches++;
    // The count is raised first, so the callback sees its own dispatch included.
    if (onDispatch) onDispatch();
  }
  void DisplaysChanged() override { log.push_back("DisplaysChanged"); }
  std::vector<std::string> hotkeys;
  void HotkeyPressed(const std::string& id) override { hotkeys.push_back(id); }
  void LocaleChanged() override {}
  void MediaCommand(platform::MediaCommand, std::chrono::nanoseconds) override {}
  void MenuItemClicked(int64_t) override {}
  void NetworkChanged(platform::NetworkStatus) override {}
  void NotificationClicked(const std::string&) override {}
  void OpenFiles(const std::vector<std::string>& p) override { log.push_back("OpenFiles " + join(p)); }
  void OpenURLs(const std::vector<std::string>& u) override { log.push_back("OpenURLs " + join(u)); }
  void PowerEvent(const std::string& e) override { log.push_back("PowerEvent " + e); }
  bool QuitRequested() override {
    log.push_back("QuitRequested");
    return allowQuit;
  }
  void Ready() override { log.push_back("Ready"); }
  void Terminating() override {}
  void ThemeChanged() override { log.push_back("ThemeChanged"); }

  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    // The separator depends on s being non-empty, so there is none before the first entry.
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
  }
};

// One entry for each draw with a surface: the event's Paced flag and the size in pixels, after
// scaling.
struct frameInfo {
  bool paced = false;
  int w = 0, h = 0;
};

// A window's handler: window events as texts, surface events as they came, frames drawn by
// the CPU renderer with `paint` (a plain colour by default).
class recordingWindow : public platform::WindowHandler {
 public:
  std::vector<std::string> log;
  std::vector<platform::SurfaceEvent> events;
  std::vector<frameInfo> frames;
  // Not owned, and null until desk::open sets it; draw does nothing while it is null.
  platform::Surface* surface = nullptr;
  std::function<void(scene::Scene&)> paint;
  std::function<void(platform::SurfaceEvent&)> onEvent;
  bool allowClose = true;
  int closeAsked = 0;

  bool SurfaceEvent(platform::SurfaceEvent& ev) override {
    // A frame request is drawn and shows in frames, not in events, so kinds() lists only the other
    // events.
    if (ev.Kind == 0) {
      draw(ev.Paced);
      return false;
    }
    // A copy is stored before onEvent runs, so changes the callback makes to ev don't alter the
    // record.
    events.push_back(ev);
    if (onEvent) onEvent(ev);
    return false;
  }
  void draw(bool paced) {
    if (surface == nullptr) return;
    auto sz = surface->Size();
    // The size is multiplied by the scale and cut to whole pixels: 300 by 200 at scale 2 is drawn
    // as 600 by 400.
    int w = static_cast<int>(sz.Width * sz.Scale), h = static_cast<int>(sz.Height * sz.Scale);
    // Recorded before the size check, so a frame of an empty surface is listed even though nothing
    // is presented.
    frames.push_back({paced, w, h});
    if (w <= 0 || h <= 0) return;
    scene_.Reset(w, h, {40, 80, 120, 255});
    // Runs after Reset, so paint can replace the background colour as well as add shapes, as
    // testScene does.
    if (paint) paint(scene_);
    auto img = raster::NewImage(w, h);
    raster::Render(*img, scene_);
    surface->PresentPixels(img->Pix.data(), img->Stride, img->W, img->H);
  }
  // The kinds of the surface events so far, joined.
  std::string kinds() const {
    std::string s;
    for (const auto& e : events) s += (s.empty() ? "" : " ") + std::to_string(e.Kind);
    return s;
  }
  // Matches a whole entry of log, not a part of one.
  bool has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

  void AudibleChanged(bool) override {}
  platform::AuthResponse AuthRequested(const platform::AuthRequest&) override { return {}; }
  void Blurred() override { log.push_back("Blurred"); }
  void CaptureStateChanged(platform::CaptureKind, platform::CaptureState) override {}
  bool CertificateError(const platform::CertificateError&) override { return false; }
  void Closed() override { log.push_back("Closed"); }
  void ClosedByPage() override {}
  platform::ContextMenuResponse ContextMenu(const platform::ContextMenu&) override { return {}; }
  void DownloadFinished(const std::string&, const std::string&, const std::optional<base::Error>&) override {}
  std::string DownloadStarted(const std::string&, const std::string&) override { return {}; }
  void EnteredFullScreen() override { log.push_back("EnteredFullScreen"); }
  void Focused() override { log.push_back("Focused"); }
  bool HandlesCertificateErrors() override { return false; }
  bool HandlesContextMenu() override { return false; }
  void LeftFullScreen() override { log.push_back("LeftFullScreen"); }
  void LoadFailed(const std::string&, int64_t, const std::string&) override {}
  void LoadFinished() override {}
  void Maximized() override { log.push_back("Maximized"); }
  void MenuItemClicked(int64_t) override {}
  bool Message(const std::string&) override { return false; }
  void Minimized() override { log.push_back("Minimized"); }
  void Moved() override { log.push_back("Moved"); }
  void NavigationCommitted(const std::string&) override {}
  void NavigationStarted(const std::string&) override {}
  platform::Window* NewWindow(const platform::NewWindowRequest&) override { return nullptr; }
  bool PermissionRequested(const std::vector<std::string>&, const std::string&) override { return false; }
  void RenderProcessGone(const std::string&) override {}
  void Resized() override { log.push_back("Resized"); }
  void Restored() override { log.push_back("Restored"); }
  void SchemeDownload(const std::string&) override {}
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest>) override {}
  bool ShouldClose() override {
    // Counted whatever the answer, so a test that refuses the close can still see that it was
    // asked.
    closeAsked++;
    return allowClose;
  }
  void TitleBarChanged() override {}
  void TitleChanged(const std::string&) override {}
  void Unmaximized() override { log.push_back("Unmaximized"); }
  // Lets navigation go on, unlike the permission and certificate questions above, which are
  // answered with false.
  bool WillNavigate(const platform::Navigation&) override { return true; }

 private:
  scene::Scene scene_;
};

// The backend on the test display with a recording application handler.
class desk {
 public:
  // Declared before b and so destroyed after it: the backend was given this object's address in
  // Init.
  recordingApp app;
  std::unique_ptr<Backend> b;

  desk() {
    if (!OpenDisplay()) {
      // Nothing of the scenario can run: the parent sees the failure.
      std::fprintf(stderr, "the test display did not open\n");
      std::exit(1);
    }
    b = std::make_unique<Backend>();
    // A failure is recorded and the constructor goes on; the fatal ASSERT macros can't be used in
    // a constructor.
    EXPECT_TRUE(b->Init(&app, {"test", "regular"}));
  }

  struct opened {
    std::shared_ptr<window> w;
    std::shared_ptr<recordingWindow> h;
  };
  opened open(platform::WindowOptions o) {
    auto h = std::make_shared<recordingWindow>();
    auto w = b->NewWindow(o, h);
    EXPECT_TRUE(w.has_value());
    // Scenarios need the concrete window type, for calls such as onScreen.
    auto win = std::dynamic_pointer_cast<window>(*w);
    // The handler is passed to NewWindow before its surface is known, so a frame requested before
    // this point draws nothing.
    h->surface = win->Surface();
    return {win, h};
  }
  // A shown surface window that has drawn its first frame and has the keyboard.
  opened shown(int x, int y, int width, int height) {
    platform::WindowOptions o;
    o.Title = "scenario";
    o.X = x;
    o.Y = y;
    o.Width = width;
    o.Height = height;
    o.UseContentSize = true;
    o.Surface = true;
    auto win = open(o);
    win.w->Show();
    // settle below waits for a frame as well as for the window, so one is asked for here.
    win.h->surface->RequestFrame();
    EXPECT_TRUE(settle([&] { return win.w->onScreen() && !win.h->frames.empty(); })) << "the window did not show";
    return win;
  }

  // Runs the loop until ok holds; false after the deadline.
  bool settle(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the loop first turns, so one that already holds returns at
    // once. It is then tested again after each step and should be cheap and free of side effects.
    while (!ok()) {
      // Looked at only between steps, so the wait can run past the limit by the length of a step.
      if (std::chrono::steady_clock::now() > until) return false;
      loop_.step(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Runs the loop for a while (to show that something does not happen).
  void idle(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) loop_.step(std::chrono::milliseconds(10));
  }

  // Needs at least the program's name in argv, as argv[0] goes into the failure message. The
  // harness loop does not turn in here, so what the program causes is best awaited with settle
  // afterwards.
  static bool run(const std::vector<std::string>& argv) {
    base::ProcessSpec spec;
    spec.argv = argv;
    // Ends a program that hangs, so that it can't block the scenario for good.
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(20));
    auto r = base::RunProcess(spec);
    EXPECT_TRUE(r && r->Success()) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": "
                                   << (r ? r->stderr_data : r.error().Message());
    return r && r->Success();
  }
  static bool xdotool(std::vector<std::string> args) {
    // args is this function's own copy, so the caller's list stays as it was.
    args.insert(args.begin(), "xdotool");
    return run(args);
  }

 private:
  runLoop loop_;
};

}  // namespace vexa::gtkb::testing
