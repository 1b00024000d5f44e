/*
 * Checks SVG parsing, the canvas and key arithmetic, and both ways of drawing. Most drawing tests
 * build elements in a paintWindow callback, run frames, and then read the scene's glyphs and ops,
 * the count of masks drawn and the window's picture cache. Variables captured by reference let a
 * test change the next frame's content.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexa/ui/media.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;

// The first two differ in fill alone, a fixed red against currentColor, which is what the colour
// caching test needs; the third is twice as wide as high for the crop test.
const char* square = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect width="20" height="20" fill="#f00"/></svg>)";
const char* tinted = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect width="20" height="20" fill="currentColor"/></svg>)";
const char* wide = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50"><rect width="100" height="50"/></svg>)";

TEST(UISVGIcon, ParsingGivesIdsAndSizes) {
  auto a = ParseSVG(square), b = ParseSVG(wide);
  ASSERT_TRUE(a && b);
  EXPECT_GT(b->id(), a->id());
  EXPECT_EQ(b->Size(), (std::pair<float, float>{100, 50}));
  auto bad = ParseSVG("<svg");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message().rfind("svg: ", 0), 0u) << "the parser's error unchanged";
  EXPECT_DEATH(MustParseSVG("<svg"), "ui: svg: ");
}

// At 90° a 24 × 16 icon swaps sides to 16 × 24 and gains two pixels each way, giving 18 × 26. Full
// turns quantise to zero and keep the plain box without a margin.
TEST(UISVGIcon, CanvasesAndKeys) {
  struct row {
    int w, h;
    float degrees;
    std::pair<int, int> canvas;
  } rows[] = {
      {20, 20, 45, {32, 32}}, {24, 16, 90, {18, 26}}, {24, 16, -90, {18, 26}}, {24, 16, 360, {24, 16}},
      {24, 16, -360, {24, 16}}, {24, 16, 0, {24, 16}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(iconCanvas(r.w, r.h, quantiseRotation(r.degrees)), r.canvas) << r.w << "x" << r.h << " at " << r.degrees;
  }
  EXPECT_EQ(quantiseRotation(-90), 270);
  // 10.03 × 16 is 160.48 and rounds to 160, or 10; 10.04 × 16 is 160.64 and rounds to 161, or
  // 10.0625.
  EXPECT_EQ(quantiseRotation(10.03f), 10);
  EXPECT_EQ(quantiseRotation(10.04f), 10.0625f);
  EXPECT_EQ(iconKey(3, 24, 16, quantiseRotation(-90)), iconKey(3, 24, 16, quantiseRotation(270)));
  EXPECT_NE(iconKey(3, 24, 16, 0), iconKey(4, 24, 16, 0));
  EXPECT_NE(iconKey(3, 24, 16, 0), iconKey(3, 16, 24, 0));
}

TEST(UISVGIcon, IconsAreTintedMasks) {
  SVG s = MustParseSVG(square);
  float rotate = 45;
  paintWindow win([&](Context& ctx) {
    Icon(ctx, s).Absolute().Left(10).Top(10).Size(20, 20).TextColor(Color{255, 0, 0, 255}).Rotate(rotate);
    Icon(ctx, s).Absolute().Left(40).Top(10).Size(20, 20).TextColor(Color{0, 0, 255, 128}).Rotate(rotate);
  });
  win.frame();
  EXPECT_EQ(win.text.masksDrawn, 1) << "one mask serves both colours";
  ASSERT_EQ(win.scene.Glyphs.size(), 2u);
  const scene::Glyph& g = win.scene.Glyphs[0];
  EXPECT_EQ(g.X, 4) << "a 32 × 32 canvas, 6 pixels up and left of the box";
  EXPECT_EQ(g.Y, 4);
  EXPECT_EQ(g.W, 32);
  EXPECT_EQ(g.Color, (scene::Color{255, 0, 0, 255}));
  EXPECT_EQ(win.scene.Glyphs[1].Color, (scene::Color{0, 0, 255, 128}));
  EXPECT_FALSE(g.Transform.Set) << "the raster turns, not the glyph";
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpGlyphs}, {scene::OpGlyphs}}));
  // The new angle makes a new key and so a second mask; unrotated, the canvas equals the box and
  // the glyph starts at 10.
  rotate = 0;
  win.frame();
  EXPECT_EQ(win.text.masksDrawn, 2);
  EXPECT_EQ(win.scene.Glyphs[0].X, 10);
}

TEST(UISVGIcon, OutOfRangeIconsDrawNothing) {
  SVG s = MustParseSVG(square);
  // One side lies just above the limit of 4096, the other snaps to less than one pixel. The window
  // is 5000 wide so that the large icon is not simply clipped away.
  for (float side : {4097.0f, 0.4f}) {
    paintWindow win([&](Context&) {}, 5000, 100);
    win.frame();
    win.painter().clip = Rect{0, 0, 5000, 100};
    win.painter().Icon(s, Rect{0, 0, side, 10}, Color{0, 0, 0, 255});
    EXPECT_TRUE(win.scene.Glyphs.empty()) << side;
    EXPECT_EQ(win.text.masksDrawn, 0) << side;
  }
}

TEST(UISVGIcon, PicturesAreCachedPerColourOnlyWhenTheyUseIt) {
  for (const char* doc : {square, tinted}) {
    SVG s = MustParseSVG(doc);
    paintWindow win([&](Context& ctx) {
      Element::of(coreImage(ctx.runtime()->c, &s)).Size(20, 20).TextColor(Color{255, 0, 0, 255});
      Element::of(coreImage(ctx.runtime()->c, &s)).Size(20, 20).TextColor(Color{0, 255, 0, 255});
    });
    win.frame();
    // Compares pointers, not text: doc holds one of the two constants itself.
    bool current = doc == tinted;
    EXPECT_EQ(win.rec().svgs.pictures.size(), current ? 2u : 1u);
    ASSERT_EQ(win.scene.Ops.size(), 2u);
    // Pix holds RGBA bytes, so index 0 is the red and index 1 the green of the first pixel. With
    // the fixed fill both ops share one red image.
    const scene::Image* img = win.scene.Ops[1].Image;
    EXPECT_EQ(img->Pix[1], current ? 255 : 0) << "the second picture is green only with currentColor";
    EXPECT_EQ(img->Pix[0], current ? 0 : 255);
  }
}

TEST(UISVGIcon, PicturesUnusedFor31FramesAreDropped) {
  SVG s = MustParseSVG(square);
  bool show = true;
  paintWindow win([&](Context& ctx) {
    if (show) Element::of(coreImage(ctx.runtime()->c, &s)).Size(20, 20);
  });
  for (int i = 0; i < 40; i++) {
    win.frame();
    win.rec().svgs.agePictures(win.rt.frame);
  }
  EXPECT_EQ(win.rec().svgs.pictures.size(), 1u) << "drawn every frame, kept";
  show = false;
  // The picture was last used in the final frame of the loop above, so these 30 frames bring its
  // age to exactly 30, which is still kept; the next one makes it 31.
  for (int i = 0; i < 30; i++) {
    win.frame();
    win.rec().svgs.agePictures(win.rt.frame);
  }
  EXPECT_EQ(win.rec().svgs.pictures.size(), 1u) << "30 frames unused";
  win.frame();
  win.rec().svgs.agePictures(win.rt.frame);
  EXPECT_TRUE(win.rec().svgs.pictures.empty()) << "31 frames unused";
}

TEST(UISVGIcon, CoverCropsThePicture) {
  SVG s = MustParseSVG(wide);
  paintWindow win([&](Context& ctx) { Element::of(coreImage(ctx.runtime()->c, &s)).Size(50, 50).Fit(Cover).Radius(2); });
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpImage, {0, 0, 50, 50}, {2, 2, 2, 2}}}));
  EXPECT_EQ(win.scene.Ops[0].Src, (scene::Rect{25, 0, 50, 50})) << "the centre of a 100 × 50 picture";
  EXPECT_EQ(win.scene.Ops[0].Image->W, 100);
}

}  // namespace
}  // namespace vexa::ui
