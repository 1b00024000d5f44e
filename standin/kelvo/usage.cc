/*
 * Measures the CPU and memory use of each pane's process tree, and of the machine, from /proc and
 * answers in JSON. Sample first reads the process table and the uptime, then walks down from each
 * pane's root process and adds up ticks and resident pages. CPU shares come from comparing those
 * ticks with the pane's previous reading. These readings are the state shared between calls: a
 * mutex guards them, and each call replaces the whole set. What cannot be read costs a row or
 * shows as zero instead of failing the call.
 */
#include "standin/kelvo/usage.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <deque>

#include "base/file.h"
#include "base/format.h"

namespace standin::kelvo {

using json = nlohmann::json;

namespace {

// Readings closer together than this say little; the last share is given again instead.
constexpr auto kMinInterval = std::chrono::milliseconds(100);
// /proc files report no size; these bound what one read may take.
constexpr size_t kStatLimit = 4096;
constexpr size_t kMeminfoLimit = 64 * 1024;

// The whole text has to be a number in range: "12a", an empty text or a leading space fails. This
// is also how readProcs passes over names such as "self".
template <typename T>
bool number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Seconds since boot.
std::optional<double> uptime() {
  auto text = base::ReadRegularFile("/proc/uptime", kStatLimit);
  if (!text) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text->c_str(), &end);
  if (end == text->c_str()) return std::nullopt;
  return v;
}

// The table is no snapshot of one moment, so a parent may be missing or a link outdated. If /proc
// cannot be opened it is empty, and Sample then has no rows.
std::map<pid_t, ProcStat> readProcs() {
  std::map<pid_t, ProcStat> out;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    pid_t pid = 0;
    if (!number(std::string_view(e->d_name), pid) || pid <= 0) continue;
    // A process may end between the listing and the read.
    auto text = base::ReadRegularFile(base::Sprintf("/proc/%d/stat", static_cast<int>(pid)),
                                      kStatLimit);
    if (!text) continue;
    if (auto st = ParseProcStat(*text)) out[st->pid] = *st;
  }
  closedir(dir);
  return out;
}

}  // namespace

// For "7 (a) b) S 1 ..." the name is "a) b", and the fields start at S. Searching for the first
// closing parenthesis would shift every field after it.
std::optional<ProcStat> ParseProcStat(std::string_view line) {
  // "PID (COMM) STATE PPID ..."; COMM ends at the last parenthesis of the line.
  size_t open = line.find(" (");
  size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcStat st;
  if (!number(line.substr(0, open), st.pid)) return std::nullopt;
  // Fields after COMM, counted from 3 (the state) as proc(5) numbers them.
  std::vector<std::string_view> fields;
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty()) {
    size_t skip = rest.find_first_not_of(" \n");
    if (skip == std::string_view::npos) break;
    rest.remove_prefix(skip);
    size_t end = rest.find_first_of(" \n");
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  // Field 4, the parent, is fields[1], and field 24 is fields[21]. The lambda checks no bounds, so
  // the test for 22 entries has to come before its first use.
  auto field = [&](size_t n) { return fields[n - 3]; };
  if (fields.size() < 24 - 2) return std::nullopt;
  uint64_t utime = 0, stime = 0;
  int64_t cutime = 0, cstime = 0;
  if (!number(field(4), st.ppid) || !number(field(14), utime) || !number(field(15), stime) ||
      !number(field(16), cutime) || !number(field(17), cstime) ||
      !number(field(22), st.start) || !number(field(24), st.rss_pages)) {
    return std::nullopt;
  }
  // The children's times are read as signed; a negative one would wrap to a huge count if it were
  // not raised to 0 before the cast.
  st.ticks = utime + stime + static_cast<uint64_t>(std::max<int64_t>(0, cutime)) +
             static_cast<uint64_t>(std::max<int64_t>(0, cstime));
  return st;
}

