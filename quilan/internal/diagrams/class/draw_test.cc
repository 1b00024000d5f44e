#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "quilan/internal/diagrams/class/index.h"
#include "quilan/internal/diagrams/class/parser.h"
#include "quilan/internal/diagrams/class/render.h"
#include "quilan/internal/engine/engine.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::classdia {
namespace {

// Ten pixels a byte at any size, so sizes in the tests are easy to work out.
class FixedMeasurer : public text::TextMeasurer {
 public:
  double Width(std::string_view t, double, int) const override { return 10.0 * static_cast<double>(t.size()); }
};

ClassDb parsed(std::string_view src) {
  ClassDb db;
  auto r = types::Guard([&] { parseClassDiagram(src, db); });
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return db;
}

types::RenderOptions fixed() {
  types::RenderOptions o;
  o.Measurer = std::make_shared<FixedMeasurer>();
  o.Geometry = types::Geometry{};
  return o;
}

types::Rendered drawn(std::string_view src, types::RenderOptions o = fixed(), const types::ConfigMap& config = {}) {
  return renderClass(parsed(src), config, o);
}

types::ConfigMap classOption(const std::string& key, js::Value v) {
  types::ConfigMap inner{{key, std::move(v)}};
  return {{"class", js::Value{inner}}};
}

const types::GeoNode& node(const types::Rendered& r, const std::string& id) {
  for (const auto& n : r.Geometry->Nodes) {
    if (n.ID == id) return n;
  }
  ADD_FAILURE() << id;
  static types::GeoNode none;
  return none;
}

TEST(ClassDraw, EmptyDiagram) {
  auto r = drawn("classDiagram\ndirection TB");
  EXPECT_EQ(r.Width, 16);
  EXPECT_EQ(r.Height, 16);
  EXPECT_NE(r.SVG.find("<g class=\"orvy-nodes\"></g>"), std::string::npos);
  types::RenderOptions o = fixed();
  o.Padding = -1;  // not taken
  o.FontSize = std::nan("");
  EXPECT_EQ(drawn("classDiagram\ndirection TB", o).Width, 16);
}

// A host measurer that answers NaN, infinities or negative widths: read as 0, so the drawing
// keeps finite sizes.
class BadMeasurer : public text::TextMeasurer {
 public:
  double Width(std::string_view t, double, int) const override {
    switch (t.size() % 3) {
      case 0:
        return std::nan("");
      case 1:
        return INFINITY;
      default:
        return -5;
    }
  }
};

TEST(ClassDraw, HostValues) {
  types::RenderOptions o;
  o.Measurer = std::make_shared<BadMeasurer>();
  o.FontSize = INFINITY;
  o.Padding = 0;
  auto r = drawn("classDiagram\nclass Animal {\n  +int age\n  +run() bool\n}\nAnimal \"1\" --> \"*\" Duck : uses\n", o);
  EXPECT_TRUE(std::isfinite(r.Width) && std::isfinite(r.Height));
  EXPECT_EQ(r.SVG.find("nan"), std::string::npos);
  EXPECT_EQ(r.SVG.find("inf"), std::string::npos);
  EXPECT_NE(r.SVG.find("font:16px"), std::string::npos);
  // Padding 0 is a value: an empty drawing has no margin; a negative one takes the default 8.
  types::RenderOptions zero = fixed();
  zero.Padding = 0;
  EXPECT_EQ(drawn("classDiagram\ndirection TB", zero).Width, 0);
  zero.Padding = -3;
  EXPECT_EQ(drawn("classDiagram\ndirection TB", zero).Width, 16);
}

TEST(ClassDraw, NumberOptions) {
  struct Case {
    js::Value v;
    double want;
  } cases[] = {
      {js::Value{0.0}, 40},         {js::Value{-3.0}, 40},        {js::Value{std::string("70")}, 40},
      {js::Value{int64_t{70}}, 40}, {js::Value{5000.0}, 2000},    {js::Value{70.5}, 70.5},
      {js::Value{std::nan("")}, 40},
  };
  for (const auto& c : cases) EXPECT_EQ(numberOption(classOption("nodeSpacing", c.v), "nodeSpacing", 40), c.want);
  // Not a map under "class": every default.
  EXPECT_EQ(numberOption({{"class", js::Value{1.0}}}, "nodeSpacing", 40), 40);
  // The spacing reaches the layout: two unrelated boxes side by side.
  auto apart = [](double sep) {
    auto r = drawn("classDiagram\nclass A\nclass B\n", fixed(), classOption("nodeSpacing", js::Value{sep}));
    const auto& a = node(r, "A");
    const auto& b = node(r, "B");
    return b.X - b.W / 2 - (a.X + a.W / 2);
  };
  EXPECT_NEAR(apart(100), 100, 0.01);
  EXPECT_NEAR(apart(-3), 40, 0.01);
}

// The gap between a box and the one ranked below it.
double rankGap(const types::Rendered& r, const std::string& up, const std::string& down) {
  const auto& a = node(r, up);
  const auto& b = node(r, down);
  return (b.Y - b.H / 2) - (a.Y + a.H / 2);
}

TEST(ClassDraw, RankSpacing) {
  EXPECT_NEAR(rankGap(drawn("classDiagram\nA --> B\n"), "A", "B"), 56, 0.01);
  EXPECT_NEAR(rankGap(drawn("classDiagram\nA \"1\" --> B\n"), "A", "B"), 72, 0.01);
  EXPECT_NEAR(rankGap(drawn("classDiagram\nA \"1\" --> B\n", fixed(), classOption("rankSpacing", js::Value{30.0})),
                      "A", "B"),
              30, 0.01);
  // A relation to a class the graph does not know is not drawn and does not count.
  ClassDb db = parsed("classDiagram\nA --> B\n");
  ClassRelation ghost;
  ghost.ID1 = "A";
  ghost.ID2 = "Ghost";
  ghost.RelationTitle1 = "1";
  db.Relations.push_back(ghost);
  auto r = renderClass(db, {}, fixed());
  EXPECT_EQ(r.SVG.find("Ghost"), std::string::npos);
  EXPECT_NEAR(rankGap(r, "A", "B"), 56, 0.01);
  EXPECT_EQ(r.Geometry->Edges.size(), 1u);
}

TEST(ClassDraw, TallCardinality) {
  types::RenderOptions o = fixed();
  o.Math = [](std::string_view, double) { return text::MathMarkup{"<g/>", false, 30, 60}; };
  double plain = rankGap(drawn("classDiagram\nA \"1\" --> \"2\" B\n", o), "A", "B");
  double tall = rankGap(drawn("classDiagram\nA \"$$x$$\" --> \"2\" B\n", o), "A", "B");
  // The start end is h high where a plain one is tinyHeight (18) high.
  auto hosted = text::NewHostedMeasurer(o.Measurer, nullptr, o.Math);
  double h = text::LayoutLabel("$$x$$", false, *hosted, 13, 4000, 0).Height;
  ASSERT_GT(h, 2 * 18);
  EXPECT_NEAR(tall - plain, h - 18, 0.01);
  double one = rankGap(drawn("classDiagram\nA \"$$x$$\" --> B\n", o), "A", "B");
  EXPECT_NEAR(one - plain, h - 2 * 18, 0.01);
}

TEST(ClassDraw, Boxes) {
  // Title 16 + max(label height, 24); empty compartments 10 each.
  auto off = drawn("classDiagram\nclass A\n");
  const auto& a = node(off, "A");
  EXPECT_EQ(a.W, 64);
  ASSERT_EQ(a.Sections.size(), 2u);
  auto on = drawn("classDiagram\nclass A\n", fixed(), classOption("hideEmptyMembersBox", js::Value{true}));
  EXPECT_EQ(node(on, "A").H, a.H - 20);
  EXPECT_TRUE(node(on, "A").Sections.empty());
  EXPECT_EQ(on.SVG.find("orvy-divider"), std::string::npos);
  EXPECT_NE(off.SVG.find("orvy-divider"), std::string::npos);
  // Methods only: both compartments stay, the empty one 10 high.
  auto methods = drawn("classDiagram\nclass A {\n  f()\n}\n", fixed(), classOption("hideEmptyMembersBox", js::Value{true}));
  EXPECT_EQ(node(methods, "A").H, a.H - 20 + 10 + 21 + 12);
  // An annotation widens the box to its text and heightens the title by tinyHeight.
  auto ann = drawn("classDiagram\nclass A\n<<interface>> A\n");
  EXPECT_EQ(node(ann, "A").W, 10 * std::string("\u00ABinterface\u00BB").size() + 24);
  EXPECT_EQ(node(ann, "A").H, a.H + 18);
  EXPECT_EQ(node(ann, "A").Label, (types::Lines{"\u00ABinterface\u00BB", "A"}));
  // A generic type is part of the title.
  auto gen = drawn("classDiagram\nclass Shape~T~\n");
  EXPECT_NE(gen.SVG.find(">Shape&lt;T&gt;<"), std::string::npos);
  // An empty namespace is a plain box of at least 80 by title height + 40.
  auto ns = drawn("classDiagram\nnamespace N {\nclass A\n}\n");
  EXPECT_EQ(node(ns, "N").Shape, "namespace");
  ClassDb db = parsed("classDiagram\nclass A\n");
  db.addNamespace("E", "");
  auto empty = renderClass(db, {}, fixed());
  EXPECT_EQ(node(empty, "E").Shape, "rect");
  EXPECT_EQ(node(empty, "E").W, 80);
  EXPECT_EQ(node(empty, "E").H, 24 + 40);
}

TEST(ClassDraw, TurnToFit) {
  std::string chain = "classDiagram\ndirection LR\n";
  for (int i = 0; i < 8; i++) chain += "C" + std::to_string(i) + " --> C" + std::to_string(i + 1) + "\n";
  auto natural = drawn(chain);
  ASSERT_GT(natural.Width, 700);
  types::RenderOptions o = fixed();
  o.MaxWidth = 500;
  auto turned = drawn(chain, o);
  EXPECT_LT(turned.Width, natural.Width);
  EXPECT_GT(node(turned, "C1").Y, node(turned, "C0").Y);
  o.MaxWidth = 700;
  auto kept = drawn(chain, o);
  EXPECT_EQ(kept.Width, natural.Width);
  EXPECT_EQ(node(kept, "C1").Y, node(kept, "C0").Y);
}

// Too wide for MaxWidth: unconnected parts go into rows, and cardinalities move with them.
TEST(ClassDraw, WrappedParts) {
  std::string src = "classDiagram\n";
  for (int i = 0; i < 6; i++) src += "A" + std::to_string(i) + " \"1\" --> B" + std::to_string(i) + "\n";
  auto wide = drawn(src);
  types::RenderOptions o = fixed();
  o.MaxWidth = 300;
  auto rows = drawn(src, o);
  EXPECT_LT(rows.Width, wide.Width);
  EXPECT_LE(rows.Width, 300 + 64);
  EXPECT_GT(rows.Height, wide.Height);
  // The "1" beside A5 keeps its place relative to A5's box.
  auto offset = [](const types::Rendered& r) {
    std::regex translate("data-id=\"A5\" transform=\"translate\\(([-0-9.]+),([-0-9.]+)\\)");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.SVG, m, translate));
    double ax = std::stod(m[1]), ay = std::stod(m[2]);
    std::regex card("class=\"orvy-cardinality\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"");
    std::vector<std::pair<double, double>> cards;
    for (auto it = std::sregex_iterator(r.SVG.begin(), r.SVG.end(), card); it != std::sregex_iterator(); ++it)
      cards.emplace_back(std::stod((*it)[1]) - ax, std::stod((*it)[2]) - ay);
    EXPECT_EQ(cards.size(), 6u);
    return cards.empty() ? std::pair<double, double>{} : cards.back();
  };
  auto before = offset(wide), after = offset(rows);
  EXPECT_NEAR(before.first, after.first, 0.01);
  EXPECT_NEAR(before.second, after.second, 0.01);
}

