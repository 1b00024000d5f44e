/*
 * Checks the mindmap from outline text to finished SVG: the parsed tree, the numbers of the
 * layout, the markup and whole renders of sample files. Most tests parse a short outline and look
 * nodes up by id, which is the node's position in the source, counting the root as 0. Layout tests
 * compare distances between boxes, while SVG tests search the markup or match edge paths against a
 * second layout of the same model. The last test reads its outlines from testdata by relative
 * path, so it depends on the working directory.
 */
#include "quilan/internal/diagrams/mindmap/mindmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "base/file.h"
#include "quilan/core/core.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::mindmap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A parse error is recorded without stopping the test and gives an empty model, so assert the node
// count before indexing into nodes.
MindmapDb parse(std::string_view src, std::optional<std::string> title = std::nullopt) {
  auto r = types::Guard([&] { return Parse(src, {}, title, 0, {}); });
  if (!r) {
    ADD_FAILURE() << src << ": " << r.error().Message();
    return {};
  }
  return std::any_cast<MindmapDb>(*r);
}

// Gives "code: message" for a failed parse and "" for one that succeeds.
std::string errorOf(std::string_view src) {
  auto r = types::Guard([&] { return Parse(src, {}, std::nullopt, 0, {}); });
  if (r) return "";
  const auto* e = r.error().As<types::OrvyError>();
  return e->Code_ + ": " + e->Message_;
}

// Builds the nested map that the layout reads; taking a js::Value lets a test pass numbers and
// strings alike.
types::ConfigMap wrapAt(js::Value v) {
  types::ConfigMap c;
  c["mindmap"] = js::Value{js::Value::Map{{"maxNodeWidth", std::move(v)}}};
  return c;
}

TEST(MindmapModel, Tree) {
  // The outline parser wants a node after the keyword; a model without nodes is drawn below.
  EXPECT_THAT(errorOf("mindmap\n"), HasSubstr("got 'EOF'"));
  EXPECT_EQ(errorOf("mindmap\n  A\n  B[The b]\n"),
            "semantic: There can be only one root. No parent could be found for (\"The b\")");
  // C is indented less than the first node, which leaves it without a parent just as an equal
  // indent does.
  EXPECT_EQ(errorOf("mindmap\n  A\n C\n"), "semantic: There can be only one root. No parent could be found for (\"C\")");

  // C is shallower than B but still deeper than A, so both become children of A, and D goes under
  // C.
  MindmapDb db = parse("mindmap\nA\n    B\n  C\n    D\n");
  ASSERT_EQ(db.nodes.size(), 4u);
  EXPECT_EQ(db.nodes[0].children, (std::vector<int>{1, 2}));
  EXPECT_EQ(db.nodes[2].children, (std::vector<int>{3}));
  EXPECT_EQ(db.nodes[1].level, 4);
  EXPECT_EQ(db.nodes[2].level, 2);

  // A tab and a space each count 1.
  MindmapDb tabs = parse("mindmap\n\tA\n\t B\n  C\n");
  ASSERT_EQ(tabs.nodes.size(), 3u);
  // Levels count from the first node's indent: a tab and a space make 2, less the base of 1, so B
  // is at level 1.
  EXPECT_EQ(tabs.baseLevel, 1);
  EXPECT_EQ(tabs.nodes[1].level, 1);
  EXPECT_EQ(tabs.nodes[0].children, (std::vector<int>{1, 2}));

  std::string src = "mindmap\nR\n";
  // Twelve branches are one more than there are sections, so the last one starts again at section
  // 0.
  for (int i = 0; i < 12; ++i) src += "  b" + std::to_string(i) + "\n    leaf" + std::to_string(i) + "\n";
  MindmapDb wide = parse(src);
  const auto& kids = wide.nodes[0].children;
  ASSERT_EQ(kids.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(wide.nodes[size_t(kids[size_t(i)])].section, i % 11);
    // The leaf's id is one above its branch's, and it shares the branch's section.
    EXPECT_EQ(wide.nodes[size_t(kids[size_t(i)] + 1)].section, i % 11);
  }
  EXPECT_EQ(wide.nodes[0].section, 0);
}

