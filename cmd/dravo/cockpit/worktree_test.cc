// The question before a worktree session closes, by what the check found, and the close
// itself once the person chose.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/cockpit/worktree.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using json = nlohmann::json;

// Runs closeQuestion over hand-made check results, then exercises the dialog that asks for a new
// worktree's branch. Two dialog tests call newWorktreeSession on a bare scene and read the
// parameters it left in wtAsk. The other two draw the dialog on a headless window, type into it,
// and read the requests the app sent from a method log. The dialog opens only when the asked host
// has a client, so a local client is set before the call wherever it should open.
proto::WorktreeCheck check(int files, bool merged, bool shared) {
  proto::WorktreeCheck c;
  c.Path = "/w/app-fix";
  c.Branch = "agent/fix";
  c.Files = files;
  c.Merged = merged;
  c.Shared = shared;
  return c;
}

TEST(WorktreeClose, TheQuestionByWhatTheCheckFound) {
  struct tc {
    std::string what;
    std::optional<proto::WorktreeCheck> c;
    bool asks;
    std::string detail, main, alt;
    bool mainRemove, mainForce, altRemove, altForce, altDestroy;
  };
  // The flags pin what each button asks for. With 3 files the main action keeps the worktree and
  // the other one removes it by force, marked as destructive. With no files the main action
  // removes without force, merged or not, and only the detail text differs. The shared row also
  // has 3 files, which shows that sharing is decided before the file count.
  const std::vector<tc> cases = {
      {"3 files", check(3, false, false), true, loc::WorktreeRemoveDirty(3, "~/w", "agent/fix"), loc::WorktreeKeep(),
       loc::WorktreeRemoveAnyway(), false, false, true, true, true},
      {"merged", check(0, true, false), true, loc::WorktreeRemoveMerged("~/w", "agent/fix"), loc::WorktreeRemove(),
       loc::WorktreeKeep(), true, false, false, false, false},
      {"unmerged", check(0, false, false), true, loc::WorktreeRemoveUnmerged("~/w", "agent/fix"),
       loc::WorktreeRemove(), loc::WorktreeKeep(), true, false, false, false, false},
      {"shared", check(3, false, true), false, "", "", "", false, false, false, false, false},
      {"failed", std::nullopt, false, "", "", "", false, false, false, false, false},
      {"empty", proto::WorktreeCheck{}, false, "", "", "", false, false, false, false, false},
  };
  for (const tc& c : cases) {
    auto q = closeQuestion(c.c ? &*c.c : nullptr, "fix", "~/w");
    // Stops the test at the first wrong answer, since the checks below read through q.
    ASSERT_EQ(q.has_value(), c.asks) << c.what;
    if (!q) continue;
    EXPECT_EQ(q->title, loc::WorktreeRemoveTitle("fix")) << c.what;
    EXPECT_EQ(q->detail, c.detail) << c.what;
    EXPECT_EQ(q->main, c.main) << c.what;
    EXPECT_EQ(q->alt, c.alt) << c.what;
    EXPECT_EQ(q->mainRemove, c.mainRemove) << c.what;
    EXPECT_EQ(q->mainForce, c.mainForce) << c.what;
    EXPECT_EQ(q->altRemove, c.altRemove) << c.what;
    EXPECT_EQ(q->altForce, c.altForce) << c.what;
    EXPECT_EQ(q->altDestroy, c.altDestroy) << c.what;
  }
}

// Session s1 of the local machine, in a folder, with its lead pane's size known.
proto::Session workSession() {
  // The dialog tests expect these values back in the request: After "s1", Project "app", Dir
  // "/src/app", 120 columns and 40 rows.
  proto::Session s;
  s.ID = "s1";
  s.Project = "app";
  proto::Pane p;
  p.ID = "p1";
  p.Dir = "/src/app";
  p.Cols = 120;
  p.Rows = 40;
  s.Panes = {p};
  s.Focus = "p1";
  s.Cols = 120;  // the lead pane's size
  s.Rows = 40;
  return s;
}

// The dialog drawn on a headless window, the app's methods in a log.
struct worktreeWin {
  worktreeWin() : s(deps()), win([this](ui::Context& c) { build(c); }, 1000, 700) {
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
    s.a->st.Sessions = {workSession()};
    s.a->selected = "s1";
  }
  appDeps deps() {
    appDeps d;
    d.method = log.fn();
    return d;
  }
  // Draws one frame's tree, then runs the work it deferred. The list is moved out and cleared
  // first, so work that defers more adds to the next frame's list and not to the one being walked.
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.worktreeView(c, pal); });
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  // Each frame moves the clock on by 16 ms, so the default of 3 covers 48 ms of the window's time.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  // Matches a text node's whole content; a part of a longer text does not count.
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  // The "create" requests sent, as their parameters.
  std::vector<json> creates() {
    std::vector<json> out;
    for (const std::string& line : log.sent()) {
      // A log line is the method name, a space and the parameters as JSON. "create " is 7
      // characters, so substr(7) is the JSON alone, and the space keeps out methods whose names
      // only begin with "create".
      if (line.starts_with("create ")) out.push_back(json::parse(line.substr(7)));
    }
    return out;
  }

  // The order of these members matters. deps() takes its function from log while s is being built,
  // and the window's callback draws from s, so log stands before s and s before win. Destruction
  // goes the other way, window first.
  testing::quietDaemon daemon;
  testing::methodLog log;
  testing::scene s;
  ui::testing::fieldWindow win;
};

