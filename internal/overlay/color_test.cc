/*
 * Checks the colour maths against exact identities, fixed reference numbers and a slow search of
 * the whole palette, then the glyph fallbacks of the chrome. Inputs are mostly hex strings turned
 * into colours by one helper, and results are compared exactly unless 8-bit rounding needs a
 * tolerance. Depth, the ASCII switch and the published chrome are process-wide, so the tests that
 * change them put back depth 0, ASCII off and no chrome before they end. A test that left one of
 * them changed would alter the results of those after it.
 */
#include "internal/overlay/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/overlay/chrome.h"

namespace kelvo::overlay {
namespace {

// Dereferences the parse result unchecked, so the literal must be valid hex.
Color hex(const char* s) { return Color::FromRGBA(*ParseHex(s)); }

TEST(ColorMath, ContrastRatio) {
  // Luminance 1 against 0 gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio; equal colours
  // give 1, the lowest.
  EXPECT_DOUBLE_EQ(ContrastRatio(hex("#ffffff"), hex("#000000")), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(hex("#3a3943"), hex("#3a3943")), 1.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(hex("#123456"), hex("#fedcba")),
                   ContrastRatio(hex("#fedcba"), hex("#123456")));
  // The chrome ramp's published values.
  EXPECT_NEAR(ContrastRatio(hex("#3A3943"), hex("#201F26")), 1.4363, 1e-4);
  EXPECT_NEAR(ContrastRatio(hex("#FFFAF1"), hex("#3A3943")), 10.9394, 1e-4);
}

TEST(ColorMath, ParseHex) {
  struct Case {
    const char* in;
    bool ok;
    RGBA want;
  } cases[] = {
      {"abc", true, {0xaa, 0xbb, 0xcc, 255}},    {"#abc", true, {0xaa, 0xbb, 0xcc, 255}},
      {"#AbCdEf", true, {0xab, 0xcd, 0xef, 255}}, {"#abcd", false, {}},
      {"#ggg", false, {}},                        {"#", false, {}},
      {"", false, {}},                            {"##abc", false, {}},
  };
  for (const Case& c : cases) {
    auto got = ParseHex(c.in);
    EXPECT_EQ(got.has_value(), c.ok) << c.in;
    // The value is read only when a parse was both expected and made, so a wrong result fails the
    // check above instead of dereferencing an empty optional.
    if (got && c.ok) {
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(ColorMath, ContrastText) {
  EXPECT_EQ(ContrastText(hex("#000000")), kButter);
  EXPECT_EQ(ContrastText(hex("#ffffff")), kPepper);
  // A basic colour is judged by its xterm value: yellow is #CDCD00 there, not #808000.
  EXPECT_EQ(ContrastText(Color::Basic(3)), kPepper);
  // Close to the tipping point: #808000 has about 4.03:1 with kButter and 3.89:1 with kPepper,
  // while #CDCD00 clearly favours kPepper.
  EXPECT_EQ(ContrastText(hex("#808000")), kButter);
  EXPECT_EQ(ContrastText(Color::Basic(4)), ContrastText(hex("#0000EE")));
}

TEST(ColorMath, EncodeChannel) {
  EXPECT_EQ(encodeChannel(0), 0);
  EXPECT_EQ(encodeChannel(-1), 0);
  EXPECT_EQ(encodeChannel(1), 255);
  // Linear 0.5 encodes to 1.055 * 0.5^(1/2.4) - 0.055 = 0.735, and 0.735 * 255 rounds to 188.
  EXPECT_EQ(encodeChannel(0.5), 188);
  // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
  EXPECT_EQ(encodeChannel(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Reference values from the culori library (oklab and rgb converters).
TEST(ColorMath, OKLabMatchesReference) {
  struct Case {
    const char* hex;
    // The last number is the chroma, the length of (a, b): for #ff8000 the root of 0.11186² +
    // 0.14836² is 0.1858.
    double l, a, b, c;
  } cases[] = {
      {"#ff8000", 0.7318948472, 0.1118588437, 0.1483591148, 0.1858031965},
      {"#3a3943", 0.3495077561, 0.0059240562, -0.0162202080, 0.0172681669},
      {"#6b50ff", 0.5682698218, 0.0522437172, -0.2396483803, 0.2452768888},
      {"#00ffb2", 0.8841256055, -0.1837204546, 0.0582565116, 0.1927356391},
      {"#808080", 0.5998708056, 0, 0, 0},
  };
  for (const Case& c : cases) {
    lab v = toLab(hex(c.hex));
    EXPECT_NEAR(v.l, c.l, 1e-6) << c.hex;
    EXPECT_NEAR(v.a, c.a, 1e-6) << c.hex;
    EXPECT_NEAR(v.b, c.b, 1e-6) << c.hex;
    EXPECT_NEAR(okChroma(hex(c.hex)), c.c, 1e-6) << c.hex;
  }
  struct Back {
    lab in;
    RGBA want;
  } back[] = {
      {{0.6, 0.1, -0.05}, {0xa8, 0x66, 0x9c, 255}},
      {{0.8, -0.05, 0.1}, {0xb9, 0xc7, 0x71, 255}},
  };
  for (const Back& b : back) {
    RGBA got = b.in.rgba();
    // One step of slack per channel, as the inputs are rounded coordinates; alpha must be exactly
    // 255 because lab carries none.
    EXPECT_NEAR(got.r, b.want.r, 1);
    EXPECT_NEAR(got.g, b.want.g, 1);
    EXPECT_NEAR(got.b, b.want.b, 1);
    EXPECT_EQ(got.a, 255);
  }
  // Round trips through OKLab keep 8-bit colours.
  for (const char* h : {"#ff8000", "#123456", "#fedcba", "#00ffb2"}) {
    EXPECT_EQ(toLab(hex(h)).rgba(), *ParseHex(h)) << h;
  }
}

TEST(ColorMath, MixLab) {
  Color half = Color::RGB(10, 20, 30, 128);
  // The ends of the mix give back the input channels exactly, but the alpha of 128 is not kept: a
  // mix is opaque.
  EXPECT_EQ(mixLab(half, hex("#ffffff"), 0), (RGBA{10, 20, 30, 255}));
  EXPECT_EQ(mixLab(half, hex("#ffffff"), 1), (RGBA{255, 255, 255, 255}));
  // Halfway is L 0.5, whose cube is 0.125 of linear light; that encodes to about 99, or 0x63.
  RGBA mid = mixLab(hex("#000000"), hex("#ffffff"), 0.5);
  EXPECT_EQ(mid.r, mid.g);
  EXPECT_GT(mid.r, 0x50);
  EXPECT_LT(mid.r, 0x70);  // perceptual midpoint, darker than sRGB's #808080
}

TEST(ColorMath, LighterDarker) {
  // Black cannot go darker nor white lighter, so an unreachable ratio returns the end of the
  // scale.
  EXPECT_EQ(Darker(hex("#000000"), 3), hex("#000000"));
  EXPECT_EQ(Lighter(hex("#ffffff"), 3), hex("#ffffff"));
  Color bg = hex("#3a3943");
  for (double ratio : {1.5, 2.0, 4.5}) {
    // The slack covers rounding to 8 bits. The ratios are within reach: black on #a0a0c0, for
    // instance, gives about 8.3:1.
    EXPECT_NEAR(ContrastRatio(Lighter(bg, ratio), bg), ratio, 0.05) << ratio;
    EXPECT_NEAR(ContrastRatio(Darker(hex("#a0a0c0"), ratio), hex("#a0a0c0")), ratio, 0.05) << ratio;
  }
  // The hue is kept, so channels saturate one by one rather than reaching white.
  Color top = Lighter(bg, 100);
  EXPECT_EQ(top.rgb.b, 255);
  EXPECT_EQ(top.rgb.r, 255);
  EXPECT_LT(top.rgb.g, 255);  // the weakest channel of #3a3943
}

TEST(ColorMath, DegenerateRatiosCountAsOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A contrast ratio is never below 1, so these values, and NaN, ask for no change of luminance.
  for (double ratio : {0.0, -3.0, 0.5, nan}) {
    EXPECT_EQ(Darker(hex("#000000"), ratio), hex("#000000")) << ratio;
    EXPECT_EQ(Lighter(hex("#ffffff"), ratio), hex("#ffffff")) << ratio;
    EXPECT_NEAR(ContrastRatio(Darker(hex("#a0a0c0"), ratio), hex("#a0a0c0")), 1, 0.02) << ratio;
  }
  // A NaN target has no luminance to aim at and ends as black.
  EXPECT_EQ(atLuminance(hex("#a0a0c0"), nan), hex("#000000"));
}

TEST(ColorMath, Tone) {
  Color bg = hex("#3a3943");
  // The contrast text reaches 10.94:1 here, so 50 is out of reach and the text colour itself comes
  // back.
  EXPECT_EQ(Tone(bg, 50), ContrastText(bg));
  Color t = Tone(bg, 4.5);
  EXPECT_GE(ContrastRatio(t, bg), 4.5);
  EXPECT_LT(ContrastRatio(t, bg), 4.7);  // the closest mix that still reaches it
}

TEST(ColorMath, ReadableAt) {
  // The terminal decides how basic colours look, so their contrast is unknown. A basic colour on
  // itself would be invisible and becomes None; other pairs with a basic colour are kept as given,
  // and so is an absent colour.
  EXPECT_EQ(ReadableAt(Color::Basic(3), Color::Basic(3), 4.5), Color::None());
  EXPECT_EQ(ReadableAt(Color::Basic(3), Color::Basic(4), 4.5), Color::Basic(3));
  EXPECT_EQ(ReadableAt(hex("#101010"), Color::Basic(0), 4.5), hex("#101010"));
  EXPECT_EQ(ReadableAt(Color{}, hex("#ffffff"), 4.5), Color{});
  EXPECT_EQ(ReadableAt(hex("#ffffff"), hex("#000000"), 4.5), hex("#ffffff"));

  // The first of the 15 mixes that reaches the floor.
  Color c = hex("#505058"), bg = hex("#3a3943");
  Color got = ReadableAt(c, bg, 4.5);
  EXPECT_GE(ContrastRatio(got, bg), 4.5);
  Color text = ContrastText(bg);
  int first = 0;
  for (int i = 1; i <= 15 && !first; ++i) {
    if (ContrastRatio(Color::FromRGBA(mixLab(c, text, i / 16.0)), bg) >= 4.5) first = i;
  }
  ASSERT_GT(first, 0);
  EXPECT_EQ(got, Color::FromRGBA(mixLab(c, text, first / 16.0)));
  // Nothing reaches 20:1 on a mid grey: the contrast text comes back.
  EXPECT_EQ(ReadableAt(hex("#777777"), hex("#808080"), 20), ContrastText(hex("#808080")));
}

// The nearest palette entry by the same metric, found by trying every index.
Color bruteTo256(const Color& c) {
  lab v = toLab(c);
  double cc = std::hypot(v.a, v.b);
  int best = 16;
  double best_d = std::numeric_limits<double>::infinity();
  // Entries 0 to 15 are left out, since the terminal may redefine them; 16 to 231 are the 6x6x6
  // cube.
  for (int i = 16; i < 232; ++i) {
    int k = i - 16;
    // The three cube levels of k are equal on the grey diagonal, which the grey search below
    // covers in part. Index 59 gives k = 43, levels 1, 1, 1, and is skipped; 196 gives k = 180,
    // levels 5, 0, 0, and stays.
    if (k / 36 == (k / 6) % 6 && (k / 6) % 6 == k % 6) continue;
    RGBA p = XtermColor(uint8_t(i));
    lab e = toLab(Color::FromRGBA(p));
    double ec = std::hypot(e.a, e.b), dc = cc - ec;
    // The squared hue difference is what remains of the squared (a, b) distance once the chroma
    // difference is taken out. Rounding can push it just under zero, hence the max below, which
    // also gives hue four times the weight.
    double dh2 = (v.a - e.a) * (v.a - e.a) + (v.b - e.b) * (v.b - e.b) - dc * dc;
    double d = (v.l - e.l) * (v.l - e.l) + dc * dc + 4 * std::max(dh2, 0.0);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  double y = relativeLuminance(c);
  auto lum = [](int i) { return relativeLuminance(Color::FromRGBA(XtermColor(uint8_t(i)))); };
  int grey = 16;
  // Greys are matched by luminance alone: black at 16, the ramp from 232, then white at 231. The
  // strict comparisons let the earlier candidate win a tie.
  double gd = std::min(std::abs(lum(16) - y), 2.0);
  for (int i = 232; i < 256; ++i) {
    if (std::abs(lum(i) - y) < gd) {
      gd = std::abs(lum(i) - y);
      grey = i;
    }
  }
  if (std::abs(lum(231) - y) < gd) grey = 231;
  // Below chroma 0.035 a colour is treated as grey, as #3a3943 with 0.017 is. From there up to
  // 0.06 the grey wins only when it is nearer than the cube entry.
  if (cc < 0.035) return Color::Indexed(uint8_t(grey));
  if (cc < 0.06 && Distance(Color::Indexed(uint8_t(grey)), c) < Distance(Color::Indexed(uint8_t(best)), c)) {
    return Color::Indexed(uint8_t(grey));
  }
  return Color::Indexed(uint8_t(best));
}

TEST(ColorMath, To256MatchesBruteForce) {
  // Steps of 15 land on both 0 and 255, giving 18 levels per channel and 5832 colours.
  for (int r = 0; r < 256; r += 15) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 15) {
        Color c = Color::RGB(uint8_t(r), uint8_t(g), uint8_t(b));
        ASSERT_EQ(To256(c), bruteTo256(c)) << r << "," << g << "," << b;
      }
    }
  }
}

TEST(ColorMath, To256Edges) {
  // Colours that are not RGB pass through unchanged.
  EXPECT_EQ(To256(Color::Indexed(42)), Color::Indexed(42));
  EXPECT_EQ(To256(Color::Basic(5)), Color::Basic(5));
  EXPECT_EQ(To256(Color::None()), Color::None());
  EXPECT_EQ(To256(hex("#000000")), Color::Indexed(16));
  EXPECT_EQ(To256(hex("#ffffff")), Color::Indexed(231));
  // #767676 is itself on the grey ramp, at 8 + 10 * 11 = 118, so a ramp index is expected rather
  // than a cube entry.
  Color g = To256(hex("#767676"));
  ASSERT_TRUE(g.IsIndexed());
  EXPECT_GE(g.index, 232);
  EXPECT_EQ(To256(hex("#ff0000")), Color::Indexed(196));
}

TEST(ColorMath, ShownFollowsDepth) {
  EXPECT_EQ(Shown(hex("#ff0000")), hex("#ff0000"));
  SetDepth(1);
  EXPECT_EQ(Shown(hex("#ff0000")), Color::Indexed(196));
  EXPECT_EQ(Shown(Color::Basic(1)), Color::Basic(1));
  SetDepth(2);
  // A colour on itself is 1:1, yet at depth 2 the floor is not applied.
  EXPECT_EQ(ReadableAt(hex("#3a3943"), hex("#3a3943"), 4.5), hex("#3a3943"));
  // The checks above do not return on failure, so this reset is reached in any case.
  SetDepth(0);
}

TEST(OverlayChrome, FallbacksAndASCII) {
  PublishChrome(nullptr);
  EXPECT_EQ(Ellipsis(), "\u2026");
  EXPECT_EQ(SigilMark(), "\u203A");
  EXPECT_EQ(DashRuleGlyph(), "\u254C");
  SetASCII(true);
  EXPECT_EQ(Ellipsis(), "...");
  EXPECT_EQ(SigilMark(), ">");
  EXPECT_EQ(DashRuleGlyph(), "-");
  auto c = std::make_shared<Chrome>();
  c->Ellipsis = "~";
  c->Sigil = "\u276F";  // refused while ASCII is on
  PublishChrome(c);
  // An ASCII replacement is accepted while ASCII is on.
  EXPECT_EQ(Ellipsis(), "~");
  EXPECT_EQ(SigilMark(), ">");
  SetASCII(false);
  // The same published chrome now yields its sigil, so the refusal happens when the glyph is read,
  // not when the chrome is published.
  EXPECT_EQ(SigilMark(), "\u276F");
  // A glyph the chrome leaves unset still falls back.
  EXPECT_EQ(DashRuleGlyph(), "\u254C");
  PublishChrome(nullptr);
}

}  // namespace
}  // namespace kelvo::overlay
