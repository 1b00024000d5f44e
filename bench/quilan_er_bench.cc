// ER diagrams from source to SVG next to Graphviz `dot -Tsvg` on the same graph (the same box
// sizes and spacing, subgraphs as clusters), in the same run: goal at most 0.2x dot's time.
// The ER lexer on 1 MiB of source and on adversarial lines ("direction" words, tilde runs) at
// n and 2n: goal at most 2.2x from n to 2n.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/dotpeer.h"
#include "bench/report.h"
#include "quilan/internal/diagrams/er/lexer.h"
#include "quilan/internal/diagrams/er/parser.h"
#include "quilan/internal/diagrams/er/render.h"

namespace {

using quilan::diagrams::er::ErDb;

// n entities with three attributes each, chained by relationships, one subgraph per 20.
std::string erSource(int n) {
  std::string s = "erDiagram\n";
  for (int i = 0; i < n; i++) {
    if (i % 20 == 0) s += "subgraph g" + std::to_string(i / 20) + "\n";
    s += "E" + std::to_string(i) + " {\n  int id PK\n  string name \"the name\"\n  int parent FK\n}\n";
    if (i % 20 == 19 || i == n - 1) s += "end\n";
  }
  for (int i = 1; i < n; i++) {
    s += "E" + std::to_string(i / 2) + " ||--o{ E" + std::to_string(i) + " : has\n";
  }
  return s;
}

// The same graph for dot: record-like boxes of the drawn sizes, clusters for the subgraphs.
std::string dotSource(const ErDb& db, int n) {
  std::string s = "digraph G {\nnodesep=0.67; ranksep=0.89; node [shape=box fixedsize=true];\n";
  for (int i = 0; i < n; i++) {
    if (i % 20 == 0) s += "subgraph cluster_" + std::to_string(i / 20) + " {\n";
    s += "E" + std::to_string(i) + " [width=2.2 height=1.6 label=\"E" + std::to_string(i) + "\"];\n";
    if (i % 20 == 19 || i == n - 1) s += "}\n";
  }
  for (const auto& r : db.relationships) {
    s += "\"" + r.entityA.substr(7, r.entityA.rfind('-') - 7) + "\" -> \"" +
         r.entityB.substr(7, r.entityB.rfind('-') - 7) + "\" [label=\"has\"];\n";
  }
  return s + "}\n";
}

void BM_ErVsDot(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string src = erSource(n);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ErDb db;
    quilan::diagrams::er::parseEr(src, db);
    auto r = quilan::diagrams::er::renderEr(db, {}, {});
    benchmark::DoNotOptimize(r.SVG.data());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peer += bench::DotSeconds(dotSource(db, n));
  }
  bench::ReportRatio(state, ours, peer, 0.2);
}
BENCHMARK(BM_ErVsDot)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string lexerSource(int kind, size_t bytes) {
  std::string line;
  switch (kind) {
    case 0:
      line = "CUSTOMER ||--o{ ORDER : places\nORDER {\n  int id PK \"key\"\n  List~int~ ids\n}\n";
      break;
    case 1:
      line = "A direction direction direction direction direction xx direction : d\n";
      break;
    default:
      line = "A {\n  x~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ y ~ z\n}\n";
  }
  std::string s = "erDiagram\n";
  while (s.size() < bytes) s += line;
  return s;
}

void BM_ErLexer(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = lexerSource(kind, n), large = lexerSource(kind, 2 * n);
  bench::ReportGrowth(state, small, large, [](const std::string& s) { return quilan::diagrams::er::tokenize(s).types.size(); });
  state.counters["n_MiB"] = static_cast<double>(n) / (1 << 20);
}
BENCHMARK(BM_ErLexer)
    ->Args({0, 1 << 20})
    ->Args({1, 1 << 20})
    ->Args({2, 1 << 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
