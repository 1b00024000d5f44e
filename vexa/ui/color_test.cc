/*
 * Checks parsing, mixing, alpha and the extended range of colours against fixed expected values.
 * Parsing and mixing are driven by tables, with the row's input or fraction printed on failure;
 * the extended range is checked through single calls that sit on either side of a limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vexa/ui/color.h"

namespace vexa::ui {
namespace {

TEST(UIColor, HexTable) {
  struct Case {
    const char* in;
    bool ok;
    Color want;
  };
  const Case cases[] = {
      {"#fff", true, {255, 255, 255, 255}},
      {"fff", true, {255, 255, 255, 255}},
      {"  #fff \t", true, {255, 255, 255, 255}},
      {"#fff8", true, {255, 255, 255, 136}},
      {"#12AbEf", true, {0x12, 0xab, 0xef, 255}},
      {"00000080", true, {0, 0, 0, 128}},
      {"#102030ff", true, {0x10, 0x20, 0x30, 255}},
      {"", false, {}},
      {"#", false, {}},
      {"#12345", false, {}},
      {"#1234567", false, {}},
      {"#123456789", false, {}},
      {"#12g", false, {}},
      {"#12345g", false, {}},
      // Nine characters whose only bad one is the ninth: the length alone fails it.
      {"12345678z", false, {}},
      {"##fff", false, {}},
  };
  for (const Case& c : cases) {
    auto got = parseHex(c.in);
    EXPECT_EQ(got.has_value(), c.ok) << c.in;
    // A failed parse has no value to read, and the check above does not stop the test. Good rows
    // go through Hex too, so its short path (\"#12AbEf\") and its fallback (\"fff\") must agree
    // with parseHex.
    if (got && c.ok) {
      EXPECT_EQ(*got, c.want) << c.in;
      EXPECT_EQ(Hex(c.in), c.want) << c.in;
    }
  }
  auto bad = parseHex("  bag  ");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "ui: invalid color \"  bag  \"") << "quoted as passed in";
}

TEST(UIColorDeathTest, HexStopsOnBadConstants) {
  EXPECT_DEATH(Hex("#12"), "ui: invalid color \"#12\"");
  // Seven characters enter the short path of Hex, where the g fails; the message then comes from
  // parseHex.
  EXPECT_DEATH(Hex("#12345g"), "ui: invalid color \"#12345g\"");
}

TEST(UIColor, MixTable) {
  struct Case {
    Color a, b;
    float t;
    Color want;
  };
  const Color black{0, 0, 0, 0}, white{255, 255, 255, 255};
  const Case cases[] = {
      {black, white, 0, black},
      {black, white, 1, white},
      {black, white, 0.5f, {128, 128, 128, 128}},  // 127.5 + 0.5 truncated
      {black, white, -1, black},
      {black, white, 2, white},
      {{10, 20, 30, 40}, {20, 40, 60, 80}, 0.25f, {13, 25, 38, 50}},
  };
  // Halves round up in the last row: red 10 * 0.75 + 20 * 0.25 = 12.5 becomes 13, and blue 37.5
  // becomes 38.
  for (const Case& c : cases) EXPECT_EQ(c.a.Mix(c.b, c.t), c.want) << "t=" << c.t;
}

TEST(UIColor, AlphaAndOver) {
  const Color red{255, 0, 0, 255};
  EXPECT_EQ(red.Alpha(0.5f).A, 128);
  EXPECT_EQ(red.Alpha(-1).A, 0);
  EXPECT_EQ(red.Alpha(2).A, 255);
  EXPECT_EQ(red.Alpha(0.5f).R, 255);

  const Color base{0, 0, 255, 200};
  EXPECT_EQ((Color{255, 0, 0, 0}).Over(base), base) << "a transparent colour leaves the base";
  EXPECT_EQ(red.Over(base), (Color{255, 0, 0, 200})) << "opaque over keeps the base's alpha";
  EXPECT_EQ((Color{255, 0, 0, 128}).Over(Color{0, 0, 255, 255}), (Color{128, 0, 127, 255}));
}

TEST(UIColor, WideColours) {
  EXPECT_EQ(fromWide(0.5f, 0.25f, 1), (Color{128, 64, 255, 255}));
  EXPECT_FALSE(fromWide(1.001f, 0, 0).hasWide()) << "within 1/512 of the gamut it is plain";
  EXPECT_EQ(fromWide(1.001f, 0, 0), (Color{255, 0, 0, 255}));
  Color w = fromWide(1.01f, 0, 0);
  EXPECT_TRUE(w.hasWide());
  // 1.01 * 8192 = 8273.92, rounded to 8274.
  EXPECT_EQ(w.wide[0], 8274);
  EXPECT_EQ(w.R, 255) << "the fallback is mapped into sRGB";
  // 5 * 8192 = 40960 does not fit the 16-bit part and is held at its largest value.
  EXPECT_EQ(fromWide(5, 0, 0).wide[0], 32767);
  EXPECT_EQ(fromWide(std::numeric_limits<float>::quiet_NaN(), 0, 0), (Color{0, 0, 0, 255}));
  EXPECT_EQ(w.SRGB(), (Color{w.R, w.G, w.B, w.A}));

  // Mixing plain colours never yields an extended part; mixing with one keeps alpha mixed.
  Color plain = (Color{0, 0, 0, 255}).Mix(Color{255, 255, 255, 255}, 0.3f);
  EXPECT_FALSE(plain.hasWide());
  Color wideRed = w;
  // Alpha 0 shows that the colour channels are not weighted by alpha here: red still counts for
  // half, while alpha itself goes from 0 to 128.
  wideRed.A = 0;
  Color m = wideRed.Mix(Color{255, 0, 0, 255}, 0.5f);
  EXPECT_EQ(m.A, 128);
  EXPECT_TRUE(m.hasWide());
  // The plain red counts as 8192 units, so the middle is (8274 + 8192) / 2 = 8233.
  EXPECT_EQ(m.wide[0], static_cast<int16_t>(std::round((1.01f * 8192 / 8192 + 1) / 2 * 8192)));
}

}  // namespace
}  // namespace vexa::ui
