// Sessions and session commands: the sidebar's groups and order with folded groups, the
// selection moved by offset and by predicate, the terminals kept attached, closing and where
// the selection goes, renames and moves, new sessions and their parameters, folders opened
// as projects with results from an old connection dropped, quitting once the stand-in
// daemon's sessions ended (and not while one lives on), a restart without kelvo, a new
// session asked for before the daemon answers, and the notifications' texts and clicks.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/log.h"
#include "base/utf8.h"
#include "base/xdg.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/standin_test.h"
#include "internal/dravo/cli/cli.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/tray.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;
using testing::standIn;
using nlohmann::json;
using testing::methodLog;
using testing::quietDaemon;
using testing::scene;

// Everything derives from the id: "s1" gets the folder "/w/s1" and a single pane "s1-p" in that
// folder. Tests name panes and folders by this pattern without looking them up, so changing a
// suffix here breaks their expectations.
proto::Session sess(std::string id, std::string project) {
  proto::Session s;
  s.ID = id;
  s.Name = id;
  s.Project = std::move(project);
  s.Dir = "/w/" + id;
  proto::Pane p;
  p.ID = id + "-p";
  p.Dir = s.Dir;
  s.Panes = {p};
  return s;
}

// The name equals the id, which lets a rename test type " p1 " and count as typing the present
// name.
proto::Project proj(std::string id) {
  proto::Project p;
  p.ID = id;
  p.Name = id;
  p.Dir = "/w/" + id;
  return p;
}

// The sent app methods as (method, params) pairs, but the views reported.
std::vector<json> parsed(methodLog& log) {
  std::vector<json> out;
  // A logged line is the method, one space, then the parameters as JSON, so the split is at the
  // first space and later spaces stay in the JSON. The "view" reports are left out because
  // selecting a session sends them as a side effect, which would upset exact comparisons.
  for (const auto& line : log.sent()) {
    auto sp = line.find(' ');
    if (line.substr(0, sp) == "view") continue;
    out.push_back(json{line.substr(0, sp), json::parse(line.substr(sp + 1))});
  }
  return out;
}

// Two projects, the second folded, and one session of no project.
void twoGroups(App& a) {
  // The sessions of p1 and p2 are interleaved on purpose: the state order a1, b1, a2, b2, o1
  // differs from the group order a1, a2, b1, b2, o1, so a test can tell which of the two was used.
  // p3 has no session.
  a.st.Projects = {proj("p1"), proj("p2"), proj("p3")};
  a.st.Sessions = {sess("a1", "p1"), sess("b1", "p2"), sess("a2", "p1"), sess("b2", "p2"), sess("o1", "")};
  a.pr.Collapsed = {{"p2", true}};
}

TEST(Sidebar, GroupsAndTheOrderWithFoldedGroups) {
  scene s;
  twoGroups(*s.a);
  auto box = std::make_shared<host>();
  box->name = "box";
  s.a->hosts.push_back(box);
  // The project "box/none" is not among the projects, so r1 falls into the group of sessions
  // without a known project. The owner entry makes that the group of box, keyed "other:box", apart
  // from the local one keyed "".
  s.a->st.Sessions.push_back(sess("r1", "box/none"));
  s.a->owner["r1"] = box;

  auto gs = s.a->groups();
  std::vector<std::string> keys, names;
  std::vector<size_t> sizes;
  for (const auto& g : gs) {
    keys.push_back(groupKey(g));
    names.push_back(g.project.Name);
    sizes.push_back(g.sessions.size());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"p1", "p2", "p3", "", "other:box"}));
  EXPECT_EQ(names, (std::vector<std::string>{"p1", "p2", "p3", loc::SidebarOtherProject(), loc::SidebarOtherProject()}));
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 0, 1, 1})) << "a project without sessions still makes a group";
  EXPECT_EQ(gs[0].sessions[1].ID, "a2") << "state order";

  s.a->selected = "a1";
  // b1 and b2 are missing because p2 is folded and the selection is elsewhere. p3 adds nothing,
  // having no sessions.
  EXPECT_EQ(s.a->visibleOrder(), (std::vector<std::string>{"a1", "a2", "o1", "r1"}));
  s.a->selected = "b2";
  EXPECT_EQ(s.a->visibleOrder(), (std::vector<std::string>{"a1", "a2", "b2", "o1", "r1"}))
      << "the selection shows in its folded group";
  s.a->pr.Collapsed["other:box"] = true;
  // An entry set to false counts as unfolded, just like no entry. Folding "other:box" in the same
  // step hides r1, which is not selected.
  s.a->pr.Collapsed["p2"] = false;
  EXPECT_EQ(s.a->visibleOrder(), (std::vector<std::string>{"a1", "a2", "b1", "b2", "o1"}));
}

