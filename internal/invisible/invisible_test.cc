/*
 * Pins both character classes and both text checks with tables of code points and UTF-8 strings,
 * many of them taken from the edge of a range or limit.
 */
#include "internal/invisible/invisible.h"

#include <gtest/gtest.h>

namespace kelvo::invisible {
namespace {

TEST(Invisible, RuneAndBlank) {
  struct Case {
    char32_t r;
    bool rune, blank;
  } cases[] = {
      {U'a', false, false},    {0xAD, true, false},     {0x200B, true, false},
      {0x200D, true, false},   {0x200F, true, false},   {0x2028, true, false},
      {0x2029, true, false},   {0x2065, true, false},   {0xFE0F, true, false},
      {0xE0001, true, true},   {0xE0100, true, true},   {0xFEFF, true, false},
      {0x34F, false, true},    {0x115F, false, true},   {0x2800, false, true},
      {0x3164, false, true},   {0xFFA0, false, true},   {0x1D173, true, true},
      {0x34E, false, false},   {0x300, false, false},   {0x1BCA0, true, true},
  };
  // The classes may overlap: U+E0001 is in both. U+034E is in neither, one below the first blank
  // character.
  for (const Case& c : cases) {
    EXPECT_EQ(Rune(c.r), c.rune) << std::hex << uint32_t(c.r);
    EXPECT_EQ(Blank(c.r), c.blank) << std::hex << uint32_t(c.r);
  }
}

TEST(Invisible, Printable) {
  // Some literals are split before "b", which would otherwise be read as one more hex digit of the
  // escape.
  struct Case {
    const char* text;
    bool printable, text_mode;
  } cases[] = {
      {"", true, true},
      {"plain words, 1 + 2 = 3 \xE2\x82\xAC", true, true},
      {"a\tb", false, true},
      {"a\nb", false, true},
      {"a\rb", false, false},
      {"\x7f", false, false},
      {"a\xC2\xA0" "b", false, false},   // no-break space
      {"a\xE3\x80\x80" "b", false, false},  // ideographic space
      {"\xEF\xB8\x8F", false, false},    // variation selector: a mark, but invisible
      {"\xE2\xA0\x80", false, false},    // braille blank
      {"\xCC\x81\xCC\x81\xCC\x81\xCC\x81", true, true},
      {"\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81", false, false},
      {"\xCC\x81\xCC\x81\xCC\x81\xCC\x81x\xCC\x81", true, true},
      {"\xC3", false, false},
      {"\xED\xA0\x80", false, false},    // an encoded surrogate
  };
  // Tab and line feed separate the two checks, while a carriage return fails both. Four U+0301
  // pass, five fail, and an "x" in between restarts the count.
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.text), c.printable) << c.text;
    EXPECT_EQ(PrintableText(c.text), c.text_mode) << c.text;
  }
}

}  // namespace
}  // namespace kelvo::invisible