TEST(ClassDraw, EndsSpread) {
  // Two relations leave A's bottom 24 apart around its centre.
  auto r = drawn("classDiagram\nA -- B\nA -- B\n");
  const auto& geo = *r.Geometry;
  ASSERT_EQ(geo.Edges.size(), 2u);
  double x0 = geo.Edges[0].Route[0], x1 = geo.Edges[1].Route[0];
  EXPECT_NEAR(std::abs(x1 - x0), 24, 0.01);
  EXPECT_NEAR((x0 + x1) / 2, node(r, "A").X, 0.01);
  // Left to right: 20 apart along the right side.
  auto lr = drawn("classDiagram\ndirection LR\nA -- B\nA -- B\n");
  double y0 = lr.Geometry->Edges[0].Route[1], y1 = lr.Geometry->Edges[1].Route[1];
  EXPECT_NEAR(std::abs(y1 - y0), 20, 0.01);
}

TEST(ClassDraw, Widening) {
  struct Case {
    std::string rel;
    int count;
    double want;
  } cases[] = {
      {"\"ab\" --", 3, 24 + (24 + 20) * 2},
      {"--", 10, 24 + 14 * 9},
      {"\"abcdefghijklmnopqrstuvwxyzabcdefghijklmn\" --", 3, 480},
  };
  for (const auto& c : cases) {
    std::string src = "classDiagram\n";
    for (int i = 0; i < c.count; i++) src += "A " + c.rel + " B" + std::to_string(i) + "\n";
    auto r = drawn(src);
    EXPECT_EQ(node(r, "A").W, c.want) << c.rel;
  }
  // Left to right: no widening.
  auto lr = drawn("classDiagram\ndirection LR\nA -- B\nA -- C\nA -- D\n");
  EXPECT_EQ(node(lr, "A").W, 64);
}

