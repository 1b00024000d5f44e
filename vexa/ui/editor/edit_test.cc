#include <gtest/gtest.h>

#include "base/clock.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

using Sels = std::vector<Selection>;

// An editor over text in a language (none for ""), with spaces of width 4 and the given
// selections.
struct Ed {
  base::FakeClock clock;
  State s;
  Ed(std::string_view text, std::string_view lang = "", Sels sels = {{0, 0}}) {
    s.Buffer = std::make_shared<Buffer>(text, clock);
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.Font.Size = 20;
    s.LineHeight = 1.5f;
    s.TabSize = 4;
    s.Indent = IndentSpaces;
    s.SetSelections(sels);
  }
  editor& e() { return s.ed; }
  std::string text() { return s.Buffer->String(); }
  void type(std::string_view chars) {
    for (size_t i = 0; i < chars.size();) {
      const auto c = static_cast<unsigned char>(chars[i]);
      const size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
      const std::string one(chars.substr(i, n));
      s.ed.retry([&] {
        s.ed.insert(one);
        return true;
      });
      i += n;
      clock.Advance(std::chrono::milliseconds(50));
    }
  }
  bool run(Command c) { return s.Run(c); }
  int undoSteps() {
    int n = 0;
    while (s.Buffer->Undo()) ++n;
    return n;
  }
};

TEST(EditorTyping, OneStepPerOperationAndUndoGroups) {
  Ed a("a\nb\nc", "", {{1, 1}, {3, 3}, {5, 5}});
  const uint64_t v = a.s.Buffer->Version();
  a.type("x");
  EXPECT_EQ(a.text(), "ax\nbx\ncx");
  EXPECT_EQ(a.s.Buffer->Version(), v + 1);  // three carets, one step

  Ed b("");
  b.type("abc");
  EXPECT_EQ(b.undoSteps(), 1);
  Ed c("");
  c.type("ab cd");
  EXPECT_EQ(c.text(), "ab cd");
  EXPECT_EQ(c.undoSteps(), 3);  // "ab", the space, "cd"
}

TEST(EditorTyping, AutoClosingPairs) {
  struct Case {
    std::string text;
    int64_t caret;
    std::string typed, want;
    int64_t wantCaret;
  };
  const Case cases[] = {
      {"foo", 0, "(", "(foo", 1},         // a letter follows: no closer
      {")", 0, "(", "())", 1},            // before a closer
      {",", 0, "(", "(),", 1},            // before a comma
      {"", 0, "(", "()", 1},              // at the end
      {"", 0, "()", "()", 2},             // steps over the closer
      {"", 0, "((", "(())", 2},           // nested
      {"", 0, "(())", "(()))", 4},        // the second ')' does not step over the outer closer
      {"a", 1, "\"", "a\"", 2},           // a quote after a letter
      {"x = ", 4, "\"", "x = \"\"", 5},   // a quote after a space
  };
  for (const Case& k : cases) {
    Ed e(k.text, "Go", {{k.caret, k.caret}});
    e.type(k.typed);
    EXPECT_EQ(e.text(), k.want) << k.text << " + " << k.typed;
    EXPECT_EQ(e.s.Cursor(), k.wantCaret) << k.text << " + " << k.typed;
  }
  // Step-over is not an edit.
  Ed over("", "Go");
  over.type("(");
  const uint64_t v = over.s.Buffer->Version();
  over.type(")");
  EXPECT_EQ(over.s.Buffer->Version(), v);
  // Backspace right after '(' removes the pair.
  Ed bs("", "Go");
  bs.type("(");
  EXPECT_TRUE(bs.run(Backspace));
  EXPECT_EQ(bs.text(), "");
  // Inside a string token a quote is typed single.
  Ed str("x = \"ab\"", "Go", {{6, 6}});
  str.type("'");
  EXPECT_EQ(str.text(), "x = \"a'b\"");
  // Two carets, each inside its own pair: one ')' steps over both.
  Ed two("\n", "Go", {{0, 0}, {1, 1}});
  two.type("(");
  EXPECT_EQ(two.text(), "()\n()");
  two.type(")");
  EXPECT_EQ(two.text(), "()\n()");
  EXPECT_EQ(two.s.Selections(), (Sels{{2, 2}, {5, 5}}));
}

