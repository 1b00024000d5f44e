/*
 * Tests the pie chart from the number scanner up to the complete renderer. The scanner and parser
 * tests compare results and error texts exactly. The drawing tests mostly search the SVG for
 * fragments whose coordinates follow from radius 120, padding 8 and label size 14, so a change to
 * the layout constants shows up here as changed numbers. The last two tests read their input from
 * testdata: reference angles, and sources that pass through core::Render.
 */
#include "quilan/internal/diagrams/pie/pie.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

#include "base/file.h"
#include "quilan/core/core.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::pie {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives "code: message" for a failed parse and an empty string for a successful one, so a case
// that wrongly parses shows up as a mismatch.
std::string errorOf(std::string_view src) {
  auto r = types::Guard([&] { return Parse(src, {}, std::nullopt, 0, {}); });
  if (r) return "";
  const auto* e = r.error().As<types::OrvyError>();
  return e ? e->Code_ + ": " + e->Message_ : "not an OrvyError";
}

// Puts the settings under the "pie" key, where draw looks for them.
types::ConfigMap pieConfig(js::Value::Map m) {
  types::ConfigMap c;
  c["pie"] = js::Value{std::move(m)};
  return c;
}

// Parses and draws with no outside title. The result carries geometry when the caller sets
// o.Geometry beforehand.
types::Rendered render(std::string_view src, const types::ConfigMap& config = {}, types::RenderOptions o = {}) {
  auto model = Parse(src, config, std::nullopt, 0, {});
  return Render(model, config, o);
}

