/*
 * Times the kelvo markdown parser on repeated awkward fragments and on prose, then on real
 * documents against the cmark-gfm program. The small cases build their text before the measured
 * loop, which parses the same string over and over. The comparison takes the peer's best time
 * first, then splits the corpus into blocks and runs the inline parser over their texts, so both
 * sides do block and inline work. Too little corpus text or a failing cmark-gfm ends the
 * comparison with an error instead of a ratio.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/process.h"
#include "internal/markdown/markdown.h"
#include "bench/mdcorpus.h"
#include "bench/report.h"

namespace {

// Appends whole copies until the text has at least bytes bytes, so it can run over: the 7-byte "<a
// href" at 32768 gives 4,682 copies, 32,774 bytes. s must not be empty, or the loop would never
// end.
std::string repeat(const std::string& s, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += s;
  return out;
}

// Hostile agent text must parse in time roughly linear in its size.
void BM_Parse(benchmark::State& state, std::string src) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::markdown::Parse(src));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK_CAPTURE(BM_Parse, unclosed_links, repeat("<a href", 32768));
BENCHMARK_CAPTURE(BM_Parse, brackets, std::string(300, '['));
BENCHMARK_CAPTURE(BM_Parse, prose, repeat("Some **bold** and `code` with [a link](u) and <b>html</b>.\n\n", 32000));

void BM_Inline(benchmark::State& state, std::string src) {
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::markdown::Inline(src));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK_CAPTURE(BM_Inline, brackets, std::string(300, '['));
BENCHMARK_CAPTURE(BM_Inline, bracket_ticks, repeat("[`", 32768));
BENCHMARK_CAPTURE(BM_Inline, backtick_runs, [] {
  std::string s;
  // n runs from 1 to 40 and then back to 1, and the x keeps neighbouring runs from merging. One
  // round is 820 backticks and 40 x, 860 bytes.
  for (int n = 1; s.size() < 32768; n = n % 40 + 1) s += std::string(static_cast<size_t>(n), '`') + "x";
  return s;
}());
BENCHMARK_CAPTURE(BM_Inline, emphasis, repeat("*a _b ~~c ", 32768));
BENCHMARK_CAPTURE(BM_Inline, address_prefixes, repeat("http://(", 32768));
BENCHMARK_CAPTURE(BM_Inline, address_closers, "http://a.b" + std::string(32768, ')'));

// Our parse and cmark-gfm's (the program, on the same text through a pipe) in the same run;
// the counters hold the best time of each and ours as a share of cmark-gfm's.
void BM_VersusCmarkGFM(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count, and the corpus need be read only once.
  static const std::string src = bench::RealMarkdown(5 << 20);
  if (src.size() < (1 << 20)) {
    state.SkipWithError("too little markdown under /usr/share/doc");
    return;
  }
  double peer = 0;
  // The best of five runs, each of which includes starting the process.
  for (int run = 0; run < 5; ++run) {
    base::ProcessSpec spec;
    spec.argv = {"cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist"};
    spec.stdin_data = src;
    spec.stdout_mode = base::ProcessOutput::kDiscard;
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    auto t0 = std::chrono::steady_clock::now();
    auto r = base::RunProcess(spec);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!r || !r->Success()) {
      state.SkipWithError("cmark-gfm is not installed (./dev setup installs it)");
      return;
    }
    if (run == 0 || ms < peer) peer = ms;
  }
  kelvo::markdown::Options opt;
  opt.Max = static_cast<int>(src.size()) + 1;
  // The peer parses inline markup too, so ours counts the blocks and the inline runs of every
  // text in them.
  double best = 0, blocksOnly = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = kelvo::markdown::ParseWith(src, opt);
    double parsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    size_t runs = 0;
    std::vector<const kelvo::markdown::Block*> todo;
    for (const auto& b : r.blocks) todo.push_back(&b);
    // An explicit stack instead of recursion, so deep nesting uses heap and not call stack. The
    // pointers lead into r, which must stay unchanged until the walk ends.
    while (!todo.empty()) {
      const kelvo::markdown::Block* b = todo.back();
      todo.pop_back();
      if (!b->Text.empty()) runs += kelvo::markdown::Inline(b->Text).size();
      for (const auto& h : b->Header) runs += kelvo::markdown::Inline(h).size();
      for (const auto& row : b->Rows) {
        for (const auto& cell : row) runs += kelvo::markdown::Inline(cell).size();
      }
      for (const auto& c : b->Children) todo.push_back(&c);
    }
    // Counted from the same t0 as parsed, so it covers the block parse plus the walk.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (best == 0 || ms < best) best = ms;
    if (blocksOnly == 0 || parsed < blocksOnly) blocksOnly = parsed;
    // Top-level blocks only; nested children are walked but not counted here.
    blocks = r.blocks.size();
    benchmark::DoNotOptimize(runs);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["blocks_only_ms"] = blocksOnly;
  state.counters["ours_ms"] = best;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, best, peer);
}
BENCHMARK(BM_VersusCmarkGFM)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
