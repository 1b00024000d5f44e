// Backdrop geometry, uniform packing, backdrop sampling, distances and effect identity.

#include "vexa/internal/scene/effect.h"

#include <gtest/gtest.h>

#include "vexa/internal/scene/testing.h"

#include <cmath>

#include "vexa/internal/scene/scene.h"

namespace vexa::scene {
namespace {

TEST(BackdropTest, DownSigmaRadiusAndArea) {
  struct Case {
    float blur;
    int down;
    float sigma;
    int radius;
  };
  // The blurs sit around the doubling threshold: 3.9 / 2 is 1.95 and keeps factor 1, while 4 / 2
  // is exactly 2 and moves to factor 2. A blur of 100 would go on doubling but stops at 8.
  const Case cases[] = {
      {0, 1, 0, 0},
      {3.9f, 1, std::sqrt(3.9f * 3.9f - 1.0f / 12), 12},
      {4, 2, std::sqrt(16 - 4.0f / 12) / 2, 6},
      {8, 4, std::sqrt(64 - 16.0f / 12) / 4, 6},
      {10, 4, std::sqrt(100 - 16.0f / 12) / 4, 8},
      {16, 8, std::sqrt(256 - 64.0f / 12) / 8, 6},
      {100, 8, std::sqrt(10000 - 64.0f / 12) / 8, 38},
  };
  for (const auto& c : cases) {
    Backdrop b = BackdropOf({500, 500, 10, 10}, c.blur, 1000, 1000);
    EXPECT_EQ(b.Down, c.down) << c.blur;
    EXPECT_NEAR(b.Sigma, c.sigma, 1e-5) << c.blur;
    EXPECT_EQ(b.Radius, c.radius) << c.blur;
    // For blur 8 the factor is 4 and the radius 6, so reach is 28 and the area runs from 472 to
    // 538. The 1000-pixel target is wide enough to cut none of the cases.
    int reach = c.down * (c.radius + 1);
    EXPECT_EQ(b.Area, (IntRect{{500 - reach, 500 - reach}, {510 + reach, 510 + reach}})) << c.blur;
  }
  // Sigma depends on the blur alone, so an empty target still yields it.
  EXPECT_NEAR(BackdropOf({}, 10, 0, 0).Sigma, 2.4832, 1e-4);
  // Cut to the target, and to the drawn part of a canvas scene.
  EXPECT_EQ(BackdropOf({0, 0, 10, 10}, 0, 5, 5).Area, (IntRect{{0, 0}, {5, 5}}));
  Scene s;
  s.Drawn = {8, 3};
  EXPECT_EQ(s.BackdropOf({0, 0, 10, 10}, 0, 100, 100).Area, (IntRect{{0, 0}, {8, 3}}));
  // An area of 5 by 7 at factor 2 rounds up to 3 by 4, and source x 12 becomes (12 - 10) / 2 = 1.
  Backdrop b{IntRect{{10, 20}, {15, 27}}, 2, 0, 0};
  EXPECT_EQ(b.Size(), (std::pair<int, int>{3, 4}));
  EXPECT_EQ(b.ImageSrc({12, 24, 4, 2}), (Rect{1, 2, 2, 1}));
}

TEST(BackdropTest, ImageAreaTurnsMirroredSourcesRound) {
  // The mirrored source spans 6.5 to 10.5, which widens to the pixels 6 to 11.
  EXPECT_EQ(ImageArea({10.5f, 2, -4, 3}, 100, 100), (IntRect{{6, 2}, {11, 5}}));
  EXPECT_EQ(ImageArea({-2, -2, 5, 5}, 2, 100), (IntRect{{0, 0}, {2, 3}}));
  EXPECT_EQ(BlurWeight(3, 0), 1);
  EXPECT_NEAR(BlurWeight(2, 2), std::exp(-0.5), 1e-7);
}

TEST(BackdropTest, SampleIsBilinearAndEdgeClamped) {
  BackdropImage b;
  b.Area = {{10, 10}, {14, 12}};
  b.Down = 2;
  b.W = 2, b.H = 1;
  b.Pix = {0, 0, 0, 1, 1, 0.5f, 0.25f, 1};
  auto left = b.Sample(-100, 11);
  EXPECT_EQ(left, (std::array<float, 3>{0, 0, 0}));
  auto right = b.Sample(100, 11);
  EXPECT_EQ(right, (std::array<float, 3>{1, 0.5f, 0.25f}));
  // Halfway between the two texel centres (frame x 11 and 13).
  auto mid = b.Sample(12, 11);
  EXPECT_FLOAT_EQ(mid[0], 0.5f);
  // Op-space x 0 now lands on target x 12, the midpoint sampled above.
  b.Transform = Matrix(1, 0, 0, 1, 12, 0);
  EXPECT_FLOAT_EQ(b.Sample(0, 11)[0], 0.5f) << "op space maps through the transform";
}

TEST(ShaderLayoutTest, PackLanes) {
  // The third word starts at byte 14 of 16, so only its low bytes 9 and 10 fit; the fourth has no
  // lane.
  ShaderLayout l{{0, 8, 14}, 16};
  // The filler shows that Pack clears old bytes, and the extra length that it returns just Size
  // bytes.
  std::vector<uint8_t> buf(40, 0xee);
  auto out = l.Pack(buf, std::vector<uint32_t>{0x04030201, 0x08070605, 0x0c0b0a09, 0xffffffff});
  ASSERT_EQ(out.size(), 16u);
  const uint8_t want[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 9, 10};
  for (int i = 0; i < 16; i++) EXPECT_EQ(out[i], want[i]) << i;
  // Byte 8 held 5 from the previous call and must be cleared.
  auto fewer = l.Pack(buf, std::vector<uint32_t>{7});
  EXPECT_EQ(fewer[0], 7);
  EXPECT_EQ(fewer[8], 0) << "lanes without a word stay zero";
}

TEST(DistanceTest, SDRoundRect) {
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 10, 10}, {0, 0, 0, 0}, 5, 5), -5);
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 10, 10}, {0, 0, 0, 0}, 12, 5), 2);
  // The quadrant's own radius: bottom-left 4 at the corner point is 4(√2 − 1) outside.
  EXPECT_NEAR(SDRoundRect({0, 0, 10, 10}, {0, 0, 0, 4}, 0, 10), 4 * (std::sqrt(2.0) - 1), 1e-5);
  // The bottom-right radius is 0, so the same kind of corner point now lies on the edge.
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 10, 10}, {0, 0, 0, 4}, 10, 10), 0);
}

TEST(EffectSameTest, ImagesParamsAndWords) {
  Effect e{.Name = "x"};
  std::vector<uint32_t> w1 = {1, 2, 3}, w2 = {9, 1, 2, 3};
  EffectOp a{.Effect = &e, .Uniforms = {0, 3}}, b{.Effect = &e, .Uniforms = {1, 4}};
  EXPECT_TRUE(a.Same(w1, b, w2)) << "ranges may shift while the words stay";
  // Changing the last component of the last vector shows that the whole array is compared.
  b.Params[4][3] = 1;
  EXPECT_FALSE(a.Same(w1, b, w2));
  b.Params = {};
  Image img(1, 1);
  a.Images[2] = &img, b.Images[2] = &img;
  EXPECT_FALSE(a.Same(w1, b, w2)) << "effects that read images are never the same";
  a.Images = {}, b.Images = {};
  // This range names 9, 1, 2: the same length as a's words but other values.
  b.Uniforms = {0, 3};
  EXPECT_FALSE(a.Same(w1, b, w2));
  b.Uniforms = {1, 4};
  b.Glyphs = {0, 2};
  EXPECT_FALSE(a.Same(w1, b, w2));
}

}  // namespace
}  // namespace vexa::scene
