// runApp on the headless backend: the activation policy and tray by the app-icon setting,
// the last close quitting only without a tray icon, the tray bringing the window back, the
// environment of a start from a pane, and the preferences saved at quit.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>

#include "base/file.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/app.h"
#include "vexa/plugins.h"
#include "vexa/plugins/updater/native/window.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

// A recorder that is handed the running app once the ready work is done, as its own item of
// the main loop.
struct foothold : testing::recorder {
  std::function<void(App&)> body;
  void ready(App& a) {
    note("ready");
    if (body) std::exchange(body, nullptr)(a);
  }
};

// The folders and settings file of one run.
struct setup {
  explicit setup(const std::string& config)
      : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    std::filesystem::create_directories(tmp.path() + "/run");
    std::filesystem::permissions(tmp.path() + "/run", std::filesystem::perms::owner_all);
    EXPECT_TRUE(base::WriteFile(tmp.path() + "/config", config));
  }
  base::testutil::TempDir tmp{"dravo-life"};
  base::testutil::ScopedEnv env;
};

// Runs the interface with the headless backend until it quits; the exit status.
int runUntilQuit(foothold* rec, std::unique_ptr<foothold> owned, testing::methodLog* log = nullptr) {
  vexa::testing::testBackend();
  appDeps d;
  if (rec != nullptr) d.ready = [rec](App& a) { rec->ready(a); };
  d.later = std::move(owned);
  if (log != nullptr) d.method = log->fn();
  return runApp(std::move(d));
}

