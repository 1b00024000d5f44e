/*
 * Checks the motion code at two levels. The spring functions, easings and rubber band are called
 * directly and compared with numerical integration or worked values. Channels are driven through
 * elements in a test window, where each call of at moves the clock on by the given time, runs one
 * frame and returns the value shown. A target is therefore declared again in every frame, and a
 * zero-length call changes the goal without letting time pass.
 */
#include "vexa/ui/motion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "vexa/ui/anim_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::valueWindow;

// m x'' + c x' + k x = 0 by classical Runge-Kutta with a fine step: the reference.
std::pair<double, double> rk4(double x, double v, double m, double k, double c, double t) {
  // At least one step is taken, and h is derived from n afterwards, so the steps add up to t even
  // when t / 1e-5 is not whole.
  const int n = std::max(1, static_cast<int>(t / 1e-5));
  double h = t / n;
  auto acc = [&](double px, double pv) { return -(c * pv + k * px) / m; };
  for (int i = 0; i < n; i++) {
    // Slopes are taken at the start, twice at the middle and at the end of the step. x and v must
    // stay unchanged until all four are known, since each slope is measured from the same starting
    // point.
    double k1x = v, k1v = acc(x, v);
    double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return {x, v};
}

// The default spring has a damping ratio of 1, bounce 0.4 gives 0.6 and bounce -0.5 gives 2, which
// reaches all three branches of springStep. The last entry is under-damped too: c / 2m is 2.5, and
// 2.5 squared is far below k / m = 150.
TEST(UISpring, ClosedFormMatchesIntegrationInEveryRegime) {
  struct regime {
    const char* name;
    SpringOptions o;
  } regimes[] = {
      {"critical", SpringOptions{}},
      {"under-damped", SpringOptions{.Duration = 400ms, .Bounce = 0.4}},
      {"over-damped", SpringOptions{.Duration = 300ms, .Bounce = -0.5}},
      {"stiffness and damping", SpringOptions{.Mass = 2, .Stiffness = 300, .Damping = 10}},
  };
  for (const auto& r : regimes) {
    springConstants s = physics(r.o);
    for (double dt : {0.004, 0.016, 0.1, 0.5, 2.0}) {
      // One start is at rest away from the target, the other already moving away from it, so both
      // the position and the velocity terms of the solution count.
      for (auto [x, v] : {std::pair{-100.0, 0.0}, std::pair{30.0, 800.0}}) {
        auto [ex, ev] = rk4(x, v, s.m, s.k, s.c, dt);
        auto [gx, gv] = springStep(x, v, s.m, s.k, s.c, dt);
        // The tolerance grows with the size of the start: for 30 and 800 it is about 0.0008 in
        // position and ten times that in velocity.
        EXPECT_NEAR(gx, ex, 1e-6 * (1 + std::fabs(x) + std::fabs(v))) << r.name << " dt " << dt;
        EXPECT_NEAR(gv, ev, 1e-5 * (1 + std::fabs(x) + std::fabs(v))) << r.name << " dt " << dt;
      }
    }
  }
}

TEST(UISpring, ConstantsFollowDurationAndBounce) {
  springConstants d = physics(SpringOptions{});
  EXPECT_NEAR(d.k, 157.9137, 1e-4) << "(2 pi / 0.5)^2";
  EXPECT_NEAR(d.c, 25.1327, 1e-4) << "2 * 1 * 4 pi";
  EXPECT_EQ(d.eps, 0.001);
  // Bounce 0.15 leaves k as it is and scales only the damping: 2 * 0.85 * 4 pi.
  EXPECT_NEAR(physics(Snappy.Spring).c, 21.3628, 1e-4) << "zeta 0.85";
  // Bounce b >= 0: zeta = 1 - b; b < 0: zeta = 1 / (1 + b); omega = 2 pi / D; mass scales both.
  struct row {
    SpringOptions o;
    double k, c;
  } rows[] = {
      {SpringOptions{.Duration = 1s, .Bounce = 0.5}, 4 * M_PI * M_PI, 2 * 0.5 * 2 * M_PI},
      {SpringOptions{.Duration = 250ms, .Bounce = -0.75, .Mass = 3}, 3 * 64 * M_PI * M_PI, 3 * 2 * 4 * 8 * M_PI},
      {SpringOptions{.Damping = 40}, 170, 40},
      {SpringOptions{.Stiffness = 90}, 90, 26},
  };
  for (const auto& r : rows) {
    springConstants s = physics(r.o);
    // The tolerances are relative because the constants range from tens to thousands. For the 250
    // ms row omega is 8 pi and zeta is 1 / 0.25 = 4, and the mass of 3 multiplies both constants.
    EXPECT_NEAR(s.k, r.k, 1e-9 * r.k);
    EXPECT_NEAR(s.c, r.c, 1e-9 * r.c);
  }
}

TEST(UISpringDeathTest, MisuseStops) {
  EXPECT_DEATH(physics(SpringOptions{.Bounce = 0.2, .Stiffness = 300}),
               "ui: a spring takes Duration and Bounce or Stiffness and Damping, not both");
  // The ends of the range are excluded: 1 would leave no damping at all, and -1 would divide by
  // zero.
  EXPECT_DEATH(physics(SpringOptions{.Bounce = 1}), "ui: spring Bounce must be between -1 and 1");
  // 1e-320 is tiny but positive, so it passes the sign check and only the ratio k / m overflows.
  EXPECT_DEATH(physics(SpringOptions{.Mass = 1e-320, .Stiffness = 1e300}), "ui: spring options exceed numerical range");
  EXPECT_DEATH(physics(SpringOptions{.Precision = -1}), "ui: spring options must not be negative");
  EXPECT_DEATH(physics(SpringOptions{.Bounce = NAN}), "ui: spring values must be finite");
  EXPECT_DEATH(checkAnimation(Animation{.Duration = -1ms}), "ui: animation durations must not be negative");
}

// A second spring is stepped beside the channel by the same 16 ms, in displacement from the
// target, to predict the exact frame in which the channel rests.
TEST(UIChannel, DefaultSpringRisesWithoutOvershootAndRestsExactly) {
  valueWindow w;
  auto to100 = [](Element e) { return e.AnimateTo("v", 100); };
  EXPECT_EQ(w.at(0ms, [](Element e) { return e.AnimateTo("v", 0); }), 0) << "the first sighting never animates";
  EXPECT_FALSE(w.win.rt.animating);
  float last = w.at(16ms, to100);
  EXPECT_EQ(last, 0) << "the motion starts at the frame of the change";
  EXPECT_TRUE(w.win.rt.animating);
  // Rests once |x| <= 0.001 and |v| <= 0.001 * 4 pi, at exactly 100.
  springConstants s = physics(SpringOptions{});
  double x = -100, v = 0;
  int frames = 0;
  for (;;) {
    float now = w.at(16ms, to100);
    std::tie(x, v) = springStep(x, v, s.m, s.k, s.c, 0.016);
    frames++;
    ASSERT_LE(now, 100.0f);
    ASSERT_GE(now, last);
    last = now;
    // The same rule as in channel::step, where sqrt(k / m) is 4 pi for the default half-second
    // spring.
    bool rests = !(std::fabs(x) > 0.001 || std::fabs(v) > 4 * M_PI * 0.001);
    EXPECT_EQ(w.win.rt.animating, !rests) << "frame " << frames;
    if (rests) break;
    // Bounds the loop, so a spring that never settles fails the test and does not hang it.
    ASSERT_LT(frames, 200);
  }
  EXPECT_EQ(last, 100.0f);
  EXPECT_TRUE(arrivedKey(w.el(), "v"));
  EXPECT_TRUE(settledKey(w.el(), "v"));
  w.at(16ms, to100);
  EXPECT_FALSE(arrivedKey(w.el(), "v")) << "only in the frame of the rest";
}

TEST(UIChannel, SnappyOvershootsAndNegativeBounceIsSlower) {
  auto run = [](const Animation& a, float& peak) {
    valueWindow w;
    w.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, a); });
    peak = 0;
    int frames = 0;
    // The limit ends the run even if the animation never stops.
    while (frames < 500) {
      float v = w.at(16ms, [&](Element e) { return e.AnimateTo("v", 100, a); });
      peak = std::max(peak, v);
      frames++;
      if (!w.win.rt.animating) break;
    }
    return frames;
  };
  float peak = 0;
  run(Snappy, peak);
  EXPECT_GT(peak, 100.0f);
  // A damping ratio of 0.85 overshoots by exp(-pi * 0.85 / sqrt(1 - 0.85^2)), about 0.6 percent,
  // so the peak lies near 100.6.
  EXPECT_LT(peak, 103.0f) << "slightly";
  // Bounce -0.5 doubles the damping ratio. The slower of the two decay rates falls from about 12.6
  // to 3.4 per second, hence the longer run.
  Animation slow{.Spring = SpringOptions{.Duration = 500ms, .Bounce = -0.5}};
  float p0 = 0, p1 = 0;
  int plain = run(Smooth, p0), damped = run(slow, p1);
  EXPECT_LE(p1, 100.0f);
  EXPECT_GT(damped, plain);
}

