#include "vexa/internal/diff/words.h"

#include <gtest/gtest.h>

#include "vexa/internal/diff/print_test.h"

namespace vexa::diff {
namespace {

using Ranges = std::vector<Range>;

Ranges split(std::string_view s, splitter f) {
  Ranges out;
  f(s, out);
  return out;
}

TEST(WordDiffTest, Tokens) {
  EXPECT_EQ(split("a_b  c\n\nd,e", wordTokens),
            (Ranges{{0, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}}));
  // Digits and letters of other scripts are words; an invalid byte is a token of its own.
  EXPECT_EQ(split("x1\xc3\xa9 \xff-", wordTokens), (Ranges{{0, 4}, {4, 5}, {5, 6}, {6, 7}}));
  // A letter with a combining accent, an emoji with a variation selector, a ZWJ sequence.
  EXPECT_EQ(split("e\xcc\x81x\xe2\x9d\xa4\xef\xb8\x8f", charTokens), (Ranges{{0, 3}, {3, 4}, {4, 10}}));
  EXPECT_EQ(split("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", charTokens), (Ranges{{0, 7}, {7, 11}}));
}

TEST(WordDiffTest, Changes) {
  struct Case {
    std::string a, b;
    Ranges wantA, wantB;
  };
  const Case cases[] = {
      {"the quick fox", "the slow fox", {{4, 9}}, {{4, 8}}},
      // Two changed words one space apart merge with the space between them.
      {"one two three four", "one 2 3 four", {{4, 13}}, {{4, 7}}},
      // Separated by a comma they stay apart.
      {"one two,three four", "one 2,3 four", {{4, 7}, {8, 13}}, {{4, 5}, {6, 7}}},
      // A change at the end of one line and one at the start of the next stay apart.
      {"x a\nb y", "x c\nd y", {{2, 3}, {4, 5}}, {{2, 3}, {4, 5}}},
      {"same", "same", {}, {}},
      {"", "", {}, {}},
  };
  for (const Case& c : cases) {
    tokenDiff d = tokens(c.a, c.b, wordTokens);
    EXPECT_EQ(d.a, c.wantA) << c.a << " | " << c.b;
    EXPECT_EQ(d.b, c.wantB) << c.a << " | " << c.b;
  }
  EXPECT_DOUBLE_EQ(tokens("same", "same", wordTokens).similarity, 1);
  EXPECT_DOUBLE_EQ(tokens("", "", wordTokens).similarity, 1);
  // 5 + 4 changed bytes of 13 + 12.
  EXPECT_DOUBLE_EQ(tokens("the quick fox", "the slow fox", wordTokens).similarity, 1 - 9.0 / 25);
  // With character tokens a letter and its accent change together.
  tokenDiff d = tokens("cafe\xcc\x81", "cafe", charTokens);
  EXPECT_EQ(d.a, (Ranges{{3, 6}}));
  EXPECT_EQ(d.b, (Ranges{{3, 4}}));
}

TEST(WordDiffTest, JoinAcrossBlanksOnly) {
  std::string text = "ab \t cd\nef";
  Ranges r = {{0, 2}};
  join(r, Range{5, 7}, text);
  EXPECT_EQ(r, (Ranges{{0, 7}}));
  join(r, Range{8, 10}, text);
  EXPECT_EQ(r, (Ranges{{0, 7}, {8, 10}}));
  join(r, Range{10, 10}, text);  // an empty gap joins
  EXPECT_EQ(r, (Ranges{{0, 7}, {8, 10}}));
}

}  // namespace
}  // namespace vexa::diff
