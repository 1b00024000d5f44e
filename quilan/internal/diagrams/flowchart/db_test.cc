/*
 * Exercises the flowchart model by running operations on a FlowDb and inspecting the nodes, edges,
 * classes and subgraphs it stores. The largest test is a table in which op changes the model and
 * then either the raised error is compared or check looks at the result. Further tests cover the
 * warning callback, the decoding of link text, the shape tables and the ordered map. Small helpers
 * fill in the arguments a case does not care about.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "quilan/internal/diagrams/flowchart/types.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {
namespace {

// The error an operation raised, as "code: message", or "" when it raised none.
std::string raised(const std::function<void()>& fn) {
  // Guard hands the thrown error back as a value, so a table row can state what it expects as
  // plain text.
  auto r = types::Guard(fn);
  if (r) return "";
  return std::string(r.error().Code()) + ": " + r.error().Message();
}

// Passes metadata alone, so the text a case sees comes either from the id or from the metadata.
void vertex(FlowDb& db, const std::string& id, const std::optional<std::string>& data) {
  db.AddVertex(id, std::nullopt, std::nullopt, {}, false, {}, std::nullopt, std::nullopt, data);
}

// Get returns null for an id that is not stored, so call this only for nodes the case has created.
const FlowNode& node(const FlowDb& db, const std::string& id) { return **db.Nodes.Get(id); }

DocItem item(std::string s) {
  DocItem d;
  d.Str = std::move(s);
  return d;
}

// Carries no id, so edges made with it receive generated ones.
LinkInfo arrow() { return {"arrow_point", "normal", 1, std::nullopt, std::nullopt}; }

TEST(FlowDb, Operations) {
  struct Case {
    std::string name;
    std::function<void(FlowDb&)> op;
    std::string error;  // "" when the check runs instead
    // Null in the rows that expect an error, where the loop does not call it.
    std::function<void(const FlowDb&)> check;
  } cases[] = {
      {"blank id", [](FlowDb& db) { vertex(db, "  ", std::nullopt); }, "",
       [](const FlowDb& db) { EXPECT_EQ(db.Nodes.Len(), 0); }},
      {"quoted label",
       [](FlowDb& db) {
         db.AddVertex("a", FlowText{" \"in\" ", "string"}, std::nullopt, {}, false, {}, std::nullopt, std::nullopt,
                      std::nullopt);
         // The lone quote becomes an empty text, but it still counts as a label, so the id does
         // not take its place.
         db.AddVertex("b", FlowText{"\"", "text"}, std::nullopt, {}, false, {}, std::nullopt, std::nullopt,
                      std::nullopt);
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(*node(db, "a").Text, "in");
         EXPECT_EQ(node(db, "a").LabelType, "string");
         EXPECT_EQ(*node(db, "b").Text, "");
       }},
      {"shape Rect", [](FlowDb& db) { vertex(db, "a", "shape: Rect"); },
       "semantic: No such shape: Rect. Shape names should be lowercase.", nullptr},
      {"shape lean_right", [](FlowDb& db) { vertex(db, "a", "shape: lean_right"); },
       "semantic: No such shape: lean_right. Shape names should be lowercase.", nullptr},
      {"shape blob", [](FlowDb& db) { vertex(db, "a", "shape: blob"); }, "semantic: No such shape: blob.", nullptr},
      {"shape lean-r and in-out",
       [](FlowDb& db) {
         vertex(db, "a", "shape: lean-r");
         vertex(db, "b", "shape: in-out");
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(node(db, "a").Type, "lean-r");
         // An alias of lean-r, yet it is stored as written rather than in canonical form.
         EXPECT_EQ(node(db, "b").Type, "in-out");
       }},
      {"bad yaml", [](FlowDb& db) { vertex(db, "a", "shape: [rect"); }, "syntax: Metadata of \"a\" is not valid YAML.",
       nullptr},
      {"label and label types",
       [](FlowDb& db) {
         vertex(db, "a", "label: Hi");
         vertex(db, "b", "label: Hi, labelType: string");
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(*node(db, "a").Text, "Hi");
         // No labelType was given, so the fallback applies.
         EXPECT_EQ(node(db, "a").LabelType, "markdown");
         EXPECT_EQ(node(db, "b").LabelType, "string");
       }},
      {"icons blank the id text",
       [](FlowDb& db) {
         // The colon in fa:user has no space after it, so YAML reads the value as one string and
         // not as a nested key.
         vertex(db, "a", "icon: fa:user");
         vertex(db, "b", "icon: fa:user, label: User");
       },
       "",
       [](const FlowDb& db) {
         // The text was the id "a" until the icon emptied it; "b" has a label of its own, which
         // the icon leaves alone.
         EXPECT_EQ(*node(db, "a").Text, "");
         EXPECT_EQ(node(db, "a").Icon, "fa:user");
         EXPECT_EQ(*node(db, "b").Text, "User");
       }},
      {"asset widths",
       [](FlowDb& db) {
         // A number, a list of one and a word take three different branches of toNumber.
         vertex(db, "a", "w: 40");
         vertex(db, "b", "w: [7]");
         vertex(db, "c", "w: abc");
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(*node(db, "a").AssetWidth, 40);
         EXPECT_EQ(*node(db, "b").AssetWidth, 7);
         // NaN does not compare equal to itself, so EXPECT_EQ would fail here.
         EXPECT_TRUE(std::isnan(*node(db, "c").AssetWidth));
       }},
      {"edge metadata",
       [](FlowDb& db) {
         db.AddLink({"A"}, {"B"}, LinkInfo{"arrow_point", "normal", 1, std::nullopt, "e1@"});
         db.AddLink({"A"}, {"C"}, LinkInfo{"arrow_point", "normal", 1, std::nullopt, "e2@"});
         // Set between two links so that only the third edge copies it; the null curve below then
         // has something to clear.
         db.DefaultInterpolate = "basis";
         db.AddLink({"A"}, {"D"}, LinkInfo{"arrow_point", "normal", 1, std::nullopt, "e3@"});
         vertex(db, "e1", "animate: true");
         // The parser delivers yes as a string, not a boolean, so the result is false.
         vertex(db, "e2", "animate: yes");
         vertex(db, "e3", "curve: null");
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(db.Edges[0]->Animate, true);
         EXPECT_EQ(db.Edges[1]->Animate, false);
         EXPECT_EQ(db.Edges[2]->Interpolate, "");
         EXPECT_EQ(db.Edges[2]->ID, "e3");
         EXPECT_TRUE(db.Edges[2]->IsUserDefinedId);
         EXPECT_EQ(db.Nodes.Len(), 0);  // edges name no vertices
       }},
      {"generated ids and lengths",
       [](FlowDb& db) {
         db.AddLink({"A"}, {"B"}, arrow());
         db.AddLink({"A"}, {"B"}, arrow());
         db.AddLink({"A"}, {"B"}, LinkInfo{"arrow_point", "normal", 12, std::nullopt, std::nullopt});
       },
       "",
       [](const FlowDb& db) {
         EXPECT_EQ(db.Edges[0]->ID, "L_A_B_0");
         // The suffix is the number of earlier edges plus one, except for the first edge, so 1
         // does not occur.
         EXPECT_EQ(db.Edges[1]->ID, "L_A_B_2");
         EXPECT_EQ(db.Edges[2]->ID, "L_A_B_3");
         // The requested 12 is cut to the cap.
         EXPECT_EQ(db.Edges[2]->Length(), 10);
       }},
      {"groups multiply, the id goes to last start and first end",
       [](FlowDb& db) { db.AddLink({"A", "B"}, {"C", "D"}, LinkInfo{"arrow_point", "normal", 1, std::nullopt, "x@"}); },
       "",
       [](const FlowDb& db) {
         ASSERT_EQ(db.Edges.size(), 4u);
         // Edges are stored as A-C, A-D, B-C, B-D, which makes index 2 the last start with the
         // first end.
         EXPECT_EQ(db.Edges[2]->ID, "x");
         EXPECT_EQ(db.Edges[2]->Start + db.Edges[2]->End, "BC");
         // B to D is a new pair, so its numbering begins at 0 although three edges exist already.
         EXPECT_EQ(db.Edges[3]->ID, "L_B_D_0");
       }},
      {"edge limit",
       [](FlowDb& db) {
         // The product would give four edges; the third one finds two stored and fails.
         db.options.MaxEdges = 2;
         db.AddLink({"A", "B"}, {"C", "D"}, arrow());
       },
       "limit: Edge limit exceeded. The limit is 2.", nullptr},
      {"linkStyle 5", [](FlowDb& db) {
         for (int i = 0; i < 3; i++) db.AddLink({"A"}, {"B"}, arrow());
         db.UpdateLink({"5"}, {"stroke:red"});
       },
       "semantic: The index 5 for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and 2. "
       "(Help: Ensure that the index is within the range of existing edges.)",
       nullptr},
      {"linkStyle 1.5", [](FlowDb& db) {
         db.AddLink({"A"}, {"B"}, arrow());
         db.AddLink({"A"}, {"B"}, arrow());
         // Lies between two valid positions, so it is the test for whole numbers that rejects it
         // and not the bounds.
         db.UpdateLink({"1.5"}, {"stroke:red"});
       },
       "semantic: The index 1.5 for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and 1. "
       "(Help: Ensure that the index is within the range of existing edges.)",
       nullptr},
      {"linkStyle -1", [](FlowDb& db) { db.UpdateLink({"-1"}, {"stroke:red"}); },
       "semantic: The index -1 for linkStyle is out of bounds. Valid indices for linkStyle are between 0 and -1. "
       "(Help: Ensure that the index is within the range of existing edges.)",
       nullptr},
      {"linkStyle styles",
       [](FlowDb& db) {
         db.AddLink({"A"}, {"B"}, arrow());
         db.AddLink({"A"}, {"B"}, arrow());
         // The 0 next to default causes fill:none to be added, and the default style receives it
         // as well.
         db.UpdateLink({"default", "0"}, {"stroke:red"});
         // Blanks around the number are accepted, and the fill of its own keeps fill:none from
         // being added.
         db.UpdateLink({" 1 "}, {"fill:blue"});
       },
       "",
       [](const FlowDb& db) {
         std::vector<std::string> want{"stroke:red", "fill:none"};
         EXPECT_EQ(db.DefaultEdgeStyle, want);
         EXPECT_EQ(*db.Edges[0]->Style, want);
         EXPECT_EQ(*db.Edges[1]->Style, std::vector<std::string>{"fill:blue"});
         EXPECT_TRUE(db.HasDefaultEdgeStyle);
       }},
      {"linkStyle default alone appends nothing", [](FlowDb& db) { db.UpdateLink({"default"}, {"stroke:red"}); }, "",
       [](const FlowDb& db) { EXPECT_EQ(db.DefaultEdgeStyle, std::vector<std::string>{"stroke:red"}); }},
      {"classDef", [](FlowDb& db) { db.AddClass("a,b", {"color:red", "fill:#fff", "x:1\\,2"}); }, "",
       [](const FlowDb& db) {
         for (const char* id : {"a", "b"}) {
           const FlowClassDef& d = **db.Classes.Get(id);
           // The escaped comma survives as a plain one inside the third declaration instead of
           // splitting it.
           EXPECT_EQ(d.Styles, (std::vector<std::string>{"color:red", "fill:#fff", "x:1,2"}));
           EXPECT_EQ(d.TextStyles, std::vector<std::string>{"color:red"});
         }
       }},
      {"directions",
       [](FlowDb& db) {
         db.SetDirection(" v");
         // Checked inside op because the next SetDirection call overwrites the value.
         EXPECT_EQ(*db.Direction, "TB");
         db.SetDirection("TD");
         EXPECT_EQ(*db.Direction, "TB");
         db.SetDirection("<");
         EXPECT_EQ(*db.Direction, "RL");
         db.SetDirection("BR");
       },
       "", [](const FlowDb& db) { EXPECT_EQ(*db.Direction, "BR"); }},
      {"subgraphs",
       [](FlowDb& db) {
         // The same object is passed as id and title, which is how AddSubGraph recognises that no
         // separate title exists. The space in it then forces a generated id.
         auto t = std::make_shared<FlowText>(FlowText{"My title", "text"});
         // The second item is only whitespace and is not taken as a member.
         db.AddSubGraph(t, {item("a"), item("\n")}, t);
         auto one = std::make_shared<FlowText>(FlowText{"one", "text"});
         db.AddSubGraph(one, {item("b")}, one);
         // Uses the id "one" again, so no third subgraph appears: "c" joins the existing record
         // and the title "other" is dropped.
         db.AddSubGraph(one, {item("c"), item("a")}, std::make_shared<FlowText>(FlowText{"other", "string"}));
       },
       "",
       [](const FlowDb& db) {
         ASSERT_EQ(db.Subgraphs.size(), 2u);
         EXPECT_EQ(db.Subgraphs[0]->ID, "subGraph0");
         EXPECT_EQ(db.Subgraphs[0]->Title, "My title");
         EXPECT_EQ(db.Subgraphs[1]->Nodes, (std::vector<std::string>{"b", "c"}));  // a belongs to the first
         EXPECT_EQ(db.Subgraphs[1]->Title, "one");
       }},
      {"accessibility",
       [](FlowDb& db) {
         db.SetAccTitle("  t ");
         db.SetAccDescription("a\n   b\n\n c");
       },
       "",
       [](const FlowDb& db) {
         // Only the leading blanks are cut; the trailing one stays.
         EXPECT_EQ(db.AccTitle, "t ");
         EXPECT_EQ(db.AccDescr, "a\nb\nc");
       }},
  };
  for (const auto& c : cases) {
    // Each row starts from an empty model, so rows can be added or reordered freely.
    FlowDb db;
    std::string e = raised([&] { c.op(db); });
    if (c.error.empty()) {
      EXPECT_EQ(e, "") << c.name;
      if (c.check) c.check(db);
    } else {
      // Compares only the beginning, because the YAML error goes on with the parser's own wording.
      // An error row must therefore spell out as much of the message as it wants checked.
      EXPECT_EQ(e.substr(0, c.error.size()), c.error) << c.name;
    }
  }
}

TEST(FlowDb, StyleOfUnknownNodeWarns) {
  FlowDb db;
  std::vector<std::string> warnings;
  db.options.Warn = [&](const std::string& w) { warnings.push_back(w); };
  db.AddVertex("n", std::nullopt, std::nullopt, {"fill:red"}, true, {}, std::nullopt, std::nullopt, std::nullopt);
  // The node exists by now, so this call adds its style without a second warning.
  db.AddVertex("n", std::nullopt, std::nullopt, {"stroke:red"}, true, {}, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(warnings, std::vector<std::string>{"Style applied to unknown node \"n\". This may indicate a typo. The node "
                                               "will be created automatically."});
  EXPECT_EQ((*db.Nodes.Get("n"))->Styles, (std::vector<std::string>{"fill:red", "stroke:red"}));
  EXPECT_EQ(*(*db.Nodes.Get("n"))->Text, "n");
}

// Rows without a start text cover heads, strokes and lengths. Those with one cover the pairing
// rules: equal heads, an open start, and a mismatch by head and by stroke.
TEST(FlowDb, DestructLink) {
  struct Case {
    std::string end;
    std::optional<std::string> start;
    std::string type, stroke;
    std::optional<int> length;
  } cases[] = {
      {"-->", {}, "arrow_point", "normal", 1},
      {"--->", {}, "arrow_point", "normal", 2},
      {"---", {}, "arrow_open", "normal", 1},
      {"<-->", {}, "double_arrow_point", "normal", 1},
      {"--o", {}, "arrow_circle", "normal", 1},
      {"x--x", {}, "double_arrow_cross", "normal", 1},
      {"==>", {}, "arrow_point", "thick", 1},
      {"-.->", {}, "arrow_point", "dotted", 1},
      {"-..->", {}, "arrow_point", "dotted", 2},
      {"~~~", {}, "arrow_open", "invisible", 1},
      {"", {}, "arrow_open", "normal", -1},
      {"-->", "x-- ", "INVALID", "INVALID", std::nullopt},
      {"-->", "<-- ", "double_arrow_point", "normal", 1},
      {"-->", "-- ", "arrow_point", "normal", 1},
      {"==>", "-- ", "INVALID", "INVALID", std::nullopt},
  };
  // One model serves all rows, since DestructLink is const and depends only on its arguments.
  FlowDb db;
  for (const auto& c : cases) {
    linkParts p = db.DestructLink(c.end, c.start);
    EXPECT_EQ(p.typ, c.type) << c.end;
    EXPECT_EQ(p.stroke, c.stroke) << c.end;
    EXPECT_EQ(p.length, c.length) << c.end;
  }
}

TEST(FlowDb, ShapeTables) {
  EXPECT_EQ(canonical().at("process"), "rect");
  EXPECT_EQ(canonical().at("database"), "cyl");
  EXPECT_EQ(canonical().at("iconCircle"), "iconCircle");
  // A name listed twice in the tables would make the map smaller than this sum, so the check also
  // catches duplicates.
  EXPECT_EQ(canonical().size(), 177u);  // 150 names in 53 groups and 27 internal ones
  EXPECT_EQ(SYNTAX().at("diamond"), "diam");
}

TEST(FlowDb, OrderedMap) {
  orderedMap<int> m;
  m.Set("b", 1);
  m.Set("a", 2);
  // Setting a key again replaces its value but keeps its first position, so the values come out as
  // 3, 2 and the length stays 2.
  m.Set("b", 3);
  EXPECT_EQ(m.Values(), (std::vector<int>{3, 2}));
  EXPECT_EQ(m.Len(), 2);
  EXPECT_TRUE(m.Has("a"));
  EXPECT_EQ(m.Get("c"), nullptr);
}

}  // namespace
}  // namespace quilan::diagrams::flowchart
