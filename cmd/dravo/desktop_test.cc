// The app on an X server of the test's own, with openbox: Super+T typed through XTest reaches
// the action through the backend's key matcher; the program's whole road with the stand-in
// daemon (start, handshake, subscription, host list, a session shown as a row, a second
// launch raising the first, a close by the window manager ending it cleanly); and a tray
// icon in a system tray keeping the app when the window closes and opening it again.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/scene_test.h"
#include "cmd/dravo/start.h"
#include "internal/dravo/proto/proto.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/internal/surface/conn.h"
#include "vexa/mainloop.h"
#include "vexa/tray.h"
#include "vexa/window.h"

// fontconfig keeps a little of the machine's configuration it parses; that is fontconfig's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;
using nlohmann::json;

struct ran {
  bool ok = false;
  std::string out;
};

// A program to its end within 30 s; its standard output.
ran run(std::vector<std::string> argv, std::optional<std::vector<std::string>> env = std::nullopt) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  if (env) spec.env = std::move(env);
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
  auto r = base::RunProcess(spec);
  return {r && r->Success(), r ? r->stdout_data : std::string()};
}

// The desktop's answers come from other processes (the X server, the window manager, the
// daemon): each is polled until it holds, for long enough that a loaded machine gets there.
bool waitFor(const std::function<bool()>& cond) { return base::testutil::Eventually(cond, 60s); }

// The first window of this process that is shown.
std::string ourWindow() {
  auto r = run({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(::getpid())});
  std::string id = r.out.substr(0, r.out.find('\n'));
  return id;
}

// The verbs in the stand-in's verb log, in order.
std::vector<std::string> verbs(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(j.value("verb", ""));
  }
  return out;
}

// The environment of a run of the app: folders of the test's own.
struct folders {
  folders() : env({"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "DRAVO_HOME", "DRAVO_CONFIG",
                   "DRAVO_KELVO", "KELVO_SOCKET", "KELVO_SERVER", "KELVO_STANDIN_VERB_LOG", "SHELL", "PS1"}) {
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    env.Set("XDG_STATE_HOME", tmp.path() + "/state");
    env.Set("XDG_CONFIG_DIRS", tmp.path() + "/etc");
    env.Set("SHELL", "/bin/sh");
    env.Set("PS1", "$ ");
    env.Unset("DRAVO_HOME");
    env.Unset("DRAVO_CONFIG");
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    std::filesystem::create_directories(tmp.path() + "/home");
  }
  std::string socket() const { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelvo/kelvo.sock"; }
  // This process's environment, for the programs the test starts.
  static std::vector<std::string> now() {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
    return out;
  }
  ~folders() {
    base::ProcessSpec spec;
    spec.argv = {KELVO_BIN, "kill-server"};
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
    (void)base::RunProcess(spec);
  }
  base::testutil::TempDir tmp{"dravo-desk"};
  base::testutil::ScopedEnv env;
};

// A recorder that hands the running app to the test once the ready work is done.
struct foothold : testing::recorder {
  std::function<void(App&)> body;
  void loadKeys(App& a) override {
    if (body) vexa::postMain([b = std::move(body), &a] { b(a); });
  }
};

TEST(Desktop, SuperTReachesTheAction) { vexa::gtkb::testing::runOnDisplay("SuperT", true); }
TEST(DesktopScenario, DISABLED_SuperT) {
  folders f;
  f.env.Set("DRAVO_CONFIG", f.tmp.path() + "/config");
  auto rec = std::make_unique<foothold>();
  auto* r = rec.get();
  std::thread driver;
  rec->body = [&](App&) {
    driver = std::thread([r] {
      std::string id = ourWindow();
      EXPECT_FALSE(id.empty());
      EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", id}).ok);
      EXPECT_TRUE(run({"xdotool", "key", "super+t"}).ok);
      EXPECT_TRUE(waitFor([r] { return r->count("run session.new") > 0; }))
          << ::testing::PrintToString(r->calls());
      vexa::postMain([] { vexa::App().Quit(); });
    });
  };
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  appDeps d;
  d.later = std::move(rec);
  EXPECT_EQ(runApp(std::move(d)), 0);
  if (driver.joinable()) driver.join();
  EXPECT_EQ(r->count("run session.new"), 1);
}

// The automation view of the main window, once its content is attached.
std::atomic<vexa::surface::Automated*> automated{nullptr};

// Whether a node of the main window's automation tree shows the text.
bool shows(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos || n.Value.find(text) != std::string::npos) return true;
    }
    return false;
  });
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
    ASSERT_FALSE(window.empty());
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
    // A session another client makes shows as a row.
    sk::Client cl(f.socket());
    EXPECT_TRUE(cl.Hello().contains("result"));
    EXPECT_TRUE(cl.Call("new-session", {{"name", "from-a-test"}, {"window", false}}).contains("result"));
    EXPECT_TRUE(waitFor([] { return shows("from-a-test"); }));
    EXPECT_TRUE(shows("Connected"));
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
  d.later = std::move(rec);
  EXPECT_EQ(runApp(std::move(d)), 0);
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(reopened);
}

}  // namespace
}  // namespace dravo::app
