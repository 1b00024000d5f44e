/*
 * Checks the exact SVG text for routes, markers, labels and self-loops, along with the tips and
 * directions that go with the paths. The expected strings hold the results of the trim, run and
 * corner arithmetic, so a changed constant or number format shows up here. Routes are table
 * driven; the other tests call the functions directly with small round sizes.
 */
#include "quilan/internal/svg/edges.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quilan/internal/layout/layout.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {
namespace {

// Arguments are the distance across and then along the flow. RoutePath multiplies the result by
// the distance along, so 0.5 puts both control points halfway.
TEST(EdgesTest, Ease) {
  EXPECT_EQ(layout::Ease(1, 100), 0.5);
  EXPECT_EQ(layout::Ease(100, 1), 0.25);
  EXPECT_DOUBLE_EQ(layout::Ease(10, 1), 0.4);
  EXPECT_EQ(layout::Ease(0, 0.1), 0.4);  // no across distance counts as 1
  EXPECT_EQ(layout::Ease(NAN, 0.1), 0.4);
}

TEST(EdgesTest, Routes) {
  // Each route triple ends with the axis. In the row ending in L93,50 the trim moves the end from
  // 100 to 93 and the run of 6 ends the curve at 87, so its second control lies at 0.38 * 87 =
  // 33.06.
  struct Case {
    std::vector<double> route;
    const char* curve;
    double startTrim, endTrim, startReach, endReach;
    const char* d;
  } cases[] = {
      {{0, 0, 0, 0, 100, 0}, "linear", 0, 0, 0, 0, "M0,0L0,100"},
      {{0, 0, 0, 0, 100, 0}, "linear", 0, 7, 0, 13, "M0,0L0,93"},
      {{0, 0, 0, 0, 100, 0}, "", 0, 7, 0, 13, "M0,0L0,93"},
      {{0, 0, 0, 0, 50, 0, 100, 50, 0}, "", 0, 0, 0, 0, "M0,0C0,31 38,50 100,50"},
      {{0, 0, 0, 0, 50, 0, 100, 50, 0}, "", 0, 7, 0, 13, "M0,0C0,31 33.06,50 87,50L93,50"},
      {{0, 0, 1, 100, 50, 1}, "step", 0, 0, 0, 0, "M0,0L38,0Q50,0 50,12L50,38Q50,50 62,50L100,50"},
      // Collinear points: the middle one is left out; a repeated point writes nothing.
      {{0, 0, 0, 0, 40, 0, 0, 100, 0}, "linear", 0, 0, 0, 0, "M0,0L0,100"},
      {{0, 0, 0, 0, 40, 0, 0, 40, 0, 0, 100, 0}, "", 0, 0, 0, 0, "M0,0L0,40L0,100"},
      {{0, 0, 0, 5, 5, 0, 5, 5, 0}, "linear", 0, 0, 0, 0, "M0,0L5,5"},
      // A diagonal segment is an eased curve along the flow: along 100, across 10: e 50.
      {{0, 0, 0, 10, 100, 0}, "", 0, 0, 0, 0, "M0,0C0,50 10,50 10,100"},
  };
  for (const auto& c : cases) {
    EdgePath p = RoutePath(c.route, c.curve, c.startTrim, c.endTrim, c.startReach, c.endReach);
    EXPECT_EQ(p.D, c.d) << c.curve << " " << c.d;
    // FillUnder parses the path text when the tokens it receives are empty.
    EXPECT_TRUE(p.Tokens.empty());
  }
  EdgePath p = RoutePath({0, 0, 0, 0, 100, 0}, "linear", 0, 0, 0, 0);
  EXPECT_EQ(p.Sdx, 0);
  // The path runs down, yet the start direction points up, into the start node.
  EXPECT_EQ(p.Sdy, -1);
  EXPECT_EQ(p.Edx, 0);
  EXPECT_EQ(p.Edy, 1);
  p = RoutePath({0, 0, 0, 0, 100, 0}, "", 0, 7, 0, 13);
  EXPECT_EQ(p.Ex, 0);
  // The drawn line stops at 93, but the reported tip stays on the border for the marker.
  EXPECT_EQ(p.Ey, 100);
  // The start is trimmed too, with a departure run before a corner.
  p = RoutePath({0, 0, 0, 0, 50, 0, 100, 50, 0}, "", 7, 0, 13, 0);
  // The trim moves the start to 7 and the run of 6 ends at 13. That leaves 37 before the corner,
  // so the first control lies at 50 - 0.38 * 37 = 35.94.
  EXPECT_EQ(p.D, "M0,7L0,13C0,35.94 38,50 100,50");
  EXPECT_EQ(p.Sx, 0);
  EXPECT_EQ(p.Sy, 0);
}

TEST(EdgesTest, Markers) {
  EXPECT_EQ(MarkerTrim("arrow_point"), 7);
  EXPECT_EQ(MarkerTrim("arrow_circle"), 8);
  EXPECT_EQ(MarkerTrim("arrow_cross"), 4);
  EXPECT_EQ(MarkerTrim("x"), 0);
  EXPECT_EQ(DefaultReach(0), 0);
  EXPECT_EQ(DefaultReach(7), 13);

  SideReach r = NewSideReach();
  // The larger reach, 8 + 6 = 14, must survive a smaller one added before and after it. A negative
  // side and a type without a trim record nothing.
  r.Add(2, 1, "arrow_cross");
  r.Add(2, 1, "arrow_circle");
  r.Add(2, 1, "arrow_cross");
  r.Add(3, -1, "arrow_point");
  r.Add(3, 0, "none");
  EXPECT_EQ(r.Of(2, 1), 14);
  EXPECT_EQ(r.Of(2, 0), 0);
  EXPECT_EQ(r.Of(2, -1), 0);
  EXPECT_EQ(r.Of(3, 0), 0);

  // Pointing down, the arrow has its base 8 above the tip, at 92.
  EXPECT_EQ(Marker("arrow_point", 0, 100, 0, 1, "var(--_l)"),
            "<path class=\"orvy-marker\" d=\"M0,100L-3.36,92L3.36,92Z\" fill=\"var(--_l)\" stroke=\"none\"/>");
  EXPECT_EQ(MarkerStroke("arrow_circle", 0, 100, 0, 1, "var(--_bg)", "var(--_l)"),
            "<circle class=\"orvy-marker\" cx=\"0\" cy=\"96\" r=\"3.5\" fill=\"var(--_bg)\" stroke=\"var(--_l)\"/>");
  // The cross ignores the fill it is given.
  EXPECT_EQ(Marker("arrow_cross", 0, 100, 0, 1, "ignored"),
            "<path class=\"orvy-marker\" d=\"M3.5,92.5L-3.5,99.5M-3.5,92.5L3.5,99.5\"/>");
  EXPECT_EQ(Marker("open", 0, 0, 1, 0, "x"), "");
  // A user colour cannot add an attribute; plain colours are unchanged.
  std::string hostile = MarkerStroke("arrow_point", 0, 0, 1, 0, "#333\" onload=\"x", "#333");
  EXPECT_EQ(hostile.find("\" onload"), std::string::npos) << hostile;
  EXPECT_NE(hostile.find("stroke=\"#333\""), std::string::npos);
  EXPECT_EQ(svgtest::XmlProblems("<svg xmlns=\"http://www.w3.org/2000/svg\">" + hostile + "</svg>"), "");
}

TEST(EdgesTest, LabelsAndLoops) {
  // The label is measured by hand, so no font is involved. Its width of 24 gives a backdrop of 32
  // that starts at 50 - 16 = 34.
  text::Label l;
  l.Lines = {{text::Span{"yes", 0, "", nullptr, 24}}};
  l.Widths = {24};
  l.Width = 24;
  l.Height = 20;
  l.Size = 16;
  l.LineHeight = 20;
  EXPECT_EQ(EdgeLabelSvg("e<1>", l, 50, 50, " class=\"orvy-edge-text\"", nullptr),
            "<g class=\"orvy-edge-label\" data-id=\"e&lt;1&gt;\"><rect x=\"34\" y=\"40\" width=\"32\" height=\"20\" "
            "rx=\"3\" fill=\"var(--_bg)\"/><text class=\"orvy-edge-text\" x=\"50\" y=\"55.6\" "
            "text-anchor=\"middle\">yes</text></g>");

  // The label size goes in and the position comes out: 50 for the side, 26 for the base, 4 for the
  // gap and half the width of 30 give 95.
  LoopLabel ll{30, 20, 0, 0};
  EdgePath p = LoopPath(0, 0, 100, 40, 0, false, 26, 0, ll);
  EXPECT_EQ(p.D, "M50,-8C76,-16 76,16 50,8");
  EXPECT_EQ(p.Sx, 50);
  EXPECT_EQ(p.Sy, -8);
  EXPECT_EQ(p.Sdx, -1);
  EXPECT_EQ(ll.LabelX, 80 + 15);
  EXPECT_EQ(ll.LabelY, 0);
  // The end is pushed out by the trim along (base, spread).
  p = LoopPath(0, 0, 100, 40, 1, true, 26, 7, ll);
  // With k = 1 the spread is 8 + 6 = 14 and the base 26 + 8 = 34, now measured from the bottom
  // side at y 20.
  EXPECT_EQ(p.Sx, -14);
  EXPECT_EQ(p.Sy, 20);
  EXPECT_EQ(p.Sdy, -1);
  EXPECT_EQ(ll.LabelX, 0);
  EXPECT_EQ(ll.LabelY, 20 + 34 + 4 + 10);
  // The trimmed end is computed here and formatted with Num, so it is rounded as in the path.
  EXPECT_EQ(p.D, "M-14,20C-28,54 28,54 " + Num(14 + 14 / std::hypot(34.0, 14.0) * 7) + "," +
                     Num(20 + 34 / std::hypot(34.0, 14.0) * 7));
}

}  // namespace
}  // namespace quilan::svg
