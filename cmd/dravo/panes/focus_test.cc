// Pane focus, split, close and zoom: what changes in the app at once and which requests go
// to the daemon.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;
using nlohmann::json;

// The default 80x24 is large enough to split either way, so tests that are not about size need not
// set one.
proto::Pane pane(const std::string& id, int cols = 80, int rows = 24) {
  proto::Pane p;
  p.ID = id;
  p.Dir = "/w";
  p.Cols = cols;
  p.Rows = rows;
  return p;
}

// Session s1 with the panes side by side, left to right, in a tree when there are two or
// more.
proto::Session row(const std::vector<std::string>& ids) {
  proto::Session s;
  s.ID = "s1";
  s.Name = "s1";
  s.Dir = "/w/s1";
  for (const auto& id : ids) s.Panes.push_back(pane(id));
  // A single pane gets no tree, which matches what closePane leaves behind when one pane remains.
  if (ids.size() > 1) {
    s.Layout = std::make_shared<proto::Layout>();
    s.Layout->Pane = ids[0];
    // Each pane is split off the one before it, so the tree's order is the order of ids. For p1,
    // p2, p3 the second round splits p2.
    for (size_t i = 1; i < ids.size(); ++i) s.Layout = proto::Split(s.Layout, ids[i - 1], ids[i], "right", 0.5);
  }
  return s;
}

// Replaces the app's way of calling the daemon with the log, which records each request and gives
// the reply.
appDeps logged(testing::methodLog& log) {
  appDeps d;
  d.method = log.fn();
  return d;
}

// An app whose local daemon answers through the log; the host is not ready for pane
// streams, so no terminal attaches.
struct panesScene {
  explicit panesScene(testing::methodLog::replyFn reply = nullptr, std::unique_ptr<testing::recorder> r = nullptr)
      : log(std::move(reply)), s(logged(log), std::move(r)) {
    // split gives up without a client, so the local host needs one even though the log does the
    // answering.
    s.a->local()->cl = daemon.client();
  }
  // Replaces the whole session list and nothing more. Focus remembered from an earlier show stays
  // in the app, so a test that shows twice may have to clear it.
  void show(proto::Session ses) {
    s.a->st.Sessions = {std::move(ses)};
    s.a->selected = "s1";
  }
  // The session must still be there. Cases that close it look it up with sessionByID, which can
  // answer null.
  proto::Session& s1() { return *s.a->editSession("s1"); }
  // The params of the requests of one method, in the order they were sent.
  std::vector<json> sent(const std::string& method) {
    std::vector<json> out;
    for (const auto& line : log.sent()) {
      // A logged line is the method, a space and the params. The space in the prefix keeps one
      // method from matching another whose name merely starts the same way.
      if (line.starts_with(method + " ")) out.push_back(json::parse(line.substr(method.size() + 1)));
    }
    return out;
  }
  // Waits for at least n requests. A test that must rule out extra ones compares the full list or
  // its size afterwards.
  bool waitSent(const std::string& method, size_t n) {
    return s.until([&] { return sent(method).size() >= n; });
  }

  // The order of these members matters: the scene is built from the log, so the log comes first,
  // and as members are destroyed in reverse the scene goes before the log and the daemon it uses.
  testing::quietDaemon daemon;
  testing::methodLog log;
  testing::scene s;
};

// --- Focus ---------------------------------------------------------------------------------

