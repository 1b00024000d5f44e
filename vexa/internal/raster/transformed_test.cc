// Ops under transforms: supersampled edges, horizons, transformed shadows and glyphs, and the
// rounded hit test.

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Op;
using testing::at;
using testing::Pixel;

scene::Scene one(int w, int h, Op op, scene::Color clear = {}) {
  scene::Scene s;
  s.Reset(w, h, clear);
  s.Ops = {op};
  return s;
}

TEST(Transformed, ScaleByZeroDrawsNothing) {
  Op op = testing::fillOp({2, 2, 10, 10}, {255, 0, 0, 255});
  op.Transform = scene::Matrix(0, 0, 0, 1, 0, 0);
  auto s = one(16, 16, op);
  auto img = testing::draw(s);
  for (uint8_t b : img->Pix) ASSERT_EQ(b, 0);
}

TEST(Transformed, RotatedEdgesInSixteenthsAndSolidInteriors) {
  Op op = testing::fillOp({-10, -10, 20, 20}, {0, 0, 0, 255});
  op.Transform = scene::Matrix(1, 0, 0, 1, 16, 16).Mul(scene::Rotation(45));
  auto s = one(32, 32, op);
  auto img = testing::draw(s);
  int partial = 0;
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 32; x++) {
      int a = at(*img, x, y)[3];
      bool sixteenth = false;
      for (int k = 0; k <= 16; k++) sixteenth = sixteenth || a == to8(float(k) / 16);
      EXPECT_TRUE(sixteenth) << x << "," << y << " = " << a;
      partial += a > 0 && a < 255;
    }
  }
  EXPECT_GT(partial, 20);
  EXPECT_EQ(at(*img, 16, 16)[3], 255);
  EXPECT_EQ(at(*img, 16, 4)[3], 255) << "well inside the diamond";
  EXPECT_EQ(at(*img, 3, 3)[3], 0);
}

TEST(Transformed, BeyondTheHorizonStaysUntouched) {
  Op bg = testing::fillOp({0, 0, 40, 40}, {10, 20, 30, 255});
  // w = 1 − 0.05·y is 0 at y = 20. Moved down by 60, the part in front of the viewer lands
  // below the frame, while the frame's pixels map back to points behind it (w < 0).
  Op op = testing::fillOp({-40, 0, 80, 40}, {255, 255, 255, 255});
  op.Transform = scene::Matrix(1, 0, 0, 1, 20, 60).Mul(scene::Projective(1, 0, 0, 1, 0, 0, 0, -0.05f));
  scene::Scene s;
  s.Reset(40, 40, {});
  s.Ops = {bg, op};
  auto img = testing::draw(s);
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 40; x++) ASSERT_EQ(at(*img, x, y), (Pixel{30, 20, 10, 255})) << x << "," << y;
  }
  // Moved up instead, the front part shows.
  s.Ops[1].Transform = scene::Projective(1, 0, 0, 1, 0, 0, 0, -0.05f);
  img = testing::draw(s);
  EXPECT_EQ(at(*img, 5, 2), (Pixel{255, 255, 255, 255}));
}

TEST(Transformed, SharpShadowUnderRotationIsAnAntialiasedFill) {
  scene::Affine t = scene::Matrix(1, 0, 0, 1, 20, 20).Mul(scene::Rotation(30));
  Op sh{.Kind = scene::OpShadow, .Rect = {-8, -6, 16, 12}, .Transform = t, .Color = {0, 0, 0, 255}, .Blur = 0.8f};
  Op f = testing::fillOp({-8, -6, 16, 12}, {0, 0, 0, 255});
  f.Transform = t;
  auto a = one(40, 40, sh), b = one(40, 40, f);
  auto ia = testing::draw(a), ib = testing::draw(b);
  EXPECT_TRUE(std::equal(ia->Pix.begin(), ia->Pix.end(), ib->Pix.begin()));
  // A real blur under the rotation spreads beyond the box and fades smoothly.
  sh.Blur = 6;
  auto c = one(40, 40, sh);
  auto ic = testing::draw(c);
  EXPECT_GT(at(*ic, 20, 6)[3], 0);
  EXPECT_LT(at(*ic, 20, 6)[3], at(*ic, 20, 20)[3]);
}

TEST(Transformed, InsetShadowWithEmptyHoleFillsItsBox) {
  Op in{.Kind = scene::OpShadow, .Transform = scene::Matrix(1, 0, 0, 1, 0.25f, 0).Mul(scene::Rotation(5)),
        .Color = {0, 0, 255, 255}, .Inset = true, .Blur = 4, .Cast = {8, 8, 20, 16}};
  auto s = one(40, 40, in);
  auto img = testing::draw(s);
  EXPECT_EQ(at(*img, 18, 16), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(*img, 2, 2)[3], 0);
}