// The x and y attributes of the <text> elements of the group that opens with prefix.
std::vector<std::pair<double, double>> texts(const std::string& svg, const std::string& prefix) {
  std::vector<std::pair<double, double>> out;
  size_t at = svg.find(prefix);
  if (at == std::string::npos) return out;
  // Cuts at the first closing tag, which is enough because the label groups hold text elements and
  // no nested groups.
  std::string group = svg.substr(at, svg.find("</g>", at) - at);
  std::regex re("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\">");
  for (std::sregex_iterator it(group.begin(), group.end(), re), end; it != end; ++it) {
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return out;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The wanted number is the position after the match, or -1 for no match. "00.5" matches whole
// through its fraction, whereas "007" stops after one zero.
TEST(PieScanner, Numbers) {
  struct Case {
    std::string src;
    int want;
  } cases[] = {
      {"5", 1},      {"-5", 2},     {"-", -1},    {"x", -1},     {"007", 1},  {"0.5", 3},
      {"00.5", 4},   {"1.23.", 3},  {"1.2.", -1}, {"12.", 1},    {"1.", -1},  {"0.", -1},
      {"10.25", 5},  {"1.5x", 3},   {"0.5.", -1}, {"123", 3},
  };
  for (const auto& c : cases) {
    // A new scanner for each case, since remembered positions belong to one text.
    numberScanner s;
    EXPECT_EQ(s.scan(c.src, 0), c.want) << c.src;
  }
  // Asked again inside the run it scanned, it answers as a fresh scanner would.
  numberScanner s;
  // The run ends at 4 before a dot, so one digit is given back and the answer is 3.
  EXPECT_EQ(s.scan("1234.", 0), 3);
  // From the last digit there is nothing left to give back, although the remembered run is the
  // same.
  EXPECT_EQ(s.scan("1234.", 3), -1);
  EXPECT_EQ(s.scan("1234.", 1), 3);
  numberScanner t;
  // The fraction "345" stands before a dot and loses its last digit, giving 5. Starting at 1 stays
  // in the same run and must end at the same place.
  EXPECT_EQ(t.scan("12.345.", 0), 5);
  EXPECT_EQ(t.scan("12.345.", 1), 5);
}

// Covers titles on the first line, both kinds of quotes, comments and front matter, and the rules
// of buildPie: a repeated "a" keeps its first value, and of two titles the last one stays.
TEST(PieParse, SourcesToModels) {
  struct Case {
    std::string src;
    std::vector<std::string> labels;
    std::vector<double> values;
    std::string title;
    bool showData = false;
  } cases[] = {
      {"pie", {}, {}, ""},
      {"\n\npie showData", {}, {}, "", true},
      {"pie \"a\": 1", {"a"}, {1}, ""},
      {"pie title T\n\"a\": 1", {"a"}, {1}, "T"},
      {"pie showData title T", {}, {}, "T", true},
      {"pie\n  'it' : 2\n", {"it"}, {2}, ""},
      {"pie\n\"a\": 1\n\"b\": 0\n\"a\": 7\n", {"a", "b"}, {1, 0}, ""},
      {"pie\n\"a\": 00.5\n\"b\": -0\n", {"a", "b"}, {0.5, 0}, ""},
      {"pie\ntitle One\ntitle Two\n", {}, {}, "Two"},
      {"%% note\n---\nx: 1\n---\npie %% c\n\"a\":1.25 %% c\n", {"a"}, {1.25}, ""},
  };
  for (const auto& c : cases) {
    PieModel m = buildPie(parsePie(c.src), "");
    EXPECT_EQ(m.labels, c.labels) << c.src;
    std::vector<double> values;
    // Reads the values in label order, because the map itself is sorted by key and would hide a
    // wrong order.
    for (const auto& l : m.labels) values.push_back(m.values.at(l));
    EXPECT_EQ(values, c.values) << c.src;
    EXPECT_EQ(m.title, c.title) << c.src;
    EXPECT_EQ(m.showData, c.showData) << c.src;
  }
  // The title handed in serves as a fallback and gives way to the diagram's own.
  EXPECT_EQ(buildPie(parsePie("pie"), "Front").title, "Front");
  EXPECT_EQ(buildPie(parsePie("pie\ntitle Own"), "Front").title, "Own");

  PieModel m = buildPie(parsePie("pie\naccTitle:   The t\naccDescr {\n   one\n\n     two\n  }\n"), "");
  EXPECT_EQ(m.accTitle, "The t");
  // The indentation and the blank line inside the braces disappear, while the break between the
  // two texts remains.
  EXPECT_EQ(m.accDescr, "one\ntwo");
  EXPECT_EQ(joinLines("a\n  \n\t b\nc"), "a\nb\nc");
}

// Compares whole messages, caret included, so the cases also pin the position. In "007" the
// scanner takes one zero, and the error points at the second. In "1.23." it takes "1.2", and the
// lexical error points at the 3.
TEST(PieParse, Errors) {
  struct Case {
    std::string src;
    std::string want;
  } cases[] = {
      {"", "syntax: Parse error on line 1:\n\n^\nExpecting token of type 'pie' but found end of input."},
      {"pie\nshowData\n\"a\": 1",
       "syntax: Parse error on line 2:\nshowData\n^\nExpecting a section, a title, or a line break but found "
       "`showData`."},
      {"pie\n\"a\": 007",
       "syntax: Parse error on line 2:\n\"a\": 007\n------^\nExpecting a line break or the end of input but found `0`."},
      {"pie\n\"a\": 1.23.", "syntax: Lexical error on line 2. Unrecognized text.\n\"a\": 1.23.\n--------^"},
      {"pie\n\"a\" 5", "syntax: Parse error on line 2:\n\"a\" 5\n----^\nExpecting token of type ':' but found `5`."},
      {"pie\n\"a\":",
       "syntax: Parse error on line 2:\n\"a\":\n----^\nExpecting token of type 'NUMBER_PIE' but found end of input."},
      {"pie\n\"a\": -5",
       "semantic: \"a\" has invalid value: -5. Negative values are not allowed in pie charts. All slice values must "
       "be >= 0."},
      {"pie\n\"a\": 1\n\"a\": -0.5",
       "semantic: \"a\" has invalid value: -0.5. Negative values are not allowed in pie charts. All slice values must "
       "be >= 0."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.src), c.want) << c.src;
  auto r = types::Guard([&] { return Parse("pie\n\"a\": -5", {}, std::nullopt, 0, {}); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().As<types::OrvyError>()->Type, "pie");
  // A PieSection holds no source position and buildPie fills in just the type, so the line stays
  // 0.
  EXPECT_EQ(r.error().As<types::OrvyError>()->Line, 0);
}

// With a sum of 0 each share is 0 and no slice is drawn; the outline circle takes their place
// while both legend rows remain.
TEST(PieDraw, ZerosAndRings) {
  types::RenderOptions o;
  // An empty record is the request for geometry; draw tests whether it is set.
  o.Geometry = types::Geometry{};
  auto zero = render("pie\n\"a\": 0\n\"b\": 0", {}, o);
  EXPECT_THAT(zero.SVG, HasSubstr("<circle class=\"orvy-slice\" r=\"120\" fill=\"none\" stroke=\"var(--_b)\"/>"));
  EXPECT_THAT(zero.SVG, Not(HasSubstr("orvy-slice-labels")));
  EXPECT_EQ(count(zero.SVG, "orvy-legend-item"), 2u);
  ASSERT_TRUE(zero.Geometry && zero.Geometry->Pie);
  for (const auto& s : zero.Geometry->Pie->Slices) {
    EXPECT_EQ(s.Share, 0);
    EXPECT_EQ(s.Percent, "0%");
  }

  // A share of 1 spans the full turn, so the path is a ring of two half arcs instead of a wedge
  // from the centre.
  auto whole = render("pie\n\"a\": 3");
  EXPECT_THAT(whole.SVG, HasSubstr("d=\"M0,-120A120,120 0 1 1 0,120A120,120 0 1 1 0,-120Z\""));
  EXPECT_THAT(whole.SVG, HasSubstr(">100%</text>"));
  // The hole is a fraction of the radius: 0.5 * 120 gives the inner ring of 60, drawn with the
  // opposite sweep.
  auto donut = render("pie\n\"a\": 3", pieConfig({{"donutHole", js::Value{0.5}}}));
  EXPECT_THAT(donut.SVG, HasSubstr("d=\"M0,-120A120,120 0 1 1 0,120A120,120 0 1 1 0,-120ZM0,-60A60,60 0 1 0 0,60A60,60 "
                                   "0 1 0 0,-60Z\""));
  EXPECT_EQ(ring(10, "0"), "M0,-10A10,10 0 1 0 0,10A10,10 0 1 0 0,-10Z");
  // A quarter turn runs from the top to the right. The cosine of pi / 2 is not exactly 0 in
  // doubles, yet the coordinate has to print as 0.
  EXPECT_EQ(slice(0, std::numbers::pi / 2, 100, 0), "M0,0L0,-100A100,100 0 0 1 100,0Z");
  EXPECT_EQ(slice(0, std::numbers::pi / 2, 100, 50), "M0,-100A100,100 0 0 1 100,0L50,0A50,50 0 0 0 0,-50Z");
  // An angle of 4 exceeds pi, so the large-arc flag must be 1.
  EXPECT_THAT(slice(0, 4, 100, 0), HasSubstr(" 0 1 1 "));
}

// The total is 200, so "tiny" has 0.5%, below the 1% a slice needs. Its percentage still rounds up
// to "1%" in the geometry.
TEST(PieDraw, TinySliceKeepsItsRowAndColour) {
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  auto r = render("pie\n\"a\": 50\n\"tiny\": 1\n\"c\": 149", {}, o);
  EXPECT_EQ(count(r.SVG, "<path class=\"orvy-slice\""), 2u);
  // A slice's data-id is followed by its path data, a legend row's by a rect; the two checks tell
  // them apart that way.
  EXPECT_THAT(r.SVG, Not(HasSubstr("data-id=\"tiny\" d=")));
  EXPECT_THAT(r.SVG, HasSubstr("data-id=\"tiny\"><rect"));
  // The third label keeps colour 3 and starts where the first slice ended, at a quarter turn.
  EXPECT_THAT(r.SVG, HasSubstr("data-id=\"c\" d=\"M0,0L120,0A"));
  // The closing tag ties the colour to the last path in the slices group, since a legend rect is
  // followed by its label.
  EXPECT_THAT(r.SVG, HasSubstr("fill=\"" + svg::SeriesColor(2) + "\"/></g>"));
  ASSERT_TRUE(r.Geometry && r.Geometry->Pie);
  EXPECT_EQ(r.Geometry->Pie->Slices[1].Share, 1.0 / 200);
  EXPECT_EQ(r.Geometry->Pie->Slices[1].Percent, "1%");
}

TEST(PieDraw, Settings) {
  // Label size 14 at font size 16; an inside label stands 4.9 below the point of its middle angle.
  auto plain = render("pie\n\"a\": 1\n\"b\": 1");
  // Two halves have their middles at a quarter and three quarters of a turn, so x is 0.75 * 120 to
  // either side.
  EXPECT_THAT(plain.SVG, HasSubstr("font-size=\"14\" text-anchor=\"middle\" fill=\"var(--_bg)\"><text x=\"90\" "
                                   "y=\"4.9\">50%</text><text x=\"-90\" y=\"4.9\">50%</text>"));
  struct Case {
    js::Value::Map pie;
    std::string wantX;  // the first inside label at a right angle
  } cases[] = {
      {{{"textPosition", js::Value{1.5}}}, "90"},
      {{{"textPosition", js::Value{std::string("0.5")}}}, "90"},
      {{{"textPosition", js::Value{int64_t{1}}}}, "90"},
      {{{"textPosition", js::Value{0.5}}}, "60"},
      {{{"textPosition", js::Value{1.0}}}, "120"},
  };
  for (const auto& c : cases) {
    auto r = render("pie\n\"a\": 1\n\"b\": 1", pieConfig(c.pie));
    EXPECT_THAT(r.SVG, HasSubstr("<text x=\"" + c.wantX + "\" y=\"4.9\">50%")) << c.wantX;
  }
  // Above 0.9 the hole is ignored, so the slices start from the centre again.
  auto noHole = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"donutHole", js::Value{0.95}}}));
  EXPECT_THAT(noHole.SVG, HasSubstr("d=\"M0,0L"));
  auto hole = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"donutHole", js::Value{0.5}}}));
  EXPECT_THAT(hole.SVG, HasSubstr("d=\"M0,-120A120,120 0 0 1 0,120L0,60A60,60 0 0 0 0,-60Z\""));
}

