/*
 * Lets one process per user and application key run, and passes later launches on to it.
 * Application::RequestSingleInstanceLock builds the message and the socket path; request then
 * either connects to that path and hands the message over, or binds it and starts a thread in
 * accept. An accepted connection is read on its own thread, and a valid message is posted to the
 * main thread. When the lock cannot be set up, request returns true with locked() false, so the
 * application still starts.
 */
#include "vexa/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/log.h"
#include "base/sha256.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/launch.h"
#include "vexa/mainloop.h"

namespace vexa {

// These names are the format both processes share on the socket. An empty token is left out of the
// text.
BASE_JSON_FIELDS(secondInstanceMessage, (Args, "args"), (WorkingDir, "workingDir"),
                 (ActivationToken, "activationToken", omitempty))

namespace {

constexpr auto kDialWait = std::chrono::seconds(1);
// Used on both sides: the sender's wait covers writing and the peer's close, the receiver's covers
// reading.
constexpr auto kHandOverWait = std::chrono::seconds(2);
// Time a launch waits for another one that holds the lock file (it only connects or listens).
constexpr auto kLockWait = std::chrono::seconds(3);

// Sole owner of a descriptor, closed on every return path. 0 is a valid descriptor, so -1 marks
// none; release hands the number out and leaves -1, so the destructor closes nothing.
struct fd {
  int v = -1;
  explicit fd(int x = -1) : v(x) {}
  ~fd() {
    if (v >= 0) ::close(v);
  }
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  int release() { return std::exchange(v, -1); }
};

bool fillAddr(const std::string& path, sockaddr_un& a) {
  a = {};
  a.sun_family = AF_UNIX;
  // The address was zeroed above, so refusing a path that fills sun_path keeps a terminating zero:
  // with 108 bytes, 107 characters fit.
  if (path.size() >= sizeof a.sun_path) return false;
  std::copy(path.begin(), path.end(), a.sun_path);
  return true;
}

// Milliseconds left until the deadline, at least 0.
int msLeft(std::chrono::steady_clock::time_point until) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // poll takes a negative timeout as "wait forever", so a passed deadline must become 0.
  return static_cast<int>(std::max<int64_t>(0, d.count()));
}

bool peerIs(int s, uid_t uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A peer whose credentials cannot be read counts as a stranger.
  if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == uid;
}

// Connects within the dial wait; the socket, or -1.
int dial(const std::string& path) {
  sockaddr_un a;
  if (!fillAddr(path, a)) return -1;
  fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.v < 0) return -1;
  if (::connect(s.v, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return -1;
    pollfd p{s.v, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDialWait).count())) != 1) return -1;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.v, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
  }
  return s.release();
}

// Writes all of data before the deadline.
bool writeAll(int s, std::string_view data, std::chrono::steady_clock::time_point until) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE and could end this process.
    // The socket from dial is non-blocking, so a full buffer gives EAGAIN and the wait happens in
    // poll, under the deadline.
    ssize_t n = ::send(s, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{s, POLLOUT, 0};
      if (::poll(&p, 1, msLeft(until)) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Reads until the peer closes, at most limit bytes and until the deadline. False on a read
// error or the deadline.
bool readAll(int s, std::string& out, size_t limit, std::chrono::steady_clock::time_point until) {
  char buf[16384];
  for (;;) {
    pollfd p{s, POLLIN, 0};
    int r = ::poll(&p, 1, msLeft(until));
    if (r < 0 && errno == EINTR) continue;
    if (r != 1) return false;
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // Bytes past the limit are cut off and the result is still true. With limit 65536, 60000 bytes
    // held and 16384 received, room is 5536 and only those are added. out must not start longer
    // than limit, or the subtraction wraps.
    size_t room = limit - out.size();
    out.append(buf, std::min(room, static_cast<size_t>(n)));
    if (out.size() >= limit) return true;
  }
}

// The second launch's side: hand the message over and wait until it was taken.
void handOver(int s, const std::string& msg) {
  // One deadline covers both halves. Shutting down the write side is what ends the receiver's
  // readAll; the read that follows then waits for the receiver to close, which it does after
  // delivering.
  auto until = std::chrono::steady_clock::now() + kHandOverWait;
  if (writeAll(s, msg, until)) {
    ::shutdown(s, SHUT_WR);
    std::string ignored;
    readAll(s, ignored, 1 << 16, until);
  }
}

}  // namespace

std::string singleInstanceKey(const std::string& identifier, const std::string& name) {
  // The newline keeps pairs apart that would otherwise join to the same text: "ab" with "c" and
  // "a" with "bc" give different keys.
  return identifier.empty() ? name : identifier + "\n" + name;
}

// Both launches must arrive at the same path, which depends on the key, the effective user and the
// environment; launches with different runtime folders do not find each other. For user 1000 and
// /run/user/1000 the path has 52 characters, well under the limit.
std::string singleInstanceSocket(const std::string& key) {
  auto digest = base::Sha256Sum(key);
  std::string hex;
  static constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 6; i++) {
    // High half first: a byte 0x3f adds "3" and then "f", so 6 bytes give 12 digits.
    hex += digits[digest[static_cast<size_t>(i)] >> 4];
    hex += digits[digest[static_cast<size_t>(i)] & 15];
  }
  std::string uid = std::to_string(::geteuid());
  std::string folder = "vexa-" + uid;
  std::string file = "vexa-" + uid + "-" + hex + ".sock";
  auto env = [](const char* n) {
    const char* v = std::getenv(n);
    return v ? std::string(v) : std::string();
  };
  std::string tmp = env("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  for (const std::string& dir : {env("XDG_RUNTIME_DIR"), tmp, std::string("/tmp")}) {
    if (dir.empty()) continue;
    std::string p = base::filepath::Join({dir, folder, file});
    if (p.size() < 100) return p;
  }
  return base::filepath::Join({"/tmp", folder, file});
}

