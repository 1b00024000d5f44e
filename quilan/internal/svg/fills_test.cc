/*
 * Checks how SVG path text becomes tokens and sample points, which painted box lies under a route,
 * and the casing markup drawn behind edges. The steps build on each other: pathTokens feeds
 * samplePath, and FillUnder and OverFills take path text plus a list of boxes whose style strings
 * hold the fill. The casing tests compare whole strings, so a change in attribute order or number
 * format shows up here.
 */
#include "quilan/internal/svg/fills.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quilan/internal/svg/ink.h"

namespace quilan::svg {
namespace {

// Tokens are flat: a command's character code, the count of its numbers, then the numbers. A lone
// lowercase m yields nothing, and a lowercase l is skipped while its numbers join the command
// before it, giving M a count of 4. A second dot starts a new number, so 1.2.3 reads as 1.2 and
// 0.3.
TEST(FillsTest, Tokens) {
  EXPECT_EQ(pathTokens("M0,0L10,10"), (std::vector<double>{77, 2, 0, 0, 76, 2, 10, 10}));
  EXPECT_EQ(pathTokens("M1e2,-.5"), (std::vector<double>{77, 2, 100, -0.5}));
  EXPECT_EQ(pathTokens("m5,5"), std::vector<double>{});
  EXPECT_EQ(pathTokens("M1.2.3"), (std::vector<double>{77, 2, 1.2, 0.3}));
  EXPECT_EQ(pathTokens("M0,0l5,5"), (std::vector<double>{77, 4, 0, 0, 5, 5}));
}

// Samples are x,y pairs. A curve adds eight points after the start, so one C gives 2 + 16 = 18
// values, and the last pair is the exact end point.
TEST(FillsTest, Samples) {
  auto s = samplePath(pathTokens("M0,0C0,10 10,10 10,0"));
  ASSERT_EQ(s.size(), 18u);
  EXPECT_EQ(s[16], 10);
  EXPECT_EQ(s[17], 0);
  s = samplePath(pathTokens("M0,0L1,1M5,5L6,6"));
  ASSERT_EQ(s.size(), 10u);
  EXPECT_EQ(s[3], 1);
  // A second M puts a NaN pair between the subpaths, so no segment joins (1,1) to (5,5).
  EXPECT_TRUE(std::isnan(s[4]) && std::isnan(s[5]));
  EXPECT_EQ(s[6], 5);
  EXPECT_EQ(s[9], 6);

  // Radius 1 cannot span a chord of 10, so the arc is scaled up to radius 5 and both paths trace
  // the same half circle around (5,0).
  for (const char* d : {"M0,0A5,5 0 0 1 10,0", "M0,0A1,1 0 0 1 10,0"}) {
    s = samplePath(pathTokens(d));
    ASSERT_EQ(s.size(), 18u) << d;  // the start and eight points
    bool top = false;
    for (size_t i = 2; i < s.size(); i += 2) {
      EXPECT_NEAR(std::hypot(s[i] - 5, s[i + 1]), 5, 1e-9) << d;
      if (std::fabs(s[i] - 5) < 1e-9 && std::fabs(s[i + 1] + 5) < 1e-9) top = true;
    }
    EXPECT_TRUE(top) << d << " passes through (5, -5)";
  }
  s = samplePath(pathTokens("M0,0H5V7Q5,10 8,10Z"));
  // H and V add one point each, Q adds eight, and Z adds none.
  EXPECT_EQ(s.size(), 2u + 2 + 2 + 16);
}

TEST(FillsTest, FillUnder) {
  std::vector<Fill> fills = {{{0, 0, 100, 100}, " style=\"fill:#fff;\""}, {{20, 20, 60, 60}, " style=\"fill:#000;\""}};
  auto [f, touched] = FillUnder("M30,30L40,40", {}, fills);
  // Both boxes hold this line, and the smaller one wins.
  EXPECT_EQ(f, &fills[1]);
  EXPECT_TRUE(touched);
  std::tie(f, touched) = FillUnder("M30,30L80,80", {}, fills);
  // A route can touch fills without getting one of them as its ground, hence the separate flag.
  EXPECT_EQ(f, nullptr);
  EXPECT_TRUE(touched);
  // Along a border, or meeting it in one point: no entry.
  std::tie(f, touched) = FillUnder("M20,20L60,20", {}, {fills[1]});
  // The list here is a temporary, so from these calls only the flag is read, not the pointer.
  EXPECT_FALSE(touched);
  std::tie(f, touched) = FillUnder("M10,10L20,20", {}, {fills[1]});
  EXPECT_FALSE(touched);
  // A tip inside counts.
  std::tie(f, touched) = FillUnder("M10,10L20,20", {25, 25}, {fills[1]});
  EXPECT_TRUE(touched);
  EXPECT_EQ(FillUnder("M0,0L1,1", {}, {}).second, false);
  // Equal areas: the earlier fill stays.
  std::vector<Fill> twins = {{{0, 0, 50, 50}, "a"}, {{0, 0, 50, 50}, "b"}};
  EXPECT_EQ(FillUnder("M10,10L20,20", {}, twins).first, &twins[0]);

  auto [ink, ok] = OverFills("M30,30L40,40", {}, fills, "");
  EXPECT_EQ(ink, InkOnDark);
  EXPECT_TRUE(ok);
  std::tie(ink, ok) = OverFills("M30,30L40,40", {}, fills, " style=\"stroke:red;\"");
  // An edge with its own stroke gets no ink but still reports true; false is kept for a route off
  // the fills, as in the next case.
  EXPECT_EQ(ink, "");
  EXPECT_TRUE(ok);
  std::tie(ink, ok) = OverFills("M200,200L300,300", {}, fills, "");
  EXPECT_FALSE(ok);
}

TEST(FillsTest, Casings) {
  std::string markers = "<path class=\"orvy-marker\" d=\"M0,0\" fill=\"var(--_bg)\" stroke=\"var(--_bg)\"/>";
  EXPECT_EQ(Casing("M0,0L9,9", markers, " style=\"stroke:none;\"", false), "");
  EXPECT_EQ(Casing("M0,0L9,9", markers, " style=\"stroke: transparent ;\"", false), "");
  // The casing is 4 wider than the line: 3px gives 7. Width 1 in the next case gives 5, which is
  // already the width set on the outer casings group, so no inner group is written. Markers lose
  // their class on the way.
  EXPECT_EQ(Casing("M0,0L9,9", "", " style=\"stroke-width:3px;\"", false),
            "<g stroke-width=\"7\"><path d=\"M0,0L9,9\"/></g>");
  EXPECT_EQ(Casing("M0,0L9,9", markers, " style=\"stroke-width:1;\"", false),
            "<path d=\"M0,0L9,9\"/><path d=\"M0,0\" fill=\"var(--_bg)\" stroke=\"var(--_bg)\"/>");
  // A width in em cannot be added up here, so the sum is left to calc.
  EXPECT_EQ(Casing("M0", "", " style=\"stroke-width:1em;\"", false),
            "<g style=\"stroke-width:calc(1em + 4px);\"><path d=\"M0\"/></g>");
  EXPECT_EQ(Casing("M0", "", " style=\"stroke-width:3px\"", false), "<path d=\"M0\"/>");  // ends at the quote
  EXPECT_EQ(Casing("M0", "", "", true), "<g stroke-width=\"6.5\"><path d=\"M0\"/></g>");
  EXPECT_EQ(Casing("M0", "", " style=\"opacity:0.5;stroke-opacity:0.2;\"", false),
            "<g style=\"opacity:0.5;stroke-opacity:0.2;\"><path d=\"M0\"/></g>");

  EdgePath p = RoutePath({0, 0, 0, 0, 100, 0}, "linear", 0, 7, 0, 13);
  std::string c = EdgeCasing(p, "", "arrow_point", "", false);
  EXPECT_EQ(c, "<path d=\"M0,0L0,93\"/><path d=\"M0,100L-3.36,92L3.36,92Z\" fill=\"var(--_bg)\" stroke=\"var(--_bg)\"/>");
  EXPECT_EQ(CasingsSvg(""), "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(CasingsSvg(c).rfind("<g class=\"orvy-casings\" fill=\"none\" stroke=\"var(--_bg)\" stroke-width=\"5\" "
                                "stroke-linecap=\"round\" stroke-linejoin=\"round\" pointer-events=\"none\">",
                                0),
            0u);

  Fill gold{{0, 0, 10, 10}, " style=\"fill: #ffcc00 ;\""};
  EXPECT_EQ(HollowOn("<circle fill=\"var(--_bg)\"/><path fill=\"var(--_bg)\"/>", gold),
            "<circle fill=\"#ffcc00\"/><path fill=\"#ffcc00\"/>");
  EXPECT_EQ(HollowOn("<circle fill=\"var(--_bg)\"/>", Fill{{0, 0, 1, 1}, ""}), "<circle fill=\"var(--_bg)\"/>");
  Fill hostile{{0, 0, 1, 1}, " style=\"fill:a<b&c;\""};
  // The colour lands inside an attribute, so < and & must come out as entities.
  EXPECT_EQ(HollowOn("<circle fill=\"var(--_bg)\"/>", hostile), "<circle fill=\"a&lt;b&amp;c\"/>");
}

}  // namespace
}  // namespace quilan::svg
