/*
 * Checks how many pairs a share gives, how far apart they start and what is left on their home
 * cells under dynamic colours. Each test builds the effect on a host engine with a fixed seed and
 * reads the queue and the characters directly.
 */
#include "lumorance/errorcorrect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(ErrorCorrectTest, PairCounts) {
  struct Case {
    std::string text;
    double share;
    size_t pairs;
  } cases[] = {
      {"abcdefghi", 0.1, 0},          // under 10 characters: no pair
      {"abcdefghij", 0.1, 1},
      {std::string(30, 'x'), 0.1, 3},
      {"abcdefghij", 0.5, 5},         // every character swapped
      {"abcdefghijk", 0.9, 5},        // odd: one left over
      {"abcdefghij", 1e300, 5},       // a share past the whole text swaps them all
      {"abcdefghij", 1e10, 5},
      {"abcdefghij", INFINITY, 5},
      {"abcdefghij", std::nan(""), 0},  // no number: no pair
      {"abcdefghij", -1e300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.share));
    auto cfg = DefaultErrorCorrectConfig();
    cfg.ErrorPairs = c.share;
    auto e = NewHostEngine(c.text, {.Width = 40, .Height = 3}, 5, 0.05);
    // Made directly rather than through NewErrorCorrect, whose Effect pointer would not give
    // access to swapped().
    ErrorCorrect fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.swapped().size(), c.pairs);
    for (const auto& [a, b] : fx.swapped()) {
      EXPECT_EQ(a->motion.CurrentCoord, b->InputCoord);
      EXPECT_EQ(b->motion.CurrentCoord, a->InputCoord);
      // A plain foreground is enough here: the text has no colour codes, so no background is
      // carried along.
      EXPECT_EQ(a->animation.currentVisual->Colors, Fg(cfg.ErrorColor));
    }
    // Without a pair nothing is activated, and the first Advance already reports the end.
    if (c.pairs == 0) {
      EXPECT_FALSE(fx.Advance(*e));
    }
  }
}

TEST(ErrorCorrectTest, PairsStartSevenCallsApart) {
  auto cfg = DefaultErrorCorrectConfig();
  cfg.ErrorPairs = 0.2;
  auto e = NewHostEngine("abcdefghij", {.Width = 20, .Height = 3}, 2, 0.05);
  ErrorCorrect fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_EQ(fx.swapped().size(), 2u);
  // Fetched before the first Advance, which pops the front pair and shifts the indices.
  Character* second = fx.swapped()[1].first;
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(fx.swapped().size(), 1u);
  // The first call set the delay to 6; these six count it down to 0 without starting a pair, and
  // the eighth call starts the second.
  for (int i = 0; i < 6; i++) ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(fx.swapped().size(), 1u);
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(fx.swapped().empty());
  EXPECT_EQ(second->animation.activeScene, "error");
  int more = 0;
  while (fx.Advance(*e)) ASSERT_LT(++more, 2000);
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(ErrorCorrectTest, DynamicGhostKeepsTheBackground) {
  std::string text;
  // Every letter gets its own background code, so the outcome does not depend on which pair the
  // seed draws.
  for (int i = 0; i < 10; i++) text += "\x1b[48;2;32;32;32m" + std::string(1, char('a' + i));
  auto cfg = DefaultErrorCorrectConfig();
  cfg.ErrorPairs = 0.1;
  auto e = NewHostEngine(text, {.Width = 20, .Height = 3, .existingColorHandling = DynamicExistingColors},
                         4, 0.05);
  ErrorCorrect fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_EQ(fx.swapped().size(), 1u);
  // One pair leaves two home cells, each with its own ghost.
  ASSERT_EQ(e->terminal.AddedCharacters.size(), 2u);
  for (Character* g : e->terminal.AddedCharacters) {
    EXPECT_EQ(g->Layer, -1);
    EXPECT_TRUE(g->IsVisible);
    EXPECT_FALSE(g->animation.currentVisual->Colors.HasFg);
    EXPECT_EQ(g->animation.currentVisual->Colors.Bg, (Color{32, 32, 32}));
  }
}

}  // namespace
}  // namespace lumorance
