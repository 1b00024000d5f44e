// Component packing: disconnected parts of a finished layout wrapped into rows.

#include <algorithm>
#include <cstdint>

#include "quilan/internal/layout/compound.h"

namespace quilan::layout {

namespace {

// One connected piece of the graph with the box around it. The box starts inverted, at plus and
// minus infinity, so the first include sets all four sides.
struct part {
  std::vector<int> nodes, edges;
  double left = inf, top = inf, right = negInf, bottom = negInf;
  void include(double x, double y, double w, double h) {
    left = std::min(left, x - w / 2);
    top = std::min(top, y - h / 2);
    right = std::max(right, x + w / 2);
    bottom = std::max(bottom, y + h / 2);
  }
};

// Path halving: each step points v at its grandparent, so later lookups get shorter. That is why a
// lookup needs write access to up.
int32_t find(std::vector<int32_t>& up, int32_t v) {
  while (up[v] != v) {
    up[v] = up[up[v]];
    v = up[v];
  }
  return v;
}

}  // namespace

void ShiftLayout(std::span<CNode> nodes, std::span<CEdge> edges, double ox, double oy) {
  for (CNode& n : nodes) n.X += ox, n.Y += oy;
  for (CEdge& e : edges) {
    // A route is a flat list of triples, x, y and a third value that is not a coordinate, so the
    // third is left alone.
    for (size_t k = 0; k + 1 < e.Route.size(); k += 3) e.Route[k] += ox, e.Route[k + 1] += oy;
    e.LabelX += ox, e.LabelY += oy;
  }
}

std::pair<CompoundResult, bool> WrapComponents(std::span<CNode> nodes, std::span<CEdge> edges,
                                               double width, double gap) {
  const int N = static_cast<int>(nodes.size());
  std::vector<int32_t> up(N);
  for (int v = 0; v < N; v++) up[v] = v;
  auto unite = [&](int a, int b) { up[find(up, a)] = find(up, b); };
  // A cluster and its members count as connected even when no edge joins them; otherwise members
  // could be moved out of their box.
  for (int v = 0; v < N; v++)
    if (nodes[v].Parent >= 0) unite(v, nodes[v].Parent);
  for (const CEdge& e : edges) unite(e.Src, e.Dst);

  std::vector<int> partOf(N, -1);  // by root
  std::vector<part> parts;
  std::vector<int> nodePart(N);
  for (int v = 0; v < N; v++) {
    const int r = find(up, v);
    if (partOf[r] < 0) partOf[r] = static_cast<int>(parts.size()), parts.emplace_back();
    nodePart[v] = partOf[r];
    part& p = parts[partOf[r]];
    p.nodes.push_back(v);
    p.include(nodes[v].X, nodes[v].Y, nodes[v].W, nodes[v].H);
  }
  if (parts.size() < 2) return {{}, false};
  for (size_t i = 0; i < edges.size(); i++) {
    const CEdge& e = edges[i];
    part& p = parts[nodePart[e.Src]];
    p.edges.push_back(static_cast<int>(i));
    for (size_t k = 0; k + 1 < e.Route.size(); k += 3) p.include(e.Route[k], e.Route[k + 1], 0, 0);
    if (e.LabelW > 0) p.include(e.LabelX, e.LabelY, e.LabelW, e.LabelH);
  }
  double x = 0, y = 0, rowH = 0, packed = 0, oldLeft = inf, oldRight = negInf;
  std::vector<std::pair<double, double>> shift(parts.size());
  for (size_t i = 0; i < parts.size(); i++) {
    const part& p = parts[i];
    const double w = p.right - p.left;
    // Testing x > 0 lets a part wider than the limit still open a row. With width 100, gap 10 and
    // parts 60, 50 and 30 wide, the second would end at 120 and wraps, and the third ends at 90
    // beside it.
    if (x > 0 && x + w > width) {
      y += rowH + gap;
      rowH = 0;
      x = 0;
    }
    shift[i] = {x - p.left, y - p.top};
    packed = std::max(packed, x + w);
    rowH = std::max(rowH, p.bottom - p.top);
    x += w + gap;
    oldLeft = std::min(oldLeft, p.left);
    oldRight = std::max(oldRight, p.right);
  }
  // Nothing has moved yet, so giving up here leaves the layout as it was. The negated test also
  // gives up when a width is NaN.
  if (!(packed < oldRight - oldLeft)) return {{}, false};
  for (size_t i = 0; i < parts.size(); i++) {
    const part& p = parts[i];
    for (int v : p.nodes) nodes[v].X += shift[i].first, nodes[v].Y += shift[i].second;
    for (int e : p.edges) ShiftLayout({}, edges.subspan(e, 1), shift[i].first, shift[i].second);
  }
  return {{packed, y + rowH}, true};
}

}  // namespace quilan::layout
