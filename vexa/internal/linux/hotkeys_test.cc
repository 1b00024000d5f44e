// Global hot keys as root-window key grabs on a private Xvfb: a press sent by xdotool reaches
// the handler with Caps Lock or not, unregistering releases the grab, and another client's
// grab of the same key is refused.

#include "vexa/internal/linux/hotkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xserver_test.h"

// Xlib last: its macros would rename the framework's words.
#include <X11/Xlib.h>
#undef Status

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;

TEST(Desktop, HotkeysGrabTheRootWindow) { runOnDisplay("Hotkeys"); }
TEST(DesktopScenario, DISABLED_Hotkeys) {
  testing::desk d;
  ASSERT_TRUE(d.b);
  Backend& b = *d.b;
  const std::vector<std::string>& pressed = d.app.hotkeys;
  base::testutil::TempDir scratch("hotkeys");
  auto run = [&](std::vector<std::string> argv) { return testing::pumpRun(d, scratch.path(), argv); };

  EXPECT_FALSE(b.RegisterHotkey("0", "CmdOrCtrl+"));
  ASSERT_TRUE(b.RegisterHotkey("1", "CmdOrCtrl+Shift+K"));
  EXPECT_EQ(run({"xdotool", "key", "super+shift+k"}).code, 0);
  EXPECT_TRUE(d.settle([&] { return pressed.size() == 1; }));
  EXPECT_EQ(pressed, std::vector<std::string>{"1"});
  // With Caps Lock on, the same hot key.
  run({"xdotool", "key", "Caps_Lock"});
  run({"xdotool", "key", "super+shift+k"});
  run({"xdotool", "key", "Caps_Lock"});
  EXPECT_TRUE(d.settle([&] { return pressed.size() == 2; }));

  // Another client cannot take it while we hold it, and can once it is released.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  auto grabs = [&](const char* key, unsigned mods) {
    bool failed = false;
    static bool* seen = nullptr;
    seen = &failed;
    auto old = XSetErrorHandler([](Display*, XErrorEvent*) {
      *seen = true;
      return 0;
    });
    const KeyCode code = XKeysymToKeycode(other, XStringToKeysym(key));
    XGrabKey(other, code, mods, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    XUngrabKey(other, code, mods, DefaultRootWindow(other));
    XSync(other, False);
    XSetErrorHandler(old);
    return !failed;
  };
  EXPECT_FALSE(grabs("k", ShiftMask | Mod4Mask));
  b.UnregisterHotkey("1");
  EXPECT_TRUE(grabs("k", ShiftMask | Mod4Mask)) << "released on unregister";
  run({"xdotool", "key", "super+shift+k"});
  EXPECT_FALSE(d.settle([&] { return pressed.size() > 2; }, std::chrono::milliseconds(300)));

  // A key another client holds is an error.
  const KeyCode j = XKeysymToKeycode(other, XStringToKeysym("j"));
  XGrabKey(other, j, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  auto taken = b.RegisterHotkey("2", "Ctrl+Alt+J");
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().Message().find("taken by another program"), std::string::npos);
  XCloseDisplay(other);
}

}  // namespace
}  // namespace vexa::gtkb
