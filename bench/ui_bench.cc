// The UI engine on a 10,000-element tree: one build pass, a full frame (build, layout and
// commit in the headless window), pointer moves routed through hit testing and hover,
// and a key routed to its shortcut along the focus chain. Each reports the allocations of a steady iteration, counted
// by a counting allocator; the goal is zero.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/alloc_count.h"
#include "vexa/ui/harness_test.h"

namespace {

using namespace vexa::ui;
using testing::Box;

constexpr int rows = 100, cells = 99;  // with the rows: 10,000 elements under the root
constexpr float cell = 8;

// Rows of cells; every cell asks whether it is hovered or clicked, every tenth is focusable
// and every row registers a shortcut.
struct tree {
  int hovered = 0, clicked = 0, fired = 0;
  testing::window win{[this](Context& ctx) { build(ctx); }, cells * cell, rows * cell};

  void build(Context& ctx) {
    for (int r = 0; r < rows; r++) {
      Element row = Box(ctx).Top(r * cell).Size(cells * cell, cell).Row();
      row.Children([&] {
        for (int c = 0; c < cells; c++) {
          Element e = Box(ctx).Left(c * cell).Size(cell, cell);
          if (c % 10 == 0) e.Focusable();
          hovered += e.Hovered();
          clicked += e.Clicked();
        }
      });
      fired += row.Shortcut(ModCmd, KeyDigit(r % 10));
    }
    fired += ctx.Shortcut(ModCmd, KeyLetter('k'));
  }
};

// Frames and moves until every reused list has grown to its size.
void warm(tree& t) {
  for (int i = 0; i < 3; i++) t.win.frame();
  for (float x = 1; x < cells * cell; x += cell * 7) t.win.move(x, x * 0.6f);
  t.win.frame();
}

void report(benchmark::State& state, uint64_t before) {
  state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(bench::allocations() - before),
                                                     benchmark::Counter::kAvgIterations);
  state.counters["elements"] = rows * (cells + 1);
}

void BM_BuildPass(benchmark::State& state) {
  tree t;
  warm(t);
  engine& rt = t.win.rt;
  uint64_t before = bench::allocations();
  for (auto _ : state) {
    rt.inFrame = true;
    rt.frame++;
    rt.pass = 0;
    rt.nextRegs.clear();
    rt.c.reset(rt.now(), t.win.w, t.win.h);
    rt.view(rt.publicCtx);
    rt.runNoticeActions();
    rt.applyFocusRequests();
    rt.runActions();
    rt.endPass();
    rt.c.finish(false);
    rt.inFrame = false;
  }
  report(state, before);
}
BENCHMARK(BM_BuildPass)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
  tree t;
  warm(t);
  uint64_t before = bench::allocations();
  uint64_t computed = 0;
  for (auto _ : state) {
    t.win.frame();
    computed += t.win.rt.computed;
  }
  report(state, before);
  state.counters["computed/iter"] = benchmark::Counter(static_cast<double>(computed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_PointerMove(benchmark::State& state) {
  tree t;
  warm(t);
  t.win.move(1, 1);
  float x = 1;
  uint64_t before = bench::allocations();
  for (auto _ : state) {
    // Across cells and rows, so hover changes on every move.
    x = x + cell * 7 > cells * cell ? 1 : x + cell * 7;
    t.win.move(x, x * 0.6f);
  }
  report(state, before);
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

void BM_KeyRouting(benchmark::State& state) {
  tree t;
  warm(t);
  engine& rt = t.win.rt;
  size_t at = rt.focusOrder.size() / 2;
  rt.focused = rt.focusOrder[at];
  Key key = KeyDigit(static_cast<int>(at / 10) % 10);  // the digit the focused cell's row registered
  t.win.frame();
  for (int i = 0; i < 3; i++) {
    t.win.key(key, ModCmd);
    rt.routeKeys();
    rt.keyActs = false;  // as a frame does once the keys are routed
    rt.delivered.clear();
  }
  uint64_t before = bench::allocations();
  for (auto _ : state) {
    // A key down, then the routing at the next frame's start along the focus chain.
    t.win.key(key, ModCmd);
    rt.routeKeys();
    rt.keyActs = false;
    if (rt.delivered.size() != 1) state.SkipWithError("the key found no target");
    rt.delivered.clear();  // as the row's claim does
  }
  report(state, before);
}
BENCHMARK(BM_KeyRouting)->Unit(benchmark::kMicrosecond);

}  // namespace
