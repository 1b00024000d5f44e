// The sidebar on a headless window: folded groups keeping the selected row, the row counter
// running across local and remote groups, the needs count of a folded header, the "No
// sessions" text, the group menu, the rows' heights and Cmd+digit hints, the title's place in
// a row's first line, and rename fields committing after three frames without focus.

#include <gtest/gtest.h>

#include <chrono>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "internal/dravo/actions/actions.h"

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

// Two local projects, the second folded and holding the selected session, and one other
// machine with a project of two sessions.
void folded(sidebarWin& f) {
  f.up();
  App& a = *f.s.a;
  auto mini = f.remote("mini", connReady);
  a.st.Projects = {sideProject("p1"), sideProject("p2"), sideProject("mini/p")};
  proto::Session waits = sideSession("b2", "p2");
  waits.Status = std::string(proto::kWaiting);
  a.st.Sessions = {sideSession("a1", "p1"), sideSession("a2", "p1"), sideSession("b1", "p2"), waits,
                   sideSession("mini/s1", "mini/p"), sideSession("mini/s2", "mini/p")};
  a.owner = {{"mini/p", mini}, {"mini/s1", mini}, {"mini/s2", mini}};
  a.pr.Collapsed = {{"p2", true}};
  a.selected = "b1";
}

// Holds Command alone long enough for the rows to show their Cmd+digit hints.
void holdCmd(sidebarWin& f) {
  f.win.pointer(ui::surface::PointerMove, 250, 1100, 1, ui::ModCmd);
  f.frame();
  f.frame(400ms);
  f.frame();
}

// The digit of the Cmd+digit hint the session's row shows; 0 for none.
int hintOf(sidebarWin& f, const std::string& title) {
  ui::node* n = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
    return x->ls.kind == ui::kindText && x->ls.text == title;
  });
  while (n != nullptr && n->h != 64) n = n->parent;
  if (n == nullptr) return 0;
  for (int i = 1; i <= 9; i++) {
    if (f.shows(actions::Label("CmdOrCtrl+" + std::to_string(i)), n) > 0) return i;
  }
  return 0;
}

// Rows built one after another each show their own session's lines, and another machine's
// row its folder under that machine's home.
TEST(SidebarGroups, EachRowShowsTheLinesOfItsOwnSessionAndMachine) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  auto mini = f.remote("mini", connReady);
  mini->info.home = "/home/me";
  a.st.Projects = {sideProject("p1"), sideProject("mini/p")};
  proto::Session many = sideSession("a1", "p1");
  many.Panes[0].Process = "make";
  for (const char* id : {"a1-q", "a1-r"}) {
    proto::Pane p = many.Panes[0];
    p.ID = id;
    p.Process.clear();
    many.Panes.push_back(p);
  }
  proto::Session told = sideSession("a2", "p1");
  told.Message = "deploying  now";
  proto::Session far = sideSession("mini/s1", "mini/p");
  far.Dir = far.Panes[0].Dir = "/home/me/src/app";
  far.Panes[0].Process = "vim";
  a.st.Sessions = {many, told, sideSession("a3", "p1"), far};
  a.owner = {{"mini/p", mini}, {"mini/s1", mini}};
  a.selected.clear();  // a selected session's folder shows outside its row too
  f.frame(0ms);
  f.frame();
  EXPECT_EQ(f.shows("make · " + loc::SidebarPanes(3)), 1);
  EXPECT_EQ(f.shows("deploying now"), 1) << "the message, spaces made one";
  EXPECT_EQ(f.shows("vim"), 1);
  for (const char* dir : {"/w/a1", "/w/a2", "/w/a3", "~/src/app"}) EXPECT_EQ(f.shows(dir), 1) << dir;
  EXPECT_EQ(f.shows("/home/me/src/app"), 0);
}

