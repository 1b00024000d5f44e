// Workspaces and floating panes on an X server of the test's own, with openbox, the stand-in
// daemon and real shells: Ctrl+2 shows the empty workspace 2, a pane made there, and Ctrl+1
// back to the first pane with its shell as it was; a session made floating through the
// daemon's socket, a pane dragged by its header with the pointer reaching the daemon with its
// new rectangle, its pixels moved by as much.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The pane's shell's process id, as `echo` prints it.
std::string shellPid(App& a, const std::string& window, const std::string& pane) {
  const std::string mark = "pid=";
  if (!typeLine(window, "clear; echo pid=$$")) return {};
  std::string row;
  waitFor([&] { return !(row = rowStarting(a, pane, mark)).empty(); });
  return row;
}

// The bounds of the first node of the main window's automation tree whose label holds the
// text; zero width for none.
vexa::platform::RectF labelled(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos) return n.Bounds;
    }
    return vexa::platform::RectF{};
  });
}

// A road run with one session whose pane's shell prompts and has the keyboard.
struct oneSession {
  std::string window, session, pane;
  bool ok = false;
  oneSession(App& a, roadRun& r) {
    window = r.sized(a);
    session = newSession(a, r, window);
    auto ps = panesShown(a);
    if (session.empty() || ps.size() != 1) return;
    pane = ps[0];
    ok = true;
  }
};

// --- Workspace 2 and back ------------------------------------------------------------------

TEST(WsRoad, AnEmptyWorkspaceGetsAPaneAndTheFirstKeepsItsShell) {
  vexa::gtkb::testing::runOnDisplay("WsRoadSwitch", true);
}
TEST(DesktopScenario, DISABLED_WsRoadSwitch) {
  roadRun r;
  int rc = r.go([&](App& a) {
    oneSession t(a, r);
    ASSERT_TRUE(t.ok);
    const std::string pid = shellPid(a, t.window, t.pane);
    ASSERT_FALSE(pid.empty());

    ASSERT_TRUE(press(t.window, "ctrl+2"));
    EXPECT_TRUE(waitFor([&] { return shows(loc::WorkspaceEmptyTitle(2)); })) << ::testing::PrintToString(r.sent.sent());
    EXPECT_EQ(loc::WorkspaceEmptyTitle(2), "Workspace 2 has no panes");
    EXPECT_TRUE(panesShown(a).empty());
    EXPECT_EQ(lastSent(r, "workspace").value("workspace", 0), 2);

    // A new pane there, with a shell of its own, from the empty workspace's button.
    vexa::platform::RectF button;
    ASSERT_TRUE(waitFor([&] { return (button = labelled(loc::WorkspaceNewPane())).W > 0; }));
    ASSERT_TRUE(clickAt(t.window, button.X + button.W / 2, button.Y + button.H / 2));
    std::string added;
    ASSERT_TRUE(waitFor([&] {
      auto ps = panesShown(a);
      auto term = ps.size() == 1 && ps[0] != t.pane ? termOf(a, ps[0]) : nullptr;
      if (!term || !prompts(term->Text())) return false;
      added = ps[0];
      return true;
    })) << ::testing::PrintToString(r.sent.sent());
    EXPECT_FALSE(shows(loc::WorkspaceEmptyTitle(2)));
    EXPECT_EQ(paneRow(r.f.socket(), added).value("workspace", 0), 2);

    // Back to 1: the first pane, its shell the same process.
    ASSERT_TRUE(press(t.window, "ctrl+1"));
    ASSERT_TRUE(waitFor([&] { return panesShown(a) == std::vector<std::string>{t.pane}; }));
    ASSERT_TRUE(focusByClick(a, t.window, t.pane));
    EXPECT_EQ(shellPid(a, t.window, t.pane), pid);
  });
  EXPECT_EQ(rc, 0);
}

// --- A floating pane dragged by its header -------------------------------------------------

// The daemon's name of the session holding the pane.
std::string sessionNameOf(const std::string& socket, const std::string& pane) {
  sk::Client cl(socket);
  if (!cl.Hello().contains("result")) return {};
  json listed = cl.Call("list-sessions");
  if (!listed.contains("result") || !listed["result"]["sessions"].is_array()) return {};
  for (const auto& s : listed["result"]["sessions"]) {
    const std::string name = s.value("name", "");
    json r = cl.Call("list-windows", {{"session", name}});
    if (!r.contains("result") || !r["result"]["windows"].is_array()) continue;
    for (const auto& w : r["result"]["windows"]) {
      if (w.is_object() && w.value("window_id", "") == pane) return name;
    }
  }
  return {};
}

