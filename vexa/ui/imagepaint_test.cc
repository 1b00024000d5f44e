/*
 * Checks the painting of images and scroll bars, mostly by building a small window, running a
 * frame and comparing the recorded scene operations. The fitting arithmetic, part of the mip level
 * choice and the scroll bar flag are checked directly. The window's builder lambdas capture local
 * variables by reference, so a test changes a variable and calls frame() again to see the next
 * state. The expected numbers depend on a scale of one, where points and device pixels coincide.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vexa/ui/image.h"
#include "vexa/ui/media.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;

// Every byte is 255, so the picture is opaque white; the tests look at sizes, levels and
// rectangles, not at colours.
Bitmap solid(int w, int h) {
  auto img = std::make_shared<scene::Image>(w, h);
  std::fill(img->Pix.begin(), img->Pix.end(), 255);
  return Bitmap(img);
}

TEST(UIImagePaint, FitIn) {
  struct row {
    const char* name;
    Rect box;
    float w, h;
    ui::Fit fit;
    Rect dst, src;
  } rows[] = {
      {"cover crops the sides", {0, 0, 100, 100}, 200, 100, Cover, {0, 0, 100, 100}, {0.25f, 0, 0.5f, 1}},
      {"contain letterboxes", {0, 0, 100, 100}, 200, 100, Contain, {0, 25, 100, 50}, {0, 0, 1, 1}},
      {"natural size shows the middle", {0, 0, 100, 100}, 400, 400, NaturalSize, {0, 0, 100, 100}, {0.375f, 0.375f, 0.25f, 0.25f}},
      {"fill stretches", {5, 5, 30, 10}, 400, 400, FillBox, {5, 5, 30, 10}, {0, 0, 1, 1}},
      {"scale down never enlarges", {0, 0, 100, 100}, 50, 20, ScaleDown, {25, 40, 50, 20}, {0, 0, 1, 1}},
      {"scale down shrinks like contain", {10, 0, 100, 100}, 400, 100, ScaleDown, {10, 37.5f, 100, 25}, {0, 0, 1, 1}},
  };
  for (const row& r : rows) {
    fitResult f = fitIn(r.box, r.w, r.h, r.fit);
    EXPECT_EQ(f.dst, r.dst) << r.name;
    EXPECT_EQ(f.src, r.src) << r.name;
  }
}

// The level is the largest power of two not above the reduction: 1.9 stays at full size, 3.0 and
// 3.9 share the half, 4.0 reaches the quarter. Comparing pointers also shows that a level is built
// once and reused.
TEST(UIImagePaint, BitmapsSampleTheNearestLevel) {
  Bitmap b = solid(64, 64);
  EXPECT_EQ(b.smaller(1.9), b.image());
  scene::Image* half = b.smaller(3.9);
  EXPECT_EQ(half->W, 32) << "a reduction of 3.9 samples the half-size level";
  scene::Image* quarter = b.smaller(4.0);
  EXPECT_EQ(quarter->W, 16) << "4.0 the quarter-size one";
  EXPECT_EQ(b.smaller(3.0), half) << "levels are kept";

  float ratio = 1;
  paintWindow win([&](Context& ctx) {
    Element img = Element::of(coreImage(ctx.runtime()->c, &b));
    img.Size(64 / ratio, 64 / ratio).Radius(3).Grayscale();
  });
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpImage, {0, 0, 64, 64}, {3, 3, 3, 3}}}));
  const scene::Op& whole = win.scene.Ops[0];
  EXPECT_EQ(whole.Image, b.image());
  EXPECT_EQ(whole.Src, (scene::Rect{0, 0, 64, 64}));
  EXPECT_TRUE(whole.Grayscale);
  // The element becomes 16 points wide, a reduction of 64/16 = 4, so painting must pick the same
  // quarter level as the direct call.
  ratio = 4;
  win.frame();
  EXPECT_EQ(win.scene.Ops[0].Image, quarter);
  EXPECT_EQ(win.scene.Ops[0].Src, (scene::Rect{0, 0, 16, 16})) << "the source rectangle in the level's pixels";
}

// Eight pixels drawn over 16 points is a reduction of 0.5, so the flag holds. Over 4 points it is
// 2, which clears the flag and selects the 4-pixel level.
TEST(UIImagePaint, PixelArtIsPixelatedOnlyWhenEnlarged) {
  Bitmap b = solid(8, 8);
  b.Pixelated();
  float side = 16;
  paintWindow win([&](Context& ctx) { Element::of(coreImage(ctx.runtime()->c, &b)).Size(side, side); });
  win.frame();
  EXPECT_TRUE(win.scene.Ops[0].Pixelated);
  side = 4;
  win.frame();
  EXPECT_FALSE(win.scene.Ops[0].Pixelated);
  EXPECT_EQ(win.scene.Ops[0].Image->W, 4) << "and sampled from a smaller level";
}

// Given one side, an image takes the other from its own proportions, also where a limit cuts
// the side it was given.
TEST(UIImagePaint, AnImageSizedByOneSideKeepsItsProportions) {
  Bitmap b = solid(200, 100);
  struct row {
    const char* name;
    bool column;
    bool byWidth;
    bool capped;  // wider than its room, which its largest width (100 %) cuts
    float w, h;
  } rows[] = {
      {"a row, by width", false, true, false, 50, 25},
      {"a column, by height", true, false, false, 60, 30},
      {"a column, by width", true, true, false, 50, 25},
      {"a column, by a width its room cuts", true, true, true, 80, 40},
  };
  for (const row& r : rows) {
    paintWindow win([&](Context& ctx) {
      Element box = Flex(ctx).AlignItems(Start).Width(80);
      if (!r.column) box.Row();
      box.Children([&] {
        Element im = Image(ctx, b);
        // In the capped row the 400 is cut to the 80 of the column, and the height must follow the
        // cut width: 80 * 100 / 200 = 40, not 200.
        if (r.byWidth) im.Width(r.capped ? 400 : 50).MaxWidthPercent(100);
        else im.Height(30);
      });
    });
    win.frame();
    ASSERT_GE(win.scene.Ops.size(), 1u) << r.name;
    // The picture fills its box: a box of another shape would show it letterboxed in it.
    EXPECT_EQ(win.scene.Ops[0].Rect, (scene::Rect{0, 0, r.w, r.h})) << r.name;
  }
}

TEST(UIImagePaint, ImageRegions) {
  Bitmap b = solid(40, 20);
  bool turned = false;
  paintWindow win([&](Context& ctx) {
    Element e = Box(ctx).Size(100, 100).Draw([&](Painter& p, Rect) {
      // The fractional 0.3 tells the two paths apart: it is rounded to 0 in the plain frame and
      // must survive once the element is rotated.
      p.ImageRegion(b, Rect{10, 0, 10, 10}, Rect{0.3f, 0, 20, 20}, ImageOptions{true, false, Color{255, 0, 0, 255}});
      p.ImageRegion(b, Rect{}, Rect{0, 30, 40, 20}, ImageOptions{false, true, {}});
      p.ImageRegion(b, Rect{}, Rect{500, 0, 40, 20});  // outside: nothing
    });
    if (turned) e.Rotate(90);
  });
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpImage, {0, 0, 20, 20}, {}, {255, 0, 0, 255}}, {scene::OpImage, {0, 30, 40, 20}}}));
  EXPECT_EQ(win.scene.Ops[0].Src, (scene::Rect{20, 0, -10, 10})) << "flipped: from the right edge, negative width";
  EXPECT_EQ(win.scene.Ops[1].Src, (scene::Rect{0, 20, 40, -20})) << "an empty source is the whole image";
  EXPECT_FALSE(win.scene.Ops[0].Continuous);
  turned = true;
  win.frame();
  ASSERT_GE(win.scene.Ops.size(), 1u);
  EXPECT_EQ(win.scene.Ops[0].Rect.X, 0.3f) << "transformed images keep their unrounded rectangle";
}

TEST(UIImagePaint, ScrollBarsShowWhileHoveredOrDragged) {
  bool hide = false;
  uint64_t id = 0;
  paintWindow win([&](Context& ctx) {
    Element s = Box(ctx).Size(100, 100).Column().Scrollbars(!hide);
    // The scroll flag is set straight on the resolved node, which makes the box scroll vertically
    // without a scroll builder.
    s.resolve()->flags |= flagScrollY;
    s.Children([&] { Flex(ctx).Size(100, 10000).Shrink(0); });
    id = s.ID();
  });
  win.rt.passTheme.Scrollbar = Color{0, 0, 0, 82};
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpPushClip, {0, 0, 100, 100}}, {scene::OpPopClip}})) << "no thumb";
  EXPECT_FALSE(win.st(id)->barsShown);
  win.move(50, 50);
  win.frame();
  // A 6-point bar: track 100 − 4 usable, thumb the minimum 24.
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpPushClip, {0, 0, 100, 100}}, {scene::OpPopClip}, {scene::OpFill, {91, 2, 6, 24}, {3, 3, 3, 3}, {0, 0, 0, 82}}}));
  EXPECT_TRUE(win.st(id)->barsShown);
  // Dragged: the thumb grows 2 points inwards; the offset is rescaled to the captured content.
  state* st = win.st(id);
  // The drag is planted by hand with a captured content height of 5050, while the real content is
  // 10000 high.
  win.rt.scrollDrag = scrollDrag{st, 0, 0, 100, 5050, false};
  // The pointer leaves the box, so only the drag can keep the bar visible in the next frame.
  win.move(300, 300);
  st->scrollY = 4950;  // where the drag put it
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 2, {{scene::OpFill, {89, 2 + 36, 8, 24}, {4, 4, 4, 4}, {0, 0, 0, 82}}}))
      << "4950 of 9900 in content 10000 is 2475 of 4950 in the captured 5050: half the travel of 72";
  win.rt.scrollDrag = scrollDrag{};
  hide = true;
  // The pointer is back over the box, so the missing bar can only come from hiding it.
  win.move(50, 50);
  win.frame();
  EXPECT_EQ(win.scene.Ops.size(), 2u) << "hidden bars never show";
  EXPECT_FALSE(win.st(id)->barsShown);
}

TEST(UIImagePaint, DrawnScrollbarsTakeTheThemeAndATint) {
  // The track is 104 - 4 = 100 long and half the content is in view, so the thumb is 50. An offset
  // of 25 out of 50 puts it halfway along the remaining 50, at 2 + 25 = 27.
  Scrollbar bar{{0, 0, 100, 104}, false, 50, 100, 25};
  ScrollbarState st;
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(100, 104).Draw([&](Painter& p, Rect) { p.Scrollbar(bar, st); });
  });
  win.frame();
  // Prefers the theme set on the context and otherwise takes the pass theme, so the expected
  // colour does not depend on a fixed default.
  const Color theme = (win.rt.c.theme ? *win.rt.c.theme : win.rt.passTheme).Scrollbar;
  ASSERT_GT(theme.A, 0);
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {91, 27, 6, 50}, {3, 3, 3, 3}, {theme.R, theme.G, theme.B, theme.A}}}));
  st = ScrollbarState{true, Color{255, 0, 0, 255}};
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {89, 27, 8, 50}, {4, 4, 4, 4}, {255, 0, 0, theme.A}}}))
      << "dragged: 2 points wider inwards; the tint's alpha times the theme's";
  st = ScrollbarState{false, Color{255, 0, 0, 51}};
  win.frame();
  // A tint alpha of 51 is a fifth of 255, so a theme alpha of 82 would give 16.4, rounded to 16.
  auto scaled = static_cast<uint8_t>(std::lround(51.0 / 255 * theme.A));
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {91, 27, 6, 50}, {3, 3, 3, 3}, {255, 0, 0, scaled}}}));
  bar.Content = 50;
  win.frame();
  EXPECT_TRUE(win.scene.Ops.empty()) << "content that fits draws nothing";
}

}  // namespace
}  // namespace vexa::ui
