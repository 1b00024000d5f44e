/*
 * Runs whole frames of a test window and checks how scroll offsets respond to reveal requests,
 * keyboard focus, offsets written by the application and timed glides. Several tests share one
 * window of nested scrollers, whose builder records element ids, so a first frame has to run
 * before those ids can be used. A request or a written offset is then taken up by a later frame,
 * after which the retained offsets are compared with the ScrollState. Glide tests advance the
 * clock by hand, which gives each step a calculable position.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "vexa/ui/handle.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// An outer scroller 200 tall holding 100 of space, an inner scroller 100 tall and more space;
// the inner one holds ten rows of 30 and one tall row of 150.
struct revealWindow {
  std::vector<uint64_t> rows;
  uint64_t outer = 0, inner = 0, tall = 0;
  ScrollState track;
  // Declared after the ids and the track, because the builder captures this and writes to them,
  // and members are constructed in order of declaration.
  window win{[this](Context& ctx) {
    // The builder runs again for later frames; without the clear, rows would keep growing and
    // rows[6] would stay an id from the first build.
    rows.clear();
    Element o = Box(ctx).Size(100, 200);
    o.resolve()->flags |= flagScrollY;
    outer = o.ID();
    o.Children([&] {
      Flex(ctx).Height(100);
      Element i = Flex(ctx).Height(100).Border(5, Color{});
      i.resolve()->flags |= flagScrollY;
      i.resolve()->setRare().track = &track;
      inner = i.ID();
      i.Children([&] {
        for (int r = 0; r < 10; r++) rows.push_back(Flex(ctx).Height(30).Focusable().ID());
        tall = Flex(ctx).Height(150).ID();
      });
      // Gives the outer scroller a content height of 100 + 100 + 300 = 500 against its own 200, so
      // it can scroll by up to 300.
      Flex(ctx).Height(300);
    });
  }};
};

TEST(UIReveal, NestedScrollersBothBringTheElementIntoView) {
  revealWindow t;
  t.win.frame();
  t.win.rt.reveal(t.rows[6]);  // 180..210 inside the inner scroller's content
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 210 - 90) << "its bottom at the inner padding box's bottom";
  EXPECT_EQ(t.track.Y, 120) << "and the application's ScrollState follows";
  EXPECT_EQ(t.win.st(t.outer)->scrollY, 0) << "the inner scroller is fully in view already";
  EXPECT_TRUE(t.win.rt.revealIDs.empty());
}

TEST(UIReveal, ATallElementShowsItsTop) {
  revealWindow t;
  t.win.frame();
  t.win.rt.reveal(t.tall);  // 300..450, taller than the 90 inside the borders
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 300) << "its top (305) at the inner top border (5)";
  t.win.rt.reveal(t.rows[0]);
  // Set after the request but before the frame, so the reveal starts from this offset.
  t.win.st(t.outer)->scrollY = 150;  // the inner scroller now starts above the outer viewport
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 0);
  // Row 0 is at 5 inside the inner scroller, which is at 100, so at 105 in the outer content. With
  // offset 150 its top is at -45, and the outer scroller moves back by 45.
  EXPECT_EQ(t.win.st(t.outer)->scrollY, 105) << "the outer one brings the inner one's row in too";
}

TEST(UIReveal, KeyboardFocusScrollsIntoView) {
  revealWindow t;
  t.win.frame();
  t.win.rt.focused = t.rows[8];
  t.win.key(KeyTab);
  t.win.frame();
  EXPECT_EQ(t.win.rt.focused, t.rows[9]);
  // Row 9 covers 270..300 of the content, and 90 is the height inside the borders.
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 300 - 90);
}

TEST(UIReveal, AdoptingTheApplicationsOffsets) {
  revealWindow t;
  t.win.frame();
  t.track.Y = 77;
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 77);
  // Adopting an offset counts as a move in this frame, just as a reveal does.
  EXPECT_EQ(t.win.st(t.inner)->moveFrame, t.win.rt.frame);
  t.track.Y = 5000;
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 450 + 10 - 100) << "clamped to the content";
  EXPECT_EQ(t.track.Y, 360) << "and written back";
  EXPECT_EQ(t.track.MaxY, 360);
}

TEST(UIReveal, ScrollToGlidesToTheClampedTarget) {
  revealWindow t;
  t.win.frame();
  t.track.ScrollTo(0, 5000, Animation{std::chrono::milliseconds(100), Linear});
  EXPECT_TRUE(t.track.Scrolling());
  EXPECT_EQ(t.track.Y, 0) << "taken up at the next placement, not at once";
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 0) << "the glide starts where the offsets are";
  EXPECT_TRUE(t.win.rt.animating);
  t.win.clock.Advance(std::chrono::milliseconds(50));
  t.win.frame();
  EXPECT_NEAR(t.win.st(t.inner)->scrollY, 180, 0.01) << "halfway to MaxY 360, linearly";
  EXPECT_EQ(t.track.Y, static_cast<float>(t.win.st(t.inner)->scrollY));
  // 110 ms in all, past the glide's 100 ms.
  t.win.clock.Advance(std::chrono::milliseconds(60));
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 360) << "beyond MaxY it stops at MaxY";
  EXPECT_FALSE(t.track.Scrolling());

  // Writing the offset during a glide hands it back to the application.
  t.track.ScrollTo(0, 0, Animation{std::chrono::milliseconds(100), Linear});
  t.win.frame();
  t.win.clock.Advance(std::chrono::milliseconds(50));
  // The point at y 150 is over the inner scroller, which covers 100..200 while the outer one is at
  // 0.
  t.win.wheel(50, 150, 0, -30, true);
  EXPECT_FALSE(t.track.Scrolling()) << "a direct scroll ends the glide";
}

TEST(UIReveal, ScrollToJumpsUnderReducedMotionAndRestartsAfterAPause) {
  revealWindow t;
  t.win.fake.prefs.ReduceMotion = true;
  t.win.frame();
  t.track.ScrollTo(0, 200, Animation{std::chrono::milliseconds(100), Linear});
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 200) << "in the same frame";
  EXPECT_FALSE(t.track.Scrolling());

  t.win.fake.prefs.ReduceMotion = false;
  t.win.rt.prefsKnown = false;
  t.track.ScrollTo(0, 300, Animation{std::chrono::milliseconds(100), Linear});
  t.win.frame();
  t.win.clock.Advance(std::chrono::milliseconds(50));
  t.win.frame();
  // Halfway from 200, where the jump left the offset, to 300.
  EXPECT_NEAR(t.win.st(t.inner)->scrollY, 250, 0.01);
  // Frames without the element: the glide starts again from where the offsets stand.
  t.win.st(t.inner)->scrollY = 100;
  t.track.Y = 100;
  // Opens a gap in the frame count wide enough for the glide to count as not placed.
  t.win.rt.frame += 2;
  t.win.clock.Advance(std::chrono::milliseconds(50));
  t.win.frame();
  // The old glide would have ended at 300 by now, 100 ms after it began. Staying at 100 shows that
  // a new one began in this frame.
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 100);
  t.win.clock.Advance(std::chrono::milliseconds(100));
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 300);
}

// A death test runs its statement in a child process, so s in this process keeps its initial
// state.
TEST(UIReveal, ScrollToRefusesBadArguments) {
  ScrollState s;
  EXPECT_DEATH(s.ScrollTo(std::nanf(""), 0, Smooth), "ui: scroll values must be finite");
  EXPECT_DEATH(s.ScrollTo(0, std::numeric_limits<float>::infinity(), Smooth), "ui: scroll values must be finite");
  EXPECT_DEATH(s.ScrollTo(0, 0, Animation{std::chrono::milliseconds(-1)}),
               "ui: animation durations must not be negative");
  // The duration of 10 ms is valid here, which leaves the negative fourth field to trip the check.
  EXPECT_DEATH(s.ScrollTo(0, 0, Animation{std::chrono::milliseconds(10), {}, {}, std::chrono::milliseconds(-1)}),
               "ui: animation durations must not be negative");
  EXPECT_FALSE(s.Scrolling());
}

TEST(UIReveal, TrackScrollBindsTheHandleAndAdoptsAtOnce) {
  ScrollState track;
  uint64_t id = 0;
  double seen = -1;
  window win([&](Context& ctx) {
    Element o = Box(ctx).Size(100, 100).Column();
    o.resolve()->flags |= flagScrollY;
    o.TrackScroll(&track);
    seen = o.resolve()->st->scrollY;
    id = o.ID();
    // Shrink(0) keeps the child at 400 in a box of 100, so an offset of 50 lies within the range.
    o.Children([&] { Flex(ctx).Height(400).Shrink(0); });
  });
  win.frame();
  track.Y = 50;
  win.frame();
  EXPECT_EQ(seen, 50) << "the build already sees the caller's offset";
  EXPECT_EQ(win.st(id)->scrollY, 50);
  auto bound = binding(track, &win.rt, false);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(bound->id, id) << "the handle is bound to the scroller";
}

}  // namespace
}  // namespace vexa::ui
