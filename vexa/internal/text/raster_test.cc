#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/textfixture_test.h"

namespace vexa::text {
namespace {

// The test engine draws glyph id as a box of (id & 0xFF) × (id >> 8 & 0xFF) pixels of full
// coverage, left 0 and top -h; a font whose native handle is 1 draws colour images.
uint32_t box(int w, int h) { return static_cast<uint32_t>(w | h << 8); }

struct rasterFixture : textFixture<> {
  rasterFixture() : textFixture<>(true) {}
  Font font;
};

TEST(RasterTest, SubpixelPositions) {
  rasterFixture f;
  f.e->placement = {3, false};
  struct Case {
    float x;
    float dx;
  };
  const Case cases[] = {{10.2f, 0}, {10.4f, 1.0f / 3}, {10.99f, 2.0f / 3}};
  for (const Case& c : cases) {
    f.e->glyphCalls.clear();
    GlyphImage g = f.sys->Glyph(&f.font, box(3, 3), 1, c.x, 0, false);
    ASSERT_TRUE(g.OK);
    ASSERT_EQ(f.e->glyphCalls.size(), 1u) << c.x;
    EXPECT_FLOAT_EQ(f.e->glyphCalls[0].dx, c.dx) << c.x;
  }
  // One position with rounding: 10.5 rounds up into the next pixel.
  rasterFixture r;
  r.e->placement = {1, true};
  GlyphImage a = r.sys->Glyph(&r.font, box(3, 3), 1, 10.4f, 0, false);
  GlyphImage b = r.sys->Glyph(&r.font, box(3, 3), 1, 10.5f, 0, false);
  EXPECT_EQ(r.e->glyphCalls.size(), 1u);  // one image for both
  EXPECT_FLOAT_EQ(a.Left, 0);
  EXPECT_FLOAT_EQ(b.Left, 1);
  EXPECT_FLOAT_EQ(b.Top, -3);
}

TEST(RasterTest, ScaleSteps) {
  rasterFixture f;
  f.sys->Glyph(&f.font, box(2, 2), 2, 0, 0, false);
  f.sys->Glyph(&f.font, box(2, 2), 2.001f, 0, 0, false);
  EXPECT_EQ(f.e->glyphCalls.size(), 1u);
  f.sys->Glyph(&f.font, box(2, 2), 2.01f, 0, 0, false);
  EXPECT_EQ(f.e->glyphCalls.size(), 2u);
  EXPECT_FALSE(f.sys->Glyph(nullptr, 1, 1, 0, 0, false).OK);
}

TEST(RasterTest, Shades) {
  struct Case {
    bool shaded, thickens;
    Shade in, want;
  };
  const Case cases[] = {
      {false, true, Thick, Thick}, {true, true, Thick, Thick}, {false, false, Thick, 0},
      {false, false, 2, 0},        {true, false, Flat, Flat},  {true, false, 2, 2},
      {true, false, Thick, 3},     {true, false, 9, 3},
  };
  for (const Case& c : cases) {
    rasterFixture f;
    f.font.shaded = c.shaded;
    f.font.thickens = c.thickens;
    f.sys->Glyph(&f.font, box(2, 2), 1, 0, c.in, false);
    ASSERT_EQ(f.e->glyphCalls.size(), 1u);
    EXPECT_EQ(f.e->glyphCalls[0].shade, c.want) << int(c.in) << c.shaded << c.thickens;
  }
}

TEST(RasterTest, ColourGlyphsAndEmptyImages) {
  rasterFixture f;
  Font emoji;
  emoji.native = 1;
  GlyphImage g = f.sys->Glyph(&emoji, box(20, 20), 1, 0, 0, false);
  ASSERT_TRUE(g.OK);
  EXPECT_TRUE(g.Colored);
  EXPECT_GE(f.color->w(), 21);  // grown from 1 × 1 to fit its first image
  EXPECT_EQ(f.color->pix()[(g.Y * f.color->w() + g.X) * 4], 255);
  EXPECT_EQ(f.mask->puts, 0);
  // An empty image is cached as no image: the engine is not asked again.
  f.e->image = [](const Font&, uint32_t, float, float, Shade, bool) { return bitmap{}; };
  EXPECT_FALSE(f.sys->Glyph(&f.font, 7, 1, 0, 0, false).OK);
  EXPECT_FALSE(f.sys->Glyph(&f.font, 7, 1, 0, 0, false).OK);
  EXPECT_EQ(f.e->glyphCalls.size(), 2u);
  // Images over 2048 pixels are not kept.
  f.e->image = [](const Font&, uint32_t, float, float, Shade, bool) {
    bitmap b;
    b.w = 2049;
    b.h = 1;
    b.pix.assign(2049, 1);
    return b;
  };
  EXPECT_FALSE(f.sys->Glyph(&f.font, 8, 1, 0, 0, false).OK);
}

TEST(RasterTest, FullAtlasMakesRoom) {
  rasterFixture f;
  f.sys->BeginFrame();
  GlyphImage a = f.sys->Glyph(&f.font, box(255, 100), 1, 0, 0, false);
  GlyphImage b = f.sys->Glyph(&f.font, box(255, 101), 1, 0, 0, false);
  ASSERT_TRUE(a.OK && b.OK);
  EXPECT_FALSE(f.sys->Full());
  GlyphImage c = f.sys->Glyph(&f.font, box(255, 102), 1, 0, 0, false);
  EXPECT_FALSE(c.OK);
  EXPECT_TRUE(f.sys->Full());
  f.sys->MakeRoom();
  EXPECT_FALSE(f.sys->Full());
  EXPECT_GE(f.mask->w(), 512);  // grown to twice the area still needed
  EXPECT_EQ(f.mask->repacks, 1);
  // The repaint: the kept images have new places, the refused one now fits.
  GlyphImage a2 = f.sys->Glyph(&f.font, box(255, 100), 1, 0, 0, false);
  EXPECT_TRUE(a2.OK);
  EXPECT_EQ(f.mask->pix()[a2.Y * f.mask->w() + a2.X], 255);
  EXPECT_TRUE(f.sys->Glyph(&f.font, box(255, 102), 1, 0, 0, false).OK);
  EXPECT_EQ(f.e->glyphCalls.size(), 4u);  // a and b were not drawn again
}

// Room is made the same whether the frame is drawn again inside the frame that ran out, or
// (as a window's painter does) that frame is ended first and the retry is a frame of its own:
// the retry fits with the images kept, and the next equal frame moves nothing in the atlas.
TEST(RasterTest, RoomMadeAfterTheFrameEnded) {
  for (bool endFirst : {false, true}) {
    rasterFixture f;
    auto draw = [&] {
      bool all = true;
      for (int h : {100, 101, 102}) all = f.sys->Glyph(&f.font, box(255, h), 1, 0, 0, false).OK && all;
      return all;
    };
    f.sys->BeginFrame();
    EXPECT_FALSE(draw());
    ASSERT_TRUE(f.sys->Full());
    if (endFirst) f.sys->EndFrame();
    f.sys->MakeRoom();
    if (endFirst) f.sys->BeginFrame();
    EXPECT_TRUE(draw()) << endFirst;
    EXPECT_FALSE(f.sys->Full()) << endFirst;
    f.sys->EndFrame();
    EXPECT_EQ(f.e->glyphCalls.size(), 4u) << endFirst;  // the two that fitted were kept
    int puts = f.mask->puts;
    f.sys->BeginFrame();
    EXPECT_TRUE(draw());
    f.sys->EndFrame();
    EXPECT_FALSE(f.sys->Full());
    EXPECT_EQ(f.mask->repacks, 1) << endFirst;
    EXPECT_EQ(f.mask->puts, puts) << endFirst;
  }
}

TEST(RasterTest, MakeRoomDropsIdleImagesAndResetsOnFailedRepack) {
  rasterFixture f;
  f.sys->BeginFrame();
  f.sys->Glyph(&f.font, box(100, 50), 1, 0, 0, false);
  f.sys->EndFrame();
  f.sys->BeginFrame();
  ASSERT_TRUE(f.sys->Glyph(&f.font, box(255, 150), 1, 0, 0, false).OK);
  EXPECT_FALSE(f.sys->Glyph(&f.font, box(250, 120), 1, 0, 0, false).OK);
  ASSERT_TRUE(f.sys->Full());
  f.mask->refuseRepack = true;
  f.sys->MakeRoom();
  EXPECT_EQ(f.mask->resets, 1);
  // Every image of the atlas is drawn again on demand, the one of this frame too.
  size_t calls = f.e->glyphCalls.size();
  EXPECT_TRUE(f.sys->Glyph(&f.font, box(255, 150), 1, 0, 0, false).OK);
  EXPECT_TRUE(f.sys->Glyph(&f.font, box(100, 50), 1, 0, 0, false).OK);
  EXPECT_EQ(f.e->glyphCalls.size(), calls + 2);
}

TEST(RasterTest, Masks) {
  rasterFixture f;
  int draws = 0;
  auto draw = [&] {
    ++draws;
    return maskPixels{4, 2, std::vector<uint8_t>(8, 200)};
  };
  f.sys->BeginFrame();
  GlyphImage t = f.sys->Mask(1, draw);
  ASSERT_TRUE(t.OK);
  EXPECT_GE(t.Y, 200);  // transient: from the bottom up
  EXPECT_EQ(f.sys->Mask(1, draw), t);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(f.sys->TransientUses(), 2u);
  f.sys->EndFrame();
  f.sys->BeginFrame();
  GlyphImage l = f.sys->Mask(1, draw);  // asked again in the next frame: lasting
  EXPECT_EQ(draws, 2);
  EXPECT_LT(l.Y, 100);
  f.sys->EndFrame();
  f.sys->BeginFrame();
  EXPECT_EQ(f.sys->Mask(1, draw), l);
  EXPECT_EQ(draws, 2);
  // A mask asked for every tenth frame stays transient.
  for (int frame = 0; frame < 30; ++frame) {
    f.sys->BeginFrame();
    if (frame % 10 == 0) {
      EXPECT_GE(f.sys->Mask(2, draw).Y, 200) << frame;
    }
    f.sys->EndFrame();
  }
  EXPECT_FALSE(f.sys->Mask(3, [] { return maskPixels{}; }).OK);
}

TEST(RasterTest, SharesAndRuns) {
  rasterFixture f;
  // Two 2 × 2 images of ink, and one whose ink sits only in its right column.
  GlyphImage a = f.sys->Glyph(&f.font, box(2, 2), 1, 0, 0, false);
  f.e->image = [](const Font&, uint32_t, float, float, Shade, bool) {
    bitmap b;
    b.w = 2;
    b.h = 2;
    b.pix = {0, 9, 0, 9};
    return b;
  };
  GlyphImage right = f.sys->Glyph(&f.font, 99, 1, 0, 0, false);
  EXPECT_TRUE(f.sys->Shares(a, 0, 0, a, 0, 0));
  EXPECT_TRUE(f.sys->Shares(a, 0, 0, a, 1, 1));
  EXPECT_FALSE(f.sys->Shares(a, 0, 0, a, 2, 0));    // the boxes touch
  EXPECT_FALSE(f.sys->Shares(a, 0, 0, right, 1, 0));  // they overlap, the ink does not
  EXPECT_TRUE(f.sys->Shares(a, 0, 0, right, 0.7f, 0));  // truncated to 0: the ink meets
  EXPECT_FALSE(f.sys->Shares(GlyphImage{}, 0, 0, a, 0, 0));

  f.e->image = nullptr;
  std::vector<uint32_t> ids = {box(2, 2), box(3, 2)};
  EXPECT_FALSE(f.sys->GlyphRun(&f.font, ids, std::vector<float>{0, 4, 8}, 1, 0, false).OK);
  GlyphImage run = f.sys->GlyphRun(&f.font, ids, std::vector<float>{0.2f, 1.2f}, 1, 0, false);
  ASSERT_TRUE(run.OK);
  EXPECT_EQ(run.W, 4);  // [0, 2) and [1, 4)
  EXPECT_EQ(run.H, 2);
  EXPECT_FLOAT_EQ(run.Top, -2);
  const uint8_t* row = f.mask->pix() + run.Y * f.mask->w() + run.X;
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[1], 255);  // the overlap is clamped
  EXPECT_EQ(f.sys->GlyphRun(&f.font, ids, std::vector<float>{0.2f, 1.2f}, 1, 0, false), run);
  EXPECT_FALSE(f.sys->JoinsGlyphs());
}

TEST(RasterTest, EachGlyphOfARun) {
  rasterFixture f;
  f.e->placement = {3, false};
  // A run at x 10 and scale 2: pens at (10 + X) * 2, subpixel positions among them; a glyph of
  // no font is left out.
  std::vector<Glyph> run(4);
  const float xs[] = {0.1f, 1.2f, 2.7f, 3};
  for (size_t i = 0; i < run.size(); ++i) {
    run[i].Font = i == 2 ? nullptr : &f.font;
    run[i].ID = box(static_cast<int>(i) + 1, 2);
    run[i].X = xs[i];
  }
  std::vector<std::pair<float, GlyphImage>> got;
  f.sys->EachGlyph(run, 10, 2, 0, true, [&](const Glyph& g, float pen, const GlyphImage& img) {
    EXPECT_NE(g.Font, nullptr);
    got.emplace_back(pen, img);
  });
  ASSERT_EQ(got.size(), 3u);
  const size_t of[] = {0, 1, 3};
  for (size_t k = 0; k < got.size(); ++k) {
    const Glyph& g = run[of[k]];
    EXPECT_FLOAT_EQ(got[k].first, (10 + g.X) * 2);
    EXPECT_EQ(got[k].second, f.sys->Glyph(g.Font, g.ID, 2, got[k].first, 0, true)) << k;
  }
}

TEST(RasterTest, NoAtlases) {
  textFixture f;  // the system runs without atlases: nothing is placed, nothing is full
  Font font;
  EXPECT_FALSE(f.sys->Glyph(&font, box(3, 3), 1, 0, 0, false).OK);
  EXPECT_FALSE(f.sys->Mask(1, [] { return maskPixels{1, 1, {1}}; }).OK);
  EXPECT_FALSE(f.sys->Full());
  f.sys->MakeRoom();
}

TEST(RasterTest, Linear) {
  EXPECT_FLOAT_EQ(linear[0], 0);
  EXPECT_FLOAT_EQ(linear[255], 1);
  EXPECT_NEAR(linear[10], 10 / 255.0 / 12.92, 1e-7);
  EXPECT_NEAR(linear[128], std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 1e-7);
  EXPECT_DOUBLE_EQ(obliqueSkew, 0.24932800284318068);
}

}  // namespace
}  // namespace vexa::text
