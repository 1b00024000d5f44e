/*
 * Tests how key presses, editing commands and inserted text find their taker: a focused element's
 * handler or editor, a shortcut registration, or the host. A test builds a window from a lambda
 * that registers its elements and shortcuts anew in each frame, then sends input and runs frames
 * by hand. Handlers and editors answer while the input is being sent, whereas shortcuts act during
 * a later frame, so the place of the frame calls decides what a check sees. Focus is set by
 * writing rt.focused with an ID that an earlier frame filled in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::fakeEditor;
using testing::window;

const Key KeyC = KeyLetter('c'), KeyV = KeyLetter('v');

// A window with a focusable field holding a shortcut registration on the same keys as the
// window, counting which of them fired.
struct shortcutWindow {
  // Read again at each build, so a test changes the registrations by assigning these between
  // frames.
  std::vector<std::pair<Modifiers, Key>> fieldKeys, windowKeys;
  int fieldFired = 0, windowFired = 0;
  uint64_t field = 0, other = 0;
  // The builder captures this, so the struct has to stay at one address. win is declared last
  // because its builder uses the members above, which are thus constructed before it and destroyed
  // after it.
  window win{[this](Context& ctx) {
    Element f = Box(ctx).Size(100, 30).Focusable();
    field = f.ID();
    // Shortcut registers the keys for this build and also returns whether they fired, so adding
    // the result counts firings.
    for (auto [m, k] : fieldKeys) fieldFired += f.Shortcut(m, k);
    other = Box(ctx).Top(50).Size(100, 30).Focusable().ID();
    for (auto [m, k] : windowKeys) windowFired += ctx.Shortcut(m, k);
  }};
};

TEST(UIKeys, ShortcutsFireInTheNextFrameAlongTheFocusChain) {
  shortcutWindow t;
  t.fieldKeys = {{ModCmd, KeyC}};
  t.windowKeys = {{ModCmd, KeyC}, {0, KeyF(5)}};
  t.win.frame();
  t.win.rt.focused = t.field;
  t.win.key(KeyC, ModCmd);
  t.win.key(KeyF(5));
  EXPECT_EQ(t.fieldFired + t.windowFired, 0) << "routing happens inside the next frame";
  // Cmd+c and F5 are both waiting here. Cmd+c acts on the field and holds F5 back, so the window's
  // count is still 0 now and 1 after one more frame.
  t.win.frame();
  EXPECT_EQ(t.fieldFired, 1) << "the focused element's registration wins over the window's";
  EXPECT_EQ(t.windowFired, 0) << "the key after a key that acts waits for the frame after";
  t.win.frame();
  EXPECT_EQ(t.windowFired, 1);
  t.win.rt.focused = t.other;
  t.win.key(KeyC, ModCmd);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 2) << "focus outside the field: the window takes it";
}

// Two equal presses are neither merged nor fired together: the count goes to 1, then 2, and stays
// at 2 in a frame without input.
TEST(UIKeys, OneKeyPerTargetPerFrame) {
  shortcutWindow t;
  t.windowKeys = {{ModCmd, KeyLetter('k')}};
  t.win.frame();
  t.win.key(KeyLetter('k'), ModCmd);
  t.win.key(KeyLetter('k'), ModCmd);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 1);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 2) << "the second acts in the next frame";
  t.win.frame();
  EXPECT_EQ(t.windowFired, 2);
  // Keys that reach routing together (queued by a widget) still give one per target and frame.
  t.win.rt.queueKey(keyEvent{ModCmd, KeyLetter('k')}, 1);
  t.win.rt.queueKey(keyEvent{ModCmd, KeyLetter('k')}, 2);
  // queueKey bypasses win.key, so both keys meet in this one frame: the count goes from 2 to 3,
  // and the other key sits in retried until the frame that makes it 4.
  t.win.frame();
  EXPECT_EQ(t.windowFired, 3);
  EXPECT_EQ(t.win.rt.retried.size(), 1u) << "the second waits for the next frame";
  t.win.frame();
  EXPECT_EQ(t.windowFired, 4);
}

TEST(UIKeys, FirstRegistrationGetsOneRetryThenKeysAreDropped) {
  shortcutWindow t;
  t.win.frame();
  t.win.key(KeyLetter('n'), ModCmd);
  t.windowKeys = {{ModCmd, KeyLetter('n')}};  // registered in the frame that routes the key
  // Cmd+n was not registered before this frame, so the count stays 0. The build of this same frame
  // adds the registration, and the retry finds it.
  t.win.frame();
  EXPECT_EQ(t.windowFired, 0);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 1) << "retried once, one frame later";

  t.windowKeys.clear();
  t.win.frame();
  t.win.key(KeyLetter('q'), ModCmd);
  t.win.frame();
  // The first of these two frames finds no taker for Cmd+q and the second uses up its retry. After
  // that neither retried nor keys may hold it, or an unclaimed key would go round for ever.
  t.win.frame();
  EXPECT_TRUE(t.win.rt.retried.empty());
  EXPECT_TRUE(t.win.rt.keys.empty()) << "no taker: dropped";
}

TEST(UIKeys, AnUnclaimedPlainEscapeGoesToTheHost) {
  shortcutWindow t;
  t.win.frame();
  t.win.key(KeyEscape);
  t.win.frame();
  EXPECT_EQ(t.win.fake.escapes, 1);
  t.win.key(KeyEscape, ModShift);
  t.win.frame();
  EXPECT_EQ(t.win.fake.escapes, 1) << "Escape with a modifier does not";
  t.windowKeys = {{0, KeyEscape}};
  // The registration gets a frame of its own before the key arrives, so Escape finds a taker and
  // the host's count stays at 1.
  t.win.frame();
  t.win.key(KeyEscape);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 1);
  EXPECT_EQ(t.win.fake.escapes, 1);
}

TEST(UIKeys, KeysKeepTheFocusTheyWereTypedInto) {
  shortcutWindow t;
  t.fieldKeys = {{ModCmd, KeyLetter('s')}};
  t.windowKeys = {{ModCmd, KeyLetter('s')}};
  t.win.frame();
  t.win.rt.focused = t.field;
  t.win.key(KeyLetter('s'), ModCmd);
  t.win.rt.focused = t.other;  // focus moves before the frame
  // Field and window both register Cmd+s, so the counts tell the chains apart: matching against
  // the focus of the moment, which is other, would raise windowFired instead.
  t.win.frame();
  EXPECT_EQ(t.fieldFired, 1) << "matched against the field's chain, where it was typed";
  EXPECT_EQ(t.windowFired, 0);
}

TEST(UIKeys, PhysicalKeyStandsInForAMissingLogicalKey) {
  shortcutWindow t;
  t.windowKeys = {{ModCmd, KeyC}};
  std::vector<std::pair<Key, uint64_t>> ups;
  t.win.frame();
  // The third argument is the physical key. With the logical key unknown, the Cmd+c registration
  // can match through the physical one alone.
  t.win.key(KeyUnknown, ModCmd, KeyC);
  t.win.frame();
  EXPECT_EQ(t.windowFired, 1);
  // The key up of that key reports the same key to a focused handler.
  window w2([&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind == InputKeyUp) ups.emplace_back(ev.Key, ev.Seq);
      return false;
    });
  });
  w2.frame();
  w2.rt.focused = w2.rt.focusOrder.front();
  w2.key(KeyUnknown, ModCmd, KeyC);
  uint64_t seq = w2.rt.pressSeq;
  w2.keyUp(KeyUnknown, ModCmd, KeyC);
  // No frame runs between keyUp and this check: the handler gets the key up during the call.
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].first, KeyC);
  EXPECT_EQ(ups[0].second, seq) << "the key up carries its key down's number";
  EXPECT_TRUE(w2.rt.byPosition.empty());
}

TEST(UIKeys, KeyDownOrderFromHandlerToShortcuts) {
  std::vector<std::string> seen;
  bool handlerTakes = false;
  int fired = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind == InputKeyDown) seen.push_back("handler");
      // Read through the reference when an event comes, so the test can switch the answer without
      // another build.
      return handlerTakes;
    });
    fired += ctx.Shortcut(0, KeyF(2));
    fired += ctx.Shortcut(0, KeyF(3));
  });
  win.frame();
  win.frame();
  win.rt.focused = win.rt.focusOrder.front();
  handlerTakes = true;
  EXPECT_TRUE(win.key(KeyF(1))) << "a handler that takes the key consumes it at once";
  EXPECT_TRUE(win.rt.keys.empty());
  win.frame();
  handlerTakes = false;
  // F4 has no registration, yet the refused key still enters the queue. The handler has now been
  // asked twice, for F1 and for F4, hence the 2 below.
  EXPECT_FALSE(win.key(KeyF(4)));
  EXPECT_EQ(win.rt.keys.size(), 1u) << "refused by the handler: on to the shortcuts";
  EXPECT_EQ(seen.size(), 2u);
  win.frame();
  seen.clear();
  // F2 was registered by the earlier frames, so it is known as claimed at the moment of the press
  // and the handler can be passed over.
  win.key(KeyF(2));
  win.frame();
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(seen.empty()) << "a key a registration claims skips the handler";
}

TEST(UIKeys, TextFieldsTakeTheirKeysFirst) {
  // The editor moves into the field's state further down; ed remains as a plain pointer for the
  // checks and is valid while that state keeps the editor.
  std::unique_ptr<fakeEditor> owned = std::make_unique<fakeEditor>();
  fakeEditor* ed = owned.get();
  // Parts the editor's keys from the rest: Tab is not listed here, so it can reach the window.
  ed->wantsKey = [](Modifiers m, Key k) {
    return m == 0 && (k == KeyBackspace || k == KeyLeft || k == KeyRight || k == KeyLetter('x'));
  };
  int backspaces = 0, tabs = 0;
  uint64_t field = 0, next = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20);
    // Setting the flags makes a bare box count as an editable, focusable field. It is done in the
    // builder so that the node of each frame has them.
    f.resolve()->flags |= flagEditable | flagFocusable;
    field = f.ID();
    next = Box(ctx).Top(30).Size(100, 20).Focusable().ID();
    backspaces += ctx.Shortcut(0, KeyBackspace);
    tabs += ctx.Shortcut(0, KeyTab);
  });
  win.frame();
  win.st(field)->editor = std::move(owned);
  win.frame();
  win.rt.focused = field;
  EXPECT_TRUE(win.key(KeyBackspace));
  win.key(KeyLeft);
  win.key(KeyLetter('x'));
  win.frame();
  // The fake keeps what it was handed, so the size counts from the start: Backspace, Left and x
  // make 3, and Tab must not make it 4.
  ASSERT_EQ(ed->queued.size(), 3u);
  EXPECT_EQ(ed->queued[0].key, KeyBackspace);
  EXPECT_EQ(ed->queued[0].kind, editKey);
  EXPECT_EQ(backspaces, 0) << "editor keys are never seen by shortcuts";
  win.key(KeyTab);
  win.frame();
  EXPECT_EQ(ed->queued.size(), 3u) << "Tab passes through a text field";
  EXPECT_EQ(tabs, 1) << "here to the window's registration";
}

TEST(UIKeys, TextKeyHookSeesNonPrintableKeys) {
  auto owned = std::make_unique<fakeEditor>();
  fakeEditor* ed = owned.get();
  std::vector<Key> hooked;
  // The hook takes Up and refuses Down, and win.key returns that answer. It notes a key before
  // answering, so the refused Down shows in hooked as well.
  ed->onTextKey = [&](Modifiers, Key k) {
    hooked.push_back(k);
    return k == KeyUp;
  };
  uint64_t field = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20);
    f.resolve()->flags |= flagEditable | flagFocusable;
    field = f.ID();
  });
  win.frame();
  win.st(field)->editor = std::move(owned);
  win.rt.focused = field;
  EXPECT_TRUE(win.key(KeyUp));
  win.frame();
  EXPECT_FALSE(win.key(KeyLetter('a')));
  win.frame();
  EXPECT_FALSE(win.key(KeyDown));
  EXPECT_EQ(hooked, (std::vector<Key>{KeyUp, KeyDown})) << "printable keys skip the hook";
}

TEST(UIKeys, EnterOnAToggleGivesWayToAWindowEnter) {
  int dialog = 0, buttonClicks = 0, toggleClicks = 0;
  uint64_t button = 0, toggle = 0;
  window win([&](Context& ctx) {
    Element b = Box(ctx).Size(50, 20).Focusable();
    button = b.ID();
    buttonClicks += b.Clicks();
    Element t = Box(ctx).Top(30).Size(50, 20).Focusable();
    // Apart from its place, this box differs from the first by flagToggle alone, so the flag
    // decides where Enter goes.
    t.resolve()->flags |= flagToggle;
    toggle = t.ID();
    toggleClicks += t.Clicks();
    dialog += ctx.Shortcut(0, KeyEnter);
  });
  win.frame();
  win.frame();
  win.rt.focused = button;
  // The window registers Enter too, so one press has two possible takers; 1 click and 0 for dialog
  // show that it is not given to both.
  win.key(KeyEnter);
  win.settle();
  EXPECT_EQ(buttonClicks, 1) << "Enter on a focused button clicks it";
  EXPECT_EQ(dialog, 0);
  EXPECT_TRUE(win.rt.focusVisible);
  win.rt.focused = toggle;
  win.key(KeyEnter);
  win.settle();
  EXPECT_EQ(toggleClicks, 0);
  EXPECT_EQ(dialog, 1) << "Enter on a focused toggle fires the dialog's shortcut";
  win.key(KeySpace);
  win.settle();
  EXPECT_EQ(toggleClicks, 1) << "Space activates the toggle";
}

TEST(UIKeys, TypeAhead) {
  uint64_t list = 0;
  window win([&](Context& ctx) {
    Element l = Box(ctx).Size(100, 100).Focusable();
    l.resolve()->flags |= flagTypeSelect;
    list = l.ID();
  });
  win.frame();
  win.rt.focused = list;
  state* st = win.st(list);
  win.key(KeySpace);
  EXPECT_EQ(st->typed, "") << "a space typed first is ignored";
  win.frame();
  win.key(KeyLetter('a'));
  // Half a second is short enough to go on with the same text. With the full second further down,
  // this puts the limit above 500 ms and at most at 1000 ms.
  win.clock.Advance(std::chrono::milliseconds(500));
  win.key(KeyLetter('b'), ModShift);
  win.key(KeySpace);
  win.key(KeyDigit(7));
  // Shift+b adds a small b, and a space counts once there is text before it.
  EXPECT_EQ(st->typed, "ab 7");
  EXPECT_TRUE(st->typing);
  win.frame();
  EXPECT_FALSE(st->typing) << "the typing mark lasts one pass";
  win.clock.Advance(std::chrono::seconds(1));
  win.key(KeyLetter('c'));
  EXPECT_EQ(st->typed, "c") << "after a pause of a second a new text starts";
  win.key(KeyLetter('d'), ModCtrl);
  EXPECT_EQ(st->typed, "c") << "with Ctrl the key is not typed";
}

TEST(UIKeys, MenuCommandsBecomeShortcuts) {
  int copies = 0, pastes = 0;
  std::vector<std::string> commands;
  bool handlerTakesPaste = true;
  bool handler = false;
  uint64_t custom = 0;
  window win([&](Context& ctx) {
    Element c = Box(ctx).Size(10, 10).Focusable();
    custom = c.ID();
    if (handler) {
      c.HandleInput([&](const InputEvent& ev) {
        // Other events are refused and not noted. A command is noted before the answer, so a
        // refused offer appears in commands too.
        if (ev.Kind != InputCommand) return false;
        commands.push_back(ev.Text);
        return ev.Text == "paste" && handlerTakesPaste;
      });
    }
    copies += ctx.Shortcut(ModCmd, KeyC);
    pastes += ctx.Shortcut(ModCmd, KeyV);
  });
  win.frame();
  win.frame();
  EXPECT_TRUE(win.commandEnabled("copy")) << "a registered Cmd+c makes Copy enabled";
  EXPECT_FALSE(win.commandEnabled("cut"));
  EXPECT_FALSE(win.commandEnabled("delete")) << "no shortcut stands for it";
  win.command("copy");
  win.frame();
  EXPECT_EQ(copies, 1) << "Copy with no text field focused fires Cmd+c";

  handler = true;
  win.frame();
  win.rt.focused = custom;
  EXPECT_TRUE(win.commandEnabled("anything")) << "a focused custom handler decides itself";
  // The handler refuses "pasteAndMatchStyle", is then offered "paste" and takes it, which uses up
  // the command before Cmd+v can fire.
  win.command("pasteAndMatchStyle");
  EXPECT_EQ(commands, (std::vector<std::string>{"pasteAndMatchStyle", "paste"}));
  win.frame();
  EXPECT_EQ(pastes, 0) << "the handler took the second offer";
  handlerTakesPaste = false;
  win.command("paste");
  win.frame();
  EXPECT_EQ(pastes, 1) << "an unhandled command goes to its shortcut";
}

TEST(UIKeys, ReadOnlyFieldsCopyButPasteGoesToTheShortcut) {
  auto owned = std::make_unique<fakeEditor>();
  fakeEditor* ed = owned.get();
  ed->readOnlyField = true;
  // Cmd+c is wanted and Cmd+v is not, so copy stays with the editor while paste passes on to the
  // window.
  ed->wantsKey = [](Modifiers m, Key k) { return m == ModCmd && (k == KeyLetter('c') || k == KeyLetter('a')); };
  int pastes = 0;
  uint64_t field = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20);
    f.resolve()->flags |= flagEditable | flagFocusable;
    field = f.ID();
    pastes += ctx.Shortcut(ModCmd, KeyV);
  });
  win.frame();
  win.st(field)->editor = std::move(owned);
  win.frame();
  win.rt.focused = field;
  win.command("copy");
  ASSERT_EQ(ed->queued.size(), 1u);
  EXPECT_EQ(ed->queued[0].kind, editCommand);
  EXPECT_EQ(ed->queued[0].text, "copy");
  EXPECT_TRUE(win.commandEnabled("paste")) << "answered by the Cmd+v registration";
  win.command("paste");
  win.frame();
  EXPECT_EQ(pastes, 1);
  EXPECT_EQ(ed->queued.size(), 1u);
}

TEST(UIKeys, TextGoesToTheFocusedFieldWithTheKeysNumber) {
  auto owned = std::make_unique<fakeEditor>();
  fakeEditor* ed = owned.get();
  uint64_t field = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20);
    f.resolve()->flags |= flagEditable | flagFocusable;
    field = f.ID();
  });
  win.frame();
  win.st(field)->editor = std::move(owned);
  win.rt.focused = field;
  win.key(KeyLetter('h'));
  uint64_t seq = win.rt.pressSeq;
  EXPECT_TRUE(win.text(surface::TextInserted, "h"));
  win.text(surface::TextInserted, "i");
  win.text(surface::MarkedText, "ka", 1);
  // No frame has run since the key: text reaches the editor's queue during the call, in the order
  // sent.
  ASSERT_EQ(ed->queued.size(), 3u);
  EXPECT_EQ(ed->queued[0].seq, seq) << "the text of a key carries the key's number";
  EXPECT_GT(ed->queued[1].seq, seq) << "text without a key of its own gets a new one";
  EXPECT_EQ(ed->queued[2].kind, editMarked);
  EXPECT_EQ(ed->queued[2].seq, 0u);
  EXPECT_EQ(ed->queued[2].caret, 1);
}

TEST(UIKeys, InputMethodStateIsReportedOnlyOnChange) {
  bool takesText = true;
  uint64_t term = 0;
  window win([&](Context& ctx) {
    Element t = Box(ctx).Left(10).Top(20).Size(100, 50).Focusable().HandleInput([](const InputEvent&) { return false; });
    // Relative to the element: 10 + 5 and 20 + 6 give the 15 and 26 expected below.
    if (takesText) t.TextCaret(Rect{5, 6, 2, 14});
    term = t.ID();
  });
  win.frame();
  EXPECT_TRUE(win.fake.textInputs.empty()) << "nothing focused: inactive, as first known";
  win.rt.focused = term;
  win.frame();
  ASSERT_EQ(win.fake.textInputs.size(), 1u);
  EXPECT_TRUE(win.fake.textInputs[0].Active);
  EXPECT_EQ(win.fake.textInputs[0].Caret, (Rect{15, 26, 2, 14})) << "the caret in window coordinates";
  // Both points lie inside the element, which covers 10 to 110 across and 20 to 70 down, and still
  // cause no new report.
  win.move(30, 30);
  win.move(40, 40);
  win.frame();
  EXPECT_EQ(win.fake.textInputs.size(), 1u) << "unchanged: not sent again";
  win.windowKey(false);
  ASSERT_EQ(win.fake.textInputs.size(), 2u);
  EXPECT_FALSE(win.fake.textInputs[1].Active);
  win.windowKey(true);
  takesText = false;
  win.frame();
  EXPECT_EQ(win.fake.textInputs.size(), 4u) << "active again, then off once the element takes no text";
  EXPECT_FALSE(win.fake.textInputs.back().Active);
}

TEST(UIKeys, TextForACustomClientGoesToItsMethods) {
  struct client final : TextInputClient {
    std::vector<std::string> calls;
    void ReplaceText(std::optional<platform::TextRange> r, std::string_view t) override {
      // The range is appended when one was passed, so the string also shows whether the optional
      // was set.
      calls.push_back("replace " + std::string(t) + (r ? " " + std::to_string(r->Start) + "-" + std::to_string(r->End) : ""));
    }
    void SetMarkedText(std::optional<platform::TextRange>, std::string_view t, platform::TextRange sel) override {
      calls.push_back("mark " + std::string(t) + " " + std::to_string(sel.Start));
    }
    platform::TextSelection Selection() override { return {}; }
    std::tuple<Rect, platform::TextRange, bool> BoundsForRange(platform::TextRange r) override {
      return {Rect{1, 2, 3, 4}, r, true};
    }
    std::pair<int, bool> IndexForPoint(float, float) override { return {0, false}; }
    std::pair<platform::TextRange, bool> MarkedRange() override { return {{}, false}; }
    std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange) override { return {}; }
    void UnmarkText() override {}
  } cl;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(50, 50).Focusable();
    // The element stores a plain pointer; cl is declared before win and so outlives it.
    e.resolve()->setRare().textClient = &cl;
    id = e.ID();
  });
  win.frame();
  win.rt.focused = id;
  platform::SurfaceEvent ev;
  ev.Kind = surface::TextInserted;
  ev.Text = "é";
  ev.Replace = true;
  ev.From = 1;
  ev.To = 3;
  win.send(ev);
  win.text(surface::MarkedText, "\xF0\x9F\x98\x80x", 1);  // an emoji counts two UTF-16 units
  // The caret is sent as 1, one character, and arrives as 2, because the emoji before it takes a
  // surrogate pair in UTF-16.
  EXPECT_EQ(cl.calls, (std::vector<std::string>{"replace é 1-3", "mark \xF0\x9F\x98\x80x 2"}));
  ASSERT_FALSE(win.fake.textInputs.empty());
  EXPECT_EQ(win.fake.textInputs.back().Client, &cl);
  EXPECT_EQ(win.fake.textInputs.back().Caret, (Rect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace vexa::ui
