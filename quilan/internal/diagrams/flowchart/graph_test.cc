/*
 * Parses short sources into a FlowDb, runs buildFlowGraph on it and compares the resulting nodes
 * and edges. The expected order of nodes is part of the tests: groups first, in reverse closing
 * order, then vertices. The cases cover nesting and numbering, a vertex that shares a subgraph's
 * id, collapsed groups, shapes with edge styling, and subgraphs that contain each other.
 */
#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/flowchart/parser.h"
#include "quilan/internal/diagrams/flowchart/types.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {
namespace {

// A parse error is reported but does not stop the test, which goes on with whatever the parser had
// stored.
std::unique_ptr<FlowDb> parsed(std::string_view src) {
  auto db = std::make_unique<FlowDb>();
  auto r = types::Guard([&] { parseFlowchart(src, *db); });
  EXPECT_TRUE(r) << r.error().Message();
  return db;
}

// The pointer leads into g.Nodes and holds only while g lives unchanged; an absent id gives null.
const GraphNode* find(const FlowGraph& g, const std::string& id) {
  for (const auto& n : g.Nodes) {
    if (n.ID == id) return &n;
  }
  return nullptr;
}

std::vector<std::string> ids(const FlowGraph& g) {
  std::vector<std::string> out;
  for (const auto& n : g.Nodes) out.push_back(n.ID);
  return out;
}

TEST(FlowGraph, GroupsAndNumbers) {
  auto db = parsed(
      "flowchart TD\nsubgraph outer\nsubgraph inner\na\nend\nend\nsubgraph second\nb\nend\nc\n"
      "classDef default fill:#eee\nclassDef big color:red\nclass c big\n");
  FlowGraph g = buildFlowGraph(*db, "");
  // The subgraphs close as inner, outer, second; reversed, that gives second, outer, inner, and
  // the vertices follow.
  EXPECT_EQ(ids(g), (std::vector<std::string>{"second", "outer", "inner", "a", "b", "c"}));
  // Numbers run in closing order of the top-level subgraphs, so outer has 0 although second stands
  // first in the list.
  EXPECT_EQ(find(g, "outer")->ColorIndex, 0);
  EXPECT_EQ(find(g, "inner")->ColorIndex, 1);
  EXPECT_EQ(find(g, "second")->ColorIndex, 2);
  EXPECT_EQ(*find(g, "inner")->ParentID, "outer");
  EXPECT_EQ(*find(g, "a")->ParentID, "inner");
  EXPECT_FALSE(find(g, "c")->ParentID);
  EXPECT_EQ(find(g, "a")->CssClasses, "default ");
  EXPECT_EQ(find(g, "c")->CssClasses, "default big");
  // "default" first, then "node", then the node's own classes; styles before text styles.
  EXPECT_EQ(find(g, "c")->CssCompiledStyles, (std::vector<std::string>{"fill:#eee", "color:red", "color:red"}));
  EXPECT_TRUE(find(g, "outer")->IsGroup);
}

TEST(FlowGraph, VertexNamedLikeASubgraph) {
  auto db = parsed("flowchart TD\nsubgraph s\na\nend\nstyle s fill:#f00\nclass s warm\n");
  FlowGraph g = buildFlowGraph(*db, "");
  // The style and class statements name s, yet it must appear once, as the group.
  EXPECT_EQ(ids(g), (std::vector<std::string>{"s", "a"}));
  EXPECT_EQ(find(g, "s")->CssStyles, std::vector<std::string>{"fill:#f00"});
  // A group gets no "default" prefix, unlike an ordinary node.
  EXPECT_EQ(find(g, "s")->CssClasses, "warm");
}

TEST(FlowGraph, CollapsedGroups) {
  auto db = parsed(
      "flowchart TD\nsubgraph s\na --> b\nsubgraph t\nc\nend\nend\nsubgraph u\nd\nend\nx --> a\nc --> x\n"
      "s@{ view: collapsed }\nt@{ view: collapsed }\n");
  FlowGraph g = buildFlowGraph(*db, "");
  // s hides a, b, t and t's member c. u closes after s, so it comes first when the list is
  // reversed.
  EXPECT_EQ(ids(g), (std::vector<std::string>{"u", "s", "d", "x"}));
  const GraphNode* s = find(g, "s");
  EXPECT_EQ(s->Shape, "collapsedGroup");
  EXPECT_FALSE(s->IsGroup);
  EXPECT_FALSE(s->Metadata);
  ASSERT_EQ(g.Edges.size(), 2u);  // a --> b lies inside
  EXPECT_EQ(g.Edges[0].Start + ">" + g.Edges[0].End, "x>s");
  // c lies in t, which is collapsed too, but the edge must end at the outermost collapsed group,
  // s.
  EXPECT_EQ(g.Edges[1].Start + ">" + g.Edges[1].End, "s>x");
}

TEST(FlowGraph, ShapesArrowsAndCurves) {
  auto db = parsed(
      "flowchart TD\na(r) --- b --> c{d}\nc <--> d[s]\nd ~~~ e@{ img: \"https://x/i.png\" }\ne --o f\n"
      "linkStyle default stroke:red\nlinkStyle 1 stroke:blue\nlinkStyle 2 interpolate step\n");
  // Cleared so that the curve passed by the caller can show through.
  db->DefaultInterpolate = "";
  FlowGraph g = buildFlowGraph(*db, "linear");
  EXPECT_EQ(find(g, "a")->Shape, "roundedRect");
  EXPECT_EQ(find(g, "b")->Shape, "squareRect");
  EXPECT_EQ(find(g, "c")->Shape, "diamond");
  EXPECT_EQ(find(g, "d")->Shape, "squareRect");
  EXPECT_EQ(find(g, "e")->Shape, "imageSquare");
  struct Want {
    std::string start, end, classes;
  } want[] = {
      {"none", "none", "edge-thickness-normal edge-pattern-solid flowchart-link"},
      {"none", "arrow_point", "edge-thickness-normal edge-pattern-solid flowchart-link"},
      {"arrow_point", "arrow_point", "edge-thickness-normal edge-pattern-solid flowchart-link"},
      {"none", "none", ""},
      {"none", "arrow_circle", "edge-thickness-normal edge-pattern-solid flowchart-link"},
  };
  ASSERT_EQ(g.Edges.size(), 5u);
  for (size_t k = 0; k < 5; k++) {
    EXPECT_EQ(g.Edges[k].ArrowTypeStart, want[k].start) << k;
    EXPECT_EQ(g.Edges[k].ArrowTypeEnd, want[k].end) << k;
    EXPECT_EQ(g.Edges[k].Classes, want[k].classes) << k;
  }
  // buildFlowGraph puts the default first and then the edge's own list, which already ends in
  // "fill:none". Edge 0 has no list of its own.
  EXPECT_EQ(g.Edges[1].Style, (std::vector<std::string>{"stroke:red", "stroke:blue", "fill:none"}));
  EXPECT_EQ(g.Edges[0].Style, std::vector<std::string>{"stroke:red"});
  EXPECT_EQ(g.Edges[2].Curve, "step");
  EXPECT_EQ(g.Edges[0].Curve, "linear");
  // With a model default set, edge 0 changes from the caller's curve to "basis", while edge 2
  // keeps its own "step".
  db->DefaultInterpolate = "basis";
  EXPECT_EQ(buildFlowGraph(*db, "linear").Edges[0].Curve, "basis");
  EXPECT_EQ(buildFlowGraph(*db, "linear").Edges[2].Curve, "step");
  EXPECT_EQ(*g.Edges[3].Thickness, "invisible");
  // A missing type and an unknown one both get the fallback.
  EXPECT_EQ(arrows(nullptr), (std::pair<std::string, std::string>{"none", "arrow_point"}));
  std::string invalid = "INVALID";
  EXPECT_EQ(arrows(&invalid), (std::pair<std::string, std::string>{"none", "arrow_point"}));
}

// A subgraph id first used as a node inside another subgraph can make the parents a cycle.
TEST(FlowGraph, ParentCycleEnds) {
  // A and B each have the other as parent, so neither is top-level and none is numbered. Reaching
  // the check at all shows that the climb through the parents ends.
  auto db = parsed("flowchart TD\nsubgraph A\nB\nend\nsubgraph B\nA\nend\nA@{ view: collapsed }\n");
  FlowGraph g = buildFlowGraph(*db, "");
  for (const auto& n : g.Nodes) EXPECT_FALSE(n.ColorIndex) << n.ID;
}

}  // namespace
}  // namespace quilan::diagrams::flowchart
