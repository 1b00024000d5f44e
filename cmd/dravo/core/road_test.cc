// The whole road of a person at the app on an X server of the test's own, with openbox, the
// stand-in daemon and real shells: the empty state's start cards; Super+T making a session
// whose one card shows a live prompt, a typed command's output in the card's pixels and the
// grid the pane was given; splits, a divider drag and a zoom there and back; a close that asks
// while a program runs; the toast of a window too small to split; the daemon killed under a
// running loop, the window naming the sessions that ended and starting kelvo when asked; and
// a pane that waits for the person turning into a desktop notification whose default action
// selects its session. Each step is checked where another process sees it: the X server's
// pixels, the automation tree, the daemon's verb log and the app methods the app sent.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/mainloop.h"
#include "vexa/plugins/terminal/picture_test.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace sk = standin::kelvo::testing;
namespace vt = vexa::terminal;
using nlohmann::json;
using vexa::platform::RectF;

// The widest run of inked pixels in one row of the pane's terminal, as the X server has
// them; 0 when there is nothing to look at yet.
int widestInk(App& a, const std::string& window, const std::string& pane) {
  RectF at = terminalOf(a, pane);
  if (at.W <= 0) return 0;
  auto [ww, wh] = ask<std::pair<float, float>>([&] { return a.winSeen; });
  shot s = capture(window, static_cast<int>(ww), static_cast<int>(wh));
  if (s.w == 0) return 0;
  const int x0 = static_cast<int>(at.X + 0.5f), y0 = static_cast<int>(at.Y + 0.5f);
  const int x1 = std::min(static_cast<int>(at.X + at.W), s.w), y1 = std::min(static_cast<int>(at.Y + at.H), s.h);
  // The ground is the region's most common colour; ink is what differs from it clearly.
  std::map<uint32_t, int> counts;
  auto key = [](std::array<uint8_t, 3> c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; };
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) ++counts[key(s.at(x, y))];
  }
  if (counts.empty()) return 0;
  const uint32_t ground =
      std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) { return l.second < r.second; })->first;
  auto inked = [&](std::array<uint8_t, 3> c) {
    const int d = std::abs(int(c[0]) - int(ground >> 16 & 0xff)) + std::abs(int(c[1]) - int(ground >> 8 & 0xff)) +
                  std::abs(int(c[2]) - int(ground & 0xff));
    return d > 120;
  };
  int widest = 0;
  for (int y = y0; y < y1; ++y) {
    int run = 0;
    for (int x = x0; x < x1; ++x) {
      run = inked(s.at(x, y)) ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

// --- The empty state -----------------------------------------------------------------------

TEST(Road, TheEmptyStateOffersItsStartCards) { vexa::gtkb::testing::runOnDisplay("RoadStart", true); }
TEST(DesktopScenario, DISABLED_RoadStart) {
  roadRun r;
  int rc = r.go([&](App& a) {
    r.sized(a);
    const std::vector<std::string> cards = {"New agent", "Open folder", "Attach to a machine", "Resume a conversation"};
    auto shown = [&] { return std::all_of(cards.begin(), cards.end(), [](const std::string& c) { return boundsOf(c).W > 0; }); };
    EXPECT_TRUE(waitFor(shown));
    for (const auto& card : cards) EXPECT_GT(boundsOf(card).W, 0) << card;
    EXPECT_TRUE(shows("What should we work on?"));
  });
  EXPECT_EQ(rc, 0);
}

// --- A session over a live shell ----------------------------------------------------------

TEST(Road, SuperTShowsALiveShellWhoseOutputAndGridReachTheCard) {
  vexa::gtkb::testing::runOnDisplay("RoadShell", true);
}
TEST(DesktopScenario, DISABLED_RoadShell) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 1u);
    const std::string pane = ps[0];
    EXPECT_TRUE(waitFor([] { return terminalsShown() == 1; })) << terminalsShown() << " terminals";
    // The pane's stream was opened at the daemon.
    EXPECT_GT(r.verbCount("stream-pane"), 0);

    // A typed command's output shows in the card's pixels where the emulator has it.
    ASSERT_TRUE(typeLine(window, "echo ok-1"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "ok-1") == "ok-1"; })) << termOf(a, pane)->Text();
    std::string why;
    EXPECT_TRUE(waitFor([&] { return pixelsShowScreen(a, window, pane, why); })) << why;

    // The pane's size is the grid the card's terminal asked for, inside the work area's grid
    // the app told the daemon.
    ASSERT_TRUE(typeLine(window, "echo sz $(stty size)"));
    int rows = 0, cols = 0;
    EXPECT_TRUE(waitFor([&] {
      return std::sscanf(rowStarting(a, pane, "sz ").c_str(), "sz %d %d", &rows, &cols) == 2;
    })) << termOf(a, pane)->Text();
    auto t = termOf(a, pane);
    auto [vc, vr] = ask<std::pair<int, int>>([&] {
      vt::view* v = vt::view::of(*t);
      return v == nullptr ? std::pair<int, int>{0, 0} : std::pair<int, int>{v->cols, v->rows};
    });
    EXPECT_EQ(cols, vc);
    EXPECT_EQ(rows, vr);
    json row = paneRow(r.f.socket(), pane);
    EXPECT_EQ(row.value("width", 0), cols) << row.dump();
    EXPECT_EQ(row.value("height", 0), rows) << row.dump();
    // The grid the app keeps is the last it sent; a newer one may still be on its way while
    // the window settles.
    json grid;
    std::pair<int, int> kept, sentGrid;
    EXPECT_TRUE(waitFor([&] {
      grid = lastSent(r, "grid");
      sentGrid = {grid.value("cols", 0), grid.value("rows", 0)};
      kept = ask<std::pair<int, int>>([&] { return a.grid; });
      return grid.is_object() && kept == sentGrid;
    })) << ::testing::PrintToString(r.sent.sent()) << " kept " << kept.first << "x" << kept.second;
    EXPECT_GE(grid.value("cols", 0), cols) << grid.dump();
    EXPECT_GE(grid.value("rows", 0), rows) << grid.dump();
  });
  EXPECT_EQ(rc, 0);
}

