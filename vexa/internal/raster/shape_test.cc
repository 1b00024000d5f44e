// Coverage of rounded and continuous shapes, solid spans, and the blend bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/shape.h"

namespace vexa::raster {
namespace {

using scene::Rect;

TEST(Coverage, SquaresAndCircularCorners) {
  struct Case {
    Rect r;
    scene::Radii radii;
    float px, py, want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {}, 0.5f, 0.5f, 1},
      {{0, 0, 10, 10}, {}, 10.5f, 5.5f, 0},
      {{0, 0, 0.5f, 10}, {}, 0.5f, 5.5f, 0.5f},
      {{0.3f, 0, 10, 10}, {}, 0.5f, 5.5f, 0.7f},
      // The corner pixel lies √2·4.5 − 5 ≈ 1.36 outside the arc.
      {{0, 0, 10, 10}, {5, 5, 5, 5}, 0.5f, 0.5f, 0},
      {{0, 0, 10, 10}, {5, 5, 5, 5}, 1.5f, 1.5f, float(0.5 - (std::sqrt(2.0) * 3.5 - 5))},
      // Each quadrant uses its own radius: a square bottom-right corner.
      {{0, 0, 10, 10}, {5, 5, 0, 5}, 9.5f, 9.5f, 1},
  };
  for (const auto& c : cases) {
    shape s = newShape(c.r, c.radii);
    EXPECT_NEAR(coverage(s, c.px, c.py), c.want, 1e-5) << c.px << "," << c.py;
  }
}

TEST(Coverage, ContinuousCornersOfAWorkedShape) {
  shape s = newShape({0, 0, 100, 100}, {-4, -4, -4, -4});
  ASSERT_TRUE(s.continuous);
  EXPECT_NEAR(s.corners[0].e, 6.11466, 1e-5);
  EXPECT_EQ(s.corners[0].cx, 0);
  EXPECT_EQ(s.corners[0].cy, 0);
  EXPECT_EQ(s.corners[0].eff, s.corners[0].e);
  contCorner tight = newContCorner(10, 10, 10, 20, 100);
  EXPECT_NEAR(tight.cx, 1, 1e-6) << "the side is only the sum of the radii";
  EXPECT_NEAR(tight.eff, 10, 1e-5);
  // Radius 20 on a 100 × 100 square: on the diagonal where the circle is, but meeting the
  // straight edges only about 30.57 from the corner.
  contCorner c = newContCorner(20, 20, 20, 100, 100);
  EXPECT_NEAR(c.dist(20, 0), 0.285, 0.002);
  EXPECT_NEAR(c.dist(30, 0), 0.002, 0.002);
  EXPECT_GT(c.dist(30, 0), 0);
  float diag = 20 - 20 / std::sqrt(2.0f);  // 5.858
  EXPECT_NEAR(c.dist(diag, diag), 0, 0.02);
  auto [at10, bound10] = c.inset(10);
  EXPECT_NEAR(at10, 2.72, 0.01);
  EXPECT_GE(bound10, at10);
  EXPECT_NEAR(20 - std::sqrt(400 - 100.0f), 2.68, 0.01) << "the plain circle at that row";
  // Negative zero counts as non-negative.
  EXPECT_FALSE(newShape({0, 0, 10, 10}, {-0.0f, 0, 0, 0}).continuous);
}

TEST(Coverage, ContinuousCornerProperties) {
  for (float r : {4.0f, 12.0f, 30.0f}) {
    contCorner c = newContCorner(r, r, r, 400, 400);
    float e = c.e, prev = INFINITY;
    for (float v = 0.05f; v < e; v += e / 97) {
      float at = c.inset(v).first;
      // Between the circle of radius r and the circle of radius e that touch the same edges.
      float circle = v < r ? r - std::sqrt((2 * r - v) * v) : 0.0f;
      float outer = e - std::sqrt((2 * e - v) * v);
      EXPECT_GE(at, circle - 1e-3f) << "r " << r << " v " << v;
      EXPECT_LE(at, outer + 1e-3f) << "r " << r << " v " << v;
      EXPECT_LE(at, prev + 1e-4f) << "monotone, r " << r << " v " << v;
      prev = at;
      // Symmetric about the diagonal.
      EXPECT_NEAR(c.dist(at, v), c.dist(v, at), 1e-4) << "r " << r << " v " << v;
    }
  }
  // The shape's coverage agrees with its distance: inside the curve 1, outside 0.
  shape s = newShape({0, 0, 100, 100}, {-20, -20, -20, -20});
  EXPECT_EQ(coverage(s, 50, 50), 1);
  EXPECT_EQ(coverage(s, 0.5f, 0.5f), 0);
  EXPECT_EQ(coverage(s, 99.5f, 99.5f), 0);
  float mid = coverage(s, 5.858f + 0.0f, 5.858f);
  EXPECT_GT(mid, 0.3f);
  EXPECT_LT(mid, 0.7f);
}

TEST(Spans, SolidSpan) {
  shape sq = newShape({0.2f, 0, 10, 10}, {});
  span a = solidSpan(sq, 5, 6);
  EXPECT_EQ(a.lo, 1);
  EXPECT_EQ(a.hi, 10);
  span out = solidSpan(sq, 10, 11);
  EXPECT_EQ(out.lo, 0);
  EXPECT_EQ(out.hi, 0);
  shape round = newShape({0, 0, 20, 20}, {10, 10, 10, 10});
  span top = solidSpan(round, 0, 1);
  EXPECT_GE(top.lo, top.hi) << "no fully covered pixel on the first row of a round corner";
  span r5 = solidSpan(round, 5, 6);
  // Inset at 5 from the edge: 10 − √(100 − 25) = 1.34, so columns 2 … 17.
  EXPECT_EQ(r5.lo, 2);
  EXPECT_EQ(r5.hi, 18);
  for (int x = r5.lo; x < r5.hi; x++) EXPECT_EQ(coverage(round, float(x) + 0.5f, 5.5f), 1) << x;
  shape cont = newShape({0, 0, 100, 100}, {-20, -20, -20, -20});
  for (int y = 0; y < 100; y += 3) {
    span sp = solidSpan(cont, float(y), float(y + 1));
    for (int x = sp.lo; x < sp.hi; x += 7) EXPECT_EQ(coverage(cont, float(x) + 0.5f, float(y) + 0.5f), 1) << x << "," << y;
  }
}

// Corners read from tables give what the curve gives, pixel by pixel and row by row; a table
// made by one shape serves another at the same phase elsewhere.
TEST(Spans, PixelFloorsAndCeilingsAreTheLibrarys) {
  const float big = 8388608.0f;  // 2^23: every float from here on is whole
  const float values[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 12.25f, -12.25f, 0.9999999f, -0.9999999f,
                          std::nextafter(big, 0.0f), -std::nextafter(big, 0.0f), big, -big, big + 2, -big - 2,
                          3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float v : values) {
    EXPECT_EQ(floorI(v), scene::SatInt(std::floor(v))) << v;
    EXPECT_EQ(ceilI(v), scene::SatInt(std::ceil(v))) << v;
  }
  // Every quarter pixel across the span shapes are placed in.
  for (int q = -4096; q <= 4096; q++) {
    const float v = float(q) * 0.25f + 0.1f * float(q % 3);
    EXPECT_EQ(floorI(v), scene::SatInt(std::floor(v))) << v;
    EXPECT_EQ(ceilI(v), scene::SatInt(std::ceil(v))) << v;
  }
}

TEST(Coverage, CornerTablesMatchTheCurve) {
  struct Case {
    Rect r;
    scene::Radii radii;  // negative: continuous
    bool tabled;
  };
  const Case cases[] = {
      {{10, 20, 245, 190}, {-12, -12, -12, -12}, true},
      {{10.25f, 20.75f, 244.5f, 189.25f}, {-11.5f, -11.5f, -11.5f, -11.5f}, true},
      {{3.5f, 7, 120, 80}, {-12, 0, -6, -20}, true},  // square and mixed corners
      {{0, 0, 30, 30}, {-12, -12, -12, -12}, false},  // corners too close for tables
      {{0, 0, 100, 100}, {4, 4, 4, 4}, false},        // circular corners
      {{10.25f, 20.75f, 80.5f, 60.25f}, {6, 6, 6, 6}, false},  // circular, off the grid
      {{3.5f, 7, 120, 80}, {12, 0, 6, 20}, false},             // circular and square
      {{-30.75f, -5.5f, 60, 50}, {7.5f, 7.5f, 7.5f, 7.5f}, false},
      {{0.5f, 0.5f, 40, 20}, {10, 10, 10, 10}, false},         // no row clear of the radii
      {{2.25f, 5.5f, 40.5f, 9.75f}, {}, false},       // square corners off the grid
      {{4.5f, 3.25f, 90, 70.5f}, {0, 0, -10, -10}, true},  // square on top, off the grid
  };
  for (const auto& c : cases) {
    shape s = newShape(c.r, c.radii);
    EXPECT_EQ(s.tabled, c.tabled) << c.r.X;
    shape moved = newShape({c.r.X + 512, c.r.Y + 256, c.r.W, c.r.H}, c.radii);
    // The same shape made again, as next frame's, finds the tables this thread read last.
    shape again = newShape(c.r, c.radii);
    // Past the tables' margin too.
    for (int y = int(c.r.Y) - 4; y < int(c.r.Y + c.r.H) + 5; y++) {
      span want = solidSpan(s, float(y), float(y + 1)), got = pixelSpan(s, y), next = pixelSpan(again, y);
      ASSERT_EQ(got.lo, want.lo) << "row " << y;
      ASSERT_EQ(got.hi, want.hi) << "row " << y;
      ASSERT_EQ(next.lo, want.lo) << "row " << y;
      ASSERT_EQ(next.hi, want.hi) << "row " << y;
      for (int x = int(c.r.X) - 4; x < int(c.r.X + c.r.W) + 5; x++) {
        float at = coverage(s, float(x) + 0.5f, float(y) + 0.5f);
        ASSERT_EQ(pixelCoverage(s, x, y), at) << x << "," << y;
        ASSERT_EQ(pixelCoverage(again, x, y), at) << x << "," << y;
        ASSERT_NEAR(pixelCoverage(moved, x + 512, y + 256), at, 1e-4) << x << "," << y;
      }
    }
  }
}

// Continuous shapes too small for corner tables (pills, knobs, tight cards) read their rows
// from a table made for their rectangle: the same spans and the same coverage, bit for bit, as
// the curve gives, both when the table is made and when another shape at the same place reads
// it; a shape of the same size a fraction of a pixel across or down gets its own.
TEST(Coverage, SmallShapesReadTheCurveFromTheirTable) {
  struct Case {
    Rect r;
    scene::Radii radii;
  };
  const Case cases[] = {
      {{10, 20, 120, 28}, {-14, -14, -14, -14}},                // pill
      {{3.5f, 7.25f, 22, 22}, {-11, -11, -11, -11}},            // circle off the grid
      {{0, 0, 30, 30}, {-12, -12, -12, -12}},                   // tight card
      {{10.25f, 20.75f, 44.5f, 18.25f}, {-6, -6, -6, -6}},      // fractional edges
      {{3, 4, 40, 24}, {-12, 0, -6, -8}},                       // square and mixed corners
      {{700.5f, 300, 2.5f, 9}, {-1.25f, -1.25f, -1.25f, -1.25f}},  // rows with no solid span
      {{20.5f, 3, 36, 790}, {-12, -12, -12, -12}},               // tall narrow card
  };
  for (const auto& c : cases) {
    const Rect shifted[] = {c.r, c.r, {c.r.X + 0.5f, c.r.Y, c.r.W, c.r.H}, {c.r.X, c.r.Y + 0.25f, c.r.W, c.r.H}};
    for (Rect r : shifted) {
      shape s = newShape(r, c.radii);
      ASSERT_TRUE(s.small) << r.X;
      for (int y = int(r.Y) - 2; y < int(r.Y + r.H) + 3; y++) {
        span want = solidSpan(s, float(y), float(y + 1)), got = pixelSpan(s, y);
        ASSERT_EQ(got.lo, want.lo) << r.X << " row " << y;
        ASSERT_EQ(got.hi, want.hi) << r.X << " row " << y;
        for (int x = int(r.X) - 2; x < int(r.X + r.W) + 3; x++) {
          ASSERT_EQ(pixelCoverage(s, x, y), coverage(s, float(x) + 0.5f, float(y) + 0.5f)) << x << "," << y;
        }
      }
    }
  }
  EXPECT_FALSE(newShape({0, 0, 100, 100}, {-12, -12, -12, -12}).small) << "corner tables serve it";
  EXPECT_FALSE(newShape({0, 0, 20, 20}, {10, 10, 10, 10}).small) << "circular corners are cheap";
}

TEST(Blending, Bytes) {
  uint8_t p[4] = {255, 255, 255, 255};
  blend(p, {0, 0, 0, 1}, 0.5f);
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[3], 255);
  uint8_t q[4] = {10, 20, 30, 40};
  blend(q, {1, 1, 1, 0}, 1);
  EXPECT_EQ(q[0], 10) << "zero alpha draws nothing";
  // The table the pixel blends read holds the quotients the division gives at run time.
  for (int b = 0; b < 256; b++) EXPECT_EQ(byteUnit[size_t(b)], float(b) / 255) << b;
  uint8_t row[16] = {};
  blendSpan(row, 1, 3, {0.2f, 0.4f, 0.6f, 1}, 1);
  EXPECT_EQ(row[4], to8(0.6f));
  EXPECT_EQ(row[5], to8(0.4f));
  EXPECT_EQ(row[6], to8(0.2f));
  EXPECT_EQ(row[7], 255);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[12], 0);
  uint8_t none[4] = {1, 2, 3, 4};
  blendSpan(none, 0, 1, {1, 1, 1, 1}, 0);
  EXPECT_EQ(none[0], 1);
  // The integer mix is exact: black at half alpha over white gives 127.5 → 128.
  uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  blendSpan(white, 0, 2, {0, 0, 0, 0.5f}, 1);
  EXPECT_EQ(white[0], 127) << "255·(255 − 128)/255 = 127";
  EXPECT_EQ(white[3], 255);
  for (uint32_t d = 0; d < 256; d += 5) {
    for (uint32_t a = 0; a < 256; a += 3) EXPECT_EQ(div255(d * a), (d * a + 127) / 255) << d << " " << a;
  }
  // A translucent span gives the bytes of the pixel rule everywhere: every destination byte
  // under every source alpha, spans of every length so that the sixteen-, eight- and four-pixel
  // steps and the tails (the last eight mixed again) run alone and after one another, and sums
  // that pass 255 (a source not premultiplied) held at 255.
  for (uint32_t a = 0; a < 255; a++) {
    for (int len : {1, 3, 4, 7, 8, 9, 12, 15, 16, 17, 21, 24, 30, 31, 47, 64}) {
      spanSource src{uint8_t(a), uint8_t(a / 2), uint8_t(255 - a), uint8_t(a)};
      uint8_t span[4 * 64 + 8], want[4 * 64 + 8];
      for (int i = 0; i < int(sizeof span); i++) span[i] = want[i] = uint8_t(i * 37 + a * 11);
      overSpan(span, 1, 1 + len, src);
      for (int x = 1; x < 1 + len; x++) overPixel(want + 4 * x, src, 255 - a);
      ASSERT_EQ(std::vector<uint8_t>(span, span + sizeof span), std::vector<uint8_t>(want, want + sizeof want))
          << "alpha " << a << ", " << len << " pixels";
    }
  }
  // Every byte under every source alpha through the widest steps: sixty-four pixels hold each
  // byte value once.
  for (uint32_t a = 0; a < 255; a++) {
    spanSource src{uint8_t(255 - a), uint8_t(a), uint8_t(a / 3), uint8_t(a)};
    uint8_t span[4 * 64], want[4 * 64];
    for (int i = 0; i < int(sizeof span); i++) span[i] = want[i] = uint8_t(i * 73 + a);
    overSpan(span, 0, 64, src);
    for (int x = 0; x < 64; x++) overPixel(want + 4 * x, src, 255 - a);
    ASSERT_EQ(std::vector<uint8_t>(span, span + sizeof span), std::vector<uint8_t>(want, want + sizeof want))
        << "alpha " << a;
  }
  // An opaque span stores its pixel on its columns alone, at every length the thirty-two-,
  // sixteen-, eight- and four-pixel steps and the tails stored again split differently.
  for (int len : {1, 3, 4, 7, 15, 16, 17, 21, 25, 33, 41, 64}) {
    uint8_t span[4 * 70], want[4 * 70];
    for (int i = 0; i < int(sizeof span); i++) span[i] = want[i] = uint8_t(i * 37);
    const spanSource src{9, 80, 200, 255};
    storeSpan(span, 3, 3 + len, src);
    for (int x = 3; x < 3 + len; x++) std::memcpy(want + 4 * x, &src, 4);
    ASSERT_EQ(std::vector<uint8_t>(span, span + sizeof span), std::vector<uint8_t>(want, want + sizeof want))
        << len << " pixels";
  }
  for (uint32_t d = 0; d < 256; d++) {
    uint8_t px[16] = {uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d),
                      uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d), uint8_t(d)};
    overSpan(px, 0, 4, spanSource{200, 7, 90, 100});
    const uint32_t want[4] = {200 + div255(d * 155), 7 + div255(d * 155), 90 + div255(d * 155), 100 + div255(d * 155)};
    for (int c = 0; c < 16; c++) EXPECT_EQ(px[c], std::min<uint32_t>(want[c % 4], 255)) << d << " channel " << c;
  }
  // The row blend gives the bytes of blend, pixel by pixel.
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 8; };
  for (int round = 0; round < 200; round++) {
    uint8_t a[64], b[64];
    float covs[16];
    for (int i = 0; i < 64; i++) a[i] = b[i] = uint8_t(next());
    for (int i = 0; i < 16; i++) covs[i] = float(next() % 1200) / 1000 - 0.1f;
    if (round % 7 == 0) covs[3] = NAN;
    float alpha = float(next() % 256) / 255;
    Vec4 col{alpha * float(next() % 256) / 255, alpha * float(next() % 256) / 255, alpha * float(next() % 256) / 255, alpha};
    blendRow(a, covs, 16, col);
    for (int i = 0; i < 16; i++) {
      if (covs[i] == covs[i]) blend(b + 4 * i, col, covs[i]);
    }
    ASSERT_EQ(0, std::memcmp(a, b, 64)) << "round " << round;
  }
  float c[3] = {1, 0, 0}, cov[3] = {1, 0.5f, 0};
  uint8_t sp[4] = {0, 0, 0, 0};
  blendSubpixel(sp, c, cov, 1);
  EXPECT_EQ(sp[2], 255);
  EXPECT_EQ(sp[1], 0);
  EXPECT_EQ(sp[3], to8(0.5f));
}

