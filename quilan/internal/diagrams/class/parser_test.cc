/*
 * Parses whole diagram sources and checks the error texts and positions, the resulting database
 * and the limits, then runs a diagram record through parsing and rendering. Failures are caught by
 * Guard, so a thrown error becomes a value whose message, code and line can be compared. Sources
 * get their own ClassDb, because the parser adds to whatever the database already holds.
 */
#include "quilan/internal/diagrams/class/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/class/index.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::classdia {
namespace {

// The error message of parsing src, or "" when it parses.
std::string errorOf(std::string_view src, ClassDb& db, types::ParseLimits limits = {}) {
  // The result converts to true when nothing was thrown. After a failure db still holds what was
  // read before the error.
  auto r = types::Guard([&] { parseClassDiagram(src, db, limits); });
  return r ? "" : r.error().Message();
}

// Keeps the last line of a message, which names the expected tokens, and drops the position,
// source excerpt and caret above it. A message without a newline is returned whole.
std::string detail(const std::string& message) {
  auto at = message.rfind('\n');
  return at == std::string::npos ? message : message.substr(at + 1);
}

// Written out separately from the parser's own list, so a change in that wording fails here. It
// must end in 'EOF' because the Errors test replaces exactly that ending.
const char* kStatement =
    "Expecting 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'NAMESPACE', 'ANNOTATION_START', 'CLASS', "
    "'MEMBER', 'NOTE_FOR', 'NOTE', 'CLASSDEF', 'direction_tb', 'CALLBACK', 'LINK', 'CLICK', 'STYLE', 'CSSCLASS', "
    "'ALPHA', 'MINUS', 'BQUOTE_STR', got 'EOF'";

// The rows stop at different depths of the grammar. In the stroke-width row the style ends before
// the minus sign, and the leftover token is reported by the final end check. In the row with A and
// a title, the title has already committed the line to a relation, so an arrow is demanded.
TEST(ClassParser, Errors) {
  struct Case {
    std::string src, want;
  } cases[] = {
      {"classDiagram\n", kStatement},
      {"classDiagram", "Expecting 'NEWLINE', got 'EOF'"},
      {"class A\n", "Expecting '$end', got 'EOF'"},
      {"classDiagram\nclass A {", "Expecting 'STRUCT_STOP', 'MEMBER', got 'EOF_IN_STRUCT'"},
      {"classDiagram\nA \"x\"",
       "Expecting 'AGGREGATION', 'EXTENSION', 'COMPOSITION', 'DEPENDENCY', 'LOLLIPOP', 'LINE', 'DOTTED_LINE', got "
       "'EOF'"},
      {"classDiagram\nA \"x\"\n",
       "Expecting 'AGGREGATION', 'EXTENSION', 'COMPOSITION', 'DEPENDENCY', 'LOLLIPOP', 'LINE', 'DOTTED_LINE', got "
       "'NEWLINE'"},
      {"classDiagram\nnamespace N {}", "Expecting 'NAMESPACE', 'CLASS', 'NOTE_FOR', 'NOTE', got 'STRUCT_STOP'"},
      {"classDiagram\nstyle A stroke-width:2px", "Expecting 'EOF', got 'MINUS'"},
      {"classDiagram\nclick A\n", "Expecting 'CALLBACK_NAME', got 'NEWLINE'"},
      {"classDiagram\nclassDef foo\n",
       "Expecting 'ALPHA', 'NUM', 'COLON', 'UNIT', 'SPACE', 'BRKT', 'STYLE', 'PCT', 'LABEL', got 'NEWLINE'"},
      {"classDiagram\nclassDef foo",
       "Expecting 'ALPHA', 'NUM', 'COLON', 'UNIT', 'SPACE', 'BRKT', 'STYLE', 'PCT', 'LABEL', got 'EOF'"},
      {"classDiagram\nnote \"abc", "Expecting 'EOF', got 'STR'"},
      {"classDiagram\nA --", "Expecting 'UNICODE_TEXT', 'NUM', 'ALPHA', 'MINUS', 'BQUOTE_STR', got 'EOF'"},
      {"classDiagram\n<<x y", "Expecting 'ANNOTATION_END', got 'ALPHA'"},
      {"classDiagram\n:", kStatement + std::string()},
  };
  // Fills in the row for the lone colon, which must therefore stay last. The five characters
  // replaced are EOF with its two quotes.
  cases[std::size(cases) - 1].want = std::string(kStatement).replace(std::string(kStatement).size() - 5, 5, "'COLON'");
  for (const auto& c : cases) {
    ClassDb db;
    EXPECT_EQ(detail(errorOf(c.src, db)), c.want) << c.src;
  }
}

TEST(ClassParser, Locations) {
  ClassDb db;
  // The caret follows six dashes, one for each character of "class ", so it stands under the
  // emoji, the first character that cannot be read.
  EXPECT_EQ(errorOf("classDiagram\nclass \xF0\x9F\x98\x80 x", db),
            "Lexical error on line 2. Unrecognized text.\nclass \xF0\x9F\x98\x80 x\n------^");
  ClassDb db2;
  auto r = types::Guard([&] { parseClassDiagram("classDiagram\n  A \"x\" B", db2); });
  ASSERT_FALSE(r);
  const auto* e = r.error().As<types::OrvyError>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Line, 2);
  // Columns count from one: two spaces, A, a space, the three characters of the quoted title and
  // another space put B in column 9.
  EXPECT_EQ(e->Column, 9);
  EXPECT_EQ(e->Code(), "syntax");
  EXPECT_EQ(e->Type, "class");
  EXPECT_EQ(r.error().Message(),
            "Parse error on line 2:\n  A \"x\" B\n--------^\nExpecting 'AGGREGATION', 'EXTENSION', 'COMPOSITION', "
            "'DEPENDENCY', 'LOLLIPOP', 'LINE', 'DOTTED_LINE', got 'ALPHA'");
}

