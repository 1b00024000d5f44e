/*
 * Checks the snap geometry with tables of cases, each run through one function and compared with a
 * literal result. The expected values pin down edge behaviour: inclusive margins, where odd cells
 * go, unknown zone and side numbers, and the order in which the neighbour search applies its
 * criteria.
 */
#include "internal/layout/snap.h"

#include <gtest/gtest.h>

namespace kelvo::layout {
namespace {

// With a margin of 5 the region has its left band up to x = 5 and its right band from x = 95, so
// (5, 5) and (95, 35) are the last points still in a corner, while (6, 6) is in no zone.
TEST(SnapTest, ZoneAt) {
  const Rect region{0, 0, 100, 40};
  struct Case {
    int x, y, want;
  };
  const Case cases[] = {
      {3, 2, kSnapTopLeft},     {97, 3, kSnapTopRight},     {50, 0, kSnapFull},
      {2, 20, kSnapLeft},       {98, 20, kSnapRight},       {50, 38, kSnapNone},
      {3, 38, kSnapBottomLeft}, {96, 36, kSnapBottomRight}, {50, 20, kSnapNone},
      {5, 5, kSnapTopLeft},     {6, 6, kSnapNone},          {95, 35, kSnapBottomRight},
      {-50, 20, kSnapLeft},     {500, 20, kSnapRight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnapZoneAt(region, c.x, c.y), c.want) << c.x << "," << c.y;
  }
  // A region away from the origin shows that the margin is measured from its own X: the left band
  // ends at 15, so 12 and 3 are in it and 16 is not.
  EXPECT_EQ(SnapZoneAt({10, 5, 100, 40}, 12, 30), kSnapLeft);
  EXPECT_EQ(SnapZoneAt({10, 5, 100, 40}, 3, 30), kSnapLeft);
  EXPECT_EQ(SnapZoneAt({10, 5, 100, 40}, 16, 30), kSnapNone);
}

// The odd sizes 101 and 41 make the rounding visible: 41 rows split into 20 above and 21 below.
// Numbers that name no zone get the centred rectangle.
TEST(SnapTest, Bounds) {
  const Rect region{0, 0, 101, 41};
  struct Case {
    int snap;
    Rect want;
  };
  const Case cases[] = {
      {kSnapLeft, {0, 0, 50, 41}},
      {kSnapRight, {50, 0, 51, 41}},
      {kSnapTopLeft, {0, 0, 50, 20}},
      {kSnapTopRight, {50, 0, 50, 20}},
      {kSnapBottomLeft, {0, 20, 50, 21}},
      {kSnapBottomRight, {50, 20, 50, 21}},
      {kSnapFull, {0, 0, 101, 41}},
      {kSnapCentered, {25, 10, 50, 20}},
      {kSnapNone, {25, 10, 50, 20}},
      {42, {25, 10, 50, 20}},
      {-1, {25, 10, 50, 20}},
  };
  for (const Case& c : cases) EXPECT_EQ(SnapBounds(region, c.snap), c.want) << c.snap;
  // The halves are added to the region's origin: 10 + 40 = 50 and 4 + 10 = 14.
  EXPECT_EQ(SnapBounds({10, 4, 80, 20}, kSnapBottomRight), (Rect{50, 14, 40, 10}));
}

TEST(SnapTest, Sides) {
  EXPECT_EQ(ParseSide("left"), (ParsedSide{kSideLeft, true}));
  EXPECT_EQ(ParseSide("right"), (ParsedSide{kSideRight, true}));
  EXPECT_EQ(ParseSide("up"), (ParsedSide{kSideUp, true}));
  EXPECT_EQ(ParseSide("down"), (ParsedSide{kSideDown, true}));
  // Matching is case-sensitive, and a failed parse still carries the left side, so callers must
  // look at ok.
  EXPECT_EQ(ParseSide("Up"), (ParsedSide{kSideLeft, false}));
  EXPECT_EQ(ParseSide(""), (ParsedSide{kSideLeft, false}));

  const Rect r{2, 3, 10, 5};
  EXPECT_EQ(towardRight(r, kSideRight), r);
  // An unknown side leaves the rectangle as it is, like a search to the right.
  EXPECT_EQ(towardRight(r, 9), r);
  EXPECT_EQ(towardRight(r, kSideLeft), (Rect{-12, 3, 10, 5}));
  EXPECT_EQ(towardRight(r, kSideUp), (Rect{-8, 2, 5, 10}));
  EXPECT_EQ(towardRight(r, kSideDown), (Rect{3, 2, 5, 10}));
}

// Offsets compare doubled centres: in the better centred case they are |6 - 20| = 14 and |20 - 20|
// = 0, so index 1 wins. In the equal offset case both centres double to 30, and an overlap of 10
// beats one of 6.
TEST(NeighbourTest, Ranking) {
  const Rect from{0, 0, 50, 20};
  struct Case {
    const char* name;
    Rect from;
    std::vector<Rect> cands;
    int side;
    bool fallback;
    int want;
  };
  // clang-format off
  const Case cases[] = {
      {"earlier index wins the tie, single-cell overlap ranks last", from,
       {{51, 19, 49, 1}, {51, 0, 49, 10}, {51, 10, 49, 10}}, kSideRight, false, 1},
      {"the example order", from, {{51, 0, 49, 10}, {51, 10, 49, 10}, {51, 19, 49, 1}},
       kSideRight, false, 0},
      {"nearest gap first", from, {{60, 0, 40, 20}, {52, 15, 10, 2}}, kSideRight, false, 1},
      {"better centred", from, {{51, 0, 49, 6}, {51, 7, 49, 6}}, kSideRight, false, 1},
      {"larger overlap on equal offset", {0, 10, 50, 10}, {{51, 12, 49, 6}, {51, 5, 49, 20}},
       kSideRight, false, 1},
      {"nothing further", from, {{0, 30, 50, 20}, {-60, 0, 50, 20}, {10, 0, 40, 20}}, kSideRight,
       false, -1},
      {"not facing skipped without fallback", from, {{60, 30, 10, 10}}, kSideRight, false, -1},
      {"not facing taken with fallback", from, {{60, 30, 10, 10}}, kSideRight, true, 0},
      {"facing beats not facing with fallback", from, {{52, 40, 10, 10}, {90, 0, 10, 20}},
       kSideRight, true, 1},
      {"nearer not facing wins among them", from, {{60, 60, 10, 10}, {60, 25, 10, 10}},
       kSideRight, true, 1},
      {"left", {50, 0, 50, 20}, {{0, 0, 49, 20}, {60, 0, 40, 20}}, kSideLeft, false, 0},
      {"up", {0, 20, 50, 20}, {{0, 41, 50, 10}, {0, 0, 50, 19}}, kSideUp, false, 1},
      {"down", {0, 0, 50, 20}, {{0, 41, 50, 10}, {0, 21, 50, 19}}, kSideDown, false, 1},
      {"empty list", from, {}, kSideRight, true, -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(Neighbour(c.from, c.cands, c.side, c.fallback), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::layout
