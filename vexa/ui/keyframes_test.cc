/*
 * Checks the easings against an outside reference and known points, the play head against a table
 * of times, and whole sequences through a test window. In the window tests each call to at moves
 * the clock on by the given duration and returns the value shown, so the expected numbers depend
 * on all the steps before them. The death tests match the message with which bad input stops the
 * program.
 */
#include "vexa/ui/keyframes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/nodejs_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::valueWindow;

TEST(UICubicBezier, AgreesWithBezierEasingOnAGrid) {
  testing::nodeReference ref;
  NEED_NODE_REFERENCE(ref, "bezier-easing", "3.2.0");
  // Both sides solve x to about 1e-7, so curves whose slope becomes vertical would differ by
  // that error times the slope; these stay below a slope of 10.
  const std::vector<std::array<float, 4>> curves = {
      {0.25f, 0.1f, 0.25f, 1}, {0.42f, 0, 1, 1},          {0, 0, 0.58f, 1},   {0.42f, 0, 0.58f, 1},
      {0.68f, -0.55f, 0.27f, 1.55f}, {0.3f, 0.9f, 0.7f, 0.1f}, {0.9f, 0.2f, 0.1f, 0.8f}, {0.8f, 0, 0.2f, 1},
  };
  std::vector<float> xs;
  // The grid has 1001 inputs and includes both ends, 0 and 1.
  for (int i = 0; i <= 1000; i++) xs.push_back(static_cast<float>(i) / 1000);
  std::string req = "{\"curves\":[";
  for (size_t c = 0; c < curves.size(); c++) {
    // Nine significant digits carry a float through text unchanged, so both sides solve the same
    // curve.
    req += base::Sprintf("%s[%.9g,%.9g,%.9g,%.9g]", c ? "," : "", curves[c][0], curves[c][1], curves[c][2],
                         curves[c][3]);
  }
  req += "],\"xs\":[";
  for (size_t i = 0; i < xs.size(); i++) req += base::Sprintf("%s%.9g", i ? "," : "", xs[i]);
  req += "]}";
  std::istringstream lines(ref.run("bezier_easing.mjs", req));
  // The reply holds one line per curve, with its numbers in the order of xs; a short reply fails
  // the assertions instead of comparing stale values.
  for (const auto& c : curves) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream nums(line);
    Easing e = CubicBezier(c[0], c[1], c[2], c[3]);
    for (float x : xs) {
      double want = 0;
      ASSERT_TRUE(nums >> want);
      EXPECT_NEAR(e(x), want, 1e-6) << "curve " << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << " at " << x;
    }
  }
}

TEST(UICubicBezier, KnownPointsAndTheIdentity) {
  Easing ease = CubicBezier(0.25f, 0.1f, 0.25f, 1);
  EXPECT_NEAR(ease(0.5f), 0.8024, 1e-4);
  // Exact equality holds at the ends and beyond because inputs outside the open interval skip the
  // solver.
  EXPECT_EQ(ease(0), 0);
  EXPECT_EQ(ease(1), 1);
  EXPECT_EQ(ease(-0.5f), -0.5f) << "outside the curve the input comes back";
  // The solver stops within 1e-7 of x: one unit in the last place of a single-precision 1.
  Easing id = CubicBezier(0, 0, 1, 1);
  for (int i = 1; i < 1000; i++) {
    float x = static_cast<float>(i) / 1000;
    EXPECT_LE(std::fabs(id(x) - x), std::numeric_limits<float>::epsilon()) << x;
  }
  // The y control points of -1 and 2 pull the curve below zero early on, and nothing clamps the
  // result.
  Easing over = CubicBezier(0.5f, -1, 0.5f, 2);
  EXPECT_LT(over(0.1f), 0) << "y may leave [0, 1]";
}

TEST(UICubicBezierDeathTest, PointsOutOfRangeStop) {
  EXPECT_DEATH(CubicBezier(-0.1f, 0, 1, 1), "ui: CubicBezier's x1 and x2 must be within 0 and 1");
  EXPECT_DEATH(CubicBezier(0, 0, 1.5f, 1), "ui: CubicBezier's x1 and x2 must be within 0 and 1");
  // y1 has no range limit, so only the finite check can stop this one.
  EXPECT_DEATH(CubicBezier(0, NAN, 1, 1), "ui: easing values must be finite");
}

