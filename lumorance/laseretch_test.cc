/*
 * Checks the laser effect from outside: Build must refuse bad settings, and repeated Advance calls
 * must etch the text at the set pace with the beam on the cell being etched. The tests make an
 * engine with a fixed size and seed, run Build first and then step Advance by hand, reading beam
 * position and visibility between calls. Spark flight is tested apart from the effect, by calling
 * launchSpark on a character made for it.
 */
#include "lumorance/laseretch.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

// Walks the input characters only, so anything else on screen does not raise the number.
int visibleInput(const Engine& e) {
  int n = 0;
  for (const Character* c : e.terminal.InputCharacters) n += c->IsVisible ? 1 : 0;
  return n;
}

TEST(LaserEtchTest, BadSettingsAreRefusedBeforeAnythingIsBuilt) {
  struct Case {
    int speed, delay, frames;
    const char* want;
  } cases[] = {
      {0, 1, 7, "laseretch: etch speed must be at least 1, got 0"},
      {1, -1, 7, "laseretch: etch delay must not be negative, got -1"},
      {1, 1, 0, "laseretch: spark cooling frames must be at least 1, got 0"},
  };
  for (const Case& k : cases) {
    auto e = NewHostEngine("abc", {.Width = 20, .Height = 6, .MakeFillCharacters = true}, 1, 0.05);
    auto cfg = DefaultLaserEtchConfig();
    cfg.EtchSpeed = k.speed;
    cfg.EtchDelay = k.delay;
    cfg.SparkCoolingFrames = k.frames;
    auto st = LaserEtch(cfg).Build(*e);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), k.want);
    EXPECT_TRUE(e->terminal.AddedCharacters.empty());
  }
}

TEST(LaserEtchTest, EtchesEverySecondCallWithTheBeamOnTheCell) {
  auto e = NewHostEngine("ab cd\nefghi", {.Width = 20, .Height = 6, .MakeFillCharacters = true}, 4, 0.05);
  LaserEtch fx(DefaultLaserEtchConfig());
  ASSERT_TRUE(fx.Build(*e));
  const auto& beam = fx.beam().beamChars;
  ASSERT_EQ(int(beam.size()), e->terminal.canvas.Top + 1);
  EXPECT_EQ(beam[0]->InputSymbol, "*");
  EXPECT_EQ(beam[1]->InputSymbol, "/");
  EXPECT_EQ(visibleInput(*e), 0);
  std::vector<int> shown;
  for (int call = 0; call < 8; call++) {
    ASSERT_TRUE(fx.Advance(*e));
    shown.push_back(visibleInput(*e));
    const Coord at = fx.beam().position;
    // Element k sits k columns right of the tip and k rows above it: with the tip at (3,2),
    // beam[4] is at (7,6).
    for (size_t k = 0; k < beam.size(); k++) {
      EXPECT_EQ(beam[k]->motion.CurrentCoord, (Coord{at.Column + int(k), at.Row + int(k)}));
    }
    // The beam never rests on the plain space.
    EXPECT_NE(at, e->terminal.InputCharacters[2]->InputCoord);
  }
  // The default delay of 1 puts one idle call after each etch, so the count rises on calls 1, 3, 5
  // and 7.
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_FALSE(e->terminal.InputCharacters[2]->IsVisible);

  int more = 0;
  while (fx.Advance(*e)) ASSERT_LT(++more, 5000);
  for (Character* b : beam) EXPECT_FALSE(b->IsVisible);
  // Two, two and five letters make 9; the space at index 2 stays hidden.
  EXPECT_EQ(visibleInput(*e), 9);
}

TEST(LaserEtchTest, OtherPatternsEtchNothingAndEndOnTheSecondCall) {
  auto e = NewHostEngine("abc", {.Width = 20, .Height = 6, .MakeFillCharacters = true}, 1, 0.05);
  auto cfg = DefaultLaserEtchConfig();
  cfg.EtchPattern = EtchPattern(1);
  LaserEtch fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  EXPECT_TRUE(fx.Advance(*e));  // hides the beam
  EXPECT_FALSE(fx.Advance(*e));
  EXPECT_EQ(visibleInput(*e), 0);
}

TEST(LaserEtchTest, SparksArcDownToTheBottomRow) {
  for (uint64_t seed = 1; seed <= 20; seed++) {
    auto e = NewHostEngine("abc", {.Width = 60, .Height = 20}, seed, 0.05);
    Character* s = e->terminal.AddCharacter(".", {30, 15});
    s->animation.NewScene("spark", {});
    ASSERT_TRUE(s->animation.GetScene("spark")->AddFrame(".", 7, {}));
    launchSpark(*e, *s, {30, 15});
    e->Activate(*s);
    for (int i = 0; i < 2000 && s->motion.hasActivePath; i++) e->Update();
    EXPECT_EQ(s->motion.CurrentCoord.Row, e->terminal.canvas.Bottom);
    // The spark may land at most 20 columns either side of its start at column 30.
    EXPECT_GE(s->motion.CurrentCoord.Column, 10);
    EXPECT_LE(s->motion.CurrentCoord.Column, 50);
  }
}

}  // namespace
}  // namespace lumorance
