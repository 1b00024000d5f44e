// Effect, blur and cached layers, and canvases: layer sizes and their 64-pixel steps, the size
// limit, effect margins, culling, rotated layers drawn upright, cached layers listed only when
// they change, and canvases drawn in part.

#include <gtest/gtest.h>

#include <memory>

#include "vexa/ui/canvas.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/state.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::paintWindow;

const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};

// The pointers point into s.Ops itself, so the tests call this again after a frame instead of
// keeping an old list.
std::vector<const scene::Op*> opsOf(const scene::Scene& s, scene::Kind k) {
  std::vector<const scene::Op*> out;
  for (const auto& o : s.Ops) {
    if (o.Kind == k) out.push_back(&o);
  }
  return out;
}

TEST(UILayers, BlurLayerSizesAndSteps) {
  // The view captures width by reference, so an assignment before the next frame() resizes the
  // same element and its retained layer is put to use again.
  float width = 100;
  paintWindow win([&](Context& ctx) { Box(ctx).Absolute().Left(10).Top(10).Size(width, 50).Blur(2).Background(red); },
                  400, 300, 2);
  win.frame();
  auto images = opsOf(win.scene, scene::OpImage);
  ASSERT_EQ(images.size(), 1u);
  const scene::Op& op = *images[0];
  // Blur 2 gives a margin of 6 points, so the box at 10 with size 100 × 50 becomes 4, 4, 112 × 62,
  // and scale 2 doubles that to 8, 8, 224 × 124.
  EXPECT_EQ(op.Rect, (scene::Rect{8, 8, 224, 124})) << "the box grown by 3 × blur, in device pixels";
  EXPECT_EQ(op.Src, (scene::Rect{0, 0, 224, 124}));
  // The op's blur is in device pixels: scale 2 times 2 points.
  EXPECT_EQ(op.Blur, 4);
  scene::Image* img = op.Image;
  ASSERT_TRUE(img);
  // The canvas is rounded up to steps of 64, 224 to 256 and 124 to 128; Src above limits the image
  // op to the part in use.
  EXPECT_EQ(img->W, 256);
  EXPECT_EQ(img->H, 128);
  EXPECT_TRUE(img->Transient);
  ASSERT_EQ(win.scene.Canvases.size(), 1u);
  EXPECT_EQ(win.scene.Canvases[0], img);
  // The layer holds the element upright at its origin: the box 6 points in, at scale 2.
  ASSERT_TRUE(img->Scene);
  EXPECT_EQ(img->Scene->Scale, 2);
  EXPECT_EQ(img->Scene->Drawn, (scene::Point{224, 124}));
  auto fills = opsOf(*img->Scene, scene::OpFill);
  ASSERT_EQ(fills.size(), 1u);
  // The layer starts at device pixel 8, which is 4 points, so the box at 10 is shifted to 6 and
  // drawn at 12 pixels.
  EXPECT_EQ(fills[0]->Rect, (scene::Rect{12, 12, 200, 100}));
  EXPECT_EQ(win.rt.c.root->first->x, 10) << "the box is back in place";

  // One more point needs 226 pixels. The canvas of 256 still holds them and its surplus of 30 is
  // below two steps, so it isn't resized.
  width = 101;
  win.frame();
  images = opsOf(win.scene, scene::OpImage);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->Src, (scene::Rect{0, 0, 226, 124}));
  EXPECT_EQ(images[0]->Image, img) << "the canvas is kept";
  EXPECT_EQ(img->W, 256);

  // With its margins the layer would be 4612 points wide. Past maxEffectLayer, paintEffect returns
  // false before it touches the canvas, and the element is painted directly, hence one fill and no
  // image.
  width = 4600;  // 9224 pixels wide
  win.frame();
  EXPECT_TRUE(opsOf(win.scene, scene::OpImage).empty()) << "too large: painted without its blur";
  EXPECT_EQ(opsOf(win.scene, scene::OpFill).size(), 1u);
}

// An element effect that records what it was given and draws the content.
struct recordingEffect : ui::Effect {
  Point margin;
  // Mutable because PaintEffect is const but has to append to it.
  mutable std::vector<std::tuple<std::pair<int, int>, Rect, Point>> calls;
  Point EffectMargin() const override { return margin; }
  void PaintEffect(Painter& p, const Bitmap& content, Rect box, Point at) const override {
    calls.emplace_back(content.Size(), box, at);
    p.ImageRegion(content, Rect{}, box);
  }
};

