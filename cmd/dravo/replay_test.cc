// Kept keys replayed into a pane: the leader machine takes its keys in their order among the
// pane's, named keys become their bytes, and an action started by a replayed key leaves the
// keys after it for its own landing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
using testing::press;

APP_TEST(Replay, KeysReachThePaneInOrderAroundTheLeader) {
  struct row {
    const char* what;
    std::vector<ui::InputEvent> keys;
    std::string bytes;              // what reached the pane
    std::vector<std::string> left;  // kept for the landing after an action
  } rows[] = {
      // kelvo's default leader, Ctrl+B; "y" is bound in none of its menus.
      {"an unbound key after the leader is swallowed, the text around it is the pane's",
       {press(ui::KeyLetter('a')), press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyLetter('y')),
        press(ui::KeyLetter('c'))},
       "ac",
       {}},
      {"named keys", {press(ui::KeyUp), press(ui::KeyEnter), press(ui::KeyBackspace)}, "\x1b[A\r\x7f", {}},
      {"keys without bytes", {press(ui::KeyTab, ui::ModShift), press(ui::KeyPageDown)}, "", {}},
      {"a split keeps the keys after it",
       {press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyMinus), press(ui::KeyLetter('l')), press(ui::KeyLetter('s'))},
       "",
       {"l", "s"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    testing::keyScene f;
    f.a.loadKeys();
    // With the main window, a leader action starts at once and runs a loop turn later.
    f.a.openWindow();
    f.type(r.keys);
    ASSERT_EQ(f.queued().size(), r.keys.size()) << "nothing lands before the replay";
    f.a.replayKeys(f.a.paneTarget());
    EXPECT_EQ(f.a.early["p"], r.bytes);
    EXPECT_EQ(f.queued(), r.left);
    EXPECT_FALSE(f.a.tk.live());
  }
}

TEST(Replay, SwitchKeyBytes) {
  EXPECT_EQ(switchKeyBytes(0, ui::KeyDelete), "\x1b[3~");
  EXPECT_EQ(switchKeyBytes(ui::ModCtrl, ui::KeyLetter('c')), "\x03");
  EXPECT_EQ(switchKeyBytes(ui::ModAlt, ui::KeyLetter('b')), "\x1b" "b");
  EXPECT_EQ(switchKeyBytes(ui::ModCtrl, ui::KeyUp), std::nullopt) << "modified names are not in the table";
  EXPECT_EQ(switchKeyBytes(0, ui::KeyContextMenu), std::nullopt);
}

}  // namespace
}  // namespace dravo::app
