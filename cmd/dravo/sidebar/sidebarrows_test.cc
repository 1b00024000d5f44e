// A sidebar of a thousand sessions: only the rows in view and a margin are built, keyboard
// moves to a far row bring it into view, and assistive technology still finds every row.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/testutil/testutil.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "vexa/ui/access.h"
#include "vexa/ui/list.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using testing::sideProject;
using testing::sideSession;
using testing::sidebarWin;

// The two sizes make 1000 sessions. Checks below lean on them: with one session moved out of the
// first group, its header must count 49.
constexpr int groups = 20, perGroup = 50;

// The session of row k (0-based) in sidebar order.
std::string sessionAt(int k) { return "p" + std::to_string(k / perGroup) + "-s" + std::to_string(k % perGroup); }

// Fills the state directly and draws nothing, so the caller must run a frame before it looks at
// rows. Sessions are pushed in sidebar order, so the session of row k also sits at index k of the
// state, which the cases that edit Sessions[3] rely on.
void thousand(sidebarWin& f) {
  f.up();
  App& a = *f.s.a;
  for (int g = 0; g < groups; g++) {
    a.st.Projects.push_back(sideProject("p" + std::to_string(g)));
    for (int i = 0; i < perGroup; i++) a.st.Sessions.push_back(sideSession(sessionAt(g * perGroup + i), a.st.Projects.back().ID));
  }
  // The selection holds the first session's row in the list even when its group is folded.
  a.selected = sessionAt(0);
}

ui::node* sessionList(sidebarWin& f) {
  // A node counts only when its list points back at that same node. The result is null when there
  // is none.
  return ui::testing::findNode(f.win.rt->c.root, [&](ui::node* n) { return n->list != nullptr && n->list->e == n; });
}

// Counts direct children that are rows and passes over any other child. The list must not be null.
int builtRows(ui::node* list) {
  int k = 0;
  for (ui::node* c = list->first; c; c = c->next) k += c->listRow ? 1 : 0;
  return k;
}

// The row element of the session, when built.
ui::node* rowOf(sidebarWin& f, const std::string& id) {
  // The match is on text on screen, not on a key, so a session is found only while its row shows
  // its id. Once it is renamed, this gives null even though the row is built.
  ui::node* t = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
    return x->ls.kind == ui::kindText && x->ls.text == id;
  });
  while (t != nullptr && !t->listRow) t = t->parent;
  // The text node is climbed to the nearest list row. Null means the text is not shown, or is
  // shown outside a row.
  return t;
}

// The description of the session's row, which its tooltip shows; "(none)" when not built.
std::string tipOf(sidebarWin& f, const std::string& id) {
  // An empty result differs from "(none)": the row is built but nothing in it carries a
  // description.
  ui::node* r = rowOf(f, id);
  if (r == nullptr) return "(none)";
  const ui::node* d = ui::testing::findNode(r, [](ui::node* x) { return !x->description.empty(); });
  return d != nullptr ? d->description : std::string();
}

// The laid-out width of the text showing exactly s, or -1.
float textWidth(sidebarWin& f, const std::string& s) {
  // A missing text gives -1, so a check that the width is above 0 also proves the text is on
  // screen.
  const ui::node* t = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) {
    return x->ls.kind == ui::kindText && x->ls.text == s;
  });
  return t != nullptr ? t->w : -1;
}

// The session's row holds a status mark named for that status.
bool markedAs(sidebarWin& f, const std::string& id, std::string_view status) {
  ui::node* r = rowOf(f, id);
  const std::string say = statusLabel(status, false);
  return r != nullptr && ui::testing::findNode(r, [&](ui::node* x) { return x->label == say; }) != nullptr;
}

// The whole row has to lie within the list, with half a unit of slack for rounding. For a list
// from 100 to 700, a row from 680 to 710 is not in view. A row that is not built is not in view
// either.
bool inView(sidebarWin& f, const std::string& id) {
  ui::node* r = rowOf(f, id);
  ui::node* list = sessionList(f);
  if (r == nullptr || list == nullptr) return false;
  const ui::Rect b = r->Bounds(), v = list->Bounds();
  return b.Y >= v.Y - 0.5f && b.Y + b.H <= v.Y + v.H + 0.5f;
}

