// Effects through their CPU implementations, backdrops and image blurs.

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/drawer.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Op;
using testing::at;
using testing::Pixel;

// An effect that shows a constant colour, or the backdrop it reads; it records Begin.
class Probe : public scene::EffectPixels {
 public:
  // Opaque black by default: an untouched pixel is all zeros, so alpha alone tells a drawn one
  // from it.
  scene::Vec4 colour{0, 0, 0, 1};
  bool showBackdrop = false;
  scene::Rect begun{};
  scene::Radii radii{};
  int begins = 0;
  // Overwrites the rectangle and radii on each call, so only the last call's arguments can be
  // checked; the count shows whether there were more.
  void Begin(const scene::EffectOp&, const scene::Rect& rect, const scene::Radii& r) override {
    begun = rect, radii = r, begins++;
  }
  scene::Vec4 Color(float x, float y, const scene::BackdropImage* b) const override {
    // Without a backdrop the probe falls back to its constant colour, even when asked to show one.
    if (showBackdrop && b != nullptr) {
      auto c = b->Sample(x, y);
      // Alpha is forced to 1, so the sampled colour replaces what lies under the effect instead of
      // mixing with it.
      return {c[0], c[1], c[2], 1};
    }
    return colour;
  }
};

// A scene with one probe effect. The probe is null until the effect's Pixels is first called, and
// the pointer doesn't own it: tests render once before setting its fields, and keep the renderer
// alive while they use it.
struct EffectScene {
  Probe* probe = nullptr;
  scene::Effect effect;
  scene::Scene s;
  EffectScene(int w, int h, bool backdrop) {
    effect.Name = "probe";
    effect.Backdrop = backdrop;
    // Captures this to report the probe back, so an EffectScene must stay where it was built: a
    // copy's effect would still write to the first one's probe.
    effect.Pixels = [this] {
      auto p = std::make_unique<Probe>();
      probe = p.get();
      return p;
    };
    s.Reset(w, h, {});
  }
};

TEST(Effects, OpaqueColourWrittenDirectlyAndBeginArguments) {
  EffectScene e(20, 20, false);
  e.s.Effects = {{.Effect = &e.effect}};
  // Ops give colours as red, green, blue, alpha, while the rendered image holds blue first: this
  // red reads back as {0, 0, 255, 255}.
  e.s.Ops = {testing::fillOp({0, 0, 20, 20}, {255, 0, 0, 255}),
             {.Kind = scene::OpEffect, .Rect = {2, 2, 12, 8}, .Radii = {20, 0, 0, 0}, .Start = 0}};
  Renderer r;
  // The probe is made on the first use: set its colour through the scene's effect afterwards.
  r.Render(e.s);
  ASSERT_NE(e.probe, nullptr);
  EXPECT_EQ(e.probe->begins, 1);
  EXPECT_EQ(e.probe->begun, (scene::Rect{2, 2, 12, 8}));
  // A radius of 20 exceeds the 8 pixel height, the tighter side of the 12 by 8 rectangle, and
  // comes down to 8.
  EXPECT_EQ(e.probe->radii, (scene::Radii{8, 0, 0, 0})) << "fitted to the rectangle";
  EXPECT_EQ(at(r.Image, 10, 5), (Pixel{0, 0, 0, 255}));
  // The effect covers columns 2 to 13, so column 16 still shows the red fill.
  EXPECT_EQ(at(r.Image, 16, 5), (Pixel{0, 0, 255, 255}));
  e.probe->colour = {0.2f, 0.4f, 0.6f, 1};
  // Only the probe changed, which nothing in the scene's own data shows, so the redraw has to be
  // asked for.
  r.Invalidate();
  r.Render(e.s);
  EXPECT_EQ(at(r.Image, 10, 5), (Pixel{to8(0.6f), to8(0.4f), to8(0.2f), 255}));
}

