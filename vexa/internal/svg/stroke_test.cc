#include "vexa/internal/svg/stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vexa::svg {
namespace {

polys line(std::vector<point> pts, bool closed = false) {
  polys p;
  p.start(pts[0]);
  for (size_t i = 1; i < pts.size(); ++i) p.add(pts[i]);
  p.end(closed);
  return p;
}

struct outline {
  polys out;
  box bounds() const {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const point& p : out.pts) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool has(point q) const {
    for (const point& p : out.pts) {
      if (std::fabs(p.x - q.x) < 1e-9 && std::fabs(p.y - q.y) < 1e-9) return true;
    }
    return false;
  }
};

outline strokeOf(const polys& in, double width, uint8_t cap, uint8_t join, double miter = 4) {
  outline o;
  stroker s;
  s.hw = width / 2, s.cap = cap, s.join = join, s.miter = miter, s.tol = 0.01, s.out = &o.out;
  s.stroke(in);
  // Every outline is closed.
  for (size_t i = 0; i < o.out.len(); ++i) EXPECT_TRUE(o.out.closed[i]);
  return o;
}

TEST(Stroker, Caps) {
  polys l = line({{0, 0}, {10, 0}});
  struct Case {
    uint8_t cap;
    size_t polygons;
    box bounds;
  } cases[] = {
      {0, 1, {0, -1, 10, 2}},
      {2, 1, {-1, -1, 12, 2}},
      {1, 1, {-1, -1, 12, 2}},
  };
  for (const Case& c : cases) {
    outline o = strokeOf(l, 2, c.cap, 0);
    EXPECT_EQ(o.out.len(), c.polygons) << int(c.cap);
    // Round caps put their inner vertices on a slightly larger radius, so that the polygon's
    // area equals the half disc's.
    box b = o.bounds();
    double tol = c.cap == 1 ? 0.01 : 1e-9;
    EXPECT_NEAR(b.x, c.bounds.x, tol) << int(c.cap);
    EXPECT_NEAR(b.w, c.bounds.w, 2 * tol) << int(c.cap);
    EXPECT_NEAR(b.y, c.bounds.y, tol) << int(c.cap);
    EXPECT_NEAR(b.h, c.bounds.h, 2 * tol) << int(c.cap);
  }
  // The butt rectangle itself.
  outline o = strokeOf(l, 2, 0, 0);
  for (point p : {point{0, -1}, point{10, -1}, point{10, 1}, point{0, 1}}) EXPECT_TRUE(o.has(p));
}

TEST(Stroker, Joins) {
  polys corner = line({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_TRUE(strokeOf(corner, 2, 0, 0).has({11, -1}));         // miter: a square outer corner
  EXPECT_FALSE(strokeOf(corner, 2, 0, 0, 1.4).has({11, -1}));   // ratio sqrt 2 over the limit
  EXPECT_FALSE(strokeOf(corner, 2, 0, 2).has({11, -1}));        // bevel
  EXPECT_GT(strokeOf(corner, 2, 0, 1).out.pts.size(), strokeOf(corner, 2, 0, 2).out.pts.size() + 2);  // round: a wedge
  // Turning by 160 degrees: ratio 1 / sin(10 degrees) = 5.76.
  double a = 20 * M_PI / 180;
  polys sharp = line({{0, 0}, {10, 0}, {10 - 10 * std::cos(a), 10 * std::sin(a)}});
  auto tipFar = [](const outline& o) { return o.bounds().x + o.bounds().w > 15; };
  EXPECT_FALSE(tipFar(strokeOf(sharp, 2, 0, 0, 4)));
  EXPECT_TRUE(tipFar(strokeOf(sharp, 2, 0, 0, 6)));
  // Doubling back: a flat bevel under the miter join, a half disc under the round one.
  polys back = line({{0, 0}, {10, 0}, {5, 0}});
  EXPECT_NEAR(strokeOf(back, 2, 0, 0).bounds().w, 10, 1e-9);
  EXPECT_NEAR(strokeOf(back, 2, 0, 1).bounds().w, 11, 0.01);
}

TEST(Stroker, ClosedAndOpenSquares) {
  std::vector<point> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  outline closed = strokeOf(line(sq, true), 2, 2, 0);
  EXPECT_EQ(closed.out.len(), 1u);  // a loop per side joined by a cut, mitred corners, no caps
  for (point p : {point{-1, -1}, point{11, -1}, point{11, 11}, point{-1, 11}, point{1, 1}, point{9, 9}}) {
    EXPECT_TRUE(closed.has(p)) << p.x << "," << p.y;
  }
  sq.push_back({0, 0});
  outline open = strokeOf(line(sq, false), 2, 2, 0);
  EXPECT_EQ(open.out.len(), 1u);  // out along one side and back along the other
  EXPECT_TRUE(open.has({-1, 1}));  // the square cap at the start, reaching back along the first side
  EXPECT_EQ(strokeOf(line(sq, true), 2, 2, 0).out.pts.size(), closed.out.pts.size());  // a repeated end point is dropped
  // A closed line of two points turns at both ends with its join, without caps.
  EXPECT_NEAR(strokeOf(line({{0, 0}, {10, 0}}, true), 2, 2, 1).bounds().w, 12, 0.03);
  EXPECT_NEAR(strokeOf(line({{0, 0}, {10, 0}}, true), 2, 2, 2).bounds().w, 10, 1e-9);
}

// Twice the signed area of a polygon, the closing edge included.
double signedArea(std::span<const point> p) {
  double a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[j].y * p[i].x;
  return a;
}

TEST(Stroker, EveryOutlineWindsTheSameWay) {
  std::vector<point> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<point> back(sq.rbegin(), sq.rend());
  polys dashed;
  dash(line({{0, 0}, {30, 0}}), {0, 2, 6, 2}, 0, dashed, kMaxDashes);
  polys dotAndLine = line({{7, 5}, {7, 5}}, true);
  dotAndLine.start({2, 5});
  dotAndLine.add({12, 5});
  dotAndLine.end(false);
  struct Case {
    const char* what;
    polys in;
    uint8_t cap, join;
  } cases[] = {
      {"a line to the right", line({{0, 0}, {10, 0}}), 0, 0},
      {"a line to the left, round caps", line({{10, 0}, {0, 0}}), 1, 0},
      {"a line up, square caps", line({{0, 10}, {0, 0}}), 2, 0},
      {"a zigzag, round joins", line({{0, 0}, {5, 5}, {10, 0}, {15, 5}}), 1, 1},
      {"a square drawn one way", line(sq, true), 0, 0},
      {"the same square drawn the other way", line(back, true), 0, 1},
      {"a closed line of two points", line({{0, 0}, {10, 0}}, true), 0, 1},
      {"a dot and a line over it", dotAndLine, 1, 0},
      {"dashes with zero-length ones, square caps", dashed, 2, 0},
      {"dashes with zero-length ones, round caps", dashed, 1, 0},
  };
  for (const Case& c : cases) {
    outline o = strokeOf(c.in, 6, c.cap, c.join);
    ASSERT_GT(o.out.len(), 0u) << c.what;
    for (size_t i = 0; i < o.out.len(); ++i) EXPECT_GT(signedArea(o.out.poly(i)), 0) << c.what << ", outline " << i;
  }
  // A ring's two sides add up to the ring, whichever way the square runs.
  for (const auto& pts : {sq, back}) {
    outline o = strokeOf(line(pts, true), 2, 0, 0);
    EXPECT_NEAR(signedArea(o.out.poly(0)) / 2, 12 * 12 - 8 * 8, 1e-9);
  }
}

TEST(Stroker, Dots) {
  polys p = line({{5, 5}, {5, 5}}, true);
  outline round = strokeOf(p, 4, 1, 0);
  ASSERT_EQ(round.out.len(), 1u);
  EXPECT_GE(round.out.poly(0).size(), 8u);
  EXPECT_NEAR(round.bounds().w, 4, 0.2);
  EXPECT_EQ(strokeOf(p, 4, 0, 0).out.len(), 0u);
  EXPECT_EQ(strokeOf(p, 4, 2, 0).bounds(), (box{3, 3, 4, 4}));
}

TEST(Stroker, OutlineCap) {
  polys many;
  for (int i = 0; i < 300000; ++i) {
    many.start({0, double(i)});
    many.add({1, double(i)});
    many.add({1, i + 0.5});
    many.end(false);
  }
  outline o = strokeOf(many, 1, 1, 1);
  EXPECT_LE(o.out.pts.size(), kMaxOutlinePoints + 300);
  EXPECT_GT(o.out.pts.size(), kMaxOutlinePoints);
}

std::vector<std::pair<double, double>> dashesOf(const polys& in, std::vector<double> d, double off, int limit = kMaxDashes) {
  polys out;
  dash(in, d, off, out, limit);
  std::vector<std::pair<double, double>> r;
  for (size_t i = 0; i < out.len(); ++i) {
    EXPECT_FALSE(out.closed[i]);
    r.push_back({out.poly(i).front().x, out.poly(i).back().x});
  }
  return r;
}

TEST(Dash, Table) {
  polys l = line({{0, 0}, {20, 0}});
  using D = std::vector<std::pair<double, double>>;
  EXPECT_EQ(dashesOf(l, {5, 5}, 0), (D{{0, 5}, {10, 15}}));
  EXPECT_EQ(dashesOf(l, {5, 5}, 3), (D{{0, 2}, {7, 12}, {17, 20}}));
  EXPECT_EQ(dashesOf(l, {5, 5}, -3), (D{{3, 8}, {13, 18}}));
  EXPECT_EQ(dashesOf(l, {5, 5}, 23), (D{{0, 2}, {7, 12}, {17, 20}}));
  EXPECT_EQ(dashesOf(line({{0, 0}, {8, 0}}), {0, 4}, 0), (D{{0, 0}, {4, 4}}));
  EXPECT_EQ(dashesOf(l, {5, 5}, 0, 1), (D{{0, 5}}));
  // A dash over the start of a closed polyline is cut there.
  polys sq = line({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  polys out;
  dash(sq, {15, 5}, 0, out, kMaxDashes);
  EXPECT_EQ(out.len(), 2u);
  // Discs from zero-length dashes under round caps.
  stroker s;
  polys o2;
  polys dots;
  dash(line({{0, 0}, {8, 0}}), {0, 4}, 0, dots, kMaxDashes);
  s.hw = 1, s.cap = 1, s.tol = 0.01, s.out = &o2;
  s.stroke(dots);
  EXPECT_EQ(o2.len(), 2u);
}

TEST(Dash, Limit) {
  polys l = line({{0, 0}, {1e6, 0}});
  EXPECT_EQ(dashesOf(l, {1, 1}, 0).size(), static_cast<size_t>(kMaxDashes));
}

}  // namespace
}  // namespace vexa::svg
