/*
 * Drives the key path of a terminal view with made-up key-down, key-up and text events and
 * compares the bytes that come out for the program. The first two tests check the binding and key
 * tables alone; the others open a view through the fixture, size it with fit(), feed it output
 * where a mode or scrollback matters, and read what was sent with flush(). Several read flush()
 * more than once, each time expecting just the bytes since the last call, so the order of events
 * and flushes matters.
 */
#include <gtest/gtest.h>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using namespace ui;

InputEvent down(Key k, Modifiers m = 0) {
  InputEvent ev;
  ev.Kind = InputKeyDown;
  ev.Key = k;
  ev.Mods = m;
  return ev;
}
InputEvent up(Key k, Modifiers m = 0) {
  InputEvent ev = down(k, m);
  ev.Kind = InputKeyUp;
  return ev;
}
InputEvent text(std::string s) {
  InputEvent ev;
  ev.Kind = InputText;
  ev.Text = std::move(s);
  return ev;
}

// The table sizes are pinned, so adding or removing a built-in binding means changing these
// numbers.
TEST(Keybinds, TablesAndUserBindings) {
  EXPECT_EQ(defaultKeybinds("darwin").size(), 14u);
  EXPECT_EQ(defaultKeybinds("windows").size(), 18u);
  EXPECT_EQ(defaultKeybinds("linux").size(), 13u);
  std::vector<Keybind> b = keybinds({{ModSuper, KeyLetter('k'), ActionNone, false},
                                     {ModSuper, KeyLetter('c'), ActionIgnore, true},
                                     {ModCtrl, KeyF(5), ActionClear, false}},
                                    false);
  // 14 built-in bindings lose K and C, then gain the user's C and F5: 14 - 2 + 2 = 14. The
  // ActionNone entry is not itself kept.
  EXPECT_EQ(b.size(), 14u);
  EXPECT_EQ(std::count_if(b.begin(), b.end(), [](const Keybind& k) { return k.Key == KeyLetter('k'); }), 0);
  // User bindings follow the built-in ones in their given order, so C is last but one, before F5.
  EXPECT_EQ(b[b.size() - 2], (Keybind{ModSuper, KeyLetter('c'), ActionIgnore, true}));
  EXPECT_EQ(keybinds({{ModCtrl, KeyF(5), ActionClear, false}}, true).size(), 1u);
}

TEST(Keybinds, KeyTables) {
  EXPECT_EQ(keyOf(KeyEnter).key, 58);
  EXPECT_EQ(keyOf(KeyEnter).unshifted, 13u);
  EXPECT_EQ(keyOf(KeyDown).key, 75);
  EXPECT_EQ(keyOf(KeyF(12)).key, 132);
  EXPECT_EQ(keyOf(KeyDigit(0)).key, 6);
  EXPECT_EQ(keyOf(KeyLetter('z')).key, 45);
  EXPECT_EQ(keyOf(KeyLetter('z')).unshifted, static_cast<uint32_t>('z'));
  EXPECT_EQ(keyOf(KeyBackquote).key, 1);
  EXPECT_EQ(keyOf(KeyContextMenu).key, 55);
  // Code 0 is a key the library does not handle; keyDown() leaves it to the caller unless a hook
  // or binding takes it.
  EXPECT_EQ(keyOf(KeyBack).key, 0);
  struct shiftCase {
    Key k;
    const char* want;
  };
  // Covers the three sources: the shift table for digits and the backquote, upper case for
  // letters, and the plain character for Space. Escape types nothing.
  shiftCase shifts[] = {{KeyDigit(1), "!"}, {KeyDigit(0), ")"}, {KeyBackquote, "~"}, {KeyLetter('q'), "Q"},
                        {KeySpace, " "},    {KeyEscape, ""}};
  for (const shiftCase& c : shifts) EXPECT_EQ(shiftedText(c.k), c.want) << c.k;
  struct runeCase {
    char32_t r;
    int32_t key;
    uint32_t unshifted;
    bool shift;
  };
  // A shifted character leads back to its base key: a question mark is the slash key, 50, with
  // Shift. A line feed and a letter outside ASCII have no key and give zeros.
  runeCase runes[] = {{U'a', 20, 'a', false}, {U'A', 20, 'a', true},   {U' ', 63, ' ', false},
                      {U'?', 50, '/', true},  {U'9', 15, '9', false},  {U'(', 15, '9', true},
                      {U'\n', 0, 0, false},   {U'\u00e9', 0, 0, false}};
  for (const runeCase& c : runes) {
    runeKey k = keyOfRune(c.r);
    EXPECT_EQ(k.key, c.key) << static_cast<uint32_t>(c.r);
    EXPECT_EQ(k.unshifted, c.unshifted) << static_cast<uint32_t>(c.r);
    EXPECT_EQ(k.shift, c.shift) << static_cast<uint32_t>(c.r);
  }
}

