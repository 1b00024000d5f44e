// The markdown view's memory on element-heavy text of about 4 MB each (links, table columns
// and rows, emphasis marks, brackets, list items, paragraphs, headings, quotes, code lines),
// shown in a headless window with the system's text engine: the peak resident growth of the
// first frames, of going to the end and back to the top, and what stays while shown, in bytes
// per input byte, what stays once the view is gone, and the time of the first frames and of
// the way to the end. The ratio is the peak over the input's size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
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

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void run(benchmark::State& state, const std::string& src) {
  vexa::ui::installSystemText();
  double peak = 0, held = 0, left = 0, first = 0, end = 0;
  for (auto _ : state) {
    const int64_t before = resident();
    base::testutil::ResetPeakResident();
    {
      mdv::Options o;
      vexa::ui::ScrollState scroll;
      auto win = std::make_unique<vexa::ui::testing::window>(
          [&](vexa::ui::Context& c) {
            vexa::ui::Scroll(c).Fill().TrackScroll(&scroll).Children([&] { mdv::build(c, src, &o, false); });
          },
          900, 700);
      vexa::ui::useRichText(win->rt);
      const auto t0 = std::chrono::steady_clock::now();
      win->frame();
      win->frame();
      first = seconds(std::chrono::steady_clock::now() - t0);
      // End, then Home: the view lays out what the last frame's layout showed, so each takes
      // a few frames to settle on what is in sight.
      const auto t1 = std::chrono::steady_clock::now();
      for (int k = 0; k < 4; k++) {
        scroll.Y = scroll.MaxY;
        win->frame();
      }
      end = seconds(std::chrono::steady_clock::now() - t1);
      for (int k = 0; k < 3; k++) {
        scroll.Y = 0;
        win->frame();
      }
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
  state.counters["first_s"] = first;
  state.counters["end_s"] = end;
  // At most 120 bytes per byte at the peak: a 4 MB file within 480 MB.
  bench::ReportRatio(state, peak, n, 120);
}

// A table of some columns, then rows up to the input's size.
std::string table(size_t columns, std::string_view row) {
  std::string head = "|" + repeat("a|", 2 * columns) + "\n|" + repeat("-|", 2 * columns) + "\n";
  return row.empty() ? head : head + repeat(row, inputBytes - std::min(head.size(), inputBytes));
}

struct shape {
  const char* name;
  std::string (*make)();
};

const shape shapes[] = {
    {"Links", [] { return repeat("[a](b) ", inputBytes); }},
    // A header row of a million columns.
    {"Columns", [] { return table(inputBytes / 4, ""); }},
    {"Emphasis", [] { return repeat("*a **b ", inputBytes); }},
    {"Brackets", [] { return std::string(inputBytes, '['); }},
    {"ListItems", [] { return repeat("- a\n", inputBytes); }},
    {"OrderedItems", [] { return repeat("1. a\n", inputBytes); }},
    // Items with items in them, three deep.
    {"NestedLists", [] { return repeat("- a\n  - a\n    - a\n", inputBytes); }},
    {"TableRows", [] { return table(1, "|a|b|\n"); }},
    {"Paragraphs", [] { return repeat("a\n\n", inputBytes); }},
    {"Headings", [] { return repeat("# a\n", inputBytes); }},
    {"Quotes", [] { return repeat("> a\n\n", inputBytes); }},
    {"CodeLines", [] { return "```\n" + repeat("a\n", inputBytes - 8) + "```\n"; }},
};

const bool registered = [] {
  for (const shape& s : shapes) {
    benchmark::RegisterBenchmark((std::string("BM_") + s.name).c_str(),
                                 [&s](benchmark::State& state) { run(state, s.make()); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
