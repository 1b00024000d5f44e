/*
 * Sends input behind a key that acts and checks which element ends up with it. Two small windows
 * set the scene: in one a shortcut opens a dialog that takes the focus, in the other a shortcut
 * closes a list and moves the focus. A test runs a first frame so that the elements have IDs, sets
 * the focus by hand, sends its events with no frame between them, then settles the window and
 * reads what arrived. The order matters: a frame in between would end the wait being tested.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/input.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::fakeEditor;
using testing::Flex;
using testing::window;

const Key KeyK = KeyLetter('k'), KeyX = KeyLetter('x');

// The texts an editor was handed, joined.
std::string typed(const fakeEditor* ed) {
  // Reads the queue without emptying it and skips edits of other kinds, so it can be asked
  // repeatedly.
  std::string out;
  for (const editEvent& e : ed->queued) {
    if (e.kind == editText) out += e.text;
  }
  return out;
}

// A page field and a window shortcut Cmd+K that opens a dialog whose field takes the focus.
struct dialogWindow {
  bool open = false;
  int xs = 0;  // presses of x delivered to the page field's own shortcut
  uint64_t page = 0, dialog = 0;
  fakeEditor *pageEd = nullptr, *dialogEd = nullptr;
  // Looked at when a field's editor is made, so a test sets it before its first frame.
  bool editorsWantTyping = false;
  window win{[this](Context& ctx) {
    Element p = field(ctx, Box(ctx).Size(100, 20), pageEd);
    page = p.ID();
    xs += p.Shortcut(0, KeyX);
    // Checked before the dialog is built, so the frame that routes Cmd+K already contains the
    // dialog.
    if (ctx.Shortcut(ModCmd, KeyK)) open = true;
    if (!open) return;
    Box(ctx).Top(50).Size(200, 100).Modal().Children([&] {
      dialog = field(ctx, Flex(ctx).Size(100, 20), dialogEd).AutoFocus().ID();
    });
  }};

  Element field(Context&, Element e, fakeEditor*& ed) {
    node* n = e.resolve();
    n->flags |= flagEditable | flagFocusable;
    // The editor is made once and then belongs to the element's state; later builds leave `ed`
    // pointing at it.
    if (!n->st->editor) {
      auto owned = std::make_unique<fakeEditor>();
      if (editorsWantTyping) owned->wantsKey = [](Modifiers m, Key k) { return printableKey(m, k); };
      ed = owned.get();
      n->st->editor = std::move(owned);
    }
    return e;
  }
  void type(char c, bool withText = true) {
    win.key(KeyLetter(c));
    if (withText) win.text(surface::TextInserted, std::string(1, c));
  }
};

TEST(UIHeldKeys, TypingAfterAShortcutLandsInTheDialogItOpened) {
  dialogWindow t;
  t.win.frame();
  t.win.rt.focused = t.page;
  t.win.key(KeyK, ModCmd);
  t.type('a');
  t.type('b');
  // Two keys and two texts: Cmd+K itself went through, 'a' waits because that key is pending, and
  // the rest wait because the queue is no longer empty.
  EXPECT_EQ(t.win.rt.behind.size(), 4u) << "everything after the acting key waits";
  t.win.settle();
  ASSERT_NE(t.dialogEd, nullptr);
  EXPECT_EQ(t.win.rt.focused, t.dialog);
  EXPECT_EQ(typed(t.dialogEd), "ab");
  EXPECT_EQ(typed(t.pageEd), "");
  EXPECT_TRUE(t.win.rt.behind.empty());
}

TEST(UIHeldKeys, PlainTypingIsNeverHeld) {
  dialogWindow t;
  // The editor takes printable keys itself, and such keys do not count as acting, so no key is
  // pending when the next one arrives.
  t.editorsWantTyping = true;
  t.win.frame();
  t.win.rt.focused = t.page;
  for (char c : std::string("abc")) t.type(c);
  EXPECT_TRUE(t.win.rt.behind.empty());
  EXPECT_EQ(typed(t.pageEd), "abc");
}

TEST(UIHeldKeys, LosingFocusReplaysEverythingFirst) {
  dialogWindow t;
  t.editorsWantTyping = true;
  t.win.frame();
  t.win.rt.focused = t.page;
  t.win.key(KeyK, ModCmd);
  t.type('x');
  t.win.windowKey(false);
  EXPECT_TRUE(t.win.rt.behind.empty()) << "the blur replays what was held, before it is handled";
  EXPECT_EQ(typed(t.pageEd), "x") << "against the interface as it is (the dialog is not open yet)";
  EXPECT_FALSE(t.win.rt.windowFocused);
}

TEST(UIHeldKeys, AnUntextedKeyIsRoutedWhereItWasTyped) {
  for (bool withText : {false, true}) {
    dialogWindow t;
    t.editorsWantTyping = true;
    t.win.frame();
    t.win.rt.focused = t.page;
    t.win.key(KeyK, ModCmd);
    // Without a text event behind it, the replayed key counts as untexted and keptWhereTyped sends
    // it to the page field.
    t.type('x', withText);
    t.win.settle();
    EXPECT_EQ(t.win.rt.focused, t.dialog);
    if (!withText) {
      EXPECT_EQ(t.xs, 1) << "the page field's shortcut gets the key typed while it had the focus";
      EXPECT_EQ(typed(t.dialogEd), "");
    } else {
      EXPECT_EQ(t.xs, 0) << "with its text the key is typing";
      EXPECT_EQ(typed(t.dialogEd), "x");
    }
  }
}

TEST(UIHeldKeys, HeldTextFromAnInputMethod) {
  dialogWindow t;
  t.win.frame();
  EXPECT_FALSE(t.win.rt.holdTyped("a")) << "nothing held: the text goes in at once";
  t.win.rt.focused = t.page;
  t.win.key(KeyK, ModCmd);
  // Puts an event in the queue: holdTyped refuses while the queue is empty, even with Cmd+K
  // pending.
  t.win.key(KeyX);
  // Queued as a text event, so the x before it counts as typing and does not go back to the page.
  EXPECT_TRUE(t.win.rt.holdTyped("yz"));
  EXPECT_FALSE(t.win.rt.holdTyped(""));
  t.win.settle();
  EXPECT_EQ(typed(t.dialogEd), "yz");
}

// A list that closes on Cmd+K, still drawn as it goes but taking no input, and an element
// that takes text and has the keyboard once the list is closed.
struct closingList {
  bool open = true;
  int listXs = 0;  // presses of x delivered to the list's own shortcut
  std::string typed;
  uint64_t list = 0, term = 0;
  window win{[this](Context& ctx) {
    // Read before the list is built, so one frame closes the list, drops its shortcut and moves
    // the focus.
    if (ctx.Shortcut(ModCmd, KeyK)) open = false;
    Element l = Box(ctx).Size(100, 20).Focusable();
    list = l.ID();
    if (open) listXs += l.Shortcut(0, KeyX);
    else l.IgnoreInput(true);
    Element t = Box(ctx).Top(50).Size(100, 20).Focusable().TextCaret(Rect{}).HandleInput([this](const InputEvent& ev) {
      if (ev.Kind == InputText) typed += ev.Text;
      return ev.Kind == InputText;
    });
    term = t.ID();
    if (!open) t.Focus();
  }};
  // A key that no text event follows, as the platform sends it while no element takes text.
  void press(char c) {
    // The character travels in the key event itself, and no text event is sent after it.
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyDown;
    ev.Key = KeyLetter(c);
    ev.Text = std::string(1, c);
    win.send(ev);
  }
};

// In the second case the list still exists but ignores input, so keyHolder rejects it and the key
// goes to the element focused now.
TEST(UIHeldKeys, AKeyTypedAtALayerThatWentTypesWhereTheKeyboardIsNow) {
  struct {
    const char* name;
    bool close, onTerm;
    int listXs;
    const char* typed;
  } cases[] = {
      {"typed at the open list: its shortcut", false, false, 1, ""},
      {"held behind the close: typed where the keyboard went", true, false, 0, "x"},
      {"at an element that takes text: typed once", false, true, 0, "x"},
  };
  for (const auto& k : cases) {
    closingList t;
    t.win.frame();
    t.win.rt.focused = k.onTerm ? t.term : t.list;
    if (k.close) t.win.key(KeyK, ModCmd);
    t.press('x');
    t.win.settle();
    EXPECT_EQ(t.listXs, k.listXs) << k.name;
    EXPECT_EQ(t.typed, k.typed) << k.name;
    EXPECT_EQ(t.win.rt.focused, k.close ? t.term : k.onTerm ? t.term : t.list) << k.name;
  }
}

}  // namespace
}  // namespace vexa::ui