using Keys = ViewTest;

// A taken key leaves one marker, which whichever comes first, its text or its key-up, uses up.
// Both orders are tried here.
TEST_F(Keys, SuperCCopiesAndSwallowsItsTextAndKeyUp) {
  Options o;
  std::vector<std::pair<std::string, CopySource>> copies;
  o.OnCopy = [&](const std::string& s, CopySource src) { copies.emplace_back(s, src); };
  open(o);
  fit(20, 4);
  t->Feed("hello");
  // Nothing selected: still taken, and its key-up swallowed.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('c'), ModSuper)));
  EXPECT_TRUE(v->keyUp(up(KeyLetter('c'), ModSuper)));
  EXPECT_FALSE(v->pending);
  EXPECT_TRUE(copies.empty());
  {
    // The lock is held only for this block, so it is free again before the next key goes in.
    auto lock = access::lock(*t);
    auto* term = access::emulator(*t);
    auto sel = term->SelectAll();
    ASSERT_TRUE(sel);
    term->SetSelection(&*sel);
  }
  // With a text event the text swallows the taken key; the key-up, with Super held, is left
  // to the window.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('c'), ModSuper)));
  v->typed(text("c"));
  EXPECT_FALSE(v->keyUp(up(KeyLetter('c'), ModSuper)));
  // One copy from two presses: the first had nothing selected.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].first.starts_with("hello")) << copies[0].first;
  EXPECT_EQ(copies[0].second, CopyCommand);
  {
    auto lock = access::lock(*t);
    EXPECT_TRUE(access::emulator(*t)->SelectionText().value_or("").size() > 0);  // the selection stays
  }
  // Neither the key nor its text reached the program.
  EXPECT_EQ(flush(), "");
}

TEST_F(Keys, SuperKClearsOnlyTheNormalScreen) {
  Options o;
  int clears = 0;
  o.OnClear = [&](int kind) {
    EXPECT_EQ(kind, 0);
    ++clears;
    return true;
  };
  open(o);
  fit(20, 4);
  // Mode 1049 switches to the alternate screen, where the clear action does nothing; the same
  // sequence ending in l switches back.
  t->Feed("\x1b[?1049h");
  // Performable and nothing done: the key goes on, and with Super held reaches no program.
  EXPECT_FALSE(v->keyDown(down(KeyLetter('k'), ModSuper)));
  EXPECT_EQ(clears, 0);
  t->Feed("\x1b[?1049l");
  EXPECT_TRUE(v->keyDown(down(KeyLetter('k'), ModSuper)));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(flush(), "");
}

// With the built-in binding removed, the key gets as far as the Super check in keyDown(), which
// returns false.
TEST_F(Keys, AUserBindingOfNoActionLeavesSuperKToTheWindow) {
  Options o;
  o.Keybinds = {{ModSuper, KeyLetter('k'), ActionNone, false}};
  bool cleared = false;
  o.OnClear = [&](int) { return cleared = true; };
  open(o);
  fit(20, 4);
  EXPECT_FALSE(v->keyDown(down(KeyLetter('k'), ModSuper)));
  EXPECT_FALSE(cleared);
}