TEST(SidebarRows, AThousandSessionsBuildTheRowsInViewAndAMargin) {
  sidebarWin f(300, 800);
  thousand(f);
  f.frame();
  f.frame();
  ui::node* list = sessionList(f);
  ASSERT_NE(list, nullptr);
  ui::ListState& ls = *list->list->s;
  // The count covers all rows, built or not: 3 + 20 + 1000 + 3 = 1026.
  const int n = list->list->n;
  // Search, agents and needs rows, the headers and sessions, machines, files, the new-session row.
  EXPECT_EQ(n, 3 + groups + groups * perGroup + 3);
  // Both ends are inclusive, hence the + 1 below. If rows 0 to 20 are visible, that is 21 rows,
  // and with the margins at most 25 may be built.
  const auto [first, last] = ls.Visible();
  ASSERT_GE(last, first);
  // Two rows of margin on each side of those in view.
  EXPECT_LE(builtRows(list), last - first + 1 + 4);
  // A fixed bound as well, because the one above would also pass if the visible range itself were
  // far too long.
  EXPECT_LT(builtRows(list), 30);
  EXPECT_EQ(f.shows(sessionAt(500)), 0) << "far rows are not built";

  // Scrolled to the middle: the rows there, still only a view's worth.
  ls.ScrollTo(n / 2);
  // Row 513 is the header of p10: three leading rows, then ten groups of 51 rows each.
  f.frame();
  f.frame();
  const auto [mid, midLast] = ls.Visible();
  EXPECT_GE(mid, n / 2 - 1);
  // The list is looked up again after the frames rather than through the earlier pointer.
  EXPECT_LE(builtRows(sessionList(f)), midLast - mid + 1 + 4);
  EXPECT_EQ(f.shows(sessionAt(0)), 0);
}

APP_TEST(SidebarRows, KeyboardMovesToAFarRowBringItIntoView) {
  sidebarWin f(300, 800);
  thousand(f);
  App& a = *f.s.a;
  a.loadKeys();
  f.frame();
  // Both conditions must hold at the start, or the checks after the moves would prove nothing.
  ASSERT_TRUE(inView(f, sessionAt(0)));
  ASSERT_FALSE(inView(f, sessionAt(899)));

  // The sidebar's keyboard cursor, moved down to row 900 and chosen with Enter.
  a.exploreSidebar();
  // No frame runs between the presses, so the cursor has to walk over sessions whose rows were
  // never built. 899 steps from session 0 land on session 899, p17-s49, which holds only if group
  // headers are not stops.
  for (int k = 0; k < 899; k++) a.sidebarKey("j");
  ASSERT_EQ(a.sideKeys.cursor, sessionAt(899));
  f.frame();
  f.frame();
  EXPECT_TRUE(inView(f, sessionAt(899))) << "the cursor's row";
  EXPECT_FALSE(inView(f, sessionAt(0)));
  a.sidebarKey("enter");
  EXPECT_EQ(a.selected, sessionAt(899));
  f.frame();
  f.frame();
  EXPECT_TRUE(inView(f, sessionAt(899))) << "still there once selected";

  // Selection by the next and previous session keys: past the first wraps to the last.
  a.selectSession(sessionAt(0));
  // Back at the first session, so that the step of -1 has to wrap to session 999, p19-s49.
  f.frame();
  f.frame();
  EXPECT_TRUE(inView(f, sessionAt(0)));
  a.selectOffset(-1);
  f.frame();
  f.frame();
  EXPECT_EQ(a.selected, sessionAt(groups * perGroup - 1));
  EXPECT_TRUE(inView(f, a.selected));
}

// The list's row of that key, built or not; -1 when not listed.
int rowKeyed(sidebarWin& f, const std::string& key) {
  // Walks the keys of the whole list, so it also finds rows out of view. Sessions have keys "s/"
  // plus their id and groups "g/" plus the project's id, which stay the same when a name changes.
  ui::node* list = sessionList(f);
  if (list == nullptr) return -1;
  const ui::ListState& ls = *list->list->s;
  for (int i = 0; i < list->list->n; i++) {
    if (ls.Key(i) == ui::RowKey(key)) return i;
  }
  return -1;
}

// The label comes from the list's state, not from a node, so the row need not be built. The text
// for a missing row keeps it apart from a row with an empty label.
std::string rowLabel(sidebarWin& f, const std::string& key) {
  const int i = rowKeyed(f, key);
  return i < 0 ? std::string("(not listed)") : sessionList(f)->list->s->Label(i);
}

