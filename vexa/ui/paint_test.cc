/*
 * Checks the list of drawing ops that painting an element tree leaves in a scene. Each test wraps
 * a view in a paintWindow, runs frame() to paint into win.scene, and compares the result with a
 * table through opsAre, which also fails on extra or missing ops. Views are written in points and
 * ops are in pixels, so at scale 2 the expected numbers double. Tests that need a second state
 * change a variable the view captured by reference and run another frame in the same window.
 * Fields that opRow lacks, such as blur, inset and border colour, are checked one by one
 * afterwards, once an ASSERT has established that the op exists.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "vexa/ui/paint_test.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;
using testing::Text;

// Two sets of the same colours: views take the ui Color, while ops hold a scene::Color, so the
// expected tables use the s-prefixed ones.
const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255}, white{255, 255, 255, 255};
const scene::Color sred{255, 0, 0, 255}, sblue{0, 0, 255, 255}, sblack{0, 0, 0, 255};

// Looks at kind alone over the whole scene, for cases where the number of ops matters and their
// place does not.
size_t count(const scene::Scene& s, scene::Kind k) {
  return static_cast<size_t>(std::count_if(s.Ops.begin(), s.Ops.end(), [k](const scene::Op& o) { return o.Kind == k; }));
}

TEST(UIPaint, OneElementInItsOrder) {
  paintWindow win(
      [&](Context& ctx) {
        Box(ctx).Left(10).Top(20).Size(100, 50).Background(red).Border(1.5f, blue).Radius(4).Shadow(2, 3, 6, 1, black).InsetShadow(0, 1, 2, 0, black);
      },
      400, 300, 2);
  win.frame();
  // At scale 2 the box is (20, 40, 200, 100). The drop shadow moves by (4, 6) and grows by its
  // spread of 2 on each side, giving (22, 44, 204, 104) and radius 8 + 2 = 10. The inset shadow
  // starts from the padding box (23, 43, 194, 94), moves down 2, and has radius 8 - 3 = 5. The
  // order matters too: drop shadow, fill with its border, then inset shadow.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {
                         {scene::OpShadow, {22, 44, 204, 104}, {10, 10, 10, 10}, sblack},
                         {scene::OpFill, {20, 40, 200, 100}, {8, 8, 8, 8}, sred, scene::PaintSolid, {3, 3, 3, 3}},
                         {scene::OpShadow, {23, 45, 194, 94}, {5, 5, 5, 5}, sblack},
                     }));
  const scene::Op& drop = win.scene.Ops[0];
  EXPECT_EQ(drop.Blur, 12);
  EXPECT_EQ(drop.Cast, (scene::Rect{20, 40, 200, 100}));
  EXPECT_TRUE(drop.Continuous);
  EXPECT_EQ(win.scene.Ops[1].BorderColor, sblue);
  EXPECT_TRUE(win.scene.Ops[2].Inset);
  EXPECT_EQ(win.scene.Ops[2].Cast, (scene::Rect{23, 43, 194, 94})) << "the padding box inside the border";
  EXPECT_EQ(win.scene.Width, 800);
  EXPECT_EQ(win.scene.Height, 600);
}

TEST(UIPaint, TransformedElementsCarryTheirWorldInPixels) {
  paintWindow win([&](Context& ctx) { Box(ctx).Left(10).Top(20).Size(100, 50).Background(red).Rotate(90).Children([&] {
                                        Flex(ctx).Size(10, 10).Background(blue);
                                      }); },
                  400, 300, 2);
  win.frame();
  // A quarter turn about the centre (60, 45): x' = 105 - y, y' = x - 15 in points.
  const scene::Affine turned{0, 1, -1, 0, 210, -30, 0, 0, true};
  // The rects stay where layout put them and the turn travels in the transform alone. The corner
  // (20, 40) lands at x = 210 - 40 = 170 and y = 20 - 30 = -10, which is (85, -5) in points.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {20, 40, 200, 100}, {}, sred, scene::PaintSolid, {}, 1, turned},
                      {scene::OpFill, {20, 40, 20, 20}, {}, sblue, scene::PaintSolid, {}, 1, turned}}))
      << "children drawn through the same world";
}

TEST(UIPaint, OpacityMultipliesAndVanishesBelowTheCut) {
  float childOpacity = 0.0005f;
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(100, 100).Opacity(0.8f).Children([&] {
      Box(ctx).Size(50, 50).Background(red).Disabled(true).Opacity(0.5f);
      Box(ctx).Left(60).Size(20, 20).Opacity(childOpacity).Children([&] { Box(ctx).Size(10, 10).Background(blue); });
    });
  });
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {0, 0, 50, 50}, {}, sred, scene::PaintSolid, {}, 0.2f}}))
      << "disabled 0.5 × own 0.5 × parent 0.8; a subtree at 0.0005 draws nothing";
  childOpacity = 0.002f;
  win.frame();
  ASSERT_EQ(win.scene.Ops.size(), 2u);
  // The product is 0.0016, below the 0.01 tolerance of opsAre, which could not tell it from zero;
  // hence the direct comparison with a tighter bound.
  EXPECT_NEAR(win.scene.Ops[1].Opacity, 0.8f * 0.002f, 1e-6);
}

TEST(UIPaint, ClipsNarrowAndEmptyClipsSkipChildren) {
  bool empty = true;
  paintWindow win([&](Context& ctx) {
    // At width 4 the two 2-point borders leave a padding box of width 0, so the clip is empty; at
    // 40 it is 36 wide. The clear border colour takes up layout space without adding a border op,
    // which would upset the indexes below.
    Box(ctx).Size(empty ? 4 : 40, 40).BorderWidth(2.0f).BorderColor(Color{}).Clip().Dividers(1, blue).Children([&] {
      Flex(ctx).Size(10, 10).Background(red);
      Flex(ctx).Size(10, 10).Background(red);
    });
    Box(ctx).Left(100).Size(50, 50).ClipX().Radius(5).Children([&] { Flex(ctx).Size(10, 10).Background(blue); });
  });
  win.frame();
  const auto& ops = win.scene.Ops;
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0].Kind, scene::OpPushClip);
  EXPECT_EQ(ops[1].Kind, scene::OpPopClip) << "nothing between: children and dividers are skipped";
  // The first box adds exactly two ops in this frame, so the second box starts at index 2.
  ASSERT_TRUE(opsAre(win.scene, 2,
                     {{scene::OpPushClip, {100, -1000000, 50, 2000000}}, {scene::OpFill, {100, 0, 10, 10}, {}, sblue}, {scene::OpPopClip}}))
      << "one axis: the other is open and the corners square";
  EXPECT_TRUE(ops[2].Continuous);
  empty = false;
  win.frame();
  EXPECT_EQ(count(win.scene, scene::OpFill), 2u + 1u + 1u) << "two children, one divider, the other box's child";
}

TEST(UIPaint, ChildrenOutsideTheViewportAreCulled) {
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(100, 100).Column().Children([&] {
      Element scroller = Flex(ctx).Size(100, 100).Column();
      scroller.resolve()->flags |= flagScrollY;
      scroller.Children([&] {
        // Shrink(0) keeps the rows at 20 points; the 21 of them need 420 in a column of 100 and
        // could otherwise be squeezed into view.
        for (int i = 0; i < 20; i++) Flex(ctx).Size(100, 20).Shrink(0).Background(red);
        Flex(ctx).Size(100, 20).Shrink(0).Background(blue).Blur(1);
      });
    });
  });
  win.frame();
  // Rows 0 to 4 fill the 100 points. Row 5 starts at 100, inside the slack that ends at 104, so it
  // is still painted; row 6 starts at 120 and is the first to go.
  EXPECT_EQ(win.rec().culled, 14u)
      << "rows 6 to 19 lie below the viewport and its 4-point slack; the blurred row is never culled by its parent";
  EXPECT_EQ(count(win.scene, scene::OpFill), 6u) << "the blurred row's own visibility test keeps it out";
}

TEST(UIPaint, OutOfFlowChildrenComeAfterDividersAndFlow) {
  paintWindow win([&](Context& ctx) {
    Flex(ctx).Size(200, 20).Row().Dividers(1, blue).Children([&] {
      Flex(ctx).Absolute().Left(0).Top(0).Size(5, 5).Background(red);
      Flex(ctx).Size(50, 20).Background(black);
      Flex(ctx).Size(50, 20).Background(black);
    });
  });
  win.frame();
  // The absolute child is declared first but painted last. The divider takes no room in the
  // layout: it sits at x = 50, over the left edge of the second child, so it must be painted after
  // both flow children.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {0, 0, 50, 20}, {}, sblack},
                      {scene::OpFill, {50, 0, 50, 20}, {}, sblack},
                      {scene::OpFill, {50, 0, 1, 20}, {}, sblue},
                      {scene::OpFill, {0, 0, 5, 5}, {}, sred}}));
}

TEST(UIPaint, ABorderOverClippedChildrenComesLast) {
  bool kids = true;
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(50, 50).Background(red).Border(2, blue).Clip().Children([&] {
      if (kids) Flex(ctx).Size(60, 60).Background(black);
    });
  });
  win.frame();
  // The child overflows the padding box and would cover a border painted with the background. The
  // border therefore becomes an op of its own after the clip is popped, with a clear fill.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {0, 0, 50, 50}, {}, sred},
                      {scene::OpPushClip, {2, 2, 46, 46}},
                      {scene::OpFill, {2, 2, 60, 60}, {}, sblack},
                      {scene::OpPopClip},
                      {scene::OpFill, {0, 0, 50, 50}, {}, {}, scene::PaintSolid, {2, 2, 2, 2}}}));
  kids = false;
  win.frame();
  // With no child to cover it, the border stays in the background's op and no extra op follows the
  // clip.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {0, 0, 50, 50}, {}, sred, scene::PaintSolid, {2, 2, 2, 2}},
                      {scene::OpPushClip, {2, 2, 46, 46}},
                      {scene::OpPopClip}}));
}

// Whether the glyphs of the text with this id were asked for with subpixel masks allowed.
struct subpixelCase {
  const char* name;
  // The first three set up the scene; want is the opaque flag expected in the last glyph request
  // to the text system.
  bool opaqueRoot, rotated, holed, want;
};

TEST(UIPaint, SubpixelGlyphsOnlyOverOpaqueUntransformedUnholedAreas) {
  const subpixelCase cases[] = {
      {"opaque root", true, false, false, true},
      {"transparent root", false, false, false, false},
      {"rotated parent", true, true, false, false},
      {"web view hole behind", true, false, true, false},
  };
  for (const auto& c : cases) {
    paintWindow win([&](Context& ctx) {
      // paintWindow clears the root's background before every run of the view, so the root is
      // opaque only when this line sets it.
      if (c.opaqueRoot) ctx.Root().Background(white);
      Element parent = Box(ctx).Size(200, 100);
      if (c.rotated) parent.Rotate(10);
      parent.Children([&] {
        if (c.holed) {
          Element v = Box(ctx).Size(200, 100);
          // The address belongs to no real view. It makes webView non-null so that the box counts
          // as a hole behind the text, and painting must not dereference it.
          v.resolve()->setRare().webView = reinterpret_cast<vexa::surface::WebView*>(0x10);
        }
        Box(ctx).Size(200, 100).Children([&] { Text(ctx, "Ab").TextColor(black); });
      });
    });
    win.frame();
    ASSERT_FALSE(win.text.calls.empty()) << c.name;
    EXPECT_EQ(win.text.calls.back().opaque, c.want) << c.name;
  }
}

// A text element rasterises its glyphs again only when something they depend on changed
// since its last paint, and the memo of a text no longer painted lets its layout go.
TEST(UIPaint, TextElementsKeepTheirGlyphsBetweenFrames) {
  Color colour = black;
  bool shown = true;
  paintWindow win([&](Context& ctx) {
    if (shown) Text(ctx, "Ab").TextColor(colour);
  });
  win.frame();
  // One request for each of the two glyphs in "Ab".
  ASSERT_EQ(win.text.calls.size(), 2u);
  // A copy, because the next frame paints into the same scene.
  const std::vector<scene::Glyph> first = win.scene.Glyphs;
  win.text.calls.clear();
  win.frame();
  EXPECT_TRUE(win.text.calls.empty()) << "kept glyphs are copied";
  EXPECT_EQ(win.scene.Glyphs, first);
  EXPECT_EQ(count(win.scene, scene::OpGlyphs), 1u);
  colour = red;
  win.frame();
  EXPECT_EQ(win.text.calls.size(), 2u) << "a new colour rasterises again";
  EXPECT_EQ(win.rec().texts.size(), 1u);
  shown = false;
  win.frame();
  EXPECT_EQ(win.rec().texts.size(), 0u);
}

TEST(UIPaint, FocusRingsFollowTheWindowFocus) {
  uint64_t ringed = 0, own = 0;
  paintWindow win([&](Context& ctx) {
    ringed = Box(ctx).Left(10).Top(10).Size(20, 20).Radius(4).Focusable().ID();
    own = Box(ctx).Left(50).Top(10).Size(20, 20).Focusable().FocusRing(false).ID();
  });
  // The view fills in both ids while it runs, so a frame has to pass before either can be focused.
  win.frame();
  win.rt.setFocused(ringed, true);
  win.frame();
  // The ring's outer edge is 3 points outside the box: 10 - 3 = 7, 20 + 6 = 26, and radius 4 + 3 =
  // 7. Its line is 2 wide, which leaves a gap of 1 point around the box.
  ASSERT_TRUE(opsAre(win.scene, 0, {{scene::OpFill, {7, 7, 26, 26}, {7, 7, 7, 7}, {}, scene::PaintSolid, {2, 2, 2, 2}}}));
  EXPECT_TRUE(win.rt.focusRead);
  win.windowKey(false);
  win.frame();
  EXPECT_TRUE(win.scene.Ops.empty()) << "no ring while the window is not focused";
  // The window has to be focused again first, or the missing ring would prove nothing about
  // FocusRing(false).
  win.windowKey(true);
  win.rt.setFocused(own, true);
  win.frame();
  EXPECT_TRUE(win.scene.Ops.empty()) << "an element that draws its own ring gets none";
}

TEST(UIPaint, SnapSharesPixelEdges) {
  paintWindow win([](Context&) {}, 100, 100, 2);
  // The scale reaches the painter through paintFrame, so snap is called only after a frame.
  win.frame();
  Painter& p = win.painter();
  EXPECT_EQ(p.snap(Rect{0.3f, 0.3f, 10.2f, 10.2f}), (scene::Rect{1, 1, 20, 20}));
  // The edges are rounded, not the size: -0.5 goes to -1 and 0.5 to 1, so a box one pixel wide
  // covers two.
  EXPECT_EQ(p.snap(Rect{-0.25f, 0, 0.5f, 1}), (scene::Rect{-1, 0, 2, 2})) << "halves away from zero";
  // Neighbours at 1.25 and 3.75 meet at the same pixel edge.
  scene::Rect a = p.snap(Rect{1.25f, 0, 2.5f, 1}), b = p.snap(Rect{3.75f, 0, 2, 1});
  EXPECT_EQ(a.X + a.W, b.X);
}

TEST(UIPaint, DebugOutlinesMarginsContentAndBoxes) {
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(100, 100).Debug().Children([&] { Flex(ctx).Size(40, 20).Margin(5).Padding(2); });
  });
  win.frame();
  const scene::Color boxLine{59, 130, 246, 230}, marginLine{249, 115, 22, 204}, contentLine{34, 197, 94, 204};
  // Debug on the parent outlines the child as well. The child's margin box is 40 + 10 by 20 + 10
  // at the origin, its content box starts at 5 + 2 = 7 and measures 36 by 16, and its own box
  // comes last. The parent has neither margin nor padding and gets a single outline.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {0, 0, 100, 100}, {}, {}, scene::PaintSolid, {1, 1, 1, 1}},
                      {scene::OpFill, {0, 0, 50, 30}, {}, {}, scene::PaintSolid, {1, 1, 1, 1}},
                      {scene::OpFill, {7, 7, 36, 16}, {}, {}, scene::PaintSolid, {1, 1, 1, 1}},
                      {scene::OpFill, {5, 5, 40, 20}, {}, {}, scene::PaintSolid, {1, 1, 1, 1}}}));
  EXPECT_EQ(win.scene.Ops[0].BorderColor, boxLine);
  EXPECT_EQ(win.scene.Ops[1].BorderColor, marginLine);
  EXPECT_EQ(win.scene.Ops[2].BorderColor, contentLine);
}

TEST(UIPaint, AnOpaqueRootIsTheSceneBackground) {
  bool translucent = false;
  paintWindow win([&](Context& ctx) {
    ctx.Root().Background(Color{10, 20, 30, 255});
    if (translucent) ctx.Root().Opacity(0.5f);
  });
  win.frame();
  EXPECT_EQ(win.scene.Background, (scene::Color{10, 20, 30, 255}));
  translucent = true;
  win.frame();
  // The colour itself is still opaque; the root's opacity of 0.5 is enough to leave the scene
  // without a background.
  EXPECT_EQ(win.scene.Background, scene::Color{});
}

// A drag value whose dragCount supplies the number shown beside the pointer.
struct twoItems {
  int dragCount() const { return 2; }
};

TEST(UIPaint, AValueDragShowsItsPreviewAndCountOnTop) {
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(50, 40).Left(20).Top(30).Background(red).Opacity(0.4f).Drag(twoItems{});
  });
  win.frame();
  win.press(25, 35);
  // The press was 5 points inside the box on both axes, and the preview keeps that grip: 125 - 5 =
  // 120 and 85 - 5 = 80.
  win.move(125, 85);
  win.frame();
  ASSERT_TRUE(win.rt.drag);
  // The element, its preview, the count's pill and the count's glyphs.
  ASSERT_EQ(win.scene.Ops.size(), 4u);
  EXPECT_TRUE(testing::matches(win.scene.Ops[0], {scene::OpFill, {20, 30, 50, 40}, {}, sred, scene::PaintSolid, {}, 0.4f}));
  EXPECT_TRUE(testing::matches(win.scene.Ops[1], {scene::OpFill, {120, 80, 50, 40}, {}, sred, scene::PaintSolid, {}, 0.75f}))
      << "the preview follows the pointer at its own opacity, whatever the element's: " << testing::describe(win.scene.Ops[1]);
  const scene::Op& badge = win.scene.Ops[2];
  EXPECT_EQ(badge.Kind, scene::OpFill);
  EXPECT_NEAR(badge.Rect.X, 135, 0.01) << "the count's pill beside the pointer";
  EXPECT_EQ(win.scene.Ops.back().Kind, scene::OpGlyphs) << "the count \"2\"";
  // The preview is painted at another position than the element's, and that must not leak into the
  // layout, where x is still 20.
  EXPECT_EQ(win.rt.c.root->first->x, 20) << "the element is back in place";

  win.release(125, 85);
  win.frame();
  EXPECT_EQ(win.scene.Ops.size(), 1u) << "no preview once the drag ends";
}

}  // namespace
}  // namespace vexa::ui
