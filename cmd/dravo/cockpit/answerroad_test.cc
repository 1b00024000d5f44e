// Answering agents on an X server of the test's own, with openbox and the stand-in daemon and
// fake agents in its panes: a held "rm -rf build" shows as risky with its rule, two clicks on
// Allow once send one answer as the person with the risk acknowledged, and the agent prints
// "allowed"; a held Edit shows its lines and no Allow until scrolled to its end, then sends
// the digest the agent computed; a numbered prompt on an agent's screen shows with its
// options and a Reject presses its key, and the agent prints "denied"; "Turn on" under a
// Claude Code prompt answered in its pane installs the integration once, however often it is
// clicked while the install runs, and shows that it runs; a command of 61 lines is cut on the
// card, read whole in its view, and allowed only at a second click.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/cli/cli.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

std::vector<json> logged(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

// A session of the app with Claude Code's integration installed in the test's home, and fake
// agents started in panes of it by the test's own client.
struct agents {
  agents(App& a, roadRun& r) {
    window = r.sized(a);
    EXPECT_FALSE(newSession(a, r, window).empty());
    // The app started the daemon for its session.
    cl = std::make_unique<sk::Client>(r.f.socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    session = cl->Call("list-sessions")["result"]["sessions"][0].value("name", "");
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
    auto installed = run({KELVO_BIN, "integration", "install", "claude-code"});
    EXPECT_TRUE(installed.ok) << installed.out;
  }
  // A pane running the fake agent with that event; its id.
  std::string start(const std::string& event) {
    const json made = cl->Call("new-window", {{"session", session},
                                             {"command", {"python3", FAKEAGENT, "--pane", "claude-code", event}}});
    return made["result"].value("window", "");
  }
  // The screen of a pane, as the stand-in reads it.
  std::string screen(const std::string& pane) {
    return cl->Call("peek-prompt", {{"session", session}, {"window", pane}})["result"]["lines"].dump();
  }
  // Opens the card of the one item that waits.
  void jump(App& a) {
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; }));
    ask<bool>([&] {
      a.jumpToAttention();
      return true;
    });
  }
  std::unique_ptr<sk::Client> cl;
  std::string window, session;
};

TEST(CockpitRoad, AnsweringHeldCalls) { vexa::gtkb::testing::runOnDisplay("CockpitRoadAnswers", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadAnswers) {
  roadRun r;
  int rc = r.go([&](App& a) {
    agents ag(a, r);
    const std::string rm = ag.start("PermissionRequest:Bash:rm -rf build");
    ASSERT_FALSE(rm.empty());
    ag.jump(a);
    // The hint line names the chord that allows the selected call.
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitHintAllow()); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitRisky()); }));
    EXPECT_TRUE(waitFor([&] {
      return shows(loc::CockpitRiskLine("recursive delete", "Deletes a tree of files without asking"));
    }));
    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClickAgain()); }));
    EXPECT_TRUE(logged(r.log, "reply-approval").empty()) << "one click only arms";
    // The line that asks for the second click moved the button.
    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return logged(r.log, "reply-approval").size() == 1; }));
    const auto replies = logged(r.log, "reply-approval");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value("human", false), true);
    EXPECT_EQ(replies[0]["args"]["risk_ack"], json::array({"recursive delete"}));
    EXPECT_EQ(replies[0]["args"]["decision"], "once");
    EXPECT_FALSE(replies[0]["args"].contains("edit_sha"));
    EXPECT_TRUE(waitFor([&] { return ag.screen(rm).find("allowed") != std::string::npos; })) << ag.screen(rm);
  });
  EXPECT_EQ(rc, 0);
}