TEST(Focus, TheFocusedPaneTheShownPanesAndTheOrder) {
  testing::scene s;
  App& a = *s.a;
  proto::Session three = row({"p1", "p2", "p3"});
  struct focusCase {
    std::string remembered, daemon;
    bool empty;
    std::string want;
  };
  // In turn: the remembered pane beats the daemon's; a remembered pane that is gone gives way to
  // the daemon's; when the daemon's is gone too, the first pane is taken; without panes the answer
  // is empty.
  for (const auto& c : std::vector<focusCase>{
           {"p2", "p3", false, "p2"},
           {"gone", "p3", false, "p3"},
           {"", "gone", false, "p1"},
           {"", "", true, ""},
       }) {
    proto::Session ses = c.empty ? row({}) : three;
    ses.Focus = c.daemon;
    a.focus.clear();
    // An empty name stands for no entry in the map at all, not for an entry that holds an empty
    // string.
    if (!c.remembered.empty()) a.focus["s1"] = c.remembered;
    EXPECT_EQ(a.focusOf(ses), c.want) << c.remembered << " " << c.daemon;
  }
  a.focus.clear();

  struct shownCase {
    std::string what;
    std::function<void(proto::Session&)> set;
    std::vector<std::string> want;
  };
  // A zoom on a missing pane must not hide the others. With neither a tree nor an arrangement just
  // the session's focused pane shows, even though the list has three.
  for (const auto& c : std::vector<shownCase>{
           {"zoomed", [](proto::Session& x) { x.Zoomed = "p2"; }, {"p2"}},
           {"a gone zoom", [](proto::Session& x) { x.Zoomed = "gone"; }, {"p1", "p2", "p3"}},
           {"a tree", [](proto::Session&) {}, {"p1", "p2", "p3"}},
           {"arranged", [](proto::Session& x) { x.Layout = nullptr; x.Arrange = proto::Arrange{}; }, {"p1", "p2", "p3"}},
           {"neither", [](proto::Session& x) { x.Layout = nullptr; x.Focus = "p3"; }, {"p3"}},
           {"no panes", [](proto::Session& x) { x = row({}); }, {}},
       }) {
    // Each case changes its own copy, so a zoom or a missing tree does not reach the next one.
    proto::Session ses = three;
    c.set(ses);
    EXPECT_EQ(a.shownPanes(ses), c.want) << c.what;
  }

  // The tree's order wins over the list's, unless the session is arranged.
  proto::Session mixed = three;
  // The list is put in another order than the tree, or the two sources could not be told apart.
  mixed.Panes = {pane("p3"), pane("p1"), pane("p2")};
  EXPECT_EQ(a.paneOrder(mixed), (std::vector<std::string>{"p1", "p2", "p3"}));
  mixed.Arrange = proto::Arrange{};
  EXPECT_EQ(a.paneOrder(mixed), (std::vector<std::string>{"p3", "p1", "p2"}));
}

APP_TEST(Focus, SetFocusSendsOnlyAChangeAndTakesTheZoomAlong) {
  panesScene f;
  App& a = *f.s.a;
  proto::Session ses = row({"p1", "p2"});
  ses.Zoomed = "p1";
  f.show(ses);
  // Names the pane that is about to lose the focus, so the call has a wait to cancel.
  a.wantFocus = "p1";
  a.setFocus(f.s1(), "p2");
  EXPECT_EQ(a.focus["s1"], "p2");
  EXPECT_EQ(f.s1().Focus, "p2");
  EXPECT_EQ(f.s1().Zoomed, "p2") << "the zoom moves with the focus";
  EXPECT_EQ(a.wantFocus, "") << "another pane was waiting for the keyboard";
  // Of these three calls only the last sends: p2 is already the focus in both records, and the
  // session has no pane called gone. With the first call that makes two requests.
  a.setFocus(f.s1(), "p2");
  a.setFocus(f.s1(), "gone");
  a.setFocus(f.s1(), "p1");
  ASSERT_TRUE(f.waitSent("focus", 2));
  // Each request goes on a task of its own.
  std::vector<json> got = f.sent("focus");
  std::sort(got.begin(), got.end());
  // The whole list is compared, so a third request logged by then would fail here.
  EXPECT_EQ(json(got), json::parse(R"([{"session":"s1","pane":"p1"},{"session":"s1","pane":"p2"}])"))
      << "the pane already focused and a gone pane send nothing";
}

