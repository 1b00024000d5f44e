// Rain and random sequence: how many characters each frame releases and how they fade in.

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/host.h"
#include "lumorance/rain.h"
#include "lumorance/randomsequence.h"

namespace lumorance {
namespace {

// Counts over the input characters alone, so fill characters cannot distort the number released.
int visibleInput(const Engine& e) {
  int n = 0;
  for (const Character* c : e.terminal.InputCharacters) n += c->IsVisible ? 1 : 0;
  return n;
}

// Build leaves the text hidden, so the count after one Advance is exactly one frame's share. The
// rate that gives 7 of 1000 comes to less than one for 100, and the share is then raised to 1.
TEST(RandomSequenceTest, ReleasesItsShareAFrameAndFadesInFromBlack) {
  struct Case {
    int chars, perFrame;
  } cases[] = {{1000, 7}, {100, 1}, {1, 1}};
  for (const Case& k : cases) {
    auto e = NewHostEngine(std::string(size_t(k.chars), 'x'), {.Width = 1000, .Height = 4}, 2, 0.05);
    RandomSequence fx(DefaultRandomSequenceConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.charactersPerTick(), k.perFrame);
    EXPECT_EQ(visibleInput(*e), 0);
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_EQ(visibleInput(*e), k.perFrame);
  }
  // A share past the whole text releases it all in one frame; one that is no number, one.
  struct Odd {
    double speed;
    int perFrame;
  } odd[] = {{1e300, 3}, {-1e300, 1}, {std::nan(""), 1}, {INFINITY, 3}, {0.5, 1}};
  // Against three characters, 1e300 and infinity are held to 3, while -1e300 and NaN give 1; 0.5
  // asks for 1.5 and gives 1. Converting a double that is NaN or out of range to int is undefined
  // in C++, so the limits must apply before the conversion.
  for (const Odd& k : odd) {
    auto e = NewHostEngine("abc", {.Width = 10, .Height = 3}, 2, 0.05);
    auto cfg = DefaultRandomSequenceConfig();
    cfg.Speed = k.speed;
    RandomSequence fx(cfg);
    ASSERT_TRUE(fx.Build(*e)) << k.speed;
    EXPECT_EQ(fx.charactersPerTick(), k.perFrame) << k.speed;
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_EQ(visibleInput(*e), k.perFrame) << k.speed;
  }
  auto e = NewHostEngine("a", {.Width = 10, .Height = 3}, 2, 0.05);
  RandomSequence fx(DefaultRandomSequenceConfig());
  ASSERT_TRUE(fx.Build(*e));
  // The fade is already active after Build, before the first Advance. Its eight frames of 8 ticks
  // make 64 ticks in all.
  const Scene* s = e->terminal.InputCharacters[0]->animation.active();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->allFrames.size(), 8u);
  EXPECT_EQ(s->allFrames.front().Visual->Colors.Fg, randomSequenceBackground);
  for (const Frame& f : s->allFrames) EXPECT_EQ(f.Duration, 8);
}

TEST(RainTest, RowsGoBottomFirstAndDropsKeepTheirLookUntilTheyLand) {
  auto e = NewHostEngine("abcdef\nx", {.Width = 10, .Height = 6}, 8, 0.05);
  Rain fx(DefaultRainConfig());
  ASSERT_TRUE(fx.Build(*e));
  // The line break makes no character of its own, so x follows the six letters at index 6.
  Character* x = e->terminal.InputCharacters[6];
  ASSERT_EQ(x->InputSymbol, "x");
  EXPECT_EQ(x->motion.CurrentCoord, (Coord{1, e->terminal.canvas.Top}));
  // The one-character bottom row goes in one frame; the next row starts on the following one.
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(visibleInput(*e), 1);
  EXPECT_TRUE(x->IsVisible);
  ASSERT_TRUE(fx.Advance(*e));
  // x is still visible, so the upper row has added one or two characters in this frame.
  EXPECT_GE(visibleInput(*e), 2);
  EXPECT_LE(visibleInput(*e), 3);

  const CharacterVisual* drop = x->animation.currentVisual;
  ASSERT_NE(drop, nullptr);
  EXPECT_NE(drop->Symbol, "x");
  int calls = 0;
  // While the path is active the drop must keep the very same visual object, hence the pointer
  // comparison. The call limit turns a drop that never lands into a failure instead of an endless
  // loop, and the count carries on into the loop below.
  while (x->motion.hasActivePath) {
    EXPECT_EQ(x->animation.currentVisual, drop);
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 1000);
  }
  EXPECT_NE(x->animation.currentVisual, drop);  // fading now
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  EXPECT_EQ(x->animation.currentVisual->Symbol, "x");
}

TEST(RainTest, EmptyListsAreRefused) {
  auto e = NewHostEngine("a", {.Width = 10, .Height = 3}, 2, 0.05);
  auto cfg = DefaultRainConfig();
  cfg.RainSymbols.clear();
  auto st = Rain(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "rain: RainSymbols needs at least one symbol");
  // Starting again from the defaults refills RainSymbols, so the empty colour list is the one at
  // fault.
  cfg = DefaultRainConfig();
  cfg.RainColors.clear();
  st = Rain(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "rain: RainColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
