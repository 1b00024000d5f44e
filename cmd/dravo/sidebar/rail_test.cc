// The rail's sections: the worktree order of a group, the needs section with its five rows and
// the more row, the rows under a session with their cap of nine and the panes they keep between
// frames, and the pane folder details.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/sidebar_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
using testing::sideProject;
using testing::sideSession;
using testing::sidebarWin;

// Checks the rail from two sides. worktreeOrder, shellPanes and paneFolder are called directly on
// hand-made sessions, while the other tests write state into the App behind a sidebarWin, draw
// frames and search the built node tree for texts and labels. A change to that state is looked for
// only after another f.frame(), because the tree holds what the last build made of it. Tests build
// their own sessions and windows, so one leaves nothing behind for the next.
proto::Session checkout(const std::string& id, const std::string& root, bool linked) {
  proto::Session s = sideSession(id, "p");
  proto::Checkout co;
  co.RepoRoot = root;
  co.Linked = linked;
  co.Branch = "br-" + id;
  s.Checkout = co;
  return s;
}

TEST(WorktreeOrder, LinkedWorktreesFollowTheirMainCheckout) {
  const std::map<std::string, std::string> letters = {{"la", "A"}, {"lb", "B"}};
  // Sessions missing from the map get an empty letter, not a failure; the third row below relies
  // on this for l2.
  auto letter = [&](const proto::Session& s) {
    auto it = letters.find(s.ID);
    return it == letters.end() ? std::string() : it->second;
  };
  // In the first row lb comes before la in the input, but the letters A and B turn them round, and
  // "other" moves behind both. In the last row m1 and m2 share the root /a and neither is linked,
  // so lb goes under m1 and pushes m2 to the end. nested holds just the sessions placed under a
  // main checkout, which is why "lone" is not in it.
  struct row {
    const char* name;
    std::vector<proto::Session> in;
    std::vector<std::string> order;
    std::set<std::string> nested;
  } rows[] = {
      {"nested after the main checkout by letter",
       {checkout("main", "/a", false), checkout("lb", "/a", true), sideSession("other", "p"),
        checkout("la", "/a", true)},
       {"main", "la", "lb", "other"},
       {"la", "lb"}},
      {"a linked worktree without its main checkout stays",
       {sideSession("x", "p"), checkout("lone", "/b", true), checkout("main", "/a", false)},
       {"x", "lone", "main"},
       {}},
      {"no letter keeps the input order",
       {checkout("main", "/a", false), checkout("l2", "/a", true), checkout("la", "/a", true)},
       {"main", "l2", "la"},
       {"l2", "la"}},
      {"only the first main checkout takes them",
       {checkout("m1", "/a", false), checkout("m2", "/a", false), checkout("lb", "/a", true)},
       {"m1", "lb", "m2"},
       {"lb"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const worktreeRows got = worktreeOrder(r.in, letter);
    std::vector<std::string> ids;
    for (const auto& s : got.order) ids.push_back(s.ID);
    EXPECT_EQ(ids, r.order);
    EXPECT_EQ(got.nested, r.nested);
  }
}

// A loaded cockpit with n agents, each needing the person, in sessions of their own.
void needing(sidebarWin& f, int n) {
  // The window must be up and the cockpit's list marked loaded before the agents stand for
  // anything in the rail.
  f.up();
  f.s.a->ck.loaded = true;
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p")};
  for (int i = 0; i < n; i++) {
    const std::string id = "s" + std::to_string(i);
    a.st.Sessions.push_back(sideSession(id, "p"));
    client::Agent ag;
    // Window takes a pane's id and Session the session's, which is how the agent also gets a row
    // under its own session.
    ag.Window = id + "-p";
    ag.Session = id;
    ag.Name = "agent " + std::to_string(i);
    ag.Harness = "claude-code";
    ag.State = "needs_input";
    f.s.a->ck.agents.push_back(ag);
  }
}

TEST(NeedsSection, FiveRowsThenAMoreRowAndOnlyTheHeaderWhileTheCockpitShows) {
  sidebarWin f;
  needing(f, 7);
  // A need without an agent is no row and not counted.
  client::AttentionItem loose;
  loose.ID = "loose";
  loose.Kind = "question";
  f.s.a->ck.items.push_back(loose);
  f.frame(0ms);
  f.frame();
  int rows = 0;
  // A std::function rather than auto, because the lambda has to call itself by name to go down the
  // tree.
  std::function<void(vexa::ui::node*)> count = [&](vexa::ui::node* n) {
    if (n->label.starts_with("agent ")) rows++;
    for (vexa::ui::node* c = n->first; c; c = c->next) count(c);
  };
  count(f.win.rt->c.root);
  EXPECT_EQ(rows, 5 + 7) << "five in the needs section, and each under its session";
  EXPECT_EQ(f.shows(loc::SidebarMoreAgents(2)), 1);
  EXPECT_EQ(f.shows(loc::StatusNeedsYou()), 1);
  EXPECT_EQ(f.shows("7"), 2) << "the needs header's count, and the group's";

  // The more row shows the cockpit's agent list.
  vexa::ui::node* more = vexa::ui::testing::findNode(f.win.rt->c.root, [](vexa::ui::node* n) {
    return n->ls.kind == vexa::ui::kindText && n->ls.text == loc::SidebarMoreAgents(2);
  });
  ASSERT_NE(more, nullptr);
  // The node found is the text, not the row around it, so the click lands just inside the text's
  // left edge at half its height.
  const vexa::ui::Rect r = more->Bounds();
  f.win.click(r.X + 2, r.Y + r.H / 2);
  f.frame();
  EXPECT_TRUE(f.s.a->ck.open);
  EXPECT_TRUE(f.s.a->ck.jumpTo);

  // The click has set ck.open by now; one more frame builds the rail with the cockpit open, which
  // leaves the header and drops the rows.
  f.frame();
  EXPECT_EQ(f.shows(loc::SidebarMoreAgents(2)), 0);
  EXPECT_EQ(f.shows(loc::StatusNeedsYou()), 1);
}

// Harness icons tell agents apart only once two harnesses run: each names its harness in its
// tip and takes the row's muted ink.
TEST(NeedsSection, HarnessIconsComeWithASecondHarness) {
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two ? "two harnesses" : "one harness");
    // A new window for each case, so no icon or agent of the first case is left in the second.
    sidebarWin f;
    needing(f, 3);
    // Only the third agent changes, leaving two of one harness and one of the other. Each is drawn
    // twice, hence 4 and 2 below.
    if (two) f.s.a->ck.agents[2].Harness = "codex";
    palette pal;
    // The palette is looked up through the Context, which is at hand only during a build, so it is
    // copied out there for the colour check after the frame.
    f.during = [&](vexa::ui::Context& c) { pal = lookFor(c)->pal; };
    f.frame(0ms);
    f.frame();
    std::map<std::string, int> icons;
    std::function<void(vexa::ui::node*)> walk = [&](vexa::ui::node* n) {
      // Icons are told apart by their description, which is shorter than the harness name:
      // "claude" for an agent whose Harness is "claude-code".
      if (n->ls.kind == vexa::ui::kindIcon && (n->description == "claude" || n->description == "codex")) {
        icons[n->description]++;
        EXPECT_EQ(n->ts.color, pal.textMuted) << n->description;
        // A shrink of 0 keeps the icon at full width when a long name squeezes the row.
        EXPECT_EQ(n->ls.shrink, 0) << n->description;
      }
      for (vexa::ui::node* c = n->first; c; c = c->next) walk(c);
    };
    walk(f.win.rt->c.root);
    if (two) {
      // Three in the needs section, and each again under its session.
      EXPECT_EQ(icons, (std::map<std::string, int>{{"claude", 4}, {"codex", 2}}));
    } else {
      EXPECT_TRUE(icons.empty());
    }
  }
}