TEST(EditorTyping, WrappingSelections) {
  Ed a("foo", "Go", {{0, 3}});
  a.type("[");
  EXPECT_EQ(a.text(), "[foo]");
  EXPECT_EQ(a.s.Selection(), (Selection{1, 4}));
  // A caret among the selections: typed normally.
  Ed b("foo bar", "Go", {{0, 3}, {7, 7}});
  b.type("[");
  EXPECT_EQ(b.text(), "[ bar[");
}

TEST(EditorTyping, OutdentingTypedClosers) {
  // '}' on a line of 8 spaces inside a block opened on a line indented by 4.
  Ed a("    foo {\n        x\n        ", "Go", {{28, 28}});
  a.type("}");
  EXPECT_EQ(a.text(), "    foo {\n        x\n    }");
  // After other text nothing moves.
  Ed b("    foo {\n        x;", "Go", {{20, 20}});
  b.type("}");
  EXPECT_EQ(b.text(), "    foo {\n        x;}");
  // Already less indented than the opener: nothing.
  Ed c("    foo {\n  ", "Go", {{12, 12}});
  c.type("}");
  EXPECT_EQ(c.text(), "    foo {\n  }");

  // A decrease-indent rule: 'else:' below 'pass' outdents by one level, below 'if x:' to
  // its indentation.
  Language py = *LanguageNamed("Python");
  py.DecreaseIndent = base::Regex::Compile(R"(^\s*else:\s*$)").value();
  Ed d("if x:\n    pass\n    else", "", {{24, 24}});
  d.s.Buffer->SetLanguage(&py);
  d.type(":");
  EXPECT_EQ(d.text(), "if x:\n    pass\nelse:");
  Ed f("if x:\n    else", "", {{14, 14}});
  f.s.Buffer->SetLanguage(&py);
  f.type(":");
  EXPECT_EQ(f.text(), "if x:\nelse:");
}

TEST(EditorTyping, Enter) {
  struct Case {
    std::string text, lang;
    int64_t caret;
    std::string want;
    int64_t wantCaret;
  };
  const Case cases[] = {
      {"    foo {", "Go", 9, "    foo {\n        ", 18},
      {"foo {}", "Go", 5, "foo {\n    \n}", 10},
      {"    // note", "Go", 11, "    // note\n    // ", 19},
      {"    x", "Go", 2, "  \n    x", 5},  // only the spaces before the caret are carried
      {"    ", "Go", 4, "\n    ", 5},       // a line of spaces is emptied
      {"a", "", 1, "a\n", 2},
  };
  for (const Case& k : cases) {
    Ed e(k.text, k.lang, {{k.caret, k.caret}});
    EXPECT_TRUE(e.run(Newline));
    EXPECT_EQ(e.text(), k.want) << k.text;
    EXPECT_EQ(e.s.Cursor(), k.wantCaret) << k.text;
  }
  Ed above("  a\nb", "", {{5, 5}});
  EXPECT_TRUE(above.run(NewlineAbove));
  EXPECT_EQ(above.text(), "  a\n\nb");
  Ed below("  a {\nb", "Go", {{1, 1}});
  EXPECT_TRUE(below.run(NewlineBelow));
  EXPECT_EQ(below.text(), "  a {\n      \nb");
  EXPECT_EQ(below.s.Cursor(), 12);
}

TEST(EditorTyping, BackspaceOverSpaces) {
  Ed six("      x", "", {{6, 6}});
  six.run(Backspace);
  EXPECT_EQ(six.text(), "    x");
  Ed four("    x", "", {{4, 4}});
  four.run(Backspace);
  EXPECT_EQ(four.text(), "x");
  Ed hard("      x", "", {{6, 6}});
  hard.e().o.indent = IndentTabs;
  hard.run(Backspace);
  EXPECT_EQ(hard.text(), "     x");
}

