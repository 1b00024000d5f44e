#include "vexa/ui/stroke.h"

#include <gtest/gtest.h>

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
