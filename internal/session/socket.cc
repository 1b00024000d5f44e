/*
 * Decides which Unix socket a command uses and whether a daemon answers there. GetSocketPath runs
 * the steps in order: defaultSocketPath creates and checks the directories and the socket file,
 * pickLiveSocket chooses between the primary socket and one in another directory, and
 * checkSocketEnv compares the choice with KELVO_SOCKET. Liveness comes from isDaemonRunningAt,
 * which dials the socket. Process-wide memory of earlier answers saves dials, so some answers stay
 * as they were first found until the process ends.
 */
#include "internal/session/socket.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/file.h"
#include "base/textutil.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "internal/session/socket_internal.h"
#include "internal/sockpath/sockpath.h"

namespace kelvo::session {
namespace {

constexpr const char* kSocketEnv = "KELVO_SOCKET";
constexpr const char* kWarnedMarker = "other-daemon-warned";
// Covers a whole probe, with the retries on a full backlog and the wait for the connection
// together.
constexpr std::chrono::milliseconds kDialLimit{1000};

std::atomic<bool> daemonLoggingInstalled{false};
std::atomic<uint64_t> probes{0};

// The last KELVO_SOCKET check; one entry is enough since the pair rarely changes.
struct SocketEnvCheck {
  // Guards all the fields below. An empty result means the check passed, so filled is needed to
  // tell that from a check never made.
  std::mutex mu;
  bool filled = false;
  std::string env;
  std::string path;
  std::optional<base::Error> result;
};
SocketEnvCheck& socketEnvCheck() {
  static SocketEnvCheck memo;
  return memo;
}

// Socket paths seen with a daemon answering; never shrinks.
class LiveSet {
 public:
  bool Contains(const std::string& path) {
    std::lock_guard lock(mu_);
    return paths_.contains(path);
  }
  void Add(const std::string& path) {
    std::lock_guard lock(mu_);
    paths_.insert(path);
  }

 private:
  std::mutex mu_;
  std::unordered_set<std::string> paths_;
};
// Once a primary path is in here, pickLiveSocketIn returns it without dialing again, even if that
// daemon has stopped since.
LiveSet& livePrimary() {
  static LiveSet set;
  return set;
}
LiveSet& liveOther() {
  static LiveSet set;
  return set;
}
std::once_flag otherDaemonWarned;

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A whole text of decimal digits as a positive process id; 0 otherwise.
int parsePid(std::string_view text) {
  if (text.empty()) return 0;
  int pid = 0;
  // from_chars stops at the first character that is not a digit, so "12x" is caught by the end
  // test. A number too large for int sets ec, and a leading minus, which from_chars accepts, is
  // refused separately.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-') return 0;
  return pid > 0 ? pid : 0;
}

bool waitConnected(int fd, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    // Worked out anew on each turn, so that signals interrupting poll do not stretch the wait
    // beyond the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p{fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // POLLOUT says only that the attempt is over; SO_ERROR tells whether it succeeded.
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) return false;
    return soerr == 0;
  }
}

}  // namespace

void SetDaemonLoggingInstalled(bool installed) { daemonLoggingInstalled.store(installed); }
bool DaemonLoggingInstalled() { return daemonLoggingInstalled.load(); }

uint64_t probeCount() { return probes.load(); }

bool isDaemonRunningAt(const std::string& path) {
  probes.fetch_add(1);
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero byte, which comes from the zeroed addr. A longer path
  // is refused, since cutting it would name a different socket.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kDialLimit;
  bool ok = false;
  while (true) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      ok = true;
      break;
    }
    // After EINTR the connection goes on in the background, so it is waited for like one in
    // progress and not started again.
    if (errno == EINPROGRESS || errno == EALREADY || errno == EINTR) {
      ok = waitConnected(fd, deadline);
      break;
    }
    // A full backlog: a blocking dial would wait for the daemon to accept, so retry
    // until the limit instead of calling a busy daemon absent.
    if (errno == EAGAIN && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    break;
  }
  // The connection is dropped without sending anything; the answer holds only for the moment of
  // the dial.
  close(fd);
  return ok;
}

