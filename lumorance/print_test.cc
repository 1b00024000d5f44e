// Print: the typing look, which cells of a row are typed and where the head returns.

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/print.h"

namespace lumorance {
namespace {

// Types the first row, then finishes it: the head is sent back for the next row.
void firstReturn(Print& fx, Engine& e) {
  while (!fx.currentRow().untyped.empty()) ASSERT_TRUE(fx.Advance(e));
  // The row is already empty, so this extra call types nothing and runs finishLine, which creates
  // the return path checked next.
  ASSERT_TRUE(fx.Advance(e));
  ASSERT_NE(fx.typingHead()->motion.GetPath("carriage_return_path"), nullptr);
}

// Must run before Build, which reads IsFill when it decides which cells to keep. Row 1 is the
// bottom line.
void markFill(Engine& e, int row, std::initializer_list<int> columns) {
  for (int col : columns) e.terminal.CharacterAtInputCoord({col, row})->IsFill = true;
}

TEST(PrintTest, TypingLook) {
  auto e = NewHostEngine("ab", {.Width = 2, .Height = 1, .MakeFillCharacters = true}, 1, 0.05);
  Print fx(DefaultPrintConfig());
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  const Scene* s = a->animation.active();
  ASSERT_NE(s, nullptr);
  // Rebuilds the expected colours with the same stops, steps and direction as the default config,
  // so a change to those defaults must be repeated here.
  auto fin = buildFinalGradient(*e, DefaultPrintConfig().FinalGradientStops, {12}, Diagonal);
  ASSERT_TRUE(fin);
  auto ramp = NewGradient({printHeadColor, finalColors(*e, *a, *fin).Fg}, {5}, false);
  ASSERT_TRUE(ramp);
  std::vector<std::string> symbols;
  for (size_t i = 0; i < s->allFrames.size(); i++) {
    const Frame& f = s->allFrames[i];
    symbols.push_back(f.Visual->Symbol);
    EXPECT_EQ(f.Duration, 3);
    EXPECT_EQ(f.Visual->Colors, Fg(ramp->Spectrum[i]));
  }
  // Six colours are spread over five symbols, and the first shade takes the extra frame.
  EXPECT_EQ(symbols, (std::vector<std::string>{"█", "█", "▓", "▒", "░", "a"}));

  // Dynamic colours with uncoloured input: shades in the head colour, then the bare symbol.
  auto d = NewHostEngine("ab", {.Width = 2, .Height = 1, .existingColorHandling = DynamicExistingColors}, 1, 0.05);
  Print dfx(DefaultPrintConfig());
  ASSERT_TRUE(dfx.Build(*d));
  const Scene* ds = d->terminal.InputCharacters[0]->animation.active();
  // Five shade frames in the head colour plus the bare symbol.
  ASSERT_EQ(ds->allFrames.size(), 6u);
  EXPECT_EQ(ds->allFrames[4].Visual->Colors, Fg(printHeadColor));
  EXPECT_EQ(ds->allFrames[4].Visual->Symbol, "░");
  EXPECT_EQ(ds->allFrames[5].Visual->Colors, ColorPair{});
}

TEST(PrintTest, SpeedsAndTheirErrors) {
  auto e = NewHostEngine("abc", {.Width = 3, .Height = 1}, 1, 0.05);
  auto cfg = DefaultPrintConfig();
  cfg.PrintSpeed = 5;
  Print fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_TRUE(fx.Advance(*e));
  // A speed of 5 with three characters left types just those three in one frame.
  EXPECT_EQ(e->terminal.visible.size(), 3u);
  // The call limit makes an effect that never ends fail instead of hanging the test.
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 100);