APP_TEST(Focus, DirectionsAndCyclingMoveTheFocus) {
  panesScene f;
  App& a = *f.s.a;
  // No focus is set anywhere, so the steps start from the first pane, p1.
  f.show(row({"p1", "p2", "p3"}));
  struct step {
    std::string what;
    std::function<void()> run;
    std::string want;
  };
  // The steps share one scene and each starts where the one before ended, so their order is part
  // of the test.
  const std::vector<step> steps = {
      {"back from the first wraps to the last", [&] { a.cyclePane(-1); }, "p3"},
      {"on from the last wraps to the first", [&] { a.cyclePane(1); }, "p1"},
      {"right in the tree", [&] { a.focusDirection("right"); }, "p2"},
      {"nothing above", [&] { a.focusDirection("up"); }, "p2"},
      {"while zoomed nothing moves",
       [&] {
         // The zoom is lifted again inside the step; left on, it would stop the directional steps
         // that follow.
         f.s1().Zoomed = "p2";
         a.focusDirection("left");
         f.s1().Zoomed.clear();
       },
       "p2"},
      {"an arranged neighbour",
       [&] {
         // p3 below p2; p1 has no rectangle.
         f.s1().Arrange = proto::Arrange{};
         // p3 starts at row 10, exactly where p2 ends, and covers the same columns, so it is the
         // neighbour below. Since p1 has no rectangle, the last step can reach a pane on the left
         // only through the tree.
         f.s1().Arrange->Rects = {{"p2", {0, 0, 40, 10}}, {"p3", {0, 10, 40, 10}}};
         a.focusDirection("down");
       },
       "p3"},
      {"no arranged neighbour falls back to the tree", [&] { a.focusDirection("left"); }, "p2"},
  };
  for (const auto& st : steps) {
    st.run();
    EXPECT_EQ(a.focusOf(f.s1()), st.want) << st.what;
  }
  // A single pane has nothing to cycle to.
  f.show(row({"p1"}));
  // Drops what the steps remembered, so that any entry found afterwards must come from the call
  // under test.
  a.focus.clear();
  a.cyclePane(1);
  EXPECT_TRUE(a.focus.empty());
}

// --- Split ---------------------------------------------------------------------------------

TEST(Split, TheNewPanesGridIsEstimated) {
  struct gridCase {
    int64_t cols, rows;
    bool down;
    ui::Rect box;
    std::pair<int64_t, int64_t> want;
  };
  // The first two cases use the card's size, the next two plain halves. 10x6 down gives 3 rows,
  // raised to 4; 12x6 across gives 6 columns, raised to 10. A card 120 points high leaves (112 /
  // 2) - 56 = 0 points for text, so again 4 rows. A grid of 0x0 ignores the card and ends at the
  // lower limit of 10 columns.
  for (const auto& c : std::vector<gridCase>{
           {80, 24, true, {0, 0, 800, 600}, {80, 10}},
           {80, 24, false, {0, 0, 800, 600}, {38, 24}},
           {80, 24, true, {}, {80, 12}},
           {80, 24, false, {}, {40, 24}},
           {10, 6, true, {}, {10, 4}},
           {12, 6, false, {}, {10, 6}},
           {80, 24, true, {0, 0, 800, 120}, {80, 4}},
           {0, 0, false, {0, 0, 800, 600}, {10, 0}},
       }) {
    EXPECT_EQ(splitGrid(c.cols, c.rows, c.down, c.box), c.want)
        << c.cols << "x" << c.rows << (c.down ? " down " : " across ") << c.box.W << "x" << c.box.H;
  }
}

