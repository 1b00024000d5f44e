// Paint evaluation: two-colour gradients, stops, conic angles, Oklab mixing and dashes; and
// fills drawn with them.

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/raster/paint.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Color;
using scene::Op;

Op paintOp(scene::Paint p, Color a, Color b, scene::Vec4 g) {
  return {.Kind = scene::OpFill, .Rect = {0, 0, 40, 40}, .Color = a, .Paint = p, .Color2 = b, .Gradient = g};
}

TEST(Painter, LinearClampsAndZeroAxis) {
  painter p = newPainter(paintOp(scene::PaintLinear, {255, 0, 0, 255}, {0, 0, 255, 255}, {10, 0, 30, 0}), 1, {});
  EXPECT_EQ(p.at(0, 5), (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(p.at(40, 5), (Vec4{0, 0, 1, 1}));
  Vec4 mid = p.at(20, 5);
  EXPECT_FLOAT_EQ(mid[0], 0.5f);
  EXPECT_FLOAT_EQ(mid[2], 0.5f);
  painter zero = newPainter(paintOp(scene::PaintLinear, {255, 0, 0, 255}, {0, 0, 255, 255}, {5, 5, 5, 5}), 1, {});
  EXPECT_EQ(zero.at(30, 30), (Vec4{1, 0, 0, 1}));
}

TEST(Painter, OklabMixesInPremultipliedOklab) {
  painter p = newPainter(paintOp(scene::PaintOklab, {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 10, 0}), 1, {});
  Vec4 mid = p.at(5, 0);
  // Halfway in Oklab lightness: L = 0.5 is linear 0.125, encoded about 0.389 (not 0.5).
  EXPECT_NEAR(mid[0], 0.389, 0.002);
  EXPECT_NEAR(mid[0], mid[1], 1e-4);
  EXPECT_EQ(mid[3], 1);
  painter fade = newPainter(paintOp(scene::PaintOklab, {255, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 10, 0}), 1, {});
  EXPECT_EQ(fade.at(5, 0), (Vec4{}));
}

TEST(Painter, StopsConicRadialAndStripes) {
  std::vector<scene::Stop> stops = {{{255, 0, 0, 255}, 0.25f}, {{0, 255, 0, 255}, 0.5f}, {{0, 0, 255, 255}, 0.5f},
                                    {{255, 255, 255, 255}, 1}};
  Op op = paintOp(scene::PaintLinearStops, {}, {}, {0, 0, 100, 0});
  op.Stops = {0, 4};
  painter p = newPainter(op, 1, stops);
  EXPECT_EQ(p.at(10, 0), (Vec4{1, 0, 0, 1})) << "before the first stop";
  EXPECT_EQ(p.at(150, 0), (Vec4{1, 1, 1, 1})) << "t is not clamped, the last stop holds";
  Vec4 q = p.at(37.5f, 0);
  EXPECT_FLOAT_EQ(q[0], 0.5f);
  EXPECT_FLOAT_EQ(q[1], 0.5f);
  // Two stops at one position switch colours there.
  EXPECT_EQ(p.at(49.9f, 0)[1], p.at(49.9f, 0)[1]);
  EXPECT_NEAR(p.at(49.99f, 0)[1], 1, 0.001);
  EXPECT_EQ(p.at(50.01f, 0)[2], 1);
  Op single = op;
  single.Stops = {1, 2};
  painter one = newPainter(single, 1, stops);
  for (float x : {-50.0f, 20.0f, 500.0f}) EXPECT_EQ(one.at(x, 0), (Vec4{0, 1, 0, 1}));
  Op bad = op;
  bad.Stops = {2, 9};
  EXPECT_EQ(newPainter(bad, 1, stops).nstops, 0);
  EXPECT_FALSE(newPainter(bad, 1, stops).visible());
  std::vector<scene::Stop> many(40);
  for (int i = 0; i < 40; i++) many[size_t(i)] = {{uint8_t(i), 0, 0, 255}, float(i)};
  Op lots = op;
  lots.Stops = {0, 40};
  painter l = newPainter(lots, 1, many);
  EXPECT_EQ(l.nstops, 32);
  EXPECT_NEAR(l.at(1e5f, 0)[0], 31.0f / 255, 1e-6) << "only the first 32 of the range";
  // Conic: 0 straight up, growing clockwise.
  EXPECT_NEAR(conicT(0, -5, 0), 0, 1e-6);
  EXPECT_NEAR(conicT(5, 0, 0), 0.25, 1e-6);
  EXPECT_NEAR(conicT(0, 5, 0), 0.5, 1e-6);
  EXPECT_NEAR(conicT(-5, 0, 0), 0.75, 1e-6);
  EXPECT_NEAR(conicT(0, 5, float(M_PI / 2)), 0.25, 1e-6) << "measured from the start angle";
  Op rad = paintOp(scene::PaintRadial, {}, {}, {20, 20, 10, 0});
  rad.Stops = {0, 4};
  painter r = newPainter(rad, 1, stops);
  EXPECT_EQ(r.at(20, 20), (Vec4{1, 0, 0, 1}));
  Vec4 r375 = r.at(23.75f, 20);
  EXPECT_NEAR(r375[0], 0.5f, 1e-5);
  Op stripes = paintOp(scene::PaintStripes, {255, 0, 0, 255}, {0, 0, 255, 255}, {1, 0, 2, 6});
  stripes.Rect.X = 10;
  painter st = newPainter(stripes, 1, {});
  EXPECT_EQ(st.at(11, 0), (Vec4{1, 0, 0, 1})) << "inside a stripe measured from Rect.X";
  EXPECT_EQ(st.at(14, 0), (Vec4{0, 0, 1, 1})) << "between stripes";
  EXPECT_FLOAT_EQ(st.at(12, 0)[0], 0.5f) << "the stripe's edge";
}

TEST(Painter, Dashes) {
  // 40 × 10 with width 2: the top edge gets ⌊(40/6 + 1)·0.5 + 0.5⌋ = 4 dashes of 40/7.
  scene::Rect r{0, 0, 40, 10};
  scene::Radii w{2, 2, 2, 2};
  float seg = 40.0f / 7;
  EXPECT_EQ(dash(r, w, seg * 0.5f, 1), 1) << "inside the first dash";
  EXPECT_EQ(dash(r, w, seg * 1.5f, 1), 0) << "inside the first gap";
  EXPECT_FLOAT_EQ(dash(r, w, seg, 1), 0.5f) << "the dash's end";
  EXPECT_EQ(dash(r, w, seg * 6.5f, 1), 1) << "the edge ends with a dash";
  // The left edge runs upwards (clockwise): at the bottom it starts with a dash.
  EXPECT_EQ(dash(r, w, 1, 9.9f), 1);
  EXPECT_EQ(dash(r, {0, 0, 0, 0}, 5, 5), 1) << "no widths: solid";
  // A border far thinner than its edge (a width animated down to nothing) has more dashes
  // than a whole number holds: still a coverage, not an overflow.
  for (float thin : {1e-7f, 1e-12f}) {
    float d = dash({0, 0, 4000, 10}, {thin, thin, thin, thin}, 3.3f, 0);
    EXPECT_TRUE(d >= 0 && d <= 1) << thin << ": " << d;
  }
}

TEST(Painter, BorderPaintTintsTheGradient) {
  Op op = paintOp(scene::PaintLinear, {10, 20, 30, 255}, {255, 255, 255, 255}, {0, 0, 10, 0});
  op.Color2 = {255, 255, 255, 255};
  op.Color = {255, 255, 255, 255};
  op.BorderPaint = true;
  painters ps = borderPainter(op, 1, {});
  ASSERT_TRUE(ps.hasBorder);
  EXPECT_EQ(ps.fill.paint, scene::PaintSolid);
  Vec4 b = borderAt(&ps.border, {}, {255, 0, 0, 128}, 5, 0);
  EXPECT_NEAR(b[0], 128.0f / 255, 1e-6);
  EXPECT_EQ(b[1], 0);
  EXPECT_NEAR(b[3], 128.0f / 255, 1e-6);
  EXPECT_EQ(borderAt(nullptr, {1, 2, 3, 4}, {}, 0, 0), (Vec4{1, 2, 3, 4}));
}

TEST(FillOps, OpacityAlphaAndBorders) {
  using testing::at;
  scene::Scene s;
  s.Reset(40, 20, {});
  // Opacity 0 is full strength; colour alpha 0 with no border draws nothing; a border colour
  // of alpha 0 draws no border whatever the widths.
  Op full = testing::fillOp({0, 0, 10, 10}, {255, 0, 0, 255});
  Op none = testing::fillOp({10, 0, 10, 10}, {255, 0, 0, 0});
  Op noBorder = testing::fillOp({20, 0, 10, 10}, {0, 255, 0, 255});
  noBorder.Border = {3, 3, 3, 3};
  noBorder.BorderColor = {0, 0, 255, 0};
  Op painted = testing::fillOp({30, 0, 10, 20}, {255, 255, 255, 255});
  painted.Paint = scene::PaintLinear;
  painted.Color2 = {0, 0, 0, 255};
  painted.Gradient = {30, 0, 40, 0};
  painted.BorderPaint = true;
  painted.Border = {2, 2, 2, 2};
  painted.BorderColor = {255, 0, 0, 255};
  s.Ops = {full, none, noBorder, painted};
  auto img = testing::draw(s);
  EXPECT_EQ(at(*img, 5, 5), (testing::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(*img, 15, 5), (testing::Pixel{0, 0, 0, 0}));
  EXPECT_EQ(at(*img, 20, 0), (testing::Pixel{0, 255, 0, 255}));
  // With BorderPaint the fill is plain Color and the border the gradient tinted red.
  EXPECT_EQ(at(*img, 35, 10), (testing::Pixel{255, 255, 255, 255}));
  testing::Pixel left = at(*img, 30, 10), right = at(*img, 39, 10);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ(left[0], 0);
  EXPECT_GT(left[2], 200);
  EXPECT_LT(right[2], 40);
}

}  // namespace
}  // namespace vexa::raster