TEST(UIChannel, RetargetKeepsVelocityUnlessGivenOne) {
  valueWindow w;
  w.at(0ms, [](Element e) { return e.AnimateTo("v", 0); });
  // The first of these frames only starts the motion; the other four carry it through 64 ms, while
  // it is still fast.
  for (int i = 0; i < 5; i++) w.at(16ms, [](Element e) { return e.AnimateTo("v", 100); });
  float v0 = velocityOf(w.el(), "v");
  ASSERT_GT(v0, 100);
  // No time passes here, so the velocity can be compared exactly, although the new target lies in
  // the opposite direction.
  w.at(0ms, [](Element e) { return e.AnimateTo("v", -50); });
  EXPECT_EQ(velocityOf(w.el(), "v"), v0) << "the spring starts with the velocity it had";
  // A nonzero Velocity replaces the current one; 0 means that the spring keeps what it has.
  Animation kick{.Spring = SpringOptions{.Velocity = 500}};
  w.at(0ms, [&](Element e) { return e.AnimateTo("v", 20, kick); });
  EXPECT_EQ(velocityOf(w.el(), "v"), 500);
}

TEST(UIChannel, CurveRetargetRestartsFromTheShownValue) {
  valueWindow w;
  Animation lin{.Duration = 100ms, .Ease = Linear};
  w.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, lin); });
  w.at(10ms, [&](Element e) { return e.AnimateTo("v", 100, lin); });
  EXPECT_NEAR(w.at(50ms, [&](Element e) { return e.AnimateTo("v", 100, lin); }), 50, 1e-4);
  // 100 units in 0.1 s.
  EXPECT_NEAR(velocityOf(w.el(), "v"), 1000, 0.05) << "a central difference of single-precision easing";
  Animation other{.Duration = 200ms, .Ease = Linear};
  EXPECT_NEAR(w.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, other); }), 50, 1e-4);
  // Halfway from the shown 50 to 0. Starting from the old target of 100 would give 50 here.
  EXPECT_NEAR(w.at(100ms, [&](Element e) { return e.AnimateTo("v", 0, other); }), 25, 1e-4);
  EXPECT_EQ(w.at(100ms, [&](Element e) { return e.AnimateTo("v", 0, other); }), 0);
  EXPECT_EQ(velocityOf(w.el(), "v"), 0);
}

