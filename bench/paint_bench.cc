// Painting and drawing a 10,000-element tree: 100 rows of four cells, each cell a row of five
// texts and nineteen bordered boxes (every fourth with a shadow), 2,000 texts in all, painted
// into the scene and drawn by the CPU renderer. The first frame (a new window and renderer)
// against a steady one, and a frame in which one text changed, with the share of ops that
// differ from the previous frame's and the share of pixels the renderer redrew. Also the tree
// under one cached layer, redrawn unchanged (the layer's canvas is not rendered again) against
// a frame that changes one text in it, and a spinner's partial repaint against painting the
// whole tree for it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/report.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace vexa::ui;
using clk = std::chrono::steady_clock;
using testing::Flex;
using testing::Text;

constexpr int rows = 100, columns = 4, texts = 5, boxes = 19;
constexpr int elements = 1 + rows * (1 + columns * (1 + texts + boxes));
constexpr float width = 1600, height = 1200;

struct tree {
  std::vector<std::string> words;
  bool changed = false;
  bool cached = false;   // the rows under one cached layer
  bool spinner = false;  // an animated draw callback beside the rows
  int turns = 0;
  testing::fakeText text;
  vexa::scene::Scene scene;
  vexa::raster::Renderer renderer;
  double paintSeconds = 0, renderSeconds = 0, damaged = 0;
  uint64_t paintAllocations = 0;
  testing::window win{[this](Context& ctx) { build(ctx); }, width, height};

  tree() {
    for (int i = 0; i < rows * columns * texts; i++) words.push_back("t" + std::to_string(i % 1000));
    installPainter(win.rt);
    paintOf(win.rt).text = &text;
    win.paint = [this] {
      uint64_t a0 = bench::allocations();
      auto t0 = clk::now();
      paintFrame(win.rt, scene, win.rt.c.root, width, height, 1);
      auto t1 = clk::now();
      paintAllocations = bench::allocations() - a0;
      auto damage = renderer.Render(scene);
      auto t2 = clk::now();
      paintSeconds += std::chrono::duration<double>(t1 - t0).count();
      renderSeconds += std::chrono::duration<double>(t2 - t1).count();
      double area = 0;
      for (const auto& r : damage) area += static_cast<double>(r.Area());
      damaged = area / (static_cast<double>(scene.Width) * scene.Height);
    };
  }
  struct cursor {
    tree* t;
    Context* ctx;
    int r = 0, c = 0, w = 0;
  };
  void build(Context& ctx) {
    ctx.Root().Background(Color{250, 250, 250, 255});
    if (spinner) {
      Flex(ctx).Size(12, 12).Draw([this](Painter& p, Rect box) {
        p.Fill(box, Color{static_cast<uint8_t>(turns++), 0, 0, 255}, 6);
        p.AnimationFrame();
      });
    }
    if (cached) {
      Flex(ctx).Column().Cache().Children([&] { buildRows(ctx); });
    } else {
      buildRows(ctx);
    }
  }
  void buildRows(Context& ctx) {
    cursor k{this, &ctx};
    for (k.r = 0; k.r < rows; k.r++) {
      Flex(ctx).Row().Height(12).Children([&k] {
        for (k.c = 0; k.c < columns; k.c++) {
          Flex(*k.ctx).Row().Width(400).Gap(1).Children([&k] {
            for (int i = 0; i < texts; i++) {
              bool edit = k.t->changed && k.r == 50 && k.c == 2 && i == 3;
              Text(*k.ctx, edit ? "edited" : k.t->words[static_cast<size_t>(k.w)]).FontSize(8).TextColor(Color{20, 20, 20, 255});
              k.w++;
            }
            for (int b = 0; b < boxes; b++) {
              Element box = Flex(*k.ctx).Size(10, 8).Background(Color{200, 220, 255, 255}).Border(1, Color{40, 60, 120, 255}).Radius(2);
              if (b % 4 == 0) box.Shadow(0, 1, 2, 0, Color{0, 0, 0, 60});
            }
          });
        }
      });
    }
  }
  void frame() {
    paintSeconds = renderSeconds = 0;
    win.frame();
  }
};

void report(benchmark::State& state, double paint, double render, int frames) {
  state.counters["elements"] = elements;
  state.counters["paint_ms"] = paint * 1000 / frames;
  state.counters["render_ms"] = render * 1000 / frames;
}

