#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vexa/internal/vec/vec.h"

namespace vexa::vec {
namespace {

using Poly = std::vector<std::pair<float, float>>;

std::vector<uint8_t> fill(Rasterizer& z, int w, int h, const std::vector<Poly>& polys, bool evenOdd) {
  z.Reset(w, h);
  for (const Poly& p : polys) {
    z.MoveTo(p[0].first, p[0].second);
    for (size_t i = 1; i < p.size(); ++i) z.LineTo(p[i].first, p[i].second);
    z.ClosePath();
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0xAA);
  if (evenOdd) {
    z.MaskEvenOdd(out, w);
  } else {
    z.Mask(out, w);
  }
  return out;
}

Poly box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Poly reversed(Poly p) { return {p.rbegin(), p.rend()}; }

// A star-shaped polygon around (cx, cy): it never crosses itself.
Poly starShaped(std::mt19937& rng, float cx, float cy, float r) {
  std::uniform_real_distribution<float> radius(0.3f * r, r), turn(0.2f, 1.2f);
  Poly p;
  for (float a = 0; a < 2 * static_cast<float>(M_PI) - 0.2f; a += turn(rng)) {
    float q = radius(rng);
    p.push_back({cx + q * std::cos(a), cy + q * std::sin(a)});
  }
  return p;
}

// The exact coverage of a polygon that never crosses itself: the area of its part inside each
// pixel, clipped to the pixel's four sides in turn.
std::vector<uint8_t> exactArea(int w, int h, const Poly& poly) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  std::vector<std::pair<double, double>> a, b;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      a.assign(poly.begin(), poly.end());
      // Keep the side where f(p) >= 0, for the four sides of the pixel.
      auto side = [&](auto f) {
        b.clear();
        for (size_t i = 0; i < a.size(); ++i) {
          auto p = a[i], q = a[(i + 1) % a.size()];
          double fp = f(p), fq = f(q);
          if (fp >= 0) b.push_back(p);
          if ((fp >= 0) != (fq >= 0)) {
            double t = fp / (fp - fq);
            b.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
          }
        }
        std::swap(a, b);
      };
      side([&](auto p) { return p.first - x; });
      side([&](auto p) { return x + 1 - p.first; });
      side([&](auto p) { return p.second - y; });
      side([&](auto p) { return y + 1 - p.second; });
      double area = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        auto p = a[i], q = a[(i + 1) % a.size()];
        area += p.first * q.second - q.first * p.second;
      }
      out[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(std::lround(255 * std::min(1.0, std::fabs(area) / 2)));
    }
  }
  return out;
}

// Where no parts of a path overlap, the coverage is the exact area: edges at any slope, partly
// outside the mask, curves, both rules.
TEST(Rasterizer, ExactAreaWhereNothingOverlaps) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> c(-5, 53), r(2, 20);
  Rasterizer z;
  int worst = 0;
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<Poly> polys{starShaped(rng, c(rng), c(rng), r(rng))};
    auto want = exactArea(48, 40, polys[0]);
    for (bool eo : {false, true}) {
      auto got = fill(z, 48, 40, polys, eo);
      for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    }
  }
  EXPECT_LE(worst, 1);

  // Curves: a circle of four cubics off the grid.
  auto circle = [](Rasterizer& q) {
    q.Reset(40, 40);
    const float k = 0.5522848f * 15, x = 20.3f, y = 19.6f;
    q.MoveTo(x + 15, y);
    q.CubeTo(x + 15, y + k, x + k, y + 15, x, y + 15);
    q.CubeTo(x - k, y + 15, x - 15, y + k, x - 15, y);
    q.CubeTo(x - 15, y - k, x - k, y - 15, x, y - 15);
    q.CubeTo(x + k, y - 15, x + 15, y - k, x + 15, y);
    std::vector<uint8_t> m(1600);
    q.Mask(m, 40);
    return m;
  };
  // Its chords, as many per quarter as the rasteriser cuts it into.
  Poly chords;
  {
    const float k = 0.5522848f * 15, x = 20.3f, y = 19.6f;
    const float q[4][4][2] = {{{x + 15, y}, {x + 15, y + k}, {x + k, y + 15}, {x, y + 15}},
                              {{x, y + 15}, {x - k, y + 15}, {x - 15, y + k}, {x - 15, y}},
                              {{x - 15, y}, {x - 15, y - k}, {x - k, y - 15}, {x, y - 15}},
                              {{x, y - 15}, {x + k, y - 15}, {x + 15, y - k}, {x + 15, y}}};
    for (const auto& c : q) {
      float ex = c[0][0] - 2 * c[1][0] + c[2][0], ey = c[0][1] - 2 * c[1][1] + c[2][1];
      float fx = c[1][0] - 2 * c[2][0] + c[3][0], fy = c[1][1] - 2 * c[2][1] + c[3][1];
      int n = CurveSteps(3, std::max(ex * ex + ey * ey, fx * fx + fy * fy));
      for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        float p = u * u * u, qq = 3 * u * u * t, r = 3 * u * t * t, s = t * t * t;
        chords.push_back({p * c[0][0] + qq * c[1][0] + r * c[2][0] + s * c[3][0],
                          p * c[0][1] + qq * c[1][1] + r * c[2][1] + s * c[3][1]});
      }
    }
  }
  Rasterizer z2;
  auto a = exactArea(40, 40, chords), b = circle(z2);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_LE(std::abs(a[i] - b[i]), 1) << i;
}