TEST_F(Keys, ShiftPageUpScrollsAScreenOrGoesToTheProgram) {
  open();
  fit(20, 5);
  // 30 lines in a view of 5 rows leave enough scrollback for a whole page up.
  for (int i = 0; i < 30; ++i) t->Feed("line\r\n");
  uint64_t before;
  {
    auto lock = access::lock(*t);
    before = access::emulator(*t)->Scrollbar().Offset;
  }
  EXPECT_TRUE(v->keyDown(down(KeyPageUp, ModShift)));
  {
    auto lock = access::lock(*t);
    // A page is one row less than the view: 5 rows move the offset by 4.
    EXPECT_EQ(access::emulator(*t)->Scrollbar().Offset, before - 4);
  }
  EXPECT_TRUE(v->keyUp(up(KeyPageUp, ModShift)));
  EXPECT_EQ(flush(), "");
  // A key that reaches the program takes the view back to the bottom.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('x'), ModCtrl)));
  {
    auto lock = access::lock(*t);
    EXPECT_TRUE(access::emulator(*t)->AtBottom());
  }
  // Ctrl clears the upper bits of the letter: x is 0x78, and 0x78 & 0x1f is 0x18.
  EXPECT_EQ(flush(), "\x18");
  t->Feed("\x1b[?1049h");
  EXPECT_TRUE(v->keyDown(down(KeyPageUp, ModShift)));
  // On the alternate screen the binding does not act and the program gets the key: 5 is Page Up,
  // and 2 is Shift, sent as 1 plus its bit.
  EXPECT_EQ(flush(), "\x1b[5;2~");
}

TEST_F(Keys, OptionAsAltEncodesAtOnce) {
  Options o;
  o.OptionAsAlt = true;
  open(o);
  fit(20, 4);
  EXPECT_TRUE(v->keyDown(down(KeyLetter('a'), ModAlt)));
  EXPECT_FALSE(v->pending);
  EXPECT_TRUE(v->keyDown(down(KeyLetter('a'), ModAlt | ModShift)));
  EXPECT_TRUE(v->keyDown(down(KeyDigit(1), ModAlt | ModShift)));
  // The literals are split because a and A are hex digits and would otherwise be read into the
  // escape before them; the exclamation mark is not one.
  EXPECT_EQ(flush(), "\x1b" "a" "\x1b" "A" "\x1b!");
  // Ends the first view by hand, so that the same test can open a second with default options.
  TearDown();

  open();
  fit(20, 4);
  // Without it the key waits for the character the Option key composes.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('a'), ModAlt)));
  ASSERT_TRUE(v->pending);
  EXPECT_FALSE(v->pending->taken);
  v->typed(text("\u00e5"));
  EXPECT_FALSE(v->pending);
  EXPECT_EQ(flush(), "\u00e5");
}

TEST_F(Keys, ControlLettersPrintableKeysAndDeadKeys) {
  open();
  fit(20, 4);
  // Ctrl keys are encoded on key-down, so nothing waits for text.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('c'), ModCtrl)));
  EXPECT_FALSE(v->pending);
  EXPECT_TRUE(v->keyDown(down(KeyLetter('a'))));
  v->typed(text("a"));
  EXPECT_TRUE(v->keyDown(down(KeyLetter('a'), ModShift)));
  v->typed(text("A"));
  EXPECT_TRUE(v->keyDown(down(KeyEnter)));
  // Enter went out on key-down without a text event, the two letters only through typed().
  EXPECT_EQ(flush(), "\x03" "aA\r");
  // A dead key: its key-down waited and no text came; at key-up it is sent as a plain press.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('e'))));
  EXPECT_FALSE(v->keyUp(up(KeyLetter('e'))));  // the release itself gives no bytes here
  EXPECT_EQ(flush(), "e");
  // A composition drops the waiting key.
  EXPECT_TRUE(v->keyDown(down(KeyLetter('u'))));
  InputEvent comp;
  comp.Kind = InputComposition;
  comp.Text = "\u00a8";
  EXPECT_TRUE(v->input(comp));
  EXPECT_EQ(v->preedit, "\u00a8");
  EXPECT_FALSE(v->pending);
  // The composition dropped the waiting u, so this text arrives without a key and goes out once.
  v->typed(text("\u00fc"));
  EXPECT_EQ(v->preedit, "");
  EXPECT_EQ(flush(), "\u00fc");
}