TEST(Effects, WithoutACpuImplementationNothingIsDrawnAndLaterOpsAre) {
  // Pixels is left unset, so there is nothing to make a CPU implementation with.
  scene::Effect gpuOnly{.Name = "gpu"};
  scene::Scene s;
  s.Reset(10, 10, {});
  s.Effects = {{.Effect = &gpuOnly}};
  // The last op's Start of 7 is past the single entry in Effects and must be passed over as well.
  // Pixel (7, 7) lies under the two effects but outside the green fill, so it stays transparent.
  s.Ops = {{.Kind = scene::OpEffect, .Rect = {0, 0, 10, 10}, .Start = 0},
           testing::fillOp({0, 0, 5, 5}, {0, 255, 0, 255}),
           {.Kind = scene::OpEffect, .Rect = {0, 0, 10, 10}, .Start = 7}};
  auto img = testing::draw(s);
  EXPECT_EQ(at(*img, 2, 2), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(at(*img, 7, 7), (Pixel{0, 0, 0, 0}));
}

TEST(Effects, BackdropsSeeWhatWasDrawnBeforeThem) {
  EffectScene e(64, 32, true);
  e.s.Effects = {{.Effect = &e.effect, .Blur = 6}};
  e.s.Ops = {testing::fillOp({0, 0, 32, 32}, {255, 0, 0, 255}), testing::fillOp({32, 0, 32, 32}, {0, 0, 255, 255}),
             {.Kind = scene::OpEffect, .Rect = {16, 8, 32, 16}, .Start = 0},
             testing::fillOp({0, 0, 4, 4}, {0, 255, 0, 255})};
  Renderer r;
  // This first render only brings the probe into being; the second one shows the backdrop.
  r.Render(e.s);
  e.probe->showBackdrop = true;
  r.Invalidate();
  r.Render(e.s);
  // Far from the boundary each side shows its own colour; at the boundary the blur mixes them.
  Pixel left = at(r.Image, 18, 16), mid = at(r.Image, 32, 16), right = at(r.Image, 46, 16);
  // Byte 2 is red and byte 0 blue. Columns 18 and 46 are both about 14 pixels from the boundary at
  // 32, beyond the reach of most of the blur.
  EXPECT_GT(left[2], 230);
  EXPECT_GT(right[0], 230);
  EXPECT_GT(mid[2], 80);
  EXPECT_GT(mid[0], 80);
  EXPECT_EQ(at(r.Image, 1, 1), (Pixel{0, 255, 0, 255})) << "ops after the effect are drawn";
}

TEST(Backdrop, AveragesRepeatEdgesAndRadiusZeroOnlyAverages) {
  auto img = NewImage(8, 4);
  for (int x = 0; x < 8; x++) {
    for (int y = 0; y < 4; y++) {
      uint8_t* p = img->Row(y) + 4 * x;
      p[0] = 0, p[1] = 0, p[2] = uint8_t(x * 30), p[3] = 255;
    }
  }
  backdrop bd;
  // Columns 1 to 5 hold reds 30, 60, 90, 120 and 150. Taken in pairs they average to 45 and 105,
  // and 150 is left without a partner.
  scene::Backdrop b{{{1, 0}, {6, 4}}, 2, 0, 0};
  bd.read(*img, b);
  ASSERT_EQ(bd.img.W, 3) << "5 pixels wide at down 2";
  ASSERT_EQ(bd.img.H, 2);
  // The backdrop holds four floats a pixel with red first, unlike the image's bytes, where red is
  // third.
  auto red = [&](int i) { return bd.img.Pix[size_t(4) * i]; };
  EXPECT_FLOAT_EQ(red(0), std::floor((30 + 60) / 2.0f + 0.5f) / 255);
  EXPECT_FLOAT_EQ(red(1), std::floor((90 + 120) / 2.0f + 0.5f) / 255);
  EXPECT_FLOAT_EQ(red(2), 150.0f / 255) << "the last column averaged with itself";
  EXPECT_EQ(bd.img.Pix[3], 1);
  // A blur keeps a flat area flat.
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 8; x++) img->Row(y)[4 * x + 2] = 90;
  }
  bd.read(*img, scene::BackdropOf({2, 1, 4, 2}, 3, 8, 4));
  for (size_t i = 0; i < bd.img.Pix.size(); i += 4) EXPECT_FLOAT_EQ(bd.img.Pix[i], 90.0f / 255);
  // Reuses a backdrop that already holds pixels, so an empty region has to reset the old size too.
  bd.read(*img, scene::BackdropOf({}, 0, 0, 0));
  EXPECT_EQ(bd.img.W, 0);
}

TEST(Backdrop, AFlatFrameStaysFlatToItsEdges) {
  // Blurs of every downsampling, over effects reaching the frame's edges and corners, on a
  // frame whose size no downsampling divides.
  for (float blur : {3.0f, 9.0f, 24.0f, 60.0f}) {
    EffectScene e(101, 67, true);
    e.s.Effects = {{.Effect = &e.effect, .Blur = blur}};
    e.s.Ops = {testing::fillOp({0, 0, 101, 67}, {40, 120, 200, 255}),
               {.Kind = scene::OpEffect, .Rect = {0, 0, 101, 67}, .Start = 0}};
    Renderer r;
    r.Render(e.s);
    e.probe->showBackdrop = true;
    r.Invalidate();
    r.Render(e.s);
    for (int y = 0; y < 67; y++) {
      for (int x = 0; x < 101; x++) {
        // Compared exactly: a blur that lost weight at the frame's edges, or drifted in rounding,
        // would show here.
        ASSERT_EQ(at(r.Image, x, y), (Pixel{200, 120, 40, 255})) << "blur " << blur << " at " << x << "," << y;
      }
    }
  }
}