TEST(Selection, OffsetWrapsAndJumpUnfolds) {
  scene s;
  twoGroups(*s.a);
  // With p2 folded the order walked is a1, a2, o1. From a1 an offset of 7 lands on index (0 + 7)
  // mod 3 = 1, which is a2. With nothing selected, either direction gives the first session.
  struct row {
    std::string from;
    int d;
    std::string want;
  } rows[] = {
      {"o1", 1, "a1"}, {"a1", -1, "o1"}, {"", 1, "a1"}, {"", -1, "a1"}, {"a1", 2, "o1"}, {"a2", 1, "o1"}, {"a1", 7, "a2"},
  };
  for (const auto& r : rows) {
    s.a->selected = r.from;
    s.a->selectOffset(r.d);
    EXPECT_EQ(s.a->selected, r.want) << r.from << " " << r.d;
  }

  s.a->selected = "a1";
  EXPECT_FALSE(s.a->jumpTo([](const proto::Session& x) { return x.ID == "a1"; })) << "never the selection itself";
  EXPECT_EQ(s.a->selected, "a1");
  // b2 lies in the folded p2, so jumping looks through hidden sessions too, unlike moving by
  // offset, which walks the visible order.
  EXPECT_TRUE(s.a->jumpTo([](const proto::Session& x) { return x.ID == "b2"; }));
  EXPECT_EQ(s.a->selected, "b2");
  EXPECT_FALSE(s.a->pr.Collapsed.contains("p2")) << "its group unfolded";
  // The search starts after the selection: past b2 comes o1, which does not match, and then the
  // start again, where a1 is the first session of p1.
  EXPECT_TRUE(s.a->jumpTo([](const proto::Session& x) { return x.Project == "p1"; }));
  EXPECT_EQ(s.a->selected, "a1") << "wraps around, in group order";
}

TEST(Selection, TheThirteenthTouchDropsTheLeastRecent) {
  scene s;
  for (int i = 1; i <= 12; ++i) s.a->touch("t" + std::to_string(i));
  s.a->find.pane = "t2";  // closes with the pane's terminal
  // After twelve touches the order is t1, t2, up to t12. Touching t1 again moves it behind t12
  // without growing the list and leaves t2 as the least recent, so the next new pane must push out
  // t2 and not t1.
  s.a->touch("t1");
  EXPECT_EQ(s.a->lru.back(), "t1") << "moved to the end";
  EXPECT_EQ(s.a->lru.size(), 12u);
  s.a->touch("t13");
  // The find bar was set to t2, so its pane being cleared is the visible sign that the terminal
  // was really dropped and not merely taken off the list.
  EXPECT_EQ(s.a->find.pane, "") << "t2 dropped";
  EXPECT_EQ(std::count(s.a->lru.begin(), s.a->lru.end(), "t2"), 0);
  EXPECT_EQ(s.a->lru.size(), maxTerms);
  EXPECT_EQ(s.a->lru.front(), "t3");
}

TEST(Closing, SelectsBelowThenAboveAndToastsWithoutAConnection) {
  scene s;
  s.a->st.Sessions = {sess("x", ""), sess("y", ""), sess("z", "")};
  s.a->selected = "y";
  s.a->find.pane = "y-p";
  // The scene has no client here, so the daemon cannot be told. The session still leaves the list,
  // and the failure shows up as a toast.
  s.a->closeSession("y", true);
  EXPECT_EQ(s.a->selected, "z") << "the one below";
  EXPECT_EQ(s.a->sessionByID("y"), nullptr) << "removed at once";
  EXPECT_EQ(s.a->find.pane, "") << "its pane's terminal dropped";
  EXPECT_EQ(s.a->pendingToast.last(), loc::HostNotConnected(loc::HostThisComputer()));
  s.a->closeSession("z", true);
  EXPECT_EQ(s.a->selected, "x") << "the last one: the one above";
  s.a->closeSession("x", true);
  EXPECT_EQ(s.a->selected, "") << "nothing left";
  EXPECT_TRUE(s.a->st.Sessions.empty());
  // An id that is no longer listed is ignored: there is nothing to confirm and nothing to remove.
  s.a->closeSession("gone", true);
  EXPECT_FALSE(s.a->confirm.open);
}

