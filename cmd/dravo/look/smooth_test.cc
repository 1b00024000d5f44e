// Smooth scrolling on a headless window driven by its frame clock: trackpad easing and
// resampling, wheel glides, reduced motion, and the input it leaves to the toolkit.

#include "cmd/dravo/look/smooth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "vexa/ui/anim_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

// A 200 × 200 scroller over 4000 points of content, scrolled smoothly.
struct scroller {
  // Declared before the window, whose build function uses it, so it is constructed first and
  // destroyed last.
  smoothScroll sm;
  ui::testing::window win{[this](ui::Context& c) {
                            ui::Element e = ui::Scroll(c).Size(200, 200);
                            sm.track(c, e).Children([&] { ui::Box(c).Size(200, 4000); });
                          },
                          400, 400};

  scroller() {
    win.frame();
    win.frame();
  }
  // The clock moves before the frame is built, so step sees the full interval.
  void frameAt(base::Duration after) {
    win.clock.Advance(after);
    win.frame();
  }
  void wheel(float dy, bool precise) { win.wheel(100, 100, 0, dy, precise); }
};

TEST(SmoothScroll, WhatItTakesAndWhatItLeaves) {
  struct inputCase {
    const char* what;
    ui::InputKind kind;
    ui::Modifiers mods;
    float dx, dy;
    bool taken;
    double target;
  };
  const inputCase cases[] = {
      {"a vertical step", ui::InputScroll, 0, 0, 30, true, 30},
      {"no movement is taken and does nothing", ui::InputScroll, 0, 0, 0, true, 0},
      {"mostly sideways", ui::InputScroll, 0, 30, 10, false, 0},
      {"with Shift", ui::InputScroll, ui::ModShift, 0, 30, false, 0},
      {"with Control", ui::InputScroll, ui::ModCtrl, 0, 30, false, 0},
      {"with Super", ui::InputScroll, ui::ModSuper, 0, 30, false, 0},
      {"another kind of event", ui::InputPointerMove, 0, 0, 30, false, 0},
  };
  for (const auto& tc : cases) {
    for (bool precise : {false, true}) {
      // A fresh object for each run, so no target, sample or glide carries over between cases.
      smoothScroll sm;
      ui::Context none;
      ui::InputEvent ev;
      ev.Kind = tc.kind;
      ev.Mods = tc.mods;
      ev.DX = tc.dx;
      ev.DY = tc.dy;
      ev.Precise = precise;
      EXPECT_EQ(sm.input(none, ev), tc.taken) << tc.what;
      EXPECT_EQ(sm.target, tc.target) << tc.what;
      // Only a wheel step that moved the target glides; a trackpad event leaves one sample
      // instead.
      EXPECT_EQ(sm.gliding, !precise && tc.target != 0) << tc.what;
      EXPECT_EQ(sm.n, precise && tc.target != 0 ? 1 : 0) << tc.what;
    }
  }
}

TEST(SmoothScroll, TrackpadInputIsFittedAndClampedToTheTarget) {
  const base::MonoTime t0 = base::MonoTime() + 10s;
  // Four events 4 ms apart, 10 points each: 2.5 points a millisecond.
  auto fling = [&] {
    smoothScroll sm;
    ui::Context none;
    for (int i = 0; i < 4; ++i) {
      ui::InputEvent ev;
      ev.Kind = ui::InputScroll;
      ev.DY = 10;
      ev.Precise = true;
      ev.Time = t0 + std::chrono::milliseconds(4 * i);
      sm.input(none, ev);
    }
    // Returned by value, so each part of the test starts from the same four samples, a target of
    // 40 and nothing shown yet.
    return sm;
  };
  const base::MonoTime last = t0 + 12ms;
  smoothScroll sm = fling();
  // The 9 ms lag puts the reading at 4 ms before the last event, which is when the third one
  // brought the target to 30.
  EXPECT_NEAR(sm.resample(last + 5ms), 30, 1e-6) << "the line 4 ms before the last event";
  // The reading falls 7 ms after the last event, still within the gap, so the line is used; it
  // would give 57.5 and is held at 40.
  EXPECT_NEAR(sm.resample(last + 16ms), 40, 1e-9) << "past the last input the fit stops at the target";
  sm.shown = 35;
  // The line still says 30 here, but the lower bound is now the 35 already shown.
  EXPECT_NEAR(sm.resample(last + 5ms), 35, 1e-9) << "and never goes back past what is shown";

  // A lone event, or a gap of more than 18 ms, eases with the 12 ms time constant.
  sm = fling();
  sm.easedAt = last;
  // 28 ms less the lag is 19 ms, just over the gap, so the result is the catch-up from 0, about
  // 36.1, and not the line.
  EXPECT_NEAR(sm.resample(last + 28ms), 40 * (1 - std::exp(-28.0 / 12)), 1e-9);
  smoothScroll one;
  ui::InputEvent ev;
  ev.Kind = ui::InputScroll;
  ev.DY = 30;
  ev.Precise = true;
  ev.Time = t0;
  ui::Context none;
  one.input(none, ev);
  // From rest the event's own time starts the catch-up, so 8 ms have passed and about 14.6 of the
  // 30 is shown.
  EXPECT_NEAR(one.resample(t0 + 8ms), 30 * (1 - std::exp(-8.0 / 12)), 1e-9);

  // The ring holds the newest eight.
  for (int i = 0; i < 12; ++i) {
    ev.Time = t0 + std::chrono::milliseconds(i);
    one.input(none, ev);
  }
  // Thirteen events went in, so the five oldest are gone: the first one and those at 0 to 3 ms of
  // the loop. The last sample holds the sum of all thirteen.
  EXPECT_EQ(one.n, 8);
  EXPECT_EQ(one.samples[0].at, t0 + 4ms);
  EXPECT_EQ(one.samples[7].to, 13 * 30);
}

