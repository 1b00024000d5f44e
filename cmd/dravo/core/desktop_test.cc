// The app on an X server of the test's own, with openbox: Super+T typed through XTest reaches
// the action through the backend's key matcher; the program's whole road with the stand-in
// daemon (start, handshake, subscription, host list, the frame's own buttons, a session shown
// as a row, a second launch raising the first, a close by the window manager ending it
// cleanly); a tray icon in a system tray keeping the app when the window closes and opening
// it again; and the main window's frame at 1280 by 800: undecorated with its own buttons
// (maximize seen by the window manager, close ending the program), Super+B sliding the
// sidebar out, and a dark theme in kelvo's configuration turning the window to the dark
// look's ground.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/proto/proto.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/mainloop.h"
#include "vexa/tray.h"
#include "vexa/ui/components.h"
#include "vexa/window.h"

// fontconfig keeps a little of the machine's configuration it parses, and the web engine's
// script library its virtual machine's tables; those are theirs for the process's life.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;
using nlohmann::json;
using namespace desk;

TEST(Desktop, SuperTReachesTheAction) { vexa::gtkb::testing::runOnDisplay("SuperT", true); }
TEST(DesktopScenario, DISABLED_SuperT) {
  folders f;
  f.env.Set("DRAVO_CONFIG", f.tmp.path() + "/config");
  // A daemon that answers, so that the new session's request goes out to the log.
  testing::quietDaemon daemon;
  testing::methodLog log;
  auto rec = std::make_unique<foothold>();
  std::thread driver;
  rec->body = [&](App& a) {
    driver = std::thread([&log, &a] {
      // The app's own question, asked on its thread.
      auto connected = [&a] {
        auto p = std::make_shared<std::promise<bool>>();
        auto f = p->get_future();
        vexa::postMain([p, &a] { p->set_value(a.local()->cl != nullptr); });
        return f.wait_for(5s) == std::future_status::ready && f.get();
      };
      EXPECT_TRUE(waitFor(connected));
      std::string id = ourWindow();
      EXPECT_FALSE(id.empty());
      EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", id}).ok);
      EXPECT_TRUE(run({"xdotool", "key", "super+t"}).ok);
      EXPECT_TRUE(waitFor([&log] { return log.count("create ") > 0; })) << ::testing::PrintToString(log.sent());
      vexa::postMain([] { vexa::App().Quit(); });
    });
  };
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  appDeps d;
  foothold::wire(d, std::move(rec));
  d.method = log.fn();
  EXPECT_EQ(runApp(std::move(d)), 0);
  if (driver.joinable()) driver.join();
  EXPECT_EQ(log.count("create "), 1);
}

TEST(Desktop, TheProgramsRoad) { vexa::gtkb::testing::runOnDisplay("Road", true); }
TEST(DesktopScenario, DISABLED_Road) {
  folders f;
  const std::string log = f.tmp.path() + "/verbs.jsonl";
  f.env.Set("DRAVO_KELVO", KELVO_BIN);
  f.env.Set("KELVO_STANDIN_VERB_LOG", log);
  vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) { automated = &v; };
  // This process stands in for the program, under its name.
  vexa::App().SetName("dravo");
  std::string window;
  std::thread driver([&] {
    window = ourWindow();
    if (window.empty()) {
      ADD_FAILURE() << "the window never showed";
      vexa::postMain([] { vexa::App().Quit(); });
      return;
    }
    // Started the daemon, shook hands, subscribed, asked for the hosts.
    EXPECT_TRUE(waitFor([&] {
      auto v = verbs(log);
      for (const char* want : {"start-server", "hello", "subscribe", "list-hosts"}) {
        if (std::find(v.begin(), v.end(), want) == v.end()) return false;
      }
      return true;
    })) << ::testing::PrintToString(verbs(log));
    auto v = verbs(log);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], "start-server");
    // The window shows the frame with its own buttons and, connected to a daemon without
    // sessions, the empty state's start cards; a session another client makes is selected and
    // takes the work card's place.
    EXPECT_TRUE(waitFor([] { return shows(dravo::locales::WindowMinimize()); }));
    EXPECT_TRUE(shows(dravo::locales::CommonClose()));
    EXPECT_TRUE(waitFor([] { return shows(dravo::locales::EmptyTitle()); }));
    EXPECT_TRUE(shows(dravo::locales::EmptyCardFolder()));
    EXPECT_FALSE(shows(dravo::locales::StatusConnectingLabel()));
    sk::Client cl(f.socket());
    EXPECT_TRUE(cl.Hello().contains("result"));
    EXPECT_TRUE(cl.Call("new-session", {{"name", "from-a-test"}, {"window", false}}).contains("result"));
    EXPECT_TRUE(waitFor([&] { return run({"xdotool", "getwindowname", window}).out.find("from-a-test") != std::string::npos; }))
        << run({"xdotool", "getwindowname", window}).out;
    EXPECT_TRUE(waitFor([] { return !shows(dravo::locales::EmptyTitle()); }));
    // A second launch hands over its command line and ends; the first shows its window.
    EXPECT_TRUE(run({"xdotool", "windowminimize", "--sync", window}).ok);
    auto second = run({DRAVO_BIN}, folders::now());
    EXPECT_TRUE(second.ok) << second.out;
    EXPECT_EQ(ourWindow(), window) << "shown again";
    // The window manager closes the window: the program ends.
    EXPECT_TRUE(run({"wmctrl", "-i", "-c", window}).ok);
  });
  char name[] = "dravo";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(Main(1, argv), 0);
  driver.join();
  struct stat st;
  const std::string prefs = prefsPath();
  ASSERT_EQ(::stat(prefs.c_str(), &st), 0) << prefs;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The first run wrote the shared configuration and the daemon its log, where XDG says.
  EXPECT_TRUE(base::FileExists(f.tmp.path() + "/cfg/kelvo/config.toml"));
  EXPECT_TRUE(base::FileExists(f.tmp.path() + "/state/kelvo/daemon.log"));
  // The daemon keeps its sessions.
  sk::Client after(f.socket());
  EXPECT_TRUE(after.Hello().contains("result"));
  EXPECT_NE(after.Call("list-sessions").dump().find("from-a-test"), std::string::npos);
}