TEST(Closing, ABusySessionAsksButAWholeGroupDoesNot) {
  scene s;
  s.a->st.Projects = {proj("p1")};
  auto busy = sess("b", "p1");
  busy.Running = true;
  busy.Process = "sleep";
  // A copy of the busy session, still marked running and with a process name, so the exited status
  // alone decides that closing it does not ask.
  auto done = busy;
  done.ID = "d";
  done.Status = std::string(proto::kExited);
  s.a->st.Sessions = {busy, done};
  s.a->set.ConfirmClose = true;

  s.a->closeSession("d", true);
  EXPECT_FALSE(s.a->confirm.open) << "an exited program does not ask";
  EXPECT_EQ(s.a->sessionByID("d"), nullptr);

  s.a->closeSession("b", true);
  ASSERT_TRUE(s.a->confirm.open);
  EXPECT_EQ(s.a->confirm.title, loc::ConfirmCloseTitle(busy.DisplayName(s.a->set.SessionName)));
  EXPECT_EQ(s.a->confirm.detail, loc::ConfirmCloseSessionDetail("sleep"));
  EXPECT_EQ(s.a->confirm.action, loc::ActionCloseSession());
  EXPECT_TRUE(s.a->confirm.destroy);
  EXPECT_NE(s.a->sessionByID("b"), nullptr) << "still there until confirmed";
  // The dialog holds the close as a callback. Nothing is removed before it runs.
  s.a->confirm.run();
  EXPECT_EQ(s.a->sessionByID("b"), nullptr);

  // Cleared by hand so that an open dialog after the next step could only come from closing the
  // group.
  s.a->confirm = {};
  s.a->st.Sessions = {busy, sess("c", "p1")};
  // The first group of the local host is p1, which holds both the busy session and c. ConfirmClose
  // is still on, so it is closing by group that skips the question.
  s.a->closeAllSessions(s.a->hostGroups(s.a->local())[0]);
  EXPECT_FALSE(s.a->confirm.open);
  EXPECT_TRUE(s.a->st.Sessions.empty());
  EXPECT_EQ(s.a->busyCount(s.a->local()), 0);
}

