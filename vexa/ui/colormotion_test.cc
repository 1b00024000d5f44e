/*
 * Checks the premultiplied mix by itself and then colour animations running in a test window. The
 * window tests step a clock by hand and draw one frame per step, so each expected colour follows
 * from the time since the change, the 100 ms linear duration and the colour the change started
 * from.
 */
#include "vexa/ui/colormotion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "vexa/ui/anim_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;

const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{};

TEST(UIColorMix, PremultipliedKeepsTheHueOfAFade) {
  EXPECT_EQ(mixPremultiplied(clear, red, 0.5f), (Color{255, 0, 0, 128})) << "no darkening while fading in";
  EXPECT_EQ(mixPremultiplied(red, blue, 0.5f), (Color{128, 0, 128, 255}));
  EXPECT_EQ(mixPremultiplied(red, blue, 0), red);
  EXPECT_EQ(mixPremultiplied(red, blue, 1), blue);
  // The mixed alpha is 64 + 128 * 0.25 = 96, of which b supplies 192 * 0.25 = 48. Both colours
  // therefore weigh one half, and red is (40 + 200) / 2 = 120.
  EXPECT_EQ(mixPremultiplied(Color{40, 80, 120, 64}, Color{200, 10, 0, 192}, 0.25f), (Color{120, 45, 60, 96}))
      << "a straight mix would give 80, 62, 90";
  // With no alpha on either side the result is the zero colour, whatever the channels held.
  for (float k : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(mixPremultiplied(Color{9, 9, 9, 0}, Color{200, 1, 1, 0}, k), clear);
  Color wide = fromWide(1.2f, -0.1f, 0);
  ASSERT_TRUE(wide.hasWide());
  Color half = mixPremultiplied(Color{0, 0, 255, 128}, wide, 0.5f);
  EXPECT_TRUE(half.hasWide()) << "a wide colour takes the wide path";
  EXPECT_EQ(half.A, 192) << "with the premultiplied alpha";
  float alpha = 0.5f * (128.0f / 255) + 0.5f;
  Color want = mixWide(Color{0, 0, 255, 128}, wide, 0.5f / alpha);
  want.A = 192;
  EXPECT_EQ(half, want) << "the straight mix of the premultiplied weights";
}

// A window whose element animates the colour under "c" toward the test's target.
struct colorWindow {
  Color target = red;
  Animation a{.Duration = 100ms, .Ease = Linear};
  std::function<void(Context&)> before;
  Color shown;
  // The callback captures this, so a colorWindow must stay where it was constructed.
  testing::window win{[this](Context& ctx) {
    if (before) before(ctx);
    shown = testing::Box(ctx).AnimateColor("c", target, a);
  }};
  // The clock moves before the frame is drawn, so the frame sees the new time and the new target
  // together. The result is what AnimateColor returned in that frame.
  Color at(base::Duration after, Color t) {
    win.clock.Advance(after);
    target = t;
    win.frame();
    return shown;
  }
  // The box is the first child of the root, and its keys are the ones the tests ask about.
  node* el() { return win.rt.c.root->first; }
};

TEST(UIAnimateColor, ChangesStartFromTheColourOnScreen) {
  colorWindow w;
  EXPECT_EQ(w.at(0ms, red), red) << "the first sighting shows the target";
  EXPECT_FALSE(w.win.rt.animating);
  // The change begins in this frame, so the 16 ms before it add no progress.
  EXPECT_EQ(w.at(16ms, blue), red);
  EXPECT_EQ(w.at(50ms, blue), (Color{128, 0, 128, 255}));
  EXPECT_TRUE(w.win.rt.animating);
  EXPECT_FALSE(settledKey(w.el(), "c"));
  // Toward red again: from the purple on screen, the progress restarts.
  EXPECT_EQ(w.at(0ms, red), (Color{128, 0, 128, 255}));
  // Halfway from the purple: red (128 + 255) / 2 = 191.5 rounds to 192, and blue falls from 128 to
  // 64.
  EXPECT_EQ(w.at(50ms, red), (Color{192, 0, 64, 255}));
  EXPECT_EQ(w.at(60ms, red), red);
  EXPECT_TRUE(arrivedKey(w.el(), "c"));
  EXPECT_TRUE(settledKey(w.el(), "c"));
}

TEST(UIAnimateColor, ADelayKeepsTheOldColour) {
  colorWindow w;
  w.a.Delay = 300ms;
  w.at(0ms, red);
  EXPECT_EQ(w.at(16ms, blue), red);
  EXPECT_EQ(w.at(299ms, blue), red) << "299 ms after the change";
  EXPECT_TRUE(w.win.rt.animating);
  // 299 + 51 = 350 ms after the change, less the 300 ms delay, leaves half of the duration.
  EXPECT_EQ(w.at(51ms, blue), (Color{128, 0, 128, 255})) << "50 ms after the delay, though the frame is late";
}

TEST(UIAnimateColor, ReducedMotionFadesAndTheInstantFrameJumps) {
  colorWindow w;
  testing::setReduceMotion(w.win, true);
  w.at(0ms, red);
  w.at(16ms, blue);
  EXPECT_EQ(w.at(50ms, blue), (Color{128, 0, 128, 255})) << "colours still fade";
  // Disabled animations: a running change toward the same target keeps running...
  w.before = [](Context& ctx) { ctx.DisableAnimations(); };
  // 60 of 100 ms have passed: red is 255 * 0.4 = 102 and blue 255 * 0.6 = 153.
  EXPECT_EQ(w.at(10ms, blue), (Color{102, 0, 153, 255}));
  // ...while a new target shows at once and the running change arrives.
  EXPECT_EQ(w.at(10ms, red), red);
  EXPECT_TRUE(arrivedKey(w.el(), "c"));
  EXPECT_FALSE(w.win.rt.animating);
}

}  // namespace
}  // namespace vexa::ui
