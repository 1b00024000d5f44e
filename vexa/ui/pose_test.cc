/*
 * Checks how a declared pose reaches the screen, hit testing and the frame schedule. The poseScene
 * view reads its pose and animation anew in each run, so a test changes the fields and calls
 * animFrame to declare them. It then calls repaintFrame to let time pass without running the view.
 * Animations are linear over 100 ms, so a 50 ms step lands exactly halfway.
 */
#include "vexa/ui/pose.h"

#include <gtest/gtest.h>

#include <chrono>

#include "vexa/ui/anim_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::animFrame;
using testing::Box;
using testing::find;
using testing::repaintFrame;

struct poseScene {
  Pose pose;
  Animation a{.Duration = 100ms, .Ease = Linear};
  int views = 0;
  uint64_t id = 0;
  // Declared after the fields its view reads and writes, so they exist before it.
  testing::window win{[this](Context& ctx) {
    views++;
    id = Box(ctx).Left(100).Top(100).Size(50, 50).AnimatePose(pose, a).ID();
  }};
  node* n() { return find(win.rt.c.root, id); }
  // Where the pose puts the element's top-left corner.
  Point corner() { return n()->world.Map(100, 100); }
  // The element in front at a point, or 0 when nothing is hit.
  uint64_t hitAt(float x, float y) {
    std::vector<uint64_t> chain;
    win.rt.appendHitChain(chain, x, y);
    return chain.empty() ? 0 : chain.front();
  }
};

TEST(UIPose, TheZeroPoseIsTheIdentity) {
  poseScene s;
  animFrame(s.win);
  EXPECT_FALSE(s.n()->rare().poseM.Set);
  EXPECT_FALSE(s.n()->world.Set);
  EXPECT_EQ(s.n()->poseFade, 0);
  // Scale 1 and the default 0 must give the same result: no matrix at all.
  s.pose = Pose{.Scale = 1};
  animFrame(s.win, 16ms);
  EXPECT_FALSE(s.n()->rare().poseM.Set);
}

TEST(UIPose, FirstShownAtOnceThenAnimatedFromTheScreen) {
  poseScene s;
  s.pose = Pose{.X = 10};
  animFrame(s.win);
  EXPECT_EQ(s.corner().X, 110) << "the first pose shows at once";
  EXPECT_FALSE(s.win.rt.motion->repaint);
  s.pose = Pose{.X = 30, .Fade = 2};
  animFrame(s.win, 16ms);
  // The 16 ms went by before the new target was declared, so the motion starts here, from 10.
  EXPECT_EQ(s.corner().X, 110);
  EXPECT_TRUE(s.win.rt.motion->repaint) << "a moving pose asks for repaint frames";
  EXPECT_FALSE(s.win.rt.animating) << "not for full frames";
  int views = s.views;
  repaintFrame(s.win, 50ms);
  EXPECT_EQ(s.views, views) << "repaint frames run no view function";
  // Halfway from 10 to 30 is 20, added to the layout position of 100.
  EXPECT_FLOAT_EQ(s.corner().X, 120);
  EXPECT_FLOAT_EQ(s.n()->poseFade, 0.5f) << "a fade of 2 counts as 1";
  EXPECT_TRUE(s.n()->reposed);
  EXPECT_TRUE(s.win.rt.inkStale);
  EXPECT_EQ(s.win.st(s.id)->world, s.n()->world) << "the state follows for hit testing";
  repaintFrame(s.win, 50ms);
  EXPECT_EQ(s.corner().X, 130);
  EXPECT_EQ(s.n()->poseFade, 1);
  EXPECT_FALSE(s.win.rt.motion->repaint) << "at rest: no more repaint frames";
}

TEST(UIPose, HitsFollowThePose) {
  poseScene s;
  animFrame(s.win);
  EXPECT_EQ(s.hitAt(110, 110), s.id);
  s.pose = Pose{.X = 200};
  animFrame(s.win, 16ms);
  repaintFrame(s.win, 100ms);
  EXPECT_NE(s.hitAt(110, 110), s.id) << "moved away";
  // The box, laid out from 100 to 150, is now hit from 300 to 350.
  EXPECT_EQ(s.hitAt(310, 110), s.id);
}

TEST(UIPose, ScaleAndRotateAboutTheCentre) {
  poseScene s;
  s.pose = Pose{.X = 5, .Scale = 2, .Rotate = 90};
  animFrame(s.win);
  Point c = s.n()->world.Map(125, 125);
  EXPECT_NEAR(c.X, 130, 1e-4) << "the centre only moves by the offset";
  EXPECT_NEAR(c.Y, 125, 1e-4);
  Point corner = s.corner();
  // The corner is (-25, -25) from the centre. Scaled it is (-50, -50), and a clockwise quarter
  // turn makes that (50, -50).
  EXPECT_NEAR(corner.X, 130 + 50, 1e-3) << "scaled twice and turned a quarter clockwise";
  EXPECT_NEAR(corner.Y, 125 - 50, 1e-3);
}

TEST(UIPose, ReducedMotionMovesAtOnceButFades) {
  poseScene s;
  testing::setReduceMotion(s.win, true);
  animFrame(s.win);
  s.pose = Pose{.X = 40, .Fade = 1};
  animFrame(s.win, 16ms);
  EXPECT_EQ(s.corner().X, 140);
  EXPECT_EQ(s.n()->poseFade, 0);
  repaintFrame(s.win, 50ms);
  EXPECT_FLOAT_EQ(s.n()->poseFade, 0.5f);
  testing::setReduceMotion(s.win, false);
  s.pose = Pose{};
  // Replaces the view while the fade is halfway, so the jump to 0 cuts off a running animation.
  s.win.view = [&](Context& ctx) {
    ctx.DisableAnimations();
    s.id = Box(ctx).Left(100).Top(100).Size(50, 50).AnimatePose(s.pose, s.a).ID();
  };
  animFrame(s.win, 16ms);
  EXPECT_EQ(s.corner().X, 100) << "the instant frame jumps everything";
  EXPECT_EQ(s.n()->poseFade, 0);
}

TEST(UIPose, ADraggableGlideEndsWithAFullFrame) {
  poseScene s;
  animFrame(s.win);
  dragRec& d = *(motionOf(s.win.st(s.id)).drag = std::make_unique<dragRec>());
  // showPose skips a drag record whose frame is not the current one.
  d.frame = s.win.rt.frame;
  d.ch[0].restAt(0, s.win.rt.c.now);
  d.ch[0].retarget(60, s.a);
  repaintFrame(s.win, 50ms);
  EXPECT_FLOAT_EQ(s.corner().X, 130) << "the displayed drag offset adds to the pose";
  EXPECT_TRUE(s.win.rt.motion->repaint);
  EXPECT_FALSE(s.win.rt.animating);
  repaintFrame(s.win, 50ms);
  EXPECT_EQ(s.corner().X, 160);
  EXPECT_TRUE(s.win.rt.animating) << "one full frame follows the settle";
}

TEST(UIPoseDeathTest, NonFiniteValuesStop) {
  poseScene s;
  s.pose = Pose{.X = NAN};
  EXPECT_DEATH(animFrame(s.win), "ui: transform values must be finite");
  s.pose = Pose{};
  // The check runs in a child process, so s is still usable here. The pose is finite again,
  // leaving only the delay to stop on.
  s.a = Animation{.Delay = -1ms};
  EXPECT_DEATH(animFrame(s.win), "ui: animation durations must not be negative");
}

}  // namespace
}  // namespace vexa::ui
