// The clip stack of a band member and clip masks.

#include <gtest/gtest.h>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/pool.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Op;

struct Member {
  std::unique_ptr<Image> img = NewImage(64, 64);
  scene::Scene s;
  scene::View v{s};
  bandRenderer r;
  Member() {
    s.Reset(64, 64, {});
    r.render(img.get(), &v, {{0, 0}, {64, 64}}, {}, 0, 0, nullptr, nullptr);
  }
};

Op pushOp(scene::Rect r, scene::Radii radii = {}, bool continuous = false, scene::Affine t = {}) {
  return {.Kind = scene::OpPushClip, .Rect = r, .Transform = t, .Radii = radii, .Continuous = continuous};
}

TEST(ClipStack, BoxCoverageAndBounds) {
  Member m;
  m.r.push(pushOp({0, 0, 10, 10}));
  EXPECT_EQ(m.r.clipCoverage(10, 5), 0);
  EXPECT_EQ(m.r.clipCoverage(9, 5), 1);
  EXPECT_EQ(m.r.x1, 10);
  m.r.pop();
  m.r.push(pushOp({0.3f, 0, 10, 10}));
  EXPECT_NEAR(m.r.clipCoverage(0, 5), 0.7f, 1e-6);
  m.r.pop();
  m.r.pop();  // a pop without a push is ignored
  EXPECT_EQ(m.r.x0, 0);
  EXPECT_EQ(m.r.x1, 64);
}

TEST(ClipStack, TranslatedClipsAreAxisAligned) {
  Member a, b;
  a.r.push(pushOp({10, 12, 30, 20}, {8, 8, 8, 8}, true));
  b.r.push(pushOp({0, 0, 30, 20}, {8, 8, 8, 8}, true, scene::Matrix(1, 0, 0, 1, 10, 12)));
  EXPECT_FALSE(b.r.clips.back().transform.Set);
  EXPECT_GE(b.r.clips.back().spans, 0) << "a continuous untransformed clip gets a span cache";
  for (int y = 10; y < 34; y++) {
    span sa = a.r.clipSolid(y), sb = b.r.clipSolid(y);
    EXPECT_EQ(sa.lo, sb.lo) << y;
    EXPECT_EQ(sa.hi, sb.hi) << y;
    EXPECT_EQ(b.r.clipSolid(y).lo, sb.lo) << "cached";
    for (int x = 8; x < 42; x++) EXPECT_EQ(a.r.clipCoverage(x, y), b.r.clipCoverage(x, y)) << x << "," << y;
  }
  b.r.pop();
  EXPECT_TRUE(b.r.spanBuf.empty());
}

TEST(ClipStack, TransformedAndSingularClips) {
  Member m;
  m.r.push(pushOp({0, 0, 20, 20}, {}, false, scene::Rotation(10)));
  span s = m.r.clipSolid(5);
  EXPECT_EQ(s.lo, m.r.x0);
  EXPECT_EQ(s.hi, m.r.x0) << "no solid span while a transformed clip is on the stack";
  m.r.pop();
  m.r.push(pushOp({0, 0, 20, 20}, {}, false, scene::Matrix(0, 0, 0, 0, 0, 0)));
  EXPECT_EQ(m.r.x1, m.r.x0);
  EXPECT_EQ(m.r.y1, m.r.y0);
  EXPECT_EQ(m.r.clipCoverage(5, 5), 0);
  m.r.pop();
  EXPECT_EQ(m.r.x1, 64);
}

TEST(ClipStack, SingularClipHidesDrawingUntilPopped) {
  scene::Scene s;
  s.Reset(16, 16, {});
  s.Ops = {pushOp({0, 0, 16, 16}, {}, false, scene::Matrix(0, 0, 0, 0, 0, 0)),
           testing::fillOp({0, 0, 16, 16}, {255, 0, 0, 255}), {.Kind = scene::OpPopClip},
           testing::fillOp({0, 0, 4, 4}, {0, 255, 0, 255})};
  auto img = testing::draw(s);
  EXPECT_EQ(testing::at(*img, 8, 8)[3], 0);
  EXPECT_EQ(testing::at(*img, 1, 1), (testing::Pixel{0, 255, 0, 255}));
}

TEST(ClipMasks, MatchTheStackAndAlwaysChange) {
  std::vector<scene::ClipShape> clips = {{.Rect = {4, 4, 50, 40}, .Radii = {10, 10, 10, 10}},
                                         {.Rect = {0, 0, 30, 30}, .Radii = {6, 0, 6, 0}, .Continuous = true},
                                         {.Rect = {-20, -20, 40, 40}, .Transform = scene::Matrix(1, 0, 0, 1, 30, 30).Mul(scene::Rotation(20))}};
  scene::IntRect area{{2, 3}, {60, 50}};
  auto mask = ClipMask(clips, area);
  ASSERT_EQ(mask->W, 58);
  ASSERT_EQ(mask->H, 47);
  uint64_t v = mask->Version();
  Member m;
  for (const auto& c : clips) m.r.push(pushOp(c.Rect, c.Radii, c.Continuous, c.Transform));
  for (int y = area.Min.Y; y < area.Max.Y; y++) {
    for (int x = area.Min.X; x < area.Max.X; x++) {
      const uint8_t* p = &mask->Pix[size_t(4) * ((y - area.Min.Y) * 58 + (x - area.Min.X))];
      EXPECT_EQ(p[0], 0);
      EXPECT_NEAR(p[3], to8(m.r.clipCoverage(x, y)), 1) << x << "," << y;
    }
  }
  ClipMask(*mask, clips, area);
  EXPECT_GT(mask->Version(), v) << "redrawn: a new version even for the same clips";
  // A clip with a perspective row treats every row as inside its bounds.
  std::vector<scene::ClipShape> persp = {{.Rect = {0, 0, 10, 10}, .Transform = scene::Projective(1, 0, 0, 1, 0, 0, 0.01f, 0)}};
  auto pm = ClipMask(persp, {{0, 0}, {20, 20}});
  EXPECT_EQ(pm->Pix[4 * (5 * 20 + 5) + 3], 255);
  EXPECT_EQ(pm->Pix[4 * (15 * 20 + 5) + 3], 0);
}

TEST(ClipMasks, SplitOverHelpersEqualsOneThread) {
  std::vector<scene::ClipShape> clips = {{.Rect = {10, 10, 600, 500}, .Radii = {40, 40, 40, 40}, .Continuous = true}};
  scene::IntRect area{{0, 0}, {640, 520}};
  SetProcessorsForTest(1);
  auto a = ClipMask(clips, area);
  SetProcessorsForTest(4);
  auto b = ClipMask(clips, area);
  SetProcessorsForTest(0);
  EXPECT_EQ(a->Pix, b->Pix);
}

}  // namespace
}  // namespace vexa::raster
