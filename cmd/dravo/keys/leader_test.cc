// The leader-key machine through a pane terminal's key and text hooks, on kelvo's default
// bindings: its state table as sequences of keys and waits, and the which-key card on a
// headless window.

#include "cmd/dravo/keys/leader.h"
#include "cmd/dravo/keys/owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

// The later parts the default bindings reach, as notes.
struct leaderRec : testing::recorder {};

// Session s1 with ten panes, p1 first; p1 has a terminal whose bytes are recorded.
struct leaderScene {
  // The scene owns the recorder; rec is a plain pointer into it, for reading the notes. s is
  // declared before rec, which is read out of it.
  leaderScene() : s({}, std::make_unique<leaderRec>()), rec(static_cast<leaderRec*>(s.rec)) {
    proto::Session ses;
    ses.ID = "s1";
    // Ten panes, so that the digit 3 and the digit 0, which stands for the tenth, both have a pane
    // to focus.
    for (int i = 1; i <= 10; ++i) {
      proto::Pane p;
      p.ID = "p" + std::to_string(i);
      ses.Panes.push_back(p);
    }
    s.a->st.Sessions = {ses};
    s.a->selected = "s1";
    conn = testing::fakeEntry(s, "p1");
    term = s.a->terms["p1"]->term;
    // press() calls the hooks the app builds for p1, so a key takes the app's own path rather than
    // going straight to stepKey.
    opts = s.a->termOptions("p1", s.a->terms["p1"]->gate);
  }
  ~leaderScene() { (void)term->Close(); }

