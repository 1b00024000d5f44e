// A virtual list of 1,000,000 rows with estimated heights, scrolled by wheel glides and thumb
// drags, against the same list with 100 rows in the same run: frame time and rows built per
// pass of each, and the ratio of the frame times (no work should grow with the row count).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"
#include "vexa/ui/state.h"
#include "bench/report.h"

namespace {

using namespace vexa::ui;
using namespace std::chrono_literals;
using testing::Flex;

struct listView {
  ListState s;
  int n;
  uint64_t step = 0;
  double built = 0, passes = 0;
  int farthest = 0;  // the deepest first visible row reached
  testing::window win{[this](Context& ctx) { build(ctx); }, 400, 600};

  explicit listView(int rows) : n(rows) {}
  void build(Context& ctx) {
    Context c = ctx;
    // Heights vary by row, so unmeasured rows are only estimates.
    List(ctx, &s, n, [c](int i) mutable { Flex(c).Height(16 + static_cast<float>(i % 5) * 4); }).Size(400, 600);
  }
  state* listState() { return win.rt.stateOf(s.frame.listID); }
  // A wheel notch that glides (up or down in turns), and every 16th step a thumb drag: an
  // outside jump of the offset to a place spread over the whole content.
  void frame() {
    step++;
    if (step % 16 == 0) {
      if (state* st = listState()) {
        double max = st->contentH - st->h;
        double to = max * static_cast<double>((step * 7919) % 1000) / 1000.0;
        win.rt.scrollBy(st, 0, static_cast<float>(to - st->scrollY));
      }
    } else if (step % 4 == 1) {
      win.wheel(200, 300, 0, (step / 4) % 2 ? -3 : 3);
    }
    win.clock.Advance(16ms);
    win.frame();
    built += static_cast<double>(s.frame.rows.size());
    passes++;
    farthest = std::max(farthest, s.first);
  }
};

void BM_MillionRowsAgainstAHundred(benchmark::State& state) {
  listView big(1'000'000), small(100);
  for (int i = 0; i < 64; i++) {
    big.frame();
    small.frame();
  }
  big.built = big.passes = small.built = small.passes = 0;
  std::chrono::nanoseconds tBig{}, tSmall{};
  double frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    big.frame();
    auto t1 = std::chrono::steady_clock::now();
    small.frame();
    auto t2 = std::chrono::steady_clock::now();
    tBig += t1 - t0;
    tSmall += t2 - t1;
    frames++;
  }
  auto ms = [&](std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["million_ms"] = ms(tBig);
  state.counters["hundred_ms"] = ms(tSmall);
  bench::ReportRatio(state, ms(tBig), ms(tSmall));
  state.counters["million_rows/pass"] = big.built / big.passes;
  state.counters["hundred_rows/pass"] = small.built / small.passes;
  state.counters["million_deepest_row"] = big.farthest;
  state.counters["hundred_deepest_row"] = small.farthest;
}
BENCHMARK(BM_MillionRowsAgainstAHundred)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
