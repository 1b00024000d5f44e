// Keys, caret movement and mouse selection of fields.

#include <gtest/gtest.h>

#include "vexa/ui/fieldwin_test.h"

namespace vexa::ui {
namespace {

using testing::fieldWindow;

// Anchor first, then caret, so {13, 4} reads as a selection made backwards, from 13 to 4.
std::pair<int, int> ac(const editor& ed) { return {ed.anchor, ed.caret}; }

// The build lambda holds this object's address, so a keyField must stay where it was made: a copy
// or a move would keep building from the old one. The window is declared last, after every member
// its lambda reads.
struct keyField {
  std::string value;
  bool multiline;
  float size;
  float height;
  std::function<bool(const TextKey&)> hook;
  // Zero until the first build, then written again by each one, which is why a frame has to run
  // before anything looks the field up by id.
  uint64_t id = 0;
  fieldWindow w{[this](Context& c) {
    Element e = multiline ? c.TextAreaBase(&value) : c.TextInputBase(&value);
    e.Size(300, height);
    if (size > 0) e.FontSize(size);
    if (hook) e.OnTextKey(hook);
    id = e.ID();
  }};

  // The first frame builds the field and gives it an id, focus needs that id, and the second frame
  // builds the field as focused.
  keyField(std::string v, bool area, float fontSize = 0, float h = 100)
      : value(std::move(v)), multiline(area), size(fontSize), height(h) {
    w.frame();
    w.focus(id);
    w.frame();
  }
  editor& ed() { return w.ed(id); }
  // Writes the positions straight into the editor, past its movement code, so a remembered column
  // or visual selection is not reset here. A negative anchor means no selection; at(4, 1) selects
  // [1, 4) with the caret at the right end.
  void at(int caret, int anchor = -1) {
    ed().caret = caret;
    ed().anchor = anchor < 0 ? caret : anchor;
  }
  void press(Key k, Modifiers m = 0) { w.press(k, m); }
};

TEST(UIFieldKeys, WhatASingleLineFieldClaims) {
  keyField f("text", false);
  struct row {
    Modifiers mods;
    Key key;
    bool claimed;
  };
  const row rows[] = {
      {0, KeyUp, false},
      {ModShift, KeyDown, false},
      {0, KeyPageDown, false},
      {ModAlt, KeyUp, true},
      {ModSuper, KeyDown, true},
      {ModCtrl, KeyLetter('p'), true},
      {ModCtrl, KeyLetter('n'), true},
      {0, KeyEnter, true},
      {ModShift, KeyEnter, true},
      {ModCtrl, KeyEnter, false},
      {0, KeyEscape, false},
      {0, KeyTab, false},
      {0, KeyF(5), false},
      {0, KeyBack, false},
      {ModCtrl | ModAlt, KeyBackspace, true},
      {ModSuper, KeyHome, true},
      {ModCmd, KeyLetter('z'), true},
      {ModCmd | ModShift, KeyLetter('z'), true},
      {ModCmd, KeyLetter('y'), true},
      {ModCmd, KeyLetter('b'), false},
      {ModCtrl, KeyLetter('a'), true},
      {ModCtrl, KeyLetter('e'), true},
      {ModCtrl | ModShift, KeyLetter('k'), true},
      {ModCtrl, KeyLetter('q'), false},
      {ModCtrl | ModAlt, KeyLetter('b'), false},
      {0, KeyLetter('q'), true},
      {ModAlt | ModShift, KeyLetter('q'), true},
      {0, KeySpace, true},
  };
  // This only asks whether the field would take the key. Nothing is pressed, so no row affects the
  // next one.
  for (const row& r : rows) EXPECT_EQ(f.ed().wants(r.mods, r.key), r.claimed) << int(r.mods) << " " << r.key;

  f.at(2);
  f.press(KeyUp, ModAlt);
  EXPECT_EQ(f.ed().caret, 0);
  f.press(KeyLetter('n'), ModCtrl);
  EXPECT_EQ(f.ed().caret, 4) << "Ctrl+N is Down: the end of a single line";

  // Set directly on the editor, with no frame afterwards, so the queries below are answered under
  // this flag. Extending the selection and copying are still claimed, while plain caret movement
  // and deletion are not.
  f.ed().opts.readOnly = true;
  EXPECT_TRUE(f.ed().wants(ModShift, KeyLeft));
  EXPECT_FALSE(f.ed().wants(0, KeyLeft));
  EXPECT_TRUE(f.ed().wants(ModCmd, KeyLetter('c')));
  EXPECT_FALSE(f.ed().wants(ModCmd | ModShift, KeyLetter('a')));
  EXPECT_FALSE(f.ed().wants(0, KeyBackspace));
}

// Where Command is the Super key, Control with A, C, X, V, Z and Shift+Z edits as the
// Command forms do; the other Emacs Control keys stay, and a key hook that takes one keeps it.
TEST(UIFieldKeys, LinuxEditingKeysActAsTheirCommandForms) {
  keyField f("hello world", false);
  f.at(3);
  f.press(KeyLetter('a'), ModCtrl);
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{0, 11})) << "Control-A selects all";
  f.w.type("new");
  f.w.frame();
  EXPECT_EQ(f.value, "new") << "typed over the whole text";
  // Typing over the selection is a single undo step: one Control-Z removes "new" and restores all
  // eleven characters.
  f.press(KeyLetter('z'), ModCtrl);
  EXPECT_EQ(f.value, "hello world");
  f.press(KeyLetter('z'), ModCtrl | ModShift);
  EXPECT_EQ(f.value, "new");
  f.press(KeyLetter('a'), ModCtrl);
  f.press(KeyLetter('x'), ModCtrl);
  EXPECT_EQ(f.value, "");
  EXPECT_EQ(f.w.h.clip, "new") << "cut to the clipboard";
  f.w.h.clip = "pasted";
  f.press(KeyLetter('v'), ModCtrl);
  EXPECT_EQ(f.value, "pasted");
  f.press(KeyLetter('a'), ModCtrl);
  // The clipboard must be emptied first, or "pasted" left from the paste above would satisfy the
  // check without any copy.
  f.w.h.clip.clear();
  f.press(KeyLetter('c'), ModCtrl);
  EXPECT_EQ(f.w.h.clip, "pasted") << "copied";
  f.at(1);
  f.press(KeyLetter('e'), ModCtrl);
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{6, 6})) << "Control-E is still the line's end";

  int hooked = 0;
  f.hook = [&](const TextKey& k) {
    if (k.Key != KeyLetter('a') || k.Mods != ModCtrl) return false;
    hooked++;
    return true;
  };
  // The hook reaches the field through OnTextKey during a build, so without this frame the key
  // would still meet a field that has no hook.
  f.w.frame();
  f.at(2);
  f.press(KeyLetter('a'), ModCtrl);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{2, 2})) << "the hook's key selects nothing";
}