TEST(MindmapModel, Delimiters) {
  // An empty nodeId marks a case where only the type is checked.
  struct Case {
    std::string line, nodeId, descr;
    int typ;
  } cases[] = {
      {"id[Square]", "id", "Square", 2},   {"((Circle))", "Circle", "Circle", 3}, {"word", "word", "word", 0},
      {")Cloud(", "Cloud", "Cloud", 4},    {"(Odd))", "Odd", "Odd", 4},         {"(-Zip-)", "", "", 0},
      {"r(Round)", "r", "Round", 1},       {"))Bang((", "Bang", "Bang", 5},     {"h{{Hex}}", "h", "Hex", 6},
  };
  for (const auto& c : cases) {
    MindmapDb db = parse("mindmap\n" + c.line);
    ASSERT_EQ(db.nodes.size(), 1u) << c.line;
    if (!c.nodeId.empty()) {
      EXPECT_EQ(db.nodes[0].nodeId, c.nodeId) << c.line;
      EXPECT_EQ(db.nodes[0].descr, c.descr) << c.line;
    }
    EXPECT_EQ(db.nodes[0].typ, c.typ) << c.line;
  }
  // The first icon line comes before any node and is dropped. The second class line replaces the
  // first instead of adding to it.
  MindmapDb db = parse("mindmap\n::icon(fa fa-x)\nA\n:::one\n:::two three\n", "T");
  ASSERT_EQ(db.nodes.size(), 1u);
  EXPECT_EQ(db.nodes[0].icon, "");
  EXPECT_EQ(db.nodes[0].class_, "two three");
  EXPECT_EQ(db.title, "T");
}

TEST(MindmapLayout, SidesAndGaps) {
  types::RenderOptions o;
  // A model without nodes must return before anything reads node 0.
  EXPECT_TRUE(layOut(MindmapDb{}, {}, o, false).x.empty());

  Layout alone = layOut(parse("mindmap\nRoot"), {}, o, false);
  EXPECT_EQ(alone.x[0], 0);
  EXPECT_EQ(alone.y[0], -alone.h[0] / 2);
  EXPECT_EQ(alone.shape[0], "stadium");

  Layout one = layOut(parse("mindmap\nR\n  a\n"), {}, o, false);
  EXPECT_EQ(one.side[1], 1);
  EXPECT_GT(one.x[1], 0);
  // Equal branches balance at one each side. The mirrored x values also need "a" and "b" to be
  // equally wide.
  Layout two = layOut(parse("mindmap\nR\n  a\n  b\n"), {}, o, false);
  EXPECT_EQ(two.side[1], 1);
  EXPECT_EQ(two.side[2], -1);
  EXPECT_EQ(two.x[1], -two.x[2]);

  EXPECT_EQ(splitBranches({100, 10, 10}), 1u);  // imbalances 52 and 128
  EXPECT_EQ(splitBranches({10, 10}), 1u);
  EXPECT_EQ(splitBranches({10}), 1u);
  EXPECT_EQ(splitBranches({}), 0u);
  // One branch on the right would give |20 - 40 - 56| = 76, two give 0.
  EXPECT_EQ(splitBranches({10, 10, 10, 10}), 2u);
  // One tall branch outweighs two short ones.
  std::string src = "mindmap\nR\n  big\n";
  // The ids are 1 for big, 2 to 5 for its leaves, 6 for s1 and 7 for s2.
  for (int i = 0; i < 4; ++i) src += "    leaf" + std::to_string(i) + "\n";
  src += "  s1\n  s2\n";
  MindmapDb db = parse(src);
  Layout l = layOut(db, {}, o, false);
  EXPECT_EQ(l.side[1], 1);
  EXPECT_EQ(l.side[6], -1);
  EXPECT_EQ(l.side[7], -1);
  // A leaf has to take over the side of its main branch.
  EXPECT_EQ(l.side[3], 1);
  // Leaf siblings 8 apart; main branches on one side 28 apart.
  EXPECT_EQ(l.rel[3] - (l.rel[2] + l.extent[2]), GAP_Y);
  EXPECT_EQ(l.rel[7] - (l.rel[6] + l.extent[6]), BRANCH_GAP_Y);
  // Here b is node 3 and has a child, so the gaps both above and below it widen to 18, though a
  // and d are leaves.
  Layout g = layOut(parse("mindmap\nR\n  m\n    a\n    b\n      c\n    d\n"), {}, o, false);
  EXPECT_EQ(g.rel[3] - (g.rel[2] + g.extent[2]), GROUP_GAP);
  EXPECT_EQ(g.rel[5] - (g.rel[3] + g.extent[3]), GROUP_GAP);
  // A parent sits between its first and last child's centres.
  EXPECT_DOUBLE_EQ(g.y[1] + g.anchor[1], (g.y[2] + g.anchor[2] + g.y[5] + g.anchor[5]) / 2);
}

