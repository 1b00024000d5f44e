// Workspaces on a headless window with fake clocks: stepping and free numbers, the bar and
// its pills, drops on pills, the strip's widths, the switch hold, and the slide between
// workspaces with the copies of the ones left.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/proto/layout_test.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::methodLog;
using testing::quietDaemon;

// The id doubles as the title, so one string is enough to name a pane in a test and to look for it
// later.
proto::Pane pane(const std::string& id, int ws) {
  proto::Pane p;
  p.ID = id;
  p.Title = id;
  p.Workspace = ws;
  return p;
}

// The count matters as much as the number: with panes at 0 the workspace is listed yet empty,
// which freeWorkspace treats as free unless it is the current one.
proto::Workspace listed(int n, int panes) {
  proto::Workspace w;
  w.N = n;
  w.Panes = panes;
  return w;
}

// Session s1 on workspace ws showing panes side by side; others are (pane, workspace) pairs,
// and every workspace with panes is listed.
proto::Session onWorkspace(int ws, const std::vector<std::string>& panes,
                           const std::vector<std::pair<std::string, int>>& others = {}) {
  proto::Session s;
  s.ID = "s1";
  s.Workspace = ws;
  for (const auto& id : panes) s.Panes.push_back(pane(id, ws));
  // The first pane gets the focus, so a request that names no pane resolves to panes[0].
  if (!panes.empty()) s.Focus = panes[0];
  // Just a pair gets a layout tree, split in half; with any other number of panes Layout keeps its
  // default.
  if (panes.size() == 2) {
    s.Layout = proto::testing::split(true, 0.5, proto::testing::leaf(panes[0]), proto::testing::leaf(panes[1]));
  }
  // A std::map keeps the numbers in ascending order whatever the order of others. The current
  // workspace is entered first, so it is listed even with no panes. With ws 1, panes a and b, and
  // others (c, 2) and (d, 5), the list is 1 with two panes, 2 with one and 5 with one.
  std::map<int, int> count;
  count[ws] = static_cast<int>(panes.size());
  for (const auto& [id, n] : others) {
    s.Others.push_back(pane(id, n));
    ++count[n];
  }
  for (const auto& [n, k] : count) s.Workspaces.push_back(listed(n, k));
  return s;
}

// The seam with the frame's centre drawn by the test.
struct wsRec : testing::recorder {
  std::function<void(App&, ui::Context&, const palette&)> centre;

  // The centre is the card stack's agents layer, which the cockpit fills.
  wsRec() { cockpit = true; }
};

// The app's frame on a headless window; both clocks move together. The sidebar is hidden,
// so that the centre alone draws workspace pills.
struct wsWin {
  // The recorder is handed to the scene in a unique_ptr and rec merely points at it. The callbacks
  // capture this, so a wsWin has to stay where it was built.
  explicit wsWin(appDeps d = {})
      : s(std::move(d), std::make_unique<wsRec>()),
        rec(static_cast<wsRec*>(s.rec)),
        win([this](ui::Context& c) { s.a->view(c); }, 1280, 800) {
    s.a->loaded = true;
    s.a->pr.SidebarHidden = true;
    s.a->selected = "s1";
    // centre is looked up on each draw, not here, so a test can set or replace it after
    // construction; until then the centre stays blank.
    s.a->centreForTests = [this](ui::Context& c, const palette& pal) {
      if (rec->centre) rec->centre(*s.a, c, pal);
    };
  }