APP_TEST(WorktreeDialog, OpensOnTheSelectedSessionsHost) {
  struct tc {
    std::string what;
    std::string base;      // the worktree-base setting
    bool farSelected;      // the selected session belongs to another machine
    bool connected;
    bool opens;
    std::string wantBase;
    std::string after, dir;
    int64_t cols;
  };
  const std::vector<tc> cases = {
      {"default base", "default", false, true, true, "", "s1", "/src/app", 120},
      {"current base", "current", false, true, true, "HEAD", "s1", "/src/app", 120},
      {"not connected", "default", false, false, false, "", "", "", 0},
      // The far machine has no client: its session's host is asked, and it is not there.
      {"far session", "default", true, true, false, "", "", "", 0},
  };
  for (const tc& c : cases) {
    // Each row gets its own daemon and scene, so no open dialog or toast carries over from the row
    // before.
    testing::quietDaemon daemon;
    testing::scene s;
    App& a = *s.a;
    a.set.WorktreeBase = c.base;
    if (c.connected) a.local()->cl = daemon.client();
    a.st.Sessions = {workSession()};
    a.selected = "s1";
    if (c.farSelected) {
      hostPtr far = testing::addRemote(a, "far", connReady);
      // The local machine is connected in this row, so a dialog opening here would mean the wrong
      // host was asked.
      a.owner["s1"] = far;
    }
    a.newWorktreeSession();
    ASSERT_EQ(a.wtAsk.has_value(), c.opens) << c.what;
    if (!c.opens) {
      // The toast must name the host that was asked, not just say that something is not connected.
      EXPECT_EQ(a.pendingToast.last(), loc::HostNotConnected(c.farSelected ? "far" : loc::HostThisComputer())) << c.what;
      continue;
    }
    EXPECT_TRUE(a.wtAsk->open) << c.what;
    EXPECT_EQ(a.wtAsk->host, a.local()) << c.what;
    EXPECT_EQ(a.wtAsk->p.Base, c.wantBase) << c.what;
    EXPECT_EQ(a.wtAsk->p.After, c.after) << c.what;
    EXPECT_EQ(a.wtAsk->p.Project, "app") << c.what;
    EXPECT_EQ(a.wtAsk->p.Dir, c.dir) << c.what;
    EXPECT_EQ(a.wtAsk->p.Cols, c.cols) << c.what;
    EXPECT_EQ(a.wtAsk->p.Rows, 40) << c.what;
    EXPECT_TRUE(a.keysOwned()) << "the dialog has the keyboard";
  }
}

// Both hosts are connected but neither has a session, so the dialog still opens, with the place
// fields blank and the size 0.
APP_TEST(WorktreeDialog, NoSessionOfThisHostNoPlace) {
  testing::quietDaemon daemon;
  testing::scene s;
  App& a = *s.a;
  a.local()->cl = daemon.client();
  hostPtr far = testing::addRemote(a, "far", connReady);
  far->cl = daemon.client();
  a.newWorktreeSession();
  ASSERT_TRUE(a.wtAsk);
  EXPECT_EQ(a.wtAsk->p.Project, "");
  EXPECT_EQ(a.wtAsk->p.After, "");
  EXPECT_EQ(a.wtAsk->p.Dir, "");
  EXPECT_EQ(a.wtAsk->p.Cols, 0);
}

APP_TEST(WorktreeDialog, ABlankBranchWaitsATrimmedOneIsCreated) {
  worktreeWin w;
  w.s.a->set.WorktreeBase = "current";
  w.s.a->newWorktreeSession();
  w.frames(6);
  EXPECT_TRUE(w.shows(loc::WorktreeTitle()));
  EXPECT_TRUE(w.shows(loc::WorktreeDetailCurrent()));
  w.win.type("   ");
  w.frames();
  w.win.press(ui::KeyEnter);
  w.frames();
  // Enter on a blank branch neither closes the dialog nor sends a request.
  ASSERT_TRUE(w.s.a->wtAsk) << "spaces only: the dialog stays";
  EXPECT_TRUE(w.creates().empty());
  w.win.type(" fix-login ");
  w.frames();
  w.win.press(ui::KeyEnter);
  w.frames();
  EXPECT_FALSE(w.s.a->wtAsk);
  // Waits for the request to reach the log; the assertion also guards front() below, which needs a
  // non-empty list.
  ASSERT_TRUE(w.s.until([&] { return !w.creates().empty(); }));
  const json got = w.creates().front();
  EXPECT_EQ(got.value("worktree", ""), "fix-login");
  EXPECT_EQ(got.value("base", ""), "HEAD");
  EXPECT_EQ(got.value("after", ""), "s1");
  EXPECT_EQ(got.value("dir", ""), "/src/app");
  EXPECT_FALSE(w.s.a->keysOwned());
}

APP_TEST(WorktreeDialog, EscapeClosesWithoutCreating) {
  worktreeWin w;
  w.s.a->newWorktreeSession();
  w.frames(6);
  EXPECT_TRUE(w.shows(loc::WorktreeDetailDefault()));
  // With a branch typed, the blank check cannot be what prevents the request; only Escape can.
  w.win.type("x");
  w.frames();
  w.win.press(ui::KeyEscape);
  w.frames();
  EXPECT_FALSE(w.s.a->wtAsk);
  EXPECT_TRUE(w.creates().empty());
}

}  // namespace
}  // namespace dravo::app
