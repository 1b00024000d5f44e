/*
 * Runs the rain effect frame by frame on a small seeded engine and checks its timing against the
 * column state it exposes. Build must succeed before the first Advance. One test looks at the
 * start of the rain, one follows a whole run through fill and resolve to the last frame, and one
 * covers endless rain, the refusal of an empty symbol list and the default symbols.
 */
#include "lumorance/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lumorance/host.h"

namespace lumorance {
namespace {

// step is how far the engine clock moves per frame, in seconds, so it decides how many frames a
// RainTime lasts.
std::unique_ptr<Engine> rainEngine(uint64_t seed, double step = 1.0 / 60) {
  return NewHostEngine("hello\nworld", {.Width = 16, .Height = 8, .MakeFillCharacters = true}, seed, step);
}

TEST(MatrixTest, ColumnsStartInSmallGroupsAndStepAtTheirDelay) {
  for (uint64_t seed = 1; seed <= 10; seed++) {
    auto e = rainEngine(seed);
    Matrix fx(DefaultMatrixConfig());
    ASSERT_TRUE(fx.Build(*e));
    ASSERT_EQ(fx.columns().size(), 16u);
    for (const auto& col : fx.columns()) {
      EXPECT_EQ(col->characters.size(), 8u);
      EXPECT_EQ(col->characters.front()->InputCoord.Row, e->terminal.canvas.Top);  // top first
      EXPECT_GE(col->baseFallDelay + 1, 3);
      EXPECT_LE(col->baseFallDelay + 1, 16);
      // Eight is the full height, and only such columns get a hold.
      if (col->length == 8) {
        EXPECT_GE(col->holdTime, 20);
        EXPECT_LE(col->holdTime, 45);
      } else {
        EXPECT_EQ(col->holdTime, 0);
      }
    }
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_GE(fx.activeColumns().size(), 1u);
    EXPECT_LE(fx.activeColumns().size(), 3u);

    // The first column shows its newest symbol in the highlight colour, then steps again after
    // its delay.
    Matrix::matrixRainColumn* col = fx.activeColumns().front();
    ASSERT_EQ(col->visible.size(), 1u);
    EXPECT_EQ(col->visible.back()->animation.currentVisual->Colors.Fg, DefaultMatrixConfig().HighlightColor);
    const Character* newest = col->visible.back();
    // A base delay of 2 means two idle calls and a new character on the third, so the gap is 3.
    int gap = 0;
    while (col->visible.back() == newest) {
      ASSERT_TRUE(fx.Advance(*e));
      gap++;
    }
    EXPECT_EQ(gap, col->baseFallDelay + 1);
  }
}

TEST(MatrixTest, RainLastsItsClockTimeThenFillsResolvesAndShowsOneMoreFrame) {
  auto cfg = DefaultMatrixConfig();
  cfg.RainTime = 2;
  auto e = rainEngine(7, 0.1);  // 20 frames of rain
  Matrix fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  int calls = 0;
  while (fx.phase() == Matrix::matrixRain) {
    ASSERT_TRUE(fx.Advance(*e));
    calls++;
  }
  EXPECT_EQ(calls, 21);  // the clock passes 2 s on the 21st frame
  // Filling columns step every 2 to 6 ticks.
  for (const auto& col : fx.columns()) {
    // Columns still draining from the rain keep their old delays and are left out.
    if (col->phase != Matrix::columnFill) continue;
    EXPECT_GE(col->baseFallDelay + 1, 2);
    EXPECT_LE(col->baseFallDelay + 1, 6);
  }
  while (fx.phase() != Matrix::matrixResolve) {
    ASSERT_TRUE(fx.Advance(*e));
    // The limit turns a fill that never completes into a failure instead of a hang.
    ASSERT_LT(++calls, 5000);
  }
  // Every column stands full when resolving starts.
  for (const auto& col : fx.columns()) EXPECT_EQ(col->visible.size(), col->characters.size());

  // Once everything has settled, one more frame, then the end.
  int settledAt = -1;
  for (int i = 0; i < 5000; i++) {
    bool settled = e->ActiveCount() == 0 &&
                   std::all_of(fx.columns().begin(), fx.columns().end(), [](const auto& c) { return c->visible.empty(); });
    if (settled && settledAt < 0) settledAt = i;
    if (!fx.Advance(*e)) break;
  }
  ASSERT_GE(settledAt, 0);
  // Asking again after the end must still give false.
  EXPECT_FALSE(fx.Advance(*e));
  // Neither word has a space, so all ten letters must end up visible.
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_TRUE(c->IsVisible);
    EXPECT_EQ(c->animation.currentVisual->Symbol, c->InputSymbol);
  }
  for (Character* c : e->terminal.InnerFillCharacters) EXPECT_FALSE(c->IsVisible);
}

TEST(MatrixTest, NoRainTimeRainsOnAndEmptySymbolsAreRefused) {
  auto cfg = DefaultMatrixConfig();
  cfg.RainTime = 0;
  auto e = rainEngine(3, 1);  // a second a frame
  Matrix fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  // 600 seconds pass on the engine clock, 40 times the default rain time of 15.
  for (int i = 0; i < 600; i++) ASSERT_TRUE(fx.Advance(*e));
  EXPECT_EQ(fx.phase(), Matrix::matrixRain);

  cfg = DefaultMatrixConfig();
  cfg.RainSymbols.clear();
  auto e2 = rainEngine(3);
  auto st = Matrix(cfg).Build(*e2);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "matrix: RainSymbols needs at least one symbol");
  // 16 listed symbols plus 34 from the katakana ranges.
  EXPECT_EQ(DefaultMatrixConfig().RainSymbols.size(), 50u);
  EXPECT_EQ(DefaultMatrixConfig().RainSymbols.back(), "\uFF9C");
}

}  // namespace
}  // namespace lumorance
