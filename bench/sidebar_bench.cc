// One frame of the left sidebar holding 1,000 sessions in 20 project groups (duplicate-name
// labels, the order, the rows and the paint with the CPU renderer), against the toolkit's
// virtual list drawing 1,000 plain rows of the same height in a column of the same size, in
// the same run. Glyphs are the toolkit's test glyphs, as in the frame benchmark. And the first
// frame after a session in view is renamed to 50,000 characters, against the first frame after
// it is renamed to a short name: the name's cut must cost about what a short name's does.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "base/utf8.h"
#include "bench/framehash.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace proto = dravo::proto;
using clk = std::chrono::steady_clock;

constexpr float width = 300, height = 800;
constexpr int groups = 20, perGroup = 50;
constexpr float rowHeight = 64;  // a detailed session row

// A window whose frames are painted and rendered, everything redrawn each time.
struct painted {
  explicit painted(ui::testing::window::View v) : win(std::move(v), width, height) {
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      auto t0 = clk::now();
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      auto t1 = clk::now();
      ours.Invalidate();
      ours.Render(sc);
      paintedFor += t1 - t0;
      renderedFor += clk::now() - t1;
    };
  }
  void frame() {
    win.clock.Advance(16ms);
    win.frame();
  }
  ui::testing::window win;
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
  clk::duration paintedFor{}, renderedFor{};
};

struct sidebarScene {
  sidebarScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    dravo::app::appDeps d;
    d.later = std::make_unique<dravo::app::Later>();
    a = std::make_shared<dravo::app::App>(std::move(d));
    a->init();
    a->local()->conn = dravo::app::connReady;
    a->local()->loaded = true;
    a->loaded = true;
    std::vector<proto::Project> projects;
    std::vector<proto::Session> sessions;
    for (int g = 0; g < groups; g++) {
      proto::Project p;
      p.ID = "p" + std::to_string(g);
      p.Name = "project " + std::to_string(g);
      p.Dir = "/w/" + p.ID;
      projects.push_back(p);
      for (int i = 0; i < perGroup; i++) {
        proto::Session s;
        s.ID = p.ID + "-s" + std::to_string(i);
        // Every fifth name repeats within the group, so that the labels have work.
        s.Name = i % 5 == 0 ? "shell" : "task " + std::to_string(i);
        s.Project = p.ID;
        s.Dir = p.Dir;
        s.Status = std::string(i % 7 == 0 ? proto::kWorking : proto::kIdle);
        s.Progress = -1;
        proto::Pane pane;
        pane.ID = s.ID + "-p";
        pane.Dir = s.Dir;
        pane.Status = s.Status;
        pane.Process = i % 3 == 0 ? "vim" : "";
        s.Panes = {pane};
        sessions.push_back(s);
      }
    }
    a->mergeState(a->local(), projects, sessions);
    a->selected = sessions[perGroup / 2].ID;
    this->projects = std::move(projects);
    this->sessions = std::move(sessions);
  }
  // The session in view renamed, as the daemon's next state would have it.
  void rename(std::string name) {
    sessions[perGroup / 2].Name = std::move(name);
    a->mergeState(a->local(), projects, sessions);
  }
  void build(ui::Context& c) {
    const dravo::app::palette pal = dravo::app::lookFor(c)->pal;
    a->sessionLabels();
    ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { a->sidebar(c, pal, c.TitleBar()); });
    auto run = std::move(a->later);
    a->later.clear();
    for (auto& fn : run) fn();
  }

  base::testutil::TempDir tmp{"dravo-sidebar-bench"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<dravo::app::App> a;
  std::vector<proto::Project> projects;
  std::vector<proto::Session> sessions;
  painted p{[this](ui::Context& c) { build(c); }};
};

struct listScene {
  void build(ui::Context& ctx) {
    ui::Context c = ctx;
    ui::List(ctx, &s, groups * perGroup, [c](int i) mutable {
      ui::Row(c).Height(rowHeight).Padding(0, 12).AlignItems(ui::Center).Children([&] {
        ui::Text(c, "session " + std::to_string(i)).FontSize(13);
      });
    }).Size(width, height);
  }
  ui::ListState s;
  painted p{[this](ui::Context& c) { build(c); }};
};

void BM_SidebarThousandSessionsAgainstAVirtualList(benchmark::State& state) {
  sidebarScene side;
  listScene list;
  for (int i = 0; i < 8; i++) {
    side.p.frame();
    list.p.frame();
  }
  const uint64_t settled = bench::FrameHash(side.p.ours.Image);
  const ui::testing::window& w = side.p.win;
  const auto built = w.built, laidOut = w.laidOut + w.committed, painted = side.p.paintedFor, rendered = side.p.renderedFor;
  const auto listRendered = list.p.renderedFor;
  clk::duration tSide{}, tList{};
  double frames = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    side.p.frame();
    auto t1 = clk::now();
    list.p.frame();
    auto t2 = clk::now();
    tSide += t1 - t0;
    tList += t2 - t1;
    frames++;
  }
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["sidebar_ms"] = ms(tSide);
  state.counters["list_ms"] = ms(tList);
  // Where the sidebar's frame goes: the view build, layout with the commit, the paint into the
  // scene and the renderer.
  state.counters["side_build_ms"] = ms(w.built - built);
  state.counters["side_layout_ms"] = ms(w.laidOut + w.committed - laidOut);
  state.counters["side_paint_ms"] = ms(side.p.paintedFor - painted);
  state.counters["side_raster_ms"] = ms(side.p.renderedFor - rendered);
  // The list's renderer, drawing its own rows: what the sidebar's raster compares with.
  state.counters["list_raster_ms"] = ms(list.p.renderedFor - listRendered);
  state.counters["side_ops"] = static_cast<double>(side.p.sc.Ops.size());
  state.counters["list_ops"] = static_cast<double>(list.p.sc.Ops.size());
  std::fprintf(stderr, "sidebar frame hash: %016llx after 8 frames, %016llx at the end\n",
               static_cast<unsigned long long>(settled),
               static_cast<unsigned long long>(bench::FrameHash(side.p.ours.Image)));
  state.counters["groups"] = static_cast<double>(side.a->groups().size());
  bench::ReportRatio(state, ms(tSide), ms(tList), 1.5);
}
BENCHMARK(BM_SidebarThousandSessionsAgainstAVirtualList)->Unit(benchmark::kMillisecond);

// A name of 50,000 characters, families of five code points among words; n makes it new, so
// that no cut of an earlier one is found.
std::string longName(int n) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  std::string name = "long " + std::to_string(n) + " ";
  while (base::utf8::RuneCount(name) < 50000) name += family + " words of a long name ";
  return name;
}

void BM_SidebarFiftyThousandCharacterNameAgainstAShortName(benchmark::State& state) {
  sidebarScene side;
  for (int i = 0; i < 8; i++) side.p.frame();
  clk::duration tLong{}, tShort{};
  double frames = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string name = longName(n);
    state.ResumeTiming();
    auto t0 = clk::now();
    side.rename(name);
    side.p.frame();
    auto t1 = clk::now();
    side.rename("short " + std::to_string(n));
    side.p.frame();
    auto t2 = clk::now();
    tLong += t1 - t0;
    tShort += t2 - t1;
    frames++;
    n++;
  }
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["long_name_ms"] = ms(tLong);
  state.counters["short_name_ms"] = ms(tShort);
  bench::ReportRatio(state, ms(tLong), ms(tShort), 2);
}
BENCHMARK(BM_SidebarFiftyThousandCharacterNameAgainstAShortName)->Unit(benchmark::kMillisecond);

}  // namespace
