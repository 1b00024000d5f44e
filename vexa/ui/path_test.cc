/*
 * Checks path recording and flattening on shapes small enough to work out by hand. Most tests
 * record a path, flatten it into a flat path and compare points, flags and lengths. Several
 * flatten into the same flat path repeatedly, so they also show that nothing from an earlier call
 * remains.
 */
#include "vexa/ui/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vexa::ui {
namespace {

// Copies the points because the span looks into f.pts, which the next flatten overwrites, and so
// that whole lists can be compared.
std::vector<Point> subpath(const flatPath& f, int i) {
  auto s = f.sub(i);
  return {s.begin(), s.end()};
}

TEST(UIPath, DashPatterns) {
  struct tc {
    std::vector<float> lengths;
    std::vector<float> want;
  } cases[] = {
      {{4}, {4, 4}},
      {{4, 2, 1}, {4, 2, 1, 4, 2, 1}},
      {{4, 2}, {4, 2}},
      {{4, -1}, {}},
      {{0, 0}, {}},
      {{}, {}},
  };
  for (const tc& c : cases) {
    Path p;
    p.Dash(3, c.lengths);
    EXPECT_EQ(p.dash(), c.want) << "lengths " << c.lengths.size();
    // The offset is stored even for the patterns that are turned down.
    EXPECT_EQ(p.dashOffset(), 3);
  }
  Path p;
  p.Dash(1, 4, 2, 1);
  EXPECT_EQ(p.dash(), (std::vector<float>{4, 2, 1, 4, 2, 1})) << "the variadic form";
  p.Dash(0, 4, -1);
  EXPECT_TRUE(p.dash().empty()) << "a new pattern replaces the old one";
}

TEST(UIPath, StyleAndReset) {
  Path p;
  // Below 1, so it is raised to 1.
  p.MiterLimit(0.5);
  EXPECT_EQ(p.miter(), 1);
  flatPath f;
  Path q;
  q.MoveTo(0, 0).LineTo(10, 0);
  flatten(q, f, 1);
  EXPECT_EQ(f.miter, 4) << "an unset limit flattens as 4";
  // The single dash length 3 is doubled to {3, 3}, and scale 2 makes it {6, 6} with period 12. The
  // miter limit stays 7, since it is not scaled.
  q.MiterLimit(7).Cap(CapSquare).Join(JoinMiter).Dash(2, 3).Trim(0.1f, 0.2f);
  flatten(q, f, 2);
  EXPECT_EQ(f.miter, 7);
  EXPECT_EQ(f.cap, CapSquare);
  EXPECT_EQ(f.join, JoinMiter);
  EXPECT_EQ(f.dash, (std::vector<float>{6, 6}));
  EXPECT_EQ(f.period, 12);
  q.Reset();
  EXPECT_TRUE(q.cmds().empty());
  EXPECT_TRUE(q.dash().empty());
  EXPECT_EQ(q.miter(), 0);
  EXPECT_EQ(q.cap(), CapRound);
  EXPECT_EQ(q.join(), JoinRound);
  EXPECT_FALSE(q.trimmed());
  EXPECT_EQ(q.dashOffset(), 0);
}

// Each statement runs in a child process that must die with the given message, so the test itself
// goes on.
TEST(UIPathDeathTest, SettingsMustBeFinite) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_DEATH(Path().MiterLimit(inf), "ui: miter limit values must be finite");
  EXPECT_DEATH(Path().Dash(nan, 4), "ui: dash values must be finite");
  // The bad value comes second, so the check must look past the first length.
  EXPECT_DEATH(Path().Dash(0, 4, inf), "ui: dash values must be finite");
  EXPECT_DEATH(Path().Trim(inf, 1), "ui: trim values must be finite");
  EXPECT_DEATH(Path().Trim(0, nan), "ui: trim values must be finite");
}

// Four sides of 10, the last one drawn only by Close. The perimeter of 40 puts trim fractions of a
// quarter exactly on corners.
Path square() {
  Path p;
  p.MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).LineTo(0, 10).Close();
  return p;
}

