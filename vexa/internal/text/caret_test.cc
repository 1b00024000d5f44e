#include <gtest/gtest.h>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/textfixture_test.h"

namespace vexa::text {

void PrintTo(const CaretPosition& p, std::ostream* os) { *os << "{" << p.Index << "," << int(p.Affinity) << "}"; }
void PrintTo(const Range& r, std::ostream* os) { *os << "[" << r.Start << "," << r.End << ")"; }
void PrintTo(const Rect& r, std::ostream* os) { *os << "{" << r.X << "," << r.Y << "," << r.W << "," << r.H << "}"; }

namespace {

// Runes are 10 points wide and lines 14 high (see the test engine).

TEST(CaretTest, EmptyLayout) {
  Layout l;
  EXPECT_EQ(l.Caret(3), (caretPos{0, 0, 0}));
  EXPECT_EQ(l.CaretAt({2, Upstream}), (caretPos{0, 0, 0}));
  EXPECT_EQ(l.IndexAt(5, 5), 0);
  EXPECT_EQ(l.PositionAt(5, 5), (CaretPosition{0, 0}));
  EXPECT_EQ(l.LineAt(0), -1);
  EXPECT_TRUE(l.Selection(0, 4).empty());
  EXPECT_TRUE(l.SelectionRanges({0, 0}, {3, 0}).empty());
  EXPECT_EQ(l.MoveCaret({1, 0}, 1), (CaretPosition{1, 0}));
}

TEST(CaretTest, LogicalCarets) {
  textFixture f;
  LayoutRef l = f.layout("ab\ncd");
  EXPECT_EQ(l->Caret(0), (caretPos{0, 0, 14}));
  EXPECT_EQ(l->Caret(2), (caretPos{20, 0, 14}));  // before the line feed: the line's end
  EXPECT_EQ(l->Caret(3), (caretPos{0, 14, 14}));
  EXPECT_EQ(l->Caret(99), (caretPos{20, 14, 14}));  // clamped to the end
  EXPECT_EQ(l->Caret(-4), (caretPos{0, 0, 14}));
  EXPECT_EQ(l->LineAt(2), 0);  // a hard break: the index stays on its line
  EXPECT_EQ(l->LineAt(3), 1);
  EXPECT_EQ(l->IndexAt(14, 3), 1);
  EXPECT_EQ(l->IndexAt(16, 3), 2);
  EXPECT_EQ(l->IndexAt(500, 20), 5);
  EXPECT_EQ(l->IndexAt(-5, 500), 3);  // below every line: the last
}

TEST(CaretTest, LigatureCaretsAreEvenlySpaced) {
  textFixture f;
  f.e->ligatures = {U"ffi"};
  LayoutRef l = f.layout("ffix");
  ASSERT_EQ(l->Lines[0].Glyphs.size(), 2u);
  EXPECT_EQ(l->lineCarets(0), (std::vector<float>{0, 10, 20, 30, 40}));
  EXPECT_EQ(l->IndexAt(21, 0), 2);
  // Selecting the middle rune of the ligature covers its middle third.
  EXPECT_EQ(l->Selection(1, 2), (std::vector<Rect>{{10, 0, 10, 14}}));
}

// Right-to-left clusters start at their right edge; a position no cluster starts at (the end
// of the line, the end of a right-to-left run) takes the far edge of the cluster ending there.
TEST(CaretTest, CaretsAtClusterEdgesBothWays) {
  textFixture f;
  struct {
    const char* text;
    std::vector<float> carets;
  } cases[] = {
      {"\u05d0\u05d1\u05d2", {30, 20, 10, 0}},
      {"ab \u05d0\u05d1", {0, 10, 20, 50, 40, 30}},
      {"abc", {0, 10, 20, 30}},
  };
  for (const auto& c : cases) {
    LayoutRef l = f.layout(c.text);
    ASSERT_EQ(l->Lines.size(), 1u) << c.text;
    EXPECT_EQ(l->lineCarets(0), c.carets) << c.text;
  }
}

TEST(CaretTest, SoftWrapAffinity) {
  textFixture f;
  LayoutRef l = f.layout("aa bb", 35);
  ASSERT_EQ(l->Lines.size(), 2u);
  ASSERT_EQ(l->Lines[0].End, 3);
  EXPECT_EQ(l->CaretAt({3, Downstream}), (caretPos{0, 14, 14}));
  EXPECT_EQ(l->CaretAt({3, Upstream}), (caretPos{20, 0, 14}));
  EXPECT_EQ(l->Caret(3), (caretPos{0, 14, 14}));
  // Selecting across a soft wrap adds no line-end box.
  std::vector<Rect> rs = l->Selection(1, 4);
  EXPECT_EQ(rs, (std::vector<Rect>{{10, 0, 10, 14}, {0, 14, 10, 14}}));
}

TEST(CaretTest, HardBreakSelectionBox) {
  textFixture f;
  LayoutRef l = f.layout("ab\ncd");
  // A third of the font size (14) after the first line's text.
  std::vector<Rect> rs = l->Selection(1, 4);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_FLOAT_EQ(rs[0].X, 10);
  EXPECT_FLOAT_EQ(rs[0].W, 10 + 14.0f / 3);
  EXPECT_EQ(rs[1], (Rect{0, 14, 10, 14}));
  // With `on` the last line shows the box even without a line feed.
  rs = l->SelectionOn(4, 4, true);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_FLOAT_EQ(rs[0].X, 10);
  EXPECT_FLOAT_EQ(rs[0].W, 10 + 14.0f / 3);
  // Rectangles already in the list are never widened.
  std::vector<Rect> dst = {{0, 0, 10, 14}};
  l->AppendSelection(dst, 1, 2, false);
  EXPECT_EQ(dst, (std::vector<Rect>{{0, 0, 10, 14}, {10, 0, 10, 14}}));
  EXPECT_EQ(l->Selection(2, 1), l->Selection(1, 2));
}

// Where a left-to-right word meets a right-to-left one, two stops share the x between them.
TEST(CaretTest, BidiStopsAtOneX) {
  textFixture f;
  LayoutRef l = f.layout("ab\u05d0\u05d1");  // visually: a b (bet alef)
  const std::vector<caretStop>& stops = l->visualStops(0);
  std::vector<std::pair<CaretPosition, int>> at20;
  for (const caretStop& s : stops) {
    if (s.x == 20) at20.emplace_back(s.position, s.arrival);
  }
  ASSERT_EQ(at20.size(), 2u);
  EXPECT_EQ(at20[0], (std::pair<CaretPosition, int>{{2, Upstream}, 1}));
  EXPECT_EQ(at20[1], (std::pair<CaretPosition, int>{{4, Upstream}, -1}));
  // Rightward onto that x lands on the end of the left-to-right word, leftward on the
  // logical end of the right-to-left one.
  EXPECT_EQ(l->MoveCaret({1, Downstream}, 1), (CaretPosition{2, Upstream}));
  CaretPosition p = l->MoveCaret({2, Downstream}, -1);
  EXPECT_EQ(p, (CaretPosition{3, Upstream}));
  EXPECT_EQ(l->MoveCaret(p, -1), (CaretPosition{4, Upstream}));
  EXPECT_EQ(l->CaretAt({4, Upstream}).x, 20);
  EXPECT_EQ(l->CaretAt({2, Upstream}).x, 20);
  EXPECT_EQ(l->CaretAt({2, Downstream}).x, 40);
  EXPECT_EQ(l->MoveCaret(p, 0), p);
  // A visually continuous drag over "b" and "bet" covers two logical ranges.
  EXPECT_EQ(l->SelectionRanges({1, Downstream}, {3, Upstream}),
            (std::vector<Range>{{1, 2}, {3, 4}}));
}

TEST(CaretTest, PositionAtAndMovesAcrossLines) {
  textFixture f;
  LayoutRef l = f.layout("ab\ncd");
  EXPECT_EQ(l->PositionAt(500, 3), (CaretPosition{2, Upstream}));
  EXPECT_EQ(l->PositionAt(11, 20), (CaretPosition{4, Downstream}));
  EXPECT_EQ(l->PositionAt(-5, 20), (CaretPosition{3, Downstream}));
  // Left from the start of a line: the rightmost stop of the line before.
  EXPECT_EQ(l->MoveCaret({3, Downstream}, -1), (CaretPosition{2, Upstream}));
  EXPECT_EQ(l->MoveCaret({0, Downstream}, -1), (CaretPosition{0, Downstream}));
  EXPECT_EQ(l->MoveCaret({2, Upstream}, 1), (CaretPosition{3, Downstream}));
  EXPECT_EQ(l->MoveCaret({5, Upstream}, 1), (CaretPosition{5, Upstream}));
  // Graphemes move as one: "e" with a combining accent.
  LayoutRef g = f.layout("e\u0301x");
  EXPECT_EQ(g->MoveCaret({0, Downstream}, 1), (CaretPosition{2, Upstream}));
}

TEST(CaretTest, SelectionRangesAcrossLines) {
  textFixture f;
  LayoutRef l = f.layout("ab\ncd ef", 35);  // lines "ab", "cd ", "ef"
  ASSERT_EQ(l->Lines.size(), 3u);
  // The line break joins the first two lines; the space that ends the soft-wrapped line has
  // no glyph, so no extent, and stays out.
  EXPECT_EQ(l->SelectionRanges({1, Downstream}, {7, Downstream}), (std::vector<Range>{{1, 5}, {6, 7}}));
  EXPECT_EQ(l->SelectionRanges({7, Downstream}, {1, Downstream}), (std::vector<Range>{{1, 5}, {6, 7}}));
  EXPECT_EQ(l->SelectionRanges({4, Downstream}, {4, Downstream}), (std::vector<Range>{}));
}

}  // namespace
}  // namespace vexa::text
