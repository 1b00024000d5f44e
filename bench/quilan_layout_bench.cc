// The layered layout next to Graphviz dot in the same run:
// - seeded random graphs of 100, 1,000 and 5,000 nodes (1.5 edges a node, a tenth long, some
//   labelled; the largest at the dummy cap) laid out by Layered and by `dot -Tplain` on the
//   same graph as DOT; goal at most 0.1x dot's wall time;
// - one counter over both drawings' polylines: crossings, total edge length and the drawing's
//   area, each a ratio against dot's (the method is fixed, so these have no goal), after a
//   check of both drawings: every source edge drawn from its tail's box to its head's, and no
//   two node boxes overlapping;
// - hostile families (a node of degree 20,000, a gap of 20,000 pieces, chains at the dummy
//   cap) at n and 2n: goal at most 2.2x from n to 2n. DOT gets no edge labels: dot sizes
//   them from text, which has no fixed-size form.
// The compound layout next to dot with nested `subgraph cluster_N` on the same graph:
// - seeded clustered graphs of 100, 1,000 and 5,000 nodes, clusters nested 1 to 6 deep, and
//   the ordered case (about 400 ports, up to three passes); goal at most 0.1x dot's CPU time;
//   crossings (RouteCrossings, linear, over both drawings' polylines) and total length at
//   most 1.5x dot's;
// - nesting 64 deep with n edges crossing every level, at n and 2n: at most 2.2x.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "quilan/internal/layout/compound.h"
#include "quilan/internal/layout/layered.h"

extern char** environ;

