// Spray and sweep: how many characters leave a frame, and what the two bands leave behind.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "lumorance/host.h"
#include "lumorance/spray.h"
#include "lumorance/sweep.h"

namespace lumorance {
namespace {

// The alphabet starts again after z, so any length can be asked for.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char('a' + i % 26);
  return s;
}

TEST(SprayTest, VolumeAndStart) {
  struct {
    int characters, volume;
  } cases[] = {{150, 1}, {1000, 5}};
  // The canvas is 1000 wide so that even the longer text fits on one row.
  for (const auto& tc : cases) {
    auto e = NewHostEngine(letters(tc.characters), {.Width = 1000, .Height = 4}, 1, 0.05);
    Spray fx(DefaultSprayConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.volume(), tc.volume);
    const Coord start = sprayOrigin(e->terminal.canvas, SprayEast);
    EXPECT_EQ(start, (Coord{999, 2}));
    for (Character* c : e->terminal.InputCharacters) {
      EXPECT_EQ(c->motion.CurrentCoord, start);
      // Holds before the first Advance because Build activates the paths, and that fires the event
      // that sets the layer.
      EXPECT_EQ(c->Layer, 1);
    }
    size_t before = 0;
    // Twenty frames release at most 20 of the 150 characters, or 100 of the 1000. The queue cannot
    // run dry, so at least one release a frame can be demanded.
    for (int i = 0; i < 20; i++) {
      ASSERT_TRUE(fx.Advance(*e));
      // Nothing is visible at first and released characters stay visible, so the growth of this
      // set is the number released in the frame.
      const size_t released = e->terminal.visible.size() - before;
      EXPECT_GE(released, 1u);
      EXPECT_LE(released, size_t(tc.volume));
      before = e->terminal.visible.size();
    }
  }
  // A volume past what an int holds stays at its end; one that is no number, one a frame.
  for (auto [share, volume] : {std::pair{1e300, INT_MAX}, std::pair{1e10, INT_MAX}, std::pair{HUGE_VAL, INT_MAX},
                               std::pair{std::nan(""), 1}, std::pair{-1e300, 1}}) {
    auto e = NewHostEngine(letters(150), {.Width = 1000, .Height = 4}, 1, 0.05);
    auto cfg = DefaultSprayConfig();
    cfg.SprayVolume = share;
    Spray fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.volume(), volume) << share;
  }
  auto cfg = DefaultSprayConfig();
  // Above the default maximum of 1.4, so each path is expected to take the minimum itself.
  cfg.MovementSpeedLow = 1.5;
  auto e = NewHostEngine("abc", {.Width = 10, .Height = 4}, 1, 0.05);
  Spray fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.GetPath("0")->Speed, 1.5);
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  // Landing has to bring every character back down from the layer it flew on.
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->Layer, 0);

  auto none = NewHostEngine("", {.Width = 10, .Height = 4}, 1, 0.05);
  Spray nfx(DefaultSprayConfig());
  ASSERT_TRUE(nfx.Build(*none));
  // With nothing to release, the very first call reports the end.
  EXPECT_FALSE(nfx.Advance(*none));
}

// Counts the calls to Advance that returned true. It gives up at 5000, so that result means the
// effect had not ended by then.
int framesToEnd(Effect& fx, Engine& e) {
  int calls = 0;
  while (fx.Advance(e) && calls < 5000) calls++;
  return calls;
}

TEST(SweepTest, BandsRunTheirHundredFramesEvenOverNothing) {
  auto e = NewHostEngine("", {.Width = 10, .Height = 4}, 1, 0.05);
  Sweep fx(DefaultSweepConfig());
  ASSERT_TRUE(fx.Build(*e));
  // Two bands of 100 frames each, although there is no character for them to pass over.
  EXPECT_EQ(framesToEnd(fx, *e), 200);

  // A grouping outside the ten shows nothing in its band; the second band still colours.
  auto cfg = DefaultSweepConfig();
  cfg.FirstSweepDirection = CharacterGroup(10);
  auto e2 = NewHostEngine("ab", {.Width = 2, .Height = 1}, 1, 0.05);
  Sweep fx2(cfg);
  ASSERT_TRUE(fx2.Build(*e2));
  // These are the frames of the first band, during which nothing may appear.
  for (int i = 0; i < 100; i++) {
    ASSERT_TRUE(fx2.Advance(*e2));
    ASSERT_TRUE(e2->terminal.visible.empty());
  }
  framesToEnd(fx2, *e2);
  EXPECT_TRUE(e2->terminal.visible.empty());  // only the first band uncovers
}

TEST(SweepTest, DynamicBackgroundsStayUnderBothBands) {
  // Two letters on three columns leave one cell, {3, 1}, for a fill character, which is checked at
  // the end.
  auto e = NewHostEngine("a\x1b[48;2;40;50;60mb\x1b[0m", {.Width = 3, .Height = 1,
                         .existingColorHandling = DynamicExistingColors, .MakeFillCharacters = true}, 1, 0.05);
  Sweep fx(DefaultSweepConfig());
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  Character* b = e->terminal.InputCharacters[1];
  for (const char* id : {"initial_sweep", "second_sweep"}) {
    const Scene* s = b->animation.GetScene(id);
    // The exact count matters to the palette check below, which reads the first four frames and
    // leaves out the last.
    ASSERT_EQ(s->allFrames.size(), 5u);
    for (const Frame& f : s->allFrames) {
      EXPECT_TRUE(f.Visual->Colors.HasBg);
      EXPECT_EQ(f.Visual->Colors.Bg, (Color{40, 50, 60}));
    }
    for (const Frame& f : a->animation.GetScene(id)->allFrames) EXPECT_FALSE(f.Visual->Colors.HasBg);
  }
  // The palette is the input's colours: b's background.
  for (int i = 0; i < 4; i++) EXPECT_EQ(a->animation.GetScene("second_sweep")->allFrames[size_t(i)].Visual->Colors.Fg, (Color{40, 50, 60}));
  // The first band leaves a in plain gray, so its colour can only come from the second.
  EXPECT_EQ(a->animation.GetScene("initial_sweep")->allFrames.back().Visual->Colors, Fg(sweepMidGray));
  framesToEnd(fx, *e);
  // a had no input colours and must end with none, even though the second band showed it in b's
  // colour on the way.
  EXPECT_EQ(a->animation.currentVisual->Colors, ColorPair{});
  EXPECT_EQ(e->terminal.InnerFillCharacters.size() + e->terminal.OuterFillCharacters.size(), 1u);
  Character* fill = e->terminal.CharacterAtInputCoord({3, 1});
  EXPECT_EQ(fill->animation.currentVisual->Colors, ColorPair{});
  EXPECT_TRUE(fill->IsVisible);
}

}  // namespace
}  // namespace lumorance
