#include <benchmark/benchmark.h>

#include <string>

#include "internal/markdown/markdown.h"

namespace {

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
  for (int n = 1; s.size() < 32768; n = n % 40 + 1) s += std::string(static_cast<size_t>(n), '`') + "x";
  return s;
}());
BENCHMARK_CAPTURE(BM_Inline, emphasis, repeat("*a _b ~~c ", 32768));
BENCHMARK_CAPTURE(BM_Inline, address_prefixes, repeat("http://(", 32768));
BENCHMARK_CAPTURE(BM_Inline, address_closers, "http://a.b" + std::string(32768, ')'));

}  // namespace