TEST(MindmapLayout, Wrapping) {
  std::string text = "mindmap\nR\n  ";
  // Long enough to fill a line even at the cap of 2000, so the measured width shows which limit
  // was applied.
  for (int i = 0; i < 400; ++i) text += "word ";
  types::RenderOptions o;
  struct Case {
    js::Value v;
    double wrap;
  } cases[] = {
      {js::Value{5000.0}, 2000}, {js::Value{0.0}, 200}, {js::Value{-1.0}, 200},
      {js::Value{std::string("300")}, 200}, {js::Value{int64_t{300}}, 300},
  };
  for (const auto& c : cases) {
    Layout l = layOut(parse(text), wrapAt(c.v), o, false);
    EXPECT_LE(l.label[1].Width, c.wrap);
    // A wrapped line may fall short of the limit by about a word; the lower bound tells the right
    // limit from a smaller one.
    EXPECT_GT(l.label[1].Width, c.wrap - 60);
  }
  types::RenderOptions narrow;
  // The limit counts only in the down form, which the call below asks for. The configured 1000 is
  // too large to matter there.
  narrow.MaxWidth = 400;
  std::string deep = "mindmap\nR\n a\n  " ;
  for (int i = 0; i < 100; ++i) deep += "word ";
  deep += "\n";
  std::string indent = "  ";
  // Each line is one space deeper than the last, so the final node is at depth 14.
  for (int d = 3; d <= 14; ++d) {
    indent += " ";
    deep += indent + "deep" + std::to_string(d) + " word word word\n";
  }
  Layout l = layOut(parse(deep), wrapAt(js::Value{1000.0}), narrow, true);
  // 400 less 16 padding, 56 indent and 12 leaves 316 at depth 2.
  EXPECT_LE(l.label[2].Width, 316);
  EXPECT_GT(l.label[2].Width, 250);
  // At depth 14 the indent alone is 392, so the room is negative and the floor of 72 applies.
  EXPECT_LE(l.label.back().Width, 72);
  EXPECT_GT(l.label.back().Width, 0);
}

TEST(MindmapLayout, DownForm) {
  types::RenderOptions o;
  Layout circle = layOut(parse("mindmap\n((R))\n  a\n"), {}, o, true);
  // The down form replaces a circle root by a stadium but keeps a rect, while the two-sided form
  // keeps the circle.
  EXPECT_EQ(circle.shape[0], "stadium");
  EXPECT_EQ(layOut(parse("mindmap\n((R))\n  a\n"), {}, o, false).shape[0], "circle");
  EXPECT_EQ(layOut(parse("mindmap\n[R]\n  a\n"), {}, o, true).shape[0], "rect");
  Layout l = layOut(parse("mindmap\nR\n  a\n    b\n  c\n"), {}, o, true);
  EXPECT_EQ(l.y[0], 0);
  // 20 is the row gap taken twice, before each main branch; b, one level deeper, follows a by 10.
  EXPECT_EQ(l.y[1], l.h[0] + 20);
  EXPECT_EQ(l.y[2], l.y[1] + l.h[1] + 10);
  EXPECT_EQ(l.y[3], l.y[2] + l.h[2] + 20);
  // The left edge of a node at depth 2 is 2 * 28, whatever its width.
  EXPECT_DOUBLE_EQ(l.x[2] - l.w[2] / 2, 56);
}

