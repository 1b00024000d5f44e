// Arranged sessions: the requests and their replies, the master line, neighbours and pane
// order, the cell and pixel maths with the cascade, and floating panes dragged, resized and
// snapped on a headless window.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/client/arrange_ops.h"
#include "internal/dravo/proto/layout_test.h"
#include "vexa/mainloop.h"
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

// Tests arranged sessions at three levels: the maths called directly, requests answered with
// prepared replies, and drags on a headless window. The sessions share the id s1 and a box of 100
// × 50 cells, with the first pane focused, and the window is 800 × 600, so a cell is 8 × 12 pixels
// and expected numbers can be worked out by hand. Requests are read back from a methodLog. They
// may be logged after the frame that sent them, so the tests wait for them before reading.
proto::Session arrangedSession(const std::vector<std::pair<std::string, proto::Rect>>& rects) {
  proto::Session s;
  s.ID = "s1";
  s.Arrange = proto::Arrange{};
  s.Arrange->Box = {0, 0, 100, 50};
  for (const auto& [id, r] : rects) {
    proto::Pane p;
    p.ID = id;
    p.Title = id;
    s.Panes.push_back(p);
    s.Arrange->Rects[id] = r;
  }
  if (!s.Panes.empty()) s.Focus = s.Panes[0].ID;
  return s;
}

// The "arrange" requests sent, their parameters in order.
std::vector<json> arrangeSent(methodLog& log) {
  // A logged line is the method's name, a space and its JSON. "arrange " has eight characters, so
  // the rest of the line is the parameters, and the space keeps out longer names with the same
  // start.
  std::vector<json> out;
  for (const auto& line : log.sent()) {
    if (line.starts_with("arrange ")) out.push_back(json::parse(line.substr(8)));
  }
  return out;
}

// --- Pure pieces ---------------------------------------------------------------------------

TEST(Arrange, CellsPixelsAndTheCascade) {
  const proto::Rect box{0, 0, 100, 50};
  const ui::Rect px{0, 0, 800, 600};  // 8 × 12 pixels a cell
  // 84 / 8 = 10.5 becomes 11, 18 / 12 = 1.5 becomes 2, 160 / 8 is 20 and 126 / 12 = 10.5 becomes
  // 11.
  EXPECT_EQ(cellRect(box, px, {84, 18, 160, 126}), (proto::Rect{11, 2, 20, 11})) << "halves round away from zero";
  EXPECT_EQ(cellRect(box, px, {0, 0, 0, 0}), (proto::Rect{0, 0, 1, 1})) << "sizes are at least one cell";
  // Both sizes count as 1, so a cell is one pixel and only the box's origin is added: 2 + 5 = 7
  // and 2 + 3 = 5.
  EXPECT_EQ(cellRect({5, 3, 0, 0}, {0, 0, 0.5f, 0}, {2, 2, 4, 4}), (proto::Rect{7, 5, 4, 4}))
      << "an empty box and unmeasured bounds count as 1";

  struct cascadeCase {
    const char* what;
    ui::Rect bounds;
    proto::Arrange a;
    std::map<std::string, proto::Rect> want;
  };
  // Rects is a map sorted by id, so the order of the cascade has to come from Float, which keeps
  // the order given here.
  auto floating = [](proto::Rect box, std::vector<std::pair<std::string, proto::Rect>> rs) {
    proto::Arrange a;
    a.Box = box;
    for (const auto& [id, r] : rs) {
      a.Rects[id] = r;
      a.Float.push_back(id);
    }
    return a;
  };
  // At 8 × 12 pixels a cell, a step of 24 pixels is 3 columns and 2 rows, and the fitting pane
  // "in" uses up no step. In the small area a cell is 13 pixels, so a step rounds to 2 cells: the
  // second pane is cut to 8 × 8 to stay inside, and the third starts over at the corner.
  const cascadeCase cases[] = {
      {"outside panes step 24 px in, fitting ones stay",
       px,
       floating(box, {{"a", {90, 0, 20, 10}}, {"in", {10, 10, 20, 10}}, {"b", {-5, 0, 20, 10}}, {"c", {0, 45, 20, 10}}}),
       {{"a", {0, 0, 20, 10}}, {"b", {3, 2, 20, 10}}, {"c", {6, 4, 20, 10}}}},
      {"clipped to the area",
       px,
       floating(box, {{"a", {50, 0, 200, 80}}}),
       {{"a", {0, 0, 100, 50}}}},
      {"a small area starts again at the corner",
       {0, 0, 130, 130},
       floating({0, 0, 10, 10}, {{"a", {5, 5, 10, 10}}, {"b", {5, 5, 10, 10}}, {"c", {5, 5, 10, 10}}}),
       {{"a", {0, 0, 10, 10}}, {"b", {2, 2, 8, 8}}, {"c", {0, 0, 10, 10}}}},
      {"nothing before the bounds are measured", {}, floating(box, {{"a", {90, 0, 20, 10}}}), {}},
  };
  for (const auto& tc : cases) EXPECT_EQ(cascadeRects(tc.a, tc.a.Float, tc.bounds), tc.want) << tc.what;
}

