/*
 * Checks the wording around the singular, with regular and irregular nouns.
 */
#include "internal/plural/plural.h"

#include <gtest/gtest.h>

namespace kelvo::plural {
namespace {

TEST(PluralTest, Count) {
  struct Case {
    int64_t n;
    const char* want;
  };
  // 11 ends in the digit 1 and -1 differs only in sign, yet both take the plural.
  const Case cases[] = {
      {1, "1 file"}, {0, "0 files"}, {2, "2 files"}, {-1, "-1 files"}, {11, "11 files"},
  };
  for (const auto& c : cases) EXPECT_EQ(Count(c.n, "file"), c.want);
}

TEST(PluralTest, CountAs) {
  EXPECT_EQ(CountAs(2, "child", "children"), "2 children");
  EXPECT_EQ(CountAs(1, "child", "children"), "1 child");
  EXPECT_EQ(CountAs(0, "child", "children"), "0 children");
}

}  // namespace
}  // namespace kelvo::plural
