// The editor's edits, commands and history, through a real window and directly.

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::fieldWindow;

// One field bound to a string, focused after its first frame.
struct oneField {
  std::string value;
  bool multiline = false;
  bool password = false;
  bool readOnly = false;
  std::function<bool(std::string&)> paste;
  uint64_t id = 0;
  // The callback captures this and binds &value, so a copied or moved oneField would still build
  // from the original object. It reads the flags and the hook on each build, which lets a test
  // change one and call w.frame() to apply it. Declared last, w is destroyed before the members
  // its callback uses.
  fieldWindow w{[this](Context& c) {
    Element e = multiline ? c.TextAreaBase(&value) : c.TextInputBase(&value);
    e.Size(300, 100);
    if (password) e.Password();
    if (readOnly) e.ReadOnly(true);
    if (paste) e.OnPaste(paste);
    id = e.ID();
  }};

  // The first frame builds the element and fills id, which focus needs; the second lets the field
  // take the focus before a test types.
  explicit oneField(std::string v = "", bool area = false) : value(std::move(v)), multiline(area) {
    w.frame();
    w.focus(id);
    w.frame();
  }
  editor& ed() { return w.ed(id); }
  void type(const std::string& s) {
    w.type(s);
    w.frame();
  }
  void command(const std::string& name) {
    w.command(name);
    w.frame();
  }
};

TEST(UIFieldUndo, TypingJoinsUnderASecond) {
  oneField f;
  // The letters land at 0, 300 and 600 ms and share one undo step, so a single undo empties the
  // field.
  f.type("a");
  f.w.advance(300ms);
  f.type("b");
  f.w.advance(300ms);
  f.type("c");
  EXPECT_EQ(f.value, "abc");
  EXPECT_EQ(f.ed().undo.size(), 1u);
  f.command("undo");
  EXPECT_EQ(f.value, "");
  EXPECT_EQ(f.ed().caret, 0);

  oneField g;
  g.type("a");
  g.w.advance(300ms);
  g.type("b");
  g.w.advance(1s);  // exactly one second opens a new step
  g.type("c");
  EXPECT_EQ(g.ed().undo.size(), 2u);
  g.command("undo");
  EXPECT_EQ(g.value, "ab");
}

// Undo brings back the selection from before the step, redo the one after it.
TEST(UIFieldUndo, UndoAndRedoRestoreTheSelectionOfTheirSide) {
  oneField f("hello world");
  f.ed().anchor = 6;
  f.ed().caret = 11;
  f.type("X");
  ASSERT_EQ(f.value, "hello X");
  f.command("undo");
  EXPECT_EQ(f.value, "hello world");
  EXPECT_EQ(f.ed().anchor, 6);
  EXPECT_EQ(f.ed().caret, 11);
  f.command("redo");
  EXPECT_EQ(f.value, "hello X");
  EXPECT_EQ(f.ed().anchor, 7) << "redo restores the selection after the step";
  EXPECT_EQ(f.ed().caret, 7);
}

TEST(UIFieldUndo, BackspaceJoinsTypingAndDeleteDoesNot) {
  // No time is advanced here, so the four inputs fall within one joining period: xa, xab, xa, xac.
  // The single step therefore holds "x" as its earlier text.
  oneField f("x");
  f.type("a");
  f.type("b");
  f.w.press(KeyBackspace);
  f.type("c");
  EXPECT_EQ(f.value, "xac");
  EXPECT_EQ(f.ed().undo.size(), 1u);
  f.command("undo");
  EXPECT_EQ(f.value, "x") << "the text before the first letter";

  oneField g("abcd");
  // A new field has its caret at the end, where a forward delete would find nothing, so both ends
  // of the selection go to 0 first.
  g.ed().caret = g.ed().anchor = 0;
  g.w.press(KeyDelete);
  g.w.press(KeyDelete);
  EXPECT_EQ(g.value, "cd");
  EXPECT_EQ(g.ed().undo.size(), 2u) << "each forward delete is its own step";
  g.w.press(KeyBackspace);  // nothing before the caret
  EXPECT_EQ(g.ed().undo.size(), 2u);
}

