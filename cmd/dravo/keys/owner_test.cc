// The key owner: a key reported twice is kept once, a hold of a name replaces the earlier
// one, a slot takes only one typed character and stops delaying the landing after 200 ms,
// the landing waits at most 1 s for the target's focus, and keys typed after the action that
// opens the settings window are dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
using testing::press;

TEST(Owner, TheRingKeepsARepeatOfTheLast32Once) {
  testing::keyScene f;
  for (uint64_t seq = 1; seq <= 33; ++seq) f.a.keepKey(keptKey(0, ui::KeyUnknown, "x", seq));
  f.a.keepKey(keptKey(0, ui::KeyUnknown, "copy", 33));
  f.a.keepKey(keptKey(0, ui::KeyUnknown, "copy", 2));
  EXPECT_EQ(f.queued().size(), 33u) << "numbers among the last 32 are kept once";
  f.a.keepKey(keptKey(0, ui::KeyUnknown, "old", 1));
  f.a.keepKey(keptKey(0, ui::KeyUnknown, "none", 0));
  f.a.keepKey(keptKey(0, ui::KeyUnknown, "none", 0));
  EXPECT_EQ(f.queued().size(), 36u) << "an older number is not recognised, and 0 is no number";
}

TEST(Owner, AHoldOfANameReplacesTheEarlierOne) {
  testing::keyScene f;
  f.a.holdKeys("switch", 5s, [] { return false; });
  f.a.holdKeys("switch", 1s, [] { return false; });
  ASSERT_EQ(f.a.ko.holds.size(), 1u);
  EXPECT_EQ(f.a.ko.holds[0].until, f.s.clock.Now() + 1s);
  EXPECT_EQ(f.a.ko.phase, koPhase::holding);
  EXPECT_TRUE(f.a.keysPending("p"));
  f.frame(1s);
  EXPECT_FALSE(f.holding("switch")) << "ended at its deadline";
}

// A window shortcut's action runs with a later frame; keys typed before it ran must wait.
TEST(Owner, AShortcutHoldsTheKeysForTwoFrames) {
  testing::keyScene f;
  f.frame();
  f.a.holdShortcut();
  EXPECT_TRUE(f.a.keysPending("p"));
  f.frame(1ms);
  EXPECT_TRUE(f.holding("shortcut")) << "one frame is not enough: its action may run in it";
  f.frame(1ms);
  f.frame(1ms);
  EXPECT_FALSE(f.holding("shortcut"));
}

APP_TEST(Owner, ASlotTakesOneTypedCharacterAndStopsDelayingAfter200ms) {
  struct row {
    std::string pane, bytes;
    bool taken;
  } rows[] = {
      {"p", "\x1b[A", false}, {"q", "x", false},   {"p", "ab", false},
      {"p", "\x7f", false},   {"p", "\r", false},  {"p", "é", true},
  };
  for (const auto& r : rows) {
    testing::keyScene f;
    EXPECT_FALSE(f.a.takeKey("p", press(ui::KeyContextMenu))) << "the terminal makes the key's bytes";
    ASSERT_EQ(f.queued(), std::vector<std::string>{"slot"});
    EXPECT_EQ(f.a.fillSlot(r.pane, r.bytes), r.taken) << r.bytes;
    EXPECT_EQ(f.queued(), std::vector<std::string>{r.taken ? r.bytes : "slot"});
  }
  testing::keyScene f;
  f.a.takeKey("p", press(ui::KeyContextMenu));
  EXPECT_TRUE(f.a.slotWaits(f.s.clock.Now() + 199ms));
  EXPECT_FALSE(f.a.slotWaits(f.s.clock.Now() + 200ms));
}

TEST(Owner, TheLandingWaitsAtMost1sForTheTargetsFocus) {
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "the pane takes focus" : "the pane never takes focus");
    testing::keyScene f;
    f.paneShown = shown;
    f.a.actStart("split_horizontal");
    f.type({press(ui::KeyLetter('l')), press(ui::KeyLetter('s'))});
    f.a.actDone("split_horizontal");
    f.frame();
    if (shown) {
      EXPECT_EQ(f.a.early["p"], "ls") << "landed once the pane had focus";
      EXPECT_EQ(f.a.ko.phase, koPhase::idle);
      continue;
    }
    EXPECT_EQ(f.a.ko.phase, koPhase::landing);
    f.frame(1s - 1ms);
    EXPECT_EQ(f.a.early["p"], "");
    f.frame(1ms);
    EXPECT_EQ(f.a.early["p"], "ls") << "landed after 1 s without focus";
    EXPECT_EQ(f.a.ko.phase, koPhase::idle);
  }
}

TEST(Owner, TheSinkTakesFocusWhileKeysAreHeldUnlessTheLeaderIsArmed) {
  for (bool armed : {false, true}) {
    testing::keyScene f;
    f.paneShown = true;
    bool sink = false;
    f.body = [&](ui::Context& c) { sink = f.a.ko.ref.Focused(c); };
    f.a.tk.armed = armed;
    f.a.holdKeys("switch", 2800ms, [] { return false; });
    f.frame();
    f.frame();
    EXPECT_EQ(sink, !armed) << (armed ? "armed" : "not armed");
  }
}

TEST(Owner, OnlyTheFocusedPaneGoingAwayMovesTheKeys) {
  struct row {
    std::string pane;
    bool always;
    bool moves;
  } rows[] = {{"p", false, true}, {"q", false, false}, {"q", true, true}, {"", true, false}};
  for (const auto& r : rows) {
    testing::keyScene f;
    f.a.focusPrev = "p";
    f.a.paneGoes(r.pane, r.always);
    EXPECT_EQ(f.holding("gone"), r.moves) << r.pane << (r.always ? " closed" : " dropped");
    EXPECT_EQ(f.a.ko.paneGone, r.moves);
  }
}

TEST(Owner, KeysTypedAfterTheSettingsActionAreDropped) {
  testing::keyScene f;
  f.type({press(ui::KeyLetter('a'))});
  f.s.clock.Advance(1ms);
  f.a.actStart("prefix_settings");
  f.type({press(ui::KeyLetter('b'))});
  f.a.actDone("prefix_settings");
  EXPECT_EQ(f.queued(), std::vector<std::string>{"a"}) << "typed before the action, kept";
}

}  // namespace
}  // namespace dravo::app