TEST(UILayers, EffectsGetTheirContentAndMargins) {
  auto fx = std::make_shared<recordingEffect>();
  // The negative margin is raised to 0, so the layer spans 10 to 110 across and 7 to 63 down,
  // which makes 100 × 56. The box then starts at (0, 3) inside it.
  fx->margin = Point{-5, 3};
  float left = 10;
  paintWindow win([&](Context& ctx) {
    Box(ctx).Absolute().Left(left).Top(10).Size(100, 50).Effect(fx).Children([&] {
      Box(ctx).Size(20, 20).Background(blue);
    });
  });
  win.frame();
  ASSERT_EQ(fx->calls.size(), 1u);
  auto [size, box, at] = fx->calls[0];
  EXPECT_EQ(size, (std::pair<int, int>{100, 56})) << "margin (-5, 3) counts as (0, 3)";
  EXPECT_EQ(box, (Rect{10, 10, 100, 50}));
  EXPECT_EQ(at, (Point{0, 3}));
  const scene::Image* img = win.rt.c.root->first->st->effectLayer->img.get();
  // The canvas is larger than the layer, so the effect receives a bitmap of 100 × 56 that shares
  // the canvas image, not the 128 × 64 canvas bitmap.
  EXPECT_EQ(img->W, 128);
  EXPECT_EQ(img->H, 64);
  auto fills = opsOf(*img->Scene, scene::OpFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->Rect, (scene::Rect{0, 3, 20, 20})) << "the child inside the layer";

  // Scrolled out of view: nothing of it or its subtree, and no effect call.
  left = 1000;
  // A culled element counts as handled: paintEffect returns true without rendering, so the child
  // isn't painted on its own and no canvas is listed.
  win.frame();
  EXPECT_EQ(fx->calls.size(), 1u);
  EXPECT_TRUE(win.scene.Ops.empty());
  EXPECT_TRUE(win.scene.Canvases.empty());
}

TEST(UILayers, AnEffectReachingIntoAScrollViewIsNeverCulled) {
  // The row lies below the viewport; its effect draws 40 points above its box, into view.
  auto fx = std::make_shared<recordingEffect>();
  // The row's box spans 120 to 140, below the viewport that ends at 100. With a margin of 40 the
  // effect begins at 80, so a culling test on the box alone would wrongly drop it.
  fx->margin = Point{0, 40};
  paintWindow win([&](Context& ctx) {
    Element scroller = Box(ctx).Size(100, 100).Column();
    scroller.resolve()->flags |= flagScrollY;
    scroller.Children([&] {
      Flex(ctx).Size(100, 120).Shrink(0);
      Flex(ctx).Size(100, 20).Shrink(0).Effect(fx).Background(red);
    });
  });
  win.frame();
  EXPECT_EQ(win.rec().culled, 0u);
  EXPECT_EQ(fx->calls.size(), 1u) << "the effect paints the part that shows";
}

TEST(UILayers, ARotatedBlurIsRenderedUpright) {
  paintWindow win(
      [&](Context& ctx) {
        Box(ctx).Absolute().Left(20).Top(20).Size(40, 20).Rotate(90).Blur(1).Children([&] {
          Box(ctx).Size(10, 10).Background(blue).Rotate(0);
        });
      },
      100, 100);
  win.frame();
  auto images = opsOf(win.scene, scene::OpImage);
  ASSERT_EQ(images.size(), 1u);
  const scene::Op& op = *images[0];
  EXPECT_TRUE(op.Transform.Set);
  EXPECT_NEAR(op.Transform.B, 1, 1e-6) << "the image op carries the quarter turn";
  EXPECT_NEAR(op.Transform.C, -1, 1e-6);
  // The rectangle is the unrotated box grown by 3, from 20, 20, 40 × 20 to 17, 17, 46 × 26; the
  // turn is only in op.Transform.
  EXPECT_EQ(op.Rect, (scene::Rect{17, 17, 46, 26}));
  for (const scene::Op& o : op.Image->Scene->Ops) EXPECT_FALSE(o.Transform.Set) << "drawn upright";
  auto fills = opsOf(*op.Image->Scene, scene::OpFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->Rect, (scene::Rect{3, 3, 10, 10}));
  // Rendering clears the element's world to draw it upright. Were it not restored, later users of
  // the tree would see an unrotated element.
  EXPECT_TRUE(win.rt.c.root->first->world.Set) << "transforms are put back";
}

