// Answering agents on an X server of the test's own, with openbox and the stand-in daemon:
// a fake agent's held "rm -rf build" shows as risky with its rule, two clicks on Allow once
// send one answer as the person with the risk acknowledged, and the agent prints "allowed".

#include <gtest/gtest.h>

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

vexa::platform::RectF labelled(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == text) return n.Bounds;
    }
    return vexa::platform::RectF{};
  });
}

bool click(const std::string& window, vexa::platform::RectF r) {
  return xdo(window, {"mousemove", "--window", window, std::to_string(static_cast<int>(r.X + r.W / 2)),
                      std::to_string(static_cast<int>(r.Y + r.H / 2)), "click", "1"});
}

std::vector<json> logged(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

TEST(CockpitRoad, AnsweringHeldCalls) { vexa::gtkb::testing::runOnDisplay("CockpitRoadAnswers", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadAnswers) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
    auto installed = run({KELVO_BIN, "integration", "install", "claude-code"});
    ASSERT_TRUE(installed.ok) << installed.out;
    // The screen of a pane, as the stand-in reads it.
    auto screen = [&](const std::string& pane) {
      return cl.Call("peek-prompt", {{"session", session}, {"window", pane}})["result"]["lines"].dump();
    };
    auto agentIn = [&](const std::string& event) {
      const json made = cl.Call("new-window", {{"session", session},
                                               {"command", {"python3", FAKEAGENT, "--pane", "claude-code", event}}});
      return made["result"].value("window", "");
    };

    // A risky held call.
    const std::string rm = agentIn("PermissionRequest:Bash:rm -rf build");
    ASSERT_FALSE(rm.empty());
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; }));
    ask<bool>([&] {
      a.jumpToAttention();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitRisky()); }));
    EXPECT_TRUE(waitFor([&] {
      return shows(loc::CockpitRiskLine("recursive delete", "Deletes a tree of files without asking"));
    }));
    const auto allow = labelled(loc::CockpitAllowOnce());
    ASSERT_GT(allow.W, 0);
    ASSERT_TRUE(click(window, allow));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClickAgain()); }));
    EXPECT_TRUE(logged(r.log, "reply-approval").empty()) << "one click only arms";
    // The line that asks for the second click moved the button.
    ASSERT_TRUE(click(window, labelled(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return logged(r.log, "reply-approval").size() == 1; }));
    const auto replies = logged(r.log, "reply-approval");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value("human", false), true);
    EXPECT_EQ(replies[0]["args"]["risk_ack"], json::array({"recursive delete"}));
    EXPECT_EQ(replies[0]["args"]["decision"], "once");
    EXPECT_TRUE(waitFor([&] { return screen(rm).find("allowed") != std::string::npos; })) << screen(rm);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
