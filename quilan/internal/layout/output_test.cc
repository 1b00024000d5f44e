#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "base/file.h"
#include "quilan/internal/layout/layered.h"
#include "quilan/internal/layout/layout_testutil.h"

namespace quilan::layout {
namespace {

using testutil::Case;

TEST(OutputTest, PlainGaps) {
  Case g;
  g.Node(10, 10);
  g.Node(10, 10);
  g.Edge(0, 1);
  LayeredResult r = g.Run({.NodeSep = 10, .RankSep = 30});
  EXPECT_EQ(g.nodes[1].Y - g.nodes[0].Y, 10 + 30);
  EXPECT_EQ(r.Height, 50);
  EXPECT_EQ(r.Width, 10);
  EXPECT_EQ(g.edges[0].Points, (std::vector<double>{5, 10, 5, 40}));

  // A long horizontal run widens the gap, up to three plain gaps.
  Case w;
  w.Node(10, 10);
  w.Node(400, 10);
  w.Node(400, 10);
  w.Edge(0, 1);
  w.Edge(0, 2);
  w.Run({.NodeSep = 40, .RankSep = 10});
  double run = std::max(std::fabs(w.nodes[0].X - w.nodes[1].X), std::fabs(w.nodes[0].X - w.nodes[2].X));
  EXPECT_GT(run, 80);
  EXPECT_DOUBLE_EQ(w.nodes[1].Y - w.nodes[0].Y, 10 + std::max(10.0, std::min(30.0, run / 8)));
}

TEST(OutputTest, HeadRoomMovesLabelsAwayFromHeads) {
  // Gaps of 30 above and below a label rank: the label moves away from the arrowhead, by
  // HeadRoom/2; labels of both directions on one rank keep their gaps.
  struct {
    const char* name;
    bool forward, backward;
    double above, below;
  } cases[] = {
      {"forward", true, false, 20, 40},
      {"reversed", false, true, 40, 20},
      {"both", true, true, 30, 30},
  };
  for (const auto& c : cases) {
    Case g;
    g.Node(10, 10);
    g.Node(10, 10);
    g.Edge(0, 1).LabelW = c.forward ? 20 : 0;
    LEdge& back = g.Edge(1, 0);
    back.LabelW = c.backward ? 20 : 0;
    for (LEdge& e : g.edges) e.LabelH = 6;
    g.Run({.NodeSep = 10, .EdgeSep = 10, .RankSep = 60, .HeadRoom = 20});
    const LEdge& l = g.edges[c.forward ? 0 : 1];
    EXPECT_EQ(l.LabelY - 3 - 10, c.above) << c.name;
    EXPECT_EQ(g.nodes[1].Y - 5 - (l.LabelY + 3), c.below) << c.name;
  }
}

TEST(OutputTest, TracksWidenTheGap) {
  // Pinned nodes 0 … 3 above one wide node whose fixed ends run the other way round: the
  // four pieces clash pairwise and take four tracks.
  Case g;
  for (int i = 0; i < 4; i++) g.Node(10, 10).Pin = i + 1;
  g.Node(400, 10);
  for (int i = 0; i < 4; i++) {
    LEdge& e = g.Edge(i, 4);
    e.HeadDx = 150 - 100.0 * i;
    e.HeadFixed = true;
  }
  g.Run({.NodeSep = 30, .EdgeSep = 10, .RankSep = 20, .Tracks = true});
  std::set<double> ys;
  for (const LEdge& e : g.edges) {
    ASSERT_EQ(e.Points.size(), 8u);  // down, across on its track, down
    EXPECT_EQ(e.Points[3], e.Points[5]);
    ys.insert(e.Points[3]);
  }
  ASSERT_EQ(ys.size(), 4u);
  // Two margins of 18 and a pitch of 10 between tracks (56 for three, 66 for four) over the
  // plain room of 20; the tracks sit 10 apart around the gap's middle.
  double gap = g.nodes[4].Y - g.nodes[0].Y - 10;
  EXPECT_EQ(gap, 2 * 18 + 10 * 3);
  EXPECT_EQ(*ys.rbegin() - *ys.begin(), 30);
  EXPECT_EQ((*ys.rbegin() + *ys.begin()) / 2, 10 + gap / 2);
}

TEST(OutputTest, WidthCoversDummies) {
  // 0 → 1 → 2 and 0 → 2: the long edge's dummy stands beside 1, outside every real box.
  Case g;
  g.Node(10, 10);
  g.Node(10, 10);
  g.Node(10, 10);
  g.Edge(0, 1);
  g.Edge(1, 2);
  g.Edge(0, 2);
  LayeredResult r = g.Run({.NodeSep = 100, .EdgeSep = 10, .RankSep = 30});
  double lo = 1e9, hi = -1e9;
  for (const LNode& v : g.nodes) {
    lo = std::min(lo, v.X - v.W / 2);
    hi = std::max(hi, v.X + v.W / 2);
  }
  EXPECT_LT(hi - lo, r.Width);
  const auto& p = g.edges[2].Points;
  ASSERT_EQ(p.size(), 8u);  // through the top and the bottom of the dummy's band
  EXPECT_EQ(p[2], p[4]);
  EXPECT_TRUE(p[2] == 0 || p[2] == r.Width) << p[2];
}

TEST(OutputTest, SpreadNodesAlignToTheirBand) {
  for (bool spreads : {false, true}) {
    Case g;
    g.Node(40, 40).Span = spreads ? 40 : 0;
    g.Node(10, 10);
    g.Node(10, 10);
    g.Edge(0, 2);
    g.Edge(1, 2);
    g.Run({.NodeSep = 10, .EdgeSep = 10, .RankSep = 20});
    EXPECT_EQ(g.nodes[0].Y, 20);
    EXPECT_EQ(g.nodes[1].Y, spreads ? 35 : 20);  // bottom of the band: ends leave downwards
  }
}

TEST(OutputTest, EdgesDropClearOfTallNeighbours) {
  // A short node left of a tall one on rank 0, its edge bound for a short node at the far
  // right of rank 1, right of a tall wide node: leaving from the middle of its band and
  // arriving in the middle of the lower band, the edge would slant through the lower part of
  // the upper tall box and the upper corner of the lower one. It drops to the band's bottom
  // first and enters the lower band straight above its end.
  struct {
    const char* name;
    bool spread, tracks, labelled;
  } cases[] = {
      {"plain", false, false, false},
      {"spread", true, false, false},
      {"tracks", false, true, false},
      {"labelled", false, false, true},
  };
  for (const auto& c : cases) {
    Case g;
    g.Node(40, 20).Pin = -1;   // 0: short
    g.Node(100, 80);           // 1: tall
    g.Node(400, 80).Pin = -1;  // 2: tall and wide, below left
    g.Node(40, 20).Pin = 1;    // 3: short, below right
    if (c.spread)
      for (LNode& v : g.nodes) v.Span = v.W;
    LEdge& e = g.Edge(0, 3);
    if (c.labelled) e.LabelW = 20, e.LabelH = 10;
    g.Edge(1, 2);
    LayeredResult r = g.Run({.NodeSep = 30, .EdgeSep = 10, .RankSep = 40, .Tracks = c.tracks});
    SCOPED_TRACE(c.name);
    ASSERT_EQ(g.nodes[0].Rank, g.nodes[1].Rank);
    ASSERT_EQ(g.nodes[2].Rank, g.nodes[3].Rank);
    for (size_t i = 0; i < g.edges.size(); i++) {
      const auto& p = g.edges[i].Points;
      ASSERT_GE(p.size(), 4u);
      for (size_t k = 0; k + 3 < p.size(); k += 2)
        for (size_t v = 0; v < g.nodes.size(); v++) {
          if (static_cast<int>(v) == g.edges[i].Tail || static_cast<int>(v) == g.edges[i].Head) continue;
          const LNode& n = g.nodes[v];
          EXPECT_EQ(testutil::DepthInBox(p[k], p[k + 1], p[k + 2], p[k + 3], n.X, n.Y, n.W, n.H), 0)
              << "edge " << i << " node " << v << "\n"
              << testutil::LayoutSvg(g, r);
        }
    }
    // Straight down from the short node's bottom to below the tall box, and straight into
    // the lower short node from above the tall wide one. Spread nodes already sit at the
    // edge of their band that their edges leave or enter.
    if (c.spread) continue;
    const auto& p = g.edges[0].Points;
    const size_t n = p.size();
    EXPECT_EQ(p[2], p[0]);
    EXPECT_GE(p[3], g.nodes[1].Y + 40);
    EXPECT_EQ(p[n - 4], p[n - 2]);
    EXPECT_LE(p[n - 3], g.nodes[2].Y - 40);
  }
}

TEST(OutputTest, ReversedEdgesRunTailToHead) {
  Case g;
  g.Node(10, 10);
  g.Node(10, 10);
  g.Edge(0, 1);
  g.Edge(1, 0);
  g.edges[1].TailDx = 2;
  g.Run({.NodeSep = 10, .RankSep = 30});
  const LEdge& back = g.edges[1];
  ASSERT_TRUE(back.Reversed);
  EXPECT_EQ(back.Points[0], g.nodes[1].X + 2);
  EXPECT_EQ(back.Points[1], g.nodes[1].Y - 5);
  EXPECT_EQ(back.Points[back.Points.size() - 1], g.nodes[0].Y + 5);
}

struct Recorder : boost::default_dfs_visitor {
  std::set<std::pair<int, int>>* back;
  template <class E, class G>
  void back_edge(E e, const G& g) {
    back->insert({static_cast<int>(boost::source(e, g)), static_cast<int>(boost::target(e, g))});
  }
};

TEST(OutputTest, OrientationMatchesBoostBackEdges) {
  std::mt19937 rng(3);
  for (int round = 0; round < 50; round++) {
    int n = 3 + round % 20;
    Case c;
    for (int i = 0; i < n; i++) c.Node(10, 10);
    std::set<std::pair<int, int>> seen;
    using BG = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    BG bg(n);
    for (int i = 0; i < 2 * n; i++) {
      int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      if (a == b || !seen.insert({a, b}).second) continue;
      c.Edge(a, b);
      boost::add_edge(a, b, bg);
    }
    std::set<std::pair<int, int>> back;
    Recorder rec;
    rec.back = &back;
    std::vector<boost::default_color_type> colors(n);
    boost::depth_first_search(
        bg, boost::visitor(rec).color_map(boost::make_iterator_property_map(
                colors.begin(), boost::get(boost::vertex_index, bg))));
    Orient(c.NodePtrs(), c.EdgePtrs());
    std::set<std::pair<int, int>> reversed;
    for (const LEdge& e : c.edges)
      if (e.Reversed) reversed.insert({e.Tail, e.Head});
    EXPECT_EQ(reversed, back) << round;
  }
}

// A seeded random graph with cycles, parallel edges, labels, ports and spread nodes.
Case RandomCase(std::mt19937& rng, int n, bool ports, bool spread) {
  Case c;
  for (int i = 0; i < n; i++) {
    LNode& v = c.Node(10 + static_cast<double>(rng() % 50), 10 + static_cast<double>(rng() % 30));
    if (spread && rng() % 3 == 0) v.Span = v.W;
  }
  if (ports) {
    c.Node(8, 8, KindStartPort).Hint = 1;
    c.Node(8, 8, KindStartPort).Hint = 0;
    c.Node(8, 8, KindEndPort).Hint = 0;
  }
  const int all = static_cast<int>(c.nodes.size());
  int m = n + static_cast<int>(rng() % (n + 1));
  for (int i = 0; i < m; i++) {
    int a = static_cast<int>(rng() % all), b = static_cast<int>(rng() % all);
    if (a == b) continue;
    bool port = c.nodes[a].Kind != KindNode || c.nodes[b].Kind != KindNode;
    if (c.nodes[a].Kind == c.nodes[b].Kind && port) continue;
    LEdge& e = c.Edge(a, b);
    if (rng() % 4 == 0) {
      e.LabelW = 10 + static_cast<double>(rng() % 30);
      e.LabelH = 8;
    }
    if (!port && rng() % 5 == 0) e.Minlen = static_cast<int>(rng() % 3);
    if (rng() % 6 == 0) e.TailDx = static_cast<double>(rng() % 7) - 3;
    if (rng() % 7 == 0) e.HeadFixed = true;
    if (rng() % 9 == 0) c.edges.push_back(c.edges.back());  // a parallel edge
  }
  return c;
}

bool SameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(OutputTest, RandomGraphs) {
  std::mt19937 rng(2026);
  const char* dump = std::getenv("QUILAN_LAYOUT_SVG");  // a folder for pictures, when set
  for (int round = 0; round < 80; round++) {
    const bool ports = round % 3 == 1, spread = round % 2 == 0;
    LayeredOptions opt{.NodeSep = 30, .EdgeSep = 10, .RankSep = 40, .PortSep = 20,
                       .Tracks = round % 4 == 3, .Straight = round % 8 == 2,
                       .Apart = round % 5 == 0, .HeadRoom = 10};
    Case c = RandomCase(rng, 3 + round % 25, ports, spread);
    Case again = c;
    LayeredResult r = c.Run(opt);
    LayeredResult r2 = again.Run(opt);
    SCOPED_TRACE(round);
    EXPECT_EQ(std::memcmp(&r, &r2, sizeof r), 0);
    if (dump) {
      ASSERT_TRUE(base::ReplaceFile(std::string(dump) + "/layout" + std::to_string(round) + ".svg",
                                    testutil::LayoutSvg(c, r))
                      .has_value());
    }
    ASSERT_FALSE(std::isnan(r.Width) || std::isnan(r.Height));
    int step = 1;
    std::set<std::pair<int, int>> pairs;
    for (const LEdge& e : c.edges)
      if (e.LabelW > 0 || !pairs.insert({std::min(e.Tail, e.Head), std::max(e.Tail, e.Head)}).second)
        step = 2;
    const double eps = 1e-6;
    for (size_t i = 0; i < c.nodes.size(); i++) {
      const LNode& v = c.nodes[i];
      ASSERT_FALSE(std::isnan(v.X) || std::isnan(v.Y));
      EXPECT_EQ(v.X, again.nodes[i].X);
      EXPECT_EQ(v.Y, again.nodes[i].Y);
      EXPECT_GE(v.X - v.W / 2, -eps);
      EXPECT_LE(v.X + v.W / 2, r.Width + eps);
      EXPECT_GE(v.Y - v.H / 2, -eps);
      EXPECT_LE(v.Y + v.H / 2, r.Height + eps);
    }
    for (size_t i = 0; i < c.edges.size(); i++) {
      const LEdge& e = c.edges[i];
      EXPECT_TRUE(SameBytes(e.Points, again.edges[i].Points));
      EXPECT_GE(std::abs(c.nodes[e.Head].Rank - c.nodes[e.Tail].Rank), step * std::max(1, e.Minlen));
      for (size_t k = 0; k < e.Points.size(); k++) {
        double p = e.Points[k];
        ASSERT_FALSE(std::isnan(p));
        EXPECT_GE(p, -eps);
        EXPECT_LE(p, (k % 2 == 0 ? r.Width : r.Height) + eps);
      }
    }
    // Real neighbours in a rank keep their room.
    for (size_t a = 0; a < c.nodes.size(); a++)
      for (size_t b = 0; b < c.nodes.size(); b++) {
        const LNode& u = c.nodes[a];
        const LNode& v = c.nodes[b];
        if (a == b || u.Rank != v.Rank || u.X > v.X) continue;
        auto half = [&](const LNode& x) { return x.W / 2 + (x.Kind == KindNode ? 30 : 10) / 2.0; };
        EXPECT_GE(v.X - u.X, half(u) + half(v) - 0.011) << a << " " << b;
      }
    // The order-only mode on the same graph.
    Case order = RandomCase(rng, 3 + round % 25, ports, spread);
    LayeredOptions oo = opt;
    oo.OrderOnly = true;
    LayeredResult ro = order.Run(oo);
    EXPECT_EQ(ro.Width, 0);
    EXPECT_LE(ro.Crossings, ro.Declared);
  }
}

}  // namespace
}  // namespace quilan::layout
