#include "quilan/internal/layout/layered.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "quilan/internal/layout/layout.h"
#include "quilan/internal/layout/layout_testutil.h"

namespace quilan::layout {
namespace {

using testutil::Case;
using testutil::MakeGraph;

TEST(LayeredTest, TrivialInputs) {
  Case empty;
  LayeredResult r = empty.Run({});
  EXPECT_EQ(r.Width, 0);
  EXPECT_EQ(r.Height, 0);
  EXPECT_EQ(r.Crossings, 0);
  EXPECT_EQ(r.Declared, 0);

  Case one;
  one.Node(40, 20);
  one.nodes[0].Rank = 7;
  r = one.Run({});
  EXPECT_EQ(one.nodes[0].Rank, 0);
  EXPECT_EQ(one.nodes[0].X, 20);
  EXPECT_EQ(one.nodes[0].Y, 10);
  EXPECT_EQ(r.Width, 40);
  EXPECT_EQ(r.Height, 20);

  // A lone port takes the general path: it sits on rank 0 all the same.
  Case port;
  port.Node(40, 20, KindStartPort);
  r = port.Run({});
  EXPECT_EQ(port.nodes[0].Rank, 0);
  EXPECT_EQ(r.Width, 40);
}

TEST(LayeredTest, RankStep) {
  struct {
    const char* name;
    std::vector<std::pair<int, int>> edges;
    double labelW;
    int distance;  // rank distance of nodes 0 and 1
  } cases[] = {
      {"plain", {{0, 1}}, 0, 1},
      {"label", {{0, 1}}, 30, 2},
      {"parallel", {{0, 1}, {0, 1}}, 0, 2},
      {"opposite pair", {{0, 1}, {1, 0}}, 0, 2},
      // Through node 2: 0 and 1 two ranks apart, four with the pair repeated further on.
      {"triangle", {{0, 2}, {2, 1}, {0, 1}}, 0, 2},
      {"pair apart", {{0, 1}, {0, 2}, {2, 1}, {1, 0}}, 0, 4},
  };
  for (const auto& c : cases) {
    Case g;
    int nodes = 2;
    for (auto [a, b] : c.edges) nodes = std::max({nodes, a + 1, b + 1});
    for (int i = 0; i < nodes; i++) g.Node(10, 10);
    for (auto [a, b] : c.edges) g.Edge(a, b).LabelW = c.labelW;
    g.Run({.NodeSep = 10, .RankSep = 20});
    EXPECT_EQ(std::abs(g.nodes[1].Rank - g.nodes[0].Rank), c.distance) << c.name;
  }
}

TEST(LayeredTest, DummyCapMarksLongestEdgesDirect) {
  // A chain of 301 nodes; 200 edges spanning 101 ranks (100 dummies each) and one of span 2:
  // 20,001 dummies. Only the first of the longest edges goes direct.
  Case g;
  for (int i = 0; i <= 300; i++) g.Node(4, 4);
  for (int i = 0; i < 300; i++) g.Edge(i, i + 1);
  int firstLong = static_cast<int>(g.edges.size());
  for (int j = 0; j < 200; j++) g.Edge(j, j + 101);
  int shortOne = static_cast<int>(g.edges.size());
  g.Edge(0, 2);
  g.Run({.NodeSep = 4, .EdgeSep = 4, .RankSep = 10});
  EXPECT_EQ(g.edges[firstLong].Points.size(), 4u);
  EXPECT_GT(g.edges[firstLong + 1].Points.size(), 4u);
  EXPECT_GT(g.edges[shortOne].Points.size(), 4u);
  const LNode& a = g.nodes[0];
  const LNode& b = g.nodes[101];
  const auto& p = g.edges[firstLong].Points;
  EXPECT_DOUBLE_EQ(p[0], a.X);
  EXPECT_DOUBLE_EQ(p[1], a.Y + a.H / 2);
  EXPECT_DOUBLE_EQ(p[2], b.X);
  EXPECT_DOUBLE_EQ(p[3], b.Y - b.H / 2);
}

TEST(LayeredTest, LabelRanks) {
  // With step 2 a label sits on the odd rank between adjacent nodes, and on an even rank
  // shifted towards the tail for longer edges.
  {
    Case g;
    g.Node(10, 10);
    g.Node(10, 10);
    g.Edge(0, 1).LabelW = 20;
    g.edges[0].LabelH = 6;
    g.Run({.NodeSep = 10, .RankSep = 40});
    EXPECT_GT(g.edges[0].LabelY, g.nodes[0].Y + 5);
    EXPECT_LT(g.edges[0].LabelY, g.nodes[1].Y - 5);
  }
  struct {
    const char* name;
    int chain;      // nodes in a chain 0 → 1 → …
    bool reversed;  // the labelled edge runs against the chain
    int labelAt;    // the chain node whose band holds the label
  } cases[] = {
      {"span 4", 3, false, 1},
      {"span 6", 4, false, 1},
      {"span 6 reversed", 4, true, 2},
  };
  for (const auto& c : cases) {
    Case g;
    for (int i = 0; i < c.chain; i++) g.Node(10, 10);
    for (int i = 0; i + 1 < c.chain; i++) g.Edge(i, i + 1);
    LEdge& e = c.reversed ? g.Edge(c.chain - 1, 0) : g.Edge(0, c.chain - 1);
    e.LabelW = 20;
    e.LabelH = 6;
    g.Run({.NodeSep = 10, .EdgeSep = 10, .RankSep = 40});
    const LEdge& l = g.edges.back();
    EXPECT_EQ(l.Reversed, c.reversed) << c.name;
    EXPECT_EQ(g.nodes[c.chain - 1].Rank, 2 * (c.chain - 1)) << c.name;
    EXPECT_DOUBLE_EQ(l.LabelY, g.nodes[c.labelAt].Y) << c.name;
  }
}

TEST(LayeredTest, CommonGroups) {
  // 0 and 1 are top-level groups; 2 and 3 are children of 0; 4 is a child of 2.
  Groups gr{{}, {-1, -1, 0, 0, 2}};
  EXPECT_EQ(commonGroup(gr, 2, 2), 2);
  EXPECT_EQ(commonGroup(gr, 4, 3), 0);
  EXPECT_EQ(commonGroup(gr, 2, 3), 0);
  EXPECT_EQ(commonGroup(gr, 4, 1), -1);
  EXPECT_EQ(commonGroup(gr, -1, 4), -1);
  EXPECT_EQ(commonGroup(gr, 0, 0), 0);
}

TEST(LayeredTest, KeysOrderRanks) {
  for (bool withNaN : {false, true}) {
    Case g;
    g.Node(10, 10).Key = 3;
    g.Node(10, 10).Key = withNaN ? NAN : 2;
    g.Node(10, 10).Key = 1;
    g.Node(10, 10).Key = 0;
    g.Edge(2, 3);
    g.Run({.NodeSep = 10, .OrderOnly = true});
    if (withNaN) {
      EXPECT_LT(g.nodes[0].X, g.nodes[1].X);
      EXPECT_LT(g.nodes[1].X, g.nodes[2].X);
    } else {
      EXPECT_GT(g.nodes[0].X, g.nodes[1].X);
      EXPECT_GT(g.nodes[1].X, g.nodes[2].X);
    }
  }
}

TEST(LayeredTest, OrderOnly) {
  Case g;
  for (int i = 0; i < 4; i++) g.Node(10, 10).Y = -5;
  g.Edge(0, 3);
  g.Edge(1, 2);
  g.Edge(0, 2);
  g.Edge(1, 3);
  g.Edge(2, 0);  // reversed: laid out from 0 down to 2
  g.edges[2].LabelW = 10;
  g.edges[2].LabelX = -1;
  LayeredResult r = g.Run({.NodeSep = 10, .OrderOnly = true});
  EXPECT_EQ(r.Width, 0);
  EXPECT_EQ(r.Height, 0);
  EXPECT_LE(r.Crossings, r.Declared);
  EXPECT_GT(r.Declared, 0);  // the two pairs cross in the first-found order
  for (const LNode& n : g.nodes) EXPECT_EQ(n.Y, -5);
  EXPECT_EQ(g.edges[2].LabelX, -1);
  // Points are (rank, x): upper end, dummies, lower end; reversed edges run Head to Tail.
  const auto& p = g.edges[4].Points;
  ASSERT_EQ(p.size(), 6u);  // 0 and 2 are two ranks apart under step 2: one dummy
  EXPECT_EQ(p[0], g.nodes[0].Rank);
  EXPECT_EQ(p[1], g.nodes[0].X);
  EXPECT_EQ(p[4], g.nodes[2].Rank);
  EXPECT_EQ(p[5], g.nodes[2].X);

  // A crossing pair reports its counts.
  Case c;
  for (int i = 0; i < 4; i++) c.Node(10, 10);
  c.nodes[2].Key = 1;
  c.nodes[3].Key = 0;
  c.Edge(0, 2);
  c.Edge(1, 3);
  r = c.Run({.NodeSep = 10, .OrderOnly = true});
  EXPECT_EQ(r.Declared, 1);
  EXPECT_EQ(r.Crossings, 0);
}

TEST(LayeredTest, RankedTakesTheGivenRanks) {
  // A cycle, a label, a parallel pair and ports: given back the ranks and reversals that
  // Orient and Rank chose, the layout is the one they give.
  auto make = [] {
    Case g;
    for (int i = 0; i < 5; i++) g.Node(20 + 5 * i, 10);
    g.Node(0, 0, KindStartPort);
    g.Node(0, 0, KindEndPort);
    g.Edge(0, 1);
    g.Edge(1, 2).LabelW = 12;
    g.Edge(2, 0);
    g.Edge(1, 3);
    g.Edge(1, 3);
    g.Edge(3, 4);
    g.Edge(5, 0);
    g.Edge(4, 6);
    return g;
  };
  const LayeredOptions opt{.NodeSep = 10, .EdgeSep = 5, .RankSep = 20};
  Case fresh = make();
  const LayeredResult want = fresh.Run(opt);
  Case given = make();
  for (size_t v = 0; v < given.nodes.size(); v++) given.nodes[v].Rank = fresh.nodes[v].Rank;
  for (size_t e = 0; e < given.edges.size(); e++)
    given.edges[e].Reversed = fresh.edges[e].Reversed;
  LayeredOptions ranked = opt;
  ranked.Ranked = true;
  const LayeredResult got = given.Run(ranked);
  EXPECT_EQ(got.Width, want.Width);
  EXPECT_EQ(got.Height, want.Height);
  EXPECT_EQ(got.Crossings, want.Crossings);
  for (size_t v = 0; v < given.nodes.size(); v++) {
    EXPECT_EQ(given.nodes[v].X, fresh.nodes[v].X) << v;
    EXPECT_EQ(given.nodes[v].Y, fresh.nodes[v].Y) << v;
  }
  for (size_t e = 0; e < given.edges.size(); e++)
    EXPECT_EQ(given.edges[e].Points, fresh.edges[e].Points) << e;

  // The ranks are taken as given: three ranks apart lie further apart than one.
  double y[2];
  for (int far : {1, 3}) {
    Case apart;
    apart.Node(10, 10).Rank = 0;
    apart.Node(10, 10).Rank = far;
    apart.Edge(0, 1);
    apart.Run({.NodeSep = 10, .RankSep = 20, .Ranked = true});
    EXPECT_EQ(apart.nodes[1].Rank, far);
    y[far / 2] = apart.nodes[1].Y - apart.nodes[0].Y;
  }
  EXPECT_GT(y[1], y[0]);
}

// ---- orientation and ranking ----

TEST(OrientTest, ThreeCycleReversesTheClosingEdge) {
  Case g;
  for (int i = 0; i < 3; i++) g.Node(10, 10);
  g.Edge(0, 1);
  g.Edge(1, 2);
  g.Edge(2, 0);
  Orient(g.NodePtrs(), g.EdgePtrs());
  EXPECT_FALSE(g.edges[0].Reversed);
  EXPECT_FALSE(g.edges[1].Reversed);
  EXPECT_TRUE(g.edges[2].Reversed);
}

TEST(OrientTest, PortEdgesFirst) {
  Case g;
  g.Node(10, 10);
  g.Node(10, 10, KindStartPort);
  g.Node(10, 10, KindEndPort);
  g.Edge(0, 1);  // into a start port
  g.Edge(2, 0);  // out of an end port
  g.Edge(1, 0);
  g.Edge(0, 2);
  g.edges[0].Reversed = false;
  Orient(g.NodePtrs(), g.EdgePtrs());
  EXPECT_TRUE(g.edges[0].Reversed);
  EXPECT_TRUE(g.edges[1].Reversed);
  EXPECT_FALSE(g.edges[2].Reversed);
  EXPECT_FALSE(g.edges[3].Reversed);
  Rank(g.NodePtrs(), g.EdgePtrs(), 1);
  EXPECT_EQ(g.nodes[1].Rank, 0);
  EXPECT_EQ(g.nodes[0].Rank, 1);
  EXPECT_EQ(g.nodes[2].Rank, 2);
}

TEST(RankTest, Minlen) {
  for (auto [minlen, want] : {std::pair{0, 2}, {1, 2}, {3, 6}}) {
    Case g;
    g.Node(10, 10);
    g.Node(10, 10);
    g.Edge(0, 1).Minlen = minlen;
    Orient(g.NodePtrs(), g.EdgePtrs());
    Rank(g.NodePtrs(), g.EdgePtrs(), 2);
    EXPECT_EQ(g.nodes[1].Rank - g.nodes[0].Rank, want) << minlen;
  }
}

TEST(RankTest, Balancing) {
  // 0 → 1 → 2 → 3 → 4 puts 4 at rank 4; node 5 below 0 (one in) and above 4 and 3 (two out)
  // moves down to one rank above its nearest successor.
  {
    Case g;
    for (int i = 0; i < 6; i++) g.Node(10, 10);
    for (int i = 0; i < 4; i++) g.Edge(i, i + 1);
    g.Edge(0, 5);
    g.Edge(5, 4);
    g.Edge(5, 3);
    Orient(g.NodePtrs(), g.EdgePtrs());
    Rank(g.NodePtrs(), g.EdgePtrs(), 1);
    EXPECT_EQ(g.nodes[5].Rank, 2);
  }
  {
    // With two in and two out the node stays where the longest path put it.
    Case g;
    for (int i = 0; i < 7; i++) g.Node(10, 10);
    for (int i = 0; i < 4; i++) g.Edge(i, i + 1);
    g.Edge(0, 5);
    g.Edge(6, 5);
    g.Edge(5, 4);
    g.Edge(5, 3);
    Orient(g.NodePtrs(), g.EdgePtrs());
    Rank(g.NodePtrs(), g.EdgePtrs(), 1);
    EXPECT_EQ(g.nodes[5].Rank - g.nodes[0].Rank, 1);
  }
}

TEST(RankTest, PortsOnly) {
  for (int step : {1, 2}) {
    Case g;
    g.Node(10, 10, KindStartPort);
    g.Node(10, 10, KindEndPort);
    g.Node(10, 10, KindStartPort);
    g.Edge(0, 1);
    Orient(g.NodePtrs(), g.EdgePtrs());
    Rank(g.NodePtrs(), g.EdgePtrs(), step);
    EXPECT_EQ(g.nodes[0].Rank, 0);
    EXPECT_EQ(g.nodes[2].Rank, 0);
    EXPECT_EQ(g.nodes[1].Rank, 2 * step);
  }
}

TEST(SpreadTest, SideEnds) {
  // One node of width 100 above n nodes, all ends leaving it free.
  auto offsets = [](int count) {
    std::vector<int> rank(count + 1, 1);
    rank[0] = 0;
    std::vector<testutil::Seg> segs;
    for (int i = 1; i <= count; i++) segs.push_back({0, i});
    Graph g = MakeGraph(rank, segs);
    g.W[0] = 100;
    std::vector<uint8_t> efk(count, EndLeaves), etk(count, EndHeld);
    std::vector<LNode> nodes(count + 1);
    nodes[0].W = 100;
    nodes[0].Span = 100;
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    spread(g, np, efk, etk);
    return g.EFD;
  };
  EXPECT_EQ(offsets(5), (std::vector<double>{-32, -16, 0, 16, 32}));
  std::vector<double> twenty = offsets(20);
  double pitch = 100 / 9.5;
  EXPECT_NEAR(twenty[0], -pitch * 9.5 / 2, 1e-9);
  EXPECT_NEAR(twenty[1] - twenty[0], pitch / 2, 1e-9);
  EXPECT_NEAR(pitch, 10.526, 1e-3);
  EXPECT_EQ(offsets(1), std::vector<double>{0});

  // Held ends are never spread.
  std::vector<int> rank{0, 1, 1};
  Graph g = MakeGraph(rank, {{0, 1}, {0, 2}});
  std::vector<int> ids;
  std::vector<double> room;
  EXPECT_EQ(sideEnds(g, 0, 1, 100, {EndHeld, EndHeld}, ids, room), 0);
  EXPECT_TRUE(ids.empty());
}

TEST(SpreadTest, MixedEndsShareOnePointEach) {
  // 40 wide with 8 ends alternating arriving and leaving: the tightest packing.
  std::vector<int> rank(9, 1);
  rank[0] = 0;
  std::vector<testutil::Seg> segs;
  for (int i = 1; i <= 8; i++) segs.push_back({0, i});
  Graph g = MakeGraph(rank, segs);
  std::vector<uint8_t> kinds;
  for (int i = 0; i < 8; i++) kinds.push_back(i < 4 ? EndLeaves : EndArrives);
  std::vector<int> ids;
  std::vector<double> room;
  double total = sideEnds(g, 0, 1, 4, kinds, ids, room);
  EXPECT_EQ(total, 4);  // two points, 4 apart
  EXPECT_EQ(room, (std::vector<double>{0, 0, 0, 0, 4, 0, 0, 0}));
}

TEST(EaseTest, Values) {
  EXPECT_EQ(Ease(0, 10), 0.5);
  EXPECT_EQ(Ease(100, 5), 0.25);
  EXPECT_DOUBLE_EQ(Ease(100, 10), 0.4);
}

}  // namespace
}  // namespace quilan::layout
