#pragma once

// Builders of small layouts and working graphs for the layout tests.

#include <algorithm>
#include <cmath>
#include <vector>

#include "quilan/internal/layout/layered.h"

namespace quilan::layout::testutil {

// Nodes and edges kept by value, handed to Layered as pointers.
struct Case {
  std::vector<LNode> nodes;
  std::vector<LEdge> edges;
  std::vector<LNode*> np;
  std::vector<LEdge*> ep;

  LNode& Node(double w, double h, Kind kind = KindNode) {
    nodes.push_back({});
    nodes.back().W = w;
    nodes.back().H = h;
    nodes.back().Kind = kind;
    return nodes.back();
  }
  LEdge& Edge(int tail, int head) {
    edges.push_back({});
    edges.back().Tail = tail;
    edges.back().Head = head;
    return edges.back();
  }
  std::span<LNode* const> NodePtrs() {
    np.clear();
    for (auto& n : nodes) np.push_back(&n);
    return np;
  }
  std::span<LEdge* const> EdgePtrs() {
    ep.clear();
    for (auto& e : edges) ep.push_back(&e);
    return ep;
  }
  LayeredResult Run(const LayeredOptions& opt) { return Layered(NodePtrs(), EdgePtrs(), opt); }
};

struct Seg {
  int from, to;
  double efd = 0, etd = 0;
};

// A working graph with the given ranks (one per node) and segments; all nodes are dummies
// unless kinds are given; each rank ordered by ascending id; the adjacency in segment order.
inline Graph MakeGraph(const std::vector<int>& rank, const std::vector<Seg>& segs,
                       const std::vector<Kind>& kinds = {}) {
  Graph g;
  g.n = static_cast<int>(rank.size());
  g.real = g.n;
  g.RANK = rank;
  g.W.assign(g.n, 0);
  g.KIND = kinds.empty() ? std::vector<Kind>(g.n, KindNode) : kinds;
  for (int r : rank) g.maxRank = std::max(g.maxRank, r);
  for (const Seg& s : segs) {
    g.EF.push_back(s.from);
    g.ET.push_back(s.to);
    g.EFD.push_back(s.efd);
    g.ETD.push_back(s.etd);
    if (s.efd != 0 || s.etd != 0) g.offsets = true;
  }
  const int S = static_cast<int>(segs.size());
  g.succStart.assign(g.n + 1, 0);
  g.predStart.assign(g.n + 1, 0);
  for (int s = 0; s < S; s++) {
    g.succStart[g.EF[s] + 1]++;
    g.predStart[g.ET[s] + 1]++;
  }
  for (int v = 0; v < g.n; v++) {
    g.succStart[v + 1] += g.succStart[v];
    g.predStart[v + 1] += g.predStart[v];
  }
  g.succE.resize(S);
  g.predE.resize(S);
  std::vector<int> fs(g.succStart.begin(), g.succStart.end() - 1),
      fp(g.predStart.begin(), g.predStart.end() - 1);
  for (int s = 0; s < S; s++) {
    g.succE[fs[g.EF[s]]++] = s;
    g.predE[fp[g.ET[s]]++] = s;
  }
  g.layerStart.assign(g.maxRank + 2, 0);
  for (int r : rank) g.layerStart[r + 1]++;
  for (int r = 0; r <= g.maxRank; r++) g.layerStart[r + 1] += g.layerStart[r];
  g.order.assign(g.n, 0);
  g.pos.assign(g.n, 0);
  std::vector<int> fill(g.layerStart.begin(), g.layerStart.end() - 1);
  for (int v = 0; v < g.n; v++) {
    g.pos[v] = fill[rank[v]] - g.layerStart[rank[v]];
    g.order[fill[rank[v]]++] = v;
  }
  g.fixed.assign(g.maxRank + 1, 0);
  return g;
}

// How deep the segment from (x1, y1) to (x2, y2) reaches into the box of centre (cx, cy) and
// size w × h: the largest distance of one of its points from the box's border, inside the
// box, or 0 when it stays outside. The depth along the segment is concave and piecewise
// linear, so its largest value lies at an end or where one of its pieces changes.
inline double DepthInBox(double x1, double y1, double x2, double y2, double cx, double cy,
                         double w, double h) {
  const double dx = x2 - x1, dy = y2 - y1;
  auto depth = [&](double t) {
    return std::min(w / 2 - std::fabs(x1 + dx * t - cx), h / 2 - std::fabs(y1 + dy * t - cy));
  };
  std::vector<double> at{0, 1};
  if (dx != 0) at.push_back((cx - x1) / dx);
  if (dy != 0) at.push_back((cy - y1) / dy);
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0}) {
      // w/2 − sx·(x − cx) = h/2 − sy·(y − cy), linear in t
      double a = sy * dy - sx * dx, b = w / 2 - h / 2 - sx * (x1 - cx) + sy * (y1 - cy);
      if (a != 0) at.push_back(-b / a);
    }
  double best = 0;
  for (double t : at)
    if (t >= 0 && t <= 1) best = std::max(best, depth(t));
  return best;
}

