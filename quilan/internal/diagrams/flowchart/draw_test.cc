/*
 * Takes flowchart source through parseFlowchart and RenderFlowchart to an SVG string, then judges
 * that string by text search, an XML check and a real raster picture. The fixture tests read their
 * sources from disk, while the last test builds random ones from a fixed seed. Parsing runs inside
 * types::Guard, which hands back a result holding either success or the error, so a failed parse
 * can be tested and printed. The tests share no state: a new FlowDb is filled for each source and
 * must be parsed before it is rendered.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "quilan/internal/diagrams/flowchart/parser.h"
#include "quilan/internal/diagrams/flowchart/render.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::flowchart {
namespace {

// Reads the whole file into a string. A file that cannot be opened gives an empty string, not an
// error.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUILAN_FLOW_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// rsvg-convert knows no CSS custom properties: each becomes its fallback or a plain value.
std::string flattened(const std::string& svg) {
  // The order matters: variables are resolved first, then the special names that remain, and the
  // catch-all comes last.
  std::string flat = svgtest::ResolveVars(svg);
  // The pattern allows no inner parentheses, so it matches a color-mix only once the var() calls
  // inside it are gone.
  flat = std::regex_replace(flat, std::regex("color-mix\\([^()]*\\)"), "#eee");
  flat = std::regex_replace(flat, std::regex("var\\(--_?(fm)\\)"), "monospace");
  flat = std::regex_replace(flat, std::regex("var\\(--_?(w|hw|tw)\\)"), "bold");
  flat = std::regex_replace(flat, std::regex("var\\(--_?r\\)"), "4px");
  // Takes whatever variable is left as a grey colour. Run earlier, it would also put "#888" where
  // a font family, weight or radius belongs.
  return std::regex_replace(flat, std::regex("var\\(--[a-zA-Z0-9_-]+\\)"), "#888");
}

// Team-written charts: well-formed, one group per id, the geometry's groups, and rsvg-convert
// draws them.
TEST(FlowFixtures, WellFormedAndDrawn) {
  for (const char* name : {"shapes.txt", "nested.txt", "metadata.txt", "links.txt", "hostile.txt"}) {
    SCOPED_TRACE(name);
    FlowDb db;
    auto parsed = types::Guard([&] { parseFlowchart(fixture(name), db); });
    ASSERT_TRUE(parsed) << parsed.error().Message();
    db.Title = "Fixture";
    types::RenderOptions o;
    // Asks for the geometry too; r.Geometry is required further down and compared with the drawn
    // groups.
    o.Geometry = types::Geometry{};
    types::Rendered r = RenderFlowchart(db, {}, o);
    EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
    EXPECT_EQ(r.SVG.find("<script"), std::string::npos);
    EXPECT_EQ(r.SVG.find("javascript:"), std::string::npos);
    EXPECT_EQ(r.SVG.find("onclick"), std::string::npos);

    std::map<std::string, int> nodeIds, edgeIds;
    // The space or quote after the word keeps longer class names from counting, and [^>]* keeps
    // the match inside one tag.
    std::regex group("<g class=\"orvy-(node|cluster|edge)[ \"][^>]*data-id=\"([^\"]*)\"");
    // Nodes and clusters are counted in one map, so an id drawn both as a node and as a cluster
    // counts 2 and fails. Edges have a map of their own.
    for (std::sregex_iterator it(r.SVG.begin(), r.SVG.end(), group), end; it != end; ++it) {
      ((*it)[1] == "edge" ? edgeIds : nodeIds)[(*it)[2]]++;
    }
    for (const auto& [id, n] : nodeIds) EXPECT_EQ(n, 1) << id;
    for (const auto& [id, n] : edgeIds) EXPECT_EQ(n, 1) << id;
    ASSERT_TRUE(r.Geometry);
    const types::Geometry& geo = *r.Geometry;
    EXPECT_EQ(geo.Nodes.size(), nodeIds.size());
    for (const auto& n : geo.Nodes) {
      // The map's keys were cut from the SVG and are escaped, while the geometry holds the raw id,
      // hence the escaping before the lookup.
      EXPECT_EQ(nodeIds.count(svg::EscText(n.ID)), 1u) << n.ID;
      EXPECT_EQ(n.Group, n.Shape == "group") << n.ID;
    }
    // An invisible edge has an entry in the geometry but no group in the SVG, so it is left out of
    // the count.
    size_t visible = 0;
    for (const auto& e : geo.Edges) visible += e.Stroke != "invisible";
    EXPECT_EQ(edgeIds.size(), visible);
    EXPECT_EQ(geo.Width, r.Width);

    auto pic = svgtest::Render(flattened(r.SVG));
    ASSERT_TRUE(pic.has_value()) << pic.error().Message();
    EXPECT_EQ(pic->w, static_cast<int>(r.Width));
    auto ink = svgtest::InkOf(r.SVG, static_cast<int>(r.Width), static_cast<int>(r.Height));
    ASSERT_TRUE(ink.has_value()) << ink.error().Message();
    // A picture of the right size could still be blank; this asks for drawn pixels within it.
    EXPECT_GT(ink->inside, 0);
  }
}

TEST(FlowFixtures, WhatTheyHold) {
  // Checks with EXPECT because a gtest ASSERT returns without a value, which a lambda that returns
  // a result cannot do.
  auto render = [](const char* name) {
    FlowDb db;
    auto parsed = types::Guard([&] { parseFlowchart(fixture(name), db); });
    EXPECT_TRUE(parsed) << parsed.error().Message();
    return RenderFlowchart(db, {}, {});
  };
  std::string shapes = render("shapes.txt").SVG;
  for (const char* s : {"orvy-shape-cyl", "orvy-shape-hex", "orvy-shape-lean-r", "orvy-shape-trap-t",
                        "orvy-shape-dbl-circ", "orvy-shape-lin-doc", "orvy-shape-odd", "orvy-shape-ellipse"}) {
    EXPECT_NE(shapes.find(s), std::string::npos) << s;
  }
  std::string nested = render("nested.txt").SVG;
  EXPECT_NE(nested.find("data-id=\"inner\""), std::string::npos);
  EXPECT_NE(nested.find("stroke-dasharray=\"3 4\""), std::string::npos);
  EXPECT_NE(nested.find("stroke-width=\"2.5\""), std::string::npos);
  types::Rendered links = render("links.txt");
  // The ampersand of the query must be escaped in the attribute.
  EXPECT_NE(links.SVG.find("href=\"https://example.com/docs?a=1&amp;b=2\""), std::string::npos);
  EXPECT_NE(links.SVG.find("<title>Calls back</title>"), std::string::npos);
  EXPECT_EQ(links.SVG.find("notify"), std::string::npos);
  std::string meta = render("metadata.txt").SVG;
  EXPECT_NE(meta.find("orvy-shape-collapsedGroup"), std::string::npos);
  EXPECT_EQ(meta.find("data-id=\"F\""), std::string::npos);
  EXPECT_NE(meta.find("<image href=\"https://example.com/a.png\""), std::string::npos);
  EXPECT_NE(meta.find("-title\">Metadata</title>"), std::string::npos);
}

// Random sources built from the language's pieces either fail with a located error or draw a
// well-formed document; nothing else (the sanitizers watch for the rest).
TEST(FlowFixtures, RandomSources) {
  const char* pieces[] = {"A",   "B",  "c1", " ",  "\n", "-->", "---", "-.->", "==>", "~~~", "--", "|t|", "[",
                          "]",   "(",  ")",  "{",  "}",   "((",  "))",  "[/",   "/]",  "\\]", ">",  "&",   "@{",
                          "\"", ":::", ";", "subgraph s", "end", "direction LR", "style A fill:#f00", "e@",
                          "click A \"u\"", "linkStyle 0 stroke:red", "shape: rect", "x", "o", "\xC3\xA9", "`"};
  // The fixed seed and the plain modulo give the same 400 sources on each run and with each
  // standard library; the standard's distributions would not promise that.
  std::mt19937 rng(11);
  int drawn = 0;
  for (int round = 0; round < 400; round++) {
    std::string src = round % 2 ? "flowchart LR\n" : "graph TD\n";
    int n = 1 + static_cast<int>(rng() % 24);
    // Pieces are joined without a separator, so neighbours can fuse: "---" and "-->" become one
    // longer link, "A" and "B" one name.
    for (int i = 0; i < n; i++) src += pieces[rng() % std::size(pieces)];
    FlowDb db;
    auto parsed = types::Guard([&] { parseFlowchart(src, db); });
    if (!parsed) {
      const auto* e = parsed.error().As<types::OrvyError>();
      // An error of another type fails here, even if it carries a message.
      ASSERT_TRUE(e) << src;
      EXPECT_FALSE(parsed.error().Message().empty()) << src;
      continue;
    }
    types::Rendered r = RenderFlowchart(db, {}, {});
    EXPECT_EQ(r.SVG.rfind("<svg", 0), 0u) << src;
    EXPECT_GT(r.Width, 0) << src;
    drawn++;
  }
  // Keeps the test from passing on rejected sources alone: more than 40 of the 400 rounds must
  // reach the renderer.
  EXPECT_GT(drawn, 40);
}

}  // namespace
}  // namespace quilan::diagrams::flowchart