// For "right" the centre is 8 + 120 = 128, and the rows start at x = 128 + 120 + 32 = 280. The
// legend's top is 8 + (240 - 52) / 2 = 102; the first box lies 13 - 6 = 7 lower, at 109.
TEST(PieDraw, LegendPositions) {
  // Two labels: legend height 52, pie diameter 240, padding 8.
  struct Case {
    std::string pos;
    std::string place;  // the pie's translation
    std::string firstRow;
  } cases[] = {
      {"right", "translate(128,128)", "<rect x=\"280\" y=\"109\""},
      {"top", "translate(128,200)", "y=\"15\""},
      {"bottom", "translate(128,128)", "y=\"275\""},
      {"center", "translate(128,128)", "y=\"109\""},
      {"sideways", "translate(128,128)", "<rect x=\"280\" y=\"109\""},
  };
  for (const auto& c : cases) {
    auto r = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"legendPosition", js::Value{c.pos}}}));
    EXPECT_THAT(r.SVG, HasSubstr(c.place)) << c.pos;
    EXPECT_THAT(r.SVG, HasSubstr("data-id=\"a\">" + c.firstRow.substr(0, 0))) << c.pos;
    EXPECT_THAT(r.SVG, HasSubstr(c.firstRow)) << c.pos;
  }
  auto right = render("pie\n\"a\": 1\n\"b\": 1");
  // A boolean turns into the text "true", which names no position, so the drawing must equal the
  // default one.
  auto unknown = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"legendPosition", js::Value{true}}}));
  EXPECT_EQ(unknown.SVG, right.SVG);
  EXPECT_EQ(right.Height, 256);
  auto top = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"legendPosition", js::Value{std::string("top")}}}));
  EXPECT_EQ(top.Height, 240 + 20 + 52 + 16);
  auto left = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"legendPosition", js::Value{std::string("left")}}}));
  EXPECT_THAT(left.SVG, HasSubstr("<rect x=\"8\" y=\"109\""));
  // Swapping sides moves the legend and the pie but adds no width.
  EXPECT_EQ(left.Width, right.Width);

  // Too wide for the room: the tight drawing puts the legend under a smaller pie.
  types::RenderOptions narrow;
  // The padding takes 16 of the 200, which leaves a diameter of 184 and hence the radius of 92
  // expected below.
  narrow.MaxWidth = 200;
  auto fitted = render("pie\n\"a\": 1\n\"b\": 1", pieConfig({{"legendPosition", js::Value{std::string("left")}}}),
                       narrow);
  EXPECT_LE(fitted.Width, 200);
  auto rows = fitted.SVG.find("orvy-legend\"");
  ASSERT_NE(rows, std::string::npos);
  EXPECT_THAT(fitted.SVG, HasSubstr("A92,92 "));
  // The legend now adds its gap and two rows below the pie, though the setting asked for the left
  // side.
  EXPECT_EQ(fitted.Height, std::ceil(184 + 20 + 52 + 16));
}