TEST(MindmapSvg, Output) {
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  // With no nodes the picture is just the title: padding of 8 on each side, and 16 more in height
  // for the space below the title.
  MindmapDb none;
  none.title = "A title";
  auto empty = Render(none, {}, o);
  text::Label t = svg::TitleLabel("A title", text::MetricsMeasurer(), 16, 4000);
  EXPECT_EQ(empty.Width, std::ceil(t.Width + 16));
  EXPECT_EQ(empty.Height, std::ceil(t.Height + 16 + 16));
  ASSERT_TRUE(empty.Geometry);
  EXPECT_EQ(empty.Geometry->Title, (std::vector<std::string>{"A title"}));

  std::string src = "mindmap\nR\n:::a b\n";
  for (int i = 0; i < 11; ++i) src += "  b" + std::to_string(i) + "\n";
  auto r = Render(parse(src), {}, o);
  EXPECT_THAT(r.SVG, HasSubstr("class=\"orvy-node orvy-shape-stadium orvy-root a b\" data-id=\"R\""));
  // Eleven branches use sections 0 to 10, but the series colours repeat after eight, so section 8
  // has the colour of section 0.
  for (int s = 8; s <= 10; ++s) {
    EXPECT_THAT(r.SVG, HasSubstr("<g class=\"orvy-branch orvy-section-" + std::to_string(s) +
                                 "\"><g class=\"orvy-edges\" fill=\"none\" stroke=\"" + svg::SeriesColor(s - 8) + "\""));
  }
  // The root's group comes last, on top.
  EXPECT_LT(r.SVG.rfind("orvy-section-10"), r.SVG.find("orvy-root"));
  ASSERT_TRUE(r.Geometry);
  EXPECT_EQ(r.Geometry->Mindmap.size(), 12u);
  EXPECT_EQ(r.Geometry->Mindmap[0].Parent, -1);
  // Geometry gives the type written in the outline, not the stadium that is drawn.
  EXPECT_EQ(r.Geometry->Mindmap[0].Shape, "");
  EXPECT_EQ(r.Geometry->Mindmap[3].Parent, 0);

  auto esc = Render(parse("mindmap\nid&<x>[A & B]"), {}, o);
  // The id comes straight from the source, and an unescaped & or < would make the SVG ill-formed.
  EXPECT_THAT(esc.SVG, HasSubstr("data-id=\"id&amp;&lt;x&gt;\""));
  EXPECT_EQ(svgtest::XmlProblems(esc.SVG), "");
  // An icon nobody resolves takes no room.
  auto plain = Render(parse("mindmap\nA"), {}, o);
  auto iconed = Render(parse("mindmap\nA\n::icon(fa fa-x)"), {}, o);
  EXPECT_EQ(plain.SVG, iconed.SVG);
}

TEST(MindmapSvg, DownEdgesAndLeftLines) {
  types::RenderOptions o;
  // The <br/> gives a two lines, and its children make it a pill, so its text goes through
  // leftLabel.
  MindmapDb db = parse("mindmap\n[Root]\n  a<br/>longer second line\n    x\n    y\n  b\n");
  auto r = draw(db, {}, o, true);
  Layout l = layOut(db, {}, o, true);
  // The eight groups are the start x and y, the trunk's end, the bend's corner, the bend's end and
  // the final x.
  std::regex path("d=\"M([-0-9.]+),([-0-9.]+)V([-0-9.]+)Q([-0-9.]+),([-0-9.]+) ([-0-9.]+),([-0-9.]+)H([-0-9.]+)\"");
  std::vector<std::vector<double>> edges;
  for (std::sregex_iterator it(r.SVG.begin(), r.SVG.end(), path), end; it != end; ++it) {
    std::vector<double> v;
    for (int k = 1; k <= 8; ++k) v.push_back(std::stod((*it)[k]));
    edges.push_back(v);
  }
  // One edge for each node but the root.
  ASSERT_EQ(edges.size(), 4u);
  // Written per branch: a, x, y, then b. x starts at a's bottom, y at x's elbow.
  EXPECT_NEAR(edges[1][1], l.y[1] + l.h[1], 0.01);
  EXPECT_NEAR(edges[2][1], edges[1][2], 0.01);
  // The trunk of the root is shared as well: b's line starts where a's bent off.
  EXPECT_NEAR(edges[3][1], edges[0][2], 0.01);
  // Bend end minus trunk x is the bend's radius, which must not turn negative.
  for (const auto& e : edges) EXPECT_GE(e[5] - e[0], 0);
  // The unshaped pill's two lines start at one left edge.
  std::regex line("<tspan x=\"([-0-9.]+)\"");
  size_t at = r.SVG.find("data-id=\"a&lt;br/&gt;");
  ASSERT_NE(at, std::string::npos);
  // The node's own closing tag ends the excerpt, so other nodes' text cannot affect the check.
  std::string group = r.SVG.substr(at, r.SVG.find("</g>", at) - at);
  EXPECT_THAT(group, Not(HasSubstr("text-anchor=\"middle\"><tspan")));
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");

  EXPECT_EQ(leftLabel(text::EMPTY, 0, 0, nullptr), "");
}

