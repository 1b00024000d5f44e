// The ways out on an X server of the test's own, with the stand-in daemon: "Quit and end all
// sessions…" by its keys leaves the daemon no session; "Close project…" from a project's menu
// ends that project's sessions and no other; quitting while a preview still loads stops the
// preview's work and waits for it before the app ends.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/media.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

// Whether the app's main loop has ended: work can no longer be run there.
bool appEnded() { return !ask<bool>([] { return true; }); }

// The names of the daemon's sessions, asked of the daemon itself.
std::vector<std::string> daemonSessions(const std::string& socket) {
  sk::Client cl(socket);
  std::vector<std::string> out;
  if (!cl.Hello().contains("result")) return {"(no daemon)"};
  json listed = cl.Call("list-sessions");
  for (const auto& s : listed["result"]["sessions"]) out.push_back(s.value("name", ""));
  return out;
}

TEST(QuitRoad, QuitAndEndAllLeavesTheDaemonNoSession) { vexa::gtkb::testing::runOnDisplay("QuitRoadEndAll", true); }
TEST(DesktopScenario, DISABLED_QuitRoadEndAll) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_EQ(daemonSessions(r.f.socket()).size(), 1u);
    ASSERT_TRUE(press(window, "super+alt+q"));
    RectF ok;
    ASSERT_TRUE(waitFor([&] { return (ok = boundsOf(loc::ConfirmQuitAllAction())).W > 0; })) << "the dialog";
    EXPECT_TRUE(shows(loc::ConfirmQuitAllDetail(1)));
    ASSERT_TRUE(clickOn(window, ok));
    EXPECT_TRUE(waitFor(appEnded)) << "the app quits by itself: " << ask<std::string>([&] { return a.pendingToast.last(); });
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(daemonSessions(r.f.socket()).empty()) << ::testing::PrintToString(daemonSessions(r.f.socket()));
  EXPECT_GE(r.verbCount("kill-session"), 1);
}

TEST(QuitRoad, CloseProjectEndsItsSessionsOnly) { vexa::gtkb::testing::runOnDisplay("QuitRoadCloseProject", true); }
TEST(DesktopScenario, DISABLED_QuitRoadCloseProject) {
  roadRun r;
  // Three sessions in the project's space and one outside it, made before the app starts.
  ASSERT_TRUE(run({KELVO_BIN, "start-server"}).ok);
  {
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    for (const std::string name : {"p1", "p2", "p3", "keep"}) {
      ASSERT_TRUE(cl.Call("new-session", {{"name", name}, {"window", true}}).contains("result")) << name;
      if (name == "keep") continue;
      ASSERT_TRUE(cl.Call("set-session-space", {{"session", name}, {"space", "webshop"}}).contains("result"));
    }
  }
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    RectF head;
    ASSERT_TRUE(waitFor([&] { return (head = boundsOf("webshop")).W > 0; })) << "the project's group";
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(int(head.X + head.W / 2)),
                             std::to_string(int(head.Y + head.H / 2)), "click", "3"}));
    ASSERT_TRUE(waitFor([] { return menuShows(loc::SidebarCloseProjectMenu()); })) << "the project's menu";
    // Its last item.
    ASSERT_TRUE(press(window, "Up"));
    ASSERT_TRUE(press(window, "Return"));
    RectF ok;
    ASSERT_TRUE(waitFor([&] { return (ok = boundsOf(loc::SidebarCloseProject())).W > 0; })) << "the dialog";
    EXPECT_TRUE(shows(loc::ConfirmCloseProjectDetail(3)));
    ASSERT_TRUE(clickOn(window, ok));
    EXPECT_TRUE(waitFor([&] { return daemonSessions(r.f.socket()) == std::vector<std::string>{"keep"}; }))
        << ::testing::PrintToString(daemonSessions(r.f.socket()));
    EXPECT_TRUE(waitFor([] { return !shows("webshop"); })) << "the project is gone from the sidebar";
  });
  EXPECT_EQ(rc, 0);
}

// A film's facts that never come until the read is stopped.
struct heldFacts {
  std::mutex mu;
  std::condition_variable_any cv;
  bool entered = false;
  bool released = false;
  std::atomic<bool> returned{false}, stopped{false};
};

TEST(QuitRoad, QuittingWhileAPreviewLoadsStopsAndWaitsForIt) {
  vexa::gtkb::testing::runOnDisplay("QuitRoadPreviewLoading", true);
}
TEST(DesktopScenario, DISABLED_QuitRoadPreviewLoading) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/films";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  // The start of an MP4 file: its type box.
  ASSERT_TRUE(base::WriteFile(dir + "/clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12) + std::string(4084, '\0')));
  auto held = std::make_shared<heldFacts>();
  pv::nativeFacts = [held](const pv::Context& ctx, const std::string&) -> base::Result<pv::Facts> {
    std::unique_lock lock(held->mu);
    held->entered = true;
    held->cv.notify_all();
    held->cv.wait(lock, ctx.stop, [&] { return held->released; });
    held->stopped = ctx.Done();
    held->returned = true;
    return base::Err(base::Error("not read"));
  };
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd films"));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); }));
    ASSERT_TRUE(press(window, "super+alt+e"));
    // The film's row, the folder's only one; clicked again while the panel still slides in.
    bool chosen = false;
    for (int i = 0; i < 3 && !chosen; i++) {
      RectF row;
      ASSERT_TRUE(waitFor([&] { return (row = fileRow("clip.mp4")).W > 0; })) << "the film's row";
      ASSERT_TRUE(clickOn(window, row));
      chosen = base::testutil::Eventually(
          [&] { return ask<std::string>([&] { return a.side.files.cursor; }) == dir + "/clip.mp4"; }, 10s);
    }
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard lock(held->mu);
      return held->entered;
    })) << "the preview reads the film";
    ASSERT_TRUE(press(window, "super+q"));
    EXPECT_TRUE(waitFor(appEnded)) << "the app quits";
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(held->returned) << "the quit waited for the preview's work";
  EXPECT_TRUE(held->stopped) << "which was stopped, not left to finish";
  {
    std::lock_guard lock(held->mu);
    held->released = true;
  }
  held->cv.notify_all();
  pv::nativeFacts = nullptr;
}

}  // namespace
}  // namespace dravo::app