TEST(Life, DockClosingQuits) { vexa::testing::expectChild("Life", "DockClosingQuits"); }
TEST(LifeChild, DISABLED_DockClosingQuits) {
  setup s("macos-show-app-icon = dock\n");
  s.env.Set("KELVO_PANE_ID", "p1");
  s.env.Set("KELVO_SESSION", "work");
  s.env.Set("KELVO_WINDOW", "p1");
  auto f = std::make_unique<foothold>();
  auto* rec = f.get();
  bool ran = false;
  f->body = [&](App& a) {
    ran = true;
    auto& hb = vexa::testing::testBackend();
    EXPECT_EQ(hb.Snapshot().policy, "regular");
    EXPECT_EQ(a.tray, nullptr) << "no tray icon with the dock only";
    EXPECT_TRUE(hb.Trays().empty());
    EXPECT_TRUE(a.winOpen);
    EXPECT_TRUE(hb.Snapshot().app_menu.has_value());
    for (const char* v : {"KELVO_PANE_ID", "KELVO_SESSION", "KELVO_WINDOW"}) EXPECT_EQ(std::getenv(v), nullptr) << v;
    a.pr.SidebarWidth = 300;
    a.win->Close();
  };
  EXPECT_EQ(runUntilQuit(rec, std::move(f)), 0);
  EXPECT_TRUE(ran);
  // The ready work ran to its end, and quitting saved the preferences.
  EXPECT_EQ(rec->count("ready"), 1);
  auto saved = base::ReadFile(s.tmp.path() + "/data/app.json");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\"sidebarWidth\": 300"), std::string::npos) << *saved;
  struct stat st;
  ASSERT_EQ(::stat((s.tmp.path() + "/data/app.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Life, MenubarClosingStaysAndTheTrayReopens) {
  vexa::testing::expectChild("Life", "MenubarClosingStaysAndTheTrayReopens");
}
TEST(LifeChild, DISABLED_MenubarClosingStaysAndTheTrayReopens) {
  setup s("macos-show-app-icon = menubar\n");
  s.env.Set("KELVO_PANE_ID", "");
  s.env.Set("KELVO_SESSION", "work");
  // A daemon to connect to, so that the views reported reach the log.
  testing::quietDaemon daemon;
  testing::methodLog log;
  auto f = std::make_unique<foothold>();
  auto* rec = f.get();
  bool reopened = false;
  f->body = [&](App& a) {
    auto& hb = vexa::testing::testBackend();
    EXPECT_EQ(hb.Snapshot().policy, "accessory") << "no dock icon";
    EXPECT_STREQ(std::getenv("KELVO_SESSION"), "work") << "an empty KELVO_PANE_ID leaves the three";
    ASSERT_NE(a.tray, nullptr);
    ASSERT_EQ(hb.Trays().size(), 1u);
    auto first = a.win;
    ASSERT_TRUE(vexa::testing::pumpUntil(hb, [&] { return a.local()->cl != nullptr; }));
    a.selected = "s1";
    a.reportView();
    ASSERT_TRUE(vexa::testing::pumpUntil(hb, [&] { return log.count(R"(view {"id":"s1"})") == 1; }))
        << ::testing::PrintToString(log.sent());
    first->Close();
    ASSERT_TRUE(vexa::testing::pumpUntil(hb, [&] { return !a.winOpen; }));
    hb.Settle();
    EXPECT_FALSE(vexa::App().quitting()) << "the tray icon keeps the app";
    EXPECT_TRUE(vexa::testing::pumpUntil(hb, [&] { return log.count(R"(view {"id":""})") > 0; }))
        << "the closed window reports nothing viewed";
    // A click on the tray icon opens a new window.
    hb.Trays()[0]->handler()->Clicked();
    ASSERT_TRUE(vexa::testing::pumpUntil(hb, [&] { return a.winOpen; }));
    reopened = a.win != first && a.win && !a.win->IsDestroyed();
    // The tray menu: open, quick terminal, settings, quit.
    ASSERT_TRUE(hb.Trays()[0]->menu.has_value());
    vexa::App().Quit();
  };
  EXPECT_EQ(runUntilQuit(rec, std::move(f), &log), 0);
  EXPECT_TRUE(reopened);
}

// A tray icon that no tray shows cannot bring the window back: the last close quits.
TEST(Life, AnUnshownTrayIconDoesNotKeepTheApp) {
  vexa::testing::expectChild("Life", "AnUnshownTrayIconDoesNotKeepTheApp");
}
TEST(LifeChild, DISABLED_AnUnshownTrayIconDoesNotKeepTheApp) {
  setup s("");
  auto f = std::make_unique<foothold>();
  auto* rec = f.get();
  f->body = [&](App& a) {
    auto& hb = vexa::testing::testBackend();
    ASSERT_NE(a.tray, nullptr);
    hb.Trays()[0]->bounds = {};
    a.win->Close();
  };
  EXPECT_EQ(runUntilQuit(rec, std::move(f)), 0);
}

// A worker's reply can reach the loop after its window's App is gone (a daemon answering
// late): posted work then does not run, and while the App lives it does.
struct heldQueue final : uiQueue {
  void post(std::function<void()> fn) override { held.push_back(std::move(fn)); }
  void run() {
    for (auto& fn : std::exchange(held, {})) fn();
  }
  std::vector<std::function<void()>> held;
};

APP_TEST(Life, PostedWorkRunsOnlyWhileTheAppLives) {
  testing::scene s;
  auto q = std::make_shared<heldQueue>();
  s.a->setQueue(q);
  int ran = 0;
  s.a->update([&ran] { ran++; });
  q->run();
  EXPECT_EQ(ran, 1);
  s.a->update([&ran] { ran++; });
  s.a.reset();
  q->run();
  EXPECT_EQ(ran, 1);
}

// The one plugin that cannot be switched on stops the start with the framework's message,
// before any window: here its name is taken already.
TEST(LifeDeathTest, APluginThatCannotBeUsedStopsTheStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setup s("macos-show-app-icon = dock\n");
        ASSERT_TRUE(vexa::use(vexa::Plugin{.Name = vexa::updater::native::Plugin().Name, .Service = {}, .Setup = {}}));
        auto f = std::make_unique<foothold>();
        auto* rec = f.get();
        f->body = [](App& a) { a.win->Close(); };
        runUntilQuit(rec, std::move(f));
      },
      "plugin .* is already used");
}

}  // namespace
}  // namespace dravo::app
