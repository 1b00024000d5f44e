// Layout of a 1,000-cell grid (columns fixed, auto by content, and two fractions; every tenth
// row holding a nested grid) next to the same cells as rows of a flex layout, one leaf changing
// every frame so that the outer container lays out again. Reports the layout time of both, their
// ratio and the allocations of a frame (counted by a counting allocator), which must be 0 once
// the grid scratch has grown.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "vexa/ui/harness_test.h"
#include "bench/report.h"

namespace {

using namespace vexa::ui;
using testing::Flex;
using testing::Text;

constexpr int rows = 250;

struct cells {
  bool grid;
  float changed = 10;
  std::vector<std::string> words;
  testing::window win{[this](Context& ctx) { build(ctx); }, 1600, 1200};

  explicit cells(bool g) : grid(g) {
    for (int i = 0; i < rows; i++) words.push_back("label " + std::to_string(i));
  }
  struct cursor {
    cells* t;
    Context* ctx;
    int r = 0;
  };
  static void cell(cursor& k, int c) {
    Context& ctx = *k.ctx;
    if (c == 1) {
      Text(ctx, k.t->words[static_cast<size_t>(k.r)]);
    } else if (c == 2 && k.r % 10 == 0) {
      Element g = Flex(ctx).Height(12);
      if (k.t->grid) g.Grid().ColumnTracks({Track{0, 0}, Track{2, 1}});
      else g.Row();
      g.Children([&k] {
        Text(*k.ctx, "nested");
        Flex(*k.ctx).Height(4).Grow(1);
      });
    } else {
      float w = k.r == rows / 2 && c == 0 ? k.t->changed : 10;
      Element e = Flex(ctx).Height(12);
      if (!k.t->grid || c == 0) e.Width(w);
      if (!k.t->grid && c >= 2) e.Grow(static_cast<float>(c - 1));
    }
  }
  void build(Context& ctx) {
    cursor k{this, &ctx};
    if (grid) {
      Flex(ctx).Grid().ColumnTracks({Track{1, 60}, Track{0, 0}, Track{2, 1}, Track{2, 2}}).Gap(2).Children([&k] {
        for (k.r = 0; k.r < rows; k.r++) {
          for (int c = 0; c < 4; c++) cell(k, c);
        }
      });
      return;
    }
    Flex(ctx).Gap(2).Children([&k] {
      for (k.r = 0; k.r < rows; k.r++) {
        Flex(*k.ctx).Row().Gap(2).Children([&k] {
          for (int c = 0; c < 4; c++) cell(k, c);
        });
      }
    });
  }
  // One frame with the changed leaf flipped: its layout time and allocations.
  std::pair<double, uint64_t> frame() {
    changed = changed == 10 ? 11 : 10;
    auto before = win.laidOut;
    uint64_t a = bench::allocations();
    win.frame();
    return {std::chrono::duration<double, std::milli>(win.laidOut - before).count(), bench::allocations() - a};
  }
};

void BM_GridNextToFlex(benchmark::State& state) {
  cells g(true), f(false);
  for (int i = 0; i < 3; i++) {
    g.frame();
    f.frame();
  }
  double gridMs = 0, flexMs = 0, frames = 0;
  uint64_t gridAllocs = 0, flexAllocs = 0;
  for (auto _ : state) {
    auto [gm, ga] = g.frame();
    auto [fm, fa] = f.frame();
    gridMs += gm;
    flexMs += fm;
    gridAllocs += ga;
    flexAllocs += fa;
    frames++;
  }
  state.counters["grid_layout_ms"] = gridMs / frames;
  state.counters["flex_layout_ms"] = flexMs / frames;
  bench::ReportRatio(state, gridMs, flexMs);
  state.counters["grid_allocs/frame"] = static_cast<double>(gridAllocs) / frames;
  state.counters["flex_allocs/frame"] = static_cast<double>(flexAllocs) / frames;
  state.counters["cells"] = rows * 4;
}
BENCHMARK(BM_GridNextToFlex)->Unit(benchmark::kMillisecond);

}  // namespace