TEST(UIPath, FlattenSubpaths) {
  flatPath f;
  Path p;
  p.MoveTo(0, 0).MoveTo(10, 10).LineTo(20, 10);
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 1) << "a lone move leaves no trace";
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{10, 10}, {20, 10}}));
  EXPECT_FALSE(f.isClosed(0));

  flatten(square(), f, 1);
  ASSERT_EQ(f.count(), 1);
  EXPECT_TRUE(f.isClosed(0));
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})) << "the closing edge is implied";

  // The close after the lone move at (5, 5) drops that point but remembers it, and the second
  // close does nothing. The line to (3, 3) therefore starts at (5, 5), which scale 3 turns into
  // (15, 15) to (9, 9). The last move leaves nothing.
  p.Reset().MoveTo(1, 1).LineTo(2, 2).MoveTo(5, 5).Close().Close().LineTo(3, 3).MoveTo(4, 4);
  flatten(p, f, 3);
  ASSERT_EQ(f.count(), 2);
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{3, 3}, {6, 6}}));
  EXPECT_FALSE(f.isClosed(0));
  EXPECT_EQ(subpath(f, 1), (std::vector<Point>{{15, 15}, {9, 9}}))
      << "a segment after a close starts at the closed subpath's first point";
  EXPECT_FALSE(f.isClosed(1));
}

TEST(UIPath, SegmentAfterCloseStartsAtTheClosedOrigin) {
  flatPath f;
  Path p = square();
  p.LineTo(-10, 0).LineTo(-10, 10).Close();
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 2);
  EXPECT_EQ(subpath(f, 1), (std::vector<Point>{{0, 0}, {-10, 0}, {-10, 10}}));
  EXPECT_TRUE(f.isClosed(1));
  p = square();
  // The curve branch must add the closed subpath's first point too, and not only the line branch.
  p.QuadTo(0, -10, -10, -10);
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 2);
  EXPECT_EQ(f.sub(1).front(), (Point{0, 0}));
  EXPECT_EQ(f.sub(1).back(), (Point{-10, -10}));
}

// Covers the range's ends: a length of 1024 gives exactly 2·32 = 64, 15000 is capped at 64, and 2
// gives 2.83, rounded down to 2.
TEST(UIPath, CurveSteps) {
  struct tc {
    Point a, b, c, d;
    int want;
  } cases[] = {
      {{0, 0}, {50, 0}, {50, 50}, {50, 50}, 20},  // 100 pixels
      {{0, 0}, {1024, 0}, {1024, 0}, {1024, 0}, 64},
      {{0, 0}, {0, 5000}, {0, 0}, {0, 5000}, 64},
      {{0, 0}, {1, 0}, {1, 1}, {1, 1}, 2},  // 2 pixels: fewer than 2.25
      {{0, 0}, {0, 0}, {0, 0}, {0, 0}, 2},
  };
  for (const tc& c : cases) EXPECT_EQ(curveSteps(c.a, c.b, c.c, c.d), c.want) << c.b.X << "," << c.b.Y;

  flatPath f;
  Path p;
  p.MoveTo(0, 0).QuadTo(50, 0, 50, 50);
  // Scale applies before the steps are chosen: the control polygon measures 200 in device pixels,
  // not 100.
  flatten(p, f, 2);
  ASSERT_EQ(f.count(), 1);
  EXPECT_EQ(f.sub(0).size(), 29u) << "28 segments: 2·√200 = 28.28";
  EXPECT_EQ(f.sub(0).back(), (Point{100, 100}));
  Point mid = f.sub(0)[14];  // t = 1/2
  // At t = 1/2 the weights are 1/4, 1/2 and 1/4, so X is 50 + 25 and Y is 25.
  EXPECT_FLOAT_EQ(mid.X, 75);
  EXPECT_FLOAT_EQ(mid.Y, 25);

  p.Reset().MoveTo(0, 0).CubeTo(0, 30, 30, 30, 30, 0);
  flatten(p, f, 1);
  EXPECT_EQ(f.sub(0).size(), 19u) << "control polygon 90: 18 segments";
  // Both controls weigh 3/8 at the middle: 2 · 3/8 · 30 = 22.5.
  EXPECT_NEAR(f.sub(0)[9].Y, 22.5f, 1e-4) << "the cubic's midpoint";
}