json UsageMeter::Sample(const std::vector<PaneRoot>& panes) {
  const auto procs = readProcs();
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& [pid, st] : procs) children[st.ppid].push_back(pid);
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  const long page = sysconf(_SC_PAGESIZE);
  const auto up = uptime();
  const auto now = Clock::now();

  std::lock_guard lock(mu_);
  std::map<std::string, Reading> seen;
  json rows = json::array();
  for (const auto& pane : panes) {
    auto root = procs.find(pane.pid);
    // A pane whose root process is gone gets no row, and no reading is kept for it.
    if (root == procs.end()) continue;
    uint64_t ticks = 0;
    int64_t rss = 0;
    int count = 0;
    std::deque<pid_t> todo = {pane.pid};
    // The bound keeps a table read while processes came and went from looping.
    while (!todo.empty() && static_cast<size_t>(count) < procs.size()) {
      pid_t pid = todo.front();
      todo.pop_front();
      // at() cannot throw: the root was just found, and every child pid is a key of procs.
      const ProcStat& st = procs.at(pid);
      ticks += st.ticks;
      rss += st.rss_pages * page;
      ++count;
      if (auto c = children.find(pid); c != children.end()) {
        todo.insert(todo.end(), c->second.begin(), c->second.end());
      }
    }

    Reading r{pane.pid, now, ticks, 0};
    auto prev = last_.find(pane.window);
    // The same pane with another root process counts as new, since the old ticks belong to a
    // different tree.
    if (prev != last_.end() && prev->second.root == pane.pid) {
      const auto wall = now - prev->second.at;
      // The old reading is kept with its old time, so frequent calls still get a fresh share:
      // calls 40 ms apart repeat it at 40 and 80 and measure at 120. As now is taken before the
      // lock, wall can be negative when calls overlap, which also ends up here.
      if (wall < kMinInterval) {
        r = prev->second;
      } else {
        // A process leaving the tree (taken over by init) takes its ticks along.
        const uint64_t used = ticks > prev->second.ticks ? ticks - prev->second.ticks : 0;
        // At 100 ticks a second, 50 more ticks over one second give 50. The share is of one core,
        // so a busy tree can pass 100.
        r.pct = 100.0 * (static_cast<double>(used) / hz) /
                std::chrono::duration<double>(wall).count();
      }
    } else if (up) {
      // Both values count from boot: uptime 1000 s and start 90000 at 100 ticks a second make an
      // age of 100 s, so 500 ticks give 5 percent.
      const double age = *up - static_cast<double>(root->second.start) / hz;
      if (age > 0) r.pct = 100.0 * (static_cast<double>(ticks) / hz) / age;
    }
    seen[pane.window] = r;
    rows.push_back({{"session", pane.session},
                    {"window", pane.window},
                    {"cpu_pct", r.pct},
                    {"rss", rss},
                    {"procs", count}});
  }
  // Panes that ended or closed leave with their readings.
  last_ = std::move(seen);
  return {{"supported", true}, {"panes", std::move(rows)}, {"machine", MachineUsage()}};
}

// Unreadable values are reported as 0. load_ok tells a true load of 0 from a failed read; mem_pct
// has no such mark.
json MachineUsage() {
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  double load1 = 0;
  bool load_ok = false;
  if (auto text = base::ReadRegularFile("/proc/loadavg", kStatLimit)) {
    char* end = nullptr;
    load1 = std::strtod(text->c_str(), &end);
    load_ok = end != text->c_str();
  }
  double mem_pct = 0;
  if (auto text = base::ReadRegularFile("/proc/meminfo", kMeminfoLimit)) {
    auto kib = [&](std::string_view key) -> std::optional<double> {
      size_t at = text->find(key);
      if (at == std::string::npos) return std::nullopt;
      char* end = nullptr;
      // strtod skips the padding after the key and stops at the unit.
      double v = std::strtod(text->c_str() + at + key.size(), &end);
      if (end == text->c_str() + at + key.size()) return std::nullopt;
      return v;
    };
    auto total = kib("MemTotal:");
    auto avail = kib("MemAvailable:");
    if (total && avail && *total > 0) mem_pct = 100.0 * (*total - *avail) / *total;
  }
  return {{"cores", cores > 0 ? cores : 0},
          {"load1", load1},
          {"mem_pct", mem_pct},
          {"load_ok", load_ok && cores > 0}};
}

}  // namespace standin::kelvo
