/*
 * Times the diff view's highlighter on 10,000 lines of Go and of Python. The lines are made before
 * the loop, so the highlighting alone is timed. Besides the lines, each call gets a file name
 * whose extension tells the language.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "internal/diffview/highlight.h"

namespace {

std::vector<std::string> goFile(int n) {
  const char* body[] = {
      "package main",
      "",
      "import \"fmt\"",
      "// sum adds the numbers of a slice.",
      "func sum(xs []int) (total int) {",
      "\tfor _, x := range xs {",
      "\t\ttotal += x * 0x1f / 3.5e2",
      "\t}",
      "\treturn total",
      "}",
      "func main() { fmt.Println(\"total:\", sum([]int{1, 2, 3}), len(`raw {{.X}}`)) }",
  };
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) lines.emplace_back(body[i % 11]);
  return lines;
}

void BM_Highlight10kGo(benchmark::State& state) {
  auto lines = goFile(10000);
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::diffview::Highlight("bench.go", lines));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Highlight10kGo)->Unit(benchmark::kMillisecond);

void BM_Highlight10kPython(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    // Three kinds of line in turn: a numbered def such as "def f3(x, y=2):", a return with a
    // comment, and a string.
    lines.push_back(i % 3 == 0 ? "def f" + std::to_string(i) + "(x, y=2):"
                    : i % 3 == 1 ? "    return x + y * 3  # sum" : "    s = 'text %d' % x");
  }
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::diffview::Highlight("bench.py", lines));
}
BENCHMARK(BM_Highlight10kPython)->Unit(benchmark::kMillisecond);

}  // namespace