// A row's machine is the one its session has now: handed to another machine, with the
// sessions themselves untouched, the row shows its folder under that machine's home the next
// frame, and back again.
TEST(SidebarGroups, ARowFollowsItsSessionToAnotherMachine) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  auto mini = f.remote("mini", connReady);
  mini->info.home = "/home/me";
  a.st.Projects = {sideProject("p1")};
  proto::Session s = sideSession("a1", "p1");
  s.Dir = s.Panes[0].Dir = "/home/me/src";
  a.st.Sessions = {s, sideSession("a2", "p1")};
  a.selected.clear();
  f.frame(0ms);
  f.frame();
  EXPECT_EQ(f.shows("/home/me/src"), 1);
  a.owner["a1"] = mini;
  f.frame();
  EXPECT_GE(f.shows("~/src"), 1) << "the machines section may list it too";
  EXPECT_EQ(f.shows("/home/me/src"), 0);
  a.owner.clear();
  f.frame();
  EXPECT_EQ(f.shows("/home/me/src"), 1);
}

TEST(SidebarGroups, AFoldedGroupKeepsTheSelectedRowAndRowsCountAcrossGroups) {
  sidebarWin f;
  folded(f);
  f.frame(0ms);
  holdCmd(f);
  for (const char* shown : {"a1", "a2", "b1", "mini/s1", "mini/s2"}) EXPECT_EQ(f.shows(shown), 1) << shown;
  EXPECT_EQ(f.shows("b2"), 0) << "folded away";
  // The other machine's rows go on counting after the local ones.
  EXPECT_EQ(hintOf(f, "mini/s1"), 4) << "the folded group gave only its selected row";
  EXPECT_EQ(hintOf(f, "mini/s2"), 5);
  // Its waiting session shows as a need on the folded header only.
  EXPECT_EQ(f.shows(loc::SidebarNeedsYou(1)), 1);

  // Folded without the selected session: only the header.
  f.s.a->selected = "a1";
  f.frame();
  EXPECT_EQ(f.shows("b1"), 0);
  EXPECT_EQ(hintOf(f, "mini/s1"), 3);

  // Unfolded: every row, and no needs text.
  f.s.a->pr.Collapsed.clear();
  f.frame();
  EXPECT_EQ(f.shows("b2"), 1);
  EXPECT_EQ(hintOf(f, "mini/s1"), 5);
  EXPECT_EQ(f.shows(loc::SidebarNeedsYou(1)), 0);
}