// Where parts overlap or have opposite windings, a pixel is covered by their union: summed
// areas alone would count an overlap twice at an edge and let opposite windings cancel.
TEST(Rasterizer, UnionWhereShapesSharePixels) {
  struct testCase {
    std::string name;
    std::vector<Poly> polys;
    bool evenOdd;
    int x, y, want;
  };
  std::vector<testCase> cases = {
      {"the same box twice: an edge pixel as for one", {box(2.5f, 2, 8, 8), box(2.5f, 2, 8, 8)}, false, 2, 4, 128},
      {"a box and its reverse meeting in a column",
       {box(2, 2, 6.5f, 8), reversed(box(6.5f, 2, 10, 8))}, false, 6, 4, 255},
      {"opposite windings overlapping cancel only where both are",
       {box(2, 2, 6.75f, 8), reversed(box(6.25f, 2, 10, 8))}, false, 6, 4, 128},
      {"opposite windings, even-odd keeps each once",
       {box(2, 2, 6.5f, 8), reversed(box(6.5f, 2, 10, 8))}, true, 6, 4, 255},
      {"even-odd: an overlap at an edge is a hole", {box(2, 2, 6.5f, 8), box(2, 2, 6.5f, 8)}, true, 6, 4, 0},
      {"two boxes side by side in one pixel row", {box(2, 2.5f, 8, 4), box(5, 2.5f, 12, 4)}, false, 6, 2, 128},
      {"an edge pixel of a box inside a box", {box(2, 2, 12, 12), box(4.25f, 4, 8, 8)}, false, 4, 5, 255},
      {"opposite windings sharing a row's cells on to the mask's right end",
       {box(2, 2, 30, 4.5f), reversed(box(10.5f, 4.25f, 30, 8))}, false, 13, 4, 191},
  };
  Rasterizer z;
  for (const testCase& c : cases) {
    auto got = fill(z, 14, 14, c.polys, c.evenOdd);
    EXPECT_NEAR(got[static_cast<size_t>(c.y * 14 + c.x)], c.want, 1) << c.name;
    // Away from the shared pixels the row is as each shape alone gives it.
    uint8_t alone = 0;
    for (const Poly& p : c.polys) alone = std::max(alone, fill(z, 14, 14, {p}, false)[static_cast<size_t>(c.y * 14 + 1)]);
    EXPECT_EQ(got[static_cast<size_t>(c.y * 14 + 1)], alone) << c.name;
  }
  // Edges left of the mask carry their winding into it strip by strip.
  std::vector<testCase> left = {
      {"two boxes from left of the mask, both in the row's lower half",
       {box(-5, 2.5f, 8, 4), box(-3, 2.5f, 6, 4)}, false, 4, 2, 128},
      {"opposite windings from left of the mask cancel where both are",
       {box(-5, 2, 3.5f, 4), reversed(box(-3, 2, 1.5f, 4)), box(9, 2.5f, 11, 4)}, false, 0, 2, 0},
      {"and cover where one is", {box(-5, 2, 3.5f, 4), reversed(box(-3, 2, 1.5f, 4)), box(9, 2.5f, 11, 4)},
       false, 2, 2, 255},
  };
  for (const testCase& c : left) {
    auto got = fill(z, 14, 14, c.polys, c.evenOdd);
    EXPECT_NEAR(got[static_cast<size_t>(c.y * 14 + c.x)], c.want, 1) << c.name;
  }
}

