/*
 * Runs parseFlowchart on short sources and checks what lands in the FlowDb, or the text and
 * position of the error raised. The parse helper turns a thrown error into fields of Parsed, so
 * one call serves both good and bad input. Some cases hold two faults on purpose, to pin the order
 * in which the parser reads and stores. Messages are compared word for word, so a change to the
 * parser's lists of expected tokens has to be made here too.
 */
#include "quilan/internal/diagrams/flowchart/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {
namespace {

// Holds the database beside the error, so what was stored before a failure can still be looked at.
// line and column stay 0 when nothing failed.
struct Parsed {
  FlowDb db;
  std::string error;  // "" when the parse succeeded
  int line = 0, column = 0;
  std::string code;
};

// Guard turns the exception into a result. maxEdges is set before the parse, since the parser adds
// edges as it reads. Tests that leave it at 0 still get their edges.
std::unique_ptr<Parsed> parse(std::string_view src, int maxEdges = 0) {
  auto p = std::make_unique<Parsed>();
  p->db.options.MaxEdges = maxEdges;
  auto r = types::Guard([&] { parseFlowchart(src, p->db); });
  if (!r) {
    p->error = r.error().Message();
    const auto* e = r.error().As<types::OrvyError>();
    p->line = e->Line;
    p->column = e->Column;
    p->code = std::string(e->Code());
  }
  return p;
}

// The detail line of a parse error: its last line.
std::string detail(const std::string& error) { return error.substr(error.rfind('\n') + 1); }

// A missing id fails the test but returns an empty node, so the checks that follow can run on
// without a null pointer.
const FlowNode& node(const FlowDb& db, const std::string& id) {
  const auto* n = db.Nodes.Get(id);
  EXPECT_TRUE(n) << id;
  static const FlowNode none;
  return n ? **n : none;
}

// Each row gives a source, the last line of its message and the line reported. An error at the end
// of the text counts as being on the last line that has text: three lines, the third ending in a
// line feed, give 3 and not 4. The rows about a linkStyle index expect 0 because that error comes
// without a position.
TEST(FlowParser, Errors) {
  struct Case {
    std::string src, detail;
    int line;
  } cases[] = {
      {"A-->B", "Expecting 'GRAPH', 'SPACE', 'NEWLINE', got 'NODE_STRING'", 1},
      {"flowchart TD", "Expecting 'SEMI', 'NEWLINE', 'SPACE', got 'EOF'", 1},
      {"flowchart TD  x", "Expecting 'NEWLINE', 'SPACE', got 'NODE_STRING'", 1},
      {"flowchart(", "Expecting 'DIR', 'NODIR', got 'PS'", 1},
      {"flowchart TD\nsubgraph A\nB\n", "Expecting 'end', got '$end'", 3},
      {"flowchart TD\nA\nend\n", "Expecting 'SEMI', 'NEWLINE', 'SPACE', 'EOF', 'subgraph', 'acc_title', 'acc_descr', "
                                 "'acc_descr_multiline_value', 'STYLE', 'LINKSTYLE', 'CLASSDEF', 'CLASS', 'CLICK', "
                                 "'NODE_STRING', got 'end'", 3},
      {"flowchart TD\nsubgraph [x]\nend\n", "Expecting 'NODE_STRING', 'STR', 'MD_STR', got 'SQS'", 2},
      // Label text runs over line ends up to the next bracket.
      {"flowchart TD\nsubgraph a [x\nend\n", "Expecting 'SQE', 'UNICODE_TEXT', 'TEXT', 'TAGSTART', got '$end'", 3},
      {"flowchart TD\nsubgraph a [x] y\nend\n", "Expecting 'SEMI', 'NEWLINE', 'EOF', 'SQS', got 'SPACE'", 2},
      {"flowchart TD\nsubgraph(\nend\n", "Expecting 'SPACE', 'SEMI', 'NEWLINE', 'EOF', got 'PS'", 2},
      // "&" needs spaces on both sides; shape data and spaces need an "&".
      {"flowchart TD\nA &B\n", "Expecting 'SPACE', got 'NODE_STRING'", 2},
      {"flowchart TD\nA@{ shape: rect } B\n", "Expecting 'AMP', got 'NODE_STRING'", 2},
      {"flowchart TD\nA B\n", "Expecting 'SEMI', 'NEWLINE', 'EOF', got 'NODE_STRING'", 2},
      // Unclosed labels.
      {"flowchart TD\nA((x)\n", "Expecting 'PE', got 'TEXT'", 2},
      {"flowchart TD\nA((x);", "Expecting 'PE', got 'TEXT'", 2},
      {"flowchart TD\nA[x\n", "Expecting 'SQE', 'UNICODE_TEXT', 'TEXT', 'TAGSTART', got '$end'", 2},
      {"flowchart TD\nA[x{y}\n", "Expecting 'SQE', 'UNICODE_TEXT', 'TEXT', 'TAGSTART', got 'DIAMOND_START'", 2},
      {"flowchart TD\nA[]\n", "Expecting 'UNICODE_TEXT', 'TEXT', 'TAGSTART', 'TAGEND', 'STR', 'MD_STR', got 'SQE'", 2},
      {"flowchart TD\nA-- x\n", "Expecting 'LINK', 'EDGE_TEXT', got '$end'", 2},
      {"flowchart TD\nA-->\n", "Expecting 'NODE_STRING', got 'EOF'", 2},  // the link takes the line end
      {"flowchart TD\nA --> B\nlinkStyle 3 stroke:red\n",
       "The index 3 for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and 0. (Help: Ensure "
       "that the index is within the range of existing edges.)",
       0},
      // The curve goes to its edge before the styles are read, so a bad position is named first.
      {"flowchart TD\nA --> B\nlinkStyle 3 interpolate basis ;\n",
       "The index 3 for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and 0. (Help: Ensure "
       "that the index is within the range of existing edges.)",
       0},
      {"flowchart TD\nlinkStyle x stroke:red\n", "Expecting 'NUM', 'DEFAULT', got 'NODE_STRING'", 2},
      {"flowchart TD\nclick A \"u\" 1\n", "Expecting 'STR', 'LINK_TARGET', got 'NUM'", 2},
  };
  for (const auto& c : cases) {
    auto p = parse(c.src);
    EXPECT_EQ(detail(p->error), c.detail) << c.src;
    EXPECT_EQ(p->line, c.line) << c.src;
  }
  // A lexical error names its line and shows it.
  auto lex = parse("flowchart TD\nA[\"\xF0\x9F\x98\x80\"] )\n");
  // The caret is at column 9: A, the bracket and the quote are 1 to 3, the emoji takes 4 and 5,
  // then come quote, bracket, space and the parenthesis.
  EXPECT_EQ(lex->error, "Lexical error on line 2. Unrecognized text.\nA[\"\xF0\x9F\x98\x80\"] )\n--------^");
  EXPECT_EQ(lex->column, 9);  // the emoji is two UTF-16 units
  // The "}" rewrite drops blank lines; errors still name the line as written.
  auto after = parse("flowchart TD\nA{x}   \n\n\nB)\n");
  EXPECT_EQ(after->line, 5) << after->error;
  EXPECT_EQ(after->column, 2);
}

// A style statement styles its node before its separator is checked: the warning about an
// unknown node comes even when the line then fails.
TEST(FlowParser, StyleWarnsBeforeSeparator) {
  // parseFlowchart is called directly here, because the Warn callback has to be set on the
  // database first and the parse helper makes its own.
  FlowDb db;
  std::vector<std::string> warnings;
  db.options.Warn = [&](const std::string& w) { warnings.push_back(w); };
  auto r = types::Guard([&] { parseFlowchart("flowchart TD\nstyle X fill:red --> B\n", db); });
  ASSERT_FALSE(r);
  EXPECT_EQ(detail(r.error().Message()), "Expecting 'SEMI', 'NEWLINE', 'EOF', got 'LINK'");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Style applied to unknown node \"X\". This may indicate a typo. The node will be created automatically.");
}

