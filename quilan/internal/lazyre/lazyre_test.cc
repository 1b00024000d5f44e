/*
 * Two namespace-scope patterns and one local static exercise registration, shared compilation,
 * searching, splitting and replacement. The expected values also pin the edge cases: groups that
 * took no part, empty input and limits on the number of results.
 */
#include "quilan/internal/lazyre/lazyre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quilan::lazyre {
namespace {

const Regexp kBreak("(?i)<br\\s*/?>");
const Regexp kGroups("(a)(x)?(?P<tail>b+)");

TEST(LazyreTest, RegistersAndCompilesOnce) {
  auto all = All();
  EXPECT_NE(std::find(all.begin(), all.end(), &kBreak), all.end());
  // Within one file, namespace-scope objects are constructed in the order written, so kBreak
  // registers before kGroups.
  EXPECT_LT(std::find(all.begin(), all.end(), &kBreak), std::find(all.begin(), all.end(), &kGroups));
  EXPECT_EQ(kBreak.String(), "(?i)<br\\s*/?>");

  // Two threads' first use get the one compiled expression.
  static const Regexp fresh("f+");
  const base::Regex* seen[2] = {};
  std::thread a([&] { seen[0] = &fresh.Re(); EXPECT_EQ(fresh.FindString("xff"), "ff"); });
  std::thread b([&] { seen[1] = &fresh.Re(); EXPECT_EQ(fresh.FindString("f"), "f"); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(&fresh.Re(), seen[0]);
}

TEST(LazyreTest, FindAndSplit) {
  auto parts = kBreak.Split("a<br>b<BR/>", -1);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "a");
  EXPECT_EQ(parts[1], "b");
  EXPECT_EQ(parts[2], "");
  auto one = kBreak.Split("", -1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], "");
  EXPECT_TRUE(kBreak.Split("a<br>b", 0).empty());
  // The second part is the last allowed, so it keeps the rest unsplit.
  EXPECT_EQ(kBreak.Split("a<br>b<br>c", 2).back(), "b<br>c");

  EXPECT_FALSE(kBreak.FindStringIndex("none"));
  EXPECT_EQ(kBreak.FindStringIndex("x<br>"), std::make_pair(1, 5));
  auto idx = kGroups.FindStringSubmatchIndex("zabb");
  ASSERT_TRUE(idx);
  // Pairs for the match 1..4, a at 1..2, the absent x as -1, -1, and tail at 2..4.
  EXPECT_EQ(*idx, (std::vector<int>{1, 4, 1, 2, -1, -1, 2, 4}));
  auto sub = kGroups.FindStringSubmatch("ab");
  ASSERT_TRUE(sub);
  EXPECT_EQ((*sub)[2], "");
  EXPECT_EQ(kGroups.FindAllString("ab ab ab", 2).size(), 2u);
  EXPECT_EQ(kGroups.FindAllStringSubmatchIndex("ab ab", -1).size(), 2u);
  EXPECT_TRUE(kGroups.FindAllString("zz", -1).empty());
}

TEST(LazyreTest, Replace) {
  // The name is read as far as it goes, so this asks for a group "1x", which does not exist and
  // yields nothing; braces end the name early.
  EXPECT_EQ(kGroups.ReplaceAllString("abb", "$1x"), "");
  EXPECT_EQ(kGroups.ReplaceAllString("abb", "${1}x"), "ax");
  EXPECT_EQ(kGroups.ReplaceAllString("abb", "[$tail$2$$]"), "[bb$]");
  EXPECT_EQ(kGroups.ReplaceAllLiteralString("abb-ab", "$1"), "$1-$1");
  EXPECT_EQ(kGroups.ReplaceAllStringFunc("ab-abb", [](std::string_view m) { return std::to_string(m.size()); }),
            "2-3");
  EXPECT_TRUE(kBreak.MatchString("x<br >"));
  EXPECT_FALSE(kBreak.Match("x<b>"));
}

}  // namespace
}  // namespace quilan::lazyre