namespace {

using quilan::layout::LEdge;
using quilan::layout::LNode;
using quilan::layout::LayeredOptions;

constexpr double kNodeSep = 30, kRankSep = 50, kEdgeSep = 10;
// Comparisons whose peer takes less than this (seconds) are run again on each side.
constexpr double kRepeatBelow = 1;
// The compound comparison's timed runs a side after its warm-up.
constexpr int kTimedRuns = 5;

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
  double width = 0, height = 0;
  std::map<std::string, std::vector<double>> boxes;  // dot's nodes: x, y, w, h
  std::vector<std::pair<std::string, std::string>> ends;  // dot's edges: tail, head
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
    out->width = r.Width;
    out->height = r.Height;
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
// whole process, and cpu (when given) gets its user and system time.
double runDot(const std::string& text, Drawing* out, double* cpu = nullptr) {
  char in[] = "/tmp/quilan_layout_benchXXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return 0;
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
  rusage use{};
  wait4(pid, &status, 0, &use);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (cpu) {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    *cpu = seconds(use.ru_utime) + seconds(use.ru_stime);
  }
  unlink(in);
  if (out) {
    out->lines.clear();
    out->boxes.clear();
    out->ends.clear();
    std::ifstream f(outPath);
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream l(line);
      std::string kind, a, b;
      l >> kind;
      if (kind == "graph") {
        double scale = 0;
        l >> scale >> out->width >> out->height;
        out->width *= 72;
        out->height *= 72;
        continue;
      }
      if (kind == "node") {
        std::string name;
        double x, y, w, h;
        l >> name >> x >> y >> w >> h;
        out->boxes[name] = {x * 72, y * 72, w * 72, h * 72};
        continue;
      }
      if (kind != "edge") continue;
      int count = 0;
      l >> a >> b >> count;
      out->ends.push_back({a, b});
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

double dot(const Graph& g, Drawing* out) { return runDot(dotText(g), out); }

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

// How far (x, y) lies outside the box of centre (cx, cy) and size w × h; 0 inside or on it.
double outside(double x, double y, double cx, double cy, double w, double h) {
  return std::hypot(std::max(0.0, std::fabs(x - cx) - w / 2), std::max(0.0, std::fabs(y - cy) - h / 2));
}

// Whether (x, y) lies on the border of the box, within tol.
bool onBorder(double x, double y, double cx, double cy, double w, double h, double tol) {
  return outside(x, y, cx, cy, w, h) <= tol &&
         std::min(w / 2 - std::fabs(x - cx), h / 2 - std::fabs(y - cy)) <= tol;
}

// The first pair of boxes (x, y, w, h each) that overlap by more than tol, as a message;
// empty when there is none. A sweep over the boxes sorted by their left side.
std::string overlapping(const std::vector<std::array<double, 4>>& boxes, double tol) {
  std::vector<int> idx(boxes.size());
  for (size_t i = 0; i < idx.size(); i++) idx[i] = static_cast<int>(i);
  std::sort(idx.begin(), idx.end(), [&](int a, int b) {
    return boxes[a][0] - boxes[a][2] / 2 < boxes[b][0] - boxes[b][2] / 2;
  });
  for (size_t i = 0; i < idx.size(); i++) {
    const auto& a = boxes[idx[i]];
    for (size_t j = i + 1; j < idx.size(); j++) {
      const auto& b = boxes[idx[j]];
      if (b[0] - b[2] / 2 >= a[0] + a[2] / 2 - tol) break;
      if (std::fabs(a[1] - b[1]) < (a[3] + b[3]) / 2 - tol)
        return "nodes " + std::to_string(idx[i]) + " and " + std::to_string(idx[j]) + " overlap";
    }
  }
  return "";
}

// Our drawing: every edge starts on its tail's border and ends on its head's; no overlaps.
std::string checkOurs(const Graph& g) {
  std::vector<std::array<double, 4>> boxes;
  for (const auto& v : g.nodes) boxes.push_back({v.X, v.Y, v.W, v.H});
  for (size_t i = 0; i < g.edges.size(); i++) {
    const auto& e = g.edges[i];
    const auto& p = e.Points;
    const auto &a = boxes[e.Tail], &b = boxes[e.Head];
    if (p.size() < 4 || !onBorder(p[0], p[1], a[0], a[1], a[2], a[3], 0.5) ||
        !onBorder(p[p.size() - 2], p[p.size() - 1], b[0], b[1], b[2], b[3], 0.5))
      return "edge " + std::to_string(i) + " is not drawn between its nodes";
  }
  return overlapping(boxes, 1e-6);
}

// dot's drawing: one edge per source edge between the same two nodes, from its tail's box
// to its head's (less the arrowhead, which the spline stops short of); no overlaps.
std::string checkDot(const Graph& g, const Drawing& d) {
  std::vector<std::array<double, 4>> boxes(g.nodes.size());
  for (size_t i = 0; i < boxes.size(); i++) {
    auto it = d.boxes.find("n" + std::to_string(i));
    if (it == d.boxes.end()) return "dot drew no node " + std::to_string(i);
    boxes[i] = {it->second[0], it->second[1], it->second[2], it->second[3]};
  }
  std::map<std::pair<int, int>, int> want;
  for (const auto& e : g.edges) want[{e.Tail, e.Head}]++;
  if (d.ends.size() != g.edges.size()) return "dot drew " + std::to_string(d.ends.size()) + " edges";
  for (size_t i = 0; i < d.ends.size(); i++) {
    int a = std::stoi(d.ends[i].first.substr(1)), b = std::stoi(d.ends[i].second.substr(1));
    if (--want[{a, b}] < 0) return "dot drew an edge the graph does not have";
    const auto& p = d.lines[i];
    const auto &ba = boxes[a], &bb = boxes[b];
    if (p.size() < 4 || outside(p[0], p[1], ba[0], ba[1], ba[2], ba[3]) > 1.5 ||
        outside(p[p.size() - 2], p[p.size() - 1], bb[0], bb[1], bb[2], bb[3]) > 12)
      return "dot's edge " + std::to_string(i) + " is not drawn between its nodes";
  }
  return overlapping(boxes, 0.5);
}

void BM_LayeredVsDot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double ours = 0, peer = 0;
  Quality qo, qp;
  Drawing d, e;
  for (auto _ : state) {
    Graph g = randomGraph(n, 42);
    double o = layered(g, &d);
    qo = quality(d);
    if (std::string bad = checkOurs(g); !bad.empty()) {
      state.SkipWithError(bad.c_str());
      return;
    }
    Graph h = randomGraph(n, 42);
    double p = dot(h, &e);
    qp = quality(e);
    if (std::string bad = checkDot(h, e); !bad.empty()) {
      state.SkipWithError(bad.c_str());
      return;
    }
    // A short run on a busy machine: the least of three on each side.
    for (int k = 0; k < 2 && p > 0 && p < kRepeatBelow; k++) {
      Graph again = randomGraph(n, 42);
      o = std::min(o, layered(again, nullptr));
      if (double t = dot(again, nullptr); t > 0) p = std::min(p, t);
    }
    ours += o;
    peer += p;
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1000 / it;
  state.counters["dot_ms"] = peer * 1000 / it;
  state.counters["crossings"] = qo.crossings;
  state.counters["dot_crossings"] = qp.crossings;
  state.counters["length"] = qo.length;
  state.counters["dot_length"] = qp.length;
  state.counters["area"] = d.width * d.height;
  state.counters["dot_area"] = e.width * e.height;
  bench::SetRatio(state, "crossings_ratio", qo.crossings + 1, qp.crossings + 1);
  bench::SetRatio(state, "length_ratio", qo.length, qp.length);
  bench::SetRatio(state, "area_ratio", d.width * d.height, e.width * e.height);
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

// ---- Compound layout

using quilan::layout::CEdge;
using quilan::layout::CNode;

struct Compound {
  std::vector<CNode> nodes;
  std::vector<CEdge> edges;
};

// Clusters nested 1 to 6 deep holding runs of nodes; edges mostly between near ids, so that
// many stay inside a cluster and the rest cross a few borders.
Compound clusteredGraph(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  Compound g;
  std::vector<int> depth;
  auto add = [&](CNode c) {
    g.nodes.push_back(c);
    g.nodes.back().Seq = static_cast<int>(g.nodes.size());
    return static_cast<int>(g.nodes.size()) - 1;
  };
  std::vector<int> open;  // the clusters being filled, outermost first
  std::vector<int> plain;
  while (static_cast<int>(plain.size()) < n) {
    const int parent = open.empty() ? -1 : open.back();
    const uint32_t roll = rng() % 16;
    if (roll == 0 && open.size() < 6) {
      CNode c = quilan::layout::Cnode(0, 0);
      c.IsGroup = true;
      c.Parent = parent;
      c.PadX = 8, c.PadTop = 8, c.PadBottom = 8;  // dot's cluster margin, no title
      open.push_back(add(c));
    } else if (roll == 1 && !open.empty()) {
      open.pop_back();
    } else {
      CNode c = quilan::layout::Cnode(40 + static_cast<double>(rng() % 60), 30);
      c.Parent = parent;
      plain.push_back(add(c));
    }
  }
  const int m = n * 3 / 2;
  for (int k = 0; k < m; k++) {
    int a = static_cast<int>(rng() % n);
    int b = k % 10 == 0 ? static_cast<int>(rng() % n) : a + 1 + static_cast<int>(rng() % 3);
    if (b >= n || a == b) continue;
    CEdge e;
    e.Src = plain[a];
    e.Dst = plain[b];
    g.edges.push_back(e);
  }
  return g;
}

// Twenty clusters of ten nodes, two hundred edges between clusters: about 400 ports.
Compound orderedGraph(uint32_t seed) {
  std::mt19937 rng(seed);
  Compound g;
  for (int c = 0; c < 20; c++) {
    CNode k = quilan::layout::Cnode(0, 0);
    k.IsGroup = true;
    k.PadX = 8, k.PadTop = 8, k.PadBottom = 8;
    g.nodes.push_back(k);
  }
  for (int c = 0; c < 20; c++)
    for (int i = 0; i < 10; i++) {
      CNode v = quilan::layout::Cnode(40, 30);
      v.Parent = c;
      g.nodes.push_back(v);
    }
  auto node = [&](int c, int i) { return 20 + 10 * c + i; };
  for (int c = 0; c < 20; c++)
    for (int i = 0; i + 1 < 10; i += 2) {
      CEdge e;
      e.Src = node(c, i), e.Dst = node(c, i + 1);
      g.edges.push_back(e);
    }
  for (int k = 0; k < 200; k++) {
    int c = static_cast<int>(rng() % 19);
    int d = c + 1 + static_cast<int>(rng() % std::min(3, 19 - c));
    CEdge e;
    e.Src = node(c, static_cast<int>(rng() % 10));
    e.Dst = node(d, static_cast<int>(rng() % 10));
    g.edges.push_back(e);
  }
  return g;
}

std::string compoundDot(const Compound& g) {
  std::ostringstream o;
  o << "digraph G {\nnodesep=" << kNodeSep / 72 << ";\nranksep=" << kRankSep / 72 << ";\n";
  o << "node [shape=box fixedsize=true label=\"\"];\n";
  const int N = static_cast<int>(g.nodes.size());
  std::vector<std::vector<int>> children(N + 1);
  for (int i = 0; i < N; i++) children[g.nodes[i].Parent + 1].push_back(i);
  // Nested subgraphs written with an explicit stack.
  std::vector<std::pair<int, size_t>> stack{{-1, 0}};
  while (!stack.empty()) {
    auto& [c, at] = stack.back();
    if (at == children[c + 1].size()) {
      if (c >= 0) o << "}\n";
      stack.pop_back();
      continue;
    }
    const int v = children[c + 1][at++];
    if (g.nodes[v].IsGroup) {
      o << "subgraph cluster_" << v << " {\nmargin=8;\n";
      stack.push_back({v, 0});
    } else {
      o << "n" << v << " [width=" << g.nodes[v].W / 72 << " height=" << g.nodes[v].H / 72 << "];\n";
    }
  }
  for (const auto& e : g.edges) o << "n" << e.Src << " -> n" << e.Dst << ";\n";
  o << "}\n";
  return o.str();
}

// The calling thread's CPU time in seconds.
double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lays the graph out; the wall time, and in cpu (when given) the thread's CPU time.
double compound(Compound& g, Drawing* out, double* cpu = nullptr) {
  LayeredOptions opt{.NodeSep = kNodeSep, .EdgeSep = kEdgeSep, .RankSep = kRankSep, .PortSep = 20};
  const double c0 = threadCpu();
  auto t0 = std::chrono::steady_clock::now();
  auto r = quilan::layout::CompoundLayout(g.nodes, g.edges, "TB", opt);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (cpu) *cpu = threadCpu() - c0;
  benchmark::DoNotOptimize(r);
  if (out) {
    out->lines.clear();
    for (auto& e : g.edges) {
      std::vector<double> pts;
      for (size_t k = 0; k + 2 < e.Route.size(); k += 3) pts.insert(pts.end(), {e.Route[k], e.Route[k + 1]});
      out->lines.push_back(std::move(pts));
    }
  }
  return s;
}

// RouteCrossings over dot's polylines, its node boxes standing in for ours.
int dotCrossings(const Compound& g, const Drawing& d) {
  std::vector<CNode> nodes(g.nodes.size());
  for (size_t i = 0; i < nodes.size(); i++) {
    auto it = d.boxes.find("n" + std::to_string(i));
    if (it == d.boxes.end()) continue;
    nodes[i].X = it->second[0], nodes[i].Y = it->second[1];
    nodes[i].W = it->second[2], nodes[i].H = it->second[3];
  }
  std::vector<CEdge> edges(d.lines.size());
  for (size_t i = 0; i < edges.size(); i++) {
    edges[i].Src = std::stoi(d.ends[i].first.substr(1));
    edges[i].Dst = std::stoi(d.ends[i].second.substr(1));
    for (size_t k = 0; k + 1 < d.lines[i].size(); k += 2)
      edges[i].Route.insert(edges[i].Route.end(), {d.lines[i][k], d.lines[i][k + 1], 0});
  }
  return quilan::layout::RouteCrossings(nodes, edges, quilan::layout::StyleLinear);
}

void BM_CompoundVsDot(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double ours = 0, peer = 0, oursWall = 0, peerWall = 0;
  Quality qo, qp;
  int co = 0, cp = 0;
  for (auto _ : state) {
    Compound g = n == 0 ? orderedGraph(42) : clusteredGraph(n, 42);
    const std::string text = compoundDot(g);
    Drawing d;
    double oc = 0, pc = 0;
    double o = compound(g, &d, &oc);
    qo = quality(d);
    co = quilan::layout::RouteCrossings(g.nodes, g.edges, quilan::layout::StyleLinear);
    Drawing e;
    double p = runDot(text, &e, &pc);
    qp = quality(e);
    cp = dotCrossings(g, e);
    // Both sides count CPU time: on a loaded machine a 4 ms run often shares its CPU with
    // another process and reads twice its wall time. A short run also takes the runs above
    // as warm-ups (first-call page faults, dot's binary loading) and then keeps each side's
    // least of kTimedRuns back-to-back runs (taken in turn, each of ours would start in
    // caches dot's process has just used).
    if (p > 0 && p < kRepeatBelow) {
      double bo = 0, bp = 0, bow = 0, bpw = 0;
      for (int k = 0; k < kTimedRuns; k++) {
        Compound h = n == 0 ? orderedGraph(42) : clusteredGraph(n, 42);
        double c = 0;
        const double w = compound(h, nullptr, &c);
        bo = k == 0 ? c : std::min(bo, c);
        bow = k == 0 ? w : std::min(bow, w);
      }
      for (int k = 0; k < kTimedRuns; k++) {
        double c = 0;
        if (double w = runDot(text, nullptr, &c); w > 0) {
          bp = bp > 0 ? std::min(bp, c) : c;
          bpw = bpw > 0 ? std::min(bpw, w) : w;
        }
      }
      oc = bo, o = bow;
      if (bp > 0) pc = bp, p = bpw;
      state.SetLabel("CPU time a side: one warm-up run, then the least of " +
                     std::to_string(kTimedRuns) + " back to back");
    } else {
      state.SetLabel("CPU time a side: one cold run");
    }
    ours += oc;
    peer += pc;
    oursWall += o;
    peerWall += p;
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours * 1000 / it;
  state.counters["dot_ms"] = peer * 1000 / it;
  state.counters["ours_wall_ms"] = oursWall * 1000 / it;
  state.counters["dot_wall_ms"] = peerWall * 1000 / it;
  state.counters["crossings"] = co;
  state.counters["dot_crossings"] = cp;
  state.counters["length"] = qo.length;
  state.counters["dot_length"] = qp.length;
  bench::SetRatio(state, "crossing_ratio", co + 1, cp + 1);
  bench::SetRatio(state, "length_ratio", qo.length, qp.length);
  state.counters["quality_goal"] = 1.5;
  bench::ReportRatio(state, ours, peer, 0.1);
}
// 0 is the ordered case.
BENCHMARK(BM_CompoundVsDot)->Arg(0)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sixty-four nested clusters around a hundred nodes, a hundred nodes outside, and m edges
// from inside to outside: each would cross all 64 borders, so the budget caps the ports.
Compound deepGraph(int m) {
  Compound g;
  for (int d = 0; d < 64; d++) {
    CNode c = quilan::layout::Cnode(0, 0);
    c.IsGroup = true;
    c.Parent = d - 1;
    c.PadX = 4, c.PadTop = 8, c.PadBottom = 4;
    g.nodes.push_back(c);
  }
  for (int i = 0; i < 200; i++) {
    CNode v = quilan::layout::Cnode(30, 20);
    v.Parent = i < 100 ? 63 : -1;
    g.nodes.push_back(v);
  }
  std::mt19937 rng(9);
  for (int k = 0; k < m; k++) {
    CEdge e;
    e.Src = 64 + static_cast<int>(rng() % 100);
    e.Dst = 164 + static_cast<int>(rng() % 100);
    g.edges.push_back(e);
  }
  return g;
}

void BM_CompoundDeep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double small = 0, large = 0;
  for (auto _ : state) {
    Compound a = deepGraph(n), b = deepGraph(2 * n);
    small += compound(a, nullptr);
    large += compound(b, nullptr);
  }
  const double it = static_cast<double>(state.iterations());
  state.counters["n_ms"] = small * 1000 / it;
  state.counters["2n_ms"] = large * 1000 / it;
  bench::ReportRatio(state, large, small, 2.2);
}
BENCHMARK(BM_CompoundDeep)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
