// Mindmaps and pie charts, in the same run as their peers:
// - a mindmap of 1,000 and 10,000 nodes, parsed and drawn, next to Graphviz `dot -Tsvg`
//   laying out the same tree (rankdir=LR); goal at most 0.1x dot's wall time;
// - a pie of 1,000 slices fitted to a narrow width (five drawings) next to one drawing;
//   goal at most 5.5x;
// - an outline 1,400 levels deep (about 1 MiB of indentation) with n and 2n nodes, the
//   nodes past the chain hanging as leaves under its last node; goal at most 2.2x. (Depth
//   itself grows the source by its square: 2,800 levels are four times the text.)
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <random>
#include <string>

#include "bench/report.h"
#include "quilan/internal/diagrams/mindmap/mindmap.h"
#include "quilan/internal/diagrams/pie/pie.h"

extern char** environ;

namespace {

namespace mm = quilan::diagrams::mindmap;
namespace pie = quilan::diagrams::pie;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A seeded tree as an outline and as DOT: each node hangs under a random node of the path
// to the one before it, at most eight levels deep.
struct Tree {
  std::string outline, dot;
};

Tree tree(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  Tree t;
  t.outline = "mindmap\nroot\n";
  t.dot = "digraph{rankdir=LR;node[shape=box];n0[label=\"root\"];";
  std::vector<int> path = {0};
  for (int i = 1; i < n; i++) {
    size_t keep = 1 + rng() % std::min<size_t>(path.size(), 8);
    path.resize(keep);
    int parent = path.back();
    std::string label = "node " + std::to_string(i);
    t.outline += std::string(path.size() * 2, ' ') + label + "\n";
    t.dot += "n" + std::to_string(i) + "[label=\"" + label + "\"];n" + std::to_string(parent) + "->n" +
             std::to_string(i) + ";";
    path.push_back(i);
  }
  t.dot += "}";
  return t;
}

double drawMindmap(const std::string& src) {
  auto t0 = Clock::now();
  auto model = mm::Parse(src, {}, std::nullopt, 0, {});
  auto r = mm::Render(model, {}, {});
  benchmark::DoNotOptimize(r.SVG.data());
  return since(t0);
}

// dot's wall time over the whole process, its SVG thrown away.
double runDot(const std::string& text) {
  char in[] = "/tmp/quilan_diagrams_benchXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return 0;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!ok) return 0;
  const char* argv[] = {"dot", "-Tsvg", "-o/dev/null", in, nullptr};
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "dot", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    unlink(in);
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = since(t0);
  unlink(in);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : 0;
}

void BM_MindmapVsDot(benchmark::State& state) {
  Tree t = tree(static_cast<int>(state.range(0)), 7);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours += drawMindmap(t.outline);
    peer += runDot(t.dot);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1000 / it;
  state.counters["dot_ms"] = peer * 1000 / it;
  bench::ReportRatio(state, ours, peer, 0.1);
}
BENCHMARK(BM_MindmapVsDot)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PieFitWidth(benchmark::State& state) {
  std::string src = "pie showData\n";
  for (int i = 0; i < 1000; i++) src += "\"slice " + std::to_string(i) + "\": " + std::to_string(1 + i % 17) + "\n";
  auto model = pie::Parse(src, {}, std::nullopt, 0, {});
  const auto& m = std::any_cast<const pie::PieModel&>(model);
  quilan::types::RenderOptions narrow;
  narrow.MaxWidth = 150;
  double fitted = 0, one = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = pie::Render(model, {}, narrow);
    benchmark::DoNotOptimize(r.SVG.data());
    fitted += since(t0);
    t0 = Clock::now();
    auto d = pie::draw(m, {}, {}, pie::RADIUS, false);
    benchmark::DoNotOptimize(d.SVG.data());
    one += since(t0);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["fitted_ms"] = fitted * 1000 / it;
  state.counters["one_ms"] = one * 1000 / it;
  bench::ReportRatio(state, fitted, one, 5.5);
}
BENCHMARK(BM_PieFitWidth)->Iterations(5)->Unit(benchmark::kMillisecond);

std::string deep(int nodes) {
  const int levels = 1400;
  std::string src = "mindmap\n";
  for (int i = 0; i < nodes; i++) {
    src += std::string(size_t(std::min(i, levels)), ' ') + "n" + std::to_string(i) + "\n";
  }
  return src;
}

void BM_DeepOutline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string a = deep(n), b = deep(2 * n);
  double small = 0, large = 0;
  for (auto _ : state) {
    small += drawMindmap(a);
    large += drawMindmap(b);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["n_ms"] = small * 1000 / it;
  state.counters["2n_ms"] = large * 1000 / it;
  bench::ReportRatio(state, large, small, 2.2);
}
BENCHMARK(BM_DeepOutline)->Arg(2800)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