// Each row plays 100 ms. With a 50 ms delay the period is 150, so raw 160 is 10 ms into iteration
// 1, or 90 when alternating. Raw 250 is where that play ends: over with repeat 1, but with repeat
// 2 only the start of a pause, held at 0 since the play ran backwards.
TEST(UIPlayhead, RepeatsAlternatesAndEnds) {
  struct row {
    base::Duration raw;
    int64_t repeat;
    bool alternate;
    base::Duration delay;
    base::Duration at;
    int64_t iteration;
    bool over;
  } rows[] = {
      {-5ms, 0, false, 0ms, 0ms, 0, false},  {40ms, 0, false, 0ms, 40ms, 0, false},
      {100ms, 0, false, 0ms, 100ms, 1, true}, {130ms, 1, false, 50ms, 100ms, 0, false},
      {160ms, 1, false, 50ms, 10ms, 1, false}, {160ms, 1, true, 50ms, 90ms, 1, false},
      {250ms, 1, true, 50ms, 0ms, 1, true},  {250ms, 2, true, 50ms, 0ms, 1, false},
      {5030ms, -1, true, 0ms, 30ms, 50, false}, {5130ms, -1, true, 0ms, 70ms, 51, false},
  };
  for (const auto& r : rows) {
    playPosition p = playhead(r.raw, 100ms, r.repeat, r.alternate, r.delay);
    EXPECT_EQ(p.at, r.at) << r.raw.count();
    EXPECT_EQ(p.iteration, r.iteration) << r.raw.count();
    EXPECT_EQ(p.over, r.over) << r.raw.count();
  }
  EXPECT_EQ(playhead(7ms, 0ms, 0, false, 0ms).at, 7ms) << "an empty play runs on the raw time";
}

// Both segments rise by 10 per 100 ms and are linear, so a forward play shows a tenth of its
// milliseconds.
const std::vector<Keyframe> ramp = {{0ms, 0}, {100ms, 10}, {300ms, 30}};

TEST(UIKeyframes, PlaysTheKeysAndArrivesOnce) {
  valueWindow w;
  auto play = [](Element e) { return e.Keyframes("k", ramp); };
  EXPECT_EQ(w.at(0ms, play), 0);
  EXPECT_TRUE(w.win.rt.animating);
  EXPECT_FLOAT_EQ(w.at(50ms, play), 5);
  // The clock now stands at 200 ms, halfway through the second segment from 10 to 30.
  EXPECT_FLOAT_EQ(w.at(150ms, play), 20);
  EXPECT_FALSE(settledKey(w.el(), "k"));
  EXPECT_FLOAT_EQ(w.at(100ms, play), 30);
  EXPECT_TRUE(settledKey(w.el(), "k"));
  EXPECT_TRUE(arrivedKey(w.el(), "k"));
  EXPECT_FALSE(w.win.rt.animating);
  // Another frame after the end keeps the value and the settled state, while the arrival is
  // reported no more.
  EXPECT_FLOAT_EQ(w.at(100ms, play), 30);
  EXPECT_FALSE(arrivedKey(w.el(), "k")) << "in exactly one frame";
}

// One play and its pause take 350 ms. The steps add up to 450 at the third check, 100 ms into the
// backward play, which is position 200 and value 20. The sequence is over at 650, twice 300 plus a
// single pause.
TEST(UIKeyframes, AlternateWithARepeatDelayEndsOnTheFirstKey) {
  KeyframeOptions o{.Repeat = 1, .Alternate = true, .RepeatDelay = 50ms};
  valueWindow w;
  auto play = [&](Element e) { return e.Keyframes("k", ramp, o); };
  w.at(0ms, play);
  EXPECT_FLOAT_EQ(w.at(300ms, play), 30) << "the end of the first play";
  EXPECT_FLOAT_EQ(w.at(40ms, play), 30) << "held through the pause";
  EXPECT_FLOAT_EQ(w.at(110ms, play), 20) << "backwards: 100 ms into the second play";
  EXPECT_FALSE(settledKey(w.el(), "k"));
  EXPECT_FLOAT_EQ(w.at(199ms, play), 0.1f);
  EXPECT_EQ(w.at(1ms, play), 0) << "over after 2 d + r";
  EXPECT_TRUE(arrivedKey(w.el(), "k"));
}

