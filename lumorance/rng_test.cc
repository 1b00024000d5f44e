/*
 * Pins down the random source, the ordered map, the cyclic pairing and the coordinate geometry
 * with small inputs and exact results. Draws are scripted through a lambda where their number
 * matters and seeded where only repeatability does. Each test builds its own objects, so no state
 * passes from one to the next.
 */
#include "lumorance/rng.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/geometry.h"

namespace lumorance {
namespace {

TEST(RngTest, ScriptedDrawsAndBounds) {
  int draws = 0;
  Rng r([&]() -> uint64_t {
    draws++;
    return 7;
  });
  // Empty and one-value ranges return their lower bound without a draw, so they leave the sequence
  // of later draws unchanged.
  EXPECT_EQ(r.IntBetween(5, 2), 5);
  EXPECT_EQ(r.IntBetween(3, 3), 3);
  EXPECT_EQ(r.IndexBelow(0), 0);
  EXPECT_EQ(r.Uniform(2.5, 2.5), 2.5);
  EXPECT_EQ(draws, 0);
  // IntBelow draws even though 0 is its sole possible result, which is why these three calls bring
  // draws to 3.
  EXPECT_EQ(r.IntBelow(0, 1), 0);
  EXPECT_EQ(r.IntBetween(0, 9), 7);
  EXPECT_EQ(r.Float(), 7 * 0x1p-53);
  EXPECT_EQ(draws, 3);

  // The top partial block of 2^64 is rejected, so a draw there is taken again.
  std::vector<uint64_t> script = {~uint64_t(0), 4};
  // Dividing 2^64 by 10 leaves 6, so the six largest values are rejected: the first entry is one
  // of them, 4 is taken, and k ends at 2.
  size_t k = 0;
  Rng rej([&] { return script[k++]; });
  EXPECT_EQ(rej.IntBelow(0, 10), 4);
  EXPECT_EQ(k, 2u);

  Rng a(42), b(42);
  for (int i = 0; i < 100; i++) {
    int64_t v = a.IntBetween(-3, 3);
    EXPECT_EQ(v, b.IntBetween(-3, 3));
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
  }
  std::vector<int> items = {1, 2, 3, 4, 5};
  a.Shuffle(items);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(OrderedMapTest, IndexFromTheNinthKeyAndAutoIDs) {
  OrderedMap<int> m;
  for (int i = 0; i < 8; i++) m.Set("k" + std::to_string(i), std::make_unique<int>(i));
  EXPECT_FALSE(m.hasIndex());
  // Taken before the ninth key creates the index, to show that the value keeps its address.
  int* before = m.Get("k3");
  m.Set("k8", std::make_unique<int>(8));
  EXPECT_TRUE(m.hasIndex());
  EXPECT_EQ(*m.Get("k3"), 3);
  EXPECT_EQ(before, m.Get("k3"));
  m.Set("k2", std::make_unique<int>(20));
  EXPECT_EQ(m.Keys()[2], "k2");
  EXPECT_EQ(*m.Get("k2"), 20);
  EXPECT_EQ(m.Len(), 9u);
  m.Clear();
  EXPECT_FALSE(m.hasIndex());

  OrderedMap<int> ids;
  ids.Set("0", std::make_unique<int>(0));
  ids.Set("2", std::make_unique<int>(2));
  EXPECT_EQ(ids.nextAutoID(), "3");
}

TEST(CyclicDistributionTest, Runs) {
  auto runs = [](size_t large, size_t small) {
    std::vector<size_t> l(large), s(small);
    for (size_t i = 0; i < small; i++) s[i] = i;
    std::vector<int> counts(small);
    for (const auto& d : cyclicDistribution(l, s)) counts[d.small]++;
    return counts;
  };
  EXPECT_EQ(runs(7, 3), (std::vector<int>{3, 2, 2}));
  EXPECT_EQ(runs(10, 3), (std::vector<int>{4, 3, 3}));
  EXPECT_EQ(runs(8, 3), (std::vector<int>{3, 3, 2}));
  // The first list sets the number of pairs even when it is the shorter one, so the 2 stays
  // unpaired.
  auto two = cyclicDistribution(std::vector<int>{10, 11}, std::vector<int>{0, 1, 2});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].small, 0);
  EXPECT_EQ(two[1].small, 1);
  EXPECT_TRUE(cyclicDistribution(std::vector<int>{1}, std::vector<int>{}).empty());
}

TEST(GeometryTest, LinesCirclesRectsRays) {
  EXPECT_DOUBLE_EQ(FindLengthOfLine({1, 1}, {4, 5}, false), 5);
  EXPECT_DOUBLE_EQ(FindLengthOfLine({1, 1}, {4, 5}, true), std::sqrt(73.0));
  // Halves round to the even column: 1.5 and 2.5 both give 2.
  EXPECT_EQ(FindCoordOnLine({0, 0}, {3, 0}, 0.5).Column, 2);
  EXPECT_EQ(FindCoordOnLine({0, 0}, {5, 0}, 0.5).Column, 2);
  EXPECT_EQ(FindCoordsOnCircle({10, 10}, 1, 0, false).size(), 6u);
  EXPECT_EQ(FindCoordsOnCircle({10, 10}, 2, 0, false).size(), 13u);
  EXPECT_TRUE(FindCoordsOnCircle({10, 10}, 0, 0, false).empty());
  auto rect = FindCoordsInRect({5, 5}, 1);
  ASSERT_EQ(rect.size(), 9u);
  EXPECT_EQ(rect[0], (Coord{4, 4}));
  EXPECT_EQ(rect[1], (Coord{4, 5}));
  EXPECT_EQ(FindCoordsInCircle({5, 5}, 1), (std::vector<Coord>{{4, 5}, {5, 5}, {6, 5}}));
  EXPECT_TRUE(FindCoordsInCircle({5, 5}, 0).empty());
  // The offset counts from the target: 5 past a distance of 5 gives {6, 8}. An offset of -5 leaves
  // no distance, and the target itself is returned instead of the origin.
  EXPECT_EQ(ExtrapolateAlongRay({0, 0}, {3, 4}, -5), (Coord{3, 4}));
  EXPECT_EQ(ExtrapolateAlongRay({2, 2}, {2, 2}, 7), (Coord{2, 2}));
  EXPECT_EQ(ExtrapolateAlongRay({0, 0}, {3, 4}, 5), (Coord{6, 8}));
  EXPECT_FALSE(FindNormalizedDistanceFromCenter(1, 4, 1, 4, {5, 1}).found);
  auto d = FindNormalizedDistanceFromCenter(1, 4, 1, 4, {2, 2});
  EXPECT_TRUE(d.found);
  EXPECT_DOUBLE_EQ(d.distance, 0);
}

}  // namespace
}  // namespace lumorance
