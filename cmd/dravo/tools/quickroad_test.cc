// The quick terminal on an X server of the test's own, with the stand-in daemon and a real
// shell: the system-wide shortcut, pressed while the main window has the keyboard, slides the
// quick window in on a new scratch pane whose shell answers typed commands; pressed again, it
// hides the window and gives the daemon's focus back to the tiled pane.

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/modules.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// A road run with the quick terminal bound to Ctrl+Alt+J.
struct quickRun : roadRun {
  quickRun() {
    EXPECT_TRUE(base::WriteFile(f.tmp.path() + "/config", "confirm-close = true\ncursor-style-blink = false\n"
                                                           "keybind = global:ctrl+alt+j=quickTerminal.toggle\n"));
  }
};

// The quick terminal's terminal once it has one.
std::shared_ptr<vt::Terminal> quickTermOf(App& a) {
  return ask<std::shared_ptr<vt::Terminal>>([&] { return a.quick.e ? a.quick.e->term : nullptr; });
}

TEST(QuickRoad, TheGlobalShortcutShowsAShellAndHidesIt) { vexa::gtkb::testing::runOnDisplay("QuickRoadToggle", true); }
TEST(DesktopScenario, DISABLED_QuickRoadToggle) {
  quickRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    EXPECT_EQ(ask<std::string>([&] { return a.quick.keys; }), "Ctrl+Alt+J") << "grabbed at start-up";

    // The hot key goes to the grab, whichever window has the keyboard.
    ASSERT_TRUE(xdo(window, {"key", "ctrl+alt+j"}));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.quick.shown; }); }));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("popup") == 1; })) << "one scratch pane is made";
    std::string scratch;
    ASSERT_TRUE(waitFor([&] {
      scratch = ask<std::string>([&] { return a.quick.pane; });
      auto t = quickTermOf(a);
      return !scratch.empty() && t && prompts(t->Text());
    })) << "a shell in the quick window";
    EXPECT_NE(scratch, pane);
    std::string quickWin;
    ASSERT_TRUE(waitFor([&] {
      auto found = run({"xdotool", "search", "--onlyvisible", "--name", loc::ActionQuickTerminal()});
      quickWin = found.out.substr(0, found.out.find('\n'));
      return !quickWin.empty();
    }));
    // The window slides down to the top of the work area, as wide as it and 0.4 as high.
    const auto wa = ask<vexa::platform::Rect>(
        [] { return vexa::Screen().DisplayNearestPoint(vexa::Screen().CursorScreenPoint()).WorkArea; });
    vexa::Rectangle b;
    EXPECT_TRUE(waitFor([&] {
      b = ask<vexa::Rectangle>([&] { return a.quick.win->Bounds(); });
      // The window manager may take the size a little after the place.
      return b.Y == wa.Y && b.Width == wa.Width && b.Height == static_cast<int64_t>(0.4 * wa.Height);
    })) << b.X << "," << b.Y << " " << b.Width << "x" << b.Height << " on a work area " << wa.Width << "x" << wa.Height;

    ASSERT_TRUE(typeLine(quickWin, "echo quick-$((6*7))"));
    EXPECT_TRUE(waitFor([&] {
      auto t = quickTermOf(a);
      return t && t->Text().find("quick-42") != std::string::npos;
    })) << quickTermOf(a)->Text();

    // Pressed again: hidden, and the daemon's focus is back on the tiled pane.
    // Typed where the keyboard is: activating a window first would move the focus, and the
    // quick window hides when it loses it (the grab's own taking of the focus is allowed for).
    ASSERT_TRUE(run({"xdotool", "key", "ctrl+alt+j"}).ok);
    ASSERT_TRUE(waitFor([&] { return !ask<bool>([&] { return a.quick.shown; }); }))
        << "visible " << ask<bool>([&] { return a.quick.win->IsVisible(); }) << ", focus on "
        << run({"xdotool", "getwindowfocus"}).out << " (quick " << quickWin << ", main " << window << ")";
    EXPECT_TRUE(waitFor([&] { return !ask<bool>([&] { return a.quick.win->IsVisible(); }); })) << "slid away";
    EXPECT_TRUE(waitFor([&] {
      return ask<std::string>([&] {
        const proto::Session* s = a.sessionByID(session);
        return s ? s->Focus : std::string();
      }) == pane;
    }));
    EXPECT_EQ(r.verbCount("popup"), 1);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
