// Type-ahead: what is typed into a pane not attached yet is stored as the bytes its terminal
// would send, within 64 KiB per pane, and sent once the terminal exists, after the kept keys
// that were typed before; a write that fails says so in a toast.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace surface = vexa::ui::surface;
using testing::press;

TEST(Typeahead, ThePlaceholderStoresWhatIsTyped) {
  testing::keyScene f;
  f.body = [&](ui::Context& c) { f.a.pendingInput(c, "p"); };
  f.a.ref("p").Focus();
  f.frame();
  f.win.text(surface::TextInserted, "l");
  f.win.text(surface::TextInserted, "s");
  f.win.key(ui::KeyEnter);
  f.win.key(ui::KeyLetter('v'), ui::ModSuper);
  f.frame();
  EXPECT_EQ(f.a.early["p"], "ls\r") << "Super+V is not stored";

  // A chunk that would pass 64 KiB is dropped whole.
  f.a.early["p"] = std::string(earlyLimit - 1, 'x');
  f.win.text(surface::TextInserted, "ab");
  EXPECT_EQ(f.a.early["p"].size(), earlyLimit - 1);
  f.win.text(surface::TextInserted, "a");
  EXPECT_EQ(f.a.early["p"].size(), earlyLimit);
}

// The placeholder takes the keyboard while kept keys wait for it: what is typed into it then
// comes after them.
TEST(Typeahead, WhatIsTypedWhileKeptKeysLandComesAfterThem) {
  testing::keyScene f;
  f.body = [&](ui::Context& c) { f.a.pendingInput(c, "p"); };
  f.frame();
  f.type({press(ui::KeyLetter('a'))});
  f.frame();
  f.win.key(ui::KeyLetter('b'));
  f.win.text(surface::TextInserted, "b");
  f.frame();
  f.frame();
  EXPECT_EQ(f.a.early["p"], "ab");
}

TEST(Typeahead, KeyInput) {
  struct row {
    ui::Modifiers mods;
    ui::Key key;
    std::string bytes;
  } rows[] = {
      {0, ui::KeyPageDown, "\x1b[6~"}, {0, ui::KeyInsert, "\x1b[2~"},      {ui::ModShift, ui::KeyTab, "\x1b[Z"},
      {ui::ModCtrl, ui::KeyLetter('c'), "\x03"}, {ui::ModAlt, ui::KeyLetter('b'), "\x1b" "b"}, {ui::ModSuper, ui::KeyLetter('v'), ""},
      {0, ui::KeyF1, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(keyInput(r.mods, r.key), r.bytes) << keyString(r.mods, r.key).value_or("?");
}

APP_TEST(Typeahead, AFailedWriteToastsAndTheBytesAreGone) {
  testing::keyScene f;
  f.a.early["p"] = "ls\r";
  termEntry e;
  e.stream = std::make_shared<client::Stream>();
  const std::string why = client::Stream().Write("x").err.error().Message();
  f.a.flushTypeahead("p", e);
  EXPECT_FALSE(f.a.early.contains("p"));
  EXPECT_EQ(f.a.wantFocus, "p");
  ASSERT_TRUE(f.s.until([&] { return !f.a.pendingToast.empty(); }));
  EXPECT_EQ(f.a.pendingToast.last(), loc::ToastTypeaheadLost(why));

  // A pane with nothing typed that is not the focused one is left alone.
  f.a.wantFocus.clear();
  f.a.flushTypeahead("q", e);
  EXPECT_EQ(f.a.wantFocus, "");
}

// The jump opened the cockpit while the focused pane's terminal was attaching: the bytes
// typed ahead still go to it, but the keyboard stays with the cockpit's list, whose Escape
// the terminal drawn under the opening cockpit would otherwise take.
APP_TEST(Typeahead, ATerminalAttachingUnderTheCockpitLeavesItTheKeys) {
  for (const std::string bytes : {"", "ls"}) {
    testing::keyScene f;
    f.a.focus["s1"] = "p";
    f.a.ck.open = true;
    f.a.early["p"] = bytes;
    termEntry e;
    e.stream = std::make_shared<client::Stream>();
    f.a.flushTypeahead("p", e);
    EXPECT_EQ(f.a.wantFocus, "") << "typed ahead: " << bytes;
    f.a.ck.open = false;
    f.a.flushTypeahead("p", e);
    EXPECT_EQ(f.a.wantFocus, "p") << "closed, the focused pane is promised the keyboard";
  }
}

}  // namespace
}  // namespace dravo::app
