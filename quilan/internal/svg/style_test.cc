/*
 * Pins the exact attribute strings and flags that come out of declarations, class lists and series
 * indexes. Most checks compare whole strings, so a change in property order, spacing or escaping
 * shows up here.
 */
#include "quilan/internal/svg/style.h"

#include <gtest/gtest.h>

namespace quilan::svg {
namespace {

TEST(StyleTest, Declarations) {
  ResolvedStyle r = ResolveStyle({"fill:#f9f", "stroke:#333", "stroke-width:4px", "color:red", "font-weight:700 !important"});
  EXPECT_EQ(r.Shape, " style=\"fill:#f9f;stroke:#333;stroke-width:4px;\"");
  EXPECT_EQ(r.Line, " style=\"stroke:#333;stroke-width:4px;\"");
  EXPECT_EQ(r.Text, " style=\"fill:red;font-weight:700;\"");
  EXPECT_EQ(r.Stroke, "#333");
  EXPECT_TRUE(r.HasStroke);
  EXPECT_TRUE(r.Bold);

  // The trailing members default to no emphasis and size 0, so a row names them only where the
  // declaration sets them.
  struct Case {
    std::vector<std::string> decls;
    std::string shape, text;
    bool bold = false, italic = false;
    double size = 0;
  } cases[] = {
      {{"fill:url(#x)"}, "", ""},
      {{"fill: red; x"}, "", ""},
      {{"FILL : Red"}, " style=\"fill:Red;\"", ""},
      {{":red", "fill", "fill:", "fill:a\fb"}, "", ""},
      {{"fill:expression (1)", "stroke:javascript:x", "stroke:a<b", "fill:@import x", "fill:image-set(x)", "fill:/*x"}, "", ""},
      {{"font-size:14px"}, "", " style=\"font-size:14px;\"", false, false, 14},
      {{"font-size:1em"}, "", " style=\"font-size:1em;\"", false, false, 0},
      {{"font-size:250px"}, "", " style=\"font-size:250px;\"", false, false, 0},
      {{"font-weight:bold"}, "", " style=\"font-weight:bold;\"", true},
      {{"font-weight:650"}, "", " style=\"font-weight:650;\"", true},
      {{"font-weight:normal"}, "", " style=\"font-weight:normal;\""},
      {{"font-style:Italic"}, "", " style=\"font-style:Italic;\""},
      {{"font-style:italic"}, "", " style=\"font-style:italic;\"", false, true},
      {{"opacity:0.5"}, " style=\"opacity:0.5;\"", " style=\"opacity:0.5;\""},
      {{"fill:red", "stroke:blue", "fill:green"}, " style=\"fill:green;stroke:blue;\"", ""},
      {{"fill:a&b"}, " style=\"fill:a&amp;b;\"", ""},
  };
  // The messages read decls[0], so a row needs at least one declaration; the empty list is checked
  // by itself below.
  for (const auto& c : cases) {
    ResolvedStyle s = ResolveStyle(c.decls);
    EXPECT_EQ(s.Shape, c.shape) << c.decls[0];
    EXPECT_EQ(s.Text, c.text) << c.decls[0];
    EXPECT_EQ(s.Bold, c.bold) << c.decls[0];
    EXPECT_EQ(s.Italic, c.italic) << c.decls[0];
    EXPECT_EQ(s.FontSize, c.size) << c.decls[0];
  }
  // Names in neither list leave nothing behind, and the defaulted comparison covers the flags and
  // the size as well as the strings.
  EXPECT_EQ(ResolveStyle({"display:none", "cursor:pointer"}), NONE);
  EXPECT_EQ(ResolveStyle({}), NONE);
  // Line leaves out fill and fill-opacity but keeps opacity.
  EXPECT_EQ(ResolveStyle({"opacity:0.5"}).Line, " style=\"opacity:0.5;\"");
  // The stroke is kept as written for the drawing code, which escapes it.
  EXPECT_EQ(ResolveStyle({"stroke:#333\" onload=\"x"}).Stroke, "#333\" onload=\"x");
  // Unescaped, the quote in the value would end the style attribute and start a new one.
  EXPECT_EQ(ResolveStyle({"stroke:#333\" onload=\"x"}).Shape, " style=\"stroke:#333&quot; onload=&quot;x;\"");
}

TEST(StyleTest, ClassesAndAttributes) {
  EXPECT_EQ(ClassNames("a b"), " a b");
  EXPECT_EQ(ClassNames("a  b"), " a b");
  EXPECT_EQ(ClassNames("x<y>z"), " x y z");
  // Both bytes of the letter are outside the class alphabet, so not even a space remains.
  EXPECT_EQ(ClassNames("\xC3\xA9"), "");
  EXPECT_EQ(ClassNames(""), "");
  EXPECT_EQ(ClassNames(" a"), " a");
  EXPECT_EQ(SeriesColor(0), "var(--orvy-series-1,#4c78a8)");
  EXPECT_EQ(SeriesColor(8), "var(--orvy-series-1,#4c78a8)");
  // Indexes wrap at both ends: 8 is the first colour again and -1 the last.
  EXPECT_EQ(SeriesColor(-1), "var(--orvy-series-8,#9d755d)");
  EXPECT_EQ(Rounded(" class=\"a\""), " class=\"a\" style=\"rx:var(--_r)\"");
  // The radius goes before the declarations already there, so a later rx can override it.
  EXPECT_EQ(Rounded(" style=\"fill:red\""), " style=\"rx:var(--_r);fill:red\"");
  EXPECT_TRUE(Declares(" style=\"stroke:red\"", "stroke"));
  EXPECT_FALSE(Declares(" style=\"stroke-width:2\"", "stroke"));
  EXPECT_TRUE(Declares(" style=\"a:b;stroke:red\"", "stroke"));
  // The byte before the name is a space here, not a semicolon or the opening quote.
  EXPECT_FALSE(Declares(" style=\"a:b; stroke:red\"", "stroke"));
  EXPECT_TRUE(SetsFill(" style=\"fill:#fff;\""));
  // A fill attribute is no declaration: the name is followed by an equals sign instead of a colon.
  EXPECT_FALSE(SetsFill(" fill=\"#fff\""));
}

TEST(StyleTest, StripDefault) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"default", ""},
      {"default warn big", "warn big"},
      {"default\u00A0warn", "warn"},   // any white space after the word goes
      {"defaultish x", "ish x"},       // the word is cut, whatever follows
      {"warn default", "warn default"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripDefault(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quilan::svg
