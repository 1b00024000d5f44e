#pragma once

// Programs a test keeps running beside it (an X server, a window manager, a bus, a daemon).
// Each dies with the test even when the test is killed mid-way, so that none is left running
// with the test's output open, and is stopped with SIGTERM, then SIGKILL.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"

extern char** environ;

namespace base::testutil {

// This process's environment with the "NAME=value" entries of add set over it.
inline std::vector<std::string> EnvWith(const std::vector<std::string>& add) {
  std::vector<std::string> out;
  auto named = [&](std::string_view entry, const std::vector<std::string>& in) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& a : in) {
      if (std::string_view(a).substr(0, a.find('=')) == name) return true;
    }
    return false;
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (!named(*e, add)) out.emplace_back(*e);
  }
  for (size_t i = 0; i < add.size(); ++i) {
    // A later entry of the same name wins.
    std::vector<std::string> rest(add.begin() + static_cast<long>(i) + 1, add.end());
    if (!named(add[i], rest)) out.push_back(add[i]);
  }
  return out;
}

struct ChildOptions {
  // The child's whole environment ("NAME=value"); nullopt inherits this process's.
  std::optional<std::vector<std::string>> env;
  // Given to the child as descriptor 3 when not -1.
  int fd3 = -1;
  // Standard error goes to this process's (for the child's own reports) or to /dev/null.
  bool keep_stderr = false;
  // Signals the child starts with ignored, as from a launcher that ignores them; every
  // other signal starts with its default action and unblocked.
  std::vector<int> ignored;
};


class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // Starts argv[0], found through $PATH. The child gets SIGKILL when the thread that started
  // it ends (PR_SET_PDEATHSIG), so start it from the test's own thread.
  bool Start(const std::vector<std::string>& argv, const ChildOptions& opt = ChildOptions()) {
    Stop();
    status_.reset();
    if (argv.empty()) return false;
    auto path = base::LookPath(argv[0]);
    if (!path) return false;
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<std::string> env = opt.env ? *opt.env : EnvWith({});
    std::vector<char*> av, ev;
    for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) return false;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);  // the test ended before the line above
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
      }
      for (int sig : opt.ignored) ::signal(sig, SIG_IGN);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      if (!opt.keep_stderr) ::dup2(devnull, 2);
      // After the standard streams: /dev/null itself may be descriptor 3.
      if (opt.fd3 == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else if (opt.fd3 >= 0) {
        ::dup2(opt.fd3, 3);
      }
      ::execve(path->c_str(), av.data(), ev.data());
      ::_exit(127);
    }
    ::close(devnull);
    if (pid_ < 0) {
      pid_ = 0;
      return false;
    }
    return true;
  }

  // Whether the child has not exited yet; reaps it when it has.
  bool Running() {
    if (pid_ == 0) return false;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = st;
      pid_ = 0;
      return false;
    }
    return true;
  }

  // Waits up to `wait` for the child to exit by itself: its exit code, or -1 when it is still
  // running, died by a signal or was never started.
  int WaitExit(std::chrono::milliseconds wait) {
    if (!Eventually([this] { return !Running(); }, wait)) return -1;
    return ExitCode();
  }

  // SIGTERM, up to ten seconds for the exit, then SIGKILL. The exit code, or -1 when a signal
  // ended it (SIGTERM included) or nothing ran.
  int Stop() {
    if (pid_ == 0) return -1;
    ::kill(pid_, SIGTERM);
    if (WaitExit(std::chrono::seconds(10)) == -1 && pid_ != 0) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      ::waitpid(pid_, &st, 0);
      status_ = st;
      pid_ = 0;
    }
    return ExitCode();
  }

  // The running child's process id, or 0.
  pid_t pid() const { return pid_; }

 private:
  int ExitCode() const { return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1; }

  pid_t pid_ = 0;
  std::optional<int> status_;
};

}  // namespace base::testutil