APP_TEST(Commands, RenamesAndMovesSendOnlyChanges) {
  quietDaemon daemon;
  methodLog log;
  appDeps d;
  d.method = log.fn();
  scene s(std::move(d));
  // The client only makes the host count as connected. The calls themselves are answered by the
  // log's function, given as the method dependency above.
  s.a->local()->cl = daemon.client();
  s.a->st.Projects = {proj("p1"), proj("p2")};
  s.a->st.Sessions = {sess("s1", "p1")};
  // The name as displayed, which may differ from the stored one depending on the SessionName
  // setting. Committing it unchanged must not count as a rename.
  const std::string shown = s.a->st.Sessions[0].DisplayName(s.a->set.SessionName);

  // None of these three may send anything: the same name, only blanks, and the same name with
  // blanks around it. The check for exactly three sent calls further down would show a stray one.
  for (const std::string& buf : {shown, std::string("   "), "  " + shown + "\t"}) {
    s.a->renaming = "s1";
    s.a->renameBuf = buf;
    s.a->commitRename();
    EXPECT_EQ(s.a->renaming, "");
  }
  s.a->renamingProject = "p1";
  s.a->renameBuf = " p1 ";
  s.a->commitProjectRename();
  // Three session renames and one project rename, each ending the edit although nothing changed.
  EXPECT_EQ(s.rec->count("hold focus"), 4) << "the keyboard goes back every time";

  s.a->renaming = "s1";
  s.a->renameBuf = "  build  ";
  s.a->commitRename();
  EXPECT_EQ(s.a->st.Sessions[0].Name, "build") << "at once";
  s.a->renamingProject = "p1";
  s.a->renameBuf = "web";
  s.a->commitProjectRename();
  EXPECT_EQ(s.a->st.Projects[0].Name, "web");
  s.a->moveSession("s1", "p2");
  EXPECT_EQ(s.a->st.Sessions[0].Project, "p2");

  ASSERT_TRUE(s.until([&] { return log.sent().size() >= 3; }));
  auto sent = parsed(log);
  // Sorted on both sides because the three calls need not reach the log in the order they were
  // made.
  std::sort(sent.begin(), sent.end());
  std::vector<json> want = {json{"move", {{"id", "s1"}, {"project", "p2"}, {"index", -1}}},
                            json{"project.rename", {{"id", "p1"}, {"name", "web"}}},
                            json{"rename", {{"id", "s1"}, {"name", "build"}}}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(json(sent), json(want));
}

APP_TEST(Commands, NewSessionsTakeTheSelectedOnesPlace) {
  quietDaemon daemon;
  // A placeholder, since the rows are built before any scene exists. It is swapped for the real
  // home folder once the row's scene is set up.
  const std::string home = "$HOME";  // each row's own home folder
  // Each row gives a selection, a setting and a requested project, and the exact parameters that
  // must be sent. "after" appears only if the new session goes into the selected one's project, so
  // asking for p2 with s1 selected leaves it out. The size is taken from the selection, and
  // without one only the folder is sent.
  struct row {
    std::string name;
    bool onBox;           // the selection is box's session, and the new one goes there
    std::string setting;  // NewSessionDir
    std::string project;
    bool noProjects;
    json want;
  } rows[] = {
      {"after the selection", false, "current", "", false,
       {{"project", "p1"}, {"after", "s1"}, {"dir", "/w/s1"}, {"cols", 90}, {"rows", 30}}},
      {"in the project folder", false, "project", "p1", false,
       {{"project", "p1"}, {"after", "s1"}, {"cols", 90}, {"rows", 30}}},
      {"home", false, "home", "", false,
       {{"project", "p1"}, {"after", "s1"}, {"dir", home}, {"cols", 90}, {"rows", 30}}},
      {"another project", false, "current", "p2", false, {{"project", "p2"}, {"cols", 90}, {"rows", 30}}},
      {"a machine without projects", false, "current", "", true, {{"dir", home}}},
      {"home on another machine", true, "home", "", false,
       {{"project", "box/p"}, {"after", "r1"}, {"dir", "~"}, {"cols", 90}, {"rows", 30}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The answer is the same for each row and names p1 even when box was asked, so the rows are
    // told apart by what was sent and not by what came back.
    methodLog log([](const std::string&, const base::json::Value&) -> base::Result<base::json::Raw> {
      return base::json::Raw{R"({"id":"n1","project":"p1","dir":"/w/n1","panes":[{"id":"n1-p"}]})"};
    });
    appDeps d;
    d.method = log.fn();
    scene s(std::move(d));
    s.a->local()->cl = daemon.client();
    auto box = std::make_shared<host>();
    box->name = "box";
    box->cl = daemon.client();
    s.a->hosts.push_back(box);
    s.a->set.NewSessionDir = r.setting;
    // No projects, no sessions and no selection: there is no folder, size or neighbour to take
    // over, so "current" falls back to the home folder.
    if (r.noProjects) {
      s.a->st.Sessions = {};
    } else {
      s.a->st.Projects = {proj("p1"), proj("p2"), proj("box/p")};
      auto s1 = sess("s1", "p1"), r1 = sess("r1", "box/p");
      s1.Cols = r1.Cols = 90;
      s1.Rows = r1.Rows = 30;
      s.a->st.Sessions = {s1, r1};
      // Both the session and its project belong to box, so the request must go to box's client.
      // The folder for "home" is then "~", because this machine's home path means nothing over
      // there.
      s.a->owner = {{"r1", box}, {"box/p", box}};
      s.a->selected = r.onBox ? "r1" : "s1";
    }
    s.a->newSession(r.project);
    ASSERT_TRUE(s.until([&] { return s.a->sessionByID("n1") != nullptr; }));
    json want = r.want;
    if (want.value("dir", "") == home) want["dir"] = base::xdg::Home();
    EXPECT_EQ(parsed(log), (std::vector<json>{json{"create", want}}));
    EXPECT_EQ(s.a->selected, "n1") << "shown and selected at once";
    // The new pane belongs to the host that was asked. The answer cannot decide it, as it names
    // the local project p1 in the box row too.
    EXPECT_EQ(s.a->hostOf("n1-p"), r.onBox ? box : s.a->local());
  }
}

// A new session asked for while the daemon is still being reached (at once after a start) is
// asked for once it answers, and the keys typed meanwhile wait for it; a daemon that cannot be
// reached ends the wait without asking.
APP_TEST(Commands, ANewSessionAskedForBeforeTheDaemonAnswersIsAskedForThen) {
  quietDaemon daemon;
  for (bool reached : {true, false}) {
    SCOPED_TRACE(reached ? "the daemon answers" : "the daemon cannot be reached");
    methodLog log([](const std::string&, const base::json::Value&) -> base::Result<base::json::Raw> {
      return base::json::Raw{R"({"id":"n1","project":"","dir":"/w/n1","panes":[{"id":"n1-p"}]})"};
    });
    appDeps d;
    d.method = log.fn();
    scene s(std::move(d));
    hostPtr h = s.a->local();
    // No client while the state says connecting is what marks a daemon still being reached. Both
    // are set by hand so that the test decides when the wait ends.
    h->cl = nullptr;
    h->conn = connConnecting;
    s.a->st.Sessions = {};
    s.a->newSession("");
    // True while a key hold made for the new session is in place and not yet released.
    auto holding = [&] {
      return std::any_of(s.a->ko.holds.begin(), s.a->ko.holds.end(),
                         [](const keyHold& k) { return k.why == "create" && !k.ready(); });
    };
    // It looks again while the daemon is being reached.
    for (int i = 0; i < 10; ++i) {
      // Time is the scene's own and moves only here. After each 100 ms the loop waits for a new
      // timer to be pending, which proves the check set itself up again. Ten rounds make one
      // second of waiting without a request.
      s.sched.Advance(std::chrono::milliseconds(100));
      ASSERT_TRUE(s.until([&] { return s.sched.Pending() > 0; }));
    }
    EXPECT_TRUE(holding()) << "the keys wait";
    // The pane does not exist yet, and keys for it are already held back.
    EXPECT_TRUE(s.a->keysPending("n1-p"));
    EXPECT_TRUE(log.sent().empty());
    if (reached) {
      h->cl = daemon.client();
      h->conn = connReady;
    } else {
      h->conn = connFailed;
    }
    // One more step lets the waiting check run and see the new state. Without it the changed
    // connection would go unnoticed, as no timer fires by itself.
    s.sched.Advance(std::chrono::milliseconds(100));
    if (reached) {
      ASSERT_TRUE(s.until([&] { return s.a->sessionByID("n1") != nullptr; }));
      EXPECT_EQ(parsed(log).size(), 1u);
      EXPECT_EQ(s.a->selected, "n1");
    } else {
      EXPECT_TRUE(s.until([&] { return !holding(); }));
      EXPECT_TRUE(log.sent().empty());
    }
  }
}

// Posted work, counted as it runs.
class countingQueue final : public uiQueue {
 public:
  void post(std::function<void()> fn) override {
    // The count goes up after the work has run, so a test that sees ran == 2 knows both pieces are
    // finished. The queue itself is captured as a bare pointer and must outlive what it posted,
    // which is why tests hold it in a shared pointer.
    vexa::postMain([this, fn = std::move(fn)] {
      fn();
      ++ran;
    });
  }
  std::atomic<int> ran{0};
};

APP_TEST(Calls, ACompletionAloneHearsTheOutcome) {
  quietDaemon daemon;
  methodLog log([](const std::string& method, const base::json::Value&) -> base::Result<base::json::Raw> {
    if (method == "fail") return base::Err("nope");
    return base::json::Raw{};
  });
  appDeps d;
  d.method = log.fn();
  scene s(std::move(d));
  auto q = std::make_shared<countingQueue>();
  s.a->setQueue(q);
  s.a->local()->cl = daemon.client();
  auto box = std::make_shared<host>();
  box->name = "box";
  s.a->hosts.push_back(box);

  std::vector<std::string> heard;
  auto hear = [&](base::Status st) { heard.push_back(st ? "ok" : st.error().Message()); };
  s.a->callOn(s.a->local(), "ok", base::json::Value(nullptr));
  s.a->callOn(s.a->local(), "ok", base::json::Value(nullptr), hear);
  s.a->callOn(s.a->local(), "fail", base::json::Value(nullptr), hear);
  ASSERT_TRUE(s.until([&] { return heard.size() == 2; }));
  // The two calls may finish in either order.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"nope", "ok"}));
  EXPECT_EQ(s.a->pendingToast.last(), "") << "a completion given, no toast";
  // Three calls were made and only the two with a completion came back through the queue.
  EXPECT_EQ(q->ran, 2) << "a success without a completion posts nothing";

  // Without a completion the error text goes to the toast instead.
  s.a->callOn(s.a->local(), "fail", base::json::Value(nullptr));
  ASSERT_TRUE(s.until([&] { return s.a->pendingToast.last() == "nope"; }));

  heard.clear();
  // box has no client, so the completion runs before callOn returns. That is why the next check
  // does not wait.
  s.a->callOn(box, "ok", base::json::Value(nullptr), hear);
  EXPECT_EQ(heard, (std::vector<std::string>{loc::HostNotConnected("box")})) << "at once";
  // No owner is recorded for "box-id" yet, so the call reaches the local host and succeeds, which
  // leaves the earlier toast in place.
  s.a->call("box-id", "ok", base::json::Value(nullptr));
  EXPECT_EQ(s.a->pendingToast.last(), "nope") << "an id of no machine goes to the local one";
  s.a->owner["box-id"] = box;
  s.a->call("box-id", "ok", base::json::Value(nullptr));
  EXPECT_EQ(s.a->pendingToast.last(), loc::HostNotConnected("box"));
  // Two calls from the start and the one by id that went to the local host. The two aimed at box
  // were never sent.
  EXPECT_TRUE(s.until([&] { return log.count("ok") == 3; }));
}

// A daemon's answers to the folders opened: every folder under /a is project "pa", others
// their own; "/bad" fails; "create" waits for the gate when one is set.
struct projects {
  // Without a gate the default future is not valid and "create" answers at once. With one, the
  // thread making the call blocks until the test opens it.
  std::shared_future<void> gate;
  methodLog log{[this](const std::string& method, const base::json::Value& params) -> base::Result<base::json::Raw> {
    auto text = base::json::Marshal(params);
    json p = json::parse(text ? *text : std::string("{}"));
    const std::string dir = p.value("dir", "");
    if (method == "project.create") {
      if (dir == "/bad") return base::Err("boom");
      // "/a" and "/a/sub" both give "pa", while "/c" gives "p/c" and "rel" gives "prel". Session
      // ids add "s-" in front, as in "s-p/c".
      const std::string id = dir.starts_with("/a") ? "pa" : "p" + dir;
      return base::json::Raw{json{{"id", id}, {"name", id}, {"dir", dir}}.dump()};
    }
    if (gate.valid()) gate.wait();
    return base::json::Raw{
        json{{"id", "s-" + p.value("project", "")}, {"project", p.value("project", "")}, {"dir", dir}, {"panes", json::array()}}
            .dump()};
  }};
};

APP_TEST(Projects, OneSessionPerProjectAndRelativeFoldersRefused) {
  quietDaemon daemon;
  projects daemonSays;
  appDeps d;
  d.method = daemonSays.log.fn();
  scene s(std::move(d));
  auto q = std::make_shared<countingQueue>();
  s.a->setQueue(q);
  s.a->local()->cl = daemon.client();
  s.a->pr.Collapsed = {{"pa", true}};

  // "rel" is refused before anything is sent, so four folders reach project.create. Of these
  // "/bad" fails and "/a/sub" lands in the project of "/a", which leaves two sessions to create.
  s.a->openProjectDirs(s.a->local(), s.a->local()->cl, {"/a", "rel", "/a/sub", "/bad", "/c"}, true);
  // The views the selection reports post their answers too: the test waits for what it made.
  ASSERT_TRUE(s.until([&] {
    return s.a->sessionByID("s-pa") != nullptr && s.a->sessionByID("s-p/c") != nullptr &&
           s.a->pendingToast.last().find("/bad") != std::string::npos;
  })) << "two sessions and the errors";
  EXPECT_EQ(daemonSays.log.count("project.create"), 4);
  EXPECT_EQ(daemonSays.log.count("create"), 2) << "one session for the two folders of project pa";
  EXPECT_NE(s.a->sessionByID("s-pa"), nullptr);
  EXPECT_NE(s.a->sessionByID("s-p/c"), nullptr);
  EXPECT_EQ(s.a->selected, "s-p/c") << "the last one opened";
  EXPECT_FALSE(s.a->pr.Collapsed.contains("pa")) << "its group unfolded";
  ASSERT_EQ(s.a->st.Projects.size(), 2u);
  EXPECT_EQ(s.a->st.Projects[0].ID, "pa");
  // The errors are gathered into one toast, a line for each, in the order the folders were given.
  EXPECT_EQ(s.a->pendingToast.last(), "not an absolute directory: rel\n/bad: boom");

  // On another machine a folder need not be absolute here.
  s.a->pendingToast.clear();
  // The last argument turns the check for absolute folders off, so "rel" goes to the daemon as it
  // is.
  s.a->openProjectDirs(s.a->local(), s.a->local()->cl, {"rel"}, false);
  ASSERT_TRUE(s.until([&] { return s.a->sessionByID("s-prel") != nullptr; }));
  EXPECT_EQ(s.a->pendingToast.last(), "");
}

APP_TEST(Projects, ResultsOfAnOldConnectionAreDropped) {
  quietDaemon daemon;
  projects daemonSays;
  std::promise<void> open;
  daemonSays.gate = open.get_future().share();
  appDeps d;
  d.method = daemonSays.log.fn();
  scene s(std::move(d));
  auto q = std::make_shared<countingQueue>();
  s.a->setQueue(q);
  // Kept apart from the host's own client, since the call below is made on this connection and the
  // host is then given another.
  auto old = daemon.client();
  s.a->local()->cl = old;

  s.a->openProjectDirs(s.a->local(), old, {"/a", "rel"}, true);
  ASSERT_TRUE(s.until([&] { return daemonSays.log.count("create") == 1; })) << "project.create, then create waits";
  s.a->local()->cl = daemon.client();  // the host reconnected meanwhile
  open.set_value();
  // Waiting for both posted pieces of work shows that the results did arrive and were discarded.
  // Checking earlier would pass merely because nothing had come yet.
  ASSERT_TRUE(s.until([&] { return q->ran == 2; }));
  EXPECT_EQ(s.a->sessionByID("s-pa"), nullptr) << "no session from the old connection";
  EXPECT_TRUE(s.a->st.Projects.empty());
  EXPECT_EQ(s.a->pendingToast.last(), "") << "nor its errors";
}


APP_TEST(Projects, TheSystemDialogOnlyWithThisMachineAlone) {
  quietDaemon daemon;
  projects daemonSays;
  appDeps d;
  d.method = daemonSays.log.fn();
  scene s(std::move(d));
  auto answers = hb.GetAnswers();
  answers.open_paths = {"/w/chosen"};
  hb.SetAnswers(answers);

  s.a->openProject();
  EXPECT_EQ(hb.Log().Count("ShowOpenDialog"), 0u) << "nothing without a connection";
  s.a->local()->cl = daemon.client();
  s.a->openProject();
  // The path chosen in the dialog becomes project "p/w/chosen", and its session is selected.
  ASSERT_TRUE(s.until([&] { return s.a->selected == "s-p/w/chosen"; }));
  EXPECT_EQ(hb.Log().Count("ShowOpenDialog " + loc::OpenProjectTitle() + " directories"), 1u);

  // box only has to be known, not connected, for the picker to replace the system dialog.
  auto box = std::make_shared<host>();
  box->name = "box";
  s.a->hosts.push_back(box);
  s.a->openProject();
  EXPECT_TRUE(s.a->picker.open) << "another machine known: the picker";
  EXPECT_EQ(s.a->picker.host, s.a->local());
  // With r1 selected the picker would start on box. As box has no client it falls back to the
  // local host and says why in a toast.
  s.a->owner["r1"] = box;
  s.a->st.Sessions.push_back(sess("r1", ""));
  s.a->selected = "r1";
  s.a->openProject();
  EXPECT_EQ(s.a->picker.host, s.a->local()) << "box is not connected";
  EXPECT_EQ(s.a->pendingToast.last(), loc::HostNotConnected("box"));
  EXPECT_EQ(hb.Log().Count("ShowOpenDialog"), 1u);
}

APP_TEST(Quit, EveryDaemonSessionEndsBeforeTheAppQuits) {
  standIn si;
  ASSERT_TRUE(si.daemon.Start());
  // The test's own connection, used to make sessions and later to ask the daemon directly what is
  // left, independent of the app's state.
  sk::Client made(si.socket());
  ASSERT_TRUE(made.Hello().contains("result"));
  for (const std::string name : {"one", "two"}) {
    ASSERT_TRUE(made.Call("new-session", {{"name", name}, {"window", true}}).contains("result")) << name;
  }
  scene s;
  auto cl = client::Connect(true);
  ASSERT_TRUE(cl) << cl.error().Message();
  s.a->local()->cl = *cl;
  // The app lists one session while the daemon holds two. The dialog counts the listed one, but
  // confirming must end both of the daemon's.
  s.a->st.Sessions = {sess("s1", "")};
  auto box = std::make_shared<host>();
  box->name = "box";
  s.a->hosts.push_back(box);

  s.a->quitAndEnd();
  ASSERT_TRUE(s.a->confirm.open);
  EXPECT_EQ(s.a->confirm.title, loc::ConfirmQuitAllTitle());
  // The sentence about other machines is added because box is known.
  EXPECT_EQ(s.a->confirm.detail, loc::ConfirmQuitAllDetail(1) + " " + loc::ConfirmQuitAllHosts());
  EXPECT_EQ(s.a->confirm.action, loc::ConfirmQuitAllAction());
  EXPECT_TRUE(s.a->confirm.destroy);
  EXPECT_EQ(hb.Log().Count("Quit"), 0u) << "only once confirmed";
  s.a->confirm.run();
  ASSERT_TRUE(s.until([&] { return hb.Log().Count("Quit") > 0; }));
  json listed = made.Call("list-sessions");
  EXPECT_TRUE(listed["result"]["sessions"].empty()) << listed.dump();
}

// Sessions the daemon does not end keep the app open, saying so: quitting would claim they
// ended.
APP_TEST(Quit, SessionsThatLiveOnKeepTheAppOpen) {
  standIn si;
  auto env = standin::kelvo::testing::BaseEnv(si.tmp.path());
  env["KELVO_STANDIN_REFUSE_VERBS"] = "kill-session";
  // Takes the place of the daemon in si, which is not started here, on the same socket. It is told
  // to refuse the verb that ends a session.
  standin::kelvo::testing::DaemonProcess refusing(env, si.socket());
  ASSERT_TRUE(refusing.Start());
  sk::Client made(si.socket());
  ASSERT_TRUE(made.Hello().contains("result"));
  ASSERT_TRUE(made.Call("new-session", {{"name", "stays"}, {"window", true}}).contains("result"));
  scene s;
  auto cl = client::Connect(true);
  ASSERT_TRUE(cl) << cl.error().Message();
  s.a->local()->cl = *cl;
  s.a->quitAndEnd();
  s.a->confirm.run();
  ASSERT_TRUE(s.until([&] { return !s.a->pendingToast.empty(); }));
  EXPECT_NE(s.a->pendingToast.last().find("stays"), std::string::npos) << s.a->pendingToast.last();
  EXPECT_EQ(hb.Log().Count("Quit"), 0u);
}

APP_TEST(Quit, WithTheDaemonGoneTheAppQuits) {
  scene s;
  // There is no client and no session, so nothing can refuse to end and confirming goes straight
  // on to quitting.
  s.a->quitAndEnd();
  EXPECT_EQ(s.a->confirm.detail, loc::ConfirmQuitAllDetail(0)) << "no other machine";
  s.a->confirm.run();
  ASSERT_TRUE(s.until([&] { return hb.Log().Count("Quit") > 0; }));
}

APP_TEST(Restart, TheStandInComesBackAndIsDialledAgain) {
  standIn si;
  cli::Kelvo() = KELVO_BIN;
  // Started as the app starts it, so that the restart sees it go: no child of the test.
  auto started = cli::run({"start-server"});
  ASSERT_TRUE(started) << started.error().Message();
  scene s;
  // A copy: the host list is replaced when the daemon lists other machines.
  const hostPtr local = s.a->local();
  s.a->connectHost(local);
  ASSERT_TRUE(s.until([&] { return local->conn == connReady; })) << local->err;
  // The state is ready both before and after the restart, so only a different client proves that
  // the host was dialled again.
  const auto before = local->cl;
  s.a->restartDaemon();
  EXPECT_EQ(local->conn, connConnecting);
  ASSERT_TRUE(base::testutil::Eventually(
      [&] {
        s.until([&] { return local->conn == connReady && local->cl != before; });
        return local->conn == connReady && local->cl != before;
      },
      std::chrono::seconds(60)))
      << local->err;
}

APP_TEST(Restart, WithoutKelvoTheLocalHostFails) {
  scene s;
  cli::Kelvo() = s.tmp.path() + "/no-kelvo";
  // The same command run directly gives the expected error text, so the test does not depend on
  // its wording.
  const std::string want = cli::run({"restart-server", "--yes"}).error().Message();
  s.a->local()->conn = connReady;
  s.a->restartDaemon();
  EXPECT_EQ(s.a->local()->conn, connConnecting);
  ASSERT_TRUE(s.until([&] { return s.a->local()->conn == connFailed; }));
  EXPECT_EQ(s.a->local()->err, want);
  // Guards the comparison above: two empty texts would match and prove nothing.
  EXPECT_FALSE(want.empty());
}

APP_TEST(Notification, BoundedSilentAndAClickSelects) {
  scene s;
  s.a->st.Sessions = {sess("s1", ""), sess("s2", "")};
  // s2 is selected so that the click on the notification of s1 has something to change.
  s.a->selected = "s2";
  s.a->openWindow();
  s.a->set.NotifySound = false;
  std::string body = "<b>run</b> & ";
  // Each "é" takes two bytes, so the body comes to 13 + 4000 = 4013 bytes, far over the bound of
  // 1024. A cut at an arbitrary byte could split a character, which the validity check below would
  // catch.
  for (int i = 0; i < 2000; ++i) body += "é";
  // The byte 0xff never occurs in valid UTF-8, so the title must be cleaned before it is handed
  // on.
  s.a->showNotification("s1", "title\xff", body);
  ASSERT_TRUE(s.until([&] { return hb.Snapshot().notifications.size() == 1; }));
  auto n = hb.Snapshot().notifications[0];
  EXPECT_EQ(n.ID, "session/s1");
  EXPECT_EQ(n.Group, "s1");
  EXPECT_EQ(n.Subtitle, "");
  EXPECT_TRUE(n.Silent) << "NotifySound is off";
  EXPECT_EQ(n.Title, base::utf8::Sanitize("title\xff"));
  EXPECT_LE(n.Body.size(), 1024u);
  EXPECT_TRUE(base::utf8::Valid(n.Body));
  EXPECT_TRUE(n.Body.starts_with("<b>run</b> & é")) << "markup is the backend's to escape";
  EXPECT_TRUE(n.Body.ends_with("é…"));

  s.a->set.NotifySound = true;
  s.a->showNotification("s2", "t", "b");
  ASSERT_TRUE(s.until([&] { return hb.Snapshot().notifications.size() == 2; }));
  EXPECT_FALSE(hb.Snapshot().notifications[1].Silent);

  // The click brings back only the notification's id, so the session is found from the part after
  // "session/".
  vexa::notificationClicked("session/s1");
  ASSERT_TRUE(s.until([&] { return s.a->selected == "s1"; }));
  EXPECT_EQ(hb.Log().Count("RemoveNotification session/s1"), 1u) << "the clicked one closes";
  EXPECT_TRUE(s.a->winOpen);
  s.a->win->Close();
}

}  // namespace
}  // namespace dravo::app