base::Status ensurePrivateDir(const std::string& dir) {
  // lstat looks at a link itself, so a link to a folder fails the S_ISDIR test below.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return base::Err(base::PathErr("lstat", dir, errno));
    // EEXIST is accepted because another launch may have made the folder just now; the second
    // lstat then fetches what is really there for the checks. Only the last folder is made, so its
    // parent must exist.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::Err(base::PathErr("mkdir", dir, errno));
    if (::lstat(dir.c_str(), &st) != 0) return base::Err(base::PathErr("lstat", dir, errno));
  }
  if (!S_ISDIR(st.st_mode)) return base::Err(base::Errorf("vexa: %s is not a folder", dir));
  if (st.st_uid != ::geteuid()) return base::Err(base::Errorf("vexa: %s belongs to another user", dir));
  // Mode 0755 leaves 055 under this mask and is narrowed; 0700 leaves 0 and is kept.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return base::Err(base::PathErr("chmod", dir, errno));
  }
  return base::Ok();
}

instanceLock::~instanceLock() { release(); }

bool instanceLock::locked() {
  std::lock_guard lock(mu_);
  return locked_;
}

// Runs wholly under mu_, so locked() and release() wait until it ends. Only a completed connection
// to another listener gives false.
bool instanceLock::request(const std::string& path, const secondInstanceMessage& m) {
  std::lock_guard lock(mu_);
  if (locked_) return true;
  auto text = base::json::Marshal(m);
  if (!text) return true;
  // Nobody else may plant or read a socket here.
  if (!ensurePrivateDir(base::filepath::Dir(path))) return true;
  // Two first launches at once: the lock file lets one connect-or-listen at a time, so
  // neither removes the other's fresh socket.
  fd lockFile(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lockFile.v < 0) return true;
  // flock has no timeout of its own, so it is tried every 10 ms until the deadline. Each call
  // opens the file anew, and flock locks belong to the open file, so two locks within one process
  // exclude each other too. Between bind and listen a connection is refused; without this lock a
  // rival would take such a socket for a stale one and remove it.
  auto lockUntil = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(lockFile.v, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() >= lockUntil) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A busy address leads to a new dial, since the other side may be listening by then. The pauses
  // grow from 20 to 100 ms, 300 ms over five attempts.
  for (int attempt = 1; attempt <= 5; attempt++) {
    int s = dial(path);
    if (s >= 0) {
      // The lock file is let go before the hand-over, so other launches need not wait up to two
      // seconds for it.
      fd conn(s);
      ::flock(lockFile.v, LOCK_UN);
      // The folder is ours, so is the listener; a peer of another user gets nothing.
      if (!peerIs(conn.v, owner_)) return true;
      backend().App().AllowForeground();
      handOver(conn.v, *text);
      if (devLaunched()) {
        base::Logf("vexa: %s is already running: handed the command line over to it (RequestSingleInstanceLock)",
                   App().Name());
      }
      return false;
    }
    // Nothing answers: what is there is a socket left behind by an instance that ended.
    ::unlink(path.c_str());
    sockaddr_un a;
    if (!fillAddr(path, a)) return true;
    fd l(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (l.v < 0) return true;
    if (::bind(l.v, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(l.v, 16) == 0) {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) return true;
      // Device and inode identify the socket file made here; release compares them before it
      // unlinks the path.
      dev_ = st.st_dev;
      ino_ = st.st_ino;
      listener_ = l.release();
      path_ = path;
      locked_ = true;
      // The thread gets the descriptor by value, so it never reads listener_, which mu_ guards.
      acceptor_ = std::thread([this, lfd = listener_] { accept(lfd); });
      return true;
    }
    if (errno != EADDRINUSE) return true;
    // Somebody outside the lock file is setting up the socket at this moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
  }
  return true;
}

void instanceLock::accept(int lfd) {
  for (;;) {
    int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    // A thread per connection keeps one slow sender from holding up the others. Every early return
    // closes the connection without delivering.
    std::thread([this, c] {
      fd conn(c);
      if (!peerIs(conn.v, owner_)) return;
      std::string text;
      auto until = std::chrono::steady_clock::now() + kHandOverWait;
      if (!readAll(conn.v, text, kMaxHandOver, until)) return;
      secondInstanceMessage m;
      if (!base::json::Unmarshal(text, m)) return;
      deliver_(std::move(m));
      // Closing tells the second launch its message was taken.
    }).detach();
  }
}

void instanceLock::release() {
  std::thread acceptor;
  {
    std::lock_guard lock(mu_);
    // Makes a second call do nothing, so the destructor may follow an explicit release.
    if (listener_ < 0) return;
    // Wakes the accepting task; a later instance's socket at the same path stays.
    ::shutdown(listener_, SHUT_RDWR);
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
    acceptor = std::move(acceptor_);
  }
  // The descriptor is closed only after the join; closed earlier, its number could be reused while
  // accept4 still works on it. mu_ is free meanwhile, so locked() can answer, and it stays true
  // until the end.
  if (acceptor.joinable()) acceptor.join();
  std::lock_guard lock(mu_);
  ::close(listener_);
  listener_ = -1;
  dev_ = 0;
  ino_ = 0;
  locked_ = false;
}

// --- the application's lock ----------------------------------------------------------------

namespace {

// Delivery on the main thread: the second-instance handlers, then the open events.
void deliverSecondInstance(secondInstanceMessage m) {
  // Runs on the connection's thread, which closes the connection once the work is posted, so the
  // second launch does not wait for the handlers to finish.
  postMain([m = std::move(m)] {
    backend().App().WithActivationToken(m.ActivationToken, [&] {
      for (const auto& fn : App().onSecondInstance.snapshot()) (*fn)(m.Args, m.WorkingDir);
      openArgs(m.Args, m.WorkingDir);
    });
  });
}

instanceLock& appLock() {
  // Never destroyed, so no destructor runs at exit; the quit hook does the release.
  static auto* l = new instanceLock(deliverSecondInstance);
  return *l;
}

}  // namespace

bool Application::RequestSingleInstanceLock() {
  // A run with this variable set and not empty returns before it touches the folder or the socket.
  if (const char* gen = std::getenv("VEXA_GENERATE"); gen != nullptr && *gen != '\0') return true;
  auto& l = appLock();
  if (l.locked()) return true;
  secondInstanceMessage m;
  auto args = programArgs();
  // Drops the program path. With "app --open f" the message carries "--open" and "f".
  if (!args.empty()) args.erase(args.begin());
  m.Args = std::move(args);
  std::error_code ec;
  auto wd = std::filesystem::current_path(ec);
  if (!ec) m.WorkingDir = wd.string();
  // The first variable that is set and not empty wins.
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      m.ActivationToken = v;
      break;
    }
  }
  auto pkg = packageInfo();
  std::string key = singleInstanceKey(pkg ? pkg->Identifier : "", Name());
  bool go = l.request(singleInstanceSocket(key), m);
  // true can also mean that no lock was to be had, so the hook depends on locked(). Later calls
  // return at the check above and add no second hook.
  if (go && l.locked()) OnQuit([] { appLock().release(); });
  return go;
}

}  // namespace vexa
