// Long texts in fields: a single line is laid out only around the caret, and a text area
// holds a paste of megabytes within a few times its size, on many lines or on one, whose
// pieces are laid out only near the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/testutil/heap.h"
#include "base/testutil/testutil.h"
#include "base/utf8.h"
#include "vexa/internal/text/edit.h"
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

TEST(UIFieldLongText, ALongLineInATextAreaIsLaidOutInPiecesNearTheView) {
  longField f(true);
  std::string text;
  for (int i = 0; text.size() < (size_t{4} << 20); i++) text += "word" + std::to_string(i) + " ";
  const auto size = static_cast<int64_t>(text.size());
  const int n = static_cast<int>(text.size());
  f.shaped();
  base::testutil::ResetPeakResident();
  const int64_t before = base::testutil::StatusBytes("VmRSS"), heldBefore = base::testutil::HeapInUse();
  f.paste(text);
  const int64_t peak = base::testutil::StatusBytes("VmHWM") - before;
  ASSERT_EQ(f.value, text);
  const auto [most, all] = f.shaped();
  EXPECT_LE(most, static_cast<size_t>(2 * pieceLeast)) << "the line is never laid out whole";
  EXPECT_LT(all, 100000u) << "only the pieces near the view are laid out";
  EXPECT_LT(peak, 8 * size + (base::testutil::AddressSanitized() ? int64_t{256} << 20 : 0)) << (peak >> 20) << " MiB";
  area& a = *f.ed().area;
  const std::vector<piece> cuts = cutPieces(text);
  ASSERT_GT(cuts.size(), 500u);
  EXPECT_EQ(a.blocks(f.ed().buf), static_cast<int>(cuts.size()));
  EXPECT_LE(a.laid, 8);
  EXPECT_EQ(a.blockOf(0), 0);
  EXPECT_EQ(a.paraOf(static_cast<int>(cuts.size()) - 1), 0);

  // The caret at the end is shown; a key lays out what it changed.
  const float lastY = f.ed().caretRect(f.w.st(f.id)).Y;
  f.w.type("x");
  f.w.frame();
  EXPECT_EQ(f.value, text + "x");
  EXPECT_LT(f.shaped().second, 20000u) << "a key lays out what it changed";
  EXPECT_EQ(a.blocks(f.ed().buf), static_cast<int>(cuts.size()));
  EXPECT_EQ(f.ed().caretRect(f.w.st(f.id)).Y, lastY) << "the caret stays where it was shown";

  // Across the edge between two pieces: the second starts a line; a step left goes into the
  // first, a step right comes back.
  const int edge = cuts[cuts.size() / 2].rune;
  f.ed().caret = f.ed().anchor = edge;
  f.ed().caretAffinity = f.ed().anchorAffinity = TextDownstream;
  f.ed().reveal();
  f.w.frame();
  EXPECT_EQ(f.caretX(), 0) << "a piece starts a line";
  EXPECT_EQ(f.ed().lineEdges(edge).first, edge);
  f.w.press(KeyLeft);
  EXPECT_EQ(f.ed().caret, edge - 1);
  f.w.press(KeyRight);
  EXPECT_EQ(f.ed().caret, edge);
  f.w.press(KeyRight);
  EXPECT_EQ(f.ed().caret, edge + 1);
  // Typed into, the piece is cut again where it was: what follows keeps its pieces.
  f.w.type("y");
  f.w.frame();
  std::string now = text + "x";
  now.insert(static_cast<size_t>(edge + 1), "y");
  ASSERT_EQ(f.value, now);
  const std::vector<piece> recut = cutPieces(now);
  EXPECT_EQ(a.blocks(f.ed().buf), static_cast<int>(recut.size()));
  for (int k = 0; k < a.blocks(f.ed().buf); k++) {
    ASSERT_EQ(a.blockStart(f.ed().buf, k), recut[static_cast<size_t>(k)].rune) << "block " << k;
  }
  // A click on the text shown lands on it.
  const state* st = f.w.st(f.id);
  f.w.click(st->x + 5, st->y + 5);
  f.w.frame();
  const int clicked = f.ed().caret;
  EXPECT_GT(clicked, 0);
  EXPECT_LT(clicked, n);

  // All of it selected and taken away: back to one empty paragraph and no layouts kept, and
  // of the text's storage only the undo steps' copies stay (what was pasted and what was
  // taken away).
  f.w.press(KeyLetter('a'), ModCmd);
  f.w.press(KeyBackspace);
  f.w.frame();
  EXPECT_TRUE(f.value.empty());
  EXPECT_EQ(a.blocks(f.ed().buf), 1);
  EXPECT_LE(a.laid, 1);
  EXPECT_LT(f.value.capacity(), size_t{1} << 20) << "the emptied string keeps its storage";
  // The test's own copies go first: the clipboard's and the expected text.
  std::string().swap(f.w.h.clip);
  std::string().swap(now);
  const int64_t left = base::testutil::HeapInUse() - heldBefore;
  EXPECT_LT(left, 2 * size + (int64_t{1} << 20)) << (left >> 20) << " MiB held once emptied";
}