// --- View > Bigger ---------------------------------------------------------------------------

// The menu's text size keys reach the panes: a row of full blocks, as wide as its cells, is
// wider on the X server after three steps of View > Bigger (Super+=), and back after Actual
// Size (Super+0).
TEST(Road, ViewBiggerGrowsAPanesCells) { vexa::gtkb::testing::runOnDisplay("RoadBigger", true); }
TEST(DesktopScenario, DISABLED_RoadBigger) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a).at(0);
    // Twenty full blocks, then a line to wait for.
    ASSERT_TRUE(typeLine(window, "clear; printf '\\342\\226\\210%.0s' $(seq 20); echo; echo blocks-drawn"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "blocks-drawn") == "blocks-drawn"; })) << screenOf(a, pane);
    const float size = ask<float>([&] { return a.set.FontSize; });
    const int cellW = ask<int>([&] {
      vt::view* v = vt::view::of(*termOf(a, pane));
      return v == nullptr ? 0 : v->cellW;
    });
    ASSERT_GT(cellW, 0);
    // The screen's text can be ahead of its pixels: wait for the whole row to be painted.
    int before = 0;
    EXPECT_TRUE(waitFor([&] { return (before = widestInk(a, window, pane)) >= 20 * cellW - 2; }))
        << before << " vs " << 20 * cellW - 2 << ": the blocks are the widest ink";

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(press(window, "super+equal"));
    EXPECT_TRUE(waitFor([&] { return ask<float>([&] { return a.set.FontSize; }) == size + 3; }))
        << ask<float>([&] { return a.set.FontSize; });
    int after = 0;
    EXPECT_TRUE(waitFor([&] { return (after = widestInk(a, window, pane)) > before; }))
        << "the blocks' row is " << after << " pixels wide, as before: " << before;

    ASSERT_TRUE(press(window, "super+0"));
    EXPECT_TRUE(waitFor([&] { return ask<float>([&] { return a.set.FontSize; }) == size; })) << "started at the default";
  });
  EXPECT_EQ(rc, 0);
}

// --- Splits, a divider drag and a zoom -----------------------------------------------------