// The rectangles of the pane the daemon was sent in "set-layout-state", in order.
std::vector<json> rectsSent(const std::string& log, const std::string& pane) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("verb", "") != "set-layout-state" || !j.contains("args")) continue;
    const json& ws = j["args"].value("windows", json::array());
    for (const auto& w : ws) {
      if (w.is_object() && w.value("window", "") == pane) out.push_back(w);
    }
  }
  return out;
}

// The mean difference of a w × h patch of a at (ax, ay) and b at (bx, by), per channel.
double patchDiff(const shot& a, int ax, int ay, const shot& b, int bx, int by, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto p = a.at(ax + x, ay + y), q = b.at(bx + x, by + y);
      for (int k = 0; k < 3; ++k) sum += std::abs(int(p[size_t(k)]) - int(q[size_t(k)]));
    }
  }
  return sum / (w * h * 3);
}

TEST(WsRoad, AFloatingPaneDraggedByItsHeaderMovesOnTheDaemon) {
  vexa::gtkb::testing::runOnDisplay("WsRoadFloat", true);
}
TEST(DesktopScenario, DISABLED_WsRoadFloat) {
  roadRun r;
  int rc = r.go([&](App& a) {
    oneSession t(a, r);
    ASSERT_TRUE(t.ok);
    // A second pane: an arrangement shows from two panes on.
    ASSERT_TRUE(press(t.window, "super+d"));
    ASSERT_TRUE(waitFor([&] { return panesShown(a).size() == 2 && terminalsShown() == 2; }));

    const std::string name = sessionNameOf(r.f.socket(), t.pane);
    ASSERT_FALSE(name.empty());
    {
      sk::Client cl(r.f.socket());
      ASSERT_TRUE(cl.Hello().contains("result"));
      json got = cl.Call("set-layout-state", {{"session", name}, {"workspace", 1}, {"mode", "floating"}});
      ASSERT_TRUE(got.contains("result")) << got.dump();
    }
    // Both panes float, placed by the engine, and the cards stand still.
    std::string top;
    proto::Rect was;
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(t.session);
        if (s == nullptr || !s->Arrange || s->Arrange->Float.size() != 2 || a.motion.moved) return false;
        top = a.focusOf(*s);
        auto it = s->Arrange->Rects.find(top);
        if (it == s->Arrange->Rects.end() || !a.isFloating(top) || a.cardBox[top].W <= 0) return false;
        was = it->second;
        return true;
      });
    })) << ask<std::string>([&] {
      const proto::Session* s = a.sessionByID(t.session);
      if (s == nullptr) return std::string("no session");
      std::string out = "mode " + s->LayoutMode + (s->Arrange ? " arranged" : " not arranged");
      if (s->Arrange) out += ", " + std::to_string(s->Arrange->Float.size()) + " floating";
      return out + (a.motion.moved ? ", moving" : "") + ", top " + top;
    }) << " " << [&] {
      sk::Client cl(r.f.socket());
      cl.Hello();
      return cl.Call("layout-tree", {{"session", name}, {"workspace", 1}}).dump();
    }();
    // The engine placed the unplaced panes; the daemon has their rectangles, and the app
    // shows them.
    ASSERT_TRUE(waitFor([&] { return !rectsSent(r.log, top).empty(); }));
    const size_t before = rectsSent(r.log, top).size();
    const json placed = rectsSent(r.log, top).back();
    vexa::ui::Rect card;
    ASSERT_TRUE(waitFor([&] {
      was = ask<proto::Rect>([&] {
        const proto::Session* s = a.sessionByID(t.session);
        if (s == nullptr || !s->Arrange || !s->Arrange->Rects.contains(top)) return proto::Rect{};
        return s->Arrange->Rects.at(top);
      });
      vexa::ui::Rect now = cardOf(a, top);
      const bool still = now.X == card.X && now.Y == card.Y && now.W > 0 && !ask<bool>([&] { return a.motion.moved; });
      card = now;
      // Two equal looks can fall between two frames while the card still slides from its
      // tile: it has settled once it stands where its cells put it.
      const bool atCells = ask<bool>([&] {
        const proto::Session* s = a.sessionByID(t.session);
        if (s == nullptr || !s->Arrange || s->Arrange->Box.W <= 0 || s->Arrange->Box.H <= 0) return false;
        const proto::Rect& box = s->Arrange->Box;
        const float pxw = a.area.W / float(box.W), pxh = a.area.H / float(box.H);
        return std::abs(now.X - a.area.X - pxw * float(was.X - box.X)) <= 1.5f &&
               std::abs(now.Y - a.area.Y - pxh * float(was.Y - box.Y)) <= 1.5f;
      });
      return still && atCells && was.X == placed.value("x", -1) && was.Y == placed.value("y", -1) &&
             was.W == placed.value("width", -1) && was.H == placed.value("height", -1);
    })) << placed.dump() << " " << was.X << "," << was.Y << " " << was.W << "x" << was.H;
    const shot pre = capture(t.window, 1280, 800);
    ASSERT_GT(pre.w, 0);

    // Down in the header's free stretch, moved in steps, let go.
    const int x = int(card.X + card.W / 2), y = int(card.Y + 16);
    const int dx = -160, dy = 96;
    auto move = [&](int tx, int ty) {
      return run({"xdotool", "mousemove", "--window", t.window, "--sync", std::to_string(tx), std::to_string(ty)}).ok;
    };
    ASSERT_TRUE(move(x, y));
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}).ok);
    for (int step = 1; step <= 8; ++step) {
      ASSERT_TRUE(move(x + dx * step / 8, y + dy * step / 8));
      EXPECT_TRUE(waitFor([&] { return cardOf(a, top).X <= card.X + dx * step / 8 + 2; }))
          << "step " << step << ": " << cardOf(a, top).X << " from " << card.X;
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}).ok);

    // The request, then the daemon's state, carry the dragged rectangle.
    ASSERT_TRUE(waitFor([&] {
      const json last = lastSent(r, "arrange");
      return last.is_object() && last.value("op", "") == "rect";
    }))
        << ::testing::PrintToString(r.sent.sent());
    const json req = lastSent(r, "arrange");
    EXPECT_EQ(req.value("pane", ""), top);
    const json rect = req["rect"];
    EXPECT_EQ(rect.value("w", 0), was.W);
    EXPECT_EQ(rect.value("h", 0), was.H);
    EXPECT_LT(rect.value("x", 0), was.X);
    EXPECT_GT(rect.value("y", 0), was.Y);
    ASSERT_TRUE(waitFor([&] { return rectsSent(r.log, top).size() > before; }));
    const json stored = rectsSent(r.log, top).back();
    EXPECT_EQ(stored.value("x", -1), rect.value("x", 0)) << stored.dump();
    EXPECT_EQ(stored.value("y", -1), rect.value("y", 0)) << stored.dump();
    EXPECT_EQ(stored.value("width", -1), was.W);
    EXPECT_EQ(stored.value("height", -1), was.H);

    // The card stands where the cells put it, and its header's pixels moved with it.
    vexa::ui::Rect after;
    ASSERT_TRUE(waitFor([&] {
      vexa::ui::Rect now = cardOf(a, top);
      const bool still = now.X == after.X && now.Y == after.Y && now.X < card.X;
      after = now;
      return still && !ask<bool>([&] { return a.motion.moved; });
    }));
    // Pixels a cell across: the work area's width (the arranged box fills it) over its cells.
    const float pxw = ask<float>([&] {
      const proto::Session* s = a.sessionByID(t.session);
      return s && s->Arrange && s->Arrange->Box.W > 0 ? a.area.W / float(s->Arrange->Box.W) : 0.0f;
    });
    ASSERT_GT(pxw, 0);
    EXPECT_NEAR(after.X - card.X, pxw * float(rect.value("x", 0) - was.X), 1.5);
    const int sx = int(std::lround(after.X - card.X)), sy = int(std::lround(after.Y - card.Y));
    EXPECT_NEAR(sx, dx, pxw) << "the move is the pointer's, to whole cells";
    shot post;
    ASSERT_TRUE(waitFor([&] { return (post = capture(t.window, 1280, 800)).w > 0; }));
    // The header's left part (icon and title): the same pixels, moved.
    const int px = int(card.X) + 12, py = int(card.Y) + 6, pw = 60, ph = 20;
    double best = 1e9;
    for (int ex = -1; ex <= 1; ++ex) {
      for (int ey = -1; ey <= 1; ++ey) best = std::min(best, patchDiff(pre, px, py, post, px + sx + ex, py + sy + ey, pw, ph));
    }
    EXPECT_LT(best, 6) << "the header's pixels moved by " << sx << ", " << sy;
    EXPECT_GT(patchDiff(pre, px, py, post, px, py, pw, ph), best) << "and are not where they were";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