// The pane starts at columns 10 to 40 and rows 10 to 20. Moving by 80 and -24 pixels is 10 columns
// right and 2 rows up. The left edge pulled 200 pixels would reach column 35, but stops at 20 to
// leave 20 columns. The top edge pulled 400 pixels stops at row 15 to leave 5 rows. The corner
// goes 2 columns left and 2 rows down, giving 32 × 12.
TEST(Arrange, TheLiveDragRectangle) {
  const proto::Rect box{0, 0, 100, 50};
  const ui::Rect px{0, 0, 800, 600};
  struct dragCase {
    const char* what;
    int edges;
    float dx, dy;
    proto::Rect want;
  };
  const dragCase cases[] = {
      {"a move keeps the size", 0, 80, -24, {20, 8, 30, 10}},
      {"the left edge beyond the minimum keeps the right edge", edgeLeft, 200, 0, {20, 10, 20, 10}},
      {"the right edge grows", edgeRight, 40, 0, {10, 10, 35, 10}},
      {"the top edge stops at five rows", edgeTop, 0, 400, {10, 15, 30, 5}},
      {"a corner moves both edges", edgeBottom | edgeLeft, -16, 24, {8, 10, 32, 12}},
  };
  for (const auto& tc : cases) {
    floatDrag d;
    d.session = "s1";
    d.edges = tc.edges;
    d.start = {10, 10, 30, 10};
    d.dx = tc.dx;
    d.dy = tc.dy;
    EXPECT_EQ(cellRect(box, px, d.rect(box, px)), tc.want) << tc.what;
  }
}

TEST(Arrange, SnapZonesUnderThePointer) {
  // No panes are needed, as the zone depends on the box and the pointer's cell.
  proto::Session s = arrangedSession({});
  auto at = [](int x, int y) {
    proto::ArrangeParams p;
    p.At = proto::Rect{x, y, 1, 1};
    return p;
  };
  EXPECT_EQ(snapped(s, at(50, 1)), (proto::Rect{0, 0, 100, 50})) << "the middle of the top maximises";
  EXPECT_EQ(snapped(s, at(1, 20)), (proto::Rect{0, 0, 50, 50})) << "the left edge takes the left half";
  EXPECT_EQ(snapped(s, at(50, 20)), std::nullopt);
  EXPECT_EQ(snapped(s, proto::ArrangeParams{}), std::nullopt) << "no pointer, no zone";
}

