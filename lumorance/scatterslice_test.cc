// Scattered and slice: where the characters start and how they come in.

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/scattered.h"
#include "lumorance/slice.h"

namespace lumorance {
namespace {

// Both canvases have a side of 1, so no random position is drawn. Layer 1 right after Build shows
// that the path's activation event has already run.
TEST(ScatteredTest, ANarrowCanvasStartsEveryoneAtTheCorner) {
  for (auto [w, h] : {std::pair{1, 5}, std::pair{6, 1}}) {
    auto e = NewHostEngine(w == 1 ? "a\nb\nc" : "abc", {.Width = w, .Height = h}, 3, 0.05);
    Scattered fx(DefaultScatteredConfig());
    ASSERT_TRUE(fx.Build(*e));
    for (Character* c : e->terminal.InputCharacters) {
      EXPECT_EQ(c->motion.CurrentCoord, (Coord{1, 1}));
      EXPECT_EQ(c->Layer, 1);
    }
  }
}

TEST(ScatteredTest, HoldsThenGathersAndKeepsInputColoursWhenDynamic) {
  auto e = NewHostEngine("\x1b[38;2;10;200;30mab\x1b[0m", {.Width = 30, .Height = 10,
                         .existingColorHandling = DynamicExistingColors}, 3, 0.05);
  Scattered fx(DefaultScatteredConfig());
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  // A copy, because CurrentCoord changes once the hold is over.
  const Coord start = a->motion.CurrentCoord;
  // Dynamic handling gives one frame in the final colours instead of a gradient.
  ASSERT_EQ(a->animation.active()->allFrames.size(), 1u);
  for (int i = 0; i < scatteredHoldFrames; i++) {
    ASSERT_TRUE(fx.Advance(*e));
    EXPECT_EQ(a->motion.CurrentCoord, start);
  }
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  // Landing also raises the path's completion event, which returns the character to layer 0.
  EXPECT_EQ(a->motion.CurrentCoord, a->InputCoord);
  EXPECT_EQ(a->Layer, 0);
  EXPECT_EQ(a->animation.currentVisual->Colors.Fg, (Color{10, 200, 30}));
}

// The characters starting above and below the canvas.
struct Sides {
  std::vector<Character*> above, below, left, right;
};
// Sorts the input characters by the edge they wait behind, one cell outside the canvas. Rows count
// upwards, so Top + 1 is above and Bottom - 1 below. Characters on the canvas go into no list.
// Call it before the first Advance, while they still stand at their origins.
Sides sides(Engine& e) {
  Sides s;
  const Canvas& cv = e.terminal.canvas;
  for (Character* c : e.terminal.InputCharacters) {
    Coord at = c->motion.CurrentCoord;
    if (at.Row == cv.Top + 1) s.above.push_back(c);
    if (at.Row == cv.Bottom - 1) s.below.push_back(c);
    if (at.Column == cv.Left - 1) s.left.push_back(c);
    if (at.Column == cv.Right + 1) s.right.push_back(c);
  }
  return s;
}

TEST(SliceTest, TheHalvesComeFromOppositeEdges) {
  const std::string text = "abcde\nfghij\nklmno\npqrst\nuvwxy";
  {
    auto e = NewHostEngine(text, {.Width = 10, .Height = 8, .MakeFillCharacters = true}, 1, 0.05);
    Slice fx(DefaultSliceConfig());
    ASSERT_TRUE(fx.Build(*e));
    Sides s = sides(*e);
    // Vertical: columns up to the text's centre drop from above, the rest rise from below.
    EXPECT_EQ(s.above.size(), 15u);
    // The text is five columns wide with its centre at column 3: three columns of five make 15
    // from above, and two make 10 from below.
    EXPECT_EQ(s.below.size(), 10u);
    for (Character* c : s.above) EXPECT_LE(c->InputCoord.Column, e->terminal.canvas.TextCenterColumn);
    // Only the 25 letters are active, although the canvas also has fill characters.
    EXPECT_EQ(e->ActiveCount(), 25);
    for (Character* c : e->terminal.InputCharacters) EXPECT_TRUE(c->IsVisible);
    int calls = 0;
    while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
    for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
  }
  {
    auto cfg = DefaultSliceConfig();
    cfg.Direction = SliceDiagonal;
    auto e = NewHostEngine("abc\ndef\nghi", {.Width = 10, .Height = 6, .MakeFillCharacters = true}, 1, 0.05);
    Slice fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    Sides s = sides(*e);
    // Five diagonals: the first two (3 characters) from below, the other three (6) from above.
    EXPECT_EQ(s.below.size(), 3u);
    EXPECT_EQ(s.above.size(), 6u);
  }
  {
    auto cfg = DefaultSliceConfig();
    cfg.Direction = SliceHorizontal;
    auto e = NewHostEngine(text, {.Width = 10, .Height = 8, .MakeFillCharacters = true}, 1, 0.05);
    Slice fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    Sides s = sides(*e);
    // Only the sum is checked: every letter must wait behind the left or the right edge.
    EXPECT_EQ(s.left.size() + s.right.size(), 25u);
    // Horizontal slices run at twice the configured speed, so 0.5 here comes from 0.25.
    EXPECT_EQ(e->terminal.InputCharacters[0]->motion.GetPath("input_path")->Speed, 0.5);
  }
}

}  // namespace
}  // namespace lumorance
