/*
 * Checks the route geometry and the marker SVG with small hand-computed cases. Boxes are built by
 * centre and size, and routes are flat lists of three numbers per point. The spreading tests read
 * back only the start of each route, while the others compare whole routes, single coordinates or
 * marker strings.
 */
#include "quilan/internal/diagrams/er/markers.h"

#include <gtest/gtest.h>

namespace quilan::diagrams::er {
namespace {

layout::CNode box(double x, double y, double w, double h) {
  layout::CNode c;
  c.X = x;
  c.Y = y;
  c.W = w;
  c.H = h;
  return c;
}

// Three edges leaving the bottom of node 0 towards nodes placed by their second point.
std::vector<double> spreadXs(double width, int count) {
  // Node 0 is centred at y 50 with height 40, so its bottom border is at 70, where the routes
  // below begin.
  std::vector<layout::CNode> nodes = {box(100, 50, width, 40), box(0, 200, 40, 40)};
  std::vector<View> views = {{width, 40}, {40, 40}};
  std::vector<layout::CEdge> edges;
  const double seconds[] = {150, 50, 100};
  for (int i = 0; i < count; i++) {
    layout::CEdge e;
    e.Src = 0;
    e.Dst = 1;
    e.Route = {100, 70, 0, seconds[i], 120, 0, 0, 180, 0};
    edges.push_back(e);
  }
  spreadEnds(edges, nodes, views);
  std::vector<double> xs;
  // Results come back in edge order, not in sorted order, which is why the expected lists look
  // shuffled.
  for (const auto& e : edges) xs.push_back(e.Route[0]);
  return xs;
}

TEST(ErGeometry, SpreadEnds) {
  // Sorted by the second point's x: 50, 100, 150.
  EXPECT_EQ(spreadXs(200, 3), (std::vector<double>{118, 82, 100}));
  // (60 - 28) / 2 gives a step of 16 instead of 18.
  EXPECT_EQ(spreadXs(60, 3), (std::vector<double>{116, 84, 100}));
  // 28 - 28 leaves no room, so both ends stay at the centre.
  EXPECT_EQ(spreadXs(28, 2), (std::vector<double>{100, 100}));

  // A corner within 0.5 of both borders counts as the top or bottom side.
  std::vector<layout::CNode> nodes = {box(0, 0, 100, 40), box(0, 200, 40, 40)};
  std::vector<View> views = {{100, 40}, {40, 40}};
  std::vector<layout::CEdge> edges(2);
  edges[0].Route = {50, 20, 0, 60, 100, 0, 0, 180, 0};
  edges[1].Route = {0, 20, 0, -60, 100, 0, 0, 180, 0};
  // Src is left unset, so the test relies on a new edge starting at node 0.
  edges[1].Dst = edges[0].Dst = 1;
  spreadEnds(edges, nodes, views);
  // Had the corner counted as the right side, each edge would be alone on its side and keep its x
  // of 50 and 0. Together they sit 18 apart around 0.
  EXPECT_EQ(edges[0].Route[0], 9);
  EXPECT_EQ(edges[1].Route[0], -9);
  EXPECT_EQ(edges[0].Route[1], 20);
}

TEST(ErGeometry, InsetAndStraighten) {
  layout::CNode c = box(100, 100, 300, 40);
  std::vector<double> r = {250, 100, 1, 0, 0, 0};
  inset(r, 0, {100, 40}, c);
  // The layout box is 300 wide and the drawn one 100, so the right border moves in by (300 - 100)
  // / 2 = 100.
  EXPECT_EQ(r[0], 150);
  std::vector<double> vertical = {0, 0, 0, 0, 10, 0, 0.005, 20, 0, 0, 30, 0};
  // The 0.005 wobble is within the 0.01 tolerance, so both middle points go.
  EXPECT_EQ(straighten(vertical), (std::vector<double>{0, 0, 0, 0, 30, 0}));
  std::vector<double> bend = {0, 0, 0, 0, 10, 0, 10, 10, 1};
  EXPECT_EQ(straighten(bend), bend);
}

TEST(ErGeometry, EndStubs) {
  // 40 apart diagonally: direct; 60 apart: stubs of 18; one axis: direct; a bend: stubs.
  EXPECT_EQ(endStub({0, 0, 0, 24, 32, 0}), 0);
  EXPECT_EQ(endStub({0, 0, 0, 36, 48, 0}), 18);
  EXPECT_EQ(endStub({0, 0, 0, 0, 500, 0}), 0);
  EXPECT_EQ(endStub({0, 0, 0, 0, 10, 0, 10, 10, 1}), 18);
}

TEST(ErGeometry, Markers) {
  EXPECT_EQ(erMarker("only_one", 0, 0, 0, 1), "<path class=\"orvy-marker\" d=\"M5,-6L-5,-6M5,-10L-5,-10\"/>");
  EXPECT_EQ(erMarker("", 0, 0, 0, 1), "");
  EXPECT_EQ(erMarker("zero_or_more", 0, 0, 1, 0),
            "<path class=\"orvy-marker\" d=\"M0,-6L-10,0L0,6\"/><circle class=\"orvy-marker\" cx=\"-14\" cy=\"0\" "
            "r=\"3.5\" fill=\"var(--_bg)\"/>");
  // The closing Z and the fill belong together: the diamond is the one path marker with an
  // interior.
  EXPECT_NE(erMarker("md_parent", 0, 0, 1, 0).find("Z\" fill=\"var(--_bg)\""), std::string::npos);
}

}  // namespace
}  // namespace quilan::diagrams::er
