// The app's start under a private Xvfb, with its daemon already running: from exec to the
// first frame shown, against the smallest framework program with a window of one text, both
// in the same run. Both log their frames (VEXA_FRAME_STATS=all); the first frame line that names
// a renderer marks the first frame shown. Goal: ours at most 1.5 times the peer's.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/internal/linux/xserver_test.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct world {
  vexa::gtkb::testing::xServer x;
  base::testutil::TempDir tmp{"dravo-start-bench"};
  std::vector<std::string> env;
  bool ok = false;
  world() {
    if (!x.start(false)) return;
    std::vector<std::string> set = x.env();
    for (std::string e : std::vector<std::string>{"HOME=" + tmp.path() + "/home", "XDG_CONFIG_HOME=" + tmp.path() + "/cfg",
                                                  "XDG_STATE_HOME=" + tmp.path() + "/state",
                                                  std::string("DRAVO_KELVO=") + KELVO_BIN, "VEXA_FRAME_STATS=all",
                                                  "SHELL=/bin/sh"}) {
      set.push_back(std::move(e));
    }
    // This process's environment with those names replaced.
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry = *e;
      std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& s : set) replaced = replaced || s.substr(0, s.find('=')) == name;
      if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    base::ProcessSpec spec;
    spec.argv = {KELVO_BIN, "start-server"};
    spec.env = env;
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
    auto r = base::RunProcess(spec);
    ok = r && r->Success();
  }
  ~world() {
    base::ProcessSpec spec;
    spec.argv = {KELVO_BIN, "kill-server"};
    spec.env = env;
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
    (void)base::RunProcess(spec);
  }
};

world& theWorld() {
  static world w;
  return w;
}

// Starts the program and returns the time until it logged its first shown frame (negative when
// it did not within 30 s); the program is ended then.
double firstFrameMs(const std::string& program, const std::vector<std::string>& env) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> av{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> ev;
  for (const auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);
  pid_t pid = 0;
  const auto start = Clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  double ms = -1;
  if (rc == 0) {
    std::string got;
    const auto until = start + std::chrono::seconds(30);
    while (Clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      size_t at = got.find("vexa: frame ");
      if (at != std::string::npos && got.find('\n', at) != std::string::npos) {
        if (got.find("not shown", at) == std::string::npos || got.find("not shown", at) > got.find('\n', at)) {
          ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          break;
        }
        got.erase(0, got.find('\n', at) + 1);
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(fds[0]);
  return ms;
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  world& w = theWorld();
  if (!w.ok) {
    state.SkipWithError("no Xvfb or the daemon did not start");
    return;
  }
  double ours = 0, peer = 0;
  int n = 0;
  for (auto _ : state) {
    double a = firstFrameMs(DRAVO_BIN, w.env);
    double b = firstFrameMs(PEER_BIN, w.env);
    if (a < 0 || b < 0) {
      state.SkipWithError("a program showed no frame");
      return;
    }
    ours += a;
    peer += b;
    ++n;
  }
  state.counters["ours_ms"] = ours / n;
  state.counters["peer_ms"] = peer / n;
  bench::ReportRatio(state, ours, peer, 1.5);
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
