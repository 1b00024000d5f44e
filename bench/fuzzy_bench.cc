// Fuzzy filtering of long path lists, next to `fzf --filter` on the same list in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/process.h"
#include "pkg/fuzzy/fuzzy.h"
#include "bench/report.h"

namespace {

// n plausible file paths; 100,000 is a large repository.
const std::vector<std::string>& paths(size_t n) {
  // Never freed, and a std::map does not move its values, so the returned references stay good
  // while other sizes are added.
  static std::map<size_t, std::vector<std::string>>* made = new std::map<size_t, std::vector<std::string>>();
  auto& v = (*made)[n];
  // An empty list means this size has not been built yet; later callers get the same list back.
  if (!v.empty()) return v;
  const char* dirs[] = {"internal", "pkg", "cmd", "vexa/ui", "vexa/internal/text", "docs", "testdata", "src/lib"};
  const char* stems[] = {"session", "client", "render", "fuzzy_match", "markdownView", "config", "layout", "diff"};
  const char* exts[] = {".cc", ".h", ".go", ".md", ".json", "_test.cc"};
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // For example, i = 100 gives "vexa/internal/text/1/markdownView3.json": 100 % 8 = 4, 100 / 64
    // = 1, (100 / 8) % 8 = 4, 100 % 97 = 3 and 100 % 6 = 4.
    v.push_back(std::string(dirs[i % 8]) + "/" + std::to_string(i / 64) + "/" + stems[(i / 8) % 8] +
                std::to_string(i % 97) + exts[i % 6]);
  }
  return v;
}

std::vector<kelvo::fuzzy::Hit> filter(kelvo::fuzzy::Matcher& m, const char* pattern,
                                      const std::vector<std::string>& p) {
  // The callback hands out views into p by index, so no path is copied to be matched.
  return m.FilterIndex(pattern, static_cast<int>(p.size()),
                       [&](int i) -> std::string_view { return p[static_cast<size_t>(i)]; });
}

void BM_FilterIndex(benchmark::State& state, const char* pattern) {
  const auto& p = paths(100000);
  // One matcher serves all iterations, so what it sets up for itself is not paid for each time.
  kelvo::fuzzy::Matcher m;
  for (auto _ : state) {
    auto hits = filter(m, pattern, p);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
// "sess" is a run of letters inside "session", "vuimdv" is scattered over "vexa/ui" and
// "markdownView", and "mV" has a capital.
BENCHMARK_CAPTURE(BM_FilterIndex, short, "sess")->UseRealTime();
BENCHMARK_CAPTURE(BM_FilterIndex, spread, "vuimdv")->UseRealTime();
BENCHMARK_CAPTURE(BM_FilterIndex, camel, "mV")->UseRealTime();

// The best of five runs of `fzf --filter` over the list, in milliseconds; 0 without fzf.
double fzfMillis(const std::string& list, const char* pattern) {
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    base::ProcessSpec spec;
    spec.argv = {"fzf", "--filter", pattern};
    spec.stdin_data = list;
    spec.stdout_mode = base::ProcessOutput::kDiscard;
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    // The time takes in starting fzf and feeding it the list as well as the filtering.
    auto t0 = std::chrono::steady_clock::now();
    auto r = base::RunProcess(spec);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // One failed run gives up the whole measurement, and the caller reads the 0 as no fzf.
    if (!r || !(r->Success() || r->exit_code == 1)) return 0;  // 1: nothing matched
    if (run == 0 || ms < best) best = ms;
  }
  return best;
}

// The matcher and fzf on the same list: the counters hold both times (the best run of each)
// and the matcher's time as a share of fzf's.
void BM_VersusFzf(benchmark::State& state, const char* pattern) {
  const auto& p = paths(static_cast<size_t>(state.range(0)));
  std::string list;
  // One path to a line, the form in which fzf reads its candidates from standard input.
  for (const auto& s : p) list += s + "\n";
  const double fzf = fzfMillis(list, pattern);
  // Checked before the timing loop, so that a missing fzf never reaches the ratio as a divisor of
  // 0.
  if (fzf == 0) {
    state.SkipWithError("fzf is not installed (./dev setup installs it)");
    return;
  }
  kelvo::fuzzy::Matcher m;
  (void)filter(m, pattern, p);  // warm
  double best = 0;
  size_t hits = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto h = filter(m, pattern, p);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // As in fzfMillis, the fastest run is kept, which leaves out runs slowed by other work on the
    // machine.
    if (best == 0 || ms < best) best = ms;
    hits = h.size();
    benchmark::DoNotOptimize(h);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["ours_ms"] = best;
  state.counters["fzf_ms"] = fzf;
  bench::ReportRatio(state, best, fzf);
}
BENCHMARK_CAPTURE(BM_VersusFzf, short, "sess")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VersusFzf, spread, "vuimdv")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One path per call. The pattern's letters occur in order only in the src/lib paths with a
// "render" stem, such as "src/lib/0/render23_test.cc". That is one path in 64, so most calls meet
// a path without a match.
void BM_Find(benchmark::State& state) {
  const auto& p = paths(100000);
  kelvo::fuzzy::Matcher m;
  kelvo::fuzzy::Result r;
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps at the end of the list, so any number of iterations is fine.
    benchmark::DoNotOptimize(m.Find("clrndr", p[i++ % p.size()], &r));
  }
}
BENCHMARK(BM_Find);

}  // namespace
