#include "vexa/ui/stroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "vexa/ui/pathpaint.h"

namespace vexa::ui {
namespace {

struct mask {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
  int at(int x, int y) const { return pix[size_t(y) * size_t(w) + size_t(x)]; }
  double area() const {
    double s = 0;
    for (uint8_t v : pix) s += v / 255.0;
    return s;
  }
};

// The stroke of p at scale 1 in a w × h mask at the origin.
mask strokeMask(const Path& p, float width, int w, int h) {
  pathRecord r;
  flatten(p, r.flat, 1);
  r.job.f = &r.flat;
  r.job.w = w, r.job.h = h, r.job.hw = width / 2;
  pathPixels px = r.rasterizePath();
  return {px.w, px.h, {px.pix.begin(), px.pix.end()}};
}

TEST(UIStroke, SinglePointsDrawCapShapes) {
  Path p;
  p.MoveTo(10, 10).LineTo(10, 10);
  EXPECT_NEAR(strokeMask(p, 4, 20, 20).area(), std::numbers::pi * 4, 0.2) << "a disc of radius 2, within 0.02 pixel";
  p.Cap(CapButt);
  EXPECT_EQ(strokeMask(p, 4, 20, 20).area(), 0);
  p.Cap(CapSquare);
  mask sq = strokeMask(p, 4, 20, 20);
  EXPECT_NEAR(sq.area(), 16, 0.01);
  for (int y = 8; y < 12; y++) {
    for (int x = 8; x < 12; x++) EXPECT_EQ(sq.at(x, y), 255) << x << "," << y;
  }
  EXPECT_EQ(sq.at(12, 10), 0);

  // A zero-length dash on a diagonal: its square turns with the line.
  p.Reset().MoveTo(10, 10).LineTo(40, 40).Cap(CapSquare).Dash(0, 0, 100);
  mask turned = strokeMask(p, 4, 50, 50);
  EXPECT_NEAR(turned.area(), 16, 0.05);
  EXPECT_GT(turned.at(12, 9), 0) << "a corner points along x";
  EXPECT_EQ(turned.at(11, 7), 0);
}

TEST(UIStroke, SquareDotsOverDashesAddUp) {
  // A dash that starts or ends within 1/64 pixel of the path's end is a lone point, drawn as a
  // square; here it lies inside another dash of the same path, whose cover it must not undo.
  struct tc {
    const char* name;
    Path p;
  } cases[] = {
      {"a dot at the end", Path().MoveTo(5, 10).LineTo(35, 10).LineTo(35, 20).LineTo(20, 20).LineTo(20, 10).Dash(0, 30, 34.995f)},
      {"a dot at the start", Path().MoveTo(20, 10).LineTo(20, 20).LineTo(35, 20).LineTo(35, 10).LineTo(5, 10).Dash(29.995f, 30, 35)},
  };
  for (tc& c : cases) {
    c.p.Cap(CapSquare).Join(JoinBevel);
    mask m = strokeMask(c.p, 4, 40, 25);
    for (int y = 8; y < 12; y++) {
      for (int x = 16; x < 24; x++) EXPECT_EQ(m.at(x, y), 255) << c.name << " at " << x << "," << y;
    }
    EXPECT_EQ(m.at(20, 13), 0) << c.name << ": the gap";
  }
}

TEST(UIStroke, MiterAndBevelJoins) {
  Path p;
  p.MoveTo(5, 30).LineTo(30, 30).LineTo(30, 5).Join(JoinMiter).Cap(CapButt);
  mask m = strokeMask(p, 6, 40, 40);
  EXPECT_EQ(m.at(32, 32), 255) << "the 90° corner is mitred";
  p.Join(JoinBevel);
  EXPECT_EQ(strokeMask(p, 6, 40, 40).at(32, 32), 0);
  p.Join(JoinRound);
  int round = strokeMask(p, 6, 40, 40).at(32, 32);
  EXPECT_GT(round, 0);
  EXPECT_LT(round, 255);

  // Turning back by 170°: the tip lies 34 pixels beyond the corner.
  float c = std::cos(10 * std::numbers::pi_v<float> / 180), s = std::sin(10 * std::numbers::pi_v<float> / 180);
  p.Reset().MoveTo(5, 30).LineTo(60, 30).LineTo(60 - 40 * c, 30 - 40 * s).Join(JoinMiter).Cap(CapButt);
  EXPECT_EQ(strokeMask(p, 6, 100, 60).at(80, 31), 0) << "limit 4 bevels";
  p.MiterLimit(100);
  EXPECT_EQ(strokeMask(p, 6, 100, 60).at(80, 31), 255);

  flatPath f;
  flatten(p, f, 1);
  EXPECT_NEAR(mitredReach(f), 1.001 * std::sqrt(2 / (1 - std::cos(10 * std::numbers::pi / 180))), 0.01);
  p.MiterLimit(4);
  flatten(p, f, 1);
  EXPECT_FLOAT_EQ(mitredReach(f), 1.001f) << "a bevelled corner does not reach";
}

// The region a round-joined, butt-ended stroke of the polyline pts covers, drawn piece by
// piece: every side's full rectangle and, on the outer side of every turn, the wedge of the
// circle between the two sides' ends (its chords placed as the stroker's are), each wound the
// same way so that the non-zero rule takes their union.
mask unionOfPieces(std::vector<Point> pts, bool closed, float hw, int w, int h) {
  vec::Rasterizer z;
  z.Reset(w, h);
  auto contour = [&](std::vector<Point> c) {
    double area = 0;
    for (size_t i = 0; i < c.size(); i++) {
      Point a = c[i], b = c[(i + 1) % c.size()];
      area += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    if (area < 0) std::reverse(c.begin(), c.end());
    z.MoveTo(c[0].X, c[0].Y);
    for (size_t i = 1; i < c.size(); i++) z.LineTo(c[i].X, c[i].Y);
    z.ClosePath();
  };
  size_t n = pts.size(), sides = closed ? n : n - 1;
  auto dirOf = [&](size_t i) {
    Point a = pts[i % n], b = pts[(i + 1) % n];
    float dx = b.X - a.X, dy = b.Y - a.Y, l = float(std::sqrt(double(dx) * dx + double(dy) * dy));
    return Point{dx / l, dy / l};
  };
  for (size_t i = 0; i < sides; i++) {
    Point a = pts[i], b = pts[(i + 1) % n], d = dirOf(i), nd{-d.Y * hw, d.X * hw};
    contour({{a.X + nd.X, a.Y + nd.Y}, {b.X + nd.X, b.Y + nd.Y}, {b.X - nd.X, b.Y - nd.Y}, {a.X - nd.X, a.Y - nd.Y}});
  }
  const double chord = 2 * std::acos(1 - 0.02 / double(hw));
  for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); i++) {
    Point u = dirOf(i + n - 1), v = dirOf(i), p = pts[i];
    double turn = std::atan2(double(u.X) * v.Y - double(u.Y) * v.X, double(u.X) * v.X + double(u.Y) * v.Y);
    // The outer side: right of a left turn, left of a right one.
    double side = turn > 0 ? -1 : 1;
    double from = std::atan2(side * u.X, -side * u.Y);
    int steps = int(std::ceil(std::fabs(turn) / chord));
    std::vector<Point> wedge{p};
    for (int s = 0; s <= steps; s++) {
      double a = from + turn * s / steps;
      wedge.push_back({float(p.X + hw * std::cos(a)), float(p.Y + hw * std::sin(a))});
    }
    contour(wedge);
  }
  mask m{w, h, std::vector<uint8_t>(size_t(w) * size_t(h))};
  z.Mask(m.pix, w);
  return m;
}

TEST(UIStroke, RoundJoinsCoverTheUnionOfTheirPieces) {
  // Tight inner turns, whose outline turns where the offset sides cross wherever the corner it
  // cuts off lies within both sides' rectangles, and a small closed triangle whose three such
  // corners all hold its middle (there the sides fold back through the vertices instead).
  struct tc {
    const char* name;
    std::vector<Point> pts;
    bool closed;
    float width;
  } cases[] = {
      {"a zigzag", {{10, 40}, {22, 12}, {30, 44}, {41, 14}, {47, 46}, {60, 20}}, false, 9},
      {"short sides", {{10, 30}, {14, 26}, {19, 24}, {24, 25}, {28, 29}, {30, 34}, {29, 39}}, false, 12},
      {"a hairpin", {{10, 20}, {50, 24}, {12, 30}, {52, 36}}, false, 7},
      {"a short side between sharp turns", {{10, 40}, {50, 40}, {47, 45}, {70, 60}}, false, 10},
      {"a short side bent back", {{10, 30}, {40, 30}, {43, 34}, {25, 50}}, false, 12},
      {"a fan", {{10, 50}, {40, 50}, {42, 48}, {43, 45}, {42, 42}, {20, 30}}, false, 14},
      {"a closed triangle", {{20, 20}, {40, 20}, {30, 37.32f}}, true, 16},
  };
  for (const tc& c : cases) {
    Path p;
    p.MoveTo(c.pts[0].X, c.pts[0].Y);
    for (size_t i = 1; i < c.pts.size(); i++) p.LineTo(c.pts[i].X, c.pts[i].Y);
    if (c.closed) p.Close();
    p.Cap(CapButt).Join(JoinRound);
    mask got = strokeMask(p, c.width, 80, 70), want = unionOfPieces(c.pts, c.closed, c.width / 2, 80, 70);
    int apart = 0;
    for (size_t i = 0; i < got.pix.size(); i++) {
      int d = std::abs(int(got.pix[i]) - int(want.pix[i]));
      ASSERT_LE(d, 1) << c.name << " at " << i % 80 << ", " << i / 80;
      apart += d != 0;
    }
    EXPECT_LT(apart, 20) << c.name;
  }
}

TEST(UIStroke, DashedClosedSquare) {
  Path p;
  p.MoveTo(10, 10).LineTo(50, 10).LineTo(50, 50).LineTo(10, 50).Close().Join(JoinMiter).Cap(CapButt);
  // Dashes of 25 every 35 along 160: the last one runs over the first point into the first.
  p.Dash(0, 25, 10);
  mask m = strokeMask(p, 4, 60, 60);
  EXPECT_EQ(m.at(8, 8), 255) << "one dash with a mitred corner";
  EXPECT_EQ(m.at(9, 11), 255);
  EXPECT_EQ(m.at(40, 10), 0) << "the first gap";
  // Starting 10 into the pattern the path ends in a gap: the first dash keeps its butt end.
  p.Dash(10, 25, 10);
  m = strokeMask(p, 4, 60, 60);
  EXPECT_EQ(m.at(8, 8), 0);
  EXPECT_EQ(m.at(8, 11), 0);
  EXPECT_EQ(m.at(10, 8), 255);
  // The whole loop in one dash is stroked closed.
  p.Dash(0, 1000, 1);
  EXPECT_EQ(strokeMask(p, 4, 60, 60).at(8, 8), 255);
}

TEST(UIStroke, CutLimitStrokesTheRestSolid) {
  Path p;
  p.MoveTo(0, 5).LineTo(2000, 5).Cap(CapButt).Dash(0, 0.02f, 0.02f);
  mask m = strokeMask(p, 4, 2000, 10);
  EXPECT_NEAR(m.at(100, 5), 128, 8) << "dashed: half covered";
  EXPECT_NEAR(m.at(1200, 5), 128, 8);
  EXPECT_EQ(m.at(1400, 5), 255) << "solid past 65536 cuts";
}

TEST(UIStroke, DashAt) {
  flatPath f;
  f.dash = {4, 2};
  f.period = 6;
  struct tc {
    float at;
    int k;
    float left;
  } cases[] = {{5, 1, 1}, {-1, 1, 1}, {6, 0, 4}, {0, 0, 4}, {4, 1, 2}, {13.5f, 0, 2.5f}};
  for (const tc& c : cases) {
    dashPos d = dashAt(f, c.at);
    EXPECT_EQ(d.k, c.k) << c.at;
    EXPECT_FLOAT_EQ(d.left, c.left) << c.at;
  }
  f.dash = {0, 3};
  f.period = 3;
  EXPECT_EQ(dashAt(f, 0).k, 0) << "a zero-length dash at 0 is entered";
  EXPECT_EQ(dashAt(f, 0).left, 0);
  EXPECT_EQ(dashAt(f, 1).k, 1);
}

TEST(UIStroke, SnapDashPhases) {
  flatPath f;
  f.dash = {4, 2};
  f.period = 6;
  f.phase = {6.1f, -0.3f, 2.13f, -6, 12.125f};
  snapDashPhases(f);
  EXPECT_EQ(f.phase, (std::vector<float>{0, 5.75f, 2.25f, 0, 0.25f}));
  EXPECT_FALSE(std::signbit(f.phase[3])) << "-0 becomes 0";
}

TEST(UIStroke, Reach) {
  struct tc {
    LineCap cap;
    LineJoin join;
    std::vector<Point> pts;
    float want;  // times hw
  } cases[] = {
      {CapSquare, JoinBevel, {{0, 0}, {10, 0}, {10, 10}}, 1.4142135f},
      {CapRound, JoinMiter, {{0, 0}, {10, 0}, {20, 0}}, 1.001f},
      {CapButt, JoinRound, {{0, 0}, {10, 0}, {10, 10}}, 1},
      {CapSquare, JoinMiter, {{0, 0}, {10, 0}, {10, 10}}, 1.001f * std::sqrt(2.0f)},
  };
  for (const tc& c : cases) {
    Path p;
    p.MoveTo(c.pts[0].X, c.pts[0].Y);
    for (size_t i = 1; i < c.pts.size(); i++) p.LineTo(c.pts[i].X, c.pts[i].Y);
    p.Cap(c.cap).Join(c.join);
    flatPath f;
    flatten(p, f, 1);
    EXPECT_FLOAT_EQ(reach(f, 3), 3 * c.want) << int(c.cap) << " " << int(c.join);
  }
  // A closed triangle: its sharpest corner is at the first point.
  Path p;
  p.MoveTo(0, 0).LineTo(100, 10).LineTo(100, -10).Close().Join(JoinMiter).MiterLimit(20);
  flatPath f;
  flatten(p, f, 1);
  double half = std::atan(0.1);  // half the angle at the first point
  EXPECT_NEAR(mitredReach(f), 1.001 / std::sin(half), 1e-3);
}

}  // namespace
}  // namespace vexa::ui