APP_TEST(Split, ThePanesSizeDecidesWhetherItSplits) {
  panesScene f;
  App& a = *f.s.a;
  f.show(row({"p1"}));
  struct fitCase {
    int cols, rows;
    std::string direction;
    bool sent;
  };
  size_t sent = 0;
  // The pairs sit on either side of the limits: 39 and 40 columns halve to 19 and 20, 9 and 10
  // rows to 4 and 5. Only the direction of the split counts, so 39 columns may still split up. A
  // zero in either size means not known yet and always splits. With no direction, 39x9 fits
  // neither way and 39x10 fits by its rows.
  for (const auto& c : std::vector<fitCase>{
           {39, 24, "right", false},
           {40, 24, "right", true},
           {80, 9, "down", false},
           {80, 10, "down", true},
           {39, 24, "up", true},
           {0, 0, "right", true},
           {10, 0, "down", true},
           {39, 9, "", false},
           {39, 10, "", true},
       }) {
    // No terminal attaches in this scene, so split reads the size from the pane's record, which is
    // what is changed here.
    f.s1().Panes[0].Cols = c.cols;
    f.s1().Panes[0].Rows = c.rows;
    a.pendingToast.clear();
    // The pane is named, so the split does not queue behind one still in flight from the case
    // before.
    a.splitPane(f.s1(), "p1", c.direction);
    const std::string what = std::to_string(c.cols) + "x" + std::to_string(c.rows) + " " + c.direction;
    EXPECT_EQ(a.pendingToast.last(), c.sent ? "" : loc::ToastPaneTooSmall()) << what;
    if (c.sent) {
      ASSERT_TRUE(f.waitSent("split", ++sent)) << what;
    }
    // The running count shows that a refused split sent nothing and an accepted one sent a single
    // request.
    EXPECT_EQ(f.sent("split").size(), sent) << what;
  }
  EXPECT_EQ(loc::ToastPaneTooSmall(), "This pane is too small to split. Close a pane or make the window wider.");
  // The first request is that of the 40x24 case. No card has been drawn, so the columns are halved
  // to 20 and the rows stay.
  EXPECT_EQ(f.sent("split")[0], json::parse(R"({"split":"p1","direction":"right","cols":20,"rows":24})"));

  // Without a client the split is dropped without a word.
  ASSERT_TRUE(f.s.until([&] { return !a.splitting["s1"]; }));
  a.local()->cl = nullptr;
  a.pendingToast.clear();
  a.splitPane(f.s1(), "", "");
  EXPECT_EQ(a.pendingToast.last(), "");
  // The mark must stay off, since no reply will come to clear it.
  EXPECT_FALSE(a.splitting["s1"]);
}

// Each split's reply: the session with one more pane, focused.
testing::methodLog::replyFn growing(std::shared_ptr<std::atomic<int>> n, std::set<int> failing = {}) {
  // The counter is shared because the reply function may be copied, and atomic because requests
  // run on tasks of their own. Failed splits count too: failing = {1} refuses the first, and the
  // second still answers with three panes.
  return [n, failing](const std::string& method, const base::json::Value&) -> base::Result<base::json::Raw> {
    if (method != "split") return base::json::Raw{};
    const int k = ++*n;
    if (failing.contains(k)) return base::Err(base::Error("no room for a pane"));
    std::vector<std::string> ids;
    for (int i = 1; i <= k + 1; ++i) ids.push_back("p" + std::to_string(i));
    proto::Session s = row(ids);
    // The newest pane has the focus in the reply, which makes it the target of the next queued
    // split.
    s.Focus = ids.back();
    return base::json::Raw{TRY(base::json::Marshal(s))};
  };
}

APP_TEST(Split, QuickPressesGoOneAfterTheOther) {
  panesScene f(growing(std::make_shared<std::atomic<int>>(0)));
  App& a = *f.s.a;
  f.show(row({"p1"}));
  // The first press is sent and marks the session as splitting. The others find the mark and wait,
  // as pane.new names no pane.
  for (int i = 0; i < 3; ++i) a.run("pane.new");
  EXPECT_TRUE(a.splitting["s1"]);
  EXPECT_EQ(a.splitQueue["s1"].size(), 2u) << "one is sent, two wait";
  // Three requests alone are not enough: the third is logged before its reply has been taken in.
  // The cleared mark shows that it has.
  ASSERT_TRUE(f.s.until([&] { return f.sent("split").size() == 3 && !a.splitting["s1"]; }));
  std::vector<std::string> at;
  for (const auto& p : f.sent("split")) at.push_back(p.value("split", ""));
  EXPECT_EQ(at, (std::vector<std::string>{"p1", "p2", "p3"})) << "each on the pane the previous reply focused";
  // The third reply carries 3 + 1 panes.
  EXPECT_EQ(f.s1().Panes.size(), 4u);
  EXPECT_EQ(a.focus["s1"], "p4");
  EXPECT_EQ(a.wantFocus, "p4");
  EXPECT_FALSE(a.splitQueue.contains("s1"));
  EXPECT_FALSE(a.guesses.contains("s1"));
}

