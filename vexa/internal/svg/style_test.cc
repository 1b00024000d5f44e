/*
 * Checks the value parsers of style.h, then the rules by which computeStyle combines declarations
 * with a parent style. The parsers are mostly driven by tables or runs of single expectations,
 * streaming the input into the failure message so that a broken row can be found. The style rules
 * go through styleWith, which builds an element holding just the given declarations and computes
 * its style against a parent, the initial style by default.
 */
#include "vexa/internal/svg/style.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexa::svg {
namespace {

// Channels are given as 0 to 255 but alpha is already 0 to 1, so an alpha byte has to be passed
// divided, as in 0x80 / 255.0.
rgba rgb(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

void expectColor(std::string_view in, bool ok, rgba want = {}) {
  auto [c, valid] = parseColor(in);
  // In a helper a failed ASSERT leaves only the helper, so the remaining rows of the calling test
  // still run.
  ASSERT_EQ(valid, ok) << in;
  if (!ok) return;
  EXPECT_NEAR(c.r, want.r, 1e-9) << in;
  EXPECT_NEAR(c.g, want.g, 1e-9) << in;
  EXPECT_NEAR(c.b, want.b, 1e-9) << in;
  EXPECT_NEAR(c.a, want.a, 1e-9) << in;
}

TEST(Colors, Table) {
  expectColor("#abc", true, rgb(0xAA, 0xBB, 0xCC));
  // Each digit of the short form is doubled, so the alpha digit d becomes DD, 221 of 255.
  expectColor("#abcd", true, rgb(0xAA, 0xBB, 0xCC, 0xDD / 255.0));
  expectColor("#AaBbCc80", true, rgb(0xAA, 0xBB, 0xCC, 0x80 / 255.0));
  expectColor("#12345", false);
  expectColor("#abcg", false);
  expectColor("#123456789", false);
  expectColor("RGB(255,0,0)", true, rgb(255, 0, 0));
  expectColor("Red", true, rgb(255, 0, 0));
  expectColor("rgb(100%, 0%, 0%)", true, rgb(255, 0, 0));
  // Channels out of range are clamped and not refused: 300 becomes 255 and -20 becomes 0.
  expectColor("rgb(300, -20, 0)", true, rgb(255, 0, 0));
  expectColor("rgb(255 0 0 / 50%)", true, rgb(255, 0, 0, 0.5));
  expectColor("rgba(255,0,0,0.5)", true, rgb(255, 0, 0, 0.5));
  expectColor("rgb(255 / 0 0 0)", false);
  expectColor("rgb (255,0,0)", false);
  expectColor("rgb(1,2)", false);
  expectColor("hsl(120, 100%, 50%)", true, rgb(0, 255, 0));
  expectColor("hsl(120, 100, 50)", false);
  // Half a turn, 200 grad and pi radians are all 180 degrees, which is cyan at full saturation and
  // half lightness.
  expectColor("hsl(0.5turn 100% 50%)", true, rgb(0, 255, 255));
  expectColor("hsl(200grad 100% 50%)", true, rgb(0, 255, 255));
  expectColor("hsl(3.14159265358979rad 100% 50%)", true, rgb(0, 255, 255));
  expectColor("transparent", true, {0, 0, 0, 0});
  expectColor("#fff icc-color(x, 0.1)", true, rgb(255, 255, 255));
  expectColor("rebeccapurple", true, rgb(0x66, 0x33, 0x99));
  expectColor("grey", true, rgb(128, 128, 128));
  expectColor("notacolor", false);
  expectColor("", false);
  // Hues wrap around the circle: -120 + 360 = 240, so both inputs have to give the same blue.
  auto [a, ok1] = parseColor("hsl(-120deg 100% 50%)");
  auto [b, ok2] = parseColor("hsl(240 100% 50%)");
  EXPECT_TRUE(ok1 && ok2);
  EXPECT_NEAR(a.b, b.b, 1e-12);
  EXPECT_NEAR(a.r, b.r, 1e-12);
  EXPECT_EQ(namedColorCount(), 148u);
}

TEST(Paints, Table) {
  struct Case {
    const char* in;
    bool ok;
    uint8_t kind;
    const char* id;
    uint8_t fallback;
  } cases[] = {
      {"none", true, paintNone, "", 0},
      {"currentColor", true, paintCurrent, "", 0},
      {"CURRENTCOLOR", true, paintCurrent, "", 0},
      {"url(#g) red", true, paintRef, "g", paintColor},
      {"url(#g)", true, paintRef, "g", paintNone},
      {"url('#g') none", true, paintRef, "g", paintNone},
      {"url(#g) currentcolor", true, paintRef, "g", paintCurrent},
      {"url(#g) url(#h)", false, 0, "", 0},
      {"url(#)", false, 0, "", 0},
      {"url(other.svg#g)", false, 0, "", 0},
      {"None", false, 0, "", 0},
      {"Inherit", false, 0, "", 0},
      {"#00f", true, paintColor, "", 0},
  };
  for (const Case& c : cases) {
    auto [p, ok] = parsePaint(c.in);
    // Here the ASSERT sits in the test body itself, so the first row with the wrong validity ends
    // the whole test.
    ASSERT_EQ(ok, c.ok) << c.in;
    if (!ok) continue;
    EXPECT_EQ(p.kind, c.kind) << c.in;
    // The C string converts to a shared string and the contents are compared, so "" also matches a
    // paint that holds no id at all.
    EXPECT_EQ(p.id, c.id) << c.in;
    EXPECT_EQ(p.fallback, c.fallback) << c.in;
  }
  // A reference keeps the colour of its fallback in the same color field that a plain colour uses.
  EXPECT_EQ(parsePaint("url(#g) red").first.color, rgb(255, 0, 0));
  EXPECT_EQ(urlID("  url( \"#a b\" ) "), "a b");
}

TEST(Lengths, Table) {
  struct Case {
    const char* in;
    bool ok;
    double v;
  } cases[] = {
      {"1in", true, 96},   {"2.54cm", true, 96}, {"25.4mm", true, 96}, {"101.6q", true, 96}, {"72pt", true, 96},
      {"6pc", true, 96},   {"1em", true, 16},    {"1rem", true, 16},   {"1ex", true, 8},     {"1e2px", true, 100},
      {"10 px", false, 0}, {"1epx", false, 0},   {"50%", true, 100},   {" 7 ", true, 7},     {"PX", false, 0},
      {"5PX", true, 5},    {"", false, 0},       {"1e", false, 0},
  };
  for (const Case& c : cases) {
    // The base of 200 matters only to the percentage row, where 50% gives 100. An e followed by
    // digits is an exponent (1e2px is 100), while in 1em it begins the unit.
    auto [v, ok] = parseLength(c.in, 200);
    EXPECT_EQ(ok, c.ok) << c.in;
    if (ok) {
      EXPECT_NEAR(v, c.v, 1e-9) << c.in;
    }
  }
  EXPECT_EQ(parseNumber(" 5 ").first, 5);
  EXPECT_FALSE(parseNumber("5x").second);
  EXPECT_EQ(parseOpacity("150%", 0.3), 1);
  EXPECT_EQ(parseOpacity("-2", 0.3), 0);
  // Text that does not parse returns the old value, whereas numbers out of range are clamped to 0
  // or 1.
  EXPECT_EQ(parseOpacity("x", 0.3), 0.3);
  EXPECT_EQ(parseOpacity("50%", 0.3), 0.5);
}

TEST(Dashes, Table) {
  // A list of odd length is repeated once to make it even. The single 10% of 50 below therefore
  // comes out as two entries of 5.
  EXPECT_EQ(parseDashes("5 3 2", 10), (std::vector<double>{5, 3, 2, 5, 3, 2}));
  EXPECT_EQ(parseDashes("5,3", 10), (std::vector<double>{5, 3}));
  EXPECT_EQ(parseDashes("10%", 50), (std::vector<double>{5, 5}));
  // One negative or unreadable entry discards the whole list, and a list of zeros also ends up
  // empty, just like none.
  EXPECT_TRUE(parseDashes("5 -1", 10).empty());
  EXPECT_TRUE(parseDashes("0 0", 10).empty());
  EXPECT_TRUE(parseDashes("none", 10).empty());
  EXPECT_TRUE(parseDashes("5 x", 10).empty());
}

TEST(AspectAndViewBox, Table) {
  // Min, Mid and Max map to 0, 0.5 and 1 on each axis, and a leading defer is skipped.
  EXPECT_EQ(parseAspect("defer xMinYMax slice"), (aspect{false, 0, 1, true}));
  EXPECT_EQ(parseAspect("xmidymid"), aspect{});
  EXPECT_EQ(parseAspect("none slice"), (aspect{true, 0.5, 0.5, false}));
  EXPECT_EQ(parseAspect("xMaxYMid meet"), (aspect{false, 1, 0.5, false}));
  // An unknown alignment gives the default rule, and the slice after it is dropped as well.
  EXPECT_EQ(parseAspect("bogus slice"), aspect{});
  EXPECT_EQ(parseAspect(""), aspect{});
  EXPECT_FALSE(parseViewBox("0 0 0 10").second);
  EXPECT_FALSE(parseViewBox("0 0 10").second);
  EXPECT_FALSE(parseViewBox("0 0 10 -1").second);
  auto [vb, ok] = parseViewBox("0,0 10 10 other text");
  EXPECT_TRUE(ok);
  EXPECT_EQ(vb, (box{0, 0, 10, 10}));
  // The scales are 200 / 100 = 2 and 200 / 50 = 4. Without slice the smaller one wins, the content
  // is 100 high, and half of the spare 100 becomes the y offset of 50.
  matrix m = viewBoxTransform({0, 0, 100, 50}, aspect{}, 200, 200);
  EXPECT_EQ(m, (matrix{2, 0, 0, 2, 0, 50}));
  EXPECT_EQ(viewBoxTransform({0, 0, 100, 50}, aspect{true, 0, 0, false}, 100, 100), (matrix{1, 0, 0, 2, 0, 0}));
  // With slice the larger scale, 4, wins, and the view box origin of 10 is moved to 0 by -10 * 4 =
  // -40.
  EXPECT_EQ(viewBoxTransform({10, 10, 100, 50}, aspect{false, 0, 0, true}, 200, 200), (matrix{4, 0, 0, 4, -40, -40}));
  EXPECT_EQ(viewBoxTransform({0, 0, 0, 50}, aspect{}, 200, 200), identity);
}

style styleWith(std::vector<decl> props, const style& parent = initialStyle(), double vw = 300, double vh = 400) {
  elem e;
  e.props = std::move(props);
  return computeStyle(e, parent, vw, vh);
}

TEST(ComputeStyle, Rules) {
  // The parent differs from the initial style in inherited and in non-inherited properties, so a
  // value taken over can be told from a reset one.
  style p = initialStyle();
  p.dashes = {1, 2};
  p.opacity = 0.5;
  p.clipPath = "c";
  p.fill = parsePaint("blue").first;

  style s = styleWith({{"fill", "Inherit"}}, p);
  EXPECT_EQ(s.fill, p.fill);  // an invalid colour is ignored
  EXPECT_EQ(s.opacity, 1);    // not inherited
  EXPECT_EQ(s.clipPath, "");
  EXPECT_EQ(s.dashes, p.dashes);

  EXPECT_EQ(styleWith({{"stroke-width", "-1"}}).strokeWidth, 1);
  // A percentage refers to sqrt((w * w + h * h) / 2) of the viewport, here about 353.55, so 10% is
  // about 35.36.
  EXPECT_NEAR(styleWith({{"stroke-width", "10%"}}).strokeWidth, 0.1 * std::sqrt((300.0 * 300 + 400 * 400) / 2), 1e-9);
  // Invalid dashes replace the parent's {1, 2} by an empty list, unlike an invalid fill, which
  // leaves the inherited paint in place.
  EXPECT_TRUE(styleWith({{"stroke-dasharray", "5 -1"}}, p).dashes.empty());
  EXPECT_TRUE(styleWith({{"stroke-dasharray", "0 0"}}, p).dashes.empty());
  EXPECT_EQ(styleWith({{"stroke-miterlimit", "0.5"}}).miterLimit, 4);
  EXPECT_EQ(styleWith({{"stroke-miterlimit", "1"}}).miterLimit, 1);
  EXPECT_EQ(styleWith({{"opacity", "150%"}}).opacity, 1);
  EXPECT_EQ(styleWith({{"opacity", "-2"}}).opacity, 0);
  EXPECT_EQ(styleWith({{"stroke-linejoin", "arcs"}, {"stroke-linecap", "square"}}).join, 0);
  EXPECT_EQ(styleWith({{"stroke-linejoin", "bevel"}, {"stroke-linecap", "square"}}).cap, 2);
  // What counts is that stroke comes before fill; markers may still come first.
  EXPECT_TRUE(styleWith({{"paint-order", "markers stroke fill"}}).strokeFirst);
  // Declarations are applied in order, so the later one decides.
  EXPECT_FALSE(styleWith({{"paint-order", "stroke"}, {"paint-order", "normal"}}).strokeFirst);
  EXPECT_FALSE(styleWith({{"display", "none"}}).display);
  EXPECT_TRUE(styleWith({{"display", "None"}}).display);
  EXPECT_FALSE(styleWith({{"visibility", "collapse"}}).visible);
  EXPECT_EQ(styleWith({{"clip-path", "url(#x)"}}).clipPath, "x");
  EXPECT_EQ(styleWith({{"clip-path", "none"}}).clipPath, "");
  EXPECT_TRUE(styleWith({{"mask-type", "alpha"}}).maskAlpha);
  EXPECT_TRUE(styleWith({{"fill-rule", "evenodd"}}).fillEvenOdd);
  EXPECT_FALSE(styleWith({{"fill-rule", "evenodd"}, {"fill-rule", "EVENODD"}, {"fill-rule", "nonzero"}}).fillEvenOdd);
  EXPECT_EQ(styleWith({{"stop-color", "CurrentColor"}}).stopColor.kind, paintCurrent);
  EXPECT_EQ(styleWith({{"stroke-dashoffset", "-3"}}).dashOffset, -3);

  style c = styleWith({{"color", "red"}});
  EXPECT_TRUE(c.colorSet);
  style c2 = styleWith({{"color", "currentColor"}}, c);
  // On the color property itself, currentColor means the parent's colour.
  EXPECT_TRUE(c2.colorSet);
  EXPECT_EQ(c2.color, c.color);
  style c3 = styleWith({{"color", "blue"}, {"color", "inherit"}}, c);
  EXPECT_EQ(c3.color, c.color);
  // inherit reaches the non-inherited properties too.
  EXPECT_EQ(styleWith({{"opacity", "inherit"}}, p).opacity, 0.5);
  EXPECT_EQ(styleWith({{"clip-path", "inherit"}}, p).clipPath, "c");
  EXPECT_EQ(propertyNames().size(), 22u);
}

}  // namespace
}  // namespace vexa::svg
