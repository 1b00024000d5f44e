/*
 * Runs whole frames of a test window and checks the boxes, opacities, colours and ghosts that
 * layout transitions leave in the node tree. A scene holds a build function that reads the test's
 * local variables; a test changes those, asks for a frame with a given time step, and looks the
 * node up again by id. The shared declaration lasts 100 ms and is linear, so a step of 50 ms after
 * the frame that starts a motion lands exactly halfway. A row of three items serves the tests for
 * exits, resizes and returning elements.
 */
#include "vexa/ui/transition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "vexa/ui/anim_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::animFrame;
using testing::Box;
using testing::Flex;
using testing::find;
using testing::ghostIn;
using testing::window;

// 100 ms, linear: easy to read halfway.
const ElementTransition linear{.Duration = 100ms, .Ease = Linear};

// Changes a copy, so the shared linear declaration stays as it is for the other tests.
ElementTransition with(std::function<void(ElementTransition&)> f) {
  ElementTransition t = linear;
  f(t);
  return t;
}

// The window calls build through this, so a test can set or replace build at any time, but a scene
// must not be copied or moved.
struct scene {
  std::function<void(Context&)> build;
  window win{[this](Context& ctx) {
    if (build) build(ctx);
  }};
  void frame(base::Duration after = 0ms) { animFrame(win, after); }
  // Look the node up again after a frame instead of keeping the pointer, because a new frame
  // builds the tree anew.
  node* at(uint64_t id) { return find(win.rt.c.root, id); }
  // Null both when no transition engine exists yet and when the id has no record.
  transition* record(uint64_t id) {
    auto* r = win.rt.motion ? win.rt.motion->trans.find(id) : nullptr;
    return r ? r->get() : nullptr;
  }
};

// Parent and child both move by 100, but only the child declares a transition. The parent jumps,
// so the child is at 100 + 0 at first, at 100 + 50 halfway and at 200 in the end.
TEST(UITransition, MovesRelativeToTheParent) {
  scene s;
  float parentX = 0, childX = 0;
  uint64_t child = 0;
  s.build = [&](Context& ctx) {
    Box(ctx).Left(parentX).Size(200, 100).Children([&] {
      child = Box(ctx).Key("c").Left(childX).Size(20, 20).Transition(linear).ID();
    });
  };
  s.frame();
  EXPECT_EQ(s.at(child)->x, 0);
  parentX = childX = 100;
  s.frame(16ms);
  EXPECT_EQ(s.at(child)->x, 100) << "carried by the parent, its own move starts at 0";
  EXPECT_TRUE(s.win.rt.animating);
  s.frame(50ms);
  EXPECT_FLOAT_EQ(s.at(child)->x, 150);
  s.frame(50ms);
  EXPECT_EQ(s.at(child)->x, 200);
  EXPECT_FALSE(s.win.rt.animating);
}

// The first item is born in the same frame as its parent and does not enter; the second joins a
// parent that already exists and does.
TEST(UITransition, EntersOnlyAtTheTopOfANewSubtree) {
  scene s;
  bool group = false, second = false;
  uint64_t first = 0, late = 0;
  ElementTransition enter = with([](ElementTransition& t) { t.Enter = Motion{.Y = 8, .Opacity = 0}; });
  s.build = [&](Context& ctx) {
    if (!group) return;
    Flex(ctx).Key("group").Size(200, 200).Children([&] {
      first = Flex(ctx).Key("a").Size(50, 20).Transition(enter).ID();
      if (second) late = Flex(ctx).Key("b").Size(50, 20).Transition(enter).ID();
    });
  };
  s.frame();
  group = true;
  s.frame(16ms);
  EXPECT_FALSE(s.at(first)->opacitySet) << "added with its parent: no entrance";
  EXPECT_EQ(s.at(first)->y, 0);
  EXPECT_FALSE(s.win.rt.animating);
  second = true;
  s.frame(16ms);
  node* b = s.at(late);
  EXPECT_EQ(b->y, 20 + 8) << "from 8 points below";
  EXPECT_TRUE(b->opacitySet);
  EXPECT_EQ(b->opacity, 0);
  s.frame(50ms);
  b = s.at(late);
  // Halfway from 28 to the laid-out 20, with the opacity halfway from 0 to 1.
  EXPECT_FLOAT_EQ(b->y, 24);
  EXPECT_FLOAT_EQ(b->opacity, 0.5f);
  s.frame(50ms);
  EXPECT_EQ(s.at(late)->y, 20);
  EXPECT_FALSE(s.at(late)->opacitySet);
}