TEST(Transformed, RotatedGlyphsReadOnlyTheirCell) {
  scene::Atlas mask(1, 16, 8);
  uint8_t blank[12] = {}, full[12];
  std::fill(std::begin(full), std::end(full), 255);
  // The glyph's cell is blank; its neighbours are fully covered, right next to its gutter.
  mask.Put(0, 0, 3, 4, full, 3);
  mask.Put(4, 0, 3, 4, blank, 3);
  mask.Put(8, 0, 3, 4, full, 3);
  mask.Put(4, 5, 3, 2, full, 3);
  scene::Scene s;
  s.Reset(20, 20, {});
  s.MaskAtlas = &mask;
  s.Glyphs = {{.Transform = scene::Rotation(90), .X = 6, .Y = -14, .W = 3, .H = 4, .U = 4, .V = 0, .UW = 3, .VH = 4,
               .Color = {0, 0, 0, 255}}};
  s.Ops = {{.Kind = scene::OpGlyphs, .Start = 0, .End = 1}};
  auto img = testing::draw(s);
  for (uint8_t b : img->Pix) ASSERT_EQ(b, 0);
  // The same glyph over a full cell does draw.
  s.Glyphs[0].U = 0;
  img = testing::draw(s);
  int drawn = 0;
  for (size_t i = 3; i < img->Pix.size(); i += 4) drawn += img->Pix[i] > 0;
  EXPECT_GT(drawn, 6);
}

// Quarter turns and mirrors on whole pixels land pixel centres on texel centres: a run so
// drawn, corrected and cut by a rounded clip, keeps the bytes the general sampling path drew
// (hashes taken from it).
TEST(Transformed, QuarterTurnedGlyphsKeepTheSampledBytes) {
  scene::Atlas mask(1, 16, 8);
  uint8_t cell[15];
  for (int i = 0; i < 15; i++) cell[i] = uint8_t(i * 17);
  mask.Put(2, 1, 5, 3, cell, 5);
  struct turn {
    const char* name;
    scene::Affine m;
    uint64_t hash;
  };
  const turn turns[] = {
      {"quarter", scene::Matrix(0, 1, -1, 0, 24, 0), 0x0f4af3b6a831cc95ull},
      {"back", scene::Matrix(0, -1, 1, 0, 0, 24), 0x83c1b033e0ab1515ull},
      {"half", scene::Matrix(-1, 0, 0, -1, 24, 24), 0x008819846c2c3459ull},
      {"mirror", scene::Matrix(-1, 0, 0, 1, 24, 0), 0xbbbf53760a7cf181ull},
      {"moved", scene::Matrix(1, 0, 0, 1, 2, 3), 0xe231ef07deea5681ull},
  };
  for (const turn& t : turns) {
    scene::Scene s;
    s.Reset(24, 24, {255, 255, 255, 255});
    s.MaskAtlas = &mask;
    s.Text.Contrast = 0.5f;
    s.Glyphs = {{.X = 8, .Y = 8, .W = 5, .H = 3, .U = 2, .V = 1, .UW = 5, .VH = 3, .Color = {200, 40, 90, 255}}};
    s.Ops = {{.Kind = scene::OpPushClip, .Rect = {9, 6, 9, 12}, .Radii = {4, 4, 4, 4}},
             {.Kind = scene::OpGlyphs, .Transform = t.m, .Start = 0, .End = 1},
             {.Kind = scene::OpPopClip}};
    auto img = testing::draw(s);
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : img->Pix) h = (h ^ b) * 1099511628211ull;
    int drawn = 0;
    for (size_t i = 0; i < img->Pix.size(); i += 4) drawn += img->Pix[i] != 255 || img->Pix[i + 1] != 255;
    EXPECT_GT(drawn, 4) << t.name;
    EXPECT_EQ(h, t.hash) << t.name;
  }
}

TEST(Transformed, SubpixelGlyphsInRotatedRunsAreGray) {
  scene::Atlas color(4, 8, 8);
  uint8_t cell[4 * 4 * 4];
  for (int i = 0; i < 16; i++) cell[4 * i] = 255, cell[4 * i + 1] = 0, cell[4 * i + 2] = 0, cell[4 * i + 3] = 255;
  color.Put(0, 0, 4, 4, cell, 16);
  scene::Scene s;
  s.Reset(16, 16, {255, 255, 255, 255});
  s.ColorAtlas = &color;
  s.Glyphs = {{.X = 6, .Y = 6, .UW = 4, .VH = 4, .Color = {0, 0, 0, 255}, .Subpixel = true}};
  s.Ops = {{.Kind = scene::OpGlyphs, .Transform = scene::Rotation(3), .Start = 0, .End = 1}};
  auto img = testing::draw(s);
  bool any = false;
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      Pixel p = at(*img, x, y);
      EXPECT_EQ(p[0], p[1]) << x << "," << y;
      EXPECT_EQ(p[1], p[2]) << x << "," << y;
      any = any || p[0] < 255;
    }
  }
  EXPECT_TRUE(any);
}

TEST(Transformed, Contains) {
  scene::Rect r{0, 0, 40, 40};
  scene::Radii radii{10, 10, 10, 10};
  EXPECT_FALSE(Contains(r, radii, true, 0, 0));
  EXPECT_FALSE(Contains(r, radii, false, 0, 0));
  EXPECT_TRUE(Contains(r, radii, true, 20, 20));
  EXPECT_FALSE(Contains(r, radii, false, 40, 20)) << "half-open";
  EXPECT_TRUE(Contains(r, radii, false, 3, 3)) << "inside the circle";
  // Where the circle and the continuous corner part: the circle of radius 20 meets the top
  // edge 20 from the corner, the continuous curve only about 30.57 from it.
  scene::Rect big{0, 0, 100, 100};
  EXPECT_TRUE(Contains(big, {20, 20, 20, 20}, false, 20, 0.1f));
  EXPECT_FALSE(Contains(big, {20, 20, 20, 20}, true, 20, 0.1f));
}

}  // namespace
}  // namespace vexa::raster
