// Long texts in fields: a single line is laid out only around the caret, and a text area
// holds a paste of megabytes within a few times its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/testutil/testutil.h"
#include "vexa/ui/area.h"
#include "vexa/ui/fieldwin_test.h"

namespace vexa::ui {
namespace {

using testing::fieldWindow;

struct longField {
  std::string value, spare;
  bool multiline;
  uint64_t id = 0, other = 0;
  fieldWindow w{[this](Context& c) {
    Element e = multiline ? c.TextAreaBase(&value).Lines(2, 8) : c.TextInputBase(&value).Height(20);
    id = e.Width(300).ID();
    other = c.TextInputBase(&spare).Size(100, 20).ID();
  }};

  explicit longField(bool area) : multiline(area) {
    w.frame();
    w.focus(id);
    w.frame();
  }
  editor& ed() { return w.ed(id); }
  void paste(std::string text) {
    w.h.clip = std::move(text);
    w.command("paste");
    w.frame();
  }
  // The most code points, and all of them, that the text engine was asked to shape since the
  // last call.
  std::pair<size_t, size_t> shaped() {
    size_t most = 0, all = 0;
    for (const auto& s : w.txt.eng->shapes) {
      most = std::max(most, s.text.size());
      all += s.text.size();
    }
    w.txt.eng->shapes.clear();
    return {most, all};
  }
  float caretX() { return ed().caretRect(w.st(id)).X - w.st(id)->x; }
};

std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(UIFieldLongText, ASingleLineIsLaidOutAroundTheCaret) {
  longField f(false);
  const std::string text = letters(50000);
  const int n = static_cast<int>(text.size());
  f.paste(text);
  ASSERT_EQ(f.value, text);
  EXPECT_LE(f.shaped().first, 8192u) << "the paste is laid out around the caret at its end";
  ASSERT_TRUE(f.ed().layout);
  EXPECT_LE(f.ed().layout->Runes.size(), 8192u);
  EXPECT_EQ(f.ed().winEnd, n);
  EXPECT_EQ(f.caretX(), 299) << "the caret at the right edge, one point left for it";

  f.w.click(f.w.st(f.id)->x + 285, f.w.st(f.id)->y + 10);
  f.w.frame();
  EXPECT_EQ(f.ed().caret, n - 1) << "a click lands on the text shown";

  f.w.press(KeyHome);
  EXPECT_EQ(f.ed().winStart, 0);
  EXPECT_EQ(f.caretX(), 0);

  // Walking right across the window's far reach: the window moves on, the caret steps on by
  // one character on screen.
  f.ed().caret = f.ed().anchor = 6144;
  f.w.frame();
  ASSERT_EQ(f.ed().winStart, 0);
  ASSERT_EQ(f.caretX(), 299);
  f.w.press(KeyRight);
  EXPECT_GT(f.ed().winStart, 0);
  EXPECT_EQ(f.ed().caret, 6145);
  EXPECT_EQ(f.caretX(), 299);
  f.w.press(KeyLeft);
  EXPECT_EQ(f.caretX(), 289);

  // A selection reaching beyond the window keeps all of it.
  f.w.press(KeyLetter('a'), ModCmd);
  f.w.press(KeyLeft, ModShift);
  EXPECT_EQ(f.ed().selectedRanges(), (std::vector<runeRange>{{0, n - 1}}));
  f.w.press(KeyRight, ModShift);
  f.w.press(KeyLetter('x'), ModCmd);
  EXPECT_EQ(f.w.h.clip, text);
  EXPECT_TRUE(f.value.empty());

  // Away from the focus the field shows the start of its text.
  f.paste(text);
  f.w.focus(f.other);
  f.w.frame();
  EXPECT_EQ(f.ed().winStart, 0);
  EXPECT_EQ(f.ed().scrollX, 0);
}

// Backspace and Delete find clusters near the caret without segmenting the whole line.
TEST(UIFieldLongText, ClustersAtTheEdgesOfALongLine) {
  longField f(false);
  const std::string plain(50000, 'a'), accent = "e\u0301";
  f.paste(accent + plain + accent);
  f.w.press(KeyBackspace);
  EXPECT_EQ(f.value, accent + plain);
  f.w.press(KeyHome);
  f.w.press(KeyDelete);
  EXPECT_EQ(f.value, plain);
}

TEST(UIFieldLongText, ATextAreaHoldsAPasteOfMegabytesNearItsSize) {
  longField f(true);
  std::string text;
  for (int i = 0; i < 100000; i++) text += letters(99) + "\n";
  const auto size = static_cast<int64_t>(text.size());
  f.shaped();
  base::testutil::ResetPeakResident();
  const int64_t before = base::testutil::StatusBytes("VmRSS");
  f.paste(text);
  const int64_t peak = base::testutil::StatusBytes("VmHWM") - before;
  ASSERT_EQ(f.value.size(), text.size());
  EXPECT_LT(f.shaped().second, 100000u) << "only the paragraphs near the view are laid out";
  // The text, its copies in the bound string, the clipboard and the undo step, and the table
  // of paragraphs; the sanitizer's allocator keeps what was freed for a while.
  EXPECT_LT(peak, 8 * size + (base::testutil::AddressSanitized() ? int64_t{256} << 20 : 0)) << (peak >> 20) << " MiB";

  f.w.type("x");
  f.w.frame();
  EXPECT_TRUE(f.value.ends_with("\nx"));
  EXPECT_LT(f.shaped().second, 10000u) << "a key lays out what it changed";
  f.w.press(KeyLetter('a'), ModCmd);
  f.w.press(KeyBackspace);
  EXPECT_TRUE(f.value.empty());
  ASSERT_TRUE(f.ed().area);
  EXPECT_LE(f.ed().area->laid, 1);
}

}  // namespace
}  // namespace vexa::ui