TEST(SidebarGroups, NoSessionsOnlyWhenTheLonelyLocalDaemonIsUp) {
  struct row {
    const char* name;
    connState conn;
    bool otherMachine;
    bool shown;
  } rows[] = {
      {"up and alone", connReady, false, true},
      {"connecting", connConnecting, false, false},
      {"another machine configured", connReady, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    sidebarWin f;
    f.up();
    f.s.a->local()->conn = r.conn;
    if (r.otherMachine) f.remote("mini", connReady);
    f.frame(0ms);
    EXPECT_EQ(f.shows(loc::SidebarNoSessions()), r.shown ? 1 : 0);
  }
}

TEST(SidebarGroups, TheGroupMenu) {
  sidebarWin f;
  folded(f);
  App& a = *f.s.a;
  const auto groups = a.hostGroups(a.local());
  ASSERT_EQ(groups.size(), 2u);
  group other;
  other.host = a.local();
  other.project.Name = loc::SidebarOtherProject();
  auto menuOf = [&](const group& g) { return [&a, g](ui::Menu& m) { a.groupMenu(m, g); }; };

  // The "Other" group can be neither renamed nor closed; an empty group has nothing to close.
  const auto oe = collectMenu(menuOf(other));
  EXPECT_FALSE(entryOf(oe, loc::SessionRename())->enabled);
  EXPECT_FALSE(entryOf(oe, loc::SidebarCloseProjectMenu())->enabled);
  EXPECT_FALSE(entryOf(oe, loc::SidebarCloseAllSessions())->enabled);
  EXPECT_EQ(entryOf(oe, "mini"), nullptr) << "no machine submenu for this computer";
  EXPECT_NE(entryOf(collectMenu(menuOf(a.hostGroups(a.hostNamed("mini")).at(0))), "mini"), nullptr);
  // Folded or not decides the fold entry.
  EXPECT_NE(entryOf(collectMenu(menuOf(groups[1])), loc::SidebarExpand()), nullptr);
  EXPECT_NE(entryOf(collectMenu(menuOf(groups[0])), loc::SidebarCollapse()), nullptr);

  a.renaming = "a1";
  ASSERT_TRUE(chooseMenu(menuOf(groups[0]), loc::SessionRename()));
  EXPECT_EQ(a.renaming, "");
  EXPECT_EQ(a.renamingProject, "p1");
  EXPECT_EQ(a.renameBuf, "p1");

  ASSERT_TRUE(chooseMenu(menuOf(groups[0]), loc::SidebarCloseProjectMenu()));
  EXPECT_TRUE(a.confirm.open);
  EXPECT_TRUE(a.confirm.destroy);
  EXPECT_EQ(a.confirm.title, loc::ConfirmCloseTitle("p1"));
  EXPECT_EQ(a.confirm.detail, loc::ConfirmCloseProjectDetail(2));
  EXPECT_EQ(a.confirm.action, loc::SidebarCloseProject());
  ASSERT_TRUE(chooseMenu(menuOf(groups[0]), loc::SidebarCloseAllSessions()));
  EXPECT_EQ(a.confirm.title, loc::ConfirmCloseAllSessionsTitle("p1"));
  EXPECT_EQ(a.confirm.detail, loc::ConfirmCloseAllSessionsDetail(2));

  ASSERT_TRUE(chooseMenu(menuOf(groups[0]), loc::SidebarCollapse()));
  EXPECT_TRUE(a.pr.Collapsed["p1"]);
}

TEST(SessionRows, LayoutHeightsAndTheCommandHintOnTheFirstNineRows) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p1")};
  for (int i = 1; i <= 10; i++) a.st.Sessions.push_back(sideSession("s" + std::to_string(i), "p1"));
  // The height of the row that holds the session's title.
  auto rowHeight = [&](const std::string& title) {
    ui::node* n = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
      return x->ls.kind == ui::kindText && x->ls.text == title;
    });
    while (n != nullptr && n->h != 64 && n->h != 32) n = n->parent;
    return n != nullptr ? n->h : 0.0f;
  };
  struct row {
    std::string rows;
    float height;
  } rows[] = {{"detailed", 64}, {"", 64}, {"compact", 32}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rows);
    a.set.SidebarRows = r.rows;
    f.frame();
    f.frame();
    EXPECT_EQ(rowHeight("s1"), r.height);
  }

  // Command alone, held long enough: the first nine rows show their shortcut.
  const auto hint = [](int i) { return actions::Label("CmdOrCtrl+" + std::to_string(i)); };
  f.win.pointer(ui::surface::PointerMove, 250, 1100, 1, ui::ModCmd);
  f.frame();
  EXPECT_EQ(f.shows(hint(1)), 0) << "not at once";
  f.frame(400ms);
  f.frame();
  for (int i = 1; i <= 9; i++) EXPECT_EQ(f.shows(hint(i)), 1) << i;
  EXPECT_EQ(f.shows(hint(10)), 0);
}

