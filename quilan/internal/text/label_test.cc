/*
 * Checks the path from raw label text to styled runs, wrapped lines, widths and heights. The first
 * tests pin the built-in measurer's numbers, which later expectations reuse by calling the same
 * measurer instead of repeating constants. Icons and math need a measurer built with stub
 * resolvers, since the built-in one supplies neither. The last tests compare two routes to one
 * answer: summed against whole-run measuring, and the piece scanner against a regular expression.
 * Expected widths are compared as exact doubles, so even a change in the order of floating-point
 * operations can fail a test.
 */
#include "quilan/internal/text/label.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::text {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const TextMeasurer& metrics() { return *MetricsMeasurer(); }

// Lays out at size 16 with the built-in measurer; unless max is given the width is infinite, so a
// line can end only at an explicit break.
Label layout(std::string_view raw, bool md = false, double max = kInf, int base = 0) {
  return LayoutLabel(raw, md, metrics(), 16, max, base);
}

std::vector<std::string> texts(const std::vector<Span>& line) {
  std::vector<std::string> out;
  for (const auto& s : line) out.push_back(s.Text);
  return out;
}

TEST(LabelTest, Metrics) {
  // H, e, l, l, o are 722 + 556 + 222 + 222 + 556 = 2278 thousandths of the font size, and 2278 *
  // 16 / 1000 = 36.448.
  EXPECT_EQ(metrics().Width("Hello", 16, 0), 36.448);
  struct Case {
    const char* text;
    int style;
    double units;
  } cases[] = {
      {" ", 0, 278}, {" ", Bold, 278}, {"a", 0, 556}, {"i", 0, 222}, {"i", Bold, 278}, {"m", 0, 833},
      {"m", Bold, 889}, {"W", Bold, 944}, {"@", 0, 1015}, {"@", Bold, 975}, {"'", 0, 191}, {"'", Bold, 238},
      {"`", 0, 333}, {"0123456789", 0, 5560}, {"\U0001F600", 0, 1000}, {"\u0301", 0, 0}, {"\u00E9", 0, 580},
      {"\u00E9", Mono, 600}, {"\u65E5", Mono, 1200}, {"ab", Mono, 1200}, {"\x01", 0, 0},
      {"\x7f", 0, 580}, {"\x7f", Bold, 580}, {"\x7f", Mono, 600},
  };
  for (const auto& c : cases) EXPECT_EQ(metrics().Width(c.text, 1000, c.style), c.units) << c.text;
  // A subscript is measured at the size divided by 1.2, so 12 becomes 10 and the 556 units of "a"
  // give 5.56.
  EXPECT_EQ(metrics().Width("a", 12, Sub), 556 * 10.0 / 1000);
}

// The committed widths agree with the Nimbus Sans metrics Debian ships (fonts-urw-base35).
TEST(LabelTest, MetricsMatchNimbusSans) {
  // Reads the regular and bold faces from the system font directory; without the font package the
  // test fails at the first file instead of being skipped.
  for (auto [file, style] : {std::pair{"NimbusSans-Regular.afm", 0}, std::pair{"NimbusSans-Bold.afm", Bold}}) {
    std::ifstream in(std::string("/usr/share/fonts/type1/urw-base35/") + file);
    ASSERT_TRUE(in) << file << " missing: install fonts-urw-base35";
    std::map<std::string, double> widths;
    std::string line;
    // An AFM glyph row holds a character code (-1 when unencoded), the advance width and the glyph
    // name; groups 1 and 2 pick out the last two. AFM widths are in thousandths of the font size,
    // hence the measuring at 1000 below.
    std::regex row("^C -?\\d+ ; WX (\\d+) ; N (\\S+) ;.*");
    std::smatch m;
    while (std::getline(in, line)) {
      if (std::regex_match(line, m, row)) widths[m[2]] = std::stod(m[1]);
    }
    const std::pair<char, const char*> glyphs[] = {{' ', "space"}, {'\'', "quotesingle"}, {'`', "grave"},
                                                   {'A', "A"},     {'m', "m"},             {'~', "asciitilde"},
                                                   {'"', "quotedbl"}, {'@', "at"}};
    for (auto [c, name] : glyphs) {
      // A glyph name absent from the file reads as 0 from the map, so a failed parse shows up as a
      // mismatch.
      EXPECT_EQ(metrics().Width(std::string(1, c), 1000, style), widths[name]) << file << " " << name;
    }
    // The curly quote has its own width, 222 in the regular face, whereas the ASCII apostrophe
    // must measure as quotesingle, 191. Mixing up the two glyphs would shift every label with an
    // apostrophe.
    EXPECT_EQ(widths["quoteright"], style ? 278 : 222);
  }
}

