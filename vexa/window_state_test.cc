/*
 * Checks how saved window geometry is restored, captured and written, against a headless backend
 * with made-up displays. The bodies that run an application are DISABLED_ tests, which GoogleTest
 * skips in an ordinary run; a twin without the prefix names each one to expectChild. They need
 * this separation because the state map is loaded once per process, so bodies sharing a process
 * would see each other's entries. Stores and paths are therefore set up before runApp, and
 * displays before the first window.
 */
#include "vexa/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/testutil/testutil.h"
#include "base/timer.h"
#include "vexa/app.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// A store in memory: an empty saved means nothing was stored yet, and saves counts the successful
// writes only.
class memoryStore final : public WindowStateStore {
 public:
  std::optional<WindowStates> saved;
  int saves = 0;
  bool fail = false;
  base::Result<std::optional<WindowStates>> LoadWindowStates() override { return saved; }
  base::Status SaveWindowStates(const WindowStates& s) override {
    // Returns before saves and saved change, so a failed write leaves no trace in the store.
    if (fail) return base::Err("disk full");
    saves++;
    saved = s;
    return base::Ok();
  }
};

// The work area loses 25 points at the top: a 1000 by 800 display at the origin gives {0, 25,
// 1000, 775}.
platform::Display display(int x, int y, int w, int h, bool primary) {
  platform::Display d;
  d.Bounds = {x, y, w, h};
  d.WorkArea = {x, y + 25, w, h - 25};
  d.Primary = primary;
  return d;
}

void setDisplays(headless::Backend& hb, std::vector<platform::Display> ds) {
  // Read, changed and set back whole, so the backend's other answers stay as they were.
  auto a = hb.GetAnswers();
  a.displays = std::move(ds);
  hb.SetAnswers(a);
}

TEST(VexaWindowStateChild, DISABLED_RestoreFitsDisplays) {
  auto store = std::make_shared<memoryStore>();
  store->saved = WindowStates{
      {"gone", {3000, 100, 1600, 1200, false, false}},
      // 60 points of width inside the work area, wholly inside it vertically.
      {"narrow", {940, 100, 60, 300, false, false}},
      {"wide", {940, 100, 200, 300, false, false}},
      {"zero", {10, 10, 0, 300, false, false}},
  };
  App().SetWindowStateStore(store);
  runApp([&](headless::Backend& hb) {
    // The work area is 1000 by 775 from here on; restoring reads the displays when each window is
    // made.
    setDisplays(hb, {display(0, 0, 1000, 800, true)});
    struct Case {
      const char* key;
      bool center;
      platform::Rect bounds;  // what the backend was asked for
    };
    // "narrow" and "wide" both show 60 points of their width. That is all of the first, so it
    // stays in place, but short of the 100 the second needs, so it is centred at its own size.
    const Case cases[] = {
        // The second display is gone: centred on the primary one, the size cut to its work area.
        {"gone", true, {0, 0, 1000, 775}},
        {"narrow", false, {940, 100, 60, 300}},
        {"wide", true, {0, 0, 200, 300}},
        {"zero", true, {0, 0, 800, 600}},  // a saved size of 0 is ignored
    };
    for (const auto& c : cases) {
      NewWindow({.StateKey = c.key});
      const auto& o = hb.LastWindow()->options();
      EXPECT_EQ(o.Center, c.center) << c.key;
      // The position is compared only here: when restoring centres a window it leaves X and Y
      // alone, and the backend places it.
      if (!c.center) {
        EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), c.bounds) << c.key;
      }
      EXPECT_EQ(o.Width, c.bounds.Width) << c.key;
      EXPECT_EQ(o.Height, c.bounds.Height) << c.key;
    }
  });
}
TEST(VexaWindowState, RestoreFitsDisplays) { expectChild("VexaWindowState", "RestoreFitsDisplays"); }

