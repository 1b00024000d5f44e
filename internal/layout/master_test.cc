/*
 * Pins the exact cell arithmetic of master-stack tiling, from the one-dimensional dividers up to
 * whole layouts. The even, weighted, three-way and ratio splits are checked on bare numbers first;
 * the CalculateMasterLayout tests then meet the same gap and rounding rules again as tile
 * positions and sizes. Shape resolution, position names and the JSON form of the weights have
 * tests of their own. Expected values are literal cells, so a change in rounding, or in which
 * window gets a spare cell, fails here. The tests share no state; params builds a plain setup that
 * they adjust.
 */
#include "internal/layout/master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.h"

namespace kelvo::layout {
namespace {

using Tiles = std::vector<TileLayout>;
using Spans = std::vector<span>;

// Even division takes the gaps off the total first and hands leftover cells to the leading spans.
// With total 10, three spans and gap 1, 8 cells remain and split into 3, 3 and 2. A span keeps at
// least one cell even when the total is zero or negative, and a count of zero or less gives an
// empty list.
TEST(MasterTest, Spans) {
  struct Case {
    int origin, total, n, gap;
    Spans want;
  };
  const Case cases[] = {
      {0, 10, 3, 1, {{0, 3}, {4, 3}, {8, 2}}},
      {0, 2, 3, 1, {{0, 1}, {1, 1}, {2, 1}}},  // the gap drops to 0
      {5, 11, 3, 3, {{5, 2}, {10, 2}, {15, 1}}},
      {0, 7, 3, 3, {{0, 1}, {3, 1}, {6, 1}}},  // the gap shrinks to (7 - 3) / 2
      {0, 0, 2, 1, {{0, 1}, {1, 1}}},          // less room than windows: size 1 each
      {3, 7, 1, 2, {{3, 7}}},
      {3, 0, 1, 2, {{3, 1}}},
      {3, -4, 1, 2, {{3, 1}}},
      {0, 10, 0, 1, {}},
      {0, 10, -2, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans(c.origin, c.total, c.n, c.gap), c.want)
        << c.origin << " " << c.total << " " << c.n << " " << c.gap;
  }
}

TEST(MasterTest, WeightedSpans) {
  // Weight 1 of 4 is worth 2.5 of the 10 cells and comes out as 3; the other span gets the
  // remaining 7, so nothing is lost to rounding.
  EXPECT_EQ(weightedSpans(0, 10, 2, {1, 3}, 0), (Spans{{0, 3}, {3, 7}}));
  // Two gaps leave 19 of the 21 cells. The exact shares 4.75, 4.75 and 9.5 become 5, 5 and 9,
  // which still add up to 19.
  EXPECT_EQ(weightedSpans(2, 21, 3, {1, 1, 2}, 1), (Spans{{2, 5}, {8, 5}, {14, 9}}));
  // Every span keeps a cell however small its weight.
  EXPECT_EQ(weightedSpans(0, 5, 3, {1e-9, 1e-9, 1}, 0), (Spans{{0, 1}, {1, 1}, {2, 3}}));
  // With the heavy weight in front, the first span has to stop at 3 so that the two after it still
  // get a cell.
  EXPECT_EQ(weightedSpans(0, 5, 3, {1, 1e-9, 1e-9}, 0), (Spans{{0, 3}, {3, 1}, {4, 1}}));
  const double inf = std::numeric_limits<double>::infinity();
  // Lists that must give the even division: a zero, negative, not-a-number or infinite weight, too
  // many or too few weights, and none. The two 1e308 are finite by themselves, but their sum
  // overflows to infinity.
  const std::vector<double> bad[] = {{0, 3}, {-1, 3}, {std::nan(""), 3}, {inf, 3}, {1, 2, 3},
                                     {1},    {},      {1e308, 1e308}};
  for (const auto& w : bad) {
    EXPECT_EQ(weightedSpans(0, 10, 2, w, 1), spans(0, 10, 2, 1)) << w.size();
  }
  // Too little room: the spans of the shrunk gap.
  EXPECT_EQ(weightedSpans(0, 2, 3, {1, 2, 3}, 1), (Spans{{0, 1}, {1, 1}, {2, 1}}));
}

TEST(MasterTest, SplitThree) {
  // Two gaps of 2 leave 96 cells; half of them, 48, go to the middle and the sides share the other
  // 48.
  threeSpans s = splitThree(0, 100, 0.5, 2);
  EXPECT_EQ(s.left, (span{0, 24}));
  EXPECT_EQ(s.middle, (span{26, 48}));
  EXPECT_EQ(s.right, (span{76, 24}));
  s = splitThree(0, 4, 0.5, 2);  // the gap drops to 0; avail 4
  EXPECT_EQ(s.left, (span{0, 1}));
  EXPECT_EQ(s.middle, (span{1, 2}));
  EXPECT_EQ(s.right, (span{3, 1}));
  s = splitThree(10, 30, 0.99, 0);  // the middle leaves a cell on each side
  // 0.99 of 30 truncates to 29, which would leave a single cell for two sides, so the middle is
  // held at 28.
  EXPECT_EQ(s.middle.Size, 28);
  EXPECT_EQ(s.left, (span{10, 1}));
  EXPECT_EQ(s.right, (span{39, 1}));
  s = splitThree(0, 1, 0.5, 5);  // smaller than three cells: three cells anyway
  EXPECT_EQ(s.left.Size + s.middle.Size + s.right.Size, 3);
}

TEST(MasterTest, SplitByRatio) {
  EXPECT_EQ(splitByRatio(0, 160, 0.5, 1).avail, 159);
  EXPECT_EQ(splitByRatio(0, 160, 0.5, 1).near, 79);
  EXPECT_EQ(splitByRatio(0, 45, 0.3, 1).near, 13);
  EXPECT_EQ(splitByRatio(0, 1, 0.5, 3).avail, 2);
  EXPECT_EQ(splitByRatio(0, 1, 0.5, 3).near, 1);
  EXPECT_EQ(splitByRatio(0, 10, 0.001, 0).near, 1);
  EXPECT_EQ(splitByRatio(0, 10, 0.999, 0).near, 9);
}

// Leaves StackRatio, Grid and Splits at their zero values, so a test that needs one of them sets
// it on the result.
MasterParams params(std::string pos, int count = 1, double ratio = 0.5, int gap = 0) {
  MasterParams p;
  p.Position = std::move(pos);
  p.Count = count;
  p.Ratio = ratio;
  p.Gap = gap;
  return p;
}

// A lone window fills the area whatever the position, master count or grid setting say; top only
// shifts its Y.
TEST(MasterTest, OneWindowTakesTheArea) {
  MasterParams p = params("right", 3);
  p.Grid = true;
  EXPECT_EQ(CalculateMasterLayout(1, 80, 20, 2, p), (Tiles{{0, 2, 80, 20}}));
  EXPECT_TRUE(CalculateMasterLayout(0, 80, 20, 2, p).empty());
  EXPECT_TRUE(CalculateMasterLayout(-1, 80, 20, 2, p).empty());
}

// Covers how position, screen shape, ratio and master count choose the tiles. Left and right hold
// only while the width is at least twice the height: 100 by 60 turns them into top and bottom,
// while 120 by 60 is just wide enough. A centre layout needs two stack windows, one for each side,
// and otherwise acts as left.
TEST(MasterTest, Positions) {
  struct Case {
    const char* name;
    int n, w, h, top;
    MasterParams p;
    Tiles want;
  };
  // clang-format off
  const Case cases[] = {
      {"left across 160 gap 1", 2, 160, 45, 0, params("left", 1, 0.5, 1),
       {{0, 0, 79, 45}, {80, 0, 80, 45}}},
      {"right", 2, 160, 45, 3, params("right"), {{80, 3, 80, 45}, {0, 3, 80, 45}}},
      {"unknown is left", 2, 160, 45, 0, params("middle"), {{0, 0, 80, 45}, {80, 0, 80, 45}}},
      {"narrow left becomes top", 2, 100, 60, 0, params("left"),
       {{0, 0, 100, 30}, {0, 30, 100, 30}}},
      {"narrow right becomes bottom", 2, 100, 60, 0, params("right"),
       {{0, 30, 100, 30}, {0, 0, 100, 30}}},
      {"wide keeps side by side", 2, 120, 60, 0, params("left"),
       {{0, 0, 60, 60}, {60, 0, 60, 60}}},
      {"top", 3, 100, 40, 1, params("top"),
       {{0, 1, 100, 20}, {0, 21, 50, 20}, {50, 21, 50, 20}}},
      {"bottom", 3, 100, 40, 1, params("bottom"),
       {{0, 21, 100, 20}, {0, 1, 50, 20}, {50, 1, 50, 20}}},
      {"center with two falls back to left", 2, 160, 45, 0, params("center"),
       {{0, 0, 80, 45}, {80, 0, 80, 45}}},
      {"center with three", 3, 100, 30, 0, params("center"),
       {{25, 0, 50, 30}, {75, 0, 25, 30}, {0, 0, 25, 30}}},
      {"center with four", 4, 100, 30, 0, params("center"),
       {{25, 0, 50, 30}, {75, 0, 25, 15}, {0, 0, 25, 30}, {75, 15, 25, 15}}},
      {"ratio 0.95 is 0.9", 2, 200, 50, 0, params("left", 1, 0.95),
       {{0, 0, 180, 50}, {180, 0, 20, 50}}},
      {"ratio 0.05 is 0.1", 2, 200, 50, 0, params("left", 1, 0.05),
       {{0, 0, 20, 50}, {20, 0, 180, 50}}},
      {"ratio 0 is 0.5", 2, 200, 50, 0, params("left", 1, 0),
       {{0, 0, 100, 50}, {100, 0, 100, 50}}},
      {"ratio NaN is 0.5", 2, 200, 50, 0, params("left", 1, std::nan("")),
       {{0, 0, 100, 50}, {100, 0, 100, 50}}},
      {"count 0 is one master", 3, 90, 30, 0, params("left", 0),
       {{0, 0, 45, 30}, {45, 0, 45, 15}, {45, 15, 45, 15}}},
      {"count negative is one master", 3, 90, 30, 0, params("left", -4),
       {{0, 0, 45, 30}, {45, 0, 45, 15}, {45, 15, 45, 15}}},
      {"count at n: no stack", 3, 90, 30, 0, params("left", 3),
       {{0, 0, 90, 10}, {0, 10, 90, 10}, {0, 20, 90, 10}}},
      {"count above n on top: side by side", 3, 90, 30, 2, params("top", 9),
       {{0, 2, 30, 30}, {30, 2, 30, 30}, {60, 2, 30, 30}}},
      {"two masters", 4, 100, 40, 0, params("left", 2),
       {{0, 0, 50, 20}, {0, 20, 50, 20}, {50, 0, 50, 20}, {50, 20, 50, 20}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The lists are compared in window order, so a master drawn on the right or at the bottom
    // still comes first.
    EXPECT_EQ(CalculateMasterLayout(c.n, c.w, c.h, c.top, c.p), c.want) << c.name;
  }
}

TEST(MasterTest, StackRatioAndWeights) {
  // With gap 1 the stack has 44 of the 45 rows: 0.3 of that is 13.2, cut to 13, and the second
  // window takes 31 from row 14.
  MasterParams p = params("left", 1, 0.5, 1);
  p.StackRatio = 0.3;
  Tiles t = CalculateMasterLayout(3, 160, 45, 0, p);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], (TileLayout{80, 0, 80, 13}));
  EXPECT_EQ(t[2], (TileLayout{80, 14, 80, 31}));
  p.StackRatio = 0.01;  // clamped to 0.1: trunc(4.4) = 4
  EXPECT_EQ(CalculateMasterLayout(3, 160, 45, 0, p)[1].Height, 4);
  // Two stack weights take precedence over the stack ratio.
  p.StackRatio = 0.3;
  // Of 43 free rows, weights 3 and 1 ask for 32.25 and 10.75 and get 32 and 11. The ratio of 0.3
  // would have given the first window only 12.
  p.Splits.Stack = {3, 1};
  t = CalculateMasterLayout(3, 160, 44, 0, p);
  EXPECT_EQ(t[1], (TileLayout{80, 0, 80, 32}));
  EXPECT_EQ(t[2], (TileLayout{80, 33, 80, 11}));
  // Master weights along the master area.
  MasterParams m = params("left", 2);
  m.Splits.Masters = {1, 3};
  t = CalculateMasterLayout(3, 100, 40, 0, m);
  EXPECT_EQ(t[0], (TileLayout{0, 0, 50, 10}));
  EXPECT_EQ(t[1], (TileLayout{0, 10, 50, 30}));
  EXPECT_EQ(t[2], (TileLayout{50, 0, 50, 40}));
  // Centre: even stack windows weigh the right column, odd ones the left.
  MasterParams c = params("center");
  // Stack windows 0 and 2 go right with weights 1 and 3, hence 10 and 30 rows; windows 1 and 3 go
  // left with equal weights, hence 20 each.
  c.Splits.Stack = {1, 1, 3, 1};
  t = CalculateMasterLayout(5, 100, 40, 0, c);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1], (TileLayout{75, 0, 25, 10}));
  EXPECT_EQ(t[3], (TileLayout{75, 10, 25, 30}));
  EXPECT_EQ(t[2], (TileLayout{0, 0, 25, 20}));
  EXPECT_EQ(t[4], (TileLayout{0, 20, 25, 20}));
}

