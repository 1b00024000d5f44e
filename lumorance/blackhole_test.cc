/*
 * Checks the effect on a host engine with fixed seeds. One test compares radius, delay and ring
 * size on three canvases, and another looks at the scenes Build made, then runs Advance to the end
 * while recording the phases. The last one checks that Build refuses an empty star colour list.
 */
#include "lumorance/blackhole.h"

#include <gtest/gtest.h>

#include <set>

#include "lumorance/host.h"

namespace lumorance {
namespace {

// Repeats the alphabet after z, so the text can have any length and shares no symbol with the
// stars.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char('a' + i % 26);
  return s;
}

TEST(BlackholeTest, RadiusAndFormationDelayFollowTheCanvas) {
  struct Case {
    int w, h, chars, radius, delay;
    size_t ring;
  } cases[] = {
      {80, 24, 40, 5, 6, 15},   // 100 div 15 is 6
      {10, 5, 4, 3, 25, 4},     // fewer characters than 3 x radius: all of them form the ring
      {200, 60, 60, 12, 6, 36},
  };
  // In the last case a fifth of 60 rows gives radius 12 and a ring of 36; 100 / 36 is 2, which the
  // minimum raises to 6.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
    auto e = NewHostEngine(letters(k.chars), {.Width = k.w, .Height = k.h}, 3, 0.05);
    Blackhole fx(DefaultBlackholeConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.blackholeRadius(), k.radius);
    EXPECT_EQ(fx.formationDelay(), k.delay);
    EXPECT_EQ(fx.blackholeChars().size(), k.ring);
  }
}

TEST(BlackholeTest, StarsShowAtOnceAndConsumedStarsFadeThroughElevenColours) {
  auto e = NewHostEngine(letters(40), {.Width = 80, .Height = 24}, 9, 0.05);
  Blackhole fx(DefaultBlackholeConfig());
  ASSERT_TRUE(fx.Build(*e));
  std::set<const Character*> ring(fx.blackholeChars().begin(), fx.blackholeChars().end());
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_TRUE(c->IsVisible);
    ASSERT_NE(c->animation.currentVisual, nullptr);
    EXPECT_NE(c->animation.currentVisual->Symbol, c->InputSymbol);  // a star, not the letter
    if (ring.contains(c)) {
      EXPECT_NE(c->animation.GetScene("blackhole"), nullptr);
      continue;
    }
    // The fade: the star symbol in eleven colours, darkest last, then a blank.
    const Scene* fade = nullptr;
    for (size_t i = 0; i < c->animation.scenes.Len(); i++) {
      // The fade is built without a name of its own, so its distance sync is what tells it apart
      // here.
      if (c->animation.scenes.At(i)->Sync == SyncDistance) fade = c->animation.scenes.At(i);
    }
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->allFrames.size(), 12u);
    EXPECT_EQ(fade->allFrames[10].Visual->Colors.Fg, (Color{0, 0, 0}));
    EXPECT_EQ(fade->allFrames[11].Visual->Symbol, " ");
    EXPECT_FALSE(fade->allFrames[11].Visual->Colors.HasFg);
  }

  // The first ring character leaves on the frame after the formation delay (6) has counted
  // down, the next one as many frames later.
  const Character* first = fx.blackholeChars().front();
  const Character* second = fx.blackholeChars()[1];
  int calls = 0;
  while (!first->motion.hasActivePath) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 100);
  }
  // Six calls run the delay down to 0 and the seventh launches the character. The delay is then
  // reloaded, so the next gap is 7 as well.
  EXPECT_EQ(calls, 7);
  int gap = 0;
  while (!second->motion.hasActivePath) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++gap, 100);
  }
  EXPECT_EQ(gap, 7);

  int more = 0;
  Blackhole::blackholePhase last = fx.phase();
  std::vector<int> phases{int(last)};
  // The cap makes a stuck effect fail instead of hang. Advance changes phase at most once per
  // call, so looking after each call misses none.
  while (fx.Advance(*e)) {
    ASSERT_LT(++more, 20000);
    if (fx.phase() != last) phases.push_back(int(last = fx.phase()));
  }
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4}));
  // An ok status shows that Advance stopped because it had finished, not because a path or scene
  // failed.
  EXPECT_TRUE(fx.Err());
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(BlackholeTest, EmptyStarColoursAreRefused) {
  auto e = NewHostEngine("abc", {.Width = 20, .Height = 6}, 1, 0.05);
  auto cfg = DefaultBlackholeConfig();
  cfg.StarColors.clear();
  auto st = Blackhole(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "blackhole: StarColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