// A row blend taking sixteen, eight, four and one pixels a step gives the bytes of a pixel
// blended at a time, for every byte in every channel, coverages at and beyond the edges of 0..1
// (NaN, −0, negatives, denormals, above 1) and colours from clear to opaque, at every length
// and offset the steps split differently.
TEST(Blending, RowStepsGiveThePixelBytes) {
  const float covs[] = {0,     -0.0f,  -0.25f, NAN,   1e-40f, 1e-7f,       0.002f, 0.0020001f, 0.25f, 0.5f,
                        0.75f, 0.999f, 1,      1.25f, 3,      0.33333334f, 0.1f,   0.9f,       0.6f,  0.0039215f};
  const Vec4 colours[] = {{0, 0, 0, 0},           {0, 0, 0, 0.0352941f}, {0, 0, 0, 0.070588f},
                          {0.5f, 0.25f, 0.125f, 0.5f}, {1, 1, 1, 1},     {0.0784f, 0.1568f, 0.3529f, 0.4705f},
                          {0.9f, 0.1f, 0.1f, 0.9f}};
  constexpr int most = 43;
  for (const Vec4& col : colours) {
    for (int len = 1; len <= 35; len++) {
      for (int start = 0; start + len <= most; start += 3) {
        for (int round = 0; round < 8; round++) {
          uint8_t a[4 * most], b[4 * most];
          float cov[most];
          for (int i = 0; i < 4 * most; i++) a[i] = b[i] = uint8_t(37 * i + 101 * round + len);
          for (int i = 0; i < most; i++) cov[i] = covs[size_t(i * 7 + round * 3 + len) % std::size(covs)];
          blendRow(a + 4 * start, cov + start, len, col);
          for (int i = start; i < start + len; i++) blendPixel(b + 4 * i, cov[i], col);
          ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "length " << len << " from " << start << " round " << round;
        }
      }
    }
    // Every byte value in every channel, under every coverage.
    for (float k : covs) {
      uint8_t a[4 * 256], b[4 * 256];
      float cov[256];
      for (int i = 0; i < 256; i++) {
        for (int ch = 0; ch < 4; ch++) a[4 * i + ch] = b[4 * i + ch] = uint8_t(i + 64 * ch);
        cov[i] = k;
      }
      blendRow(a, cov, 256, col);
      for (int i = 0; i < 256; i++) blendPixel(b + 4 * i, k, col);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "coverage " << k;
    }
  }
}