// One source covers the statement kinds together, and its order matters to the results. The class
// list of A, for example, ends as default clickable warn because the click line comes before the
// cssClass line.
TEST(ClassParser, Effects) {
  ClassDb db;
  ASSERT_EQ(errorOf("classDiagram\n"
                    "class A {\n}\n"
                    "class B {}\n"
                    "class C:::important {}\n"
                    "class Shape~T~\n"
                    "class L[\"Label text\"]\n"
                    "A <|-- B : inherits\n"
                    "A \"1\" *-- \"many\" C : owns\n"
                    "A --> B\n"
                    "A .. B\n"
                    "A\n"
                    "X Y\n"
                    "classDef a,b fill:#f00\n"
                    "click A href \"docs/index.html\" \"tip\" _blank\n"
                    "click B call cb()\n"
                    "accTitle: Hello \n"
                    "accDescr {\n  one\n    two\n}\n"
                    "C : +int x\n"
                    "<<interface>> C\n"
                    "direction LR\n"
                    "style B fill:#f9f,stroke:#333\n"
                    "cssClass \"A,B\" warn\n",
                    db),
            "");
  // Keys keep the order in which classes were first added. Shape is stored without its generic
  // part, and later mentions of A, B and C add no second entry.
  EXPECT_EQ(db.Classes.keys, (std::vector<std::string>{"A", "B", "C", "Shape", "L"}));
  EXPECT_EQ((*db.Classes.Get("Shape"))->Type, "T");
  EXPECT_EQ((*db.Classes.Get("L"))->Label, "Label text");
  EXPECT_EQ((*db.Classes.Get("C"))->CssClasses, "default important");
  EXPECT_TRUE((*db.Classes.Get("C"))->Members.size() == 1);
  EXPECT_EQ((*db.Classes.Get("C"))->Annotations, std::vector<std::string>{"interface"});
  // The lines with just A and with X Y add no relation, leaving four. This is an assertion because
  // the entries are indexed right after it.
  ASSERT_EQ(db.Relations.size(), 4u);
  const auto& r0 = db.Relations[0];
  EXPECT_EQ(r0.Relation.Type1, kExtension);
  // No second end is written, so this shows the default value of Type2.
  EXPECT_EQ(r0.Relation.Type2, kNone);
  EXPECT_EQ(r0.Relation.LineType, 0);
  EXPECT_EQ(*r0.Title, "inherits");
  EXPECT_EQ(db.Relations[1].RelationTitle1, "1");
  EXPECT_EQ(db.Relations[1].RelationTitle2, "many");
  EXPECT_EQ(db.Relations[1].Relation.Type1, kComposition);
  EXPECT_EQ(db.Relations[2].Relation.Type2, kDependency);
  EXPECT_EQ(db.Relations[3].Relation.LineType, 1);
  EXPECT_EQ(db.Relations[3].Relation.Type1, kNone);
  EXPECT_FALSE(db.Relations[3].Title);
  EXPECT_FALSE(db.Classes.Has("XY"));  // a bare name adds nothing
  EXPECT_EQ((*db.StyleClasses.Get("a"))->Styles, std::vector<std::string>{"fill:#f00"});
  // One classDef line with two names defines both with the same style.
  EXPECT_TRUE(db.StyleClasses.Has("b"));
  const auto& a = **db.Classes.Get("A");
  EXPECT_EQ(a.Link, "docs/index.html");
  EXPECT_EQ(a.LinkTarget, "_blank");
  EXPECT_EQ(a.Tooltip, "tip");
  EXPECT_EQ(a.CssClasses, "default clickable warn");
  EXPECT_TRUE((*db.Classes.Get("B"))->HaveCallback);
  EXPECT_EQ(db.AccTitle, "Hello");
  // The outer whitespace is trimmed and each inner line loses its indentation, although the two
  // lines are indented differently.
  EXPECT_EQ(db.AccDescr, "one\ntwo");
  EXPECT_EQ(db.Direction, "LR");
  EXPECT_EQ((*db.Classes.Get("B"))->Styles, (std::vector<std::string>{"fill:#f9f", "stroke:#333"}));
}

