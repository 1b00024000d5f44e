#pragma once

// Test displays: each test that needs one starts its own Xvfb on a free display (never the
// user's), optionally with openbox as the window manager, and runs its toolkit scenario in a
// fresh copy of the test binary with that display. Without Xvfb the test is skipped with a
// message, except in CI (CI set), where it fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"

extern char** environ;

namespace vexa::gtkb::testing {

// A child process stopped with SIGTERM (so that Xvfb removes its lock) and reaped.
class child {
 public:
  child() = default;
  child(const child&) = delete;
  child& operator=(const child&) = delete;
  ~child() { stop(); }

  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env_add, int keep_fd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& a : env_add) env.push_back(a);
    std::vector<char*> av, ev;
    for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&fa, devnull, 0);
    posix_spawn_file_actions_adddup2(&fa, devnull, 1);
    posix_spawn_file_actions_adddup2(&fa, devnull, 2);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&fa, keep_fd, 3);
    int rc = posix_spawnp(&pid_, av[0], &fa, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(devnull);
    if (rc != 0) pid_ = 0;
    return rc == 0;
  }
  bool running() {
    if (pid_ == 0) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    return true;
  }
  void stop() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 400; i++) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

inline bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// An X server of our own, with a window manager when asked for.
class xServer {
 public:
  // Why there is no server, when start failed.
  std::string why;
  std::string screen = "1280x800x24";

  bool start(bool wm) {
    if (!base::LookPath("Xvfb")) {
      why = "Xvfb is not installed";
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
  // The environment of a toolkit scenario on this display.
  std::vector<std::string> env() const {
    return {"DISPLAY=" + display_, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "GTK_IM_MODULE=gtk-im-context-simple",
            "GDK_SCALE=1", "GTK_CSD=0", "XDG_RUNTIME_DIR=" + runtime_.path()};
  }

 private:
  bool tryDisplay(int n) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::string d = ":" + std::to_string(n);
    bool ok = xvfb_.start({"Xvfb", d, "-nolisten", "tcp", "-screen", "0", screen, "-noreset", "-displayfd", "3"},
                          {}, fds[1]);
    ::close(fds[1]);
    if (!ok) {
      ::close(fds[0]);
      return false;
    }
    // Ready once it writes its number; it exits when the number is taken.
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buf[32];
        ssize_t r = ::read(fds[0], buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
        if (got.find('\n') != std::string::npos) break;
      }
      if (!xvfb_.running()) break;
    }
    ::close(fds[0]);
    if (got.find('\n') == std::string::npos) {
      xvfb_.stop();
      return false;
    }
    display_ = d;
    return true;
  }
  bool startWM() {
    if (!base::LookPath("openbox")) return false;
    if (!wm_.start({"openbox", "--sm-disable"}, {"DISPLAY=" + display_})) return false;
    // Managing once the root window names a supporting window.
    for (int i = 0; i < 400; i++) {
      base::ProcessSpec spec;
      spec.argv = {"xprop", "-display", display_, "-root", "_NET_SUPPORTING_WM_CHECK"};
      auto r = base::RunProcess(spec);
      if (r && r->stdout_data.find("window id") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  base::testutil::TempDir runtime_{"vexa-x"};
  child xvfb_, wm_;
  std::string display_;
};

// Runs the disabled test `Suite.DISABLED_name` in a fresh process on a display of its own.
inline void runOnDisplay(const std::string& scenario, bool wm = false) {
  xServer x;
  if (!x.start(wm)) {
    // In CI a missing display is a failure, never a skip.
    if (base::testutil::InCI()) FAIL() << "no test display: " << x.why;
    else GTEST_SKIP() << "no test display (" << x.why << "); install xvfb and openbox to run it";
  }
  EXPECT_EQ(base::testutil::RunSelf("DesktopScenario.DISABLED_" + scenario, x.env()), 0) << scenario;
}

}  // namespace vexa::gtkb::testing
