#include "vexa/plugins/terminal/font.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexa::terminal {
namespace {

TEST(Font, KeysFillDefaultsAndClamp) {
  struct Case {
    Font f;
    fontKey want;
  };
  const Case cases[] = {
      {{}, {"monospace", 13, 400, "", 1, false, 2}},
      {{" \t", -1, 1000, {}, 0, true}, {"monospace", 13, 900, "", 1, true, 2}},
      // The family keeps its blanks when it has a name.
      {{" Menlo ", 15.5f, 50, {"+liga", " - calt ", "ss01", ""}, 1.2f, false},
       {" Menlo ", 15.5f, 100, "liga,calt=0,ss01", 1.2f, false, 2}},
      {{"Mono", 0, 0, {" ", "+", "-"}, -2, false}, {"Mono", 13, 400, "", 1, false, 2}},
      // Absurd figures are held where the cell geometry stays countable; NaN is no size.
      {{"Mono", 1e30f, 400, {}, 1e30f, false}, {"Mono", kMaxFontSize, 400, "", kMaxLineHeight, false, 2}},
      {{"Mono", std::numeric_limits<float>::infinity(), 400, {}, std::numeric_limits<float>::quiet_NaN(), false},
       {"Mono", kMaxFontSize, 400, "", 1, false, 2}},
      {{"Mono", std::numeric_limits<float>::quiet_NaN(), 400, {}, 1, false}, {"Mono", 13, 400, "", 1, false, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f.key(2), c.want) << c.f.Family;
}

TEST(Font, FeatureOrderMatters) {
  Font a, b;
  a.Features = {"liga", "calt"};
  b.Features = {"calt", "liga"};
  EXPECT_NE(a.key(1), b.key(1));
  EXPECT_NE(a.key(1), a.key(2));
}

}  // namespace
}  // namespace vexa::terminal