TEST(ClassParser, Namespaces) {
  ClassDb db;
  ASSERT_EQ(errorOf("classDiagram\nnamespace A {\n namespace B {\n class X\n }\n}\n"
                    "namespace N { class Y }\nnamespace M {\nnote \"n\"\nclass Z\n}\n",
                    db),
            "");
  // The nested B is stored under its qualified id A.B, while N and M have no prefix because A was
  // closed before them. N also shows that a namespace may open, hold a class and close on one
  // line.
  EXPECT_EQ(db.Namespaces.keys, (std::vector<std::string>{"A", "A.B", "N", "M"}));
  EXPECT_EQ(*(*db.Classes.Get("X"))->Parent, "A.B");
  EXPECT_EQ(*(*db.Classes.Get("Y"))->Parent, "N");
  EXPECT_EQ(*(*db.Notes.Get("note0"))->Parent, "M");
  EXPECT_TRUE((*db.Namespaces.Get("A"))->Children.Has("A.B"));
  // Each closing brace must take its entry off the stack; one left behind would become the prefix
  // of the next namespace.
  EXPECT_TRUE(db.namespaceStack.empty());
}

TEST(ClassParser, Limits) {
  ClassDb db;
  std::string src = "classDiagram\nA --> B\nB --> C\n";
  EXPECT_EQ(errorOf(src, db, {2}), "");
  ClassDb db2;
  auto r = types::Guard([&] { parseClassDiagram(src + "C --> D\n", db2, {2}); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Edge limit exceeded. The limit is 2.");
  EXPECT_EQ(r.error().As<types::OrvyError>()->Line, 4);
  EXPECT_EQ(r.error().Code(), "limit");

  // 64 levels are fine, 65 are refused, nested or dotted, at the namespace's line.
  auto nested = [](int depth) {
    std::string s = "classDiagram\n";
    for (int i = 0; i < depth; i++) s += "namespace n" + std::to_string(i) + " {\n";
    s += "class X\n";
    for (int i = 0; i < depth; i++) s += "}\n";
    return s;
  };
  ClassDb ok;
  EXPECT_EQ(errorOf(nested(64), ok), "");
  ClassDb deep;
  auto d = types::Guard([&] { parseClassDiagram(nested(65), deep); });
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Code(), "limit");
  EXPECT_EQ(d.error().As<types::OrvyError>()->Line, 66);
  std::string dotted = "classDiagram\nnamespace a";
  // One a plus 64 times .a gives 65 segments in a single id, one more than allowed, so a dotted
  // name meets the same limit as nesting.
  for (int i = 0; i < 64; i++) dotted += ".a";
  ClassDb dots;
  auto e = types::Guard([&] { parseClassDiagram(dotted + " {\nclass X\n}\n", dots); });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Code(), "limit");
  EXPECT_EQ(e.error().As<types::OrvyError>()->Line, 2);
}

}  // namespace
}  // namespace quilan::diagrams::classdia

namespace quilan::diagrams::classdia {
namespace {

// Goes through the functions that Install puts into the record, as a caller that does not know the
// diagram type would.
TEST(ClassParser, Record) {
  types::Diagram d;
  Install(d);
  EXPECT_EQ(d.Type, "class");
  EXPECT_TRUE(d.Math);
  EXPECT_FALSE(d.KeepComments);
  EXPECT_EQ(d.Section, "");
  auto model = types::Guard([&] { return d.Parse("classDiagram\nclass A\n", {}, std::string("T"), 0, {}); });
  ASSERT_TRUE(model) << model.error().Message();
  // The model is held in a std::any, so the cast must name the stored pointer type exactly or it
  // throws. The reference points into the model, which has to outlive it.
  const auto& db = *std::any_cast<const std::shared_ptr<const ClassDb>&>(*model);
  EXPECT_EQ(db.Title, "T");
  EXPECT_TRUE(db.Classes.Has("A"));
  auto drawn = types::Guard([&] { return d.Render(*model, {}, {}); });
  ASSERT_TRUE(drawn);
  // A light check that class A reached the drawing, without fixing the rest of the SVG.
  EXPECT_NE(drawn->SVG.find("data-id=\"A\""), std::string::npos);
  // A failed parse gives the error and no model.
  auto bad = types::Guard([&] { return d.Parse("classDiagram\nclass A {\n", {}, std::nullopt, 0, {}); });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Code(), "syntax");
}

}  // namespace
}  // namespace quilan::diagrams::classdia
