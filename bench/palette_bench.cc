// Re-ranking the command palette at every keystroke: a query typed one letter at a time over
// 20,000 entries, each step ranking the list as a frame of the open palette does with a
// caller's entries (the matching ones copied out), next to `fzf --filter` on the same titles
// for each step, in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/process.h"
#include "bench/report.h"
#include "cmd/dravo/keys/palitems.h"

namespace {

using clk = std::chrono::steady_clock;

constexpr size_t entries = 20000;

// n entries as sessions, panes and commands look: a title, a detail and search words.
const std::vector<dravo::app::paletteItem>& items() {
  static const auto* v = [] {
    auto* out = new std::vector<dravo::app::paletteItem>();
    const char* names[] = {"api-server", "web", "render", "notes", "kelvo", "dotfiles", "infra", "blog"};
    const char* programs[] = {"zsh", "vim", "claude", "htop", "cargo watch", "npm run dev", "less", "python3"};
    const char* dirs[] = {"~/code", "~/work/client", "/srv/app", "~/src/github.com/someone"};
    out->reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
      dravo::app::paletteItem it;
      it.title = std::string(programs[i % 8]) + " " + names[(i / 8) % 8] + "-" + std::to_string(i % 113);
      it.detail = std::string(names[(i / 64) % 8]) + " · " + dirs[i % 4] + "/" + names[(i / 8) % 8];
      it.words = std::string(names[i % 8]) + " " + programs[(i / 3) % 8] + " pane window";
      it.run = [] {};
      out->push_back(std::move(it));
    }
    return out;
  }();
  return *v;
}

std::string titleList() {
  std::string list;
  for (const auto& it : items()) list += it.title + "\n";
  return list;
}

// Every prefix of the query, as typed.
std::vector<std::string> keystrokes(std::string_view query) {
  std::vector<std::string> out;
  for (size_t i = 1; i <= query.size(); ++i) out.emplace_back(query.substr(0, i));
  return out;
}

// One pass of typing: the palette's ranking at every keystroke, in milliseconds.
double typeOurs(const std::vector<std::string>& steps, size_t* hits) {
  const auto t0 = clk::now();
  for (const auto& q : steps) {
    auto ranked = dravo::app::paletteRank(items(), q);
    *hits = ranked.size();
    benchmark::DoNotOptimize(ranked);
  }
  return std::chrono::duration<double, std::milli>(clk::now() - t0).count();
}

// One pass of typing with fzf: one `fzf --filter` run at every keystroke; 0 without fzf.
double typeFzf(const std::string& list, const std::vector<std::string>& steps) {
  const auto t0 = clk::now();
  for (const auto& q : steps) {
    base::ProcessSpec spec;
    spec.argv = {"fzf", "--filter", q};
    spec.stdin_data = list;
    spec.stdout_mode = base::ProcessOutput::kDiscard;
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    auto r = base::RunProcess(spec);
    if (!r || !(r->Success() || r->exit_code == 1)) return 0;  // 1: nothing matched
  }
  return std::chrono::duration<double, std::milli>(clk::now() - t0).count();
}

// The palette and fzf typing the same query over the same titles: the counters hold the best
// pass of each for the whole query, the palette's per keystroke, and its time as a share of
// fzf's.
void BM_TypeVersusFzf(benchmark::State& state, const char* query) {
  const std::vector<std::string> steps = keystrokes(query);
  const std::string list = titleList();
  double fzf = 0;
  for (int run = 0; run < 3; ++run) {
    const double ms = typeFzf(list, steps);
    if (ms == 0) {
      fzf = 0;
      break;
    }
    if (fzf == 0 || ms < fzf) fzf = ms;
  }
  size_t hits = 0;
  (void)typeOurs(steps, &hits);  // warm
  double best = 0;
  for (auto _ : state) {
    const double ms = typeOurs(steps, &hits);
    if (best == 0 || ms < best) best = ms;
  }
  state.counters["keystrokes"] = static_cast<double>(steps.size());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["ours_ms"] = best;
  state.counters["ours_per_key_ms"] = best / static_cast<double>(steps.size());
  if (fzf == 0) {
    state.SetLabel("fzf is not installed (./dev setup installs it): the palette's own time only");
    return;
  }
  state.counters["fzf_ms"] = fzf;
  bench::ReportRatio(state, best, fzf, 1.0);
}
BENCHMARK_CAPTURE(BM_TypeVersusFzf, word, "render")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TypeVersusFzf, spread, "vmapisrv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TypeVersusFzf, words, "claude web 4")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
