// The agent of a shell pane, on an X server of the test's own with openbox and the stand-in
// daemon: a person makes a session by Super+T, starts the stand-in agent at its prompt and
// the agent's hook asks for permission; the cockpit, opened by its keys, lists the agent
// under "Needs you", and Return shows the agent's pane with its text, the cockpit closed.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The stand-in agent's screen, which it draws over the shell's.
constexpr std::string_view agentLine = "fake claude-code";

// A session by Super+T with the stand-in agent started at its shell's prompt, its hook
// holding a permission request; the pane's id.
std::string agentAtPrompt(App& a, roadRun& r, const std::string& window) {
  const std::string session = newSession(a, r, window);
  EXPECT_FALSE(session.empty());
  if (session.empty()) return {};
  const std::string pane = panesShown(a).at(0);
  // The agent has run once in the test's home, so its folder is there for the hook.
  std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
  auto installed = run({KELVO_BIN, "integration", "install", "claude-code"});
  EXPECT_TRUE(installed.ok) << installed.out;
  EXPECT_TRUE(typeLine(window, std::string("python3 ") + FAKEAGENT + " --pane claude-code 'PermissionRequest:Bash:make test'"));
  EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; })) << screenOf(a, pane);
  return pane;
}

TEST(CockpitRoad, ReturnShowsTheAgentsShellPane) { vexa::gtkb::testing::runOnDisplay("CockpitRoadShellPane", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadShellPane) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string pane = agentAtPrompt(a, r, window);
    ASSERT_FALSE(pane.empty());

    // The cockpit by its keys, its held call under "Needs you" and selected.
    ASSERT_TRUE(press(window, "shift+super+a"));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitGroupNeeds()); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitAllowTool("Bash")); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClose()); }));
    // The reply box's key caps are this keyboard's.
    EXPECT_TRUE(waitFor([&] { return shows(actions::Label("CmdOrCtrl+V")); }));
    EXPECT_FALSE(shows("⌘"));

    ASSERT_TRUE(press(window, "Return"));
    // The cockpit closes on the pane, which shows the agent's text, and no toast says the
    // pane is gone.
    EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitClose()) && terminalOf(a, pane).W > 0; }))
        << "the cockpit is still up";
    EXPECT_FALSE(shows(loc::CockpitNoPane()));
    EXPECT_TRUE(waitFor([&] { return termOf(a, pane) && termOf(a, pane)->Text().find(agentLine) != std::string::npos; }))
        << screenOf(a, pane);
    std::string why;
    EXPECT_TRUE(waitFor([&] { return pixelsShowScreen(a, window, pane, why); })) << why;
    EXPECT_FALSE(shows(loc::CockpitNoPane()));
  });
  EXPECT_EQ(rc, 0);
}

// The cockpit opened by a click on the sidebar's Agents row, its board chosen by a click:
// Escape goes back to the list, and a second Escape closes the cockpit, wherever the clicks
// left the keyboard.
TEST(CockpitRoad, EscapeLeavesTheBoardAfterTheAgentsRow) { vexa::gtkb::testing::runOnDisplay("CockpitRoadBoardEscape", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadBoardEscape) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    // The board by its chord, then by a click on its button; with no session first, then
    // from the pane of an agent that waits.
    for (bool byClick : {false, true, false}) {
      if (byClick) {
        ASSERT_FALSE(agentAtPrompt(a, r, window).empty());
      }
      SCOPED_TRACE(byClick ? "the board's button" : "the board's chord");
      const auto row = boundsOf(loc::ActionAgents());
      ASSERT_GT(row.W, 0);
      ASSERT_TRUE(clickAt(window, row.X + row.W / 3, row.Y + row.H / 2));
      EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClose()); }));
      EXPECT_TRUE(waitFor([&] { return boundsOf(loc::CockpitTabBoard()).W > 0; }));
      if (byClick) {
        const auto board = boundsOf(loc::CockpitTabBoard());
        ASSERT_TRUE(clickAt(window, board.X + board.W / 2, board.Y + board.H / 2));
      } else {
        ASSERT_TRUE(press(window, "super+shift+k"));
      }
      EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitTypeToAddCard()); }));

      // Closed by the row and opened by it again: the board is still the view. (Each click
      // lands a little aside: the pointer's move to where it already is never ends.)
      ASSERT_TRUE(clickAt(window, row.X + row.W / 3 + 4, row.Y + row.H / 2));
      EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitClose()); }));
      ASSERT_TRUE(clickAt(window, row.X + row.W / 3 + 8, row.Y + row.H / 2));
      EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClose()) && shows(loc::CockpitTypeToAddCard()); }));

      ASSERT_TRUE(press(window, "Escape"));
      EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitTypeToAddCard()); })) << "the board is still shown";
      EXPECT_TRUE(shows(loc::CockpitClose()));
      ASSERT_TRUE(press(window, "Escape"));
      EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitClose()); })) << "the cockpit is still open";
    }
  });
  EXPECT_EQ(rc, 0);
}

// A session made by Super+T while the cockpit is open is shown in its place, and the line
// typed at once reaches its shell; so does a line typed after a click on a session's row.
// The first keys reach the cockpit's list as it closes, before the key owner's sink has the
// keyboard: they come with no text and must still type into the new pane.
TEST(CockpitRoad, ASessionMadeOrChosenIsShown) { vexa::gtkb::testing::runOnDisplay("CockpitRoadSessionShown", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadSessionShown) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string first = newSession(a, r, window);
    ASSERT_FALSE(first.empty());
    const std::string firstPane = panesShown(a).at(0);

    ASSERT_TRUE(press(window, "shift+super+a"));
    ASSERT_TRUE(waitFor([&] { return shows(loc::CockpitClose()); }));
    const int creates = r.sent.count("create ");
    ASSERT_TRUE(press(window, "super+t"));
    // Typed before the session is there.
    ASSERT_TRUE(typeLine(window, "echo made-$((6*7))"));
    EXPECT_TRUE(waitFor([&] { return r.sent.count("create ") > creates; }));
    EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitClose()); })) << "the cockpit is still open";
    std::string made;
    EXPECT_TRUE(waitFor([&] {
      made = ask<std::string>([&] { return a.selected; });
      if (made == first || made.empty()) return false;
      const auto ps = panesShown(a);
      return ps.size() == 1 && rowStarting(a, ps[0], "made-42") == "made-42";
    })) << (panesShown(a).empty() ? std::string() : screenOf(a, panesShown(a)[0]));

    // The first session's row, clicked with the cockpit open.
    ASSERT_TRUE(press(window, "shift+super+a"));
    ASSERT_TRUE(waitFor([&] { return shows(loc::CockpitClose()); }));
    const std::string label = ask<std::string>([&] {
      const proto::Session* s = a.sessionByID(first);
      auto l = a.sbLabels.find(first);
      return l != a.sbLabels.end() ? l->second : s != nullptr ? s->DisplayName(a.set.SessionName) : std::string();
    });
    const auto row = boundsOf(label);
    ASSERT_GT(row.W, 0) << label;
    ASSERT_TRUE(clickAt(window, row.X + row.W / 2, row.Y + row.H / 2));
    EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitClose()); })) << "the cockpit is still open";
    EXPECT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.selected; }) == first; }));
    ASSERT_TRUE(typeLine(window, "echo row-$((6*7))"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, firstPane, "row-42") == "row-42"; })) << screenOf(a, firstPane);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
