// One frame of the app's main window at 1280 by 800 in the middle of the sidebar's slide, with
// two toasts showing and the whole window redrawn: the frame's build, layout, paint and the
// CPU renderer's drawing, against the same renderer drawing the same recorded scene alone, in
// the same run. The sidebar is the app's own, with no sessions yet, and the centre the card
// stack's empty state; glyphs are the toolkit's test glyphs (solid boxes in real atlases), as
// in the paint benchmark.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
using clk = std::chrono::steady_clock;

constexpr float width = 1280, height = 800;

struct frameScene {
  frameScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    a = std::make_shared<dravo::app::App>(dravo::app::appDeps{});
    a->init();
    // The first state came: the empty state with its start cards.
    a->loaded = true;
    ui::installPainter(win.rt);
    // Glyphs as solid boxes in real atlases, as the toolkit's paint benchmark draws them.
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      auto t0 = clk::now();
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      auto t1 = clk::now();
      ours.Invalidate();
      ours.Render(sc);
      auto t2 = clk::now();
      painted = t1 - t0;
      rendered = t2 - t1;
    };
    a->pendingToast.add("Copied");
    win.frame();
    a->pendingToast.add("dravo could not open it: no application");
    win.frame();
    // The toasts settle into place; the clock then stands, so that they never run out.
    for (int i = 0; i < 30; i++) {
      win.clock.Advance(16ms);
      win.frame();
    }
  }
  // A frame in the middle of a slide of the sidebar out.
  void midSlide() {
    a->pr.SidebarHidden = true;
    a->sidebarSlide = {.from = 1, .cur = 1, .to = 0, .start = win.clock.Now() - 100ms, .set = true};
    win.frame();
  }

  base::testutil::TempDir tmp{"dravo-frame-bench"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<dravo::app::App> a;
  ui::testing::window win{[this](ui::Context& c) { a->view(c); }, width, height};
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
  clk::duration painted{}, rendered{};
};

void BM_FrameMidSlideWithToasts(benchmark::State& state) {
  frameScene f;
  f.midSlide();
  const float side = f.a->chrome.sideW;
  if (side <= 0 || side >= 268) state.SkipWithError("the frame is not mid-slide");
  vexa::raster::Renderer alone;
  clk::duration frame{}, peer{}, paint{}, render{};
  double frames = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    f.midSlide();
    auto t1 = clk::now();
    // The renderer alone on the scene this frame recorded, everything redrawn.
    alone.Invalidate();
    alone.Render(f.sc);
    auto t2 = clk::now();
    frame += t1 - t0;
    peer += t2 - t1;
    paint += f.painted;
    render += f.rendered;
    frames++;
  }
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["frame_ms"] = ms(frame);
  state.counters["build_layout_ms"] = ms(frame - paint - render);
  state.counters["paint_ms"] = ms(paint);
  state.counters["render_ms"] = ms(render);
  state.counters["renderer_alone_ms"] = ms(peer);
  state.counters["sidebar_w"] = f.a->chrome.sideW;
  state.counters["ops"] = static_cast<double>(f.sc.Ops.size());
  int text = 0;
  for (const auto& op : f.sc.Ops) text += op.Kind == vexa::scene::OpGlyphs || op.Kind == vexa::scene::OpImage ? 1 : 0;
  state.counters["text_ops"] = text;
  bench::ReportRatio(state, ms(frame), ms(peer), 1.5);
}
BENCHMARK(BM_FrameMidSlideWithToasts)->Unit(benchmark::kMillisecond);

}  // namespace
