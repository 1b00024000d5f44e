#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "quilan/internal/layout/layered.h"
#include "quilan/internal/layout/layout_testutil.h"

namespace quilan::layout {
namespace {

using testutil::MakeGraph;
using testutil::Seg;

// A random graph of ranks 0..ranks-1 with segments between adjacent ranks.
Graph RandomGraph(std::mt19937& rng, int ranks, int perRank, int segs, bool offsets) {
  std::vector<int> rank;
  for (int r = 0; r < ranks; r++) {
    int k = 1 + static_cast<int>(rng() % perRank);
    for (int i = 0; i < k; i++) rank.push_back(r);
  }
  std::vector<std::vector<int>> at(ranks);
  for (int v = 0; v < static_cast<int>(rank.size()); v++) at[rank[v]].push_back(v);
  std::vector<Seg> list;
  for (int i = 0; i < segs; i++) {
    int r = static_cast<int>(rng() % (ranks - 1));
    Seg s{at[r][rng() % at[r].size()], at[r + 1][rng() % at[r + 1].size()]};
    if (offsets) {
      s.efd = static_cast<double>(rng() % 3) * 4 - 4;
      s.etd = static_cast<double>(rng() % 3) * 4 - 4;
    }
    list.push_back(s);
  }
  Graph g = MakeGraph(rank, list);
  for (double& w : g.W) w = 10 + static_cast<double>(rng() % 20);
  return g;
}

// Every pair of segments between the same ranks, compared by their ends: upper node then
// upper offset, lower node then lower offset.
int64_t Recount(const Graph& g) {
  int64_t total = 0;
  auto key = [&](int v, double off) { return std::pair<int, double>{g.pos[v], g.offsets ? off : 0}; };
  for (int a = 0; a < g.segments(); a++)
    for (int b = a + 1; b < g.segments(); b++) {
      if (g.RANK[g.EF[a]] != g.RANK[g.EF[b]]) continue;
      auto ua = key(g.EF[a], g.EFD[a]), ub = key(g.EF[b], g.EFD[b]);
      auto la = key(g.ET[a], g.ETD[a]), lb = key(g.ET[b], g.ETD[b]);
      if ((ua < ub && la > lb) || (ub < ua && lb > la)) total++;
    }
  return total;
}

TEST(CrossingTest, CountMatchesAllPairs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; round++) {
    bool offsets = round % 2 == 1;
    Graph g = RandomGraph(rng, 2 + round % 5, 6, 5 + round, offsets);
    EXPECT_EQ(countCrossings(g), Recount(g)) << round;
    // The reduced order is counted the same way, and is never worse.
    std::vector<LNode> nodes(g.real);
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    int64_t before = Recount(g);
    CrossingCounts c = reduceCrossings(g, np);
    EXPECT_EQ(c.declared, before) << round;
    EXPECT_EQ(c.final, Recount(g)) << round;
    EXPECT_LE(c.final, c.declared) << round;
  }
}

// Two wide ranks, each upper node sending its segments `drift` places away from its own on
// average: from none (no crossings) through some to many, so the count meets both short and
// long runs of crossings on wide rank pairs.
TEST(CrossingTest, CountMatchesAllPairsOnWideRanks) {
  struct Case {
    int width, segs, drift;
    bool offsets;
  };
  const Case cases[] = {{20, 30, 0, false}, {40, 60, 1, false}, {40, 60, 3, true},
                        {60, 200, 6, false}, {60, 200, 60, true}, {120, 500, 2, false},
                        {120, 500, 120, true}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    std::vector<int> rank(2 * c.width);
    for (int v = c.width; v < 2 * c.width; v++) rank[v] = 1;
    std::vector<Seg> list;
    for (int i = 0; i < c.segs; i++) {
      const int u = static_cast<int>(rng() % c.width);
      const int d = c.drift == 0 ? 0 : static_cast<int>(rng() % (2 * c.drift + 1)) - c.drift;
      Seg s{u, c.width + std::clamp(u + d, 0, c.width - 1)};
      if (c.offsets) s.efd = static_cast<double>(rng() % 3) * 4 - 4;
      list.push_back(s);
    }
    Graph g = MakeGraph(rank, list);
    EXPECT_EQ(countCrossings(g), Recount(g)) << c.width << " " << c.segs << " " << c.drift;
  }
}

TEST(CrossingTest, NarrowGraphsAreLeftAlone) {
  Graph g = MakeGraph({0, 1, 2}, {{0, 1}, {1, 2}});
  std::vector<LNode> nodes(3);
  std::vector<LNode*> np{&nodes[0], &nodes[1], &nodes[2]};
  CrossingCounts c = reduceCrossings(g, np);
  EXPECT_EQ(c.final, 0);
  EXPECT_EQ(c.declared, 0);
}

TEST(CrossingTest, PortsCount) {
  // Two segments into one node at different offsets cross when their upper ends stand in
  // the other order; two leaving one node at different ports cross against their slots.
  Graph in = MakeGraph({0, 0, 1}, {{0, 2, 0, 5}, {1, 2, 0, -5}});
  EXPECT_EQ(countCrossings(in), 1);
  Graph out = MakeGraph({0, 1, 1}, {{0, 1, 5, 0}, {0, 2, -5, 0}});
  EXPECT_EQ(countCrossings(out), 1);
  Graph shared = MakeGraph({0, 1, 1}, {{0, 1}, {0, 2}});
  EXPECT_EQ(countCrossings(shared), 0);
}

TEST(CrossingTest, PinsHoldTheEnds) {
  testutil::Case g;
  for (int i = 0; i < 5; i++) g.Node(10, 10);
  g.nodes[2].Pin = 1;
  g.nodes[4].Pin = -1;
  g.Edge(0, 2);
  g.Edge(0, 3);
  g.Edge(1, 4);
  g.Edge(1, 2);
  g.Run({.NodeSep = 10, .OrderOnly = true});
  EXPECT_LT(g.nodes[4].X, g.nodes[3].X);
  EXPECT_LT(g.nodes[3].X, g.nodes[2].X);
}

TEST(CrossingTest, GroupsStayContiguous) {
  std::mt19937 rng(11);
  for (int round = 0; round < 30; round++) {
    Graph g = RandomGraph(rng, 4, 7, 25, round % 2 == 1);
    // Groups 0 and 1 at the top, 2 inside 0.
    g.groupParent = {-1, -1, 0};
    g.GRP.resize(g.n);
    for (int& q : g.GRP) q = static_cast<int>(rng() % 4) - 1;
    std::vector<LNode> nodes(g.real);
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    reduceCrossings(g, np);
    for (int r = 0; r <= g.maxRank; r++)
      for (int q = 0; q < 3; q++) {
        auto in = [&](int v) {
          for (int x = g.GRP[v]; x >= 0; x = g.groupParent[x])
            if (x == q) return true;
          return false;
        };
        int first = -1, last = -1, count = 0;
        for (int i = g.layerStart[r]; i < g.layerStart[r + 1]; i++)
          if (in(g.order[i])) {
            if (first < 0) first = i;
            last = i;
            count++;
          }
        if (count > 0) {
          EXPECT_EQ(last - first + 1, count) << round << " rank " << r << " group " << q;
        }
      }
    for (int v = 0; v < g.n; v++) EXPECT_EQ(g.order[g.layerStart[g.RANK[v]] + g.pos[v]], v);
  }
}

// The orders that reductions of nested groups end with, folded into one number recorded
// from the reduction as it stood: every drawing depends on them, so a change that should
// leave them alone but does not shows here.
TEST(CrossingTest, GroupedOrdersAreAsRecorded) {
  std::mt19937 rng(5);
  uint64_t h = 1469598103934665603ull;
  auto fold = [&](int64_t x) { h = (h ^ static_cast<uint64_t>(x)) * 1099511628211ull; };
  for (int round = 0; round < 40; round++) {
    Graph g = RandomGraph(rng, 3 + round % 6, 4 + round % 20, 10 + 4 * round, round % 3 == 2);
    g.groupParent = {-1, -1, 0, 2};
    g.GRP.resize(g.n);
    for (int& q : g.GRP) q = static_cast<int>(rng() % 5) - 1;
    std::vector<LNode> nodes(g.real);
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    fold(reduceCrossings(g, np).final);
    for (int v : g.order) fold(v);
  }
  EXPECT_EQ(h, 0x860ce34a2e19fdb9ull);
}

TEST(CrossingTest, GroupOrderSortsSiblingsByMeanThenFirstPlace) {
  // One rank to sort by the group order alone (the rank below has one node, so nothing can
  // cross and the group-sorted order is the result). Values are the nodes' indices.
  struct {
    const char* name;
    std::vector<int> parent;  // per group
    std::vector<int> of;      // per node of rank 0
    std::vector<int> want;
  } cases[] = {
      // Groups 0 and 1 at the top, 2 inside 0. At the top: node 1 (1), group 1 (mean 2),
      // group 0 (mean 10/3), node 6 (6); in group 0: node 2 (2) before group 2 (mean 4).
      {"nested", {-1, -1, 0}, {1, -1, 0, 2, 1, 2, -1}, {1, 0, 4, 2, 3, 5, 6}},
      // Equal means: the group whose first member stands first goes first.
      {"tie", {-1, -1}, {0, 1, 1, 0}, {0, 3, 1, 2}},
      // A node and a group of equal value: the earlier place wins.
      {"node and group", {-1}, {0, -1, 0}, {0, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int k = static_cast<int>(c.of.size());
    std::vector<int> rank(k, 0);
    rank.push_back(1);
    Graph g = MakeGraph(rank, {{0, k}});
    g.groupParent = c.parent;
    g.GRP = c.of;
    g.GRP.push_back(-1);
    std::vector<LNode> nodes(g.real);
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    reduceCrossings(g, np);
    EXPECT_EQ(std::vector<int>(g.order.begin(), g.order.begin() + k), c.want);
  }
}

TEST(CrossingTest, FixedRanksStay) {
  // Rank 0 fixed in an order that forces crossings below it: only rank 1 moves.
  Graph g = MakeGraph({0, 0, 0, 1, 1, 1}, {{0, 5}, {1, 4}, {2, 3}});
  g.fixed[0] = 1;
  std::vector<LNode> nodes(6);
  std::vector<LNode*> np;
  for (auto& n : nodes) np.push_back(&n);
  CrossingCounts c = reduceCrossings(g, np);
  EXPECT_EQ(c.declared, 3);
  EXPECT_EQ(c.final, 0);
  EXPECT_EQ(std::vector<int>(g.order.begin(), g.order.begin() + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::vector<int>(g.order.begin() + 3, g.order.end()), (std::vector<int>{5, 4, 3}));
}

TEST(CrossingTest, EqualCountsKeepTheIdOrder) {
  // Both attempts and the mirror reach no crossing; the order that keeps the ids ascending
  // wins over one that inverts them.
  Graph g = MakeGraph({0, 0, 1, 1}, {{0, 3}, {1, 2}});
  std::vector<LNode> nodes(4);
  std::vector<LNode*> np;
  for (auto& n : nodes) np.push_back(&n);
  CrossingCounts c = reduceCrossings(g, np);
  EXPECT_EQ(c.final, 0);
  EXPECT_EQ(c.declared, 1);
  int inversions = (g.pos[1] < g.pos[0]) + (g.pos[3] < g.pos[2]);
  EXPECT_EQ(inversions, 1);
}

TEST(CrossingTest, LargeGraphsTakeOneAttempt) {
  // Ranks 0, 1, 2 over 3, 4, 5 with 2 → 3 and 1 → 5. Up to 600 nodes the second attempt and
  // the swaps find the order with fewer inversions; 600 more dummies (in a rank of their own,
  // without segments) leave one attempt of sweeps.
  for (bool large : {false, true}) {
    std::vector<int> rank{0, 0, 0, 1, 1, 1};
    if (large) rank.resize(rank.size() + 600, 2);
    Graph g = MakeGraph(rank, {{2, 3}, {1, 5}});
    g.real = 6;
    std::vector<LNode> nodes(6);
    std::vector<LNode*> np;
    for (auto& n : nodes) np.push_back(&n);
    CrossingCounts c = reduceCrossings(g, np);
    EXPECT_EQ(c.final, 0);
    std::vector<int> order(g.order.begin(), g.order.begin() + 6);
    EXPECT_EQ(order, large ? (std::vector<int>{0, 1, 2, 5, 4, 3}) : (std::vector<int>{0, 2, 1, 3, 4, 5}))
        << large;
  }
}

}  // namespace
}  // namespace quilan::layout
