/*
 * Checks the gap arithmetic, the placement of lines, a full run from growing to shrinking, and the
 * settings that Build refuses.
 */
#include "lumorance/synthgrid.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(SynthGridTest, EvenGaps) {
  // For 100 the inner span is 98 and the target 19: 14 divides 98 and is nearer than 49. For 8 the
  // span is 6 and the target 1, so 5, which leaves 1, beats 6.
  struct Case {
    int dimension, gap;
  } cases[] = {{80, 13}, {120, 13}, {100, 14}, {8, 5}, {3, 4}, {6, 4}, {2, 0}, {0, 0}};
  for (const Case& k : cases) EXPECT_EQ(synthGridEvenGap(k.dimension), k.gap) << k.dimension;
}

// The rows of the horizontal lines and the columns of the vertical ones.
std::pair<std::vector<int>, std::vector<int>> lines(const SynthGrid& fx) {
  std::pair<std::vector<int>, std::vector<int>> out;
  for (const auto& l : fx.gridLines()) {
    // The current coordinate is read because line characters are all created with the input
    // coordinate {0, 0}.
    Coord at = l.characters.front()->motion.CurrentCoord;
    if (l.direction == SynthGrid::synthGridHorizontal) {
      out.first.push_back(at.Row);
    } else {
      out.second.push_back(at.Column);
    }
  }
  return out;
}

TEST(SynthGridTest, GridLinesAndBlocks) {
  auto e = NewHostEngine("hello", {.Width = 80, .Height = 24, .MakeFillCharacters = true}, 3, 0.05);
  SynthGrid fx(DefaultSynthGridConfig());
  ASSERT_TRUE(fx.Build(*e));
  auto [rows, columns] = lines(fx);
  EXPECT_EQ(rows, (std::vector<int>{1, 24, 8, 15, 22}));
  // Borders come first, as Build makes them before the inner lines, here 14 columns and 7 rows
  // apart.
  EXPECT_EQ(columns, (std::vector<int>{1, 80, 15, 29, 43, 57, 71}));
  // Four bands of rows by six of columns; the fill characters keep every block occupied.
  EXPECT_EQ(fx.totalGroupCount(), 24);

  // Lines grow first; then at most 3 of the 24 blocks are busy at once.
  int calls = 0, most = 0;
  while (fx.Advance(*e)) {
    most = std::max(most, fx.activeGroups());
    // Makes a phase that gets stuck fail the test instead of hanging it.
    ASSERT_LT(++calls, 20000);
  }
  EXPECT_EQ(most, 3);
  EXPECT_EQ(fx.phase(), SynthGrid::synthGridComplete);
  for (const auto& l : fx.gridLines()) {
    for (Character* c : l.characters) EXPECT_FALSE(c->IsVisible);
  }

  // Taller than twice its width, so the gap comes from the height; a second inner column at 61
  // would be past 40.
  auto tall = NewHostEngine("x", {.Width = 40, .Height = 100, .MakeFillCharacters = true}, 3, 0.05);
  SynthGrid ft(DefaultSynthGridConfig());
  ASSERT_TRUE(ft.Build(*tall));
  auto [trows, tcolumns] = lines(ft);
  EXPECT_EQ(trows, (std::vector<int>{1, 100, 16, 31, 46, 61, 76, 91}));
  EXPECT_EQ(tcolumns, (std::vector<int>{1, 40, 31}));
}

TEST(SynthGridTest, RefusesNoBlocksBusyAndNoSymbols) {
  auto e = NewHostEngine("x", {.Width = 20, .Height = 6, .MakeFillCharacters = true}, 3, 0.05);
  auto cfg = DefaultSynthGridConfig();
  cfg.MaxActiveBlocks = 0;
  auto st = SynthGrid(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "synthgrid: MaxActiveBlocks must be above 0, got 0");
  cfg = DefaultSynthGridConfig();
  cfg.TextGenerationSymbols.clear();
  st = SynthGrid(cfg).Build(*e);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "synthgrid: TextGenerationSymbols needs at least one symbol");
}

}  // namespace
}  // namespace lumorance
