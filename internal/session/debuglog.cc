/*
 * Sends a log message to up to three places: a ring in memory, stderr or an installed sink, and
 * the daemon log file. logRaw is the centre: it adds to the ring, then compares the message's
 * level with the current one to decide on the other two. The level is read from KELVO_LOG_LEVEL on
 * first use and can be changed with SetDebugLevel. LogMessage describes protocol messages in more
 * or less detail depending on that level. The settings and the open file live in one LogState, and
 * the file is rotated when it reaches its size limit.
 */
#include "internal/session/debuglog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/debuglog_internal.h"
#include "internal/session/frames.h"

namespace kelvo::session {
namespace {

constexpr int64_t kDaemonLogRotateSize = 5 * 1024 * 1024;
constexpr size_t kRingSize = 1000;
// How much of a payload a trace line shows at most.
constexpr size_t kTraceBytes = 256;

using SysClock = std::chrono::system_clock;

// daemon_mu is the outer lock: a write to the file takes time_mu for its time stamp and, when it
// rotates, debug_mu for the header. Taking daemon_mu while holding one of the other two could
// deadlock.
struct LogState {
  std::shared_mutex debug_mu;  // guards level and logger
  DebugLevel level = DebugLevel::kOff;
  std::function<void(std::string_view)> logger_sink;

  std::mutex time_mu;
  std::function<SysClock::time_point()> time_now;

