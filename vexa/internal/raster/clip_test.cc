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

// Ops inside a card's rounded clip mix each pixel by their own coverage times the clip's, worked
// out here pixel by pixel from the curves: cells clear of the corners, cells on the clip's edge
// and in its corner rows, a see-through overlay and a rounded fill crossing the corners, and
// opaque glyph cells over a corner, at scales 1 and 2.
TEST(ClipStack, OpsInARoundedClipMixByTheirCoverage) {
  struct opCase {
    scene::Rect r;
    scene::Color c;
    float radius = 0;  // continuous when non-zero
    bool glyph = false;
  };
  const opCase cases[] = {
      {{40, 40, 24, 16}, {200, 30, 30, 255}},                 // clear of the corners
      {{9, 30, 10, 16}, {30, 200, 30, 255}},                  // on the clip's left edge
      {{9, 170, 40, 16}, {30, 30, 200, 255}},                 // the edge cell in the bottom corner's rows
      {{200, 176, 53, 22}, {90, 90, 20, 255}},                // reaching past the bottom-right corner
      {{9, 150, 244, 48}, {255, 255, 255, 71}},               // a see-through overlay over both corners
      {{4, 4, 80, 60}, {10, 120, 200, 148}, 12},              // a rounded fill crossing a corner
      {{13, 178, 8, 16}, {20, 20, 20, 255}, 0, true},         // glyph cells over the corner
      {{120, 100, 8, 16}, {20, 20, 20, 255}, 0, true},        // and clear of it
  };
  const scene::Color bg{246, 244, 251, 255};
  for (float k : {1.0f, 2.0f}) {
    const int w = int(270 * k), h = int(210 * k);
    scene::Scene sc;
    sc.Reset(w, h, bg);
    scene::Atlas mask{1, 16, 16};
    uint8_t cell[8 * 16];
    std::fill(std::begin(cell), std::end(cell), 255);
    mask.Put(0, 0, 8, 16, cell, 8);
    sc.MaskAtlas = &mask;
    auto scaled = [k](scene::Rect r) { return scene::Rect{r.X * k, r.Y * k, r.W * k, r.H * k}; };
    const scene::Rect clipRect = scaled({9, 9, 244, 189});
    const scene::Radii clipRadii = {11.5f * k, 11.5f * k, 11.5f * k, 11.5f * k};
    sc.Ops = {testing::fillOp({0, 0, float(w), float(h)}, bg), pushOp(clipRect, clipRadii, true)};
    for (const opCase& c : cases) {
      const scene::Rect r = scaled(c.r);
      const float rad = c.radius * k;
      if (!c.glyph) {
        sc.Ops.push_back(
            {.Kind = scene::OpFill, .Rect = r, .Radii = {rad, rad, rad, rad}, .Continuous = rad != 0, .Color = c.c});
        continue;
      }
      const int start = int(sc.Glyphs.size());
      for (float y = r.Y; y < r.Y + r.H; y += 16) {
        for (float x = r.X; x < r.X + r.W; x += 8) {
          sc.Glyphs.push_back({.X = x, .Y = y, .UW = 8, .VH = 16, .Color = c.c});
        }
      }
      sc.Ops.push_back({.Kind = scene::OpGlyphs, .Start = start, .End = int(sc.Glyphs.size())});
    }
    sc.Ops.push_back({.Kind = scene::OpPopClip});
    auto img = testing::draw(sc);

    // The same mixes, pixel by pixel: a full cell mixes as the fill of its box.
    std::vector<uint8_t> want(size_t(4) * w * h);
    const shape card = opShape(clipRect, clipRadii, true);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint8_t* p = &want[size_t(4) * (size_t(y) * w + x)];
        p[0] = bg.B, p[1] = bg.G, p[2] = bg.R, p[3] = 255;
        const float cl = coverage(card, float(x) + 0.5f, float(y) + 0.5f);
        for (const opCase& c : cases) {
          const scene::Rect r = scaled(c.r);
          const float rad = c.radius * k;
          const shape sh = opShape(r, {rad, rad, rad, rad}, c.radius != 0);
          blend(p, c.c.Premul(1), coverage(sh, float(x) + 0.5f, float(y) + 0.5f) * cl);
        }
      }
    }
    int worst = 0;
    std::string where;
    for (int y = 0; y < h; y++) {
      const uint8_t* got = img->Row(y);
      const uint8_t* expected = &want[size_t(4) * size_t(y) * size_t(w)];
      for (int i = 0; i < 4 * w; i++) {
        const int d = std::abs(int(got[i]) - int(expected[i]));
        if (d > worst) worst = d, where = std::to_string(i / 4) + "," + std::to_string(y);
      }
    }
    // Runs of pixels mix in wider lanes than one pixel's floats: a unit at most.
    EXPECT_LE(worst, 1) << "scale " << k << " at " << where;
  }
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
