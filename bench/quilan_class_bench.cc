// Class diagrams from source to SVG next to Graphviz `dot -Tsvg` on the same graph (the same box
// sizes and spacing, namespaces as clusters), in the same run: goal at most 0.2x dot's time.
// The class lexer and parser on 1 MiB of source and on adversarial lines ("direction" words,
// tilde runs) at n and 2n: goal at most 2.2x from n to 2n.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/dotpeer.h"
#include "bench/report.h"
#include "quilan/internal/diagrams/class/lexer.h"
#include "quilan/internal/diagrams/class/parser.h"
#include "quilan/internal/diagrams/class/render.h"

namespace {

using quilan::diagrams::classdia::ClassDb;

// n classes with two attributes and a method each, in a tree of relations of every kind, one
// namespace per 20 classes.
std::string classSource(int n) {
  static const char* kinds[] = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--"};
  std::string s = "classDiagram\n";
  for (int i = 0; i < n; i += 20) {
    s += "namespace N" + std::to_string(i / 20) + " {\n";
    for (int j = i; j < n && j < i + 20; j++) {
      s += "class C" + std::to_string(j) + " {\n  +int id\n  -List~String~ names\n  +run(int x) bool\n}\n";
    }
    s += "}\n";
  }
  for (int i = 1; i < n; i++) {
    s += "C" + std::to_string(i / 2) + " " + kinds[i % 7] + " C" + std::to_string(i) + " : uses\n";
  }
  return s;
}

std::string inches(double px) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", px / 72);
  return b;
}

// The same graph for dot: boxes of the drawn sizes, clusters for the namespaces.
std::string dotSource(const quilan::types::Geometry& g) {
  std::string s = "digraph G {\nnodesep=" + inches(40) + "; ranksep=" + inches(56) +
                  "; node [shape=box fixedsize=true];\n";
  int open = -1;
  for (size_t i = 0; i < g.Nodes.size(); i++) {
    const auto& n = g.Nodes[i];
    if (n.Group) continue;
    if (n.Parent != open) {
      if (open >= 0) s += "}\n";
      open = n.Parent;
      if (open >= 0) s += "subgraph cluster_" + std::to_string(open) + " {\n";
    }
    s += "n" + std::to_string(i) + " [width=" + inches(n.W) + " height=" + inches(n.H) + " label=\"" + n.ID + "\"];\n";
  }
  if (open >= 0) s += "}\n";
  for (const auto& e : g.Edges) {
    s += "n" + std::to_string(e.From) + " -> n" + std::to_string(e.To) + " [label=\"uses\"];\n";
  }
  return s + "}\n";
}

void BM_ClassVsDot(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string src = classSource(n);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ClassDb db;
    quilan::diagrams::classdia::parseClassDiagram(src, db);
    auto r = quilan::diagrams::classdia::renderClass(db, {}, {});
    benchmark::DoNotOptimize(r.SVG.data());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    quilan::types::RenderOptions o;
    o.Geometry = quilan::types::Geometry{};
    auto sized = quilan::diagrams::classdia::renderClass(db, {}, o);
    peer += bench::DotSeconds(dotSource(*sized.Geometry));
  }
  bench::ReportRatio(state, ours, peer, 0.2);
}
BENCHMARK(BM_ClassVsDot)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string lexerSource(int kind, size_t bytes) {
  std::string line;
  switch (kind) {
    case 0:
      line = "class Animal~T~ {\n  +String name\n  +eat(Food f)$ bool\n}\nAnimal \"1\" <|-- \"*\" Duck : is\n"
             "note for Duck \"quacks\"\nstyle Duck fill:#f9f,stroke:#333\n";
      break;
    case 1:
      line = "A direction direction direction direction direction xx direction : d\n";
      break;
    default:
      line = "class A {\n  x~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ y ~ z\n}\n";
  }
  std::string s = "classDiagram\n";
  while (s.size() < bytes) s += line;
  return s;
}

void BM_ClassLexer(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = lexerSource(kind, n), large = lexerSource(kind, 2 * n);
  bench::ReportGrowth(state, small, large, [](const std::string& s) { return quilan::diagrams::classdia::tokenize(s).types.size(); });
  state.counters["n_MiB"] = static_cast<double>(n) / (1 << 20);
}
BENCHMARK(BM_ClassLexer)->Args({0, 1 << 20})->Args({1, 1 << 20})->Args({2, 1 << 20})->Iterations(3)->Unit(
    benchmark::kMillisecond);

void BM_ClassParser(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = lexerSource(kind, n), large = lexerSource(kind, 2 * n);
  bench::ReportGrowth(state, small, large, [](const std::string& s) {
    ClassDb db;
    quilan::diagrams::classdia::parseClassDiagram(s, db);
    return db.Classes.Len();
  });
  state.counters["n_MiB"] = static_cast<double>(n) / (1 << 20);
}
BENCHMARK(BM_ClassParser)->Args({0, 1 << 20})->Args({1, 1 << 20})->Args({2, 1 << 20})->Iterations(3)->Unit(
    benchmark::kMillisecond);

}  // namespace