// Pieces are cut on the edges of grapheme clusters, at spaces where there are some, within
// their bounds of length; an edit cuts again only until the cuts meet the old ones, to the
// same pieces as cutting the new text whole.
TEST(UIFieldLongText, PiecesOfLongParagraphs) {
  auto repeat = [](std::string_view unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
  };
  struct shape {
    const char* name;
    std::string text;
  };
  const shape shapes[] = {
      {"words", repeat("lorem ipsum dolor ", 200000)},
      {"one word", std::string(100000, 'a')},
      {"ideographs", repeat("\u6f22\u5b57\u304b\u306a", 120000)},
      {"accents", repeat("e\u0301\u0323", 60000)},
      {"families", repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 150000)},
      {"short", std::string(piecedAbove, 'a')},
  };
  for (const shape& c : shapes) {
    const std::vector<piece> cuts = cutPieces(c.text);
    const std::u32string runes = base::utf8::ToRunes(c.text);
    const int n = static_cast<int>(runes.size());
    if (n <= piecedAbove) {
      EXPECT_TRUE(cuts.empty()) << c.name;
      continue;
    }
    ASSERT_GT(cuts.size(), 1u) << c.name;
    text::Boundaries g;
    g.Reset(runes);
    const std::vector<int>& edges = g.graphemes();
    for (size_t j = 0; j < cuts.size(); j++) {
      const int start = cuts[j].rune, end = j + 1 < cuts.size() ? cuts[j + 1].rune : n;
      EXPECT_EQ(cuts[j].byte, static_cast<int>(base::utf8::FromRunes(std::u32string_view(runes).substr(0, static_cast<size_t>(start))).size()))
          << c.name << " piece " << j;
      EXPECT_TRUE(std::binary_search(edges.begin(), edges.end(), start)) << c.name << ": piece " << j << " splits a cluster";
      if (j + 1 < cuts.size()) {
        EXPECT_GE(end - start, pieceLeast) << c.name << " piece " << j;
        EXPECT_LE(end - start, 2 * pieceLeast + 64) << c.name << " piece " << j;
      } else {
        EXPECT_GE(end - start, pieceLeast / 2) << c.name << ": the last piece";
      }
      if (std::string_view(c.name) == "words" && j > 0) {
        EXPECT_EQ(runes[static_cast<size_t>(start) - 1], U' ') << j;
      }
    }
    // Edits: a letter at the start, in the middle and at the end, a word taken out across a
    // cut, and a long stretch replaced.
    struct edit {
      int a, z;
      std::string ins;
    };
    const int mid = cuts[cuts.size() / 2].rune;
    for (const edit& e : {edit{0, 0, "x"}, edit{mid + 7, mid + 7, "y"}, edit{n, n, "z"}, edit{mid - 3, mid + 3, ""},
                          edit{10, 20000, "q"}, edit{mid, mid, std::string(pieceLeast, 'b') + " "}}) {
      std::u32string r = runes;
      const std::u32string ins = base::utf8::ToRunes(e.ins);
      r.replace(static_cast<size_t>(e.a), static_cast<size_t>(e.z - e.a), ins);
      const std::string after = base::utf8::FromRunes(r);
      const int shift = static_cast<int>(ins.size()) - (e.z - e.a);
      const int byteShift = static_cast<int>(after.size()) - static_cast<int>(c.text.size());
      const std::vector<piece> again = recutPieces(after, cuts, e.a, e.z, shift, byteShift), whole = cutPieces(after);
      ASSERT_EQ(again.size(), whole.size()) << c.name << ", an edit at " << e.a;
      for (size_t j = 0; j < whole.size(); j++) {
        EXPECT_EQ(again[j].rune, whole[j].rune) << c.name << ", an edit at " << e.a << ": piece " << j;
        EXPECT_EQ(again[j].byte, whole[j].byte) << c.name << ", an edit at " << e.a << ": piece " << j;
      }
    }
  }
}

}  // namespace
}  // namespace vexa::ui
