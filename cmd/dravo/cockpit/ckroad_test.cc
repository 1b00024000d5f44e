// The agent cockpit on an X server of the test's own, with openbox and the stand-in daemon:
// a working agent and one whose hook asked for permission; the sidebar counts one need, the
// cockpit shows it under "Needs you", the row menu settles it as the person, the jump opens
// the closed cockpit on the held row, and Escape closes it.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
namespace sk = standin::kelvo::testing;

bool clickAt(const std::string& window, vexa::platform::RectF r, int button) {
  return xdo(window, {"mousemove", "--window", window, std::to_string(static_cast<int>(r.X + r.W / 2)),
                      std::to_string(static_cast<int>(r.Y + r.H / 2)), "click", std::to_string(button)});
}

// The daemon's verb log lines of that verb, parsed.
std::vector<json> logged(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

TEST(CockpitRoad, NeedsSettleAndTheJump) { vexa::gtkb::testing::runOnDisplay("CockpitRoadNeeds", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadNeeds) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string first = newSession(a, r, window);
    ASSERT_FALSE(first.empty());
    const std::string working = panesShown(a).at(0);

    // A working agent set by the test verb, and a fake agent in a pane of its own whose
    // installed hook asks for permission, held until the person answers.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    std::string firstName;
    // Each reply is kept: a range over a member of a temporary would read it freed.
    const json sessions = cl.Call("list-sessions");
    for (const auto& s : sessions["result"]["sessions"]) {
      const json windows = cl.Call("list-windows", {{"session", s.value("name", "")}});
      for (const auto& w : windows["result"]["windows"]) {
        if (w.value("window_id", "") == working) firstName = s.value("name", "");
      }
    }
    ASSERT_FALSE(firstName.empty());
    ASSERT_TRUE(cl.Call("e2e-set-agent-state",
                        {{"session", firstName}, {"window", working}, {"state", "working"}, {"harness", "codex"}})
                    .contains("result"));
    // The agent has run once in the test's home, so its folder is there for the hook.
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
    auto installed = run({KELVO_BIN, "integration", "install", "claude-code"});
    ASSERT_TRUE(installed.ok) << installed.out;
    const json made = cl.Call("new-window", {{"session", firstName},
                                             {"command", {"python3", FAKEAGENT, "--pane", "claude-code",
                                                          "PermissionRequest:Bash:make test"}}});
    const std::string held = made["result"].value("window", "");
    ASSERT_FALSE(held.empty()) << made.dump();

    // The sidebar's agents row counts the one need.
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; }));
    const auto row = boundsOf(loc::ActionAgents());
    ASSERT_GT(row.W, 0);

    // Open: "Needs you" with the held call.
    ASSERT_TRUE(clickAt(window, row, 1));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitGroupNeeds()); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitAllowTool("Bash")); }));

    // Settle from the row menu: the third item of the held agent's row.
    // The sidebar's session row is labelled so too: the cockpit's row is the one holding the
    // held call's line; its right end has no text of its own, whose menu would be the text's.
    // The held call's whole line, laid out: its command may show a fetch after the tool.
    const std::string lineText = loc::CockpitAllowTool("Bash") + " make test";
    EXPECT_TRUE(waitFor([&] { return boundsOf(lineText).W > 0; }));
    const auto line = boundsOf(lineText);
    ASSERT_GT(line.W, 0);
    const auto claude = vexa::onMainValue<vexa::platform::RectF>([&] {
      for (const auto& n : automated.load()->AutomationTree().first.Nodes) {
        const auto& b = n.Bounds;
        if (n.Label == "claude" && b.X <= line.X && b.Y <= line.Y && b.X + b.W >= line.X + line.W && b.Y + b.H >= line.Y + line.H)
          return b;
      }
      return vexa::platform::RectF{};
    });
    ASSERT_GT(claude.W, 0);
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(static_cast<int>(claude.X + claude.W - 12)),
                             std::to_string(static_cast<int>(claude.Y + claude.H / 2)), "click", "3"}));
    EXPECT_TRUE(waitFor([&] { return menuShows(loc::CockpitDismiss()); }));
    ASSERT_TRUE(press(window, "Down"));
    ASSERT_TRUE(press(window, "Down"));
    ASSERT_TRUE(press(window, "Down"));
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return !logged(r.log, "mark-attention").empty(); })) << base::ReadFile(r.log).value_or("");
    const auto marks = logged(r.log, "mark-attention");
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back().value("human", false), true);
    EXPECT_EQ(marks.back()["args"].value("action", ""), "settle");
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("human_nonce"), std::string::npos);

    // Closed, the jump opens the cockpit on the held row.
    ask<bool>([&] {
      a.closeCockpit();
      return true;
    });
    ask<bool>([&] {
      a.jumpToAttention();
      return true;
    });
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ck.open && a.ck.sel.starts_with("i:") && a.ck.selAgt.ends_with(held); });
    }));
    // Open in the state is not yet drawn: the key goes to what the window shows.
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClose()); }));
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return !ask<bool>([&] { return a.ck.open; }); }));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