TEST(ClassDraw, SelfLoops) {
  // A box 100 high: the second loop spreads 14 about the centre and reaches 34.
  std::string members = "class A {\n";
  for (int i = 0; i < 3; i++) members += "  x" + std::to_string(i) + "\n";
  members += "}\n";
  auto r = drawn("classDiagram\n" + members + "A -- A\nA -- A : lbl\n");
  double h = node(r, "A").H;
  ASSERT_EQ(h, 40 + 3 * 21 + 12 + 10);
  std::regex loop("data-id=\"id_A_A_2\"><path d=\"M([-0-9.]+),([-0-9.]+)C([-0-9.]+),");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.SVG, m, loop));
  double x = std::stod(m[1]), y = std::stod(m[2]), reach = std::stod(m[3]);
  EXPECT_NEAR(reach - x, 34, 0.01);
  ASSERT_TRUE(std::regex_search(r.SVG, m, std::regex("data-id=\"A\" transform=\"translate\\([-0-9.]+,([-0-9.]+)\\)")));
  double cy = std::stod(m[1]);
  EXPECT_NEAR(cy - y, 14, 0.01);
  // The label stands right of the loop: 26 + 8 + 4 + half its width from the border.
  const auto& e = r.Geometry->Edges[1];
  const auto& a = node(r, "A");
  EXPECT_NEAR(e.LabelX, a.X + a.W / 2 + 38 + (30 + 12) / 2.0, 0.01);
}