// A row of three 50-point items; the middle one, which declares a transition, can be left out.
struct rowScene : scene {
  // Leaving the item out and merely dropping its declaration are separate switches, because both
  // start an exit but only the first removes the element. The width applies to the middle item
  // alone.
  bool middle = true, middleDeclares = true, hideRow = false;
  float width = 50;
  ElementTransition exit = with([](ElementTransition& t) { t.Exit = Motion{.Opacity = 0, .Collapse = true}; });
  uint64_t row = 0, ids[3] = {};
  rowScene() {
    build = [this](Context& ctx) {
      row = Flex(ctx).Key("row").Row().Size(300, 40).Hidden(hideRow).Children([&] {
        const char* keys[] = {"a", "b", "c"};
        for (int i = 0; i < 3; i++) {
          if (i == 1 && !middle) continue;
          Element e = Flex(ctx).Key(keys[i]).Size(i == 1 ? width : 50, 20);
          if (i == 1 && middleDeclares) e.Transition(exit);
          // The skipped middle item keeps its id from the last frame that built it, which is how
          // the tests find its ghost.
          ids[i] = e.ID();
        }
      }).ID();
    };
  }
  node* rowNode() { return at(row); }
};

// The ghost is out of flow, so the third item moves from 100 to 50 in the very frame the middle
// one leaves, while the ghost shrinks from 50 at its old place.
TEST(UITransition, ACollapsingExitLeavesItsPlaceAtOnce) {
  rowScene s;
  s.frame();
  s.middle = false;
  s.frame(16ms);
  EXPECT_EQ(s.at(s.ids[2])->x, 50) << "the next item takes its new place at once";
  node* g = ghostIn(s.rowNode(), s.ids[1]);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->leaving, 1);
  EXPECT_TRUE(g->flags & flagAbsolute) << "out of flow";
  EXPECT_EQ(g, s.rowNode()->last) << "above the live children";
  EXPECT_TRUE(s.rowNode()->ghosts);
  EXPECT_EQ(g->x, 50);
  s.frame(50ms);
  g = ghostIn(s.rowNode(), s.ids[1]);
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->w, 25) << "shrinking to zero width in a row";
  EXPECT_EQ(g->h, 20);
  EXPECT_EQ(g->flags & flagClip, flagClip) << "clipped, not laid out again";
  EXPECT_FLOAT_EQ(g->opacity, 0.5f);
  EXPECT_TRUE(s.win.rt.animating);
  s.frame(50ms);
  EXPECT_EQ(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "gone when the exit ends";
  EXPECT_EQ(s.record(s.ids[1]), nullptr);
  s.frame(16ms);
  EXPECT_FALSE(s.win.rt.exitsBuilt || s.win.rt.animating) << "nothing left to animate";
}

