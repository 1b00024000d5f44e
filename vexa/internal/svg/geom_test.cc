/*
 * Checks the geometry code with small inputs whose results can be worked out by hand. Parsing is
 * tested through tables that pair a text with the point, the command letters or the number of
 * bytes it must give, so many cases are about where reading stops. Paths built by parsing or by
 * direct calls are then measured through their stored points, their bounds and their flattened
 * polylines.
 */
#include "vexa/internal/svg/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vexa::svg {
namespace {

// The letters are indexed by the pathOp values 0 to 3, so their order must follow that enum.
std::string opsOf(const path& p) {
  std::string s;
  for (uint8_t op : p.ops) s += "MLCZ"[op];
  return s;
}

TEST(Numbers, Grammar) {
  struct Case {
    const char* in;
    bool ok;
    double v;
    size_t rest;  // bytes read
  } cases[] = {
      {"1e3", true, 1000, 3},    {".5", true, 0.5, 2},      {"-.5e-1", true, -0.05, 6},
      {"5.", true, 5, 2},        {"+7", true, 7, 2},        {".", false, 0, 0},
      {"1e", true, 1, 1},        {"1e+", true, 1, 1},       {"1em", true, 1, 1},
      {"10-5", true, 10, 2},     {"0.5.5", true, 0.5, 3},   {"-", false, 0, 0},
      {"1e999", false, 0, 0},    {"1e-999", true, 0, 6},    {"abc", false, 0, 0},
  };
  // The value is compared only on success, the position on failure too, where 0 means that nothing
  // was consumed. 1e999 overflows and is refused, while 1e-999 underflows to 0 and is accepted
  // with all 6 bytes read.
  for (const Case& c : cases) {
    scanner sc{c.in};
    double v = -1;
    EXPECT_EQ(sc.number(v), c.ok) << c.in;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.v) << c.in;
    }
    EXPECT_EQ(sc.i, c.rest) << c.in;
  }
  // A separator holds one comma at most, so the second comma in a row ends the list and the 4 is
  // not read.
  EXPECT_EQ(numbers("10-5 , 3,,4"), (std::vector<double>{10, -5, 3}));
  EXPECT_EQ(numbers("0.5.5"), (std::vector<double>{0.5, 0.5}));
}

TEST(Matrix, Basics) {
  matrix m{2, 0, 0, 3, 10, 20};
  auto [inv, ok] = invert(m);
  ASSERT_TRUE(ok);
  point p = apply(mul(inv, m), {5, 7});
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, 7, 1e-12);
  // The determinant is 1*4 - 2*2 = 0, so there is no inverse.
  EXPECT_FALSE(invert({1, 2, 2, 4, 0, 0}).second);
  EXPECT_FALSE(invert({NAN, 0, 0, 1, 0, 0}).second);
  EXPECT_DOUBLE_EQ(stretch({2, 0, 0, 3, 5, 5}), 3);
  EXPECT_NEAR(stretch(mul(rotation(30), scaling(4, 1))), 4, 1e-12);
  // The mapped corners reach from -10 sin 45 to 10 cos 45 in x, which adds up to 10 times the
  // square root of 2.
  box b = transform(box{0, 0, 10, 10}, rotation(45));
  EXPECT_NEAR(b.w, 10 * std::sqrt(2), 1e-9);
  EXPECT_EQ(boxUnion({0, 0, 1, 1}, {2, 3, 1, 1}), (box{0, 0, 3, 4}));
}

