#include "vexa/internal/svg/compile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <deque>
#include <string>

#include "base/testutil/testutil.h"
#include "vexa/internal/svg/svg.h"

namespace vexa::svg {
namespace {

struct placed {
  const shape* s;
  matrix m;  // to document coordinates
  const node* n;
};

void collect(const node* n, const matrix& ctm, std::vector<placed>& out) {
  matrix m = mul(ctm, n->m);
  if (n->sh) out.push_back({n->sh, m, n});
  for (const node* k : n->kids) collect(k, m, out);
}

std::vector<placed> shapesOf(const Doc& d) {
  std::vector<placed> out;
  if (d.Root()) collect(d.Root(), identity, out);
  return out;
}

// Documents stay alive for the whole test run, so collected shapes may outlive the call.
const Doc& parse(const std::string& s) {
  static std::deque<Doc> keep;
  auto d = Parse(s);
  EXPECT_TRUE(d) << d.error().Message();
  return keep.emplace_back(d ? *d : Doc{});
}

TEST(Compile, DocumentSize) {
  struct Case {
    const char* attrs;
    double w, h;
  } cases[] = {
      {"", 300, 150},
      {"width='200' viewBox='0 0 100 50'", 200, 100},
      {"height='100' viewBox='0 0 100 50'", 200, 100},
      {"width='50%' viewBox='0 0 40 30'", 40, 30},
      {"width='-5' height='10'", 0, 10},
      {"width='1in' height='2cm'", 96, 96 * 2 / 2.54},
      {"width='20'", 20, 150},
  };
  for (const Case& c : cases) {
    const Doc& d = parse(std::string("<svg ") + c.attrs + "/>");
    EXPECT_NEAR(d.Size().first, c.w, 1e-9) << c.attrs;
    EXPECT_NEAR(d.Size().second, c.h, 1e-9) << c.attrs;
  }
  const Doc& hidden = parse("<svg width='10' height='10' display='none'><rect width='5' height='5'/></svg>");
  EXPECT_EQ(hidden.Root(), nullptr);
  EXPECT_EQ(hidden.Size().first, 10);
}

TEST(Compile, UseAndDefs) {
  const Doc& d = parse(
      "<svg><defs><rect id='r' width='5' height='5'/></defs>"
      "<use href='#r' x='10' y='20' transform='scale(2)'/></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 1u);
  point p = apply(s[0].m, {0, 0});
  EXPECT_EQ(p, (point{20, 40}));  // translated by x, y, then the use's transform
}

TEST(Compile, UseCycles) {
  struct Case {
    const char* body;
    size_t shapes;
  } cases[] = {
      {"<use id='u' href='#u'/><rect width='1' height='1'/>", 1},
      {"<g id='g'><rect width='1' height='1'/><use href='#g'/></g>", 1},
      {"<use id='a' href='#b'/><use id='b' href='#a'/><rect width='1' height='1'/>", 1},
      {"<g id='g'><rect width='1' height='1'/></g><use href='#g'/><use href='#g'/>", 3},
      {"<use href='#missing'/>", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shapesOf(parse(std::string("<svg>") + c.body + "</svg>")).size(), c.shapes) << c.body;
}

TEST(Compile, Symbols) {
  // Without width and height the symbol takes the current viewport; its view box fits the
  // content and a clip keeps it inside the use's rectangle.
  const Doc& d = parse(
      "<svg width='100' height='50'><symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10'/></symbol>"
      "<use href='#s'/></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(apply(s[0].m, {10, 10}), (point{75, 50}));
  const node* outer = d.Root()->kids[0]->kids[0];
  ASSERT_NE(outer->clip, nullptr);
  EXPECT_TRUE(outer->flat);
  EXPECT_EQ(shapesOf(parse("<svg><symbol id='s'><rect width='1' height='1'/></symbol><use href='#s' width='0'/></svg>")).size(), 0u);
  EXPECT_EQ(shapesOf(parse("<svg><symbol id='s'><rect width='1' height='1'/></symbol></svg>")).size(), 0u);
}

TEST(Compile, NestedViewportPercentages) {
  const Doc& d = parse(
      "<svg width='200' height='100'><svg viewBox='0 0 10 10'><rect width='50%' height='10'/></svg>"
      "<rect width='50%' height='1'/></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].s->p.bounds().first.w, 5);    // of the inner view box
  EXPECT_EQ(s[1].s->p.bounds().first.w, 100);  // of the outer viewport again
}

TEST(Compile, Switch) {
  struct Case {
    const char* body;
    double width;  // of the drawn rect, 0 for none
  } cases[] = {
      {"<rect requiredExtensions='x' width='1' height='1'/><rect width='2' height='1'/>", 2},
      {"<rect requiredExtensions='' width='1' height='1'/><rect width='2' height='1'/>", 1},
      {"<title>t</title><rect width='3' height='1'/>", 3},
      {"<text>t</text><rect width='3' height='1'/>", 0},
  };
  for (const Case& c : cases) {
    auto s = shapesOf(parse(std::string("<svg><switch>") + c.body + "</switch></svg>"));
    if (c.width == 0) {
      EXPECT_TRUE(s.empty()) << c.body;
    } else {
      ASSERT_EQ(s.size(), 1u) << c.body;
      EXPECT_EQ(s[0].s->p.bounds().first.w, c.width) << c.body;
    }
  }
}

TEST(Compile, BasicShapes) {
  auto one = [](const std::string& el) {
    auto s = shapesOf(parse("<svg width='300' height='400'>" + el + "</svg>"));
    return s.empty() ? std::pair<box, size_t>{box{}, 0} : std::pair{s[0].s->p.bounds().first, s[0].s->p.ops.size()};
  };
  // rx alone rounds both directions; larger than half the width it is limited.
  path want;
  want.rect(0, 0, 20, 10, 5, 5);
  auto s = shapesOf(parse("<svg><rect width='20' height='10' rx='5'/></svg>"));
  EXPECT_EQ(s[0].s->p.pts, want.pts);
  path lim;
  lim.rect(0, 0, 20, 10, 10, 5);
  s = shapesOf(parse("<svg><rect width='20' height='10' rx='30' ry='5'/></svg>"));
  EXPECT_EQ(s[0].s->p.pts, lim.pts);
  EXPECT_EQ(one("<ellipse rx='-5' ry='10'/>").first, (box{-10, -10, 20, 20}));
  double r = 0.1 * std::sqrt((300.0 * 300 + 400 * 400) / 2);
  EXPECT_NEAR(one("<circle r='10%'/>").first.w, 2 * r, 1e-9);
  EXPECT_EQ(one("<polyline points='0 0 10 10 20'/>").second, 2u);
  EXPECT_EQ(one("<polygon points='5 5'/>").second, 2u);  // a move and a close
  EXPECT_EQ(one("<rect width='0' height='5'/>").second, 0u);
  EXPECT_EQ(one("<line x1='1' y1='2' x2='3' y2='4'/>").first, (box{1, 2, 2, 2}));
}

TEST(Compile, Visibility) {
  auto s = shapesOf(parse(
      "<svg><g visibility='hidden'><rect width='1' height='1'/><rect visibility='visible' width='2' height='1'/></g></svg>"));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].s->p.bounds().first.w, 2);
}

TEST(Compile, Budget) {
  std::string doc = "<svg>";
  for (int i = 0; i < kCompileBudget + 1; ++i) doc += "<rect width='1' height='1'/>";
  doc += "</svg>";
  EXPECT_EQ(shapesOf(parse(doc)).size(), static_cast<size_t>(kCompileBudget));
  // Elements that pass the name test count even when they draw nothing.
  std::string hidden = "<svg>";
  for (int i = 0; i < kCompileBudget; ++i) hidden += "<g display='none'/>";
  hidden += "<rect width='1' height='1'/></svg>";
  EXPECT_EQ(shapesOf(parse(hidden)).size(), 0u);
}

TEST(Compile, UseFanOutIsBounded) {
  // Ten levels of ten uses each would be 10^10 elements; the budget cuts it short.
  std::string doc = "<svg><defs><rect id='l0' width='1' height='1'/>";
  for (int i = 1; i <= 10; ++i) {
    doc += "<g id='l" + std::to_string(i) + "'>";
    for (int k = 0; k < 10; ++k) doc += "<use href='#l" + std::to_string(i - 1) + "'/>";
    doc += "</g>";
  }
  doc += "</defs><use href='#l10'/></svg>";
  auto s = shapesOf(parse(doc));
  EXPECT_GT(s.size(), 0u);
  EXPECT_LT(s.size(), static_cast<size_t>(kCompileBudget));
}

TEST(Compile, DeepUseChainIsCapped) {
  // An acyclic chain use -> g -> use over many elements: nesting is capped, nothing overflows.
  const int n = 100000;
  std::string doc = "<svg><defs><rect id='g0' width='1' height='1'/>";
  for (int i = 1; i < n; ++i) doc += "<g id='g" + std::to_string(i) + "'><use href='#g" + std::to_string(i - 1) + "'/></g>";
  doc += "</defs><use href='#g" + std::to_string(n - 1) + "'/></svg>";
  auto d = Parse(doc);
  ASSERT_TRUE(d);
  EXPECT_TRUE(shapesOf(*d).empty());  // the rect lies beyond the cap
}

const gradient* gradOf(const std::string& doc) {
  auto s = shapesOf(parse(doc));
  if (s.empty() || s[0].s->fill.kind != drawGradient) return nullptr;
  return s[0].s->fill.grad;
}

// What a group sets reaches every element below it; a long dash list or reference held by
// the group must not be copied into each of them. Run alone, so that the peak memory it reads
// is its own.
TEST(CompileChild, DISABLED_GroupValuesAreNotCopiedPerElement) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><g stroke='red' stroke-dasharray='";
  for (int i = 0; i < 20000; ++i) s += "1 ";
  s += "' fill='url(#" + std::string(100000, 'x') + ") red'>";
  for (int i = 0; i < 2000; ++i) s += "<rect width='1' height='1'/>";
  s += "</g></svg>";
  auto peakKB = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  };
  const long before = peakKB();
  auto d = Parse(s);
  ASSERT_TRUE(d) << d.error().Message();
  EXPECT_EQ(shapesOf(*d).size(), 2000u);
  // The file is 340 KB; one copy of the dash list per shape would take 320 MB.
  EXPECT_LT(peakKB() - before, 64 * 1024) << "KB grown while parsing";
}
TEST(Compile, GroupValuesAreNotCopiedPerElement) {
  EXPECT_EQ(base::testutil::RunSelf("CompileChild.DISABLED_GroupValuesAreNotCopiedPerElement", {}), 0);
}

TEST(Gradients, ChainsStopsAndFocus) {
  const gradient* g = gradOf(
      "<svg><linearGradient id='a' href='#b' x1='0.5'/><linearGradient id='b' x2='0.25'><stop offset='0'/>"
      "<stop offset='1' stop-color='red'/></linearGradient><rect width='1' height='1' fill='url(#a)'/></svg>");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->x1, 0.5);
  EXPECT_EQ(g->x2, 0.25);
  EXPECT_EQ(g->stops.size(), 2u);

