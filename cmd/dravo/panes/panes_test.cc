// The pane area's cards on a headless window with fake clocks: drop zones and layout
// signatures, dividers with their clamp and their one request per release, dragging a pane
// onto another card, the single-pane card's plain look, focus-follows-mouse under a resting
// pointer, the terminal body's states, the keyboard promised to a terminal, the promise that
// lapses and the keyboard that follows when the daemon moves the focus, a live terminal that
// keeps its place under what shows over it, and the lost-link badge.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/proto/layout_test.h"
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

proto::Pane pane(const std::string& id) {
  proto::Pane p;
  p.ID = id;
  p.Title = id;
  return p;
}

using proto::testing::leaf;
using proto::testing::split;

// A session of panes side by side, the first focused.
proto::Session session(const std::string& id, const std::vector<std::string>& panes) {
  proto::Session s;
  s.ID = id;
  for (const auto& p : panes) s.Panes.push_back(pane(p));
  if (!panes.empty()) s.Focus = panes[0];
  if (panes.size() == 2) s.Layout = split(true, 0.5, leaf(panes[0]), leaf(panes[1]));
  return s;
}

// The seam with the frame's centre drawn by the test.
struct paneRec : testing::recorder {
  std::function<void(App&, ui::Context&, const palette&)> centre;

  // The centre is the card stack's agents layer, which the cockpit fills.
  paneRec() { cockpit = true; }
};

ui::Rect boxOf(const ui::node* n) {
  if (!n || !n->st) return {};
  return ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
}

// The app's frame on a headless window; both clocks move together.
struct paneWin {
  explicit paneWin(appDeps d = {})
      : s(std::move(d), std::make_unique<paneRec>()),
        rec(static_cast<paneRec*>(s.rec)),
        win([this](ui::Context& c) { s.a->view(c); }, 1280, 800) {
    s.a->loaded = true;
    s.a->calm = true;  // the cockpit layer stands at once
    s.a->centreForTests = [this](ui::Context& c, const palette& pal) {
      if (rec->centre) rec->centre(*s.a, c, pal);
    };
  }

