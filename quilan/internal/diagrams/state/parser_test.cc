/*
 * Runs state diagram sources through the parser and compares the outcome, written as one compact
 * string, with an expected text. dump and dumpState call each other to walk nested bodies, and
 * parsed turns either the returned document or the raised error into such a string, so one
 * equality check covers both outcomes. Other tests hand the parser a token list built by hand,
 * nest states 100000 deep and set an edge limit. Each parse gets a StateDb of its own, since the
 * parser writes into it.
 */
#include "quilan/internal/diagrams/state/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::state {
namespace {

std::string dump(const Document& doc);

// Optional parts appear only when set: a description that is not truthy is left out, while a body
// prints its braces even when it is empty, so "state Foo {" closed at once gives S(Foo,default){}.
std::string dumpState(const StateStmt& s) {
  std::string out = "S(" + s.ID + "," + s.Type;
  if (s.Description && s.Description->truthy()) {
    if (s.Description->IsList) {
      out += ",d=[";
      // The bar goes between items only, and blanks are kept: the items "Long text" and " more"
      // print as [Long text| more].
      for (size_t i = 0; i < s.Description->List.size(); i++) out += (i ? "|" : "") + s.Description->List[i];
      out += "]";
    } else {
      out += ",d=" + s.Description->Text;
    }
  }
  if (s.Note) out += ",note=" + s.Note->Position + ":" + s.Note->Text;
  for (const auto& c : s.Classes) out += ",cls=" + c;
  out += ")";
  if (s.Doc) out += "{" + dump(*s.Doc) + "}";
  return out;
}

// Plain texts get single quotes so that they can't be taken for records. The recursion through
// dumpState takes stack frames for each level of nesting, so the 100000-level test walks its
// result with a loop instead.
std::string dump(const Document& doc) {
  std::string out;
  for (const Entry& e : doc) {
    if (!out.empty()) out += " ";
    if (const auto* t = std::get_if<std::string>(&e)) {
      out += "'" + *t + "'";
    } else if (const auto* s = std::get_if<std::shared_ptr<StateStmt>>(&e)) {
      out += dumpState(**s);
    } else if (const auto* r = std::get_if<std::shared_ptr<RelationStmt>>(&e)) {
      out += "R(" + dumpState(*(*r)->State1) + "," + dumpState(*(*r)->State2) +
             ((*r)->Description ? "," + *(*r)->Description : "") + ")";
    } else if (const auto* c = std::get_if<std::shared_ptr<ClassDefStmt>>(&e)) {
      out += "CD(" + (*c)->ID + "," + (*c)->Classes + ")";
    } else if (const auto* a = std::get_if<std::shared_ptr<ApplyClassStmt>>(&e)) {
      out += "AC(" + (*a)->ID + "," + (*a)->StyleClass + ")";
    } else if (const auto* st = std::get_if<std::shared_ptr<StyleStmt>>(&e)) {
      out += "ST(" + (*st)->ID + "," + (*st)->StyleClass + ")";
    } else if (const auto* d = std::get_if<std::shared_ptr<DirectionStmt>>(&e)) {
      out += "D(" + (*d)->Value + ")";
    } else if (const auto* k = std::get_if<std::shared_ptr<ClickStmt>>(&e)) {
      out += "CL(" + (*k)->ID->ID + "," + (*k)->URL + "," + (*k)->Tooltip + ")";
    }
  }
  return out;
}

// The document, or "error <code>: <message>".
std::string parsed(std::string_view src, StateDb& db, types::ParseLimits limits = {}) {
  // Guard turns a raised error into a result that tests false, so a failing source also yields a
  // string to compare.
  auto r = types::Guard([&] { return parseState(src, db, limits); });
  if (!r) return "error " + std::string(r.error().Code()) + ": " + r.error().Message();
  return dump(*r);
}

TEST(StateParser, Documents) {
  const std::string h = "stateDiagram-v2\n";
  struct Case {
    std::string src, want;
  } cases[] = {
      {"A --> B\n", "error syntax: Parse error on line 1:\nA --> B\n^\nExpecting 'NL', 'SD', got 'ID'"},
      {"\n\nstateDiagram\n", ""},
      {h, ""},
      {h + "state Foo", "'Foo'"},
      {h + "state Foo {\n}", "S(Foo,default){}"},
      {h + "state Foo {\nA\n",
       "error syntax: Parse error on line 3:\nA\n-^\nExpecting 'STRUCT_STOP', 'NL', 'ID', 'HIDE_EMPTY', 'scale', "
       "'COMPOSIT_STATE', 'STATE_DESCR', 'FORK', 'JOIN', 'CHOICE', 'CONCURRENT', 'note', 'acc_title', 'acc_descr', "
       "'acc_descr_multiline_value', 'CLICK', 'classDef', 'style', 'class', 'direction_tb', 'direction_bt', "
       "'direction_rl', 'direction_lr', 'EDGE_STATE', got '$end'"},
      {h + "state \"Long text\" as L : more\n", "S(L,default,d=[Long text| more])"},
      {h + "state \"Long text\" as L\n", "S(L,default,d=Long text)"},
      {h + "state \"Box\" as B {\n  x\n}\n", "S(B,default,d=Box){S(x,default)}"},
      {h + "A --> B : go\nA --> B\nA : text\n", "R(S(A,default),S(B,default),go) R(S(A,default),S(B,default)) S(A,default,d=text)"},
      {h + "A:::warn --> B\n", "R(S(A,default,cls=warn),S(B,default))"},
      {h + "[*] --> A\nA --> [*]\n",
       "R(S(root_start,default),S(A,default)) R(S(A,default),S(root_end,default))"},
      {h + "click A \"https://x\" \"tip\"\n", "CL(A,\"https://x\",\"tip\")"},
      {h + "click A \"https://x\" \"tip\"", "CL(A,\"https://x\",\"tip\")"},
      {h + "click A href \"https://x\"\n", "CL(A,\"https://x\",)"},
      {h + "click A \"https://x\" \"tip\"  \nB\n",
       "error syntax: Parse error on line 3:\nB\n^\nExpecting 'NL', got 'ID'"},
      {h + "classDef default fill:#f00\n",
       "error syntax: Parse error on line 2:\nclassDef default fill:#f00\n---------^\nExpecting 'CLASSDEF_ID', got "
       "'DEFAULT_CLASSDEF_ID'"},
      {h + "classDef warn fill:#f00;\nclass a,b warn\nstyle a color:red\n",
       "CD(warn,fill:#f00;) AC(a,b,warn) ST(a,color:red)"},
      {h + "note \"hi\" as N1\n", "'note '"},
      {h + "note left of A : hi\n", "S(A,,note=left of:hi)"},
      {h + "note over A\n", "error syntax: Lexical error on line 2. Unrecognized text.\nnote over A\n-----^"},
      {h + "note left of", "error syntax: Lexical error on line 2. Unrecognized text.\nnote left of\n------------^"},
      {h + "state My State {\n}\n",
       "error syntax: Error: State name must be a single word. Found: \"My State {\""},
      {h + "A -- B\n", "error syntax: Parse error on line 2:\nA -- B\n--^\nExpecting '$end', 'NL', 'ID', 'HIDE_EMPTY', "
                       "'scale', 'COMPOSIT_STATE', 'STATE_DESCR', 'FORK', 'JOIN', 'CHOICE', 'CONCURRENT', 'note', "
                       "'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'CLICK', 'classDef', 'style', 'class', "
                       "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'EDGE_STATE', got 'INVALID'"},
      {h + "state X {\n a\n --\n b\n}\nscale 3 width\nhide empty description\n",
       "S(X,default){S(divider-id-1,divider){S(a,default)} S(divider-id-2,divider){S(b,default)}} 'scale ' "
       "'hide empty description'"},
      {h + "direction LR\nstate F <<fork>>\nstate C <<choice>>\n", "D(LR) S(F,fork) S(C,choice)"},
  };
  for (const auto& c : cases) {
    StateDb db;
    EXPECT_EQ(parsed(c.src, db), c.want) << c.src;
  }

  // The accessibility texts.
  StateDb db;
  // The dumped entry keeps the indentation of the inner line while db.AccDescr holds the text
  // without it, so the two are checked apart.
  EXPECT_EQ(parsed(h + "accTitle:  The title \naccDescr {\nfirst\n   second\n}\n", db), "'The title' 'first\n   second'");
  EXPECT_EQ(db.AccTitle, "The title");
  EXPECT_EQ(db.AccDescr, "first\nsecond");
  StateDb one;
  parsed(h + "accDescr: one line\n", one);
  EXPECT_EQ(one.AccDescr, "one line");
}

// The tokens are made by hand, so the brace reaches the parser without the lexer's part in it.
// Offsets follow the text: the header and its newline take 0 to 15, the brace stands at 16 and the
// end at 17.
TEST(StateParser, StrayBrace) {
  // A closing brace the top level reaches.
  Tokens t;
  t.add(T_SD, "stateDiagram-v2\n", 0);
  t.add(T_STRUCT_STOP, "}", 16);
  t.add(T_END, "", 17);
  StateDb db;
  auto r = types::Guard([&] { return parseTokens("stateDiagram-v2\n}", t, db, {}); });
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("Expecting '$end', 'NL'"), std::string::npos) << r.error().Message();
  EXPECT_NE(r.error().Message().find("got 'STRUCT_STOP'"), std::string::npos);
}

