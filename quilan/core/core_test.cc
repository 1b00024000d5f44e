/*
 * Tests the library from its registry to finished SVG, using the real kinds. Registry and
 * EnginePatterns check the tables and patterns the rest builds on, Prelude calls engine::Prepare
 * alone to see the cleaned text, the config and the mapping back to the source, and the remaining
 * tests go through Render, which starts the library itself and so needs no setup.
 */
#include "quilan/core/core.h"

#include <gtest/gtest.h>

#include "quilan/internal/registry/common/registry.h"
#include "quilan/internal/types/errors.h"

namespace quilan::core {
namespace {

TEST(CoreTest, Registry) {
  std::vector<std::string> names;
  // The registry is read directly, and its order is part of the expectation. The table built by
  // Start is looked up by name below.
  for (const types::Diagram* d : registry::Diagrams()) {
    names.push_back(d->Type);
    EXPECT_TRUE(d->Section.empty());
    EXPECT_FALSE(d->KeepComments);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"flowchart", "sequence", "state", "class", "er", "pie", "mindmap", "gantt"}));
  Start();
  Start();  // once, however often it is called
  const engine::Table& t = Diagrams();
  EXPECT_EQ(t.size(), 8u);
  EXPECT_FALSE(t.at("pie")->Math);
  EXPECT_FALSE(t.at("gantt")->Math);
  EXPECT_TRUE(t.at("mindmap")->Math);
  EXPECT_TRUE(t.at("flowchart")->Math);
  EXPECT_FALSE(t.contains("journey"));
  // Compares addresses: the table must point at the registry's own record, not at a copy.
  EXPECT_EQ(t.at("er"), &registry::Er());
  EXPECT_TRUE(t.at("state")->Math);
  EXPECT_EQ(t.at("state"), &registry::State());
}

TEST(CoreTest, EnginePatterns) {
  // A comment match takes the indentation and the line's newline with it, so removing it leaves no
  // blank line. A directive opening with "%%{" and a bare "%%" are not comments to this pattern.
  EXPECT_EQ(engine::reComment.FindString("x\n  %% note\ny"), "  %% note\n");
  EXPECT_FALSE(engine::reComment.Match("%%{init: {}}%%\n"));
  EXPECT_FALSE(engine::reComment.Match("%%\n"));
  // These names reach an object's prototype in JavaScript, so they are barred as config keys.
  EXPECT_TRUE(engine::unsafeKey("__proto__"));
  EXPECT_TRUE(engine::unsafeKey("constructor"));
  EXPECT_TRUE(engine::unsafeKey("prototype"));
  EXPECT_FALSE(engine::unsafeKey("theme"));
  EXPECT_TRUE(engine::reIntEnt.Match("+12"));
  EXPECT_EQ(engine::reHTMLTag.FindStringSubmatch("a <b class=\"x\"> c")->at(1), "b");
}