  // Without x2 anywhere it ends at the box's right edge.
  g = gradOf("<svg><linearGradient id='a' x1='0.5'><stop/></linearGradient><rect width='1' height='1' fill='url(#a)'/></svg>");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->x2, 1);

  // Cycles stop the chain; a chain of 40 reads the first 32 (the stops sit on the 40th).
  g = gradOf("<svg><linearGradient id='a' href='#b'/><linearGradient id='b' href='#a'><stop/></linearGradient>"
             "<rect width='1' height='1' fill='url(#a)'/></svg>");
  ASSERT_NE(g, nullptr);
  std::string chain = "<svg>";
  for (int i = 0; i < 40; ++i) {
    chain += "<linearGradient id='g" + std::to_string(i) + "' href='#g" + std::to_string(i + 1) + "'>";
    if (i == 31) chain += "<stop offset='0.5'/>";
    if (i == 39) chain += "<stop/><stop/>";
    chain += "</linearGradient>";
  }
  g = gradOf(chain + "<rect width='1' height='1' fill='url(#g0)'/></svg>");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->stops.size(), 1u);
  EXPECT_EQ(gradOf(chain.substr(0, chain.find("<stop offset='0.5'/>")) + "</linearGradient></svg>"), nullptr);

  // Radial: the focal point is pulled onto 0.999 r.
  g = gradOf("<svg><radialGradient id='r' fx='2' r='0.5'><stop/></radialGradient>"
             "<rect width='1' height='1' fill='url(#r)'/></svg>");
  ASSERT_NE(g, nullptr);
  EXPECT_NEAR(std::hypot(g->fx - g->cx, g->fy - g->cy), 0.4995, 1e-12);
  EXPECT_NEAR(g->fy, 0.5, 1e-12);

  // A linear template gives no coordinates to a radial gradient, but its units do count.
  g = gradOf("<svg width='100' height='100'><linearGradient id='l' gradientUnits='userSpaceOnUse' x1='7' spreadMethod='reflect'/>"
             "<radialGradient id='r' href='#l'><stop/></radialGradient><rect width='1' height='1' fill='url(#r)'/></svg>");
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->bbox);
  EXPECT_EQ(g->spread, 1);
  EXPECT_EQ(g->cx, 50);

  g = gradOf("<svg><linearGradient id='a'><stop offset='0.8'/><stop offset='0.5'/><stop offset='150%'/>"
             "<stop offset='x'/><stop offset='20%'/></linearGradient><rect width='1' height='1' fill='url(#a)'/></svg>");
  ASSERT_NE(g, nullptr);
  std::vector<double> offsets;
  for (const stop& s : g->stops) offsets.push_back(s.offset);
  EXPECT_EQ(offsets, (std::vector<double>{0.8, 0.8, 1, 1, 1}));
}