  // Both clocks advance before the draw, so the frame already sees the new time. A step of 0ms
  // draws again at the same instant.
  void frame(base::Duration after = 16ms) {
    win.clock.Advance(after);
    s.clock.Advance(after);
    win.frame();
  }
  // A null from means the root. A lookup nested in another therefore searches the whole window
  // when the outer node is missing, so check the outer node first where that matters.
  ui::node* find(std::string_view key, ui::node* from = nullptr) {
    return ui::testing::findNode(from ? from : win.rt.c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // A missing node and one without state both give an empty rectangle, so a check for a width
  // above zero also checks that the node is there.
  ui::Rect box(std::string_view key, ui::node* from = nullptr) {
    ui::node* n = find(key, from);
    if (!n || !n->st) return {};
    return ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
  }
  // A new daemon state of the local machine with s1 alone.
  void state(const proto::Session& s1) {
    proto::State st;
    st.Sessions = {s1};
    s.a->setState(s.a->local(), st);
  }
  // The pane area of s1 in a box of 600 by 400.
  void area() {
    rec->centre = [](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-area");
      ui::Column(c).Size(600, 400).Shrink(0).Children([&] {
        if (const proto::Session* s = a.sessionByID("s1")) a.panes(c, pal, *s, true, {}, 1);
      });
    };
  }
  // The terminal entry of a pane: attached (an error counts) or still attaching.
  void attached(const std::string& pane, bool done) {
    // Each call replaces the entry, so calling again with done true turns an attaching pane into
    // an attached one. The error stands in for a stream, which these tests don't have.
    auto e = std::make_shared<termEntry>();
    e->gate = std::make_shared<gated>(s.a, pane);
    if (done) e->err = "no stream in tests";
    s.a->terms[pane] = e;
  }

  // Members are initialised in this order: rec is read out of s, and the window draws the app that
  // s holds. Moving win or rec above s would use the scene before it exists.
  testing::scene s;
  wsRec* rec = nullptr;
  ui::testing::window win;
};

TEST(Workspaces, StepsWrapAndFreeNumbers) {
  struct stepRow {
    std::vector<int> list;
    // d is the step and want the number reached, with 0 for no target. From 5 by 1 the list 1, 2,
    // 5 wraps to 1, and from 1 by -1 to 5. A lone workspace has nowhere to go, and a current
    // number that isn't listed (4) gives no step either.
    int current, d, want;
  } steps[] = {
      {{1, 2, 5}, 2, 1, 5},  {{1, 2, 5}, 2, -1, 1}, {{1, 2, 5}, 1, -1, 5},
      {{1, 2, 5}, 5, 1, 1},  {{3}, 3, 1, 0},        {{1, 2, 5}, 4, 1, 0},
  };
  for (const auto& r : steps) {
    proto::Session s;
    s.Workspace = r.current;
    for (int n : r.list) s.Workspaces.push_back(listed(n, 1));
    EXPECT_EQ(stepTarget(s, r.d), r.want) << "from " << r.current << " by " << r.d;
  }

  // The expected number is the lowest from 1 to 9 that has no panes and isn't current. In the
  // first row 1 is current, 2 holds three panes and 3 is listed with none, so 3 is free. In the
  // last row 4 is empty but current, which leaves 0.
  struct freeRow {
    const char* what;
    int current;
    std::vector<std::pair<int, int>> list;  // number, panes
    int want;
  } frees[] = {
      {"the current number is skipped even listed empty; a listed empty one is free", 1, {{1, 0}, {2, 3}, {3, 0}}, 3},
      {"nothing listed", 2, {}, 1},
      {"all nine in use", 4, {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}, 0},
  };
  for (const auto& r : frees) {
    proto::Session s;
    s.Workspace = r.current;
    for (auto [n, k] : r.list) s.Workspaces.push_back(listed(n, k));
    EXPECT_EQ(freeWorkspace(s), r.want) << r.what;
  }
}

APP_TEST(Workspaces, RequestsOnlyForANewNumber) {
  quietDaemon daemon;
  methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  s.a->local()->cl = daemon.client();
  // All nine numbers hold a pane and 4 is current, so no number is left for a new workspace.
  proto::Session full = onWorkspace(4, {"a"}, {{"b", 1}, {"c", 2}, {"d", 3}, {"e", 5}, {"f", 6}, {"g", 7}, {"h", 8}, {"i", 9}});
  s.a->st.Sessions = {full};
  s.a->selected = "s1";
  // None of these five calls may send anything: there is no free number, 4 is already shown, 10 is
  // past the last number, and pane a is already on 4.
  s.a->run("workspace.new");
  s.a->showWorkspace(full, 4);
  s.a->showWorkspace(full, 10);
  s.a->movePaneTo(full, "", 0);
  s.a->movePaneTo(full, "a", 4);
  EXPECT_TRUE(s.a->sw.sid.empty()) << "no switch started";
  // The one call that counts: the empty pane id stands for the focused pane a, and 2 is another
  // workspace even though it is in use. The whole log is then compared with this single request,
  // so a late one from the calls above would show up too.
  s.a->movePaneTo(full, "", 2);
  ASSERT_TRUE(s.until([&] { return log.count("workspace ") == 1; }));
  EXPECT_EQ(testing::sentRequests(log.sent()),
            testing::sortedRequests({json{"workspace", {{"session", "s1"}, {"pane", "a"}, {"workspace", 2}}}}));
}

TEST(Workspaces, TheBarShowsForSeveralOrTheSelectedOne) {
  struct row {
    const char* what;
    bool selected;
    proto::Session s;
    // The bar needs a second workspace or the selection; the button needs the selection and a free
    // number. That is why two unselected workspaces give a bar without a button, and nine in use
    // do the same for a selected session.
    bool bar, newButton;
  } rows[] = {
      {"one workspace, selected", true, onWorkspace(1, {"a"}), true, true},
      {"one workspace, not selected", false, onWorkspace(1, {"a"}), false, false},
      {"two, not selected: no new button", false, onWorkspace(1, {"a"}, {{"b", 2}}), true, false},
      {"all nine in use", true,
       onWorkspace(1, {"a"}, {{"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}, {"g", 7}, {"h", 8}, {"i", 9}}), true,
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    wsWin f;
    f.s.a->st.Sessions = {r.s};
    f.s.a->selected = r.selected ? "s1" : "";
    f.rec->centre = [](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-bar");
      ui::Column(c).Width(300).Shrink(0).Children([&] { a.workspaceBar(c, pal, a.st.Sessions[0]); });
    };
    f.frame();
    ui::node* area = f.find("test-bar");
    ASSERT_NE(area, nullptr);
    // The bar's key ends in the session id and a pill's in its number, so ws-s1 is the bar and
    // ws-1 a pill inside it.
    ui::node* bar = f.find("ws-s1", area);
    EXPECT_EQ(bar != nullptr, r.bar);
    if (!bar) continue;
    EXPECT_EQ(f.box("ws-s1", area).H, 28);
    EXPECT_EQ(f.find("ws-new", bar) != nullptr, r.newButton);
    for (const auto& w : r.s.Workspaces) {
      ui::Rect pill = f.box("ws-" + std::to_string(w.N), bar);
      EXPECT_EQ(pill.H, 22) << w.N;
      EXPECT_GE(pill.W, 26) << w.N;
    }
  }
}

APP_TEST(Workspaces, DropsOnPills) {
  struct row {
    const char* what;
    paneDrag payload;
    std::string target;  // the pill's key
    // The session shows 1 with a and b, and c is on 2. A drop on the new button therefore asks for
    // 3, the lowest free number. A pane of s2 can't be moved into s1, and b is already on 1, so
    // those two rows expect no request.
    json want;           // the request, null for none
  } rows[] = {
      {"a pane of the session on another workspace", {"s1", "b"}, "ws-2",
       json{"workspace", {{"session", "s1"}, {"pane", "b"}, {"workspace", 2}}}},
      {"on the new-workspace button", {"s1", "b"}, "ws-new",
       json{"workspace", {{"session", "s1"}, {"pane", "b"}, {"workspace", 3}}}},
      {"a pane of another session", {"s2", "x"}, "ws-2", nullptr},
      {"on the current workspace", {"s1", "b"}, "ws-1", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    quietDaemon daemon;
    methodLog log;
    appDeps d;
    d.method = log.fn();
    wsWin f(std::move(d));
    f.s.a->local()->cl = daemon.client();
    proto::Session other = onWorkspace(1, {"x"});
    other.ID = "s2";
    f.s.a->st.Sessions = {onWorkspace(1, {"a", "b"}, {{"c", 2}}), other};
    // The payload is copied into the closure. The source box is drawn beside the bar, so the drag
    // starts outside the pills.
    f.rec->centre = [payload = r.payload](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-bar");
      ui::Column(c).Width(300).Shrink(0).Children([&] { a.workspaceBar(c, pal, a.st.Sessions[0]); });
      c.Key("src");
      ui::Box(c).Size(40, 40).Shrink(0).Drag(payload);
    };
    // The boxes below are read from drawn nodes, so frames have to come first. Clearing the log
    // afterwards leaves just what the drop sends.
    f.frame();
    f.frame();
    log.clear();
    const ui::Rect src = f.box("src"), target = f.box(r.target, f.find("ws-s1"));
    ASSERT_GT(target.W, 0);
    // The short move comes first so that the drag is under way before the pointer reaches the
    // pill, and the frames in between let the view draw with the drag over the pill before the
    // release.
    f.win.press(src.X + 10, src.Y + 10);
    f.win.move(src.X + 20, src.Y + 10);
    f.frame();
    f.win.move(target.X + target.W / 2, target.Y + target.H / 2);
    f.frame();
    f.frame();
    f.win.release(target.X + target.W / 2, target.Y + target.H / 2);
    f.frame();
    f.frame();
    if (r.want.is_null()) {
      EXPECT_EQ(log.count("workspace "), 0);
      continue;
    }
    ASSERT_TRUE(f.s.until([&] { return log.count("workspace ") == 1; }));
    EXPECT_EQ(testing::sentRequests(log.sent()), testing::sortedRequests({r.want}));
  }
}

TEST(Workspaces, TheStripIsFullCompactOrLeftOut) {
  wsWin f;
  f.s.a->st.Sessions = {onWorkspace(1, {"a", "b"}, {{"c", 2}, {"d", 5}})};
  // Fixed here because the width at which the strip stops fitting is computed from it below.
  f.s.a->chrome.headerPad = 80;
  std::vector<std::pair<float, bool>> got;
  float full = 0, compact = 0;
  bool stripCompact = false;
  // The sums are made inside the draw since measuring text needs the context. stripCompact is
  // captured by reference, so changing it later makes the next frame draw the other form.
  f.rec->centre = [&](App& a, ui::Context& c, const palette& pal) {
    const proto::Session& s = a.st.Sessions[0];
    // Labels "1", "2" and "5": the labels, the padding, the gap and the dot; 2 between.
    float pills = 6;
    for (size_t i = 0; i < s.Workspaces.size(); ++i) {
      const auto& w = s.Workspaces[i];
      // A pill is its label plus 27, but at least 26 wide. The current workspace's label is
      // measured in the heavier weight, so it can be wider than the same digit elsewhere.
      pills += std::max(26.0f, natural(c, std::to_string(w.N), 12, w.N == 1 ? 600 : 500) + 16 + 5 + 6);
      if (i > 0) pills += 2;
    }
    full = pills;
    full += 24;  // the new-workspace button
    // The count label is measured for two panes, the a and b on the current workspace. The compact
    // form leaves out this label and the button but keeps the final 15.
    full += natural(c, loc::SidebarPanes(2), 12, 0) + 6 + 15;
    compact = pills + 15;
    got.clear();
    // The narrowest card that still takes the full strip. One point less has to give the compact
    // form, so the limit is tested from both sides.
    const float fits = a.chrome.headerPad + full + 96 + 120;
    const float widths[] = {0, 2000, fits, fits - 1, 10};
    for (float w : widths) got.push_back(a.wsStripW(c, &s, w));
    got.push_back(a.wsStripW(c, nullptr, 500));
    c.Key("test-strip");
    ui::Row(c).Children([&] { a.workspaceStrip(c, pal, s, stripCompact); });
  };
  f.frame();
  ASSERT_EQ(got.size(), 6u);
  // The widths are compared exactly, without a tolerance: a part added to the strip has to be
  // added to the sums above as well.
  EXPECT_EQ(got[0], std::pair(full, false)) << "an unknown card";
  EXPECT_EQ(got[1], std::pair(full, false)) << "a wide card";
  EXPECT_EQ(got[2], std::pair(full, false)) << "just wide enough";
  EXPECT_EQ(got[3], std::pair(compact, true)) << "a point less";
  EXPECT_EQ(got[4], std::pair(0.0f, false)) << "too narrow for either";
  EXPECT_EQ(got[5], std::pair(0.0f, false)) << "no session";

  ui::node* strip = f.find("ws-strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_NE(f.find("ws-new", strip), nullptr);
  EXPECT_NE(f.find("ws-count", strip), nullptr);
  EXPECT_NE(f.find("ws-rule", strip), nullptr);
  stripCompact = true;
  f.frame();
  strip = f.find("ws-strip");
  EXPECT_EQ(f.find("ws-new", strip), nullptr);
  EXPECT_EQ(f.find("ws-count", strip), nullptr);
  EXPECT_NE(f.find("ws-rule", strip), nullptr);
  EXPECT_NE(f.find("ws-5", strip), nullptr);
}

APP_TEST(Workspaces, TheHoldShowsTheOldViewUntilTheNewOneAttaches) {
  struct row {
    const char* what;
    // Without a terminal the hold ends by itself at 800 ms, so a pane that never attaches can't
    // keep the old view up for good.
    base::Duration attach;  // when the new view's terminal is attached; 0: never
    base::Duration shows;   // when the new view shows
  } rows[] = {
      {"attached within 100 ms", 100ms, 100ms},
      {"never attached", 0ms, 800ms},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    wsWin f;
    std::vector<int> shown;
    // Records which workspace each draw would show. The vector is cleared before a frame under
    // test, so its last entry belongs to that frame.
    f.rec->centre = [&](App& a, ui::Context& c, const palette&) {
      if (const proto::Session* s = a.sessionByID("s1")) shown.push_back(a.shownSession(c, *s).Workspace);
    };
    f.state(onWorkspace(1, {"a"}));
    f.attached("a", true);
    f.frame();
    // The switch has to be started before the new state comes, or there would be nothing for that
    // state to land.
    f.s.a->switchStarted("s1");
    f.state(onWorkspace(2, {"b"}, {{"a", 1}}));
    EXPECT_TRUE(f.s.a->sw.landed) << "the keys typed meanwhile land in the new view";
    EXPECT_TRUE(f.s.a->workspaceHeld("s1"));
    EXPECT_TRUE(f.s.a->terms.contains("a")) << "the old view's terminal stays";
    f.attached("b", false);
    base::Duration at = 0ms;
    // Steps of 4 ms hit both 100 and 800 exactly, which the equality checks rely on. In the first
    // row the view is still the old one at 96; b attaches at 100, after that frame, and the 0ms
    // frame behind the loop shows workspace 2 without more time passing.
    while (at < r.shows) {
      f.frame(4ms);
      at += 4ms;
      if (r.attach > 0ms && at == r.attach) f.attached("b", true);
      if (at == r.shows - 4ms) {
        shown.clear();
        f.frame(0ms);
        EXPECT_EQ(shown.back(), 1) << "still the old view";
      }
    }
    shown.clear();
    f.frame(0ms);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 2);
    EXPECT_FALSE(f.s.a->workspaceHeld("s1"));
  }
}

// --- The slide ---------------------------------------------------------------------------------

// The frozen layer's horizontal offset, or NaN without one.
float offsetOf(wsWin& f, std::string_view key) {
  // NaN fails every ordered comparison, so a missing layer can't pass for one that has moved.
  ui::node* n = f.find(key);
  return n ? n->more().transform.m.X : std::numeric_limits<float>::quiet_NaN();
}

APP_TEST(Slide, TheOldCardsLeaveTowardsTheLowerNumber) {
  struct row {
    int from, to;
    // Going from 3 to 1 the old cards leave to the right, a positive offset; from 1 to 3 they
    // leave to the left.
    float sign;  // of the leaving cards' offset
  } rows[] = {{3, 1, 1}, {1, 3, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    wsWin f;
    f.area();
    f.state(onWorkspace(r.from, {"a"}));
    f.frame();
    f.frame();
    // The slide takes its distance from the area measured while drawing, so frames must come
    // before the second state. The 600 here becomes 608 below, 8 more than the area.
    ASSERT_EQ(f.s.a->area.W, 600);
    f.state(onWorkspace(r.to, {"b"}, {{"a", r.from}}));
    ASSERT_TRUE(f.s.a->slides.contains("s1"));
    EXPECT_EQ(f.s.a->slides["s1"].w, 608);
    // Pane b has no attached terminal, so without this the hold would go on showing the old view
    // instead of the slide.
    f.s.a->holds.clear();  // the new view shows at once
    f.frame();
    f.frame(50ms);
    const float x = offsetOf(f, "ws-out");
    ASSERT_FALSE(std::isnan(x));
    EXPECT_GT(x * r.sign, 0);
    EXPECT_NE(f.find("out-a", f.find("ws-out")), nullptr);
    f.frame(200ms);
    EXPECT_EQ(f.find("ws-out"), nullptr) << "done";
    EXPECT_FALSE(f.s.a->slides.contains("s1"));
  }
}

APP_TEST(Slide, GoingBackMovesAtOnceAndDropsWhenTheDaemonIsSilent) {
  quietDaemon daemon;
  methodLog log;
  appDeps d;
  d.method = log.fn();
  wsWin f(std::move(d));
  f.s.a->local()->cl = daemon.client();
  f.area();
  f.state(onWorkspace(1, {"a"}));
  f.frame();
  f.state(onWorkspace(2, {"b"}, {{"a", 1}}));
  f.s.a->holds.clear();
  f.frame();
  // The slide away from 1 is over by now, but the copy of its cards stays in wsLeft. Going back
  // depends on that copy.
  f.frame(300ms);
  ASSERT_FALSE(f.s.a->slides.contains("s1"));
  ASSERT_TRUE(f.s.a->wsLeft.contains(leftKey("s1", 1)));

  // The slide starts from the copy within this call, before any answer; the request still goes
  // out, as checked below. The first frame, 16 ms later, must already lie between -608 and -0.5.
  f.s.a->showWorkspace(*f.s.a->sessionByID("s1"), 1);
  ASSERT_TRUE(f.s.a->slides.contains("s1"));
  EXPECT_TRUE(f.s.a->slides["s1"].incoming);
  f.frame();
  const float x = offsetOf(f, "ws-in");
  ASSERT_FALSE(std::isnan(x));
  EXPECT_LT(x, -0.5f) << "coming in from the left and already moving";
  EXPECT_GT(x, -608);
  EXPECT_NE(f.find("out-a", f.find("ws-in")), nullptr);
  ASSERT_TRUE(f.s.until([&] { return log.count("workspace ") == 1; }));

  f.frame(300ms);
  EXPECT_NE(f.find("ws-in"), nullptr) << "at rest on the copy while the daemon is silent";
  // The frames since the call add up to 16 + 300 + 500 = 816 ms, just past the limit.
  f.frame(500ms);
  EXPECT_EQ(f.find("ws-in"), nullptr) << "dropped after 800 ms";
  EXPECT_FALSE(f.s.a->slides.contains("s1"));
}

APP_TEST(Slide, NoSlideForAChangedCopyReducedMotionOrCalm) {
  struct row {
    const char* what;
    // The copy of workspace 1 was taken with pane a alone. A list with c added, or without a, no
    // longer matches it.
    std::vector<std::pair<std::string, int>> others;  // of the state going back to 1
    bool reduce, calm;
  } rows[] = {
      {"a pane was added to workspace 1", {{"a", 1}, {"c", 1}}, false, false},
      {"a pane left workspace 1", {}, false, false},
      {"reduced motion", {{"a", 1}}, true, false},
      {"calm mode", {{"a", 1}}, false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    wsWin f;
    f.area();
    f.state(onWorkspace(1, {"a"}));
    f.frame();
    f.state(onWorkspace(2, {"b"}, {{"a", 1}}));
    f.s.a->holds.clear();
    f.frame();
    f.frame(300ms);
    // Set after the first switch, so each row begins with the same switch made with motion on.
    ui::testing::setReduceMotion(f.win, r.reduce);
    f.s.a->calm = r.calm;
    // Still on workspace 2: the others alone say what workspace 1 holds now. Assigning it directly
    // keeps setState from treating it as a switch.
    proto::Session back = onWorkspace(2, {"b"}, r.others);
    f.s.a->st.Sessions = {back};
    f.s.a->showWorkspace(back, 1);
    f.frame();
    EXPECT_EQ(f.find("ws-in"), nullptr);
    // True for the first two rows, where the panes differ. In the motion rows the copy still
    // matches, so it is kept although it isn't shown.
    const bool changed = !r.reduce && !r.calm;
    EXPECT_EQ(f.s.a->wsLeft.contains(leftKey("s1", 1)), !changed) << "a stale copy is dropped";
    // The daemon's answer shows workspace 1: a slide only with motion.
    f.state(onWorkspace(1, {"a"}, {{"b", 2}}));
    f.frame(0ms);
    f.frame(16ms);
    // A changed copy rules out just the early slide: once the answer is there, the cards of
    // workspace 2 leave as usual. With reduced motion or calm there is none at this point either.
    EXPECT_EQ(f.find("ws-out") != nullptr, changed);
    if (!changed) {
      EXPECT_FALSE(f.s.a->slides.contains("s1"));
    }
  }
}

APP_TEST(Slide, OlderCopiesExpireAfterAMinute) {
  wsWin f;
  f.area();
  f.state(onWorkspace(1, {"a"}));
  f.frame();
  f.state(onWorkspace(2, {"b"}, {{"a", 1}}));
  f.s.a->holds.clear();
  // Ten seconds between the two switches give the copies different ages, so one can expire while
  // the other stays.
  f.frame(10s);
  f.state(onWorkspace(3, {"c"}, {{"a", 1}, {"b", 2}}));
  f.s.a->holds.clear();
  f.frame(300ms);
  ASSERT_TRUE(f.s.a->wsLeft.contains(leftKey("s1", 1)));
  ASSERT_TRUE(f.s.a->wsLeft.contains(leftKey("s1", 2)));
  f.attached("a", false);
  f.attached("b", false);
  // Just the app's clock moves and no frame is drawn, so the expiry can't depend on drawing. The
  // copy of 1 is about 59.3 s old here and 61.3 s after the next step, when the copy of 2 is near
  // 51.
  f.s.clock.Advance(49s);
  EXPECT_TRUE(f.s.a->wsLeft.contains(leftKey("s1", 1))) << "not yet a minute";
  f.s.clock.Advance(2s);
  ASSERT_TRUE(f.s.until([&] { return !f.s.a->wsLeft.contains(leftKey("s1", 1)); }));
  EXPECT_FALSE(f.s.a->terms.contains("a")) << "its terminal goes with it";
  EXPECT_TRUE(f.s.a->terms.contains("b"));
  f.frame(10min);
  EXPECT_TRUE(f.s.a->wsLeft.contains(leftKey("s1", 2))) << "the newest copy stays while the session is selected";
  f.s.a->selected = "";
  // This call comes before the check on wsLeft for a reason: it is what lets go of the last copy
  // once the session is no longer selected, and pane b stops counting as live with it.
  EXPECT_FALSE(f.s.a->livePanes().contains("b"));
  EXPECT_TRUE(f.s.a->wsLeft.empty()) << "nor after it is no longer selected";
}

}  // namespace
}  // namespace dravo::app
