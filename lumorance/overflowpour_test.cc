// Overflow and pour: the order rows and characters come in, and their colours.

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/overflow.h"
#include "lumorance/pour.h"

namespace lumorance {
namespace {

const std::string kText = "abcde\nfghij\nklmno";

size_t copies(const Overflow& fx) {
  size_t n = 0;
  for (const overflowRow& r : fx.pendingRows()) n += r.final ? 0 : 1;
  return n;
}

TEST(OverflowTest, CycleCounts) {
  struct {
    int low, high;
    size_t copyRows;
  } cases[] = {{2, 0, 0}, {5, 3, 15}};  // high 0: no copies; low above high: low cycles
  for (const auto& tc : cases) {
    auto cfg = DefaultOverflowConfig();
    cfg.OverflowCyclesLow = tc.low;
    cfg.OverflowCyclesHigh = tc.high;
    auto e = NewHostEngine(kText, {.Width = 10, .Height = 5, .MakeFillCharacters = true}, 3, 0.05);
    Overflow fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    // In the second case, three text rows in five cycles give 15 copies; the 5 canvas rows bring
    // the queue to 20, and five characters a row make 75 added.
    EXPECT_EQ(copies(fx), tc.copyRows);
    EXPECT_EQ(fx.pendingRows().size(), tc.copyRows + 5);  // every canvas row is real
    EXPECT_EQ(e->terminal.AddedCharacters.size(), tc.copyRows * 5);
    // The limit turns an effect that never ends into a failure instead of a hang.
    int calls = 0;
    while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
    // Ending at home shows that the real rows rose by the right number of releases, whatever order
    // the copies took.
    for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
  }
}

TEST(OverflowTest, CopiesAreColouredByHeight) {
  auto cfg = DefaultOverflowConfig();
  cfg.OverflowSpeed = 1;
  auto e = NewHostEngine(kText, {.Width = 10, .Height = 24, .MakeFillCharacters = true}, 5, 0.05);
  Overflow fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  const auto& spectrum = fx.overflowGradient().Spectrum;
  // Two pairs of 12 steps and the starting colour, so row 24 maps to the last index without the
  // cap.
  ASSERT_EQ(spectrum.size(), 25u);
  int calls = 0, checked = 0;
  while (fx.Advance(*e) && copies(fx) > 0) {
    ASSERT_LT(++calls, 5000);
    for (Character* c : e->terminal.AddedCharacters) {
      const int row = c->motion.CurrentCoord.Row;
      if (!c->IsVisible || row < 1 || row > 24) continue;
      // The newest row still wears the first colour until the next release lifts it.
      const Color want = row == 1 ? spectrum.front() : spectrum[size_t(row)];
      ASSERT_EQ(c->animation.currentVisual->Colors, Fg(want)) << "row " << row;
      checked++;
    }
  }
  // Guards against a run in which the filter above skipped nearly everything.
  EXPECT_GT(checked, 100);

  // The final gradient keeps its stops, so Build gets past buildFinalGradient and fails on the
  // overflow gradient at its end.
  cfg.OverflowGradientStops.clear();
  auto e2 = NewHostEngine(kText, {}, 1, 0.05);
  EXPECT_EQ(Overflow(cfg).Build(*e2).error().Message(), "a gradient needs at least one stop");
}

TEST(PourTest, ReleasesTwoTwoOneEveryOtherFrame) {
  auto e = NewHostEngine("abcde", {.Width = 10, .Height = 4}, 1, 0.05);
  Pour fx(DefaultPourConfig());
  ASSERT_TRUE(fx.Build(*e));
  std::vector<size_t> visible;
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(fx.Advance(*e));
    visible.push_back(e->terminal.visible.size());
  }
  // Five characters leave in twos on calls 1 and 3, and the odd one on call 5; the repeated counts
  // are the calls between.
  EXPECT_EQ(visible, (std::vector<size_t>{2, 2, 4, 4, 5, 5}));
  for (Character* c : e->terminal.InputCharacters) {
    const Scene* s = c->animation.active();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->allFrames.size(), 13u);  // white to its colour in 12 steps
    EXPECT_EQ(s->allFrames.front().Visual->Colors.Fg, MustParseColor("ffffff"));
    EXPECT_EQ(s->allFrames.front().Duration, 6);
  }
}

TEST(PourTest, DownFillsTheBottomRowFirstAndAlternatesEnds) {
  auto e = NewHostEngine("abc\ndef", {.Width = 10, .Height = 4}, 1, 0.05);
  auto cfg = DefaultPourConfig();
  // One character per call with no gap, so the last entry of visible is the one just released.
  cfg.PourSpeed = 1;
  cfg.Gap = 0;
  Pour fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  // Before the first Advance the characters wait on the top row, each in its own column.
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, (Coord{c->InputCoord.Column, e->terminal.canvas.Top}));
  }
  std::string order;
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(fx.Advance(*e));
    order += e->terminal.visible.back()->InputSymbol;
  }
  // The bottom row comes left to right as def, then the row above right to left as cba.
  EXPECT_EQ(order, "defcba");
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

}  // namespace
}  // namespace lumorance
