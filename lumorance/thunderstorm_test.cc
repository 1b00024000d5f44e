#include "lumorance/thunderstorm.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(ThunderstormTest, EasingAndSchedule) {
  EXPECT_EQ(thunderstormBezierEase(0, 1.6, 1, 0, 0), 0);
  EXPECT_EQ(thunderstormBezierEase(0, 1.6, 1, 0, 1), 1);
  // x(t) = 3t^2 - 2t^3 meets 0.5 at t = 0.5, where y = 0.6 + 0.375 y2 + 0.125.
  EXPECT_NEAR(thunderstormBezierEase(0, 1.6, 1, 0.2, 0.5), 0.8, 1e-4);
  // The 15 colours over 90 ticks; an overshoot holds the last colour.
  auto runs = thunderstormEaseSchedule(15, 6, [](double p) { return thunderstormBezierEase(0, 1.6, 1, -0.6, p); });
  int ticks = 0;
  for (const auto& r : runs) {
    ticks += r.ticks;
    EXPECT_GE(r.color, 0);
    EXPECT_LE(r.color, 14);
  }
  EXPECT_EQ(ticks, 90);
  // Linear over 6 ticks: indexes round(v * 5) / 2 give 0 0 1 1 1 2 (2.5 rounds to even).
  auto linear = thunderstormEaseSchedule(3, 2, [](double p) { return p; });
  ASSERT_EQ(linear.size(), 3u);
  EXPECT_EQ(linear[0].ticks, 2);
  EXPECT_EQ(linear[1].ticks, 3);
  EXPECT_EQ(linear[2].ticks, 1);
  EXPECT_TRUE(thunderstormEaseSchedule(0, 6, [](double p) { return p; }).empty());
}

TEST(ThunderstormTest, FadesStormsForItsTimeAndUnfades) {
  auto e = NewHostEngine("storm\nclouds", {.Width = 30, .Height = 10}, 9, 0.1);
  Thunderstorm fx(DefaultThunderstormConfig());
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(fx.phase(), Thunderstorm::thunderstormWaiting);
  int calls = 1;
  while (fx.phase() == Thunderstorm::thunderstormWaiting) {
    ASSERT_TRUE(fx.Advance(*e));
    calls++;
  }
  EXPECT_EQ(calls, 96);  // 8 fade frames of 12 ticks
  // A strike: the bolt grows from the top row down, lands and flashes, then ends.
  fx.strikeNow(*e);
  ASSERT_FALSE(fx.pendingStrikeChars().empty());
  EXPECT_EQ(fx.pendingStrikeChars().front()->motion.CurrentCoord.Row, e->terminal.canvas.Top);
  while (fx.strikeInProgress()) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 5000);
  }
  int storm = 0;
  while (fx.phase() == Thunderstorm::thunderstormStorm) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++storm, 5000);
  }
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->animation.currentVisual->Symbol, c->InputSymbol);
  EXPECT_GE(fx.availableStrikeChars(), size_t(thunderstormStrikePool));
}

TEST(ThunderstormTest, EdgeCases) {
  {  // no text: complete at once
    auto e = NewHostEngine("", {.Width = 20, .Height = 6}, 1, 0.1);
    Thunderstorm fx(DefaultThunderstormConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_FALSE(fx.Advance(*e));
  }
  {  // dynamic, no foreground: from grey to half of it; the unfade ends on the input's colours
    auto e = NewHostEngine("x", {.Width = 20, .Height = 6, .existingColorHandling = DynamicExistingColors}, 1, 0.1);
    Thunderstorm fx(DefaultThunderstormConfig());
    ASSERT_TRUE(fx.Build(*e));
    Character* x = e->terminal.InputCharacters[0];
    const Scene* fade = x->animation.GetScene("fade");
    EXPECT_EQ(fade->allFrames.front().Visual->Colors.Fg, thunderstormNeutralGray);
    EXPECT_EQ(fade->allFrames.back().Visual->Colors.Fg, AdjustColorBrightness(thunderstormNeutralGray, 0.5));
    const Scene* unfade = x->animation.GetScene("unfade");
    ASSERT_EQ(unfade->allFrames.size(), 9u);
    EXPECT_FALSE(unfade->allFrames.back().Visual->Colors.HasFg);
  }
  {  // empty symbol lists are refused by the pools
    auto e = NewHostEngine("x", {.Width = 20, .Height = 6}, 1, 0.1);
    auto cfg = DefaultThunderstormConfig();
    cfg.SparkSymbols.clear();
    auto st = Thunderstorm(cfg).Build(*e);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "lumorance: a particle pool needs at least one symbol");
  }
  {  // a one-row canvas: the bolt has one row and lands at once
    auto e = NewHostEngine("abc", {.Width = 20, .Height = 1}, 1, 0.1);
    Thunderstorm fx(DefaultThunderstormConfig());
    ASSERT_TRUE(fx.Build(*e));
    fx.strikeNow(*e);
    EXPECT_GE(fx.pendingStrikeChars().size(), 1u);
  }
}

}  // namespace
}  // namespace lumorance
