/*
 * Pins down Decode's result for valid, malformed and empty input in a table, then checks the other
 * functions with short strings. Bytes are written as hex escapes, so the expected sizes can be
 * counted from the literals.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace base::utf8 {
namespace {

TEST(Utf8, DecodeTable) {
  struct Case {
    std::string in;
    char32_t rune;
    size_t size;
    bool valid;
  };
  const Case cases[] = {
      {"a", 'a', 1, true},
      {"\xc3\xa9", 0xe9, 2, true},
      {"\xe2\x82\xac", 0x20ac, 3, true},
      {"\xf0\x9f\x98\x80", 0x1f600, 4, true},
      {"\xc0\xaf", kReplacement, 1, false},          // overlong
      {"\xe0\x80\xaf", kReplacement, 1, false},      // overlong
      {"\xed\xa0\x80", kReplacement, 1, false},      // surrogate
      {"\xf4\x90\x80\x80", kReplacement, 1, false},  // above U+10FFFF
      {"\xe2\x82", kReplacement, 1, false},          // truncated
      {"\x80", kReplacement, 1, false},
      {"", kReplacement, 0, false},
  };
  for (const auto& c : cases) {
    Decoded d = Decode(c.in);
    EXPECT_EQ(d.rune, c.rune);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.valid, c.valid);
  }
}

TEST(Utf8, Helpers) {
  EXPECT_EQ(RuneCount("h\xc3\xa9llo\xff"), 6u);
  EXPECT_TRUE(Valid("h\xc3\xa9llo"));
  EXPECT_FALSE(Valid("h\xc3"));
  // The cut-off pair E2 82 becomes two replacement characters, because Decode steps over invalid
  // input one byte at a time.
  EXPECT_EQ(Sanitize("a\xff" "b\xe2\x82"), "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd");
  // A limit of 3 falls inside the three-byte character, so all of it is dropped; 4 fits exactly.
  EXPECT_EQ(TruncateBytes("a\xe2\x82\xac", 3), "a");
  EXPECT_EQ(TruncateBytes("a\xe2\x82\xac", 4), "a\xe2\x82\xac");
  // One past kMaxRune.
  EXPECT_EQ(Encode(0x110000), "\xef\xbf\xbd");
  EXPECT_EQ(FromRunes(ToRunes("z\xc3\xa9\xf0\x9f\x98\x80")), "z\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(DecodeLast("a\xc3\xa9").rune, 0xe9u);
  EXPECT_FALSE(DecodeLast("a\xa9").valid);
}

}  // namespace
}  // namespace base::utf8
