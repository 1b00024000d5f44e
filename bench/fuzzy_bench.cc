#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pkg/fuzzy/fuzzy.h"

namespace {

// 100,000 plausible file paths, the size of a large repository.
const std::vector<std::string>& paths() {
  static const std::vector<std::string>* p = [] {
    auto* v = new std::vector<std::string>();
    const char* dirs[] = {"internal", "pkg", "cmd", "vexa/ui", "vexa/internal/text", "docs", "testdata", "src/lib"};
    const char* stems[] = {"session", "client", "render", "fuzzy_match", "markdownView", "config", "layout", "diff"};
    const char* exts[] = {".cc", ".h", ".go", ".md", ".json", "_test.cc"};
    v->reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      v->push_back(std::string(dirs[i % 8]) + "/" + std::to_string(i / 64) + "/" + stems[(i / 8) % 8] +
                   std::to_string(i % 97) + exts[i % 6]);
    }
    return v;
  }();
  return *p;
}

void BM_FilterIndex(benchmark::State& state, const char* pattern) {
  const auto& p = paths();
  kelvo::fuzzy::Matcher m;
  for (auto _ : state) {
    auto hits = m.FilterIndex(pattern, static_cast<int>(p.size()), [&](int i) -> std::string_view { return p[static_cast<size_t>(i)]; });
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK_CAPTURE(BM_FilterIndex, short, "sess");
BENCHMARK_CAPTURE(BM_FilterIndex, spread, "vuimdv");
BENCHMARK_CAPTURE(BM_FilterIndex, camel, "mV");

void BM_Find(benchmark::State& state) {
  const auto& p = paths();
  kelvo::fuzzy::Matcher m;
  kelvo::fuzzy::Result r;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.Find("clrndr", p[i++ % p.size()], &r));
  }
}
BENCHMARK(BM_Find);

}  // namespace