TEST(UIFieldKeys, ControlKJoinsParagraphs) {
  keyField f("ab\ncd", true);
  // Position 2 is the line break itself. With nothing left to delete in the paragraph, Control-K
  // takes the break; from 0 it then deletes all of "abcd".
  f.at(2);
  f.press(KeyLetter('k'), ModCtrl);
  EXPECT_EQ(f.value, "abcd");
  f.at(0);
  f.press(KeyLetter('k'), ModCtrl);
  EXPECT_EQ(f.value, "");
  f.value = "end";
  f.w.frame();
  f.at(3);
  f.press(KeyLetter('k'), ModCtrl);
  EXPECT_EQ(f.value, "end") << "nothing after the end of the text";
  f.at(1);
  // With Shift in a text area this is the Emacs line start, extending from 1 to 0, and not the
  // select-all that plain Control-A performs.
  f.press(KeyLetter('a'), ModCtrl | ModShift);
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{1, 0}));
  f.press(KeyLetter('e'), ModCtrl);
  EXPECT_EQ(f.ed().caret, 3);
}

// The input method reads the selection right after each key event, which runs the field's
// queued keys between frames: Return's submit must still reach the next build, once.
TEST(UIFieldKeys, ReturnSubmitsToTheNextBuildOnce) {
  std::string value = "query";
  std::vector<int> submits;  // per build: 0 none, else 1 + the submit's modifiers
  int onSubmit = 0;
  bool multiline = false, disabled = false;
  uint64_t id = 0;
  fieldWindow w([&](Context& c) {
    Element e = multiline ? c.TextAreaBase(&value) : c.TextInputBase(&value);
    e.Size(300, 40).Disabled(disabled).OnSubmit([&] { onSubmit++; });
    id = e.ID();
    // The added 1 keeps a Return without modifiers, stored as 1, distinct from no submit. A build
    // without a submit pushes nothing, so an empty vector means none was seen.
    if (e.Submitted()) submits.push_back(1 + e.resolve()->st->submitMods);
  });
  w.frame();
  w.focus(id);
  w.frame();
  ASSERT_FALSE(w.h.inputs.empty()) << "the field published its input state";
  submits.clear();

  // key() delivers the event without building, which leaves room to look between frames; press()
  // also builds, so its results can be checked right after it.
  w.key(KeyEnter);
  EXPECT_TRUE(submits.empty()) << "nothing is built between frames";
  w.frame();
  ASSERT_FALSE(submits.empty());
  EXPECT_EQ(submits.front(), 1);
  EXPECT_EQ(onSubmit, 1);
  submits.clear();
  w.frame();
  EXPECT_TRUE(submits.empty()) << "spent with its frame";
  EXPECT_EQ(onSubmit, 1);

  w.press(KeyEnter, ModShift);
  ASSERT_FALSE(submits.empty());
  EXPECT_EQ(submits.front(), 1 + ModShift) << "with the modifiers of the key";
  EXPECT_EQ(value, "query");
  submits.clear();

  // A field disabled before its frame drops the submit.
  w.key(KeyEnter);
  // The key is already queued when the field becomes disabled. Enabling it again must not revive
  // the submit, so the callback count stays at the 2 from the plain and the Shift Return.
  disabled = true;
  w.frame();
  disabled = false;
  w.frame();
  EXPECT_TRUE(submits.empty());
  EXPECT_EQ(onSubmit, 2);

  // A text area takes Return as a new line and submits nothing.
  multiline = true;
  // The build writes id again for the text area, so it has to run before the focus call uses it.
  w.frame();
  w.focus(id);
  w.frame();
  submits.clear();
  w.press(KeyEnter);
  EXPECT_TRUE(submits.empty());
  EXPECT_EQ(value, "query\n");
}

