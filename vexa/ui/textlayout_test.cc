// Text layout objects: UTF-16 offsets snapped to graphemes, lines, objects, threads.

#include "vexa/ui/textlayout.h"

#include <gtest/gtest.h>

#include <thread>

#include "vexa/ui/fieldwin_test.h"

namespace vexa::ui {
namespace {

// Checks TextLayout on short strings whose offsets can be counted by hand. run wraps a string in a
// span and make lays spans out at size 14. Each test creates its testText before the layout, so
// the layout is destroyed first.
Span run(std::string text) {
  Span s;
  s.Text = std::move(text);
  return s;
}

TextLayout make(std::vector<Span> spans, float width = 0) {
  textStyleRequest base;
  base.Size = 14;
  // A TextLayout holds a mutex and so can be neither copied nor moved; returning the constructor
  // call itself builds it in the caller's variable.
  return TextLayout(std::move(spans), base, width);
}

TEST(UITextLayout, OffsetsInsideACharacterSnapToItsStart) {
  testing::testText txt;
  // In units, a is at 0, the emoji at 1 and 2, b at 3 and the end at 4.
  TextLayout l = make({run("a\U0001F600b")});
  EXPECT_EQ(l.Caret(2), l.Caret(1)) << "between the two units of the emoji: before it";
  EXPECT_NE(l.Caret(3), l.Caret(1));
  std::vector<Rect> sel = l.SelectionRects({{2, 3}});
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0], (l.SelectionRects({{1, 3}})[0])) << "half of the pair selects all of it";
  EXPECT_EQ(l.Caret(-4), l.Caret(0));
  EXPECT_EQ(l.Caret(99), l.Caret(4));
  EXPECT_EQ(l.IndexAt({100, 5}), 4);
  EXPECT_EQ(l.MoveCaret({1, 0}, 1).Index, 3) << "one visual step over the whole character";
}

TEST(UITextLayout, GraphemeBoundaries) {
  testing::testText txt;
  // The mark at offset 1 joins the e before it, so the boundaries are 0, 2 and 3.
  TextLayout l = make({run("e\u0301x")});
  EXPECT_EQ(l.NextBoundary(0), 2) << "the letter and its combining mark";
  EXPECT_EQ(l.PreviousBoundary(2), 0);
  EXPECT_EQ(l.NextBoundary(3), 3) << "the end stays the end";
  EXPECT_EQ(l.PreviousBoundary(0), 0);
  EXPECT_EQ(l.PreviousBoundary(-7), 0);
  EXPECT_EQ(l.Caret(1), l.Caret(0)) << "inside the cluster: its start";
}

TEST(UITextLayout, LinesAndObjectsInUnits) {
  testing::testText txt;
  Span object = run("\uFFFC");
  object.ObjectWidth = 10;
  object.ObjectDescent = 4;
  // The emoji takes units 0 and 1, the line break 2, b 3 and the object 4, so the second line runs
  // from 3 to 5.
  TextLayout l = make({run("\U0001F600\n"), run("b"), object});
  std::vector<TextLine> lines = l.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Start, 0);
  EXPECT_EQ(lines[1].Start, 3);
  EXPECT_EQ(lines[1].End, 5);
  std::vector<TextObject> objects = l.Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].Index, 4);
  EXPECT_FLOAT_EQ(objects[0].Rect.H, 4) << "without a height the box is its descent";
  EXPECT_FLOAT_EQ(objects[0].Rect.Y, lines[1].Baseline);
  auto [w, h] = l.Size();
  EXPECT_GT(w, 0);
  EXPECT_FLOAT_EQ(h, lines[1].Rect.Y + lines[1].Rect.H);
}

TEST(UITextLayout, ManyThreadsAskOneLayout) {
  testing::testText txt;
  TextLayout l = make({run(std::string(200, 'x'))}, 300);
  std::vector<std::thread> threads;
  std::vector<int> sums(4);
  for (int t = 0; t < 4; t++) {
    // t is captured by value because the loop goes on changing it. Each thread adds to its own
    // element of sums, so the vector needs no lock, and equal questions must give equal sums.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; i++) sums[static_cast<size_t>(t)] += l.NextBoundary(i) + static_cast<int>(l.Lines().size());
    });
  }
  for (std::thread& t : threads) t.join();
  for (int s : sums) EXPECT_EQ(s, sums[0]);
}

}  // namespace
}  // namespace vexa::ui