APP_TEST(Split, AFailedSplitIsToldAndTheNextStillRuns) {
  panesScene f(growing(std::make_shared<std::atomic<int>>(0), {1}));
  App& a = *f.s.a;
  proto::Session ses = row({"p1"});
  f.show(ses);
  a.run("pane.new");
  // Pressed while the first split is in flight, so it waits in the queue and must survive that
  // split's failure with its direction intact.
  a.run("pane.split.down");
  ASSERT_TRUE(f.s.until([&] { return f.sent("split").size() == 2 && !a.splitting["s1"]; }));
  EXPECT_EQ(a.pendingToast.last(), "no room for a pane");
  EXPECT_EQ(f.sent("split")[1].value("direction", ""), "down");
  // The replies count attempts, so the second one has 2 + 1 panes although the first added none.
  EXPECT_EQ(f.s1().Panes.size(), 3u) << "the second reply came in";

  // A workspace without panes asks for its first pane in the session's folder.
  proto::Session empty = row({});
  f.show(empty);
  a.splitPane(f.s1(), "", "");
  ASSERT_TRUE(f.waitSent("split", 3));
  // The session's ID is not a pane, so the size check is skipped and the request has no cols or
  // rows.
  EXPECT_EQ(f.sent("split")[2], json::parse(R"({"split":"s1","dir":"/w/s1"})"));
}

// --- Close ---------------------------------------------------------------------------------

