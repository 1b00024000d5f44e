// Build, layout and commit of a 10,000-element tree of nested rows and columns with 2,000
// texts: the first frame against a steady one, per phase, with the allocations of an
// iteration (counted by a counting allocator) and the boxes computed against those restored
// from the layout cache; then one changed leaf, and the boxes it makes the layout recompute.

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
#include "vexa/ui/harness_test.h"

namespace {

using namespace vexa::ui;
using testing::Flex;
using testing::Text;

constexpr int rows = 100, columns = 4, texts = 5, boxes = 19;
constexpr int elements = rows * (1 + columns * (1 + texts + boxes));

// Rows of columns; each column holds five texts and nineteen boxes, one of which may change.
struct tree {
  std::vector<std::string> words;
  float changed = 10;
  testing::window win{[this](Context& ctx) { build(ctx); }, 1600, 1200};

  tree() {
    for (int i = 0; i < rows * columns * texts; i++) words.push_back("text " + std::to_string(i));
  }
  // The children callbacks capture one reference, so that making them allocates nothing.
  struct cursor {
    tree* t;
    Context* ctx;
    int r = 0, c = 0, w = 0;
  };
  void build(Context& ctx) {
    cursor k{this, &ctx};
    for (k.r = 0; k.r < rows; k.r++) {
      Flex(ctx).Row().Gap(4).Padding(2).Children([&k] {
        for (k.c = 0; k.c < columns; k.c++) {
          Flex(*k.ctx).Grow(1).Gap(2).Children([&k] {
            for (int i = 0; i < texts; i++) Text(*k.ctx, k.t->words[static_cast<size_t>(k.w++)]);
            for (int b = 0; b < boxes; b++) {
              float width = k.r == 50 && k.c == 2 && b == 7 ? k.t->changed : 10;
              Flex(*k.ctx).Size(width, 3).AlignSelf(b % 2 ? Start : End);
            }
          });
        }
      });
    }
  }
};

void report(benchmark::State& state, tree& t, uint64_t allocs, uint64_t computed, uint64_t laid, double frames) {
  auto ms = [&](std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["build_ms"] = ms(t.win.built);
  state.counters["layout_ms"] = ms(t.win.laidOut);
  state.counters["commit_ms"] = ms(t.win.committed);
  state.counters["allocs/frame"] = static_cast<double>(allocs) / frames;
  state.counters["computed/frame"] = static_cast<double>(computed) / frames;
  state.counters["reused/frame"] = static_cast<double>(laid - computed) / frames;
  state.counters["elements"] = elements;
}

void BM_FirstFrame(benchmark::State& state) {
  uint64_t allocs = 0, computed = 0, laid = 0;
  std::chrono::nanoseconds built{}, laidOut{}, committed{};
  double frames = 0;
  std::unique_ptr<tree> last;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    auto t = std::make_unique<tree>();
    state.ResumeTiming();
    uint64_t before = bench::allocations(), seq = t->win.rt.laySeq;
    t->win.frame();
    allocs += bench::allocations() - before;
    computed += t->win.rt.computed;
    laid += t->win.rt.laySeq - seq;
    built += t->win.built;
    laidOut += t->win.laidOut;
    committed += t->win.committed;
    frames++;
    state.PauseTiming();
    last = std::move(t);
    state.ResumeTiming();
  }
  last->win.built = built;
  last->win.laidOut = laidOut;
  last->win.committed = committed;
  report(state, *last, allocs, computed, laid, frames);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

void BM_SteadyFrame(benchmark::State& state) {
  tree t;
  for (int i = 0; i < 3; i++) t.win.frame();
  t.win.built = t.win.laidOut = t.win.committed = {};
  uint64_t allocs = 0, computed = 0, laid = 0;
  double frames = 0;
  for (auto _ : state) {
    uint64_t before = bench::allocations(), seq = t.win.rt.laySeq;
    t.win.frame();
    allocs += bench::allocations() - before;
    computed += t.win.rt.computed;
    laid += t.win.rt.laySeq - seq;
    frames++;
  }
  report(state, t, allocs, computed, laid, frames);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond);

void BM_OneChangedLeaf(benchmark::State& state) {
  tree t;
  for (int i = 0; i < 3; i++) t.win.frame();
  t.win.built = t.win.laidOut = t.win.committed = {};
  uint64_t allocs = 0, computed = 0, laid = 0;
  double frames = 0;
  for (auto _ : state) {
    t.changed = t.changed == 10 ? 11 : 10;
    uint64_t before = bench::allocations(), seq = t.win.rt.laySeq;
    t.win.frame();
    allocs += bench::allocations() - before;
    computed += t.win.rt.computed;
    laid += t.win.rt.laySeq - seq;
    frames++;
  }
  report(state, t, allocs, computed, laid, frames);
}
BENCHMARK(BM_OneChangedLeaf)->Unit(benchmark::kMillisecond);

}  // namespace
