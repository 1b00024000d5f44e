#include "vexa/ui/editor/state.h"

#include <gtest/gtest.h>

namespace vexa::editor {
namespace {

// A state measured at 10 px per character with 30 px rows.
void sized(State& s) {
  s.Font.Size = 20;
  s.LineHeight = 1.5f;
}

TEST(EditorState, ZeroStateAndPrimary) {
  State s;
  s.Select(3, 1);
  ASSERT_NE(s.Buffer, nullptr);
  EXPECT_EQ(s.Selection(), (Selection{0, 0}));

  State t;
  t.Buffer = NewBuffer("abcdefghij");
  t.SetSelections({{8, 9}, {0, 1}, {4, 5}});
  EXPECT_EQ(t.Selection(), (Selection{4, 5}));  // the last given is the newest
  EXPECT_EQ(t.Selections().front(), (Selection{0, 1}));
  EXPECT_EQ(t.SelectedText(), "a\ne\ni");
  t.SetSelections({});  // nothing
  EXPECT_EQ(t.Selections().size(), 3u);
  // A position inside a character moves to its start.
  t.Buffer->Set("aé b");
  t.Select(2, 2);
  EXPECT_EQ(t.Cursor(), 1);
  t.GoTo({0, 2});
  EXPECT_EQ(t.Cursor(), 1);
  EXPECT_EQ(t.CursorPos(), (Pos{0, 1}));

  State f;
  f.FitContent = true;
  EXPECT_FALSE(f.options().scrollPastEnd);
  EXPECT_TRUE(State().options().scrollPastEnd);
}

TEST(EditorState, Diagnostics) {
  State s;
  s.Buffer = NewBuffer("hello world");
  s.ensure();
  const uint64_t v0 = s.Buffer->Version();
  s.SetDiagnostics(v0, {{6, 11, SeverityWarning, "b", ""}, {0, 5, SeverityError, "a", ""}});
  ASSERT_EQ(s.Diagnostics().size(), 2u);
  EXPECT_EQ(s.Diagnostics()[0].Message, "a");
  // From an older version still in the log: carried forward.
  s.Buffer->Edit({{0, 0, ">> "}});
  s.SetDiagnostics(v0, {{0, 5, SeverityError, "old", ""}});
  ASSERT_EQ(s.Diagnostics().size(), 1u);
  EXPECT_EQ(s.Diagnostics()[0].Start, 3);
  EXPECT_EQ(s.Diagnostics()[0].End, 8);
  // A version trimmed from the log: ignored.
  for (int i = 0; i < 300; ++i) s.Buffer->Edit({{0, 0, "x"}});
  s.SetDiagnostics(v0, {{0, 1, SeverityHint, "gone", ""}});
  EXPECT_EQ(s.Diagnostics()[0].Message, "old");
}

TEST(EditorState, TwoStatesFollowEachOthersEdits) {
  auto buf = NewBuffer("line0\nline1\nline2\nline3\nline4\nline5");
  State a, b;
  a.Buffer = b.Buffer = buf;
  sized(a);
  sized(b);
  a.Select(6, 11);   // "line1"
  b.Select(12, 12);  // a caret at line 2
  a.ensure();
  a.ed.folds = {{3, 5}};
  a.ed.marked = {{18, 23}};
  a.ed.anchorLine = 4;
  a.SetDiagnostics(buf->Version(), {{24, 29, SeverityError, "", ""}});

  // b inserts a line at the top and deletes line 1's text.
  buf->Edit({{0, 0, "new\n"}});
  EXPECT_EQ(b.Cursor(), 16);
  buf->Edit({{10, 15, ""}});
  EXPECT_EQ(a.Selection(), (Selection{10, 10}));  // its text deleted: a caret at the deletion point
  EXPECT_EQ(a.Folded(), (std::vector<int64_t>{4}));
  EXPECT_EQ(a.ed.folds[0].end, 6);
  EXPECT_EQ(a.ed.marked[0].Start, 17);
  EXPECT_EQ(a.ed.anchorLine, 5);
  EXPECT_EQ(a.Diagnostics()[0].Start, 23);
  // An insertion at a caret puts it after the inserted text.
  EXPECT_EQ(b.Cursor(), 11);
  buf->Edit({{11, 11, "ZZ"}});
  EXPECT_EQ(b.Cursor(), 13);
  // A fold whose lines are all deleted disappears.
  buf->Set("x");
  a.ensure();
  EXPECT_TRUE(a.Folded().empty());
}

TEST(EditorState, SelectionHistory) {
  State s;
  s.Buffer = NewBuffer(std::string(2000, 'a'));
  s.Select(1, 1);
  const size_t before = s.ed.selUndo.size();
  auto same = s.ed.sels;
  s.ed.setSels(same, revealNone);
  EXPECT_EQ(s.ed.selUndo.size(), before);
  for (int i = 0; i < 1100; ++i) s.Select(i, i);
  EXPECT_EQ(s.ed.selUndo.size(), 1024u);
  EXPECT_EQ(s.ed.selUndo.front().front().head, 1100 - 1025);
  EXPECT_EQ(s.ed.reveal, revealFit);
}

TEST(EditorState, GeometryAndVerticalMoves) {
  State s;
  sized(s);
  s.Buffer = NewBuffer("abc\ndefgh\nij\nkl\nmnop");
  s.ensure();
  auto& e = s.ed;
  auto [r, ok] = e.caretRect(6);
  ASSERT_TRUE(ok);
  EXPECT_FLOAT_EQ(r.X, 20);
  EXPECT_FLOAT_EQ(r.Y, 30);
  EXPECT_FLOAT_EQ(r.W, 2);
  EXPECT_EQ(e.offsetAt(21, 45), 6);
  EXPECT_EQ(e.offsetAt(500, 45), 9);
  EXPECT_EQ(e.verticalMove(1, -1, -1), (std::pair<int64_t, float>{0, 10}));
  EXPECT_EQ(e.verticalMove(19, -1, 1), (std::pair<int64_t, float>{20, 30}));
  EXPECT_EQ(e.verticalMove(8, -1, 1).first, 12);  // the goal column is kept within the shorter line
  // Folded lines are skipped.
  e.folds = {{1, 3}};
  e.view.heights.hidden = e.hiddenSpans();
  e.view.heights.dirty = true;
  EXPECT_EQ(e.verticalMove(1, -1, 1).first, 5);   // to line 1, the fold's start line
  EXPECT_EQ(e.verticalMove(5, -1, 1).first, 17);  // over lines 2 and 3 to line 4
  EXPECT_FALSE(e.caretRect(11).second);
  EXPECT_EQ(e.offsetAt(0, 60), 16);
  // Scrolling: with scroll past end the last line can reach the top.
  e.viewH = 60;
  EXPECT_DOUBLE_EQ(e.scrollMax(), 3 * 30 - 30);
  e.o.scrollPastEnd = false;
  EXPECT_DOUBLE_EQ(e.scrollMax(), 30);
  e.viewH = 600;
  EXPECT_DOUBLE_EQ(e.scrollMax(), 0);
}

TEST(EditorState, RevealAndAnchor) {
  State s;
  sized(s);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  s.Buffer = NewBuffer(text);
  s.ensure();
  auto& e = s.ed;
  e.viewH = 300;  // ten rows
  e.r = {0, 0, 400, 300};
  s.Select(50 * 5, 50 * 5);
  e.doReveal();
  // Fit: the caret's line ends 3 lines above the bottom edge.
  EXPECT_DOUBLE_EQ(e.scrollY, 51 * 30 + 90 - 300);
  const double y = e.scrollY;
  s.Select(48 * 5, 48 * 5);  // inside the margins: no scroll
  e.doReveal();
  EXPECT_DOUBLE_EQ(e.scrollY, y);
  // The anchor line keeps the text under the top edge when lines above change.
  e.setScroll(40 * 30 + 7);
  EXPECT_EQ(e.anchorLine, 40);
  s.Buffer->Edit({{0, 0, "a\nb\n"}});
  s.ensure();
  e.restoreScroll();
  EXPECT_DOUBLE_EQ(e.scrollY, 42 * 30 + 7);
  // One visible line: no margin.
  e.viewH = 30;
  s.Select(4 + 88 * 5, 4 + 88 * 5);  // line 90
  e.reveal = revealTop;
  e.doReveal();
  EXPECT_DOUBLE_EQ(e.scrollY, 90 * 30);
}

TEST(EditorState, GutterWidth) {
  State s;
  sized(s);
  std::string text(12344, '\n');
  s.Buffer = NewBuffer(text);
  s.NoFolding = true;
  s.ensure();
  // 5 digit cells + 1.5 cells + 4, in 10 px cells.
  EXPECT_FLOAT_EQ(s.ed.gutterWidth(), 50 + 15 + 4);
  s.ed.o.lineNumbers = LineNumbersOff;
  EXPECT_FLOAT_EQ(s.ed.gutterWidth(), 0);
  s.ed.o.folding = true;
  EXPECT_FLOAT_EQ(s.ed.gutterWidth(), 28);  // 0.8 × 30 + 4
}

}  // namespace
}  // namespace vexa::editor
