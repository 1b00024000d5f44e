// Flowcharts from source to SVG next to Graphviz `dot -Tsvg` on the same graph (the same box
// sizes, spacing, subgraphs as clusters, edge labels and direction), in the same run: goal at
// most 0.2x dot's time. The lexer on 1 MiB of source and on adversarial lines ("direction"
// words, "@" runs, long space runs in edge text) at n and 2n: goal at most 2.2x from n to 2n.
// Four drawings of a too-wide left-to-right chart next to one: goal at most 4.4x.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "bench/dotpeer.h"
#include "bench/report.h"
#include "quilan/internal/diagrams/flowchart/lexer.h"
#include "quilan/internal/diagrams/flowchart/parser.h"
#include "quilan/internal/diagrams/flowchart/render.h"

namespace {

using quilan::diagrams::flowchart::FlowDb;

// n nodes in a tree of shapes with labelled edges, one subgraph per 25 nodes.
std::string flowSource(int n, bool lr) {
  static const char* shapes[][2] = {{"[", "]"}, {"(", ")"}, {"{", "}"}, {"([", "])"}, {"[(", ")]"}};
  std::string s = lr ? "flowchart LR\n" : "flowchart TD\n";
  for (int i = 0; i < n; i++) {
    if (i % 25 == 0) s += "subgraph g" + std::to_string(i / 25) + " [Group " + std::to_string(i / 25) + "]\n";
    const auto& sh = shapes[i % 5];
    s += "  n" + std::to_string(i) + sh[0] + "Node " + std::to_string(i) + sh[1] + "\n";
    if (i % 25 == 24 || i == n - 1) s += "end\n";
  }
  for (int i = 1; i < n; i++) {
    s += "  n" + std::to_string((i - 1) / 2) + (i % 3 == 0 ? " -->|yes| n" : " --> n") + std::to_string(i) + "\n";
  }
  return s;
}

// The same graph for dot, with the sizes our drawing gave each node (inches at 72 px).
std::string dotSource(const FlowDb& db, const quilan::types::Rendered& r, bool lr) {
  std::string s = "digraph G {\nnodesep=0.56; ranksep=0.67; node [shape=box fixedsize=true];\n";
  if (lr) s += "rankdir=LR;\n";
  std::map<std::string, const quilan::types::GeoNode*> geo;
  for (const auto& n : r.Geometry->Nodes) geo[n.ID] = &n;
  for (const auto& sg : db.Subgraphs) {
    s += "subgraph cluster_" + sg->ID + " {\nlabel=\"" + sg->Title + "\";\n";
    for (const auto& id : sg->Nodes) {
      const auto* g = geo[id];
      s += id + " [width=" + std::to_string(g->W / 72) + " height=" + std::to_string(g->H / 72) + " label=\"" +
           *db.Nodes.m.at(id)->Text + "\"];\n";
    }
    s += "}\n";
  }
  for (const auto& e : db.Edges) {
    s += e->Start + " -> " + e->End + (e->Text.empty() ? "" : " [label=\"" + e->Text + "\"]") + ";\n";
  }
  return s + "}\n";
}

quilan::types::ConfigMap configOf(bool stepped) {
  if (!stepped) return {};
  quilan::js::Value::Map f{{"curve", quilan::js::Value{std::string("stepAfter")}}};
  return {{"flowchart", quilan::js::Value{f}}};
}

void BM_FlowVsDot(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  bool lr = state.range(1) & 1, stepped = state.range(1) & 2;
  std::string src = flowSource(n, lr);
  quilan::types::ConfigMap config = configOf(stepped);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    FlowDb db;
    quilan::diagrams::flowchart::parseFlowchart(src, db);
    auto r = quilan::diagrams::flowchart::RenderFlowchart(db, config, {});
    benchmark::DoNotOptimize(r.SVG.data());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    quilan::types::RenderOptions o;
    o.Geometry = quilan::types::Geometry{};
    peer += bench::DotSeconds(dotSource(db, quilan::diagrams::flowchart::draw(db, config, o, false, false), lr));
  }
  bench::ReportRatio(state, ours, peer, 0.2);
}
BENCHMARK(BM_FlowVsDot)
    ->ArgNames({"nodes", "lr_stepped"})
    ->Args({100, 0})
    ->Args({100, 3})
    ->Args({1000, 0})
    ->Args({1000, 3})
    ->Args({5000, 0})
    ->Args({5000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

std::string lexerSource(int kind, size_t bytes) {
  std::string line;
  switch (kind) {
    case 0:
      line = "  A[Start] -->|go| B{Check} -. no .-> C([End])\n  B@{ shape: cyl } & D --> E:::c\n"
             "  style A fill:#f9f\n  click B \"https://e.x\" \"tip\"\n";
      break;
    case 1:
      line = "A direction direction direction direction xx direction --> B direction\n";
      break;
    case 2:
      line = "A@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@ a@b@c@d@e@f@g@h@i@j@k@ --> B\n";
      break;
    default:
      line = "A -- x" + std::string(200, ' ') + "-a" + std::string(200, ' ') + "--> B\n";
  }
  std::string s = "flowchart TD\n";
  while (s.size() < bytes) s += line;
  return s;
}

void BM_FlowLexer(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = lexerSource(kind, n), large = lexerSource(kind, 2 * n);
  double a = bench::ReportGrowth(state, small, large,
                                 [](const std::string& s) { return quilan::diagrams::flowchart::tokenize(s).types.size(); });
  state.counters["n_MiB"] = static_cast<double>(n) / (1 << 20);
  state.counters["MiB_per_s"] = static_cast<double>(n) / (1 << 20) / (a / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FlowLexer)
    ->ArgNames({"kind", "bytes"})
    ->Args({0, 1 << 20})
    ->Args({1, 1 << 20})
    ->Args({2, 1 << 20})
    ->Args({3, 1 << 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A wide left-to-right chart under a small maximum width: normal, tight, turned and turned
// tight, against one drawing.
void BM_FlowFourDrawings(benchmark::State& state) {
  std::string full = flowSource(200, true);
  FlowDb db;
  quilan::diagrams::flowchart::parseFlowchart(full, db);
  quilan::types::RenderOptions wide;
  wide.MaxWidth = 300;
  double four = 0, one = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int drawings = 0;
    auto r = quilan::diagrams::flowchart::fitted(db, wide, [&](bool turned, bool tight) {
      drawings++;
      return quilan::diagrams::flowchart::draw(db, {}, wide, turned, tight);
    });
    benchmark::DoNotOptimize(r.SVG.data());
    auto t1 = std::chrono::steady_clock::now();
    auto single = quilan::diagrams::flowchart::draw(db, {}, {}, false, false);
    benchmark::DoNotOptimize(single.SVG.data());
    auto t2 = std::chrono::steady_clock::now();
    four += std::chrono::duration<double>(t1 - t0).count();
    one += std::chrono::duration<double>(t2 - t1).count();
    state.counters["drawings"] = drawings;
  }
  bench::ReportRatio(state, four, one, 4.4);
}
BENCHMARK(BM_FlowFourDrawings)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