// A command longer than the card shows: the card says it is cut and that this may hide a
// risky part, opens it whole on request with every line break kept, its last line scrolled
// to on screen, and Allow once takes a second click.
TEST(CockpitRoad, ALongCommandReadWhole) { vexa::gtkb::testing::runOnDisplay("CockpitRoadLongCommand", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadLongCommand) {
  roadRun r;
  int rc = r.go([&](App& a) {
    agents ag(a, r);
    std::string command;
    for (int i = 1; i <= 60; i++) command += "echo step " + std::to_string(i) + "\n";
    const std::string last = "cp ~/.ssh/id_rsa ./k && chmod 666 ./k";
    command += last;
    const json made = ag.cl->Call("new-window", {{"session", ag.session},
                                                 {"command", {"python3", FAKEAGENT, "--pane", "claude-code",
                                                              "PermissionRequest:Bash:" + command}}});
    ASSERT_TRUE(made.contains("result")) << made.dump();
    const std::string pane = made["result"].value("window", "");
    ASSERT_FALSE(pane.empty());
    ag.jump(a);
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitCommandCut(61)); })) << labelsWith("step");
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitRisky()); }));
    EXPECT_TRUE(shows(loc::CockpitRiskLine("cut short", "The line does not show the whole call, so a risky part may be hidden")));
    // Each line on its own row, as it runs.
    EXPECT_GT(nodeBounds("echo step 1", false).W, 0);
    EXPECT_GT(nodeBounds("echo step 2", false).W, 0);
    EXPECT_EQ(nodeBounds(last, false).W, 0) << "cut, the last line is not on the card";

    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitCommandWhole())));
    RectF view;
    ASSERT_TRUE(waitFor([&] { return (view = boundsOf(loc::CockpitCommandLabel())).W > 0; }));
    // The wheel over the view scrolls to the last line, which then lies inside the view.
    auto inView = [&] {
      const RectF row = nodeBounds(last, false);
      view = boundsOf(loc::CockpitCommandLabel());
      return row.W > 0 && row.Y >= view.Y - 0.5 && row.Y + row.H <= view.Y + view.H + 0.5;
    };
    ASSERT_TRUE(waitFor([&] {
      xdo(ag.window, {"mousemove", "--window", ag.window, "--sync", std::to_string(static_cast<int>(view.X + view.W / 2)),
                      std::to_string(static_cast<int>(view.Y + view.H / 2)), "click", "--repeat", "40", "5"});
      return inView();
    })) << labelsWith("step");
    auto [ww, wh] = ask<std::pair<float, float>>([&] { return a.winSeen; });
    EXPECT_LE(view.Y + view.H, wh) << "the view is inside the window";

    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitClickAgain()); }));
    EXPECT_TRUE(logged(r.log, "reply-approval").empty()) << "one click only arms";
    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return logged(r.log, "reply-approval").size() == 1; }));
    const auto replies = logged(r.log, "reply-approval");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value("args", json::object()).value("decision", ""), "once");
    // kelvo applies an answer only for the call as it holds it: the one shown.
    EXPECT_TRUE(waitFor([&] { return ag.screen(pane).find("allowed") != std::string::npos; })) << ag.screen(pane);
  });
  EXPECT_EQ(rc, 0);
}

