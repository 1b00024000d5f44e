/*
 * Drives timelines through a test window's clock and checks what they show frame by frame. A test
 * sets the options and a declare callback on a timelineWindow, and each call of at() advances the
 * clock, builds one frame and returns the tween values that frame declared. The view also copies
 * the timeline's duration, time, progress and flags into fields, so these describe the last frame
 * built. Expected numbers are the running total of the steps passed to at(), mapped onto linear
 * tweens.
 */
#include "vexa/ui/timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "vexa/ui/anim_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;

// A window whose element declares the test's tweens on its timeline "t" every frame.
struct timelineWindow {
  // Read again by every frame, so a change made between two at() calls takes effect in the next
  // one.
  TimelineOptions opts;
  std::function<void(Timeline&, std::vector<float>&)> declare;
  std::vector<float> values;
  base::Duration duration{0}, time{0};
  float progress = 0;
  bool settled = false, arrived = false;
  // Declared after the fields its view writes, so they exist before it and outlive it. The view
  // captures this, so a timelineWindow must stay where it was constructed.
  testing::window win{[this](Context& ctx) {
    Timeline tl = testing::Box(ctx).Timeline("t", opts);
    // Clearing first keeps index i equal to the i-th tween declared in the current frame.
    values.clear();
    if (declare) declare(tl, values);
    duration = tl.Duration();
    time = tl.Time();
    progress = tl.Progress();
    settled = tl.Settled();
    arrived = tl.Arrived();
  }};
  // Returns a reference to values, which the next frame overwrites; a test that compares two
  // frames has to copy the first.
  std::vector<float>& at(base::Duration after) {
    win.clock.Advance(after);
    win.frame();
    return values;
  }
};

// Linear from 0 to 1, so while it plays its value is the elapsed time over 300 ms: 150 ms gives
// 0.5.
const Tween unit{.From = 0, .To = 1, .Duration = 300ms, .Ease = Linear};

// The tweens occupy 0-300, 0-300 and 300-600 ms, then come two jumps at 250 ms (label 200 plus 50)
// and 0 ms, and last a tween at 0-100 ms. That one asks for 500 ms before the start of its
// predecessor, which is already 0.
TEST(UITimeline, PlacesTweensAfterWithAndAtLabels) {
  timelineWindow w;
  w.declare = [](Timeline& tl, std::vector<float>& v) {
    v.push_back(tl.Tween(unit));
    v.push_back(tl.Tween(Tween{.From = 0, .To = 10, .Duration = 300ms, .Ease = Linear}, PlaceWith()));
    v.push_back(tl.Tween(unit));
    tl.Label("mid", PlaceAt(200ms));
    v.push_back(tl.Tween(Tween{.From = 5, .To = 6, .Duration = 0ms}, PlaceLabel("mid", 50ms)));
    v.push_back(tl.Tween(Tween{.From = 7, .To = 8, .Duration = 0ms}, PlaceAt(0ms)));
    v.push_back(tl.Tween(Tween{.From = 0, .To = 1, .Duration = 100ms, .Ease = Linear}, PlaceWith(-500ms)));
  };
  // The zero-length tween placed at 0 ms already shows its end, 8, while the one at 250 ms still
  // shows its start, 5.
  EXPECT_EQ(w.at(0ms), (std::vector<float>{0, 0, 0, 5, 8, 0})) << "the first frame shows every start";
  EXPECT_EQ(w.duration, 600ms) << "the third tween ends at 600 ms";
  EXPECT_TRUE(w.win.rt.animating);
  std::vector<float> v = w.at(150ms);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_FLOAT_EQ(v[1], 5) << "placed with the first";
  EXPECT_EQ(v[2], 0) << "placed after them";
  EXPECT_EQ(v[3], 5) << "at the label plus 50 ms";
  EXPECT_EQ(v[5], 1) << "a placement below 0 starts at 0";
  v = w.at(100ms);
  // Now at 250 ms, exactly the moment of the jump, so the end value already applies.
  EXPECT_EQ(v[3], 6);
  // 450 ms in total: the third tween has run 150 of its 300 ms, and progress is 450 / 600.
  EXPECT_FLOAT_EQ(w.at(200ms)[2], 0.5f);
  EXPECT_FLOAT_EQ(w.progress, 0.75f);
}

