/*
 * Checks the flowchart renderer by what it returns: the SVG text, the node and edge geometry, the
 * link list and the total size. Most tests take one path, where source text is parsed into a fresh
 * FlowDb, rendered with geometry requested, then searched for a node by id or for a piece of SVG.
 * Others enter lower down, at a single drawing, at the choice between drawings, at number options
 * or at compiled class styles, so that one rule can be tested alone. Each test builds its own
 * database and options, so none depends on the order in which they run.
 */
#include "quilan/internal/diagrams/flowchart/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "quilan/internal/diagrams/flowchart/parser.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {
namespace {

// A parse error is reported as a test failure with its message, but the database is still returned
// with whatever was parsed. EXPECT is needed here because gtest's fatal ASSERT macros only work in
// functions that return void.
std::unique_ptr<FlowDb> parsed(std::string_view src) {
  auto db = std::make_unique<FlowDb>();
  auto r = types::Guard([&] { parseFlowchart(src, *db); });
  EXPECT_TRUE(r) << r.error().Message();
  return db;
}

// Every character is 10 wide, so label widths are easy to tell.
class TenMeasurer : public text::TextMeasurer {
 public:
  // The count is in bytes and ignores font size and weight, so "abc" is 30 at any size. A label
  // with multi-byte characters would measure wider than its character count.
  double Width(std::string_view t, double, int) const override { return 10.0 * static_cast<double>(t.size()); }
};

// The tests dereference Rendered::Geometry, so options built by hand should start here whenever
// positions or sizes are read.
types::RenderOptions withGeometry() {
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  return o;
}

// The parsed database lives only until the return expression ends, so callers inspect the result
// after it has been destroyed.
types::Rendered drawn(std::string_view src, types::RenderOptions o = withGeometry(), const types::ConfigMap& c = {}) {
  return RenderFlowchart(*parsed(src), c, o);
}

// The reference points into r, so r must be a named result that outlives it, not a temporary. An
// unknown id records a failure and yields an empty node, which lets the test run on without a bad
// reference.
const types::GeoNode& geoNode(const types::Rendered& r, const std::string& id) {
  for (const auto& n : r.Geometry->Nodes) {
    if (n.ID == id) return n;
  }
  ADD_FAILURE() << id;
  static const types::GeoNode none;
  return none;
}

bool has(const std::string& svg, const std::string& piece) { return svg.find(piece) != std::string::npos; }

// Wraps a single setting as the "flowchart" section of a config, the level RenderFlowchart and
// draw take. numberOption is given the inner map instead.
types::ConfigMap section(const char* key, js::Value v) {
  js::Value::Map m;
  m[key] = std::move(v);
  return {{"flowchart", js::Value{m}}};
}

TEST(FlowDraw, NumberOptions) {
  // 5000 is cut to the cap of 2000. Zero, negative numbers, text and NaN all give the fallback of
  // 40, while an integer value is accepted just like a double.
  struct Case {
    js::Value v;
    double want;
  } cases[] = {{js::Value{5000.0}, 2000}, {js::Value{0.0}, 40},           {js::Value{-3.0}, 40},
               {js::Value{std::string("wide")}, 40}, {js::Value{int64_t{12}}, 12}, {js::Value{NAN}, 40}};
  for (const auto& c : cases) {
    js::Value::Map m{{"nodeSpacing", c.v}};
    EXPECT_EQ(numberOption(m, "nodeSpacing", 40), c.want);
  }
  EXPECT_EQ(numberOption({}, "nodeSpacing", 40), 40);
}

TEST(FlowDraw, SpacingAndTightness) {
  auto db = parsed("flowchart TD\nA --> B\nC\nsubgraph s\nD\nend\n");
  types::RenderOptions o = withGeometry();
  // X and Y are node centres, so half the height is taken off to reach an edge: the first number
  // is the gap from A's bottom to B's top. The second is how much wider the cluster is than its
  // only node, which is the padding of both sides together.
  auto gaps = [&](bool tight) {
    types::Rendered r = draw(*db, {}, o, false, tight);
    const auto &a = geoNode(r, "A"), &b = geoNode(r, "B"), &s = geoNode(r, "s"), &d = geoNode(r, "D");
    double rank = (b.Y - b.H / 2) - (a.Y + a.H / 2);
    return std::pair<double, double>{rank, s.W - d.W};
  };
  auto [rank, groupW] = gaps(false);
  auto [tightRank, tightGroupW] = gaps(true);
  EXPECT_NEAR(rank, 48, 0.01);
  EXPECT_NEAR(tightRank, 36, 0.01);
  EXPECT_NEAR(groupW, 40, 0.01);  // padding 20 each side
  // Tight drawing leaves 12 on each side instead of 20.
  EXPECT_NEAR(tightGroupW, 24, 0.01);
  // A configured rankSpacing replaces the default gap of 48 when the drawing is not tight.
  types::Rendered wide = draw(*db, section("rankSpacing", js::Value{100.0}), o, false, false);
  const auto &a = geoNode(wide, "A"), &b = geoNode(wide, "B");
  EXPECT_NEAR((b.Y - b.H / 2) - (a.Y + a.H / 2), 100, 0.01);
}

// A subgraph's "TD" is drawn top to bottom inside a left-to-right chart.
TEST(FlowDraw, ClusterDirections) {
  auto r = drawn("flowchart LR\nsubgraph s\ndirection TD\na --> b\nend\nc --> d\n");
  EXPECT_NEAR(geoNode(r, "a").X, geoNode(r, "b").X, 0.01);
  EXPECT_GT(geoNode(r, "b").Y, geoNode(r, "a").Y);
  // The edge outside the subgraph still runs left to right, so the inner direction does not leak
  // out.
  EXPECT_GT(geoNode(r, "d").X, geoNode(r, "c").X);
}

TEST(FlowDraw, SelfLoopRoom) {
  types::RenderOptions o = withGeometry();
  o.Measurer = std::make_shared<TenMeasurer>();
  o.FontSize = 16;
  // Subtracting the width of the same chart without the loop leaves only the room the loop adds.
  double plain = drawn("flowchart TD\nA\n", o).Width;
  // A label three characters wide is 30 units: 2 × (26 + 30 + 12) = 136.
  EXPECT_EQ(drawn("flowchart TD\nA -->|abc| A\n", o).Width - plain, 136);
  // In a left-to-right chart the loop takes its room from the height, and the width must stay
  // exactly as it was.
  double plainH = drawn("flowchart LR\nA\n", o).Height;
  auto lr = drawn("flowchart LR\nA -->|abc| A\n", o);
  EXPECT_GT(lr.Height, plainH);
  EXPECT_EQ(lr.Width, drawn("flowchart LR\nA\n", o).Width);
  // Two loops on one node are drawn apart.
  auto two = drawn("flowchart TD\nA --> A\nA --> A\n", o);
  std::smatch m;
  // Group 1 is the number that ends the edge id and group 2 the path data, which is what gets
  // compared. The match needs the path to follow the group's opening tag directly.
  std::regex path("data-id=\"L_A_A_(\\d)\"><path d=\"([^\"]+)\"");
  std::vector<std::string> ds;
  for (std::sregex_iterator it(two.SVG.begin(), two.SVG.end(), path), end; it != end; ++it) ds.push_back((*it)[2]);
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_NE(ds[0], ds[1]);
}

TEST(FlowDraw, IconsAndImages) {
  auto r = drawn("flowchart TD\nA@{ icon: \"fa:user\" }\nB@{ icon: \"fa:car\", label: Car, pos: t, form: circle }\n");
  EXPECT_EQ(geoNode(r, "A").W, 48);
  EXPECT_EQ(geoNode(r, "A").H, 48);
  EXPECT_EQ(geoNode(r, "A").Shape, "icon");
  std::smatch m;
  // The lazy match stops at the first label after B's opening tag and captures its y, which is
  // relative to the node's middle. The match results point into r.SVG, so r has to stay alive
  // while m is read.
  ASSERT_TRUE(std::regex_search(r.SVG, m, std::regex("data-id=\"B\"[^>]*>.*?class=\"orvy-label\"[^>]* y=\"([-0-9.]+)\"")));
  EXPECT_LT(std::stod(m[1]), 0);  // the label above the middle
  EXPECT_TRUE(has(r.SVG, "<circle cy="));
  EXPECT_TRUE(has(r.SVG, "data-icon=\"fa:car\""));

  // Images only where the options allow them; the label stays either way.
  const char* src = "flowchart TD\nA@{ img: \"https://e.x/a.png\", label: Pic }\nB@{ img: \"javascript:x\" }\n";
  auto shown = drawn(src);
  EXPECT_TRUE(has(shown.SVG, "<image href=\"https://e.x/a.png\""));
  // The image of B is left out because of its address scheme, even though images are allowed here.
  EXPECT_FALSE(has(shown.SVG, "javascript"));
  types::RenderOptions off = withGeometry();
  off.Images = false;
  auto hidden = drawn(src, off);
  EXPECT_FALSE(has(hidden.SVG, "<image"));
  EXPECT_TRUE(has(hidden.SVG, ">Pic</text>"));
}

TEST(FlowDraw, ClassesStylesAndText) {
  auto r = drawn(
      "flowchart TD\nA:::big --> B\nclassDef big stroke:#f00\nstyle B fill:#fee\nlinkStyle 0 stroke:#00f\n"
      "C -. hidden label .- D\nlinkStyle 1 stroke:none\nE ~~~|only| F\n");
  // The user's class comes after the shape class. B, which has only a style statement, gets no
  // extra class.
  EXPECT_TRUE(has(r.SVG, "class=\"orvy-node orvy-shape-rect big\" data-id=\"A\""));
  EXPECT_TRUE(has(r.SVG, "class=\"orvy-node orvy-shape-rect\" data-id=\"B\""));
  EXPECT_TRUE(has(r.SVG, "<g class=\"orvy-edge\" data-id=\"L_A_B_0\""));
  EXPECT_FALSE(has(r.SVG, "flowchart-link"));
  EXPECT_TRUE(has(r.SVG, "class=\"orvy-edge-labels\" font-size=\"14\""));
  // The invisible edge draws its label and no path.
  EXPECT_FALSE(has(r.SVG, "data-id=\"L_E_F_0\"><path"));
  // E to F is the third edge of the chart, yet its id ends in 0, so that number is not the
  // chart-wide index that linkStyle uses.
  EXPECT_TRUE(has(r.SVG, "class=\"orvy-edge-label\" data-id=\"L_E_F_0\""));
  const types::GeoEdge* invisible = nullptr;
  // The geometry still lists the edge that has no path in the SVG, marked by its stroke kind.
  for (const auto& e : r.Geometry->Edges) {
    if (e.Stroke == "invisible") invisible = &e;
  }
  ASSERT_TRUE(invisible);
  // Without clusters there is no cluster group.
  EXPECT_FALSE(has(r.SVG, "orvy-clusters"));
  EXPECT_FALSE(has(r.SVG, "orvy-cluster-titles"));
}

TEST(FlowDraw, PaintedClusterInksEdges) {
  auto r = drawn("flowchart TD\nsubgraph s\nA --> B\nend\nstyle s fill:#000\n");
  // Both ends lie inside the black cluster, so the edge itself takes the light ink and needs no
  // casing.
  EXPECT_TRUE(has(r.SVG, "data-id=\"L_A_B_0\" stroke=\"var(--orvy-fg-on-dark,#fff)\""));
  EXPECT_FALSE(has(r.SVG, "orvy-casings"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.SVG, m, std::regex("data-id=\"s\"><rect[^>]*>")));
  // m[0] is only the cluster's rect tag, so a fill-opacity elsewhere in the SVG does not affect
  // this check.
  EXPECT_FALSE(has(m[0], "fill-opacity"));
  // A style statement after the subgraph paints it too.
  auto later = drawn("flowchart TD\nsubgraph one [Outer]\na1\nend\nstyle one fill:#ffd\n");
  EXPECT_TRUE(has(later.SVG, "data-id=\"one\"><rect")) << later.SVG;
  EXPECT_TRUE(has(later.SVG, "fill:#ffd")) << later.SVG;
  // An edge that leaves the painted cluster gets a casing instead.
  auto out = drawn("flowchart TD\nsubgraph s\nA\nend\nA --> B\nstyle s fill:#000\n");
  EXPECT_TRUE(has(out.SVG, "orvy-casings"));
}

TEST(FlowDraw, LinksAndTooltips) {
  const char* src =
      "flowchart TD\nA[Page]:::internal-link\nB\nclick B \"https://e.x/?a=1&b=2\" \"<tip>\" _blank\n"
      "C\nclick C call evil(\"x\") \"t\"\nD\nclick D \"javascript:alert(1)\"\n";
  auto r = drawn(src);
  // The internal-link class turns the node's label, not its id, into the link target: A is
  // labelled "Page".
  EXPECT_TRUE(has(r.SVG, "<a class=\"internal-link\" href=\"Page\""));
  EXPECT_TRUE(has(r.SVG, "<title>&lt;tip&gt;</title>"));
  EXPECT_TRUE(has(r.SVG, "target=\"_blank\""));
  // Neither the callback of C nor the script address of D may leave any trace in the output.
  EXPECT_FALSE(has(r.SVG, "onclick"));
  EXPECT_FALSE(has(r.SVG, "evil"));
  EXPECT_FALSE(has(r.SVG, "javascript"));
  bool internal = false, external = false;
  for (const auto& l : r.Links) {
    internal = internal || (l.Internal && l.Href == "Page" && l.ID == "A");
    external = external || (!l.Internal && l.ID == "B");
  }
  EXPECT_TRUE(internal);
  EXPECT_TRUE(external);
  types::RenderOptions off = withGeometry();
  off.Links = false;
  auto plain = drawn(src, off);
  EXPECT_FALSE(has(plain.SVG, "internal-link\" href"));
  EXPECT_FALSE(has(plain.SVG, "<a class=\"internal-link\""));
  // Only internal entries are ruled out here. The loop also passes when the list is empty.
  for (const auto& l : plain.Links) EXPECT_FALSE(l.Internal);
}

// Quotes open strings in the lexer, so style text brings apostrophes, ampersands and backslashes.
TEST(FlowDraw, HostileStyles) {
  auto r = drawn(
      "flowchart TD\nA --> B\nstyle A fill:red'&x\\\nclassDef c fill:'&amp\nclass B c\n"
      "linkStyle 0 stroke:a'&b\n");
  // An escaped ampersand would read "&amp;x", which does not contain "&x", so finding this piece
  // would mean the style text went out raw.
  EXPECT_FALSE(has(r.SVG, "&x"));
  EXPECT_FALSE(has(r.SVG, "&b"));
  EXPECT_FALSE(has(r.SVG, "'&amp\""));
  // No backslash may stand directly before a closing quote.
  EXPECT_FALSE(has(r.SVG, "\\\""));
}

// Deep subgraph nesting draws every cluster around the next, the edge inside the innermost.
TEST(FlowDraw, DeepNesting) {
  const int depth = 300;
  std::string src = "flowchart LR\n";
  for (int i = 0; i < depth; i++) src += "subgraph s" + std::to_string(i) + "\n";
  src += "a --> b\n";
  for (int i = 0; i < depth; i++) src += "end\n";
  types::Rendered r = drawn(src);
  const types::GeoNode& outer = geoNode(r, "s0");
  const types::GeoNode& inner = geoNode(r, "s" + std::to_string(depth - 1));
  EXPECT_GT(outer.W, inner.W);
  EXPECT_GT(outer.H, inner.H);
  EXPECT_NE(r.SVG.find("data-id=\"s" + std::to_string(depth - 1) + "\""), std::string::npos);
  // The fatal check comes first because the next line indexes the list.
  ASSERT_EQ(r.Geometry->Edges.size(), 1u);
  EXPECT_GE(r.Geometry->Edges[0].Route.size(), 6u);
}

TEST(FlowDraw, UnknownEndsAreDropped) {
  // The database is filled by hand so that Z is named by a link but never added as a vertex.
  FlowDb db;
  db.AddVertex("A", std::nullopt, std::nullopt, {}, false, {}, std::nullopt, std::nullopt, std::nullopt);
  db.AddLink({"A"}, {"Z"}, std::nullopt);
  db.AddLink({"A"}, {"A"}, std::nullopt);
  auto r = RenderFlowchart(db, {}, withGeometry());
  ASSERT_EQ(r.Geometry->Edges.size(), 1u);
  // To is an index into the geometry's nodes, and 0 is A, the only one. The kept edge is therefore
  // the self loop.
  EXPECT_EQ(r.Geometry->Edges[0].To, 0);
  EXPECT_FALSE(has(r.SVG, "L_A_Z_0"));
}

TEST(FlowDraw, TitleAndPadding) {
  auto db = parsed("flowchart TD\nA\n");
  db->Title = "A rather long title for one node";
  auto r = RenderFlowchart(*db, {}, withGeometry());
  EXPECT_TRUE(has(r.SVG, "class=\"orvy-title\""));
  // The title is wider than the node, so it sets the drawing's width, and the node must still end
  // up centred.
  EXPECT_GT(r.Width, geoNode(r, "A").W + 16);
  EXPECT_NEAR(geoNode(r, "A").X, r.Width / 2, 0.51);
  // A flowchart's geometry holds its size, nodes and edges; the title is the SVG's alone.
  EXPECT_TRUE(r.Geometry->Title.empty());
}

// RenderFlowchart draws up to four times and keeps the narrowest, the earlier on a tie.
TEST(FlowFit, Drawings) {
  struct Case {
    std::string dir;
    std::optional<double> maxWidth, breakpoint;
    std::optional<bool> autoDir;
    double plain, tight, turned, turnedTight;
    // The expected calls in order: "-" is normal, "t" tight, "T" turned and "Tt" turned tight.
    std::vector<std::string> made;
    std::string kept;
  } cases[] = {
      {"TB", std::nullopt, std::nullopt, std::nullopt, 900, 800, 0, 0, {"-"}, "-"},
      {"TB", 1000, std::nullopt, std::nullopt, 900, 800, 0, 0, {"-"}, "-"},
      {"TB", 600, std::nullopt, std::nullopt, 900, 800, 0, 0, {"-", "t"}, "t"},
      {"TB", 600, std::nullopt, std::nullopt, 900, 900, 0, 0, {"-", "t"}, "-"},
      {"TB", 600, std::nullopt, std::nullopt, NAN, 900, 0, 0, {"-", "t"}, "-"},
      {"LR", 600, std::nullopt, std::nullopt, 900, 800, 700, 400, {"-", "t", "T", "Tt"}, "Tt"},
      {"LR", 600, std::nullopt, std::nullopt, 900, 800, 500, 400, {"-", "t", "T"}, "T"},
      {"RL", 600, std::nullopt, std::nullopt, 900, 800, 800, 800, {"-", "t", "T", "Tt"}, "t"},
      {"LR", 700, std::nullopt, std::nullopt, 900, 800, 500, 400, {"-", "t"}, "t"},
      {"LR", 700, 800, std::nullopt, 900, 800, 750, 400, {"-", "t", "T", "Tt"}, "Tt"},
      {"LR", 600, std::nullopt, false, 900, 800, 500, 400, {"-", "t"}, "t"},
      {"LR", 600, std::nullopt, std::nullopt, 500, 800, 500, 400, {"-"}, "-"},
  };
  // Drawing stops at the first width that fits. For LR at 600, 900 and 800 are too wide, so the
  // chart is turned; a turned width of 500 ends it there, while 700 leads on to the turned tight
  // drawing at 400. Turning needs an LR or RL chart, automatic direction not switched off, and a
  // limit under the breakpoint: 700 does not turn by default but does with a breakpoint of 800. A
  // NaN width counts as not fitting, yet 900 does not replace it, since no number compares as less
  // than NaN.
  for (const auto& c : cases) {
    FlowDb db;
    db.Direction = c.dir;
    types::RenderOptions o;
    o.MaxWidth = c.maxWidth;
    o.DirectionBreakpoint = c.breakpoint;
    o.AutoDirection = c.autoDir;
    std::vector<std::string> made;
    // Does no layout: it records which variant was asked for and returns its name as the SVG, so
    // the kept drawing can be recognised.
    auto r = fitted(db, o, [&](bool turned, bool tight) {
      std::string name = std::string(turned ? "T" : "") + (tight ? "t" : "");
      if (name.empty()) name = "-";
      made.push_back(name);
      types::Rendered out;
      out.SVG = name;
      out.Width = turned ? (tight ? c.turnedTight : c.turned) : (tight ? c.tight : c.plain);
      return out;
    });
    EXPECT_EQ(made, c.made) << c.dir << " " << c.maxWidth.value_or(0);
    EXPECT_EQ(r.SVG, c.kept) << c.dir << " " << c.maxWidth.value_or(0);
  }
}

TEST(FlowFit, ClassStyleOrder) {
  auto db = parsed(
      "flowchart TD\nA:::big\nclassDef big fill:#f00,color:#fff\nclassDef node stroke:#0f0\n"
      "classDef default stroke-width:3px\n");
  // The styles follow the order of the names passed in, not the order of the classDef lines, and
  // "none", which has no definition, adds nothing. The color declaration appears twice, in its
  // place after the fill and again at the end.
  EXPECT_EQ(compiledStyles(*db, {"default", "node", "big", "none"}),
            (std::vector<std::string>{"stroke-width:3px", "stroke:#0f0", "fill:#f00", "color:#fff", "color:#fff"}));
  EXPECT_TRUE(compiledStyles(*db, {"none"}).empty());
}

}  // namespace
}  // namespace quilan::diagrams::flowchart
