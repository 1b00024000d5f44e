/*
 * Checks the tables by sample entries and strokeOf against joins as a whole.
 */
#include "quilan/text/textart.h"

#include <gtest/gtest.h>

namespace quilan::textart {
namespace {

TEST(TextArtTest, Tables) {
  const auto& s = strokeOf();
  // Of 15 non-blank entries, two characters appear three times each: 15 - 4 = 11.
  EXPECT_EQ(s.size(), 11u);
  EXPECT_EQ(s.at(U'\u2500'), 10);
  EXPECT_EQ(s.at(U'\u2502'), 5);
  EXPECT_EQ(s.at(U'\u253C'), 15);
  EXPECT_EQ(s.at(U'\u2514'), 3);
  EXPECT_FALSE(s.contains(U' '));
  // Holds in this direction only: mask 1 gives U+2502, which reads back as 5.
  for (const auto& [c, mask] : s) EXPECT_EQ(joins[size_t(mask)], c);
  EXPECT_EQ(joins[0], U' ');
  EXPECT_EQ(erCardinality.at("zero_or_more"), "0..*");
  EXPECT_EQ(commitMarks.at("cherry-pick"), U'\u25C6');
  EXPECT_TRUE(pillShapes.contains("dbl-circ"));
  EXPECT_TRUE(dotShapes.contains("cross-circ"));
}

}  // namespace
}  // namespace quilan::textart
