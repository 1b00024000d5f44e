#pragma once

// The app of the pane benchmarks: the stand-in daemon with real shells, the app connected to
// it, and its view on a headless window painted by the toolkit's painter and drawn by the CPU
// renderer, the benchmark's thread being the app's UI thread; and the main function that runs
// benchmarks inside the framework's application on the headless backend.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "base/testutil/testutil.h"
#include "bench/apprun.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/stream.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace bench {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace sk = standin::kelvo::testing;
namespace dc = dravo::client;
using clk = std::chrono::steady_clock;
using dravo::app::App;

inline constexpr float kWidth = 1280, kHeight = 800;
// A window that is shown draws at most this often.
inline constexpr auto kFrameEvery = 16ms;

// The benchmarks run inside the framework's application on the headless backend (main), on
// its main thread, which is the app's UI thread.
inline vexa::headless::Backend* backend = nullptr;

// Work posted to the app's UI thread, run by the benchmark's thread.
class drainQueue final : public dravo::app::uiQueue {
 public:
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    q_.push_back(std::move(fn));
  }
  // Runs what was posted; how many.
  size_t drain() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mu_);
      now.swap(q_);
    }
    for (auto& fn : now) fn();
    return now.size();
  }

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> q_;
};

// A window's frames: its build, layout and commit, then its paint into a scene and the CPU
// renderer's drawing of the scene. The window's paint calls present() once the scene is
// painted.
struct drawn {
  explicit drawn(ui::testing::window::View v) : win(std::move(v), kWidth, kHeight) {}
  // One whole frame, drawn whole.
  clk::duration frame() {
    auto t0 = tick();
    win.frame();
    return clk::now() - t0;
  }
  // What the window's frame loop draws when it is asked for a frame: only the parts asked to
  // repaint when nothing asked for more, nothing when they have nothing new, otherwise a whole
  // frame; drawn where the scene changed, as the window presents it. Whether one was drawn.
  bool asked() {
    ui::engine& rt = win.rt;
    tick();
    if (rt.c.root == nullptr || rt.text->generation() != rt.gen || !rt.onlyParts()) {
      whole = false;
      win.frame();
      whole = true;
      return true;
    }
    if (!rt.takeParts()) return false;
    rt.inFrame = true;
    rt.c.now = rt.now();
    const bool kept = ui::repaintParts(rt);
    rt.partsNow.clear();
    rt.inFrame = false;
    if (kept && ui::paintOf(rt).parts.ran == 0) return false;
    whole = false;
    if (kept) present();
    else if (win.paint) win.paint();
    whole = true;
    return true;
  }
  // Draws the painted scene: all of it for a whole frame, otherwise what changed.
  void present() {
    if (whole) renderer.Invalidate();
    renderer.Render(sc);
  }
  // The window's clock follows the real one, so that motions end.
  clk::time_point tick() {
    auto t0 = clk::now();
    if (last != clk::time_point{}) win.clock.Advance(std::chrono::duration_cast<base::Duration>(t0 - last));
    last = t0;
    return t0;
  }
  clk::time_point last{};
  bool whole = true;
  ui::testing::window win;
  vexa::scene::Scene sc;
  vexa::raster::Renderer renderer;
};

// The glyphs a scene draws: what tells text drawn from text left out.
inline int glyphsOf(const vexa::scene::Scene& sc) {
  int n = 0;
  for (const auto& op : sc.Ops) n += op.Kind == vexa::scene::OpGlyphs ? op.End - op.Start : 0;
  return n;
}

