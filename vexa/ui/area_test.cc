// Text areas lay out only the paragraphs near the view and keep the top paragraph in place.

#include "vexa/ui/area.h"

#include <gtest/gtest.h>

#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/textapi.h"

namespace vexa::ui {
namespace {

using testing::fieldWindow;

TEST(UITextArea, TenThousandParagraphsLayOutOnlyTheView) {
  std::string value;
  for (int i = 0; i < 10000; i++) {
    value += i % 7 == 0 ? "a paragraph long enough to wrap over lines" : "short";
    value += '\n';
  }
  uint64_t id = 0;
  fieldWindow w([&](Context& c) { id = c.TextAreaBase(&value).Width(100).Height(100).FontSize(14).ID(); });
  w.frame();
  editor& ed = w.ed(id);
  ASSERT_NE(ed.area, nullptr);
  area& a = *ed.area;
  EXPECT_EQ(ed.buf.paragraphs(), 10001);
  EXPECT_LT(a.laid, 40) << "only the paragraphs near the view are shaped";
  EXPECT_GT(a.first, 9900) << "the caret, at the end, is shown";

  a.setScroll(a.total(ed.buf) / 2);
  w.frame();
  EXPECT_LT(a.laid, 80);
  EXPECT_GT(a.first, 3000);
  EXPECT_LT(a.first, 7000);
  int anchor = a.anchor;
  double off = a.anchorOff;
  w.frame();
  w.frame();
  EXPECT_EQ(a.anchor, anchor) << "the paragraph at the top stays there while estimates change";
  EXPECT_DOUBLE_EQ(a.anchorOff, off);
  EXPECT_NEAR(a.scroll, a.top(anchor) + off, 1e-6);
}

// While an input method composes at the caret, the laid-out paragraph holds the composition:
// a position inside it (a click on it) stands for the caret, one after it for the text after.
TEST(UITextArea, APositionInsideACompositionIsTheCaret) {
  std::string value = "abc\ndef";
  uint64_t id = 0;
  fieldWindow w([&](Context& c) { id = c.TextAreaBase(&value).Width(300).Height(100).FontSize(14).ID(); });
  w.frame();
  editor& ed = w.ed(id);
  ASSERT_NE(ed.area, nullptr);
  area& a = *ed.area;
  ed.caret = ed.anchor = 5;  // "d|ef"
  ed.compose = "XYZ";        // laid out as "dXYZef"
  struct Case {
    int laid, index;
  };
  const Case cases[] = {{0, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 6}, {6, 7}};
  for (const Case& c : cases) EXPECT_EQ(a.global(ed, 1, c.laid), c.index) << "laid-out position " << c.laid;
  EXPECT_EQ(a.local(ed, 1, 5), 1) << "the caret stays before the composition";
  EXPECT_EQ(a.local(ed, 1, 6), 5) << "text after it moves past it";
  EXPECT_EQ(a.global(ed, 0, 2), 2) << "another paragraph is not shifted";
}


// A tracker follows the paragraphs of the area it is attached to: their tops and rows as the
// area lays them out, and a fixed line height before the first layout.
TEST(UITextLines, TheTrackerFollowsTheAreasParagraphs) {
  TextLines loose;
  EXPECT_EQ(loose.Count(), 0) << "unattached";
  EXPECT_EQ(loose.Height(), 0);
  EXPECT_EQ(loose.At(30), 0);
  EXPECT_EQ(loose.Rows(0), (std::vector<int>{0}));

  // Ten code points fit a row of 100: the second paragraph wraps into three rows.
  std::string value = "one\naaaa bbbb cccc dddd eeee\n\nlast";
  TextLines lines;
  float before = -1;
  uint64_t id = 0;
  fieldWindow w([&](Context& c) {
    id = c.TextAreaBase(&value).Width(100).Height(200).TrackLines(&lines).ID();
    if (before < 0) before = lines.Top(3);
  });
  w.frame();
  EXPECT_EQ(before, 54) << "before the first layout: 3 lines of 18";
  EXPECT_EQ(lines.Count(), 4);
  float h = w.ed(id).area->lineH;
  ASSERT_GT(h, 0);
  const float tops[] = {0, h, 4 * h, 5 * h};
  for (int i = 0; i < 4; i++) EXPECT_EQ(lines.Top(i), tops[i]) << "line " << i;
  EXPECT_EQ(lines.Top(9), 6 * h) << "past the end: the total height";
  EXPECT_EQ(lines.Height(), 6 * h);
  struct at {
    float y;
    int line;
  };
  for (const at& c : {at{-5, 0}, at{h - 1, 0}, at{h, 1}, at{4 * h + 1, 2}, at{1000, 3}}) {
    EXPECT_EQ(lines.At(c.y), c.line) << "y " << c.y;
  }
  EXPECT_EQ(lines.Rows(1), (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(lines.Rows(2), (std::vector<int>{0})) << "an empty line has one row";
  EXPECT_EQ(lines.Rows(7), (std::vector<int>{0})) << "out of range";
  EXPECT_EQ(lines.AppendRows({5}, 0), (std::vector<int>{5, 0}));
}

}  // namespace
}  // namespace vexa::ui