TEST(Desktop, ATrayIconKeepsTheAppAndReopensTheWindow) {
  if (!base::LookPath("trayer")) {
    if (base::testutil::InCI()) FAIL() << "trayer is not installed";
    GTEST_SKIP() << "trayer is not installed";
  }
  vexa::gtkb::testing::runOnDisplay("Tray", true);
}
TEST(DesktopScenario, DISABLED_Tray) {
  folders f;
  f.env.Set("DRAVO_CONFIG", f.tmp.path() + "/config");
  base::testutil::Child trayer;
  ASSERT_TRUE(trayer.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--heighttype", "pixel", "--height", "32"}));
  auto rec = std::make_unique<foothold>();
  std::thread driver;
  bool reopened = false;
  rec->body = [&](App& a) {
    driver = std::thread([&] {
      std::string first = ourWindow();
      ASSERT_FALSE(first.empty());
      // The icon sits in the tray once the tray embedded it.
      vexa::Rectangle b;
      EXPECT_TRUE(waitFor([&] {
        b = vexa::onMainValue<vexa::Rectangle>([&] { return a.tray ? a.tray->Bounds() : vexa::Rectangle{}; });
        return b.Width > 0;
      }));
      // The icon is the app's template image in the panel's ink: black while the desktop is
      // light, white once it turns dark.
      auto inks = [&] {
        auto r = run({"import", "-window", "root", "-crop",
                      std::to_string(b.Width) + "x" + std::to_string(b.Height) + "+" + std::to_string(b.X) + "+" +
                          std::to_string(b.Y),
                      "-depth", "8", "rgb:-"});
        std::pair<int, int> blackWhite{0, 0};
        for (size_t i = 0; r.ok && i + 2 < r.out.size(); i += 3) {
          int v[3] = {uint8_t(r.out[i]), uint8_t(r.out[i + 1]), uint8_t(r.out[i + 2])};
          blackWhite.first += v[0] < 16 && v[1] < 16 && v[2] < 16;
          blackWhite.second += v[0] > 240 && v[1] > 240 && v[2] > 240;
        }
        return blackWhite;
      };
      std::pair<int, int> light, dark;
      EXPECT_TRUE(waitFor([&] { return (light = inks()).first > 20; })) << light.first << " black pixels";
      vexa::onMainValue<bool>([] {
        g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
        return true;
      });
      EXPECT_TRUE(waitFor([&] { return (dark = inks()).first == 0 && dark.second >= light.first; }))
          << dark.first << " black and " << dark.second << " white pixels on the dark desktop";
      EXPECT_TRUE(run({"wmctrl", "-i", "-c", first}).ok);
      EXPECT_TRUE(waitFor([&] { return !vexa::onMainValue<bool>([&] { return a.winOpen; }); }));
      EXPECT_FALSE(vexa::onMainValue<bool>([] { return vexa::App().quitting(); })) << "the tray keeps the app";
      // A click on the icon opens its menu, whose first item opens the window again.
      EXPECT_TRUE(run({"xdotool", "mousemove", "--sync", std::to_string(b.X + b.Width / 2),
                       std::to_string(b.Y + b.Height / 2), "click", "1"})
                      .ok);
      EXPECT_TRUE(waitFor([] { return !run({"xdotool", "search", "--onlyvisible", "--class", "dravo_app_test"}).out.empty() ||
                                      !run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(::getpid())}).out.empty(); }));
      EXPECT_TRUE(run({"xdotool", "key", "--delay", "50", "Down", "Return"}).ok);
      EXPECT_TRUE(waitFor([&] { return vexa::onMainValue<bool>([&] { return a.winOpen; }); }));
      reopened = !ourWindow().empty();
      vexa::postMain([] { vexa::App().Quit(); });
    });
  };
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  appDeps d;
  foothold::wire(d, std::move(rec));
  EXPECT_EQ(runApp(std::move(d)), 0);
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(reopened);
}