TEST(UIFieldKeys, WordMovesFollowTheParagraphDirection) {
  // Positions count code points, not bytes: each Hebrew letter takes two bytes in UTF-8, yet the
  // first word ends at 3.
  keyField f("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5", true);
  f.at(0);
  f.press(KeyLeft, ModAlt);
  EXPECT_EQ(f.ed().caret, 3) << "in right-to-left text Left is forward: the end of the next word";
  f.press(KeyRight, ModAlt);
  EXPECT_EQ(f.ed().caret, 0);

  keyField l("one two", true);
  l.at(0);
  l.press(KeyRight, ModAlt);
  EXPECT_EQ(l.ed().caret, 3);
}

TEST(UIFieldKeys, PageDownMovesByTheLinesThatFit) {
  std::string lines;
  // Twelve lines of one letter and a line break, so line i starts at 2 * i and four lines down
  // from 0 is position 8.
  for (int i = 0; i < 12; i++) lines += std::string(i ? "\n" : "") + static_cast<char>('a' + i);
  keyField f(lines, true, 18, 100);
  ASSERT_EQ(f.ed().lineHeight(), 18);
  f.at(0);
  f.press(KeyPageDown);
  EXPECT_EQ(f.ed().caret, 8) << "floor(100 / 18) - 1 = 4 lines down";
  f.press(KeyPageUp, ModShift);
  EXPECT_EQ(f.ed().caret, 0);
  EXPECT_EQ(f.ed().anchor, 8);
}

TEST(UIFieldKeys, HomeKeepsTheGoalColumn) {
  // The lines start at 0, 7 and 10. Column 4 does not fit in "ab", so Down stops at its end, 9;
  // the remembered column then gives 10 + 4 = 14 on the last line.
  keyField f("abcdef\nab\nabcdef", true);
  f.at(4);
  f.press(KeyDown);
  EXPECT_EQ(f.ed().caret, 9) << "the end of the short line";
  f.press(KeyHome);
  EXPECT_EQ(f.ed().caret, 7);
  f.press(KeyDown);
  EXPECT_EQ(f.ed().caret, 14) << "the column the first Down remembered";
  f.press(KeyLeft);
  f.press(KeyUp);
  EXPECT_EQ(f.ed().caret, 9) << "a horizontal move forgets it";
}

TEST(UIFieldKeys, LeftCollapsesToTheLeftEnd) {
  keyField f("abcdef", false);
  // Without Shift, an arrow key moves to that edge of the selection instead of one step from the
  // caret: Left gives 1 and not 3, and below, Right gives 4 and not 2.
  f.at(4, 1);
  f.press(KeyLeft);
  EXPECT_EQ(f.ed().caret, 1);
  EXPECT_EQ(f.ed().anchor, 1);
  f.at(1, 4);
  f.press(KeyRight);
  EXPECT_EQ(f.ed().caret, 4) << "the anchor, visually rightmost";
  f.at(1, 4);
  f.press(KeyRight, ModShift);
  EXPECT_EQ(f.ed().caret, 2);
  EXPECT_TRUE(f.ed().visualSelection);
  EXPECT_EQ(f.ed().selected, (std::vector<runeRange>{{2, 4}}));
}

