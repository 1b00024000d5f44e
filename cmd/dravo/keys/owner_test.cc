// The key owner: a key reported twice is kept once, a hold of a name replaces the earlier
// one, a slot takes only one typed character and stops delaying the landing after 200 ms,
// the landing waits at most 1 s for the target's focus, and keys typed after the action that
// opens the settings window are dropped; a menu action holds the keys until it ran, and with
// nothing to type into the sink has the keyboard, also before the app hears that the window
// has it, so that the keys typed at once after a menu shortcut are kept; keys typed before the
// daemon's first state wait for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/keys/starthold.h"
#include "cmd/dravo/testing/keys_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace surface = vexa::ui::surface;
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

// A menu shortcut's action is posted to the main loop: however many frames come first, the
// keys wait until it ran.
APP_TEST(Owner, AMenuShortcutHoldsTheKeysUntilItsActionRan) {
  testing::keyScene f;
  f.frame();
  vexa::MenuItemPtr it = f.a.item("session.new");
  ASSERT_TRUE(it && it->Click);
  it->Click(*it, nullptr);
  EXPECT_TRUE(f.a.keysPending("p"));
  for (int i = 0; i < 4; ++i) f.frame(1ms);
  EXPECT_TRUE(f.holding("menu"));
  EXPECT_TRUE(f.s.until([&] {
    f.frame(1ms);
    return !f.holding("menu");
  }));
}

// On a first start there is nothing to type into: the sink has the keyboard at rest and lets
// keys through, so that the keys typed right after a menu shortcut, before any frame could
// move the keyboard, are all kept and land in the new session's pane.
APP_TEST(Owner, KeysTypedRightAfterAMenuShortcutWithNothingToTypeIntoAreKept) {
  testing::keyScene f;
  const std::vector<proto::Session> sessions = f.a.st.Sessions;
  f.a.st.Sessions.clear();
  f.a.selected.clear();
  // No daemon is being reached: the action asks for no session.
  f.a.local()->conn = connFailed;
  f.frame();
  f.frame();
  f.win.key(ui::KeyLetter('x'));
  f.win.text(surface::TextInserted, "x");
  f.win.key(ui::KeyTab);
  f.frame();
  EXPECT_TRUE(f.queued().empty()) << "at rest no key is kept";
  EXPECT_EQ(f.a.ko.phase, koPhase::idle);

  vexa::MenuItemPtr it = f.a.item("session.new");
  ASSERT_TRUE(it && it->Click);
  it->Click(*it, nullptr);
  for (char ch : std::string("prt")) {
    f.win.key(ui::KeyLetter(ch));
    f.win.text(surface::TextInserted, std::string(1, ch));
  }
  f.win.key(ui::KeyEnter);
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"p", "r", "t", "enter"}));
  // The action ran; the new session's pane comes, and the keys land there in typed order.
  ASSERT_TRUE(f.s.until([&] {
    return std::all_of(f.a.ko.holds.begin(), f.a.ko.holds.end(), [](const keyHold& h) { return h.ready(); });
  }));
  f.a.st.Sessions = sessions;
  f.a.selected = "s1";
  f.paneShown = true;
  f.a.focusTerminal();
  for (int i = 0; i < 6 && f.a.ko.phase != koPhase::idle; ++i) f.frame();
  EXPECT_EQ(f.a.early["p"], "prt\r");
}

// The app hears of the window's focus after the first keys may have come: the sink rests
// already, so that a menu shortcut and the keys typed at once after it are kept.
APP_TEST(Owner, KeysTypedAtOnceAsTheWindowTakesTheKeyboardAreKept) {
  testing::keyScene f;
  f.a.st.Sessions.clear();
  f.a.selected.clear();
  f.a.focused = false;
  f.frame();
  f.frame();
  vexa::MenuItemPtr it = f.a.item("session.new");
  ASSERT_TRUE(it && it->Click);
  it->Click(*it, nullptr);
  for (char ch : std::string("pr")) {
    f.win.key(ui::KeyLetter(ch));
    f.win.text(surface::TextInserted, std::string(1, ch));
  }
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"p", "r"}));
}

// Keys typed while the app waits for the daemon's first state, with no session to show yet,
// are kept and land in the pane the state then shows.
APP_TEST(Owner, KeysTypedBeforeTheDaemonsFirstStateLandInThePaneItShows) {
  testing::keyScene f;
  const std::vector<proto::Session> sessions = f.a.st.Sessions;
  f.a.st.Sessions.clear();
  f.a.selected.clear();
  f.a.loaded = false;
  holdStart(f.a);
  f.frame();
  for (char ch : std::string("ls")) {
    f.win.key(ui::KeyLetter(ch));
    f.win.text(surface::TextInserted, std::string(1, ch));
  }
  f.win.key(ui::KeyEnter);
  f.frame(5s);
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"l", "s", "enter"}));
  f.a.st.Sessions = sessions;
  f.a.selected = "s1";
  f.a.loaded = true;
  f.paneShown = true;
  f.a.focusTerminal();
  for (int i = 0; i < 6 && f.a.ko.phase != koPhase::idle; ++i) f.frame();
  EXPECT_EQ(f.a.early["p"], "ls\r");
}

