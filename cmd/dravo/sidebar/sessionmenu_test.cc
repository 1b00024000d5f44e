// The relative time of rows and when it next changes, the status icon's drawing and label, the
// footer's chips and connection note, and the session menu's entries and their actions.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "vexa/i18n/catalog.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;
using testing::chooseMenu;
using testing::collectMenu;
using testing::entryOf;
using testing::sideProject;
using testing::sideSession;
using testing::sidebarWin;

// Checks the time texts, the status icon, the footer and the session menu, from plain calls up to
// clicks in a window. ago returns a text and also moves the shared agoDue, so its test resets that
// before and after use. The footer tests write sessions, owners and connection states into the
// App, draw a frame and find chips by their label, next to direct calls of countChips. The menu
// tests pass sessionMenu to collectMenu to read its entries, or to chooseMenu to pick one, and
// then look at the App's fields.
TEST(Ago, TextAndNextChange) {
  const base::WallTime now{std::chrono::milliseconds(1'800'000'000'000)};
  // A negative duration gives a time after now, which the "an hour ahead" row uses.
  const auto msAt = [&](base::Duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>((now - d).time_since_epoch()).count();
  };
  // At 14 min the unit is 5 min: 14 / 5 gives 2 whole steps, so the text says 10 and changes at
  // step 3, 15 min. At 59 min it is 11 steps, 55, and the change at 60 is the move to hours. For a
  // time an hour ahead the elapsed time is raised to 0, so the change falls one minute after that
  // time, not one minute from now.
  struct row {
    const char* name;
    base::Duration elapsed;
    std::string text;
    base::Duration due;  // elapsed time at which the text changes
  } rows[] = {
      {"59 s", 59s, loc::AgoNow(), 1min},
      {"9 min 59 s", 9min + 59s, loc::AgoMinutes(9), 10min},
      {"14 min", 14min, loc::AgoMinutes(10), 15min},
      {"59 min", 59min, loc::AgoMinutes(55), 60min},
      {"3 h 10 min", 3h + 10min, loc::AgoHours(3), 4h},
      {"23 h 59 min", 23h + 59min, loc::AgoHours(23), 24h},
      {"6 d 23 h", std::chrono::days(6) + 23h, loc::AgoDays(6), std::chrono::days(7)},
      {"7 d", std::chrono::days(7), loc::AgoWeeks(1), std::chrono::days(14)},
      {"an hour ahead", -1h, loc::AgoNow(), 1min},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // ago only ever moves agoDue earlier, so without this reset a row would be measured against
    // the one before it.
    agoDue = {};
    const int64_t ms = msAt(r.elapsed);
    EXPECT_EQ(ago(ms, now), r.text);
    const base::WallTime t{std::chrono::milliseconds(ms)};
    EXPECT_EQ(agoDue, t + r.due);
  }
  agoDue = {};
  // Zero means no time at all and returns before agoDue is touched.
  EXPECT_EQ(ago(0, now), "");
  EXPECT_EQ(agoDue, base::WallTime{}) << "no time, no change";
  // The earliest change of a frame wins.
  ago(msAt(3h), now);
  // 3 h and 2 h ago both change an hour from now, 30 s ago changes in 30 s. The earliest stands in
  // the middle, so keeping just the first or the last call's time would fail.
  ago(msAt(30s), now);
  ago(msAt(2h), now);
  EXPECT_EQ(agoDue, now + 30s);
  // agoDue outlives the test, so it is left empty for whatever runs next.
  agoDue = {};
}