TEST(UIKeyframes, ForeverUnderReducedMotionShowsTheFinalValue) {
  for (bool alternate : {false, true}) {
    KeyframeOptions o{.Repeat = RepeatForever, .Alternate = alternate};
    valueWindow w;
    auto play = [&](Element e) { return e.Keyframes("k", ramp, o); };
    w.at(0ms, play);
    // Twenty steps of 97 ms make 1940 ms, more than six plays, and the window must still be
    // animating after each.
    for (int i = 0; i < 20; i++) {
      w.at(97ms, play);
      ASSERT_TRUE(w.win.rt.animating);
    }
    testing::setReduceMotion(w.win, true);
    // An endless sequence has no last play, so its resting value is a convention: the first key
    // when alternating, else the last.
    EXPECT_EQ(w.at(16ms, play), alternate ? 0 : 30);
    EXPECT_TRUE(settledKey(w.el(), "k"));
    EXPECT_FALSE(w.win.rt.animating);
  }
}

TEST(UIKeyframes, DelaysAndRestartsGlideFromTheShownValue) {
  valueWindow w;
  KeyframeOptions o{.Delay = 1s};
  auto play = [&](Element e) { return e.Keyframes("k", ramp, o); };
  w.at(0ms, play);
  EXPECT_EQ(w.at(999ms, play), 0) << "the start value during the delay";
  // 1050 ms have passed, which is 50 ms after the one-second delay.
  EXPECT_FLOAT_EQ(w.at(51ms, play), 5);
  // The new Run restarts the sequence and the fresh options drop the delay, so the new play moves
  // at once.
  o = KeyframeOptions{.Run = 1};
  EXPECT_FLOAT_EQ(w.at(0ms, play), 5) << "a restart begins where it stood";
  // The shown 5 stands in for the first key's 0, so halfway to 10 gives 7.5 and not 5.
  EXPECT_FLOAT_EQ(w.at(50ms, play), 7.5f) << "into the second key from the shown value";
  // At 150 ms the second segment is a quarter done, from its own key 10 towards 30, which gives
  // 15.
  EXPECT_FLOAT_EQ(w.at(100ms, play), 15) << "later segments are the keys' own";
  o.Repeat = 3;
  EXPECT_FLOAT_EQ(w.at(0ms, play), 15) << "only Run restarts a sequence";
}

// EXPECT_DEATH runs its statement in a child process, so the same window can be given one bad
// operation after another.
TEST(UIKeyframesDeathTest, BadFramesAndOptionsStop) {
  valueWindow w;
  w.op = [](Element e) { return e.Keyframes("k", {{0ms, 0}, {100ms, 1}, {100ms, 2}}); };
  EXPECT_DEATH(w.win.frame(), "ui: keyframe times must strictly increase");
  w.op = [](Element e) { return e.Keyframes("k", {{10ms, 0}, {100ms, 1}}); };
  EXPECT_DEATH(w.win.frame(), "ui: Keyframes needs at least two frames starting at zero");
  w.op = [](Element e) { return e.Keyframes("k", {{0ms, 0}, {100ms, NAN}}); };
  EXPECT_DEATH(w.win.frame(), "ui: keyframe values must be finite");
  w.op = [](Element e) { return e.Keyframes("k", ramp, KeyframeOptions{}, KeyframeOptions{}); };
  EXPECT_DEATH(w.win.frame(), "ui: Keyframes takes at most one KeyframeOptions");
  // RepeatForever is -1, which makes -2 the first value below the allowed range.
  w.op = [](Element e) { return e.Keyframes("k", ramp, KeyframeOptions{.Repeat = -2}); };
  EXPECT_DEATH(w.win.frame(), "ui: keyframe Repeat must be RepeatForever or nonnegative, and Delay nonnegative");
}

}  // namespace
}  // namespace vexa::ui