TEST(PieDraw, NarrowNeighboursStepAlongTheRim) {
  auto r = render("pie\n\"big\": 96\n\"a\": 2\n\"b\": 2");
  auto outside = texts(r.SVG, "<g class=\"orvy-slice-labels\" transform=\"translate(156,156)\" font-size=\"14\" "
                              "text-anchor=\"middle\">");
  ASSERT_EQ(outside.size(), 2u);
  // Outside labels sit 14 units beyond the radius of 120.
  double rim = 134;
  double w = text::MetricsMeasurer()->Width("2%", 14, 0);
  // Repeats draw's overlap test for two labels of equal width: half the sum of the widths plus 2
  // is w + 2, and the height limit is 14 + 2. Both y values include the shift of 4.9, which
  // cancels out.
  auto clash = [&](double x, double y) {
    return std::abs(x - outside[0].first) < w + 2 && std::abs(y - outside[0].second) < 16;
  };
  // The first stands at its middle angle; the second left its own by whole steps of 2 units.
  double twoPi = 2 * std::numbers::pi;
  double mA = (twoPi * 0.96 + (twoPi * 0.96 + twoPi * 0.02)) / 2;
  // The tolerance leaves room for the rounding of the printed coordinates.
  EXPECT_NEAR(outside[0].first, rim * js::Sin(mA), 0.006);
  double m = (twoPi * 0.98 + (twoPi * 0.98 + twoPi * 0.02)) / 2;
  int steps = 0;
  // Steps the second label just as draw does, starting from its own middle angle.
  while (clash(rim * js::Sin(m), -rim * js::Cos(m) + 4.9)) {
    m += 2 / rim;
    ++steps;
  }
  // Makes sure the labels did clash at first; otherwise the stepping would go untested.
  EXPECT_GT(steps, 0);
  EXPECT_NEAR(outside[1].first, rim * js::Sin(m), 0.006);
  EXPECT_NEAR(outside[1].second, -rim * js::Cos(m) + 4.9, 0.006);
}