TEST(MasterTest, Grid) {
  MasterParams p = params("left");
  p.Grid = true;
  EXPECT_EQ(CalculateMasterLayout(4, 100, 40, 2, p),
            (Tiles{{0, 2, 50, 20}, {50, 2, 50, 20}, {0, 22, 50, 20}, {50, 22, 50, 20}}));
  // The grid needs more than the flag: three windows, a right-hand position or two masters each
  // turn it off here.
  EXPECT_TRUE(resolveMasterShape(4, 100, 40, p).grid);
  EXPECT_FALSE(resolveMasterShape(3, 100, 40, p).grid);
  MasterParams right = p;
  right.Position = "right";
  EXPECT_FALSE(resolveMasterShape(4, 100, 40, right).grid);
  MasterParams two = p;
  two.Count = 2;
  EXPECT_FALSE(resolveMasterShape(4, 100, 40, two).grid);

  // Seven windows make three columns, and the single window left for the last row spreads over the
  // full 90 cells.
  Tiles seven = CalculateMasterLayout(7, 90, 30, 0, p);
  EXPECT_EQ(seven, (Tiles{{0, 0, 30, 10},
                          {30, 0, 30, 10},
                          {60, 0, 30, 10},
                          {0, 10, 30, 10},
                          {30, 10, 30, 10},
                          {60, 10, 30, 10},
                          {0, 20, 90, 10}}));
  // Row and cell weights; cells of the wrong length are ignored.
  p.Splits.Rows = {1, 3};
  // Cell weights run through the windows in order and count within their own row: 1 and 3 split
  // the first row into 25 and 75, 1 and 1 halve the second.
  p.Splits.Cells = {1, 3, 1, 1};
  EXPECT_EQ(CalculateMasterLayout(4, 100, 40, 0, p),
            (Tiles{{0, 0, 25, 10}, {25, 0, 75, 10}, {0, 10, 50, 30}, {50, 10, 50, 30}}));
  // Three cell weights for four windows leave the columns even, but the row weights still apply,
  // so the first row stays 10 high.
  p.Splits.Cells = {1, 3, 1};
  EXPECT_EQ(CalculateMasterLayout(4, 100, 40, 0, p)[1], (TileLayout{50, 0, 50, 10}));
  EXPECT_EQ(gridColumns(6), 2);
  EXPECT_EQ(gridColumns(7), 3);
}