TEST(Transform, Lists) {
  struct Case {
    const char* in;
    point p, want;
  } cases[] = {
      {"translate(10)", {0, 0}, {10, 0}},
      {"rotate(90 10 10)", {10, 0}, {20, 10}},
      {"translate(10,20) scale(2)", {1, 1}, {12, 22}},
      {"translate(10,20),scale(2)", {1, 1}, {12, 22}},
      {"matrix(1 0 0 1 3 4)", {0, 0}, {3, 4}},
      {"scale(2, 3)", {1, 1}, {2, 3}},
      {"skewX(45)", {0, 1}, {1, 1}},
      {"skewY(45)", {1, 0}, {1, 1}},
      {"scale(2) foo(1)", {1, 1}, {1, 1}},
      {"rotate(45, 10)", {1, 1}, {1, 1}},
      {"translate(1 2 3 4 5 6 7)", {1, 1}, {1, 1}},
      {"Scale(2)", {1, 1}, {1, 1}},
      {"scale(2", {1, 1}, {1, 1}},
      {"   ", {1, 1}, {1, 1}},
  };
  // The rightmost transform applies first: under translate(10,20) scale(2) the point (1, 1) is
  // doubled to (2, 2) and then moved to (12, 22). The faulty lists in the table count as identity
  // as a whole, so scale(2) foo(1) does not even scale.
  for (const Case& c : cases) {
    point got = apply(parseTransform(c.in), c.p);
    EXPECT_NEAR(got.x, c.want.x, 1e-9) << c.in;
    EXPECT_NEAR(got.y, c.want.y, 1e-9) << c.in;
  }
}

TEST(PathData, StoppingRules) {
  struct Case {
    const char* d;
    const char* ops;
  } cases[] = {
      {"M10 10 L20 20 30 10", "MLL"},
      {"M0,0,L10,10", "M"},  // a comma before a command letter ends the path
      {"L10 10", ""},
      {"10 10", ""},
      {"M0 0 L5", "M"},
      {"M0 0 Z 5 5", "MZ"},
      {"M0 0 H10 V10 h-5 z", "MLLLZ"},
      {"M0 0 H10 V10 h-5 z l5 5", "MLLLZML"},
      {"M0 0 a5 5 0 1120 20", "MCC"},
      {"M0 0 A5 5 0 1 1 10", "M"},  // incomplete arc adds nothing
      {"M0 0 A5 5 0 2 1 10 10", "M"},
      {"M0 0 A0 5 0 0 1 10 10", "ML"},
      {"M0 0 A5 5 0 0 1 0 0", "M"},
      {"M0 0 C1 1 2 2", "M"},
      {"m1 1 2 2 x", "ML"},
      {"M 1e2-3", "M"},
  };
  for (const Case& c : cases) EXPECT_EQ(opsOf(parsePath(c.d)), c.ops) << c.d;
}