TEST(UIChannel, DelayedStartIsExactAfterALateFrame) {
  Animation late{.Duration = 100ms, .Ease = Linear, .Delay = 200ms};
  valueWindow w;
  w.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, late); });
  // The wait counts from this frame, at 16 ms.
  EXPECT_EQ(w.at(16ms, [&](Element e) { return e.AnimateTo("v", 100, late); }), 0);
  EXPECT_TRUE(w.win.rt.animating) << "a pending start keeps frames coming";
  EXPECT_EQ(w.at(150ms, [&](Element e) { return e.AnimateTo("v", 100, late); }), 0) << "still waiting";
  // Due at 216 ms; the frame comes at 266 ms: 50 ms into the curve.
  EXPECT_NEAR(w.at(100ms, [&](Element e) { return e.AnimateTo("v", 100, late); }), 50, 1e-4);
  // A repeat of the same target does not restart the wait, a new one does.
  valueWindow r;
  r.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, late); });
  r.at(0ms, [&](Element e) { return e.AnimateTo("v", 100, late); });
  r.at(150ms, [&](Element e) { return e.AnimateTo("v", 100, late); });
  EXPECT_NEAR(r.at(100ms, [&](Element e) { return e.AnimateTo("v", 100, late); }), 50, 1e-4);
  // Asked at 250 ms, the way back to 0 is due at 450 ms. The first curve, running from 200 to 300
  // ms, is over by the check at 400 ms, so the value is 100.
  r.at(0ms, [&](Element e) { return e.AnimateTo("v", 0, late); });
  EXPECT_NEAR(r.at(150ms, [&](Element e) { return e.AnimateTo("v", 0, late); }), 100, 1e-4)
      << "the old motion goes on while the new one waits";
}

