/*
 * Checks colour parsing, gradient spectra, lookups by fraction and cell, brightness, the
 * brightness memo, ColorPair equality and the easing curves. Most expectations are literal values,
 * so a change in rounding shows up as a different digit; the memo is instead compared with a
 * direct call to AdjustColorBrightness. The tests share no state and can run in any order.
 */
#include "lumorance/color.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/easing.h"

namespace lumorance {
namespace {

std::vector<std::string> hexes(const Gradient& g) {
  std::vector<std::string> out;
  for (Color c : g.Spectrum) out.push_back(c.Hex());
  return out;
}

TEST(ColorTest, ParseAndHex) {
  auto c = ParseColor(" #00D5ff ");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c, (Color{0, 213, 255}));
  EXPECT_EQ(c->Hex(), "00d5ff");
  // The first text is one digit short and fails on length; the second has six characters and fails
  // on its 'x'.
  for (const char* bad : {"00d5f", "0x00d5"}) {
    auto e = ParseColor(bad);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().Message(), std::string("colour must be six hex digits, got \"") + bad + "\"");
  }
}

// The cases cover rising and falling channels, a loop that returns to its first stop, and a single
// stop, where only the first count, 3, sets the length.
TEST(ColorTest, Spectra) {
  Color black{0, 0, 0}, white{255, 255, 255};
  struct Case {
    std::vector<Color> stops;
    std::vector<int> steps;
    bool loop;
    std::vector<std::string> want;
  } cases[] = {
      {{black, white}, {4}, false, {"000000", "3f3f3f", "7e7e7e", "bdbdbd", "ffffff"}},
      {{white, black}, {4}, false, {"ffffff", "bfbfbf", "7f7f7f", "3f3f3f", "000000"}},
      {{{255, 0, 0}, {0, 0, 255}}, {2}, true, {"ff0000", "7f007f", "0000ff", "7f007f", "ff0000"}},
      {{{1, 2, 3}}, {3, 9}, false, {"010203", "010203", "010203"}},
  };
  for (const auto& c : cases) {
    auto g = NewGradient(c.stops, c.steps, c.loop);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(hexes(*g), c.want);
  }
  // Green falls by 96 over 12 steps, exactly 8 each, so flooring loses nothing: entry 11 is 213 -
  // 88 = 125, or 7d, and the end stop lies one equal step further.
  auto g = NewGradient({{0, 0xd5, 0}, {0, 0x75, 0}}, {12}, false);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->Spectrum.size(), 13u);
  for (int i = 0; i < 12; i++) EXPECT_EQ(g->Spectrum[size_t(i)].G, 0xd5 - 8 * i);
  EXPECT_EQ(g->Spectrum[11].Hex(), "007d00");
  EXPECT_EQ(g->Spectrum[12].Hex(), "007500");
  // The single count serves both pairs: six entries for the first, five for the second, which does
  // not repeat the shared white.
  EXPECT_EQ(NewGradient({black, white, black}, {5}, false)->Spectrum.size(), 11u);
  // The surplus 9 is ignored, leaving five blended entries and the end stop.
  EXPECT_EQ(NewGradient({black, white}, {5, 9}, false)->Spectrum.size(), 6u);

  EXPECT_EQ(NewGradient({}, {1}, false).error().Message(), "a gradient needs at least one stop");
  EXPECT_EQ(NewGradient({black}, {}, false).error().Message(), "a gradient needs at least one step count");
  // The 0 is refused although the only pair would use the 2.
  EXPECT_EQ(NewGradient({black, white}, {2, 0}, false).error().Message(),
            "gradient steps must be at least 1, got 0");
}