TEST(PathData, Coordinates) {
  path p = parsePath("m10 10 20 0");
  EXPECT_EQ(p.pts.back(), (point{30, 10}));

  p = parsePath("M0 0 H10 V10 h-5 z l5 5");
  EXPECT_EQ(p.pts[4], (point{0, 0}));  // the new subpath starts at the closed one's start
  EXPECT_EQ(p.pts[5], (point{5, 5}));

  p = parsePath("M0 0 a5 5 0 1120 20");
  EXPECT_EQ(p.cur, (point{20, 20}));

  // S after C reflects the second control; S after L starts at the current point.
  p = parsePath("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
  // Index 0 is the move and 1 to 3 are the first cubic, so 4 is the control point that S derived:
  // 2 * (10, 0) - (10, 10).
  EXPECT_EQ(p.pts[4], (point{10, -10}));
  p = parsePath("M0 0 L10 0 S20 10 20 0");
  EXPECT_EQ(p.pts[2], (point{10, 0}));
  // T after Q reflects the quadratic control (not the cubic's): control (10, 10) about (10, 0)
  // gives (10, -10), whose cubic form's first control is cur + 2/3 (c - cur).
  p = parsePath("M0 0 Q5 10 10 0 T20 0");
  EXPECT_NEAR(p.pts[4].x, 10 + 2.0 / 3 * 5, 1e-12);
  EXPECT_NEAR(p.pts[4].y, 2.0 / 3 * -10, 1e-12);
}

TEST(PathData, Arcs) {
  // A half circle is two cubics, 270 degrees three.
  EXPECT_EQ(opsOf(parsePath("M0 0 A10 10 0 0 1 20 0")), "MCC");
  EXPECT_EQ(opsOf(parsePath("M10 0 A10 10 0 1 1 0 10")), "MCCC");
  // Radii too small are scaled up: the arc passes through the middle of the chord's circle.
  path p = parsePath("M0 0 A1 1 0 0 1 20 0");
  auto [b, found] = p.bounds();
  ASSERT_TRUE(found);
  // The chord is 20 long, so the radii grow from 1 to 10. The half circle lies above the chord,
  // hence the negative y.
  EXPECT_NEAR(b.h, 10, 1e-6);
  EXPECT_NEAR(b.y, -10, 1e-6);
  EXPECT_EQ(p.cur, (point{20, 0}));
}

TEST(PathBounds, CubicAndMoves) {
  path p;
  p.moveTo({0, 0});
  p.cubicTo({0, 10}, {10, 10}, {10, 0});
  auto [b, found] = p.bounds();
  EXPECT_TRUE(found);
  // At t = 0.5 the curve reaches 3/4 of the control height, 7.5; bounds taken from the control
  // points would give 10.
  EXPECT_NEAR(b.h, 7.5, 1e-12);
  EXPECT_FALSE(parsePath("M1 1 M5 5").bounds().second);
}

TEST(Flatten, Polylines) {
  polys out;
  parsePath("M5 5 Z").flatten(identity, true, out);
  ASSERT_EQ(out.len(), 1u);
  EXPECT_EQ(out.closed[0], 1);
  // Closing repeats the point, and with two points the polyline is not dropped by polys::end.
  EXPECT_EQ(out.poly(0).size(), 2u);
  out.reset();
  parsePath("M5 5 M6 6 L7 7").flatten(identity, true, out);
  ASSERT_EQ(out.len(), 1u);  // the lone move gives nothing
  EXPECT_EQ(out.poly(0)[0], (point{6, 6}));
  EXPECT_EQ(out.closed[0], 0);

  EXPECT_EQ(steps({0, 0}, {1, 0}, {2, 0}, {3, 0}), 1);
  // The second difference of the control points is 10 long, and sqrt(7.5 * 10) = 8.66 rounds up to
  // 9 pieces. Evenly spaced points, as in the line before, have a difference of 0 and need one.
  EXPECT_EQ(steps({0, 0}, {0, 0}, {10, 0}, {10, 0}), 9);
  EXPECT_EQ(steps({0, 0}, {1e9, 0}, {-1e9, 0}, {0, 0}), 1000);
  EXPECT_EQ(steps({0, 0}, {NAN, 0}, {0, 0}, {0, 0}), 1);

  // Device accuracy without device coordinates: the count comes from the mapped points.
  path c;
  c.moveTo({0, 0});
  c.cubicTo({0, 0}, {10, 0}, {10, 0});
  out.reset();
  c.flatten(scaling(4, 4), false, out);
  // Scaled by 4 the difference is 40, so sqrt(300) = 17.3 gives 18 pieces, plus one for the start
  // point.
  EXPECT_EQ(out.poly(0).size(), 1u + static_cast<size_t>(std::ceil(std::sqrt(7.5 * 40))));
  EXPECT_EQ(out.poly(0).back(), (point{10, 0}));
  out.reset();
  c.flatten(scaling(4, 4), true, out);
  EXPECT_EQ(out.poly(0).back(), (point{40, 0}));
}

TEST(Flatten, PointCapStopsDividing) {
  path c;
  c.moveTo({0, 0});
  // Undivided by the cap this would be 2 million points. The cap of 1048576 is passed in the
  // 1049th curve, and the other 951 add one point each, which stays below the margin of 2000.
  for (int i = 0; i < 2000; ++i) c.cubicTo({0, 1e5}, {1e5, 1e5}, {1e5, 0});
  polys out;
  c.flatten(identity, true, out);
  // 1000 pieces per curve until the cap, one piece after it.
  EXPECT_LT(out.pts.size(), polys::kMaxFlatPoints + 2000);
  EXPECT_GE(out.pts.size(), polys::kMaxFlatPoints);
}

TEST(Shapes, RectAndEllipse) {
  path r;
  r.rect(0, 0, 10, 10, 5, 5);
  EXPECT_EQ(opsOf(r), "MLCLCLCLCZ");  // zero-length lines kept
  auto [b, found] = r.bounds();
  // The comparison is exact: the extremes are end points of the corner curves, so no rounding from
  // a root may show up.
  EXPECT_EQ(b, (box{0, 0, 10, 10}));
  path e;
  e.ellipse(5, 5, 5, 2);
  EXPECT_EQ(opsOf(e), "MCCCCZ");
  EXPECT_EQ(e.bounds().first, (box{0, 3, 10, 4}));
}

}  // namespace
}  // namespace vexa::svg