// The largest difference from cairo filling the same outlines by the non-zero rule.
int worstAgainstCairo(int w, int h, const std::vector<Poly>& polys) {
  Rasterizer z;
  auto ours = fill(z, w, h, polys, false);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(surf);
  for (const Poly& p : polys) {
    cairo_move_to(cr, p[0].first, p[0].second);
    for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].first, p[i].second);
    cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_surface_flush(surf);
  const uint8_t* data = cairo_image_surface_get_data(surf);
  int stride = cairo_image_surface_get_stride(surf), worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      worst = std::max(worst, std::abs(ours[static_cast<size_t>(y * w + x)] - data[y * stride + x]));
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return worst;
}

// A band from (x0, y0) along the unit direction (dx, dy), hw to each side.
Poly band(float x0, float y0, float dx, float dy, float len, float hw) {
  float nx = -dy * hw, ny = dx * hw;
  return {{x0 + nx, y0 + ny}, {x0 + dx * len + nx, y0 + dy * len + ny}, {x0 + dx * len - nx, y0 + dy * len - ny},
          {x0 - nx, y0 - ny}};
}

// A polygon of n sides around a circle, as a stroke's round joins are.
Poly disc(float cx, float cy, float r, int n) {
  Poly p;
  for (int i = 0; i < n; ++i) {
    float a = 2 * static_cast<float>(M_PI) * static_cast<float>(i) / static_cast<float>(n);
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

// A stroke outline that turns back on itself at 12 degrees: the fold's two sides overlap, and
// the union is at most one shape's worth of coverage however far the outline runs back.
TEST(Rasterizer, TurnBackIsCoveredOnce) {
  const float a = 12 * static_cast<float>(M_PI) / 180;
  // A band 3 pixels wide from (4, 20) to (30, 20), and the same band turned back by 12 degrees
  // from its end, wound the same way.
  std::vector<Poly> polys{band(4, 20.3f, 1, 0, 26, 1.5f), band(30, 20.3f, -std::cos(a), -std::sin(a), 26, 1.5f)};
  Rasterizer z;
  auto got = fill(z, 36, 32, polys, false);
  // Each pixel is at most covered once, and where both bands cover it whole it is 255.
  Rasterizer one;
  auto first = fill(one, 36, 32, {polys[0]}, false);
  auto second = fill(one, 36, 32, {polys[1]}, false);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_GE(got[i] + 1, std::max(first[i], second[i])) << i;
    ASSERT_LE(got[i], std::min(255, first[i] + second[i]) + 1) << i;
  }
}

// Strokes built as their pieces are (a band per segment and a disc per round join, all wound
// the same way) against cairo filling the same pieces: their union at edges as well as inside.
// Cairo's coverage is sampled, so where one edge alone crosses a pixel it is itself some
// levels off the exact area (which both rasterisers give there): 4 at a level edge, up to 16
// on the turned-back band's shallow slope. Summed areas alone are 68 and 41 levels off on the
// first two and leave the shared column of the third near empty.
TEST(Rasterizer, StrokePiecesMatchCairo) {
  const float turn = 12 * static_cast<float>(M_PI) / 180;
  struct testCase {
    std::string name;
    std::vector<Poly> polys;
    int tolerance = 2;
  };
  std::vector<testCase> cases;
  cases.push_back({"a stroke turning back at 12 degrees",
                   {band(4, 20.25f, 1, 0, 26, 1.5f), band(30, 20.25f, -std::cos(turn), -std::sin(turn), 26, 1.5f),
                    disc(30, 20.25f, 1.5f, 16)},
                   16});
  // A circle of radius 10 stroked 2 wide, as the circle icon of a stroked icon set at 24 px.
  testCase ring{"a round-joined circle stroke", {}, 4};
  const int n = 24;
  for (int i = 0; i < n; ++i) {
    float a0 = 2 * static_cast<float>(M_PI) * static_cast<float>(i) / n;
    float a1 = 2 * static_cast<float>(M_PI) * static_cast<float>(i + 1) / n;
    float x0 = 12 + 10 * std::cos(a0), y0 = 12 + 10 * std::sin(a0);
    float x1 = 12 + 10 * std::cos(a1), y1 = 12 + 10 * std::sin(a1);
    float len = std::hypot(x1 - x0, y1 - y0);
    ring.polys.push_back(band(x0, y0, (x1 - x0) / len, (y1 - y0) / len, len, 1));
    ring.polys.push_back(disc(x1, y1, 1, 12));
  }
  cases.push_back(ring);
  cases.push_back({"two shapes of opposite winding meeting in a pixel column",
                   {box(4, 4, 10.5f, 20), reversed(box(10.5f, 4, 18, 20))}});
  for (const testCase& c : cases) EXPECT_LE(worstAgainstCairo(36, 32, c.polys), c.tolerance) << c.name;
}

// Rows computed again from their edges take input from files: far, infinite and not-a-number
// columns, and more edges in one stretch than it may walk, give a mask without faults; past
// the walk's limit the stretch is measured along lines, still as a union.
TEST(Rasterizer, SharedRowsTakeBrokenAndCrowdedInput) {
  Rasterizer z;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Poly> broken{box(2, 2, 8, 8), box(2, 2, 8, 8), {{1, 1}, {inf, 3}, {4, 9}}, {{5, 1}, {nan, 4}, {6, 9}},
                           {{-1e30f, 2}, {1e30f, 2.5f}, {3, 7}}};
  for (bool eo : {false, true}) {
    auto m = fill(z, 12, 12, broken, eo);
    EXPECT_EQ(m.size(), 144u);
  }
  // Thousands of thin triangles over one pixel row, all sharing its cells.
  std::vector<Poly> crowd;
  for (int i = 0; i < 4000; ++i) {
    float x = 1 + static_cast<float>(i % 97) * 0.09f;
    crowd.push_back({{x, 0.1f}, {x + 0.5f, 0.9f}, {x + 0.05f, 0.95f}});
  }
  auto m = fill(z, 12, 1, crowd, false);
  EXPECT_TRUE(z.Shared(0));
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[11], 0);
  // Forty copies of each sliver cover no more than one does: summed, every cell would be full.
  std::vector<Poly> once(crowd.begin(), crowd.begin() + 97);
  auto one = fill(z, 12, 1, once, false);
  for (int x = 1; x < 11; ++x) EXPECT_NEAR(m[static_cast<size_t>(x)], one[static_cast<size_t>(x)], 8) << x;
}