// Sets the order of one rank, left to right, and the positions with it.
inline void SetRank(Graph& g, int r, const std::vector<int>& ids) {
  for (size_t i = 0; i < ids.size(); i++) {
    g.order[g.layerStart[r] + i] = ids[i];
    g.pos[ids[i]] = static_cast<int>(i);
  }
}

}  // namespace quilan::layout::testutil

#include <cstdio>
#include <string>

namespace quilan::layout::testutil {

// The layout as an SVG picture for a browser: rank bands, node boxes, polylines, labels.
// Appends printf-formatted pieces to an SVG text that starts with the picture's frame.
struct SvgText {
  std::string s;
  SvgText(double w, double h) {
    Add("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-10 -10 %g %g\">\n", w + 20, h + 20);
  }
  template <class... Args>
  void Add(const char* fmt, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    s += buf;
  }
};

inline std::string LayoutSvg(const Case& c, const LayeredResult& r) {
  SvgText t(r.Width, r.Height);
  std::string& s = t.s;
  auto add = [&](const char* fmt, auto... args) { t.Add(fmt, args...); };
  add("<rect x=\"0\" y=\"0\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#ccc\"/>\n", r.Width,
      r.Height);
  for (const LNode& n : c.nodes) {
    add("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#eef\" stroke=\"#336\"/>\n",
        n.X - n.W / 2, n.Y - n.H / 2, n.W, n.H);
    add("<line x1=\"0\" x2=\"%g\" y1=\"%g\" y2=\"%g\" stroke=\"#fdd\"/>\n", r.Width, n.Y, n.Y);
  }
  for (const LEdge& e : c.edges) {
    s += "<polyline fill=\"none\" stroke=\"#a33\" points=\"";
    for (size_t i = 0; i + 1 < e.Points.size(); i += 2) add("%g,%g ", e.Points[i], e.Points[i + 1]);
    s += "\"/>\n";
    if (e.LabelW > 0)
      add("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"#ffd\" stroke=\"#aa3\"/>\n",
          e.LabelX - e.LabelW / 2, e.LabelY - e.LabelH / 2, e.LabelW, e.LabelH);
  }
  s += "</svg>\n";
  return s;
}

}  // namespace quilan::layout::testutil

#include "quilan/internal/layout/compound.h"

namespace quilan::layout::testutil {

// A compound layout as an SVG picture: cluster frames, node boxes, port points and routes.
inline std::string CompoundSvg(const compound::State& s, const CompoundResult& r) {
  SvgText t(r.Width, r.Height);
  std::string& out = t.s;
  auto add = [&](const char* fmt, auto... args) { t.Add(fmt, args...); };
  for (const CNode& n : s.nodes)
    add("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\" stroke=\"#336\"/>\n",
        n.X - n.W / 2, n.Y - n.H / 2, n.W, n.H, n.IsGroup ? "none" : "#eef");
  for (const compound::level& lv : s.levels)
    for (int k : lv.ports)
      add("<circle cx=\"%g\" cy=\"%g\" r=\"2\" fill=\"#3a3\"/>\n", s.ports[k].px + lv.x,
          s.ports[k].py + lv.y);
  for (const CEdge& e : s.edges) {
    out += "<polyline fill=\"none\" stroke=\"#a33\" points=\"";
    for (size_t i = 0; i + 2 < e.Route.size(); i += 3) add("%g,%g ", e.Route[i], e.Route[i + 1]);
    out += "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace quilan::layout::testutil