TEST(StatusIcon, ShapeAndLabel) {
  // The arc is progress / 100 held between 0.02 and 1, so 0 still draws a sliver and 250 a full
  // ring; a negative progress means unknown. Other shapes leave the arc at 0. Working, waiting,
  // error and exited are decided before unread is looked at, so an unread error stays an error and
  // only changes its fade, and an unread exit turns loud.
  struct row {
    const char* name;
    std::string st;
    bool unread;
    int progress;
    markShape shape;
    float arc, fade;
    bool loud;
    std::string label;
  } rows[] = {
      {"progress 0 still shows 2 %", "working", false, 0, markRing, 0.02f, 1, false, loc::StatusWorking()},
      {"progress 40", "working", false, 40, markRing, 0.4f, 1, false, loc::StatusWorking()},
      {"above 100 is full", "working", false, 250, markRing, 1, 1, false, loc::StatusWorking()},
      {"unknown progress is a fixed arc", "working", false, -1, markRing, 0.35f, 1, false, loc::StatusWorking()},
      {"waiting", "waiting", false, -1, markWaiting, 0, 1, false, loc::StatusNeedsYou()},
      {"error, seen", "error", false, -1, markError, 0, 0.75f, false, loc::StatusFailed()},
      {"error, unread", "error", true, -1, markError, 0, 1, false, loc::StatusFailed()},
      {"exited, seen", "exited", false, -1, markExited, 0, 1, false, loc::StatusExited()},
      {"exited, unread", "exited", true, -1, markExited, 0, 1, true, loc::StatusExited()},
      {"idle and unread is the check", "idle", true, -1, markCheck, 0, 1, false, loc::StatusDone()},
      {"done", "done", false, -1, markCheck, 0, 1, false, loc::StatusDone()},
      {"idle", "idle", false, -1, markIdle, 0, 1, false, ""},
      {"unknown", "", false, -1, markIdle, 0, 1, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const statusMark m = statusMarkOf(r.st, r.unread, r.progress);
    EXPECT_EQ(m.shape, r.shape);
    EXPECT_FLOAT_EQ(m.arc, r.arc);
    EXPECT_FLOAT_EQ(m.fade, r.fade);
    EXPECT_EQ(m.loud, r.loud);
    EXPECT_EQ(statusLabel(r.st, r.unread), r.label);
  }
}

TEST(StatusIcon, LabelFollowsTheLanguage) {
  // The words are asked for over and over; a change of language must show at the next ask.
  loc::Init();
  // Asking for two words here puts both in the store that statusLabel keeps, so the change of
  // language has something old to drop.
  const std::string english = statusLabel(proto::kWorking, false), failed = statusLabel(proto::kError, false);
  vexa::i18n::SetLocaleFunc([] { return std::string("ja"); });
  const std::string japanese = loc::StatusWorking();
  // Were the two texts the same, the checks below would pass even with stale words.
  EXPECT_NE(japanese, english);
  EXPECT_EQ(statusLabel(proto::kWorking, false), japanese);
  // The first ask after the change makes the word again, the second reads the kept one; both must
  // be Japanese.
  EXPECT_EQ(statusLabel(proto::kWorking, false), japanese);
  // This word was kept in English and not asked for since, so it shows that the change drops all
  // kept words, not just the one asked for first.
  EXPECT_EQ(statusLabel(proto::kError, false), loc::StatusFailed());
  EXPECT_EQ(statusLabel(proto::kIdle, false), "");
  // Ends the override, and with it the Japanese texts for later tests. The checks above are
  // EXPECT, so a failing one does not skip this line.
  vexa::i18n::SetLocaleFunc(nullptr);
  EXPECT_EQ(statusLabel(proto::kWorking, false), english);
  EXPECT_EQ(statusLabel(proto::kError, false), failed);
}

TEST(Footer, ChipsCountUpMachinesAndTheNoteShowsTheLocalState) {
  sidebarWin f;
  f.up();
  auto upBox = f.remote("up", connReady);
  auto downBox = f.remote("down", connFailed);
  auto waiting = [](std::string id) {
    proto::Session s = sideSession(id, "");
    s.Status = std::string(proto::kWaiting);
    return s;
  };
  f.s.a->st.Sessions = {waiting("l1"), waiting("up/1"), waiting("down/1"), waiting("down/2")};
  proto::Session done = sideSession("l2", "");
  done.Unread = true;
  f.s.a->st.Sessions.push_back(done);
  // l1 and l2 have no owner entry and count as this computer's sessions. That leaves l1 and up/1
  // as the two waiting ones that count.
  f.s.a->owner = {{"up/1", upBox}, {"down/1", downBox}, {"down/2", downBox}};

  EXPECT_EQ(f.s.a->countChips().waiting, 2) << "the machine that is down counts nothing";
  f.frame(0ms);
  f.frame();
  // A chip carries its words as its label, so the lookup checks the count and the wording
  // together.
  EXPECT_NE(f.labelled(loc::FooterNeedsYou(2)), nullptr);
  EXPECT_NE(f.labelled(loc::FooterDone(1)), nullptr);
  EXPECT_EQ(f.labelled(loc::FooterWorking(1)), nullptr) << "no chip without a count";

  // With the cockpit's list loaded and needs listed, the needs section has them instead.
  f.s.a->ck.loaded = true;
  client::AttentionItem loose;
  loose.ID = "loose";
  loose.Kind = "question";
  // One listed need is enough to take the waiting chip away, even though the sessions still hold
  // two that count.
  f.s.a->ck.items = {loose};
  f.frame();
  EXPECT_EQ(f.labelled(loc::FooterNeedsYou(2)), nullptr);
  // Neither the sessions' count of 2 nor the list's count of 1 may appear.
  EXPECT_EQ(f.labelled(loc::FooterNeedsYou(1)), nullptr);

  struct row {
    connState conn;
    std::string note;
  } rows[] = {{connConnecting, loc::StatusConnecting()}, {connFailed, loc::StatusDisconnected()}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.note);
    // The same window goes from connecting to failed, so each note must also replace what the
    // frame before showed.
    f.s.a->local()->conn = r.conn;
    f.frame();
    // In the footer: the machine row of the machine that is down has a word of its own.
    ui::node* foot = ui::testing::findNode(f.win.rt->c.root, [](ui::node* n) {
      // The footer's key is a text key; the kind is checked first, since keys of other kinds are
      // in the tree too.
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == "sidebar-foot";
    });
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(f.shows(r.note, foot), 1);
    EXPECT_EQ(f.labelled(loc::FooterDone(1)), nullptr) << "no chips while the local daemon is not up";
  }
}