// Three plays of 300 ms with two pauses of 100 ms make 1100 ms. The second play starts at 400 ms,
// so at 500 ms it shows 1/3 forwards, or 1 - 1/3 when alternating.
TEST(UITimeline, RepeatsWithPausesAndAlternates) {
  for (bool alternate : {false, true}) {
    timelineWindow w;
    w.opts = TimelineOptions{.Repeat = 2, .Alternate = alternate, .RepeatDelay = 100ms};
    w.declare = [](Timeline& tl, std::vector<float>& v) { v.push_back(tl.Tween(unit)); };
    w.at(0ms);
    EXPECT_FLOAT_EQ(w.at(350ms)[0], 1) << "the pause holds the end";
    EXPECT_FLOAT_EQ(w.at(150ms)[0], alternate ? 2.0f / 3 : 1.0f / 3) << "100 ms into the second play";
    EXPECT_FALSE(w.settled);
    w.at(599ms);
    EXPECT_FALSE(w.settled) << "1099 ms";
    EXPECT_TRUE(w.win.rt.animating);
    EXPECT_EQ(w.at(1ms)[0], 1) << "done at 1100 ms, at the end (an even number of repeats)";
    EXPECT_TRUE(w.settled);
    EXPECT_TRUE(w.arrived);
    EXPECT_FALSE(w.win.rt.animating);
    // arrived holds only for the frame that reaches the end, while settled stayed true there.
    w.at(16ms);
    EXPECT_FALSE(w.arrived);
  }
}

// The reversed run starts at 300 ms and loses 100 ms in the next step, leaving 200 / 300; the 250
// ms after that would pass 0, so it stops there.
TEST(UITimeline, ReversedRunsCountDownPastTheDelay) {
  timelineWindow w;
  w.opts.Delay = 100ms;
  w.declare = [](Timeline& tl, std::vector<float>& v) { v.push_back(tl.Tween(unit)); };
  w.at(0ms);
  w.at(16ms);
  w.opts.Run = 1;
  w.opts.Reverse = true;
  EXPECT_EQ(w.at(16ms)[0], 1) << "a reversed run starts at the end";
  EXPECT_FLOAT_EQ(w.at(100ms)[0], 2.0f / 3);
  EXPECT_FALSE(w.settled);
  EXPECT_EQ(w.at(250ms)[0], 0);
  EXPECT_TRUE(w.settled) << "at 0, without waiting out the delay";
  EXPECT_EQ(w.time, 0ms);
}

TEST(UITimeline, PauseSeekAndProgressHold) {
  timelineWindow w;
  w.declare = [](Timeline& tl, std::vector<float>& v) {
    v.push_back(tl.Tween(unit));
    v.push_back(tl.Tween(Tween{.From = 0, .To = 100, .Duration = 100ms, .Ease = Linear}, PlaceAt(100ms)));
  };
  w.at(0ms);
  w.at(50ms);
  // The frame that first sees the pause still counts its own 50 ms, so the timeline holds at 100
  // ms, not 50.
  w.opts.Paused = true;
  w.at(50ms);
  EXPECT_FALSE(w.win.rt.animating) << "a paused timeline asks for no frames";
  EXPECT_FLOAT_EQ(w.at(500ms)[0], 1.0f / 3) << "held where the frame that paused it left it";
  w.opts.Paused = false;
  // At 150 ms the first tween is at 150 / 300 and the second, which began at 100 ms, is at 50 /
  // 100.
  w.opts.Seek = 150ms;
  std::vector<float> v = w.at(16ms);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_FLOAT_EQ(v[1], 50);
  EXPECT_EQ(w.at(400ms), v) << "seeking holds";
  EXPECT_EQ(w.time, 150ms);
  // Must be cleared before Progress is set, because a timeline given both stops the program.
  w.opts.Seek.reset();
  w.opts.Progress = 0.5f;
  v = w.at(16ms);
  EXPECT_FLOAT_EQ(v[0], 0.5f) << "half of 300 ms";
  EXPECT_FLOAT_EQ(w.progress, 0.5f);
}