TEST(MindmapSvg, TurnsWhenNarrow) {
  std::string src = "mindmap\nRoot\n";
  for (int i = 0; i < 6; ++i) src += "  branch number " + std::to_string(i) + "\n    a leaf with words\n";
  types::RenderOptions o;
  auto wide = core::Render(src, o);
  ASSERT_TRUE(wide);
  o.MaxWidth = 300;
  auto narrow = core::Render(src, o);
  ASSERT_TRUE(narrow);
  EXPECT_LT(narrow->Width, wide->Width);
  // Down edges run along a trunk drawn with V, while the two-sided edges use only M and C.
  EXPECT_THAT(narrow->SVG, HasSubstr("V"));
  EXPECT_EQ(svgtest::XmlProblems(narrow->SVG), "");
  EXPECT_EQ(svgtest::XmlProblems(wide->SVG), "");
}

// No walk recurses per level: an outline 1,400 levels deep draws.
TEST(MindmapSvg, DeepOutline) {
  std::string src = "mindmap\n";
  // Each line is indented one space more than the last, which makes a single chain of nodes.
  for (int i = 0; i < 1400; ++i) src += std::string(size_t(i), ' ') + "n" + std::to_string(i) + "\n";
  types::RenderOptions o;
  // Calls draw directly to get both forms, whatever width would fit.
  for (bool down : {false, true}) {
    auto r = draw(parse(src), {}, o, down);
    EXPECT_GT(r.Width, 1000);
    EXPECT_THAT(r.SVG, HasSubstr("data-id=\"n1399\""));
  }
}

TEST(MindmapCommand, Fixtures) {
  for (const char* name : {"shapes", "deep", "wide"}) {
    for (double maxWidth : {0.0, 400.0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(maxWidth));
      auto src = base::ReadFile(std::string("testdata/") + name + ".txt");
      ASSERT_TRUE(src);
      types::RenderOptions o;
      o.Geometry = types::Geometry{};
      o.FontFamily = "Nimbus Sans";  // Helvetica's metrics, as the built-in measurer's
      // Resolves a single icon name; for others the empty markup means that no icon is drawn.
      o.Icons = [](std::string_view icon) -> std::string {
        return icon == "book" ? "<path d=\"M4 4h16v16H4z\"/>" : "";
      };
      // 0 stands for no limit, so MaxWidth is left unset.
      if (maxWidth > 0) o.MaxWidth = maxWidth;
      auto r = core::Render(*src, o);
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(svgtest::XmlProblems(r->SVG), "");
      if (std::string_view(name) == "shapes") {
        EXPECT_THAT(r->SVG, HasSubstr("data-icon=\"book\""));
        EXPECT_THAT(r->SVG, HasSubstr(" urgent large\" data-id=\"id5\""));
      }

      ASSERT_TRUE(r->Geometry);
      const auto& nodes = r->Geometry->Mindmap;
      EXPECT_EQ(r->Geometry->Width, r->Width);
      EXPECT_EQ(r->Geometry->Height, r->Height);
      size_t groups = 0;
      // The space after orvy-node keeps longer class names out of the count.
      for (size_t p = r->SVG.find("class=\"orvy-node "); p != std::string::npos;
           p = r->SVG.find("class=\"orvy-node ", p + 1)) {
        ++groups;
      }
      EXPECT_EQ(groups, nodes.size());
      // An outline without nodes has to draw no root either.
      EXPECT_EQ(r->SVG.find("orvy-root") != std::string::npos, !nodes.empty());
      // Parents come before their children in the list; the loops of the layout depend on this
      // order.
      for (size_t i = 1; i < nodes.size(); ++i) EXPECT_LT(nodes[i].Parent, int(i));

      // Ink stays inside the viewBox.
      auto ink = svgtest::InkOf(r->SVG, int(r->Width), int(r->Height));
      ASSERT_TRUE(ink) << ink.error().Message();
      // Some ink is required, or a blank picture would pass the check below.
      EXPECT_GT(ink->inside, 0);
      EXPECT_EQ(ink->outside, 0);
    }
  }
}

}  // namespace
}  // namespace quilan::diagrams::mindmap