// Each value of 1e308 is finite, but their sum exceeds the largest double, about 1.8e308. draw
// then takes the sum as 0, so the chart looks like one of zeros while the legend still shows the
// real values.
TEST(PieDraw, HugeValuesDrawNoNaN) {
  std::string big = "1" + std::string(308, '0');
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  auto r = render("pie showData\n\"a\": " + big + "\n\"b\": " + big, {}, o);
  EXPECT_THAT(r.SVG, Not(HasSubstr("NaN")));
  EXPECT_THAT(r.SVG, HasSubstr("<circle class=\"orvy-slice\""));
  EXPECT_THAT(r.SVG, HasSubstr("a [1e+308]"));
  ASSERT_TRUE(r.Geometry && r.Geometry->Pie);
  for (const auto& s : r.Geometry->Pie->Slices) {
    EXPECT_EQ(s.Share, 0);
    EXPECT_EQ(s.Percent, "0%");
  }
}

// The host supplies a measurer that returns NaN, a negative font size and infinite padding; none
// of them may reach the markup. A label size of 14 shows that the font size fell back to 16, as
// 0.875 * 16 is 14.
TEST(PieDraw, HostValuesOutOfRange) {
  struct broken : text::TextMeasurer {
    double Width(std::string_view, double, int) const override { return std::nan(""); }
  };
  types::RenderOptions o;
  o.Measurer = std::make_shared<broken>();
  o.FontSize = -3;
  o.Padding = std::numeric_limits<double>::infinity();
  auto r = render("pie title T\n\"a\": 1\n\"b\": 3", {}, o);
  EXPECT_THAT(r.SVG, Not(HasSubstr("NaN")));
  EXPECT_THAT(r.SVG, Not(HasSubstr("inf")));
  EXPECT_THAT(r.SVG, HasSubstr("font-size=\"14\""));
}

