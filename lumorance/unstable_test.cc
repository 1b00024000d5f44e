#include "lumorance/unstable.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(UnstableTest, ShovesFallOnTheirStepsAndTheTextComesHome) {
  auto e = NewHostEngine("abc\ndef", {.Width = 20, .Height = 6}, 4, 0.05);
  Unstable fx(DefaultUnstableConfig());
  ASSERT_TRUE(fx.Build(*e));
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_TRUE(c->IsVisible);
    EXPECT_EQ(c->motion.CurrentCoord, fx.jumbled(c));
  }
  for (int i = 0; i < unstableMaxRumbleSteps; i++) ASSERT_TRUE(fx.Advance(*e));
  std::vector<int> want = {36, 51, 64, 75, 84, 91, 96, 99, 100, 108, 112, 119, 120, 125, 128, 129, 130};
  for (int s = 131; s <= 149; s++) want.push_back(s);
  EXPECT_EQ(fx.shoves(), want);
  // The rumble ends in the alarm colour.
  EXPECT_EQ(e->terminal.InputCharacters[0]->animation.currentVisual->Colors.Fg, DefaultUnstableConfig().UnstableColor);
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  EXPECT_EQ(fx.phase(), Unstable::unstableReassembly);
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(UnstableTest, EdgeCases) {
  {  // one character: its jumbled cell is its own
    auto e = NewHostEngine("x", {.Width = 10, .Height = 4}, 4, 0.05);
    Unstable fx(DefaultUnstableConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.jumbled(e->terminal.InputCharacters[0]), e->terminal.InputCharacters[0]->InputCoord);
  }
  {  // no characters: 150 rumble frames, 30 of hold, and the 181st call ends it
    auto e = NewHostEngine("", {.Width = 10, .Height = 4}, 4, 0.05);
    Unstable fx(DefaultUnstableConfig());
    ASSERT_TRUE(fx.Build(*e));
    int calls = 0;
    while (fx.Advance(*e)) ASSERT_LT(++calls, 1000);
    EXPECT_EQ(calls + 1, 181);
  }
  {  // dynamic, no input colours: from neutral grey to the alarm colour and back, then no colour
    auto e = NewHostEngine("q", {.Width = 10, .Height = 4, .existingColorHandling = DynamicExistingColors}, 4, 0.05);
    Unstable fx(DefaultUnstableConfig());
    ASSERT_TRUE(fx.Build(*e));
    Character* q = e->terminal.InputCharacters[0];
    EXPECT_EQ(q->animation.currentVisual->Colors.Fg, DynamicNeutralGrey);
    const Scene* fin = q->animation.GetScene("final");
    ASSERT_EQ(fin->allFrames.size(), 14u);
    EXPECT_EQ(fin->allFrames[12].Visual->Colors.Fg, DynamicNeutralGrey);
    int calls = 0;
    while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
    EXPECT_EQ(q->animation.currentVisual->Colors, ColorPair{});
  }
}

}  // namespace
}  // namespace lumorance
