// The markdown view's memory on element-heavy text of about 4 MB each (links, table columns,
// emphasis marks, brackets), shown in a headless window with the system's text engine: the
// peak resident growth of the first frames and what stays while shown, in bytes per input
// byte, and what stays once the view is gone. The ratio is the peak over the input's size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/markdown/view.h"
#include "vexa/ui/richtext.h"
#include "vexa/ui/textlink.h"

namespace {

namespace mdv = vexa::ui::markdown;

constexpr size_t inputBytes = 4000000;

std::string repeat(std::string_view unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() + unit.size() <= bytes) s += unit;
  return s;
}

int64_t resident() {
  malloc_trim(0);
  return base::testutil::StatusBytes("VmRSS");
}

void run(benchmark::State& state, const std::string& src) {
  vexa::ui::installSystemText();
  double peak = 0, held = 0, left = 0;
  for (auto _ : state) {
    const int64_t before = resident();
    base::testutil::ResetPeakResident();
    {
      mdv::Options o;
      auto win = std::make_unique<vexa::ui::testing::window>(
          [&](vexa::ui::Context& c) { vexa::ui::Scroll(c).Fill().Children([&] { mdv::build(c, src, &o, false); }); }, 900,
          700);
      vexa::ui::useRichText(win->rt);
      win->frame();
      win->frame();
      peak = static_cast<double>(base::testutil::StatusBytes("VmHWM") - before);
      held = static_cast<double>(resident() - before);
    }
    left = static_cast<double>(resident() - before);
  }
  const double n = static_cast<double>(src.size());
  state.counters["input_mb"] = n / (1 << 20);
  state.counters["peak_bytes_per_byte"] = peak / n;
  state.counters["held_bytes_per_byte"] = held / n;
  state.counters["left_after_mb"] = left / (1 << 20);
  // At most 120 bytes per byte at the peak: a 4 MB file within 480 MB.
  bench::ReportRatio(state, peak, n, 120);
}

void BM_Links(benchmark::State& state) { run(state, repeat("[a](b) ", inputBytes)); }
BENCHMARK(BM_Links)->Unit(benchmark::kMillisecond)->Iterations(1);

// A header row of a million columns.
void BM_Columns(benchmark::State& state) {
  run(state, "|" + repeat("a|", inputBytes / 2) + "\n|" + repeat("-|", inputBytes / 2) + "\n");
}
BENCHMARK(BM_Columns)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Emphasis(benchmark::State& state) { run(state, repeat("*a **b ", inputBytes)); }
BENCHMARK(BM_Emphasis)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Brackets(benchmark::State& state) { run(state, std::string(inputBytes, '[')); }
BENCHMARK(BM_Brackets)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