TEST(Paints, FallbacksAndCurrentColor) {
  auto fillKind = [](const std::string& body) {
    auto s = shapesOf(parse("<svg><pattern id='p'/><linearGradient id='empty'/>" + body + "</svg>"));
    return s.empty() ? -1 : s[0].s->fill.kind;
  };
  EXPECT_EQ(fillKind("<rect width='1' height='1' fill='url(#p) red'/>"), drawColor);
  EXPECT_EQ(fillKind("<rect width='1' height='1' fill='url(#p)'/>"), drawNone);
  EXPECT_EQ(fillKind("<rect width='1' height='1' fill='url(#empty) red'/>"), drawNone);
  EXPECT_EQ(fillKind("<rect width='1' height='1' fill='url(#missing) currentColor'/>"), drawCurrent);

  const Doc& cur = parse("<svg><rect width='1' height='1' fill='currentColor'/></svg>");
  EXPECT_TRUE(cur.UsesCurrentColor());
  const Doc& set = parse("<svg color='red'><rect width='1' height='1' fill='currentColor'/></svg>");
  EXPECT_FALSE(set.UsesCurrentColor());
  EXPECT_EQ(shapesOf(set)[0].s->fill.kind, drawColor);
  const Doc& stopCur = parse("<svg><linearGradient id='g'><stop stop-color='currentColor'/></linearGradient>"
                      "<rect width='1' height='1' fill='url(#g)'/></svg>");
  EXPECT_TRUE(stopCur.UsesCurrentColor());
  EXPECT_TRUE(shapesOf(stopCur)[0].s->fill.grad->stops[0].current);
}

