/*
 * Pins the exact text the SVG writer gives for escaping, numbers, labels, formulas and whole
 * documents. The two helpers build labels by hand with fixed widths, so no font measuring takes
 * part and every expected coordinate can be worked out from the numbers in the test. Where a full
 * string would be unwieldy, a test looks for a fragment instead and checks that the result is
 * well-formed XML.
 */
#include "quilan/internal/svg/writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quilan/internal/svg/svgtest.h"

namespace quilan::svg {
namespace {

// The width is given, not measured: it need not suit the text, and the expected x positions follow
// from it.
text::Span run(std::string t, int style = 0, double w = 10) {
  text::Span s;
  s.Text = std::move(t);
  s.Style = style;
  s.Width = w;
  return s;
}

// Fills in what layout would normally compute: each line's width is the sum of its spans, and the
// label is as wide as its widest line. Heights stays unset, so all lines are 20 high.
text::Label label(std::vector<std::vector<text::Span>> lines) {
  text::Label l;
  l.Size = 16;
  l.LineHeight = 20;
  for (const auto& line : lines) {
    double w = 0;
    for (const auto& s : line) w += s.Width;
    l.Widths.push_back(w);
    l.Width = std::max(l.Width, w);
  }
  // Reads the line count before the move below takes the lines away.
  l.Height = 20 * double(lines.size());
  l.Lines = std::move(lines);
  return l;
}

// The cases hold each class apart: the three permitted controls stay, markup characters become
// references, other controls and the two noncharacters vanish, and malformed bytes pass through.
TEST(WriterTest, Escaping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\tb\nc'd\r", "a\tb\nc'd\r"},
      {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"x\xEF\xBF\xBEy\fz\xEF\xBF\xBF", "xyz"},
      {"\x01\x1f\x7f" "ok", "ok"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},  // invalid UTF-8 is copied
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Esc(c.in), c.out) << c.in;
    // Ties the two functions together: needsEsc is true exactly when Esc would change the text.
    EXPECT_EQ(needsEsc(c.in), c.in != c.out) << c.in;
  }
  EXPECT_TRUE(InvalidXML("a\fb"));
  EXPECT_TRUE(InvalidXML("\xEF\xBF\xBE"));
  EXPECT_FALSE(InvalidXML("a<b>\t"));
  // The references are decoded first and the result is escaped again. "&lt;b&gt;" becomes "<b>"
  // and then "&lt;b&gt;" once more, not "&amp;lt;b&amp;gt;".
  EXPECT_EQ(EscText("&lt;b&gt; &amp; x"), "&lt;b&gt; &amp; x");
  EXPECT_EQ(EscText("&quot;"), "&quot;");
}

