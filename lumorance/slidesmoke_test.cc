// Slide and smoke: when groups start and where from, and what the smoke leaves behind.

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/slide.h"
#include "lumorance/smoke.h"

namespace lumorance {
namespace {

// Three rows of four characters. On a canvas 5 high, i sits at column 1, row 3 and c at column 3,
// row 5, so row numbers grow upward.
const std::string kText = "abcd\nefgh\nijkl";

// The visible count stands in for the release schedule, since Slide shows a character in the same
// call that sets it moving.
TEST(SlideTest, GapZeroStartsAGroupEveryCall) {
  auto cfg = DefaultSlideConfig();
  cfg.Gap = 0;
  auto e = NewHostEngine(kText, {.Width = 10, .Height = 5}, 1, 0.05);
  Slide fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  std::vector<size_t> visible;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(fx.Advance(*e));
    visible.push_back(e->terminal.visible.size());
  }
  // On the third call the first group has released three characters, the second two and the third
  // one: 3 + 2 + 1 = 6.
  EXPECT_EQ(visible, (std::vector<size_t>{1, 3, 6}));  // each started group releases one a call

  // The default gap of 2: the first group starts on the third call.
  auto e2 = NewHostEngine(kText, {.Width = 10, .Height = 5}, 1, 0.05);
  Slide fx2(DefaultSlideConfig());
  ASSERT_TRUE(fx2.Build(*e2));
  visible.clear();
  for (int i = 0; i < 6; i++) {
    ASSERT_TRUE(fx2.Advance(*e2));
    visible.push_back(e2->terminal.visible.size());
  }
  // The first group releases on calls 3 to 6 and the second starts on call 6, hence 4 + 1 = 5 at
  // the end.
  EXPECT_EQ(visible, (std::vector<size_t>{0, 0, 1, 2, 3, 5}));

  cfg.Gap = -1;
  auto e3 = NewHostEngine(kText, {}, 1, 0.05);
  // The gap is checked before Build does anything with the engine, so the canvas options play no
  // part here.
  EXPECT_EQ(Slide(cfg).Build(*e3).error().Message(), "slide: the gap must not be negative, got -1");

