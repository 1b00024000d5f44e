/*
 * Draws small state diagrams and checks the results from two sides, the geometry record and the
 * SVG text. Inputs are source text parsed into a StateDb, or graphs put together node by node when
 * a test needs odd parent links. Geometry gives centres and sizes without the padding, while SVG
 * coordinates include the default padding of 8, so expectations on path data add 8 to geometry
 * values. Transitions are looked up as edge0, edge1 and so on in source order, which means that a
 * statement added to a body can shift the ids after it. A few tests go through renderState or the
 * installed diagram record instead of calling draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "quilan/internal/diagrams/state/index.h"
#include "quilan/internal/diagrams/state/parser.h"
#include "quilan/internal/diagrams/state/render.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/label.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::state {
namespace {

// The header line is added here, so a body holds just the statements. A parse error becomes a test
// failure with its message, and the db is still returned in whatever state the parser left it.
StateDb parsed(std::string_view body) {
  StateDb db;
  auto r = types::Guard([&] { return parseState("stateDiagram-v2\n" + std::string(body), db); });
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

// Geometry in the result stays empty unless the options carry a Geometry value, so tests that read
// positions must draw with these options.
types::RenderOptions withGeometry() {
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  return o;
}

// With turned set, a diagram written left to right is drawn top to bottom.
types::Rendered drawn(const StateDb& db, const types::ConfigMap& config = {}, bool turned = false) {
  return draw(db, config, withGeometry(), turned);
}

// ADD_FAILURE marks the test as failed but does not leave it, so a missing id still needs a return
// value, and index 0 lets the caller run on.
int nodeAt(const types::Geometry& g, std::string_view id) {
  for (size_t i = 0; i < g.Nodes.size(); i++) {
    if (g.Nodes[i].ID == id) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no node " << id;
  return 0;
}

// Expected sizes come from the same label layout at run time instead of fixed numbers, so a change
// in font metrics moves the expectation along with the drawing.
double labelHeight(std::string_view s, double size) {
  return text::LayoutLabel(s, true, *text::MetricsMeasurer(), size, 200, 0).Height;
}
double labelWidth(std::string_view s, double size) {
  return text::LayoutLabel(s, true, *text::MetricsMeasurer(), size, 200, 0).Width;
}

// Reads path data as a flat list in which even indexes are x and odd ones y, so "M8,20C34,12"
// gives 8, 20, 34, 12. That pairing holds only for commands that take whole points; an H or V
// would shift everything after it.
std::vector<double> numbers(const std::string& s) {
  std::vector<double> out;
  std::regex num("-?[0-9]+(\\.[0-9]+)?");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), num); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

// The path data of each transition group, by data-id.
std::map<std::string, std::string> paths(const std::string& svg) {
  std::map<std::string, std::string> out;
  // The pattern needs data-id as the last attribute of the group and the path as its first child.
  // A changed attribute order leaves the map without that id, and p.at then throws in the test.
  std::regex edge("<g class=\"orvy-edge [^\"]*\"[^>]*data-id=\"([^\"]*)\"><path d=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = (*it)[2];
  return out;
}

// Gives a config of one nested entry, {name: {key: v}}, the form in which the drawing reads its
// settings.
js::Value::Map section(std::string_view name, std::string_view key, js::Value v) {
  js::Value::Map inner;
  inner[std::string(key)] = std::move(v);
  js::Value::Map outer;
  outer[std::string(name)] = js::Value{inner};
  return outer;
}

TEST(StateDraw, Settings) {
  // The value must be a double under the "state" section. Text, zero, an int64 and NaN give the
  // fallback 40, and so does a good value under "flowchart". 5000 is cut to 2000, while 61.5
  // passes unchanged.
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{std::string("60")}), "nodeSpacing", 40), 40);
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{0.0}), "nodeSpacing", 40), 40);
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{int64_t{60}}), "nodeSpacing", 40), 40);
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{std::nan("")}), "nodeSpacing", 40), 40);
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{5000.0}), "nodeSpacing", 40), 2000);
  EXPECT_EQ(numberOption(section("state", "nodeSpacing", js::Value{61.5}), "nodeSpacing", 40), 61.5);
  EXPECT_EQ(numberOption(section("flowchart", "nodeSpacing", js::Value{61.5}), "nodeSpacing", 40), 40);

  // Wider node spacing spreads siblings apart.
  StateDb db = parsed("A --> B\nA --> C\n");
  double narrow = drawn(db).Width;
  EXPECT_GT(drawn(db, section("state", "nodeSpacing", js::Value{200.0})).Width, narrow + 100);

  // Only the exact word turns on orthogonal tracks.
  StateDb fan = parsed("A --> B\nA --> C\nA --> D\n");
  auto plain = *drawn(fan).Geometry;
  auto step = *drawn(fan, section("flowchart", "curve", js::Value{std::string("stepAfter")})).Geometry;
  auto upper = *drawn(fan, section("flowchart", "curve", js::Value{std::string("STEPAFTER")})).Geometry;
  for (const auto& e : step.Edges) {
    // A route stores three values per point, with x at k and y at k + 1. The bound k + 5 keeps the
    // whole next point in range, and a segment counts as straight when either x or y stays the
    // same.
    for (size_t k = 0; k + 5 < e.Route.size(); k += 3) {
      bool straight = std::fabs(e.Route[k] - e.Route[k + 3]) < 0.01 || std::fabs(e.Route[k + 1] - e.Route[k + 4]) < 0.01;
      EXPECT_TRUE(straight);
    }
  }
  for (size_t i = 0; i < plain.Edges.size(); i++) EXPECT_EQ(upper.Edges[i].Route, plain.Edges[i].Route);
}

TEST(StateDraw, Directions) {
  StateDb td = parsed("A --> B\n");
  // The statement goes straight into the document, so the value TD reaches the drawing without
  // passing through the parser.
  td.RootDoc.push_back(std::make_shared<DirectionStmt>(DirectionStmt{"TD"}));
  auto g = *drawn(td).Geometry;
  EXPECT_LT(g.Nodes[nodeAt(g, "A")].Y, g.Nodes[nodeAt(g, "B")].Y);
  auto bt = *drawn(parsed("direction BT\nA --> B\n")).Geometry;
  EXPECT_GT(bt.Nodes[nodeAt(bt, "A")].Y, bt.Nodes[nodeAt(bt, "B")].Y);

  StateDb lr = parsed("direction LR\nstate F <<fork>>\nA --> F\nF --> B\n");
  auto side = *drawn(lr).Geometry;
  int f = nodeAt(side, "F");
  // The bar lies across the flow: left to right its thickness of 8 is its width, and once the
  // drawing is turned the same 8 becomes its height.
  EXPECT_EQ(side.Nodes[f].W, 8);
  EXPECT_LT(side.Nodes[nodeAt(side, "A")].X, side.Nodes[f].X);
  auto turned = *drawn(lr, {}, true).Geometry;
  EXPECT_EQ(turned.Nodes[nodeAt(turned, "F")].H, 8);
  EXPECT_LT(turned.Nodes[nodeAt(turned, "A")].Y, turned.Nodes[nodeAt(turned, "F")].Y);
}

// A bar is 72 long with no transitions, 136 with three and 320 with nine, while its thickness
// stays 8. The target names skip F because that is the bar itself.
TEST(StateDraw, ForkLengths) {
  struct Case {
    std::string body;
    double length;
  } cases[] = {
      {"state F <<fork>>\n", 72},
      {"state F <<fork>>\nF --> A\nF --> B\nF --> C\n", 136},
      {"state F <<fork>>\nF --> A\nF --> B\nF --> C\nF --> D\nF --> E\nF --> G\nF --> H\nF --> I\nF --> J\n", 320},
  };
  for (const auto& c : cases) {
    auto g = *drawn(parsed(c.body)).Geometry;
    int f = nodeAt(g, "F");
    EXPECT_EQ(g.Nodes[f].W, c.length) << c.body;
    EXPECT_EQ(g.Nodes[f].H, 8) << c.body;
    EXPECT_EQ(g.Nodes[f].Shape, "fork");
  }
}

// Makes a node without the parser, using its id as label. Groups get the type "group" and
// direction TB that the graph builder gives to composites by default.
std::shared_ptr<StateNode> graphNode(std::string id, std::string shape, bool group = false,
                                     std::optional<std::string> parent = std::nullopt) {
  auto n = std::make_shared<StateNode>();
  n->ID = id;
  n->Shape = std::move(shape);
  n->Label = id;
  n->IsGroup = group;
  n->Type = group ? "group" : "";
  n->Dir = group ? "TB" : "";
  n->ParentID = std::move(parent);
  return n;
}

TEST(StateDraw, ParentForest) {
  StateDb db;
  // These links do not form a proper tree: P is no group, "nobody" does not exist, and G1 and G2
  // are each other's parent. The first two links are dropped, and the cycle is cut at G1, which
  // leaves G2 inside G1 and x inside G2.
  db.Graph.Nodes = {graphNode("P", "rect"), graphNode("c", "rect", false, "P"), graphNode("d", "rect", false, "nobody"),
                    graphNode("G1", "roundedWithTitle", true, "G2"), graphNode("G2", "roundedWithTitle", true, "G1"),
                    graphNode("x", "rect", false, "G2"), graphNode("n", "note")};
  // The state this note belongs to does not exist, so the note gets no wrapper but must still be
  // drawn as a note.
  db.Graph.Nodes.back()->NoteFor = "ghost";
  auto g = *drawn(db).Geometry;
  EXPECT_EQ(g.Nodes[nodeAt(g, "c")].Parent, -1);
  EXPECT_EQ(g.Nodes[nodeAt(g, "d")].Parent, -1);
  EXPECT_EQ(g.Nodes[nodeAt(g, "G1")].Parent, -1);
  EXPECT_EQ(g.Nodes[nodeAt(g, "G2")].Parent, nodeAt(g, "G1"));
  EXPECT_EQ(g.Nodes[nodeAt(g, "x")].Parent, nodeAt(g, "G2"));
  EXPECT_EQ(g.Nodes[nodeAt(g, "n")].Parent, -1);
  EXPECT_EQ(g.Nodes[nodeAt(g, "n")].Shape, "note");
  auto r = draw(db, {}, {}, false);
  EXPECT_NE(r.SVG.find("<g class=\"orvy-note\" data-id=\"n\""), std::string::npos);
  EXPECT_FALSE(r.Geometry);

  // Content starts 16 below a composite without a title.
  StateDb untitled;
  untitled.Graph.Nodes = {graphNode("G", "roundedWithTitle", true), graphNode("a", "rect", false, "G")};
  untitled.Graph.Nodes[0]->Label = "";
  auto u = *drawn(untitled).Geometry;
  const auto &gg = u.Nodes[0], &a = u.Nodes[1];
  // Nodes are stored by their centre, so Y - H / 2 is the top edge and the difference is the gap
  // between both tops.
  EXPECT_NEAR((a.Y - a.H / 2) - (gg.Y - gg.H / 2), 16, 0.01);
  EXPECT_EQ(draw(untitled, {}, {}, false).SVG.find("orvy-cluster-label"), std::string::npos);
}

TEST(StateDraw, SelfTransitions) {
  // A composite keeps its size; a hidden group around it holds the loop.
  auto bare = *drawn(parsed("state X {\na\n}\n")).Geometry;
  auto looped = *drawn(parsed("state X {\na\n}\nX --> X : again\n")).Geometry;
  int x = nodeAt(looped, "X");
  EXPECT_EQ(looped.Nodes[x].W, bare.Nodes[nodeAt(bare, "X")].W);
  // The parent index is checked first because the next lines use it as a subscript, and -1 stands
  // for no parent.
  int wrapper = looped.Nodes[x].Parent;
  ASSERT_GE(wrapper, 0);
  EXPECT_EQ(looped.Nodes[wrapper].Shape, "hidden");
  EXPECT_EQ(looped.Nodes[wrapper].ID, "");
  EXPECT_TRUE(looped.Nodes[wrapper].Group);

  // Two loops on a plain state: the layout box grows by twice the widest label room and 34.
  StateDb two = parsed("A --> A : x\nA --> A : wide\n");
  auto r = drawn(two);
  const auto& g = *r.Geometry;
  const auto& a = g.Nodes[nodeAt(g, "A")];
  // The room is the widest label plus 12, plus 8 on both sides, plus 18. It counts twice in the
  // width although the loops sit on the right.
  double room = labelWidth("wide", 14) + 12 + 2 * 8 + 18;
  EXPECT_NEAR(g.Width, a.W + 2 * room, 0.01);
  // The loops reach 26 and 34 and spread 8 and 14 from the right side.
  auto p = paths(r.SVG);
  // Values 0 and 1 are the start of the loop, 2 and 3 the next point of its path. That point lies
  // twice the spread away from the middle, so a spread of 8 starts at cy - 8 and continues at cy -
  // 16.
  auto first = numbers(p.at("edge0")), second = numbers(p.at("edge1"));
  double right = 8 + a.X + a.W / 2, cy = 8 + a.Y;
  EXPECT_NEAR(first[0], right, 0.01);
  EXPECT_NEAR(first[1], cy - 8, 0.01);
  EXPECT_NEAR(first[2] - first[0], 26, 0.01);
  EXPECT_NEAR(first[3], cy - 16, 0.01);
  EXPECT_NEAR(second[1], cy - 14, 0.01);
  EXPECT_NEAR(second[2] - second[0], 34, 0.01);
  // Their labels stack to the right, the second below the first.
  EXPECT_LT(g.Edges[0].LabelY, g.Edges[1].LabelY);
  // The further loop reaches 34 past the state, so the label's centre has to lie beyond that.
  EXPECT_GT(g.Edges[0].LabelX, a.X + a.W / 2 + 34);

  // Left to right, the loop hangs below the state with its label centred under it.
  auto lr = drawn(parsed("direction LR\nA --> A : x\n"));
  const auto& lg = *lr.Geometry;
  const auto& la = lg.Nodes[nodeAt(lg, "A")];
  // The axes swap here: the loop starts on the bottom edge, so its reach of 26 shows in the y
  // values at indexes 1 and 3.
  auto d = numbers(paths(lr.SVG).at("edge0"));
  EXPECT_NEAR(d[1], 8 + la.Y + la.H / 2, 0.01);
  EXPECT_NEAR(d[3] - d[1], 26, 0.01);
  EXPECT_EQ(lg.Edges[0].LabelX, la.X);
  EXPECT_GT(lg.Edges[0].LabelY, la.Y + la.H / 2 + 26);
}

// Two transitions between the same states in opposite ways keep apart: neither end point is
// shared and their labels do not overlap, between plain states and between composites.
TEST(StateDraw, OppositeTransitionsKeepApart) {
  // The bodies cover both directions, plain states and composites, and transitions with and
  // without labels. One adds start and end states, which moves the pair away from edge0.
  for (const char* body : {"A --> B : go\nB --> A : back\n", "direction LR\nA --> B : go\nB --> A : back\n",
                           "A --> B\nB --> A\n", "[*] --> A\nA --> B : go\nB --> A : back\nB --> [*]\n",
                           "state A {\na\n}\nstate B {\nb\n}\nA --> B : go\nB --> A : back\n",
                           "direction LR\nstate A {\na\n}\nstate B {\nb\n}\nA --> B\nB --> A\n"}) {
    SCOPED_TRACE(body);
    auto r = drawn(parsed(body));
    const auto& g = *r.Geometry;
    auto p = paths(r.SVG);
    int ab = -1, ba = -1;
    for (size_t i = 0; i < g.Edges.size(); i++) {
      // The pair is found by its end points because its place in the list differs between the
      // bodies. The index then doubles as the number in the path id, which works because no body
      // has a note; notes take numbers from the same counter.
      if (g.Edges[i].From == nodeAt(g, "A") && g.Edges[i].To == nodeAt(g, "B")) ab = static_cast<int>(i);
      if (g.Edges[i].From == nodeAt(g, "B") && g.Edges[i].To == nodeAt(g, "A")) ba = static_cast<int>(i);
    }
    ASSERT_GE(ab, 0);
    ASSERT_GE(ba, 0);
    auto go = numbers(p.at("edge" + std::to_string(ab))), back = numbers(p.at("edge" + std::to_string(ba)));
    ASSERT_GE(go.size(), 4u);
    ASSERT_GE(back.size(), 4u);
    // At each state the two ends lie apart along its side (x top to bottom, y left to right).
    const size_t across = std::string_view(body).starts_with("direction LR") ? 1 : 0;
    // At A this compares the start of one path with the end of the other, and the next line does
    // the same at B. The last point sits at size - 2 and size - 1, so adding across picks its x or
    // y.
    EXPECT_GT(std::fabs(go[across] - back[back.size() - 2 + across]), 8);
    EXPECT_GT(std::fabs(back[across] - go[go.size() - 2 + across]), 8);
    const auto &l0 = g.Edges[static_cast<size_t>(ab)], &l1 = g.Edges[static_cast<size_t>(ba)];
    // Bodies without labels skip this check. Two labels overlap only if they are too close on both
    // axes, so being clear on one axis is enough.
    if (!l0.Label.empty()) {
      double w0 = labelWidth("go", 14), w1 = labelWidth("back", 14), h = labelHeight("go", 14);
      bool overlap = std::fabs(l0.LabelX - l1.LabelX) < (w0 + w1) / 2 && std::fabs(l0.LabelY - l1.LabelY) < h;
      EXPECT_FALSE(overlap) << l0.LabelX << "," << l0.LabelY << " " << l1.LabelX << "," << l1.LabelY;
    }
  }
}

TEST(StateDraw, Anchors) {
  auto r = drawn(parsed("state X {\na\n}\nX --> a\na --> X\n"));
  const auto& g = *r.Geometry;
  int x = nodeAt(g, "X"), a = nodeAt(g, "a");
  ASSERT_EQ(g.Edges.size(), 2u);
  const auto &in = g.Edges[0], &out = g.Edges[1];
  // A transition between a composite and a state inside it cannot use the composite's own box as
  // an end, so a hidden node inside X takes its place in the geometry.
  EXPECT_EQ(g.Nodes[in.From].Shape, "hidden");
  EXPECT_EQ(g.Nodes[in.From].Parent, x);
  EXPECT_EQ(in.To, a);
  EXPECT_EQ(out.From, a);
  EXPECT_EQ(g.Nodes[out.To].Parent, x);
  // From the composite: just under its title bar; back to it: on its bottom border.
  auto p = paths(r.SVG);
  const auto& xn = g.Nodes[x];
  double titleH = labelHeight("X", 16) + 12;
  EXPECT_NEAR(numbers(p.at("edge0"))[1], 8 + xn.Y - xn.H / 2 + titleH, 0.01);
  // The path stops 7 short of the border it points at, so the expected y is the bottom edge less
  // 7.
  EXPECT_NEAR(numbers(p.at("edge1")).back(), 8 + xn.Y + xn.H / 2 - 7, 0.01);
  // Two separate composites are not anchored.
  auto apart = *drawn(parsed("state X {\na\n}\nstate Y {\nb\n}\nX --> Y\n")).Geometry;
  EXPECT_EQ(apart.Edges[0].From, nodeAt(apart, "X"));
  EXPECT_EQ(apart.Edges[0].To, nodeAt(apart, "Y"));
}

TEST(StateDraw, Regions) {
  // Side by side: one vertical separator at the middle of the gap, under the title bar.
  auto lr = drawn(parsed("state X {\ndirection LR\na\n--\nb\n}\n"));
  const auto& g = *lr.Geometry;
  const auto &r1 = g.Nodes[nodeAt(g, "divider-id-1")], &r2 = g.Nodes[nodeAt(g, "divider-id-2")];
  const auto& x = g.Nodes[nodeAt(g, "X")];
  EXPECT_EQ(r1.Shape, "region");
  // The middle lies between the right edge of the first region and the left edge of the second.
  // With edges at 60 and 100 that gives 80, plus 8 for the padding.
  double at = 0.5 * (r1.X + r1.W / 2 + r2.X - r2.W / 2) + 8;
  double top = 8 + x.Y - x.H / 2 + labelHeight("X", 16) + 12;
  // The expected markup is built with svg::Num, the SVG number formatter, so that the text can
  // match exactly instead of within a tolerance.
  std::string want = "<path class=\"orvy-divider\" d=\"M" + svg::Num(at) + "," + svg::Num(top) + "V" +
                     svg::Num(8 + x.Y + x.H / 2) + "\"/>";
  EXPECT_NE(lr.SVG.find(want), std::string::npos) << want;
  // Stacked (a composite laid out left to right): one horizontal separator across the full width.
  StateDb stacked;
  stacked.Graph.Nodes = {graphNode("X", "roundedWithTitle", true), graphNode("divider-id-1", "divider", true, "X"),
                         graphNode("a", "rect", false, "divider-id-1"), graphNode("divider-id-2", "divider", true, "X"),
                         graphNode("b", "rect", false, "divider-id-2")};
  // graphNode gives groups the direction TB. Setting LR on X is what stacks its two regions, and
  // the separator then runs horizontally.
  stacked.Graph.Nodes[0]->Dir = "LR";
  auto tb = drawn(stacked);
  const auto& t = *tb.Geometry;
  const auto &t1 = t.Nodes[nodeAt(t, "divider-id-1")], &t2 = t.Nodes[nodeAt(t, "divider-id-2")];
  const auto& tx = t.Nodes[nodeAt(t, "X")];
  double y = 0.5 * (t1.Y + t1.H / 2 + t2.Y - t2.H / 2) + 8;
  want = "<path class=\"orvy-divider\" d=\"M" + svg::Num(8 + tx.X - tx.W / 2) + "," + svg::Num(y) + "H" +
         svg::Num(8 + tx.X + tx.W / 2) + "\"/>";
  EXPECT_NE(tb.SVG.find(want), std::string::npos) << want;
  // Nothing follows the separator line in this source, so there is no second region to divide from
  // the first and no divider group is written.
  EXPECT_EQ(draw(parsed("state X {\na\n--\n}\n"), {}, {}, false).SVG.find("orvy-dividers"), std::string::npos);

  // Overlapping regions are outlined instead.
  std::vector<layout::CNode> c(2);
  // Region 0 covers 0 to 100 and region 1 covers 30 to 130 on both axes, so no gap exists for a
  // line. The rectangles start at 50 - 50 + 8 = 8 and 80 - 50 + 8 = 38.
  c[0].X = 50, c[0].Y = 50, c[0].W = 100, c[0].H = 100;
  c[1].X = 80, c[1].Y = 80, c[1].W = 100, c[1].H = 100;
  EXPECT_EQ(regionMarkup(c, {0, 1}, 0, 0, 200, 200, 8),
            "<rect x=\"8\" y=\"8\" width=\"100\" height=\"100\" class=\"orvy-divider\" rx=\"10\"/>"
            "<rect x=\"38\" y=\"38\" width=\"100\" height=\"100\" class=\"orvy-divider\" rx=\"10\"/>");
  EXPECT_EQ(regionMarkup(c, {0}, 0, 0, 200, 200, 8), "");
}

TEST(StateDraw, ClassesAndTitles) {
  // A removed class takes the space before it along but leaves the one after it, hence " warn" in
  // the third case. Just whole names count, so "statediagram-clusterX" stays as it is.
  struct Case {
    std::string in, out;
  } cases[] = {
      {" statediagram-state", ""},
      {"warn statediagram-state", "warn"},
      {"statediagram-state warn", " warn"},
      {" statediagram-state statediagram-cluster statediagram-cluster-alt", ""},
      {" statediagram-state statediagram-cluster ", " "},
      {"statediagram-clusterX a", "statediagram-clusterX a"},
      {"statediagram-note", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripMermaidClasses(c.in), c.out) << c.in;
  auto r = draw(parsed("A --> B\nclass A warn\n"), {}, {}, false);
  EXPECT_NE(r.SVG.find("<g class=\"orvy-node orvy-state warn\" data-id=\"A\""), std::string::npos);
  EXPECT_NE(r.SVG.find("<g class=\"orvy-node orvy-state\" data-id=\"B\""), std::string::npos);

  layout::CNode c;
  // The frame spans 0 to 200. A title 40 wide can sit at the centre (100), at the left (16 + 20 =
  // 36) or at the right (200 - 16 - 20 = 164), and these places are tried in that order.
  c.X = 100, c.Y = 50, c.W = 200, c.H = 100;
  svg::Crossings none;
  EXPECT_EQ(titleX(c, 40, none), 100);
  svg::Crossings centre{{0, {100}}};
  EXPECT_EQ(titleX(c, 40, centre), 36);
  // A title of zero width covers nothing, so it stays at the centre even with a crossing there.
  EXPECT_EQ(titleX(c, 0, centre), 100);
  svg::Crossings both{{0, {100, 36}}};
  EXPECT_EQ(titleX(c, 40, both), 164);
  // All three blocked: the widest clearance, the earlier one on ties within 0.5.
  svg::Crossings close{{0, {122, 61, 138.7}}};
  EXPECT_EQ(titleX(c, 40, close), 36);
  // The crossing at 300 lies outside the frame, so it plays no part, and the one at 100 rules out
  // the centre.
  svg::Crossings outside{{0, {100, 300}}};
  EXPECT_EQ(titleX(c, 40, outside), 36);
}

TEST(StateDraw, NotesAndConnectors) {
  auto r = drawn(parsed("A --> B\nnote right of A : hi\nnote left of B : lo\n"));
  // Searching backwards gives the last state and forwards the first note, so this order proves
  // that notes are painted after the states.
  size_t lastNode = r.SVG.rfind("<g class=\"orvy-node ");
  size_t firstNote = r.SVG.find("<g class=\"orvy-note\"");
  ASSERT_NE(firstNote, std::string::npos);
  EXPECT_GT(firstNote, lastNode);
  std::regex connector("<g class=\"orvy-edge orvy-note-edge\" stroke=\"var\\(--_b\\)\" stroke-dasharray=\"3 4\" "
                       "data-id=\"[^\"]*\"><path d=\"[^\"]*\"/></g>");
  auto count = std::distance(std::sregex_iterator(r.SVG.begin(), r.SVG.end(), connector), std::sregex_iterator());
  EXPECT_EQ(count, 2);
  int dotted = 0;
  for (const auto& e : r.Geometry->Edges) {
    if (e.Stroke == "dotted") {
      dotted++;
      EXPECT_EQ(e.End, "none");
    } else {
      EXPECT_EQ(e.End, "arrow_point");
    }
    EXPECT_EQ(e.Start, "none");
  }
  EXPECT_EQ(dotted, 2);
  // A note stands beside its state: both in one hidden wrapper.
  const auto& g = *r.Geometry;
  // The transition takes number 0 from the shared counter, so the first note is number 1 and its
  // id ends in "note-1".
  EXPECT_EQ(g.Nodes[nodeAt(g, "A----note-1")].Parent, g.Nodes[nodeAt(g, "A")].Parent);
  // Without this line the check above would also pass if neither had a parent, since -1 equals -1.
  EXPECT_GE(g.Nodes[nodeAt(g, "A")].Parent, 0);
}

TEST(StateDraw, Groups) {
  auto none = draw(parsed(""), {}, {}, false);
  // An empty diagram still writes its node group, while the groups for edges and edge labels
  // appear only when they have content.
  EXPECT_NE(none.SVG.find("<g class=\"orvy-nodes\"></g>"), std::string::npos);
  EXPECT_EQ(none.SVG.find("orvy-edges"), std::string::npos);
  auto unlabelled = draw(parsed("A --> B\n"), {}, {}, false);
  EXPECT_NE(unlabelled.SVG.find("orvy-edges"), std::string::npos);
  EXPECT_EQ(unlabelled.SVG.find("orvy-edge-labels"), std::string::npos);
  auto labelled = draw(parsed("A --> B : go\nB --> C\n"), {}, {}, false);
  EXPECT_NE(labelled.SVG.find("<g class=\"orvy-edge-labels\" font-size=\"14\">"), std::string::npos);
  // An unlabelled transition must not leave an empty label box behind, even when another
  // transition in the same diagram has a label.
  EXPECT_EQ(labelled.SVG.find("data-id=\"edge1\"><rect"), std::string::npos);
}

TEST(StateDraw, PaintedComposite) {
  auto r = draw(parsed("state X {\na --> b\n}\nb --> c\nstyle X fill:#222222\n"), {}, {}, false);
  size_t at = r.SVG.find("<g class=\"orvy-cluster orvy-state-composite\" data-id=\"X\">");
  ASSERT_NE(at, std::string::npos);
  // Cuts the text from the group's start to the first self-closing tag, so the checks below see
  // just the frame and not the shapes that follow it.
  std::string frame = r.SVG.substr(at, r.SVG.find("/>", at) - at);
  EXPECT_EQ(frame.find("fill-opacity"), std::string::npos);
  EXPECT_NE(frame.find("fill:#222222"), std::string::npos);
  // edge0 runs inside the dark fill and gets the light stroke. edge1 leaves the composite, so it
  // keeps the plain group without a stroke attribute, and casings are written.
  EXPECT_NE(r.SVG.find("orvy-transition\" stroke=\"var(--orvy-fg-on-dark,#fff)\" data-id=\"edge0\""), std::string::npos)
      << r.SVG;
  EXPECT_NE(r.SVG.find("orvy-casings"), std::string::npos);
  EXPECT_NE(r.SVG.find("<g class=\"orvy-edge orvy-transition\" data-id=\"edge1\""), std::string::npos);
  auto plain = draw(parsed("state X {\na --> b\n}\n"), {}, {}, false);
  EXPECT_NE(plain.SVG.find("fill-opacity=\"0.5\""), std::string::npos);
}

TEST(StateDraw, EndsOnTheDrawnShape) {
  // The loop's label widens B's layout box; A's transition still ends on B's rectangle.
  auto r = drawn(parsed("direction LR\nA --> B\nB --> B : a rather long loop label\n"));
  const auto& g = *r.Geometry;
  const auto& b = g.Nodes[nodeAt(g, "B")];
  auto d = numbers(paths(r.SVG).at("edge0"));
  ASSERT_GE(d.size(), 4u);
  // The end of the path lies 7 before the edge it points at, so adding 7 gives the left side of B.
  EXPECT_NEAR(d[d.size() - 2] + 7, 8 + b.X - b.W / 2, 0.01);

  // Transitions meet a join bar square and at least 6 from its ends.
  auto j = drawn(parsed("state J <<join>>\nA --> J\nB --> J\nC --> J\nD --> J\nE --> J\nF --> J\nJ --> K\n"));
  const auto& jg = *j.Geometry;
  const auto& bar = jg.Nodes[nodeAt(jg, "J")];
  EXPECT_EQ(bar.Shape, "fork");
  auto p = paths(j.SVG);
  // edge0 to edge5 are the transitions into the bar. edge6 leaves it for K and is not part of this
  // check.
  for (int k = 0; k < 6; k++) {
    auto e = numbers(p.at("edge" + std::to_string(k)));
    double x = e[e.size() - 2];
    EXPECT_GE(x, 8 + bar.X - bar.W / 2 + 6 - 0.01);
    EXPECT_LE(x, 8 + bar.X + bar.W / 2 - 6 + 0.01);
  }
}

TEST(StateDraw, TurnToFit) {
  std::string chain = "direction LR\nA1 --> A2\nA2 --> A3\nA3 --> A4\nA4 --> A5\nA5 --> A6\nA6 --> A7\nA7 --> A8\n";
  StateDb db = parsed(chain);
  types::Rendered natural = draw(db, {}, {}, false);
  // The chain must be wider than 700, or the limits of 600 and 700 below would not force any
  // choice.
  ASSERT_GT(natural.Width, 700);
  types::RenderOptions o;
  o.MaxWidth = 5000;
  EXPECT_EQ(renderState(db, {}, o).SVG, natural.SVG);
  o.MaxWidth = 600;
  types::Rendered turned = renderState(db, {}, o);
  EXPECT_LT(turned.Width, natural.Width);
  EXPECT_EQ(turned.SVG, draw(db, {}, {}, true).SVG);
  // The chain is wider than this limit too, yet it is not turned. A drawing that is too wide turns
  // at 600 but not at 700.
  o.MaxWidth = 700;
  EXPECT_EQ(renderState(db, {}, o).SVG, natural.SVG);
  o.MaxWidth = 600;
  o.AutoDirection = false;
  EXPECT_EQ(renderState(db, {}, o).SVG, natural.SVG);

  // This diagram already runs top to bottom, so turning is no help and it keeps its shape, however
  // small the limit.
  StateDb wide = parsed("A --> B1\nA --> B2\nA --> B3\nA --> B4\nA --> B5\nA --> B6\nA --> B7\nA --> B8\n");
  types::RenderOptions tight;
  tight.MaxWidth = 100;
  EXPECT_EQ(renderState(wide, {}, tight).SVG, draw(wide, {}, {}, false).SVG);
}

TEST(StateDraw, RecordAndOptions) {
  types::Diagram d;
  Install(d);
  EXPECT_EQ(d.Type, "state");
  EXPECT_TRUE(d.Math);
  EXPECT_FALSE(d.KeepComments);
  // Parses and draws through the record, as a caller would, with Guard turning a thrown error into
  // a result that the checks can inspect.
  auto render = [&](std::optional<std::string> title, types::RenderOptions o = {}) {
    return types::Guard([&] { return d.Render(d.Parse("stateDiagram-v2\nA --> B\n", {}, title, 0, {}), {}, o); });
  };
  // An empty title counts as none. The later comparisons with a missing title rely on this, as
  // they expect exactly the same SVG.
  auto untitled = render(std::string());
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->SVG.find("orvy-title"), std::string::npos);
  auto titled = render(std::string("Flow"));
  ASSERT_TRUE(titled);
  EXPECT_NE(titled->SVG.find("orvy-title"), std::string::npos);
  EXPECT_GT(titled->Height, untitled->Height);

  // Sizes that are not finite and positive fall back to the defaults.
  types::RenderOptions bad;
  bad.FontSize = std::nan("");
  bad.Padding = -3;
  auto fallback = render(std::nullopt, bad);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->SVG, untitled->SVG);
  bad.FontSize = INFINITY;
  EXPECT_EQ(render(std::nullopt, bad)->SVG, untitled->SVG);
  // Padding 0 is a value, not a missing one.
  bad.Padding = 0;
  auto tight = render(std::nullopt, bad);
  ASSERT_TRUE(tight);
  // The default padding of 8 on both sides makes 16, which is just what disappears here. The font
  // size is still infinite and falls back as before.
  EXPECT_EQ(tight->Width, untitled->Width - 16);

  // Render takes a std::any, so it has to reject a value of another type with a "semantic" error.
  auto wrong = types::Guard([&] { return d.Render(std::any(42), {}, {}); });
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Code(), "semantic");
}

TEST(StateDraw, Links) {
  std::string body =
      "A --> B\nB --> C\nclick A \"https://example.com/a\" \"&quot;&quot;\"\nclick B \"javascript:alert(1)\" \"a <b>\"\n"
      "click C href \"https://example.com/c\"\n";
  auto on = draw(parsed(body), {}, {}, false);
  // The script address is refused by the link policy.
  ASSERT_EQ(on.Links.size(), 2u);
  EXPECT_EQ(on.Links[0].ID, "A");
  EXPECT_EQ(on.SVG.find("javascript"), std::string::npos);
  // The tooltip of B is drawn although its address was refused, with its angle brackets escaped.
  EXPECT_NE(on.SVG.find("<title>a &lt;b&gt;</title>"), std::string::npos);
  // The tooltip of A is just two encoded quotes, which must give neither an empty title nor one
  // that starts with a quote.
  EXPECT_EQ(on.SVG.find("<title></title>"), std::string::npos);
  EXPECT_EQ(on.SVG.find("<title>\""), std::string::npos);
  EXPECT_NE(on.SVG.find("target=\"_blank\""), std::string::npos);
  EXPECT_EQ(svgtest::XmlProblems(on.SVG), "");
  types::RenderOptions o;
  o.Links = false;
  auto off = draw(parsed(body), {}, o, false);
  EXPECT_TRUE(off.Links.empty());
  EXPECT_EQ(off.SVG.find("<a "), std::string::npos);
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Team-written fixtures with nested composites, regions, forks, joins, choices, notes, styles
// and links, drawn through the registry record as the command does.
TEST(StateDraw, Fixtures) {
  types::Diagram d;
  Install(d);
  for (const char* name : {"machine.txt", "sideways.txt"}) {
    std::string src = readFile(std::string(QUILAN_STATE_TESTDATA) + "/" + name);
    ASSERT_FALSE(src.empty()) << name;
    // Skips a leading block between two "---" lines. The search starts at 3 to pass the opening
    // dashes, and adding 4 passes the closing ones with their line break.
    if (src.starts_with("---")) src = src.substr(src.find("---", 3) + 4);
    types::RenderOptions o = withGeometry();
    auto r = types::Guard([&] { return d.Render(d.Parse(src, {}, std::string("Title"), 0, {}), {}, o); });
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(svgtest::XmlProblems(r->SVG), "") << name;
    std::map<std::string, int> ids;
    // This pattern needs a space after the class name, so it misses notes written with "orvy-note"
    // alone. The second pattern finds just those, and no group is counted twice.
    std::regex group("<g class=\"orvy-(node|note|cluster|edge) [^\"]*\"[^>]*data-id=\"([^\"]*)\"");
    std::regex noteGroup("<g class=\"orvy-note\" data-id=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(r->SVG.begin(), r->SVG.end(), group); it != std::sregex_iterator(); ++it)
      ids[(*it)[2]]++;
    for (auto it = std::sregex_iterator(r->SVG.begin(), r->SVG.end(), noteGroup); it != std::sregex_iterator(); ++it)
      ids[(*it)[1]]++;
    for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << name << " " << id;
    const auto& geo = *r->Geometry;
    size_t drawnNodes = 0;
    for (const auto& n : geo.Nodes) {
      // Hidden wrappers and regions appear in the geometry but have no group with an id in the
      // SVG.
      if (n.Shape == "hidden" || n.Shape == "region") continue;
      drawnNodes++;
      EXPECT_EQ(ids.count(svg::EscText(n.ID)), 1u) << name << " " << n.ID;
    }
    // With every drawn node found above, equal totals mean that no group is left over and that no
    // transition shares its id with a node.
    EXPECT_EQ(ids.size(), drawnNodes + geo.Edges.size()) << name;
    EXPECT_EQ(geo.Title, std::vector<std::string>{"Title"});
    auto pic = svgtest::Render(svgtest::ResolveVars(r->SVG));
    ASSERT_TRUE(pic.has_value()) << pic.error().Message();
    EXPECT_EQ(pic->w, static_cast<int>(std::ceil(r->Width)));
  }
}

}  // namespace
}  // namespace quilan::diagrams::state