TEST(CoreTest, Prelude) {
  types::RenderOptions o;
  // The barred keys appear at three places: the top level of the front matter, inside the nested
  // pie map, and in the init directive. Each has an allowed key beside it, which must survive.
  auto p = engine::Prepare(
      "---\ntitle: Sales\nconfig:\n  theme: dark\n  __proto__: {x: 1}\n  pie: {textPosition: 0.5, constructor: 1}\n---\n"
      "%%{init: {\"themeVariables\": {\"a\": 1}, \"prototype\": 2}}%%\n%% a comment\npie\n",
      o);
  ASSERT_TRUE(p) << p.error().Message();
  // Front matter, directive and comment are all gone, leaving just the diagram's own line.
  EXPECT_EQ(p->Text, "pie\n");
  EXPECT_EQ(p->Title, "Sales");
  EXPECT_EQ(js::String(p->Config.at("theme")), "dark");
  EXPECT_FALSE(p->Config.contains("__proto__"));
  EXPECT_FALSE(p->Config.contains("prototype"));
  const auto& pie = std::get<js::Value::Map>(p->Config.at("pie").v);
  EXPECT_FALSE(pie.contains("constructor"));
  EXPECT_EQ(std::get<double>(pie.at("textPosition").v), 0.5);
  EXPECT_TRUE(p->Config.contains("themeVariables"));
  // Offsets of the prepared text map back to the source as written.
  auto [written, at] = p->Origin->Find(0);
  EXPECT_EQ(written.substr(at, 3), "pie");

  // A bad front matter is located in the source as written.
  auto bad = engine::Prepare("---\na: [1\n---\npie\n", o);
  ASSERT_FALSE(bad);
  const auto* e = bad.error().As<types::OrvyError>();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Line, 2);
  EXPECT_EQ(e->Column, 1);
  EXPECT_EQ(bad.error().Message(),
            "Front matter is not valid YAML: YAML: unexpected end of the stream within a flow collection");
  auto badDirective = engine::Prepare("pie\n  %%{init: {a: [}}%%\n", o);
  ASSERT_FALSE(badDirective);
  EXPECT_EQ(badDirective.error().As<types::OrvyError>()->Line, 2);
  EXPECT_EQ(badDirective.error().As<types::OrvyError>()->Column, 3);

  // Entity codes become placeholders; a colour's semicolon in a style statement is no code.
  auto codes = engine::Prepare("graph\nA[\"#9829; #amp; <b class=\"x\">\"]\nstyle A fill:#f9f;\n", o);
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->Text,
            "graph\nA[\"\uFB02\u00B0\u00B09829\u00B6\u00DF \uFB02\u00B0amp\u00B6\u00DF <b class='x'>\"]\nstyle A fill:#f9f\n");
  // The placeholders have other lengths than the codes they replace, so a position behind them
  // shows whether the mapping allows for the shift.
  auto [src, back] = codes->Origin->Find(codes->Text.find("<b"));
  EXPECT_EQ(src.substr(back, 2), "<b");

  // Invalid UTF-8 is replaced before anything reads the text.
  auto utf = engine::Prepare("pie \xFF\n", o);
  ASSERT_TRUE(utf);
  EXPECT_EQ(utf->Text, "pie \xEF\xBF\xBD\n");
}

// A padding of 0 is a value in every drawing: only an absent one takes the default of 8.
TEST(CoreTest, PaddingZeroIsAValue) {
  for (const char* src : {"classDiagram\nA --> B\n", "erDiagram\nA ||--o{ B : has\n", "stateDiagram-v2\nA --> B\n",
                          "graph LR\nA --> B\n"}) {
    types::RenderOptions o;
    auto absent = Render(src, o);
    // The same options object is reused, so the absent case has to be rendered before a padding is
    // set.
    o.Padding = 8;
    auto eight = Render(src, o);
    o.Padding = 0;
    auto zero = Render(src, o);
    ASSERT_TRUE(absent && eight && zero) << src;
    EXPECT_EQ(absent->Width, eight->Width) << src;
    // Padding is applied on both sides: 8 on the left and 8 on the right make 16, and the same
    // holds for the height.
    EXPECT_EQ(eight->Width - zero->Width, 16) << src;
    EXPECT_EQ(eight->Height - zero->Height, 16) << src;
  }
}

// Edge labels carry their edge's own id, as the edges do.
TEST(CoreTest, EdgeLabelsNameTheirEdge) {
  types::RenderOptions o;
  for (const char* src : {"erDiagram\nA ||--o{ B : has\n", "classDiagram\nA --> B : uses\n", "graph LR\nA -->|go| B\n"}) {
    auto r = Render(src, o);
    ASSERT_TRUE(r) << src;
    const std::string& svg = r->SVG;
    // The search text has 16 characters, so the character at edge + 16 is the one after the class
    // name. The loop moves on until that is a space or a quote, which passes over names such as
    // orvy-edge-labels.
    size_t edge = svg.find("class=\"orvy-edge");
    while (edge != std::string::npos && svg[edge + 16] != ' ' && svg[edge + 16] != '"') edge = svg.find("class=\"orvy-edge", edge + 1);
    ASSERT_NE(edge, std::string::npos) << src;
    // Nine is the length of the text searched for, so at stands on the first character of the id,
    // which runs to the next quote.
    size_t at = svg.find("data-id=\"", edge) + 9;
    const std::string id = svg.substr(at, svg.find('"', at) - at);
    size_t labels = svg.find("orvy-edge-labels");
    ASSERT_NE(labels, std::string::npos) << src;
    // Searching from the labels group onwards keeps the data-id of an edge drawn before it from
    // counting as the label's.
    EXPECT_NE(svg.find("data-id=\"" + id + "\"", labels), std::string::npos) << src << " " << id;
    EXPECT_EQ(svg.find(id + "-label"), std::string::npos) << src;
  }
}