TEST(Backdrop, TwoProcessorsSplitAtMostInTwo) {
  auto img = NewImage(1024, 1024);
  backdrop bd;
  // The setting outlasts this test unless it is set again. The check on lastWorkers is an EXPECT
  // so that a failure still reaches the call with 0 below.
  SetProcessorsForTest(2);
  bd.read(*img, scene::BackdropOf({0, 0, 1024, 1024}, 2, 1024, 1024));
  EXPECT_EQ(bd.lastWorkers, 2);
  SetProcessorsForTest(0);
}

TEST(ImageBlur, EdgesFadeToTransparent) {
  scene::Image dot(1, 1);
  dot.Pix = {255, 255, 255, 255};
  // Blur 1: down 1, sigma ≈ 0.96, radius 3; the missing taps count in the divisor.
  blurredImage b = blurImage(dot, {0, 0, 1, 1}, 1);
  ASSERT_EQ(b.img->W, 1);
  EXPECT_LT(b.img->Pix[3], 255);
  EXPECT_GT(b.img->Pix[3], 0);
  scene::Image none(2, 2);
  // The image still claims 2 by 2 but has no pixels to read; the result is an empty image, not a
  // null one.
  none.Pix.clear();
  EXPECT_EQ(blurImage(none, {0, 0, 2, 2}, 4).img->W, 0);
  // A blurred image op draws the blurred copy in place of the picture.
  scene::Image big(16, 16);
  for (size_t i = 0; i < big.Pix.size(); i += 4) {
    // i / 4 is the pixel's index and its remainder by 16 the column, so columns 0 to 7 get one
    // colour and 8 to 15 the other.
    bool left = (i / 4) % 16 < 8;
    big.Pix[i] = left ? 255 : 0, big.Pix[i + 2] = left ? 0 : 255, big.Pix[i + 3] = 255;
  }
  scene::Scene s;
  s.Reset(16, 16, {});
  s.Ops = {{.Kind = scene::OpImage, .Rect = {0, 0, 16, 16}, .Blur = 4, .Image = &big, .Src = {0, 0, 16, 16}}};
  auto img = testing::draw(s);
  Pixel mid = at(*img, 8, 8);
  // Column 8 is the first of the right half. Unblurred it would hold only one of the two colours,
  // so finding both proves the blurred copy was drawn.
  EXPECT_GT(mid[0], 60);
  EXPECT_GT(mid[2], 60);
  EXPECT_LT(at(*img, 0, 8)[3], 255) << "faded at the image's edge";
}

TEST(MaskedEffects, ShowThroughMaskGlyphsOnly) {
  EffectScene e(16, 8, false);
  scene::Atlas mask(1, 8, 8), color(4, 8, 8);
  uint8_t m[4] = {255, 255, 255, 255};
  // The last argument is the bytes in a source row: 2 for two mask pixels of one byte, 8 below for
  // two colour pixels of four.
  mask.Put(0, 0, 2, 2, m, 2);
  std::vector<uint8_t> c(16, 255);
  color.Put(0, 0, 2, 2, c, 8);
  e.s.MaskAtlas = &mask, e.s.ColorAtlas = &color;
  // The third glyph lies above the frame until it is turned: 90 degrees takes (x, y) to (-y, x),
  // so its box from (4, -12) to (6, -10) lands on columns 10 to 11 and rows 4 to 5.
  e.s.Glyphs = {{.X = 1, .Y = 1, .UW = 2, .VH = 2, .Color = {0, 0, 0, 255}},
                {.X = 6, .Y = 1, .UW = 2, .VH = 2, .Color = {0, 0, 0, 255}, .Colored = true},
                {.Transform = scene::Rotation(90), .X = 4, .Y = -12, .UW = 2, .VH = 2}};
  e.s.Effects = {{.Effect = &e.effect, .Glyphs = {0, 3}, .Origin = {1, 1}}};
  e.s.Ops = {{.Kind = scene::OpEffect, .Rect = {0, 0, 16, 8}, .Start = 0}};
  Renderer r;
  r.Render(e.s);
  EXPECT_EQ(e.probe->begun.X, 1) << "a masked effect begins at its origin";
  EXPECT_EQ(at(r.Image, 1, 1), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(r.Image, 0, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(at(r.Image, 6, 1), (Pixel{0, 0, 0, 0})) << "nothing for a colour glyph";
  // Counts covered pixels in the columns right of the other glyphs, without fixing which ones the
  // turned edges reach.
  int rotated = 0;
  for (int y = 0; y < 8; y++) {
    for (int x = 10; x < 16; x++) rotated += at(r.Image, x, y)[3] > 0;
  }
  EXPECT_GT(rotated, 0) << "the rotated mask glyph shows the effect";
}

}  // namespace
}  // namespace vexa::raster