  struct {
    double headSpeed;
    int speed;
    std::string message;
  } cases[] = {{0, 2, "print: the head return speed must be above 0, got 0"},
               {1.5, 0, "print: the print speed must be at least 1, got 0"}};
  // The second case keeps a valid head speed, since that check runs first and would hide the other
  // message.
  for (const auto& tc : cases) {
    auto bad = DefaultPrintConfig();
    bad.PrintHeadReturnSpeed = tc.headSpeed;
    bad.PrintSpeed = tc.speed;
    auto b = NewHostEngine("abc", {}, 1, 0.05);
    EXPECT_EQ(Print(bad).Build(*b).error().Message(), tc.message);
    EXPECT_TRUE(b->terminal.AddedCharacters.empty());  // refused before the head is made
  }
}

TEST(PrintTest, BlankRowsAndTrims) {
  // Row 2 of the canvas is blank fill: it is typed as its first cell.
  auto e = NewHostEngine("abc\n\ndef", {.Width = 3, .Height = 3, .MakeFillCharacters = true}, 1, 0.05);
  Print fx(DefaultPrintConfig());
  ASSERT_TRUE(fx.Build(*e));
  // Of three rows, Build has already moved the top one into currentRow_, leaving the blank row and
  // "def".
  ASSERT_EQ(fx.pendingRows().size(), 2u);
  EXPECT_EQ(fx.pendingRows()[0].untyped.size(), 1u);
  EXPECT_EQ(fx.pendingRows()[1].untyped.size(), 3u);
  firstReturn(fx, *e);
  // The Update in that same Advance has already stepped the head, so its starting point is read
  // from PreviousCoord: column 3, where "c" was typed.
  EXPECT_EQ(fx.typingHead()->motion.PreviousCoord, (Coord{3, 1}));
  EXPECT_EQ(fx.typingHead()->motion.GetPath("carriage_return_path")->Waypoints[0].coord, (Coord{1, 1}));
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 1000);
  // Checks the scrolling as a whole: "abc" is typed on row 1 and must be lifted exactly twice to
  // reach row 3.
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
  EXPECT_FALSE(fx.typingHead()->IsVisible);

  // Fill in columns 1-2 and 8-10 around marks in 3-7: the right trim keeps 1-7 and, after a
  // row with a mark, the left trim keeps 3-7 and the head returns to column 3.
  for (bool markAbove : {true, false}) {
    SCOPED_TRACE(markAbove);
    auto t = NewHostEngine(markAbove ? "ABCDEFGHIJ\nxyabcdeuvw" : "          \nxyabcdeuvw",
                           {.Width = 10, .Height = 2}, 1, 0.05);
    markFill(*t, 1, {1, 2, 8, 9, 10});
    // The upper row is then typed as one fill cell. With no real mark above, the left trim is
    // skipped.
    if (!markAbove) markFill(*t, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Print tfx(DefaultPrintConfig());
    ASSERT_TRUE(tfx.Build(*t));
    ASSERT_EQ(tfx.pendingRows().size(), 1u);
    EXPECT_EQ(tfx.pendingRows()[0].untyped.size(), 7u);
    firstReturn(tfx, *t);
    const int first = markAbove ? 3 : 1;
    // Columns 3 to 7 make five characters, and the untrimmed 1 to 7 make seven.
    EXPECT_EQ(tfx.currentRow().untyped.size(), markAbove ? 5u : 7u);
    EXPECT_EQ(tfx.currentRow().untyped.front()->InputCoord.Column, first);
    EXPECT_EQ(tfx.typingHead()->motion.GetPath("carriage_return_path")->Waypoints[0].coord, (Coord{first, 1}));
  }
}

// A row that has symbols but counts as fill keeps no cells, yet it must still use up a line.
TEST(PrintTest, ARowWithOnlyFillMarksIsPassedOver) {
  auto e = NewHostEngine("abc\nxy\ndef", {.Width = 3, .Height = 3, .MakeFillCharacters = true}, 1, 0.05);
  markFill(*e, 2, {1, 2});
  Print fx(DefaultPrintConfig());
  ASSERT_TRUE(fx.Build(*e));
  // "xy" is not blank, so the single-cell rule does not apply, and with no real mark the right
  // limit is 0.
  EXPECT_TRUE(fx.pendingRows()[0].untyped.empty());
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 1000);
  for (Character* c : e->terminal.InputCharacters) {
    if (c->InputCoord.Row == 2) {
      // Never typed, so never made visible.
      EXPECT_FALSE(c->IsVisible);
    } else {
      // "abc" still ends on row 3: one lift comes from the skipped row and one from "def".
      EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord) << c->InputSymbol;
      EXPECT_TRUE(c->IsVisible);
    }
  }
}

}  // namespace
}  // namespace lumorance
