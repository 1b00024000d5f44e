/*
 * Checks colour parsing and printing, palette comparison, and recognition of the not-found error
 * through wrapping.
 */
#include "tincta/palette.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace tincta {
namespace {

TEST(Palette, ParseHexAndHex) {
  EXPECT_EQ(ParseHex("#abc"), (RGBA{0xaa, 0xbb, 0xcc, 255}));
  EXPECT_EQ(ParseHex("#ABCDEF"), ParseHex("#abcdef"));
  // Covers a missing #, a wrong length, digits past f, empty text and a # with nothing after it.
  for (const char* bad : {"abcdef", "#abcd", "#ggg", "", "#"}) EXPECT_FALSE(ParseHex(bad)) << bad;
  EXPECT_EQ(Hex(std::nullopt), "");
  EXPECT_EQ(Hex(RGBA{255, 128, 0, 255}), "#ff8000");
}

TEST(Palette, Equal) {
  Palette a;
  a.ID = "x";
  a.Background = RGBA{1, 2, 3, 255};
  a.ANSI[3] = RGBA{9, 9, 9, 255};
  Palette b = a;
  EXPECT_TRUE(a.Equal(b));
  // A difference in alpha alone must count.
  b.ANSI[3]->A = 254;
  EXPECT_FALSE(a.Equal(b));
  b = a;
  b.Accent = RGBA{0, 0, 0, 0};  // present, even if all zero, differs from absent
  EXPECT_FALSE(a.Equal(b));
  b = a;
  b.Raw["accent"] = RGBA{1, 1, 1, 255};
  EXPECT_FALSE(a.Equal(b));
  a.Raw["accent"] = RGBA{1, 1, 1, 255};
  EXPECT_TRUE(a.Equal(b));
  b.Light = true;
  EXPECT_FALSE(a.Equal(b));
  EXPECT_TRUE(a.IsDark());
}

TEST(Palette, ErrNotFoundThroughWrapping) {
  base::Error wrapped = base::Errorf("outer: %w", base::Errorf("inner: %w", ErrNotFound()));
  EXPECT_TRUE(wrapped.Is(ErrNotFound()));
  // Is goes by the error object, not its text: a fresh error with the same message does not match.
  EXPECT_FALSE(base::Error("tincta: theme source not found").Is(ErrNotFound()));
}

}  // namespace
}  // namespace tincta