TEST(CoreTest, Dispatch) {
  types::RenderOptions o;
  struct Case {
    std::string source, message, code;
    int line;
  } cases[] = {
      {"---\ntitle: x\n---\n\n  classDiagram\n  class A {\n",
       "Parse error on line 6:\n  class A {\n-----------^\nExpecting 'STRUCT_STOP', 'MEMBER', got 'EOF_IN_STRUCT'",
       "syntax", 6},
      {"graph TD\nA-->", "Parse error on line 2:\nA-->\n----^\nExpecting 'NODE_STRING', got 'EOF'", "syntax", 2},
      {"SEQUENCEDIAGRAM\nA->>B\n", "Parse error on line 2:\nA->>B\n-----^\nExpecting 'TXT', got 'NEWLINE'", "syntax", 2},
      {"journey\n", "No diagram type is called \"journey\".", "syntax", 1},
      {"%% only a comment\n", "No diagram found: the source names no diagram type.", "syntax", 1},
  };
  for (const auto& c : cases) {
    auto r = Render(c.source, o);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(r.error().Message(), c.message) << c.source;
    const auto* e = r.error().As<types::OrvyError>();
    ASSERT_TRUE(e) << c.source;
    EXPECT_EQ(e->Code(), c.code) << c.source;
    EXPECT_EQ(e->Line, c.line) << c.source;
  }
  auto pie = Render("pie\n\"a\": 1\n", o);
  ASSERT_TRUE(pie) << pie.error().Message();
  EXPECT_NE(pie->SVG.find("aria-roledescription=\"pie\""), std::string::npos);
  auto flow = Render("graph LR\nA --> B\n", o);
  ASSERT_TRUE(flow) << flow.error().Message();
  EXPECT_NE(flow->SVG.find("aria-roledescription=\"flowchart\""), std::string::npos);
  auto er = Render("---\ntitle: Shop\n---\n\n  erDiagram\n  A ||--o{ B : has\n", o);
  ASSERT_TRUE(er) << er.error().Message();
  EXPECT_NE(er->SVG.find("orvy-er"), std::string::npos);
  EXPECT_NE(er->SVG.find("Shop"), std::string::npos);
  auto st = Render("stateDiagram-v2\n[*] --> Still\nStill --> [*] : done\n", o);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_NE(st->SVG.find("aria-roledescription=\"state\""), std::string::npos);
  auto seq = Render("---\ntitle: Talk\n---\nsequenceDiagram\nA->>B: hi\n", o);
  ASSERT_TRUE(seq) << seq.error().Message();
  EXPECT_NE(seq->SVG.find("aria-roledescription=\"sequence\""), std::string::npos);
  EXPECT_NE(seq->SVG.find("Talk"), std::string::npos);
  // From here on the options carry a limit of one edge, so the two transitions, and then the two
  // relations, are each one too many.
  o.MaxEdges = 1;
  auto states = Render("stateDiagram-v2\nA --> B\nB --> C\n", o);
  ASSERT_FALSE(states);
  EXPECT_EQ(states.error().Message(), "Edge limit exceeded. The limit is 1.");
  EXPECT_EQ(states.error().Code(), "limit");
  auto many = Render("erDiagram\nA ||--o{ B : has\nB ||--o{ C : has\n", o);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().Message(), "Edge limit exceeded. The limit is 1.");
  EXPECT_EQ(many.error().Code(), "limit");
  // The source has 24 bytes against a limit of 10. A pie has no edges, so the "limit" code here
  // comes from the size and not from MaxEdges, which is still 1.
  o.Limit = 10;
  auto r = Render("pie\n" + std::string(20, ' '), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Code(), "limit");
}

}  // namespace
}  // namespace quilan::core
