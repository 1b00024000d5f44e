// Spotlights: who is lit, how brightly, and when the search gives way to the widening beam.

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/host.h"
#include "lumorance/spotlights.h"

namespace lumorance {
namespace {

TEST(SpotlightsTest, FalloffAtTheBeamEdge) {
  struct {
    double distance, brightness;
  } cases[] = {{0, 1}, {7, 1}, {8.5, 0.5}, {9.4, 0.2}, {9.9, 0.2}, {30, 0.2}};
  for (const auto& tc : cases) EXPECT_NEAR(spotlightsBrightness(tc.distance, 10, 0.3), tc.brightness, 1e-9) << tc.distance;

  ColorPair both = Fg({200, 100, 50});
  EXPECT_EQ(spotlightsAdjustPair(both, 0.5), Fg(AdjustColorBrightness({200, 100, 50}, 0.5)));
  // With a background added, each half of the pair has to be dimmed from its own colour.
  both.Bg = {10, 20, 30};
  both.HasBg = true;
  EXPECT_EQ(spotlightsAdjustPair(both, 0.2).Bg, AdjustColorBrightness({10, 20, 30}, 0.2));
}

TEST(SpotlightsTest, NoSpotlightsWidenAtOnce) {
  for (auto mode : {IgnoreExistingColors, DynamicExistingColors}) {
    auto cfg = DefaultSpotlightsConfig();
    cfg.SpotlightCount = 0;
    auto e = NewHostEngine("ab\x1b[38;2;200;100;50mc\x1b[0m", {.Width = 12, .Height = 4, .existingColorHandling = mode}, 1, 0.05);
    Spotlights fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_TRUE(e->terminal.AddedCharacters.empty());
    EXPECT_EQ(fx.illuminateRange(), 2);  // 4 / 2
    Character* a = e->terminal.InputCharacters[0];
    Character* c = e->terminal.InputCharacters[2];
    // Read after Build, so this is the dimmed look that characters hold until something lights
    // them.
    const ColorPair dark = a->animation.currentVisual->Colors;
    int calls = 0;
    while (fx.Advance(*e)) {
      ASSERT_LT(++calls, 100);
      if (mode == IgnoreExistingColors) {
        EXPECT_EQ(a->animation.currentVisual->Colors, dark);  // nothing is lit
      }
    }
    EXPECT_EQ(calls, 7);  // range 3 to 9, and 9 passes 12 / 1.5
    // c comes back to the foreground its input gave it, while a, which had no input colours, ends
    // with none at all.
    if (mode == DynamicExistingColors) {
      EXPECT_EQ(a->animation.currentVisual->Colors, ColorPair{});
      EXPECT_EQ(c->animation.currentVisual->Colors, Fg({200, 100, 50}));
    }
  }
}

TEST(SpotlightsTest, BareSpacesAreNeverLit) {
  auto cfg = DefaultSpotlightsConfig();
  cfg.SpotlightCount = 1;
  // The shortest search Build accepts, so most of the work checked here is the widening. The space
  // must keep its colours through both phases.
  cfg.SearchDuration = 1;
  auto e = NewHostEngine("a b\n   ", {.Width = 5, .Height = 2}, 1, 0.05);
  Spotlights fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  Character* space = e->terminal.InputCharacters[1];
  const ColorPair dark = space->animation.currentVisual->Colors;
  bool aLit = false;
  int calls = 0;
  while (fx.Advance(*e)) {
    ASSERT_LT(++calls, 5000);
    EXPECT_EQ(space->animation.currentVisual->Colors, dark);
    aLit = aLit || e->terminal.InputCharacters[0]->animation.currentVisual->Colors != dark;
  }
  EXPECT_TRUE(aLit);
  EXPECT_FALSE(fx.spotlights().front()->IsVisible);
}

TEST(SpotlightsTest, SpeedsAndSearchDuration) {
  auto cfg = DefaultSpotlightsConfig();
  // The minimum is above the maximum on purpose: every path must then take the minimum, 0.9, and
  // not something between the two.
  cfg.SearchSpeedMin = 0.9;
  cfg.SearchSpeedMax = 0.5;
  auto e = NewHostEngine("abc", {.Width = 20, .Height = 6}, 1, 0.05);
  Spotlights fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_EQ(fx.spotlights().size(), 3u);
  for (Character* s : fx.spotlights()) {
    // The bound is inclusive, so with 10 legs this checks eleven paths, "0" to "10".
    for (int i = 0; i <= spotlightsSearchLegs; i++) EXPECT_EQ(s->motion.GetPath(std::to_string(i))->Speed, 0.9);
    EXPECT_EQ(s->motion.GetPath("center")->Waypoints.front().coord, e->terminal.canvas.Center);
  }

  // A beam ratio that gives no whole size leaves the smallest beam.
  for (double ratio : {std::nan(""), -1e-300, -2.0, 1e300}) {
    cfg = DefaultSpotlightsConfig();
    cfg.BeamWidthRatio = ratio;
    cfg.SpotlightCount = 0;
    auto e3 = NewHostEngine("abc", {.Width = 20, .Height = 6}, 1, 0.05);
    Spotlights odd(cfg);
    ASSERT_TRUE(odd.Build(*e3)) << ratio;
    EXPECT_EQ(odd.illuminateRange(), 1) << ratio;
  }

  cfg = DefaultSpotlightsConfig();
  // Zero is refused by Build as a returned error, before any frame runs.
  cfg.SearchDuration = 0;
  auto e2 = NewHostEngine("abc", {}, 1, 0.05);
  EXPECT_EQ(Spotlights(cfg).Build(*e2).error().Message(), "spotlights: the search duration must be at least 1, got 0");
}

}  // namespace
}  // namespace lumorance
