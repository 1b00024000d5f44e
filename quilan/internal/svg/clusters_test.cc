/*
 * A single cluster with round numbers makes title places and crossing limits easy to work out by
 * hand, and the struck title is compared as full markup.
 */
#include "quilan/internal/svg/clusters.h"

#include <gtest/gtest.h>

namespace quilan::svg {
namespace {

// Spans x 0..200 with its top border at y 0, hence the key x[0] below.
layout::CNode cluster() {
  layout::CNode c;
  c.X = 100;
  c.Y = 50;
  c.W = 200;
  c.H = 100;
  c.IsGroup = true;
  return c;
}

TEST(ClustersTest, Crossings) {
  Crossings x;
  MarkCrossings(x, {10, 20.4, 0, 10, 49.6, 0, 30, 50.2, 1});
  EXPECT_EQ(x[20], std::vector<double>{10});
  EXPECT_EQ(x[50], (std::vector<double>{10, 30}));
  EXPECT_EQ(x.size(), 2u);
}

// With width 40 and pad 20 the places are 34, 100 and 166. For {30, 100} the gaps are -16, -20 and
// 46, so 166 wins; with 170 added the last falls to -16 and the left place stays.
TEST(ClustersTest, TitlePlaces) {
  layout::CNode c = cluster();
  struct Case {
    std::vector<double> at;
    double x;
  } cases[] = {
      {{}, 34},
      {{30}, 100},
      {{30, 100, 170}, 34},
      {{0, 200}, 34},  // on the borders: ignored
      {{30, 100}, 166},
  };
  for (const auto& k : cases) {
    Crossings x;
    for (double p : k.at) x[0].push_back(p);
    EXPECT_EQ(ClusterTitleX(c, 40, x, 20), k.x) << k.at.size();
  }
  EXPECT_EQ(ClusterTitleX(c, 0, {}, 20), 100);

  Crossings x;
  x[0] = {57.9};
  EXPECT_TRUE(TitleCrossed(c, 40, 34, x));
  // The limit is 40 / 2 + 4 = 24 from the centre, and exactly 24 no longer counts.
  x[0] = {58};
  EXPECT_FALSE(TitleCrossed(c, 40, 34, x));
  x[0] = {0, 200};
  EXPECT_FALSE(TitleCrossed(c, 400, 100, x));
  EXPECT_FALSE(TitleCrossed(c, 0, 100, x));
  EXPECT_FALSE(TitleCrossed(c, 40, 34, {}));
}

TEST(ClustersTest, StruckTitle) {
  text::Label l;
  l.Lines = {{text::Span{"T", 0, "", nullptr, 10}}};
  l.Widths = {10};
  l.Width = 10;
  l.Height = 20;
  l.Size = 16;
  l.LineHeight = 20;
  // Each entry's parent is the one before it. Index 2 has depth 3, giving 87.5%; index 9 stops at
  // depth 8, giving 99.61%.
  std::vector<int> parents = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  // The id arrives escaped, as the cluster writes it: it must match the cluster's data-id.
  std::string s = StruckTitle(l, 0, 0, " fill=\"var(--_m)\"", "c&quot;2", parents, 2, nullptr);
  EXPECT_EQ(s,
            "<g class=\"orvy-cluster-title\" data-id=\"c&quot;2\"><text fill=\"none\" stroke=\"color-mix(in srgb,"
            "var(--_a) 87.5%,var(--_bg))\" stroke-width=\"5\" stroke-linejoin=\"round\" x=\"0\" y=\"5.6\" "
            "text-anchor=\"middle\">T</text><text fill=\"var(--_m)\" x=\"0\" y=\"5.6\" text-anchor=\"middle\">T</text></g>");
  EXPECT_NE(StruckTitle(l, 0, 0, "", "c", parents, 9, nullptr).find("var(--_a) 99.61%"), std::string::npos);
  EXPECT_NE(StruckTitle(l, 0, 0, "", "c", parents, 0, nullptr).find("var(--_a) 50%"), std::string::npos);
}

}  // namespace
}  // namespace quilan::svg
