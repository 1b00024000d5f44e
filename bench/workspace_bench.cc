// The pane area's workspace motions and header plans on the app's headless window at 1280 by
// 800, painted by the toolkit's painter and drawn whole by the CPU renderer:
//
// - One frame of the slide from workspace 1 (eight panes) to workspace 2 (eight panes, from
//   the copy kept when it was left), every card moving and the whole window redrawn, against
//   a frame of the same sixteen cards at the same place standing still, also redrawn whole.
//   Goal: at most 1.3 times as long.
// - The header plans of sixteen panes with the measured widths cached, against the same plans
//   with the cache emptied before each round.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/design.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace proto = dravo::proto;
using clk = std::chrono::steady_clock;

constexpr float width = 1280, height = 800;

proto::Pane pane(const std::string& id, int ws, int k) {
  proto::Pane p;
  p.ID = id;
  p.Title = "build " + std::to_string(k);
  p.Dir = "/home/u/code/project-" + std::to_string(k);
  p.Process = k % 2 ? "npm" : "cargo";
  p.Status = k % 3 ? "running" : "idle";
  p.Progress = -1;
  p.Workspace = ws;
  proto::GitInfo g;
  g.Branch = "feature/slide-" + std::to_string(k);
  g.Files = k;
  p.Git = g;
  return p;
}

// Eight panes in four columns of two.
proto::LayoutPtr grid(const std::vector<std::string>& ids) {
  proto::LayoutPtr t = std::make_shared<proto::Layout>();
  t->Pane = ids[0];
  for (size_t i = 1; i < 4; ++i) t = proto::Split(t, ids[i - 1], ids[i], "right", 0.5);
  for (size_t i = 0; i < 4; ++i) t = proto::Split(t, ids[i], ids[i + 4], "down", 0.5);
  return t;
}

proto::Session onWorkspace(int ws) {
  proto::Session s;
  s.ID = "s1";
  s.Name = "work";
  s.Workspace = ws;
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    const std::string id = "w" + std::to_string(ws) + "-" + std::to_string(i);
    s.Panes.push_back(pane(id, ws, i + 8 * (ws - 1)));
    ids.push_back(id);
  }
  const int other = ws == 1 ? 2 : 1;
  for (int i = 0; i < 8; ++i) s.Others.push_back(pane("w" + std::to_string(other) + "-" + std::to_string(i), other, i));
  s.Layout = grid(ids);
  s.Focus = ids[0];
  for (int n : {1, 2}) {
    proto::Workspace w;
    w.N = n;
    w.Panes = 8;
    s.Workspaces.push_back(w);
  }
  return s;
}

struct scene {
  scene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    dravo::app::appDeps d;
    d.clock = &win.clock;
    a = std::make_shared<dravo::app::App>(std::move(d));
    a->init();
    a->loaded = true;
    a->pr.SidebarHidden = true;
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      ours.Invalidate();
      ours.Render(sc);
    };
  }
  void frame(base::Duration after) {
    win.clock.Advance(after);
    win.frame();
  }

  base::testutil::TempDir tmp{"dravo-workspace-bench"};
  base::testutil::ScopedEnv env;
  ui::testing::window win{[this](ui::Context& c) {
                            if (view) view(c);
                          },
                          width, height};
  std::function<void(ui::Context&)> view;
  std::shared_ptr<dravo::app::App> a;
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
};

// Workspace 2 was left a moment ago; the session shows workspace 1 and slides back to 2.
struct slideScene : scene {
  slideScene() {
    view = [this](ui::Context& c) { a->view(c); };
    a->selected = "s1";
    a->st.Sessions = {onWorkspace(2)};
    for (int i = 0; i < 10; ++i) frame(16ms);
    a->leaveWorkspace(a->st.Sessions[0]);
    a->st.Sessions = {onWorkspace(1)};
    for (int i = 0; i < 20; ++i) frame(16ms);
  }
  // The cards drawn: live ones and frozen ones.
  int cards(ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    int k = 0;
    if (n->key.view().kind() == ui::ElementKey::kText) {
      const std::string_view t = n->key.view().text();
      k = t.starts_with("pane-") || t.starts_with("out-") ? 1 : 0;
    }
    for (ui::node* c = n->first; c; c = c->next) k += cards(c);
    return k;
  }
  // The slide to 2 at progress shown ago; whether it shows.
  bool slideAt(base::Duration ago) {
    a->slides.clear();
    a->slideNow(a->st.Sessions[0], 2);
    auto it = a->slides.find("s1");
    if (it == a->slides.end()) return false;
    it->second.shown = win.clock.Now() - ago;
    return true;
  }
};

void BM_WorkspaceSlideFrame(benchmark::State& state) {
  slideScene f;
  if (!f.slideAt(60ms)) return state.SkipWithError("no slide: no copy of workspace 2");
  f.frame(1ms);
  if (!f.a->slides.contains("s1")) return state.SkipWithError("the slide did not show");
  clk::duration moving{}, still{};
  double frames = 0;
  int step = 0;
  for (auto _ : state) {
    // Moving: each frame further into the slide, every card at a new place.
    f.slideAt(std::chrono::milliseconds(40 + step % 100));
    step++;
    auto t0 = clk::now();
    f.frame(1ms);
    auto t1 = clk::now();
    // Still: the same cards where the last frame put them, drawn again.
    f.a->slides["s1"].shown += 1ms;
    auto t2 = clk::now();
    f.frame(1ms);
    auto t3 = clk::now();
    moving += t1 - t0;
    still += t3 - t2;
    frames++;
  }
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["moving_ms"] = ms(moving);
  state.counters["still_ms"] = ms(still);
  state.counters["ops"] = static_cast<double>(f.sc.Ops.size());
  state.counters["cards"] = f.cards();
  bench::ReportRatio(state, ms(moving), ms(still), 1.3);
}
BENCHMARK(BM_WorkspaceSlideFrame)->Unit(benchmark::kMillisecond);

// Sixteen panes' header plans inside one frame, at 300 points a card.
void BM_PlanHeader16(benchmark::State& state) {
  scene f;
  std::vector<proto::Pane> panes;
  for (int i = 0; i < 16; ++i) {
    panes.push_back(pane("p" + std::to_string(i), 1, i));
    f.a->motion.width[panes.back().ID] = 300;
  }
  bool cold = false;
  clk::duration warmT{}, coldT{};
  double rounds[2] = {0, 0};
  float sum = 0;
  f.view = [&](ui::Context& c) {
    if (cold) dravo::app::measured().clear();
    auto t0 = clk::now();
    for (const auto& p : panes) {
      const auto plan = f.a->planHeader(c, p, p.Title, "~/code/" + p.Title, true, false, 16, true, false);
      sum += plan.titleW;
    }
    (cold ? coldT : warmT) += clk::now() - t0;
    rounds[cold ? 1 : 0]++;
  };
  f.frame(16ms);
  for (auto _ : state) {
    cold = false;
    f.frame(16ms);
    cold = true;
    f.frame(16ms);
  }
  benchmark::DoNotOptimize(sum);
  auto us = [](clk::duration d, double n) { return n > 0 ? std::chrono::duration<double, std::micro>(d).count() / n : 0; };
  state.counters["warm_us"] = us(warmT, rounds[0]);
  state.counters["cold_us"] = us(coldT, rounds[1]);
  bench::ReportRatio(state, us(warmT, rounds[0]), us(coldT, rounds[1]));
}
BENCHMARK(BM_PlanHeader16)->Unit(benchmark::kMicrosecond);

}  // namespace