// Halves go up, not away from zero: 0.125 is 12.5 hundredths and gives 0.13, while -0.125 gives
// -0.12. 1.005 gives 1 because the nearest double lies just below it. Values that round to zero
// lose their sign.
TEST(WriterTest, Numbers) {
  struct Case {
    double v;
    const char* out;
  } cases[] = {
      {0.004, "0"},   {-0.004, "0"}, {-0.0, "0"},       {3, "3"},          {2.5, "2.5"},   {0.125, "0.13"},
      {-0.125, "-0.12"}, {1.005, "1"}, {12, "12"},     {1.5, "1.5"},       {1.05, "1.05"}, {0.005, "0.01"},
      {-2.25, "-2.25"}, {1e12, "1000000000000"}, {123456.78, "123456.78"}, {NAN, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(Num(c.v), c.out) << c.v;
  std::string b;
  // This form does not round to hundredths: 12.125 keeps its three decimals, and 1e21 is written
  // with an exponent as JavaScript does.
  writeJSNum(b, 640);
  b += ' ';
  writeJSNum(b, 1e21);
  b += ' ';
  writeJSNum(b, 12.125);
  b += ' ';
  writeJSNum(b, 0);
  EXPECT_EQ(b, "640 1e+21 12.125 0");
}

TEST(WriterTest, Labels) {
  // The plain fast path.
  EXPECT_EQ(LabelSvg(label({{run("a<b")}}), 50, 10, " class=\"orvy-label\"", nullptr),
            "<text class=\"orvy-label\" x=\"50\" y=\"15.6\" text-anchor=\"middle\">a&lt;b</text>");
  // A label without lines gives no element at all, unlike the label with one empty line below.
  EXPECT_EQ(LabelSvg(text::Label{}, 0, 0, "", nullptr), "");

  // An empty line keeps its height with a single space.
  EXPECT_EQ(LabelSvg(label({{}}), 0, 0, "", nullptr),
            "<text text-anchor=\"middle\" xml:space=\"preserve\"><tspan x=\"0\" y=\"5.6\"> </tspan></text>");

  // A bold single run takes the general path: the text element is bold.
  EXPECT_EQ(LabelSvg(label({{run("b", text::Bold)}}), 0, 0, "", nullptr),
            "<text font-weight=\"var(--_w)\" text-anchor=\"middle\" xml:space=\"preserve\"><tspan x=\"0\" "
            "y=\"5.6\">b</tspan></text>");

  // Shared bits are written once; only what a run adds is written on it.
  std::string shared = LabelSvg(label({{run("a", text::Bold), run("b", text::Bold | text::Italic)}}), 0, 0, "", nullptr);
  EXPECT_EQ(shared,
            "<text font-weight=\"var(--_w)\" text-anchor=\"middle\" xml:space=\"preserve\"><tspan x=\"0\" "
            "y=\"5.6\">a</tspan><tspan font-style=\"italic\">b</tspan></text>");

  // An icon without a resolver is an empty box of the right size; with one, its markup.
  text::Span icon;
  // The quote in the name shows that data-icon is escaped.
  icon.Icon = "fa:\"x";
  icon.Width = 17.6;
  text::Label l = label({{run("go", 0, 20), icon}});
  std::string bare = LabelSvg(l, 0, 0, "", nullptr);
  // The line is 20 + 17.6 = 37.6 wide and centred on 0, so the text starts at -18.8 and the icon
  // at -18.8 + 20 = 1.2. The icon's square is centred on the line, which puts its top at -17.6 / 2
  // = -8.8.
  EXPECT_NE(bare.find("<tspan x=\"-18.8\" y=\"5.6\" text-anchor=\"start\">go</tspan>"), std::string::npos) << bare;
  EXPECT_NE(bare.find("<svg class=\"orvy-icon\" data-icon=\"fa:&quot;x\" x=\"1.2\" y=\"-8.8\" width=\"17.6\" "
                      "height=\"17.6\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                      "stroke-linecap=\"round\" stroke-linejoin=\"round\"></svg>"),
            std::string::npos)
      << bare;
  // The resolver's markup goes into the same svg element as it is, without escaping.
  std::string drawn = LabelSvg(l, 0, 0, "", [](std::string_view) { return std::string("<circle r=\"3\"/>"); });
  EXPECT_NE(drawn.find("<circle r=\"3\"/></svg>"), std::string::npos);
  // The fragments are siblings with no namespace of their own, so they are put under one root
  // before the check.
  EXPECT_EQ(svgtest::XmlProblems("<svg xmlns=\"http://www.w3.org/2000/svg\">" + bare + drawn + "</svg>"), "");

  // With both shift bits set, Sub wins and baseline-shift is written once.
  EXPECT_EQ(SpanStyle(text::Bold | text::Italic | text::Mono | text::Underline | text::Sub | text::Sup),
            " font-weight=\"var(--_w)\" font-style=\"italic\" font-family=\"var(--_fm)\" "
            "text-decoration=\"underline\" baseline-shift=\"sub\" font-size=\"smaller\"");
  // The attributes already hold a font-weight, so the Bold bit adds nothing: a second one would be
  // a duplicate attribute, which XML forbids. Mono is still added.
  EXPECT_EQ(TextStyle(" font-weight=\"600\"", text::Bold | text::Mono), " font-weight=\"600\" font-family=\"var(--_fm)\"");
}

// The formula is 30 by 24 and centred on the origin, hence x -15 and y -12 in all three forms.
TEST(WriterTest, Math) {
  auto formula = std::make_shared<text::MathMarkup>();
  formula->Markup = "<g/>";
  formula->Width = 30;
  formula->Height = 24;
  text::Span m;
  m.Math = formula;
  m.Width = 30;
  text::Label l = label({{m}});
  // The fill of the style becomes the formula's color and the opacity is carried over, because the
  // formula stands outside the text element and would not inherit them.
  EXPECT_EQ(LabelSvg(l, 0, 0, " style=\"fill:red;opacity:0.5\"", nullptr),
            "<text style=\"fill:red;opacity:0.5\" text-anchor=\"middle\" xml:space=\"preserve\"></text>"
            "<svg class=\"orvy-math\" x=\"-15\" y=\"-12\" width=\"30\" height=\"24\" overflow=\"visible\" "
            "color=\"red\" opacity=\"0.5\"><g/></svg>");
  // A halo pass draws a plate in the halo colour.
  EXPECT_EQ(LabelSvg(l, 0, 0, " fill=\"none\" stroke=\"#fff\"", nullptr),
            "<text fill=\"none\" stroke=\"#fff\" text-anchor=\"middle\" xml:space=\"preserve\"></text>"
            "<rect x=\"-15\" y=\"-12\" width=\"30\" height=\"24\" rx=\"2\" fill=\"#fff\"/>");
  // The span holds a pointer to this same object, so the change shows in the label without
  // building it again.
  formula->HTML = true;
  std::string html = LabelSvg(l, 0, 0, "", nullptr);
  EXPECT_NE(html.find("<foreignObject class=\"orvy-math\" x=\"-15\" y=\"-12\" width=\"30\" height=\"24\" "
                      "overflow=\"visible\"><div xmlns=\"http://www.w3.org/1999/xhtml\" style=\"display:flex;"),
            std::string::npos)
      << html;
  // The label's size of 16 reaches the HTML as a pixel font size on the inner div.
  EXPECT_NE(html.find("font-size:16px;line-height:normal;white-space:nowrap\"><g/></div></foreignObject>"),
            std::string::npos);
}

TEST(WriterTest, Document) {
  types::RenderOptions o;
  // Empty accessible texts leave out the title and description elements together with the
  // attributes that would point to them.
  std::string plain = SvgDocument("pie", 640, 480.5, 16, o, {}, {"<g/>"});
  EXPECT_EQ(plain,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"orvy orvy-pie\" viewBox=\"0 0 640 480.5\" width=\"640\" "
            "height=\"480.5\" style=\"max-width:100%;height:auto;--_bg:var(--orvy-bg,#fff);--_fg:var(--orvy-fg,#1f1f1f);"
            "--_m:var(--orvy-muted,#6e6e6e);--_l:var(--orvy-line,#1f1f1f);--_s:var(--orvy-surface,#f3f3f3);"
            "--_a:var(--orvy-surface-alt,#e6e6e6);--_b:var(--orvy-border,#8a8a8a);--_c:var(--orvy-accent,#5b7bd5);"
            "color:var(--_fg);--_fm:var(--orvy-font-mono,monospace);font:16px sans-serif;letter-spacing:normal;"
            "word-spacing:normal;text-transform:none;direction:ltr;font-family:var(--orvy-font,sans-serif)\" "
            "fill=\"var(--_fg)\" role=\"graphics-document document\" aria-roledescription=\"pie\"><g/></svg>");
  EXPECT_EQ(plain.find("<title"), std::string::npos);
  EXPECT_EQ(plain.find("aria-labelledby"), std::string::npos);
  EXPECT_EQ(plain.find("aria-describedby"), std::string::npos);

  // A reference split between two parts still declares its variable; so does a whole one.
  std::string split = SvgDocument("flowchart", 10, 10, 16, o, {}, {"<g font-weight=\"var(--_t", "w)\"/>", "rx:var(--_r)"});
  EXPECT_NE(split.find(";--_r:var(--orvy-radius,4px);--_tw:var(--orvy-title-weight,bold);--_fm"), std::string::npos) << split;
  EXPECT_EQ(split.find("--_hw"), std::string::npos);
  // The name must end where the reference does: "--_wx" does not count as a use of "--_w".
  std::string none = SvgDocument("flowchart", 10, 10, 16, o, {}, {"var(--_wx)"});
  EXPECT_EQ(none.find(";--_w:"), std::string::npos);

  // A quote in the prefix has to be escaped in the ids and in the attributes that refer to them,
  // and both must agree.
  o.IDPrefix = "d\"1";
  o.Responsive = false;
  // A semicolon would end the font-family declaration, so the default family is expected below.
  // The comma in the mono list is allowed.
  o.FontFamily = "x;y";
  o.FontFamilyMono = "Fira Code, monospace";
  // The theme is optional and has to be set before its radius can be assigned.
  o.Theme = types::Theme{};
  o.Theme->Radius = 2.5;
  std::string full = SvgDocument("er", 1, 2, 14, o, {"T & t", "D"}, {});
  // The theme's radius is declared as a variable at the very start of the style, before the
  // variables derived from the public ones.
  EXPECT_NE(full.find("style=\"--orvy-radius:2.5px;--_bg:"), std::string::npos) << full;
  EXPECT_NE(full.find("font-family:var(--orvy-font,sans-serif)"), std::string::npos);
  EXPECT_NE(full.find("--_fm:var(--orvy-font-mono,Fira Code, monospace)"), std::string::npos);
  EXPECT_NE(full.find(" aria-labelledby=\"d&quot;1-title\" aria-describedby=\"d&quot;1-desc\">"
                      "<title id=\"d&quot;1-title\">T &amp; t</title><desc id=\"d&quot;1-desc\">D</desc></svg>"),
            std::string::npos)
      << full;
  EXPECT_EQ(svgtest::XmlProblems(plain), "");
  EXPECT_EQ(svgtest::XmlProblems(full), "");
  EXPECT_EQ(svgtest::XmlProblems(split), "");
}

}  // namespace
}  // namespace quilan::svg
