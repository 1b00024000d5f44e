// Animations through the frame loop: poses in motion go on in repaint frames without the view,
// and exits are copied from the nodes the loop keeps for them.

#include <gtest/gtest.h>

#include <chrono>

#include "vexa/ui/anim_test.h"
#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::Box;
using testing::Flex;
using testing::loop;

// The first callback rests the pose at 0 and the second starts it towards 50. After 50 of 100 ms
// the linear pose stands at 25, and after 110 ms it has ended at 50 with no repainting left. The
// view count stays at 2 after the motion has begun.
TEST(UIAnimationLoop, APoseMovesInRepaintFrames) {
  loop l;
  float x = 0;
  int views = 0;
  uint64_t id = 0;
  l.view = [&](Context& ctx) {
    views++;
    id = Box(ctx).Size(10, 10).AnimatePose(Pose{.X = x}, Animation{.Duration = 100ms, .Ease = Linear}).ID();
  };
  l.callback();
  x = 50;
  l.rt->requestFrame();
  l.advance(16ms);
  l.callback();
  EXPECT_EQ(views, 2);
  EXPECT_TRUE(l.rt->repainting);
  l.advance(50ms);
  l.callback();
  EXPECT_EQ(views, 2) << "a repaint frame";
  EXPECT_FLOAT_EQ(l.rt->stateOf(id)->world.Map(0, 0).X, 25);
  l.advance(60ms);
  l.callback();
  EXPECT_EQ(l.rt->stateOf(id)->world.Map(0, 0).X, 50);
  EXPECT_FALSE(l.rt->repainting);
}

TEST(UIAnimationLoop, ExitsCopyTheKeptNodes) {
  loop l;
  bool shown = true;
  uint64_t id = 0, parent = 0;
  ElementTransition t{.Duration = 100ms, .Ease = Linear, .Exit = Motion{.Opacity = 0}};
  l.view = [&](Context& ctx) {
    parent = Flex(ctx).Size(100, 100).Children([&] {
      if (shown) id = Flex(ctx).Key("x").Size(40, 40).Transition(t).Children([&] { Flex(ctx).Size(5, 5); }).ID();
    }).ID();
  };
  l.callback();
  shown = false;
  l.rt->requestFrame();
  // This time passes before the exit begins, since the next callback is the first to build without
  // the element. The ghost therefore reaches opacity 0.5 only after the second 50 ms.
  l.advance(50ms);
  l.callback();
  node* g = testing::ghostIn(testing::find(l.rt->c.root, parent), id);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->w, 40);
  ASSERT_NE(g->first, nullptr) << "the subtree is copied";
  EXPECT_EQ(g->first->w, 5);
  l.advance(50ms);
  l.callback();
  // The ghost is looked up again because the callback built new nodes; the earlier pointer must
  // not be reused.
  g = testing::ghostIn(testing::find(l.rt->c.root, parent), id);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->opacity, 0.5f);
}

}  // namespace
}  // namespace vexa::ui
