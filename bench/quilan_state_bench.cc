// State diagrams from source to SVG next to Graphviz `dot -Tsvg` on the same graph (the same
// box sizes, composites and regions as clusters), in the same run: goal at most 0.2x dot's
// time. The state lexer on lines of "direction" words, stereotypes and "%%" at 1 MiB and
// 2 MiB: goal at most 2.2x from n to 2n.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/dotpeer.h"
#include "bench/report.h"
#include "quilan/internal/diagrams/state/lexer.h"
#include "quilan/internal/diagrams/state/parser.h"
#include "quilan/internal/diagrams/state/render.h"

namespace {

using quilan::diagrams::state::StateDb;

// n states in blocks of 20: each block nested 1 to 6 composites deep with two regions in the
// innermost, a note on its first state, and a fork at the top level to the next block.
std::string stateSource(int n) {
  std::string s = "stateDiagram-v2\n";
  int made = 0;
  for (int block = 0; made < n; block++) {
    int depth = block % 6 + 1, k = std::min(20, n - made);
    std::string b = std::to_string(block);
    for (int d = 0; d < depth; d++) s += "state C" + b + "_" + std::to_string(d) + " {\n";
    for (int j = 0; j < k; j++) {
      std::string id = "S" + std::to_string(made + j);
      if (j == k / 2) s += "--\n";
      s += j == 0 || j == k / 2 ? "[*] --> " + id + "\n" : "S" + std::to_string(made + j - 1) + " --> " + id + " : step\n";
      if (j == 0) s += "note right of " + id + " : first of " + b + "\n";
    }
    for (int d = 0; d < depth; d++) s += "}\n";
    s += "state F" + b + " <<fork>>\nC" + b + "_0 --> F" + b + "\n";
    if (block > 0) s += "F" + std::to_string(block - 1) + " --> C" + b + "_0\n";
    made += k;
  }
  return s;
}

// The graph for dot: composites and regions as nested clusters, a point in each cluster for
// the transitions that end on it, states as boxes of a plain state's size.
std::string dotSource(const StateDb& db) {
  std::map<std::string, std::vector<const quilan::diagrams::state::StateNode*>> children;
  std::map<std::string, bool> group;
  for (const auto& n : db.Graph.Nodes) {
    if (n->Shape == "noteGroup") continue;
    group[n->ID] = n->IsGroup;
    children[n->ParentID.value_or("")].push_back(n.get());
  }
  std::string s = "digraph G {\nnodesep=0.56; ranksep=0.61; node [shape=box fixedsize=true width=0.8 height=0.55];\n";
  int clusters = 0;
  std::vector<std::pair<std::string, size_t>> stack{{"", 0}};
  while (!stack.empty()) {
    auto& [parent, at] = stack.back();
    auto& list = children[parent];
    if (at >= list.size()) {
      if (!parent.empty()) s += "}\n";
      stack.pop_back();
      continue;
    }
    const auto* n = list[at++];
    if (n->IsGroup) {
      s += "subgraph cluster_" + std::to_string(clusters++) + " {\nlabel=\"" + n->Label + "\";\n\"" + n->ID +
           "\" [shape=point];\n";
      stack.push_back({n->ID, 0});
    } else {
      s += "\"" + n->ID + "\";\n";
    }
  }
  for (const auto& e : db.Graph.Edges) s += "\"" + e.Start + "\" -> \"" + e.End + "\" [label=\"" + e.Label + "\"];\n";
  return s + "}\n";
}

void BM_StateVsDot(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string src = stateSource(n);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    StateDb db;
    quilan::diagrams::state::parseState(src, db);
    auto r = quilan::diagrams::state::renderState(db, {}, {});
    benchmark::DoNotOptimize(r.SVG.data());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peer += bench::DotSeconds(dotSource(db));
  }
  bench::ReportRatio(state, ours, peer, 0.2);
}
BENCHMARK(BM_StateVsDot)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string lexerSource(int kind, size_t bytes) {
  static const char* lines[] = {
      "A --> B direction direction direction xx direction\n",
      "state S <<fork <<join [[choice <<fork>> x\n",
      "A%%b %%c%%d\n%% note\n",
  };
  std::string s = "stateDiagram-v2\n";
  while (s.size() < bytes) s += lines[kind];
  return s;
}

void BM_StateLexer(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = lexerSource(kind, n), large = lexerSource(kind, 2 * n);
  // The fastest of the runs of each size, so that a busy machine moves the ratio less.
  double a = 1e9, b = 1e9;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(quilan::diagrams::state::tokenize(small).types.size());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(quilan::diagrams::state::tokenize(large).types.size());
    auto t2 = std::chrono::steady_clock::now();
    a = std::min(a, std::chrono::duration<double>(t1 - t0).count());
    b = std::min(b, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["n_MiB"] = static_cast<double>(n) / (1 << 20);
  bench::SetRatio(state, "growth_2n", b, a);
  state.counters["goal"] = 2.2;
}
BENCHMARK(BM_StateLexer)
    ->Args({0, 1 << 20})
    ->Args({1, 1 << 20})
    ->Args({2, 1 << 20})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