  std::mutex daemon_mu;  // guards the three daemon log fields
  // -1 means no file is open, and writes to the daemon log are then dropped.
  int daemon_fd = -1;
  std::string daemon_path;
  // Counted up with each write, so no write needs to ask for the file size.
  int64_t daemon_size = 0;
};

LogState& state() {
  // Never freed, so code that runs while the process exits can still log.
  static LogState* s = new LogState();
  return *s;
}

SysClock::time_point timeNow() {
  LogState& s = state();
  std::lock_guard lock(s.time_mu);
  // The replacement clock runs with time_mu held, so it must not log or call setLogTimeNow.
  return s.time_now ? s.time_now() : SysClock::now();
}

struct LocalParts {
  struct tm tm{};
  int64_t micros = 0;
};

LocalParts localParts(SysClock::time_point t) {
  LocalParts p;
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  time_t secs = static_cast<time_t>(us / 1000000);
  p.micros = us % 1000000;
  // Division rounds toward zero, so a time before 1970 gives negative micros. For -1 us, secs 0
  // and micros -1 become secs -1 and micros 999999.
  if (p.micros < 0) {
    p.micros += 1000000;
    secs -= 1;
  }
  localtime_r(&secs, &p.tm);
  return p;
}

// "[KELVO] 2026/11/08 14:37:27.042123 message\n"
void printLine(const std::function<void(std::string_view)>& sink, std::string_view message) {
  LocalParts p = localParts(timeNow());
  std::string line = base::Sprintf("[KELVO] %04d/%02d/%02d %02d:%02d:%02d.%06d ",
                                   p.tm.tm_year + 1900, p.tm.tm_mon + 1, p.tm.tm_mday,
                                   p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.micros);
  line.append(message);
  // A message that brings its own newline does not get a second one.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  if (sink) {
    sink(line);
  } else {
    (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
}

std::string rfc3339(SysClock::time_point t) {
  LocalParts p = localParts(t);
  long off = p.tm.tm_gmtoff;
  std::string zone;
  if (off == 0) {
    zone = "Z";
  } else {
    char sign = off < 0 ? '-' : '+';
    // The sign is split off first so that the divisions work on a positive number: -12600 seconds
    // gives a = 12600, 3 hours and 210 % 60 = 30 minutes, "-03:30".
    long a = off < 0 ? -off : off;
    zone = base::Sprintf("%c%02d:%02d", sign, a / 3600, (a / 60) % 60);
  }
  return base::Sprintf("%04d-%02d-%02dT%02d:%02d:%02d%s", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                       p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, zone);
}


// The caller holds daemon_mu. The header counts toward the size limit like any other text.
void writeDaemonLogHeaderLocked(LogState& s) {
  if (s.daemon_fd < 0) return;
  std::string text = base::Sprintf(
      "\n=== kelvo daemon log started %s pid=%d level=%s ===\n"
      "# Levels off, errors, basic and messages record identifiers, sizes, counts, states and "
      "error text.\n"
      "# Levels verbose and trace also record pane content, window titles and paths.\n",
      rfc3339(timeNow()), static_cast<int>(::getpid()), String(GetDebugLevel()));
  if (base::WriteAllFd(s.daemon_fd, text) == 0) s.daemon_size += static_cast<int64_t>(text.size());
}

// The caller holds daemon_mu. One old file is kept: the rename replaces an earlier ".old".
void rotateDaemonLogLocked(LogState& s) {
  if (s.daemon_fd < 0) return;
  ::close(s.daemon_fd);
  s.daemon_fd = -1;
  std::string old = s.daemon_path + ".old";
  if (::rename(s.daemon_path.c_str(), old.c_str()) != 0) {
    // Keep appending; the size stays over the limit so the next write tries again.
    s.daemon_fd = ::open(s.daemon_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return;
  }
  s.daemon_fd = ::open(s.daemon_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // With no new file the log stays closed, and later writes return at once.
  if (s.daemon_fd < 0) return;
  s.daemon_size = 0;
  writeDaemonLogHeaderLocked(s);
}

void ensureInit();

}  // namespace

std::string String(DebugLevel level) {
  static constexpr std::array<const char*, 6> kNames = {"off",     "errors",  "basic",
                                                        "messages", "verbose", "trace"};
  int v = static_cast<int>(level);
  // Guards the array against a number cast to DebugLevel from outside the range.
  if (v < 0 || v > 5) return base::Sprintf("unknown(%d)", v);
  return kNames[static_cast<size_t>(v)];
}

DebugLevel ParseDebugLevel(std::string_view text) {
  std::string t(text);
  // tolower needs the unsigned value; a negative char would be undefined behaviour.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t.empty() || t == "0" || t == "off") return DebugLevel::kOff;
  if (t == "1" || t == "error" || t == "errors") return DebugLevel::kErrors;
  if (t == "2" || t == "basic") return DebugLevel::kBasic;
  if (t == "3" || t == "msg" || t == "message" || t == "messages") return DebugLevel::kMessages;
  if (t == "4" || t == "verbose") return DebugLevel::kVerbose;
  if (t == "5" || t == "trace" || t == "all") return DebugLevel::kTrace;
  // Unknown text turns logging off rather than failing.
  return DebugLevel::kOff;
}

namespace {

// True only when the level crosses from messages or lower to verbose or higher: messages to trace
// warns, verbose to trace does not.
bool warnsOfContent(DebugLevel prev, DebugLevel level) {
  return static_cast<int>(level) > 3 && static_cast<int>(prev) < 4;
}

void logContentWarning(DebugLevel level) {
  // Logged as an error so that it passes at the new level and also reaches the daemon file.
  logRaw(DebugLevel::kErrors,
         "[WARNING] Log level " + String(level) +
             " records pane content, window titles and paths. Set the level to messages or "
             "lower when you finish.");
}

void setDebugLevelNoInit(DebugLevel level) {
  LogState& s = state();
  DebugLevel prev;
  {
    // The lock must end with this block: the warning goes through logRaw, which takes debug_mu
    // again.
    std::unique_lock lock(s.debug_mu);
    prev = s.level;
    s.level = level;
  }
  if (warnsOfContent(prev, level)) logContentWarning(level);
}

void ensureInit() {
  static std::once_flag once;
  // The warning of a high start level is logged once the start-up step is over: logging it
  // from inside would re-enter this function while the once flag is still held.
  static std::atomic<int> pending_warning{-1};
  std::call_once(once, [] {
    ProcessLogBuffer();
    const char* v = std::getenv("KELVO_LOG_LEVEL");
    if (v == nullptr || *v == '\0') return;
    DebugLevel level = ParseDebugLevel(v);
    LogState& s = state();
    DebugLevel prev;
    {
      std::unique_lock lock(s.debug_mu);
      prev = s.level;
      s.level = level;
    }
    if (warnsOfContent(prev, level)) pending_warning.store(static_cast<int>(level));
  });
  // A cheap check for the common case. The exchange below lets just one thread log the warning,
  // and it resets the value first, so the nested ensureInit in logRaw finds nothing pending.
  if (pending_warning.load(std::memory_order_relaxed) >= 0) {
    int level = pending_warning.exchange(-1);
    if (level >= 0) logContentWarning(static_cast<DebugLevel>(level));
  }
}

}  // namespace

void SetDebugLevel(DebugLevel level) {
  // The start-up level must be read before this one is set; otherwise the first later log call
  // would overwrite it from the environment.
  ensureInit();
  setDebugLevelNoInit(level);
}

DebugLevel GetDebugLevel() {
  ensureInit();
  LogState& s = state();
  std::shared_lock lock(s.debug_mu);
  return s.level;
}

// At least one slot, because the positions are taken modulo size_.
LogBuffer::LogBuffer(size_t size) : size_(size == 0 ? 1 : size) {}

void LogBuffer::Add(std::string_view level, std::string_view message) {
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                   timeNow().time_since_epoch())
                   .count();
  std::unique_lock lock(mu_);
  // The slots are allocated on the first message, not in the constructor.
  if (entries_.empty()) entries_.resize(size_);
  entries_[head_] = LogEntry{ms, std::string(level), std::string(message)};
  head_ = (head_ + 1) % size_;
  if (count_ < size_) ++count_;
}

std::vector<LogEntry> LogBuffer::Entries() const {
  std::shared_lock lock(mu_);
  std::vector<LogEntry> out;
  out.reserve(count_);
  // The oldest entry. With size 3 and four messages, head_ is 1 and count_ 3, so start is (1 + 3 -
  // 3) % 3 = 1 and the order is slots 1, 2, 0. Adding size_ first keeps the unsigned subtraction
  // from wrapping.
  size_t start = (head_ + size_ - count_) % size_;
  for (size_t i = 0; i < count_; ++i) out.push_back(entries_[(start + i) % size_]);
  return out;
}

size_t LogBuffer::count() const {
  std::shared_lock lock(mu_);
  return count_;
}

LogBuffer& ProcessLogBuffer() {
  static LogBuffer* ring = new LogBuffer(kRingSize);
  return *ring;
}

void logRaw(DebugLevel level, std::string message) {
  ensureInit();
  LogState& s = state();
  std::string name = String(level);
  // The ring takes a message of whatever level, even when logging is off.
  ProcessLogBuffer().Add(name, message);
  DebugLevel current;
  std::function<void(std::string_view)> sink;
  {
    std::shared_lock lock(s.debug_mu);
    current = s.level;
    // Copied so that debug_mu is free again before any output: a rotation in writeDaemonLogFile
    // reads the level through the same lock.
    sink = s.logger_sink;
  }
  bool enabled = static_cast<int>(current) >= static_cast<int>(level);
  if (enabled) printLine(sink, message);
  // Errors and basic messages reach the file even at level off; higher ones need the level. At
  // basic, a kMessages line therefore goes to the ring only.
  if (static_cast<int>(level) < 3 || enabled) writeDaemonLogFile(name, message);
}

void LogMessage(std::string_view direction, const Message& message) {
  DebugLevel level = GetDebugLevel();
  int lv = static_cast<int>(level);
  if (lv < 3) return;
  // Input (7) and PTYOutput (35) are left out at messages and appear from verbose on.
  if (lv == 3 && (message.Type == 7 || message.Type == 35)) return;
  if (lv < 5) {
    ProtocolLog(DebugLevel::kMessages, "[%s] %s %d bytes", direction,
                MessageTypeName(message.Type), message.Payload.size());
    return;
  }
  std::string_view head(message.Payload);
  // The line still gives the full payload size; only the dump is cut.
  head = head.substr(0, std::min(head.size(), kTraceBytes));
  ProtocolLog(DebugLevel::kTrace, "[%s] %s %d bytes: %x", direction, MessageTypeName(message.Type),
              message.Payload.size(), head);
}

std::string MessageTypeName(uint8_t type) {
  // The index is the type number, so an entry must keep its place. Empty names, such as 0 and 71,
  // are reported as "Unknown(71)", like numbers past the end.
  static const std::array<const char*, 76> kNames = {
      "",
      "Hello",
      "Attach",
      "Detach",
      "New",
      "List",
      "Kill",
      "Input",
      "Resize",
      "Ping",
      "CreatePTY",
      "ClosePTY",
      "Reserved(ListPTYs)",
      "Reserved(FocusPTY)",
      "Reserved(GetState)",
      "UpdateState",
      "SubscribePTY",
      "UnsubscribePTY",
      "GetTerminalState",
      "ExecuteCommand",
      "Reserved(SendKeys)",
      "Reserved(SetConfig)",
      "Reserved(CapturePane)",
      "Welcome",
      "Attached",
      "Detached",
      "SessionList",
      "Reserved(Output)",
      "Error",
      "Pong",
      "SessionEnded",
      "Reserved(WindowChanged)",
      "Reserved(PTYList)",
      "PTYCreated",
      "PTYClosed",
      "PTYOutput",
      "Reserved(StateData)",
      "TerminalState",
      "CommandResult",
      "RemoteCommand",
      "GetLogs",
      "LogsData",
      "Reserved(QueryWindows)",
      "Reserved(WindowList)",
      "Reserved(QuerySession)",
      "Reserved(SessionInfo)",
      "StateSync",
      "ClientJoined",
      "ClientLeft",
      "SessionResize",
      "Reserved(ForceRefresh)",
      "Reserved(RequestFullSync)",
      "Resurrect",
      "PTYResized",
      "AgentMail",
      "HostsChanged",
      "ReadDir",
      "DirListing",
      "ClientFocus",
      "LayoutTree",
      "TypeAtPrompt",
      "PromptTyped",
      "ClientGraphics",
      "MasterLayout",
      "ClientActivity",
      "WatchDir",
      "DirChanged",
      "SidebarVisibility",
      "SessionUsed",
      "SessionsChanged",
      "PaneMark",
      "",
      "",
      "PluginApprovals",
      "DaemonUpgrading",
      "PluginUI",
  };
  if (type < kNames.size() && kNames[type][0] != '\0') return kNames[type];
  return base::Sprintf("Unknown(%d)", type);
}

std::string DefaultDaemonLogPath() {
  const char* st = std::getenv("XDG_STATE_HOME");
  // With a scope active the variable must not be used directly: it still names the folder outside
  // the scope, while StateHome has been moved into it.
  if (st != nullptr && *st != '\0' && serverscope::Name().empty()) {
    return base::filepath::Join({st, "kelvo/daemon.log"});
  }
  return base::filepath::Join({base::xdg::StateHome(), "kelvo/daemon.log"});
}

void writeDaemonLogFile(std::string_view level_name, std::string_view message) {
  LogState& s = state();
  std::lock_guard lock(s.daemon_mu);
  if (s.daemon_fd < 0) return;
  LocalParts p = localParts(timeNow());
  std::string line = base::Sprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d [%s] %s\n",
                                   p.tm.tm_year + 1900, p.tm.tm_mon + 1, p.tm.tm_mday,
                                   p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec, p.micros / 1000,
                                   level_name, message);
  if (base::WriteAllFd(s.daemon_fd, line) != 0) return;
  s.daemon_size += static_cast<int64_t>(line.size());
  // Checked after the write, so a line is never split between two files, and the old file may
  // exceed the limit by part of its last line.
  if (s.daemon_size >= kDaemonLogRotateSize) rotateDaemonLogLocked(s);
}

void setLogTimeNow(std::function<SysClock::time_point()> now) {
  LogState& s = state();
  std::lock_guard lock(s.time_mu);
  s.time_now = std::move(now);
}

void setDebugLoggerSink(std::function<void(std::string_view)> sink) {
  LogState& s = state();
  std::unique_lock lock(s.debug_mu);
  s.logger_sink = std::move(sink);
}

bool installDaemonLogForTest(const std::string& path) {
  LogState& s = state();
  std::lock_guard lock(s.daemon_mu);
  if (s.daemon_fd >= 0) ::close(s.daemon_fd);
  s.daemon_fd = -1;
  s.daemon_path = path;
  s.daemon_size = 0;
  // An empty path just closes the current log and counts as success.
  if (path.empty()) return true;
  s.daemon_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (s.daemon_fd < 0) return false;
  struct stat st;
  // Text already in the file counts toward the limit, since the file is opened for appending.
  if (::fstat(s.daemon_fd, &st) == 0) s.daemon_size = st.st_size;
  return true;
}

int64_t daemonLogSizeForTest() {
  LogState& s = state();
  std::lock_guard lock(s.daemon_mu);
  return s.daemon_size;
}

}  // namespace kelvo::session