TEST(ClassDraw, Stubs) {
  // A cardinality at an end puts one point more into the route, unless the segment is short.
  auto plain = drawn("classDiagram\nA --> B\n");
  auto card = drawn("classDiagram\nA \"1\" --> B\n");
  EXPECT_EQ(card.Geometry->Edges[0].Route.size(), plain.Geometry->Edges[0].Route.size() + 3);
  EXPECT_EQ(card.Geometry->Edges[0].StartText, "1");
  auto near = drawn("classDiagram\nA \"1\" --> B\n", fixed(), classOption("rankSpacing", js::Value{8.0}));
  auto nearPlain = drawn("classDiagram\nA --> B\n", fixed(), classOption("rankSpacing", js::Value{8.0}));
  EXPECT_EQ(near.Geometry->Edges[0].Route.size(), nearPlain.Geometry->Edges[0].Route.size());
}

TEST(ClassDraw, Styles) {
  auto plain = drawn("classDiagram\nclass A\n");
  EXPECT_NE(plain.SVG.find("<g class=\"orvy-node orvy-class\" data-id=\"A\""), std::string::npos);
  // The own fill replaces the class fill in its place, before the class stroke.
  auto own = drawn("classDiagram\nclass A:::c\nclassDef c fill:#f00,stroke:#00f\nstyle A fill:#0f0\n");
  EXPECT_NE(own.SVG.find("style=\"rx:var(--_r);fill:#0f0;stroke:#00f;\""), std::string::npos) << own.SVG;
  EXPECT_EQ(own.SVG.find("#f00"), std::string::npos);
  EXPECT_NE(own.SVG.find("orvy-class c\""), std::string::npos);
  // A "default" class definition reaches every class.
  auto all = drawn("classDiagram\nclass A\nclass B\nclassDef default fill:#123456\n");
  size_t count = 0;
  for (size_t p = 0; (p = all.SVG.find("fill:#123456", p)) != std::string::npos; p++) count++;
  EXPECT_EQ(count, 2u);
  // A static member: colour and underline in one style attribute.
  auto stat = drawn("classDiagram\nclass A:::c\nclassDef c color:#f00\nA : +count$\nA : +area()*\n");
  EXPECT_NE(stat.SVG.find("<text class=\"orvy-member orvy-attribute orvy-static\" style=\"fill:#f00;"
                          "text-decoration:underline\""),
            std::string::npos)
      << stat.SVG;
  EXPECT_NE(stat.SVG.find("<text class=\"orvy-member orvy-method orvy-abstract\" font-style=\"italic\" "
                          "style=\"fill:#f00;\""),
            std::string::npos);
  // Hostile style texts stay inside their attribute.
  auto hostile = drawn("classDiagram\nclass A:::c\nstyle A stroke:x\"><script>\nclassDef c fill:red\"onload=\"x\n"
                       "A : </style>\n");
  EXPECT_EQ(hostile.SVG.find("<script"), std::string::npos);
  EXPECT_EQ(hostile.SVG.find("\"onload"), std::string::npos);
  EXPECT_EQ(hostile.SVG.find("</style>"), std::string::npos);
  EXPECT_EQ(svgtest::XmlProblems(hostile.SVG), "");
}

