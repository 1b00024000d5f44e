// One frame of the agent cockpit with 500 agents and 500 attention items (the rows with their
// holds, the needs list, the header's counts, the hint line and every row's view, painted by
// the CPU renderer), against the left sidebar's agent rows for the same agents in a column of
// the same size, in the same run. Glyphs are the toolkit's test glyphs, as in the frame
// benchmark.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace client = dravo::client;
using clk = std::chrono::steady_clock;

// Builds two windows from identical generated App data, draws one frame of each per iteration and
// reports the cockpit's total time against the sidebar's, with 1.5 as the goal. Each scene owns
// its App and a window whose callback lays out the widgets, then runs the functions the App queued
// in later, so that deferred work counts towards the frame that caused it. Data is made once,
// before timing; the measured loop only draws.
constexpr float width = 1280, height = 800;
constexpr int agents = 500;

// A window whose frames are painted and rendered, everything redrawn each time.
struct painted {
  // The paint hook captures this, so the object has to stay at the address where it was
  // constructed.
  explicit painted(ui::testing::window::View v) : win(std::move(v), width, height) {
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      // Without this the renderer could keep pixels from the last frame, and an unchanged scene
      // would cost next to nothing.
      ours.Invalidate();
      ours.Render(sc);
    };
  }
  void frame() {
    // The window's clock moves by a fixed step, so time-dependent state advances equally however
    // long a frame really takes.
    win.clock.Advance(16ms);
    win.frame();
  }
  ui::testing::window win;
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
};

// The variables are redirected under tmp before the App exists, so paths it derives from them in
// init do not lead to the user's own home. No server takes part: the connection and loaded flags
// are set by hand.
std::shared_ptr<dravo::app::App> newApp(base::testutil::TempDir& tmp, base::testutil::ScopedEnv& env) {
  env.Set("DRAVO_HOME", tmp.path() + "/data");
  env.Set("DRAVO_CONFIG", tmp.path() + "/config");
  env.Set("HOME", tmp.path() + "/home");
  env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
  dravo::app::appDeps d;
  d.later = std::make_unique<dravo::app::Later>();
  auto a = std::make_shared<dravo::app::App>(std::move(d));
  a->init();
  a->local()->conn = dravo::app::connReady;
  a->local()->loaded = true;
  a->loaded = true;
  // Agents in every state, half of them asking something, some of two harnesses.
  static const char* states[] = {"working", "needs_input", "idle", "done", "errored", "unknown"};
  static const char* kinds[] = {"approval", "question", "finished", "mail", "errored"};
  for (int i = 0; i < agents; i++) {
    client::Agent ag;
    ag.Window = "w" + std::to_string(i);
    // Four agents share a session: agents 0 to 3 get s0, and 500 agents make 125 sessions.
    ag.Session = "s" + std::to_string(i / 4);
    ag.Name = "agent " + std::to_string(i);
    ag.Harness = i % 3 == 0 ? "codex" : "claude-code";
    ag.State = states[i % 6];
    // Times differ by one step per agent, so sorting by them meets no ties.
    ag.StateAt = 1'700'000'000'000'000'000 + int64_t{i} * 1'000'000'000;
    ag.Message = i % 2 == 0 ? "Reading the files under src/ and running the tests" : "";
    ag.Cwd = "/w/project/" + std::to_string(i);
    a->ck.agents.push_back(ag);
    client::AttentionItem it;
    it.ID = "i" + std::to_string(i);
    // Kinds repeat every 5 and states every 6, so all 30 pairs occur. Agent 8 is idle with a mail
    // item.
    it.Kind = kinds[i % 5];
    it.Session = ag.Session;
    it.Window = ag.Window;
    it.Summary = "Allow Bash: make test TARGET=" + std::to_string(i);
    it.Since = ag.StateAt;
    if (i % 7 == 0) it.SnoozedUntil = 1;
    a->ck.items.push_back(it);
  }
  a->ck.loaded = true;
  return a;
}

struct cockpitScene {
  cockpitScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    // The member p is already constructed here while a is still null, so no frame may be drawn
    // before this constructor ends.
    a = newApp(tmp, env);
    a->ck.open = true;
    a->side.rowW = width;
    for (int g = 1; g <= 5; g++) a->ck.opened[g] = true;
  }
  void build(ui::Context& c) {
    const dravo::app::palette pal = dravo::app::lookFor(c)->pal;
    ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { a->cockpitCard(c, pal, c.TitleBar(), 1); });
    // The queue is moved out first, so a function that queues more work does not change the list
    // being walked; its additions wait for the next build.
    auto run = std::move(a->later);
    a->later.clear();
    for (auto& fn : run) fn();
  }
  base::testutil::TempDir tmp{"dravo-cockpit-bench"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<dravo::app::App> a;
  painted p{[this](ui::Context& c) { build(c); }};
};

struct sidebarRows {
  sidebarRows() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) { a = newApp(tmp, env); }
  void build(ui::Context& c) {
    const dravo::app::palette pal = dravo::app::lookFor(c)->pal;
    c.Key("rows");
    ui::Scroll(c).Fill().AlignItems(ui::Stretch).Children([&] {
      // A row is built for each of the 500 agents, whether or not it is scrolled into view.
      for (int i = 0; i < agents; i++) a->agentRow(c, pal, i, nullptr);
    });
    auto run = std::move(a->later);
    a->later.clear();
    for (auto& fn : run) fn();
  }
  base::testutil::TempDir tmp{"dravo-cockpit-bench-side"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<dravo::app::App> a;
  painted p{[this](ui::Context& c) { build(c); }};
};

void BM_CockpitFrameAgainstSidebarAgentRows(benchmark::State& state) {
  cockpitScene ck;
  sidebarRows side;
  // Untimed frames absorb the one-time cost of first layout and cold caches.
  for (int i = 0; i < 8; i++) {
    ck.p.frame();
    side.p.frame();
  }
  clk::duration tCk{}, tSide{};
  double frames = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    ck.p.frame();
    auto t1 = clk::now();
    side.p.frame();
    auto t2 = clk::now();
    tCk += t1 - t0;
    tSide += t2 - t1;
    frames++;
  }
  // The divisor is a double: 25 ms over 10 frames gives 2.5.
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["cockpit_ms"] = ms(tCk);
  state.counters["sidebar_ms"] = ms(tSide);
  state.counters["rows"] = static_cast<double>(ck.a->ck.rows.size());
  bench::ReportRatio(state, ms(tCk), ms(tSide), 1.5);
}
BENCHMARK(BM_CockpitFrameAgainstSidebarAgentRows)->Unit(benchmark::kMillisecond);

}  // namespace
