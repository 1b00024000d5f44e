/*
 * Builds the burn effect on small engines with fixed seeds and steps it frame by frame, judging it
 * from outside by the characters' active scenes, their positions and the smoke pool's free count.
 * Build must come before the first Advance, and loops that wait on the effect carry a call limit
 * so that a stuck one fails instead of hanging.
 */
#include "lumorance/burn.h"

#include <gtest/gtest.h>

#include <set>

#include "lumorance/host.h"

namespace lumorance {
namespace {

// Plays the effect to its end, noting which characters ever showed a flame.
std::set<const Character*> burnt(Burn& fx, Engine& e) {
  std::set<const Character*> seen;
  int calls = 0;
  while (fx.Advance(e)) {
    for (Character* c : e.terminal.InputCharacters) {
      if (c->animation.activeScene == "burn") seen.insert(c);
    }
    // ASSERT_LT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves the loop.
    EXPECT_LT(++calls, 20000);
    if (calls >= 20000) break;
  }
  return seen;
}

TEST(BurnTest, PlainSpacesNeverBurnColouredOnesDo) {
  // "a b" and a space with a background of its own.
  const std::string text = "a b\x1b[48;2;60;60;60m \x1b[0mc";
  for (auto mode : {IgnoreExistingColors, DynamicExistingColors, AlwaysExistingColors}) {
    SCOPED_TRACE(int(mode));
    auto e = NewHostEngine(text, {.Width = 20, .Height = 4, .existingColorHandling = mode,
                                  .MakeFillCharacters = true}, 5, 0.05);
    Burn fx(DefaultBurnConfig());
    ASSERT_TRUE(fx.Build(*e));
    // The escape sequences make no characters of their own, so the indexes run a, space, b,
    // coloured space, c from 0 to 4.
    Character* plain = e->terminal.InputCharacters[1];
    Character* coloured = e->terminal.InputCharacters[3];
    ASSERT_EQ(plain->InputSymbol, " ");
    ASSERT_EQ(coloured->InputSymbol, " ");
    auto seen = burnt(fx, *e);
    EXPECT_FALSE(seen.contains(plain));
    // When input colours are ignored, the background no longer sets this space apart, and it must
    // be skipped like the plain one.
    EXPECT_EQ(seen.contains(coloured), mode != IgnoreExistingColors);
    EXPECT_TRUE(seen.contains(e->terminal.InputCharacters[0]));
    // The skipped space keeps its starting look (the input's own colours under Always).
    if (mode != AlwaysExistingColors) {
      EXPECT_EQ(plain->animation.currentVisual->Colors.Fg, DefaultBurnConfig().StartingColor);
    }
  }
}

TEST(BurnTest, SmokeComesFromAFullPoolAndIsDroppedWhenItRunsOut) {
  auto cfg = DefaultBurnConfig();
  // A certain puff per finished flame takes chance out of the count compared below.
  cfg.SmokeChance = 1;
  auto e = NewHostEngine(std::string(30, 'x') + "\n" + std::string(30, 'y'), {.Width = 40, .Height = 8,
                         .MakeFillCharacters = true}, 11, 0.05);
  Burn fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_NE(fx.smoke(), nullptr);
  EXPECT_EQ(fx.smoke()->Len(), kBurnSmokeParticles);
  EXPECT_EQ(fx.smoke()->AvailableCount(), kBurnSmokeParticles);
  // Every character that finishes its flame sends one puff up.
  int finished = 0, calls = 0;
  while (finished == 0) {
    ASSERT_TRUE(fx.Advance(*e));
    for (Character* c : e->terminal.InputCharacters) {
      // Several flames may finish in the same frame, so the whole row is counted before the loop
      // ends.
      const std::string& now = c->animation.activeScene;
      if (!now.empty() && now != "burn") finished++;  // on its cooling scene
    }
    ASSERT_LT(++calls, 1000);
  }
  EXPECT_EQ(kBurnSmokeParticles - fx.smoke()->AvailableCount(), finished);

  // With every particle taken, further smoke is dropped: the pool does not grow.
  auto e2 = NewHostEngine("abcdef", {.Width = 20, .Height = 4, .MakeFillCharacters = true}, 11, 0.05);
  Burn fx2(cfg);
  ASSERT_TRUE(fx2.Build(*e2));
  // The accessor gives a const pool, but draining it by hand needs Acquire.
  auto* pool = const_cast<ParticlePool*>(fx2.smoke());
  while (pool->AvailableCount() > 0) pool->Acquire(*e2, "", {});
  int more = 0;
  while (fx2.Advance(*e2)) ASSERT_LT(++more, 5000);
  EXPECT_EQ(pool->Len(), kBurnSmokeParticles);
}

TEST(BurnTest, SmokeRisesToOneRowAboveTheCanvasNearItsColumn) {
  for (uint64_t seed = 1; seed <= 20; seed++) {
    auto e = NewHostEngine("abc", {.Width = 30, .Height = 10}, seed, 0.05);
    Gradient g = *NewGradient({MustParseColor("504F4F"), MustParseColor("C7C7C7")}, {9}, false);
    auto pool = NewParticlePool({"."}, 10, makeSmokeInitializer(g));
    ASSERT_TRUE(pool);
    Character* p = (*pool)->Emit(*e, {10, 3}, "", true, {}, [](Engine& en, Character& c) { launchSmoke(en, c, {10, 3}); });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Layer, 2);
    EXPECT_EQ(p->animation.activeScene, "smoke");
    for (int i = 0; i < 500 && p->motion.hasActivePath; i++) e->Update();
    EXPECT_FALSE(p->motion.hasActivePath);
    EXPECT_EQ(p->motion.CurrentCoord.Row, e->terminal.canvas.Top + 1);
    // The puff may drift sideways by at most 4 columns from its origin in column 10, hence 6 to
    // 14.
    EXPECT_GE(p->motion.CurrentCoord.Column, 6);
    EXPECT_LE(p->motion.CurrentCoord.Column, 14);
  }
}

}  // namespace
}  // namespace lumorance
