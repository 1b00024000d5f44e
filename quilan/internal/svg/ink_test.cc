/*
 * Pins the ink choice from colour text to the final fill attribute. The helper filled builds shape
 * attributes as the ink functions expect them, and tables of colours then run through Ink, Paints
 * and InkFill.
 */
#include "quilan/internal/svg/ink.h"

#include <gtest/gtest.h>

namespace quilan::svg {
namespace {

// Puts a fill attribute in front of the style, so a passing case also shows that the attribute's
// var(--_s) is not taken for the colour.
std::string filled(std::string_view colour, std::string_view more = "") {
  return " fill=\"var(--_s)\" style=\"fill:" + std::string(colour) + ";" + std::string(more) + "\"";
}

// Two neighbouring greys fall on either side of the threshold 0.208626, so a small drift in
// luminance or inkEven would flip one of them.
TEST(InkTest, Threshold) {
  EXPECT_NEAR(inkEven, 0.20862557336747306, 1e-15);
  EXPECT_NEAR(parseInkColor("#7e7e7e").lum, 0.208637, 1e-6);
  EXPECT_NEAR(parseInkColor("#7d7d7d").lum, 0.205079, 1e-6);
}

TEST(InkTest, Colours) {
  const std::string light(InkOnLight), dark(InkOnDark);
  struct Case {
    std::string shape;
    std::string ink;
  } cases[] = {
      {filled("#ffffff"), light},
      {filled("#000"), dark},
      {filled("navy"), dark},
      {filled("darkslategrey"), dark},
      {filled("LightGrey"), light},
      {filled("rgb(0 0 0 / 80%)"), dark},
      {filled("#7e7e7e"), light},
      {filled("#7d7d7d"), dark},
      {filled("#00000080"), dark},
      {filled("#0000007f"), ""},
      {filled("#000", "opacity:0.4;"), ""},
      {filled("#000", "fill-opacity:0.9;opacity:0.9;"), dark},
      {filled("hsl(120, 100%, 25%)"), dark},
      {filled("hsl(0.5turn 50% 50%)"), light},
      {filled("hsl(120, 100, 25%)"), ""},
      {filled("rgb(10%, 20, 30)"), ""},
      {filled("rgb(1 2 3 / 4 / 5)"), ""},
      {filled("rgba(255, 255, 255, 0.4)"), ""},
      {filled("rgb(255,255,255)"), light},
      {filled("var(--x)"), ""},
      {" fill=\"#000\"", ""},  // not a style: nothing to judge
  };
  // An empty ink means no verdict: a broken colour, a var, or a fill with less than half its
  // opacity.
  for (const auto& c : cases) EXPECT_EQ(Ink(c.shape, ""), c.ink) << c.shape;
  // hsl(120, 100%, 25%) is rgb(0, 127.5, 0).
  EXPECT_DOUBLE_EQ(parseInkColor("hsl(120, 100%, 25%)").lum, luminance(0, 0.5, 0));
  // Half a turn is 180 degrees, so both spellings must give the same luminance.
  EXPECT_DOUBLE_EQ(parseInkColor("hsl(0.5turn 50% 50%)").lum, parseInkColor("hsl(180deg 50% 50%)").lum);
  // The label's own colour wins.
  EXPECT_EQ(Ink(filled("#000"), " style=\"fill:red;\""), "");
}

TEST(InkTest, PaintsAndInkFill) {
  EXPECT_TRUE(Paints(filled("var(--x)")));
  EXPECT_TRUE(Paints(filled("#fff")));
  EXPECT_FALSE(Paints(filled("transparent")));
  // Keywords are trimmed and matched without regard to case.
  EXPECT_FALSE(Paints(filled(" NONE ")));
  EXPECT_FALSE(Paints(filled("#fff", "opacity:0;")));
  EXPECT_FALSE(Paints(filled("#ffffff00")));
  EXPECT_FALSE(Paints(" fill=\"#fff\""));

  ResolvedStyle dark = ResolveStyle({"fill:#000"});
  EXPECT_EQ(InkFill(dark, ""), " fill=\"" + std::string(InkOnDark) + "\"");
  ResolvedStyle own = ResolveStyle({"fill:#000", "color:red"});
  // The label's own colour makes Ink return nothing, so the fallback is written.
  EXPECT_EQ(InkFill(own, "var(--_m)"), " fill=\"var(--_m)\"");
  EXPECT_EQ(InkFill(NONE, ""), "");
}

}  // namespace
}  // namespace quilan::svg
