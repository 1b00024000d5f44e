/*
 * Drives the editor's command runner and its key tables through an in-memory State, with no
 * window. The tests build a small text with byte-offset selections, run a command or feed a key,
 * then compare text, selection and scroll. Keys go through the same lookup as a user's, so chord
 * state carries over from one key to the next inside a test, as do undo history and selection.
 * Expected offsets are byte positions counted by hand from the literal text, so changing a literal
 * means recounting them.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

using Sels = std::vector<Selection>;
using ui::ModAlt, ui::ModCtrl, ui::ModShift, ui::ModSuper;

// Holds one State with fixed font, line height and indent, so that tests don't depend on defaults.
// Selections are {anchor, head} pairs; without any, a single caret stands at 0.
struct Ed {
  State s;
  explicit Ed(std::string_view text, Sels sels = {{0, 0}}, std::string_view lang = "") {
    s.Buffer = NewBuffer(text);
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.Font.Size = 20;
    s.LineHeight = 1.5f;
    s.TabSize = 4;
    s.Indent = IndentSpaces;
    s.SetSelections(sels);
  }
  editor& e() { return s.ed; }
  std::string text() { return s.Buffer->String(); }
  // Sends one key-down event through retry, and returns whether the editor used the key. True does
  // not mean that a command ran: the first key of a chord gives true as well.
  bool key(ui::Modifiers m, ui::Key k) {
    ui::InputEvent ev;
    ev.Kind = ui::InputKeyDown;
    ev.Mods = m;
    ev.Key = k;
    return s.ed.retry([&] { return s.ed.key(ev); });
  }
};

std::string lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

TEST(EditorCommands, Names) {
  EXPECT_EQ(String(NoCommand), "none");
  EXPECT_EQ(String(ToggleLineNumbers), "toggleLineNumbers");
  EXPECT_EQ(String(static_cast<Command>(126)), "unknown");
  EXPECT_EQ(String(SelectLeft), "selectLeft");
  EXPECT_EQ(String(FoldLevel9), "foldLevel9");
  Ed e("abc");
  // Both the zero command and a number outside the table must be refused by a false result.
  EXPECT_FALSE(e.s.Run(NoCommand));
  EXPECT_FALSE(e.s.Run(static_cast<Command>(200)));
}

TEST(EditorCommands, HorizontalMotion) {
  Ed e("0123456789", {{4, 9}});
  // With a selection, a plain move collapses it to its near edge and takes no further step: 4..9
  // becomes 4, not 8. The select form keeps the anchor at 4 and moves only the head, 9 to 8.
  e.s.Run(MoveLeft);
  EXPECT_EQ(e.s.Selection(), (Selection{4, 4}));
  e.s.Select(4, 9);
  e.s.Run(SelectLeft);
  EXPECT_EQ(e.s.Selection(), (Selection{4, 8}));
  // Smart home toggles between the first non-blank character and the line start.
  Ed h("x\n    abc", {{9, 9}});
  h.s.Run(MoveLineStart);
  EXPECT_EQ(h.s.Cursor(), 6);
  h.s.Run(MoveLineStart);
  EXPECT_EQ(h.s.Cursor(), 2);
  h.s.Run(MoveLineStart);
  EXPECT_EQ(h.s.Cursor(), 6);
  h.s.Run(MoveLineEnd);
  EXPECT_EQ(h.s.Cursor(), 9);
  // Paragraphs.
  Ed p("a\nb\n\nc\nd", {{6, 6}});
  // The blank line is at offset 4. Going down from 6 finds no later blank line and stops at the
  // text's end, 8; going up stops on the blank line itself.
  p.s.Run(MoveParagraphDown);
  EXPECT_EQ(p.s.Cursor(), 8);
  p.s.Run(MoveParagraphUp);
  EXPECT_EQ(p.s.Cursor(), 4);
  p.s.Select(1, 1);
  p.s.Run(MoveParagraphUp);
  EXPECT_EQ(p.s.Cursor(), 0);
}

TEST(EditorCommands, FoldedLinesAreSkipped) {
  Ed e("head\n  a\n  b\ntail", {{4, 4}});
  e.e().folds = {{0, 2}};
  e.s.Run(MoveRight);
  EXPECT_EQ(e.s.Cursor(), 13);  // the start of the line after the fold
  e.s.Run(MoveLeft);
  EXPECT_EQ(e.s.Cursor(), 4);  // the end of the fold's first line
}

TEST(EditorCommands, Pages) {
  Ed e(lines(100));
  e.s.ensure();
  const float lh = e.e().view.lineHeight;
  ASSERT_GT(lh, 0);
  // With 20.5 rows in view a page moves the caret by 18 lines, and the scroll goes the same 18
  // rows. The two-row view further down still advances one line, 18 to 19, so a page never comes
  // to zero lines.
  e.e().viewH = 20.5f * lh;
  EXPECT_TRUE(e.s.Run(MovePageDown));
  EXPECT_EQ(e.s.CursorPos().Line, 18);
  EXPECT_DOUBLE_EQ(e.s.ScrollY(), 18.0 * lh);
  e.e().viewH = 2 * lh;
  e.s.Run(MovePageDown);
  EXPECT_EQ(e.s.CursorPos().Line, 19);
}

TEST(EditorCommands, MenuRowsTakeUpAndDown) {
  Ed e("a\nb\nc", {{0, 0}});
  // The menu is filled in by hand, without a language service. filtered holds indexes into items,
  // so both have to be set for the rows to exist.
  e.e().complete.shown = true;
  for (const char* l : {"x", "y", "z"}) e.e().complete.items.push_back({.Label = l});
  e.e().complete.filtered = {0, 1, 2};
  e.e().complete.selected = 2;
  EXPECT_TRUE(e.s.Run(MoveDown));
  EXPECT_EQ(e.e().complete.selected, 0);  // wraps to the first
  EXPECT_EQ(e.s.Cursor(), 0);
  EXPECT_TRUE(e.s.Run(MoveUp));
  EXPECT_EQ(e.e().complete.selected, 2);
  EXPECT_TRUE(e.s.Run(SelectDown));  // the select forms still move the selection
  EXPECT_EQ(e.s.Selection(), (Selection{0, 2}));
}

TEST(EditorCommands, BracketJumpsAndLines) {
  Ed e("f(a, b)", {{2, 2}});
  e.s.Run(MoveToBracket);
  // From inside the pair the caret goes between the inner edges, 2 and 6. From 1, just before the
  // opening bracket, it lands after the closing one, at 7.
  EXPECT_EQ(e.s.Cursor(), 6);
  e.s.Run(MoveToBracket);
  EXPECT_EQ(e.s.Cursor(), 2);
  e.s.Select(1, 1);
  e.s.Run(MoveToBracket);
  EXPECT_EQ(e.s.Cursor(), 7);

  Ed l("ab\ncd", {{4, 4}});
  // The last line has no newline to include, so its selection ends at the text's end, 5.
  l.s.Run(SelectLine);
  EXPECT_EQ(l.s.Selection(), (Selection{3, 5}));
}

TEST(EditorCommands, SelectionHistoryAndCancel) {
  Ed e("abcdefghij", {{2, 2}});
  e.s.Select(9, 9);
  // The edit shrinks ten bytes to two, so the recorded caret at 9 no longer fits the text, while
  // the one at 2 is just its end. Stepping through the history has to work after such an edit.
  e.s.Buffer->Edit({{0, 10, "ab"}});
  EXPECT_TRUE(e.s.Run(UndoSelection));
  EXPECT_EQ(e.s.Selection(), (Selection{2, 2}));
  EXPECT_TRUE(e.s.Run(RedoSelection));

  Ed c("abcdef", {{0, 0}, {2, 2}, {4, 5}});
  // Each Cancel undoes one layer: first the extra selections go, then the remaining one collapses
  // to its head, and with a plain caret left the command reports false.
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_EQ(c.s.Selections(), (Sels{{4, 5}}));
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_EQ(c.s.Selections(), (Sels{{5, 5}}));
  EXPECT_FALSE(c.s.Run(Cancel));
  // The ladder: completion, hover, go to line (restoring the scroll), find.
  c.e().complete.shown = true;
  c.e().complete.items.push_back({.Label = "a"});
  c.e().complete.filtered = {0};
  c.e().hover.shown = true;
  c.e().openGoTo();
  // Scrolled after the go-to-line box opened, so that closing the box has something to restore:
  // the 0 expected below is the scroll from before it opened.
  c.e().scrollY = 50;
  c.e().openFind(false);
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_FALSE(c.e().complete.shown);
  EXPECT_TRUE(c.e().hover.shown);
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_FALSE(c.e().hover.shown);
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_FALSE(c.e().goTo.open);
  EXPECT_EQ(c.e().scrollY, 0);
  EXPECT_TRUE(c.e().find.open);
  EXPECT_TRUE(c.s.Run(Cancel));
  EXPECT_FALSE(c.e().find.open);
  EXPECT_FALSE(c.s.Run(Cancel));
}

TEST(EditorCommands, Edits) {
  Ed cut("ab\ncd", {{2, 2}});
  // At a line's end there is no text left to cut, so the newline goes and the lines join.
  EXPECT_TRUE(cut.s.Run(CutToLineEnd));
  EXPECT_EQ(cut.text(), "abcd");
  Ed dup("foo bar", {{0, 3}, {7, 7}});
  // A bare caret among the selections makes the whole line the unit, and the line is copied once
  // although two selections lie on it. With only a real selection, as in dup2, the text is doubled
  // in place and both copies end up selected.
  EXPECT_TRUE(dup.s.Run(DuplicateSelection));
  EXPECT_EQ(dup.text(), "foo bar\nfoo bar");
  Ed dup2("foo bar", {{0, 3}});
  EXPECT_TRUE(dup2.s.Run(DuplicateSelection));
  EXPECT_EQ(dup2.text(), "foofoo bar");
  EXPECT_EQ(dup2.s.Selection(), (Selection{0, 6}));
  Ed trim("a  \nb\t\nc");
  EXPECT_TRUE(trim.s.Run(TrimTrailingWhitespace));
  EXPECT_EQ(trim.text(), "a\nb\nc");
  EXPECT_FALSE(trim.s.Run(TrimTrailingWhitespace));
  trim.s.Buffer->Undo();
  EXPECT_EQ(trim.text(), "a  \nb\t\nc");  // one step, and no second one
  Ed del("foo bar baz", {{4, 4}});
  EXPECT_TRUE(del.s.Run(DeleteWordRight));
  EXPECT_EQ(del.text(), "foo  baz");
  // Uses the caret that the word deletion left at 4, so the four bytes "foo " go.
  EXPECT_TRUE(del.s.Run(DeleteToLineStart));
  EXPECT_EQ(del.text(), " baz");
  Ed wrap("abc");
  EXPECT_TRUE(wrap.s.Run(ToggleSoftWrap));
  EXPECT_TRUE(wrap.e().wrapOn());
  EXPECT_TRUE(wrap.s.Run(ToggleSoftWrap));
  EXPECT_FALSE(wrap.e().wrapOn());
  EXPECT_FALSE(wrap.s.Run(GoToDefinition));
}

TEST(EditorKeys, Tables) {
  // Exact sizes: adding or removing a built-in binding means updating these counts.
  EXPECT_EQ(macCodeBindings().size(), 133u);
  EXPECT_EQ(pcCodeBindings().size(), 104u);
  EXPECT_EQ(DefaultBindings(), macCodeBindings());  // Super is the command key here
  // No key stands twice and no single key starts a chord.
  for (const auto& list : {macCodeBindings(), pcCodeBindings()}) {
    // Two bindings may share a first key only if both are chords, and then their second keys must
    // differ. A single key that also began a chord would leave the lookup unable to tell whether
    // to run or wait.
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        const Binding &a = list[i], &b = list[j];
        if (a.Mods != b.Mods || a.Key != b.Key) continue;
        EXPECT_TRUE(a.ThenKey != ui::KeyUnknown && b.ThenKey != ui::KeyUnknown) << String(a.Command) << " " << String(b.Command);
        EXPECT_FALSE(a.ThenMods == b.ThenMods && a.ThenKey == b.ThenKey) << String(a.Command);
      }
  }
  // Ctrl+Shift+Right on each table.
  const auto mac = macCodeBindings(), pc = pcCodeBindings();
  // The null first member stands for no caller bindings, so these lookups see only the built-in
  // table.
  keymap m{nullptr, &mac}, p{nullptr, &pc};
  auto f = m.lookup(false, 0, 0, ModCtrl | ModShift, ui::KeyRight);
  ASSERT_NE(f.binding, nullptr);
  EXPECT_EQ(f.binding->Command, SelectLarger);
  f = p.lookup(false, 0, 0, ModCtrl | ModShift, ui::KeyRight);
  ASSERT_NE(f.binding, nullptr);
  EXPECT_EQ(f.binding->Command, SelectWordRight);
  // Ctrl+K alone runs nothing here; it only reports that a second key is awaited.
  EXPECT_EQ(p.lookup(false, 0, 0, ModCtrl, ui::KeyLetter('k')).pending, true);
}

TEST(EditorKeys, Chords) {
  Ed e("a {\n  b\n  c\n}\nxyz", {{2, 2}});
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));  // a chord starts, nothing runs
  EXPECT_TRUE(e.e().folds.empty());
  EXPECT_TRUE(e.key(ModSuper, ui::KeyDigit(1)));
  EXPECT_EQ(e.e().folds.size(), 1u);  // FoldLevel1
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  EXPECT_TRUE(e.key(0, ui::KeyLetter('z')));
  EXPECT_TRUE(e.e().toggledWrap);
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  // The second key's modifiers have to match too: Z alone completed the chord above, Super+Z does
  // not. The key is swallowed rather than run as its own shortcut.
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('z')));  // not a chord: nothing
  EXPECT_TRUE(e.e().toggledWrap);
  EXPECT_EQ(e.text(), "a {\n  b\n  c\n}\nxyz");
  const int64_t at = e.s.Cursor();
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  EXPECT_TRUE(e.key(0, ui::KeyLeft));  // used, runs nothing
  EXPECT_EQ(e.s.Cursor(), at);
  // The same key works now, which shows that the failed chord was dropped and not left waiting.
  EXPECT_TRUE(e.key(0, ui::KeyLeft));
  EXPECT_EQ(e.s.Cursor(), at - 1);
  // Exact modifiers only.
  EXPECT_FALSE(e.key(ModCtrl | ModAlt | ModShift | ModSuper, ui::KeyLeft));
}

TEST(EditorKeys, CallerBindings) {
  Ed e("abc", {{1, 1}});
  // Binding a key to NoCommand makes the editor leave it unused, so key() gives false and the host
  // may handle it.
  std::vector<Binding> mine = {{ModCtrl, ui::KeySpace, 0, 0, NoCommand},
                               {ModSuper, ui::KeyLetter('k'), ModSuper, ui::KeyLetter('t'), SelectAll}};
  e.e().o.bindings = &mine;
  EXPECT_FALSE(e.key(ModCtrl, ui::KeySpace));
  // The caller's chord does not hide the default second keys.
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('t')));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 3}));
  // A caller's single key beats the built-in chords that start with it: the command runs at once
  // and nothing is left pending.
  std::vector<Binding> single = {{ModSuper, ui::KeyLetter('k'), 0, 0, SelectAll}};
  e.e().o.bindings = &single;
  e.s.Select(1, 1);
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 3}));
  EXPECT_FALSE(e.e().chord.pending);
}

// Where Command is the Super key, the Linux editing keys act as their Command forms (over the
// Emacs Control-A of the built-in table), unless the caller's list names them.
TEST(EditorKeys, LinuxEditingKeys) {
  Ed e("abc def", {{2, 2}});
  // The steps build on each other: the cut takes what this key selected, and the last undo
  // restores the text for the checks below.
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('a')));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 7})) << "Control-A selects all, not the line start";
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('x')));
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('z')));
  EXPECT_EQ(e.text(), "abc def");
  EXPECT_TRUE(e.key(ModCtrl | ModShift, ui::KeyLetter('z')));
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('z')));
  // The other Emacs keys stay: Control-E goes to the line's end.
  e.s.Select(1, 1);
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('e')));
  EXPECT_EQ(e.s.Selection(), (Selection{7, 7}));
  // A key the caller binds stays the caller's.
  std::vector<Binding> mine = {{ModCtrl, ui::KeyLetter('z'), 0, 0, SelectAll}};
  e.e().o.bindings = &mine;
  e.s.Select(1, 1);
  EXPECT_TRUE(e.key(ModCtrl, ui::KeyLetter('z')));
  EXPECT_EQ(e.s.Selection(), (Selection{0, 7}));
  EXPECT_EQ(e.text(), "abc def");
}

TEST(EditorKeys, ReadOnlyAndAnswers) {
  Ed e("abc", {{1, 1}});
  e.e().o.readOnly = true;
  // Read-only refuses paste and reports the key unused, while copy still works. The chord's second
  // key counts as used even though the text stays as it was.
  EXPECT_FALSE(e.key(ModSuper, ui::KeyLetter('v')));
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('c')));
  EXPECT_TRUE(e.key(ModSuper, ui::KeyLetter('k')));
  EXPECT_TRUE(e.key(ModSuper, ui::KeySlash));
  EXPECT_EQ(e.text(), "abc");
  e.e().o.readOnly = false;
  EXPECT_FALSE(e.key(0, ui::KeyEscape));  // a plain caret and nothing open
  e.s.Select(0, 2);
  EXPECT_TRUE(e.key(0, ui::KeyEscape));
  EXPECT_EQ(e.s.Selection(), (Selection{2, 2}));
}

}  // namespace
}  // namespace vexa::editor
