/*
 * Runs the effect frame by frame on a host engine and watches it through its public accessors.
 * Each case starts from the default settings and changes the fields it depends on before Build.
 * Phase, line lists and scenes are read between calls to Advance, while the refused setting is
 * checked from Build's status alone.
 */
#include "lumorance/vhstape.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(VhsTapeTest, ShortTextsHaveNoWaveAndOnlyTheWaveMovesWithoutChances) {
  {
    auto cfg = DefaultVhsTapeConfig();
    cfg.TotalGlitchTime = 200;
    cfg.GlitchLineChance = 0.5;
    auto e = NewHostEngine("ab\ncd", {.Width = 20, .Height = 6}, 2, 0.05);
    VhsTape fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    bool glitched = false;
    while (fx.phase() == VhsTape::vhsGlitching) {
      ASSERT_TRUE(fx.Advance(*e));
      EXPECT_TRUE(fx.waveLines().empty());
      glitched = glitched || !fx.glitchLines().empty();
    }
    EXPECT_TRUE(glitched);
  }
  {
    auto cfg = DefaultVhsTapeConfig();
    cfg.TotalGlitchTime = 200;
    cfg.GlitchLineChance = 0;
    // With both chances at zero no row glitches by itself, so the movement seen here comes from
    // the wave.
    cfg.NoiseChance = 0;
    auto e = NewHostEngine("a\nb\nc\nd\ne\nf", {.Width = 20, .Height = 8}, 2, 0.05);
    VhsTape fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    bool waved = false;
    while (fx.phase() == VhsTape::vhsGlitching) {
      ASSERT_TRUE(fx.Advance(*e));
      EXPECT_TRUE(fx.glitchLines().empty());
      EXPECT_LE(fx.waveLines().size(), 3u);
      waved = waved || !fx.waveLines().empty();
    }
    EXPECT_TRUE(waved);
  }
}

TEST(VhsTapeTest, TheRedrawGoesRowByRowFromTheTop) {
  auto cfg = DefaultVhsTapeConfig();
  cfg.TotalGlitchTime = 50;
  auto e = NewHostEngine("abc\ndef\nghi", {.Width = 20, .Height = 6}, 6, 0.05);
  VhsTape fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  int calls = 0;
  while (fx.phase() != VhsTape::vhsRedraw) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 5000);
  }
  // The final noise plays out first; then one row a frame, the highest first.
  std::vector<std::string> order;
  while (fx.Advance(*e)) {
    for (const auto& l : fx.lines()) {
      // A row is known by its first letter, so a, d and g stand for the three rows; the find keeps
      // a row that stays in the scene for several frames from counting twice.
      const Character* c = l.characters.front();
      if (c->animation.activeScene == "final_redraw" &&
          std::find(order.begin(), order.end(), c->InputSymbol) == order.end()) {
        order.push_back(c->InputSymbol);
      }
    }
    // The count carries on from the loop above, so 5000 bounds both loops together.
    ASSERT_LT(++calls, 5000);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "d", "g"}));
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
    EXPECT_EQ(c->animation.currentVisual->Symbol, c->InputSymbol);
  }
}

TEST(VhsTapeTest, NoNoiseColoursIsRefused) {
  auto cfg = DefaultVhsTapeConfig();
  cfg.NoiseColors.clear();
  auto e = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(VhsTape(cfg).Build(*e).error().Message(), "vhstape: NoiseColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
