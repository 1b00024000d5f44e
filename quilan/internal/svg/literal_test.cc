/*
 * Exercises line breaking with a measurer whose widths can be worked out by hand, then the icon
 * markup. The helpers oneLine and textSpan build labels with matching widths, and plain flattens a
 * result to strings for comparison. A span's stored width must agree with the measurer, since
 * BreakLabel adds and subtracts both.
 */
#include "quilan/internal/svg/literal.h"

#include <gtest/gtest.h>

namespace quilan::svg {
namespace {

// Every byte is 10 wide.
class Fixed : public text::TextMeasurer {
 public:
  // Size and style are ignored. Counting bytes equals counting characters only for ASCII, so the
  // texts here stay ASCII.
  double Width(std::string_view text, double, int) const override { return 10.0 * double(text.size()); }
};

// Builds a one-line label whose line and total width are the sum of its spans. Heights stays
// unset, which stands for lines of equal height.
text::Label oneLine(std::vector<text::Span> spans) {
  text::Label l;
  l.Size = 16;
  l.LineHeight = 20;
  double w = 0;
  for (const auto& s : spans) w += s.Width;
  l.Lines = {std::move(spans)};
  l.Widths = {w};
  l.Width = w;
  l.Height = 20;
  return l;
}

text::Span textSpan(std::string t) { return {t, 0, "", nullptr, 10.0 * double(t.size())}; }

// Icons show as their name in brackets, so their place among the text can be checked.
std::vector<std::string> plain(const text::Label& l) {
  std::vector<std::string> out;
  for (const auto& line : l.Lines) {
    std::string s;
    for (const auto& span : line) s += span.Icon.empty() ? span.Text : "[" + span.Icon + "]";
    out.push_back(s);
  }
  return out;
}

TEST(LiteralTest, Breaks) {
  Fixed m;
  struct Case {
    std::string text;
    double room;
    std::vector<std::string> lines;
  } cases[] = {
      {"alpha beta", 70, {"alpha", "beta"}},
      {"well-known", 70, {"well-", "known"}},
      {"abcdefgh", 40, {"abcd", "efgh"}},
      {"x -y", 30, {"x", "-y"}},
      {"ab", 5, {"a", "b"}},  // a lone character wider than the room stands alone
  };
  // With room 70 "well-kn" just fits and the next character forces the split after the hyphen.
  // "abcdefgh" has no break, so it is cut after the 4 characters that fill a room of 40.
  for (const auto& c : cases) {
    text::Label b = BreakLabel(oneLine({textSpan(c.text)}), m, c.room);
    EXPECT_EQ(plain(b), c.lines) << c.text;
    EXPECT_EQ(b.Height, 20.0 * double(c.lines.size()));
    EXPECT_FALSE(b.Heights);
  }
  text::Label fits = oneLine({textSpan("abc")});
  // A width equal to the room still fits, so the label comes back as it was.
  text::Label same = BreakLabel(fits, m, 30);
  EXPECT_EQ(plain(same), plain(fits));
  EXPECT_EQ(same.Widths, fits.Widths);

  text::Span icon;
  icon.Icon = "cog";
  icon.Width = 17.6;
  // The text takes 30 of 35, so the icon of 17.6 starts a new line, and the label's width falls to
  // the wider line, 30.
  text::Label withIcon = BreakLabel(oneLine({textSpan("abc"), icon}), m, 35);
  EXPECT_EQ(plain(withIcon), (std::vector<std::string>{"abc", "[cog]"}));
  EXPECT_EQ(withIcon.Widths, (std::vector<double>{30, 17.6}));
  EXPECT_EQ(withIcon.Width, 30);
}

TEST(LiteralTest, FormulaKeepsItsHeight) {
  Fixed m;
  auto formula = std::make_shared<text::MathMarkup>();
  formula->Width = 30;
  formula->Height = 40;
  text::Span f;
  f.Math = formula;
  f.Width = 30;
  text::Label l = text::WithHeights(oneLine({textSpan("ab"), f}));
  ASSERT_TRUE(l.Heights);
  text::Label b = BreakLabel(l, m, 30);
  EXPECT_EQ(plain(b).size(), 2u);
  ASSERT_TRUE(b.Heights);
  // The formula's line is its height 40 plus 4, while the text line keeps 20; together they give
  // 64.
  EXPECT_EQ(*b.Heights, (std::vector<double>{20, 44}));
  EXPECT_EQ(b.Height, 64);
}

TEST(LiteralTest, SplitAtBreak) {
  Fixed m;
  std::vector<text::Span> line = {textSpan("one two  three")};
  auto [moved, ok] = splitAtBreak(line, m, 16);
  ASSERT_TRUE(ok);
  // Both blanks at the cut disappear, so the head is 7 characters wide and the tail 5.
  EXPECT_EQ(line[0].Text, "one two");
  EXPECT_EQ(line[0].Width, 70);
  EXPECT_EQ(moved.Text, "three");
  EXPECT_EQ(moved.Width, 50);
  std::vector<text::Span> trailing = {textSpan("abc ")};
  EXPECT_FALSE(splitAtBreak(trailing, m, 16).second);  // the tail would be empty
  std::vector<text::Span> none = {textSpan("abc")};
  EXPECT_FALSE(splitAtBreak(none, m, 16).second);
}

TEST(LiteralTest, Icons) {
  // The quote in the name is escaped, and coordinates are rounded to two decimals.
  EXPECT_EQ(IconSvg("a\"b", 1.234, 2, 24, nullptr),
            "<svg class=\"orvy-icon\" data-icon=\"a&quot;b\" x=\"1.23\" y=\"2\" width=\"24\" height=\"24\" "
            "viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"></svg>");
  std::string drawn = IconSvg("cog", 0, 0, 10, [](std::string_view n) { return "<g id=\"" + std::string(n) + "\"/>"; });
  EXPECT_NE(drawn.find("><g id=\"cog\"/></svg>"), std::string::npos);
}

}  // namespace
}  // namespace quilan::svg
