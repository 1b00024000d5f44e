#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "quilan/internal/diagrams/er/parser.h"
#include "quilan/internal/diagrams/er/render.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::er {
namespace {

ErDb parsed(std::string_view src) {
  ErDb db;
  auto r = types::Guard([&] { parseEr(src, db); });
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

types::Rendered drawn(std::string_view src, types::RenderOptions o = {}) { return renderEr(parsed(src), {}, o); }

// The first number of attribute attr after the text at.
double attrAfter(const std::string& svg, const std::string& at, const std::string& attr) {
  size_t p = svg.find(at);
  EXPECT_NE(p, std::string::npos) << at;
  if (p == std::string::npos) return -1;
  size_t q = svg.find(" " + attr + "=\"", p);
  return std::stod(svg.substr(q + attr.size() + 3));
}

TEST(ErDraw, EmptyDiagram) {
  auto r = drawn("erDiagram");
  EXPECT_EQ(r.Width, 16);
  EXPECT_EQ(r.Height, 16);
  types::RenderOptions o;
  o.Padding = 10.5;
  EXPECT_EQ(drawn("erDiagram", o).Width, 21);
  o.Padding = std::nan("");  // not taken
  EXPECT_EQ(drawn("erDiagram", o).Width, 16);
}

// A host's font size that is 0, negative or not finite draws at 16, and its widths that are
// not finite or not positive read as 0: the drawing keeps finite sizes.
class BadMeasurer : public text::TextMeasurer {
 public:
  double Width(std::string_view t, double, int) const override {
    const double answers[] = {std::nan(""), INFINITY, -5};
    return answers[t.size() % 3];
  }
};

TEST(ErDraw, HostValues) {
  const std::string src = "erDiagram\nCUSTOMER ||--o{ ORDER : places\nCUSTOMER {\n  string name PK\n}\n";
  const auto plain = drawn(src);
  for (double size : {0.0, -12.0, std::nan(""), double(INFINITY)}) {
    types::RenderOptions o;
    o.FontSize = size;
    EXPECT_EQ(drawn(src, o).SVG, plain.SVG) << size;
  }
  types::RenderOptions bad;
  bad.Measurer = std::make_shared<BadMeasurer>();
  auto r = drawn(src, bad);
  EXPECT_TRUE(std::isfinite(r.Width) && std::isfinite(r.Height));
  EXPECT_EQ(r.SVG.find("nan"), std::string::npos);
  EXPECT_EQ(r.SVG.find("inf"), std::string::npos);
}

TEST(ErDraw, EntityBoxes) {
  auto plain = drawn("erDiagram\nA\n");
  EXPECT_EQ(attrAfter(plain.SVG, "data-id=\"entity-A-0\"", "width"), 96);
  EXPECT_EQ(plain.SVG.find("orvy-er-stripes"), std::string::npos);

  // Two non-empty columns (type, name): the spare width goes half to each.
  auto two = drawn("erDiagram\nA_very_long_entity_name_here {\n  int x\n}\n");
  std::string s = two.SVG;
  double w = attrAfter(s, "data-id=\"entity-A_very_long_entity_name_here-0\"", "width");
  double typeX = attrAfter(s, "class=\"orvy-er-type\"", "x");
  double nameX = attrAfter(s, "class=\"orvy-er-name\"", "x");
  EXPECT_NEAR(typeX, -w / 2 + 12, 0.01);
  const auto& m = *text::MetricsMeasurer();
  double wType = m.Width("int", 14, 0), wName = m.Width("x", 14, 0);
  double spare = (w - (wType + 16 + wName) - 24) / 2;
  EXPECT_GT(spare, 10);
  EXPECT_NEAR(nameX - typeX, wType + spare + 16, 0.02);
  EXPECT_NE(s.find("orvy-er-divider"), std::string::npos);
}

TEST(ErDraw, SelfLoops) {
  // Top to bottom: the loop sits at the right side, and the layout box is widened.
  auto tb = drawn("erDiagram\nA ||--o{ A : x\n");
  auto none = drawn("erDiagram\nA\n");
  EXPECT_GT(tb.Width, none.Width + 2 * 49);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(tb.SVG, m, std::regex("orvy-er-identifying[^>]*><path d=\"M([-0-9.]+),[-0-9.]+H")));
  // Left to right: below the box, the path starts with a vertical run.
  auto lr = drawn("erDiagram\ndirection LR\nA ||--o{ A : x\n");
  EXPECT_TRUE(std::regex_search(lr.SVG, std::regex("orvy-er-identifying[^>]*><path d=\"M[-0-9.]+,[-0-9.]+V")));
  // Three loops on a small box are scaled so that their bands fit.
  auto three = drawn("erDiagram\ndirection LR\nA ||--o{ A : x\nA ||--o{ A : y\nA ||--o{ A : z\n");
  std::regex start("orvy-er-identifying[^>]*><path d=\"M([-0-9.]+),");
  std::vector<double> xs;
  for (auto it = std::sregex_iterator(three.SVG.begin(), three.SVG.end(), start); it != std::sregex_iterator(); ++it)
    xs.push_back(std::stod((*it)[1]));
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);
}

