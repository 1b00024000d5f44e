#pragma once

// Test displays: each test that needs one starts its own Xvfb on a free display (never the
// user's), optionally with openbox as the window manager, and a session bus of its own, and
// runs its toolkit scenario in a fresh copy of the test binary with that display, that bus and
// a home and XDG folders in a temporary folder, so that what the toolkit and the window
// manager write (settings, recent files, logs) never reaches the real home. Settings live in
// memory: nothing starts dconf. Without Xvfb or dbus-daemon the test is skipped with a
// message, except in CI (CI set), where it fails.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"

namespace vexa::gtkb {
bool OpenDisplay();  // backend.h
}  // namespace vexa::gtkb

namespace vexa::gtkb::testing {

inline bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The first line a starting child writes into the read end fd, within 20 seconds and while
// the child runs; empty when none came.
inline std::string firstLine(int fd, base::testutil::Child& c) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[256];
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
      size_t nl = got.find('\n');
      if (nl != std::string::npos) return got.substr(0, nl);
    }
    if (!c.Running()) break;
  }
  return "";
}

// A session bus of our own with no activatable services, so that nothing else starts on it,
// unless a folder of service files is given.
class sessionBus {
 public:
  // Listens in the folder dir; env is the daemon's environment.
  bool start(const std::string& dir, const std::vector<std::string>& env, const std::string& services = "") {
    std::string conf = dir + "/bus.conf";
    std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" + dir + "/bus</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        + (services.empty() ? std::string() : "  <servicedir>" + services + "</servicedir>\n") +
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";
    if (!base::WriteFile(conf, text)) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    base::testutil::ChildOptions o;
    o.env = base::testutil::EnvWith(env);
    o.fd3 = fds[1];
    bool ok = proc_.Start({"dbus-daemon", "--config-file=" + conf, "--nofork", "--nopidfile", "--print-address=3"}, o);
    ::close(fds[1]);
    if (ok) address_ = firstLine(fds[0], proc_);
    ::close(fds[0]);
    return !address_.empty();
  }
  const std::string& address() const { return address_; }
  // Ends the daemon; its clients see the bus close.
  void stop() { proc_.Stop(); }

 private:
  base::testutil::Child proc_;
  std::string address_;
};

// An X server of our own, with a window manager when asked for, a session bus, and a home.
class xServer {
 public:
  // Why there is no server, when start failed.
  std::string why;
  std::string screen = "1280x800x24";

  bool start(bool wm) {
    // The server, its bus and window manager, and the tools the scenarios drive and read it by
    // (xclip is the other client of the clipboard).
    why = base::testutil::Missing({{"Xvfb", "xvfb"},
                                   {"dbus-daemon", "dbus-daemon"},
                                   {"xdotool", "xdotool"},
                                   {"xprop", "x11-utils"},
                                   {"xclip", "xclip"}});
    if (wm && why.empty()) why = base::testutil::Missing("openbox", "openbox");
    if (!why.empty()) return false;
    if (dir_.path().empty()) {
      why = "no temporary folder";
      return false;
    }
    home_ = base::testutil::HomeEnv(dir_.path());
    if (!startBus()) {
      why = "no session bus could be started";
      return false;
    }
    // Spread parallel test processes over the numbers; each number is checked for a lock.
    int base = 200 + static_cast<int>(::getpid() % 600);
    for (int i = 0; i < 60; i++) {
      int n = base + (i * 7) % 600;
      if (exists("/tmp/.X" + std::to_string(n) + "-lock") || exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      if (tryDisplay(n)) break;
    }
    if (display_.empty()) {
      why = "no Xvfb display could be started";
      return false;
    }
    if (wm && !startWM()) {
      why = "openbox did not start";
      return false;
    }
    return true;
  }
  const std::string& display() const { return display_; }
  // The scenario's XDG_DATA_HOME.
  std::string dataHome() const { return dir_.path() + "/data"; }
  // The environment of a toolkit scenario on this display: its home and XDG folders, its bus,
  // settings in memory.
  std::vector<std::string> env() const {
    std::vector<std::string> e = {"DISPLAY=" + display_, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                                  "GTK_IM_MODULE=gtk-im-context-simple", "GDK_SCALE=1", "GTK_CSD=0",
                                  "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "GSETTINGS_BACKEND=memory"};
    e.insert(e.end(), home_.begin(), home_.end());
    return e;
  }

 private:
  static base::testutil::ChildOptions options(const std::vector<std::string>& env, int fd3) {
    base::testutil::ChildOptions o;
    o.env = base::testutil::EnvWith(env);
    o.fd3 = fd3;
    return o;
  }
  bool startBus() { return bus_.start(dir_.path(), home_); }
  bool tryDisplay(int n) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string d = ":" + std::to_string(n);
    bool ok = xvfb_.Start({"Xvfb", d, "-nolisten", "tcp", "-screen", "0", screen, "-noreset", "-displayfd", "3"},
                          options(home_, fds[1]));
    ::close(fds[1]);
    // Ready once it writes its number; it exits when the number is taken.
    std::string got = ok ? firstLine(fds[0], xvfb_) : "";
    ::close(fds[0]);
    if (got.empty()) {
      xvfb_.Stop();
      return false;
    }
    display_ = d;
    return true;
  }
  bool startWM() {
    if (!base::LookPath("openbox")) return false;
    // Its log goes to the scenario's cache folder.
    if (!wm_.Start({"openbox", "--sm-disable"}, options(env(), -1))) return false;
    // Managing once the root window names a supporting window.
    return base::testutil::Eventually(
        [&] {
          base::ProcessSpec spec;
          spec.argv = {"xprop", "-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"};
          auto r = base::RunProcess(spec);
          return r && r->stdout_data.find("window id") != std::string::npos;
        },
        std::chrono::seconds(60));
  }

  // Declared first: removed last, after the programs that use it have stopped.
  base::testutil::TempDir dir_{"vexa-x"};
  std::vector<std::string> home_;
  sessionBus bus_;
  base::testutil::Child xvfb_, wm_;
  std::string display_;
};

// Runs the disabled test `DesktopScenario.DISABLED_<scenario>` in a fresh process on a display
// of its own. With dataInHome, applications and other data files are looked up in the
// scenario's own data folder before the system's. The scenario is stopped after `limit`.
inline void runOnDisplay(const std::string& scenario, bool wm = false, bool dataInHome = false,
                         const std::vector<std::string>& extraEnv = {},
                         std::chrono::seconds limit = std::chrono::minutes(2)) {
  xServer x;
  if (!x.start(wm)) {
    // In CI a missing display is a failure, never a skip.
    if (base::testutil::InCI()) FAIL() << "no test display: " << x.why;
    else GTEST_SKIP() << "no test display (" << x.why << ")";
  }
  auto env = x.env();
  if (dataInHome) env.push_back("XDG_DATA_DIRS=" + x.dataHome() + ":/usr/share");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  EXPECT_EQ(base::testutil::RunSelf("DesktopScenario.DISABLED_" + scenario, env, {}, limit), 0) << scenario;
}

// A benchmark's X server of its own made this process's display: its environment set here,
// the display opened.
struct ownDisplay {
  xServer x;
  bool ok = false;
  explicit ownDisplay(const std::string& screen) {
    x.screen = screen;
    if (!x.start(false)) return;
    for (const auto& e : x.env()) {
      auto eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    ok = OpenDisplay();
  }
};

}  // namespace vexa::gtkb::testing