// The stand-in daemon with real shells and the app connected to it, showing one session.
struct paneApp {
  paneApp()
      : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "DRAVO_HOME", "DRAVO_CONFIG",
             "XDG_CONFIG_HOME", "SHELL", "PS1", "VEXA_GHOSTTY_VT"}),
        daemon(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock"),
        shown([this](ui::Context& c) { a->view(c); }) {
    env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    env.Set("SHELL", "/bin/sh");
    env.Set("PS1", "$ ");
    env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB);
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    // A cursor that keeps still, so that frames come from output alone.
    (void)base::WriteFile(tmp.path() + "/config", "cursor-style-blink = false\n");
    daemon.Quiet();
    if (!daemon.Start()) {
      why = "the stand-in daemon did not start";
      return;
    }
    dravo::app::appDeps d;
    d.connect = [](bool) { return dc::Connect(true); };
    a = std::make_shared<App>(std::move(d));
    a->init();
    a->setQueue(q);
    ui::installPainter(shown.win.rt);
    ui::paintOf(shown.win.rt).text = &ui::sharedTextRaster();
    shown.win.paint = [this] { paint(); };
    a->connectHost(a->local());
    if (!until([&] { return a->local()->conn == dravo::app::connReady; })) why = "the app did not connect";
  }
  ~paneApp() {
    if (!a) return;
    for (const auto& id : a->termPanes()) a->dropTerm(id);
    if (auto cl = a->local()->cl) (void)cl->Close();
    until([&] { return a->local()->cl == nullptr; }, 5s);
  }

  // The window's paint: the app's scene, drawn.
  void paint() {
    auto t0 = clk::now();
    ui::paintFrame(shown.win.rt, shown.sc, shown.win.rt.c.root, kWidth, kHeight, 1);
    auto t1 = clk::now();
    shown.present();
    painted = clk::now() - t0;
    rendered = clk::now() - t1;
  }

  // Runs posted work and, when the window was asked to draw, what its frame loop draws, at most
  // a frame every kFrameEvery, until ok holds; false after the wait.
  bool until(const std::function<bool()>& ok, std::chrono::seconds wait = 60s) {
    for (auto end = clk::now() + wait; clk::now() < end;) {
      if (backend != nullptr) backend->Settle();
      // Posted work asks the window for a whole frame, as the app's update does.
      dirty = q->drain() > 0 || dirty;
      auto& h = shown.win.fake;
      bool asked = dirty || h.frameRequests != requests || h.invalidations != invalidations;
      if (asked && clk::now() - lastFrame >= frameEvery) {
        requests = h.frameRequests;
        invalidations = h.invalidations;
        if (std::exchange(dirty, false)) shown.win.rt.wholeAsked = true;
        if (shown.asked()) {
          lastFrame = clk::now();
          ++frames;
        }
      }
      if (ok()) return true;
      if (waitEvery == clk::duration::zero()) std::this_thread::yield();
      else std::this_thread::sleep_for(waitEvery);
    }
    return ok();
  }

  // A session of n panes in a grid of columns (split right, then each column down), shown;
  // its pane ids once every pane's terminal prompts.
  std::vector<std::string> session(const std::string& name, int n, int columns) {
    sk::Client cl(daemon.socket());
    if (!cl.Hello().contains("result")) return {};
    auto made = cl.Call("new-session", {{"name", name}, {"window", true}});
    const std::string sid = made["result"].value("session_id", "");
    const std::string first = made["result"].value("window", "");
    if (sid.empty() || !until([&] { return a->sessionByID(sid) != nullptr; })) return {};
    a->selectSession(sid);
    auto split = [&](const std::string& pane, const std::string& dir) {
      dc::CreateParams p;
      p.Split = pane;
      p.Direction = dir;
      auto v = base::json::ToValue(p);
      auto cli = a->local()->cl;
      return v && cli && cli->dispatch("split", *v).has_value();
    };
    auto ids = [&] {
      std::set<std::string> out;
      if (const dravo::proto::Session* s = a->sessionByID(sid)) {
        for (const auto& p : s->Panes) out.insert(p.ID);
      }
      return out;
    };
    // Splits the pane; the new pane's id once the app has it, empty when none came.
    auto splitOff = [&](const std::string& pane, const std::string& dir) {
      const std::set<std::string> had = ids();
      if (!split(pane, dir) || !until([&] { return ids().size() > had.size(); })) return std::string();
      for (const auto& id : ids()) {
        if (!had.contains(id)) return id;
      }
      return std::string();
    };
    // The columns from the left, each split in half and the halves again, so that the panes
    // share the area evenly.
    std::vector<std::string> cols = {first};
    while (static_cast<int>(cols.size()) < columns) {
      std::vector<std::string> next;
      for (const auto& c : cols) {
        std::string made = splitOff(c, "right");
        if (made.empty()) return {};
        next.push_back(c);
        next.push_back(made);
      }
      cols = next;
    }
    const int rows = (n + columns - 1) / columns;
    for (const auto& col : cols) {
      std::vector<std::string> cells = {col};
      while (static_cast<int>(cells.size()) < rows) {
        std::vector<std::string> next;
        for (const auto& c : cells) {
          std::string made = splitOff(c, "down");
          if (made.empty()) return {};
          next.push_back(c);
          next.push_back(made);
        }
        cells = next;
      }
    }
    std::vector<std::string> panes;
    for (const auto& p : a->sessionByID(sid)->Panes) panes.push_back(p.ID);
    const bool prompting = until([&] {
      for (const auto& id : panes) {
        auto t = a->termFor(id);
        const std::string text = t ? t->Text() : std::string();
        // "$ ", or "# " where the login profile gives root its own prompt.
        const size_t end = text.find_last_not_of(" \r\n");
        if (end == std::string::npos || (text[end] != '$' && text[end] != '#')) return false;
      }
      return true;
    });
    return prompting && static_cast<int>(panes.size()) == n ? panes : std::vector<std::string>{};
  }

  // The raw stream of the pane of a new session that no window shows, at the grid; null with
  // why set when it could not be had.
  std::shared_ptr<dc::Stream> unshown(const std::string& name, int cols, int rows) {
    sk::Client cl(daemon.socket());
    (void)cl.Hello();
    auto made = cl.Call("new-session", {{"name", name}, {"window", true}});
    const std::string pane = made["result"].value("window", "");
    const std::string session = made["result"].value("session_id", "");
    if (pane.empty() || !until([&] { return a->sessionByID(session) != nullptr; })) {
      why = "the unshown pane did not come up";
      return nullptr;
    }
    auto stream = dc::AttachVia(dc::Local(true), pane);
    if (!stream) {
      why = stream.error().Message();
      return nullptr;
    }
    (void)(*stream)->ResizePixels(cols, rows, 8, 16);
    return *stream;
  }

  base::testutil::TempDir tmp{"dravo-pane-bench"};
  base::testutil::ScopedEnv env;
  sk::DaemonProcess daemon;
  std::shared_ptr<drainQueue> q = std::make_shared<drainQueue>();
  std::shared_ptr<App> a;
  drawn shown;
  std::string why;
  int requests = 0, invalidations = 0, frames = 0;
  bool dirty = true;
  clk::time_point lastFrame{};
  // The least time between two frames; zero draws as soon as the window is asked to.
  clk::duration frameEvery = kFrameEvery;
  // The pause between two looks for work; zero looks again at once, as a window woken by
  // what arrives does.
  clk::duration waitEvery = 200us;
  clk::duration painted{}, rendered{};
};

// Runs the registered benchmarks inside the framework's application on the headless backend.
inline int runHeadless(int argc, char** argv) {
  return runInApp(argc, argv, [] {
    auto b = std::make_unique<vexa::headless::Backend>();
    backend = b.get();
    return b;
  });
}

}  // namespace bench