// Without windows the shape is left with one master and no stack, even at 100 by 60, where a pair
// of windows placed right resolves to bottom. Position names are case-sensitive, and 120 by 60 is
// the exact limit for standing side by side.
TEST(MasterTest, ShapeAndPositions) {
  EXPECT_EQ(resolveMasterShape(5, 100, 40, params("center", 2)),
            (masterShape{false, "center", 2, 3}));
  EXPECT_EQ(resolveMasterShape(2, 100, 60, params("right")), (masterShape{false, "bottom", 1, 1}));
  EXPECT_EQ(resolveMasterShape(2, 100, 60, params("top")), (masterShape{false, "top", 1, 1}));
  EXPECT_EQ(resolveMasterShape(0, 100, 60, params("x", 3)), (masterShape{false, "left", 1, 0}));
  for (auto pos : MasterPositions) {
    EXPECT_TRUE(IsMasterPosition(pos));
    EXPECT_EQ(ValidMasterPosition(pos), pos);
  }
  EXPECT_FALSE(IsMasterPosition("Left"));
  EXPECT_EQ(ValidMasterPosition(""), "left");
  EXPECT_TRUE(alongX("top"));
  EXPECT_TRUE(alongX("bottom"));
  EXPECT_FALSE(alongX("center"));
  EXPECT_TRUE(MasterStackSideBySide(120, 60));
  EXPECT_FALSE(MasterStackSideBySide(119, 60));
  EXPECT_EQ(clampSplitRatio(0.95), 0.9);
  EXPECT_EQ(clampSplitRatio(0.05), 0.1);
  EXPECT_EQ(clampSplitRatio(0.42), 0.42);
}