// --- The main window's frame ----------------------------------------------------------------

// The sidebar the frame draws in these scenarios: one solid colour in its list (where the
// ended conversations go), taller than the window, so that its place shows in the pixels.
constexpr std::array<uint8_t, 3> sideInk{200, 30, 160};
void sideBlock(vexa::ui::Context& c, const palette&) {
  vexa::ui::Box(c).Height(2000).Shrink(0).Background(vexa::ui::Color{sideInk[0], sideInk[1], sideInk[2], 255});
}

// The frame's scenarios draw the solid sidebar.
struct frameRun : desk::appRun {
  int runWith(std::function<void(App&)> body) {
    return appRun::runWith(
        [body = std::move(body)](App& a) {
          vexa::onMainValue<bool>([&] {
            a.set.SessionHistory = true;
            a.endedForTests = sideBlock;
            return true;
          });
          body(a);
        },
        std::make_unique<foothold>());
  }
};

TEST(Desktop, TheFrameDrawsItsOwnWindowButtons) { vexa::gtkb::testing::runOnDisplay("FrameButtons", true); }
TEST(DesktopScenario, DISABLED_FrameButtons) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  frameRun fr;
  bool closed = false;
  int rc = fr.runWith([&](App& a) {
    std::string id = fr.sized(a);
    // The window manager draws no decorations: the app's own buttons are the window's.
    // Motif hints: flags, functions, decorations (none), ...
    auto hints = run({"xprop", "-id", id, "_MOTIF_WM_HINTS"}).out;
    std::vector<unsigned long> words;
    if (auto eq = hints.find('='); eq != std::string::npos) {
      std::istringstream in(hints.substr(eq + 1));
      for (std::string w; std::getline(in, w, ',');) words.push_back(std::stoul(w, nullptr, 16));
    }
    ASSERT_GE(words.size(), 3u) << hints;
    EXPECT_TRUE(words[0] & 2) << hints;
    EXPECT_EQ(words[2], 0u) << hints;
    EXPECT_TRUE(waitFor([] { return boundsOf(dravo::locales::WindowMaximize()).W > 0; }));
    auto mx = boundsOf(dravo::locales::WindowMaximize());
    auto cl = boundsOf(dravo::locales::CommonClose());
    auto mn = boundsOf(dravo::locales::WindowMinimize());
    // At the top-right corner: 10 in from the centre's 8-point edge, 17 down, 28 by 26 each.
    EXPECT_EQ(cl.X + cl.W, 1280 - 18);
    EXPECT_EQ(cl.Y, 17);
    EXPECT_EQ(mx.W, 28);
    EXPECT_EQ(mx.H, 26);
    EXPECT_LT(mn.X, mx.X);
    EXPECT_LT(mx.X, cl.X);
    // The sidebar column at its width, the centre beside it.
    shot s = capture(id, 1280, 800);
    ASSERT_EQ(s.w, 1280);
    EXPECT_EQ(s.at(100, 400), sideInk);
    EXPECT_NE(s.at(700, 400), sideInk);
    // The daemon saw the app: handshake and subscription.
    for (const char* want : {"hello", "subscribe"}) {
      EXPECT_TRUE(waitFor([&] {
        auto v = verbs(fr.log);
        return std::find(v.begin(), v.end(), want) != v.end();
      })) << want << " " << ::testing::PrintToString(verbs(fr.log));
    }
    // Maximize: the window manager has the window maximized, and the button says restore.
    EXPECT_TRUE(clickAt(id, mx.X + mx.W / 2, mx.Y + mx.H / 2));
    EXPECT_TRUE(waitFor([&] { return wmState(id).find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos; }))
        << wmState(id);
    EXPECT_TRUE(waitFor([] { return boundsOf(dravo::locales::WindowRestore()).W > 0; }));
    // Close: the program ends.
    cl = boundsOf(dravo::locales::CommonClose());
    closed = clickAt(id, cl.X + cl.W / 2, cl.Y + cl.H / 2);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(rc, 0);
}

TEST(Desktop, SuperBSlidesTheSidebarOut) { vexa::gtkb::testing::runOnDisplay("FrameSlide", true); }
TEST(DesktopScenario, DISABLED_FrameSlide) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  frameRun fr;
  int rc = fr.runWith([&](App& a) {
    std::string id = fr.sized(a);
    auto sideW = [&] { return vexa::onMainValue<float>([&] { return a.chrome.sideW; }); };
    ASSERT_EQ(sideW(), 268);
    shot before = capture(id, 1280, 800);
    ASSERT_EQ(before.w, 1280);
    EXPECT_EQ(before.at(100, 400), sideInk);
    EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", id}).ok);
    EXPECT_TRUE(run({"xdotool", "key", "super+b"}).ok);
    // During: the column narrower than the sidebar but not gone, then gone.
    std::vector<float> seen;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point moved{}, settled{};
    // The capture mid-slide is the test's own time, not the slide's.
    std::chrono::steady_clock::duration capturing{};
    shot during;
    EXPECT_TRUE(waitFor([&] {
      float w = sideW();
      if (seen.empty() || seen.back() != w) seen.push_back(w);
      if (w < 268 && moved == std::chrono::steady_clock::time_point{}) moved = std::chrono::steady_clock::now();
      if (w > 0 && w < 268 && during.w == 0) {
        auto at = std::chrono::steady_clock::now();
        during = capture(id, 1280, 800);
        capturing = std::chrono::steady_clock::now() - at;
      }
      if (w == 0) settled = std::chrono::steady_clock::now();
      return w == 0;
    })) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float w) { return w > 0 && w < 268; }))
        << "no frame mid-slide: " << ::testing::PrintToString(seen);
    // About 200 ms: well under a second from the first moved frame to the last.
    EXPECT_LT(settled - moved - capturing, std::chrono::seconds(1)) << ::testing::PrintToString(seen);
    (void)start;
    if (during.w > 0) {
      // Mid-slide the colour reaches less far than before and not past the sidebar's width.
      EXPECT_NE(during.at(267, 400), sideInk);
    }
    shot after = capture(id, 1280, 800);
    ASSERT_EQ(after.w, 1280);
    EXPECT_NE(after.at(100, 400), sideInk);
    EXPECT_NE(after.at(4, 400), sideInk);
    EXPECT_TRUE(vexa::onMainValue<bool>([&] { return a.pr.SidebarHidden; }));
    vexa::postMain([] { vexa::App().Quit(); });
  });
  EXPECT_EQ(rc, 0);
}