TEST(UIChannel, JumpsTrackTheSpeedOfADrag) {
  // A jump's velocity lasts for one step of at most 0.1 s: a pause of 50 ms passes it on to the
  // spring, one of 150 ms drops it.
  for (auto [after, inherited] : {std::pair{50ms, 625.0f}, std::pair{150ms, 0.0f}}) {
    valueWindow w;
    w.at(0ms, [](Element e) { return e.Jump("v", 0); });
    w.at(16ms, [](Element e) { return e.Jump("v", 10); });
    EXPECT_EQ(velocityOf(w.el(), "v"), 0);
    w.at(16ms, [](Element e) { return e.Jump("v", 20); });
    // 10 units in 16 ms.
    EXPECT_FLOAT_EQ(velocityOf(w.el(), "v"), 625);
    w.at(after, [](Element e) { return e.AnimateTo("v", 0); });
    EXPECT_FLOAT_EQ(velocityOf(w.el(), "v"), inherited) << "an AnimateTo " << after.count() << " ms later";
  }
}

TEST(UIChannel, ReducedMotionAndInstantFramesJump) {
  for (bool reduce : {true, false}) {
    valueWindow w;
    w.at(0ms, [](Element e) { return e.AnimateTo("v", 0); });
    w.at(16ms, [](Element e) { return e.AnimateTo("v", 100); });
    ASSERT_TRUE(w.win.rt.animating);
    testing::setReduceMotion(w.win, reduce);
    // The first round relies on the reduced-motion setting, the second turns animations off while
    // the frame is built. Either way a motion already under way has to land on its target in this
    // frame.
    float v = w.at(16ms, [&](Element e) {
      if (!reduce) w.win.rt.publicCtx.DisableAnimations();
      return e.AnimateTo("v", 100);
    });
    EXPECT_EQ(v, 100);
    EXPECT_FALSE(w.win.rt.animating);
    EXPECT_TRUE(arrivedKey(w.el(), "v"));
    EXPECT_EQ(velocityOf(w.el(), "v"), 0);
  }
}

