// Kept keys replayed into a pane: the leader machine sees each key before any byte of a later
// key reaches the pane, named keys become their bytes, and an action started by a replayed key
// leaves the keys after it for its own landing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
using testing::press;

TEST(Replay, KeysReachThePaneInOrderAroundTheLeader) {
  struct row {
    const char* what;
    std::vector<ui::InputEvent> keys;
    std::vector<std::string> leaderTakes;  // key names and texts
    std::string bytes;                     // what reached the pane
    std::vector<std::string> seen;         // what the leader saw, with the pane's bytes then
    std::vector<std::string> left;         // kept for the landing after an action
  } rows[] = {
      {"text around the leader key",
       {press(ui::KeyLetter('a')), press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyLetter('c'))},
       {"ctrl+b", "c"},
       "a",
       {"a @", "ctrl+b @", "c @a"},
       {}},
      {"named keys", {press(ui::KeyUp), press(ui::KeyEnter), press(ui::KeyBackspace)}, {}, "\x1b[A\r\x7f", {}, {}},
      {"keys without bytes", {press(ui::KeyTab, ui::ModShift), press(ui::KeyPageDown)}, {}, "", {}, {}},
      {"a split keeps the keys after it",
       {press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyDigit(5), ui::ModShift), press(ui::KeyLetter('l')), press(ui::KeyLetter('s'))},
       {"ctrl+b", "%"},
       "",
       {"ctrl+b @", "% @"},
       {"l", "s"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    testing::keyScene f;
    std::vector<std::string> seen;
    f.rec.leader = [&](App& a, const std::string& k) {
      if (r.leaderTakes.empty()) return false;
      seen.push_back(k + " @" + a.early["p"]);
      if (k == "%") a.actStart("split_horizontal");
      return std::find(r.leaderTakes.begin(), r.leaderTakes.end(), k) != r.leaderTakes.end();
    };
    f.type(r.keys);
    ASSERT_EQ(f.queued().size(), r.keys.size()) << "nothing lands before the replay";
    f.a.replayKeys(f.a.paneTarget());
    EXPECT_EQ(f.a.early["p"], r.bytes);
    EXPECT_EQ(seen, r.seen);
    EXPECT_EQ(f.queued(), r.left);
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