// The wait for the first state ends with it, with a session made meanwhile, when the local
// daemon cannot be reached, or after 10 s.
TEST(Owner, TheWaitForTheFirstStateEnds) {
  struct row {
    const char* what;
    std::function<void(App&)> change;
    base::Duration after;
  };
  const row rows[] = {
      {"the state came", [](App& a) { a.loaded = true; }, 16ms},
      {"a session came", [](App& a) { a.st.Sessions.push_back(proto::Session{}); }, 16ms},
      {"the daemon cannot be reached", [](App& a) { a.local()->conn = connFailed; }, 16ms},
      {"nothing came in 10 s", [](App&) {}, 1s},
  };
  for (const auto& r : rows) {
    testing::keyScene f;
    f.a.st.Sessions.clear();
    f.a.selected.clear();
    f.a.loaded = false;
    holdStart(f.a);
    f.frame(9s);
    EXPECT_TRUE(f.holding("start")) << r.what;
    r.change(f.a);
    f.frame(r.after);
    EXPECT_FALSE(f.holding("start")) << r.what;
  }
}

// Something that takes keys keeps the keyboard: the sink rests only while nothing that takes
// keys has it, and a field that takes the keyboard as it appears keeps it, wherever it is.
TEST(Owner, TheSinkRestsOnlyWhileNothingElseHasTheKeyboard) {
  testing::keyScene f;
  f.a.st.Sessions.clear();
  f.a.selected.clear();
  enum { nothing, box, field } shown = nothing;
  bool sinkHas = false;
  std::string text;
  f.body = [&](ui::Context& c) {
    ui::Column(c).Children([&] {
      if (shown == box) {
        c.Key("box");
        ui::Box(c).Width(10).Height(10).Focusable().AutoFocus();
      } else if (shown == field) {
        c.Key("field");
        c.TextInputBase(&text).Width(10).AutoFocus();
      }
    });
    sinkHas = f.a.ko.ref.Focused(c);
  };
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_TRUE(sinkHas) << "nothing else has the keyboard";
  shown = box;
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_TRUE(sinkHas) << "a box that takes no keys holds none";
  shown = field;
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_FALSE(sinkHas) << "the field keeps the keyboard";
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

// The jump opens the closed cockpit on a held row while the pane has the keyboard; an Escape
// typed in any of the frames that move the keyboard to the list (the pane still drawn under
// the opening cockpit, or gone) closes the cockpit again.
TEST(CockpitJump, EscapeTypedAsTheJumpOpensTheCockpitClosesIt) {
  struct row {
    int before;  // frames between the jump and the Escape
    int kept;    // frames the pane is still drawn after the jump
  };
  for (const row r : {row{0, 0}, row{0, 3}, row{1, 0}, row{1, 3}, row{2, 0}, row{2, 1}, row{3, 3}}) {
    testing::keyScene f;
    App& a = f.a;
    client::Agent ag;
    ag.Window = "p";
    ag.Session = "s1";
    ag.Name = "p";
    ag.State = "working";
    client::AttentionItem it;
    it.ID = "q1";
    it.Kind = "approval";
    it.Session = "s1";
    it.Window = "p";
    it.RequestID = "r1";
    a.ck.loaded = true;
    a.ck.agents = {ag};
    a.ck.items = {it};
    int shown = 0;
    f.body = [&](ui::Context& c) {
      // The pane's terminal keeps the keys the key owner holds, as the real one does.
      if (!a.ck.open || shown < r.kept) {
        c.Key("term");
        ui::Box(c).Width(100).Height(100).Focusable().Bind(&a.ref("p")).HandleInput([&](const ui::InputEvent& ev) {
          return ev.Kind == ui::InputKeyDown && a.ownKey("p", ev);
        });
      }
      if (!a.ck.open) return;
      shown++;
      a.ck.rows = a.buildCockpitRows(nullptr);
      a.ckTakeJump();
      c.Key("fleet");
      ui::Element col = ui::Column(c).Width(100).Height(100).Focusable().Bind(&a.ck.fleetFocus);
      a.cockpitKeys(c, col);
    };
    a.focusTerminal();
    for (int i = 0; i < 4; ++i) f.frame();
    ASSERT_TRUE(a.koIdle());
    a.jumpToAttention();
    ASSERT_TRUE(a.ck.open);
    for (int i = 0; i < r.before; ++i) f.frame();
    f.win.key(ui::KeyEscape);
    for (int i = 0; i < 8 && a.ck.open; ++i) f.frame();
    EXPECT_FALSE(a.ck.open) << "after " << r.before << " frames, the pane drawn " << r.kept;
  }
}

}  // namespace
}  // namespace dravo::app