// Three loops at the right side of a box with one row: the bands are scaled to fit its height
// less 8, so their middles lie (h - 8) / 3 apart.
TEST(ErDraw, LoopsScaledToTheSide) {
  auto r = drawn("erDiagram\nA {\n int x\n}\nA ||--o{ A : x\nA ||--o{ A : y\nA ||--o{ A : z\n");
  std::regex start("orvy-er-identifying[^>]*><path d=\"M[-0-9.]+,([-0-9.]+)H");
  std::vector<double> ys;
  for (auto it = std::sregex_iterator(r.SVG.begin(), r.SVG.end(), start); it != std::sregex_iterator(); ++it)
    ys.push_back(std::stod((*it)[1]));
  ASSERT_EQ(ys.size(), 3u);
  double h = attrAfter(r.SVG, "data-id=\"entity-A-0\"", "height");
  ASSERT_LT(h - 8, 3 * 38);  // small enough to be scaled
  EXPECT_NEAR(ys[1] - ys[0], (h - 8) / 3, 0.02);
  EXPECT_NEAR(ys[2] - ys[1], (h - 8) / 3, 0.02);
}

TEST(ErDraw, LinksAndEscaping) {
  std::string src = "erDiagram\nA[\"page&amp;x\"]:::internal-link\nB[\"<script>\"]\nB ||--|| C : \"&<x>\"\n";
  auto on = drawn(src);
  EXPECT_NE(on.SVG.find("<a class=\"internal-link\""), std::string::npos);
  ASSERT_EQ(on.Links.size(), 1u);
  EXPECT_TRUE(on.Links[0].Internal);
  EXPECT_EQ(on.Links[0].Href, "page&x");
  EXPECT_EQ(on.SVG.find("<script>"), std::string::npos);
  EXPECT_EQ(svgtest::XmlProblems(on.SVG), "");
  types::RenderOptions o;
  o.Links = false;
  auto off = drawn(src, o);
  EXPECT_EQ(off.SVG.find("<a "), std::string::npos);
  EXPECT_TRUE(off.Links.empty());
}