  auto empty = NewHostEngine("", {.Width = 10, .Height = 5}, 1, 0.05);
  Slide none(DefaultSlideConfig());
  // Text without characters is not an error: Build queues no groups, and the very first Advance
  // reports the end.
  ASSERT_TRUE(none.Build(*empty));
  EXPECT_FALSE(none.Advance(*empty));
}

TEST(SlideTest, MergedRowsAlternateEdges) {
  for (bool reverse : {false, true}) {
    auto cfg = DefaultSlideConfig();
    cfg.Merge = true;
    cfg.ReverseDirection = reverse;  // no effect with merge
    cfg.Gap = 0;
    auto e = NewHostEngine(kText, {.Width = 10, .Height = 5}, 1, 0.05);
    Slide fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    const Canvas& cv = e->terminal.canvas;
    for (Character* c : e->terminal.InputCharacters) {
      const int group = cv.Top - c->InputCoord.Row;  // rows top first
      // Group 0 is the top row and enters from one column past the right edge, group 1 from one
      // column before the left edge, group 2 from the right again. The expectation is the same for
      // both values of reverse.
      EXPECT_EQ(c->motion.CurrentCoord.Column, group % 2 == 0 ? cv.Right + 1 : cv.Left - 1) << c->InputSymbol;
    }
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_TRUE(fx.Advance(*e));
    std::string first;
    for (Character* c : e->terminal.visible) first += c->InputSymbol;
    // The first call releases a. The second releases b and, as the gap is 0, also starts the next
    // row, which gives up h.
    EXPECT_EQ(first, "abh");  // the top row from its left end, the next row from its right end
  }
}

TEST(SlideTest, DiagonalsTravelSingleFileAndFade) {
  auto cfg = DefaultSlideConfig();
  cfg.Grouping = SlideByDiagonal;
  auto e = NewHostEngine(kText, {.Width = 10, .Height = 5}, 1, 0.05);
  Slide fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  const Canvas& cv = e->terminal.canvas;
  for (Character* c : e->terminal.InputCharacters) {
    const int k = c->InputCoord.Column - c->InputCoord.Row;
    // With ReverseDirection off, diagonals wait one row below the canvas, at the column where
    // their own line crosses that row. For f at column 2, row 4, k is -2.
    EXPECT_EQ(c->motion.CurrentCoord, (Coord{k + cv.Bottom - 1, cv.Bottom - 1})) << c->InputSymbol;
    const Scene* s = c->animation.active();
    // One span of 10 steps yields 11 colours with both ends included, and the single symbol gets
    // one frame for each.
    ASSERT_EQ(s->allFrames.size(), 11u);
    EXPECT_EQ(s->allFrames.front().Visual->Colors.Fg, MustParseColor("833ab4"));
    EXPECT_EQ(s->allFrames.front().Duration, 6);
  }
  // The diagonal through i (row 3), f (row 4), c (row 5): lowest row first, one a call.
  Character* i = e->terminal.CharacterAtInputCoord({1, 3});
  Character* f = e->terminal.CharacterAtInputCoord({2, 4});
  std::vector<std::string> released;
  int calls = 0;
  // The limit of 100 calls turns a stalled release into a failed comparison below instead of an
  // endless loop.
  while (released.size() < 3 && ++calls < 100) {
    ASSERT_TRUE(fx.Advance(*e));
    for (Character* c : {i, f, e->terminal.CharacterAtInputCoord({3, 5})}) {
      if (c->IsVisible && std::find(released.begin(), released.end(), c->InputSymbol) == released.end()) {
        released.push_back(c->InputSymbol);
      }
    }
  }
  EXPECT_EQ(released, (std::vector<std::string>{"i", "f", "c"}));
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  // Easing and speed must not leave anyone short: once Advance returns false, each character has
  // to stand exactly on its input cell.
  for (Character* c : e->terminal.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(SmokeTest, SpreadsInsideTheTextUnlessToldOtherwise) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    auto cfg = DefaultSmokeConfig();
    cfg.UseWholeCanvas = whole;
    auto e = NewHostEngine(kText, {.Width = 8, .Height = 5, .MakeFillCharacters = true}, 2, 0.05);
    Smoke fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    Terminal& t = e->terminal;
    // 8 columns by 5 rows make 40 cells. Build shows the fill characters along with the text,
    // before any smoke has moved.
    EXPECT_EQ(t.visible.size(), 40u);
    if (!whole) {
      EXPECT_TRUE(t.canvas.CoordIsInText(fx.start()->InputCoord));
    }
    Character* inner = t.InputCharacters[0];
    // Two smoke stops and three final stops make four spans, of 3, 4, 4 and 4 steps: 15, plus one
    // for the end colour. The paint ramp has three final stops and the character's own colour, so
    // three spans of 5 steps, plus one, give 16 as well.
    ASSERT_EQ(inner->animation.GetScene("smoke")->allFrames.size(), 16u);
    EXPECT_EQ(inner->animation.GetScene("paint")->allFrames.size(), 16u);
    int calls = 0;
    while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
    for (Character* c : t.OuterFillCharacters) {
      // Outside the text rectangle the smoke comes only with the whole canvas, and there the
      // mapping has no colour, so the paint ends black.
      EXPECT_EQ(c->animation.currentVisual->Colors, Fg(whole ? MustParseColor("000000") : cfg.StartingColor));
    }
  }
}

TEST(SmokeTest, DynamicWithoutColours) {
  // The escape sequence gives c a foreground colour of its own, while a and b have none, so both
  // dynamic cases are present in one line of text.
  auto e = NewHostEngine("ab\x1b[38;2;200;100;50mc\x1b[0m", {.Width = 3, .Height = 1,
                         .existingColorHandling = DynamicExistingColors}, 2, 0.05);
  Smoke fx(DefaultSmokeConfig());
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  Character* c = e->terminal.InputCharacters[2];
  EXPECT_EQ(a->animation.currentVisual->Colors, Fg(DefaultSmokeConfig().StartingColor));
  // Before the smoke arrives, a coloured character shows its own foreground at half brightness,
  // whereas a, without colours, shows the starting colour.
  EXPECT_EQ(c->animation.currentVisual->Colors, Fg(AdjustColorBrightness({200, 100, 50}, 0.5)));
  const Scene* s = a->animation.GetScene("smoke");
  // One frame for each of the five default smoke symbols, as no gradient is spread over them in
  // dynamic mode.
  ASSERT_EQ(s->allFrames.size(), 5u);
  for (const Frame& f : s->allFrames) {
    EXPECT_EQ(f.Duration, 10);
    EXPECT_EQ(f.Visual->Colors, ColorPair{});
  }
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 5000);
  // The paint scene follows the smoke by itself. It leaves a with no colours set and brings c back
  // to its full input colour.
  EXPECT_EQ(a->animation.currentVisual->Colors, ColorPair{});
  EXPECT_EQ(c->animation.currentVisual->Colors, Fg({200, 100, 50}));
}

}  // namespace
}  // namespace lumorance