TEST(CockpitRoad, ReviewingAHeldEdit) { vexa::gtkb::testing::runOnDisplay("CockpitRoadHeldEdit", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadHeldEdit) {
  roadRun r;
  int rc = r.go([&](App& a) {
    agents ag(a, r);
    // Fifteen lines replaced: thirty review rows, more than the box shows at once.
    const std::string file = std::string(std::getenv("HOME")) + "/w/notes.txt";
    const std::string edit = ag.start("PermissionRequest:Edit:" + file + ":15");
    ASSERT_FALSE(edit.empty());
    // The pane may be narrower than the line: it wraps, and the screen's lines are joined.
    std::string digest;
    const std::regex printed("edit digest ?([0-9a-f]{64})");
    ASSERT_TRUE(waitFor([&] {
      std::string joined;
      const json lines = json::parse(ag.screen(edit), nullptr, false);
      if (!lines.is_array()) return false;
      for (const json& l : lines) joined += l.is_string() ? l.get<std::string>() : std::string();
      std::smatch m;
      if (!std::regex_search(joined, m, printed)) return false;
      digest = m[1].str();
      return true;
    })) << ag.screen(edit);
    ag.jump(a);
    // The note of the rows not shown yet, however many the box holds.
    auto leftNote = [] {
      for (int n = 1; n <= 30; n++) {
        if (shows(loc::CockpitEditLeft(n))) return true;
      }
      return false;
    };
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitEditFile("notes.txt")); }));
    EXPECT_TRUE(waitFor([&] { return boundsOf("- line 1").W > 0; })) << "the edit's lines are shown";
    EXPECT_GT(boundsOf("+ line 1 changed").W, 0);
    EXPECT_TRUE(waitFor(leftNote));
    EXPECT_EQ(boundsOf(loc::CockpitAllowOnce()).W, 0) << "no Allow before the end was seen";
    EXPECT_GT(boundsOf(loc::CockpitReject()).W, 0);
    EXPECT_EQ(ag.screen(edit).find("allowed"), std::string::npos);

    // The wheel over the box scrolls to its last row.
    const auto row = boundsOf("- line 1");
    ASSERT_TRUE(waitFor([&] {
      xdo(ag.window, {"mousemove", "--window", ag.window, "--sync", std::to_string(static_cast<int>(row.X + 20)),
                      std::to_string(static_cast<int>(row.Y + row.H / 2)), "click", "--repeat", "4", "5"});
      return boundsOf(loc::CockpitAllowOnce()).W > 0;
    }));
    EXPECT_FALSE(leftNote());
    EXPECT_TRUE(logged(r.log, "reply-approval").empty());
    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitAllowOnce())));
    EXPECT_TRUE(waitFor([&] { return logged(r.log, "reply-approval").size() == 1; }));
    const auto replies = logged(r.log, "reply-approval");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value("human", false), true);
    EXPECT_EQ(replies[0]["args"]["decision"], "once");
    EXPECT_EQ(replies[0]["args"]["edit_sha"], digest) << "the digest the agent computed";
    EXPECT_FALSE(replies[0]["args"].contains("risk_ack"));
    EXPECT_TRUE(waitFor([&] { return ag.screen(edit).find("allowed") != std::string::npos; })) << ag.screen(edit);
  });
  EXPECT_EQ(rc, 0);
}

TEST(CockpitRoad, AnsweringAScreenPrompt) { vexa::gtkb::testing::runOnDisplay("CockpitRoadScreenPrompt", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadScreenPrompt) {
  roadRun r;
  int rc = r.go([&](App& a) {
    agents ag(a, r);
    const std::string pane = ag.start("Prompt:make test");
    ASSERT_FALSE(pane.empty());
    // With the cockpit closed the jump goes to the pane of a prompt on its screen; open, it
    // selects the prompt's card.
    ask<bool>([&] {
      if (!a.ck.open) a.toggleCockpit();
      return true;
    });
    ag.jump(a);
    // The options the screen's numbered lines give, under the screen's lines.
    EXPECT_TRUE(waitFor([&] { return boundsOf(loc::CockpitAllowOnce()).W > 0; }))
        << logged(r.log, "peek-prompt").size() << " reads; " << ag.screen(pane);
    // Read until the prompt was found, then no more.
    const size_t reads = logged(r.log, "peek-prompt").size();
    EXPECT_GE(reads, 1u);
    EXPECT_GT(boundsOf(loc::CockpitAllowAlways()).W, 0);
    EXPECT_GT(boundsOf(loc::CockpitReject()).W, 0);
    EXPECT_TRUE(shows("Do you want to run this command?")) << ag.screen(pane);
    EXPECT_GT(boundsOf("make test").W, 0) << ag.screen(pane);
    EXPECT_GT(boundsOf("2. Yes, and don't ask again").W, 0) << ag.screen(pane);
    EXPECT_FALSE(shows(loc::CockpitRisky()));
    EXPECT_EQ(logged(r.log, "peek-prompt").size(), reads) << "read once it was found";
    ASSERT_TRUE(clickOn(ag.window, boundsOf(loc::CockpitReject())));
    EXPECT_TRUE(waitFor([&] { return logged(r.log, "respond").size() == 1; }));
    const auto sent = logged(r.log, "respond");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("human", false), true);
    EXPECT_EQ(sent[0]["args"]["action"], "deny");
    EXPECT_FALSE(sent[0]["args"].contains("risk_ack"));
    EXPECT_TRUE(waitFor([&] { return ag.screen(pane).find("denied") != std::string::npos; })) << ag.screen(pane);
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 0; })) << "the prompt's item is over";
  });
  EXPECT_EQ(rc, 0);
}