// Runs reuse the last mix over alike pixels four at a time: the bytes of blendPixel, over
// rows of equal pixels broken by steps, with coverages held, stepped and left out.
TEST(Blending, RunsGiveThePixelBytes) {
  const Vec4 colours[] = {{0, 0, 0, 0}, {0.5f, 0.25f, 0.125f, 0.5f}, {1, 1, 1, 1}, {0.9f, 0.1f, 0.1f, 0.9f}};
  const struct {
    const char* name;
    int pixelStep, covStep;  // a new pixel value, a new coverage every this many columns
    float covs[4];           // taken in turn
  } cases[] = {
      {"flat under one coverage", 1000, 1000, {0.4f, 0.4f, 0.4f, 0.4f}},
      {"flat, coverage steps", 1000, 5, {0.4f, 1, 0.25f, 0.999f}},
      {"pixel steps, one coverage", 3, 1000, {0.6f, 0.6f, 0.6f, 0.6f}},
      {"both step, gaps of no coverage", 7, 2, {0, 0.5f, -1, NAN}},
      {"every pixel anew", 1, 1, {0.1f, 0.9f, 0.002f, 1.25f}},
      {"no coverage at all", 2, 3, {0, -0.0f, -1, NAN}},
  };
  constexpr int most = 45;
  for (const Vec4& col : colours) {
    for (const auto& c : cases) {
      for (int len = 1; len <= 41; len += 4) {
        for (int start = 0; start + len <= most; start += 5) {
          uint8_t a[4 * most], b[4 * most];
          float cov[most];
          for (int i = 0; i < most; i++) {
            int k = i / c.pixelStep;
            for (int ch = 0; ch < 4; ch++) a[4 * i + ch] = b[4 * i + ch] = uint8_t(53 * k + 71 * ch + len);
            cov[i] = c.covs[(i / c.covStep) % 4];
          }
          blendRun(a + 4 * start, cov + start, len, col);
          for (int i = start; i < start + len; i++) blendPixel(b + 4 * i, cov[i], col);
          ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << c.name << ", length " << len << " from " << start;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexa::raster