TEST(UIFieldUndo, LineBreaksBecomeSpacesInASingleLine) {
  oneField line;
  // The pair \r\n counts as one break: it gives one space here and one \n in the text area below.
  line.w.h.clip = "two\r\nwords";
  line.command("paste");
  EXPECT_EQ(line.value, "two words");
  line.type("\n");
  EXPECT_EQ(line.value, "two words ") << "a line feed typed through the input method";

  oneField area("", true);
  area.w.h.clip = "two\r\nwords";
  area.command("paste");
  EXPECT_EQ(area.value, "two\nwords");
}

TEST(UIFieldUndo, TheTwoHundredAndFirstStepDropsTheOldest) {
  oneField f;
  for (int i = 0; i < 201; i++) {
    // Two seconds between letters keep typing from joining, so 201 letters make 201 steps and the
    // limit of 200 discards the first one, from "" to "a".
    f.w.advance(2s);
    f.type(std::string(1, static_cast<char>('a' + i % 26)));
  }
  EXPECT_EQ(f.ed().undo.size(), 200u);
  // 200 undos each move a step to the redo list and the last has no step left, so redo holds 200
  // and the first letter stays.
  for (int i = 0; i < 201; i++) f.w.command("undo");
  f.w.frame();
  EXPECT_EQ(f.value, "a") << "the text after the first step: the 201st undo finds nothing";
  EXPECT_EQ(f.ed().redo.size(), 200u);
}

TEST(UIFieldUndo, AProgramChangeRewritesTheLastStep) {
  oneField f("x");
  f.type("a");
  f.type("b");
  f.command("undo");
  // The undo left "x" and a step to redo; typing c starts a new step from "x" to "xc". The
  // assignment below replaces the end of that step instead of adding one, so undo gives "x" and
  // redo gives "changed", not "xc".
  f.type("c");
  EXPECT_EQ(f.value, "xc");
  f.value = "changed";
  f.w.frame();
  EXPECT_EQ(f.ed().String(), "changed");
  EXPECT_TRUE(f.ed().redo.empty());
  f.command("undo");
  EXPECT_EQ(f.value, "x") << "one undo restores the text from before the user's last step";
  f.command("redo");
  EXPECT_EQ(f.value, "changed");
}

TEST(UIFieldUndo, VisualSelectionOfTwoRangesTakesTheLetterInTheFirst) {
  oneField f("abcdef");
  editor& ed = f.ed();
  ed.visualSelection = true;
  // The half-open ranges cover b and e. Both are removed, X goes where b stood, and the caret
  // lands after it at 2.
  ed.selected = {{1, 2}, {4, 5}};
  ed.caret = 5;
  f.type("X");
  EXPECT_EQ(f.value, "aXcdf");
  EXPECT_EQ(ed.caret, 2);
  EXPECT_FALSE(ed.visualSelection);
}