TEST(RailRows, NineRowsThenTheRest) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p")};
  proto::Session s = sideSession("s", "p");
  // The helper's own pane goes first, so the session has exactly 12: nine rows, and a more row
  // that says 3.
  s.Panes.clear();
  for (int i = 0; i < 12; i++) {
    proto::Pane p;
    p.ID = "pn" + std::to_string(i);
    p.Title = "shell " + std::to_string(i);
    p.Dir = "/w/s";
    p.Status = std::string(proto::kIdle);
    s.Panes.push_back(p);
  }
  a.st.Sessions = {s};
  f.frame(0ms);
  f.frame();
  EXPECT_EQ(f.shows(loc::SidebarMorePanes(3)), 1);

  // One pane in all: no rows.
  a.st.Sessions[0].Panes.resize(1);
  f.frame();
  EXPECT_EQ(f.shows(loc::SidebarMorePanes(3)), 0);
}

// Session s of project p with shell panes pn0, pn1, ... of these titles, in its folder.
proto::Session titledPanes(const std::vector<std::string>& titles) {
  proto::Session s = sideSession("s", "p");
  s.Panes.clear();
  for (const std::string& title : titles) {
    proto::Pane p;
    // The id is taken from the size before the push, so ids count up from pn0 and match the index
    // in Panes.
    p.ID = "pn" + std::to_string(s.Panes.size());
    p.Process = "bash";
    p.Title = title;
    p.Dir = s.Dir;
    s.Panes.push_back(p);
  }
  return s;
}