TEST(EditorTyping, ClipboardPieces) {
  // A caret copies its whole line; pasting it at a caret inserts it above the caret's line.
  Ed a("a\nb\nc", "", {{2, 2}});
  a.run(Copy);
  a.s.Select(5, 5);
  a.e().paste("b\n");
  EXPECT_EQ(a.text(), "a\nb\nb\nc");
  EXPECT_EQ(a.s.Cursor(), 7);
  // Cut on the last line leaves an empty last line.
  Ed cut("a\nb\nc", "", {{5, 5}});
  cut.run(Cut);
  EXPECT_EQ(cut.text(), "a\nb\n");

  // Pieces at one, two and three carets.
  Ed two("foo bar\n\n", "", {{0, 3}, {4, 7}});
  two.run(Copy);
  two.s.SetSelections({{8, 8}, {9, 9}});
  two.e().paste("foo\nbar");
  EXPECT_EQ(two.text(), "foo bar\nfoo\nbar");
  Ed three("foo bar\n\n\n", "", {{0, 3}, {4, 7}});
  three.run(Copy);
  three.s.SetSelections({{8, 8}, {9, 9}, {10, 10}});
  three.e().paste("foo\nbar");
  EXPECT_EQ(three.text(), "foo bar\nfoo\nbar\nfoo\nbar\nfoo\nbar");
  Ed one("x", "", {{1, 1}});
  one.e().paste("a\r\nb");
  EXPECT_EQ(one.text(), "xa\nb");
}

TEST(EditorTyping, UndoRestoresSelections) {
  Ed a("ab\ncd", "", {{1, 1}, {4, 4}});
  a.type("xy");
  EXPECT_EQ(a.text(), "axyb\ncxyd");
  EXPECT_TRUE(a.run(Undo));
  EXPECT_EQ(a.text(), "ab\ncd");
  EXPECT_EQ(a.s.Selections(), (Sels{{1, 1}, {4, 4}}));
  EXPECT_TRUE(a.run(Redo));
  EXPECT_EQ(a.s.Selections(), (Sels{{3, 3}, {8, 8}}));
  // Someone else's change leaves the carets where it carried them.
  a.s.Buffer->Edit({{0, 0, "zz"}});
  a.s.Select(0, 0);
  EXPECT_TRUE(a.run(Undo));
  EXPECT_EQ(a.s.Selections(), (Sels{{0, 0}}));
}

TEST(EditorTyping, UndoSelectionsStayWithinABudget) {
  // Many carets from splitting into lines: past the budget the oldest steps give up their
  // selections, the newest keep them, and undo still works through all of them.
  std::string text(100'000, '\n');
  Ed a(text);
  a.e().keptBudget = 250'000;
  a.s.Select(0, static_cast<int64_t>(text.size()));
  a.run(SplitSelectionIntoLines);
  ASSERT_EQ(a.e().sels.size(), 100'000u);
  for (int i = 0; i < 3; ++i) {
    a.clock.Advance(std::chrono::seconds(1));
    a.type("x");
  }
  EXPECT_LE(a.e().keptTotal, a.e().keptBudget + 2 * a.e().sels.size());
  auto before = a.s.Selections();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.run(Undo));
  EXPECT_EQ(a.text(), text);
  EXPECT_EQ(a.e().sels.size(), 100'000u);  // carried by the change where nothing was kept
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.run(Redo));
  EXPECT_EQ(a.s.Selections(), before);  // the newest step kept its selections
}

TEST(EditorTyping, RetryAfterAnotherEditorsEdit) {
  Ed a("abc", "", {{3, 3}});
  State b;
  b.Buffer = a.s.Buffer;
  b.Select(0, 0);
  a.s.ensure();
  // Another editor edits between a's sync and its edit: the first attempt is stale.
  int calls = 0;
  EXPECT_TRUE(a.e().retry([&] {
    if (calls++ == 0) b.Insert("X");
    a.e().insert("!");
    return true;
  }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(a.text(), "Xabc!");
  // Always stale: false after four tries.
  calls = 0;
  EXPECT_FALSE(a.e().retry([&] {
    ++calls;
    b.Insert("Y");
    a.e().insert("?");
    return true;
  }));
  EXPECT_EQ(calls, 4);
}

TEST(EditorTyping, ReadOnly) {
  Ed a("abc");
  a.s.ReadOnly = true;
  a.s.ed.o.readOnly = true;
  a.type("x");
  EXPECT_FALSE(a.run(Backspace));
  EXPECT_FALSE(a.run(Undo));
  EXPECT_EQ(a.text(), "abc");
}

TEST(EditorTyping, MergeEditsAndOutdentOnce) {
  auto m = mergeEdits({{5, 7, ""}, {0, 2, ""}, {2, 3, ""}, {6, 6, "x"}});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].End, 3);
  EXPECT_EQ(outdentOnce("      ", 4), "    ");
  EXPECT_EQ(outdentOnce("    ", 4), "");
  EXPECT_EQ(outdentOnce("\t\t", 4), "\t");
  EXPECT_EQ(outdentOnce("", 4), "");
}

}  // namespace
}  // namespace vexa::editor
