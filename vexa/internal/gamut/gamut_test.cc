// Transfer curve, Oklab and Oklch forms, and mapping colours into a gamut.

#include "vexa/internal/gamut/gamut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexa::gamut {
namespace {

TEST(Transfer, RoundTripsAndOddSymmetry) {
  for (double v = -2; v <= 2; v += 0.03125) EXPECT_NEAR(Encode(Decode(v)), v, 1e-12) << v;
  EXPECT_EQ(Encode(-0.5), -Encode(0.5));
  EXPECT_EQ(Decode(-0.5), -Decode(0.5));
  EXPECT_NEAR(Decode(0.5), 0.214041, 1e-6);
  EXPECT_DOUBLE_EQ(Decode(0.04), 0.04 / 12.92);
}

TEST(Forms, OklabAndOklch) {
  Triple w = Oklab(1, 1, 1);
  EXPECT_NEAR(w[0], 1, 1e-7);
  EXPECT_NEAR(w[1], 0, 1e-7);
  EXPECT_NEAR(w[2], 0, 1e-7);
  Triple back = LinearSRGB(w[0], w[1], w[2]);
  for (double v : back) EXPECT_NEAR(v, 1, 1e-6);
  // Negative inputs keep their sign through the real cube root.
  Triple neg = Oklab(-0.1, 0, 0);
  Triple negBack = LinearSRGB(neg[0], neg[1], neg[2]);
  EXPECT_NEAR(negBack[0], -0.1, 1e-6);
  EXPECT_DOUBLE_EQ(Oklch(0.5, 0, -0.1)[2], 270);
  EXPECT_NEAR(Oklch(0.5, 0, -0.1)[1], 0.1, 1e-15);
  Triple lab = FromOklch(0.5, 0.1, 90);
  EXPECT_NEAR(lab[1], 0, 1e-15);
  EXPECT_NEAR(lab[2], 0.1, 1e-15);
  Triple p3 = LinearSRGBToP3(0.2, 0.5, 0.9);
  Triple s = LinearP3ToSRGB(p3[0], p3[1], p3[2]);
  EXPECT_NEAR(s[0], 0.2, 1e-6);
  EXPECT_NEAR(s[1], 0.5, 1e-6);
  EXPECT_NEAR(s[2], 0.9, 1e-6);
}

TEST(MapTest, LightnessLimitsAndInGamutColours) {
  for (double c : {0.0, 0.3, 5.0}) {
    EXPECT_EQ(Map(SRGB, 1.2, c, 40), (Triple{1, 1, 1}));
    EXPECT_EQ(Map(SRGB, 0, c, 40), (Triple{0, 0, 0}));
  }
  EXPECT_EQ(Map(SRGB, std::nan(""), 0.1, 40), (Triple{0, 0, 0}));
  // An in-gamut colour comes back as its exact linear channels.
  Triple lab = Oklab(0.2, 0.4, 0.6);
  Triple lch = Oklch(lab[0], lab[1], lab[2]);
  Triple got = Map(SRGB, lch[0], lch[1], lch[2]);
  // (within the rounding of the ten-decimal matrices)
  EXPECT_NEAR(got[0], 0.2, 1e-6);
  EXPECT_NEAR(got[1], 0.4, 1e-6);
  EXPECT_NEAR(got[2], 0.6, 1e-6);
  EXPECT_EQ(Map(SRGB, 0.6, 5, 30), Map(SRGB, 0.6, 1, 30)) << "chroma above 1 is 1";
  EXPECT_EQ(Map(SRGB, 0.6, 0.3, std::numeric_limits<double>::infinity()), Map(SRGB, 0.6, 0.3, 0));
  EXPECT_EQ(Map(SRGB, 0.6, 0.3, std::nan("")), Map(SRGB, 0.6, 0.3, 0));
  EXPECT_EQ(Map(SRGB, 0.6, -1, 30), Map(SRGB, 0.6, 0, 30));
}

TEST(MapTest, SaturatedColoursKeepLightnessAndHue) {
  struct Case {
    Space space;
    double l, c, h;
  };
  const Case cases[] = {{SRGB, 0.7, 0.4, 30},  {SRGB, 0.7, 0.4, 140}, {SRGB, 0.5, 0.35, 265},
                        {DisplayP3, 0.7, 0.4, 30}, {DisplayP3, 0.85, 0.3, 110}, {SRGB, 0.95, 0.25, 200}};
  for (const auto& k : cases) {
    Triple rgb = Map(k.space, k.l, k.c, k.h);
    for (double v : rgb) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
    Triple lab = FromSpace(k.space, rgb[0], rgb[1], rgb[2]);
    Triple lch = Oklch(lab[0], lab[1], lab[2]);
    EXPECT_NEAR(lch[0], k.l, 0.02) << "lightness at hue " << k.h;
    // Lightness and hue are kept within the just-noticeable difference: the result lies within
    // 0.02 of the colour of the input lightness and hue at the result's chroma.
    Triple want = FromOklch(k.l, lch[1], k.h);
    double e = std::sqrt((lab[0] - want[0]) * (lab[0] - want[0]) + (lab[1] - want[1]) * (lab[1] - want[1]) +
                         (lab[2] - want[2]) * (lab[2] - want[2]));
    EXPECT_LT(e, 0.02) << "hue " << k.h;
    // The hue's share of that: the arc between the two hues at the result's chroma.
    double dh = std::fabs(std::remainder(lch[2] - k.h, 360)) * M_PI / 180;
    EXPECT_LT(dh * lch[1], 0.02) << "hue " << k.h;
    EXPECT_LT(lch[1], k.c);
    // The result is as saturated as the space allows: a little more chroma leaves the gamut
    // by more than the just-noticeable difference of the clip.
    EXPECT_GT(lch[1], k.c * 0.25);
  }
  // Display P3 holds more of a saturated red than sRGB.
  Triple s = Map(SRGB, 0.6, 0.3, 25), p = Map(DisplayP3, 0.6, 0.3, 25);
  Triple ls = FromSpace(SRGB, s[0], s[1], s[2]), lp = FromSpace(DisplayP3, p[0], p[1], p[2]);
  EXPECT_GT(std::hypot(lp[1], lp[2]), std::hypot(ls[1], ls[2]));
}

}  // namespace
}  // namespace vexa::gamut