TEST(ClassDraw, Relations) {
  auto r = drawn("classDiagram\nclass A\nnote for A \"n\"\nA ..> B\nA -- C\n");
  EXPECT_NE(r.SVG.find("<g class=\"orvy-edge orvy-note-edge\" data-id=\"edgeNote0\"><path d=\"M"), std::string::npos);
  EXPECT_NE(r.SVG.find("stroke-dasharray=\"2 4\""), std::string::npos);
  EXPECT_NE(r.SVG.find("stroke-dasharray=\"6 4\""), std::string::npos);
  std::regex bare("data-id=\"id_A_C_2\"><path d=\"[^\"]*\"/></g>");
  EXPECT_TRUE(std::regex_search(r.SVG, bare));  // no markers
  EXPECT_EQ(r.Geometry->Edges[1].Stroke, "dotted");
  EXPECT_EQ(r.Geometry->Edges[2].Stroke, "");
}

TEST(ClassDraw, Links) {
  ClassDb db = parsed("classDiagram\nclass A\nclass B\nclass C\nclick A href \"https://a.example/x\" \"tip\" _top\n"
                      "link B \"javascript:alert(1)\"\nclick C call cb()\n");
  (*db.Classes.Get("B"))->LinkTarget = "x\" onload=\"y";
  (*db.Classes.Get("B"))->Link = "https://b.example/";
  auto r = renderClass(db, {}, fixed());
  EXPECT_NE(r.SVG.find("target=\"_top\""), std::string::npos);
  EXPECT_EQ(r.SVG.find("onload"), std::string::npos);
  EXPECT_EQ(r.SVG.find("onclick"), std::string::npos);
  EXPECT_NE(r.SVG.find("rel=\"noopener\""), std::string::npos);
  EXPECT_NE(r.SVG.find("<title>tip</title>"), std::string::npos);
  EXPECT_NE(r.SVG.find("orvy-class clickable\" data-id=\"C\""), std::string::npos);
  ASSERT_EQ(r.Links.size(), 2u);
  EXPECT_EQ(r.Links[0].Href, "https://a.example/x");
  EXPECT_EQ(svgtest::XmlProblems(r.SVG), "");
  // A link the parser cleaned to about:blank draws no anchor.
  ClassDb bad = parsed("classDiagram\nclass A\nlink A \"javascript:alert(1)\"\n");
  EXPECT_EQ((*bad.Classes.Get("A"))->Link, "about:blank");
  EXPECT_EQ(renderClass(bad, {}, fixed()).SVG.find("javascript"), std::string::npos);
}