// Covers the ways a header may end: a line feed, a semicolon, a space before a line feed, and no
// direction at all.
TEST(FlowParser, Headers) {
  for (const char* src : {"flowchart TD\nA-->B\n", "graph\nA", "flowchart LR;A-->B", "graph TB \n A"}) {
    auto p = parse(src);
    EXPECT_EQ(p->error, "") << src;
  }
  // TD is stored as TB, and a header without a direction gives TB as well.
  EXPECT_EQ(*parse("flowchart TD\nA-->B\n")->db.Direction, "TB");
  EXPECT_EQ(*parse("graph\nA")->db.Direction, "TB");
  EXPECT_EQ(*parse("flowchart LR;A-->B")->db.Direction, "LR");
  // A sign works as a direction too: < is stored as RL.
  EXPECT_EQ(*parse("graph <\nA")->db.Direction, "RL");
  auto p = parse("flowchart TD\nA-->B\n");
  EXPECT_EQ(p->db.Nodes.keys, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(p->db.Edges.size(), 1u);
}

TEST(FlowParser, Subgraphs) {
  auto p = parse(
      "flowchart TD\nsubgraph A\nB\nend\nsubgraph My Title\nC\nend\nsubgraph one [Title]\nD\nend\n"
      "subgraph two [\"Q\"]\nE\nend\nsubgraph outer\nsubgraph inner\nF\nend\nG\nend\n");
  ASSERT_EQ(p->error, "");
  const auto& S = p->db.Subgraphs;
  ASSERT_EQ(S.size(), 6u);
  EXPECT_EQ(S[0]->ID, "A");
  EXPECT_EQ(S[0]->Nodes, std::vector<std::string>{"B"});
  // A heading with a space in it and no bracket keeps its text as the title and gets a made id;
  // the 1 matches its place in the list.
  EXPECT_EQ(S[1]->ID, "subGraph1");
  EXPECT_EQ(S[1]->Title, "My Title");
  EXPECT_EQ(S[2]->ID, "one");
  EXPECT_EQ(S[2]->Title, "Title");
  EXPECT_EQ(S[2]->LabelType, "text");
  EXPECT_EQ(S[3]->LabelType, "string");
  EXPECT_EQ(S[4]->ID, "inner");  // closed first
  EXPECT_EQ(S[5]->ID, "outer");
  // inner stands for its whole body here: F is not repeated in the outer list.
  EXPECT_EQ(S[5]->Nodes, (std::vector<std::string>{"inner", "G"}));

  // Item lists of statements inside a subgraph: the last group first.
  auto chain = parse("flowchart TD\nsubgraph s\na --> b --> c\nend\n");
  EXPECT_EQ(chain->db.Subgraphs[0]->Nodes, (std::vector<std::string>{"c", "b", "a"}));
  auto group = parse("flowchart TD\nsubgraph s\na & b --> c\nend\n");
  EXPECT_EQ(group->db.Subgraphs[0]->Nodes, (std::vector<std::string>{"c", "a", "b"}));
  auto dir = parse("flowchart TD\ndirection LR\nsubgraph s\ndirection RL\na\nend\n");
  EXPECT_EQ(dir->db.Subgraphs[0]->Dir, "RL");
  // The top-level direction LR leaves the header's TB in place; the one inside the subgraph
  // reaches only that subgraph.
  EXPECT_EQ(*dir->db.Direction, "TB");

  // Subgraphs nest as deep as the source has them; each holds the next.
  const int depth = 2000;
  // The parser keeps open subgraphs in a vector, so 2000 levels cost heap and not call stack.
  std::string deep = "flowchart TD\n";
  for (int i = 0; i < depth; i++) deep += "subgraph s" + std::to_string(i) + "\n";
  deep += "a --> b\n";
  for (int i = 0; i < depth; i++) deep += "end\n";
  auto nested = parse(deep);
  ASSERT_EQ(nested->error, "");
  const auto& all = nested->db.Subgraphs;
  ASSERT_EQ(all.size(), size_t(depth));
  EXPECT_EQ(all.front()->ID, "s" + std::to_string(depth - 1));  // the innermost closes first
  EXPECT_EQ(all.front()->Nodes, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(all.back()->Nodes, std::vector<std::string>{"s1"});
}

// The sixteen nodes use each bracket form that vertex() knows once; a new form needs a node here
// and a row in the map below.
TEST(FlowParser, ShapesAndData) {
  auto p = parse(
      "flowchart TD\nA((c)) --- B(r) --- C{{h}} --- D{d} --- E[/t\\] --- F[/l/] --- G[\\a/] --- H[\\i\\]\n"
      "I>o] --- J[(y)] --- K(((d))) --- L([s]) --- M[[u]] --- N(-e-) --- O[|k:w|p] --- P[\"q\"]\n");
  ASSERT_EQ(p->error, "");
  std::map<std::string, std::string> want = {
      {"A", "circle"},        {"B", "round"},     {"C", "hexagon"},      {"D", "diamond"},  {"E", "trapezoid"},
      {"F", "lean_right"},    {"G", "inv_trapezoid"}, {"H", "lean_left"}, {"I", "odd"},     {"J", "cylinder"},
      {"K", "doublecircle"},  {"L", "stadium"},   {"M", "subroutine"},   {"N", "ellipse"},  {"O", "rect"},
      {"P", "square"}};
  for (const auto& [id, shape] : want) EXPECT_EQ(node(p->db, id).Type, shape) << id;
  EXPECT_EQ(node(p->db, "O").Props->at("k"), "w");
  EXPECT_EQ(*node(p->db, "P").Text, "q");
  EXPECT_EQ(node(p->db, "P").LabelType, "string");

  // The data of A goes to A after B is read: B's broken label is found first.
  EXPECT_EQ(detail(parse("flowchart TD\nA@{ shape: blob } & B[x\n")->error),
            "Expecting 'SQE', 'UNICODE_TEXT', 'TEXT', 'TAGSTART', got '$end'");
  // The data of B goes to B before the link is read.
  EXPECT_EQ(parse("flowchart TD\nA & B@{ shape: blob } --> C[\n")->error, "No such shape: blob.");
  // The data of C goes to C before the edge is added.
  EXPECT_EQ(parse("flowchart TD\nA --> B\nA --> C@{ shape: blob }\n", 1)->error, "No such shape: blob.");
  // Data sits on an earlier node of a group, on the last of a group and on a link's end, which
  // covers the places where the parser applies it. The line feed in the quoted label becomes a
  // line break tag.
  auto data = parse("flowchart TD\nA@{ shape: cyl } & B@{ label: \"two\nlines\" } --> C@{ shape: rect }\n");
  ASSERT_EQ(data->error, "");
  EXPECT_EQ(node(data->db, "A").Type, "cyl");
  EXPECT_EQ(*node(data->db, "B").Text, "two<br/>lines");
  EXPECT_EQ(node(data->db, "C").Type, "rect");
  EXPECT_EQ(data->db.Edges.size(), 2u);
}

// A single source mixes the statement kinds, because some act on what earlier ones made: the link
// styles need the three edges, numbered 0 to 2 in source order.
TEST(FlowParser, Statements) {
  auto p = parse(
      "flowchart TD\nA -->|yes| B\nA e1@==> C\nA -. t .-> D\nstyle A fill:#f9f,stroke:#333\n"
      "classDef big font-size:20px\nclass A,B big\nC:::big\nlinkStyle default interpolate basis\n"
      "linkStyle 0,2 stroke:red\nclick A call cb(x) \"tip\"\nclick B \"https://e.x/\" \"see\" _blank\n"
      "click C href \"u\" _self\naccTitle: Title\naccDescr { one\n   two }\n");
  ASSERT_EQ(p->error, "");
  const FlowDb& db = p->db;
  ASSERT_EQ(db.Edges.size(), 3u);
  EXPECT_EQ(db.Edges[0]->Text, "yes");
  EXPECT_EQ(db.Edges[1]->ID, "e1");
  EXPECT_EQ(*db.Edges[1]->Stroke(), "thick");
  EXPECT_EQ(db.Edges[2]->Text, "t");
  EXPECT_EQ(*db.Edges[2]->Stroke(), "dotted");
  EXPECT_EQ(node(db, "A").Styles, (std::vector<std::string>{"fill:#f9f", "stroke:#333"}));
  // For A, big comes from the class line and clickable from the later click line.
  EXPECT_EQ(node(db, "A").Classes, (std::vector<std::string>{"big", "clickable"}));
  EXPECT_EQ(node(db, "C").Classes, (std::vector<std::string>{"big", "clickable"}));
  EXPECT_EQ(db.DefaultInterpolate, "basis");
  // linkStyle 0,2 passes over edge 1, which keeps no style at all. The stroke given without a fill
  // gains fill:none after it.
  EXPECT_EQ(*db.Edges[2]->Style, (std::vector<std::string>{"stroke:red", "fill:none"}));
  EXPECT_FALSE(db.Edges[1]->Style);
  EXPECT_EQ(db.Tooltips.at("A"), "tip");
  EXPECT_EQ(*node(db, "B").Link, "https://e.x/");
  EXPECT_EQ(*node(db, "B").LinkTarget, "_blank");
  EXPECT_EQ(db.Tooltips.at("B"), "see");
  EXPECT_EQ(*node(db, "C").LinkTarget, "_self");
  // Only a target was given for C, so no tooltip entry is made.
  EXPECT_FALSE(db.Tooltips.contains("C"));
  EXPECT_EQ(db.AccTitle, "Title");
  EXPECT_EQ(db.AccDescr, "one\ntwo");
  // A script link is made safe before it is stored.
  auto js = parse("flowchart TD\nA\nclick A \"javascript:alert(1)\"\n");
  EXPECT_EQ(*node(js->db, "A").Link, "about:blank");
}

}  // namespace
}  // namespace quilan::diagrams::flowchart