  // A key pressed in p1's terminal: its key event, and when the terminal did not take that
  // and the key types text, the text event. Whether the hooks used the key up.
  bool press(ui::Modifiers mods, ui::Key key, const std::string& text) {
    ui::InputEvent ev;
    ev.Kind = ui::InputKeyDown;
    ev.Mods = mods;
    ev.Key = key;
    // A key event that was used up produces no text event, so one press does not step the leader
    // twice.
    if (opts.OnKeyEvent(ev)) return true;
    if (text.empty()) return false;
    ui::InputEvent typed;
    typed.Kind = ui::InputText;
    typed.Text = text;
    return opts.OnText(typed);
  }
  // Returns the notes recorded since the last call and moves seen to the end, so a step is
  // compared with its own notes alone.
  std::vector<std::string> notesSince(size_t& seen) {
    std::vector<std::string> all = rec->calls();
    std::vector<std::string> out(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return out;
  }

  testing::emulator vt;
  testing::scene s;
  leaderRec* rec;
  std::shared_ptr<testing::recordingConn> conn;
  std::shared_ptr<vexa::terminal::Terminal> term;
  vexa::terminal::Options opts;
};

// One step of a sequence: a key (with the text it types) or a wait, what the hooks answer,
// what the later parts were asked, and the machine after it.
struct step {
  ui::Modifiers mods = 0;
  ui::Key key = ui::KeyUnknown;
  std::string text;
  base::Duration wait{0};
  bool used = false;
  std::vector<std::string> notes;
  bool live = false;
  std::function<void(App&)> check;
};
step key(ui::Modifiers m, ui::Key k, std::string text, bool used, std::vector<std::string> notes, bool live) {
  return step{m, k, std::move(text), {}, used, std::move(notes), live, nullptr};
}
// Builds the press from the character: 'Q' becomes Shift with the key for q and the text "Q", '3'
// the digit key without modifiers. It covers letters and digits; symbols need key().
step typed(char ch, bool used, std::vector<std::string> notes, bool live) {
  const bool upper = ch >= 'A' && ch <= 'Z';
  const ui::Key k = ch >= '0' && ch <= '9' ? ui::KeyDigit(ch - '0') : ui::KeyLetter(static_cast<char>(upper ? ch - 'A' + 'a' : ch));
  return key(upper ? ui::ModShift : 0, k, std::string(1, ch), used, std::move(notes), live);
}
// A wait expects no notes: time passing may end the leader but must not run an action.
step wait(base::Duration d, bool live) { return step{0, ui::KeyUnknown, "", d, false, {}, live, nullptr}; }
// The loop runs check and moves on, so the default used, notes and live values of this step are
// not compared.
step then(std::function<void(App&)> check) {
  step s;
  s.check = std::move(check);
  return s;
}
// Ctrl+B, used up, with the leader armed and no note. It types no text, so the key event alone has
// to catch it.
const step leaderKey = key(ui::ModCtrl, ui::KeyLetter('b'), "", true, {}, true);

APP_TEST(Leader, TheStateTable) {
  struct sequence {
    std::string what;
    std::vector<step> steps;
    bool kelvoKeys = true;
  };
  // Expected values are those right after the step. The scene opens no window, so stepKey runs an
  // action before it returns and its notes belong to the press that caused them.
  const std::vector<sequence> cases = {
      {"an unbound key ends the leader and is swallowed; the next key is the pane's",
       {leaderKey, typed('y', true, {}, false), typed('y', false, {}, false)}},
      {"a bound key runs its action once and the leader ends",
       {leaderKey, key(ui::ModShift, ui::KeySlash, "?", true, {}, false), then([](App& a) { EXPECT_TRUE(a.help.open); }),
        key(ui::ModShift, ui::KeySlash, "?", false, {}, false)}},
      {"the leader twice sends its byte to the pane",
       {leaderKey, key(ui::ModCtrl, ui::KeyLetter('b'), "", true, {}, false),
        then([](App& a) { EXPECT_EQ(a.tk.literal, "\x02"); })}},
      {"a repeating action keeps the leader for 500 ms from its last press",
       {leaderKey, typed('o', true, {"hold focus"}, true), wait(400ms, true),
        typed('o', true, {"hold focus"}, true), wait(400ms, true),
        typed('o', true, {"hold focus"}, true), wait(500ms, true), wait(1ms, false),
        typed('o', false, {}, false)}},
      {"a key that does not repeat ends the window and goes to the pane",
       {leaderKey, typed('o', true, {"hold focus"}, true),
        key(ui::ModShift, ui::KeySlash, "?", false, {}, false)}},
      {"a key without a name leaves the leader armed; Shift+/ steps it with ?",
       {leaderKey, key(0, ui::KeyContextMenu, "", true, {}, true), key(ui::ModShift, ui::KeySlash, "?", true, {}, false),
        then([](App& a) { EXPECT_TRUE(a.help.open); })}},
      {"a shifted symbol without a key of its own steps the leader by its text",
       {leaderKey, key(ui::ModShift, ui::KeyUnknown, "", false, {}, true), key(ui::ModShift, ui::KeyUnknown, "?", true, {}, false),
        then([](App& a) { EXPECT_TRUE(a.help.open); })}},
      {"a key without a name inside a repeat window goes to the pane",
       {leaderKey, typed('o', true, {"hold focus"}, true), key(0, ui::KeyContextMenu, "", false, {}, true)}},
      {"display_panes: a digit focuses its pane, 0 the tenth, a letter nothing",
       {leaderKey, typed('Q', true, {}, true), then([](App& a) { EXPECT_TRUE(a.labelsShown()); }),
        typed('3', true, {}, false), then([](App& a) { EXPECT_EQ(a.focus["s1"], "p3"); }),
        leaderKey, typed('Q', true, {}, true), typed('0', true, {}, false),
        then([](App& a) { EXPECT_EQ(a.focus["s1"], "p10"); }),
        leaderKey, typed('Q', true, {}, true), typed('a', true, {}, false),
        then([](App& a) {
          EXPECT_EQ(a.focus["s1"], "p10");
          EXPECT_FALSE(a.labelsShown());
        })}},
      {"nested mode lets the leader through until F12, which is not sent",
       {leaderKey, key(0, ui::KeyEnter, "", true, {"hold focus"}, false),
        then([](App& a) {
          // The leader chord that follows must reach the pane, and the one after F12 must arm
          // again.
          EXPECT_TRUE(a.nest);
          EXPECT_EQ(a.pendingToast.last(), loc::KeysNest("Ctrl+B", "F12"));
        }),
        key(ui::ModCtrl, ui::KeyLetter('b'), "", false, {}, false), typed('y', false, {}, false),
        key(0, ui::KeyF12, "", true, {}, false), then([](App& a) { EXPECT_FALSE(a.nest); }), leaderKey}},
      {"a sub-menu looks its keys up in its own section; its cancel ends the leader",
       {leaderKey, typed('t', true, {}, true), then([](App& a) { EXPECT_EQ(a.tk.menu, "window"); }),
        key(0, ui::KeyEscape, "", true, {"hold focus"}, false)}},
      {"a shifted digit in the layout menu is bound: its action gives the keyboard back",
       {leaderKey, typed('L', true, {}, true), then([](App& a) { EXPECT_EQ(a.tk.menu, "layout"); }),
        key(ui::ModShift, ui::KeyDigit(5), "%", true, {"hold focus"}, false)}},
      {"the tape and debug keys run their actions and leave no menu armed",
       {leaderKey, typed('T', true, {}, false), then([](App& a) {
          EXPECT_EQ(a.tk.menu, "");
          EXPECT_FALSE(a.pendingToast.empty());
        }),
        leaderKey, typed('D', true, {"hold focus"}, false), then([](App& a) { EXPECT_TRUE(a.dbg.on); })}},
      {"with kelvo's keys off the leader is the pane's", {key(ui::ModCtrl, ui::KeyLetter('b'), "", false, {}, false)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each sequence, so focus, nested mode and an armed leader do not carry over.
    leaderScene f;
    App& a = *f.s.a;
    a.set.KelvoKeys = c.kelvoKeys;
    size_t seen = f.rec->calls().size();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const step& st = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      if (st.check) {
        st.check(a);
        continue;
      }
      if (st.wait.count() > 0) {
        f.s.clock.Advance(st.wait);
      } else {
        EXPECT_EQ(f.press(st.mods, st.key, st.text), st.used);
      }
      EXPECT_EQ(f.notesSince(seen), st.notes);
      // The 500 ms and 1 ms waits of the repeat sequence pin the edge: live on the deadline, over
      // just after it.
      EXPECT_EQ(a.tk.live(), st.live);
    }
  }
}

APP_TEST(Leader, TheLeaderTwiceReachesThePaneThatCaughtIt) {
  leaderScene f;
  EXPECT_TRUE(f.press(ui::ModCtrl, ui::KeyLetter('b'), ""));
  EXPECT_EQ(f.s.a->tk.pane, "p1");
  EXPECT_TRUE(f.press(ui::ModCtrl, ui::KeyLetter('b'), ""));
  // The table checks the byte held in tk.literal; this checks that it arrives at p1's connection.
  // Arrival is polled for up to 60 s, since the send need not be through when press returns.
  EXPECT_TRUE(base::testutil::Eventually([&] { return f.conn->got() == "\x02"; }, 60s)) << f.conn->got();
  EXPECT_FALSE(f.s.a->tk.live());
}

APP_TEST(Leader, WithTheMainWindowActionsRunALoopTurnLaterAndFocusLossDisarms) {
  leaderScene f;
  App& a = *f.s.a;
  // With a window stepKey posts the action instead of running it, which is what the counter below
  // observes.
  a.openWindow();
  int posted = 0;
  // The real function is kept and called by the wrapper, so actions still run. It has to be put
  // back, as postAction is global and the wrapper refers to locals of this test.
  auto post = postAction;
  postAction = [&](App& app, std::function<void()> fn) {
    ++posted;
    post(app, std::move(fn));
  };
  EXPECT_TRUE(f.press(ui::ModCtrl, ui::KeyLetter('b'), ""));
  EXPECT_TRUE(f.press(ui::ModShift, ui::KeySlash, "?"));
  // Two presses, one post: arming runs no action.
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(a.help.open) << "not inside the key handler";
  ASSERT_TRUE(f.s.until([&] { return a.help.open; }));
  postAction = post;
  // The help, open now, would own the keys that follow.
  EXPECT_FALSE(a.toggleHelp());

  EXPECT_TRUE(f.press(ui::ModCtrl, ui::KeyLetter('b'), ""));
  // Counted just before the blur, because earlier steps may have noted the same; the check below
  // wants exactly one more.
  const int back = f.rec->count("hold focus");
  a.win->onBlur.fire();
  ASSERT_TRUE(f.s.until([&] { return !a.tk.live(); })) << "another application took the keyboard";
  EXPECT_EQ(f.rec->count("hold focus"), back + 1);
  EXPECT_FALSE(f.press(ui::ModShift, ui::KeySlash, "?")) << "the key is the pane's";
  a.win->Close();
}

// The layout menu's pane heights are written "shift+5" to "shift+9"; the character the key
// types finds them, and the plain digits stay the widths.
APP_TEST(Leader, ShiftedDigitsFindTheBindingsWrittenWithShift) {
  leaderScene f;
  App& a = *f.s.a;
  a.openWindow();
  std::vector<std::string> acts;
  // keyAudit outlives this test like postAction, so it is saved here and put back at the end. Only
  // "act" events are collected.
  auto audit = keyAudit;
  keyAudit = [&](std::string_view event, std::string_view what, std::string_view) {
    if (event == "act") acts.emplace_back(what);
  };
  struct row {
    ui::Key key;
    ui::Modifiers mods;
    std::string text, action;
  };
  // The first and last rows press the same key: with Shift it sets the height, without it the
  // width, so a lookup that dropped Shift would fail here.
  for (const row& r : {row{ui::KeyDigit(5), ui::ModShift, "%", "resize_height_50"},
                       row{ui::KeyDigit(9), ui::ModShift, "(", "resize_height_90"},
                       row{ui::KeyDigit(7), ui::ModShift, "&", "resize_height_70"},
                       row{ui::KeyDigit(5), 0, "5", "resize_width_50"}}) {
    acts.clear();
    EXPECT_TRUE(f.press(ui::ModCtrl, ui::KeyLetter('b'), ""));
    EXPECT_TRUE(f.press(ui::ModShift, ui::KeyLetter('l'), "L"));
    EXPECT_TRUE(f.press(r.mods, r.key, r.text)) << r.text;
    // Opening the layout menu must add nothing, so the list holds the one action of the third
    // press. It is recorded by the time press returns, though the action has yet to run.
    EXPECT_EQ(acts, std::vector<std::string>{r.action}) << r.text;
    EXPECT_FALSE(a.tk.live()) << r.text;
    // The action runs a loop turn later; the next keys are the pane's again once it has.
    ASSERT_TRUE(f.s.until([&] { return a.ko.acting == 0; })) << r.text;
  }
  keyAudit = audit;
  a.win->Close();
}

// --- The which-key card ------------------------------------------------------------------

// A headless window that builds p1's terminal stand-in and the which-key card, on the scene's
// clock.
struct cardWin {
  cardWin() : s({}, std::make_unique<leaderRec>()), win([this](ui::Context& c) { build(c); }, 1000, 700) {
    // The runtime reads the scene's clock, so frame() moves the card's delay and its fades
    // together with the leader's own time, and no test sleeps.
    win.rt.clock = [this] { return s.clock.Now(); };
    proto::Session ses;
    ses.ID = "s1";
    proto::Pane p;
    p.ID = "p1";
    ses.Panes = {p};
    s.a->st.Sessions = {ses};
    s.a->selected = "s1";
    // Tests call arm() directly, which loads no bindings, and keysCard draws nothing while tk.reg
    // is null.
    s.a->loadKeys();
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = lookFor(c)->pal;
    ui::Column(c).Key("root").Fill().Children([&] {
      c.Key("p1");
      // Bound to p1's ref so that keysCard's FocusWithin has a real focus target to ask about.
      ui::Box(c).Size(300, 200).Focusable().Bind(&a.ref("p1"));
    });
    // Before the card, so a leader armed in this frame is already seen by keysCard.
    a.keysShortcut(c);
    a.keysCard(c, pal);
    paneHad = a.ref("p1").Focused(c);
    cardHad = a.tk.card.Focused(c);
  }
  void frame(base::Duration d = 16ms) {
    s.clock.Advance(d);
    win.frame();
  }
  // The card of that title in the last frame, or null.
  ui::node* card(const std::string& title) {
    // keysCard labels the card with its menu's title, so the title tells which menu is on screen.
    return ui::testing::findNode(win.rt.c.root, [&](ui::node* n) { return n->label == title; });
  }

  testing::scene s;
  ui::testing::window win;
  bool paneHad = false, cardHad = false;  // who had the keyboard in the last frame
};

APP_TEST(Leader, TheCardOfTheLeaderMenuAfter500msAndOfASubMenuAtOnce) {
  cardWin f;
  App& a = *f.s.a;
  a.ref("p1").Focus();
  f.frame();
  f.frame();
  ASSERT_TRUE(f.paneHad);

  a.arm("p1");
  f.frame();
  EXPECT_EQ(f.card(loc::KeysMenuPrefix()), nullptr) << "the leader menu waits";
  // 16 ms and 480 ms make 496, just under the delay; the next 20 ms pass it, and the 200 ms after
  // that let the fade finish.
  f.frame(480ms);
  EXPECT_EQ(f.card(loc::KeysMenuPrefix()), nullptr);
  f.frame(20ms);
  f.frame(200ms);
  ui::node* n = f.card(loc::KeysMenuPrefix());
  ASSERT_NE(n, nullptr) << "500 ms after the leader";
  EXPECT_FALSE(n->opacitySet && n->opacity < 1) << "fully in";
  EXPECT_TRUE(f.paneHad) << "the pane keeps the keyboard";
  EXPECT_FALSE(f.cardHad);

  EXPECT_TRUE(a.stepKey("t"));
  f.frame();
  EXPECT_NE(f.card(loc::KeysMenuWindow()), nullptr) << "a sub-menu's card shows at once";
  EXPECT_EQ(f.card(loc::KeysMenuPrefix()), nullptr);

  EXPECT_TRUE(a.stepKey("esc"));
  f.frame();
  f.frame(200ms);  // past its exit
  EXPECT_EQ(f.card(loc::KeysMenuWindow()), nullptr) << "gone with the leader";

  // Without the which-key setting a pane holding the keyboard shows no card.
  a.tk.whichKey = false;
  a.arm("p1");
  f.frame();
  // 616 ms after arming, past the delay, so the absence comes from the setting.
  f.frame(600ms);
  EXPECT_EQ(f.card(loc::KeysMenuPrefix()), nullptr);
  a.tk.disarm();
}

APP_TEST(Leader, WithNoPaneTheWindowChordArmsAndTheCardTakesTheKeys) {
  cardWin f;
  App& a = *f.s.a;
  // The setting must not matter here: a card that holds the keyboard has to appear regardless.
  a.tk.whichKey = false;
  // keysShortcut listens when the selected session has no pane.
  a.st.Sessions.front().Panes.clear();
  f.frame();
  f.win.key(ui::KeyLetter('b'), ui::ModCtrl);
  f.frame();
  ASSERT_TRUE(a.tk.live()) << "the window's leader chord armed it";
  EXPECT_EQ(a.tk.pane, "");
  // These frames add 32 ms, so the card is far from due and yet must already hold the keyboard.
  f.frame();
  f.frame();
  EXPECT_TRUE(f.cardHad) << "the card has the keyboard while it waits to show";
  ui::node* n = f.card(loc::KeysMenuPrefix());
  ASSERT_NE(n, nullptr);
  // Present but fully transparent: the node exists to receive keys.
  EXPECT_TRUE(n->opacitySet && n->opacity == 0) << "not shown yet";
  f.frame(600ms);
  f.frame(200ms);
  n = f.card(loc::KeysMenuPrefix());
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->opacitySet && n->opacity < 1);

  // A key typed into the card steps the leader; one typed after the leader ended is kept
  // for the pane.
  f.win.text(ui::surface::TextInserted, "?");
  f.win.text(ui::surface::TextInserted, "x");
  {
    std::lock_guard lock(a.ko.mu);
    ASSERT_EQ(a.ko.queue.size(), 1u);
    EXPECT_EQ(a.ko.queue[0].text, "x");
  }
  f.frame();
  EXPECT_TRUE(a.help.open);
  EXPECT_FALSE(a.tk.live());
  f.frame();
  f.frame(200ms);
  EXPECT_EQ(f.card(loc::KeysMenuPrefix()), nullptr);
}

}  // namespace
}  // namespace dravo::app