// The exit starts in the 16 ms frame and is 60% through after another 60 ms, which leaves width 20
// and opacity 0.4.
TEST(UITransition, AReturningElementGlidesBackFromItsExit) {
  rowScene s;
  s.frame();
  s.middle = false;
  s.frame(16ms);
  s.frame(60ms);
  s.middle = true;
  s.frame(0ms);
  EXPECT_EQ(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "the ghost is dropped";
  node* b = s.at(s.ids[1]);
  EXPECT_FLOAT_EQ(b->w, 20) << "it starts where the exit had brought it";
  EXPECT_FLOAT_EQ(b->opacity, 0.4f);
  s.frame(50ms);
  // The way back takes the full 100 ms again, so halfway between 20 and 50 is 35.
  EXPECT_FLOAT_EQ(s.at(s.ids[1])->w, 35);
  s.frame(50ms);
  EXPECT_EQ(s.at(s.ids[1])->w, 50);
  EXPECT_FALSE(s.at(s.ids[1])->opacitySet);
}

// A new window size stops size animations of live elements but does not suppress an exit that
// starts in the same frame.
TEST(UITransition, AResizeSnapsWhileExitsPlay) {
  rowScene s;
  s.frame();
  s.width = 100;
  s.frame(16ms);
  s.frame(50ms);
  ASSERT_FLOAT_EQ(s.at(s.ids[1])->w, 75);
  s.middle = false;
  s.win.w = 500;
  s.frame(16ms);
  EXPECT_NE(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "the exit still plays";
  s.middle = true;
  s.width = 50;
  s.frame(16ms);
  s.frame(16ms);
  // The item's width and the window's change together; without the second change the item would
  // still show 50 here.
  s.width = 100;
  s.win.w = 400;
  s.frame(16ms);
  EXPECT_EQ(s.at(s.ids[1])->w, 100) << "the resized frame snaps to the layout";
}

TEST(UITransition, TheInstantFrameSnapsAndPlaysNoExit) {
  rowScene s;
  s.frame();
  s.width = 100;
  s.frame(16ms);
  s.frame(20ms);
  ASSERT_TRUE(s.win.rt.animating);
  // The old build is copied into the capture before the assignment; calling s.build from inside
  // would call the new function again without end.
  s.build = [&, inner = s.build](Context& ctx) {
    ctx.DisableAnimations();
    inner(ctx);
  };
  s.frame(16ms);
  EXPECT_EQ(s.at(s.ids[1])->w, 100);
  EXPECT_FALSE(s.win.rt.animating);
  s.middle = false;
  s.frame(16ms);
  EXPECT_EQ(ghostIn(s.rowNode(), s.ids[1]), nullptr);
}

// The live element and the ghost share an id in this frame, so each is looked up in its own way.
TEST(UITransition, StoppingTheDeclarationPlaysTheExit) {
  rowScene s;
  s.frame();
  s.middleDeclares = false;
  s.frame(16ms);
  EXPECT_NE(s.at(s.ids[1]), nullptr) << "the element stays";
  EXPECT_NE(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "and a ghost plays its exit";
}

// Focus is held by id, and the ghost carries the same id as the live element, so handling the
// leaving copy must not clear it.
TEST(UITransition, AFocusedElementThatStopsDeclaringKeepsFocus) {
  scene s;
  bool declares = true;
  uint64_t row = 0, id = 0;
  s.build = [&](Context& ctx) {
    row = Flex(ctx).Key("row").Row().Size(300, 40).Children([&] {
      Element e = Flex(ctx).Key("b").Size(50, 20).Focusable();
      if (declares) e.Transition(with([](ElementTransition& t) { t.Exit = Motion{.Opacity = 0}; }));
      id = e.ID();
    }).ID();
  };
  s.frame();
  s.win.rt.focused = id;
  s.frame(16ms);
  ASSERT_EQ(s.win.rt.focused, id);
  declares = false;
  s.frame(16ms);
  ASSERT_NE(ghostIn(s.at(row), id), nullptr) << "the exit plays";
  EXPECT_EQ(s.win.rt.focused, id) << "the ghost, which shares the id, does not take the focus away";
  s.frame(16ms);
  EXPECT_EQ(s.win.rt.focused, id);
}

// Hiding the row drops the record, so when the row returns without the item there is nothing left
// to play an exit from.
TEST(UITransition, AHiddenAncestorEndsTheRecordWithoutAnExit) {
  rowScene s;
  s.frame();
  ASSERT_NE(s.record(s.ids[1]), nullptr);
  s.hideRow = true;
  s.frame(16ms);
  EXPECT_EQ(s.record(s.ids[1]), nullptr);
  s.hideRow = false;
  s.middle = false;
  s.frame(16ms);
  EXPECT_EQ(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "it was not laid out in the last frame";
}

// The declaration is accepted, but animateLayout skips nodes without a parent and no record is
// made.
TEST(UITransition, TheRootNeverTransitions) {
  scene s;
  s.build = [](Context& ctx) { ctx.Root().Transition(linear); };
  s.frame();
  s.frame(16ms);
  EXPECT_TRUE(!s.win.rt.motion || s.win.rt.motion->trans.empty());
}

// The second element takes over the key in the frame after the first one held it, which is what
// the morph requires. Halfway, x is between 10 and 110, the width between 40 and 80, and red and
// blue meet at 128 each.
TEST(UITransition, SharedMatchMorphsBoxAndColours) {
  scene s;
  bool second = false;
  uint64_t a = 0, b = 0;
  const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  ElementTransition hero = with([](ElementTransition& t) {
    t.Match = ElementKey("hero");
    t.Colors = t.Position = t.Size = true;
  });
  s.build = [&](Context& ctx) {
    if (!second) a = Box(ctx).Key("a").Left(10).Top(10).Size(40, 40).Background(red).Transition(hero).ID();
    else b = Box(ctx).Key("b").Left(110).Top(50).Size(80, 20).Background(blue).Transition(hero).ID();
  };
  s.frame();
  s.frame(16ms);
  second = true;
  s.frame(16ms);
  node* n = s.at(b);
  EXPECT_EQ((Rect{n->x, n->y, n->w, n->h}), (Rect{10, 10, 40, 40})) << "starts at the old element's box";
  EXPECT_EQ(n->bg, red) << "and colours";
  s.frame(50ms);
  n = s.at(b);
  EXPECT_EQ((Rect{n->x, n->y, n->w, n->h}), (Rect{60, 30, 60, 30}));
  EXPECT_EQ(n->bg, (Color{128, 0, 128, 255}));
  s.frame(50ms);
  n = s.at(b);
  EXPECT_EQ((Rect{n->x, n->y, n->w, n->h}), (Rect{110, 50, 80, 20}));
  EXPECT_EQ(n->bg, blue);
  EXPECT_FALSE(s.win.rt.animating);
  (void)a;
}

// With no property set all three animate, so grey 128 to blue is at 64, 64, 192 halfway; with
// Position alone the new colour shows at once.
TEST(UITransition, ColoursFadeUnlessOnlyPositionIsDeclared) {
  for (bool onlyPosition : {false, true}) {
    scene s;
    Color bg{128, 128, 128, 255};
    uint64_t id = 0;
    ElementTransition t = linear;
    t.Position = onlyPosition;
    s.build = [&](Context& ctx) { id = Box(ctx).Size(10, 10).Background(bg).Transition(t).ID(); };
    s.frame();
    s.frame(16ms);
    bg = Color{0, 0, 255, 255};
    s.frame(16ms);
    s.frame(50ms);
    EXPECT_EQ(s.at(id)->bg, onlyPosition ? bg : Color(Color{64, 64, 192, 255}));
  }
}

TEST(UITransition, ReducedMotionJumpsButStillFades) {
  rowScene s;
  testing::setReduceMotion(s.win, true);
  s.frame();
  s.width = 100;
  s.frame(16ms);
  EXPECT_EQ(s.at(s.ids[1])->w, 100) << "a resize jumps";
  s.middle = false;
  s.frame(16ms);
  EXPECT_EQ(ghostIn(s.rowNode(), s.ids[1]), nullptr) << "a collapsing exit does not play";
  // The exit that plays is the one last declared, so the item has to come back with the new one
  // before it leaves again.
  s.exit = with([](ElementTransition& t) { t.Exit = Motion{.X = 30, .Opacity = 0}; });
  s.middle = true;
  s.frame(16ms);
  s.frame(16ms);
  s.middle = false;
  s.frame(16ms);
  s.frame(50ms);
  node* g = ghostIn(s.rowNode(), s.ids[1]);
  ASSERT_NE(g, nullptr) << "a fade still plays";
  EXPECT_FLOAT_EQ(g->opacity, 0.5f);
  EXPECT_EQ(g->x, 50) << "without its offset";
}

// The question is asked during the build, before that frame's layout, so the move made in one
// frame is first reported in the next.
TEST(UITransition, TransitioningReportsMotion) {
  scene s;
  float x = 0;
  bool moving = false;
  s.build = [&](Context& ctx) { moving = Box(ctx).Left(x).Size(10, 10).Transition(linear).Transitioning(); };
  s.frame();
  s.frame(16ms);
  EXPECT_FALSE(moving);
  x = 50;
  s.frame(16ms);
  s.frame(16ms);
  EXPECT_TRUE(moving);
}

}  // namespace
}  // namespace vexa::ui
