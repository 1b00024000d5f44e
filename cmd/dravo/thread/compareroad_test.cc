// Comparing a fan-out on an X server of the test's own, with the stand-in daemon: three
// attempts of one task in worktrees of a temporary repository are listed in the cockpit, the
// person opens the comparison, which shows all three, presses K and then Enter, and the one
// "keep-fan" goes out only after the read that Enter started, naming the siblings as that read
// listed them; the daemon, which checks the ignored files' digests, removes the other two.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/compare.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

// The compare and keep lines of the verb log, in order.
std::vector<json> fanVerbs(const std::string& log) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && (j.value("verb", "") == "compare-fan" || j.value("verb", "") == "keep-fan")) out.push_back(j);
  }
  return out;
}

bool sh(const std::string& dir, const std::string& script) {
  return run({"bash", "-euc", "cd \"$0\" && " + script, dir}).ok;
}

TEST(CompareRoad, KeepOneOfThreeAttempts) { vexa::gtkb::testing::runOnDisplay("CompareRoadKeep", true); }
TEST(DesktopScenario, DISABLED_CompareRoadKeep) {
  base::testutil::ScopedEnv path({"PATH", "GIT_CONFIG_NOSYSTEM"});
  roadRun r;
  const std::string repo = r.f.tmp.path() + "/app";
  const std::string bin = r.f.tmp.path() + "/bin";
  ASSERT_TRUE(sh(r.f.tmp.path(), "git init -q app && cd app && echo one > a.txt && echo .env > .gitignore && git add . && "
                                  "git -c user.name=T -c user.email=t@example.com commit -qm one && mkdir ../bin"));
  ASSERT_TRUE(base::WriteFile(bin + "/claude", "#!/bin/sh\nexec sleep 600\n").has_value());
  ASSERT_TRUE(sh(bin, "chmod +x claude"));
  path.Set("PATH", bin + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
  path.Set("GIT_CONFIG_NOSYSTEM", "1");

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.local()->cl != nullptr && a.local()->loaded; }); }));
    // Three attempts, each with a change, each done.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    json fan = cl.Call("fan", {{"prompt", "Fix it"}, {"count", 3}, {"name", "agent/fix"}, {"agent", "claude"},
                               {"repo", repo}, {"env", {{"PATH", bin + ":/usr/bin:/bin"}}}});
    ASSERT_TRUE(fan.contains("result")) << fan.dump();
    std::vector<std::string> sessions;
    for (const json& s : fan["result"]["sessions"]) {
      sessions.push_back(s["session"]);
      ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", s["session"]}, {"window", s["window_id"]}, {"state", "done"}})
                      .contains("result"));
    }
    ASSERT_EQ(sessions.size(), 3u);
    for (const char* l : {"a", "b", "c"}) ASSERT_TRUE(sh(repo + ".agent-fix-" + l, std::string("echo ") + l + " >> a.txt"));

    ask<bool>([&] {
      a.toggleCockpit();
      return true;
    });
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ck.letters.size() == 3 && !a.ck.selAgt.empty(); }); }));
    const auto button = boundsOf(loc::CockpitCompare());
    ASSERT_GT(button.W, 0);
    ASSERT_TRUE(clickAt(window, button.X + button.W / 2, button.Y + button.H / 2));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ck.cmp && a.ck.cmp->res && a.ck.cmp->res->Rows.size() == 3 && !a.ck.cmp->loading; });
    }));
    for (const char* l : {"a", "b", "c"}) EXPECT_TRUE(waitFor([&] { return shows(std::string("agent/fix-") + l); })) << l;
    const std::string kept = ask<std::string>([&] { return a.ck.cmp->focused()->Session; });
    const std::string letter = ask<std::string>([&] { return ckFanLetter(static_cast<size_t>(a.ck.cmp->focus)); });
    std::vector<std::string> siblings;
    for (const std::string& s : sessions) {
      if (s != kept) siblings.push_back(s);
    }

    // An ignored file appears in a sibling after the first read: the person sees it once the keep chord reads again.
    ASSERT_TRUE(sh(repo + "." + siblings[1], "echo token > .env"));
    const size_t before = fanVerbs(r.log).size();
    ASSERT_TRUE(press(window, "super+alt+k"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ck.cmp && a.ck.cmp->armed == kept && !a.ck.cmp->loading; });
    }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CompareKeepIgnored(1)); }));
    EXPECT_EQ(r.verbCount("keep-fan"), 0);
    ASSERT_TRUE(press(window, "Return"));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("keep-fan") == 1; })) << base::ReadFile(r.log).value_or("");
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ck.cmp == nullptr; }); }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CompareKept(2, letter, kept)); }));

    // Arming read, confirming read, then the one keep.
    const std::vector<json> lines = fanVerbs(r.log);
    ASSERT_EQ(lines.size(), before + 3) << base::ReadFile(r.log).value_or("");
    EXPECT_EQ(lines[before]["verb"], "compare-fan");
    EXPECT_EQ(lines[before + 1]["verb"], "compare-fan");
    const json keep = lines[before + 2];
    EXPECT_EQ(keep["verb"], "keep-fan");
    EXPECT_FALSE(keep.contains("human"));
    EXPECT_EQ(keep["args"]["session"], kept);
    EXPECT_EQ(keep["args"]["siblings"], json(siblings));
    const json read = cl.Call("compare-fan", {{"session", kept}})["result"];
    EXPECT_EQ(keep["args"]["fan_id"], read["fan_id"]);
    // The daemon took the digests: the siblings' worktrees are gone, the kept one stays.
    ASSERT_EQ(read["rows"].size(), 1u);
    EXPECT_EQ(read["rows"][0]["session"], kept);
    const std::string list = run({"git", "-C", repo, "worktree", "list", "--porcelain"}).out;
    for (const std::string& s : siblings) EXPECT_EQ(list.find("worktree " + repo + "." + s + "\n"), std::string::npos) << list;
    EXPECT_NE(list.find("worktree " + repo + "." + kept + "\n"), std::string::npos) << list;
    const std::string branches = run({"git", "-C", repo, "branch", "--list", "agent/*"}).out;
    for (const char* l : {"a", "b", "c"}) EXPECT_NE(branches.find(std::string("agent/fix-") + l), std::string::npos) << branches;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
