// Copy mode on an X server of the test's own, with the stand-in daemon and a real shell: the
// shell prints lines, the leader opens copy mode, vi keys select a line and copy it, the
// clipboard holds it, and after q the shell has the keyboard again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

bool copyOpen(App& a) {
  return ask<bool>([&] { return a.cm != nullptr; });
}

TEST(CopyRoad, TheLeaderOpensCopyModeAndKeysCopyALine) { vexa::gtkb::testing::runOnDisplay("CopyRoadYank", true); }
TEST(DesktopScenario, DISABLED_CopyRoadYank) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 1u);
    const std::string pane = ps[0];
    ASSERT_TRUE(typeLine(window, "clear; echo alpha; echo bravo-charlie"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "bravo") == "bravo-charlie"; }));
    ASSERT_TRUE(waitFor([&] { return prompts(termOf(a, pane)->Text()); }));

    // kelvo's default leader key for copy mode.
    ASSERT_TRUE(xdo(window, {"key", "ctrl+b", "bracketleft"}));
    ASSERT_TRUE(waitFor([&] { return copyOpen(a); }));
    // The cursor starts on the prompt's row: up one, to its start, select to its end, copy.
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "k", "0", "v", "dollar", "y"}));
    std::string clip;
    EXPECT_TRUE(waitFor([&] {
      clip = run({"xclip", "-o", "-selection", "clipboard"}).out;
      return clip == "bravo-charlie";
    })) << "the clipboard holds \"" << clip << "\"";
    EXPECT_TRUE(copyOpen(a)) << "copying keeps copy mode open";

    ASSERT_TRUE(xdo(window, {"key", "q"}));
    ASSERT_TRUE(waitFor([&] { return !copyOpen(a); }));
    ASSERT_TRUE(typeLine(window, "echo back-in-the-shell"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "back-in") == "back-in-the-shell"; }))
        << termOf(a, pane)->Text();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