TEST(UIFieldCommands, ClipboardRules) {
  oneField pw("secret");
  // The constructor already built the field as a plain one, so a frame is needed for the flag to
  // reach the element.
  pw.password = true;
  pw.w.frame();
  pw.command("selectAll");
  pw.w.h.clip = "kept";
  pw.command("cut");
  pw.command("copy");
  EXPECT_EQ(pw.value, "secret");
  EXPECT_EQ(pw.w.h.clip, "kept") << "nothing of a password reaches the clipboard";
  EXPECT_TRUE(pw.ed().undo.empty()) << "a password field keeps no history";
  pw.type("x");
  EXPECT_TRUE(pw.ed().undo.empty());
  pw.value.clear();
  pw.w.frame();
  pw.command("undo");
  EXPECT_EQ(pw.value, "") << "an undo brings back no secret the program cleared";
  // A field that becomes a password field drops the history it had before.
  oneField later;
  later.type("hunter2");
  ASSERT_FALSE(later.ed().undo.empty());
  later.password = true;
  later.w.frame();
  EXPECT_TRUE(later.ed().undo.empty());

  oneField ro("read me");
  ro.readOnly = true;
  ro.w.frame();
  ro.command("selectAll");
  ro.command("copy");
  EXPECT_EQ(ro.w.h.clip, "read me");
  ro.w.h.clip = "pasted";
  ro.command("paste");
  EXPECT_EQ(ro.value, "read me");

  std::vector<std::string> hooked;
  oneField hook("a");
  // The hook's result decides the insertion: true means it has dealt with the text, so value stays
  // "a"; false lets the field insert whatever the string then holds.
  hook.paste = [&](const std::string& t) {
    hooked.push_back(t);
    return true;
  };
  hook.w.frame();
  hook.w.h.clip = "clip";
  hook.command("paste");
  EXPECT_EQ(hooked, (std::vector<std::string>{"clip"}));
  EXPECT_EQ(hook.value, "a");
  hook.paste = [](const std::string&) { return false; };
  hook.w.frame();
  hook.command("paste");
  EXPECT_EQ(hook.value, "aclip");
  hook.paste = [](std::string& t) {
    t.resize(2);
    return false;
  };
  hook.w.frame();
  hook.command("paste");
  EXPECT_EQ(hook.value, "aclipcl") << "what the hook leaves of the text";
}

// A secondary press opens the edit menu where it lies: outside the selection it first moves the
// caret there (committing a composition), inside it keeps the selection.
TEST(UIFieldCommands, ASecondaryPressMovesTheCaretUnlessItLiesInTheSelection) {
  auto secondary = [](oneField& f, float x, float y) {
    platform::SurfaceEvent ev;
    ev.X = x;
    ev.Y = y;
    ev.Button = 1;
    ev.Clicks = 1;
    ev.Kind = surface::PointerMove;
    f.w.send(ev);
    ev.Kind = surface::PointerDown;
    f.w.send(ev);
    ev.Kind = surface::PointerUp;
    f.w.send(ev);
    f.w.frame();
  };
  // A label that the menu does not contain counts as disabled.
  auto enabled = [](const platform::Menu& m, const std::string& label) {
    for (const auto& it : m.Items) {
      if (it.Label == label) return it.Enabled;
    }
    return false;
  };
  oneField f("hello world");
  ASSERT_EQ(f.ed().caret, 11);
  // The composition is pending at the caret, offset 11. It is committed there before the caret
  // moves, so zz ends up after "world" and not at offset 2, where the press lands.
  f.ed().compose = "zz";
  secondary(f, 20, 50);
  EXPECT_EQ(f.ed().caret, 2) << "the caret moved to the press";
  EXPECT_EQ(f.ed().anchor, 2);
  EXPECT_EQ(f.value, "hello worldzz") << "the composition was committed where it stood";
  ASSERT_EQ(f.w.h.menus.size(), 1u);
  EXPECT_FALSE(enabled(f.w.h.menus.back(), "Cut"));
  EXPECT_TRUE(enabled(f.w.h.menus.back(), "Paste"));

  f.ed().anchor = 1;
  f.ed().caret = 6;
  secondary(f, 30, 50);
  EXPECT_EQ(f.ed().anchor, 1) << "a press inside the selection keeps it";
  EXPECT_EQ(f.ed().caret, 6);
  ASSERT_EQ(f.w.h.menus.size(), 2u);
  EXPECT_TRUE(enabled(f.w.h.menus.back(), "Cut"));
  EXPECT_TRUE(enabled(f.w.h.menus.back(), "Copy"));
}

// The find bar's query field shows "Find" while it is empty, as its placeholder.
TEST(UIFindBar, TheQueryFieldShowsFindWhileEmpty) {
  bool open = true;
  std::string query;
  int current = 0;
  uint64_t input = 0;
  fieldWindow w([&](Context& c) {
    node* bar = coreFindBar(c.runtime()->c, &open, &query, 0, &current);
    // The query field is a grandchild of the bar, marked by the search flag; the walk records its
    // id on each build.
    for (node* f = bar->first; f; f = f->next) {
      for (node* e = f->first; e; e = e->next) {
        if (e->rare().search) input = e->id;
      }
    }
  });
  w.frame();
  ASSERT_NE(input, 0u);
  ASSERT_NE(editorOf(w.st(input)), nullptr);
  EXPECT_EQ(w.ed(input).placeholder, "Find");
  w.frame();
  EXPECT_EQ(w.ed(input).placeholder, "Find") << "and keeps it from pass to pass";
}

