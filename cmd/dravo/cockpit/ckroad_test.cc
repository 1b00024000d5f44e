// The agent cockpit on an X server of the test's own, with openbox and the stand-in daemon:
// a working agent and one whose hook asked for permission; the sidebar counts one need, the
// cockpit shows it under "Needs you", the row menu settles it as the person, the jump opens
// the closed cockpit on the held row, and Escape closes it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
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

// The bounds of the first node of the main window's automation tree whose label is the text.
vexa::platform::RectF labelledAs(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == text) return n.Bounds;
    }
    return vexa::platform::RectF{};
  });
}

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
    const std::string second = newSession(a, r, window);
    ASSERT_FALSE(second.empty());
    const std::string held = panesShown(a).at(0);
    ASSERT_NE(held, working);

    // A working agent set by the test verb, and a held permission request through the hook
    // command, run as an agent's hook runs it inside its pane.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    std::string firstName, secondName;
    for (const auto& s : cl.Call("list-sessions")["result"]["sessions"]) {
      const std::string name = s.value("name", "");
      for (const auto& w : cl.Call("list-windows", {{"session", name}})["result"]["windows"]) {
        if (w.value("window_id", "") == working) firstName = name;
        if (w.value("window_id", "") == held) secondName = name;
      }
    }
    ASSERT_TRUE(cl.Call("e2e-set-agent-state",
                        {{"session", firstName}, {"window", working}, {"state", "working"}, {"harness", "codex"}})
                    .contains("result"));
    const std::string event = R"({"hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"make test"}})";
    const std::string payload = r.f.tmp.path() + "/event.json";
    ASSERT_TRUE(base::WriteFile(payload, event));
    auto hook = run({"sh", "-c", std::string("KELVO_PANE_ID=") + held + " '" + KELVO_BIN +
                                     "' agent-hook claude-code --integration 1 < '" + payload + "'"});
    ASSERT_TRUE(hook.ok) << hook.out;

    // The sidebar's agents row counts the one need.
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; }));
    const auto row = labelledAs(loc::ActionAgents());
    ASSERT_GT(row.W, 0);

    // Open: "Needs you" with the held call.
    ASSERT_TRUE(clickAt(window, row, 1));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitGroupNeeds()); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitAllowTool("Bash")); }));

    // Settle from the row menu: the third item of the held agent's row.
    const auto claude = labelledAs("claude");
    ASSERT_GT(claude.W, 0);
    ASSERT_TRUE(clickAt(window, claude, 3));
    std::this_thread::sleep_for(300ms);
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
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return !ask<bool>([&] { return a.ck.open; }); }));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
