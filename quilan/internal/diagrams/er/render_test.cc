/*
 * Pins down `numberOption` and `textLeft` with tables of cases, the latter against exact SVG
 * strings. Small builders make spans and labels by hand, so no text measuring is involved and the
 * expected coordinates follow from fixed sizes.
 */
#include "quilan/internal/diagrams/er/render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quilan::diagrams::er {
namespace {

text::Span span(std::string t, int style, double w, std::string icon = "") {
  text::Span s;
  s.Text = std::move(t);
  s.Style = style;
  s.Width = w;
  s.Icon = std::move(icon);
  return s;
}

// Size 10 and line height 15 fix the expected numbers: a first baseline at 20 puts the second at
// 35, and icons are 11 square. Heights is left unset, so lines are evenly spaced.
text::Label label(std::vector<std::vector<text::Span>> lines) {
  text::Label l;
  l.Lines = std::move(lines);
  l.Size = 10;
  l.LineHeight = 15;
  for (auto& line : l.Lines) {
    double w = 0;
    for (auto& s : line) w += s.Width;
    l.Widths.push_back(w);
  }
  return l;
}

// Integers, strings, zero, negatives and NaN fall back to 48, while large and infinite values are
// capped at 2000.
TEST(ErNumberOption, Cases) {
  auto under = [](js::Value v) {
    js::Value::Map m;
    m["nodeSpacing"] = std::move(v);
    return types::ConfigMap{{"er", js::Value{std::move(m)}}};
  };
  struct Case {
    js::Value v;
    double want;
  } cases[] = {
      {js::Value{70.5}, 70.5},      {js::Value{0.0}, 48},         {js::Value{-3.0}, 48},
      {js::Value{int64_t{70}}, 48}, {js::Value{std::string("70")}, 48}, {js::Value{5000.0}, 2000},
      {js::Value{INFINITY}, 2000},  {js::Value{std::nan("")}, 48},
  };
  for (const auto& c : cases) EXPECT_EQ(numberOption(under(c.v), "nodeSpacing", 48), c.want);
  // An "er" entry that is not a map also yields the fallback.
  EXPECT_EQ(numberOption({{"er", js::Value{1.0}}}, "nodeSpacing", 48), 48);
}

// Each case calls `textLeft` at x 5 and y 20. In the icon case the icon advances the cursor by its
// width of 11, so the text starts at 16.
TEST(ErCellText, Cases) {
  struct Case {
    const char* name;
    text::Label label;
    int mono;
    std::string want;
  };
  const Case cases[] = {
      {"plain", label({{span("int", 0, 20)}}), 0, "<text class=\"c\" x=\"5\" y=\"20\">int</text>"},
      {"mono two spaces", label({{span("a  b", 4, 20)}}), 4,
       "<text class=\"c\" font-family=\"var(--_fm)\" xml:space=\"preserve\"><tspan x=\"5\" y=\"20\">a  b</tspan></text>"},
      {"bold then plain", label({{span("key", 1, 20), span(" id", 0, 15)}}), 0,
       "<text class=\"c\" xml:space=\"preserve\"><tspan x=\"5\" y=\"20\" font-weight=\"var(--_w)\">key</tspan>"
       "<tspan> id</tspan></text>"},
      {"all bold", label({{span("a", 1, 10), span(" b", 1, 10)}}), 0,
       "<text class=\"c\" font-weight=\"var(--_w)\" xml:space=\"preserve\"><tspan x=\"5\" y=\"20\">a</tspan>"
       "<tspan> b</tspan></text>"},
      {"two lines", label({{span("first", 0, 30)}, {span("second", 0, 40)}}), 0,
       "<text class=\"c\" xml:space=\"preserve\"><tspan x=\"5\" y=\"20\">first</tspan><tspan x=\"5\" "
       "y=\"35\">second</tspan></text>"},
      {"icon", label({{span("", 0, 11, "db"), span("x", 0, 10)}}), 0,
       "<text class=\"c\" xml:space=\"preserve\"><tspan x=\"16\" y=\"20\">x</tspan></text><svg class=\"orvy-icon\" "
       "data-icon=\"db\" x=\"5\" y=\"11\" width=\"11\" height=\"11\" viewBox=\"0 0 24 24\" fill=\"none\" "
       "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">&lt;i/&gt;"
       "</svg>"},
      {"escaped", label({{span("<b>&", 0, 20)}}), 0, "<text class=\"c\" x=\"5\" y=\"20\">&lt;b&gt;&amp;</text>"},
      {"empty", label({}), 0, ""},
  };
  // The resolver's result is expected unchanged inside the svg element, because `textLeft` inserts
  // it without escaping.
  text::IconResolver icons = [](std::string_view) { return std::string("&lt;i/&gt;"); };
  for (const auto& c : cases) EXPECT_EQ(textLeft(c.label, 5, 20, " class=\"c\"", icons, c.mono), c.want) << c.name;
}

}  // namespace
}  // namespace quilan::diagrams::er
