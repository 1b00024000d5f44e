// Drawable ages, damage parts, pipeline damage, and the source checksum.

#include "vexa/internal/gpu/damage.h"

#include <gtest/gtest.h>

#include "vexa/internal/scene/testing.h"

namespace vexa::gpu {
namespace {

using scene::IntRect;

TEST(AddRect, MergesAndCollapses) {
  struct Case {
    int gap;
    size_t want;
  };
  for (Case c : {Case{7, 1}, Case{8, 2}, Case{0, 1}, Case{-3, 1}}) {
    std::vector<IntRect> rs;
    addRect(rs, IntRect::XYWH(0, 0, 10, 10));
    addRect(rs, IntRect::XYWH(10 + c.gap, 0, 10, 10));
    EXPECT_EQ(rs.size(), c.want) << "gap " << c.gap;
  }
  // A merge that then reaches a third rectangle absorbs it too (the scan starts again).
  std::vector<IntRect> chain = {IntRect::XYWH(0, 0, 10, 10), IntRect::XYWH(40, 0, 10, 10)};
  addRect(chain, IntRect::XYWH(15, 0, 20, 10));
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0], (IntRect{{0, 0}, {50, 10}}));
  // Nine scattered rectangles become eight: the pair whose union adds the least area merges.
  std::vector<IntRect> rs;
  for (int i = 0; i < 8; i++) addRect(rs, IntRect::XYWH(i * 100, 0, 10, 10));
  addRect(rs, IntRect::XYWH(720, 0, 10, 10));  // 10 from the last one at 700: the cheapest pair
  ASSERT_EQ(rs.size(), 8u);
  EXPECT_EQ(rs.back(), (IntRect{{700, 0}, {730, 10}}));
  addRect(rs, IntRect{});
  EXPECT_EQ(rs.size(), 8u);
}

TEST(AgesTest, FourDrawablesEvictionAndWholeFrames) {
  Ages a;
  std::vector<Texture> forgotten;
  a.Forget = [&](Texture t) { forgotten.push_back(t); };
  std::vector<IntRect> d1 = {IntRect::XYWH(0, 0, 10, 10)};
  for (Texture t = 1; t <= 4; t++) {
    a.Add(d1, false);
    EXPECT_FALSE(a.Take(t).Known) << "first frame on drawable " << t;
  }
  std::vector<IntRect> d2 = {IntRect::XYWH(100, 0, 10, 10)};
  a.Add(d2, false);
  auto t1 = a.Take(1);
  ASSERT_TRUE(t1.Known);
  // Drawable 1 was drawn four frames ago: the three later damages and this one.
  EXPECT_EQ(t1.Rects.size(), 2u);
  a.Add(d1, false);
  EXPECT_FALSE(a.Take(5).Known);
  EXPECT_EQ(forgotten, (std::vector<Texture>{2})) << "the least recently taken";
  EXPECT_TRUE(a.Has(5));
  EXPECT_FALSE(a.Has(2));
  // A frame without known damage makes every drawable whole, even after known frames.
  a.Add({}, true);
  a.Add(d1, false);
  EXPECT_FALSE(a.Take(3).Known);
  auto again = a.Take(3);
  EXPECT_TRUE(again.Known);
  EXPECT_TRUE(again.Rects.empty());
  a.Reset();
  EXPECT_EQ(forgotten.size(), 5u);
  EXPECT_FALSE(a.Has(1));
}

TEST(PartTest, WorthAndGrowth) {
  Part p;
  // Exactly half of a 100 × 100 frame is not worth a partial redraw; slightly less is.
  EXPECT_FALSE(p.Set(std::vector<IntRect>{IntRect::XYWH(0, 0, 50, 100)}, 100, 100, nullptr));
  EXPECT_TRUE(p.Set(std::vector<IntRect>{IntRect::XYWH(0, 0, 49, 100)}, 100, 100, nullptr));
  EXPECT_TRUE(p.Set(std::vector<IntRect>{IntRect::XYWH(200, 200, 10, 10)}, 100, 100, nullptr));
  EXPECT_TRUE(p.Rects.empty()) << "damage outside the frame leaves nothing";
  int rounds = 0;
  Part::GrowFunc grow = [&](std::vector<IntRect>& rs) {
    rounds++;
    for (auto& r : rs) r = r.Grow(5);
  };
  EXPECT_FALSE(p.Set(std::vector<IntRect>{IntRect::XYWH(40, 40, 4, 4)}, 100, 100, grow));
  EXPECT_EQ(p.Rects.size(), 1u);
  EXPECT_EQ(p.Rects[0], (Scissor{0, 0, 100, 100})) << "grown until the frame";
  EXPECT_LT(rounds, 20);
  p.Set(std::vector<IntRect>{IntRect::XYWH(10, 20, 100, 50)}, 500, 500, nullptr);
  EXPECT_EQ(p.String(), "100×50 at 10,20");
  p.Set(std::vector<IntRect>{IntRect::XYWH(0, 0, 10, 10), IntRect::XYWH(100, 100, 10, 10)}, 500, 500, nullptr);
  EXPECT_EQ(p.String(), "2 rectangles of 200 pixels in 110×110 at 0,0");
}

TEST(PipelinesTest, MovedPipelinesAddDamage) {
  scene::Scene s;
  s.Reset(200, 100, {});
  s.Ops = {{.Kind = scene::OpFill, .Rect = {0, 0, 10, 10}, .Color = {1, 1, 1, 255}},
           {.Kind = scene::OpFill, .Rect = {50, 0, 10, 10}, .Color = {1, 1, 1, 255}}};
  Builder b;
  scene::Differ d;
  d.Reach = 2;
  Pipelines p;
  uint64_t pipeOf[2] = {11, 11};
  auto pipe = [&](int i) { return pipeOf[i]; };
  for (int frame = 0; frame < 2; frame++) {
    b.Build(s, nullptr);
    auto r = d.Diff(s);
    std::vector<IntRect> damage(r.Damage.begin(), r.Damage.end());
    p.Damage(b, pipe, d, damage, r.Known);
    if (frame == 1) {
      EXPECT_TRUE(damage.empty());
    }
    d.Remember(s);
    p.Remember();
  }
  // The same scene, but the batch now draws with another pipeline.
  pipeOf[0] = 12;
  b.Build(s, nullptr);
  auto r = d.Diff(s);
  ASSERT_TRUE(r.Known);
  std::vector<IntRect> damage(r.Damage.begin(), r.Damage.end());
  p.Damage(b, pipe, d, damage, r.Known);
  EXPECT_EQ(damage.size(), 2u) << "both ops of the batch";
  EXPECT_NE(p.Keys()[0], 0u);
}

TEST(SourceSumTest, LineEnds) {
  EXPECT_EQ(SourceSum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(SourceSum("a\r\nb\r\n"), SourceSum("a\nb\n"));
  EXPECT_NE(SourceSum("a\rb"), SourceSum("ab"));
  EXPECT_NE(SourceSum("a\nb "), SourceSum("a\nb"));
}

}  // namespace
}  // namespace vexa::gpu