// The first line of a detailed row places the title alike with or without a status mark and
// a time: after the mark's room, and, when too long, cut where the time and its gaps begin.
TEST(SessionRows, TheFirstLinePlacesTheTitleAlikeWithOrWithoutAMarkOrATime) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(f.s.clock.WallNow().time_since_epoch());
  const std::string longName(80, 'x');
  struct row {
    std::string id;
    bool marked, timed;
  } rows[] = {{"plain", false, false}, {"marked", true, false}, {"timed", false, true}, {"both", true, true}};
  a.st.Projects = {sideProject("p1")};
  for (const row& r : rows) {
    proto::Session s = sideSession(r.id, "p1");
    s.Name = r.id + " " + longName;
    if (r.marked) s.Status = std::string(proto::kWorking);
    if (r.timed) s.Since = (now - 5min).count();
    a.st.Sessions.push_back(s);
  }
  f.frame();
  f.frame();
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    ui::node* title = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
      return x->ls.kind == ui::kindText && x->ls.text.starts_with(r.id + " ");
    });
    ASSERT_NE(title, nullptr);
    ui::node* box = title;
    while (box != nullptr && box->h != 64) box = box->parent;
    ASSERT_NE(box, nullptr);
    const ui::Rect t = title->Bounds(), b = box->Bounds();
    // The row's padding, then the mark's room (14 and a gap of 8).
    EXPECT_EQ(t.X, b.X + 12 + 14 + 8);
    // Its room ends at the row's right padding, the time (none: no width) and the spacer's
    // two gaps.
    float timeW = 0;
    if (r.timed) {
      ui::node* when = ui::testing::findNode(box, [&](ui::node* x) {
        return x->ls.kind == ui::kindText && x->ls.text == ago(a.sessionByID(r.id)->Since, f.s.clock.WallNow());
      });
      ASSERT_NE(when, nullptr);
      timeW = when->Bounds().W;
      EXPECT_GT(timeW, 0);
      EXPECT_EQ(when->Bounds().X + timeW, b.X + b.W - 10);
    }
    const float limit = b.X + b.W - 10 - timeW - 8 - 8;
    EXPECT_LE(t.X + t.W, limit);
    EXPECT_GT(t.X + t.W, limit - 6.5f) << "cut within a test glyph's advance of its room";
  }
}

// A detailed row with nothing on its second line holds that line's room without an element:
// its name and folder sit in its box where those of a row with a second line sit.
TEST(SessionRows, AnEmptySecondLineHoldsItsRoomWithoutAnElement) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p1")};
  proto::Session said = sideSession("said", "p1");
  said.Panes[0].Process = "vim";
  proto::Session blank = sideSession("blank", "p1");
  blank.Message = "   ";  // its own message, in the message's weight, with no words
  a.st.Sessions = {said, sideSession("quiet", "p1"), blank};
  a.selected.clear();  // a selected session's folder shows outside its row too
  f.frame();
  f.frame();
  // The session's row, and where the texts showing its name and its folder sit in it.
  struct placed {
    ui::node* row = nullptr;
    float name = -1, folder = -1;
  };
  auto place = [&](const std::string& id) {
    placed p;
    ui::node* name = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
      return x->ls.kind == ui::kindText && x->ls.text == id;
    });
    p.row = name;
    while (p.row != nullptr && p.row->h != 64) p.row = p.row->parent;
    if (p.row == nullptr) return p;
    const ui::node* folder = ui::testing::findNode(p.row, [&](ui::node* x) {
      return x->ls.kind == ui::kindText && x->ls.text == "/w/" + id;
    });
    p.name = name->Bounds().Y - p.row->Bounds().Y;
    if (folder != nullptr) p.folder = folder->Bounds().Y - p.row->Bounds().Y;
    return p;
  };
  const placed lined = place("said");
  ASSERT_NE(lined.row, nullptr);
  EXPECT_EQ(f.texts(lined.row), (std::vector<std::string>{"said", "vim", "/w/said"}));
  for (const std::string id : {"quiet", "blank"}) {
    SCOPED_TRACE(id);
    const placed p = place(id);
    ASSERT_NE(p.row, nullptr);
    EXPECT_EQ(f.texts(p.row), (std::vector<std::string>{id, "/w/" + id})) << "no empty text";
    EXPECT_EQ(p.name, lined.name);
    EXPECT_EQ(p.folder, lined.folder);
    EXPECT_GT(p.folder, p.name);
  }
}

