/*
 * Runs the effect from the stacked start to the end and checks positions and layers at both, then
 * tries empty text and a speed of zero.
 */
#include "lumorance/expand.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(ExpandTest, StartsStackedOnTheCentreAndMovesOut) {
  auto e = NewHostEngine("abc\nde", {.Width = 20, .Height = 6}, 1, 0.05);
  auto fx = NewExpand(DefaultExpandConfig());
  ASSERT_TRUE(fx->Build(*e));
  const Canvas& cv = e->terminal.canvas;
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, cv.Center);
    EXPECT_TRUE(c->IsVisible);
    // Layer 1 is set during Build, by the event that activating the path raises.
    EXPECT_EQ(c->Layer, 1);
  }
  // The bound turns a run that does not end into a failure instead of a hang.
  int frames = 0;
  while (fx->Advance(*e)) ASSERT_LT(++frames, 2000);
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
    EXPECT_EQ(c->Layer, 0);
  }
}

TEST(ExpandTest, EmptyTextAndBadSpeed) {
  auto e = NewHostEngine("", {.Width = 20, .Height = 6}, 1, 0.05);
  auto fx = NewExpand(DefaultExpandConfig());
  ASSERT_TRUE(fx->Build(*e));
  EXPECT_FALSE(fx->Advance(*e));

  auto cfg = DefaultExpandConfig();
  cfg.MovementSpeed = 0;
  auto e2 = NewHostEngine("x", {}, 1, 0.05);
  auto st = NewExpand(cfg)->Build(*e2);
  ASSERT_FALSE(st);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(st.error().Message().rfind("path speed must be above 0", 0), 0u) << st.error().Message();
}

}  // namespace
}  // namespace lumorance