TEST(Rasterizer, SharedRowsMatchMaskAndStorageIsReused) {
  std::mt19937 rng(99);
  for (int w : {7, 300, 2000}) {
    std::uniform_real_distribution<float> x(-20, w + 20.0f), y(-5, 45);
    Rasterizer z;
    for (int iter = 0; iter < 20; ++iter) {
      std::vector<Poly> polys;
      for (int c = 0; c < 3; ++c) {
        Poly p;
        for (int n = 0; n < 4; ++n) p.push_back({x(rng), y(rng)});
        polys.push_back(p);
      }
      for (bool eo : {false, true}) {
        auto want = fill(z, w, 40, polys, eo);
        std::vector<uint8_t> row(w);
        std::pair<int, int> runs[Rasterizer::kMaxRuns];
        for (int r = 0; r < 40; ++r) {
          std::fill(row.begin(), row.end(), 0);
          int n = z.Row(r, eo, row.data(), runs);
          for (int i = 1; i < n; ++i) ASSERT_LT(runs[i - 1].second, runs[i].first);
          ASSERT_TRUE(std::equal(row.begin(), row.end(), want.begin() + r * w)) << "width " << w << " row " << r;
        }
      }
    }
  }
  Rasterizer z;
  fill(z, 64, 64, {box(0, 0, 64, 64)}, false);
  size_t cap = z.Capacity();
  auto small = fill(z, 3, 2, {box(1, 0, 2, 2)}, false);
  EXPECT_EQ(z.Capacity(), cap);
  EXPECT_EQ(small, (std::vector<uint8_t>{0, 255, 0, 0, 255, 0}));
}

}  // namespace
}  // namespace vexa::vec