// The rows are kept from frame to frame; a change to what they show, made straight to the
// state as an event from the daemon would, is on screen and in the accessibility tree the
// next frame.
TEST(SidebarRows, KeptRowsFollowTheSessionsNextFrame) {
  const std::string s3 = sessionAt(3), s7 = sessionAt(7);
  // One case: make edits the state of a window already drawn, and check looks at it after exactly
  // one more frame.
  struct change {
    std::string what;
    std::function<void(App&)> make;
    std::function<void(sidebarWin&)> check;
  };
  // The checks capture this by reference, and the loop sets it anew for each case before the
  // change is made.
  float before = 0;  // the laid-out width of the third session's name before the change
  // The guard spans the whole loop, not one case. The cases that expect a full "/w/" folder stand
  // before the one that sets HOME.
  base::testutil::ScopedEnv env({"HOME"});
  const std::vector<change> cases = {
      {"renamed", [&](App& a) { a.editSession(s3)->Name = "renamed"; },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("renamed"), 1);
         EXPECT_EQ(f.shows(s3), 0);
         EXPECT_EQ(rowLabel(f, "s/" + s3), "renamed");
         EXPECT_GT(textWidth(f, "renamed"), before) << "the longer name is laid out anew";
       }},
      {"waiting", [&](App& a) { a.editSession(s3)->Status = std::string(proto::kWaiting); },
       [&](sidebarWin& f) {
         // A status that needs saying follows the name after a comma, while an idle row's label is
         // the name alone.
         EXPECT_EQ(rowLabel(f, "s/" + s3), s3 + ", " + statusLabel(proto::kWaiting, false));
         EXPECT_TRUE(markedAs(f, s3, proto::kWaiting)) << "the row's own copy of the session is taken again";
       }},
      {"working in place", [&](App& a) { a.st.Sessions[3].Status = std::string(proto::kWorking); },
       [&](sidebarWin& f) { EXPECT_TRUE(markedAs(f, s3, proto::kWorking)); }},
      {"moved to another group", [&](App& a) { a.editSession(s3)->Project = "p1"; },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows(s3), 0) << "gone from the first group, in view";
         // The session keeps its index in the state but must now be listed between the headers of
         // p1 and p2.
         const int head = rowKeyed(f, "g/p1"), at = rowKeyed(f, "s/" + s3);
         EXPECT_GT(at, head);
         EXPECT_LT(at, rowKeyed(f, "g/p2"));
         EXPECT_EQ(f.shows("49"), 1) << "the first group's count";
       }},
      {"renamed in place", [&](App& a) { a.st.Sessions[3].Name = "in place"; },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("in place"), 1);
         EXPECT_EQ(rowLabel(f, "s/" + s3), "in place");
       }},
      {"renamed by the person", [&](App& a) {
         // The commit takes its session and its new name from these two fields, so both are set
         // first.
         a.renaming = s3;
         a.renameBuf = "typed";
         a.commitRename();
       },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("typed"), 1);
         EXPECT_EQ(rowLabel(f, "s/" + s3), "typed");
       }},
      {"renamed and exited in the daemon's state", [&](App& a) {
         // The merge is given a full list, so the other 999 sessions are copied along unchanged.
         std::vector<proto::Session> next = a.st.Sessions;
         next[3].Name = "from the daemon";
         next[3].Status = std::string(proto::kExited);
         a.mergeState(a.local(), a.st.Projects, next);
       },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("from the daemon"), 1);
         EXPECT_EQ(rowLabel(f, "s/" + s3), "from the daemon, " + statusLabel(proto::kExited, false));
       }},
      {"moved by the person", [&](App& a) { a.moveSession(s3, "p1"); },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows(s3), 0);
         const int head = rowKeyed(f, "g/p1"), at = rowKeyed(f, "s/" + s3);
         EXPECT_GT(at, head);
         EXPECT_LT(at, rowKeyed(f, "g/p2"));
       }},
      {"closed", [&](App& a) { std::erase_if(a.st.Sessions.edit(), [&](const proto::Session& s) { return s.ID == s3; }); },
       [&](sidebarWin& f) {
         EXPECT_EQ(rowKeyed(f, "s/" + s3), -1);
         EXPECT_EQ(f.shows(s3), 0);
         // Session 7 moves up to index 6 here. A row kept by its index instead of its session
         // would now show the wrong one.
         EXPECT_EQ(f.shows(s7), 1) << "the rows after it still show their own sessions";
         EXPECT_EQ(rowLabel(f, "s/" + s7), s7);
       }},
      {"a message and a process", [&](App& a) {
         proto::Session& s = *a.editSession(s3);
         s.Message = "tests pass";
         s.Process = "make";
       },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("tests pass"), 1) << "the second line";
         // The message comes first in the tip, then the process and the folder on one line.
         EXPECT_EQ(tipOf(f, s3), "tests pass\nmake · /w/" + s3) << "the tooltip";
       }},
      {"its pane moved to another folder in place", [&](App& a) { a.st.Sessions[3].Panes[0].Dir = "/w/elsewhere"; },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("/w/elsewhere"), 1);
         EXPECT_EQ(f.shows("/w/" + s3), 0);
         // With no message and no process, the tip is the folder alone.
         EXPECT_EQ(tipOf(f, s3), "/w/elsewhere");
       }},
      {"on a branch", [&](App& a) {
         proto::GitInfo g;
         g.Branch = "topic";
         g.Ahead = 2;
         a.editSession(s3)->Git = g;
       },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("topic \u21912"), 1) << "git takes the last line";
         // The row has room for the branch only, but the tip keeps the folder above it.
         EXPECT_EQ(tipOf(f, s3), "/w/" + s3 + "\ntopic \u21912");
       }},
      {"a home above the folders", [&](App&) { env.Set("HOME", "/w"); },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("~/" + s3), 1) << "the folders are shortened from the next frame";
         EXPECT_EQ(f.shows("/w/" + s3), 0);
         // Session 7 was not edited, so this shows that a changed home reaches rows whose own data
         // stayed the same.
         EXPECT_EQ(tipOf(f, s7), "~/" + s7);
       }},
      {"a project renamed", [&](App& a) { a.st.Projects[0].Name = "front"; },
       [&](sidebarWin& f) {
         EXPECT_EQ(f.shows("front"), 1);
         // The row is still found under "g/p0", since only the project's name changed and not its
         // id.
         EXPECT_EQ(rowLabel(f, "g/p0"), "front");
       }},
      {"a group folded", [&](App& a) { a.pr.Collapsed["p0"] = true; },
       [&](sidebarWin& f) {
         EXPECT_EQ(rowKeyed(f, "s/" + s3), -1);
         EXPECT_GE(rowKeyed(f, "s/" + sessionAt(0)), 0) << "the selected session stays";
         // Rows 0 to 2 lead, row 3 is the header of p0, row 4 the selected session, so p1 follows
         // at row 5.
         EXPECT_EQ(rowKeyed(f, "g/p1"), 3 + 1 + 1);
       }},
      {"a linked worktree", [&](App& a) {
         proto::Checkout main, linked;
         // The shared root is what ties the two sessions together; only the second is flagged as
         // linked.
         main.RepoRoot = linked.RepoRoot = "/r";
         linked.Linked = true;
         linked.Branch = "fix/far";
         a.editSession(sessionAt(1))->Checkout = main;
         a.editSession(s7)->Checkout = linked;
       },
       [&](sidebarWin& f) {
         // Session 7 normally sits six rows below session 1, so being directly under it can only
         // come from the nesting.
         EXPECT_EQ(rowKeyed(f, "s/" + s7), rowKeyed(f, "s/" + sessionAt(1)) + 1) << "nested under its checkout";
         EXPECT_EQ(rowLabel(f, "s/" + s7), "fix/far");
       }},
  };
  for (const change& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a new window and state, so no edit carries over to the next one.
    sidebarWin f(300, 800);
    thousand(f);
    f.frame();
    f.frame();
    ASSERT_EQ(f.shows(s3), 1);
    before = textWidth(f, s3);
    ASSERT_GT(before, 0);
    k.make(*f.s.a);
    // One frame only: a row that caught up a frame late would fail its check.
    f.frame();
    k.check(f);
  }
}