TEST(RailRows, PanesOfOneNameInOneFolderAreNumbered) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  proto::Session s = titledPanes({"make", "vim", "make", "make"});
  // The fourth pane is also called "make" but now lies in another folder, so its detail is the
  // folder and it needs no number.
  s.Panes[3].Dir = s.Dir + "/sub";
  const auto [panes, details] = a.shellPanes(s);
  // Stops the test here on a wrong count, since the next line indexes four panes.
  ASSERT_EQ(panes.size(), 4u);
  const std::vector<std::string> ids = {panes[0]->ID, panes[1]->ID, panes[2]->ID, panes[3]->ID};
  EXPECT_EQ(ids, (std::vector<std::string>{"pn0", "pn1", "pn2", "pn3"}));
  // The number is the pane's place among the session's panes, not among those of its name: the
  // second "make" is at index 2 and says 3, not 2.
  EXPECT_EQ(details, (std::vector<std::string>{loc::SidebarPaneNumber("1"), "", loc::SidebarPaneNumber("3"), "sub"}));
}

TEST(RailRows, KeptPanesFollowTheirSessionAndItsAgents) {
  sidebarWin f;
  f.up();
  App& a = *f.s.a;
  a.st.Projects = {sideProject("p")};
  // This copy stays as built while the steps write to the one in a.st.Sessions; the last step
  // takes the folder from it.
  const proto::Session s = titledPanes({"make", "vim", "top"});
  a.st.Sessions = {s};
  client::Agent helper;
  // pn2 is the pane titled "top", so while the agent is there its name replaces that title.
  helper.Window = "pn2";
  helper.Session = "s";
  helper.Name = "helper";
  // The steps build on each other and must run in this order: "less" from the second is still
  // expected in the third, and the fourth gets "top" back only because the third hid it. They
  // write panes in place or touch only the agents, so rows kept from an earlier frame would show
  // up as stale texts.
  struct step {
    std::string what;
    std::function<void()> change;
    std::vector<std::string> shown, gone;
  } steps[] = {
      {"first built", [] {}, {"make", "vim", "top"}, {}},
      {"a pane retitled in place", [&] { a.st.Sessions[0].Panes[1].Title = "less"; }, {"less"}, {"vim"}},
      {"an agent in a pane, the session unwritten",
       [&] {
         a.ck.loaded = true;
         a.ck.agents = {helper};
       },
       {"helper", "less"}, {"top"}},
      {"the agent gone", [&] { a.ck.agents.clear(); }, {"top"}, {"helper"}},
      {"a pane moved to a subfolder in place", [&] { a.st.Sessions[0].Panes[2].Dir = s.Dir + "/sub"; }, {"sub"}, {}},
  };
  f.frame(0ms);
  for (const step& k : steps) {
    SCOPED_TRACE(k.what);
    k.change();
    f.frame();
    // Exactly one, so a text drawn twice fails as well as a missing one.
    for (const std::string& t : k.shown) EXPECT_EQ(f.shows(t), 1) << t;
    for (const std::string& t : k.gone) EXPECT_EQ(f.shows(t), 0) << t;
  }
}

TEST(RailRows, PaneFolderDetails) {
  proto::Session s = sideSession("s", "p");
  s.Dir = "/home/me/code";
  s.Panes[0].Dir = s.Dir;
  host h;
  // Inside the session's folder the whole relative path is the detail, "src/ui"; outside it only
  // the last part is, "build" for /tmp/build. The session's own folder and an empty one both give
  // no detail.
  struct row {
    const char* name;
    std::string dir, want;
  } rows[] = {
      {"the session's folder", "/home/me/code", ""},
      {"a subfolder", "/home/me/code/src/ui", "src/ui"},
      {"outside", "/tmp/build", "build"},
      {"no folder", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    proto::Pane p;
    p.Dir = r.dir;
    EXPECT_EQ(paneFolder(s, p, &h), r.want);
  }
}

}  // namespace
}  // namespace dravo::app
