/*
 * Checks the text helpers against literal results, with most cases at the edges: blank input,
 * empty parts, a part limit, non-ASCII bytes and a missing prefix.
 */
#include "base/textutil.h"

#include <gtest/gtest.h>

namespace base::text {
namespace {

TEST(TextUtil, TrimAndFields) {
  EXPECT_EQ(TrimSpace(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(Fields("  1\t 2\n"), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_TRUE(Fields(" \n").empty());
}

TEST(TextUtil, Split) {
  EXPECT_EQ(Split("a\tb\tc", '\t'), (std::vector<std::string_view>{"a", "b", "c"}));
  // With n = 2 the search ends once one part is out, so the rest becomes the last part, tab
  // included.
  EXPECT_EQ(Split("a\tb\tc", '\t', 2), (std::vector<std::string_view>{"a", "b\tc"}));
  EXPECT_EQ(Split("", ','), (std::vector<std::string_view>{""}));
  EXPECT_EQ(Split("a,", ','), (std::vector<std::string_view>{"a", ""}));
}

TEST(TextUtil, Join) {
  EXPECT_EQ(Join(std::vector<std::string>{"a", "", "c"}, " · "), "a ·  · c");
  EXPECT_EQ(Join(std::vector<std::string_view>{"one"}, "\n"), "one");
  EXPECT_EQ(Join(std::vector<std::string>{}, ","), "");
}

TEST(TextUtil, LowerAndPrefix) {
  EXPECT_EQ(ToLowerASCII("Tar.GZ"), "tar.gz");
  // No byte of é lies in a to z, so it stays.
  EXPECT_EQ(ToUpperASCII("f5+é"), "F5+é");
  EXPECT_EQ(TrimPrefix("refs/heads/main", "refs/heads/"), "main");
  EXPECT_EQ(TrimPrefix("main", "refs/heads/"), "main");
}

}  // namespace
}  // namespace base::text
