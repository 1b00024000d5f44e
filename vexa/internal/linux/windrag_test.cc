/*
 * Drives the drag state by hand, without a display server: a press, the ask, then motions paired
 * with the frame origin the window is said to have. That origin tells who moved it: unchanged
 * after a handover means nobody yet, close to the last placed one means the backend, anything else
 * means another mover. Expected steps read as {eat, move}.
 */
#include "vexa/internal/linux/windrag.h"

#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

using step = windowDrag::step;
constexpr uintptr_t W = 1, Other = 2;

std::vector<platform::Display> screen() {
  platform::Display d;
  d.Bounds = {0, 0, 1280, 800};
  d.WorkArea = {0, 30, 1280, 770};  // a panel along the top
  return {d};
}

TEST(WindowDrag, StartRightAfterThePressHandsTheMoveOver) {
  windowDrag d;
  d.press(W, {100, 100});
  EXPECT_EQ(d.start(W, {50, 60}), windowDrag::handOver);
  EXPECT_EQ(d.at_phase(), windowDrag::system);
  // The window manager moves it: drags are swallowed, the backend leaves it alone.
  EXPECT_EQ(d.dragged({101, 100}, {50, 60}), (step{true, false}));
  // The origin went from 50 to 59, which ends the wait for good: the pointer is 10 points out, yet
  // the backend does not step in.
  EXPECT_EQ(d.dragged({110, 100}, {59, 60}), (step{true, false}));
  EXPECT_EQ(d.at_phase(), windowDrag::finished);
  EXPECT_EQ(d.dragged({120, 100}, {69, 60}), (step{true, false}));
}

TEST(WindowDrag, NothingTakesItWithinThreePointsSoTheBackendMovesIt) {
  windowDrag d;
  d.press(W, {100, 100});
  d.start(W, {50, 60});
  EXPECT_EQ(d.dragged({102, 101}, {50, 60}), (step{true, false}));  // 2.2 points
  // The limit itself counts: 3 is not under 3, so the move becomes the backend's here.
  EXPECT_EQ(d.dragged({103, 100}, {50, 60}), (step{true, true}));   // 3 points
  EXPECT_EQ(d.at_phase(), windowDrag::own);
  EXPECT_EQ(d.place(screen()), (pointF{53, 60}));  // the offset to the pointer is kept
  EXPECT_EQ(d.dragged({110, 120}, {53, 60}), (step{true, true}));
  // 50 + 10 and 60 + 20, both from the press at 100, 100; the earlier step to 53 is not added
  // again.
  EXPECT_EQ(d.place(screen()), (pointF{60, 80}));
}

TEST(WindowDrag, StartAfterThePointerMovedMovesAtOnce) {
  windowDrag d;
  d.press(W, {100, 100});
  EXPECT_EQ(d.dragged({100, 101}, {50, 60}), (step{false, false}));  // before the ask: passes
  // One point is just enough for moveNow; with no motion before the ask it would be handOver.
  EXPECT_EQ(d.start(W, {50, 60}), windowDrag::moveNow);
  EXPECT_EQ(d.place(screen()), (pointF{50, 61}));
}

TEST(WindowDrag, TheTopStaysInsideTheWorkArea) {
  windowDrag d;
  d.press(W, {100, 100});
  d.dragged({100, 102}, {});
  d.start(W, {50, 60});
  d.dragged({150, 10}, {50, 62});
  // Unlimited, the top would be 60 + (10 - 100) = -30, so it is raised to the panel's lower edge
  // at 30.
  EXPECT_EQ(d.place(screen()), (pointF{100, 30}));  // sideways goes on, the top stops
  d.dragged({150, -50}, {100, 30});                 // above every display: not limited
  EXPECT_EQ(d.place(screen()), (pointF{100, -90}));
}

TEST(WindowDrag, SomethingElseMovingTheWindowEndsTheOwnMove) {
  windowDrag d;
  d.press(W, {100, 100});
  d.dragged({105, 100}, {});
  d.start(W, {50, 60});
  d.place(screen());  // put at 55, 60
  EXPECT_EQ(d.dragged({106, 100}, {57, 60}), (step{true, true}));  // 2 points off: still ours
  // Still measured from 55, as place has not run since: 5 points off is over the limit of 2.
  EXPECT_EQ(d.dragged({107, 100}, {60, 60}), (step{true, false}));
  EXPECT_EQ(d.at_phase(), windowDrag::finished);
}

TEST(WindowDrag, StartWithoutAPressInThatWindowDoesNothing) {
  windowDrag d;
  EXPECT_EQ(d.start(W, {}), windowDrag::nothing);
  d.press(Other, {1, 1});
  // The latest press belongs to the other window, so this one may not start.
  EXPECT_EQ(d.start(W, {}), windowDrag::nothing);
  d.press(W, {1, 1});
  d.reset();  // the release
  EXPECT_EQ(d.start(W, {}), windowDrag::nothing);
  // With no press pending, motions go to the content untouched.
  EXPECT_EQ(d.dragged({5, 5}, {}), (step{false, false}));
  d.press(W, {1, 1});
  EXPECT_EQ(d.start(W, {}), windowDrag::handOver);
  EXPECT_EQ(d.start(W, {}), windowDrag::nothing);  // once per press
}

TEST(WindowDrag, TheWindowManagerTakingTheMoveOrTheWindowGoing) {
  windowDrag d;
  d.press(W, {1, 1});
  d.start(W, {});
  // Only news about the dragged window counts, and the same holds for forget below.
  d.systemMoves(Other);
  EXPECT_EQ(d.at_phase(), windowDrag::system);
  d.systemMoves(W);
  EXPECT_EQ(d.at_phase(), windowDrag::finished);
  d.forget(Other);
  EXPECT_EQ(d.at_phase(), windowDrag::finished);
  d.forget(W);
  EXPECT_EQ(d.at_phase(), windowDrag::idle);
}

}  // namespace
}  // namespace vexa::gtkb
