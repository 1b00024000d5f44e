#include "lumorance/fireworks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(FireworksTest, ShellsBurstsAndLaunchGaps) {
  struct Case {
    size_t chars;
    int width;
    size_t shellSize;
    int burst;
  } cases[] = {
      {100, 100, 5, 15},  // 0.2 x 100 = 20, kept at 15
      {10, 10, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    std::string text;
    for (size_t i = 0; i < c.chars; i++) text += char('a' + i % 26);
    auto e = NewHostEngine(text, {.Width = c.width, .Height = 24}, 3, 0.05);
    Fireworks fx(DefaultFireworksConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.explodeDistance(), c.burst);
    ASSERT_EQ(fx.shells().size(), c.chars / c.shellSize);
    for (const auto& s : fx.shells()) EXPECT_EQ(s.size(), c.shellSize);
    // The shell of the last characters goes up first, on the first call.
    Character* last = e->terminal.InputCharacters.back();
    EXPECT_FALSE(last->IsVisible);
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_TRUE(last->IsVisible);
    EXPECT_GE(fx.launchDelay() + 1, 22);
    EXPECT_LE(fx.launchDelay() + 1, 67);
  }
  // Shares past what an int holds, or no number: one shell of the whole text, the smallest
  // burst; the longest delay stays an int.
  struct Odd {
    double volume, distance;
    size_t shells;
    int burst;
  } odd[] = {{1e300, std::nan(""), 1, 1}, {HUGE_VAL, 1e300, 1, 15}, {std::nan(""), -HUGE_VAL, 12, 1}};
  for (const Odd& k : odd) {
    auto e = NewHostEngine("abcdefghijkl", {.Width = 40, .Height = 24}, 3, 0.05);
    auto cfg = DefaultFireworksConfig();
    cfg.FireworkVolume = k.volume;
    cfg.ExplodeDistance = k.distance;
    cfg.LaunchDelay = std::numeric_limits<int>::max();
    Fireworks fx(cfg);
    ASSERT_TRUE(fx.Build(*e)) << k.volume;
    EXPECT_EQ(fx.shells().size(), k.shells) << k.volume;
    EXPECT_EQ(fx.explodeDistance(), k.burst) << k.distance;
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_GE(fx.launchDelay(), std::numeric_limits<int>::max() / 2 - 1);
  }
  auto cfg = DefaultFireworksConfig();
  cfg.FireworkColors.clear();
  auto e = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(Fireworks(cfg).Build(*e).error().Message(), "fireworks: FireworkColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
