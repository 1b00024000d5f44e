// Global hot keys as root-window key grabs on a private Xvfb: accelerators as key symbols and
// masks, a press sent by xdotool reaches the handler with Caps Lock or Num Lock or neither,
// unregistering releases the grab, and another client's grab of the same key is refused.

#include "vexa/internal/linux/hotkeys.h"

#include "vexa/internal/accelerator/accelerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xserver_test.h"

// Xlib last: its macros would rename the framework's words.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;

TEST(Hotkeys, AcceleratorsAsKeysAndMasks) {
  struct row {
    const char* accelerator;
    unsigned long keysym;
    unsigned mods;
  };
  const row ok[] = {
      {"CmdOrCtrl+Shift+K", XK_k, Mod4Mask | ShiftMask},
      {"Alt+Space", XK_space, Mod1Mask},
      {"Ctrl++", XK_equal, ControlMask | ShiftMask},
      {"Super+Insert", XK_Insert, Mod4Mask},
      {"Ctrl+Alt+`", XK_grave, ControlMask | Mod1Mask},
      {"Shift+F20", XK_F20, ShiftMask},
      {"Super+Num0", XK_KP_0, Mod4Mask},
      {"Super+NumDec", XK_KP_Decimal, Mod4Mask},
      {"Ctrl+Enter", XK_Return, ControlMask},
  };
  for (const auto& r : ok) {
    auto got = hotkeyOf(r.accelerator);
    ASSERT_TRUE(got) << r.accelerator << ": " << got.error().Message();
    EXPECT_EQ(*got, (hotkeySpec{r.keysym, r.mods})) << r.accelerator;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"Super+F24", "vexa: key \"F24\" cannot be used in a global shortcut"},
      {"Super+F21", "vexa: key \"F21\" cannot be used in a global shortcut"},
      {"Ctrl+PrintScreen", "vexa: key \"PrintScreen\" cannot be used in a global shortcut"},
  };
  for (const auto& [text, want] : bad) {
    auto got = hotkeyOf(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().Message(), want);
  }
  // The parser's own errors come back as it gives them.
  auto parse = hotkeyOf("CmdOrCtrl+");
  ASSERT_FALSE(parse);
  EXPECT_EQ(parse.error().Message(), accelerator::Parse("CmdOrCtrl+", "darwin").error().Message());
}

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
  // With Caps Lock or Num Lock on, the same hot key.
  for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
    const size_t before = pressed.size();
    run({"xdotool", "key", lock});
    run({"xdotool", "key", "super+shift+k"});
    run({"xdotool", "key", lock});
    EXPECT_TRUE(d.settle([&] { return pressed.size() == before + 1; })) << lock;
  }
  ASSERT_EQ(pressed.size(), 3u);
  // The other accelerators of the table are grabbed and pressed too.
  ASSERT_TRUE(b.RegisterHotkey("3", "Alt+Space"));
  ASSERT_TRUE(b.RegisterHotkey("4", "Ctrl++"));
  ASSERT_TRUE(b.RegisterHotkey("5", "Super+Insert"));
  EXPECT_FALSE(b.RegisterHotkey("6", "Super+F24"));
  for (const char* keys : {"alt+space", "ctrl+shift+equal", "super+Insert"}) run({"xdotool", "key", keys});
  EXPECT_TRUE(d.settle([&] { return pressed.size() == 6; }));
  EXPECT_EQ(std::vector<std::string>(pressed.begin() + 3, pressed.end()), (std::vector<std::string>{"3", "4", "5"}));
  // Registering an id again moves it to the new key.
  ASSERT_TRUE(b.RegisterHotkey("5", "Super+Home"));
  run({"xdotool", "key", "super+Insert"});
  run({"xdotool", "key", "super+Home"});
  EXPECT_TRUE(d.settle([&] { return pressed.size() == 7; }));
  EXPECT_EQ(pressed.back(), "5");
  for (const char* id : {"3", "4", "5"}) b.UnregisterHotkey(id);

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
  // Nothing after unregistering: the next key the handler sees is another hot key's.
  ASSERT_TRUE(b.RegisterHotkey("7", "Super+End"));
  run({"xdotool", "key", "super+shift+k"});
  run({"xdotool", "key", "super+End"});
  EXPECT_TRUE(d.settle([&] { return pressed.size() == 8; }));
  EXPECT_EQ(pressed.back(), "7");
  b.UnregisterHotkey("7");

  // A key another client holds, even in one lock variant only, is an error, and none of its
  // other variants stay grabbed.
  const KeyCode j = XKeysymToKeycode(other, XStringToKeysym("j"));
  XGrabKey(other, j, ControlMask | Mod1Mask | LockMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  auto taken = b.RegisterHotkey("2", "Ctrl+Alt+J");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().Message(), "vexa: cannot register shortcut Ctrl+Alt+J, it may be used by another application (10)");
  EXPECT_TRUE(grabs("j", ControlMask | Mod1Mask)) << "the variants that went through were undone";
  // Two ids of ours on one key: the second is refused.
  ASSERT_TRUE(b.RegisterHotkey("8", "Ctrl+Alt+H"));
  EXPECT_FALSE(b.RegisterHotkey("9", "Ctrl+Alt+H"));
  XCloseDisplay(other);

  // A new keyboard layout puts Z on another key (German: where Y was): the grab follows it.
  ASSERT_TRUE(b.RegisterHotkey("z", "Ctrl+Alt+Z"));
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const KeyCode usZ = XKeysymToKeycode(dpy, XK_z);
  ASSERT_EQ(run({"setxkbmap", "de"}).code, 0);
  EXPECT_TRUE(d.settle([&] {
    XSync(dpy, False);
    return XKeysymToKeycode(dpy, XK_z) != usZ;
  }));
  const size_t before = pressed.size();
  run({"xdotool", "key", "ctrl+alt+z"});
  EXPECT_TRUE(d.settle([&] { return pressed.size() == before + 1; })) << "the grab moved with the layout";
  EXPECT_EQ(pressed.back(), "z");
  run({"setxkbmap", "us"});
}

}  // namespace
}  // namespace vexa::gtkb