APP_TEST(Close, WhatClosingAPaneDoes) {
  struct closeCase {
    std::string what;
    std::vector<std::string> panes;
    std::function<void(App&, proto::Session&)> set;
    std::string close;
    bool ask;
    std::string method;  // what goes to the daemon; empty for nothing
    std::function<void(App&)> check;
  };
  // The session sits in workspace 1. Its own count is ignored by closePane, so the argument alone
  // decides: 0 panes elsewhere closes the session, 3 closes just the pane.
  auto workspaces = [](int elsewhere) {
    std::vector<proto::Workspace> ws(2);
    ws[0].N = 1;
    ws[0].Panes = 1;
    ws[1].N = 2;
    ws[1].Panes = elsewhere;
    return ws;
  };
  // Marks the first pane, so the cases that use it close p1.
  auto running = [](proto::Session& s) {
    s.Panes[0].Running = true;
    s.Panes[0].Process = "vim";
  };
  const std::vector<closeCase> cases = {
      {"the last pane of the only workspace with panes closes the session",
       {"p1"},
       [&](App&, proto::Session& s) {
         s.Workspace = 1;
         s.Workspaces = workspaces(0);
       },
       "p1", false, "close", [](App& a) { EXPECT_EQ(a.sessionByID("s1"), nullptr); }},
      {"the last pane of a workspace while another has panes closes only the pane",
       {"p1"},
       [&](App&, proto::Session& s) {
         s.Workspace = 1;
         s.Workspaces = workspaces(3);
       },
       "p1", true, "pane.close",
       [](App& a) {
         ASSERT_NE(a.sessionByID("s1"), nullptr);
         EXPECT_TRUE(a.sessionByID("s1")->Panes.empty());
       }},
      {"a running pane asks first",
       {"p1", "p2"},
       [&](App&, proto::Session& s) { running(s); },
       "p1", true, "",
       [](App& a) {
         EXPECT_TRUE(a.confirm.open);
         EXPECT_EQ(a.confirm.title, loc::ConfirmClosePaneTitle());
         EXPECT_EQ(a.confirm.detail, loc::ConfirmClosePaneDetail("vim"));
         EXPECT_EQ(a.confirm.action, loc::PaneClose());
         EXPECT_TRUE(a.confirm.destroy);
         EXPECT_EQ(a.sessionByID("s1")->Panes.size(), 2u);
       }},
      {"an exited pane never asks",
       {"p1", "p2"},
       [&](App&, proto::Session& s) {
         running(s);
         s.Panes[0].Status = "exited";
       },
       "p1", true, "pane.close", [](App& a) { EXPECT_FALSE(a.confirm.open); }},
      {"without the setting nothing asks",
       {"p1", "p2"},
       [&](App& a, proto::Session& s) {
         running(s);
         a.set.ConfirmClose = false;
       },
       "p1", true, "pane.close", [](App& a) { EXPECT_FALSE(a.confirm.open); }},
      {"the focused zoomed pane hands the focus to its left neighbour",
       {"p1", "p2", "p3"},
       [&](App& a, proto::Session& s) {
         // p2 has both the focus and the zoom, and neighbours on both sides. Left is tried first,
         // so p1 takes over.
         a.focus["s1"] = "p2";
         s.Zoomed = "p2";
       },
       "p2", false, "pane.close",
       [](App& a) {
         const proto::Session& s = *a.sessionByID("s1");
         EXPECT_EQ(a.focus["s1"], "p1");
         EXPECT_EQ(s.Zoomed, "");
         EXPECT_EQ(proto::Panes(s.Layout), (std::vector<std::string>{"p1", "p3"}));
         EXPECT_EQ(s.Panes.size(), 2u);
         EXPECT_EQ(a.later.size(), 1u) << "the keyboard goes back to the focused terminal";
       }},
      {"the last but one leaves no tree",
       {"p1", "p2"},
       [](App&, proto::Session&) {},
       "p1", false, "pane.close",
       [](App& a) {
         EXPECT_EQ(a.sessionByID("s1")->Layout, nullptr);
         EXPECT_EQ(a.focus["s1"], "p2") << "nothing on the left, nothing above: the right";
       }},
      {"a pane of another session does nothing", {"p1", "p2"}, [](App&, proto::Session&) {}, "p9", false, "",
       [](App& a) { EXPECT_EQ(a.sessionByID("s1")->Panes.size(), 2u); }},
  };
  // Each case gets a scene of its own, so the log, the focus and the dialog start out empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    panesScene f;
    App& a = *f.s.a;
    proto::Session ses = row(c.panes);
    // Runs before the session is shown, because show stores a copy and later changes to ses would
    // not reach the app.
    c.set(a, ses);
    f.show(ses);
    a.closePane(a.st.Sessions[0], c.close, c.ask);
    c.check(a);
    if (!c.method.empty()) {
      ASSERT_TRUE(f.waitSent(c.method, 1));
    } else {
      EXPECT_TRUE(f.log.sent().empty());
    }
    if (c.method == "pane.close") {
      EXPECT_EQ(f.sent("pane.close")[0], json({{"id", c.close}}));
      EXPECT_EQ(f.s.rec->count("gone " + c.close), 1) << "the key owner hears of it once";
    }
  }

  // Confirming closes without asking again.
  panesScene f;
  App& a = *f.s.a;
  proto::Session ses = row({"p1", "p2"});
  running(ses);
  f.show(ses);
  a.closeFocused();
  ASSERT_TRUE(a.confirm.open);
  // Runs what the dialog's button would. It calls closePane again with ask off; otherwise the
  // pane, still running, would just open the dialog once more.
  a.confirm.run();
  ASSERT_TRUE(f.waitSent("pane.close", 1));
  EXPECT_EQ(f.s1().Panes.size(), 1u);
}