TEST(UILayers, CachedLayersAreListedOnlyWhenTheyChange) {
  Color c = red;
  paintWindow win([&](Context& ctx) {
    Box(ctx).Absolute().Left(10).Top(10).Size(50, 30).Cache().Children([&] {
      Box(ctx).Size(20, 20).Background(c).Shadow(0, 0, 2, 0, blue);
    });
  });
  win.frame();
  auto images = opsOf(win.scene, scene::OpImage);
  ASSERT_EQ(images.size(), 1u);
  scene::Image* img = images[0]->Image;
  EXPECT_FALSE(img->Transient) << "a cached layer persists";
  EXPECT_EQ(win.scene.Canvases.size(), 1u);
  // The area: the box grown by 4 (and the child's shadow reach, which it covers).
  EXPECT_EQ(images[0]->Rect, (scene::Rect{4, 4, 60, 40}));
  uint64_t v = img->Version();

  // The image op is emitted on every frame, while the canvas is listed only when its content was
  // drawn anew. An equal version shows that the cached pixels still hold.
  win.frame();
  EXPECT_TRUE(win.scene.Canvases.empty()) << "unchanged: not listed";
  ASSERT_EQ(opsOf(win.scene, scene::OpImage).size(), 1u);
  EXPECT_EQ(img->Version(), v);

  // Position and size stay as they were, so the change must be noticed from the painted content
  // alone.
  c = blue;
  win.frame();
  EXPECT_EQ(win.scene.Canvases.size(), 1u) << "one colour changed: listed again";
  EXPECT_GT(img->Version(), v);
}

TEST(UILayers, CanvasSizesAndPartialDraws) {
  paintWindow win([](Context&) {});
  win.frame();
  Canvas cv(200, 100);
  // Sizes below 1 are raised to 1, so a canvas never becomes empty.
  cv.resize(0, -5);
  EXPECT_EQ(cv.Size(), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(cv.Bitmap().Size(), (std::pair<int, int>{1, 1}));
  cv.resize(200, 100);
  // The fill of 500 × 500 exceeds the part, so drawPart wraps the drawing in a clip of 100 × 50.
  // That accounts for three ops from one Fill.
  cv.drawPart(win.painter(), 1, 100, 50, [](Painter& p) { p.Fill(Rect{0, 0, 500, 500}, red); });
  const scene::Scene& s = *cv.img->Scene;
  EXPECT_EQ(s.Drawn, (scene::Point{100, 50}));
  ASSERT_EQ(s.Ops.size(), 3u);
  EXPECT_EQ(s.Ops[0].Kind, scene::OpPushClip);
  EXPECT_EQ(s.Ops[0].Rect, (scene::Rect{0, 0, 100, 50}));
  EXPECT_EQ(s.Ops[2].Kind, scene::OpPopClip);
  ASSERT_EQ(win.scene.Canvases.size(), 1u) << "listed in the window's scene";
  // Draw replaces the ops of the partial draw and adds no clip. A zero Drawn stands for the full
  // canvas, so it must not be read as an empty part.
  cv.Draw(win.painter(), [](Painter& p) { p.Fill(Rect{0, 0, 5, 5}, red); });
  EXPECT_EQ(cv.img->Scene->Drawn, (scene::Point{})) << "the whole canvas";
  EXPECT_EQ(cv.img->Scene->Ops.size(), 1u);
}

TEST(UILayers, UnworldAndNearIdentity) {
  // Deviations of 0.00005 pass in both the scale and the offset, while an offset of 0.001 is
  // already a real transform.
  EXPECT_TRUE(nearIdentity(projective(1.00005f, 0, 0, 1, 0.00005f, 0, 0, 0)));
  EXPECT_FALSE(nearIdentity(projective(1, 0, 0, 1, 0.001f, 0, 0, 0)));
  node e, c;
  e.add(&c);
  e.world = translation(10, 0);
  c.world = translation(10, 5);
  // Taking the element's (10, 0) out of the child's (10, 5) leaves (0, 5). The box shift (2, 3)
  // doesn't show, as moving the pivot has no effect on a pure translation.
  unworld(&e, e.world, 2, 3);
  EXPECT_FALSE(e.world.Set) << "the element's own world vanishes";
  Point p = c.world.Map(0, 0);
  EXPECT_EQ(p, (Point{0, 5})) << "the child keeps its offset from the element";
}

}  // namespace
}  // namespace vexa::ui
