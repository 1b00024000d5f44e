/*
 * Pins down the layout from the bottom up: cell widths, wrapping and blank marks by table, then
 * whole edits through Lines, and last the record of seen rows. The expected rows are written out
 * in full, so a change to a prefix, a note's wording or a break rule shows up here.
 */
#include "internal/dravo/editreview/editreview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo::editreview {
namespace {

using kelvo::integration::EditBody;
using kelvo::integration::EditHunk;

// The path is the same for every edit, as no expected row contains it.
EditBody edit(const std::string& tool, std::vector<EditHunk> hunks) {
  return EditBody{tool, "/w/a.txt", std::move(hunks)};
}

std::vector<std::string> texts(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.Text);
  return out;
}

// The cases cover clusters whose width is not the sum of their code points, and both forms of
// escape sequence: CSI, and OSC closed by ESC backslash.
TEST(EditReview, CellsByGrapheme) {
  struct row {
    std::string text;
    int cells;
  };
  const std::vector<row> table = {
      {"abc", 3},
      {"日本", 4},
      {"e\u0301", 1},                       // e and a combining accent
      {"\U0001F468\u200D\U0001F469", 2},    // a joined emoji pair is one cluster
      {"\u2764\uFE0F", 2},                  // a text symbol made emoji
      {"\x1b[31mred\x1b[0m", 3},
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", 4},
      {"", 0},
  };
  for (const row& r : table) EXPECT_EQ(Cells(r.text), r.cells) << r.text;
}

TEST(EditReview, Wraps) {
  struct row {
    bool hard;
    std::string text;
    int w;
    std::vector<std::string> rows;
  };
  const std::vector<row> table = {
      {false, "one two three", 7, {"one two", "three"}},
      {false, "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {false, "a\nb", 5, {"a", "b"}},
      {true, "ab  cdef", 3, {"ab ", " cd", "ef"}},  // spaces at a row's start stay
      {true, "日本語", 5, {"日本", "語"}},           // a wide cluster never straddles
      {true, "\x1b[1mabcd\x1b[0m", 2, {"\x1b[1mab", "cd\x1b[0m"}},
      {true, "", 4, {""}},
  };
  // The flag picks the wrapper, so one table holds both. The two differ at spaces: word wrap drops
  // the one at a break, hard wrap keeps it on whichever row it falls.
  for (const row& r : table) {
    EXPECT_EQ(r.hard ? HardWrap(r.text, r.w) : WordWrap(r.text, r.w), r.rows) << r.text;
  }
}

TEST(EditReview, Visible) {
  struct row {
    std::string in, out;
  };
  // Tabs inside a line depend on the column, while those at the end become a single mark whatever
  // the column.
  const std::vector<row> table = {
      {"\tx", "    x"},
      {"ab\tx", "ab  x"},
      {"x  ", "x··"},
      {"x\t", "x→"},
      {"日\tx", "日  x"},  // the wide character moves the column by 2
  };
  for (const row& r : table) EXPECT_EQ(visible(r.in), r.out) << r.in;
}

TEST(EditReview, LinesAtWidths) {
  const EditBody one = edit("Edit", {{"old line\n", "new line\n", false}});
  // 19 is the widest width that yields nothing; the next call uses 20, the narrowest that gives
  // rows.
  EXPECT_TRUE(Lines(one, 19).empty());
  const std::vector<Line> l = Lines(one, 20);
  ASSERT_EQ(l.size(), 2u) << "no heading for one plain hunk";
  EXPECT_EQ(l[0], (Line{0, KindOld, "- old line", false}));
  EXPECT_EQ(l[1], (Line{0, KindNew, "+ new line", false}));

  // At 20 cells the sides wrap at 18, continuation rows under two spaces.
  const std::string long20(20, 'x');
  const std::vector<Line> w = Lines(edit("Edit", {{"a\n", long20 + "\n", false}}), 20);
  // One row for the old "a", then 20 cells of new text cut into 18 and 2.
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].Text, "+ " + std::string(18, 'x'));
  EXPECT_EQ(w[2], (Line{0, KindNew, "  xx", true}));
}

TEST(EditReview, HeadingsNotesAndWrite) {
  // The first hunk has both notes and a new text without a final line feed; the second deletes its
  // text, which leaves a bare "+ ". Width 100 keeps the long heading on one row.
  const std::vector<Line> multi =
      Lines(edit("MultiEdit", {{"", "a", true}, {"b\nc\n", "", false}}), 100);
  EXPECT_EQ(texts(multi), (std::vector<std::string>{
                              "Change 1 of 2. It replaces every match, not only the first. The old text is empty.",
                              "- ",
                              "+ a",
                              "  (no line break at the end)",
                              "Change 2 of 2",
                              "- b",
                              "- c",
                              "+ ",
                          }));
  EXPECT_EQ(multi[0].kind, KindHead);
  EXPECT_EQ(multi[3].kind, KindNote);

  const std::vector<Line> write = Lines(edit("Write", {{"", "x\ny\n", false}}), 200);
  EXPECT_EQ(texts(write), (std::vector<std::string>{
                              "Writes the whole file. It replaces the file if the file exists.", "+ x", "+ y"}));
  // The old text is empty here, which for another tool would still produce a "- " row.
  for (const Line& line : write) EXPECT_NE(line.kind, KindOld);

  // The note wraps as words and keeps its two spaces on every row.
  const std::vector<Line> narrow = Lines(edit("Edit", {{"a", "b\n", false}}), 20);
  // One old row, two rows of note and one new row. "(no line break at" takes 17 of the 18 cells,
  // so "the" has to move down.
  ASSERT_EQ(narrow.size(), 4u);
  EXPECT_EQ(narrow[1].Text, "  (no line break at");
  EXPECT_EQ(narrow[2].Text, "  the end)");
  EXPECT_TRUE(narrow[2].Cont);
}

TEST(EditReview, ShownAndComplete) {
  auto r = New(5, 40);
  EXPECT_FALSE(Complete(r.get()));
  Shown(r.get(), 41, 0, 5);
  EXPECT_EQ(Left(r.get()), 5) << "another width changes nothing";
  // A negative start is cut to 0, so this marks rows 0 and 1, and the next call repeats them.
  Shown(r.get(), 40, -3, 2);
  Shown(r.get(), 40, 0, 2);
  EXPECT_EQ(Left(r.get()), 3) << "the same rows twice count once";
  // The end is cut to the 5 rows there are; marking rows 2 to 4 brings the count to zero.
  Shown(r.get(), 40, 2, 99);
  EXPECT_TRUE(Complete(r.get()));
  EXPECT_EQ(Width(r.get()), 40);

  auto none = New(0, 40);
  EXPECT_EQ(Left(none.get()), 0);
  EXPECT_FALSE(Complete(none.get())) << "no rows never completes";
  EXPECT_FALSE(Complete(nullptr));
  EXPECT_EQ(Left(nullptr), 0);
  // There is nothing to compare: the call only has to return with a null review.
  Shown(nullptr, 40, 0, 1);
}

}  // namespace
}  // namespace dravo::editreview