TEST(SidebarRows, ANameStartsInOnePlaceAndACutNameKeepsItsWholeInItsTip) {
  // Eighty wide letters cannot fit a sidebar 300 wide, so this name must be cut.
  const std::string longName(80, 'n');
  struct row {
    std::string id, name;
    std::string_view status;
    bool cut;
  };
  const std::vector<row> rows = {
      {"alone", "alpha", proto::kIdle, false},
      {"marked", "beta", proto::kWorking, false},
      {"long", longName, proto::kIdle, true},
  };
  sidebarWin f(300, 800);
  f.up();
  App& a = *f.s.a;
  a.st.Projects.push_back(sideProject("p"));
  for (const row& r : rows) {
    proto::Session s = sideSession(r.id, "p");
    s.Name = r.name;
    s.Status = std::string(r.status);
    a.st.Sessions.push_back(s);
  }
  // The first frame lays the rows out; the next cuts the long name to the width they got.
  f.frame();
  f.frame();
  // Negative until the first row has been measured; its name's left edge is then the mark for the
  // others.
  float start = -1;
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    // The label may go on with a status after the name, so only its start is compared. It holds
    // the whole name even when the text on screen is cut.
    ui::node* at = ui::testing::findNode(f.win.rt->c.root, [&](ui::node* x) { return x->listRow && x->label.starts_with(r.name); });
    ASSERT_NE(at, nullptr);
    const ui::node* name = ui::testing::findNode(at, [&](ui::node* x) {
      // A cut name no longer equals the full one, so it is recognised by its ellipsis.
      return x->ls.kind == ui::kindText && (x->ls.text == r.name || x->ls.text.find("\u2026") != std::string::npos);
    });
    ASSERT_NE(name, nullptr);
    if (start < 0) start = name->Bounds().X;
    EXPECT_EQ(name->Bounds().X, start) << "the name's place";
    // The text must differ from the name exactly in the rows expected to be cut.
    EXPECT_EQ(name->ls.text != r.name, r.cut);
    EXPECT_EQ(name->description, r.cut ? r.name : std::string()) << "the name's own tip";
    EXPECT_LE(name->Bounds().X + name->Bounds().W, at->Bounds().X + at->Bounds().W);
  }
}

