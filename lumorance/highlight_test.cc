#include "lumorance/highlight.h"

#include <gtest/gtest.h>

#include <set>

#include "lumorance/host.h"

namespace lumorance {
namespace {

// Calls Advance until the given number of calls; how many groups had been lit after each.
std::vector<size_t> litAfterEachCall(Highlight& fx, Engine& e, int calls) {
  std::vector<size_t> lit;
  std::set<Character*> seen;
  for (int i = 0; i < calls; i++) {
    EXPECT_TRUE(fx.Advance(e));
    for (Character* c : e.ActiveCharacters()) seen.insert(c);
    lit.push_back(seen.size());
  }
  return lit;
}

TEST(HighlightTest, SweepLightsGroupsOnAnEasedSchedule) {
  {
    // One group lights on the 100th call, when the eased value first reaches 1.
    auto e = NewHostEngine("a", {.Width = 10, .Height = 3}, 1, 0.05);
    Highlight fx(DefaultHighlightConfig());
    ASSERT_TRUE(fx.Build(*e));
    auto lit = litAfterEachCall(fx, *e, 100);
    EXPECT_EQ(lit[98], 0u);
    EXPECT_EQ(lit[99], 1u);
  }
  {
    // 100 columns grouped by column: 50 lit by the 50th call, all by the 100th.
    auto cfg = DefaultHighlightConfig();
    cfg.HighlightDirection = GroupColumnLeftToRight;
    auto e = NewHostEngine(std::string(100, 'x'), {.Width = 100, .Height = 3}, 1, 0.05);
    Highlight fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    auto lit = litAfterEachCall(fx, *e, 100);
    EXPECT_EQ(lit[49], 50u);
    EXPECT_EQ(lit[99], 100u);
    int more = 0;
    while (fx.Advance(*e)) ASSERT_LT(++more, 100);
    EXPECT_FALSE(fx.Advance(*e));
  }
}

TEST(HighlightTest, BandColours) {
  {
    // A white peak is held over the band's whole width.
    auto cfg = DefaultHighlightConfig();
    cfg.FinalGradientStops = {MustParseColor("c0c0c0")};
    auto e = NewHostEngine("a", {.Width = 10, .Height = 3}, 1, 0.05);
    Highlight fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    Character* c = e->terminal.InputCharacters[0];
    EXPECT_EQ(c->animation.currentVisual->Colors, Fg(MustParseColor("c0c0c0")));
    Scene* s = c->animation.GetScene("highlight");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->allFrames.size(), 15u);
    for (size_t i = 3; i < 12; i++) EXPECT_EQ(s->allFrames[i].Visual->Colors, Fg({255, 255, 255})) << i;
    EXPECT_EQ(s->allFrames.back().Visual->Colors, Fg(MustParseColor("c0c0c0")));
    EXPECT_EQ(s->allFrames.front().Duration, 2);
  }
  {
    // Under dynamic handling, an input without foreground gets a grey band and ends plain.
    auto e = NewHostEngine("\x1b[48;2;32;32;32mA", {.Width = 10, .Height = 3,
                                                    .existingColorHandling = DynamicExistingColors},
                           1, 0.05);
    Highlight fx(DefaultHighlightConfig());
    ASSERT_TRUE(fx.Build(*e));
    Character* c = e->terminal.InputCharacters[0];
    Scene* s = c->animation.GetScene("highlight");
    ASSERT_NE(s, nullptr);
    ColorPair first = s->allFrames.front().Visual->Colors;
    EXPECT_EQ(first.Fg, DynamicNeutralGrey);
    EXPECT_EQ(first.Bg, (Color{32, 32, 32}));
    EXPECT_EQ(s->allFrames[5].Visual->Colors.Fg, AdjustColorBrightness(DynamicNeutralGrey, 1.75));
    ColorPair plain = c->animation.InputColors;
    EXPECT_FALSE(plain.HasFg);
    EXPECT_EQ(s->allFrames.back().Visual->Colors, plain);
  }
  {
    auto cfg = DefaultHighlightConfig();
    cfg.HighlightWidth = 0;
    auto e = NewHostEngine("a", {}, 1, 0.05);
    EXPECT_EQ(Highlight(cfg).Build(*e).error().Message(), "gradient steps must be at least 1, got 0");
  }
}

}  // namespace
}  // namespace lumorance