TEST(SmoothScroll, ALoneTrackpadEventEasesOnTheFrameClock) {
  scroller s;
  s.wheel(30, true);
  s.frameAt(8ms);
  EXPECT_NEAR(s.sm.Y, 30 * (1 - std::exp(-8.0 / 12)), 0.01);
  // Equality can be asked for exactly because step snaps to the target. About 0.07 is left after
  // 72 ms and 0.02 after 88 ms, so the fifth frame here lands on it, well under the limit of 30.
  for (int i = 0; i < 30 && s.sm.shown != s.sm.target; ++i) s.frameAt(16ms);
  EXPECT_NEAR(s.sm.Y, 30, 1e-3) << "it comes to rest on the target";
  const int asked = s.win.fake.frameRequests;
  s.frameAt(16ms);
  EXPECT_EQ(s.win.fake.frameRequests, asked) << "at rest no frames are asked for";
}

TEST(SmoothScroll, WheelStepsRestartTheGlideAndRestOnTheLastTarget) {
  scroller s;
  // The same cubic curve as in at(), written out separately so the expected values do not come
  // from the code under test.
  auto glide = [](double from, double to, double p) { return from + (to - from) * (1 - std::pow(1 - p, 3)); };
  s.wheel(40, false);
  s.frameAt(25ms);
  EXPECT_NEAR(s.sm.Y, glide(0, 40, 25.0 / 150), 0.01);
  s.frameAt(25ms);
  // 50 ms after the first: the second restarts from the position shown then.
  const double shownAt50 = glide(0, 40, 50.0 / 150);
  s.wheel(40, false);
  // No frame lies between the step and this check: input itself reads the position at the event's
  // time, about 28.1 of 40.
  EXPECT_NEAR(s.sm.glideFrom, shownAt50, 1e-6);
  s.frameAt(25ms);
  EXPECT_NEAR(s.sm.Y, glide(shownAt50, 80, 25.0 / 150), 0.01);
  s.frameAt(25ms);
  const double shownAt100 = glide(shownAt50, 80, 50.0 / 150);
  s.wheel(40, false);
  EXPECT_NEAR(s.sm.glideFrom, shownAt100, 1e-6);
  // Together with the next 10 ms this ends exactly at the 150 ms of the glide, where at() returns
  // the target and clears the flag.
  s.frameAt(140ms);
  EXPECT_LT(s.sm.Y, 120) << "still gliding 140 ms after the last step";
  s.frameAt(10ms);
  EXPECT_NEAR(s.sm.Y, 120, 1e-3) << "at rest 150 ms after the last step";
  EXPECT_FALSE(s.sm.gliding);
}

TEST(SmoothScroll, ReducedMotionAndOutsideScrolling) {
  scroller s;
  ui::testing::setReduceMotion(s.win, true);
  s.frameAt(16ms);
  s.wheel(40, false);
  // No frame has run since the wheel step, so input itself must have moved Y.
  EXPECT_EQ(s.sm.Y, 40) << "a wheel step moves at once";
  EXPECT_FALSE(s.sm.gliding);
  s.frameAt(16ms);
  EXPECT_EQ(s.sm.Y, 40);

  // Scrolled back to the top from outside while gliding: the rest of the motion is dropped.
  ui::testing::setReduceMotion(s.win, false);
  s.frameAt(16ms);
  s.wheel(400, false);
  s.frameAt(30ms);
  // Y has to be away from the top first, or setting it to 0 would not count as a change from
  // outside.
  ASSERT_GT(s.sm.Y, 40);
  s.sm.Y = 0;
  s.frameAt(16ms);
  EXPECT_EQ(s.sm.Y, 0);
  EXPECT_FALSE(s.sm.gliding);
  // Compared with each other and not with 0, because the two keep their running sums when the
  // motion is dropped and only Y goes back to the top.
  EXPECT_EQ(s.sm.target, s.sm.shown);
}

}  // namespace
}  // namespace dravo::app