TEST(UIChannel, UnknownKeysAndGoneElements) {
  valueWindow w;
  // Each variable starts with a value the test does not expect, so a query that never ran would
  // show up as a failure.
  bool settled = false, arrived = true;
  float velocity = 1;
  w.at(0ms, [&](Element e) {
    settled = e.Settled("never");
    arrived = e.Arrived("never");
    velocity = e.Velocity("never");
    return 0.0f;
  });
  EXPECT_TRUE(settled);
  EXPECT_FALSE(arrived);
  EXPECT_EQ(velocity, 0);
  EXPECT_EQ(animateTo(nullptr, "v", 7, Animation{}), 7) << "no element: the target";
  EXPECT_EQ(jumpTo(nullptr, "v", 3), 3);
  EXPECT_EQ(Element().AnimateTo("v", 7), 0) << "a gone element answers zero";
}

TEST(UIChannel, InViewNeedsAVisibleCommittedBox) {
  for (float left : {10.0f, 1000.0f}) {
    bool seen = true;
    // The query runs while the frame is built and sees the box of the frame before, so the first
    // frame answers false even for the element at 10.
    testing::window win([&](Context& ctx) { seen = testing::Box(ctx).Left(left).Size(20, 20).InView(); });
    win.frame();
    EXPECT_FALSE(seen) << "nothing committed yet";
    win.frame();
    EXPECT_EQ(seen, left < 400) << left;
  }
}

TEST(UIChannelDeathTest, ElementMisuseStops) {
  valueWindow w;
  // Only the operation is set here. The frame runs inside EXPECT_DEATH, in a child process, so the
  // same window can serve the next case.
  w.op = [](Element e) { return e.Spring("v", 1, SpringOptions{}, SpringOptions{}); };
  EXPECT_DEATH(w.win.frame(), "ui: Spring takes at most one SpringOptions");
  w.op = [](Element e) { return e.AnimateTo("v", INFINITY); };
  EXPECT_DEATH(w.win.frame(), "ui: animation values must be finite");
  w.op = [](Element e) { return e.AnimateTo("v", 1, Animation{.Delay = -1ms}); };
  EXPECT_DEATH(w.win.frame(), "ui: animation durations must not be negative");
}

TEST(UIEasing, AnyCallableCopiesWithoutAllocating) {
  Animation a;
  EXPECT_FALSE(a.Ease) << "absent by default";
  // A lambda without captures converts to a function pointer and is held as one.
  a.Ease = [](float t) { return t * t; };
  EXPECT_EQ(a.Ease(0.5f), 0.25f);
  float power = 3;
  // The captured power rules out a plain pointer, so this closure goes on the heap once, and the
  // copy below shares it.
  a.Ease = [power](float t) { return std::pow(t, power); };
  Easing copy = a.Ease;
  EXPECT_EQ(copy(0.5f), 0.125f);
  EXPECT_EQ(Easing(EaseOut)(0.5f), 0.875f);
}

// An overshoot of 20 against a dimension of 100 gives 0.55 * 0.2 + 1 = 1.11, so 120 shows as about
// 109.9, and -20 mirrors it. A dimension of 0 allows no overshoot and clamps to the bound.
TEST(UIRubberband, ResistsBeyondTheBounds) {
  struct row {
    float value, lo, hi, dim, want;
  } rows[] = {
      {120, 0, 100, 100, 100 + (1 - 1 / 1.11f) * 100},
      {50, 0, 100, 100, 50},
      {-20, 0, 100, 100, -(1 - 1 / 1.11f) * 100},
      {500, 0, 100, 0, 100},
      {1e5f, 0, 100, 100, 100 + (1 - 1 / 551.0f) * 100},
  };
  for (const auto& r : rows) EXPECT_NEAR(Rubberband(r.value, r.lo, r.hi, r.dim), r.want, 1e-3) << r.value;
  EXPECT_LT(Rubberband(1e7f, 0, 100, 100), 200.0f) << "the overshoot only approaches the dimension";
}

}  // namespace
}  // namespace vexa::ui
