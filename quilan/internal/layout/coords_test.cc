#include <gtest/gtest.h>

#include <cmath>

#include "quilan/internal/layout/layered.h"
#include "quilan/internal/layout/layout_testutil.h"

namespace quilan::layout {
namespace {

using testutil::MakeGraph;

const LayeredOptions kOpt{.NodeSep = 40, .EdgeSep = 10};

TEST(PositionTest, SpacingWithoutSegments) {
  // One rank: real nodes 10 and 30 wide, two plain dummies, a real node 20 wide.
  Graph g = MakeGraph({0, 0, 0, 0, 0}, {},
                      {KindNode, KindNode, KindDummy, KindDummy, KindNode});
  g.W = {10, 30, 0, 0, 20};
  std::vector<double> xs = position(g, kOpt);
  EXPECT_DOUBLE_EQ(xs[1] - xs[0], 40 + (10 + 30) / 2.0);
  EXPECT_DOUBLE_EQ(xs[2] - xs[1], (40 + 10) / 2.0 + 15);
  EXPECT_DOUBLE_EQ(xs[3] - xs[2], 10);
  EXPECT_DOUBLE_EQ(xs[4] - xs[3], (40 + 10) / 2.0 + 10);
  // A single node sits at 0.
  Graph one = MakeGraph({0}, {});
  one.W = {50};
  EXPECT_EQ(position(one, kOpt)[0], 0);
}

TEST(PositionTest, NarrowRanksCentreOnTheWidest) {
  Graph g = MakeGraph({0, 0, 0, 1}, {});
  g.W = {20, 20, 20, 20};
  std::vector<double> xs = position(g, kOpt);
  EXPECT_DOUBLE_EQ(xs[3], xs[1]);
}

TEST(PositionTest, AlignedSegmentsRunPortToPort) {
  Graph g = MakeGraph({0, 1}, {{0, 1, 5, -3}});
  g.W = {20, 20};
  std::vector<double> xs = position(g, kOpt);
  EXPECT_DOUBLE_EQ(xs[0] + 5, xs[1] - 3);
}

TEST(PositionTest, InnerSegmentsWinOverCrossingOnes) {
  // A dummy chain 1 → 3 → 5 crossed by 0 → 4, which ends at a real node: the crossing
  // segment is marked and never aligned, so the chain stays vertical.
  Graph g = MakeGraph({0, 0, 1, 1, 2, 2}, {{1, 3}, {3, 5}, {0, 2}, {2, 4}},
                      {KindNode, KindDummy, KindDummy, KindDummy, KindNode, KindDummy});
  testutil::SetRank(g, 1, {3, 2});
  g.W = {20, 0, 0, 0, 20, 0};
  std::vector<double> xs = position(g, kOpt);
  EXPECT_DOUBLE_EQ(xs[1], xs[3]);
  EXPECT_DOUBLE_EQ(xs[3], xs[5]);
}

TEST(PositionTest, MeanOfTheMiddleValues) {
  const double v[4] = {1, 2, 3, 10};
  EXPECT_EQ(combineFour(v), 2.5);
  const double w[4] = {10, 3, 2, 1};
  EXPECT_EQ(combineFour(w), 2.5);
}

TEST(PositionTest, NeighbourListsSortedByPosition) {
  Graph g = MakeGraph({0, 1, 1, 1}, {{0, 3}, {0, 1}, {0, 2}});
  g.W = {10, 10, 10, 10};
  position(g, kOpt);
  EXPECT_EQ(g.succE, (std::vector<int>{1, 2, 0}));
}

// ---- refinement ----

TEST(RefineTest, EmptyRanksAndFollow) {
  // 0 → 1 → 2 → 3 with dummies 1, 2 alone in ranks 1 and 2; rank 1 of the second graph also
  // holds a label, so it is not empty.
  Graph g = MakeGraph({0, 1, 2, 3}, {{0, 1}, {1, 2}, {2, 3}},
                      {KindNode, KindDummy, KindDummy, KindNode});
  std::vector<uint8_t> empty = emptyRanks(g);
  EXPECT_EQ(empty, (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(follow(g, empty, 0, 1), 2);
  EXPECT_EQ(follow(g, empty, 2, 0), 0);
  EXPECT_EQ(follow(g, {}, 0, 1), 0);
  Graph l = MakeGraph({0, 1, 1, 2}, {{0, 1}, {1, 3}}, {KindNode, KindDummy, KindLabel, KindNode});
  EXPECT_TRUE(emptyRanks(l).empty());
}

TEST(RefineTest, ChainsFollowTheEndWithFewerFreeEnds) {
  Graph g = MakeGraph({0, 1, 2}, {{0, 1}, {1, 2}}, {KindNode, KindDummy, KindNode});
  g.W = {10, 0, 10};
  std::vector<LNode> nodes(3);
  std::vector<LNode*> np{&nodes[0], &nodes[1], &nodes[2]};
  struct {
    int upFree, downFree;
    double want;
  } cases[] = {{3, 1, 20}, {0, 0, 0}, {1, 3, 0}};
  for (const auto& c : cases) {
    std::vector<double> xs{0, 8, 20};
    Free free;
    free[0] = {0, 0, c.downFree};
    free[1] = {c.upFree, 0, 0};
    alignLabels(g, np, xs, free, kOpt, {});
    EXPECT_EQ(xs[1], c.want) << c.upFree << " " << c.downFree;
  }
}

TEST(RefineTest, DisjointRoomsMoveAlone) {
  // 0 → 1 → 3 → 4 with real neighbours 2 (right of 1) and 5 (left of 3) that leave the two
  // dummies no common room.
  Graph g = MakeGraph({0, 1, 1, 2, 3, 2}, {{0, 1}, {1, 3}, {3, 4}},
                      {KindNode, KindDummy, KindNode, KindDummy, KindNode, KindNode});
  testutil::SetRank(g, 2, {5, 3});
  g.W = {10, 0, 10, 0, 10, 10};
  std::vector<double> xs{0, 3, 20, 96, 100, 80};
  std::vector<LNode> nodes(6);
  std::vector<LNode*> np;
  for (auto& n : nodes) np.push_back(&n);
  Free free;
  free[0].assign(6, 0);
  free[1].assign(6, 0);
  alignLabels(g, np, xs, free, {.NodeSep = 10, .EdgeSep = 10}, {});
  EXPECT_EQ(xs[1], 0);
  EXPECT_EQ(xs[3], 100);
}

// A spread node 0 (40 wide) above nodes 1 … k far to its right, all ends leaving it free.
struct SettleCase {
  Graph g;
  std::vector<LNode> nodes;
  std::vector<LNode*> np;
  std::vector<uint8_t> efk, etk;
  Free free;
  std::vector<double> xs;

  explicit SettleCase(int k) {
    std::vector<int> rank(k + 1, 1);
    rank[0] = 0;
    std::vector<testutil::Seg> segs;
    for (int i = 1; i <= k; i++) segs.push_back({0, i});
    g = MakeGraph(rank, segs);
    g.W.assign(k + 1, 10);
    g.W[0] = 40;
    nodes.resize(k + 1);
    nodes[0].W = 40;
    nodes[0].Span = 40;
    for (auto& n : nodes) np.push_back(&n);
    efk.assign(k, EndLeaves);
    etk.assign(k, EndHeld);
    freeEnds(g, efk, etk, free);
    xs.assign(k + 1, 1000);
    xs[0] = 0;
    for (int i = 1; i <= k; i++) xs[i] = 1000 + 30 * i;
  }
  void Run() { settle(g, np, xs, efk, etk, free, {}); }
};

TEST(RefineTest, SettleCentresWhatDoesNotFit) {
  SettleCase three(3);  // 3 ends 16 apart need 32 of the 40: they lean as far as they may
  three.Run();
  EXPECT_EQ(three.g.EFD, (std::vector<double>{-16, 0, 16}));
  SettleCase two(2);  // far ends 1000 away: both lean no further than 40 from the corners
  two.Run();
  EXPECT_EQ(two.g.EFD, (std::vector<double>{-8, 8}));
  SettleCase one(1);  // a single free end goes to the middle
  one.g.EFD[0] = 7;
  one.Run();
  EXPECT_EQ(one.g.EFD[0], 0);
}

TEST(RefineTest, SettleKeepsHeldEndsClear) {
  // Ends 0 and 2 free, end 1 held at offset 0 between them: they keep 16 from it.
  SettleCase c(3);
  c.efk[1] = EndHeld;
  c.g.EFD = {3, 0, -3};
  freeEnds(c.g, c.efk, c.etk, c.free);
  for (int i = 1; i <= 3; i++) c.xs[i] = 0;
  c.Run();
  EXPECT_LE(c.g.EFD[0], -16);
  EXPECT_GE(c.g.EFD[2], 16);
  EXPECT_EQ(c.g.EFD[1], 0);
}

TEST(SnapTest, Threshold) {
  for (auto [apart, snapped] : {std::pair{12.0, true}, {12.5, false}}) {
    Graph g = MakeGraph({0, 1}, {{0, 1}});
    g.W = {10, 10};
    std::vector<double> xs{0, apart};
    snap(g, xs, {}, kOpt);
    EXPECT_EQ(xs[0] == xs[1], snapped) << apart;
  }
}

TEST(SnapTest, SmallerOffsetFirst) {
  // 0 above 1 (3 to the right) and 2 (5 to the right): the nearer link is closed first,
  // so all three end where 1 was.
  Graph g = MakeGraph({0, 1, 1}, {{0, 2}, {0, 1}}, {KindDummy, KindDummy, KindDummy});
  std::vector<double> xs{0, 3, 5};
  snap(g, xs, {}, {.NodeSep = 0, .EdgeSep = 0});
  EXPECT_EQ(xs, (std::vector<double>{3, 3, 3}));
}

TEST(SnapTest, BlockedByNeighbours) {
  // 0 is held by its right neighbour 3, and 1 by its left neighbour 4: neither may move.
  Graph g = MakeGraph({0, 1, 1, 0, 1}, {{0, 1}});
  testutil::SetRank(g, 1, {4, 1, 2});
  g.W = {10, 10, 10, 10, 10};
  std::vector<double> xs{0, 6, 56, 50, -44};
  snap(g, xs, {}, kOpt);
  EXPECT_EQ(xs, (std::vector<double>{0, 6, 56, 50, -44}));
  // 0.01 short of the room is still allowed: 0 moves first (equal blocks).
  xs = {0, 6, 56, 55.99, -44};
  snap(g, xs, {}, kOpt);
  EXPECT_EQ(xs[0], 6);
  EXPECT_EQ(xs[1], 6);
  xs = {0, 6, 56, 55.98, -44};
  snap(g, xs, {}, kOpt);
  EXPECT_EQ(xs[0], 0);
}

// Two edges 0 → dummy → 1 through an empty rank.
struct LineCase {
  Graph g = MakeGraph({0, 2, 1, 1}, {{0, 2}, {2, 1}, {0, 3}, {3, 1}},
                      {KindNode, KindNode, KindDummy, KindDummy});
  std::vector<int> firstDummy{2, 3}, span{2, 2};
  std::vector<uint8_t> onLine = std::vector<uint8_t>(4, 0);
  std::vector<double> xs{0, 10, 40, 60};
};

TEST(StraightenTest, SharedLines) {
  LineCase apart;
  straighten(apart.g, apart.xs, emptyRanks(apart.g), apart.firstDummy, apart.span, 10, apart.onLine);
  EXPECT_EQ(apart.xs[2], 0);
  EXPECT_EQ(apart.xs[3], 10);
  EXPECT_EQ(apart.onLine, (std::vector<uint8_t>{0, 0, 0, 0}));
  LineCase on;
  straighten(on.g, on.xs, emptyRanks(on.g), on.firstDummy, on.span, 0, on.onLine);
  EXPECT_EQ(on.xs[2], 5);
  EXPECT_EQ(on.xs[3], 5);
  EXPECT_EQ(on.onLine, (std::vector<uint8_t>{0, 0, 1, 1}));
  // A lone dummy lands on the midpoint and is marked.
  Graph g = MakeGraph({0, 1, 2}, {{0, 1}, {1, 2}}, {KindNode, KindDummy, KindNode});
  std::vector<double> xs{0, 40, 10};
  std::vector<uint8_t> onLine(3, 0);
  straighten(g, xs, emptyRanks(g), {1}, {2}, 10, onLine);
  EXPECT_EQ(xs[1], 5);
  EXPECT_EQ(onLine[1], 1);
}

TEST(StraightenTest, PastLabels) {
  for (auto [labelX, clear] : {std::pair{50.0, true}, {25.0, false}}) {
    Graph g = MakeGraph({0, 1, 1, 2}, {{0, 1}, {1, 3}}, {KindNode, KindDummy, KindLabel, KindNode});
    g.W = {10, 0, 20, 10};
    std::vector<double> xs{0, 40, labelX, 10};
    std::vector<uint8_t> onLine(4, 0);
    pastLabels(g, xs, {1}, {2}, 10, onLine);
    EXPECT_EQ(xs[1], clear ? 5 : 40) << labelX;
    EXPECT_EQ(onLine[1], clear ? 1 : 0) << labelX;
  }
}

}  // namespace
}  // namespace quilan::layout