TEST(StateParser, Limits) {
  std::string deep = "stateDiagram-v2\n";
  for (int i = 0; i < 64; i++) deep += "state S" + std::to_string(i) + " {\n";
  std::string ok = deep + std::string(64, '}');
  StateDb db;
  // These 16 characters show the two outermost states; a failure would begin with "error" instead.
  EXPECT_EQ(parsed(ok, db).substr(0, 16), "S(S0,default){S(");
  // Nested far deeper than anyone writes: read, and freed, without a stack frame per level.
  constexpr int kDeep = 100000;
  std::string deeper = "stateDiagram-v2\n";
  for (int i = 0; i < kDeep; i++) deeper += "state S" + std::to_string(i) + " {\n";
  deeper += std::string(kDeep, '}');
  {
    // db2 and the result are destroyed at the end of this block, so freeing the deep nesting is
    // exercised here too.
    StateDb db2;
    auto r = types::Guard([&] { return parseState(deeper, db2); });
    ASSERT_TRUE(r) << r.error().Message();
    int depth = 0;
    // Follows the first entry of each body. The innermost state's body is empty and ends the walk,
    // after one count for the root document and one for each body but the last, which makes kDeep.
    for (const Document* d = &*r; d != nullptr && !d->empty(); depth++) {
      const auto* st = std::get_if<std::shared_ptr<StateStmt>>(&d->front());
      d = st != nullptr && (*st)->Doc ? (*st)->Doc.get() : nullptr;
    }
    EXPECT_EQ(depth, kDeep);
  }

  StateDb db3;
  // The braces set the first member of the limits, the edge limit: with 2, the third relation
  // fails.
  EXPECT_EQ(parsed("stateDiagram-v2\nA --> B\nB --> C\nC --> D\n", db3, {2}),
            "error limit: Edge limit exceeded. The limit is 2.");
  StateDb db4;
  auto e = types::Guard([&] { return parseState("stateDiagram-v2\nA --> B\nB --> C\nC --> D\n", db4, {2}); });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().As<types::OrvyError>()->Line, 4);
  StateDb db5;
  // Exactly as many relations as the limit allows are still accepted.
  EXPECT_EQ(parsed("stateDiagram-v2\nA --> B\nB --> C\n", db5, {2}).substr(0, 2), "R(");
}

}  // namespace
}  // namespace quilan::diagrams::state