// Slice ends and middles at the angles of a fixed pie, against Node 20's Math.sin and
// Math.cos (testdata/gen_angles.js).
TEST(PieDraw, AnglesMatchECMAScript) {
  auto file = base::ReadFile("testdata/angles.txt");
  ASSERT_TRUE(file);
  std::istringstream in(*file);
  // The smallest value, 8 of about 722, is still above 1%, so each slice is drawn and its end
  // point appears in the markup.
  std::vector<double> values = {386, 85.5, 15, 10, 8, 33.25, 123.456, 42, 9.99, 9};
  double sum = 0;
  // Adds in the same order as draw, because a different order can change the last bits of the sum
  // and with them the angles.
  for (double v : values) sum += v;
  double a = 0;
  std::string src = "pie";
  for (size_t i = 0; i < values.size(); ++i) src += "\n\"s" + std::to_string(i) + "\": " + js::Num(values[i]);
  std::string svgText = render(src).SVG;
  for (double v : values) {
    // Groups the terms as draw does; the angle is compared as text, so a difference in the last
    // bit would fail.
    double end = a + 2 * std::numbers::pi * (v / sum);
    double mid = (a + end) / 2;
    // The reference file has two lines per value, the end angle first and then the middle, and is
    // read strictly in step with this loop.
    for (double t : {end, mid}) {
      std::string line;
      ASSERT_TRUE(std::getline(in, line));
      std::istringstream fields(line);
      std::string angle, sin, cos;
      fields >> angle >> sin >> cos;
      EXPECT_EQ(js::Num(t), angle);
      EXPECT_EQ(js::Num(js::Sin(t)), sin) << angle;
      EXPECT_EQ(js::Num(js::Cos(t)), cos) << angle;
      if (t == end) {
        // Builds the rim point from the reference sine and cosine at radius 120, which ties the
        // file to the printed path as well as to the functions.
        std::string at = svg::Num(120 * std::stod(sin)) + "," + svg::Num(-(std::stod(cos) * 120));
        EXPECT_EQ(point(t, 120), at);
        EXPECT_THAT(svgText, HasSubstr(at)) << angle;
      }
    }
    a = end;
  }
}

// Runs sample sources through the public entry point, so choosing the diagram type is covered too,
// and checks the markup against the geometry returned with it.
TEST(PieCommand, Fixtures) {
  for (const char* name : {"mixed", "zero", "huge"}) {
    SCOPED_TRACE(name);
    auto src = base::ReadFile(std::string("testdata/") + name + ".txt");
    ASSERT_TRUE(src);
    types::RenderOptions o;
    o.Geometry = types::Geometry{};
    // Helvetica's metrics, as the built-in measurer's, so the pixels follow the sizes.
    o.FontFamily = "Nimbus Sans";
    auto r = core::Render(*src, o);
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(svgtest::XmlProblems(r->SVG), "");
    EXPECT_THAT(r->SVG, Not(HasSubstr("NaN")));

    // The geometry tells the markup's story.
    ASSERT_TRUE(r->Geometry && r->Geometry->Pie);
    const types::GeoPie& g = *r->Geometry->Pie;
    EXPECT_EQ(r->Geometry->Width, r->Width);
    EXPECT_THAT(r->SVG, HasSubstr("viewBox=\"0 0 " + svg::Num(r->Width) + " " + svg::Num(r->Height) + "\""));
    // Each slice in the geometry has a legend row, whether it was drawn or not.
    EXPECT_EQ(count(r->SVG, "class=\"orvy-legend-item\""), g.Slices.size());
    size_t drawn = 0;
    for (const auto& s : g.Slices) {
      // The geometry holds decoded labels, so they are escaped again to match the markup.
      EXPECT_THAT(r->SVG, HasSubstr("data-id=\"" + svg::Esc(s.Label) + "\"><rect"));
      // The same 1% limit as in draw, in the same form; the two have to change together.
      if (100 * s.Share >= 1) {
        ++drawn;
        EXPECT_THAT(r->SVG, HasSubstr("data-id=\"" + svg::Esc(s.Label) + "\" d=\""));
        EXPECT_THAT(r->SVG, HasSubstr(">" + s.Percent + "</text>"));
      }
    }
    // Catches paths beyond the expected ones, which the searches inside the loop would miss.
    EXPECT_EQ(count(r->SVG, "<path class=\"orvy-slice\""), drawn);

    // Ink stays inside the viewBox.
    auto ink = svgtest::InkOf(r->SVG, int(r->Width), int(r->Height));
    ASSERT_TRUE(ink) << ink.error().Message();
    // Some ink must be found, or a blank picture would pass the check that none lies outside.
    EXPECT_GT(ink->inside, 0);
    EXPECT_EQ(ink->outside, 0);
  }
}

}  // namespace
}  // namespace quilan::diagrams::pie