TEST(ClassDraw, CrossedNamespaceTitle) {
  // Relations from above into every part of a namespace's top border: the title cannot dodge
  // them and is drawn over the relations.
  std::string src = "classDiagram\nnamespace Title_of_some_length {\n";
  for (int i = 0; i < 6; i++) src += "class In" + std::to_string(i) + "\n";
  src += "}\n";
  for (int i = 0; i < 6; i++) src += "Out" + std::to_string(i) + " --> In" + std::to_string(i) + "\n";
  ClassDb db = parsed(src);
  auto r = draw(db, {}, fixed(), false, true);
  size_t edges = r.SVG.find("orvy-edges"), titles = r.SVG.find("orvy-cluster-titles");
  ASSERT_NE(titles, std::string::npos);
  EXPECT_LT(edges, titles);
  EXPECT_EQ(r.SVG.find("<text class=\"orvy-cluster-label\"", r.SVG.find("orvy-clusters")),
            r.SVG.find("<text class=\"orvy-cluster-label\"", titles));
}

}  // namespace
}  // namespace quilan::diagrams::classdia

namespace quilan::diagrams::classdia {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fixture through the registry record, as the command draws it: well-formed, nothing
// hostile left, each group once and as many as the geometry has, and drawn by rsvg-convert.
types::Rendered checkedFixture(const std::string& name) {
  std::string src = readFile(std::string(QUILAN_CLASS_TESTDATA) + "/" + name);
  EXPECT_FALSE(src.empty()) << name;
  types::Diagram record;
  Install(record);
  engine::Table table{{"class", &record}};
  types::RenderOptions o;
  o.Geometry = types::Geometry{};
  auto r = engine::Render(table, src, o);
  EXPECT_TRUE(r) << r.error().Message();
  if (!r) return {};
  EXPECT_EQ(svgtest::XmlProblems(r->SVG), "") << name;
  for (const char* bad : {"<script", "\"onload", " onload=", "javascript", "vbscript", "onclick"}) {
    EXPECT_EQ(r->SVG.find(bad), std::string::npos) << name << " " << bad;
  }
  std::map<std::string, int> ids;
  std::regex group("<g class=\"orvy-(node|cluster|edge)[ \"][^>]*data-id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(r->SVG.begin(), r->SVG.end(), group); it != std::sregex_iterator(); ++it)
    ids[(*it)[2]]++;
  for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << name << " " << id;
  const auto& geo = *r->Geometry;
  EXPECT_EQ(ids.size(), geo.Nodes.size() + geo.Edges.size()) << name;
  for (const auto& n : geo.Nodes) EXPECT_EQ(ids.count(svg::EscText(n.ID)), 1u) << name << " " << n.ID;
  auto pic = svgtest::Render(svgtest::ResolveVars(r->SVG));
  EXPECT_TRUE(pic.has_value()) << pic.error().Message();
  if (pic) {
    EXPECT_EQ(pic->w, static_cast<int>(r->Width)) << name;
    EXPECT_EQ(pic->h, static_cast<int>(r->Height)) << name;
  }
  return *r;
}

// The team's fixtures: namespaces, generics, every relation, notes, cardinalities, links and
// hostile rows top to bottom; self-loops, lollipops and a namespace left to right.
TEST(ClassDraw, Fixtures) {
  types::Rendered zoo = checkedFixture("zoo.txt");
  ASSERT_TRUE(zoo.Geometry);
  EXPECT_EQ(zoo.Geometry->Title, types::Lines{"Zoo & <friends>"});
  int namespaces = 0;
  for (const auto& n : zoo.Geometry->Nodes) namespaces += n.Shape == "namespace";
  EXPECT_EQ(namespaces, 5);  // Animals, Staff, Staff.Keepers, Places, Places.Inner
  for (const char* m : {"orvy-namespace", "orvy-note-edge", "orvy-cardinality", "orvy-static", "orvy-abstract",
                        "orvy-interface", "&lt;T&gt;", "target=\"_blank\"", "aria-roledescription=\"class\""}) {
    EXPECT_NE(zoo.SVG.find(m), std::string::npos) << m;
  }
  ASSERT_EQ(zoo.Links.size(), 1u);
  EXPECT_EQ(zoo.Links[0].Href, "https://example.com/animals");

  types::Rendered orders = checkedFixture("orders.txt");
  ASSERT_TRUE(orders.Geometry);
  for (const char* m : {"data-id=\"id_Order_Order_3\"", "data-id=\"interface0\"", "target=\"_self\"",
                        "List&lt;Line&gt; lines", "font-size=\"20\""}) {
    EXPECT_NE(orders.SVG.find(m), std::string::npos) << m;
  }
  ASSERT_EQ(orders.Links.size(), 1u);
  EXPECT_EQ(orders.Links[0].Href, "/items/line");
}

}  // namespace
}  // namespace quilan::diagrams::classdia