TEST(ClipsAndMasks, Compile) {
  const Doc& d = parse(
      "<svg><clipPath id='c' clip-path='url(#c2)'><g><rect width='1' height='1'/></g>"
      "<use href='#circ' x='3'/></clipPath><clipPath id='c2'><rect width='2' height='2'/></clipPath>"
      "<defs><circle id='circ' r='2'/></defs>"
      "<mask id='m'><rect width='1' height='1' fill='white'/></mask>"
      "<rect width='10' height='10' clip-path='url(#c)' mask='url(#m)'/></svg>");
  auto s = shapesOf(d);
  ASSERT_EQ(s.size(), 1u);
  const node* n = s[0].n;
  ASSERT_NE(n->clip, nullptr);
  EXPECT_EQ(n->clip->kids.size(), 1u);  // the group is ignored, the use kept
  EXPECT_EQ(n->clip->kids[0]->m, translation(3, 0));
  ASSERT_NE(n->clip->clip, nullptr);
  ASSERT_NE(n->mask, nullptr);
  EXPECT_TRUE(n->mask->units);
  EXPECT_EQ(n->mask->region, (box{-0.1, -0.1, 1.2, 1.2}));
  EXPECT_TRUE(n->flat);

  // A clip path that refers to itself gets no clip at that point.
  const Doc& self = parse("<svg><clipPath id='c' clip-path='url(#c)'><rect width='1' height='1'/></clipPath>"
                   "<rect width='1' height='1' clip-path='url(#c)'/></svg>");
  const node* sn = shapesOf(self)[0].n;
  ASSERT_NE(sn->clip, nullptr);
  EXPECT_EQ(sn->clip->clip, nullptr);
}

TEST(ClipsAndMasks, ReferenceChainsAreCapped) {
  // A chain of clip paths each clipped by the next, referenced in order, nests the compiler
  // only up to the cap; a long chain of masks likewise.
  const int n = 5000;
  std::string doc = "<svg>";
  for (int i = 0; i < n; ++i) {
    doc += "<clipPath id='c" + std::to_string(i) + "' clip-path='url(#c" + std::to_string(i + 1) +
           ")'><rect width='1' height='1'/></clipPath>";
    doc += "<mask id='m" + std::to_string(i) + "'><rect width='1' height='1' mask='url(#m" + std::to_string(i + 1) +
           ")'/></mask>";
  }
  doc += "<rect width='1' height='1' clip-path='url(#c0)' mask='url(#m0)'/></svg>";
  auto d = Parse(doc);
  ASSERT_TRUE(d);
  int depth = 0;
  for (const clipDef* c = shapesOf(*d)[0].n->clip; c; c = c->clip) ++depth;
  EXPECT_LE(depth, kMaxRefNesting);
}

}  // namespace
}  // namespace vexa::svg