TEST(LabelTest, PlainAndBreaks) {
  EXPECT_TRUE(LayoutLabel("", false, metrics(), 16, kInf, 0).Lines.empty());
  // Blank text differs from empty text: it still yields one line with a single empty run and takes
  // up a full line's height.
  Label spaces = layout("   ");
  ASSERT_EQ(spaces.Lines.size(), 1u);
  ASSERT_EQ(spaces.Lines[0].size(), 1u);
  EXPECT_EQ(spaces.Lines[0][0].Text, "");
  EXPECT_EQ(spaces.Height, 24);

  Label hello = layout("Hello");
  EXPECT_EQ(hello.Width, 36.448);
  EXPECT_EQ(hello.Height, 24);
  EXPECT_EQ(hello.LineHeight, 24);

  // The third form is a backslash followed by the letter n, the fourth a real newline; both break.
  // With more than one line the line height is 21 instead of 24, so two lines make 42.
  for (const char* raw : {"a<br>b", "a<BR />b", "a\\nb", "a\nb"}) {
    Label l = layout(raw);
    ASSERT_EQ(l.Lines.size(), 2u) << raw;
    EXPECT_EQ(l.LineHeight, 21) << raw;
    EXPECT_EQ(l.Height, 42) << raw;
    EXPECT_EQ(l.Plain(), (std::vector<std::string>{"a", "b"})) << raw;
  }
  // A br carrying attributes is removed without breaking the line.
  EXPECT_EQ(layout("a<br class=x>b").Plain(), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(layout("a<br><br>b").Lines.size(), 3u);
  // Spaces are trimmed at both ends of each line, not just at the ends of the label.
  EXPECT_EQ(layout("  x  \\n  y ").Plain(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(layout("A &amp; B").Plain()[0], "A & B");
}

TEST(LabelTest, Tags) {
  Label l = layout("<b>x</b> y");
  ASSERT_EQ(l.Lines[0].size(), 2u);
  EXPECT_EQ(l.Lines[0][0].Style, Bold);
  EXPECT_EQ(l.Lines[0][1].Text, " y");
  EXPECT_EQ(l.Lines[0][1].Style, 0);
  // With a bold base the closing tag returns to bold, not to plain, so both parts have equal style
  // and merge into one run.
  EXPECT_EQ(layout("<b>x</b> y", false, kInf, Bold).Lines[0][0].Style, Bold);
  EXPECT_EQ(layout("<b>x</b> y", false, kInf, Bold).Lines[0].size(), 1u);

  // A tag left open stays in force across a line break.
  Label carried = layout("<u>a<br>b");
  EXPECT_EQ(carried.Lines[0][0].Style, Underline);
  EXPECT_EQ(carried.Lines[1][0].Style, Underline);

  Label water = layout("H<sub>2</sub>O");
  ASSERT_EQ(water.Lines[0].size(), 3u);
  EXPECT_EQ(water.Lines[0][1].Style, Sub);
  EXPECT_EQ(water.Lines[0][1].Width, 556 * (16 / 1.2) / 1000);
  EXPECT_EQ(water.Plain()[0], "H\u2082O");
  // Superscripts with Unicode forms use them; otherwise plain text falls back to a caret, with
  // parentheses once there is more than one character.
  EXPECT_EQ(layout("x<sup>ab</sup>").Plain()[0], "x\u1D43\u1D47");
  EXPECT_EQ(layout("x<sup>q</sup>").Plain()[0], "x^q");
  EXPECT_EQ(layout("x<sup>qq</sup>").Plain()[0], "x^(qq)");
  // An inner sub replaces the enclosing sup; the two bits are not combined.
  EXPECT_EQ(layout("<sup>a<sub>1</sub></sup>").Lines[0][1].Style, Sub);
  // An unknown tag stays as literal text, while a known one without a style, such as span,
  // vanishes.
  EXPECT_EQ(layout("<foo>bar</foo>").Plain()[0], "<foo>bar</foo>");
  EXPECT_EQ(layout("<span>bar</span>").Plain()[0], "bar");
  EXPECT_EQ(layout("<CODE>x</CODE>").Lines[0][0].Style, Mono);
}

TEST(LabelTest, Markdown) {
  Label l = layout("**bold** and *it*", true);
  ASSERT_EQ(l.Lines[0].size(), 3u);
  EXPECT_EQ(l.Lines[0][0].Style, Bold);
  EXPECT_EQ(l.Lines[0][1].Text, " and ");
  EXPECT_EQ(l.Lines[0][2].Style, Italic);
  // Markers with spaces around them, between word characters or without a partner stay literal,
  // and the text must remain a single unstyled run.
  for (const char* lit : {"a * b", "2*3", "snake_case_name", "**x"}) {
    Label t = layout(lit, true);
    EXPECT_EQ(t.Plain()[0], lit);
    EXPECT_EQ(t.Lines[0].size(), 1u) << lit;
    EXPECT_EQ(t.Lines[0][0].Style, 0) << lit;
  }
  EXPECT_EQ(layout("__x__", true).Lines[0][0].Style, Bold);
  EXPECT_EQ(layout("**bold**", false).Plain()[0], "**bold**");
  EXPECT_EQ(layout("a\rb", true).Lines.size(), 2u);
  // Outside markdown a CR neither breaks the line nor adds width.
  Label cr = layout("a\rb", false);
  EXPECT_EQ(cr.Lines.size(), 1u);
  EXPECT_EQ(cr.Width, metrics().Width("ab", 16, 0));
}

TEST(LabelTest, IconsAndMath) {
  auto hosted = NewHostedMeasurer(
      MetricsMeasurer(), [](std::string_view name) { return name == "fa:fa-car" ? std::string("<path/>") : ""; },
      [](std::string_view tex, double) -> std::optional<MathMarkup> {
        // An empty result stands for a formula the host cannot typeset. The others are 20 wide and
        // 10 high, except "tall" at 30, which exceeds the 21 of a line.
        if (tex == "bad") return std::nullopt;
        return MathMarkup{"<svg/>", false, 20, tex == "tall" ? 30.0 : 10.0};
      });
  Label car = LayoutLabel("fa:fa-car go", false, *hosted, 16, kInf, 0);
  ASSERT_EQ(car.Lines[0].size(), 2u);
  EXPECT_EQ(car.Lines[0][0].Icon, "fa:fa-car");
  EXPECT_EQ(car.Lines[0][0].Width, 20);
  EXPECT_EQ(car.Lines[0][1].Text, " go");
  // An icon that does not resolve is dropped, and the space next to it is then trimmed as if at
  // the line's edge; the width must shrink along with the text.
  EXPECT_EQ(LayoutLabel("fa:fa-nope go", false, *hosted, 16, kInf, 0).Plain()[0], "go");
  Label trimmed = LayoutLabel("go fa:fa-nope", false, *hosted, 16, kInf, 0);
  EXPECT_EQ(trimmed.Plain()[0], "go");
  EXPECT_EQ(trimmed.Width, metrics().Width("go", 16, 0));
  EXPECT_EQ(layout("fa:fa-car go").Plain()[0], "go");

  Label apples = LayoutLabel("$$x^2$$ apples", false, *hosted, 16, kInf, 0);
  ASSERT_EQ(apples.Lines[0].size(), 2u);
  ASSERT_TRUE(apples.Lines[0][0].Math);
  EXPECT_EQ(apples.Lines[0][0].Width, 20);
  EXPECT_EQ(apples.Lines[0][1].Text, " apples");
  // A formula of height 10 fits within the normal line, so no per-line heights are stored.
  EXPECT_FALSE(apples.Heights);
  // A formula keeps its source text, dollars included, when there is no math resolver, when it is
  // empty, when the host refuses it or when a line break falls inside it.
  EXPECT_EQ(layout("$$x^2$$ apples").Plain()[0], "$$x^2$$ apples");
  EXPECT_EQ(LayoutLabel("$$$$", false, *hosted, 16, kInf, 0).Plain()[0], "$$$$");
  EXPECT_EQ(LayoutLabel("$$bad$$ x", false, *hosted, 16, kInf, 0).Plain()[0], "$$bad$$ x");
  EXPECT_EQ(LayoutLabel("$$a\nb$$", false, *hosted, 16, kInf, 0).Plain(), (std::vector<std::string>{"$$a", "b$$"}));

  Label tall = LayoutLabel("$$tall$$<br>x", false, *hosted, 16, kInf, 0);
  ASSERT_TRUE(tall.Heights);
  EXPECT_EQ(*tall.Heights, (std::vector<double>{34, 21}));
  EXPECT_EQ(tall.Height, 55);
  EXPECT_EQ(LineMiddle(tall, 1), 34 + 10.5);
  // Index 0 takes out the tall line, which keeps its own height of 34 as a one-line label.
  Label second = LabelLine(tall, 0);
  EXPECT_EQ(second.Height, 34);
  EXPECT_TRUE(second.Heights);
  EXPECT_TRUE(HasMath(tall.Lines[0]));
  EXPECT_FALSE(HasMath(tall.Lines[1]));

  // Dropping math leaves the icon resolver working.
  auto noMath = WithoutMath(hosted);
  EXPECT_EQ(LayoutLabel("$$x$$", false, *noMath, 16, kInf, 0).Plain()[0], "$$x$$");
  EXPECT_EQ(IconMarkup(*noMath, "fa:fa-car"), "<path/>");
  EXPECT_EQ(IconMarkup(metrics(), "fa:fa-car"), "");
}

TEST(LabelTest, Wrapping) {
  double two = metrics().Width("alpha beta", 16, 0);
  Label l = layout("alpha beta gamma", false, two + 1);
  EXPECT_EQ(l.Plain(), (std::vector<std::string>{"alpha beta", "gamma"}));
  // The space at which the line wraps is not counted in its width.
  EXPECT_EQ(l.Widths[0], two);
  EXPECT_EQ(l.LineHeight, 21);

  // The limit is three times the font size, which forces breaks inside the sentence; a full stop
  // must stay with the character before it and an opening bracket with the one after.
  Label ja = layout("日本語の文章です。「括弧」", false, 16 * 3);
  for (const auto& line : ja.Plain()) {
    EXPECT_FALSE(line.starts_with("。")) << line;
    EXPECT_FALSE(line.ends_with("「")) << line;
    EXPECT_FALSE(line.starts_with("ょ")) << line;
  }
  EXPECT_GT(ja.Lines.size(), 2u);

  // A soft hyphen shows as a real hyphen only where the line breaks at it. When the word fits, the
  // character stays in the text, and the single unit of slack below proves it takes no hyphen's
  // width.
  Label soft = layout("extra\u00ADordinary", false, metrics().Width("extra-", 16, 0) + 1);
  EXPECT_EQ(soft.Plain(), (std::vector<std::string>{"extra-", "ordinary"}));
  Label fits = layout("a extra\u00ADordinary", false, metrics().Width("a extraordinary", 16, 0) + 1);
  EXPECT_EQ(fits.Lines.size(), 1u);
  EXPECT_NE(fits.Plain()[0].find("\u00AD"), std::string::npos);

  // A word with no break point is kept whole and overflows the limit instead of being split.
  Label word = layout("supercalifragilistic", false, 20);
  EXPECT_EQ(word.Lines.size(), 1u);
  EXPECT_GT(word.Width, 20);

  // Markup lines wrap too, keeping each run's style.
  Label styled = layout("<b>one two</b> three four", false, metrics().Width("one two", 16, Bold) + 1);
  ASSERT_GE(styled.Lines.size(), 2u);
  EXPECT_EQ(styled.Lines[0][0].Style, Bold);
  EXPECT_EQ(texts(styled.Lines[0]), (std::vector<std::string>{"one two"}));
}

// A measurer that is not a sum of characters is re-measured whole, and gives the same lines
// as the built-in one when it measures the same.
class Plain final : public TextMeasurer {
 public:
  double Width(std::string_view t, double size, int style) const override {
    return MetricsMeasurer()->Width(t, size, style);
  }
};

TEST(LabelTest, WrapSameForAnyMeasurer) {
  Plain other;
  std::string text;
  // Every seventh word, from word0 on, is joined to the next by a soft hyphen instead of a space,
  // so both kinds of break occur.
  for (int i = 0; i < 50; ++i) text += "word" + std::to_string(i) + (i % 7 == 0 ? "\u00AD" : " ");
  Label a = LayoutLabel(text, false, metrics(), 16, 200, 0);
  Label b = LayoutLabel(text, false, other, 16, 200, 0);
  EXPECT_EQ(a.Plain(), b.Plain());
  EXPECT_EQ(a.Widths, b.Widths);
  EXPECT_GT(a.Lines.size(), 5u);
}

}  // namespace
}  // namespace quilan::text

namespace quilan::text {
namespace {

#define WS "[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]"
// Lists the whitespace characters themselves, without brackets, so that it can sit inside a
// negated class next to CJK; WS is the same set as a complete class.
#define NOT_WS "\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}"
#define CJK "\\x{2e80}-\\x{9fff}\\x{f900}-\\x{faff}\\x{ff00}-\\x{ff60}"
#define OPEN "[（［｛「『【〔〈《〘〖(\\[{]"
#define CLOSE "[、。，．：；！？）］｝」』】〕〉》〙〗ー…‥・ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ,.:;!?)\\]}]"
// The break pieces as an expression, which the scanner must agree with.
const lazyre::Regexp kPiece(WS "*(?:" OPEN "*[" CJK "]" CLOSE "*|[^" NOT_WS CJK "\\x{200b}\\x{ad}]+[\\x{200b}\\x{ad}]*" CLOSE
                            "*|[\\x{200b}\\x{ad}]+)" WS "*|" WS "+");

// The built-in metrics behind a measurer the wrapper cannot see through, so every run is
// measured whole rather than summed piece by piece.
class Opaque final : public TextMeasurer {
 public:
  double Width(std::string_view text, double size, int style) const override {
    return MetricsMeasurer()->Width(text, size, style);
  }
};

// Wrapping with summed piece widths gives the same lines, runs and widths as measuring each
// run whole, over words, spaces at either end, soft hyphens, CJK, styles and tags.
TEST(LabelTest, SummedWidthsWrapAsMeasuredOnes) {
  const char* raws[] = {
      "the quick brown fox jumps over the lazy dog",
      "  lead and trail   spaces  ",
      "long\u00ADword\u00ADwith soft\u00ADhyphens in\u00ADside",
      "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3002\u3053\u308C\u306F(\u62EC\u5F27)",
      "mixed <b>bold words</b> and <i>italic ones</i> here, (and) [brackets]!",
      "tabs\tand\u00A0nbsp\u3000wide space, end.",
      "averyveryverylongwordthatcannotbreak short",
  };
  Opaque opaque;
  for (const char* raw : raws) {
    // Width 1 is narrower than any visible character and so forces every permitted break; the
    // larger limits exercise lines of several pieces.
    for (double w : {1.0, 20.0, 45.0, 80.0, 130.0, 260.0}) {
      SCOPED_TRACE(std::string(raw) + " at " + std::to_string(w));
      Label a = LayoutLabel(raw, false, metrics(), 14, w, 0), b = LayoutLabel(raw, false, opaque, 14, w, 0);
      // The line and run counts must match before the loops index both labels with the same
      // subscripts.
      ASSERT_EQ(a.Lines.size(), b.Lines.size());
      for (size_t i = 0; i < a.Lines.size(); ++i) {
        EXPECT_EQ(texts(a.Lines[i]), texts(b.Lines[i]));
        ASSERT_EQ(a.Lines[i].size(), b.Lines[i].size());
        for (size_t k = 0; k < a.Lines[i].size(); ++k) EXPECT_EQ(a.Lines[i][k].Width, b.Lines[i][k].Width);
      }
      EXPECT_EQ(a.Widths, b.Widths);
      EXPECT_EQ(a.Width, b.Width);
    }
  }
}

TEST(LabelTest, PiecesAgreeWithTheirExpression) {
  const char* alphabet[] = {" ", "\u3000", "a", ",", "(", "\u300C", "\u65E5", "\u3002", "\u3087", "\u200B",
                            "\u00AD", "\u300D", "\uFF08", ")", "[", "\u30FC", "\t", "\U0001F600",
                            "bc", "}", "\u00A0", "\n", "{"};
  uint32_t seed = 1;
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    // Up to eight entries are joined; zero gives an empty string, for which both lists are empty.
    int n = static_cast<int>(seed % 9);
    for (int i = 0; i < n; ++i) {
      // Unsigned overflow wraps, so the sequence is the same on every run; the shift skips the low
      // bits, whose patterns repeat quickly in such a generator.
      seed = seed * 1103515245 + 12345;
      s += alphabet[(seed >> 8) % std::size(alphabet)];
    }
    // This extra step is needed: after a round of length zero the seed would otherwise not change,
    // and every later round would be empty too.
    seed = seed * 1103515245 + 12345;
    std::vector<std::string_view> want = kPiece.FindAllString(s, -1), got;
    for (size_t p = 0; p < s.size();) {
      size_t e = NextPiece(s, p);
      // A scanner that failed to advance would loop here forever, so the test stops instead.
      ASSERT_GT(e, p) << s;
      got.push_back(std::string_view(s).substr(p, e - p));
      p = e;
    }
    ASSERT_EQ(got, want) << s;
  }
}

}  // namespace
}  // namespace quilan::text
