// The action dispatcher as one table: for each action id, with a selected session or none
// and the session's layout mode and panes, what it hands to the later parts and which app
// methods it sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/xdg.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/board.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using nlohmann::json;

// What the dispatched actions reach of the later parts.
struct reached : testing::recorder {};

// Every id and folder follows from the session's id: session("s1", "bsp") gives pane "s1-p" in
// "/w/s1", project "p1", 80 by 24. The expected requests in the test spell these values out again,
// so a change here has to be made there too.
proto::Session session(std::string id, std::string mode, bool two = false) {
  proto::Session s;
  s.ID = id;
  s.Name = id;
  s.Project = "p1";
  s.Dir = "/w/" + id;
  s.Cols = 80;
  s.Rows = 24;
  s.LayoutMode = std::move(mode);
  proto::Pane p;
  p.ID = s.ID + "-p";
  p.Dir = s.Dir;
  s.Panes = {p};
  if (two) {
    // A second pane to the right of the first.
    proto::Pane q = p;
    // The copy keeps the first pane's folder; just the id differs, which is how the rows tell the
    // two panes apart.
    q.ID = s.ID + "-q";
    s.Panes.push_back(q);
    // The tree exists only for two panes. It starts as a lone leaf for the first, and the second
    // is split off to its right at half the space. A session with one pane leaves Layout null, the
    // same state the pane.close row expects once one of two panes is gone.
    auto leaf = std::make_shared<proto::Layout>();
    leaf->Pane = p.ID;
    s.Layout = proto::Split(leaf, p.ID, q.ID, "right", 0.5);
  }
  return s;
}

