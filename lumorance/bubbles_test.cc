/*
 * Checks how the text is split into bubbles, how the rainbow is shifted between characters and
 * when the first bubble is released. Group sizes are random, so the first test states bounds over
 * many seeds, while the second uses four characters, too few for a random split. Both look at
 * bubbles through waiting(), which Advance empties as it releases them.
 */
#include "lumorance/bubbles.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(BubblesTest, GroupsAndRadii) {
  for (uint64_t seed = 1; seed <= 20; seed++) {
    auto e = NewHostEngine(std::string(23, 'x'), {.Width = 30, .Height = 6}, seed, 0.05);
    Bubbles fx(DefaultBubblesConfig());
    ASSERT_TRUE(fx.Build(*e));
    size_t total = 0;
    for (size_t i = 0; i < fx.waiting().size(); i++) {
      size_t n = fx.waiting()[i].characters.size();
      total += n;
      // The last bubble takes whatever remains and may hold fewer than 5, so the bounds apply to
      // those before it.
      if (i + 1 < fx.waiting().size()) {
        EXPECT_GE(n, 5u);
        EXPECT_LE(n, 20u);
      }
      EXPECT_EQ(fx.waiting()[i].radius, std::max(1, int(n / 5)));
    }
    EXPECT_EQ(total, 23u);
  }
  auto e = NewHostEngine("abc", {.Width = 30, .Height = 6}, 1, 0.05);
  Bubbles fx(DefaultBubblesConfig());
  ASSERT_TRUE(fx.Build(*e));
  // Three characters are below the smallest random group, so they share one bubble for any seed. 3
  // / 5 is 0, and the radius is raised to 1.
  ASSERT_EQ(fx.waiting().size(), 1u);
  EXPECT_EQ(fx.waiting()[0].characters.size(), 3u);
  EXPECT_EQ(fx.waiting()[0].radius, 1);
  EXPECT_FALSE(fx.waiting()[0].anchor->IsVisible);

  // 20 in one bubble: radius 4; a 9 and 9 split gives radius 1 each.
  for (auto [count, radius] : {std::pair{20, 4}, std::pair{9, 1}}) {
    bool found = false;
    // A single bubble needs the first draw to take the whole text, so seeds are tried until one
    // does. With 9 characters the draw lies between 5 and 9, and only 9 will do.
    for (uint64_t seed = 1; seed <= 200 && !found; seed++) {
      auto e2 = NewHostEngine(std::string(size_t(count), 'y'), {.Width = 30, .Height = 6}, seed, 0.05);
      Bubbles b(DefaultBubblesConfig());
      ASSERT_TRUE(b.Build(*e2));
      if (b.waiting().size() != 1) continue;
      found = true;
      EXPECT_EQ(b.waiting()[0].radius, radius);
    }
    // Without this check the radius test would pass silently if no seed gave a single bubble.
    EXPECT_TRUE(found) << count;
  }
}

TEST(BubblesTest, RainbowOffsetsAndFirstRelease) {
  auto cfg = DefaultBubblesConfig();
  cfg.Rainbow = true;
  cfg.BubbleColors.clear();  // not needed with the rainbow
  auto e = NewHostEngine("abcd", {.Width = 30, .Height = 6}, 1, 0.05);
  Bubbles fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  // Copied, because Advance moves the bubble out of waiting() and a reference into it would not
  // survive.
  const std::vector<Character*> chars = fx.waiting()[0].characters;
  ASSERT_EQ(chars.size(), 4u);
  auto firstColour = [](Character* c) { return c->animation.active()->allFrames[0].Visual->Colors.Fg; };
  auto rainbow = NewGradient({MustParseColor("e81416"), MustParseColor("ffa500"), MustParseColor("faeb36"),
                              MustParseColor("79c314"), MustParseColor("487de7"), MustParseColor("4b369d"),
                              MustParseColor("70369d")},
                             {5}, false);
  ASSERT_TRUE(rainbow);
  // Seven stops leave six gaps of five steps each, plus the first colour: 6 * 5 + 1 = 31.
  ASSERT_EQ(rainbow->Spectrum.size(), 31u);
  // The shift grows by 2 with each character and adds up: 0, then 2, then 2 + 4 = 6, then 6 + 6 =
  // 12.
  EXPECT_EQ(firstColour(chars[0]), rainbow->Spectrum[0]);
  EXPECT_EQ(firstColour(chars[1]), rainbow->Spectrum[2]);
  EXPECT_EQ(firstColour(chars[2]), rainbow->Spectrum[6]);
  EXPECT_EQ(firstColour(chars[3]), rainbow->Spectrum[12]);

  for (int call = 1; call <= 20; call++) {
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_FALSE(chars[0]->IsVisible) << call;
  }
  // The delay is 20 and the counter starts at 0, so the 21st call is the first to see 20 and show
  // the bubble.
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(chars[0]->IsVisible);
  EXPECT_TRUE(fx.waiting().empty());
  int more = 0;
  while (fx.Advance(*e)) ASSERT_LT(++more, 3000);
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);

  auto e2 = NewHostEngine("x", {}, 1, 0.05);
  auto noColours = DefaultBubblesConfig();
  noColours.BubbleColors.clear();
  EXPECT_EQ(Bubbles(noColours).Build(*e2).error().Message(), "bubbles: BubbleColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
