#include "lumorance/crumble.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(CrumbleTest, StandsDimmedThenFirstGroupOnTheThirteenthCall) {
  auto e = NewHostEngine("abcdef", {.Width = 20, .Height = 6}, 4, 0.05);
  Crumble fx(DefaultCrumbleConfig());
  ASSERT_TRUE(fx.Build(*e));
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_TRUE(c->IsVisible);
    ASSERT_TRUE(c->animation.currentVisual->Colors.HasFg);
  }
  for (int call = 1; call <= 12; call++) {
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_EQ(e->ActiveCount(), 0) << call;
  }
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(e->ActiveCount(), 1);
  int more = 0;
  while (fx.Advance(*e)) ASSERT_LT(++more, 5000);
  EXPECT_FALSE(fx.Advance(*e));
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

}  // namespace
}  // namespace lumorance
