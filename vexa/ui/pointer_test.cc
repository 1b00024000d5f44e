/*
 * Drives pointer input through a test window and checks what elements report in the passes that
 * follow: clicks, hover, drags, focus and hit chains. A view lambda builds boxes and stores their
 * query results in variables of the test, which sends input, runs frames with frame() or settle()
 * and then reads those variables. Tests with a window run frame() before their first input, so
 * that the boxes exist to be hit. Counters add up over passes, so a result reported twice shows as
 * a count too high.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using std::chrono::milliseconds;
using testing::Box;
using testing::window;

// Two 100 x 100 elements side by side: a at (0, 0), b at (100, 0).
struct twoBoxes {
  uint64_t a = 0, b = 0;
  // Added to in every pass, never reset, so the tests compare totals since the start.
  int aClicks = 0, bClicks = 0, aDouble = 0, bDouble = 0;
  // Overwritten in every pass: after settle() they hold the answer of the last pass.
  bool aHover = false, bHover = false, aPressed = false;
  std::vector<int> aCounts, bCounts;  // click counts the handlers saw
  // Declared last because its view writes to the members above, which must be built before it and
  // outlive it. The lambda holds this, so a twoBoxes must stay where it was made.
  window win{[this](Context& ctx) { build(ctx); }};

  void build(Context& ctx) {
    Element ea = Box(ctx).Size(100, 100).HandleInput([this](const InputEvent& ev) {
      if (ev.Kind == InputPointerDown) aCounts.push_back(ev.Clicks);
      // False leaves the press unclaimed, so the same element still reports its clicks below.
      return false;
    });
    Element eb = Box(ctx).Left(100).Size(100, 100).HandleInput([this](const InputEvent& ev) {
      if (ev.Kind == InputPointerDown) bCounts.push_back(ev.Clicks);
      return false;
    });
    a = ea.ID();
    b = eb.ID();
    aClicks += ea.Clicks();
    bClicks += eb.Clicks();
    aDouble += ea.DoubleClicked();
    bDouble += eb.DoubleClicked();
    aHover = ea.Hovered();
    bHover = eb.Hovered();
    aPressed = ea.Pressed();
  }
};

TEST(UIPointer, ClickCountsRestartOnAnotherElement) {
  twoBoxes t;
  t.win.frame();
  // The platform counts 1, 2, 3, 4 for four quick clicks; the third lands on b.
  t.win.click(10, 10, 1);
  t.win.click(10, 10, 2);
  // The platform count of 3 reaches b as 1, since b has had no press in this run.
  t.win.click(150, 10, 3);
  t.win.settle();
  EXPECT_EQ(t.aCounts, (std::vector<int>{1, 2}));
  EXPECT_EQ(t.bCounts, (std::vector<int>{1}));
  EXPECT_EQ(t.aDouble, 1);
  EXPECT_EQ(t.bDouble, 0);
  // The run on b began at platform count 3, so 4 reaches it as 2.
  t.win.click(150, 10, 4);
  t.win.settle();
  EXPECT_EQ(t.bCounts, (std::vector<int>{1, 2}));
  EXPECT_EQ(t.bDouble, 1) << "the second quick click on b is its double click";
  t.win.click(150, 10, 1);
  t.win.click(150, 10, 2);
  t.win.settle();
  EXPECT_EQ(t.bCounts, (std::vector<int>{1, 2, 1, 2})) << "a platform count back at 1 restarts the run";
  EXPECT_EQ(t.aClicks, 2);
  // One click each at platform counts 3 and 4, then two in the restarted run. Both halves of a
  // double click count as clicks too.
  EXPECT_EQ(t.bClicks, 4);
}

TEST(UIPointer, EachClickIsReportedInOnePass) {
  int reports = 0;
  std::vector<int> perFrame;
  window win([&](Context& ctx) {
    if (Box(ctx).Size(50, 50).Clicked()) reports++;
  });
  win.frame();
  win.click(10, 10);
  // One frame() can run the view more than once. The first pass reads the click and the second
  // must find none, or reports would be 2.
  win.frame();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(win.passes, 2) << "the query consumed the click, so another pass ran";
  win.frame();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(win.passes, 1);
}

TEST(UIPointer, ReleasesDuringAPressHandlerWaitForThePress) {
  std::vector<std::string> seen;
  int clicks = 0;
  window* w = nullptr;
  window win([&](Context& ctx) {
    clicks += Box(ctx).Size(50, 50).HandleInput([&](const InputEvent& ev) {
                if (ev.Kind == InputPointerDown) {
                  seen.push_back("down");
                  // A nested loop inside the handler delivers the release.
                  w->release(10, 10);
                  seen.push_back("handler done");
                }
                if (ev.Kind == InputPointerUp) seen.push_back("up");
                return false;
              }).Clicks();
  });
  // The handler reaches the window through w, so w has to be set before the first press.
  w = &win;
  win.frame();
  win.press(10, 10);
  // All three entries are there before another frame runs: the release sent inside the handler is
  // held back until the handler returns, then delivered before press() does.
  EXPECT_EQ(seen, (std::vector<std::string>{"down", "handler done", "up"}));
  win.settle();
  EXPECT_EQ(clicks, 1) << "the release was applied after the press captured the element";
}

TEST(UIPointer, DragThresholdOnDraggableElements) {
  struct Case {
    float travel;
    bool draggable;
    int clicks;
  };
  const Case cases[] = {
      {3.9f, true, 1},   // short of 4 points: still a click
      {4, true, 0},      // 4 points on an element with a current drag record: a drag
      {30, false, 1},    // without a drag record any press that ends inside is a click
  };
  for (const Case& c : cases) {
    int clicks = 0;
    uint64_t id = 0;
    window win([&](Context& ctx) {
      Element e = Box(ctx).Size(100, 100);
      id = e.ID();
      clicks += e.Clicks();
    });
    win.frame();
    // The record counts only while its frame number is the current one, so it is set after
    // frame(). The number is written by hand here, with no draggable built.
    if (c.draggable) win.st(id)->dragRecFrame = win.rt.frame;
    win.press(50, 50);
    // The longest travel, 30, ends at x 80, still inside the box of 100, so only the drag rule can
    // drop a click.
    win.move(50 + c.travel, 50);
    win.release(50 + c.travel, 50);
    win.settle();
    EXPECT_EQ(clicks, c.clicks) << "travel " << c.travel;
  }
}

TEST(UIPointer, DragVelocityFromRecentSamples) {
  Point velocity, ended;
  float movedX = 0;
  int endings = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(300, 300);
    velocity = e.DragVelocity();
    movedX += e.Dragged().first.X;
    // Stored only when ok is set, since the later passes report no ending and would overwrite the
    // velocity.
    if (auto [v, ok] = e.DragEnded(); ok) {
      ended = v;
      endings++;
    }
  });
  win.frame();
  win.press(10, 10);
  // Five moves of 10 points take the pointer from x 10 to 60 in 50 ms. They arrive before any
  // frame, so one pass has to report their sum, 50.
  for (int i = 1; i <= 5; i++) {
    win.clock.Advance(milliseconds(10));
    win.move(10 + 10.0f * i, 10);
  }
  win.frame();
  EXPECT_NEAR(velocity.X, 1000, 1) << "10 points every 10 ms";
  EXPECT_EQ(velocity.Y, 0);
  EXPECT_EQ(movedX, 50) << "the movement is reported in one pass";
  EXPECT_EQ(win.passes, 2);
  win.frame();
  EXPECT_EQ(movedX, 50);
  // No move comes in this time, so the newest sample is 51 ms old, just past the limit.
  win.clock.Advance(milliseconds(51));
  win.frame();
  EXPECT_EQ(velocity.X, 0) << "resting for more than 50 ms";
  // Released at x 60, where the pointer already rests, so the release adds no movement of its own.
  win.release(60, 10);
  win.frame();
  EXPECT_EQ(endings, 1);
  EXPECT_EQ(ended.X, 0) << "released after the rest: no velocity";
  win.frame();
  EXPECT_EQ(endings, 1) << "reported once";
}

TEST(UIPointer, OnlySamplesWithin100msOfTheNewestCount) {
  // Works on the track directly, with times made from t0, so no window or clock takes part.
  dragTrack d;
  base::MonoTime t0{};
  d.reset(t0, 0, 0);
  d.move(t0 + milliseconds(10), 100, 0, 100, 0);  // a fast start, then slow
  d.move(t0 + milliseconds(200), 10, 0, 10, 0);
  d.move(t0 + milliseconds(250), 10, 0, 10, 0);
  // The newest sample is at 250 ms, and the one at 200 ms is near enough to count. The 10 points
  // between them took 50 ms, which gives 200 points per second. Asking at 260 ms is too soon after
  // the last move to count as a rest.
  auto v = d.velocities(t0 + milliseconds(260));
  EXPECT_NEAR(v[0], 10 / 0.05f, 0.5f) << "the sample 190 ms older is left out";
  EXPECT_NEAR(v[2], v[0], 0.01f);
  EXPECT_TRUE(d.far);
  dragTrack still;
  still.reset(t0, 0, 0);
  still.move(t0 + milliseconds(5), 0, 0, 0, 0);
  // The one sample is the starting point that reset() leaves.
  EXPECT_EQ(still.n, 1) << "a move of zero is no sample";
}

TEST(UIPointer, HoverIsFrozenDuringAPress) {
  twoBoxes t;
  t.win.frame();
  t.win.move(10, 10);
  t.win.settle();
  EXPECT_TRUE(t.aHover);
  t.win.press(10, 10);
  t.win.move(150, 10);
  t.win.settle();
  EXPECT_FALSE(t.bHover) << "moving onto another element while a button is held does not hover it";
  EXPECT_TRUE(t.aHover) << "the pressed element stays hovered outside its box";
  EXPECT_FALSE(t.aPressed) << "but it is not pressed there";
  // Coming back into the box during the same press makes the element pressed again, so leaving it
  // does not end the press.
  t.win.move(20, 10);
  t.win.settle();
  EXPECT_TRUE(t.aPressed);
  t.win.move(150, 10);
  t.win.release(150, 10);
  t.win.settle();
  // The last move came while the button was held, so it is the release that brings hover up to
  // date, with no further move needed.
  EXPECT_TRUE(t.bHover);
  EXPECT_FALSE(t.aHover);
  EXPECT_EQ(t.aClicks, 0) << "released outside: no click";
}

TEST(UIPointer, ReleaseOutsideStillEndsTheDrag) {
  std::pair<Point, bool> ended;
  int clicks = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(100, 100);
    if (auto r = e.DragEnded(); r.second) ended = r;
    clicks += e.Clicks();
  });
  win.frame();
  win.press(50, 50);
  win.clock.Advance(milliseconds(10));
  // x 150 is outside the box, which ends at 100. The 100 points in 10 ms make the 10000 points per
  // second expected below.
  win.move(150, 50);
  win.release(150, 50);
  win.frame();
  EXPECT_EQ(clicks, 0);
  ASSERT_TRUE(ended.second);
  EXPECT_NEAR(ended.first.X, 100 / 0.01f, 1);
}

TEST(UIPointer, LosingKeyStatusCancelsThePress) {
  std::vector<InputKind> seen;
  int clicks = 0;
  window win([&](Context& ctx) {
    clicks += Box(ctx).Size(100, 100).HandleInput([&](const InputEvent& ev) {
                seen.push_back(ev.Kind);
                return false;
              }).Clicks();
  });
  win.frame();
  win.move(10, 10);
  // Drops what the move reported, so that seen starts with the press.
  seen.clear();
  win.press(10, 10);
  win.windowKey(false);
  win.release(10, 10);
  win.settle();
  // A single up for the whole press: the handler hears of its end once, although both the lost key
  // status and the release follow.
  EXPECT_EQ(seen, (std::vector<InputKind>{InputPointerDown, InputPointerUp}));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(win.rt.pressed, nullptr);
}

TEST(UIPointer, AHandlerThatTakesThePressGetsTheRest) {
  std::vector<std::pair<InputKind, int>> seen;
  window win([&](Context& ctx) {
    Box(ctx).Size(100, 100).HandleInput([&](const InputEvent& ev) {
      seen.emplace_back(ev.Kind, ev.Button);
      // True claims the press. The move and release at (200, 200) are outside the box and still
      // reach this handler.
      return ev.Kind == InputPointerDown;
    });
  });
  win.frame();
  win.move(10, 10);
  win.press(10, 10);
  win.move(200, 200);
  win.release(200, 200);
  using P = std::pair<InputKind, int>;
  // The button is -1 for a move with none held, and 0, the primary one, for a move during the
  // press.
  EXPECT_EQ(seen, (std::vector<P>{P{InputPointerMove, -1}, P{InputPointerDown, 0}, P{InputPointerMove, 0},
                                  P{InputPointerUp, 0}}));
}

TEST(UIPointer, PrimaryPressMovesOrClearsFocus) {
  uint64_t field = 0, keeper = 0, inKeeper = 0;
  window win([&](Context& ctx) {
    field = Box(ctx).Size(50, 50).Focusable().ID();
    Element k = Box(ctx).Left(100).Size(100, 100).KeepFocus();
    keeper = k.ID();
    k.Children([&] { inKeeper = Box(ctx).Size(10, 10).ID(); });
  });
  win.frame();
  win.click(10, 10);
  EXPECT_EQ(win.rt.focused, field);
  // The point lies in the second box, which spans x 100 to 200 and is not itself made focusable.
  win.click(120, 50);
  EXPECT_EQ(win.rt.focused, field) << "a press inside a keep-focus element keeps focus";
  win.click(300, 250);
  EXPECT_EQ(win.rt.focused, 0u) << "a press on empty space clears focus";
  // Puts focus back on the field, as the click on empty space cleared it.
  win.click(10, 10);
  win.press(10, 10, 1);
  EXPECT_EQ(win.rt.focused, field) << "a secondary press leaves focus";
  (void)keeper;
  (void)inKeeper;
}

TEST(UIPointer, WindowDragRegions) {
  window win([&](Context& ctx) { Box(ctx).Size(100, 30).DragWindow(); });
  win.frame();
  win.press(10, 10, 0, 1);
  EXPECT_EQ(win.fake.windowDrags, 1);
  win.release(10, 10);
  // The last argument is the click count. A count of 2 is passed on as a double click on the
  // title.
  win.press(10, 10, 0, 2);
  EXPECT_EQ(win.fake.titleDoubleClicks, 1);
  EXPECT_EQ(win.rt.pressed, nullptr) << "the platform moves the window; nothing is captured";
}

TEST(UIPointer, PressedOutside) {
  int outside = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(100, 100);
    e.Children([&] { Box(ctx).Size(10, 10); });
    outside += e.PressedOutside();
  });
  win.frame();
  win.press(5, 5);
  win.frame();
  EXPECT_EQ(outside, 0) << "a press on a child is inside";
  win.press(200, 200);
  win.frame();
  EXPECT_EQ(outside, 1) << "seen once: the pass that saw it is consumed, the next one sees nothing";
  EXPECT_EQ(win.passes, 2);
  win.frame();
  EXPECT_EQ(outside, 1);
}

TEST(UIPointer, PointerPositionAndLeaving) {
  std::pair<Point, bool> pos;
  window win([&](Context& ctx) { pos = Box(ctx).Left(20).Top(30).Size(100, 100).PointerPosition(); });
  win.frame();
  win.move(25, 40);
  win.settle();
  // Relative to the element's corner at (20, 30): 25 - 20 = 5 and 40 - 30 = 10.
  EXPECT_EQ(pos.first, (Point{5, 10}));
  EXPECT_TRUE(pos.second);
  platform::SurfaceEvent leave;
  leave.Kind = surface::PointerLeave;
  win.send(leave);
  win.settle();
  EXPECT_FALSE(pos.second);
  EXPECT_TRUE(win.rt.hover.empty());
}

TEST(UIPointer, ClicksInsideADisabledSubtreeAreDropped) {
  int clicks = 0;
  window win([&](Context& ctx) {
    // Only the outer box is disabled, while the clicks are read from its child, so the state has
    // to pass down.
    Box(ctx).Size(100, 100).Disabled(true).Children([&] { clicks += Box(ctx).Size(50, 50).Clicks(); });
  });
  win.frame();
  win.click(10, 10);
  win.settle();
  EXPECT_EQ(clicks, 0);
}

TEST(UIPointer, HitTestingFollowsClipsAndOrder) {
  uint64_t under = 0, over = 0, clipped = 0;
  window win([&](Context& ctx) {
    under = Box(ctx).Size(100, 100).ID();
    over = Box(ctx).Size(50, 50).PassThrough().ID();
    Box(ctx).Left(200).Size(20, 20).Clip().Children([&] { clipped = Box(ctx).Size(100, 100).ID(); });
  });
  win.frame();
  // Each call fills the chain afresh: the same vector is used throughout without being cleared,
  // and the later checks expect exactly {1} and then nothing. Here the second box lies over the
  // first, yet the first is in front.
  win.rt.appendHitChain(win.rt.chain, 10, 10);
  EXPECT_EQ(win.rt.chain.front(), under) << "a pass-through element makes no hit";
  win.rt.appendHitChain(win.rt.chain, 210, 10);
  EXPECT_EQ(win.rt.chain.front(), clipped);
  // The child spans x 200 to 300, but its parent's clip ends at 220, so x 210 hits it and 250 does
  // not.
  win.rt.appendHitChain(win.rt.chain, 250, 50);
  EXPECT_EQ(win.rt.chain, (std::vector<uint64_t>{1})) << "outside the clip the child is not hit";
  win.rt.appendHitChain(win.rt.chain, 500, 10);
  EXPECT_TRUE(win.rt.chain.empty()) << "outside the window";
  (void)over;
}

}  // namespace
}  // namespace vexa::ui
