/*
 * Tests the model from source text to finished graph: each case parses a small diagram and checks
 * the StateDb it fills. The helpers print nodes and edges as one line in graph order, so a single
 * comparison covers ids, shapes, labels, nesting and sequence. Details that the line leaves out,
 * such as classes, styles and note positions, are looked up on single nodes.
 */
#include "quilan/internal/diagrams/state/model.h"

#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/state/parser.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::state {
namespace {

StateDb model(std::string_view body) {
  StateDb db;
  // Guard turns a thrown parse error into a result that can be checked.
  auto r = types::Guard([&] { return parseState("stateDiagram-v2\n" + std::string(body), db); });
  // EXPECT is used because ASSERT needs a function that returns void. The message is read only
  // when the check fails, so error() is not called on a success.
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

// Nodes as id:shape[:label][^parent], in order.
std::string nodes(const StateDb& db) {
  std::string out;
  for (const auto& n : db.Graph.Nodes) {
    if (!out.empty()) out += " ";
    out += n->ID + ":" + n->Shape;
    if (!n->Label.empty()) out += ":" + n->Label;
    // Only nested nodes get this suffix, so a plain entry such as "A:rect:A" is a top-level node.
    if (n->ParentID) out += "^" + *n->ParentID;
  }
  return out;
}

// Prints each edge as id=start>end[:label], in order.
std::string edges(const StateDb& db) {
  std::string out;
  for (const auto& e : db.Graph.Edges) {
    if (!out.empty()) out += " ";
    out += e.ID + "=" + e.Start + ">" + e.End;
    if (!e.Label.empty()) out += ":" + e.Label;
  }
  return out;
}

// The pointer belongs to the graph of db, so it may be used only as long as that graph lives. With
// a temporary model this means within the same expression. Null means there is no such node.
const StateNode* find(const StateDb& db, std::string_view id) {
  for (const auto& n : db.Graph.Nodes) {
    if (n->ID == id) return n.get();
  }
  return nullptr;
}

// A description counts as present if its list flag is set, even with an empty list, or if its text
// is not empty. addText drops the text "nl", so only "Foo" is left in the document.
TEST(StateRecords, Truthy) {
  EXPECT_FALSE((Description{false, "", {}}).truthy());
  EXPECT_TRUE((Description{true, "", {}}).truthy());
  EXPECT_TRUE((Description{false, "x", {}}).truthy());
  Document doc;
  addText(doc, "nl");
  addText(doc, "Foo");
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(std::get<std::string>(doc[0]), "Foo");
}

// The same "[*]" gets its name from the body it stands in and from its side of the arrow. The last
// line has it alone, which counts as a start and adds no edge.
TEST(StateModel, Translate) {
  StateDb top = model("[*] --> A\nA --> [*]\nstate X {\n[*] --> b\nb --> [*]\n}\n[*]\n");
  EXPECT_EQ(edges(top), "edge0=root_start>A edge1=A>root_end edge2=X_start>b edge3=b>X_end");
  EXPECT_NE(find(top, "root_start"), nullptr);
  EXPECT_EQ(find(top, "root_start")->Shape, "stateStart");
  EXPECT_EQ(find(top, "root_end")->Shape, "stateEnd");

  // Dividers 1 and 2 come from the parser; the trailing regions get 3 and 4.
  StateDb two = model("state X {\na\n--\nb\n}\nstate Y {\nc\n--\nd\n}\n");
  // The parser numbers both "--" lines before translate runs. translate then reaches X before Y,
  // so the region with b gets 3 and the one with d gets 4.
  EXPECT_EQ(nodes(two),
            "X:roundedWithTitle:X divider-id-1:divider^X a:rect:a^divider-id-1 divider-id-3:divider^X "
            "b:rect:b^divider-id-3 Y:roundedWithTitle:Y divider-id-2:divider^Y c:rect:c^divider-id-2 "
            "divider-id-4:divider^Y d:rect:d^divider-id-4");
  // No empty region after a trailing divider; a text entry alone still makes one.
  StateDb trailing = model("state X {\na\n--\n}\nstate Z {\na2\n--\nstate Foo\n}\n");
  // "state Foo" without a body is kept as plain text, so region 3 exists but has no node inside. X
  // ends on its divider and uses no number for a trailing region.
  EXPECT_EQ(nodes(trailing),
            "X:roundedWithTitle:X divider-id-1:divider^X a:rect:a^divider-id-1 Z:roundedWithTitle:Z "
            "divider-id-2:divider^Z a2:rect:a2^divider-id-2 divider-id-3:divider^Z");
}

// Only top-level statements fill the maps, so the input puts class, style and direction statements
// both outside and inside composite states.
TEST(StateModel, Extract) {
  StateDb db = model(
      "A\nclass A,B warn\nB --> C\nclassDef warn fill:#f00,color:#fff\nclassDef semi fill:#0f0;\n"
      "style A fill:#f00;,stroke:#333\nstate X {\nclassDef inner fill:#000\nK:::k --> L\n}\n"
      "direction LR\ndirection BT\nstate Y {\ndirection LR\n}\nclick A href \"one\"\nclick A \"two\" \"tip\"\n");
  ASSERT_TRUE(db.States.contains("B"));
  // The class line names B before any other statement does, and the later arrow must keep the
  // record made there.
  EXPECT_EQ(db.States.at("B")->Classes, std::vector<std::string>{"warn"});
  EXPECT_EQ(db.Classes.at("warn").Styles, (std::vector<std::string>{"fill:#f00", "color:#fff"}));
  EXPECT_EQ(db.Classes.at("semi").Styles, std::vector<std::string>{"fill:#0f0"});
  // A class defined inside X stays out of the map.
  EXPECT_FALSE(db.Classes.contains("inner"));
  EXPECT_EQ(db.States.at("A")->Styles, (std::vector<std::string>{"fill:#f00", "stroke:#333"}));
  EXPECT_FALSE(db.States.contains("K"));
  // The second top-level direction replaces the first, and the one inside Y is ignored.
  EXPECT_EQ(db.Direction(), "BT");
  ASSERT_TRUE(db.Links.contains("A"));
  // The second click replaces the first, and the quotation marks remain part of the stored text.
  EXPECT_EQ(db.Links.at("A").URL, "\"two\"");
  EXPECT_EQ(db.Links.at("A").Tooltip, "\"tip\"");
  const StateNode* b = find(db, "B");
  ASSERT_NE(b, nullptr);
  // The state's own class comes before the fixed one. The definition's styles and those of a style
  // statement are kept in separate lists.
  EXPECT_EQ(b->CssClasses, "warn statediagram-state");
  EXPECT_EQ(b->CssCompiledStyles, (std::vector<std::string>{"fill:#f00", "color:#fff"}));
  EXPECT_EQ(find(db, "A")->CssStyles, (std::vector<std::string>{"fill:#f00", "stroke:#333"}));
  EXPECT_EQ(find(db, "Y")->Dir, "LR");
  // X has no direction of its own and shows TB, although the diagram as a whole is BT.
  EXPECT_EQ(find(db, "X")->Dir, "TB");
  EXPECT_EQ(trimColon(": done "), "done");
  EXPECT_EQ(trimColon(" x "), "x");
  EXPECT_EQ(model("").Direction(), "TB");
}

TEST(StateGraph, Build) {
  StateDb still = model("[*] --> Still\nStill --> [*] : done\n");
  // Nodes appear in the order in which the edges first name them, so the end node comes last.
  EXPECT_EQ(nodes(still), "root_start:stateStart:root_start Still:rect:Still root_end:stateEnd:root_end");
  EXPECT_EQ(edges(still), "edge0=root_start>Still edge1=Still>root_end:done");
  EXPECT_EQ(still.Graph.Edges[0].Classes, "transition");

  StateDb twice = model("A : one\nA --> B\nA : two\n");
  const StateNode* a = find(twice, "A");
  // With two texts the first becomes the label and the rest the description. A single text keeps
  // the plain rect, as the check on the one-line model shows.
  EXPECT_EQ(a->Shape, "rectWithTitle");
  EXPECT_EQ(a->Label, "one");
  EXPECT_EQ(a->Description, std::vector<std::string>{"two"});
  EXPECT_EQ(find(model("A : one\n"), "A")->Shape, "rect");
  StateDb titled = model("state X {\na\n}\nX : title\n");
  EXPECT_EQ(find(titled, "X")->Shape, "roundedWithTitle");
  // On a composite state one text serves as the title.
  EXPECT_EQ(find(titled, "X")->Label, "title");

  // A composite with two more lines of text.
  StateDb bad;
  auto r = types::Guard([&] { return parseState("stateDiagram-v2\nstate X {\na\n}\nX : one\nX : two\n", bad); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Group nodes can only have label. Remove the additional description for node [X]");
  // This error comes from building the graph, not from the grammar, so its code differs from that
  // of a syntax error.
  EXPECT_EQ(r.error().Code(), "semantic");

  StateDb noted = model("A --> B\nnote right of A : hi\nB --> C\nnote LEFT OF C : lo\n");
  // Notes and edges draw from one counter: the note on A takes 1, so the next arrow is edge2.
  EXPECT_EQ(edges(noted), "edge0=A>B A-A----note-1=A>A----note-1 edge2=B>C C-C----note-3=C>C----note-3");
  EXPECT_EQ(nodes(noted),
            "A:rect:A B:rect:B A----parent:noteGroup:hi A----note-1:note:hi^A----parent C:rect:C "
            "C----parent:noteGroup:lo C----note-3:note:lo^C----parent");
  EXPECT_EQ(noted.Graph.Edges[1].Pattern, "dashed");
  EXPECT_EQ(noted.Graph.Edges[1].Classes, "transition note-edge");
  EXPECT_EQ(*find(noted, "C----note-3")->NoteFor, "C");
  // The position keeps the letter case of the source.
  EXPECT_EQ(*find(noted, "C----note-3")->Position, "LEFT OF");

  StateDb first = model("note left of Q : x\n");
  EXPECT_EQ(find(first, "Q")->Shape, "");
  EXPECT_EQ(edges(first), "Q----note-0-Q=Q----note-0>Q");

  StateDb moved = model("A\nstate X {\nA\n}\n");
  // A is first named at the top level and then again in X, and the later place decides its parent.
  EXPECT_EQ(*find(moved, "A")->ParentID, "X");
  EXPECT_EQ(nodes(model("state \"x\" as </choice>\n")), "");

  StateDb regions = model("state X {\na --> b\n--\nc\n}\n");
  EXPECT_EQ(nodes(regions),
            "X:roundedWithTitle:X divider-id-1:divider^X a:rect:a^divider-id-1 b:rect:b^divider-id-1 "
            "divider-id-2:divider^X c:rect:c^divider-id-2");
  // The leading space stands where a class of the state's own would be, as in "warn
  // statediagram-state".
  EXPECT_EQ(find(regions, "X")->CssClasses, " statediagram-state statediagram-cluster statediagram-cluster-alt");
  EXPECT_EQ(find(regions, "divider-id-1")->CssClasses, " statediagram-state statediagram-cluster ");
  EXPECT_EQ(edges(regions), "edge0=a>b");

  StateDb forks = model("state F <<fork>>\nstate J <<join>>\nF --> J\n");
  EXPECT_EQ(nodes(forks), "F:fork:F J:join:J");
}

}  // namespace
}  // namespace quilan::diagrams::state
