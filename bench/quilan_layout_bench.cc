// The layered layout next to Graphviz dot in the same run:
// - seeded random graphs of 100, 1,000 and 5,000 nodes (1.5 edges a node, a tenth long, some
//   labelled; the largest at the dummy cap) laid out by Layered and by `dot -Tplain` on the
//   same graph as DOT; goal at most 0.1x dot's wall time;
// - one counter over both drawings' polylines: crossings and total edge length, goal at most
//   1.5x dot's;
// - hostile families (a node of degree 20,000, a gap of 20,000 pieces, chains at the dummy
//   cap) at n and 2n: goal at most 2.2x from n to 2n. DOT gets no edge labels: dot sizes
//   them from text, which has no fixed-size form.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/report.h"
#include "quilan/internal/layout/layered.h"

extern char** environ;

namespace {

using quilan::layout::LEdge;
using quilan::layout::LNode;
using quilan::layout::LayeredOptions;

constexpr double kNodeSep = 30, kRankSep = 50, kEdgeSep = 10;

struct Graph {
  std::vector<LNode> nodes;
  std::vector<LEdge> edges;
};

Graph randomGraph(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  Graph g;
  for (int i = 0; i < n; i++) {
    LNode v;
    v.W = 40 + static_cast<double>(rng() % 60);
    v.H = 30;
    g.nodes.push_back(v);
  }
  const int m = n * 3 / 2;
  for (int k = 0; k < m; k++) {
    int a = static_cast<int>(rng() % n);
    int b = k % 10 == 0 ? a + n / 20 + static_cast<int>(rng() % (n / 10 + 1))
                        : a + 1 + static_cast<int>(rng() % 3);
    if (b >= n) b = static_cast<int>(rng() % n);
    if (a == b) continue;
    LEdge e;
    e.Tail = a;
    e.Head = b;
    if (k % 7 == 0) {
      e.LabelW = 30;
      e.LabelH = 14;
    }
    g.edges.push_back(e);
  }
  return g;
}

struct Drawing {
  std::vector<std::vector<double>> lines;  // x, y pairs per edge
};

double layered(Graph& g, Drawing* out, bool tracks = false) {
  std::vector<LNode*> np;
  std::vector<LEdge*> ep;
  for (auto& v : g.nodes) np.push_back(&v);
  for (auto& e : g.edges) ep.push_back(&e);
  LayeredOptions opt{.NodeSep = kNodeSep, .EdgeSep = kEdgeSep, .RankSep = kRankSep, .PortSep = 20,
                     .Tracks = tracks};
  auto t0 = std::chrono::steady_clock::now();
  auto r = quilan::layout::Layered(np, ep, opt);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(r);
  if (out) {
    out->lines.clear();
    for (auto& e : g.edges) out->lines.push_back(e.Points);
  }
  return s;
}

std::string dotText(const Graph& g) {
  std::ostringstream o;
  o << "digraph G {\nnodesep=" << kNodeSep / 72 << ";\nranksep=" << kRankSep / 72 << ";\n";
  o << "node [shape=box fixedsize=true label=\"\"];\n";
  for (size_t i = 0; i < g.nodes.size(); i++)
    o << "n" << i << " [width=" << g.nodes[i].W / 72 << " height=" << g.nodes[i].H / 72 << "];\n";
  for (const auto& e : g.edges) o << "n" << e.Tail << " -> n" << e.Head << ";\n";
  o << "}\n";
  return o.str();
}

// Runs dot on the graph and reads its edges' control points back; the wall time covers the
// whole process.
double dot(const Graph& g, Drawing* out) {
  char in[] = "/tmp/quilan_layout_benchXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return 0;
  std::string text = dotText(g);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return 0;
  }
  close(fd);
  std::string outPath = std::string(in) + ".plain";
  std::string o = "-o" + outPath;
  const char* argv[] = {"dot", "-Tplain", o.c_str(), in, nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "dot", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    unlink(in);
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  unlink(in);
  if (out) {
    out->lines.clear();
    std::ifstream f(outPath);
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream l(line);
      std::string kind, a, b;
      l >> kind;
      if (kind != "edge") continue;
      int count = 0;
      l >> a >> b >> count;
      std::vector<double> pts;
      for (int i = 0; i < count; i++) {
        double x, y;
        l >> x >> y;
        pts.push_back(x * 72);
        pts.push_back(y * 72);
      }
      out->lines.push_back(std::move(pts));
    }
  }
  unlink(outPath.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : 0;
}

struct Quality {
  double crossings = 0, length = 0;
};

// Proper crossings between segments of different edges, found through a uniform grid, and
// the total length of all polylines.
Quality quality(const Drawing& d) {
  struct Seg {
    double x1, y1, x2, y2;
    int edge;
  };
  std::vector<Seg> segs;
  Quality q;
  for (size_t e = 0; e < d.lines.size(); e++) {
    const auto& p = d.lines[e];
    for (size_t i = 0; i + 3 < p.size(); i += 2) {
      Seg s{p[i], p[i + 1], p[i + 2], p[i + 3], static_cast<int>(e)};
      q.length += std::hypot(s.x2 - s.x1, s.y2 - s.y1);
      if (s.x1 != s.x2 || s.y1 != s.y2) segs.push_back(s);
    }
  }
  constexpr double cell = 64;
  std::map<std::pair<long, long>, std::vector<int>> grid;
  for (size_t i = 0; i < segs.size(); i++) {
    const Seg& s = segs[i];
    long x0 = std::lround(std::floor(std::min(s.x1, s.x2) / cell)), x1 = std::lround(std::floor(std::max(s.x1, s.x2) / cell));
    long y0 = std::lround(std::floor(std::min(s.y1, s.y2) / cell)), y1 = std::lround(std::floor(std::max(s.y1, s.y2) / cell));
    for (long x = x0; x <= x1; x++)
      for (long y = y0; y <= y1; y++) grid[{x, y}].push_back(static_cast<int>(i));
  }
  for (const auto& [key, list] : grid)
    for (size_t a = 0; a < list.size(); a++)
      for (size_t b = a + 1; b < list.size(); b++) {
        const Seg& s = segs[list[a]];
        const Seg& t = segs[list[b]];
        if (s.edge == t.edge) continue;
        double dx = s.x2 - s.x1, dy = s.y2 - s.y1, ex = t.x2 - t.x1, ey = t.y2 - t.y1;
        double den = dx * ey - dy * ex;
        if (den == 0) continue;
        double u = ((t.x1 - s.x1) * ey - (t.y1 - s.y1) * ex) / den;
        double v = ((t.x1 - s.x1) * dy - (t.y1 - s.y1) * dx) / den;
        if (u <= 1e-9 || u >= 1 - 1e-9 || v <= 1e-9 || v >= 1 - 1e-9) continue;
        double px = s.x1 + u * dx, py = s.y1 + u * dy;
        // Count each crossing once: in the cell that holds its point.
        if (std::lround(std::floor(px / cell)) == key.first && std::lround(std::floor(py / cell)) == key.second)
          q.crossings++;
      }
  return q;
}

void BM_LayeredVsDot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double ours = 0, peer = 0;
  Quality qo, qp;
  for (auto _ : state) {
    Graph g = randomGraph(n, 42);
    Drawing d;
    ours += layered(g, &d);
    qo = quality(d);
    Graph h = randomGraph(n, 42);
    Drawing e;
    peer += dot(h, &e);
    qp = quality(e);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1000 / it;
  state.counters["dot_ms"] = peer * 1000 / it;
  state.counters["crossings"] = qo.crossings;
  state.counters["dot_crossings"] = qp.crossings;
  state.counters["length"] = qo.length;
  state.counters["dot_length"] = qp.length;
  bench::SetRatio(state, "crossing_ratio", qo.crossings + 1, qp.crossings + 1);
  bench::SetRatio(state, "length_ratio", qo.length, qp.length);
  state.counters["quality_goal"] = 1.5;
  bench::ReportRatio(state, ours, peer, 0.1);
}
BENCHMARK(BM_LayeredVsDot)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Hostile families, built at size n.
Graph hostile(int family, int n) {
  Graph g;
  auto node = [&](double w) {
    LNode v;
    v.W = w;
    v.H = 20;
    g.nodes.push_back(v);
    return static_cast<int>(g.nodes.size() - 1);
  };
  auto edge = [&](int a, int b) {
    LEdge e;
    e.Tail = a;
    e.Head = b;
    g.edges.push_back(e);
  };
  if (family == 0) {  // one node of degree n
    int hub = node(100);
    for (int i = 0; i < n; i++) edge(hub, node(20));
  } else if (family == 1) {  // one gap of n pieces, all crossing
    std::vector<int> top, bottom;
    for (int i = 0; i < n; i++) top.push_back(node(20));
    for (int i = 0; i < n; i++) bottom.push_back(node(20));
    for (int i = 0; i < n; i++) edge(top[i], bottom[(static_cast<int64_t>(i) * 7919) % n]);
  } else {  // chains at the dummy cap: n / 50 long edges beside a chain of 101 nodes
    std::vector<int> chain;
    for (int i = 0; i <= 100; i++) chain.push_back(node(20));
    for (int i = 0; i < 100; i++) edge(chain[i], chain[i + 1]);
    for (int i = 0; i < n / 50; i++) edge(chain[i % 10], chain[100 - i % 10]);
  }
  return g;
}

void BM_Hostile(benchmark::State& state) {
  const int family = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  double small = 0, large = 0;
  for (auto _ : state) {
    Graph a = hostile(family, n), b = hostile(family, 2 * n);
    small += layered(a, nullptr, family == 1);
    large += layered(b, nullptr, family == 1);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["n_ms"] = small * 1000 / it;
  state.counters["2n_ms"] = large * 1000 / it;
  bench::ReportRatio(state, large, small, 2.2);
}
BENCHMARK(BM_Hostile)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
