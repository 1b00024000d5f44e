/*
 * Runs the parser on whole diagrams and checks the resulting model, the error texts and the
 * limits. parse() wraps the throwing parser so that a test gets either a model or an error value,
 * and errorOf() reduces that to a message. The statement tests read entities, relationships,
 * subgraphs and classes back from the model, which also covers the parser's work with the lexer
 * and ErDb. The last test goes through the registered diagram entry instead of calling parseEr
 * directly.
 */
#include "quilan/internal/diagrams/er/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quilan/internal/diagrams/er/index.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::er {
namespace {

using S = std::vector<std::string>;

// The model, or the error's message.
base::Result<ErDb> parse(std::string_view src, types::ParseLimits limits = {}) {
  // Guard turns the thrown error into the error side of the result; on success the model is
  // returned by value.
  return types::Guard([&] {
    ErDb db;
    parseEr(src, db, limits);
    return db;
  });
}

std::string errorOf(std::string_view src, types::ParseLimits limits = {}) {
  auto r = parse(src, limits);
  // An empty string stands for success, so a row that wrongly parses fails the prefix check in the
  // loop.
  if (r.has_value()) return "";
  return r.error().Message();
}

// Without a line feed rfind gives npos, and npos + 1 wraps to 0, so the whole message is returned.
std::string lastLine(const std::string& msg) { return msg.substr(msg.rfind('\n') + 1); }

TEST(ErParser, Errors) {
  struct Case {
    const char* src;
    const char* detail;  // the last line of the message
  };
  const Case cases[] = {
      {"\nerDiagram", "Expecting 'ER_DIAGRAM', got 'NEWLINE'"},
      {"erDiagram\nA ||--o{ B\n", "Expecting 'COLON', got 'NEWLINE'"},
      {"erDiagram\nA ||--o{ B C", "Expecting 'COLON', got 'UNICODE_TEXT'"},
      {"erDiagram\nA{\nstring?\n}", "Expecting 'ATTRIBUTE_WORD', got 'BLOCK_STOP'"},
      {"erDiagram\nA{\nstring ,\n}", "Expecting 'ATTRIBUTE_WORD', '?', got ','"},
      {"erDiagram\nA{\nint id PK,\n}", "Expecting 'ATTRIBUTE_KEY', got 'BLOCK_STOP'"},
      {"erDiagram\nend\n",
       "Expecting 'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'SUBGRAPH', "
       "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
       "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE', got 'END'"},
      {"erDiagram\nsubgraph s\nA\n",
       "Expecting 'END', 'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', "
       "'SUBGRAPH', 'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
       "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE', got '$end'"},
      {"erDiagram\nA ||--o| ", "Expecting 'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE', got 'EOF'"},
      {"erDiagram\nA || B : x", "Expecting 'NON_IDENTIFYING', 'IDENTIFYING', got 'UNICODE_TEXT'"},
      // A statement that needs a separator takes the end of the source as one, and then finds
      // nothing to end the diagram.
      {"erDiagram\nclassDef a fill:#f00",
       "Expecting 'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'SUBGRAPH', "
       "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
       "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE', got '$end'"},
      {"erDiagram\nA\nstyle A fill:#f00",
       "Expecting 'EOF', 'NEWLINE', 'title', 'acc_title', 'acc_descr', 'acc_descr_multiline_value', 'SUBGRAPH', "
       "'direction_tb', 'direction_bt', 'direction_rl', 'direction_lr', 'CLASSDEF', 'CLASS', 'STYLE', "
       "'UNICODE_TEXT', 'NUM', 'ENTITY_NAME', 'DECIMAL_NUM', 'ENTITY_ONE', got '$end'"},
  };
  for (const auto& c : cases) {
    std::string msg = errorOf(c.src);
    EXPECT_TRUE(msg.starts_with("Parse error on line ")) << c.src << "\n" << msg;
    // Only the last line is compared; the lines before it depend on the source being quoted.
    EXPECT_EQ(lastLine(msg), c.detail) << c.src;
  }
  // The same prefix check with a different start: unreadable text is reported as lexical, without
  // an "Expecting" list.
  std::string lexical = errorOf("erDiagram\nclassDef a font-size:1.5em\n");
  EXPECT_TRUE(lexical.starts_with("Lexical error on line 2. Unrecognized text.\n")) << lexical;
  // The line feed serves as the separator, which leaves EOF for the main loop to finish on.
  EXPECT_TRUE(parse("erDiagram\nclassDef a fill:#f00\n").has_value()) << "with its line feed it parses";
  auto r = parse("erDiagram\nA ||--o{ B\n");
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().As<types::OrvyError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Code_, "syntax");
  EXPECT_EQ(e->Type, "er");
  EXPECT_EQ(e->Line, 2);
}