TEST(ColorTest, FractionMappingAndBrightness) {
  // Each red value equals its entry's position counted from 1, so the expected numbers below name
  // the entry picked.
  Gradient g{{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}};
  struct {
    double f;
    int want;
  } cases[] = {{0, 1}, {0.25, 1}, {0.26, 2}, {0.5, 2}, {1, 4}, {7, 4}};
  for (auto c : cases) EXPECT_EQ(g.ColorAtFraction(c.f).R, c.want) << c.f;
  EXPECT_EQ(Gradient{}.ColorAtFraction(0.5), (Color{}));

  // Four rows meet four entries: row 3 has the fraction 3/4 and lands on the third entry, whatever
  // the column.
  auto m = g.BuildCoordinateColorMapping(1, 4, 1, 3, Vertical);
  ASSERT_TRUE(m.has_value());
  for (int col = 1; col <= 3; col++) {
    for (int row = 1; row <= 4; row++) EXPECT_EQ(m->At({col, row}, {}).R, row);
  }
  EXPECT_EQ(g.BuildCoordinateColorMapping(0, 4, 1, 3, Vertical).error().Message(),
            "gradient rectangle bounds must be at least 1");
  EXPECT_EQ(g.BuildCoordinateColorMapping(5, 4, 1, 3, Vertical).error().Message(),
            "gradient rectangle minimums must not exceed its maximums");

  EXPECT_EQ(AdjustColorBrightness(MustParseColor("c86432"), 0.5).Hex(), "643219");
  // Doubling this grey's lightness gives 256/255, which is clamped to 1 and so to white.
  EXPECT_EQ(AdjustColorBrightness(MustParseColor("808080"), 2.0).Hex(), "ffffff");
  EXPECT_EQ(AdjustColorBrightness(MustParseColor("000000"), 1.7).Hex(), "000000");
  // Zero times infinity is not a number and passes through std::clamp unchanged; the separate test
  // for it yields black.
  EXPECT_EQ(AdjustColorBrightness(MustParseColor("000000"), INFINITY).Hex(), "000000");
  // Half of 213 is 106.5, which rounds to the even 106, or 6a.
  EXPECT_EQ(AdjustColorBrightness(MustParseColor("00d500"), 0.5).Hex(), "006a00");
}

TEST(ColorTest, BrightnessMemoAgreesWithTheWorkedOutColour) {
  // More pairs than the memo has slots, asked twice: slots are taken over and found again.
  BrightnessMemo memo;
  // 90 colours at 61 brightnesses make 5490 pairs for 4096 slots, so some pairs must share one.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 90; i++) {
      // The casts wrap modulo 256; as 37 is odd, the 90 red values stay distinct.
      const Color c{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 3)};
      for (int k = 0; k <= 60; k++) {
        const double b = 0.2 + k * 0.8 / 60;
        ASSERT_EQ(memo(c, b), AdjustColorBrightness(c, b)) << c.Hex() << " at " << b;
      }
    }
  }
  // The same brightness for another colour, and the same colour at another brightness.
  EXPECT_EQ(memo({0, 0, 0}, 0.5), (Color{0, 0, 0}));
  EXPECT_EQ(memo({200, 100, 50}, 0.5), AdjustColorBrightness({200, 100, 50}, 0.5));
  EXPECT_EQ(memo({200, 100, 50}, 1.0), (Color{200, 100, 50}));
}

TEST(ColorTest, PairsDifferingInAnyPartAreUnequal) {
  // Both flags are set here so that clearing either one is a change. Each copy below differs in
  // one member, including the flags, which count in the comparison just as the channels do.
  const ColorPair base{{1, 2, 3}, true, {4, 5, 6}, true};
  ColorPair fg = base, hasFg = base, bg = base, hasBg = base;
  fg.Fg.B = 9;
  hasFg.HasFg = false;
  bg.Bg.R = 0;
  hasBg.HasBg = false;
  EXPECT_EQ(base, (ColorPair{{1, 2, 3}, true, {4, 5, 6}, true}));
  for (const ColorPair& other : {fg, hasFg, bg, hasBg}) EXPECT_NE(base, other);
}

TEST(EasingTest, Curves) {
  // Whatever a curve does in between, it has to start at 0 and end at 1.
  for (int e = 0; e <= 30; e++) {
    EXPECT_NEAR(Ease(Easing(e), 0), 0, 1e-12) << e;
    EXPECT_NEAR(Ease(Easing(e), 1), 1, 1e-12) << e;
  }
  // Back curves leave the range 0 to 1 on purpose. The values 31 and -1 lie outside the curves
  // looped over above and return the progress unchanged.
  struct {
    Easing e;
    double p, want;
  } cases[] = {
      {InBack, 0.5, -0.0876975}, {OutBack, 0.5, 1.0876975}, {OutBounce, 0.5, 0.765625},
      {InBounce, 0.5, 0.234375}, {InExpo, 0, 0},            {InOutQuad, 0.25, 0.125},
      {InOutQuad, 0.75, 0.875},  {Easing(31), 0.3, 0.3},    {Easing(-1), 0.3, 0.3},
  };
  for (auto c : cases) EXPECT_NEAR(Ease(c.e, c.p), c.want, 1e-7) << int(c.e) << " at " << c.p;
  EXPECT_EQ(Ease(InExpo, 0), 0.0);  // exactly, not 2^-10
}

}  // namespace
}  // namespace lumorance
