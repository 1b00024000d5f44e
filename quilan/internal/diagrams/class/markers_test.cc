/*
 * Pins the exact SVG text and trim of the markers, and the box side reported for route ends on,
 * near and off a border.
 */
#include "quilan/internal/diagrams/class/markers.h"

#include <gtest/gtest.h>

namespace quilan::diagrams::classdia {
namespace {

TEST(ClassMarkers, Shapes) {
  EXPECT_EQ(classMarker("lollipop", 100, 50, 0, 1, "c"), "<circle class=\"orvy-marker\" cx=\"100\" cy=\"45\" r=\"5\"/>");
  EXPECT_EQ(classMarker("extension", 0, 0, 1, 0, "c"),
            "<path class=\"orvy-marker\" d=\"M0,0L-12,6L-12,-6Z\" stroke-linejoin=\"round\"/>");
  // Pointing up from (10, 20), the middle lies 8 behind at y 28, with corners at x 15 and 5, and
  // the far corner is at y 36.
  EXPECT_EQ(classMarker("composition", 10, 20, 0, -1, "var(--_l)"),
            "<path class=\"orvy-marker\" d=\"M10,20L15,28L10,36L5,28Z\" stroke-linejoin=\"round\" "
            "fill=\"var(--_l)\"/>");
  EXPECT_EQ(classMarker("aggregation", 10, 20, 0, -1, "var(--_l)"),
            "<path class=\"orvy-marker\" d=\"M10,20L15,28L10,36L5,28Z\" stroke-linejoin=\"round\"/>");
  EXPECT_NE(classMarker("dependency", 0, 0, 1, 0, "c"), "");
  EXPECT_EQ(classMarker("none", 0, 0, 1, 0, "c"), "");
  EXPECT_EQ(classMarkerTrim("lollipop"), 10);
  EXPECT_EQ(classMarkerTrim("extension"), 12);
  EXPECT_EQ(classMarkerTrim("dependency"), 7);
  EXPECT_EQ(classMarkerTrim("composition"), 16);
  EXPECT_EQ(classMarkerTrim("none"), 0);
}

TEST(ClassMarkers, EndSide) {
  // The box is centred on (100, 100), so its borders are x 80 and 120, y 90 and 110.
  layout::CNode c;
  c.X = 100;
  c.Y = 100;
  c.W = 40;
  c.H = 20;
  struct Case {
    double x, y;
    int want;
  } cases[] = {
      {100, 90, 0}, {100, 110, 2}, {120, 100, 1}, {80, 100, 3},
      {80, 90, 0},    // a corner counts as top
      {120, 110, 2},  // and as bottom
      {100, 89.4, -1}, {120.6, 100, -1}, {100, 100, -1},
  };
  for (const auto& t : cases) {
    // The point 89.4 is 0.6 off the top border, beyond the tolerance of 0.5, and gives -1.
    std::vector<double> route = {t.x, t.y, 0, 0, 0, 0};
    EXPECT_EQ(endSide(route, 0, c), t.want) << t.x << "," << t.y;
  }
  EXPECT_EQ(endSide({1, 2, 0}, 0, c), -1);
  // A negative index is rejected before the route is read.
  EXPECT_EQ(endSide({1, 2, 0}, -3, c), -1);
}

}  // namespace
}  // namespace quilan::diagrams::classdia