TEST(ErParser, Statements) {
  auto empty = parse("erDiagram");
  ASSERT_TRUE(empty.has_value());
  // The header alone is a complete diagram, since EOF may follow it directly.
  EXPECT_EQ(empty->entities.Len(), 0);

  auto r = parse("ERDIAGRAM\nCUSTOMER ||--o{ ORDER : places\nA }|..|| B : \"is part of\"\nC |o--o| D : x y\n");
  // The streamed error is read only if the assertion fails; a good result holds no error to ask
  // for.
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // Keys are in order of first appearance. The role on the last line is just x, so y starts a
  // statement of its own and becomes an entity.
  EXPECT_EQ(r->entities.keys, (S{"CUSTOMER", "ORDER", "A", "B", "C", "D", "y"}));
  ASSERT_EQ(r->relationships.size(), 3u);
  const auto& places = r->relationships[0];
  // The number in the id follows the order of creation: CUSTOMER came first, ORDER second.
  EXPECT_EQ(places.entityA, "entity-CUSTOMER-0");
  EXPECT_EQ(places.entityB, "entity-ORDER-1");
  EXPECT_EQ(places.relSpec.cardB, "ONLY_ONE");
  EXPECT_EQ(places.relSpec.relType, "IDENTIFYING");
  EXPECT_EQ(places.relSpec.cardA, "ZERO_OR_MORE");
  EXPECT_EQ(places.roleA, "places");
  // The quotes are gone from the role.
  EXPECT_EQ(r->relationships[1].roleA, "is part of");
  EXPECT_EQ(r->relationships[1].relSpec.relType, "NON_IDENTIFYING");
  EXPECT_EQ(r->relationships[1].relSpec.cardB, "ONE_OR_MORE");
  EXPECT_EQ(r->relationships[2].roleA, "x");

  auto a = parse(
      "erDiagram\nA{\n  string? name\n  string? nick \"a note\"\n  int id PK, FK \"key\"\n  int code pk\n}\nA{ }\nA{\n"
      "  date born\n}\n");
  ASSERT_TRUE(a.has_value()) << a.error().Message();
  const auto& rows = a->entities.Get("A")->attributes;
  // Four rows from the first block and one from the third; the empty block between them adds none
  // and removes none.
  ASSERT_EQ(rows.size(), 5u);
  // The rows are in source order although the parser hands each block over reversed.
  EXPECT_EQ(rows[0].typ, "string?");
  EXPECT_EQ(rows[0].name, "name");
  EXPECT_EQ(rows[1].comment, "a note");
  EXPECT_EQ(rows[2].keys, (S{"PK", "FK"}));
  EXPECT_EQ(rows[2].comment, "key");
  // Keys keep the case they were written in.
  EXPECT_EQ(rows[3].keys, (S{"pk"}));
  EXPECT_EQ(rows[4].name, "born");

  auto c = parse("erDiagram\na\nb\nclass a,b hot,cold extra\n");
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  // Classes given later follow "default" instead of replacing it.
  EXPECT_EQ(c->entities.Get("a")->cssClasses, "default hot cold");
  EXPECT_EQ(c->entities.Get("b")->cssClasses, "default hot cold");
  // A class line needs no separator, so the third word begins an entity statement.
  EXPECT_TRUE(c->entities.Has("extra"));

  auto s = parse(
      "erDiagram\nsubgraph s1 [Two words here]\nA\nend\nsubgraph s2\nB\nend\nstyle A fill:#f00,stroke-dasharray: 5 "
      "5\nclassDef a fill:#f00\n");
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  ASSERT_EQ(s->subgraphs.size(), 2u);
  // Bare words in the brackets are joined by single spaces.
  EXPECT_EQ(s->subgraphs[0]->title, "Two words here");
  EXPECT_EQ(s->subgraphs[1]->title, "s2");
  // The comma splits the styles, while the spaces inside the second one are lost: "5 5" becomes
  // "55".
  EXPECT_EQ(s->entities.Get("A")->cssStyles, (S{"fill:#f00", "stroke-dasharray:55"}));
  EXPECT_EQ(s->classes.Get("a")->styles, (S{"fill:#f00"}));

  auto al = parse("erDiagram\nA[\"Nice name\"]:::hot { int x }\n");
  ASSERT_TRUE(al.has_value()) << al.error().Message();
  // Alias, class and attribute block may all follow one name, in that order.
  EXPECT_EQ(al->entities.Get("A")->alias, "Nice name");
  EXPECT_EQ(al->entities.Get("A")->cssClasses, "default hot");
  EXPECT_EQ(al->entities.Get("A")->attributes.size(), 1u);

  auto acc = parse("erDiagram\naccTitle: My title \naccDescr {\n one\n   two\n}\n");
  ASSERT_TRUE(acc.has_value()) << acc.error().Message();
  EXPECT_EQ(acc->accTitle, "My title");
  // Trimming the ends alone would leave the three spaces before "two"; the stored text has lost
  // that indentation as well.
  EXPECT_EQ(acc->accDescr, "one\ntwo");

  // A title line is the diagram's title, not entities; an entity named like the word stays one.
  struct {
    const char* src;
    const char* title;
    int entities;
  } titles[] = {
      {"erDiagram\ntitle Shop\nA ||--o{ B : has\n", "Shop", 2},
      {"erDiagram\n  title  Two words  \nA\n", "Two words", 1},
      {"erDiagram\ntitle\n", "", 1},
      {"erDiagram\ntitles ||--|| B : x\n", "", 2},
      {"erDiagram\nA ||--|| title : x\n", "", 2},
  };
  for (const auto& t : titles) {
    auto r = parse(t.src);
    ASSERT_TRUE(r.has_value()) << t.src << ": " << r.error().Message();
    EXPECT_EQ(r->title, t.title) << t.src;
    // The count shows that title words did not become entities. A bare "title" line has no title
    // text, so there the word is itself the one entity.
    EXPECT_EQ(r->entities.Len(), t.entities) << t.src;
  }
}