TEST(UIFieldMouse, WordDragsKeepTheFirstWord) {
  // The words are [0, 3), [4, 7), [8, 13) and [14, 18).
  keyField f("one two three four", false, 0, 30);
  float y = 10;
  f.w.click(105, y);
  f.w.pointer(surface::PointerDown, 105, y, 2);  // a double click in "three"
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{8, 13}));
  // Dragging left of the first word moves the anchor to its far end, 13, so "three" stays selected
  // whole; dragging to its right puts the anchor back at 8.
  f.w.pointer(surface::PointerMove, 55, y);  // in "two"
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{13, 4}));
  f.w.pointer(surface::PointerMove, 15, y);
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{13, 0}));
  f.w.pointer(surface::PointerMove, 165, y);  // in "four"
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{8, 18}));
  f.w.pointer(surface::PointerUp, 165, y, 2);
  EXPECT_FALSE(f.ed().dragging);
}

TEST(UIFieldMouse, TripleClickSelectsAllOfASingleLine) {
  keyField f("one two", false, 0, 30);
  f.w.click(15, 10);
  f.w.click(15, 10, 2);
  f.w.pointer(surface::PointerDown, 15, 10, 3);
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{0, 7}));
  f.w.pointer(surface::PointerMove, 45, 10);
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{0, 7})) << "dragging changes nothing";
  f.w.pointer(surface::PointerUp, 45, 10, 3);

  f.w.advance(std::chrono::seconds(1));
  f.w.click(45, 10);
  f.w.frame();
  EXPECT_EQ(ac(f.ed()), (std::pair<int, int>{4, 4}));
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(UIFieldKeyDeathTest, ATextKeyKeptPastItsHook) {
  TextKey kept;
  keyField f("abc", false);
  f.hook = [&](const TextKey& k) {
    EXPECT_EQ(k.Text(), "abc");
    // Only the handle is copied. Text() works inside the hook, but the same call on the copy ends
    // the process once the hook has returned; EXPECT_DEATH makes that call in a child process, so
    // the test itself goes on.
    kept = k;
    return true;
  };
  f.w.frame();
  f.w.key(KeyF(2));
  EXPECT_DEATH(kept.Text(), "ui: a TextKey is valid only while its OnTextKey fn runs");
}

// The program writes the bound string between builds (keys it kept, landed late); what is
// typed around that and the Return after it see one text.
TEST(UIFieldKeys, AKeyHookSeesWhatTheProgramWroteSinceTheLastBuild) {
  struct row {
    const char* name;
    std::string start;
    int anchor;  // the selection before, caret at the end
    std::string typedBefore, program, typedAfter, want;
  };
  // In the merged rows both sides start from "ab": typing makes it "abx", the program writes
  // "zab", and both insertions survive as "zabx". Where the program replaces a selected text,
  // later typing goes after the new text, not over the old selection.
  const row rows[] = {
      {"the program's text alone", "sh", 2, "", "looks good", "", "looks good"},
      {"over a selection, then typed after it", "sh", 0, "", "looks go", "od", "looks good"},
      {"typed after an append", "", 0, "", "looks go", "od", "looks good"},
      {"typed before, merged", "ab", 2, "x", "zab", "", "zabx"},
      {"typed before and after", "ab", 2, "x", "zab", "y", "zabxy"},
      {"nothing from the program", "ab", 2, "cd", "", "", "abcd"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    keyField f(r.start, false);
    std::string seen;
    int calls = 0;
    f.hook = [&](const TextKey& k) {
      if (k.Key != KeyEnter) return false;
      seen = k.Text();
      calls++;
      return true;
    };
    f.w.frame();
    f.at(static_cast<int>(r.start.size()), r.anchor);
    if (!r.typedBefore.empty()) f.w.type(r.typedBefore);
    // An empty program column means no write at all, not a write of the empty string.
    if (!r.program.empty()) f.value = r.program;
    if (!r.typedAfter.empty()) f.w.type(r.typedAfter);
    // No frame has run since the typing and the program's write, so the hook must see both already
    // joined; the next frame must leave the bound string and the editor with that same text.
    f.w.key(KeyEnter);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, r.want);
    f.w.frame();
    EXPECT_EQ(f.value, r.want);
    EXPECT_EQ(f.ed().String(), r.want);
  }
}

TEST(UIFieldKeys, AKeyHookReplacesTheText) {
  keyField f("abc", false);
  std::vector<Key> seen;
  f.hook = [&](const TextKey& k) {
    seen.push_back(k.Key);
    if (k.Key != KeyEscape) return false;
    // The bound string changes during this call, before any build, while the editor's own text is
    // checked after the next frame.
    k.SetText("");
    return true;
  };
  f.w.frame();
  f.w.key(KeyEscape);
  EXPECT_EQ(f.value, "") << "written at once";
  f.w.frame();
  EXPECT_EQ(f.ed().String(), "");
  f.w.key(KeyLetter('x'));  // keys that type never reach the hook
  f.w.key(KeyLeft, ModShift);
  EXPECT_EQ(seen, (std::vector<Key>{KeyEscape, KeyLeft}));
}

}  // namespace
}  // namespace vexa::ui