TEST(SidebarRename, LeavingTheFieldCommitsAfterThreeFrames) {
  struct row {
    const char* name;
    bool project;
    bool typing;  // keys go to another field meanwhile: each of those frames builds more than once
  } rows[] = {{"a session", false, false}, {"a project", true, false}, {"a session, typing elsewhere", false, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A daemon to take the new name: a rename that cannot be sent is taken back.
    testing::quietDaemon daemon;
    sidebarWin f;
    f.up();
    App& a = *f.s.a;
    a.local()->cl = daemon.client();
    a.st.Projects = {sideProject("p1")};
    a.st.Sessions = {sideSession("a1", "p1")};
    ui::Handle elsewhere;
    std::string other;
    f.during = [&](ui::Context& c) {
      if (!r.typing) {
        ui::Box(c).Size(10, 10).Focusable().Bind(&elsewhere);
        return;
      }
      ui::Element field = c.TextInputBase(&other).Size(60, 20).Bind(&elsewhere);
      (void)field.Changed();
    };
    (r.project ? a.renamingProject : a.renaming) = r.project ? "p1" : "a1";
    a.renameBuf = "  later ";
    a.renameFrames = 0;
    f.frame(0ms);
    f.frame();
    ASSERT_EQ(a.renameFrames, 0) << "the field has the keyboard";
    elsewhere.Focus(f.win.rt->publicCtx);
    std::vector<int> seen;
    for (int i = 0; i < 8 && !(r.project ? a.renamingProject : a.renaming).empty(); i++) {
      // The focus moves in the frame after the call (a click moves it at once), so typing
      // starts once it has.
      if (r.typing && i > 0) f.win.type("x");
      f.frame();
      seen.push_back(a.renameFrames);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3})) << "three frames of grace, then the commit";
    EXPECT_EQ(r.project ? a.st.Projects[0].Name : a.st.Sessions[0].Name, "later");
    EXPECT_EQ(f.rec->count("hold focus"), 1) << "the terminal takes the keyboard back";
  }
}

// Enter commits what the field holds at that key; Escape leaves the name as it was. Both
// give the keyboard back.
TEST(SidebarRename, EnterCommitsAndEscapeCancels) {
  for (bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "enter" : "escape");
    sidebarWin f;
    f.up();
    App& a = *f.s.a;
    a.st.Projects = {sideProject("p1")};
    a.st.Sessions = {sideSession("a1", "p1")};
    a.renaming = "a1";
    a.renameBuf = "a1";
    f.frame(0ms);
    f.frame();
    f.win.type("x");
    f.frame();
    f.win.key(enter ? ui::KeyEnter : ui::KeyEscape);
    f.frame();
    EXPECT_TRUE(a.renaming.empty());
    EXPECT_EQ(a.st.Sessions[0].Name, enter ? "a1x" : "a1");
    EXPECT_EQ(f.rec->count("hold focus"), 1);
  }
}

// The head's and the footer's buttons are labelled with the shortcuts set now, and the chip
// with the count now: a shortcut or a count changed between frames shows in the next.
TEST(SidebarFoot, LabelsFollowTheShortcutsAndCountsOfTheFrame) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p1")};
  proto::Session working = sideSession("a1", "p1");
  working.Status = std::string(proto::kWorking);
  a.st.Sessions = {working, sideSession("a2", "p1")};
  struct label {
    const char* action;
    std::string text;
  };
  const label labels[] = {{"sidebar.toggle", loc::SidebarHide()}, {"project.open", loc::ActionOpenProject()}};
  for (const char* keys : {"", "Ctrl+Alt+H", "default"}) {
    for (const label& l : labels) {
      if (std::string(keys) == "default") {
        a.set.Shortcuts.erase(l.action);
      } else {
        a.set.Shortcuts[l.action] = keys;
      }
    }
    f.frame();
    for (const label& l : labels) {
      SCOPED_TRACE(std::string(l.action) + " " + keys);
      EXPECT_NE(f.labelled(withKeys(l.text, a.keys(l.action))), nullptr);
    }
  }
  EXPECT_NE(f.labelled(loc::FooterWorking(1)), nullptr);
  a.st.Sessions[1].Status = std::string(proto::kWorking);
  f.frame();
  EXPECT_EQ(f.labelled(loc::FooterWorking(1)), nullptr);
  EXPECT_NE(f.labelled(loc::FooterWorking(2)), nullptr);
}

}  // namespace
}  // namespace dravo::app