TEST(UIFieldQueue, InsertDropsACompositionAndAKeyCommitsIt) {
  oneField f("ab");
  editor& ed = f.ed();
  ed.caret = ed.anchor = 1;
  ed.compose = "xy";
  editEvent ins;
  ins.kind = editText;
  ins.text = "Q";
  ed.queue(ins);
  f.w.frame();
  EXPECT_EQ(f.value, "aQb");
  EXPECT_TRUE(ed.compose.empty());

  ed.compose = "xy";
  editEvent k;
  k.kind = editKey;
  k.key = KeyRight;
  // After the insert the caret is at 2. The key commits xy there, giving "aQxyb" with the caret at
  // 4, and then moves it to 5.
  ed.queue(k);
  f.w.frame();
  EXPECT_EQ(f.value, "aQxyb");
  EXPECT_EQ(ed.caret, 5) << "committed at the caret, then moved right";
}

TEST(UIFieldBinding, AProgramChangeWinsUnlessAnEditIsPending) {
  oneField f("hello");
  f.value = "hello world";
  f.w.frame();
  EXPECT_EQ(f.ed().String(), "hello world");

  // Typed between frames while the program also changed the string: both edits merge. A
  // password field has only the digest of the old value: nothing to merge, the program wins.
  struct both {
    bool password;
    const char* want;
  };
  for (const both& b : {both{false, ">hello world!"}, both{true, "hello world!"}}) {
    oneField g("hello world");
    g.password = b.password;
    g.w.frame();
    // The user inserts at the start and the program appends at the end, so the two edits do not
    // overlap and can be merged. In the password case the typed > is lost.
    g.ed().caret = g.ed().anchor = 0;
    g.w.type(">");
    g.value = "hello world!";
    g.w.frame();
    EXPECT_EQ(g.value, b.want) << b.password;
    EXPECT_EQ(g.ed().String(), b.want) << b.password;
    if (!b.password) {
      EXPECT_EQ(g.ed().caret, 1) << "after the typed text";
    }
  }
}

// A field and the controls beside it share one list of value inputs: all of them apply, and an
// after-input action built after the field sees what was typed in this pass.
TEST(UIFieldBinding, TheControlsBesideAFieldApplyTheirInputsToo) {
  std::string value;
  bool on = false;
  uint64_t id = 0;
  std::vector<std::string> seenByAction;
  bool changedAfterBuild = false;
  fieldWindow w([&](Context& c) {
    Checkbox(c, &on, "");
    Element e = c.TextInputBase(&value);
    e.Size(300, 40);
    id = e.ID();
    changedAfterBuild = changedAfterBuild || e.Changed();
    node* n = Box(c).Size(10, 10).resolve();
    // value is captured by reference and read when the action runs, so the recorded string shows
    // which edits came before it.
    afterInput(n, [&] { seenByAction.push_back(value); });
  });
  w.frame();
  w.focus(id);
  w.frame();
  // Drops what the first two frames recorded, so front() comes from the frame that handles the
  // typing and the click.
  seenByAction.clear();
  w.type("ab");
  // Hits the checkbox, which is built first. The text and the click both wait for the same frame,
  // so neither may displace the other.
  w.click(5, 5);
  w.frame();
  EXPECT_TRUE(on) << "the checkbox's click is applied";
  EXPECT_EQ(value, "ab");
  EXPECT_TRUE(changedAfterBuild) << "the field's change shows right after it is built";
  ASSERT_FALSE(seenByAction.empty());
  EXPECT_EQ(seenByAction.front(), "ab") << "the action runs after the field's edits";
}

}  // namespace
}  // namespace vexa::ui
