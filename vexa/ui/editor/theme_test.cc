/*
 * Pins down the theme code by comparing it with literal colours, with DefaultTheme itself and with
 * the culori library run under Node. The first three tests start from the stock dark or light UI
 * theme and cover the defaults, the filling of unset colours, then the severity and diff colours.
 * The last sends random colour pairs as JSON to a script and compares mixLab channel by channel,
 * so it depends on that outside run while the others do not.
 */
#include "vexa/ui/editor/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "vexa/ui/nodejs_test.h"

namespace vexa::editor {
namespace {

ui::Theme uiTheme(bool dark) {
  ui::Theme t = dark ? ui::DarkTheme() : ui::LightTheme();
  return t;
}

TEST(Theme, DefaultPalettes) {
  for (bool dark : {true, false}) {
    ui::Theme ut = uiTheme(dark);
    Theme t = DefaultTheme(ut);
    EXPECT_EQ(t.Background, ut.Background);
    EXPECT_EQ(t.LineNumber, ut.TextMuted.Alpha(0.75f));
    EXPECT_EQ(t.Cursor, ut.Accent);
    EXPECT_EQ(t.Error, ui::Hex(dark ? "#f85149" : "#d1242f"));
    EXPECT_EQ(t.ActiveLine, dark ? (ui::Color{255, 255, 255, 11}) : (ui::Color{0, 0, 0, 9}));
    EXPECT_EQ(t.Tokens[TokenKeyword].Color, ui::Hex(dark ? "#ff7b72" : "#cf222e"));
    EXPECT_EQ(t.Tokens[TokenText].Color, ui::Color{});
    EXPECT_TRUE(t.Tokens[TokenHeading].Bold);
    EXPECT_TRUE(t.Tokens[TokenEmphasis].Italic);
    EXPECT_EQ(t.TokenColor(TokenText), t.Text);
    EXPECT_EQ(t.TokenColor(TokenKind(40)), t.Text);
  }
}

TEST(Theme, ResolveFillsUnsetColours) {
  ui::Theme ut = uiTheme(true);
  Theme mine;
  mine.Background = ui::Hex("#123456");
  // Unset means all four components are zero, so this colour must survive resolve although its
  // alpha is 0. A check on alpha alone would replace it with the default.
  mine.Tokens[TokenType].Color = ui::Color{10, 20, 30, 0};  // set, yet drawn in Text
  mine.Tokens[TokenString].Bold = true;
  Theme r = mine.resolve(ut);
  Theme def = DefaultTheme(ut);
  EXPECT_EQ(r.Background, ui::Hex("#123456"));
  EXPECT_EQ(r.Text, def.Text);
  EXPECT_EQ(r.Modified, def.Modified);
  EXPECT_EQ(r.Tokens[TokenKeyword].Color, def.Tokens[TokenKeyword].Color);
  EXPECT_EQ(r.Tokens[TokenType].Color, (ui::Color{10, 20, 30, 0}));
  EXPECT_EQ(r.TokenColor(TokenType), r.Text);
  EXPECT_TRUE(r.Tokens[TokenString].Bold);
  EXPECT_FALSE(r.Tokens[TokenHeading].Bold);  // the caller's flags stay
  EXPECT_EQ(resolve(nullptr, ut).Tokens[TokenHeading].Bold, true);
  EXPECT_EQ(mine.Text, ui::Color{});  // the caller's theme is not changed
}

TEST(Theme, SeveritiesAndDiff) {
  Theme t = DefaultTheme(uiTheme(false));
  EXPECT_EQ(t.SeverityColor(SeverityWarning), t.Warning);
  EXPECT_EQ(t.SeverityColor(SeverityHint), t.Hint);
  EXPECT_EQ(t.SeverityColor(Severity(7)), t.Error);

  // With a background of all zeros the light diff is expected to blend over opaque white. The word
  // tint is not blended: it is the plain colour at 15% alpha.
  t.Background = ui::Color{0, 0, 0, 0};
  diffColors d = t.diff(false);
  ui::Color white{255, 255, 255, 255};
  EXPECT_EQ(d.addedLine, mixLab(white, t.Added, 0.12f));
  EXPECT_EQ(d.deletedGutter, mixLab(white, t.Deleted, 0.09f));
  EXPECT_EQ(d.addedWord, t.Added.Alpha(0.15f));
  EXPECT_EQ(d.modified, t.Modified);

  ui::Color a{200, 30, 90, 100}, b{10, 250, 40, 200};
  // Fractions 0 and 1 must give back the inputs exactly, despite the trip through Oklab. Alpha is
  // mixed linearly: halfway from 100 to 200 is 150.
  EXPECT_EQ(mixLab(a, b, 0), a);
  EXPECT_EQ(mixLab(a, b, 1), b);
  EXPECT_EQ(mixLab(a, b, 0.5f).A, 150);
}

TEST(Theme, MixLabAgreesWithCulori) {
  ui::testing::nodeReference ref;
  NEED_NODE_REFERENCE(ref, "culori", "4.0.2");
  std::mt19937 rng(3);
  std::vector<std::array<int, 6>> pairs;
  std::vector<float> ts;
  std::ostringstream in;
  in << '[';
  for (int i = 0; i < 300; ++i) {
    std::array<int, 6> p;
    for (int& v : p) v = static_cast<int>(rng() % 256);
    float t = static_cast<float>(rng() % 1001) / 1000;
    pairs.push_back(p);
    ts.push_back(t);
    in << (i ? "," : "") << '[' << p[0] << ',' << p[1] << ',' << p[2] << ',' << p[3] << ',' << p[4] << ',' << p[5]
       << ',' << t << ']';
  }
  in << ']';
  std::string out = ref.run("culori_mix.mjs", in.str());
  std::vector<int> nums;
  // Blanking the JSON punctuation lets the stream read plain integers: [[1,2,3],[4,5,6]] yields 1
  // to 6. Anything else stops the reading early and shows up in the count check below, where 300
  // pairs need 900 numbers.
  for (char& c : out) {
    if (c == '[' || c == ']' || c == ',') c = ' ';
  }
  std::istringstream s(out);
  for (int v; s >> v;) nums.push_back(v);
  ASSERT_EQ(nums.size(), pairs.size() * 3);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& p = pairs[i];
    ui::Color got = mixLab(ui::Color{uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), 255},
                           ui::Color{uint8_t(p[3]), uint8_t(p[4]), uint8_t(p[5]), 255}, ts[i]);
    EXPECT_LE(std::abs(got.R - nums[i * 3]), 1) << i;
    EXPECT_LE(std::abs(got.G - nums[i * 3 + 1]), 1) << i;
    EXPECT_LE(std::abs(got.B - nums[i * 3 + 2]), 1) << i;
  }
}

}  // namespace
}  // namespace vexa::editor