TEST(VexaWindowStateChild, DISABLED_CaptureAndSave) {
  auto store = std::make_shared<memoryStore>();
  App().SetWindowStateStore(store);
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  // Time now moves only through Advance, so the quiet period can be checked to the millisecond.
  setWindowStateScheduler(&sched);
  runApp([&](headless::Backend& hb) {
    setDisplays(hb, {display(0, 0, 1440, 900, true)});

    // A first-run maximised window records a centred normal rectangle to return to.
    auto m = NewWindow({.Width = 400, .Height = 300, .Maximized = true, .StateKey = "max"});
    // The work area is 1440 by 875 from y 25: x is (1440 - 400) / 2 = 520, and y is 25 + (875 -
    // 300) / 2 = 312 in whole numbers.
    EXPECT_EQ(windowStatesNow().at("max"), (WindowState{520, 312, 400, 300, true, false}));

    // Ten resizes within the quiet time give one capture, 300 ms after the last.
    auto w = NewWindow({.Width = 500, .Height = 400, .X = 10, .Y = 20, .StateKey = "main"});
    auto hw = hb.LastWindow();
    EXPECT_EQ(windowStatesNow().at("main"), (WindowState{10, 20, 500, 400, false, false}));
    for (int i = 1; i <= 10; i++) {
      // The test plays the backend's part: it changes the native bounds, then reports the change
      // through the handler.
      hw->state().bounds = {10, 20, 500 + i, 400};
      hw->handler().Resized();
      // Still one timer after each resize, as a change resets the pending one instead of adding
      // another.
      EXPECT_EQ(sched.Pending(), 1u);
      sched.Advance(std::chrono::milliseconds(20));
    }
    // The loop's last step already moved 20 ms past the last resize, so this reaches 299 ms, just
    // short of the delay.
    sched.Advance(std::chrono::milliseconds(279));
    // The timer only posts the capture, so the main loop has to settle before the map is read.
    hb.Settle();
    EXPECT_EQ(windowStatesNow().at("main").Width, 500) << "not yet";
    sched.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(sched.Pending(), 0u);
    hb.Settle();
    EXPECT_EQ(windowStatesNow().at("main").Width, 510);

    // Maximised, then minimised: the last normal rectangle stays.
    w->Maximize();
    // Reports the change by hand, which starts the quiet time again.
    hw->handler().Maximized();
    sched.Advance(std::chrono::milliseconds(300));
    hb.Settle();
    EXPECT_TRUE(windowStatesNow().at("main").Maximized);
    w->Unmaximize();
    w->Minimize();
    hw->state().bounds = {0, 0, 1, 1};  // what a minimised window may report
    int saves = store->saves;
    w->Close();
    EXPECT_EQ(store->saves, saves + 1);
    // Closing cleared the maximised flag but kept the 510 by 400 rectangle: the 1 by 1 bounds were
    // passed over because the window was minimised.
    EXPECT_EQ(store->saved->at("main"), (WindowState{10, 20, 510, 400, false, false}));

    // A window whose geometry did not change writes nothing when it closes.
    auto again = NewWindow({.StateKey = "main"});
    EXPECT_EQ(hb.LastWindow()->options().X, 10);
    // The window came back with its saved rectangle, so the closing capture equals the entry and
    // nothing becomes dirty.
    again->Close();
    EXPECT_EQ(store->saves, saves + 1);

    // A failed save is tried again at the next one.
    auto x = NewWindow({.Width = 300, .Height = 200, .X = 5, .Y = 5, .StateKey = "x"});
    store->fail = true;
    // The capture succeeds and only the write fails, so the entry for "x" waits in memory.
    x->Close();
    EXPECT_TRUE(windowStatesDirty());
    store->fail = false;
    // Closing any keyed window writes the whole map, so this save carries the entry for "x" as
    // well.
    m->Close();
    EXPECT_FALSE(windowStatesDirty());
    EXPECT_TRUE(store->saved->contains("x"));
    // The scheduler is a local of this test, so the global pointer to it must be cleared before it
    // goes out of scope.
    setWindowStateScheduler(nullptr);
  });
}
TEST(VexaWindowState, CaptureAndSave) { expectChild("VexaWindowState", "CaptureAndSave"); }