base::Status ensureSocketDir(const std::string& dir) {
  if (auto made = base::MkdirAll(dir, 0700); !made) {
    return base::Err(base::Errorf("failed to create socket directory: %w", made.error()));
  }
  struct stat st;
  // lstat does not follow a symbolic link, so a link in place of the directory fails the test
  // below.
  if (lstat(dir.c_str(), &st) != 0) {
    return base::Err(
        base::Errorf("failed to check socket directory: %w", base::PathErr("lstat", dir, errno)));
  }
  if (!S_ISDIR(st.st_mode)) {
    return base::Err(base::Errorf(
        "socket directory %s is not a directory; remove it or set XDG_RUNTIME_DIR to a "
        "directory you own",
        dir));
  }
  if (st.st_uid != getuid()) {
    return base::Err(base::Errorf(
        "socket directory %s belongs to another user; set XDG_RUNTIME_DIR to a directory you "
        "own",
        dir));
  }
  // Any group or other bit counts: 0755 & 077 is 055, so the mode is set to 0700. The owner was
  // checked first, so this changes only the user's own directory.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return base::Err(
        base::Errorf("socket directory %s is open to other users and could not be closed: %w",
                     dir, base::PathErr("chmod", dir, errno)));
  }
  return base::Ok();
}

base::Status checkSocketFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // No file yet is fine: no daemon has made its socket there so far.
    if (errno == ENOENT) return base::Ok();
    return base::Err(base::Errorf("failed to check socket: %w", base::PathErr("lstat", path, errno)));
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
    return base::Err(base::Errorf(
        "socket path %s exists but is not a socket owned by this user; remove it or set "
        "XDG_RUNTIME_DIR to a directory you own",
        path));
  }
  return base::Ok();
}

base::Result<std::string> defaultSocketPath() {
  const std::string dir = sockpath::Dir();
  const std::string base_dir = sockpath::BaseDir();
  if (dir == base_dir) {
    TRY(ensureSocketDir(dir));
  } else {
    // From the outside in, so that each of these levels is checked before the next is created
    // inside it.
    TRY(ensureSocketDir(base_dir));
    TRY(ensureSocketDir(base::filepath::Dir(dir)));
    TRY(ensureSocketDir(dir));
  }
  std::string candidate = base::filepath::Join({dir, kSocketName});
  TRY(checkSocketFile(candidate));
  return pickLiveSocket(candidate);
}

base::Status checkSocketEnv(const std::string& path) {
  const std::string env = envValue(kSocketEnv);
  if (env.empty()) return base::Ok();
  // Both sides are cleaned, so that a doubled slash does not count as a different socket.
  if (base::filepath::Clean(env) == base::filepath::Clean(path)) return base::Ok();

  SocketEnvCheck& memo = socketEnvCheck();
  // The probe runs under the lock so concurrent checks share one dial.
  std::lock_guard lock(memo.mu);
  // The answer is kept for this pair for the life of the process, whether or not a daemon starts
  // or stops in the meantime.
  if (memo.filled && memo.env == env && memo.path == path) {
    if (memo.result) return base::Err(*memo.result);
    return base::Ok();
  }
  std::optional<base::Error> result;
  if (!isDaemonRunningAt(env)) {
    result = base::Error::Make<SocketEnvError>(base::Sprintf(
        "%s is set to %s, where no daemon is listening, and this command would use the daemon "
        "at %s instead. %s only reports the daemon a pane belongs to; it does not choose one. "
        "To use a separate daemon, run the command with --server NAME (or set "
        "KELVO_SERVER=NAME), which gives it its own socket and its own saved sessions. "
        "Otherwise unset %s",
        kSocketEnv, env, path, kSocketEnv, kSocketEnv));
  }
  memo.filled = true;
  memo.env = env;
  memo.path = path;
  memo.result = result;
  if (result) return base::Err(*result);
  return base::Ok();
}

std::string pickLiveSocket(const std::string& primary) {
  return pickLiveSocketIn(primary, sockpath::OtherDir());
}

std::string pickLiveSocketIn(const std::string& primary, const std::string& other_dir) {
  if (other_dir.empty()) return primary;
  const std::string other = base::filepath::Join({other_dir, kSocketName});
  if (base::filepath::Clean(other) == base::filepath::Clean(primary)) return primary;
  struct stat st;
  // These two cheap tests come before any dial: the file has to exist, and the directory has to
  // pass PrivateDir for this user.
  if (lstat(other.c_str(), &st) != 0) return primary;
  if (!sockpath::PrivateDir(other_dir, getuid())) return primary;

  // The person asked for the other daemon by name.
  const std::string env = envValue(kSocketEnv);
  if (!env.empty() && base::filepath::Clean(env) == base::filepath::Clean(other)) {
    // An earlier answer is enough here. If the named daemon does not answer, the normal choice
    // below applies.
    if (liveOther().Contains(other) || isDaemonRunningAt(other)) {
      liveOther().Add(other);
      return other;
    }
  }
  // The primary wins when both answer, and the user is then told about the other, at most once per
  // process.
  if (!livePrimary().Contains(primary)) {
    if (isDaemonRunningAt(primary)) {
      livePrimary().Add(primary);
      std::call_once(otherDaemonWarned, [&] { warnOtherDaemon(primary, other); });
      return primary;
    }
    // Not remembered in liveOther, so the next call dials the primary again and moves to it once a
    // daemon answers there. If neither answers, the primary is used.
    if (isDaemonRunningAt(other)) return other;
  }
  return primary;
}

