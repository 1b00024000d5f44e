// Waves and wipe: the wave and settle scenes, and the eased edge that uncovers and covers again.

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/waves.h"
#include "lumorance/wipe.h"

namespace lumorance {
namespace {

TEST(WavesTest, WaveThenSettleFromTheBandsLastColour) {
  auto e = NewHostEngine("ab\ncd", {.Width = 10, .Height = 4}, 1, 0.05);
  Waves fx(DefaultWavesConfig());
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  ASSERT_EQ(a->animation.scenes.Len(), 2u);
  const Scene* wave = a->animation.scenes.At(0);
  const Scene* settle = a->animation.scenes.At(1);
  ASSERT_EQ(wave->allFrames.size(), 175u);
  for (const Frame& f : wave->allFrames) EXPECT_EQ(f.Duration, 2);
  EXPECT_TRUE(wave->HasEase);
  ASSERT_EQ(settle->allFrames.size(), 13u);
  EXPECT_EQ(settle->allFrames.front().Visual->Colors.Fg, MustParseColor("f0ff65"));
  EXPECT_EQ(settle->allFrames.front().Duration, 10);
  EXPECT_FALSE(a->IsVisible);  // until its column starts

  // One column a frame: the first call starts a and c, the second b and d.
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(a->IsVisible);
  EXPECT_FALSE(e->terminal.InputCharacters[1]->IsVisible);
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(e->terminal.InputCharacters[1]->IsVisible);

  // Dynamic mode shows the text in its own colours from the start; an uncoloured character
  // settles in one plain frame.
  auto d = NewHostEngine("x", {.Width = 10, .Height = 4, .existingColorHandling = DynamicExistingColors}, 1, 0.05);
  Waves fd(DefaultWavesConfig());
  ASSERT_TRUE(fd.Build(*d));
  Character* x = d->terminal.InputCharacters[0];
  EXPECT_TRUE(x->IsVisible);
  ASSERT_EQ(x->animation.scenes.At(1)->allFrames.size(), 1u);
  EXPECT_EQ(x->animation.scenes.At(1)->allFrames[0].Visual->Colors, ColorPair{});
}

TEST(WipeTest, TheEdgeStepsAfterItsDelayAndOvershootCoversAgain) {
  {
    auto cfg = DefaultWipeConfig();
    cfg.WipeDelay = 2;
    auto e = NewHostEngine("abc\ndef", {.Width = 10, .Height = 4}, 1, 0.05);
    Wipe fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    int calls = 0;
    while (!fx.easer().isComplete()) {
      ASSERT_TRUE(fx.Advance(*e));
      calls++;
    }
    EXPECT_EQ(calls, 300);  // two idle frames before each of the 100 steps
  }
  {
    // With OutElastic the edge passes 1, swings back below it and returns.
    auto cfg = DefaultWipeConfig();
    cfg.WipeEase = OutElastic;
    auto e = NewHostEngine("abcdefghij", {.Width = 12, .Height = 3}, 1, 0.05);
    Wipe fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    Character* last = e->terminal.InputCharacters.back();
    bool shown = false, hiddenAgain = false;
    while (fx.Advance(*e)) {
      if (last->IsVisible) shown = true;
      if (shown && !last->IsVisible) hiddenAgain = true;
    }
    EXPECT_TRUE(hiddenAgain);
    EXPECT_TRUE(last->IsVisible);
  }
  {
    // A single group is uncovered only when the edge reaches the end.
    wipeEaser w;
    w.sequence = {{}};
    w.ease = Linear;
    for (int i = 1; i < 100; i++) EXPECT_EQ(w.step().uncoverTo, 0u) << i;
    auto c = w.step();
    EXPECT_EQ(c.uncoverFrom, 0u);
    EXPECT_EQ(c.uncoverTo, 1u);
    EXPECT_TRUE(w.isComplete());
  }
}

}  // namespace
}  // namespace lumorance
