/*
 * Feeds tables of colour texts to parseColor and compares the components or the error message
 * exactly, then checks that parseBackground yields a light and a dark colour and that
 * backgroundColor picks between them. The ASSERT lines end a test before a result of the wrong
 * kind would be read.
 */
#include "vexa/color.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

// Short forms double each digit, so the 8 in "#0008" gives 0x88. Components are clamped and
// rounded: 300 becomes 255, -5 becomes 0, 1.5 becomes 2, and an alpha of 50% is 127.5, hence 128.
TEST(VexaColor, Parse) {
  struct Case {
    const char* text;
    platform::Color want;
  };
  const Case cases[] = {
      {"#FFF", {255, 255, 255, 255}},
      {"#0008", {0, 0, 0, 0x88}},
      {"#0a0b0c0d", {0x0a, 0x0b, 0x0c, 0x0d}},
      {"#102030", {0x10, 0x20, 0x30, 0xff}},
      {"rgb(255 0 0 / 50%)", {255, 0, 0, 128}},
      {"rgba(255,0,0,0.5)", {255, 0, 0, 128}},
      {"rgb(100%, 0%, 0%)", {255, 0, 0, 255}},
      {"rgb(300, -5, 0)", {255, 0, 0, 255}},
      {"RGB(1.5, 2.4, 3)", {2, 2, 3, 255}},
      {"  TRANSPARENT ", {0, 0, 0, 0}},
      {"rgb(+10, 0, 0 / +50%)", {10, 0, 0, 128}},
  };
  for (const auto& c : cases) {
    auto got = parseColor(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(VexaColor, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The message quotes the text trimmed and in lower case, so " #GGG" comes back as "#ggg".
  const Case cases[] = {
      {"#12345", "vexa: invalid color \"#12345\""},
      {" #GGG", "vexa: invalid color \"#ggg\""},
      {"rgb(1,2)", "vexa: invalid color \"rgb(1,2)\""},
      {"rgb 1,2,3", "vexa: invalid color \"rgb 1,2,3\""},
      {"red", "vexa: invalid color \"red\""},
      {"", "vexa: invalid color \"\""},
      // A field that is no number fails the whole text, with the whole text quoted.
      {" RGB(1, x, 3)", "vexa: invalid color \"rgb(1, x, 3)\""},
      {"rgba(1, 2, 3, 50%%)", "vexa: invalid color \"rgba(1, 2, 3, 50%%)\""},
      {"rgb(+-1, 2, 3)", "vexa: invalid color \"rgb(+-1, 2, 3)\""},
  };
  for (const auto& c : cases) {
    auto got = parseColor(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
  EXPECT_FALSE(parseColor("rgb(1, x, 3)"));
}

TEST(VexaColor, Backgrounds) {
  // The commas inside rgb() must not be taken for the one between the two colours, whichever side
  // they are on.
  auto p = parseBackground("light-dark(#fff, rgb(0,0,0))");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->light, (platform::Color{255, 255, 255, 255}));
  EXPECT_EQ(p->dark, (platform::Color{0, 0, 0, 255}));
  auto q = parseBackground("light-dark(rgb(1,2,3),#000)");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->light, (platform::Color{1, 2, 3, 255}));
  // Unlike parseColor, a failed pair is quoted with its capitals kept.
  auto bad = parseBackground("Light-Dark(#fff)");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: invalid color \"Light-Dark(#fff)\"");
  EXPECT_FALSE(parseBackground("light-dark(#fff, #000"));
  auto one = parseBackground("#123");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->light, one->dark);
  EXPECT_EQ(backgroundColor(*p, true), p->dark);
  EXPECT_EQ(backgroundColor(*p, false), p->light);
  EXPECT_EQ(backgroundColor(*one, true), one->light);
}

}  // namespace
}  // namespace vexa