std::string otherDaemonMessage(const std::string& other, const std::string& primary, int pid) {
  std::string how = pid > 0 ? base::Sprintf("run \"kill %d\" to stop the other daemon", pid)
                            : std::string("stop the other daemon");
  return base::Sprintf(
      "A second kelvo daemon runs for this user at %s. Its sessions do not show here. This "
      "command uses the daemon at %s. To move the other sessions here, %s. That daemon saves "
      "its sessions when it stops. Then run \"kelvo resurrect\" to restore them. See \"Two "
      "daemons on one machine\" in docs/CLI_REFERENCE.md.",
      other, primary, how);
}

WarnOutput processWarnOutput() {
  WarnOutput out;
  out.daemon_logging = DaemonLoggingInstalled();
  out.stderr_is_terminal = isatty(STDERR_FILENO) == 1;
  // Goes on after partial writes and signals, and gives up silently on other failures, since a
  // warning must not stop the command.
  out.write_stderr = [](std::string_view text) {
    while (!text.empty()) {
      ssize_t n = write(STDERR_FILENO, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  };
  return out;
}

void warnOtherDaemon(const std::string& primary, const std::string& other) {
  warnOtherDaemonTo(primary, other, processWarnOutput());
}

void warnOtherDaemonTo(const std::string& primary, const std::string& other,
                       const WarnOutput& out) {
  if (!isDaemonRunningAt(other)) return;
  int pid = 0;
  // The pid stays 0 when the file is missing or does not hold a plain number, and the message then
  // names no kill command.
  if (auto text = base::ReadFile(other + kPidSuffix)) pid = parsePid(base::text::TrimSpace(*text));
  const std::string message = otherDaemonMessage(other, primary, pid);
  if (out.daemon_logging) {
    base::Log("Warning: " + message);
    return;
  }
  // Returns before the marker is written, so a run without a terminal does not use up the warning
  // for a later one.
  if (!out.stderr_is_terminal) return;
  // Once per terminal user and daemon instance: the stamp changes when it restarts.
  const std::string marker = base::filepath::Join({base::filepath::Dir(primary), kWarnedMarker});
  const std::string stamp = base::Sprintf("%s %d", other, pid);
  if (auto seen = base::ReadFile(marker); seen && *seen == stamp) return;
  if (out.write_stderr) out.write_stderr("Warning: " + message + "\n");
  (void)base::WriteFile(marker, stamp, 0600);  // a lost stamp only repeats the warning
}

base::Result<std::string> GetSocketPath() {
  std::string path = TRY(defaultSocketPath());
  TRY(checkSocketEnv(path));
  return path;
}

// Reports only a conflict with KELVO_SOCKET. A failure to work out the default path counts as Ok
// here, while GetSocketPath returns it.
base::Status CheckSocketEnv() {
  auto path = defaultSocketPath();
  if (!path) return base::Ok();
  return checkSocketEnv(*path);
}

// Also false when the path is refused, for instance when KELVO_SOCKET names a socket where nothing
// listens.
bool IsDaemonRunning() {
  auto path = GetSocketPath();
  if (!path) return false;
  return isDaemonRunningAt(*path);
}

int GetDaemonPID() {
  auto path = GetSocketPath();
  if (!path) return 0;
  auto text = base::ReadFile(*path + kPidSuffix);
  if (!text) return 0;
  // Nothing is trimmed here: a file with a newline after the number gives 0.
  for (char c : *text) {
    if (c < '0' || c > '9') return 0;
  }
  int pid = parsePid(*text);
  // Signal 0 sends nothing and only tests that the process exists and may be signaled by this
  // user, so a leftover file of a dead daemon gives 0.
  if (pid <= 0 || kill(pid, 0) != 0) return 0;
  return pid;
}

}  // namespace kelvo::session