TEST(MasterTest, SplitsRecord) {
  MasterSplits s;
  EXPECT_TRUE(s.IsZero());
  EXPECT_EQ(*base::json::Marshal(s), "{}");
  s.Stack = {1, 2.5};
  s.Cells = {3};
  EXPECT_FALSE(s.IsZero());
  EXPECT_EQ(*base::json::Marshal(s), R"({"stack":[1,2.5],"cells":[3]})");
  // The clone holds its own vectors, so changing its cell weight must not reach s.
  MasterSplits c = s.Clone();
  EXPECT_TRUE(c.Equal(s));
  c.Cells[0] = 4;
  EXPECT_FALSE(c.Equal(s));
  EXPECT_EQ(s.Cells[0], 3);
  MasterSplits moved;
  // The same numbers under Rows and under Stack are different splits: Equal goes by field, not
  // just by the values present.
  moved.Rows = {1, 2.5};
  EXPECT_FALSE(moved.Equal(MasterSplits{{}, {1, 2.5}, {}, {}}));
  MasterSplits read;
  ASSERT_TRUE(base::json::Unmarshal(R"({"masters":[2,1],"rows":[1]})", read).has_value());
  EXPECT_EQ(read.Masters, (std::vector<double>{2, 1}));
  EXPECT_EQ(read.Rows, (std::vector<double>{1}));
}

}  // namespace
}  // namespace kelvo::layout