  void frame(base::Duration after = 16ms) {
    win.clock.Advance(after);
    s.clock.Advance(after);
    win.frame();
  }
  ui::node* find(std::string_view key, ui::node* from = nullptr) {
    return ui::testing::findNode(from ? from : win.rt.c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  ui::node* labelled(std::string_view label) {
    return ui::testing::findNode(win.rt.c.root, [&](ui::node* n) { return n->label == label; });
  }
  bool texts(std::string_view text) {
    return ui::testing::findNode(win.rt.c.root, [&](ui::node* n) { return n->ls.text == text; }) != nullptr;
  }
  ui::Rect box(std::string_view key) {
    return boxOf(find(key));
  }
  // Cards for every pane of the session, side by side in a row of 800 by 400.
  void cards(const std::string& sid, bool multi = true) {
    rec->centre = [this, sid, multi](App& a, ui::Context& c, const palette& pal) {
      const proto::Session* ses = a.sessionByID(sid);
      if (!ses) return;
      c.Key("test-row");
      ui::Row(c).Size(800, 400).Shrink(0).Gap(8).AlignItems(ui::Stretch).Children([&] {
        bool first = true;
        for (const auto& p : ses->Panes) {
          a.paneCard(c, pal, *ses, p, true, first, false, multi, {}, 1);
          first = false;
        }
      });
      if (source) {
        c.Key("src");
        ui::Box(c).Size(40, 40).Shrink(0).Drag(*source);
      }
    };
  }

  testing::scene s;
  paneRec* rec = nullptr;
  ui::testing::window win;
  std::optional<paneDrag> source;
};

TEST(Panes, DropZones) {
  struct row {
    const char* what;
    float x, y;
    dropZone want;
  } rows[] = {
      {"exactly 0.3 of the width is not swap", 30, 50, zoneLeft},
      {"just inside 0.3", 30.5f, 50, zoneSwap},
      {"the centre", 50, 50, zoneSwap},
      {"0.7 is not swap either", 70, 50, zoneRight},
      {"left and top tie: left", 10, 10, zoneLeft},
      {"right and down tie: right", 90, 90, zoneRight},
      {"top", 50, 5, zoneUp},
      {"bottom", 50, 95, zoneDown},
  };
  for (const auto& r : rows) EXPECT_EQ(zoneAt(r.x, r.y, 100, 100), r.want) << r.what;
  EXPECT_EQ(zoneAt(0.5f, 0.5f, 0, 0), zoneSwap) << "an unknown size counts as 1";
}

TEST(Panes, LayoutSignature) {
  auto arranged = [] {
    proto::Session s = session("s", {"a", "b"});
    s.Arrange = proto::Arrange{};
    s.Arrange->Rects = {{"b", {0, 0, 40, 20}}, {"a", {40, 0, 40, 20}}, {"gone", {1, 2, 3, 4}}};
    return s;
  };
  struct row {
    const char* what;
    std::function<proto::Session()> make;
    std::string want;
  } rows[] = {
      {"no panes", [] { return session("s", {}); }, ""},
      {"one pane: its id", [] { return session("s", {"a"}); }, " a"},
      {"focus names a gone pane: the first", [] {
         proto::Session s = session("s", {"a"});
         s.Focus = "x";
         return s;
       }, " a"},
      {"two panes without a tree: the focused one", [] {
         proto::Session s = session("s", {"a", "b"});
         s.Layout = nullptr;
         s.Focus = "b";
         return s;
       }, " b"},
      {"a tree", [] {
         proto::Session s = session("s", {"a", "b", "c"});
         s.Layout = split(true, 0.5, leaf("a"), split(false, 0.25, leaf("b"), leaf("c")));
         return s;
       }, " (true 0.500 a (false 0.250 b c))"},
      {"ratios to three places as printf rounds them, and one that is no number", [] {
         proto::Session s = session("s", {"a", "b", "c", "d"});
         s.Layout = split(false, 2.0 / 3, leaf("a"),
                          split(true, 0.0625, leaf("b"), split(true, std::nan(""), leaf("c"), leaf("d"))));
         return s;
       }, " (false 0.667 a (true 0.062 b (true NaN c d)))"},
      {"zoomed: the id alone", [] {
         proto::Session s = session("s", {"a", "b"});
         s.Zoomed = "b";
         return s;
       }, "b"},
      {"a zoom of a gone pane counts as none", [] {
         proto::Session s = session("s", {"a", "b"});
         s.Zoomed = "x";
         return s;
       }, "x (true 0.500 a b)"},
      {"an arrangement in pane order", arranged, " (true 0.500 a b) a 40 0 40 20 b 0 0 40 20"},
  };
  for (const auto& r : rows) EXPECT_EQ(layoutSig(r.make()), r.want) << r.what;
}

TEST(Panes, AKeptLayoutSignatureFollowsWhatItIsMadeOf) {
  proto::Session s = session("s", {"a", "b", "c"});
  s.Layout = split(true, 0.5, leaf("a"), split(false, 0.25, leaf("b"), leaf("c")));
  sigKeep k;
  struct step {
    const char* what;
    std::function<void()> change;
    std::string want;
  } steps[] = {
      {"made", [] {}, " (true 0.500 a (false 0.250 b c))"},
      {"kept", [] {}, " (true 0.500 a (false 0.250 b c))"},
      {"a ratio dragged in place", [&] { s.Layout->B->Ratio = 0.75; }, " (true 0.500 a (false 0.750 b c))"},
      {"zoomed", [&] { s.Zoomed = "b"; }, "b"},
      {"zoom ended", [&] { s.Zoomed.clear(); }, " (true 0.500 a (false 0.750 b c))"},
      {"a new tree", [&] { s.Layout = split(false, 0.5, leaf("c"), split(true, 0.5, leaf("a"), leaf("b"))); },
       " (false 0.500 c (true 0.500 a b))"},
      {"arranged", [&] { s.Arrange = proto::Arrange{}; }, " (false 0.500 c (true 0.500 a b))"},
      {"a pane arranged", [&] { s.Arrange->Rects = {{"a", {1, 2, 3, 4}}}; }, " (false 0.500 c (true 0.500 a b)) a 1 2 3 4"},
  };
  for (const auto& st : steps) {
    st.change();
    EXPECT_EQ(layoutSig(k, s), st.want) << st.what;
    EXPECT_EQ(layoutSig(k, s), layoutSig(s)) << st.what;
  }
}

// The "layout" requests sent, as their ratios at the top of the tree.
std::vector<double> layoutRatios(methodLog& log) {
  std::vector<double> out;
  for (const auto& line : log.sent()) {
    if (!line.starts_with("layout ")) continue;
    json j = json::parse(line.substr(7));
    out.push_back(j["layout"].value("ratio", 0.0));
  }
  return out;
}

APP_TEST(Panes, DividerClampsTheSumAndSendsOncePerRelease) {
  quietDaemon daemon;
  methodLog log;
  appDeps d;
  d.method = log.fn();
  paneWin f(std::move(d));
  f.s.a->local()->cl = daemon.client();
  f.s.a->st.Sessions = {session("s1", {"a", "b"})};
  const std::string key = "split-s1";
  f.rec->centre = [&](App& a, ui::Context& c, const palette& pal) {
    const proto::Session* s = a.sessionByID("s1");
    c.Key("test-area");
    ui::Box(c).Size(400, 200).Shrink(0).Children([&] { a.divider(c, pal, *s, s->Layout, key, {196, 0, 8, 200}, 400, 200); });
  };
  f.frame();
  f.frame();
  const ui::Rect div = f.box("div-" + key);
  ASSERT_EQ(div.W, 8);
  ASSERT_EQ(div.H, 200);
  const float x = div.X + 4, y = div.Y + 100;
  const proto::LayoutPtr& node = f.s.a->st.Sessions[0].Layout;

  f.win.press(x, y);
  f.frame();
  EXPECT_FALSE(f.s.a->drag) << "a press alone starts no drag";
  struct step {
    float dx;
    double sum, ratio;
  } steps[] = {
      {200, 1.0, 0.88},   // far past the end
      {-20, 0.95, 0.88},  // back, but the sum is still outside
      {-40, 0.85, 0.85},  // inside again
      {-400, -0.15, 0.12},
      {100, 0.1, 0.12},
  };
  float at = x;
  for (const auto& st : steps) {
    at += st.dx;
    f.win.move(at, y);
    f.frame();
    ASSERT_TRUE(f.s.a->drag);
    EXPECT_EQ(f.s.a->drag->split, key);
    EXPECT_NEAR(f.s.a->drag->ratio, st.sum, 1e-6) << st.dx;
    EXPECT_NEAR(node->Ratio, st.ratio, 1e-6) << st.dx;
  }
  EXPECT_EQ(layoutRatios(log).size(), 0u) << "nothing is sent while dragging";
  f.win.release(at, y);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.s.a->drag);
  ASSERT_TRUE(base::testutil::Eventually([&] { return layoutRatios(log).size() == 1; }));
  EXPECT_NEAR(layoutRatios(log)[0], 0.12, 1e-6);

  // A double-click evens the split with one request of its own.
  f.frame();
  const ui::Rect again = f.box("div-" + key);
  f.win.click(again.X + 4, again.Y + 100, 1);
  f.win.click(again.X + 4, again.Y + 100, 2);
  f.frame();
  f.frame();
  EXPECT_DOUBLE_EQ(node->Ratio, 0.5);
  ASSERT_TRUE(base::testutil::Eventually([&] { return layoutRatios(log).size() == 2; }));
  EXPECT_DOUBLE_EQ(layoutRatios(log)[1], 0.5);
  f.frame();
  EXPECT_EQ(layoutRatios(log).size(), 2u);
}

APP_TEST(Panes, DroppingAPaneOnACard) {
  struct row {
    const char* what;
    paneDrag payload;
    bool arranged;
    float fx;  // where over the target card, as a fraction of its width
    std::string tree;  // the tree afterwards, as the signature writes it
    std::string arrange;
    bool preview;
  } rows[] = {
      {"swap in the centre", {"s1", "a"}, false, 0.5f, " (false 0.500 a b)", "", true},
      {"split on the left side", {"s1", "a"}, false, 0.1f, " (true 0.500 a b)", "", true},
      {"on itself", {"s1", "b"}, false, 0.5f, "", "", false},
      {"from another session", {"s2", "a"}, false, 0.5f, "", "", false},
      {"an arranged session swaps whatever the zone", {"s1", "a"}, true, 0.1f, "",
       R"(arrange {"op":"swap","pane":"a","session":"s1","target":"b"})", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    quietDaemon daemon;
    methodLog log;
    appDeps d;
    d.method = log.fn();
    paneWin f(std::move(d));
    f.s.a->local()->cl = daemon.client();
    proto::Session s = session("s1", {"a", "b"});
    // b above a, so that a move to the left of b is a change.
    s.Layout = split(false, 0.5, leaf("b"), leaf("a"));
    if (r.arranged) {
      s.Arrange = proto::Arrange{};
      s.Arrange->Rects = {{"a", {0, 0, 10, 10}}, {"b", {10, 0, 10, 10}}};
    }
    f.s.a->st.Sessions = {s};
    f.s.a->motion.ghost.pane = r.payload.pane;
    f.source = r.payload;
    f.cards("s1");
    f.frame();
    f.frame();
    const ui::Rect src = f.box("src"), target = f.box("pane-b");
    ASSERT_GT(target.W, 0);
    f.win.press(src.X + 10, src.Y + 10);
    f.win.move(src.X + 20, src.Y + 10);
    f.frame();
    f.win.move(target.X + r.fx * target.W, target.Y + target.H / 2);
    f.frame();
    f.frame();
    EXPECT_EQ(f.find("drop", f.find("pane-b")) != nullptr, r.preview);
    f.win.release(target.X + r.fx * target.W, target.Y + target.H / 2);
    f.frame();
    f.frame();
    const proto::Session& now = f.s.a->st.Sessions[0];
    if (!r.tree.empty()) {
      EXPECT_EQ(layoutSig(now), r.tree);
      EXPECT_EQ(f.s.a->focus["s1"], "a") << "the dropped pane takes the focus";
      ASSERT_TRUE(base::testutil::Eventually([&] { return log.count("layout ") == 1; }));
    } else {
      EXPECT_EQ(now.Layout, s.Layout) << "the tree is the same";
      EXPECT_EQ(log.count("layout "), 0);
    }
    EXPECT_EQ(f.s.a->motion.landing.pane, r.preview ? r.payload.pane : "") << "the ghost lands where it was dropped";
    if (!r.arrange.empty()) {
      ASSERT_TRUE(base::testutil::Eventually([&] { return log.count(r.arrange) == 1; }));
    }
    EXPECT_EQ(log.count("arrange "), r.arrange.empty() ? 0 : 1);
  }
}

TEST(Panes, ASinglePaneCardIsPlain) {
  struct row {
    const char* what;
    std::vector<std::string> panes;
    bool multi;
    std::string focused;
    bool veil, edge, shadow, dimmed, target;
  } rows[] = {
      {"a single pane", {"a"}, false, "a", false, false, false, false, false},
      {"the focused one of two", {"a", "b"}, true, "a", true, true, true, false, true},
      {"the other one of two", {"a", "b"}, true, "b", true, false, false, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    paneWin f;
    f.s.a->set.DimUnfocused = true;
    f.s.a->spotlight = true;
    f.s.a->st.Sessions = {session("s1", r.panes)};
    f.s.a->focus["s1"] = r.focused;
    f.cards("s1", r.multi);
    f.frame();
    f.frame(300ms);
    ui::node* card = f.find("pane-a");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(f.find("veil", card) != nullptr, r.veil);
    EXPECT_EQ(f.find("edge", card) != nullptr, r.edge);
    const palette& pal = *f.s.a->lastPal;
    bool shadow = false;
    for (const auto& sh : card->shadows) shadow = shadow || (!sh.inset && sh.color == pal.cardShadow2);
    EXPECT_EQ(shadow, r.shadow);
    EXPECT_EQ(card->opacitySet && card->opacity < 1, r.dimmed) << "the spotlight";
    EXPECT_EQ((card->flags & ui::flagValueDrop) != 0, r.target) << "a drop target";
    EXPECT_EQ(f.s.a->motion.now.count("a"), 1u);
  }
}

TEST(Panes, FocusFollowsAMovingPointerOnly) {
  paneWin f;
  f.s.a->set.FocusFollowsMouse = true;
  f.s.a->st.Sessions = {session("s1", {"a", "b"})};
  f.cards("s1");
  f.frame();
  f.frame();
  const ui::Rect left = f.box("pane-a"), right = f.box("pane-b");
  ASSERT_GT(right.X, left.X);
  f.win.move(right.X + 50, right.Y + 100);
  f.frame();
  EXPECT_EQ(f.s.a->focus["s1"], "b") << "entering a card focuses it";
  EXPECT_EQ(f.s.a->hoverPane, "b");
  // Moving inside the card takes it no more: the keyboard may have moved the focus meanwhile.
  f.s.a->focus["s1"] = "a";
  f.win.move(right.X + 70, right.Y + 110);
  f.frame();
  EXPECT_EQ(f.s.a->focus["s1"], "a") << "once per entry";
  f.s.a->focus["s1"] = "b";

  // The cards change places under the resting pointer.
  std::swap(f.s.a->st.Sessions[0].Panes[0], f.s.a->st.Sessions[0].Panes[1]);
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->hoverPane, "a");
  EXPECT_EQ(f.s.a->focus["s1"], "b") << "a card sliding under a still pointer does not take the focus";

  // Out and in again does.
  f.win.move(10, 790);
  f.frame();
  EXPECT_EQ(f.s.a->hoverPane, "");
  f.win.move(right.X + 60, right.Y + 120);
  f.frame();
  EXPECT_EQ(f.s.a->focus["s1"], "a");
}

APP_TEST(Panes, TheTerminalBodyStates) {
  // Trying again asks the local daemon to retry the link.
  quietDaemon daemon;
  auto box = [](connState conn, std::string busy) {
    auto h = std::make_shared<host>();
    h->name = "box";
    h->conn = conn;
    h->busy = std::move(busy);
    h->err = "dial failed";
    h->rep.Status = "unreachable";
    h->rep.Reason = "box is down";
    return h;
  };
  struct row {
    const char* what;
    std::function<void(App&)> setup;
    std::string shows;  // a text or label the body shows; empty for nothing
    std::string action;  // what "Try again" did
  } rows[] = {
      {"attaching", [](App&) {}, "", ""},
      {"a remote host connecting", [&](App& a) { a.hosts.push_back(box(connConnecting, "")); },
       loc::HostReconnectingTo("box"), ""},
      {"a remote host busy", [&](App& a) { a.hosts.push_back(box(connFailed, "update")); },
       loc::HostReconnectingTo("box"), ""},
      {"a remote host failed",
       [&](App& a) {
         a.local()->cl = daemon.client();
         a.hosts.push_back(box(connFailed, ""));
       },
       "box is down", "reconnect"},
      {"a failed attach", [](App& a) {
         auto e = std::make_shared<termEntry>();
         e->err = "no such pane";
         e->gate = std::make_shared<gated>(a.weak_from_this(), "p");
         a.terms["p"] = e;
       }, loc::PaneCantShow(), "dropped"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    paneWin f;
    r.setup(*f.s.a);
    if (f.s.a->hosts.size() > 1) f.s.a->owner["p"] = f.s.a->hosts.back();
    f.s.a->st.Sessions = {session("s1", {"p"})};
    f.cards("s1", false);
    f.frame();
    f.frame();
    if (r.shows.empty()) {
      EXPECT_EQ(f.labelled(loc::PaneAttaching()), nullptr);
      continue;
    }
    EXPECT_TRUE(f.texts(r.shows)) << r.shows;
    // The pane's own button; the sidebar's machine row offers one too.
    const std::string tryAgain = loc::CommonTryAgain();
    ui::node* again =
        ui::testing::findNode(f.find("test-row"), [&](ui::node* n) { return n->label == tryAgain; });
    ASSERT_EQ(again != nullptr, !r.action.empty());
    if (!again) continue;
    const ui::Rect b = boxOf(again);
    f.win.click(b.X + b.W / 2, b.Y + b.H / 2);
    f.frame();
    if (r.action == "dropped") {
      EXPECT_FALSE(f.s.a->terms.contains("p")) << "dropped, and not attached again while the host is down";
    } else {
      EXPECT_EQ(f.s.a->hosts.back()->conn, connConnecting) << "its retries start over";
      EXPECT_TRUE(f.s.a->hosts.back()->err.empty());
    }
  }
}

TEST(Panes, AttachingShowsOnlyAfter250ms) {
  paneWin f;
  f.s.a->st.Sessions = {session("s1", {"p"})};
  auto e = std::make_shared<termEntry>();
  e->started = f.s.clock.Now();
  f.s.a->terms["p"] = e;
  f.cards("s1", false);
  f.frame(0ms);
  f.frame(100ms);
  f.frame(150ms);
  EXPECT_EQ(f.labelled(loc::PaneAttaching()), nullptr) << "250 ms in";
  f.frame(10ms);
  EXPECT_NE(f.labelled(loc::PaneAttaching()), nullptr);
}

// Cards of live terminals for a and b of s1, the keyboard promised to want.
void liveCards(paneWin& f, const std::string& want) {
  f.s.a->st.Sessions = {session("s1", {"a", "b"})};
  for (const std::string id : {"a", "b"}) {
    auto e = std::make_shared<termEntry>();
    e->gate = std::make_shared<gated>(f.s.a, id);
    vexa::terminal::Options o;
    o.Conn = e->gate;
    auto t = vexa::terminal::Terminal::New(std::move(o));
    ASSERT_TRUE(t.has_value()) << t.error().Message();
    e->term = *t;
    f.s.a->terms[id] = e;
  }
  f.s.a->focus["s1"] = want;
  f.s.a->wantFocus = want;
  f.cards("s1");
}

APP_TEST(Panes, TheKeyboardGoesWhereItWasPromised) {
  paneWin f;
  liveCards(f, "b");
  f.frame();
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->wantFocus, "");
  EXPECT_EQ(f.s.a->focusNow, "b") << "the promised terminal took the keyboard";

  // A focus on its way to b wins over a click into a.
  const ui::Rect a = f.box("pane-a");
  f.s.a->wantFocus = "b";
  f.win.click(a.X + 100, a.Y + 200);
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->focus["s1"], "b");
  EXPECT_EQ(f.s.a->focusNow, "b");

  // Without one, clicking into a terminal makes its pane the focused one.
  f.win.click(a.X + 100, a.Y + 200);
  f.frame();
  f.frame();
  EXPECT_EQ(f.s.a->focusNow, "a");
  EXPECT_EQ(f.s.a->focus["s1"], "a");
  for (auto& [id, e] : f.s.a->terms) e->gate->Close();
}

// The focused pane a's terminal attached and was promised the keyboard; before a frame
// keeps the promise, the daemon's state arrives, which may have moved the focus (a split
// focuses its new pane). A promise to the pane the focus left would hand a the keyboard, read
// as a click into a, and take the focus back from the daemon.
APP_TEST(Panes, APromiseLapsesWhenTheDaemonMovesTheFocus) {
  struct row {
    const char* focus;     // the pane the daemon's state focuses
    const char* keyboard;  // the pane whose terminal has the keyboard after
  };
  for (const row r : {row{"a", "a"}, row{"b", ""}}) {
    SCOPED_TRACE(std::string("the daemon's focus: ") + r.focus);
    paneWin f;
    liveCards(f, "a");
    App& a = *f.s.a;
    a.focus.clear();
    a.selected = "s1";
    proto::State st;
    st.Sessions = {session("s1", {"a", "b"})};
    a.setState(a.local(), st);
    a.wantFocus = "a";
    st.Sessions[0].Focus = r.focus;
    a.setState(a.local(), st);
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_EQ(a.focusOf(*a.sessionByID("s1")), r.focus);
    EXPECT_FALSE(a.focus.contains("s1")) << "the app took the focus as its own";
    EXPECT_EQ(a.focusNow, r.keyboard);
    EXPECT_EQ(a.wantFocus, "");
    for (auto& [id, e] : a.terms) e->gate->Close();
  }
}

// Pane a's terminal has the keyboard when the daemon's state focuses b (select-pane from the
// command line or another client). Keys go to whichever terminal holds the keyboard, so b
// takes it, unless something the user is typing into has it by then.
APP_TEST(Panes, TheKeyboardFollowsAFocusTheDaemonMoves) {
  struct row {
    const char* what;
    bool palette;          // the palette opens before the state arrives
    const char* keyboard;  // the pane whose terminal has the keyboard after
  };
  for (const row r : {row{"nothing else open", false, "b"}, row{"the palette open", true, ""}}) {
    SCOPED_TRACE(r.what);
    paneWin f;
    liveCards(f, "a");
    App& a = *f.s.a;
    // The session's own card shows the panes: with the cockpit open, its list has the keys.
    a.ck.open = false;
    a.focus.clear();
    a.selected = "s1";
    proto::State st;
    st.Sessions = {session("s1", {"a", "b"})};
    a.setState(a.local(), st);
    for (int i = 0; i < 3; ++i) f.frame();
    ASSERT_EQ(a.focusNow, "a");
    if (r.palette) a.openPalette();
    st.Sessions[0].Focus = "b";
    a.setState(a.local(), st);
    for (int i = 0; i < 3; ++i) f.frame();
    EXPECT_EQ(a.focusOf(*a.sessionByID("s1")), "b");
    EXPECT_FALSE(a.focus.contains("s1")) << "the app took the focus as its own";
    EXPECT_EQ(a.focusNow, r.keyboard);
    EXPECT_EQ(a.pal.open, r.palette);
    for (auto& [id, e] : a.terms) e->gate->Close();
  }
}

// The focused pane b is still attaching, and its stand-in that keeps what is typed has the
// keyboard, when the daemon's state focuses a: a takes the keyboard, so what is typed next
// is not kept for b, and b's terminal attaching after takes no focus back.
APP_TEST(Panes, TheKeyboardLeavesAnAttachingPaneTheDaemonMovesTheFocusFrom) {
  paneWin f;
  liveCards(f, "b");
  App& a = *f.s.a;
  a.ck.open = false;
  std::shared_ptr<termEntry> b = a.terms["b"];
  std::shared_ptr<vexa::terminal::Terminal> late = std::exchange(b->term, nullptr);
  a.focus.clear();
  a.wantFocus.clear();
  a.selected = "s1";
  proto::State st;
  st.Sessions = {session("s1", {"a", "b"})};
  st.Sessions[0].Focus = "b";
  a.setState(a.local(), st);
  // As a session's selection gives the keyboard to its focused pane.
  a.ref("b").Focus();
  for (int i = 0; i < 3; ++i) f.frame();
  const ui::node* standIn = f.find("typeahead");
  ASSERT_TRUE(standIn != nullptr && f.win.rt.focused == standIn->id) << "the stand-in has the keyboard";
  st.Sessions[0].Focus = "a";
  a.setState(a.local(), st);
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_EQ(a.focusNow, "a");
  b->term = late;
  a.flushTypeahead("b", *b);
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_EQ(a.focusOf(*a.sessionByID("s1")), "a");
  EXPECT_FALSE(a.focus.contains("s1")) << "the app took the focus as its own";
  EXPECT_EQ(a.focusNow, "a");
  for (auto& [id, e] : a.terms) e->gate->Close();
}

APP_TEST(Panes, ALiveTerminalKeepsItsPlaceWhateverShowsOverIt) {
  paneWin f;
  liveCards(f, "a");
  f.s.a->terms["a"]->stream = std::make_shared<client::Stream>();
  auto box = std::make_shared<host>();
  box->name = "box";
  box->conn = connReady;
  f.s.a->hosts.push_back(box);
  f.frame();
  f.frame();
  const ui::node* first = f.find("term", f.find("pane-a"));
  ASSERT_NE(first, nullptr);
  const uint64_t id = first->id;

  struct row {
    const char* what;
    std::function<void(App&)> show;
    const char* over;  // what the layer over the terminal holds; null for no layer
  } rows[] = {
      {"nothing", [](App&) {}, nullptr},
      {"the badge of a lost link", [&](App& a) {
         a.owner["a"] = box;
         a.terms["a"]->stream->lost = true;
       }, "lost"},
      {"its find bar", [](App& a) { a.find.pane = "a"; }, "find"},
      {"nothing again", [](App&) {}, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    f.s.a->find.pane.clear();
    f.s.a->owner.edit().erase("a");
    f.s.a->terms["a"]->stream->lost = false;
    r.show(*f.s.a);
    f.frame();
    f.frame();
    ui::node* card = f.find("pane-a");
    ui::node* term = f.find("term", card);
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->parent, card) << "the terminal is the card's own child";
    EXPECT_EQ(term->id, id) << "and stays the same element";
    EXPECT_EQ(f.s.a->focusNow, "a") << "so it keeps the keyboard";
    ui::node* layer = f.find("body", card);
    ASSERT_EQ(layer != nullptr, r.over != nullptr);
    if (!layer) continue;
    EXPECT_NE(f.find(r.over, layer), nullptr);
    const ui::Rect at = boxOf(layer), under = boxOf(term);
    EXPECT_EQ(at.X, under.X);
    EXPECT_EQ(at.Y, under.Y) << "below the header";
    EXPECT_EQ(at.W, under.W);
    EXPECT_EQ(at.H, under.H);
  }
  for (auto& [pane, e] : f.s.a->terms) e->gate->Close();
}

TEST(Panes, TheAreaSlidesBetweenWorkspaces) {
  struct row {
    const char* what;
    int shows;  // the workspace the session shows
    bool slide, incoming;
    std::string frozen;  // the frozen layer's key, empty for none
    float sign;          // its offset's direction, in slide distances of (1 - k) or k
  } rows[] = {
      {"no slide", 2, false, false, "", 0},
      {"the new workspace shows: the old one slides out", 2, true, false, "ws-out", -1},
      {"before the daemon answered: the copy slides in", 1, true, true, "ws-in", 1},
      {"the old one still shows and no copy: nothing frozen", 1, true, false, "", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    paneWin f;
    f.s.a->calm = false;  // calm mode draws every frame at rest
    proto::Session s = session("s1", {"a"});
    s.Workspace = r.shows;
    f.s.a->st.Sessions = {s};
    if (r.slide) {
      wsSlide sl;
      sl.from = session("s1", {"x"});
      sl.from.Workspace = 1;
      sl.to = 2;
      sl.dir = 1;
      sl.w = 408;
      sl.h = 300;
      sl.since = f.s.clock.Now();
      sl.shown = f.win.clock.Now();
      if (r.incoming) {
        sl.incoming = std::make_shared<proto::Session>(session("s1", {"y"}));
        sl.incoming->Workspace = 2;
      }
      f.s.a->slides["s1"] = sl;
    }
    f.rec->centre = [](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-area");
      ui::Column(c).Size(600, 400).Shrink(0).Children([&] { a.panes(c, pal, *a.sessionByID("s1"), true, {}, 1); });
    };
    f.frame();
    f.frame(34ms);
    // 50 ms of 200 into the slide.
    const float k = easeOut()(0.25f);
    ui::node* out = f.find("ws-out");
    ui::node* in = f.find("ws-in");
    EXPECT_EQ(out != nullptr, r.frozen == "ws-out");
    EXPECT_EQ(in != nullptr, r.frozen == "ws-in");
    if (ui::node* n = out ? out : in) {
      const float want = r.sign < 0 ? -408 * k : 408 * (1 - k);
      EXPECT_NEAR(n->more().transform.m.X, want, 0.5f);
      EXPECT_EQ(boxOf(n).W, 400);
      EXPECT_EQ(boxOf(n).H, 300);
    }
    ASSERT_NE(f.find("ws-s1/" + itoa(r.shows)), nullptr);
    EXPECT_EQ(f.s.a->area.W > 0, r.frozen.empty()) << "the area is noted only while no slide is drawn";
  }
}

TEST(Panes, TheLostLinkBadge) {
  struct row {
    const char* what;
    connState conn;
    std::string status;
    bool lost;
    bool badge;
    std::string text;
    bool spinner;
    ui::Color palette::*dot;
  } rows[] = {
      {"no daemon there: attention", connFailed, "no_daemon", false, true, loc::HostPaneWaiting("box"), false,
       &palette::attention},
      {"failed: danger", connFailed, "unreachable", false, true, loc::HostPaneWaiting("box"), false, &palette::danger},
      {"another version: attention", connVersion, "up", false, true, loc::HostPaneReconnecting("box"), false,
       &palette::attention},
      {"connecting: a spinner", connConnecting, "", false, true, loc::HostPaneReconnecting("box"), true, nullptr},
      {"the link lost on an up host", connReady, "up", true, true, loc::HostPaneReconnecting("box"), true, nullptr},
      {"up and linked: nothing", connReady, "up", false, false, "", false, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    paneWin f;
    auto h = std::make_shared<host>();
    h->name = "box";
    h->conn = r.conn;
    h->rep.Status = r.status;
    f.s.a->hosts.push_back(h);
    f.s.a->owner["p"] = h;
    termEntry e;
    e.stream = std::make_shared<client::Stream>();
    e.stream->lost = r.lost;
    f.rec->centre = [&](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-body");
      ui::Box(c).Size(400, 300).Children([&] { a.linkBadge(c, pal, "p", e); });
    };
    f.frame();
    f.frame();
    ui::node* badge = f.find("lost");
    ASSERT_EQ(badge != nullptr, r.badge);
    EXPECT_EQ(f.find("lost-veil") != nullptr, r.badge);
    if (!badge) continue;
    EXPECT_EQ(badge->label, r.text);
    ui::node* dot = f.find("dot", badge);
    EXPECT_EQ(dot == nullptr, r.spinner);
    if (dot && r.dot) {
      EXPECT_EQ(dot->bg, (*f.s.a->lastPal).*r.dot);
    }
  }
}

}  // namespace
}  // namespace dravo::app
