// Shelf packing, the change log, growing and repacking of the texture atlas.

#include "vexa/internal/scene/atlas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vexa/internal/scene/testing.h"

namespace vexa::scene {
namespace {

TEST(AtlasTest, ShelvesOpenWithStepRoundedHeights) {
  Atlas a(1, 256, 256);
  auto c1 = a.Alloc(10, 12);  // ph 13, step 4: a shelf of 16
  EXPECT_TRUE(c1.Ok);
  EXPECT_EQ(c1.X, 0);
  EXPECT_EQ(c1.Y, 0);
  auto c2 = a.Alloc(10, 12);
  EXPECT_EQ(c2.X, 11);
  EXPECT_EQ(c2.Y, 0);
  // Too tall for the shelf of 16, and too short for it (16 > 5 + 6/4 + 3 = 9): new shelves.
  auto tall = a.Alloc(10, 20);  // ph 21, step 4: 24 rows from 16
  EXPECT_EQ(tall.Y, 16);
  EXPECT_EQ(tall.X, 0);
  auto low = a.Alloc(10, 5);  // ph 6: 8 rows from 40
  EXPECT_EQ(low.Y, 40);
  // A 10 × 13 cell fits the shelf of 16 (14 ≤ 16 ≤ 13 + 3 + 3).
  auto fit = a.Alloc(10, 13);
  EXPECT_EQ(fit.Y, 0);
  EXPECT_EQ(fit.X, 22);
  // Transient shelves come from the far end.
  auto t = a.AllocTransient(10, 12);
  EXPECT_EQ(t.Y, 256 - 16);
  EXPECT_FALSE(a.Alloc(300, 1).Ok);
  EXPECT_FALSE(a.Alloc(1, 256).Ok);
}

TEST(AtlasTest, LongLivedAllocationStopsAtTheTransientArea) {
  Atlas a(1, 16, 32);
  EXPECT_TRUE(a.AllocTransient(15, 15).Ok);  // rows 16..32
  EXPECT_TRUE(a.Alloc(15, 15).Ok);           // rows 0..16
  EXPECT_FALSE(a.Alloc(3, 3).Ok) << "bottom reached top";
  a.ResetTransient();
  EXPECT_TRUE(a.Alloc(3, 3).Ok);
}

TEST(AtlasTest, PutClearsGuttersAndLogsChanges) {
  Atlas a(1, 8, 8);
  std::fill(a.Pix.begin(), a.Pix.end(), 9);
  uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  a.Put(2, 1, 3, 2, src, 3);
  EXPECT_EQ(a.Pix[1 * 8 + 2], 1);
  EXPECT_EQ(a.Pix[2 * 8 + 4], 6);
  EXPECT_EQ(a.Pix[1 * 8 + 5], 0) << "gutter column";
  EXPECT_EQ(a.Pix[3 * 8 + 5], 0) << "gutter row reaches the gutter column";
  EXPECT_EQ(a.Pix[3 * 8 + 6], 9);
  EXPECT_EQ(a.Pix[1 * 8 + 6], 9);
  std::vector<IntRect> out;
  auto d = a.Changes(a.Generation(), 0, out);
  EXPECT_FALSE(d.Full);
  ASSERT_EQ(d.Rects.size(), 1u);
  EXPECT_EQ(d.Rects[0], (IntRect{{2, 1}, {6, 4}}));
  // A cell touching the right and bottom edges clears no gutter and reports a clipped change.
  a.Put(5, 6, 3, 2, src, 3);
  EXPECT_EQ(a.Pix[6 * 8 + 7], 3);
  d = a.Changes(a.Generation(), 1, out);
  ASSERT_EQ(d.Rects.size(), 1u);
  EXPECT_EQ(d.Rects[0], (IntRect{{5, 6}, {8, 8}}));
  EXPECT_TRUE(a.Changes(a.Generation() + 1, 2, out).Full);
  d = a.Changes(a.Generation(), a.Version(), out);
  EXPECT_FALSE(d.Full);
  EXPECT_TRUE(d.Rects.empty());
}

// Put writes only cells that lie inside the atlas, and stops at the end of a short source.
TEST(AtlasTest, PutWritesOnlyInsideTheAtlas) {
  struct Case {
    const char* what;
    int x, y, w, h;
  };
  const Case outside[] = {{"left of it", -1, 0, 2, 2},     {"above it", 0, -1, 2, 2},
                          {"past the right edge", 7, 0, 2, 2}, {"past the bottom", 0, 7, 2, 2},
                          {"a negative size", 2, 2, -1, 2}};
  uint8_t src[16];
  std::fill(std::begin(src), std::end(src), 7);
  for (const Case& c : outside) {
    Atlas a(1, 8, 8);
    std::vector<uint8_t> before = a.Pix;
    uint64_t v = a.Version();
    a.Put(c.x, c.y, c.w, c.h, src, 2);
    EXPECT_EQ(a.Pix, before) << c.what;
    EXPECT_EQ(a.Version(), v) << c.what << ": nothing logged";
  }
  Atlas a(1, 8, 8);
  uint8_t three[3] = {1, 2, 3};
  a.Put(0, 0, 2, 2, three, 2);
  EXPECT_EQ(a.Pix[0], 1);
  EXPECT_EQ(a.Pix[1], 2);
  EXPECT_EQ(a.Pix[8], 0) << "the row the source does not hold is not read";
}

TEST(AtlasTest, LogTrimmingAndCollapsedChanges) {
  Atlas a(1, 64, 64);
  uint8_t px = 1;
  for (int i = 0; i < 600; i++) a.Put(i % 60, (i / 60) % 60, 1, 1, {&px, 1}, 1);
  // 513 entries were cut to 256, then 87 more came: 343; the oldest is version 258.
  std::vector<IntRect> out;
  EXPECT_TRUE(a.Changes(a.Generation(), 256, out).Full) << "version + 1 < oldest";
  auto d = a.Changes(a.Generation(), 257, out);
  EXPECT_FALSE(d.Full);
  EXPECT_EQ(d.Rects.size(), 1u) << "more than 32 changes collapse into their union";
  d = a.Changes(a.Generation(), 600 - 32, out);
  EXPECT_EQ(d.Rects.size(), 32u);
  Atlas empty(1, 4, 4);
  EXPECT_TRUE(empty.Changes(empty.Generation(), 5, out).Full) << "nothing logged";
}

TEST(AtlasTest, GrowKeepsLongLivedRows) {
  Atlas a(4, 4096, 2048);
  EXPECT_TRUE(a.Grow());
  EXPECT_EQ(a.W, 4096);
  EXPECT_EQ(a.H, 4096);
  EXPECT_FALSE(a.Grow());
  Atlas b(1, 8, 8);
  auto c = b.Alloc(2, 2);
  uint8_t src[4] = {1, 2, 3, 4};
  b.Put(c.X, c.Y, 2, 2, src, 2);
  b.AllocTransient(2, 2);
  uint64_t gen = b.Generation();
  EXPECT_TRUE(b.Grow());
  EXPECT_EQ(b.W, 16);
  EXPECT_EQ(b.Generation(), gen + 1);
  EXPECT_EQ(b.Pix[1 * 16 + 1], 4);
  // The transient area is empty again: a new transient shelf starts at the new bottom edge.
  EXPECT_EQ(b.AllocTransient(2, 2).Y, 16 - 4);
}

TEST(AtlasTest, RepackMovesPixelsOrFailsUntouched) {
  Atlas a(1, 16, 16);
  auto c1 = a.Alloc(3, 3);
  auto c2 = a.Alloc(3, 7);
  uint8_t small[9], big[21];
  std::fill(std::begin(small), std::end(small), 5);
  std::fill(std::begin(big), std::end(big), 8);
  a.Put(c1.X, c1.Y, 3, 3, small, 3);
  a.Put(c2.X, c2.Y, 3, 7, big, 3);
  std::vector<IntRect> keep = {IntRect::XYWH(c1.X, c1.Y, 3, 3), IntRect::XYWH(c2.X, c2.Y, 3, 7)};
  std::vector<uint8_t> before = a.Pix;
  std::vector<IntRect> tooMany(40, IntRect::XYWH(0, 0, 3, 7));
  EXPECT_FALSE(a.Repack(tooMany).Ok);
  EXPECT_EQ(a.Pix, before);
  uint64_t gen = a.Generation();
  auto placed = a.Repack(keep);
  ASSERT_TRUE(placed.Ok);
  EXPECT_EQ(a.Generation(), gen + 1);
  // The taller rectangle is planned first, so it takes the first shelf; the short one does
  // not qualify for a shelf of 8 (8 > 3 + 4/4 + 3) and opens its own.
  EXPECT_EQ(placed.At[1], (Point{0, 0}));
  EXPECT_EQ(placed.At[0], (Point{0, 8}));
  EXPECT_EQ(a.Pix[6 * 16 + 2], 8);
  EXPECT_EQ(a.Pix[9 * 16 + 2], 5);
  EXPECT_EQ(a.Pix[9 * 16 + 9], 0);
  a.Reset();
  EXPECT_EQ(a.Alloc(3, 3).Y, 0);
  EXPECT_EQ(a.Pix[6 * 16 + 2], 0);
}

}  // namespace
}  // namespace vexa::scene
