// The settings window opened on the Terminal page to its first frame: the window's view of
// 820 by 620 built, laid out, painted by the toolkit's painter and drawn whole by the CPU
// renderer, its live preview terminal made and fed the sample in that frame; against a bare
// window of the same size showing one terminal view, made with the same options and fed the
// same sample, to its first frame. Both in the same run, a new window and terminal each time;
// the platform's own window, the same on both sides, is left out. Goal: at most 1.5 times.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/testutil/testutil.h"
#include "bench/framehash.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/settings/settings.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

namespace ui = vexa::ui;
namespace vt = vexa::terminal;
using clk = std::chrono::steady_clock;

constexpr float width = 820, height = 620;

// Where a first frame's time went.
struct frameCost {
  clk::duration total{}, build{}, paint{}, render{};
  void operator+=(const frameCost& o) {
    total += o.total;
    build += o.build;
    paint += o.paint;
    render += o.render;
  }
};

// A first frame of view on a new headless window: build, layout, paint and render.
frameCost firstFrame(const ui::testing::window::View& view, vexa::raster::Renderer& r) {
  frameCost cost;
  auto t0 = clk::now();
  ui::testing::window win(view, width, height);
  vexa::scene::Scene sc;
  ui::installPainter(win.rt);
  ui::paintOf(win.rt).text = &ui::sharedTextRaster();
  win.paint = [&] {
    auto p0 = clk::now();
    ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
    auto p1 = clk::now();
    r.Invalidate();
    r.Render(sc);
    cost.paint = p1 - p0;
    cost.render = clk::now() - p1;
  };
  win.frame();
  cost.total = clk::now() - t0;
  cost.build = win.built + win.laidOut + win.committed;
  return cost;
}

void BM_SettingsTerminalPageFirstFrame(benchmark::State& state) {
  base::testutil::TempDir tmp("dravo-settings-bench");
  base::testutil::ScopedEnv env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME", "VEXA_GHOSTTY_VT"});
  env.Set("DRAVO_HOME", tmp.path() + "/data");
  env.Set("DRAVO_CONFIG", tmp.path() + "/config");
  env.Set("HOME", tmp.path() + "/home");
  env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
  env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB);
  auto a = std::make_shared<dravo::app::App>(dravo::app::appDeps{});
  a->init();
  dravo::app::settingsState& st = a->ss();

  // The bare side: one terminal view filling the window, its terminal made in the frame as
  // the preview's is.
  const dravo::app::looksPtr lk = dravo::app::currentLooksOf(*a);
  std::shared_ptr<vt::Terminal> bare;
  auto bareView = [&](ui::Context& c) {
    if (!bare) {
      vt::Options o;
      o.Conn = std::make_shared<dravo::app::idleConn>();
      o.Font = a->termFont();
      o.Theme = lk->light->term;
      o.DarkTheme = lk->dark->term;
      o.NoBlink = true;
      o.Padding = {16, 10};
      o.PaddingColor = vt::PaddingColorAll;
      if (auto made = vt::Terminal::New(o)) {
        bare = *made;
        bare->Feed(dravo::app::previewSample());
      }
    }
    if (bare) vt::View(c, bare).Fill();
  };
  auto oursView = [&](ui::Context& c) { dravo::app::settingsView(*a, c); };

  vexa::raster::Renderer r;
  // The app has drawn a window before it opens its settings: its message catalog, fonts and
  // text engine are loaded. One untimed opening of each side loads them here, so that the
  // first measured frame is not the process's start.
  st.page = "terminal";
  (void)firstFrame(oursView, r);
  (void)firstFrame(bareView, r);
  frameCost ours, peer;
  double runs = 0;
  uint64_t firstHash = 0, lastHash = 0, bareHash = 0;
  for (auto _ : state) {
    // As a new opening leaves it: the page to show, no preview yet.
    st.page = "terminal";
    st.query.clear();
    st.rows = dravo::app::shownRows{};
    if (st.preview) (void)std::exchange(st.preview, nullptr)->Close();
    if (bare) (void)std::exchange(bare, nullptr)->Close();
    ours += firstFrame(oursView, r);
    lastHash = bench::FrameHash(r.Image);
    if (runs == 0) firstHash = lastHash;
    peer += firstFrame(bareView, r);
    bareHash = bench::FrameHash(r.Image);
    if (!st.preview || !bare) return state.SkipWithError("a terminal could not be made");
    runs++;
  }
  if (st.preview) (void)st.preview->Close();
  if (bare) (void)bare->Close();
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / runs; };
  state.counters["settings_ms"] = ms(ours.total);
  state.counters["settings_build_ms"] = ms(ours.build);
  state.counters["settings_paint_ms"] = ms(ours.paint);
  state.counters["settings_render_ms"] = ms(ours.render);
  state.counters["rows_built"] = st.rows.built;
  state.counters["rows_boxed"] = st.rows.boxed;
  state.counters["bare_ms"] = ms(peer.total);
  state.counters["bare_build_ms"] = ms(peer.build);
  state.counters["bare_paint_ms"] = ms(peer.paint);
  state.counters["bare_render_ms"] = ms(peer.render);
  std::fprintf(stderr, "settings frame hash: %016llx first, %016llx last; bare %016llx\n",
               static_cast<unsigned long long>(firstHash), static_cast<unsigned long long>(lastHash),
               static_cast<unsigned long long>(bareHash));
  bench::ReportRatio(state, ms(ours.total), ms(peer.total), 1.5);
}
BENCHMARK(BM_SettingsTerminalPageFirstFrame)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
