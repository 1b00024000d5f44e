// The task board on an X server of the test's own, with the stand-in daemon: a task of the
// person's session shows as a card in its column, the cursor keys select it, and
// Alt+Shift+Right moves it a stage right, sent as the person.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/board.h"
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

TEST(BoardRoad, MoveACardRight) { vexa::gtkb::testing::runOnDisplay("BoardRoadMove", true); }
TEST(DesktopScenario, DISABLED_BoardRoadMove) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    // Another client adds the task, as the person.
    const std::string nonce = cl.Call("attach-presence")["result"].value("human_nonce", "");
    ASSERT_FALSE(nonce.empty());
    const json added =
        cl.Call("add-task", {{"session", session}, {"title", "Write the docs"}, {"stage", "todo"}, {"human_nonce", nonce}});
    ASSERT_TRUE(added.contains("result")) << added.dump();
    const std::string id = added["result"]["task"].value("id", "");

    // The board, from the cockpit header's button.
    ask<bool>([&] {
      a.toggleCockpit();
      return true;
    });
    vexa::platform::RectF button;
    ASSERT_TRUE(waitFor([&] { return (button = boundsOf(loc::CockpitTabBoard())).W > 0; }));
    ASSERT_TRUE(clickAt(window, button.X + button.W / 2, button.Y + button.H / 2));
    ASSERT_TRUE(waitFor([&] { return shows("Write the docs"); }));

    // Down selects the first card of the cursor's column.
    bool selected = false;
    for (int i = 0; i < 4 && !selected; i++) {
      ASSERT_TRUE(press(window, "Down"));
      selected = base::testutil::Eventually(
          [&] { return ask<std::string>([&] { return a.ck.board ? a.ck.board->sel : std::string(); }) == id; }, 10s);
    }
    ASSERT_TRUE(selected);
    ASSERT_TRUE(press(window, "alt+shift+Right"));
    ASSERT_TRUE(waitFor([&] { return loggedVerb(r.log, "set-task-stage").size() == 1; }))
        << base::ReadFile(r.log).value_or("");
    const json moved = loggedVerb(r.log, "set-task-stage")[0];
    EXPECT_EQ(moved.value("human", false), true);
    EXPECT_EQ(moved["args"].value("stage", ""), "plan");
    EXPECT_EQ(moved["args"].value("id", ""), id);
    EXPECT_EQ(moved["args"].value("session", ""), session);
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("Write the docs"), std::string::npos) << "titles are never logged";

    // The daemon has it in its new stage, and so has the board after its fetch.
    EXPECT_EQ(cl.Call("list-tasks", {{"session", session}})["result"]["tasks"][0].value("stage", ""), "plan");
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const TaskRow* t = a.ck.board ? a.ck.board->card(id) : nullptr;
        return t != nullptr && t->Stage == "plan" && !a.ck.board->loading;
      });
    }));
    EXPECT_GE(loggedVerb(r.log, "list-tasks").size(), 2u) << "fetched again after the move";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
