/*
 * Checks the sequence diagram renderer from source text to SVG and geometry. Most tests go through
 * drawn, which parses the text, makes sure positions are requested and renders; they then compare
 * Geometry numbers or search the SVG string. Geometry already includes the drawing's translation
 * while coordinates inside the SVG do not, so a test that mixes the two first adds shiftX. Fitting
 * calls draw directly to tell the normal, tight and stretched drawings apart. Two tests also run
 * the built command as a child process on real files, so they depend on the QUILAN_BIN macro.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/label.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::sequence {
namespace {

// Guard turns a parser error into a failed result, which is recorded here without stopping the
// test; the caller then gets whatever the parser had put in db so far.
SeqDb parsed(std::string_view src) {
  SeqDb db;
  auto r = types::Guard([&] { parseSequence(src, db); });
  EXPECT_TRUE(r) << src << ": " << r.error().Message();
  return db;
}

types::ConfigMap seqConfig(js::Value::Map m) {
  types::ConfigMap c;
  c["sequence"] = js::Value{std::move(m)};
  return c;
}

// An engaged Geometry is the request for positions: without one the result carries none, which
// Document checks through noGeo.
types::RenderOptions withGeometry() {
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  return o;
}

types::Rendered drawn(std::string_view src, const types::ConfigMap& config = {},
                      types::RenderOptions o = withGeometry()) {
  // Callers may pass options built from scratch; filling Geometry in here is what lets the tests
  // dereference r.Geometry without looking first.
  if (!o.Geometry) o.Geometry = types::Geometry{};
  return renderSequence(parsed(src), config, o);
}

// The result points into r, so r must be a named drawing that outlives it, not a temporary. An
// unknown id records a failure and yields a shared default actor, so the test goes on to its other
// checks instead of crashing.
const types::GeoActor& actor(const types::Rendered& r, std::string_view id) {
  for (const auto& a : r.Geometry->Actors) {
    if (a.ID == id) return a;
  }
  ADD_FAILURE() << "no actor " << id;
  static types::GeoActor none;
  return none;
}

// The x of the drawing's translation.
double shiftX(const std::string& svg) {
  // Only the first translate in the document counts, and only its x: "translate(12,8)" gives 12.
  // Without a match the test is marked failed and 0 is returned.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("translate\\(([-0-9.]+),")));
  return m.empty() ? 0 : std::stod(m[1]);
}

// Size 14 is what the expectations for message labels and box titles use; figure names are
// measured at 16, so those callers pass it.
double width(std::string_view s, double size = 14) { return text::MetricsMeasurer()->Width(s, size, 0); }

// The numbers of attribute attr in every element that carries marker.
std::vector<double> attrs(const std::string& svg, const std::string& marker, const std::string& attr) {
  std::vector<double> out;
  // The marker goes into the pattern unescaped, so it must hold no regex characters with a special
  // meaning. Excluding ">" on both sides keeps a match inside one tag.
  std::regex re("<[^>]*" + marker + "[^>]*>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    std::string el = it->str();
    // The space before the name keeps "x" from matching inside "rx". The 3 added below skips that
    // space, the equals sign and the opening quote, and stod stops by itself at the closing quote.
    // Elements lacking the attribute add nothing, so results need not line up with the elements
    // matched.
    size_t p = el.find(" " + attr + "=\"");
    if (p != std::string::npos) out.push_back(std::stod(el.substr(p + attr.size() + 3)));
  }
  return out;
}

TEST(SequenceDraw, Settings) {
  const std::string src = "sequenceDiagram\nA->>B: x\n";
  auto wide = drawn(src, seqConfig({{"width", js::Value{150.0}}}));
  EXPECT_EQ(actor(wide, "A").W, 150);
  auto wrapped = drawn("sequenceDiagram\nparticipant A as :wrap: one two three four five six seven eight nine\n",
                       seqConfig({{"width", js::Value{150.0}}}));
  // Wrapping is held to the configured 150 plus 16 on each side, and the check for more than one
  // label line makes sure the text really was broken and not just short enough.
  EXPECT_LE(actor(wrapped, "A").W, 150 + 2 * 16);
  EXPECT_GT(actor(wrapped, "A").Label.size(), 1u);

  double base = drawn(src).Geometry->Messages[0].Y;
  // Each case gives a messageMargin and the gap it should produce. A margin of 35 matches the
  // default gap of 14, 100 gives 79, and 10 gives 4 and not a negative gap. The number 2001 and
  // the string "40" are not accepted and leave the default.
  struct Case {
    js::Value margin;
    double gap;
  } margins[] = {{js::Value{35.0}, 14}, {js::Value{10.0}, 4}, {js::Value{100.0}, 79},
                 {js::Value{2001.0}, 14}, {js::Value{std::string("40")}, 14}};
  for (const auto& c : margins) {
    auto r = drawn(src, seqConfig({{"messageMargin", c.margin}}));
    // Only the change against the default drawing is compared, so the test does not depend on how
    // high the heads are: for margin 100 the message moves down by 79 - 14 = 65.
    EXPECT_EQ(r.Geometry->Messages[0].Y - base, c.gap - 14) << js::String(c.margin);
  }
  // The string "no" is not the boolean false, so the footers must stay; only a real false removes
  // them.
  EXPECT_NE(drawn(src, seqConfig({{"mirrorActors", js::Value{std::string("no")}}})).SVG.find("orvy-actor-footer"),
            std::string::npos);
  EXPECT_EQ(drawn(src, seqConfig({{"mirrorActors", js::Value{false}}})).SVG.find("orvy-actor-footer"),
            std::string::npos);
}

TEST(SequenceDraw, Gaps) {
  std::string label(60, 'w');
  auto r = drawn("sequenceDiagram\nA->>B: " + label + "\n");
  // Lifelines stand as far apart as the label needs: its width, 12 on each side and 10 more. The
  // sums below write this allowance as 34.
  EXPECT_NEAR(actor(r, "B").X - actor(r, "A").X, width(label) + 2 * 12 + 10, 1e-9);

  // A message across three participants uses what the neighbours already need, then shares.
  std::string l1(30, 'w'), l2(10, 'w'), l3(120, 'w');
  auto s = drawn("sequenceDiagram\nA->>B: " + l1 + "\nB->>C: " + l2 + "\nA->>C: " + l3 + "\n");
  double ab = actor(s, "B").X - actor(s, "A").X, bc = actor(s, "C").X - actor(s, "B").X;
  // The long label must need more than the two gaps already provide, or there would be no
  // shortfall to share out.
  double need = width(l3) + 34;
  EXPECT_NEAR(ab + bc, need, 1e-9);
  // The B to C label is short, so that gap is set by the minimum, 40 between two shapes 64 wide,
  // which is 104 between centres. The shortfall is split evenly: gaps of 300 and 104 under a
  // message needing 604 lack 200, so each grows by 100.
  double before = (width(l1) + 34) + std::max(width(l2) + 34, 40 + 64.0);
  EXPECT_NEAR(ab - (width(l1) + 34), (need - before) / 2, 1e-9);

  // Participants of different boxes sit 2 x boxMargin further apart than those of one box.
  auto one = drawn("sequenceDiagram\nbox X\nparticipant A\nparticipant B\nend\n");
  auto two = drawn("sequenceDiagram\nbox X\nparticipant A\nend\nbox Y\nparticipant B\nend\n");
  // X is a centre, so this measures the free space from the right edge of the first shape to the
  // left edge of the second.
  auto shapes = [](const types::Rendered& d) {
    const auto& a = d.Geometry->Actors[0];
    const auto& b = d.Geometry->Actors[1];
    return (b.X - b.W / 2) - (a.X + a.W / 2);
  };
  EXPECT_EQ(shapes(one), 40);
  EXPECT_EQ(shapes(two), 60);

  // A box title wider than its participant widens the gaps on both sides by half the excess.
  std::string title(40, 'w');
  auto plain = drawn("sequenceDiagram\nparticipant A\nparticipant B\nparticipant C\n");
  auto grown = drawn("sequenceDiagram\nparticipant A\nbox " + title + "\nparticipant B\nend\nparticipant C\n");
  // The participant is 64 wide and its box title hangs over it equally on both sides. The extra 10
  // expected below is a single box margin, since only one side of each gap lies in a box; between
  // two boxes it was 20.
  double excess = (width(title) - 64) / 2;
  EXPECT_NEAR(actor(grown, "B").X - actor(grown, "A").X, actor(plain, "B").X - actor(plain, "A").X + 10 + excess, 1e-9);
  EXPECT_NEAR(actor(grown, "C").X - actor(grown, "B").X, actor(plain, "C").X - actor(plain, "B").X + 10 + excess, 1e-9);

  // Hidden participants take no column.
  auto hidden = drawn("sequenceDiagram\nparticipant A\nparticipant C\nparticipant B\nA->>B: x\n",
                      seqConfig({{"hideUnusedParticipants", js::Value{true}}}));
  // C is declared but no message uses it, so it must be missing from the geometry as well as from
  // the SVG.
  ASSERT_EQ(hidden.Geometry->Actors.size(), 2u);
  EXPECT_EQ(hidden.SVG.find("data-id=\"C\""), std::string::npos);
}

TEST(SequenceDraw, Participants) {
  auto r = drawn(
      "sequenceDiagram\nparticipant P\nparticipant F@{ \"type\": \"actor\" }\nparticipant E@{ \"type\": \"entity\" }\n"
      "participant C@{ \"type\": \"collections\" }\nparticipant Q@{ \"type\": \"queue\" }\n"
      "participant O@{ \"type\": \"other\" }\nparticipant N@{ \"type\": \"actor\", \"alias\": \"\" } as :wrap:\n");
  // A figure is as wide as its name at size 16 plus 8, but never under 40; its height is 38 plus
  // the laid-out name.
  EXPECT_EQ(actor(r, "F").W, std::max(40.0, 8 + width("F", 16)));
  EXPECT_EQ(actor(r, "F").H, 38 + text::LayoutLabel("F", false, *text::MetricsMeasurer(), 16, INFINITY, 0).Height);
  // Collections are 5 larger both ways than a plain participant with a one-letter name, and a
  // queue is 12 wider at the same height.
  EXPECT_EQ(actor(r, "C").W, actor(r, "P").W + 5);
  EXPECT_EQ(actor(r, "C").H, actor(r, "P").H + 5);
  EXPECT_EQ(actor(r, "Q").W, actor(r, "P").W + 12);
  EXPECT_EQ(actor(r, "Q").H, actor(r, "P").H);
  // An unknown type falls back to a plain participant, both in the reported kind and in the SVG
  // class.
  EXPECT_EQ(actor(r, "O").Kind, "participant");
  EXPECT_NE(r.SVG.find("orvy-actor-participant\" data-id=\"O\""), std::string::npos);
  // Here the alias leaves an empty label, so the figure falls to its smallest size and no room is
  // kept for a line of text.
  EXPECT_EQ(actor(r, "N").W, 40);
  EXPECT_EQ(actor(r, "N").H, 34);
  // Every participant's head and footer stand on its lifeline.
  for (const auto& a : r.Geometry->Actors) EXPECT_EQ(a.Foot, a.LifeEnd) << a.ID;

  // Ink on figure names in a filled box only.
  auto boxed = drawn("sequenceDiagram\nbox rgb(0,0,80) Dark\nactor U\nparticipant S\nend\nactor V\n");
  std::smatch m;
  // The lazy match runs from the id to the first closing group tag, so each search sees one
  // participant's markup and not the classes of its neighbours.
  ASSERT_TRUE(std::regex_search(boxed.SVG, m, std::regex("data-id=\"U\">.*?</g>")));
  EXPECT_NE(m.str().find("orvy-fg-on-dark"), std::string::npos);
  ASSERT_TRUE(std::regex_search(boxed.SVG, m, std::regex("data-id=\"S\">.*?</g>")));
  EXPECT_EQ(m.str().find("orvy-fg-on"), std::string::npos);
  ASSERT_TRUE(std::regex_search(boxed.SVG, m, std::regex("data-id=\"V\">.*?</g>")));
  EXPECT_EQ(m.str().find("orvy-fg-on"), std::string::npos);

  // A box title that is markup alone draws as no title: no empty line, no room above.
  auto untitled = drawn("sequenceDiagram\nbox red\nparticipant A\nend\nA->>A: x\n");
  for (const char* heading : {"red</style>", "red <b></b>", "red <br>"}) {
    auto tagged = drawn("sequenceDiagram\nbox " + std::string(heading) + "\nparticipant A\nend\nA->>A: x\n");
    // Each heading starts with the colour red and leaves no text once its markup is gone, so the
    // drawing must be as high as the one with a colour alone.
    EXPECT_EQ(tagged.Height, untitled.Height) << heading;
    EXPECT_EQ(tagged.SVG.find("orvy-cluster-label"), std::string::npos) << heading;
  }
  auto titled = drawn("sequenceDiagram\nbox red Team\nparticipant A\nend\nA->>A: x\n");
  // A real title does add height, which shows that the equal heights above mean something.
  EXPECT_GT(titled.Height, untitled.Height);
}

TEST(SequenceDraw, Activations) {
  auto empty = drawn("sequenceDiagram\nparticipant A\nactivate A\ndeactivate A\n");
  // Nothing happens between the two statements, yet the bar still gets a height of 14 so that it
  // can be seen.
  EXPECT_EQ(attrs(empty.SVG, "orvy-activation\"", "height"), (std::vector<double>{14}));

  auto nested = drawn("sequenceDiagram\nparticipant L\nparticipant A\nparticipant R\nactivate A\nactivate A\n"
                      "L->>A: from left\nR->>A: from right\ndeactivate A\ndeactivate A\n");
  double x = actor(nested, "A").X;
  auto xs = attrs(nested.SVG, "orvy-activation\"", "x");
  ASSERT_EQ(xs.size(), 2u);
  double dx = shiftX(nested.SVG);
  std::vector<double> shifted = {xs[0] + dx, xs[1] + dx};
  // Sorting by x makes the check independent of the order in which the bars are written to the
  // SVG.
  std::sort(shifted.begin(), shifted.end());
  // The outer bar starts 5 left of the lifeline and the nested one 4 further right. A message from
  // the left therefore stops at x - 5, on the outer bar, and one from the right at x + 9, which is
  // the inner bar's left edge at x - 1 plus a width of 10.
  EXPECT_NEAR(shifted[0], x - 5, 1e-9);
  EXPECT_NEAR(shifted[1], x - 1, 1e-9);
  const auto& msgs = nested.Geometry->Messages;
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NEAR(msgs[0].X1, x - 5, 1e-9);
  EXPECT_NEAR(msgs[1].X1, x + 9, 1e-9);

  // A message followed by its receiver's activation already ends at the new bar.
  auto starting = drawn("sequenceDiagram\nA->>+B: x\n");
  EXPECT_NEAR(starting.Geometry->Messages[0].X1, actor(starting, "B").X - 5, 1e-9);
}

TEST(SequenceDraw, Badges) {
  types::ConfigMap numbered = seqConfig({{"showSequenceNumbers", js::Value{true}}});
  auto plain = drawn("sequenceDiagram\nA->>B: x\n");
  auto badged = drawn("sequenceDiagram\nA->>B: x\nA-|\\B: y\nA/|-B: z\n", numbered);
  // A badge is as wide as its number at size 12 plus 8, with a minimum of 16.
  double bw = std::max(16.0, text::MetricsMeasurer()->Width("1", 12, 0) + 8);
  const auto& m = badged.Geometry->Messages;
  // Badges can move the whole drawing sideways, so the message start is compared only after taking
  // out how far the first actor moved.
  double shift = badged.Geometry->Actors[0].X - plain.Geometry->Actors[0].X;
  // The badge is centred on the line's start, so the line itself begins half a badge further on.
  EXPECT_NEAR(m[0].X0, plain.Geometry->Messages[0].X0 + shift + bw / 2, 1e-9);
  // The badge sits at the start of an end-headed half arrow and at the end of a start-only one.
  auto cx = attrs(badged.SVG, "rx=\"8\"", "x");
  ASSERT_EQ(cx.size(), 3u);
  double dx = shiftX(badged.SVG);
  // Despite its name, cx holds left edges in untranslated coordinates; adding the shift and half a
  // badge gives the centre that should lie on the lifeline.
  EXPECT_NEAR(cx[1] + dx + bw / 2, actor(badged, "A").X, 1e-9);
  EXPECT_NEAR(cx[2] + dx + bw / 2, actor(badged, "B").X, 1e-9);
  EXPECT_NE(badged.SVG.find(">3</text>"), std::string::npos);
}

// Badge numbers against Node 20's Math.round((c + s) * 100) / 100 and String().
TEST(SequenceDraw, NumberingSteps) {
  // The field want lists five successive badges. The start is printed as given and only the values
  // after it are rounded to two decimals: 1.005 stays, then 1.005 + 0.01 falls just below 1.015 in
  // binary and becomes 1.01. Around 1e21 a step of 1 is smaller than the distance between
  // neighbouring doubles, so the number stops changing after the first rounding.
  struct Case {
    double start, step;
    std::vector<std::string> want;
  } cases[] = {
      {1, 1, {"1", "2", "3", "4", "5"}},
      {0.1, 0.2, {"0.1", "0.3", "0.5", "0.7", "0.9"}},
      {1.005, 0.01, {"1.005", "1.01", "1.02", "1.03", "1.04"}},
      {10, 5, {"10", "15", "20", "25", "30"}},
      {2.5, -1.25, {"2.5", "1.25", "0", "-1.25", "-2.5"}},
      {1e21, 1, {"1e+21", "999999999999999900000", "999999999999999900000", "999999999999999900000",
                 "999999999999999900000"}},
      {0.07, 0.07, {"0.07", "0.14", "0.21", "0.28", "0.35"}},
      {-3, 0.333, {"-3", "-2.67", "-2.34", "-2.01", "-1.68"}},
      {123456.785, 0.005, {"123456.785", "123456.79", "123456.8", "123456.81", "123456.82"}},
  };
  for (const auto& c : cases) {
    double n = c.start;
    std::vector<std::string> got;
    for (int i = 0; i < 5; i++) {
      got.push_back(js::Num(n));
      n = nextNumber(n, c.step);
    }
    EXPECT_EQ(got, c.want) << c.start << " " << c.step;
  }
  // The third message follows "autonumber off", so the 20 that would come next must not be drawn.
  auto r = drawn("sequenceDiagram\nautonumber 10 5\nA->>B: x\nA->>B: y\nautonumber off\nA->>B: z\n");
  EXPECT_NE(r.SVG.find(">10</text>"), std::string::npos);
  EXPECT_NE(r.SVG.find(">15</text>"), std::string::npos);
  EXPECT_EQ(r.SVG.find(">20</text>"), std::string::npos);
}

TEST(SequenceDraw, SelfMessagesAndLabels) {
  auto square = drawn("sequenceDiagram\nA->>A: x\n", seqConfig({{"rightAngles", js::Value{true}}}));
  // With right angles the loop is a horizontal, a vertical and a horizontal stroke and nothing
  // else; the default loop is told by its arcs of radius 6.
  EXPECT_TRUE(std::regex_search(square.SVG, std::regex("<path d=\"M[-0-9.]+,[-0-9.]+H[-0-9.]+V[-0-9.]+H[-0-9.]+\"")));
  auto round = drawn("sequenceDiagram\nA->>A: x\n");
  EXPECT_NE(round.SVG.find("A6,6 0 0 1"), std::string::npos);

  // A label crossing a lifeline gets a plate; one over a dark rect block gets its ink.
  auto crossing = drawn("sequenceDiagram\nparticipant A\nparticipant B\nparticipant C\nA->>C: a label\n");
  // The message from A to C runs over B's lifeline, so its label needs a plate in the background
  // colour to stay readable.
  EXPECT_NE(crossing.SVG.find("rx=\"3\" fill=\"var(--_bg)\""), std::string::npos);
  auto dark = drawn("sequenceDiagram\nrect rgb(10, 10, 10)\nA->>B: on dark\nend\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dark.SVG, m, std::regex("<g class=\"orvy-edge-label\"[^>]*>.*?</g>")));
  EXPECT_NE(m.str().find("orvy-fg-on-dark"), std::string::npos);
  // On the dark block a plate would cut a light patch into the fill, so the label changes its ink
  // and has no plate.
  EXPECT_EQ(m.str().find("var(--_bg)"), std::string::npos);
}

TEST(SequenceDraw, CreateAndDestroy) {
  auto r = drawn("sequenceDiagram\nA->>B: x\ncreate participant C\nA->>C: new\ncreate actor D\nA->>D: new\n"
                 "destroy B\nB->>A: bye\n");
  const auto& c = actor(r, "C");
  const auto& msgs = r.Geometry->Messages;
  // Message 1 creates C, so C's head is centred on that message's height instead of standing in
  // the top row, and the arrow ends 1 short of its left edge.
  EXPECT_NEAR(c.Top + c.H / 2, msgs[1].Y, 1e-9);
  EXPECT_NEAR(msgs[1].X1, c.X - (c.W / 2 + 1), 1e-9);
  // An arrow that creates a figure stops 18 from the figure's centre, whatever the width of its
  // name.
  EXPECT_NEAR(msgs[2].X1, actor(r, "D").X - 18, 1e-9);
  EXPECT_NEAR(c.LifeStart, c.Top + c.H, 1e-9);
  const auto& b = actor(r, "B");
  // Destroying B ends its lifeline 16 below the message. A Foot of -1 means there is no footer,
  // and the cross matched below is drawn in its place.
  EXPECT_NEAR(b.LifeEnd, msgs[3].Y + 16, 1e-9);
  EXPECT_EQ(b.Foot, -1);
  EXPECT_TRUE(std::regex_search(r.SVG, std::regex("orvy-destroy\" data-id=\"B\" d=\"M[-0-9.]+,[-0-9.]+L")));
  EXPECT_EQ(r.SVG.find("orvy-actor-footer\" data-id=\"B\""), std::string::npos);
}

TEST(SequenceDraw, Document) {
  auto empty = drawn("sequenceDiagram\n");
  // An empty diagram is 40 by 26 inside a padding of 8 on every side. With a padding of 20 the
  // same content gives 40 + 40 = 80 and 26 + 40 = 66.
  EXPECT_EQ(empty.Width, 40 + 16);
  EXPECT_EQ(empty.Height, 26 + 16);
  auto o = withGeometry();
  o.Padding = 20;
  auto padded = drawn("sequenceDiagram\n", {}, o);
  EXPECT_EQ(padded.Width, 80);
  EXPECT_EQ(padded.Height, 66);

  auto plain = drawn("sequenceDiagram\nA->>B: x\n");
  auto titled = drawn("sequenceDiagram\ntitle Hello\nA->>B: x\n");
  double shift = titled.Geometry->Actors[0].Top - plain.Geometry->Actors[0].Top;
  double h = svg::TitleLabel("Hello", text::MetricsMeasurer(), 16, INFINITY).Height;
  EXPECT_NEAR(shift, h + 12, 1e-9);
  // A title pushes everything down by its own height plus 12. Actor positions keep the fraction,
  // while the height of the document is rounded up to a whole number.
  EXPECT_EQ(titled.Height, std::ceil(plain.Height + h + 12));
  EXPECT_NE(titled.SVG.find("class=\"orvy-title\""), std::string::npos);

  auto boxes = drawn("sequenceDiagram\nbox Team\nparticipant A\nend\nbox red\nparticipant B\nend\n");
  // "Team" is no colour, so it becomes the title and the id of its box; "red" only paints the
  // other box, whose group then has no id.
  EXPECT_NE(boxes.SVG.find("<g class=\"orvy-cluster orvy-box\" data-id=\"Team\"><rect"), std::string::npos);
  EXPECT_NE(boxes.SVG.find("fill-opacity=\"0.5\""), std::string::npos);
  EXPECT_NE(boxes.SVG.find("class=\"orvy-cluster-label\" fill=\"var(--_m)\""), std::string::npos);
  EXPECT_NE(boxes.SVG.find("<g class=\"orvy-cluster orvy-box\"><rect"), std::string::npos);

  auto rects = drawn("sequenceDiagram\nrect red\nrect blue\nA->>B: x\nend\nend\n");
  size_t red = rects.SVG.find("fill:red"), blue = rects.SVG.find("fill:blue");
  ASSERT_NE(red, std::string::npos);
  ASSERT_NE(blue, std::string::npos);
  // SVG paints in document order, so the outer block has to come first or it would cover the inner
  // one.
  EXPECT_LT(red, blue);

  auto mono = types::RenderOptions{};
  mono.Monospace = {"messages"};
  EXPECT_NE(drawn("sequenceDiagram\nA->>B: x\n", {}, mono).SVG.find("font-family=\"var(--_fm)\""), std::string::npos);
  types::RenderOptions noGeo;
  // This calls renderSequence directly because drawn would add the Geometry whose absence is being
  // tested.
  EXPECT_FALSE(renderSequence(parsed("sequenceDiagram\nA->>B: x\n"), {}, noGeo).Geometry);

  // Frames: a block without text still has its tab, and one holding nothing spans everyone.
  auto frames = drawn("sequenceDiagram\nparticipant A\nparticipant B\nalt\nend\n");
  ASSERT_EQ(frames.Geometry->Blocks.size(), 1u);
  const auto& blk = frames.Geometry->Blocks[0];
  // With no message inside, the frame takes its width from all participants and reaches 20 past
  // the outermost lifelines.
  EXPECT_NEAR(blk.X0, actor(frames, "A").X - 20, 1e-9);
  EXPECT_NEAR(blk.X1, actor(frames, "B").X + 20, 1e-9);
  EXPECT_NE(frames.SVG.find(">alt</text>"), std::string::npos);
  // A message without a label keeps LabelX and LabelY at 0.
  auto bare = drawn("sequenceDiagram\nA->>B:\n");
  EXPECT_EQ(bare.Geometry->Messages[0].LabelX, 0);
  EXPECT_EQ(bare.Geometry->Messages[0].Y2, 0);
}

TEST(SequenceDraw, HostileInput) {
  auto o = withGeometry();
  // A NaN would spread through every sum and an infinite padding would swallow the size, so both
  // have to be replaced before layout.
  o.FontSize = std::nan("");
  o.Padding = -INFINITY;
  // Markup and quotes are placed in a box heading, an alias, a block colour, a message and a note,
  // since each of these reaches the SVG by a different route.
  auto r = drawn("sequenceDiagram\nbox red</style>\nparticipant A as <b>&amp;\nend\nrect rgb(0,0,0)\"onload=\"x\n"
                 "A->>B: <script>\nend\nnote over A: \"&<\n",
                 {}, o);
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
  EXPECT_EQ(r.SVG.find("<script"), std::string::npos);
  // An unescaped quote ahead of this word would end the attribute and begin a new one.
  EXPECT_EQ(r.SVG.find("\"onload"), std::string::npos);
  EXPECT_TRUE(std::isfinite(r.Width));
  EXPECT_GT(r.Width, 0);
  EXPECT_EQ(r.Links.size(), 0u);
  EXPECT_EQ(r.SVG.find("<a "), std::string::npos);

  // A host measurer that answers with no usable width still gives a finite drawing.
  class Broken final : public text::TextMeasurer {
   public:
    // Odd lengths answer NaN and even ones negative infinity, so the short labels below meet both
    // kinds of bad width.
    double Width(std::string_view s, double, int) const override { return s.size() % 2 ? NAN : -INFINITY; }
  };
  types::RenderOptions broken;
  broken.Measurer = std::make_shared<Broken>();
  broken.MaxWidth = 200;
  auto b = drawn("sequenceDiagram\ntitle T\nA->>B: one two\nnote over A,B: n\nloop l\nB->>B: self\nend\n", {}, broken);
  EXPECT_TRUE(std::isfinite(b.Width) && std::isfinite(b.Height));
  // The whole SVG is searched, text included, so the labels in this source must not contain these
  // letters themselves.
  EXPECT_EQ(b.SVG.find("nan"), std::string::npos);
  EXPECT_EQ(b.SVG.find("inf"), std::string::npos);
}

// Fitting to a maximum width, with a measurer of 10 per character.
class TenPerChar final : public text::TextMeasurer {
 public:
  // Widths are counted in bytes, so a character outside ASCII would measure more than 10. The
  // sources used with this measurer are plain ASCII.
  double Width(std::string_view s, double, int) const override {
    calls++;
    return 10.0 * static_cast<double>(s.size());
  }
  // Mutable because Width is const; Fitting compares it before and after to find out how many
  // drawings were made.
  mutable int calls = 0;
};

TEST(SequenceDraw, Fitting) {
  auto opts = [](double maxWidth) {
    types::RenderOptions o;
    o.Measurer = std::make_shared<TenPerChar>();
    o.MaxWidth = maxWidth;
    return o;
  };
  // Narrower than asked: drawn once, in normal mode.
  SeqDb narrow = parsed("sequenceDiagram\nA->>B: hi\n");
  auto counting = std::make_shared<TenPerChar>();
  types::RenderOptions once;
  once.Measurer = counting;
  // The bool after the options selects tight mode, and the number after that is how much spare
  // width is held back from stretching; INFINITY holds back all of it.
  auto natural = draw(narrow, {}, once, false, 0, true);
  int perDrawing = counting->calls;
  once.MaxWidth = natural.Width + 1;
  EXPECT_EQ(renderSequence(narrow, {}, once).SVG, natural.SVG);
  // The first drawing cost perDrawing measurements; a total of twice that means renderSequence
  // drew exactly once and tried nothing else.
  EXPECT_EQ(counting->calls, 2 * perDrawing);

  // Tight mode helps: the result is the tight drawing, no wider than asked when it can be.
  std::string words;
  for (int i = 0; i < 12; i++) words += "word ";
  SeqDb wide = parsed("sequenceDiagram\nA->>B: " + words + "\nB->>C: " + words + "\n");
  auto first = draw(wide, {}, opts(0), false, 0, true);
  auto fitted = renderSequence(wide, {}, opts(400));
  EXPECT_LT(fitted.Width, first.Width);
  EXPECT_EQ(fitted.SVG, draw(wide, {}, opts(400), true, 0, true).SVG);

  // When tight mode is no narrower, the normal drawing stays.
  SeqDb single = parsed("sequenceDiagram\nactor A\n");
  auto normal = draw(single, {}, opts(0), false, 0, true);
  // A lone figure has no gap that tight mode could shrink, so it stays wider than 50 and the
  // normal drawing is returned.
  auto result = renderSequence(single, {}, opts(50));
  EXPECT_EQ(result.SVG, normal.SVG);
  EXPECT_EQ(draw(single, {}, opts(50), true, 0, true).Width, normal.Width);

  // No spare width: the tight drawing is not stretched.
  auto tight = draw(wide, {}, opts(100), true, 0, true);
  auto held = draw(wide, {}, opts(100), true, INFINITY, true);
  EXPECT_EQ(tight.SVG, held.SVG);

  // With spare width the gaps under wrapped messages grow and their labels need fewer lines;
  // the chain of redraws ends.
  auto roomy = draw(wide, {}, opts(900), true, 0, true);
  auto unstretched = draw(wide, {}, opts(900), true, INFINITY, true);
  EXPECT_GE(roomy.Width, unstretched.Width);
  EXPECT_LE(roomy.Width, 900);

  // A stretch that saves no line is undone: one unbreakable word wider than any room.
  // Whatever the width asked for, the chain of redraws ends and is never wider than the first.
  for (double m = 60; m <= 1200; m += 35) EXPECT_LE(renderSequence(wide, {}, opts(m)).Width, first.Width) << m;

  // A stretched drawing that comes out too wide is drawn again, holding back the excess.
  std::string twenty;
  // The numbered words differ in length, so the places where lines break change unevenly as the
  // width grows.
  for (int i = 0; i < 20; i++) twenty += "word" + std::to_string(i) + " ";
  SeqDb four = parsed("sequenceDiagram\nP0->>P1: " + twenty + "\nP1->>P2: " + twenty + "\nP2->>P3: " + twenty +
                      "\nP0->>P3: " + twenty + twenty + "\n");
  // Some of these widths make the stretch come out a few pixels too wide: the drawing is then
  // the one made holding those pixels back, and it fits.
  int redraws = 0;
  for (double m = 900; m <= 1100; m += 10) {
    // No measurer is set here, so real font metrics apply, and their fractional widths are what
    // can push a stretched drawing slightly over the limit.
    types::RenderOptions at;
    at.MaxWidth = m;
    auto r = renderSequence(four, {}, at);
    EXPECT_LE(r.Width, m);
    auto plain = draw(four, {}, at, true, INFINITY, true);
    // A result equal to the unstretched drawing needs no further look. Otherwise the loop tries
    // holding back 1 to 4 and counts the width if one of them reproduces the result exactly.
    for (double h = 1; h <= 4 && r.SVG != plain.SVG; h++) {
      if (r.SVG == draw(four, {}, at, true, h, false).SVG) {
        redraws++;
        break;
      }
    }
  }
  // At least one width in the range must take the redraw path, or the loop would prove nothing
  // about it. If the layout metrics change, the range may have to change too.
  EXPECT_GT(redraws, 0);

  // A few pixels to spare cannot take a line off a label broken at 120.
  SeqDb word = parsed("sequenceDiagram\nA->>B: " + std::string(60, 'x') + "\n");
  // At 10 per character the word measures 600, which takes at least five lines at 120; four lines
  // would need 150, far more than the 1 or 3 spare pixels tried below.
  double w = draw(word, {}, opts(100), true, INFINITY, true).Width;
  for (double extra : {1.0, 3.0}) {
    EXPECT_EQ(draw(word, {}, opts(w + extra), true, 0, true).SVG,
              draw(word, {}, opts(w + extra), true, INFINITY, true).SVG)
        << extra;
  }
}

// An unreadable file is recorded as a failure and read as empty, so the caller's own checks fail
// in turn instead of dereferencing an error.
std::string readFile(const std::string& path) {
  auto r = base::ReadFile(path);
  EXPECT_TRUE(r) << path;
  return r ? *r : "";
}

// The team-written fixture through the built command: well-formed, one group per id, heads on
// their lifelines, and rsvg-convert draws it.
// Blocks nested thousands deep draw like shallow ones: nothing on the way from the source to
// the drawing recurses on the depth.
TEST(SequenceDraw, DeepBlocks) {
  // Loops and opts alternate, so two kinds of block are nested in each other, and each one opened
  // gets its own end.
  constexpr int deepest = 20000;
  std::string src = "sequenceDiagram\n";
  for (int i = 0; i < deepest; i++) src += i % 2 ? "loop l\n" : "opt o\n";
  src += "A->>B: innermost\n";
  for (int i = 0; i < deepest; i++) src += "end\n";
  auto r = drawn(src);
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
  EXPECT_TRUE(std::isfinite(r.Width) && std::isfinite(r.Height));
  EXPECT_NE(r.SVG.find(">innermost<"), std::string::npos);
  EXPECT_EQ(r.Geometry->Blocks.size(), static_cast<size_t>(deepest));

  // The same source goes through the command as well, where the work runs on the stack of a
  // separate process.
  base::testutil::TempDir dir{"quilan-deep"};
  const std::string in = (dir / "deep.txt").string(), out = (dir / "deep.svg").string();
  ASSERT_TRUE(base::WriteFile(in, src));
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN, in, "-o", out};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  EXPECT_NE(readFile(out).find(">innermost<"), std::string::npos);
}

TEST(SequenceDraw, ThroughTheCommand) {
  base::testutil::TempDir dir{"quilan-seq"};
  std::string in = std::string(QUILAN_SEQUENCE_TESTDATA) + "/team.txt", out = (dir / "team.svg").string();
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN, in, "-o", out};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  ASSERT_EQ(run->exit_code, 0) << run->stderr_data;
  std::string svg = readFile(out);
  EXPECT_EQ(svgtest::XmlProblems(svg), "");
  std::map<std::string, int> ids;
  // The class must be followed by a space or a quote, so a longer name that merely begins with
  // "orvy-node" does not match. The second group captures the id.
  std::regex group("<g class=\"orvy-(node|edge|note)[ \"][^>]*data-id=\"([^\"]*)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), group), end; it != end; ++it) {
    std::string cls = (*it)[0];
    // A footer repeats the id of its head on purpose, so counting it would report a false
    // duplicate.
    if (cls.find("orvy-actor-footer") != std::string::npos) continue;
    ids[(*it)[2]]++;
  }
  EXPECT_GT(ids.size(), 20u);
  for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << id;
  EXPECT_EQ(svg.find("\"onload"), std::string::npos);
  EXPECT_EQ(svg.find("</style>x"), std::string::npos);

  // Each participant's centre is its lifeline's x.
  std::string source = readFile(in);
  // parseSequence is called directly here, so whatever the fixture has ahead of the diagram header
  // is cut off first.
  SeqDb db = parsed(source.substr(source.find("sequenceDiagram")));
  auto r = renderSequence(db, {}, withGeometry());
  std::regex life("orvy-lifeline\" data-id=\"([^\"]*)\" d=\"M([-0-9.]+),");
  int lifelines = 0;
  double tx = shiftX(r.SVG);
  for (std::sregex_iterator it(r.SVG.begin(), r.SVG.end(), life), end; it != end; ++it) {
    // Coordinates in the path are read back from printed text, hence a tolerance of 0.01 instead
    // of the 1e-9 used between Geometry values.
    EXPECT_NEAR(actor(r, (*it)[1].str()).X, std::stod((*it)[2]) + tx, 0.01) << (*it)[1];
    lifelines++;
  }
  EXPECT_EQ(lifelines, static_cast<int>(r.Geometry->Actors.size()));

  // Colours are written as CSS variables, so these are replaced by plain values before the picture
  // is rasterised.
  auto pic = svgtest::Render(svgtest::ResolveVars(svg));
  ASSERT_TRUE(pic) << pic.error().Message();
  EXPECT_GT(pic->w, 100);
}

}  // namespace
}  // namespace quilan::diagrams::sequence
