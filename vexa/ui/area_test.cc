// Text areas lay out only the paragraphs near the view and keep the top paragraph in place.

#include "vexa/ui/area.h"

#include <gtest/gtest.h>

#include "vexa/ui/fieldwin_test.h"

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

}  // namespace
}  // namespace vexa::ui