// Every element carries an id of its own, but an edge's label carries its edge's id; a title
// line draws the title.
TEST(ErDraw, OneIdPerElement) {
  auto r = drawn("erDiagram\ntitle Shop\nCUSTOMER ||--o{ ORDER : places\nORDER ||--|{ ITEM : holds\nCUSTOMER ||--|| CUSTOMER : self\n");
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
  EXPECT_NE(r.SVG.find(">Shop<"), std::string::npos);
  EXPECT_EQ(r.SVG.find("data-id=\"title\""), std::string::npos);
  std::map<std::string, int> ids, edges;
  std::regex id("data-id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(r.SVG.begin(), r.SVG.end(), id); it != std::sregex_iterator(); ++it) ids[(*it)[1]]++;
  std::regex edge("class=\"orvy-edge [^\"]*\" data-id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(r.SVG.begin(), r.SVG.end(), edge); it != std::sregex_iterator(); ++it) edges[(*it)[1]]++;
  EXPECT_EQ(edges.size(), 3u);
  EXPECT_GE(ids.size(), 6u);
  for (const auto& [name, n] : ids) EXPECT_EQ(n, edges.contains(name) ? 2 : 1) << name;
}

TEST(ErDraw, PaintedCluster) {
  auto r = drawn("erDiagram\nsubgraph s\nA ||--|| B : x\nend\nstyle s fill:#222\n");
  std::string s = r.SVG;
  size_t c = s.find("<g class=\"orvy-cluster\"");
  ASSERT_NE(c, std::string::npos);
  std::string cluster = s.substr(c, s.find("</g>", c) - c);
  EXPECT_EQ(cluster.find("fill-opacity"), std::string::npos);
  // The edge inside the dark fill is re-inked or cased.
  bool inked = s.find("orvy-er-identifying\" data-id=\"id_entity-A-0_entity-B-1_0\" stroke=") != std::string::npos;
  bool cased = s.find("orvy-casings") != std::string::npos;
  EXPECT_TRUE(inked || cased);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fixture with keys, comments, generics, nested subgraphs with directions, loops, every
// cardinality and hostile names, drawn through the registry record.
TEST(ErDraw, Fixture) {
  std::string src = readFile(std::string(QUILAN_ER_TESTDATA) + "/shop.txt");
  ASSERT_FALSE(src.empty());
  ErDb db = parsed(src);
  auto r = renderEr(db, {}, {});
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
  std::map<std::string, int> ids;
  std::regex group("<g class=\"orvy-(node|cluster|edge)[ \"][^>]*data-id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(r.SVG.begin(), r.SVG.end(), group); it != std::sregex_iterator(); ++it)
    ids[(*it)[2]]++;
  for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << id;
  ErGraph g = buildErGraph(db);
  EXPECT_EQ(ids.size(), g.nodes.size() + g.edges.size());

  // The geometry has the same groups as the picture.
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  auto withGeo = renderEr(db, {}, o);
  ASSERT_TRUE(withGeo.Geometry);
  const auto& geo = *withGeo.Geometry;
  ASSERT_EQ(geo.Nodes.size(), g.nodes.size());
  EXPECT_EQ(geo.Edges.size(), g.edges.size());
  for (const auto& n : geo.Nodes) {
    EXPECT_EQ(ids.count(svg::EscText(n.ID)), 1u) << n.ID;
    EXPECT_EQ(n.Shape, n.Group ? "subgraph" : "entity");
  }
  EXPECT_EQ(geo.Width, r.Width);
  const types::GeoNode* customer = nullptr;
  for (const auto& n : geo.Nodes) {
    if (n.ID == "entity-CUSTOMER-0") customer = &n;
  }
  ASSERT_TRUE(customer);
  ASSERT_EQ(customer->Table.size(), 4u);
  EXPECT_EQ(customer->Table[0][2], "PK");
  EXPECT_EQ(customer->Table[2][0], "List<int>");
  EXPECT_EQ(customer->Table[3][2], "FK, UK");
  for (const char* m : {"M", "orvy-marker", "stroke-dasharray=\"4 3\"", "&lt;int&gt;", "orvy-er-keys"})
    EXPECT_NE(r.SVG.find(m), std::string::npos) << m;
  // rsvg-convert draws it once the theme variables are replaced by their fallbacks or a colour.
  std::string flat = std::regex_replace(r.SVG, std::regex("var\\(--[a-zA-Z0-9_-]+,([^()]*)\\)"), "$1");
  flat = std::regex_replace(flat, std::regex("var\\(--_?(fm)\\)"), "monospace");
  flat = std::regex_replace(flat, std::regex("var\\(--_?(w|hw|tw)\\)"), "bold");
  flat = std::regex_replace(flat, std::regex("var\\(--_?r\\)"), "4px");
  flat = std::regex_replace(flat, std::regex("var\\(--[a-zA-Z0-9_-]+\\)"), "#888");
  auto pic = svgtest::Render(flat);
  ASSERT_TRUE(pic.has_value()) << pic.error().Message();
  EXPECT_EQ(pic->w, static_cast<int>(r.Width));
}

}  // namespace
}  // namespace quilan::diagrams::er