// The side viewer has the keyboard and a view open: closing closes the view, not a pane.
APP_TEST(Close, TheFocusedSideViewClosesFirst) {
  panesScene f;
  f.show(row({"p1", "p2"}));
  App& a = *f.s.a;
  // Both are needed: the side has the keyboard, and this session has a view open there.
  a.side.focused = true;
  a.side.views["s1"].kind = "files";
  a.closeFocused();
  EXPECT_EQ(a.side.views["s1"].kind, "") << "the view closes";
  EXPECT_FALSE(a.side.focused) << "and gives the keyboard back";
  EXPECT_EQ(f.s1().Panes.size(), 2u);
  EXPECT_TRUE(f.log.sent().empty()) << "no pane is asked to close";
}

// Super+W and typing at once: until a frame is built without it, the engine still sends the
// keys to the closed pane's terminal view, which hands them to the key owner; they land in the
// pane that takes over, in the order typed.
APP_TEST(Close, KeysTypedAtTheClosedPanesViewLandInTheNextPane) {
  testing::emulator vt;
  testing::keyScene f;
  App& a = f.a;
  a.st.Sessions = {row({"p", "q"})};
  // Keeps each pane's connection within reach after its terminal is closed, so the test can read
  // what was typed into either one.
  std::map<std::string, std::shared_ptr<testing::recordingConn>> got;
  for (const char* id : {"p", "q"}) {
    auto e = std::make_shared<termEntry>();
    e->gate = std::make_shared<gated>(f.s.a, id);
    vexa::terminal::Options o = a.termOptions(id, e->gate);
    o.Conn = got[id] = std::make_shared<testing::recordingConn>();
    auto t = vexa::terminal::Terminal::New(std::move(o));
    ASSERT_TRUE(t.has_value()) << t.error().Message();
    e->term = *t;
    a.terms[id] = e;
  }
  // The body follows the session's list, so a closed pane's view disappears with the next frame
  // and not at the moment of closing.
  f.body = [&](ui::Context& c) {
    ui::Row(c).Children([&] {
      for (const auto& p : a.st.Sessions[0].Panes) {
        c.Key(p.ID);
        if (auto t = a.termFor(p.ID)) vexa::terminal::View(c, t).Size(200, 100).Bind(&a.ref(p.ID));
        // As the pane's view reports the keyboard.
        if (a.ref(p.ID).Focused(c)) a.focusNow = p.ID;
      }
    });
  };
  a.focus["s1"] = "q";
  f.frame();
  // focusNow is set while a frame is built, so frames must follow the request before it can be
  // checked.
  a.ref("q").Focus();
  f.frame();
  f.frame();
  ASSERT_EQ(a.focusNow, "q");
  ASSERT_TRUE(a.koIdle());

  // Held weakly, so the test itself does not keep the closed terminal alive and can see when it is
  // let go.
  std::weak_ptr<vexa::terminal::Terminal> closed = a.termFor("q");
  a.closePane(a.st.Sessions[0], "q", false);
  EXPECT_FALSE(closed.expired()) << "its view still has the keyboard";
  // No frame runs between the close and these keys, so q's view still receives them. Each letter
  // arrives as a key press followed by its text.
  for (char ch : std::string("ec")) {
    f.win.key(ui::KeyLetter(ch));
    f.win.text(ui::surface::TextInserted, std::string(1, ch));
  }
  EXPECT_EQ(f.queued(), (std::vector<std::string>{"e", "c"})) << "kept, not lost with the closed terminal";
  // Handing the keys over takes several frames. The loop stops as soon as the key owner is idle,
  // and the limit makes a stuck handover fail instead of hanging.
  for (int i = 0; i < 6 && !a.koIdle(); ++i) f.frame();
  EXPECT_TRUE(a.koIdle());
  // The app lets go in that frame; the terminal's reader and writer threads hold it until
  // they have seen the close, later on a loaded machine.
  EXPECT_TRUE(base::testutil::Eventually([&] { return closed.expired(); }, 60s))
      << "let go once a frame is built without it";
  EXPECT_TRUE(base::testutil::Eventually([&] { return got["p"]->got() == "ec"; }, 60s)) << got["p"]->got();
  // Together with the check above, this shows that each key arrived once and in the right pane.
  EXPECT_EQ(got["q"]->got(), "");
  (void)a.termFor("p")->Close();
}

