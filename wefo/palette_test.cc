#include "wefo/palette.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace kelvo::wefo {
namespace {

TEST(PaletteTest, OKLabOfKnownColours) {
  struct Case {
    RGBA c;
    double L, a, b;
  };
  // Reference values of the published OKLab transform.
  const Case cases[] = {
      {{255, 255, 255, 255}, 1.0, 0.0, 0.0},
      {{0, 0, 0, 255}, 0.0, 0.0, 0.0},
      {{255, 0, 0, 255}, 0.627955, 0.224863, 0.125846},
      {{0, 0, 255, 255}, 0.452014, -0.032457, -0.311528},
  };
  for (const auto& c : cases) {
    OKLab lab = toOKLab(c.c);
    EXPECT_NEAR(lab.L, c.L, 1e-4);
    EXPECT_NEAR(lab.a, c.a, 1e-4);
    EXPECT_NEAR(lab.b, c.b, 1e-4);
  }
}

TEST(PaletteTest, RoundTripAndEndpoints) {
  for (int v = 0; v < 256; v += 5) {
    RGBA c{static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), 255};
    EXPECT_EQ(fromOKLab(toOKLab(c)), c);
    for (double t : {0.0, 0.3, 0.77, 1.0}) EXPECT_EQ(mixRGB(c, c, t), c);
  }
  RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(mixRGB(red, blue, 0), red);
  EXPECT_EQ(mixRGB(red, blue, 1), blue);
  // Alpha of the inputs is ignored.
  EXPECT_EQ(mixRGB(RGBA{255, 0, 0, 0}, RGBA{0, 0, 255, 10}, 0).A, 255);
  // Halfway in OKLab between red and blue is a purple brighter than the sRGB average.
  RGBA mid = mixRGB(red, blue, 0.5);
  EXPECT_GT(mid.R, 128);
  EXPECT_GT(mid.B, 128);
  EXPECT_LT(mid.G, 100) << int(mid.R) << "," << int(mid.G) << "," << int(mid.B);
}

TEST(PaletteTest, TransferCurve) {
  EXPECT_DOUBLE_EQ(toLinear(0), 0.0);
  EXPECT_DOUBLE_EQ(toLinear(255), 1.0);
  EXPECT_NEAR(toLinear(10), 10 / 255.0 / 12.92, 1e-12);  // below the knee
  EXPECT_EQ(fromLinear(-0.5), 0);
  EXPECT_EQ(fromLinear(2.0), 255);
  EXPECT_EQ(fromLinear(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(fromLinear(std::numeric_limits<double>::infinity()), 255);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(fromLinear(toLinear(static_cast<uint8_t>(v))), v);
}

TEST(PaletteTest, DefaultRolesCoverExactlyTheRoleNames) {
  const auto& names = roleNames();
  ASSERT_EQ(names.size(), 34u);
  EXPECT_EQ(names.front(), "fg");
  EXPECT_EQ(names[25], "series6");
  EXPECT_EQ(names.back(), "heat5");
  std::set<std::string> want(names.begin(), names.end());
  EXPECT_EQ(want.size(), 34u);
  std::set<std::string> got;
  for (const auto& [k, v] : defaultRGB()) {
    got.insert(k);
    EXPECT_EQ(v.A, 255) << k;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(docRoles().size(), 26u);
  EXPECT_EQ(docRoles().back(), "series6");
  EXPECT_TRUE(externals().empty());
  EXPECT_EQ(defaultRGB().at("canvas"), (RGBA{0x20, 0x1f, 0x26, 255}));
  EXPECT_EQ(defaultRGB().at("edge"),
            mixRGB(RGBA{0x2d, 0x2c, 0x36, 255}, RGBA{0x85, 0x83, 0x92, 255}, 0.4));
  // A tint sits between its two colours in lightness.
  double lt = toOKLab(defaultRGB().at("accent-tint")).L;
  EXPECT_LT(lt, toOKLab(RGBA{0x6b, 0x50, 0xff, 255}).L);
  EXPECT_GT(lt, toOKLab(RGBA{0x2d, 0x2c, 0x36, 255}).L);
}

}  // namespace
}  // namespace kelvo::wefo