TEST(UIPath, Circle) {
  Path p;
  p.Circle(10, 20, 5);
  ASSERT_EQ(p.cmds().size(), 6u);
  const float k = 0.5522848f * 5;
  EXPECT_EQ(p.cmds()[0].pts[0], (Point{15, 20}));
  EXPECT_EQ(p.cmds()[1].pts[0], (Point{15, 20 + k}));
  EXPECT_EQ(p.cmds()[1].pts[1], (Point{10 + k, 25}));
  EXPECT_EQ(p.cmds()[1].pts[2], (Point{10, 25})) << "clockwise on screen: down first";
  EXPECT_EQ(p.cmds()[2].pts[2], (Point{5, 20}));
  EXPECT_EQ(p.cmds()[3].pts[2], (Point{10, 15}));
  EXPECT_EQ(p.cmds()[4].pts[2], (Point{15, 20}));
  EXPECT_EQ(p.cmds()[5].op, pathClose);
}

TEST(UIPath, Bounds) {
  Path p;
  EXPECT_EQ(p.Bounds(), (Rect{0, 0, 0, 0}));
  p.Close();
  EXPECT_EQ(p.Bounds(), (Rect{0, 0, 0, 0})) << "close stores no point";
  // The controls reach Y -5 and 30 and X 40, so the box is 30 wide and 35 high.
  p.Reset().MoveTo(10, 10).CubeTo(20, -5, 40, 30, 30, 12).Trim(0, 0.1f);
  EXPECT_EQ(p.Bounds(), (Rect{10, -5, 30, 35})) << "control points count; trim does not";
  p.Reset().MoveTo(5, 6).QuadTo(7, 8, 9, 7).Close();
  // The control point at Y 8 sets the lower edge, although the curve ends at 7.
  EXPECT_EQ(p.Bounds(), (Rect{5, 6, 4, 2}));
}

TEST(UIPath, Trim) {
  flatPath f;
  Path p = square();
  p.Trim(-1, 2);
  EXPECT_EQ(p.trimFrom(), 0);
  EXPECT_EQ(p.trimTo(), 1);
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 1);
  EXPECT_FALSE(f.isClosed(0)) << "every trimmed subpath is an open run";
  // With the whole square kept, the closing edge becomes a real segment, so the first point
  // appears again at the end.
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
  EXPECT_EQ(f.kept, 40);

  p = square();
  p.Trim(0.5f, 0.5f);
  flatten(p, f, 1);
  EXPECT_EQ(f.count(), 0);
  EXPECT_TRUE(f.trimmed);
  EXPECT_EQ(f.kept, 0);
  // Start 30 lies past end 10, so no segment overlaps and the kept length is held at 0 instead of
  // -20.
  p.Trim(0.75f, 0.25f);
  flatten(p, f, 1);
  EXPECT_EQ(f.count(), 0) << "from after to shows nothing";

  p = square();
  p.Trim(0.25f, 0.75f).Dash(3, 4);
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 1);
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(f.kept, 20);
  // Offset 3 plus the 10 trimmed off in front.
  EXPECT_EQ(f.phase, (std::vector<float>{13})) << "the dashes stay where they were";

  // Two subpaths, the cut inside segments; zero-length segments do not break a run.
  p.Reset().MoveTo(0, 0).LineTo(10, 0).LineTo(10, 0).LineTo(20, 0).MoveTo(0, 5).LineTo(20, 5).Trim(0.2f, 0.6f);
  // The length is 40, so distances 8 to 24 are kept: 12 of the first subpath and 4 of the second.
  // The repeated (10, 0) appears once.
  flatten(p, f, 1);
  ASSERT_EQ(f.count(), 2);
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{8, 0}, {10, 0}, {20, 0}}));
  EXPECT_EQ(subpath(f, 1), (std::vector<Point>{{0, 5}, {4, 5}}));
  EXPECT_FLOAT_EQ(f.kept, 16);

  // Swapped build buffers are reused by the next trim.
  p = square();
  p.Trim(0, 0.5f);
  flatten(p, f, 1);
  // The range ends at 20, exactly on a corner, so the third side adds nothing.
  EXPECT_EQ(subpath(f, 0), (std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}));
}

}  // namespace
}  // namespace vexa::ui