// --- Zoom ----------------------------------------------------------------------------------

APP_TEST(Zoom, ZoomToggles) {
  panesScene f;
  App& a = *f.s.a;
  f.show(row({"p1"}));
  a.zoomPane(f.s1(), "");
  EXPECT_EQ(f.s1().Zoomed, "") << "a single pane does not zoom";

  f.show(row({"p1", "p2"}));
  // With no pane named the focused one is taken, here p1 as the first in the list.
  a.zoomPane(f.s1(), "");
  EXPECT_EQ(f.s1().Zoomed, "p1") << "the focused pane";
  ASSERT_TRUE(f.waitSent("zoom", 1));
  // Naming the pane that is already zoomed ends the zoom.
  a.zoomPane(f.s1(), "p1");
  EXPECT_EQ(f.s1().Zoomed, "");
  ASSERT_TRUE(f.waitSent("zoom", 2));
  a.zoomPane(f.s1(), "p2");
  EXPECT_EQ(f.s1().Zoomed, "p2");
  EXPECT_EQ(a.focusOf(f.s1()), "p2") << "zooming a pane focuses it";
  ASSERT_TRUE(f.waitSent("zoom", 3));
  std::vector<std::string> zoomed;
  for (const auto& p : f.sent("zoom")) zoomed.push_back(p.value("pane", ""));
  // The requests run on separate tasks, so the log's order is not relied on. Two for p1 are the
  // zoom and its end; a request from the single pane would make a fourth.
  std::sort(zoomed.begin(), zoomed.end());
  EXPECT_EQ(zoomed, (std::vector<std::string>{"p1", "p1", "p2"})) << "zoom and unzoom name the same pane; the single pane none";
}

// --- The empty workspace -------------------------------------------------------------------

APP_TEST(EmptyWorkspace, ItAsksForTheWorkspacesFirstPane) {
  panesScene f;
  App& a = *f.s.a;
  proto::Session ses = row({});
  // A number other than the default shows that the title is built from the session's workspace.
  ses.Workspace = 2;
  f.show(ses);
  ui::testing::window win([&](ui::Context& c) { a.emptyWorkspace(c, palette{}, f.s1(), ui::TitleBar{}, 1); }, 800,
                          600);
  win.frame();
  win.frame();
  ui::node *title = nullptr, *add = nullptr;
  std::function<void(ui::node*)> walk = [&](ui::node* n) {
    if (n->ls.text == loc::WorkspaceEmptyTitle(2)) title = n;
    // Keeps the first match on the way down, so an inner node with the same label does not replace
    // the button.
    if (n->label == loc::WorkspaceNewPane() && add == nullptr) add = n;
    for (ui::node* ch = n->first; ch; ch = ch->next) walk(ch);
  };
  walk(win.rt.c.root);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(add, nullptr);
  const ui::Rect b = add->Bounds();
  // Clicks the middle of the button as laid out, so the action is reached through the interface
  // and not called directly.
  win.click(b.X + b.W / 2, b.Y + b.H / 2);
  win.frame();
  ASSERT_EQ(a.later.size(), 1u) << "the split waits until the tree is built";
  // Nothing in this window runs the app's later list, so the test runs the waiting action itself.
  a.later.front()();
  ASSERT_TRUE(f.waitSent("split", 1));
  // The session has no panes, so the split names the session.
  EXPECT_EQ(f.sent("split")[0].value("split", ""), "s1");
}

TEST(Focus, Itoa) {
  // The smallest value is included because it has no positive counterpart in 64 bits, so a
  // conversion that first negates the number would go wrong on it.
  for (const auto& [n, want] : std::vector<std::pair<int64_t, std::string>>{
           {-42, "-42"}, {0, "0"}, {7, "7"}, {INT64_MIN, "-9223372036854775808"}}) {
    EXPECT_EQ(itoa(n), want);
  }
}

}  // namespace
}  // namespace dravo::app
