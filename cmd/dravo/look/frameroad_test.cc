// The window without a title bar, moved as a person moves it: a press on the free room of
// the top pane's header, the pointer dragged with the button held, the release; a double
// click there does what the desktop does for a title bar's (maximise, and back). Where the
// window is and its state are read from the X server, as the desktop has them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/textutil.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

struct spot {
  int x = 0, y = 0;
};
// The window's place on the screen.
spot placeOf(const std::string& window) {
  spot s;
  std::string out = run({"xdotool", "getwindowgeometry", "--shell", window}).out;
  for (std::string_view line : base::text::Split(out, '\n')) {
    if (line.starts_with("X=")) s.x = std::atoi(std::string(line.substr(2)).c_str());
    if (line.starts_with("Y=")) s.y = std::atoi(std::string(line.substr(2)).c_str());
  }
  return s;
}

TEST(Road, TheHeadersFreeRoomMovesAndMaximisesTheWindow) {
  vexa::gtkb::testing::runOnDisplay("RoadWindowDrag", true);
}
TEST(DesktopScenario, DISABLED_RoadWindowDrag) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 900, 600);
    ASSERT_TRUE(run({"xdotool", "windowmove", "--sync", window, "100", "60"}).ok);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    vexa::ui::Rect card;
    ASSERT_TRUE(waitFor([&] { return (card = cardOf(a, pane)).W > 0; }));
    const spot before = placeOf(window);

    // Between the header's items and its buttons, in the middle of its height.
    const int x = static_cast<int>(card.X + card.W * 0.6f), y = static_cast<int>(card.Y + 14);
    ASSERT_TRUE(run({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y),
                     "mousedown", "1"})
                    .ok);
    ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--sync", "40", "30"}).ok);
    ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--sync", "80", "50"}).ok);
    spot moved;
    EXPECT_TRUE(waitFor([&] {
      moved = placeOf(window);
      if (std::abs(moved.x - before.x - 120) <= 4 && std::abs(moved.y - before.y - 80) <= 4) return true;
      // On a loaded machine the window manager may take the move over only after the pointer
      // got there; it follows the next motion, as a hand on the mouse always makes one.
      run({"xdotool", "mousemove_relative", "--sync", "1", "0"});
      run({"xdotool", "mousemove_relative", "--sync", "--", "-1", "0"});
      return false;
    })) << "from " << before.x << "," << before.y << " to " << moved.x << "," << moved.y;
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}).ok);

    // Released, the window stays where it was put, and the pointer moves alone again.
    ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--sync", "30", "30"}).ok);
    ASSERT_TRUE(waitFor([&] {
      spot now = placeOf(window);
      return now.x == moved.x && now.y == moved.y;
    }));

    // A double click on the same room maximises the window, another one brings it back.
    auto doubleClick = [&] {
      vexa::ui::Rect now = cardOf(a, pane);
      return run({"xdotool", "mousemove", "--window", window, "--sync",
                  std::to_string(static_cast<int>(now.X + now.W * 0.6f)), std::to_string(static_cast<int>(now.Y + 14)),
                  "click", "--repeat", "2", "--delay", "80", "1"})
          .ok;
    };
    ASSERT_TRUE(doubleClick());
    EXPECT_TRUE(waitFor([&] { return wmState(window).find("MAXIMIZED_VERT") != std::string::npos; })) << wmState(window);
    ASSERT_TRUE(doubleClick());
    EXPECT_TRUE(waitFor([&] { return wmState(window).find("MAXIMIZED") == std::string::npos; })) << wmState(window);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
