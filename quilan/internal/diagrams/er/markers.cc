/*
 * Adjusts edge routes where they touch entity boxes and writes the SVG for the cardinality markers
 * at their ends. Routes are flat lists of three numbers per point, x and y first, and spreadEnds
 * and inset change them in place while straighten returns a new list. The marker functions share
 * one frame: a point, the direction the edge arrives in, and distances back along the edge and
 * sideways from it.
 */
#include "quilan/internal/diagrams/er/markers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::diagrams::er {

namespace {

// One route end waiting to be placed. It points into the edge's own Route, so neither the edge
// list nor a route may be resized while these are held; spreadEnds only overwrites values.
struct End {
  std::vector<double>* route;
  int at;
  double toward;
};

// The side of the layout box a point lies on: 0 top, 1 right, 2 bottom, 3 left, -1 none.
int sideOf(double x, double y, const layout::CNode& c) {
  // Top and bottom are tested first, so a corner counts as one of them and never as left or right.
  if (std::abs(std::abs(y - c.Y) - c.H / 2) < 0.5) return y < c.Y ? 0 : 2;
  if (std::abs(std::abs(x - c.X) - c.W / 2) < 0.5) return x < c.X ? 3 : 1;
  return -1;
}

}  // namespace

void spreadEnds(std::vector<layout::CEdge>& cedges, const std::vector<layout::CNode>& cnodes,
                const std::vector<View>& views) {
  std::vector<long> order;
  std::unordered_map<long, std::vector<End>> ends;
  auto record = [&](int node, std::vector<double>& route, int at, int near) {
    const layout::CNode& c = cnodes[node];
    int side = sideOf(route[at], route[at + 1], c);
    if (side < 0) return;
    // Ends on a horizontal side are ordered by the neighbouring point's x, those on a vertical
    // side by its y, so edges leave in the order they fan out.
    double toward = (side == 0 || side == 2) ? route[near] : route[near + 1];
    // Packs node and side into one number, unpacked below by / 4 and % 4; this works because side
    // is 0 to 3 here.
    long key = static_cast<long>(node) * 4 + side;
    auto [it, fresh] = ends.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.push_back({&route, at, toward});
  };
  // All ends are recorded before any is moved. In a two-point route each end is the other's
  // neighbour, so moving one early would change the value the other is sorted by.
  for (auto& e : cedges) {
    // Self-loops keep their ends, and a route under 6 numbers has fewer than two points.
    if (e.Src == e.Dst || e.Route.size() < 6) continue;
    int last = static_cast<int>(e.Route.size()) - 3;
    record(e.Src, e.Route, 0, 3);
    record(e.Dst, e.Route, last, last - 3);
  }
  for (long key : order) {
    auto& list = ends[key];
    // A lone end stays where it is, and n - 1 below is never zero.
    if (list.size() < 2) continue;
    int node = static_cast<int>(key / 4), side = static_cast<int>(key % 4);
    const layout::CNode& c = cnodes[node];
    bool across = side == 0 || side == 2;
    // Groups are drawn at their layout size, other nodes at their view size. Views are looked up
    // by node index, so they must run parallel to cnodes.
    double L = c.IsGroup ? (across ? c.W : c.H) : (across ? views[node].w : views[node].h);
    double n = static_cast<double>(list.size());
    // Keeps 14 free at each end of the side. Three ends on a side of 60 get (60 - 28) / 2 = 16; on
    // 200 the cap of 18 applies; at 28 or less the step is 0 and the ends meet at the centre.
    double step = std::max(0.0, std::min(18.0, (L - 28) / (n - 1)));
    // Stable, so ends with equal toward values keep the order of the edges.
    std::stable_sort(list.begin(), list.end(), [](const End& a, const End& b) { return a.toward < b.toward; });
    for (size_t i = 0; i < list.size(); i++) {
      // Centres the row on the box: three ends at step 18 land at -18, 0 and 18 from the middle.
      double v = (across ? c.X : c.Y) + (static_cast<double>(i) - (n - 1) / 2) * step;
      (*list[i].route)[list[i].at + (across ? 0 : 1)] = v;
    }
  }
}