TEST(Road, SplitsADividerDragAndAZoomReachTheDaemon) { vexa::gtkb::testing::runOnDisplay("RoadSplit", true); }
TEST(DesktopScenario, DISABLED_RoadSplit) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string first = panesShown(a)[0];

    // Super+D splits to the right, Super+Shift+D the new pane down.
    const int windows = r.verbCount("new-window");
    ASSERT_TRUE(press(window, "super+d"));
    ASSERT_TRUE(waitFor([&] { return panesShown(a).size() == 2 && terminalsShown() == 2; }))
        << terminalsShown() << " terminals; sent " << ::testing::PrintToString(r.sent.sent()) << "; verbs "
        << ::testing::PrintToString(verbs(r.log));
    EXPECT_EQ(r.sent.count("split "), 1);
    EXPECT_EQ(r.verbCount("new-window"), windows + 1);
    ASSERT_TRUE(press(window, "super+shift+d"));
    EXPECT_TRUE(waitFor([&] { return panesShown(a).size() == 3 && terminalsShown() == 3; }))
        << terminalsShown() << " terminals";
    EXPECT_EQ(r.sent.count("split "), 2);
    EXPECT_EQ(r.verbCount("new-window"), windows + 2);
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 3u);
    std::string right = ps[1] == first ? ps[0] : ps[1];
    // The cards side by side: the first at the left, the others in a column at the right.
    vexa::ui::Rect l, rt;
    EXPECT_TRUE(waitFor([&] {
      l = cardOf(a, first);
      rt = cardOf(a, right);
      return l.W > 0 && rt.W > 0 && l.X + l.W <= rt.X && !ask<bool>([&] { return a.motion.moved; });
    })) << l.X << "+" << l.W << " " << rt.X;

    // A drag of the divider between them: one "layout" when it is let go.
    const int layouts = r.sent.count("layout ");
    const int trees = r.verbCount("set-layout-tree");
    const int x = static_cast<int>((l.X + l.W + rt.X) / 2), y = static_cast<int>(l.Y + l.H / 2);
    auto move = [&](int to) {
      return run({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(to), std::to_string(y)}).ok;
    };
    ASSERT_TRUE(move(x));
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}).ok);
    // Step by step, each once the card followed the one before: the divider stays under the
    // pointer.
    for (int step = 1; step <= 6; ++step) {
      ASSERT_TRUE(move(x + step * 20));
      EXPECT_TRUE(waitFor([&] { return cardOf(a, first).W >= l.W + step * 20 - 2; }))
          << "step " << step << ": " << cardOf(a, first).W << " was " << l.W;
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}).ok);
    EXPECT_TRUE(waitFor([&] { return r.sent.count("layout ") > layouts; })) << ::testing::PrintToString(r.sent.sent());
    EXPECT_TRUE(waitFor([&] { return r.verbCount("set-layout-tree") > trees; }));
    EXPECT_NEAR(cardOf(a, first).W, l.W + 120, 2);
    EXPECT_EQ(r.sent.count("layout "), layouts + 1) << ::testing::PrintToString(r.sent.sent());

    // Zoom and back: "zoom" each time; zoomed, only the zoomed card is drawn.
    const std::string zoomed = ask<std::string>([&] {
      const proto::Session* s = a.sessionByID(session);
      return s == nullptr ? std::string() : a.focusOf(*s);
    });
    ASSERT_FALSE(zoomed.empty());
    ASSERT_TRUE(press(window, "super+shift+Return"));
    EXPECT_TRUE(waitFor([&] { return r.sent.count("zoom ") == 1; })) << ::testing::PrintToString(r.sent.sent());
    EXPECT_TRUE(waitFor([] { return terminalsShown() == 1; })) << terminalsShown() << " terminals";
    EXPECT_EQ(lastSent(r, "zoom").value("pane", ""), zoomed) << lastSent(r, "zoom").dump();
    ASSERT_TRUE(press(window, "super+shift+Return"));
    EXPECT_TRUE(waitFor([&] { return r.sent.count("zoom ") == 2; })) << ::testing::PrintToString(r.sent.sent());
    EXPECT_TRUE(waitFor([] { return terminalsShown() == 3; })) << terminalsShown() << " terminals";
    EXPECT_EQ(lastSent(r, "zoom").value("pane", ""), zoomed);
    EXPECT_EQ(r.sent.count("layout "), layouts + 1) << "a zoom sends no layout";
  });
  EXPECT_EQ(rc, 0);
}

// --- Closing a pane that runs a program ----------------------------------------------------