TEST(SidebarRows, TheAccessibilityTreeListsEveryRow) {
  sidebarWin f(300, 800);
  thousand(f);
  f.frame();
  f.frame();
  ui::node* list = sessionList(f);
  ASSERT_NE(list, nullptr);
  const int n = list->list->n;
  vexa::platform::AccessTree t = f.win.rt->accessTree();
  // A set, so repeated positions collapse. Having n distinct values with 1 the smallest and n the
  // largest leaves no gap and no duplicate.
  std::set<int> positions;
  std::set<std::string> named;
  uint64_t far = 0;
  int off = 0;
  for (const auto& node : t.Nodes) {
    // The ui role number is shifted by two to compare it with the platform's.
    if (node.Role != static_cast<vexa::platform::AccessRole>(ui::roleListItem - 2)) continue;
    EXPECT_EQ(node.SetSize, n);
    positions.insert(node.PosInSet);
    named.insert(node.Label);
    if (node.States & ui::accessOffScreen) off++;
    // Session 700 is p14-s0, far below the view. Its node's id is kept for the scroll request, and
    // 0 means it was not found.
    if (node.Label == sessionAt(700)) far = node.ID;
  }
  EXPECT_EQ(static_cast<int>(positions.size()), n) << "one node for every row";
  EXPECT_EQ(*positions.begin(), 1);
  EXPECT_EQ(*positions.rbegin(), n);
  // Steps of 37 visit 28 sessions, from 0 to exactly 999, at changing places within their groups.
  for (int k = 0; k < groups * perGroup; k += 37) EXPECT_TRUE(named.contains(sessionAt(k))) << sessionAt(k);
  EXPECT_TRUE(named.contains("p19")) << "a group header";
  // With 1026 rows, more than 986 must be marked off screen.
  EXPECT_GT(off, n - 40) << "rows out of view are marked so";

  // Asked to scroll into view, a row not built comes in.
  ASSERT_NE(far, 0u);
  // The row must be absent first, so the request has to work from the tree's id alone, with no
  // element behind it.
  EXPECT_EQ(rowOf(f, sessionAt(700)), nullptr);
  vexa::platform::SurfaceEvent ev;
  ev.Kind = ui::surface::AccessAction;
  ev.ID = far;
  ev.Action = ui::doScrollIntoView;
  f.win.send(ev);
  f.frame();
  f.frame();
  EXPECT_TRUE(inView(f, sessionAt(700)));
}

}  // namespace
}  // namespace dravo::app
