/*
 * Runs the crumble effect on a host engine and checks its timing, its end and the colours shown on
 * the way. Ordinary text, empty text and text with its own colours are covered. The loops that run
 * to the end are capped at 5000 calls, so an effect that did not finish would fail instead of
 * hanging.
 */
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
  // A finished effect keeps answering false.
  EXPECT_FALSE(fx.Advance(*e));
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(CrumbleTest, EmptyTextPassesItsStagesThenEnds) {
  auto e = NewHostEngine("", {.Width = 20, .Height = 6}, 4, 0.05);
  Crumble fx(DefaultCrumbleConfig());
  ASSERT_TRUE(fx.Build(*e));
  // Falling, vacuuming and resetting each move on once nothing is active; the finished stage ends.
  for (int call = 1; call <= 3; call++) EXPECT_TRUE(fx.Advance(*e)) << call;
  EXPECT_FALSE(fx.Advance(*e));
  EXPECT_FALSE(fx.Advance(*e));
}

TEST(CrumbleTest, DynamicColoursKeepWhatTheInputGave) {
  // A colourless letter, then one with only a background.
  auto e = NewHostEngine("a\x1b[48;2;32;32;32mb",
                         {.Width = 20, .Height = 6, .existingColorHandling = DynamicExistingColors}, 4, 0.05);
  Crumble fx(DefaultCrumbleConfig());
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_EQ(e->terminal.InputCharacters.size(), 2u);
  const Character* plain = e->terminal.InputCharacters[0];
  const Character* backed = e->terminal.InputCharacters[1];
  ASSERT_EQ(plain->InputSymbol, "a");
  ASSERT_TRUE(backed->animation.InputColors.HasBg);
  bool plainGrey = true;
  int calls = 0;
  // The body runs before the first Advance, so the look left by Build is checked as well.
  do {
    const CharacterVisual* v = plain->animation.currentVisual;
    // Dimming a grey and blending it with white both keep the three channels equal, so unequal
    // channels would mean a colour from elsewhere, such as the final gradient.
    if (v->Colors.HasFg && !(v->Colors.Fg.R == v->Colors.Fg.G && v->Colors.Fg.G == v->Colors.Fg.B)) plainGrey = false;
    // A letter with only a background must not be given a foreground at any point.
    EXPECT_FALSE(backed->animation.currentVisual->Colors.HasFg) << calls;
    ASSERT_LT(++calls, 5000);
  } while (fx.Advance(*e));
  EXPECT_TRUE(plainGrey);
  EXPECT_FALSE(plain->animation.currentVisual->Colors.HasFg);
  EXPECT_FALSE(plain->animation.currentVisual->Colors.HasBg);
  EXPECT_FALSE(backed->animation.currentVisual->Colors.HasFg);
  // A ramp ends on its exact stop, so the background returns without rounding loss.
  EXPECT_EQ(backed->animation.currentVisual->Colors.Bg, (Color{32, 32, 32}));
  for (const Character* c : {plain, backed}) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

}  // namespace
}  // namespace lumorance