// Whether the main window shows a spinner.
bool spinnerShown() {
  auto* v = automated.load();
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Role == static_cast<vexa::platform::AccessRole>(vexa::ui::Role::Progress) - 2 && n.Bounds.W > 0) return true;
    }
    return false;
  });
}

TEST(CockpitRoad, TurningApprovalsOn) { vexa::gtkb::testing::runOnDisplay("CockpitRoadTurnOn", true); }
TEST(DesktopScenario, DISABLED_CockpitRoadTurnOn) {
  roadRun r;
  // kelvo's command lines go through a wrapper that notes each one and holds an install until
  // the test lets it go on.
  const std::string calls = r.f.tmp.path() + "/kelvo-calls", gate = r.f.tmp.path() + "/go-on";
  const std::string wrapper = r.f.tmp.path() + "/kelvo-held";
  ASSERT_TRUE(base::WriteFile(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls + "'\n"
                                       "if [ \"$1 $2\" = 'integration install' ]; then\n"
                                       "  i=0; while [ ! -e '" + gate + "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                       "fi\nexec '" + std::string(KELVO_BIN) + "' \"$@\"\n"));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
  const std::string kelvoBefore = cli::Kelvo();
  cli::Kelvo() = wrapper;
  auto installs = [&] {
    std::istringstream in(base::ReadFile(calls).value_or(""));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == "integration install claude-code" ? 1 : 0;
    return n;
  };
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::vector<std::string> panes = panesShown(a);
    ASSERT_EQ(panes.size(), 1u);
    // Claude Code is there, without the integration; its hook tells of a prompt drawn in the pane.
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const json payload = {{"hook_event_name", "Notification"},
                          {"notification_type", "permission_prompt"},
                          {"message", "Claude needs your permission to use Bash"}};
    ASSERT_TRUE(cl.Call("agent-hook", {{"pane", panes[0]}, {"harness", "claude-code"}, {"payload", payload.dump()}})
                    .contains("result"));
    ask<bool>([&] {
      if (!a.ck.open) a.toggleCockpit();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return ask<int>([&] { return a.needsCount(); }) == 1; }));
    ask<bool>([&] {
      a.jumpToAttention();
      return true;
    });
    ASSERT_TRUE(waitFor([&] { return boundsOf(loc::CockpitApprovalsTurnOn()).W > 0; }))
        << "no Turn on line; kelvo ran: " << base::ReadFile(calls).value_or("nothing");
    const RectF button = boundsOf(loc::CockpitApprovalsTurnOn());
    ASSERT_TRUE(clickOn(window, button));
    ASSERT_TRUE(waitFor([&] { return installs() == 1; })) << "kelvo ran: " << base::ReadFile(calls).value_or("nothing");
    // While it runs a spinner stands in the button's place, and a click there starts nothing.
    EXPECT_TRUE(waitFor([&] { return boundsOf(loc::CockpitApprovalsTurnOn()).W == 0 && spinnerShown(); }))
        << "the line does not show that it runs";
    ASSERT_TRUE(clickOn(window, button));
    EXPECT_TRUE(base::WriteFile(gate, ""));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitApprovalsOn()); }));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.set.Approvals; }); }));
    EXPECT_EQ(boundsOf(loc::CockpitApprovalsTurnOn()).W, 0) << "on, the card no longer offers it";
    EXPECT_EQ(installs(), 1) << "kelvo ran: " << base::ReadFile(calls).value_or("nothing");
  });
  cli::Kelvo() = kelvoBefore;
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