TEST(ErParser, Limits) {
  std::string three = "erDiagram\nA ||--|| B : x\nB ||--|| C : x\nC ||--|| D : x\n";
  // The braces set the first field of ParseLimits, MaxEdges. Three relationships under a limit of
  // 3 show that the limit itself is allowed.
  EXPECT_TRUE(parse(three, {3}).has_value());
  auto r = parse(three, {2});
  ASSERT_FALSE(r.has_value());
  const auto* e = r.error().As<types::OrvyError>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Message_, "Edge limit exceeded. The limit is 2.");
  EXPECT_EQ(e->Code_, "limit");
  EXPECT_EQ(e->Line, 4);

  // Builds n subgraphs, each inside the one before, around a single entity, and closes them all so
  // that depth is the only possible error.
  auto deep = [](int n) {
    std::string s = "erDiagram\n";
    for (int i = 0; i < n; i++) s += "subgraph g" + std::to_string(i) + "\n";
    s += "A\n";
    for (int i = 0; i < n; i++) s += "end\n";
    return s;
  };
  EXPECT_TRUE(parse(deep(kMaxNesting)).has_value());
  auto d = parse(deep(kMaxNesting + 1));
  ASSERT_FALSE(d.has_value());
  const auto* de = d.error().As<types::OrvyError>();
  ASSERT_NE(de, nullptr);
  EXPECT_EQ(de->Code_, "limit");
  EXPECT_EQ(de->Line, kMaxNesting + 2);
}

TEST(ErParser, RegistryParse) {
  types::Diagram d;
  Install(d);
  EXPECT_EQ(d.Type, "er");
  EXPECT_TRUE(d.Math);
  // "T" is passed beside the source, which has no title line of its own, and must arrive as the
  // model's title.
  auto m = types::Guard([&] { return d.Parse("erDiagram\nA ||--|| B : x\n", {}, std::string("T"), 0, {}); });
  ASSERT_TRUE(m.has_value());
  // any_cast needs the exact stored type: a shared_ptr to a non-const ErDb would not match and
  // would throw.
  auto db = std::any_cast<std::shared_ptr<const ErDb>>(*m);
  EXPECT_EQ(db->title, "T");
  EXPECT_EQ(db->relationships.size(), 1u);
  // Not an ER header, so parsing stops at the first token.
  auto bad = types::Guard([&] { return d.Parse("graph", {}, std::nullopt, 0, {}); });
  EXPECT_FALSE(bad.has_value());
}

}  // namespace
}  // namespace quilan::diagrams::er