// Ops of b that are not the same op at the same place from either end of a.
double changedOps(const vexa::scene::Scene& a, const vexa::scene::Scene& b) {
  auto same = [&](const vexa::scene::Op& x, const vexa::scene::Op& y) {
    if (x.Kind != y.Kind || !(x.Rect == y.Rect) || x.Color != y.Color || x.Border != y.Border) return false;
    if (x.Kind != vexa::scene::OpGlyphs) return true;
    if (x.End - x.Start != y.End - y.Start) return false;
    for (int32_t i = 0; i < x.End - x.Start; i++) {
      if (!(a.Glyphs[static_cast<size_t>(x.Start + i)] == b.Glyphs[static_cast<size_t>(y.Start + i)])) return false;
    }
    return true;
  };
  size_t n = std::min(a.Ops.size(), b.Ops.size()), head = 0, tail = 0;
  while (head < n && same(a.Ops[head], b.Ops[head])) head++;
  while (tail < n - head && same(a.Ops[a.Ops.size() - 1 - tail], b.Ops[b.Ops.size() - 1 - tail])) tail++;
  return static_cast<double>(b.Ops.size() - head - tail) / static_cast<double>(b.Ops.size());
}

void BM_FirstFrame(benchmark::State& state) {
  double paint = 0, render = 0;
  int frames = 0;
  size_t ops = 0;
  for (auto _ : state) {
    auto t = std::make_unique<tree>();
    t->frame();
    paint += t->paintSeconds;
    render += t->renderSeconds;
    ops = t->scene.Ops.size();
    frames++;
  }
  report(state, paint, render, frames);
  state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

void BM_SteadyFrame(benchmark::State& state) {
  tree t;
  t.frame();
  t.frame();
  double paint = 0, render = 0, damaged = 0;
  int frames = 0;
  for (auto _ : state) {
    t.frame();
    paint += t.paintSeconds;
    render += t.renderSeconds;
    damaged += t.damaged;
    frames++;
  }
  report(state, paint, render, frames);
  state.counters["ops"] = static_cast<double>(t.scene.Ops.size());
  state.counters["culled"] = static_cast<double>(paintOf(t.win.rt).culled) / (frames + 2);
  state.counters["pixels_redrawn"] = damaged / frames;
  state.counters["paint_allocs"] = static_cast<double>(t.paintAllocations);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond);

void BM_OneChangedText(benchmark::State& state) {
  tree t;
  t.frame();
  vexa::scene::Scene before;
  double paint = 0, render = 0, damaged = 0, reemitted = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before.Ops = t.scene.Ops;
    before.Glyphs = t.scene.Glyphs;
    t.changed = !t.changed;
    state.ResumeTiming();
    t.frame();
    state.PauseTiming();
    reemitted += changedOps(before, t.scene);
    state.ResumeTiming();
    paint += t.paintSeconds;
    render += t.renderSeconds;
    damaged += t.damaged;
    frames++;
  }
  report(state, paint, render, frames);
  state.counters["ops_changed"] = reemitted / frames;
  state.counters["pixels_redrawn"] = damaged / frames;
  state.counters["paint_allocs"] = static_cast<double>(t.paintAllocations);
}
BENCHMARK(BM_OneChangedText)->Unit(benchmark::kMillisecond);

// The same frames, paint and render timed together: a cached layer whose subtree did not
// change (one scene diff, no canvas render) against one in which a text changed.
void BM_CachedLayer(benchmark::State& state) {
  tree t;
  t.cached = true;
  t.frame();
  t.frame();
  double hit = 0, miss = 0;
  int frames = 0;
  for (auto _ : state) {
    t.frame();
    hit += t.paintSeconds + t.renderSeconds;
    t.changed = !t.changed;
    t.frame();
    miss += t.paintSeconds + t.renderSeconds;
    t.changed = !t.changed;
    t.frame();
    frames++;
  }
  state.counters["unchanged_ms"] = hit * 1000 / frames;
  state.counters["changed_ms"] = miss * 1000 / frames;
  bench::ReportRatio(state, hit, miss);
}
BENCHMARK(BM_CachedLayer)->Unit(benchmark::kMillisecond);

// A spinner beside the tree: its repaint frame runs only its callback and splices one op,
// against painting everything again; the renderer draws both.
void BM_PartialRepaint(benchmark::State& state) {
  tree t;
  t.spinner = true;
  t.frame();
  double part = 0, full = 0;
  int frames = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    t.win.rt.untracked = false;
    if (!repaintParts(t.win.rt)) state.SkipWithError("the partial repaint was refused");
    t.renderer.Render(t.scene);
    auto t1 = clk::now();
    t.frame();
    part += std::chrono::duration<double>(t1 - t0).count();
    full += t.paintSeconds + t.renderSeconds;
    frames++;
  }
  state.counters["partial_ms"] = part * 1000 / frames;
  state.counters["full_ms"] = full * 1000 / frames;
  bench::ReportRatio(state, part, full);
}
BENCHMARK(BM_PartialRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
