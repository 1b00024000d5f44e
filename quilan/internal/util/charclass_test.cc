/*
 * Pins down the character tests, the tilde rewriting and the byte reader with tables of inputs and
 * expected results. The cases sit mostly on borders: the first and last code of a range, the code
 * just outside it, and offsets before, behind or inside a character.
 */
#include "quilan/internal/util/charclass.h"

#include <gtest/gtest.h>

namespace quilan::util {
namespace {

TEST(CharclassTest, Tests) {
  EXPECT_FALSE(IsSpace(-1));
  EXPECT_TRUE(IsSpace(0xA0));
  EXPECT_TRUE(IsSpace(0xFEFF));
  EXPECT_FALSE(IsSpace(0x200B));
  EXPECT_FALSE(IsWord('-'));
  EXPECT_TRUE(IsWord('_'));
  EXPECT_TRUE(IsDigit('7'));
  EXPECT_FALSE(IsDigit(-1));
  EXPECT_TRUE(IsLineEnd(0x2029));
  EXPECT_FALSE(IsLineEnd(0x85));
}

// The table must not follow newer Unicode data. 0x037F and 0x0528 were assigned after 6.3 and have
// to stay false, 0x1885 and 0x1886 were letters then and later became marks, and 0x19B0 went the
// other way.
TEST(CharclassTest, LettersOfUnicode63) {
  struct Case {
    int32_t code;
    bool letter;
  } cases[] = {
      {170, true},    {171, false},   {181, true},    {186, true},     {191, false},
      {192, true},    {214, true},    {215, false},   {216, true},     {246, true},
      {247, false},   {248, true},    {705, true},    {706, false},    {233, true},
      {65, false},    {0x08A0, true}, {0xA7AA, true}, {0x037F, false}, {0x0528, false},
      {0x052F, false}, {0xA7F7, false}, {0x1885, true}, {0x1886, true}, {0x19B0, false},
      {0x19C0, false}, {0x19C8, false}, {0x19C9, false}, {0x1CF2, false}, {0x1CF3, false},
      {65474, true},  {65479, true},  {65480, false}, {65482, true},   {65487, true},
      {65490, true},  {65495, true},  {65498, true},  {0xFFDC, true},  {0xFFDD, false},
      {0x10000, false}, {-5, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUnicodeLetter(c.code), c.letter) << std::hex << c.code;
}

// "~A, B, C~" stays as it is because a comma joins its neighbours only when both hold exactly one
// tilde, and the middle piece has none.
TEST(CharclassTest, GenericTypes) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"List~int~", "List<int>"},
      {"List~List~int~~", "List<List<int>>"},
      {"Map~K, V~", "Map<K, V>"},
      {"~A~B~", "~A<B>"},
      {"A~B~C~", "A<B~C>"},
      {"a~b", "a~b"},
      {"plain, text", "plain, text"},
      {"~A, B, C~", "~A, B, C~"},
      {"f(a~T~, b~U~)", "f(a<T>, b<U>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseGenericTypes(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quilan::util

namespace quilan::util {
namespace {

// The lexers' one reader of characters by byte offset.
TEST(CharclassTest, CodeAt) {
  // CodeAt and SizeAt are checked on the same rows because a lexer uses them together: a wrong
  // size would put the next read in the middle of a character, which the last row shows to be a
  // bad sequence.
  struct Case {
    std::string s;
    int q;
    int32_t code;
    int size;
  } cases[] = {
      {"a", 0, 'a', 1},
      {"a", 1, -1, 1},
      {"a", -1, -1, 1},
      {"\xC3\xA9", 0, 0xE9, 2},
      {"\xE2\x80\xA8", 0, 0x2028, 3},
      {"\xF0\x9F\x98\x80", 0, 0xD800, 4},  // above U+FFFF
      {"\xEF\xBF\xBD", 0, 0xFFFE, 3},      // U+FFFD itself
      {"\xFF", 0, 0xFFFE, 1},
      {"\xC3", 0, 0xFFFE, 1},                // cut short
      {"\xC0\xAF", 0, 0xFFFE, 1},            // overlong
      {"x\xC3\xA9", 2, 0xFFFE, 1},           // in the middle of a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeAt(c.s, c.q), c.code) << c.s << " " << c.q;
    EXPECT_EQ(SizeAt(c.s, c.q), c.size) << c.s << " " << c.q;
  }
}

}  // namespace
}  // namespace quilan::util
