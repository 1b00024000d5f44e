// The pane in the window's top-right corner as a person meets it on an X server of the test's
// own, with openbox, the stand-in daemon and a real shell: with the pointer on its header, its
// hover controls and the button that reopens the right panel stand beside the app's menu and
// window buttons, not under them. What is shown is read from the accessibility tree.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

TEST(Road, TheCornerPanesControlsStandBesideTheWindowButtons) {
  vexa::gtkb::testing::runOnDisplay("RoadCornerHeader", true);
}
TEST(DesktopScenario, DISABLED_RoadCornerHeader) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const auto shown = panesShown(a);
    ASSERT_EQ(shown.size(), 1u);
    // Alone in its session the pane's controls are the two splits, down the last.
    const std::string split = ask<std::string>([&] { return a.paneTexts.splitDown; });
    const std::string reopen = ask<std::string>([&] { return a.paneTexts.showRight; });
    const std::string menu = ask<std::string>([] { return locales::WindowMenu(); });

    // The pointer comes to rest on the header, in the middle of the card.
    const vexa::ui::Rect card = cardOf(a, shown[0]);
    ASSERT_GT(card.W, 0);
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, "--sync", std::to_string(int(card.X + card.W / 2)),
                             std::to_string(int(card.Y + 20))}));
    RectF controls;
    ASSERT_TRUE(waitFor([&] { return (controls = boundsOf(split)).W > 0; })) << "the controls come in";
    const RectF button = boundsOf(reopen), menuButton = boundsOf(menu);
    ASSERT_GT(button.W, 0);
    ASSERT_GT(menuButton.W, 0);
    EXPECT_LE(button.X + button.W, menuButton.X) << "the reopen button is left of the menu button";
    EXPECT_LE(controls.X + controls.W, button.X) << "the controls are left of the reopen button";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