TEST(Arrange, NeighboursAndPaneOrder) {
  testing::scene sc;
  App& a = *sc.a;
  // p1 left, p2 top right, p3 bottom right; p4 has no rectangle.
  proto::Session s = arrangedSession({{"p1", {0, 0, 50, 50}}, {"p2", {50, 0, 50, 25}}, {"p3", {50, 25, 50, 25}}});
  proto::Pane p4;
  p4.ID = "p4";
  s.Panes.push_back(p4);
  struct nb {
    std::string from, dir, want;
  };
  // The last three cases expect no neighbour: nothing lies left of p1, "sideways" is no direction,
  // and p4 has no rectangle to start from.
  for (const nb& c : std::vector<nb>{{"p1", "right", "p2"},
                                     {"p2", "down", "p3"},
                                     {"p3", "left", "p1"},
                                     {"p1", "left", ""},
                                     {"p2", "sideways", ""},
                                     {"p4", "right", ""}}) {
    EXPECT_EQ(a.arrangedNeighbour(s, c.from, c.dir), c.want) << c.from << " " << c.dir;
  }
  // The tree puts p4 first and leaves out p2 and p3, so its order cannot be mistaken for the
  // list's.
  s.Layout = proto::testing::split(true, 0.5, proto::testing::leaf("p4"), proto::testing::leaf("p1"));
  EXPECT_EQ(a.paneOrder(s), (std::vector<std::string>{"p1", "p2", "p3", "p4"}))
      << "with an arrangement the list's order, tree or not";
  s.Arrange.reset();
  EXPECT_EQ(a.paneOrder(s), (std::vector<std::string>{"p4", "p1"})) << "the tree's order without one";
}

// --- Requests and replies ------------------------------------------------------------------

// Posted work runs on the main thread, counted as it is posted.
class countingQueue final : public uiQueue {
 public:
  void post(std::function<void()> fn) override {
    ++posts;
    vexa::postMain(std::move(fn));
  }
  // Atomic because post may be called from another thread than the one on which the test reads the
  // count.
  std::atomic<int> posts{0};
};

APP_TEST(Arrange, RepliesMoveTheFocusOrBecomeToasts) {
  // Declared outside the loop, so it outlives each scene that uses its client.
  quietDaemon daemon;
  struct replyCase {
    const char* what;
    base::Result<base::json::Raw> reply;
    std::string focus, toast;
  };
  const replyCase cases[] = {
      {"a reply naming a pane focuses it", base::json::Raw{R"({"focus":"p2"})"}, "p2", ""},
      {"a pane no longer there changes nothing", base::json::Raw{R"({"focus":"gone"})"}, "p1", ""},
      {"an empty reply changes nothing", base::json::Raw{}, "p1", ""},
      {"too small in the catalog's words", base::Err(client::ErrTooSmall()), "p1", loc::ToastLayoutTooSmall()},
      {"any other error as it is", base::Err(base::Error("no such session")), "p1", "no such session"},
  };
  EXPECT_EQ(loc::ToastLayoutTooSmall(),
            "The panes would be too small for this layout. Close a pane or make the window larger.");
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // Gives the case's reply whatever the method and its parameters are.
    methodLog log([&](const std::string&, const base::json::Value&) { return tc.reply; });
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d));
    App& a = *s.a;
    auto q = std::make_shared<countingQueue>();
    a.setQueue(q);
    // arrange returns without sending when the session's machine has no client.
    a.local()->cl = daemon.client();
    a.local()->conn = connReady;
    a.st.Sessions = {arrangedSession({{"p1", {0, 0, 50, 50}}, {"p2", {50, 0, 50, 50}}})};
    a.arrange(a.st.Sessions[0], "mode", [](proto::ArrangeParams& p) { p.Mode = "master-stack"; });
    ASSERT_TRUE(s.until([&] { return log.count("arrange ") == 1; }));
    // The pane comes from the session's focus and the mode from the callback, which shows that
    // both reach the request.
    EXPECT_EQ(arrangeSent(log)[0], json::parse(R"({"session":"s1","op":"mode","mode":"master-stack","pane":"p1"})"));
    // Once the reply's work is posted, a marker posted after it runs after it.
    ASSERT_TRUE(s.until([&] { return q->posts >= 1; }));
    bool after = false;
    vexa::postMain([&] { after = true; });
    ASSERT_TRUE(s.until([&] { return after; }));
    EXPECT_EQ(a.pendingToast.last(), tc.toast);
    EXPECT_EQ(a.focusOf(a.st.Sessions[0]), tc.focus);
    // wantFocus is set only along with an accepted focus, so the other four cases leave it empty.
    EXPECT_EQ(a.wantFocus, tc.focus == "p2" ? "p2" : "");
  }

  // Without a client on the session's machine nothing is sent and nothing shows.
  methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  s.a->st.Sessions = {arrangedSession({{"p1", {0, 0, 50, 50}}})};
  s.a->arrange(s.a->st.Sessions[0], "next");
  EXPECT_EQ(log.count("arrange"), 0);
  EXPECT_EQ(s.a->pendingToast.last(), "");
}

