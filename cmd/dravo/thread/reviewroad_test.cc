// An agent's changes in the cockpit on an X server of the test's own, with the stand-in
// daemon: the changes tab shows the diff of the worktree the agent's pane is in, and a note
// written under a file goes to the daemon as "review-note" and comes back on the page.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/cockpit/answer.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/review.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

std::vector<json> loggedVerb(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

// The rightmost element of that label: the focus view's, right of the sidebar and the list.
vexa::platform::RectF rightmost(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    vexa::platform::RectF best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label && n.Bounds.W > 0 && (best.W == 0 || n.Bounds.X > best.X)) best = n.Bounds;
    }
    return best;
  });
}

// Clicks the element of that label until done holds, a few times at most.
bool clickUntil(const std::string& window, const std::string& label, const std::function<bool()>& done) {
  for (int i = 0; i < 5; i++) {
    vexa::platform::RectF at;
    if (!waitFor([&] { return (at = rightmost(label)).W > 0; })) return false;
    if (!clickAt(window, at.X + at.W / 2, at.Y + at.H / 2)) return false;
    if (base::testutil::Eventually(done, 5s)) return true;
  }
  return false;
}

TEST(ReviewRoad, ChangesAndANote) { vexa::gtkb::testing::runOnDisplay("ReviewRoadChanges", true); }
TEST(DesktopScenario, DISABLED_ReviewRoadChanges) {
  roadRun r;
  // A repository with one commit and a change the agent made.
  const std::string repo = r.f.tmp.path() + "/repo";
  ASSERT_TRUE(run({"sh", "-c",
                   "git init -q -b main '" + repo + "' && cd '" + repo +
                       "' && mkdir src && printf 'package main\\n// old\\n' > src/main.go && git add . && "
                       "git -c user.name=t -c user.email=t@example.com commit -qm one && "
                       "printf 'package main\\n// one\\n// two\\n' > src/main.go"})
                  .ok);
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    // The agent works in the repository.
    ASSERT_TRUE(typeLine(window, "cd '" + repo + "'"));
    EXPECT_TRUE(waitFor([&] {
      json w = cl.Call("list-windows", {{"session", session}})["result"]["windows"];
      return !w.empty() && w[0].value("cwd", "") == repo;
    }));
    ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", session}, {"window", pane}, {"state", "done"}})
                    .contains("result"));
    ask<bool>([&] {
      a.toggleCockpit();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ck.selAgt.empty(); }); }));

    // A click that lands while the card still moves into place is clicked again.
    ASSERT_TRUE(clickUntil(window, ckTabTitle("changes"), [&] { return ask<std::string>([&] { return a.ck.tab; }) == "changes"; }))
        << ask<std::string>([&] { return a.ck.tab; });
    EXPECT_TRUE(waitFor([&] { return shows("src/main.go"); }));
    EXPECT_TRUE(shows(loc::CockpitFilesChanged(1)));
    EXPECT_TRUE(shows(loc::CockpitAgainst("main")));
    EXPECT_TRUE(shows("// two"));
    const auto asked = loggedVerb(r.log, "review-diff");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back()["args"].value("window", ""), pane);
    EXPECT_FALSE(asked.back().value("human", false));

    // A note under the file.
    ASSERT_TRUE(clickUntil(window, loc::CockpitAddNote(), [&] {
      return ask<bool>([&] {
        return a.ck.tabs && !a.ck.tabs->changes.empty() && !a.ck.tabs->changes.begin()->second->note.empty();
      });
    }));
    ASSERT_TRUE(typeLine(window, "keep the old comment"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "review-note").size() == 1; }));
    const auto noted = loggedVerb(r.log, "review-note");
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0]["args"].value("action", ""), "add");
    EXPECT_EQ(noted[0]["args"].value("window", ""), pane);
    EXPECT_FALSE(noted[0].value("human", false));
    EXPECT_TRUE(waitFor([&] { return shows("keep the old comment"); })) << "the note comes back with the changes";
    EXPECT_TRUE(shows(loc::CockpitNoteOn(1)));
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("keep the old comment"), std::string::npos) << "notes are never logged";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