TEST(Road, ClosingAPaneThatRunsAProgramAsksFirst) { vexa::gtkb::testing::runOnDisplay("RoadClose", true); }
TEST(DesktopScenario, DISABLED_RoadClose) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+d"));
    ASSERT_TRUE(waitFor([&] { return panesShown(a).size() == 2 && terminalsShown() == 2; }));
    // The new pane has the focus and its shell the keys.
    std::string busy;
    ASSERT_TRUE(waitFor([&] {
      busy = ask<std::string>([&] {
        const proto::Session* s = a.sessionByID(session);
        return s == nullptr ? std::string() : a.focusOf(*s);
      });
      auto t = busy.empty() ? nullptr : termOf(a, busy);
      return t && prompts(t->Text());
    }));
    ASSERT_TRUE(typeLine(window, "sleep 100"));
    // Running once the daemon reports the program in the foreground.
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(session);
        const proto::Pane* p = s == nullptr ? nullptr : s->PaneByID(busy);
        return p != nullptr && p->Running;
      });
    })) << paneRow(r.f.socket(), busy).dump();
    ASSERT_TRUE(press(window, "super+w"));
    // The app asks: its confirmation is open with the pane's question and program ...
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.confirm.open; }); }));
    EXPECT_EQ(ask<std::string>([&] { return a.confirm.title; }), "Close this pane?");
    EXPECT_NE(ask<std::string>([&] { return a.confirm.detail; }).find("sleep"), std::string::npos)
        << ask<std::string>([&] { return a.confirm.detail; });
    // ... and the window shows it.
    EXPECT_TRUE(waitFor([] { return shows("Close this pane?"); }));
    EXPECT_EQ(r.sent.count("pane.close "), 0) << "nothing is closed before the answer";
    EXPECT_EQ(panesShown(a).size(), 2u);
  });
  EXPECT_EQ(rc, 0);
}

// --- A window too small to split ----------------------------------------------------------

TEST(Road, SplittingInASmallWindowToastsInstead) { vexa::gtkb::testing::runOnDisplay("RoadTooSmall", true); }
TEST(DesktopScenario, DISABLED_RoadTooSmall) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a, 640, 480);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const char* toast = "This pane is too small to split. Close a pane or make the window wider.";
    // Each split halves the focused pane until one no longer fits.
    for (int i = 0; i < 8 && !shows(toast); ++i) {
      const size_t had = panesShown(a).size();
      ASSERT_TRUE(press(window, "super+d"));
      EXPECT_TRUE(waitFor([&] { return panesShown(a).size() > had || shows(toast); }));
    }
    EXPECT_TRUE(waitFor([&] { return shows(toast); }));
    const int splits = r.sent.count("split ");
    const size_t panes = panesShown(a).size();
    EXPECT_GE(panes, 1u);
    EXPECT_EQ(static_cast<size_t>(splits) + 1, panes) << "the refused split sends nothing";
  });
  EXPECT_EQ(rc, 0);
}

// --- The daemon killed ---------------------------------------------------------------------

// The daemon's pid as its pid file holds it; 0 when there is none.
int daemonPid(const std::string& socket) {
  auto text = base::ReadFile(socket + ".pid");
  if (!text || text->empty()) return 0;
  return std::atoi(text->c_str());
}

// Whether the process runs (a zombie does not).
bool alive(int pid) {
  if (::kill(pid, 0) != 0) return false;
  auto st = base::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!st) return false;
  size_t close = st->rfind(')');
  return close == std::string::npos || close + 2 >= st->size() || (*st)[close + 2] != 'Z';
}

TEST(Road, AKilledDaemonIsNamedWithItsSessionsAndStartedWhenAsked) {
  vexa::gtkb::testing::runOnDisplay("RoadKill", true);
}
TEST(DesktopScenario, DISABLED_RoadKill) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    ASSERT_TRUE(typeLine(window, "while :; do echo tick; sleep 0.3; done"));
    ASSERT_TRUE(waitFor([&] { return !rowStarting(a, pane, "tick").empty(); })) << screenOf(a, pane);
    // A second session, made by another client.
    {
      sk::Client cl(r.f.socket());
      ASSERT_TRUE(cl.Hello().contains("result"));
      json made = cl.Call("new-session", {{"name", "other"}, {"window", true}});
      ASSERT_TRUE(made.contains("result")) << made.dump();
    }
    ASSERT_TRUE(waitFor([&] { return ask<size_t>([&] { return a.st.Sessions.size(); }) == 2; }));
    const int before = daemonPid(r.f.socket());
    ASSERT_GT(before, 0);
    const int starts = r.verbCount("start-server");

    ASSERT_EQ(::kill(before, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return !alive(before); }));
    // The window names the loss; no daemon was started in the old one's place.
    EXPECT_TRUE(waitFor([&] { return shows("The kelvo daemon stopped") && shows("Its 2 sessions ended"); }))
        << "conn " << ask<int>([&] { return a.local()->conn; }) << ", pid now " << daemonPid(r.f.socket());
    EXPECT_EQ(r.verbCount("start-server"), starts);
    const int now = daemonPid(r.f.socket());
    EXPECT_TRUE(now == 0 || now == before || !alive(now)) << now;
    EXPECT_EQ(ask<size_t>([&] { return a.st.Sessions.size(); }), 0u) << "the ended sessions left the sidebar";
    EXPECT_FALSE(shows("What should we work on?"));

    // Asked, the app starts kelvo and connects to it.
    const RectF start = boundsOf("Start kelvo");
    ASSERT_GT(start.W, 0);
    ASSERT_TRUE(clickOn(window, start));
    int after = 0;
    EXPECT_TRUE(waitFor([&] {
      int p = daemonPid(r.f.socket());
      if (p > 0 && p != before && alive(p)) after = p;
      return after != 0 && ask<bool>([&] { return a.local()->conn == connReady; }) && shows("What should we work on?");
    })) << "pid " << before << " then " << after;
    EXPECT_GT(r.verbCount("start-server"), starts);
    EXPECT_FALSE(shows("The kelvo daemon stopped"));
    sk::Client cl(r.f.socket());
    json hello = cl.Hello();
    EXPECT_EQ(hello["result"].value("pid", 0), after) << hello.dump();
  });
  EXPECT_EQ(rc, 0);
}