TEST(Desktop, ADarkThemeInKelvosConfigurationTurnsTheGround) {
  vexa::gtkb::testing::runOnDisplay("FrameDarkTheme", true);
}
TEST(DesktopScenario, DISABLED_FrameDarkTheme) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  frameRun fr;
  // kelvo's configuration names no theme at start.
  const std::string cfg = fr.f.tmp.path() + "/cfg/kelvo/config.toml";
  std::filesystem::create_directories(fr.f.tmp.path() + "/cfg/kelvo");
  ASSERT_TRUE(base::WriteFile(cfg, "[appearance]\n"));
  int rc = fr.runWith([&](App& a) {
    std::string id = fr.sized(a);
    auto ground = [&] {
      return vexa::onMainValue<std::array<uint8_t, 3>>([&] {
        looksPtr l = loadedLooks();
        if (!l) return std::array<uint8_t, 3>{};
        // The Xvfb desktop asks for light windows; kelvo's one theme serves them.
        const auto c = l->light->base.Stops.front().Color;
        return std::array<uint8_t, 3>{c.R, c.G, c.B};
      });
    };
    const auto first = ground();
    shot before = capture(id, 1280, 800);
    ASSERT_EQ(before.w, 1280);
    // Above the card, in the centre column's top padding, the ground shows.
    EXPECT_EQ(before.at(700, 4), first);
    ASSERT_TRUE(base::WriteFile(cfg, "[appearance]\ntheme = \"tokyo_night\"\n"));
    EXPECT_TRUE(waitFor([&] { return ground() != first; }));
    const auto dark = ground();
    EXPECT_LT(int(dark[0]) + dark[1] + dark[2], 3 * 80) << "a dark ground";
    EXPECT_TRUE(vexa::onMainValue<bool>([] { return loadedLooks()->light->pal.dark; }));
    // The window's pixels turn to it.
    EXPECT_TRUE(waitFor([&] { return capture(id, 1280, 800).at(700, 4) == dark; }))
        << int(capture(id, 1280, 800).at(700, 4)[0]) << " want " << int(dark[0]);
    vexa::postMain([] { vexa::App().Quit(); });
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
