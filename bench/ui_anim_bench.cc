// A full frame (build, layout with transitions, commit) of a tree whose 200 items each declare a
// layout transition and animate five values, 1,000 channels in all, while everything is in
// flight, against the same tree at rest, in the same run: the ratio of the two and the
// allocations of a moving frame (counted by a counting allocator).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/alloc_count.h"
#include "vexa/ui/harness_test.h"
#include "bench/report.h"

namespace {

using namespace std::chrono_literals;
using namespace vexa::ui;
using testing::Flex;

constexpr int items = 200, values = 5, children = 4;
constexpr int flipEvery = 30;  // frames; shorter than every motion, so all stay in flight

struct tree {
  bool moves;
  int frames = 0;
  bool side = false;
  float sum = 0;
  ElementTransition move{.Duration = 1s};
  testing::window win{[this](Context& ctx) { build(ctx); }, 800, 1200};

  explicit tree(bool moving) : moves(moving) {}

  void build(Context& ctx) {
    float at = side ? 100 : 0;
    for (int i = 0; i < items; i++) {
      Element e = Flex(ctx).Key(i).Row().Size(200, 5).MarginStart(at + static_cast<float>(i % 7)).Transition(move);
      for (int k = 0; k < values; k++) sum += e.AnimateTo(k, at + static_cast<float>(k));
      e.Children([&] {
        for (int c = 0; c < children; c++) Flex(ctx).Size(10, 5);
      });
    }
  }
  void frame() {
    win.clock.Advance(16ms);
    if (moves && ++frames % flipEvery == 0) side = !side;
    win.frame();
  }
};

void BM_FrameInFlightAgainstAtRest(benchmark::State& state) {
  tree moving(true), resting(false);
  for (int i = 0; i < 2 * flipEvery; i++) {
    moving.frame();
    resting.frame();
  }
  if (!moving.win.rt.animating || resting.win.rt.animating) state.SkipWithError("the trees are not as meant");
  std::chrono::nanoseconds inFlight{}, atRest{};
  uint64_t allocs = 0;
  double frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    uint64_t before = bench::allocations();
    moving.frame();
    allocs += bench::allocations() - before;
    auto t1 = std::chrono::steady_clock::now();
    resting.frame();
    auto t2 = std::chrono::steady_clock::now();
    inFlight += t1 - t0;
    atRest += t2 - t1;
    frames++;
  }
  if (!moving.win.rt.animating) state.SkipWithError("the motion came to rest");
  auto ms = [&](std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["in_flight_ms"] = ms(inFlight);
  state.counters["at_rest_ms"] = ms(atRest);
  bench::ReportRatio(state, ms(inFlight), ms(atRest));
  state.counters["allocs/frame"] = static_cast<double>(allocs) / frames;
  state.counters["channels"] = items * values;
  state.counters["transitions"] = items;
  benchmark::DoNotOptimize(moving.sum + resting.sum);
}
BENCHMARK(BM_FrameInFlightAgainstAtRest)->Unit(benchmark::kMillisecond);

}  // namespace
