#pragma once
// What panes and the machine use, read from /proc, for "pane-usage".

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::kelvo {

// The fields of /proc/PID/stat that usage needs.
struct ProcStat {
  pid_t pid = 0;
  pid_t ppid = 0;
  // utime + stime + cutime + cstime: a reaped child's ticks move into its parent's, so the
  // sum over a process tree does not drop when a command of the shell ends.
  uint64_t ticks = 0;
  uint64_t start = 0;  // clock ticks after boot
  int64_t rss_pages = 0;
};
// One /proc/PID/stat line; the command name may hold spaces and parentheses.
std::optional<ProcStat> ParseProcStat(std::string_view line);

// A pane's process tree is its shell and every descendant of it.
struct PaneRoot {
  std::string session;  // the session's name
  std::string window;   // the pane's id
  pid_t pid = 0;
};

// CPU shares need two readings: the meter keeps each pane's previous one. A pane's first
// reading has none, so it reports the tree's share over the shell's life so far.
class UsageMeter {
 public:
  using Clock = std::chrono::steady_clock;
  // The whole reply: {"supported", "panes": [...], "machine": {...}}.
  nlohmann::json Sample(const std::vector<PaneRoot>& panes);

 private:
  struct Reading {
    pid_t root = 0;
    Clock::time_point at;
    uint64_t ticks = 0;
    double pct = 0;
  };
  std::mutex mu_;
  std::map<std::string, Reading> last_;  // by pane id
};

// {"cores", "load1", "mem_pct", "load_ok"} of this machine.
nlohmann::json MachineUsage();

}  // namespace standin::kelvo
