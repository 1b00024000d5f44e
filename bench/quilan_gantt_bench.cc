// Gantt dates next to glibc: `format` against localtime_r + strftime and `parseStrict` against
// strptime + mktime on the same instants and layouts, goal at most 1.0x. Charts of 1,000 and
// 10,000 tasks (after-chains, excluded weekends) from source to SVG against libxml2 reading
// the output back, goal at most 3x. The time to the work-limit error on crafted charts, at
// most one second.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/report.h"
#include "quilan/internal/diagrams/gantt/dates.h"
#include "quilan/internal/diagrams/gantt/render.h"
#include "quilan/internal/types/errors.h"
#include "quilan/internal/types/types.h"

namespace {

namespace gantt = quilan::diagrams::gantt;
namespace js = quilan::js;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The initialiser runs once, on the first call, and changes TZ for the whole process. The explicit
// tzset matters because localtime_r need not reread TZ itself; without it the glibc side could
// work in another zone than the one returned here. The lookup is dereferenced unchecked, so the
// zone must exist.
const js::Zone* newYork() {
  static const js::Zone* z = [] {
    setenv("TZ", "America/New_York", 1);
    tzset();
    return *js::Zone::Find("America/New_York");
  }();
  return z;
}

// Repeatable pseudo-random instants in milliseconds since the epoch; the fixed seed gives every
// run the same list.
std::vector<double> instants(int n) {
  std::vector<double> out;
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < n; i++) {
    // Unsigned overflow wraps, which the generator relies on.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 29 bits, 0 to 536870911 seconds, so the instants run from 2000-01-01
    // to early January 2017 UTC, in both summer and winter time. Flooring drops to a whole minute:
    // 946684859 s becomes 946684800000 ms, so the seconds field always prints as 00.
    out.push_back(std::floor((946684800.0 + static_cast<double>(seed >> 35)) / 60) * 60000);
  }
  return out;
}

struct Layout {
  const char* tmpl;
  const char* c;
};
// Both strings of a pair must describe the same text, or the two sides do different work. The
// benchmarks index this table by argument, so a new row also needs its own Arg.
const Layout kLayouts[] = {{"YYYY-MM-DD", "%Y-%m-%d"}, {"YYYY-MM-DD HH:mm:ss", "%Y-%m-%d %H:%M:%S"}};

void BM_FormatVsStrftime(benchmark::State& state) {
  const js::Zone* z = newYork();
  const Layout& l = kLayouts[state.range(0)];
  auto ts = instants(2000);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (double t : ts) benchmark::DoNotOptimize(gantt::format(gantt::Date(t, z), l.tmpl));
    ours += since(t0);
    t0 = Clock::now();
    for (double t : ts) {
      time_t s = static_cast<time_t>(t / 1000);
      struct tm tm {};
      localtime_r(&s, &tm);
      char buf[64];
      // Copying into a string makes glibc's side pay for building a result too.
      benchmark::DoNotOptimize(std::string(buf, strftime(buf, sizeof buf, l.c, &tm)));
    }
    peer += since(t0);
  }
  state.SetLabel(l.tmpl);
  bench::ReportRatio(state, ours, peer, 1.0);
}
BENCHMARK(BM_FormatVsStrftime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseVsStrptime(benchmark::State& state) {
  const js::Zone* z = newYork();
  const Layout& l = kLayouts[state.range(0)];
  std::vector<std::string> texts;
  // Texts are New York wall-clock times, made before any timing starts.
  for (double t : instants(2000)) texts.push_back(*gantt::format(gantt::Date(t, z), l.tmpl));
  gantt::Date now(0, z);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Each pass starts with a new cache, handed to all 2,000 parses and constructed outside the
    // timed span.
    gantt::formatCache cache;
    auto t0 = Clock::now();
    for (const auto& s : texts) benchmark::DoNotOptimize(gantt::parseStrict(s, l.tmpl, now, cache));
    ours += since(t0);
    t0 = Clock::now();
    for (const auto& s : texts) {
      // Zeroed because strptime fills only the fields its layout names; a date-only text then
      // means midnight.
      struct tm tm {};
      strptime(s.c_str(), l.c, &tm);
      // Lets mktime work out daylight saving. Left at 0, it would read summer times as standard
      // time, one hour off.
      tm.tm_isdst = -1;
      benchmark::DoNotOptimize(mktime(&tm));
    }
    peer += since(t0);
  }
  state.SetLabel(l.tmpl);
  bench::ReportRatio(state, ours, peer, 1.0);
}
BENCHMARK(BM_ParseVsStrptime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// n tasks in sections of 50, each after the one before, with weekends and a holiday excluded.
std::string chart(int n) {
  // For example, i = 4 gives "Task 4 :t4, after t3, 2d"; lengths cycle through 1, 2 and 3 days.
  std::string s = "gantt\ndateFormat YYYY-MM-DD\nexcludes weekends, 2024-12-25\n";
  for (int i = 0; i < n; i++) {
    if (i % 50 == 0) s += "section S" + std::to_string(i / 50) + "\n";
    s += "Task " + std::to_string(i) + " :t" + std::to_string(i) + ", ";
    s += i == 0 ? "2024-01-01" : "after t" + std::to_string(i - 1);
    s += ", " + std::to_string(1 + i % 3) + "d\n";
  }
  return s;
}

quilan::types::RenderOptions options() {
  quilan::types::RenderOptions o;
  o.Location = *js::Zone::Find("UTC");
  // This is 2024-01-01 00:00 UTC, the first task's start, so the drawing does not depend on the
  // day it is run.
  o.Now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1704067200000));
  return o;
}

void BM_ChartVsLibxml(benchmark::State& state) {
  std::string src = chart(static_cast<int>(state.range(0)));
  auto o = options();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::any model = gantt::Parse(src, {}, std::nullopt);
    auto r = gantt::Render(model, {}, o);
    ours += since(t0);
    t0 = Clock::now();
    // XML_PARSE_HUGE lifts libxml2's built-in size limits for the large charts. The length is
    // passed as an int, so the SVG must stay under 2 GiB.
    xmlDocPtr d = xmlReadMemory(r.SVG.data(), static_cast<int>(r.SVG.size()), "gantt.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
    peer += since(t0);
    // SkipWithError does not leave the loop body, so the free below still runs; xmlFreeDoc accepts
    // null.
    if (!d) state.SkipWithError("libxml2 could not read the chart");
    xmlFreeDoc(d);
  }
  bench::ReportRatio(state, ours, peer, 3.0);
}
BENCHMARK(BM_ChartVsLibxml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Charts that ask the scheduler for far more work than a drawing needs: the ratio is the
// seconds to the error over a one-second budget.
void BM_WorkLimit(benchmark::State& state) {
  const char* srcs[] = {
      "gantt\ndateFormat YYYY-MM-DD\nexcludes 2030-01-01\nt :2024-01-01, 5000y\n",
      "gantt\ndateFormat YYYY-MM-DD\nexcludes weekends\na :a, 2024-01-01, 3000y\nb :b, after a, 3000y\n",
  };
  const char* src = srcs[state.range(0)];
  auto o = options();
  double worst = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto err = quilan::types::Guard([&] {
      std::any model = gantt::Parse(src, {}, std::nullopt);
      gantt::Render(model, {}, o);
    });
    // Keeps the slowest pass, not a sum: the budget is a fixed second, so a sum would grow with
    // the iteration count.
    worst = std::max(worst, since(t0));
    if (err) state.SkipWithError("the crafted chart was drawn");
  }
  bench::ReportRatio(state, worst, 1.0, 1.0);
}
BENCHMARK(BM_WorkLimit)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