void inset(std::vector<double>& route, int at, const View& view, const layout::CNode& cnode) {
  if (cnode.IsGroup) return;
  double& x = route[at];
  double& y = route[at + 1];
  // Acts only on a point lying on the layout box's left or right border; the drawn box is centred
  // in it, so half the width difference is the shift.
  if (cnode.W != view.w && std::abs(std::abs(x - cnode.X) - cnode.W / 2) < 0.5) {
    double d = (cnode.W - view.w) / 2;
    if (x > cnode.X) x -= d;
    if (x < cnode.X) x += d;
  }
  if (cnode.H != view.h && std::abs(std::abs(y - cnode.Y) - cnode.H / 2) < 0.5) {
    double d = (cnode.H - view.h) / 2;
    if (y > cnode.Y) y -= d;
    if (y < cnode.Y) y += d;
  }
}

std::vector<double> straighten(const std::vector<double>& route) {
  std::vector<double> out;
  size_t n = route.size() / 3;
  if (n == 0) return out;
  out.insert(out.end(), route.begin(), route.begin() + 3);
  for (size_t i = 1; i < n; i++) {
    const double* p = &route[i * 3];
    if (i + 1 < n) {
      // Compares with the last point kept, not the last one read, so a long run collapses to its
      // two ends. Only horizontal and vertical runs are merged.
      const double* prev = &out[out.size() - 3];
      const double* next = &route[(i + 1) * 3];
      bool sameX = std::abs(prev[0] - p[0]) < 0.01 && std::abs(p[0] - next[0]) < 0.01;
      bool sameY = std::abs(prev[1] - p[1]) < 0.01 && std::abs(p[1] - next[1]) < 0.01;
      if (sameX || sameY) continue;
    }
    // The final point skips the test above and is always kept, so the route still reaches its box.
    out.insert(out.end(), p, p + 3);
  }
  return out;
}

double endStub(const std::vector<double>& route) {
  if (route.size() != 6) return 18;
  double dx = route[3] - route[0], dy = route[4] - route[1];
  if (std::abs(dx) < 0.01 || std::abs(dy) < 0.01 || js::Hypot(std::array<double, 2>{dx, dy}) <= 54) return 0;
  return 18;
}

// Goes back against (dx, dy), then side along that direction turned a quarter, (-dy, dx). The
// direction should have length 1, or the marker sizes scale with it.
std::string markerAt(double x, double y, double dx, double dy, double back, double side) {
  return svg::Num(x - back * dx - side * dy) + "," + svg::Num(y - back * dy + side * dx);
}

std::string markerBar(double x, double y, double dx, double dy, double back) {
  return "M" + markerAt(x, y, dx, dy, back, -5) + "L" + markerAt(x, y, dx, dy, back, 5);
}

std::string markerRing(double x, double y, double dx, double dy, double back) {
  return "<circle class=\"orvy-marker\" cx=\"" + svg::Num(x - back * dx) + "\" cy=\"" + svg::Num(y - back * dy) +
         "\" r=\"3.5\" fill=\"var(--_bg)\"/>";
}

// Expects lower-case names: the parser's "ONLY_ONE" matches nothing here and would give an empty
// string.
std::string erMarker(const std::string& typ, double x, double y, double dx, double dy) {
  auto path = [](const std::string& d) { return "<path class=\"orvy-marker\" d=\"" + d + "\"/>"; };
  // The toes sit on the box border, 6 to each side, and join 10 back on the edge.
  auto foot = [&] {
    return "M" + markerAt(x, y, dx, dy, 0, -6) + "L" + markerAt(x, y, dx, dy, 10, 0) + "L" +
           markerAt(x, y, dx, dy, 0, 6);
  };
  if (typ == "only_one") return path(markerBar(x, y, dx, dy, 6) + markerBar(x, y, dx, dy, 10));
  // The ring has radius 3.5, so centred at 13.5 it spans 10 to 17 and clears the bar at 6.
  if (typ == "zero_or_one") return path(markerBar(x, y, dx, dy, 6)) + markerRing(x, y, dx, dy, 13.5);
  if (typ == "one_or_more") return path(foot() + markerBar(x, y, dx, dy, 13.5));
  if (typ == "zero_or_more") return path(foot()) + markerRing(x, y, dx, dy, 14);
  if (typ == "md_parent") {
    return "<path class=\"orvy-marker\" d=\"M" + markerAt(x, y, dx, dy, 0, 0) + "L" + markerAt(x, y, dx, dy, 6, 4) +
           "L" + markerAt(x, y, dx, dy, 12, 0) + "L" + markerAt(x, y, dx, dy, 6, -4) + "Z\" fill=\"var(--_bg)\"/>";
  }
  return "";
}

}  // namespace quilan::diagrams::er