// --- A waiting pane's notification ---------------------------------------------------------

TEST(Road, AWaitingPaneNotifiesAndItsActionSelectsTheSession) {
  if (!base::LookPath("dunst") || !base::LookPath("dunstctl")) {
    if (base::testutil::InCI()) FAIL() << "dunst is not installed";
    GTEST_SKIP() << "dunst is not installed";
  }
  vexa::gtkb::testing::runOnDisplay("RoadNotify", true);
}
TEST(DesktopScenario, DISABLED_RoadNotify) {
  roadRun r;
  // dunst on the scenario's own bus, its notices staying until acted on.
  const std::string rc = r.f.tmp.path() + "/dunstrc";
  ASSERT_TRUE(base::WriteFile(rc,
                              "[global]\nfollow = none\n"
                              "[urgency_low]\ntimeout = 0\n[urgency_normal]\ntimeout = 0\n"
                              "[urgency_critical]\ntimeout = 0\n"));
  base::testutil::Child dunst;
  ASSERT_TRUE(dunst.Start({"dunst", "-config", rc}));
  auto dunstctl = [](std::vector<std::string> args) {
    args.insert(args.begin(), "dunstctl");
    return run(std::move(args));
  };
  ASSERT_TRUE(waitFor([&] { return dunstctl({"count", "displayed"}).ok; })) << "dunst is not on the bus";
  int status = r.go([&](App& a) {
    std::string window = r.sized(a);
    std::string mine = newSession(a, r, window);
    ASSERT_FALSE(mine.empty());
    // Another session, made by another client; the person keeps looking at the first.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    json made = cl.Call("new-session", {{"name", "needs-you"}, {"window", true}});
    ASSERT_TRUE(made.contains("result")) << made.dump();
    std::string other, pane;
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        for (const auto& s : a.st.Sessions) {
          if (s.Name == "needs-you" && !s.Panes.empty() && a.statuses.contains(s.ID)) {
            other = s.ID;
            pane = s.Panes[0].ID;
            return true;
          }
        }
        return false;
      });
    }));
    EXPECT_EQ(ask<std::string>([&] { return a.selected; }), mine);
    json set = cl.Call("e2e-set-agent-state",
                       {{"session", "needs-you"}, {"window", pane}, {"state", "waiting"}, {"message", "Pick a branch"}});
    ASSERT_TRUE(set.contains("result")) << set.dump();
    EXPECT_TRUE(waitFor([&] { return std::atoi(dunstctl({"count", "displayed"}).out.c_str()) == 1; }));
    // Its default action brings the session up.
    EXPECT_TRUE(dunstctl({"action", "0"}).ok);
    EXPECT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.selected; }) == other; }));
    // Acted on, it went to dunst's history, with the session's text.
    (void)dunstctl({"close-all"});
    std::string history;
    EXPECT_TRUE(waitFor([&] {
      history = dunstctl({"history"}).out;
      return history.find("Pick a branch") != std::string::npos;
    })) << history;
    EXPECT_NE(history.find("needs-you"), std::string::npos) << history;
  });
  EXPECT_EQ(status, 0);
  dunst.Stop();
}

}  // namespace
}  // namespace dravo::app