// Without motion the first frame already shows where the last play would end: one alternating
// repeat finishes backwards at 0, two finish forwards at 1. The tween runs from 0 to 1, so value
// and progress share the expected number.
TEST(UITimeline, ReducedMotionEndsAtOnce) {
  struct row {
    TimelineOptions o;
    float want;
  } rows[] = {{TimelineOptions{}, 1},
              {TimelineOptions{.Reverse = true}, 0},
              {TimelineOptions{.Repeat = 1, .Alternate = true}, 0},
              {TimelineOptions{.Repeat = 2, .Alternate = true}, 1}};
  for (const auto& r : rows) {
    timelineWindow w;
    testing::setReduceMotion(w.win, true);
    w.opts = r.o;
    w.declare = [](Timeline& tl, std::vector<float>& v) { v.push_back(tl.Tween(unit)); };
    EXPECT_EQ(w.at(0ms)[0], r.want);
    EXPECT_TRUE(w.settled);
    EXPECT_FALSE(w.win.rt.animating);
    EXPECT_EQ(w.progress, r.want);
  }
}

// The first tween ends at 100 ms, and the second, added later, covers 100-200 ms. The 16 ms frame
// that adds it does not move the position, so 40 ms more gives 0.4 and another 60 ms gives 1.
TEST(UITimeline, ATweenBeyondTheEndResumesIt) {
  timelineWindow w;
  bool more = false;
  w.declare = [&](Timeline& tl, std::vector<float>& v) {
    v.push_back(tl.Tween(Tween{.From = 0, .To = 1, .Duration = 100ms, .Ease = Linear}));
    if (more) v.push_back(tl.Tween(Tween{.From = 0, .To = 1, .Duration = 100ms, .Ease = Linear}));
  };
  w.at(0ms);
  w.at(150ms);
  EXPECT_TRUE(w.settled);
  EXPECT_FALSE(w.win.rt.animating);
  more = true;
  w.at(16ms);
  EXPECT_TRUE(w.win.rt.animating) << "the new end lies beyond the old";
  EXPECT_FALSE(w.settled);
  EXPECT_FLOAT_EQ(w.at(40ms)[1], 0.4f) << "continuing from where it stopped";
  EXPECT_EQ(w.at(60ms)[1], 1);
  EXPECT_TRUE(w.settled);
}

// EXPECT_DEATH runs its statement in a child process, so the frame that stops leaves w in this
// process untouched and the next case can reuse it.
TEST(UITimelineDeathTest, MisuseStops) {
  timelineWindow w;
  w.declare = [](Timeline& tl, std::vector<float>& v) { v.push_back(tl.Tween(unit, PlaceLabel("nowhere"))); };
  EXPECT_DEATH(w.at(0ms), "ui: a Timeline has no label nowhere");
  // Without this the unknown label would still be declared alongside the option error under test.
  w.declare = nullptr;
  w.opts = TimelineOptions{.Seek = 1ms, .Progress = 0.5f};
  EXPECT_DEATH(w.at(0ms), "ui: a Timeline takes Seek or Progress, not both");
  w.opts = TimelineOptions{.Repeat = -2};
  EXPECT_DEATH(w.at(0ms), "ui: a Timeline Repeat must be RepeatForever or nonnegative, and its delays nonnegative");
  w.opts = TimelineOptions{};
  w.declare = [](Timeline& tl, std::vector<float>& v) { v.push_back(tl.Tween(unit, PlaceAt(0ms), PlaceAt(1ms))); };
  EXPECT_DEATH(w.at(0ms), "ui: a Timeline placement takes at most one Placement");
  testing::window twice([](Context& ctx) {
    Element e = testing::Box(ctx);
    e.Timeline("dup");
    e.Timeline("dup");
  });
  EXPECT_DEATH(twice.frame(),
               "ui: an element asked for its Timeline \"dup\" twice in one build: give each timeline a key of its own");
}

// A default-constructed Timeline belongs to no element: its Tween returns From, and the other
// calls give zero or false.
TEST(UITimeline, AbsentHandlesDoNothing) {
  Timeline none;
  EXPECT_EQ(none.Tween(Tween{.From = 3, .To = 4, .Duration = 1ms}), 3);
  none.Label("x");
  EXPECT_EQ(none.Duration(), 0ms);
  EXPECT_EQ(none.Progress(), 0);
  EXPECT_FALSE(none.Settled());
  EXPECT_FALSE(none.Arrived());
}

}  // namespace
}  // namespace vexa::ui
