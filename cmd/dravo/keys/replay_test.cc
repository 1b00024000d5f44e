// Kept keys replayed into a pane: the leader machine sees each key before any byte of a later
// key reaches the pane, named keys become their bytes, and an action started by a replayed key
// leaves the keys after it for its own landing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/keys/leader.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"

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
    int actions;                    // leader actions started
    std::vector<std::string> left;  // kept for the landing after an action
  } rows[] = {
      {"text around the leader key",
       {press(ui::KeyLetter('a')), press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyLetter('c'))},
       "a",
       1,
       {}},
      {"named keys", {press(ui::KeyUp), press(ui::KeyEnter), press(ui::KeyBackspace)}, "\x1b[A\r\x7f", 0, {}},
      {"keys without bytes", {press(ui::KeyTab, ui::ModShift), press(ui::KeyPageDown)}, "", 0, {}},
      {"a split keeps the keys after it",
       {press(ui::KeyLetter('b'), ui::ModCtrl), press(ui::KeyMinus), press(ui::KeyLetter('l')), press(ui::KeyLetter('s'))},
       "",
       1,
       {"l", "s"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    testing::keyScene f;
    // With a main window the leader's actions run a loop turn later; here they wait.
    f.a.openWindow();
    auto post = postAction;
    postAction = [](App&, std::function<void()>) {};
    f.type(r.keys);
    ASSERT_EQ(f.queued().size(), r.keys.size()) << "nothing lands before the replay";
    f.a.replayKeys(f.a.paneTarget());
    postAction = post;
    EXPECT_EQ(f.a.early["p"], r.bytes);
    EXPECT_EQ(f.a.ko.acting, r.actions) << "the leader took its keys before any later byte was sent";
    EXPECT_FALSE(f.a.tk.live());
    EXPECT_EQ(f.queued(), r.left);
  }
}

TEST(Replay, TheReplyBoxTakesTextAndItsOwnKeys) {
  testing::keyScene f;
  f.a.ck.open = true;
  ckDraft& d = f.replyDraft("caf\xc3\xa9");
  f.a.ko.reply = true;
  ASSERT_TRUE(f.a.paneTarget().reply);
  f.type({press(ui::KeyBackspace), press(ui::KeyLetter('e')), press(ui::KeyEnter, ui::ModShift), press(ui::KeyLetter('x'))});
  f.a.replayKeys(f.a.paneTarget());
  EXPECT_EQ(d.text, "cafe\nx") << "Backspace removes the whole character";
  EXPECT_FALSE(f.a.ko.reply) << "cleared once replayed";
}

TEST(Replay, ProseOnTheAgentListStartsAReplyAndTheRestFollows) {
  testing::keyScene f;
  f.a.ck.open = true;
  for (const char* w : {"p1", "p2"}) {
    client::Agent ag;
    ag.Window = w;
    ag.Session = "s1";
    ag.Name = w;
    ag.State = "working";
    f.a.ck.agents.push_back(ag);
  }
  f.a.ck.rows = f.a.buildCockpitRows(nullptr);
  f.a.ckClamp();
  ASSERT_TRUE(f.a.paneTarget().list);
  // A chord acts on the row as it does live; letters type to the agent.
  f.type({press(ui::KeyDown), press(ui::KeyLetter('s'), ui::ModCmd), press(ui::KeyLetter('o')),
          press(ui::KeyLetter('y'))});
  f.a.replayKeys(f.a.paneTarget());
  EXPECT_EQ(f.a.ck.selAgt, f.a.ck.agents[1].Key()) << "Down moved the selection";
  EXPECT_EQ(f.a.pendingToast.last(), dravo::locales::CockpitSettleOnlyAgent()) << "Super+S settled, without a daemon to ask";
  EXPECT_TRUE(f.a.ko.reply);
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"o", "y"})) << "behind the text the reply kept";
}

// A slot waiting for the bytes its pane's terminal makes keeps its place: the keys typed after
// it land behind them, and only once its wait is over do they go on without it.
APP_TEST(Replay, KeysAfterAnEmptySlotWaitBehindIt) {
  struct row {
    const char* what;
    std::string fill;                // what the terminal makes for the slot, none when empty
    base::Duration later;            // how long after the first replay the second comes
    std::vector<std::string> first;  // what waits after the first replay
    std::string bytes;               // what reached the pane in the end
  } rows[] = {
      {"filled", "\xc3\xa9", 1ms, {"slot", "b", "enter"}, "a\xc3\xa9" "b\r"},
      {"never filled", "", 200ms, {"slot", "b", "enter"}, "ab\r"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    testing::keyScene f;
    f.type({press(ui::KeyLetter('a'))});
    EXPECT_FALSE(f.a.takeKey("p", press(ui::KeyContextMenu)));
    f.type({press(ui::KeyLetter('b')), press(ui::KeyEnter)});
    f.a.replayKeys(f.a.paneTarget());
    EXPECT_EQ(f.a.early["p"], "a") << "nothing after the slot goes ahead of it";
    EXPECT_EQ(f.queued(), r.first);
    if (!r.fill.empty()) {
      ASSERT_TRUE(f.a.fillSlot("p", r.fill));
    }
    f.s.clock.Advance(r.later);
    f.a.replayKeys(f.a.paneTarget());
    EXPECT_EQ(f.a.early["p"], r.bytes);
    EXPECT_TRUE(f.queued().empty());
  }
}

APP_TEST(Replay, TheReplyBoxTakesNoKeyPastAnEmptySlot) {
  testing::keyScene f;
  f.a.ck.open = true;
  ckDraft& d = f.replyDraft("");
  f.a.ko.reply = true;
  f.type({press(ui::KeyLetter('g'))});
  f.a.takeKey("p", press(ui::KeyContextMenu));
  f.type({press(ui::KeyLetter('o'))});
  f.a.replyEarly();
  EXPECT_EQ(d.text, "g");
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"slot", "o"}));
  ASSERT_TRUE(f.a.fillSlot("p", "o"));
  f.a.replayKeys(f.a.paneTarget());
  EXPECT_EQ(d.text, "goo");
  EXPECT_FALSE(f.a.ko.reply);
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
