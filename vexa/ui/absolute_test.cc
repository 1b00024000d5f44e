/*
 * Checks where out-of-flow children end up, mostly by running whole frames of a test window, and
 * for alongTarget by calling it with plain numbers. A build function notes the ids of the elements
 * it makes, frame() lays them out, and box reads the resulting rectangle by id, so ids are of use
 * only after a frame. Expected rectangles are in window coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// The state is used without a null check, so the id must belong to an element that has been
// through a frame.
Rect box(window& win, uint64_t id) {
  const state* s = win.st(id);
  return Rect{s->x, s->y, s->w, s->h};
}

TEST(UIAbsolute, InsetPlacement) {
  struct Case {
    const char* what;
    std::function<Element(Context&)> build;
    // Written as the border plus the offset inside the padding box: 10 + 75 is a child 75 from the
    // padding edge, half of the 130 free points plus the left inset of 10.
    Rect want;
  };
  // The parent: 220 wide with a 10-point border, so its padding box is 200 × 80.
  const Case cases[] = {
      {"left and right set stretch it, less its margins",
       [](Context& ctx) { return Flex(ctx).Absolute().Left(10).Right(10).Height(5).Margin(5); },
       {10 + 15, 10 + 5, 170, 5}},
      {"both insets, a width and automatic side margins centre it",
       [](Context& ctx) { return Flex(ctx).Absolute().Left(10).Right(10).Size(50, 5).Margin(0, Auto); },
       {10 + 75, 10, 50, 5}},
      {"only the left margin automatic: at the right inset",
       [](Context& ctx) { return Flex(ctx).Absolute().Left(10).Right(10).Size(50, 5).MarginStart(Auto); },
       {10 + 140, 10, 50, 5}},
      {"over-constrained left to right: the left inset wins",
       [](Context& ctx) { return Flex(ctx).Absolute().Left(10).Right(10).Size(50, 5); }, {10 + 10, 10, 50, 5}},
      {"over-constrained right to left: the right inset wins",
       [](Context& ctx) { return Flex(ctx).Absolute().Left(10).Right(10).Size(50, 5).Direction(RightToLeft); },
       {10 + 140, 10, 50, 5}},
      {"no horizontal inset in a left-to-right child: at the left",
       [](Context& ctx) { return Flex(ctx).Absolute().Size(50, 5).Margin(3); }, {10 + 3, 10 + 3, 50, 5}},
      {"no horizontal inset in a right-to-left child: at the right",
       [](Context& ctx) { return Flex(ctx).Absolute().Size(50, 5).Direction(RightToLeft); }, {10 + 150, 10, 50, 5}},
      {"bottom without top", [](Context& ctx) { return Flex(ctx).Absolute().Bottom(4).Size(50, 5); },
       {10, 10 + 71, 50, 5}},
      {"percent insets of the padding box",
       [](Context& ctx) { return Flex(ctx).Absolute().LeftPercent(50).TopPercent(50).Size(10, 10); },
       {10 + 100, 10 + 40, 10, 10}},
      {"an attached element ignores its margins",
       [](Context& ctx) { return Flex(ctx).Attach(AnchorCenter, AnchorCenter).Size(20, 20).Margin(30); },
       {10 + 90, 10 + 30, 20, 20}},
      {"attached at the parent's end corner, right to left",
       [](Context& ctx) {
         return Flex(ctx).Attach(AnchorBottomEnd, AnchorBottomEnd).Size(20, 20).Direction(RightToLeft);
       },
       {10, 10 + 60, 20, 20}},
  };
  for (const Case& c : cases) {
    uint64_t id = 0;
    // Each case gets its own window, so no state is carried from one to the next. The build
    // function runs inside frame(), which is when id is set.
    window win([&](Context& ctx) {
      Box(ctx).Left(0).Top(0).Size(220, 100).Border(10, Color{}).Children([&] { id = c.build(ctx).ID(); });
    });
    win.frame();
    EXPECT_EQ(box(win, id), c.want) << c.what;
  }
}

TEST(UIAbsolute, AlongTargetFlipsAndClamps) {
  struct Case {
    const char* what;
    float t0, tsize, at, self, size, limit, want;
  };
  // In the third case 350 overflows by 54 and the flipped position is 350 again, so it is slid to
  // 400 - 4 - 100 = 296. In the beside case 390 overflows by 94 and the flipped -100 by 104, so it
  // stays and is not slid, as that would cover the target.
  const Case cases[] = {
      {"below a button near the bottom: flipped above", 250, 20, 1, 0, 100, 300, 150},
      {"equal overflow both ways stays below", 100, 100, 1, 0, 200, 300, 200},
      {"aligned with the target: clamped 4 inside", 350, 100, 0, 0, 100, 400, 296},
      {"aligned with a narrow target near the edge: flipped to end at it", 400, 1, 0, 0, 240, 600, 161},
      {"aligned ends near the start: flipped to start at it", 10, 1, 1, 1, 240, 600, 10},
      {"too wide for either side: flipped, then clamped 4 inside", 300, 50, 0, 0, 380, 400, 4},
      {"beside the target: not clamped", 0, 390, 1, 0, 100, 400, 390},
      {"fits: unchanged", 10, 20, 1, 0, 50, 400, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alongTarget(c.t0, c.tsize, c.at, c.self, c.size, 0, c.limit), c.want) << c.what;
  }
}

TEST(UIAbsolute, PopoversFollowTheirTargets) {
  uint64_t target = 0, pop = 0, scroller = 0, hiddenPop = 0;
  bool inOverlay = false;
  window win(
      [&](Context& ctx) {
        Element t = Box(ctx).Left(100).Top(100).Size(60, 20);
        target = t.ID();
        Element ghost = Box(ctx).Hidden(true).Children([&] { Box(ctx).Size(10, 10); });
        // Only the parent is marked hidden, not this child, so the popover can be hidden only by
        // looking at the target's ancestors.
        node* hiddenTarget = ghost.resolve()->first;
        auto popovers = [&] {
          pop = Flex(ctx).Size(80, 30).AttachTo(t, AnchorBottomLeft, AnchorTopLeft).Margin(2, 0, 0, 5).ID();
          Element s = Flex(ctx).Width(80).AttachTo(t, AnchorBottomLeft, AnchorTopLeft);
          // The height limit looks at this flag alone; the flag is set on the node directly, and
          // the content of 2000 makes the limit take effect.
          s.resolve()->flags |= flagScrollY;
          s.Children([&] { Flex(ctx).Height(2000); });
          scroller = s.ID();
          hiddenPop = Flex(ctx).Size(10, 10).AttachTo(Element::of(hiddenTarget), AnchorBottom, AnchorTop).ID();
        };
        // The same popovers are built once beside their target and once under the overlay root.
        // Their parent differs, so this checks the conversion from window to parent coordinates:
        // the result in the window must be the same.
        if (inOverlay) ctx.runtime()->c.children(ctx.runtime()->c.overlayRoot(), popovers);
        else popovers();
      },
      400, 700);
  for (bool overlay : {false, true}) {
    inOverlay = overlay;
    win.frame();
    // The target's bottom left corner is 100, 120; the left margin of 5 and the top margin of 2
    // move the popover from there.
    EXPECT_EQ(box(win, pop), (Rect{105, 122, 80, 30})) << "below the target, moved by its margins; overlay " << overlay;
    // 700 - 120 - 4 = 576; the 100 points above the target are the smaller side.
    EXPECT_EQ(box(win, scroller).H, 576) << "a scrolling popover below is limited to the room below less 4";
    EXPECT_EQ(win.st(hiddenPop)->vw, 0) << "a popover of a hidden target is hidden";
    // A hidden popover must not take pointer hits either.
    EXPECT_TRUE(std::none_of(win.rt.hits.begin(), win.rt.hits.end(),
                             [&](const hit& h) { return h.st->id == hiddenPop; }));
  }
  EXPECT_EQ(win.st(pop)->anchor, target);
}

// Only a popover that scrolls vertically gives up height to the room in the window; any other
// keeps its size, however far past the window that takes it.
TEST(UIAbsolute, OnlyScrollingPopoversShrink) {
  uint64_t wide = 0, tall = 0, fits = 0, tallScroll = 0;
  window win(
      [&](Context& ctx) {
        Element t = Box(ctx).Left(300).Top(380).Size(60, 20);
        // At 300 it overflows by 324 and flipped to -60 by 64, so it flips. It is still outside
        // and is slid to 4, past the right edge.
        wide = Flex(ctx).Size(420, 30).AttachTo(t, AnchorBottomLeft, AnchorTopLeft).ID();
        // Above, it starts at 380 - 500 = -120 and overflows by 124; below it would overflow by
        // 204, so it stays above.
        tall = Flex(ctx).Size(80, 500).AttachTo(t, AnchorTopLeft, AnchorBottomLeft).ID();
        fits = Flex(ctx).Size(80, 30).AttachTo(t, AnchorTopLeft, AnchorBottomLeft).ID();
        Element s = Flex(ctx).Width(80).AttachTo(t, AnchorTopLeft, AnchorBottomLeft);
        s.resolve()->flags |= flagScrollY;
        s.Children([&] { Flex(ctx).Height(500); });
        tallScroll = s.ID();
      },
      400, 700);
  win.frame();
  EXPECT_EQ(box(win, wide), (Rect{4, 400, 420, 30})) << "wider than the window: flipped, clamped, not narrowed";
  EXPECT_EQ(box(win, tall), (Rect{300, -120, 80, 500})) << "taller than the room above: keeps its height";
  EXPECT_EQ(box(win, fits), (Rect{300, 350, 80, 30})) << "what fits stays above";
  // The room is the larger side, above (380), less 4.
  EXPECT_EQ(box(win, tallScroll), (Rect{300, 4, 80, 376})) << "a scrolling one is limited to the room";
}

}  // namespace
}  // namespace vexa::ui