// Rows name only the members they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(Dispatch, EveryActionReachesItsTarget) {
  // The daemon and the log stand outside the loop, so both outlive every scene that uses them.
  // Rows share the log, which is why it is cleared before each action.
  testing::quietDaemon daemon;
  testing::methodLog log;
  const std::string home = "$HOME";  // each row's own home folder
  const std::string snapToast = loc::LayoutSnapNeedsFloating();
  // This pins the wording itself once. The rows compare the toast with whatever the catalog
  // returns, so they would still hold if the text changed.
  EXPECT_EQ(snapToast, "Turn tiling off to snap a pane.");

  // Makes a check for the find bar over a terminal pane. An empty name means that no pane is
  // searched, and then the bar must not ask for the keyboard either: findOn("") wants pane "" and
  // focus false.
  auto findOn = [](std::string pane) {
    return [pane](App& a) {
      EXPECT_EQ(a.find.pane, pane);
      EXPECT_EQ(a.find.focus, !pane.empty()) << "the field takes the keyboard";
    };
  };
  // The viewer card has the keyboard and shows a file of s1 in its editor.
  auto sideEditor = [](App& a) {
    // The view is filed under s1 whether or not the row selects s1, so the two rows that use it
    // differ in the selection alone.
    auto fv = std::make_shared<fileView>();
    fv->pane = "s1-p";
    fv->st = std::make_shared<vexa::editor::State>();
    fv->st->Buffer = vexa::editor::NewBuffer("text\n");
    a.side.views["s1"] = sideView{"files", fv, false};
    a.side.focused = true;
  };
  // The text rows are written relative to the default, so they hold for whatever size that is. The
  // comparison is exact, not within a tolerance.
  const float size = settings::Default().FontSize;
  auto fontSize = [](float want) {
    return [want](App& a) { EXPECT_EQ(a.set.FontSize, want) << "the panes' text size"; };
  };
  // A field left out still counts: empty calls, methods and toast mean that the action must cause
  // none of them. So a row with just an id, such as pane.close without a session, checks that the
  // action does nothing in these three respects.
  struct row {
    std::string id;
    bool selected = false;  // s1 selected; s2 is there either way
    std::string mode;
    bool two = false;  // s1 has a second pane right of its first
    bool spaces = false;  // s1 is on workspace 2 of 1, 2 and 5
    std::map<std::string, std::string> args;
    std::vector<std::string> calls;
    // Each entry is a pair of method name and parameters, null where the method takes none. The
    // list is sorted before it is compared, so the order within a row says nothing about the order
    // of sending.
    std::vector<json> methods;
    std::vector<std::string> replied;  // calls made once the methods were answered
    std::string toast;
    std::function<void(App&)> check;
    std::function<void(reached&)> setup;
    std::function<void(App&)> before;  // runs on the app before the action
    float font = 0;  // the text size the app has before (0: the default)
  };
  // The dir here is a placeholder that is swapped for the real home folder just before the
  // comparison, because that folder is read while the row's scene is in place.
  const json newHere = {{"dir", home}};
  // A selection reports the watched session to its daemon.
  const json viewS2 = json{"view", {{"id", "s2"}}};
  // A session made while s1 is selected takes over its project, folder and size and is placed
  // after it. The numbers are those that session() gives s1.
  const json afterS1 = {{"project", "p1"}, {"dir", "/w/s1"}, {"after", "s1"}, {"cols", 80}, {"rows", 24}};
  const json closeS1 = json{"close", {{"id", "s1"}}};
  // The pane's size is not known yet, so it splits, and the new pane's size is a guess.
  const json splitAuto = json{"split", {{"split", "s1-p"}, {"cols", 10}}};
  // The request carries only the dimension that the split divides: columns for a pane to the
  // right, rows for one below.
  const json splitRight = json{"split", {{"split", "s1-p"}, {"direction", "right"}, {"cols", 10}}};
  const json splitDown = json{"split", {{"split", "s1-p"}, {"direction", "down"}, {"rows", 4}}};
  auto focusOn = [](const std::string& pane) { return json{"focus", {{"session", "s1"}, {"pane", pane}}}; };
  auto switchTo = [](int n) { return json{"workspace", {{"session", "s1"}, {"workspace", n}}}; };
  // An "arrange" request for s1's focused pane; mode may be empty.
  auto arrangeS1 = [](const std::string& op, const std::string& mode = "", const std::string& pane = "s1-p") {
    // The mode key is left out when empty, as the comparison would see an empty string as a
    // difference. arrangeS1("next") gives session, op and pane, while arrangeS1("snap", "left")
    // adds mode "left", so the key also carries the side to snap to.
    json p = {{"session", "s1"}, {"op", op}, {"pane", pane}};
    if (!mode.empty()) p["mode"] = mode;
    return json{"arrange", p};
  };
  const row rows[] = {
      // The window reads the daemon's state line as it opens; the check lets it go, so that
      // the next row opens it anew.
      {.id = "settings.open",
       .methods = {json{"state", nullptr}},
       .check = [](App& a) {
         ASSERT_NE(a.setWin, nullptr);
         EXPECT_EQ(a.ss().page, "general");
         // The pointer is taken out of the app first, so a.setWin is already null while Close
         // runs.
         std::exchange(a.setWin, nullptr)->Close();
       }},
      {.id = "host.add",
       .methods = {json{"state", nullptr}},
       .check = [](App& a) {
         // The same window as for settings.open, told apart only by the page it starts on.
         EXPECT_EQ(a.ss().page, "hosts");
         if (a.setWin) std::exchange(a.setWin, nullptr)->Close();
       }},
      {.id = "app.quitAll",
       .check = [](App& a) {
         // The action only asks. The row names no methods, so nothing may be sent to the daemon
         // while the question is open.
         EXPECT_TRUE(a.confirm.open);
         EXPECT_EQ(a.confirm.title, loc::ConfirmQuitAllTitle());
         EXPECT_EQ(a.confirm.action, loc::ConfirmQuitAllAction());
         EXPECT_TRUE(a.confirm.destroy);
       }},
      {.id = "session.new", .calls = {"hold create"}, .methods = {json{"create", json::object()}}},
      {.id = "session.new", .selected = true, .calls = {"hold create"}, .methods = {json{"create", afterS1}}},
      {.id = "session.new",
       .args = {{"dir", "/tmp/x"}},
       .calls = {"hold create"},
       .methods = {json{"create", {{"dir", "/tmp/x"}}}}},
      {.id = "session.newHome", .selected = true, .calls = {"hold create"}, .methods = {json{"create", newHere}}},
      {.id = "session.newWorktree",
       .selected = true,
       .check = [](App& a) {
         // No create request is expected yet: the sheet opens first and already carries s1 as the
         // session to be placed after.
         ASSERT_TRUE(a.wtAsk);
         EXPECT_TRUE(a.wtAsk->open);
         EXPECT_EQ(a.wtAsk->p.After, "s1");
       }},
      // Opening the palette asks every machine for its conversations, on a task.
      {.id = "palette.open",
       .methods = {json{"conversations", nullptr}},
       .check = [](App& a) {
         EXPECT_TRUE(a.pal.open);
         // Each row has a new app, so the first opening of the palette counts as generation 1.
         EXPECT_EQ(a.pal.gen, 1);
         EXPECT_FALSE(a.pal.only);
       }},
      {.id = "conversation.resume",
       .methods = {json{"conversations", nullptr}},
       .check = [](App& a) {
         EXPECT_TRUE(a.pal.open);
         // The request is the same as for palette.open; this flag is what sets the two actions
         // apart.
         EXPECT_TRUE(a.pal.only);
       }},
      // Nothing needs anyone here: the jump says so.
      {.id = "session.attention", .calls = {}, .toast = loc::ToastNothingNeedsYou()},
      // Opening the cockpit tells the daemon that no session is being looked at, on a task.
      {.id = "agents.toggle", .calls = {"hold view"}, .methods = {json{"view", {{"id", ""}}}}},
      // With the daemon there, the cockpit opens on the New agent sheet.
      {.id = "agents.new",
       .calls = {"hold view"},
       .methods = {json{"view", {{"id", ""}}}},
       .check = [](App& a) {
         EXPECT_TRUE(a.ck.open);
         ASSERT_NE(a.ck.spawn, nullptr);
         EXPECT_TRUE(a.ck.spawn->open);
       }},
      // On the board, the sheet opens for the selected card.
      {.id = "agents.new",
       .check =
           [](App& a) {
             ASSERT_NE(a.ck.spawn, nullptr);
             ASSERT_NE(a.ck.spawn->card, nullptr);
             EXPECT_EQ(a.ck.spawn->card->id, "c7");
             EXPECT_EQ(a.ck.spawn->task.text, "Card title");
           },
       .before =
           [](App& a) {
             // The cockpit is open before the action, so this row expects neither the "hold view"
             // call nor the view request that the row above gets from opening it.
             a.ck.open = true;
             a.ck.view = 1;
             a.ck.board = std::make_shared<ckBoard>();
             TaskRow t;
             t.ID = "c7";
             t.Session = "s1";
             t.Title = "Card title";
             t.Stage = "todo";
             a.ck.board->cards = {t};
             a.ck.board->sel = "c7";
           }},
      {.id = "session.next",
       .selected = true,
       .calls = {"hold focus"},
       .methods = {viewS2},
       .check = [](App& a) { EXPECT_EQ(a.selected, "s2"); }},
      {.id = "session.previous",
       .selected = true,
       .calls = {"hold focus"},
       .methods = {viewS2},
       .check = [](App& a) { EXPECT_EQ(a.selected, "s2") << "wraps to the last"; }},
      {.id = "session.rename",
       .selected = true,
       .check = [](App& a) {
         EXPECT_EQ(a.renaming, "s1");
         // The buffer starts empty although the session has the name "s1".
         EXPECT_EQ(a.renameBuf, "");
       }},
      {.id = "session.rename", .check = [](App& a) { EXPECT_EQ(a.renaming, ""); }},
      {.id = "pane.restart", .selected = true, .methods = {json{"restart", {{"id", "s1-p"}}}}},
      {.id = "pane.restart"},
      {.id = "pane.close"},
      {.id = "pane.close",
       .selected = true,
       .calls = {"hold focus"},
       .methods = {viewS2, closeS1},
       .check = [](App& a) { EXPECT_EQ(a.sessionByID("s1"), nullptr) << "its only pane closes the session"; }},
      {.id = "pane.close",
       .selected = true,
       .two = true,
       .calls = {"gone s1-p", "hold gone"},
       .methods = {json{"pane.close", {{"id", "s1-p"}}}},
       .check = [](App& a) {
         ASSERT_NE(a.sessionByID("s1"), nullptr);
         EXPECT_EQ(a.sessionByID("s1")->Panes.size(), 1u);
         EXPECT_EQ(a.sessionByID("s1")->Layout, nullptr) << "one pane keeps no tree";
         // The closed pane was the focused one, so the focus moves to the pane that is left. The
         // row lists no focus request for this, just the pane.close.
         EXPECT_EQ(a.focus["s1"], "s1-q");
       }},
      {.id = "session.close",
       .selected = true,
       .calls = {"hold focus"},
       .methods = {viewS2, closeS1},
       .check = [](App& a) {
         EXPECT_EQ(a.sessionByID("s1"), nullptr);
         // The selection moving to s2 is the reason this row expects a view request for s2 beside
         // the close of s1.
         EXPECT_EQ(a.selected, "s2");
       }},
      {.id = "find.open", .selected = true, .check = findOn("s1-p")},
      {.id = "find.open",
       .selected = true,
       .check =
           [&](App& a) {
             // The pane's find bar has to stay shut here: with the keyboard in the side editor,
             // the action belongs to that editor's own find, even though s1 is selected.
             findOn("")(a);
             EXPECT_TRUE(a.side.views["s1"].file->st->ed.find.open) << "the side editor's find opens";
           },
       .before = sideEditor},
      {.id = "find.open", .check = findOn(""), .before = sideEditor},
      {.id = "find.next", .selected = true, .check = findOn("s1-p")},
      {.id = "find.previous", .check = findOn("")},
      {.id = "pane.new", .selected = true, .calls = {"hold split"}, .methods = {splitAuto}},
      {.id = "pane.new", .calls = {"hold create"}, .methods = {json{"create", json::object()}}},
      {.id = "pane.split.right", .selected = true, .calls = {"hold split"}, .methods = {splitRight}},
      {.id = "pane.split.right", .calls = {"hold create"}, .methods = {json{"create", json::object()}}},
      {.id = "pane.split.down", .selected = true, .calls = {"hold split"}, .methods = {splitDown}},
      {.id = "pane.split.down"},
      // A browser pane opens beside the focused pane; without a session nothing opens.
      {.id = "pane.browser",
       .selected = true,
       .args = {{"url", "https://example.org"}},
       .calls = {"hold split"},
       .methods = {json{"split", {{"split", "s1-p"}, {"direction", "right"}, {"cols", 10}, {"url", "https://example.org"}}}}},
      {.id = "pane.browser", .args = {{"url", "https://example.org"}}},
      // The focused pane is no browser: no address field takes the keyboard.
      {.id = "browser.address", .selected = true, .check = [](App& a) { EXPECT_TRUE(a.webs.empty()); }},
      {.id = "pane.zoom", .selected = true},
      {.id = "pane.zoom",
       .selected = true,
       .two = true,
       .methods = {focusOn("s1-p"), json{"zoom", {{"session", "s1"}, {"pane", "s1-p"}}}},
       .check = [](App& a) { EXPECT_EQ(a.sessionByID("s1")->Zoomed, "s1-p"); }},
      {.id = "pane.zoom"},
      {.id = "pane.next", .selected = true},
      {.id = "pane.next", .selected = true, .two = true, .methods = {focusOn("s1-q")}},
      {.id = "pane.next",
       .selected = true,
       .mode = "scrolling",
       .two = true,
       .methods = {focusOn("s1-q"), arrangeS1("scroll.reveal", "", "s1-q")}},
      {.id = "pane.next", .two = true},
      {.id = "pane.previous", .selected = true, .two = true, .methods = {focusOn("s1-q")}},
      {.id = "pane.left", .selected = true, .two = true},
      {.id = "pane.right", .selected = true, .two = true, .methods = {focusOn("s1-q")}},
      {.id = "pane.down", .selected = true, .two = true},
      {.id = "pane.right"},
      {.id = "sidebar.toggle", .check = [](App& a) { EXPECT_TRUE(a.pr.SidebarHidden); }},
      {.id = "changes.toggle", .check = [](App& a) { EXPECT_EQ(a.pr.Side, "changes"); }},
      {.id = "files.toggle", .check = [](App& a) { EXPECT_EQ(a.pr.Side, "files"); }},
      {.id = "rightSidebar.toggle", .check = [](App& a) { EXPECT_EQ(a.pr.Side, "changes") << "the last tab, changes at first"; }},
      {.id = "text.bigger", .check = fontSize(size + 1)},
      {.id = "text.smaller", .check = fontSize(size - 1)},
      {.id = "text.reset", .check = fontSize(size), .font = size + 4},
      {.id = "quickTerminal.toggle", .check = [](App& a) { EXPECT_TRUE(a.quick.shown) << "the quick terminal shows"; }},
      {.id = "workspace.next", .selected = true, .spaces = true, .calls = {"hold switch"}, .methods = {switchTo(5)}},
      {.id = "workspace.previous", .selected = true, .spaces = true, .calls = {"hold switch"}, .methods = {switchTo(1)}},
      {.id = "workspace.next"},
      {.id = "workspace.new", .selected = true, .spaces = true, .calls = {"hold switch"}, .methods = {switchTo(3)}},
      {.id = "workspace.3", .selected = true, .spaces = true, .calls = {"hold switch"}, .methods = {switchTo(3)}},
      {.id = "workspace.2", .selected = true, .spaces = true},
      {.id = "workspace.3"},
      {.id = "pane.workspace.9",
       .selected = true, .spaces = true,
       .methods = {json{"workspace", {{"session", "s1"}, {"pane", "s1-p"}, {"workspace", 9}}}}},
      {.id = "pane.workspace.2", .selected = true, .spaces = true},
      {.id = "layout.bsp", .selected = true, .methods = {arrangeS1("mode", "bsp")}},
      {.id = "layout.master", .selected = true, .methods = {arrangeS1("mode", "master-stack")}},
      {.id = "layout.scrolling", .selected = true, .methods = {arrangeS1("mode", "scrolling")}},
      {.id = "layout.floating", .selected = true, .methods = {arrangeS1("mode", "floating")}},
      {.id = "layout.bsp"},
      {.id = "layout.next", .selected = true, .methods = {arrangeS1("next")}},
      {.id = "layout.float", .selected = true, .methods = {arrangeS1("float")}},
      {.id = "layout.master.swap", .selected = true, .methods = {arrangeS1("master.swap")}},
      {.id = "layout.scroll.moveLeft", .selected = true, .methods = {arrangeS1("scroll.moveLeft")}},
      {.id = "layout.master.focus",
       .selected = true,
       .mode = "master-stack",
       .calls = {"hold focus"},
       .methods = {focusOn("s1-p")}},
      {.id = "layout.master.focus", .selected = true, .mode = "bsp"},
      {.id = "layout.snap.left", .selected = true, .mode = "bsp", .toast = snapToast},
      {.id = "layout.snap.left", .selected = true, .mode = "floating", .methods = {arrangeS1("snap", "left")}},
      {.id = "layout.snap.unsnap", .selected = true, .mode = "floating", .methods = {arrangeS1("snap", "unsnap")}},
      {.id = "layout.snap.full"},
      {.id = "no.such", .selected = true},
  };
  for (const auto& r : rows) {
    // Many rows share an id, so a failure is labelled with the selection and the layout mode as
    // well.
    SCOPED_TRACE(r.id + (r.selected ? " with s1" : " without a session") + " " + r.mode);
    // The recorder is moved into the scene below and this pointer is empty from then on, so setup
    // has to run first and later code goes through s.rec. The cast there holds because the object
    // handed over is a reached.
    auto owned = std::make_unique<reached>();
    if (r.setup) r.setup(*owned);
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d), std::move(owned));
    auto& rec = static_cast<reached&>(*s.rec);
    // The client and the ready state are put in by hand, so the action finds a connected daemon
    // without any waiting.
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
    proto::Project p1;
    p1.ID = "p1";
    s.a->st.Projects = {p1};
    // The second session is in every row, so that next, previous and close have somewhere to go.
    s.a->st.Sessions = {session("s1", r.mode, r.two), session("s2", "")};
    if (r.spaces) {
      // The gap in 1, 2 and 5 tells the workspace actions apart. From 2, next goes to 5 and not to
      // 3, previous goes to 1, and new takes 3, the lowest free number. Asking for 2 itself sends
      // nothing.
      proto::Session& s1 = s.a->st.Sessions[0];
      s1.Workspace = 2;
      for (int n : {1, 2, 5}) {
        proto::Workspace w;
        w.N = n;
        w.Panes = 1;
        s1.Workspaces.push_back(w);
      }
    }
    s.a->selected = r.selected ? "s1" : "";
    if (r.font > 0) s.a->set.FontSize = r.font;
    // Cleared after the scene is built and filled, so that requests from its start do not count as
    // the action's.
    log.clear();

    if (r.before) r.before(*s.a);
    s.a->run(r.id, r.args);
    // Calls and toast are compared right after run, before the loop is pumped, so the action has
    // to make them directly. Requests may go out on a task and are waited for below.
    EXPECT_EQ(rec.calls(), r.calls);
    EXPECT_EQ(s.a->pendingToast.last(), r.toast);
    if (!r.methods.empty()) {
      // The wait ends once enough requests are there, and the exact comparison further down then
      // catches a wrong or surplus one.
      ASSERT_TRUE(s.until([&] { return log.sent().size() >= r.methods.size(); }));
    }
    std::vector<json> want = r.methods;
    for (auto& m : want) {
      // Parameters can be null, as for "state" and "conversations", and value() may only be called
      // on an object, hence the first test. For session.newHome the dir "$HOME" becomes the real
      // path; a dir such as "/tmp/x" stays.
      if (m[1].is_object() && m[1].value("dir", "") == home) m[1]["dir"] = base::xdg::Home();
    }
    EXPECT_EQ(testing::sentRequests(log.sent()), testing::sortedRequests(want));
    if (!r.replied.empty()) {
      // Waits for both groups together and then compares the whole list, so the later calls must
      // also come after the first ones.
      ASSERT_TRUE(s.until([&] { return rec.calls().size() >= r.calls.size() + r.replied.size(); }));
      std::vector<std::string> all = r.calls;
      all.insert(all.end(), r.replied.begin(), r.replied.end());
      EXPECT_EQ(rec.calls(), all);
    }
    // The check comes last because some checks change the app, such as those that close the
    // settings window.
    if (r.check) r.check(*s.a);
  }
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace dravo::app