TEST(Footer, ChipCountsOverMachinesAndStates) {
  // Unread alone is not enough for the done chip: it takes idle and unread. The status "done" gets
  // a check mark as its icon but no chip, and errors and exits get none either.
  struct state {
    std::string_view status;
    bool unread;
    int chip;  // 0 waiting, 1 working, 2 done, -1 none
  } states[] = {
      {proto::kWaiting, false, 0}, {proto::kWaiting, true, 0}, {proto::kWorking, false, 1},
      {proto::kWorking, true, 1},  {proto::kIdle, false, -1},  {proto::kIdle, true, 2},
      {proto::kError, true, -1},   {proto::kExited, true, -1}, {"done", true, -1},
  };
  // Only connReady counts as up; connecting, failed and a version mismatch all leave a remote
  // machine's sessions out.
  struct machine {
    std::string name;  // empty for the local one
    connState conn;
  };
  struct row {
    const char* name;
    std::vector<machine> machines;
  } rows[] = {
      {"local alone", {{"", connReady}}},
      {"every machine up", {{"", connReady}, {"a", connReady}, {"b", connReady}}},
      {"some down",
       {{"", connReady}, {"a", connReady}, {"b", connConnecting}, {"c", connFailed}, {"d", connVersion}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sidebarWin f;
    f.up();
    // Each machine that is up adds 2 waiting, 2 working and 1 done. With some down only the local
    // one and "a" are up, so the counts are 4, 4 and 2.
    int64_t want[3] = {};
    for (const machine& m : r.machines) {
      const hostPtr h = m.name.empty() ? f.s.a->local() : f.remote(m.name, m.conn);
      for (size_t i = 0; i < std::size(states); i++) {
        proto::Session s = sideSession(m.name + "/" + std::to_string(i), "");
        s.Status = std::string(states[i].status);
        s.Unread = states[i].unread;
        f.s.a->st.Sessions.push_back(s);
        // The owner entry is what ties a session to its machine; the name before the slash only
        // keeps the ids distinct here.
        if (h->remote()) f.s.a->owner[s.ID] = h;
        if (states[i].chip >= 0 && m.conn == connReady) want[states[i].chip]++;
      }
    }
    const App::chipCounts n = f.s.a->countChips();
    EXPECT_EQ(n.waiting, want[0]);
    EXPECT_EQ(n.working, want[1]);
    EXPECT_EQ(n.done, want[2]);
  }
}

// The counts are kept between frames while nothing wrote the sessions: each way of writing
// them, and a machine going down, shows in the next frame's chips.
TEST(Footer, ChipsFollowTheSessionsFrameByFrame) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  auto working = [](std::string id) {
    proto::Session s = sideSession(id, "");
    s.Status = std::string(proto::kWorking);
    return s;
  };
  // box/1 has no owner yet, so it counts as local and the first total is 3.
  a.st.Sessions = {working("l1"), working("l2"), working("box/1")};
  f.frame(0ms);
  f.frame();
  ASSERT_NE(f.labelled(loc::FooterWorking(3)), nullptr);
  // Each step starts from the state the last one left. The two machine steps write no session, so
  // the count of writes stands still: going down must get past the kept counts, and coming back up
  // may use them again, which gives 2.
  struct step {
    const char* name;
    std::function<void()> write;
    int64_t working;
  } steps[] = {
      {"a session edited by id", [&] { a.editSession("l1")->Status = std::string(proto::kIdle); }, 2},
      {"one written in place", [&] { a.st.Sessions[1].Status = std::string(proto::kIdle); }, 1},
      {"one added", [&] { a.st.Sessions.push_back(working("l3")); }, 2},
      {"the list replaced", [&] { a.st.Sessions = {working("l1"), working("l2"), working("l3"), working("box/1")}; },
       4},
      {"the daemon's state merged",
       [&] {
         std::vector<proto::Session> local = {working("l1")};
         local.push_back(working("box/1"));
         // The merge replaces the local machine's sessions with this list, so l2 and l3 go and two
         // working ones are left.
         a.mergeState(a.local(), a.st.Projects, local);
       },
       2},
      {"its machine down, the sessions untouched",
       [&] { a.owner["box/1"] = f.remote("box", connFailed); }, 1},
      {"and up again", [&] { a.owner["box/1"]->conn = connReady; }, 2},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    s.write();
    f.frame();
    EXPECT_NE(f.labelled(loc::FooterWorking(s.working)), nullptr);
    // The chip may come from kept counts while this call counts afresh, so the two must agree
    // after each step.
    EXPECT_EQ(a.countChips().working, s.working);
  }
}

APP_TEST(Footer, AChipJumpsToTheNextMatchingSession) {
  sidebarWin f;
  f.up();
  f.s.a->st.Projects = {sideProject("p1")};
  proto::Session a = sideSession("a", "p1"), b = sideSession("b", "p1");
  b.Status = std::string(proto::kWorking);
  f.s.a->st.Sessions = {a, b};
  // The selection starts on the idle session, so a jump to the working one is visible as a change.
  f.s.a->selected = "a";
  f.frame(0ms);
  f.frame();
  vexa::ui::node* chip = f.labelled(loc::FooterWorking(1));
  ASSERT_NE(chip, nullptr);
  const vexa::ui::Rect r = chip->Bounds();
  f.win.click(r.X + r.W / 2, r.Y + r.H / 2);
  // The footer reads a chip's click while it is built, so the click takes effect in this frame.
  f.frame();
  EXPECT_EQ(f.s.a->selected, "b");
}

// The reveal entry names the file manager the desktop opens folders with, as every menu does.
APP_TEST(SessionMenu, EntriesByStatusAndMachine) {
  auto ans = hb.GetAnswers();
  // Sets the desktop's folder handler, so the reveal entry has a known name on whatever machine
  // runs the test.
  ans.default_apps["inode/directory"] = "Dolphin";
  hb.SetAnswers(ans);
  sidebarWin f;
  App& a = *f.s.a;
  auto mini = f.remote("mini", connReady);
  auto box = f.remote("box", connFailed);
  a.st.Projects = {sideProject("p1"), sideProject("p2"), sideProject("mini/p")};
  // The project needs an owner as well as the session, because the move submenu compares the
  // machines of both.
  a.owner = {{"mini/p", mini}, {"mini/s", mini}};
  proto::Session local = sideSession("s1", "p1");
  // Exited brings in the restart entry and unread the mark-read entry; the session on "mini" has
  // neither.
  local.Status = std::string(proto::kExited);
  local.Unread = true;
  proto::Session far = sideSession("mini/s", "mini/p");
  a.st.Sessions = {local, far};

  const auto es = collectMenu([&](vexa::ui::Menu& m) { a.sessionMenu(m, local); });
  EXPECT_NE(entryOf(es, loc::CommonRestart()), nullptr);
  EXPECT_NE(entryOf(es, loc::SessionMarkRead()), nullptr);
  ASSERT_NE(entryOf(es, loc::NewPaneOn("mini")), nullptr);
  EXPECT_TRUE(entryOf(es, loc::NewPaneOn("mini"))->enabled);
  ASSERT_NE(entryOf(es, loc::NewPaneOn("box")), nullptr);
  EXPECT_FALSE(entryOf(es, loc::NewPaneOn("box"))->enabled) << "the machine is down";
  ASSERT_NE(entryOf(es, loc::SessionRevealIn("Dolphin")), nullptr);
  EXPECT_TRUE(entryOf(es, loc::SessionRevealIn("Dolphin"))->enabled);
  // The move submenu holds this machine's projects, the current one checked and disabled.
  const auto* move = entryOf(es, loc::SessionMoveToProject());
  ASSERT_NE(move, nullptr);
  std::vector<std::string> under;
  for (const auto& e : es) {
    // parent is an index into the list, negative at the top level, so it is tested before it is
    // used as one.
    if (e.parent >= 0 && es[static_cast<size_t>(e.parent)].id == move->id) under.push_back(e.label);
  }
  // mini/p is left out because it belongs to another machine than the session.
  EXPECT_EQ(under, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(entryOf(es, "p1")->checked);
  EXPECT_FALSE(entryOf(es, "p1")->enabled);

  const auto fe = collectMenu([&](vexa::ui::Menu& m) { a.sessionMenu(m, far); });
  EXPECT_EQ(entryOf(fe, loc::CommonRestart()), nullptr);
  EXPECT_EQ(entryOf(fe, loc::SessionMarkRead()), nullptr);
  EXPECT_EQ(entryOf(fe, loc::NewPaneOn("box")), nullptr) << "only sessions of this computer";
  ASSERT_NE(entryOf(fe, loc::SessionRevealIn("Dolphin")), nullptr);
  // The session's folder is on the other machine, where this computer's file manager cannot open
  // it, so the entry is there but disabled.
  EXPECT_FALSE(entryOf(fe, loc::SessionRevealIn("Dolphin"))->enabled);

  // One machine only: no "New pane on" at all.
  a.hosts.resize(1);
  // These entries still point at the machines just taken out of hosts.
  a.owner.clear();
  const auto one = collectMenu([&](vexa::ui::Menu& m) { a.sessionMenu(m, local); });
  EXPECT_EQ(entryOf(one, loc::NewPaneOn("mini")), nullptr);
  EXPECT_EQ(entryOf(one, loc::NewPaneOn("box")), nullptr);
}

APP_TEST(SessionMenu, ChoicesActAtOnceOrAfterTheBuild) {
  sidebarWin f;
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p1"), sideProject("p2")};
  proto::Session s = sideSession("s1", "p1");
  // Rename acts only if the session is found by its id, so the App must hold it as well as the
  // menu.
  a.st.Sessions = {s};
  auto menu = [&](vexa::ui::Menu& m) { a.sessionMenu(m, s); };

  ASSERT_TRUE(chooseMenu(menu, loc::SessionCopyId()));
  EXPECT_EQ(a.copyText, "s1");
  ASSERT_TRUE(chooseMenu(menu, loc::SessionCopyDirectory()));
  EXPECT_EQ(a.copyText, "/w/s1");

  // Leftovers of a project rename, put here so the checks below show that starting a session
  // rename clears them.
  a.renamingProject = "p1";
  a.renameBuf = "x";
  ASSERT_TRUE(chooseMenu(menu, loc::SessionRename()));
  EXPECT_EQ(a.renaming, "s1");
  EXPECT_EQ(a.renamingProject, "");
  EXPECT_EQ(a.renameBuf, "");

  // "p2" is an entry of the move submenu; "p1" could not be chosen, as the current project is
  // disabled.
  ASSERT_TRUE(chooseMenu(menu, "p2"));
  ASSERT_TRUE(chooseMenu(menu, loc::ActionCloseSession()));
  EXPECT_EQ(a.later.size(), 2u) << "moving and closing wait for the end of the build";
  // Dropped without running, so the test moves and closes nothing.
  a.later.clear();
}

}  // namespace
}  // namespace dravo::app