TEST(VexaWindowStateChild, DISABLED_MaximisedReopensMaximised) {
  base::testutil::TempDir dir;
  // No store is set here, so the framework's own file store is used, in this folder.
  App().SetPath("userData", dir.path());
  // Member names in another case still load.
  ASSERT_TRUE(base::WriteFile(dir.path() + "/window-state.json",
                              R"({"main":{"X":100,"Y":50,"Width":900,"Height":700,"maximized":true}})"));
  runApp([&](headless::Backend& hb) {
    setDisplays(hb, {display(0, 0, 1440, 900, true)});
    auto w = NewWindow({.StateKey = "main"});
    const auto& o = hb.LastWindow()->options();
    EXPECT_TRUE(o.Maximized);
    EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), (platform::Rect{100, 50, 900, 700}));
    // No handler is called, so no timer runs; the new bounds reach the file through the capture
    // made at close.
    hb.LastWindow()->state().bounds = {120, 80, 1280, 800};
    // Needed for the bounds to count: a window still maximised would keep the old rectangle of 900
    // by 700.
    hb.LastWindow()->state().maximized = false;
    w->Close();
  });
  // Written at the close: private, sorted, indented, flags left out when false.
  auto info = base::Stat(dir.path() + "/window-state.json");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Perm(), 0600u);
  // Compared as exact text, so a change in member order, indentation or left-out flags shows up
  // here.
  EXPECT_EQ(*base::ReadFile(dir.path() + "/window-state.json"),
            "{\n  \"main\": {\n    \"x\": 120,\n    \"y\": 80,\n    \"width\": 1280,\n    \"height\": 800\n  }\n}");
}
TEST(VexaWindowState, MaximisedReopensMaximised) { expectChild("VexaWindowState", "MaximisedReopensMaximised"); }

// A state file that is a link to one kept elsewhere is read through it, and the save replaces
// the file it leads to, leaving the link.
TEST(VexaWindowStateChild, DISABLED_LinkedFileIsReadAndWrittenThroughTheLink) {
  base::testutil::TempDir dir;
  App().SetPath("userData", dir.path() + "/data");
  // The link and the file it leads to live in separate folders, so a save that wrote beside the
  // link would be noticed.
  ASSERT_TRUE(base::MkdirAll(dir.path() + "/data", 0700));
  ASSERT_TRUE(base::MkdirAll(dir.path() + "/kept", 0700));
  const std::string kept = dir.path() + "/kept/states.json", link = dir.path() + "/data/window-state.json";
  ASSERT_TRUE(base::WriteFile(kept, R"({"main":{"x":100,"y":50,"width":900,"height":700}})"));
  // A relative target is resolved from the link's own folder, here data, hence the step up to
  // reach kept.
  ASSERT_EQ(::symlink("../kept/states.json", link.c_str()), 0);
  runApp([&](headless::Backend& hb) {
    setDisplays(hb, {display(0, 0, 1440, 900, true)});
    auto w = NewWindow({.StateKey = "main"});
    const auto& o = hb.LastWindow()->options();
    EXPECT_EQ((platform::Rect{o.X, o.Y, o.Width, o.Height}), (platform::Rect{100, 50, 900, 700}));
    // Different bounds make the map dirty; without a change the close would write nothing and the
    // test would prove nothing.
    hb.LastWindow()->state().bounds = {120, 80, 1280, 800};
    w->Close();
  });
  // Lstat looks at the link itself, where Stat would follow it and report a regular file.
  auto info = base::Lstat(link);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsSymlink());
  // Read by its own path rather than through the link, which shows where the new text went.
  EXPECT_EQ(*base::ReadFile(kept),
            "{\n  \"main\": {\n    \"x\": 120,\n    \"y\": 80,\n    \"width\": 1280,\n    \"height\": 800\n  }\n}");
}
TEST(VexaWindowState, LinkedFileIsReadAndWrittenThroughTheLink) {
  expectChild("VexaWindowState", "LinkedFileIsReadAndWrittenThroughTheLink");
}

// Needs no application: writePrivateState is called directly, first with the folder missing and
// then over an existing file.
TEST(VexaWindowState, PrivateWriteTightensLooseFile) {
  base::testutil::TempDir dir;
  std::string path = dir.path() + "/sub/state.json";
  ASSERT_TRUE(writePrivateState(path, "a"));
  // The folder "sub" did not exist, so the first write had to create it, open to its owner only.
  EXPECT_EQ(base::Stat(base::filepath::Dir(path))->Perm(), 0700u);
  // Loosens the mode on purpose, so the check after the second write shows that the old file's
  // mode is not carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(writePrivateState(path, "b"));
  EXPECT_EQ(base::Stat(path)->Perm(), 0600u);
  EXPECT_EQ(*base::ReadFile(path), "b");
}

}  // namespace
}  // namespace vexa
