#pragma once

// Builders of small layouts and working graphs for the layout tests.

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
inline std::string LayoutSvg(const Case& c, const LayeredResult& r) {
  std::string s;
  char buf[256];
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(buf, sizeof buf, fmt, args...);
    s += buf;
  };
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-10 -10 %g %g\">\n", r.Width + 20,
      r.Height + 20);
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