// --- On screen -----------------------------------------------------------------------------

// The arranged session s1 filling an 800 × 600 headless window (8 × 12 pixels a cell of
// its 100 × 50 box), its methods logged.
struct arrWin {
  explicit arrWin(proto::Session sess) : s(deps()), win([this](ui::Context& c) { view(c); }, 800, 600) {
    App& a = *s.a;
    a.loaded = true;
    a.local()->cl = daemon.client();
    a.local()->conn = connReady;
    a.st.Sessions = {std::move(sess)};
  }
  appDeps deps() {
    appDeps d;
    d.method = log.fn();
    return d;
  }
  void view(ui::Context& c) {
    // Looked up by id on each build, so the view shows the app's current session, with the changes
    // a drag has made to it, and not the copy the test passed in.
    const proto::Session* now = s.a->sessionByID("s1");
    if (now == nullptr) return;
    c.Key("root");
    ui::Column(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).AlignItems(ui::Stretch).Children([&] {
      s.a->arranged(c, pal, *now, true, {}, 1);
    });
  }
  void frame() {
    // Emptied before each frame, so nothing recorded for the last frame is carried into this one.
    motionWatch& m = s.a->motion;
    m.now.clear();
    m.placed.clear();
    m.width.clear();
    win.clock.Advance(16ms);
    win.frame();
  }
  ui::node* find(std::string_view key, ui::node* from = nullptr) {
    return ui::testing::findNode(from ? from : win.rt.c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // Cards share inner keys such as "grip" and "e-br", so from narrows the search to one card. A
  // zero rectangle means that nothing was found or that it has no state; the tests assert a size
  // before dragging from it, since a press would otherwise land at the corner of the window.
  ui::Rect box(std::string_view key, ui::node* from = nullptr) {
    ui::node* n = find(key, from);
    if (!n || !n->st) return {};
    return ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
  }
  // Presses in the middle of the box, moves by (dx, dy) over a few frames and releases.
  void drag(ui::Rect from, float dx, float dy, const std::function<void()>& during = nullptr) {
    const float x = from.X + from.W / 2, y = from.Y + from.H / 2;
    win.press(x, y);
    frame();
    // Four even steps, each with its own frame, make the movement arrive in parts, as a real drag
    // does. A drag of 80 pixels is heard as four moves of 20, which the code under test has to add
    // up.
    for (int i = 1; i <= 4; ++i) {
      win.move(x + dx * static_cast<float>(i) / 4, y + dy * static_cast<float>(i) / 4);
      frame();
    }
    // Cards are placed before their handles hear this frame's movement.
    frame();
    // Runs with the button still down, so it sees the live drag: the preview, the accent line and
    // the drag record.
    if (during) during();
    win.release(x + dx, y + dy);
    // The first frame hears the release and the second draws from the state it left.
    frame();
    frame();
  }
  // The session has to exist and have an arrangement. An id without a rectangle makes at() throw,
  // which fails the test.
  const proto::Rect& rectOf(const std::string& id) { return s.a->sessionByID("s1")->Arrange->Rects.at(id); }

  // The order of these members matters. deps() reads log while s is being built, and the window
  // draws through s and pal, so each stands after what it uses and is destroyed before it.
  quietDaemon daemon;
  methodLog log;
  testing::scene s;
  palette pal = ownLook(false)->pal;
  ui::testing::window win;
};

// p1 covers columns 10 to 50 and rows 10 to 30, p2 columns 60 to 90 and rows 20 to 40. Both lie
// inside the box, so neither is cascaded and each card shows at its stored place.
proto::Session floatingSession() {
  proto::Session s = arrangedSession({{"p1", {10, 10, 40, 20}}, {"p2", {60, 20, 30, 20}}});
  s.LayoutMode = "floating";
  s.Arrange->Float = {"p1", "p2"};
  return s;
}

APP_TEST(Arrange, AFloatingPaneMovesByItsHeader) {
  arrWin w(floatingSession());
  w.frame();
  w.frame();
  const ui::Rect card = w.box("at-p1");
  // Column 10 at 8 pixels a cell.
  EXPECT_EQ(card.X, 80);
  EXPECT_EQ(card.W, 320 - 8) << "a floating pane off the right edge gives up the gap";
  EXPECT_EQ(w.s.a->isFloating("p1"), true);
  ASSERT_NE(w.find("e-br", w.find("at-p1")), nullptr) << "floating panes have resize handles";

  const ui::Rect grip = w.box("grip", w.find("at-p1"));
  ASSERT_GT(grip.W, 0);
  // 80 × 48 pixels are 10 columns and 4 rows, so the pane at cell (10, 10) goes to (20, 14) and
  // its card from 80 to 160 pixels.
  w.drag(grip, 80, 48, [&] {
    EXPECT_EQ(w.box("at-p1").X, 160) << "the card follows the pointer";
    EXPECT_EQ(w.find("snap"), nullptr) << "no zone in the middle of the area";
  });
  EXPECT_EQ(w.rectOf("p1"), (proto::Rect{20, 14, 40, 20})) << "shown at once";
  EXPECT_EQ(w.box("at-p1").X, 160);
  // The local rectangle changes first, and the request may reach the log later. Expecting exactly
  // one shows that the steps of the drag send nothing by themselves.
  ASSERT_TRUE(base::testutil::Eventually([&] { return arrangeSent(w.log).size() == 1; }));
  const json req = arrangeSent(w.log)[0];
  EXPECT_EQ(req["op"], "rect");
  EXPECT_EQ(req["pane"], "p1");
  EXPECT_EQ(req["rect"], json::parse(R"({"x":20,"y":14,"w":40,"h":20})"));
  // The pointer travels as a rectangle of a single cell.
  EXPECT_EQ(req["at"]["w"], 1);
  EXPECT_EQ(w.s.a->fdrag.session, "") << "the drag ended";
  EXPECT_EQ(w.s.a->focusOf(*w.s.a->sessionByID("s1")), "p1");
}

APP_TEST(Arrange, TheTopEdgePreviewsAMaximisedPane) {
  arrWin w(floatingSession());
  w.frame();
  w.frame();
  const ui::Rect grip = w.box("grip", w.find("at-p2"));
  ASSERT_GT(grip.W, 0);
  // To the top of the area in its middle: 400 across, 6 down.
  const float dx = 400 - (grip.X + grip.W / 2), dy = 6 - (grip.Y + grip.H / 2);
  w.drag(grip, dx, dy, [&] {
    // The zone is the whole 800 × 600 area, and the preview is drawn 4 pixels inside it on each
    // side, which leaves 792 × 592.
    const ui::Rect snap = w.box("snap");
    EXPECT_EQ(snap.X, 4);
    EXPECT_EQ(snap.Y, 4);
    EXPECT_EQ(snap.W, 792);
    EXPECT_EQ(snap.H, 592);
  });
  EXPECT_EQ(w.find("snap"), nullptr);
  // The local rectangle is already the snapped one, while the request below still holds the pane's
  // own 30 columns and leaves the zone to be found from the pointer's cell.
  EXPECT_EQ(w.rectOf("p2"), (proto::Rect{0, 0, 100, 50})) << "the pane takes the whole box at once";
  ASSERT_TRUE(base::testutil::Eventually([&] { return arrangeSent(w.log).size() == 1; }));
  const json req = arrangeSent(w.log)[0];
  EXPECT_EQ(req["rect"]["w"], 30) << "the request carries the dragged rectangle";
  EXPECT_EQ(req["rect"]["y"], 0) << "clamped into the box";
  // 400 / 8 is column 50, and 6 / 12 = 0.5 rounds away from zero to row 1.
  EXPECT_EQ(req["at"], json::parse(R"({"x":50,"y":1,"w":1,"h":1})")) << "and the pointer's cell";
}

APP_TEST(Arrange, ResizingFromTheLeftEdgeStopsAtTwentyCells) {
  arrWin w(floatingSession());
  w.frame();
  w.frame();
  const ui::Rect edge = w.box("e-l", w.find("at-p1"));
  ASSERT_GT(edge.H, 0);
  // 600 pixels are 75 columns, which would take the left edge from 10 to 85, past the right edge
  // at 50. It stops at 50 - 20 = 30.
  w.drag(edge, 600, 0);
  EXPECT_EQ(w.rectOf("p1"), (proto::Rect{30, 10, 20, 20})) << "the right edge stays at 50";
  ASSERT_TRUE(base::testutil::Eventually([&] { return arrangeSent(w.log).size() == 1; }));
  const json req = arrangeSent(w.log)[0];
  EXPECT_EQ(req["rect"], json::parse(R"({"x":30,"y":10,"w":20,"h":20})"));
  EXPECT_FALSE(req.contains("at")) << "a resize sends no pointer";
}

// The line starts at a share of 0.5. A drag of 1000 pixels over a width of 800 is a change of
// 1.25, so it runs into the limit at 0.9 or 0.1, while 80 pixels add 0.1 and give 0.6. The third
// case ends at 0.9 on screen, but its master lies after the line, so 0.1 is sent.
APP_TEST(Arrange, TheMasterLineStopsAtTenAndNinetyPercent) {
  struct lineCase {
    const char* what;
    bool before;
    float dx;
    double want;
  };
  const lineCase cases[] = {
      {"master before the line, dragged far right", true, 1000, 0.9},
      {"master before the line, dragged far left", true, -1000, 0.1},
      {"master after the line sends one minus the share", false, 1000, 0.1},
      {"a small move", true, 80, 0.6},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    proto::Session s = arrangedSession({{"p1", {0, 0, 50, 50}}, {"p2", {50, 0, 50, 50}}});
    s.LayoutMode = "master-stack";
    s.Arrange->Master = proto::MasterLine{.Vertical = true, .At = 50, .Before = tc.before};
    arrWin w(s);
    w.frame();
    w.frame();
    const ui::Rect line = w.box("master-line");
    // Cell 50 of 100 is 400 pixels, less half the line's thickness of 8.
    EXPECT_EQ(line.X, 396);
    EXPECT_EQ(line.W, 8);
    w.drag(line, tc.dx, 0, [&] {
      EXPECT_EQ(w.s.a->mdrag.session, "s1");
      EXPECT_NE(w.find("line", w.find("master-line")), nullptr) << "the accent line shows while dragged";
    });
    EXPECT_EQ(w.s.a->mdrag.session, "");
    // One request for the whole drag, sent on release.
    ASSERT_TRUE(base::testutil::Eventually([&] { return arrangeSent(w.log).size() == 1; }));
    const json req = arrangeSent(w.log)[0];
    EXPECT_EQ(req["op"], "master.ratio");
    // The ratio is summed from several float steps, so it is compared with a small tolerance.
    EXPECT_NEAR(req["ratio"].get<double>(), tc.want, 1e-6);
    EXPECT_EQ(w.box("master-line").X, 396) << "the line stays until the daemon's next state";
  }
}

}  // namespace
}  // namespace dravo::app