TEST_F(Keys, InputMethodTextIsSentRawAndAnEmojiAsItsText) {
  open();
  fit(20, 4);
  for (int i = 0; i < 10; ++i) t->Feed("line\r\n");
  {
    auto lock = access::lock(*t);
    // Scrolled away from the bottom first, or the check after the text would prove nothing.
    access::emulator(*t)->ScrollToTop();
  }
  // Three characters cannot be one key, so they take the raw path through sendText().
  v->typed(text("\u65e5\u672c\u8a9e"));
  {
    auto lock = access::lock(*t);
    EXPECT_TRUE(access::emulator(*t)->AtBottom());
  }
  // A single code point does go through the encoder, with key 0 and its own text.
  v->typed(text("\U0001F600"));
  v->typed(text("q"));  // one ASCII character from a picker: its key found from the character
  EXPECT_EQ(flush(), "\u65e5\u672c\u8a9e\U0001F600q");
}

TEST_F(Keys, OwnerHooksComeFirst) {
  Options o;
  std::vector<Key> keys;
  o.OnKeyEvent = [&](const InputEvent& ev) {
    keys.push_back(ev.Key);
    // Takes z alone, so the y below shows the path of a key the hook lets through.
    return ev.Key == KeyLetter('z');
  };
  o.OnKey = [&](Modifiers, Key) -> bool {
    ADD_FAILURE() << "OnKey is asked only without OnKeyEvent";
    return false;
  };
  int texts = 0;
  o.OnText = [&](const InputEvent& ev) {
    ++texts;
    return ev.Text == "!";
  };
  open(o);
  fit(20, 4);
  EXPECT_TRUE(v->keyDown(down(KeyLetter('z'))));
  EXPECT_TRUE(v->keyUp(up(KeyLetter('z'))));  // swallowed: the hook took its key
  EXPECT_TRUE(v->keyDown(down(KeyLetter('z'))));
  v->typed(text("z"));  // swallowed too
  EXPECT_TRUE(v->keyDown(down(KeyLetter('y'))));
  v->typed(text("y"));
  v->typed(text("!"));
  // The hook sees key-downs only: z twice and y once, though a key-up of z came too.
  EXPECT_EQ(keys, (std::vector<Key>{KeyLetter('z'), KeyLetter('z'), KeyLetter('y')}));
  // The text of z is swallowed before OnText is asked, so only y and the exclamation mark count.
  EXPECT_EQ(texts, 2);
  // OnText took the exclamation mark, which leaves y.
  EXPECT_EQ(flush(), "y");
}

TEST_F(Keys, KittyKeyboardReleases) {
  open();
  fit(20, 4);
  t->Feed("\x1b[>3u");  // disambiguate and report event types
  EXPECT_TRUE(v->keyDown(down(KeyEscape)));
  EXPECT_TRUE(v->keyUp(up(KeyEscape)));
  std::string sent = flush();
  // 27 is Escape. In the second sequence 1 stands for no modifiers and 3 for a release.
  EXPECT_EQ(sent, "\x1b[27u\x1b[27;1:3u");
}

// The modifiers that went into the typed character are consumed: the program gets the
// character, not the key with those modifiers, which it would read as a shortcut.
TEST_F(Keys, AConsumedModifierIsNotReportedWithTheCharacter) {
  struct Case {
    const char* what;
    const char* modes;
    Key key;
    Modifiers mods;
    const char* text;
    std::string want;
  };
  const Case cases[] = {
      {"Option composes", "\x1b[>1u", KeyLetter('a'), ModAlt, "\u00e5", "\u00e5"},
      {"Option and Shift", "\x1b[>1u", KeyLetter('a'), ModAlt | ModShift, "\u00c5", "\u00c5"},
  };
  // Each case gets a fresh view, since the keyboard mode fed to one would carry over to the next.
  for (const Case& c : cases) {
    open();
    fit(20, 4);
    t->Feed(c.modes);
    EXPECT_TRUE(v->keyDown(down(c.key, c.mods))) << c.what;
    v->typed(text(c.text));
    EXPECT_EQ(flush(), c.want) << c.what;
    // The same key and text with nothing consumed: the encoder reports the modifiers.
    v->encodeKey(vt::KeyPress, keyOf(c.key).key, c.mods, 0, c.text, keyOf(c.key).unshifted, false, true);
    // Guards the test itself: if both calls gave the same bytes, the check above could not tell
    // whether modifiers were consumed.
    EXPECT_NE(flush(), c.want) << c.what << ": the consumed modifiers change the bytes";
    TearDown();
  }
}

}  // namespace
}  // namespace vexa::terminal
