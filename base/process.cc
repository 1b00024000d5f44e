/*
 * Starts a child with posix_spawn and drives it to its end from one poll loop on the calling
 * thread. RunProcess resolves the program, records the descriptor moves as spawn actions, starts
 * the child and drops its own copies of the child's ends. The loop then feeds standard input,
 * drains the captured pipes into the result, and watches for the exit, the deadline and the stop
 * token. Descriptors live in Fd owners, and an empty Fd is how the loop knows that a stream is
 * finished. An exit or a kill starts the grace period, which bounds how long open pipes can delay
 * the return.
 */
#include "base/process.h"
#include "base/task.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "base/format.h"

extern char** environ;

namespace base {
namespace {

using Steady = std::chrono::steady_clock;

// Sole owner of a descriptor, with -1 for none. Moving from it leaves -1 behind, so each
// descriptor is closed once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    // Without this check a self-move would close the descriptor and keep nothing.
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec copy of fd numbered at least `min`, so that the child's dup2 steps onto
// 0..min-1 can never overwrite a descriptor still to be moved.
Result<Fd> dupAbove(int fd, int min) {
  int nfd = ::fcntl(fd, F_DUPFD_CLOEXEC, min);
  if (nfd < 0) return Err(Errorf("fcntl: %w", ErrnoErr(errno)));
  return Fd(nfd);
}

struct PipeEnds {
  Fd read;
  Fd write;
};

Result<PipeEnds> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Err(Errorf("pipe: %w", ErrnoErr(errno)));
  return PipeEnds{Fd(fds[0]), Fd(fds[1])};
}

Result<Fd> openDevNull(int flags) {
  int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return Err(PathErr("open", "/dev/null", errno));
  return Fd(fd);
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string_view envName(std::string_view entry) {
  // An entry without "=" counts as a name in full, since substr takes npos as "to the end".
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> buildEnv(const ProcessSpec& spec) {
  std::vector<std::string> env;
  if (spec.env) {
    env = *spec.env;
  } else {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  }
  for (const std::string& add : spec.env_add) {
    std::string_view name = envName(add);
    // Erasing before appending lets the last entry of a name win: A=1, B=2 with A=3, C=4, C=5
    // added ends as B=2, A=3, C=5.
    std::erase_if(env, [&](const std::string& e) { return envName(e) == name; });
    env.push_back(add);
  }
  return env;
}

// The pointers lead into the strings of `list`, which must stay alive and unchanged until the
// spawn is done. The closing null is what exec expects.
std::vector<char*> cStrings(std::vector<std::string>& list) {
  std::vector<char*> out;
  out.reserve(list.size() + 1);
  for (std::string& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// One captured output stream.
struct Capture {
  Fd fd;
  std::string* out = nullptr;
  bool* truncated = nullptr;
  size_t limit = 0;

  // Reads what is there; closes the pipe at its end.
  void Drain() {
    char buf[65536];
    // Leaves only at EAGAIN, end of file or an error, so the descriptor must be non-blocking or
    // this would hold up the whole run.
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return;
        fd.Reset();
        return;
      }
      if (n == 0) {
        fd.Reset();
        return;
      }
      size_t take = static_cast<size_t>(n);
      // The kept size never passes the limit, so the subtraction cannot wrap. With a limit of 10,
      // a first read of 1000 bytes keeps 10 and later reads keep 0, yet reading goes on so that
      // the child does not block on a full pipe.
      if (limit > 0 && out->size() + take > limit) {
        take = limit - out->size();
        *truncated = true;
      }
      out->append(buf, take);
    }
  }
};

// Writes to a pipe without letting a reader that went away raise SIGPIPE in this process:
// the signal is blocked in this thread for the write and a pending one it caused is taken.
ssize_t writeNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_set, old, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigemptyset(&pending);
  ::sigpending(&pending);
  // A SIGPIPE that was already pending is not ours to take, and a second one would merge with it.
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = ::write(fd, data, size);
  int e = errno;
  if (n < 0 && e == EPIPE && !was_pending) {
    struct timespec zero = {0, 0};
    // The zero timeout takes the signal if it is there and never waits. It must be gone before the
    // old mask returns, or it would be delivered then.
    while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The calls above may change errno, and the caller tells EAGAIN from a real failure by it.
  errno = e;
  return n;
}

int msUntil(MonoTime now, MonoTime t) {
  if (t <= now) return 0;
  // Rounds up: 0.4 ms becomes 1. Rounding down to 0 would make poll return at once, over and over,
  // until the time came. The cap keeps the value within int; a longer wait just goes round the
  // loop again.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
  return static_cast<int>(std::min<int64_t>(ms, 1 << 30));
}

// Wakes the run's poll when the stop token fires.
struct Waker {
  int fd;
  void operator()() const {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
};

Error stopError(bool timed_out) {
  if (timed_out) return Error("context deadline exceeded", "deadline_exceeded");
  return Canceled();
}

}  // namespace

Status ProcessResult::ExitStatus() const {
  if (signal != 0) {
    const char* d = ::sigdescr_np(signal);
    // sigdescr_np gives null for a number it does not know, which then reads "signal N". Known
    // texts get a small first letter, as in "Terminated" to "terminated".
    std::string text = d ? d : "signal " + std::to_string(signal);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
      text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return Err(Errorf("signal: %s", text));
  }
  if (exit_code != 0) return Err(Errorf("exit status %d", exit_code));
  return Ok();
}

bool IsExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

Result<std::string> LookPathIn(std::string_view name, std::string_view path_list) {
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    auto info = Stat(path);
    if (!info) return Err(Errorf("exec: %q: %w", name, info.error()));
    if (!info->IsRegular() || (info->mode & 0111) == 0) {
      return Err(Errorf("exec: %q: %w", name, ErrnoErr(EACCES)));
    }
    return path;
  }
  if (!name.empty()) {
    size_t start = 0;
    // `<=` lets a trailing colon, or an empty list, yield one last empty entry, which stands for
    // the current folder.
    while (start <= path_list.size()) {
      size_t end = path_list.find(':', start);
      if (end == std::string_view::npos) end = path_list.size();
      std::string dir(path_list.substr(start, end - start));
      start = end + 1;
      if (dir.empty()) dir = ".";
      std::string candidate = dir + "/" + std::string(name);
      if (!IsExecutable(candidate)) continue;
      // A program found through a relative entry would depend on where we happen to be.
      if (candidate[0] != '/') {
        return Err(Errorf("exec: %q: cannot run executable found relative to current directory",
                          name));
      }
      return candidate;
    }
  }
  return Err(Errorf("exec: %q: executable file not found in $PATH", name));
}

Result<std::string> LookPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  return LookPathIn(name, path ? path : "");
}

Result<ProcessResult> RunProcess(const ProcessSpec& spec) {
  if (spec.argv.empty() || spec.argv[0].empty()) return Err("exec: no command");
  if (spec.stdout_mode == ProcessOutput::kToStdout) {
    return Err("exec: standard output cannot go to itself");
  }
  if (spec.deadline && Steady::now() >= *spec.deadline) return Err(stopError(true));
  if (spec.stop.stop_requested()) return Err(stopError(false));

  std::string program = TRY(LookPath(spec.argv[0]));
  if (!spec.dir.empty()) {
    auto info = Stat(spec.dir);
    if (!info) return Err(PathErr("chdir", spec.dir, ErrnoOf(info.error())));
    if (!info->IsDir()) return Err(PathErr("chdir", spec.dir, ENOTDIR));
  }

  // Targets are 0 to 2 plus one for each extra descriptor. With two extras the child uses 0 to 4
  // and min_fd is 5.
  const int min_fd = 3 + static_cast<int>(spec.extra_fds.size());
  SpawnSetup setup;
  std::vector<Fd> child_side;  // closed in this process once the child runs
  auto keep = [&](Fd high, int target) -> Status {
    // This only records the dup2; it runs inside posix_spawn. The source must therefore stay open
    // until then, which is why it moves into child_side.
    if (int rc = ::posix_spawn_file_actions_adddup2(setup.actions(), high.get(), target)) {
      return Err(Errorf("posix_spawn: %w", ErrnoErr(rc)));
    }
    child_side.push_back(std::move(high));
    return Ok();
  };
  // Hands our own descriptor to the child as `target`.
  auto give = [&](Fd fd, int target) -> Status {
    // A descriptor already numbered high enough is passed on without a copy. Otherwise the
    // assignment closes the low one.
    if (fd.get() < min_fd) fd = TRY(dupAbove(fd.get(), min_fd));
    return keep(std::move(fd), target);
  };
  // Hands a copy of the caller's descriptor to the child as `target`.
  auto giveCopy = [&](int fd, int target) -> Status {
    Fd high = TRY(dupAbove(fd, min_fd));
    return keep(std::move(high), target);
  };

  if (!spec.dir.empty()) {
    if (int rc = ::posix_spawn_file_actions_addchdir_np(setup.actions(), spec.dir.c_str())) {
      return Err(Errorf("posix_spawn: %w", ErrnoErr(rc)));
    }
  }

  Fd stdin_w;
  if (spec.stdin_data) {
    PipeEnds p = TRY(makePipe());
    TRY(give(std::move(p.read), 0));
    stdin_w = std::move(p.write);
  } else {
    Fd null_in = TRY(openDevNull(O_RDONLY));
    TRY(give(std::move(null_in), 0));
  }

  ProcessResult result;
  Capture out, err;
  auto wire = [&](ProcessOutput mode, int fd, int target, size_t limit, std::string* data,
                  bool* truncated, Capture& cap) -> Status {
    switch (mode) {
      case ProcessOutput::kCapture: {
        PipeEnds p = TRY(makePipe());
        TRY(give(std::move(p.write), target));
        cap.fd = std::move(p.read);
        cap.out = data;
        cap.truncated = truncated;
        cap.limit = limit;
        return Ok();
      }
      case ProcessOutput::kInherit:
        return Ok();
      case ProcessOutput::kDiscard: {
        Fd null_out = TRY(openDevNull(O_WRONLY));
        return give(std::move(null_out), target);
      }
      case ProcessOutput::kFd:
        if (fd < 0) return Err(Sprintf("exec: no descriptor given for output %d", target));
        return giveCopy(fd, target);
      case ProcessOutput::kToStdout:
        // Copies whatever the child's descriptor 1 is when this action runs, so it needs the
        // action for standard output to be recorded before it.
        if (int rc = ::posix_spawn_file_actions_adddup2(setup.actions(), 1, target)) {
          return Err(Errorf("posix_spawn: %w", ErrnoErr(rc)));
        }
        return Ok();
    }
    return Ok();
  };
  TRY(wire(spec.stdout_mode, spec.stdout_fd, 1, spec.stdout_limit, &result.stdout_data,
           &result.stdout_truncated, out));
  TRY(wire(spec.stderr_mode, spec.stderr_fd, 2, spec.stderr_limit, &result.stderr_data,
           &result.stderr_truncated, err));
  for (size_t i = 0; i < spec.extra_fds.size(); ++i) {
    TRY(giveCopy(spec.extra_fds[i], 3 + static_cast<int>(i)));
  }
  // Actions run in the order they were added, so this must be the last: it also closes the high
  // copies that the dup2 steps read from.
  if (int rc = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), min_fd)) {
    return Err(Errorf("posix_spawn: %w", ErrnoErr(rc)));
  }

  // The child starts with no blocked signals and default dispositions: an ignored SIGPIPE
  // here must not leak into programs that rely on dying of it.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (spec.new_group) flags |= POSIX_SPAWN_SETPGROUP;
  ::posix_spawnattr_setflags(setup.attr(), flags);
  ::posix_spawnattr_setsigmask(setup.attr(), &none);
  ::posix_spawnattr_setsigdefault(setup.attr(), &all);
  ::posix_spawnattr_setpgroup(setup.attr(), 0);

  // posix_spawn takes pointers to non-const char, so it gets a copy rather than the caller's const
  // strings.
  std::vector<std::string> argv_copy = spec.argv;
  std::vector<std::string> env = buildEnv(spec);
  std::vector<char*> argv_c = cStrings(argv_copy);
  std::vector<char*> env_c = cStrings(env);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv_c.data(),
                         env_c.data());
  // As long as this process held the write ends too, the captured pipes would never reach end of
  // file.
  child_side.clear();
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) return Err(PathErr("fork/exec", program, rc));
  result.pid = pid;

  Fd pidfd;
#ifdef SYS_pidfd_open
  // A process descriptor becomes readable when the child exits. On failure the Fd is left empty
  // and the loop falls back to short timeouts.
  pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#endif
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // Declared after `wake` so that it is gone before the descriptor closes.
  std::optional<std::stop_callback<Waker>> on_stop;
  // If the token has fired since the check at the top, emplace runs the Waker right here, so the
  // wake-up is not lost.
  if (spec.stop.stop_possible() && wake.ok()) on_stop.emplace(spec.stop, Waker{wake.get()});

  // One loop serves all pipes. A blocking write to standard input could deadlock with a child that
  // is itself blocked writing output nobody reads.
  if (stdin_w.ok()) setNonBlocking(stdin_w.get());
  if (out.fd.ok()) setNonBlocking(out.fd.get());
  if (err.fd.ok()) setNonBlocking(err.fd.get());
  std::string_view pending_in = spec.stdin_data ? std::string_view(*spec.stdin_data) : "";
  // Empty input needs no write; closing at once gives the child its end of file.
  if (stdin_w.ok() && pending_in.empty()) stdin_w.Reset();

  bool exited = false;
  bool killed = false;
  bool status_known = false;
  int status = 0;
  std::optional<MonoTime> grace_end;

  auto reap = [&](int options) {
    for (;;) {
      // With WNOHANG a return of 0 means the child still runs, and neither flag is set.
      pid_t r = ::waitpid(pid, &status, options);
      if (r == pid) {
        exited = status_known = true;
        return;
      }
      if (r < 0 && errno == EINTR) continue;
      // Reaped elsewhere (SIGCHLD ignored process-wide): gone, with no status to report.
      if (r < 0) exited = true;
      return;
    }
  };
  // Only sends the signal; a later turn of the loop collects the status. It is called only while
  // the child is not yet reaped, so the pid cannot have passed to another process. A negative pid
  // addresses the whole group.
  auto killChild = [&](bool by_deadline) {
    ::kill(spec.new_group ? -pid : pid, SIGKILL);
    killed = true;
    (by_deadline ? result.timed_out : result.canceled) = true;
  };

  for (;;) {
    // Asking for the exit before looking at the deadline means that a child already finished is
    // not reported as timed out.
    if (!exited) reap(WNOHANG);
    MonoTime now = Steady::now();
    if (!exited && !killed) {
      if (spec.deadline && now >= *spec.deadline) {
        killChild(true);
      } else if (spec.stop.stop_requested()) {
        killChild(false);
      }
    }
    if (exited) stdin_w.Reset();
    // Set once: after a kill, the later exit does not extend the grace period.
    if ((exited || killed) && !grace_end) grace_end = now + spec.wait_delay;
    if (exited && !out.fd.ok() && !err.fd.ok()) break;
    if (grace_end && now >= *grace_end) {
      if (out.fd.ok() || err.fd.ok()) {
        // A last read picks up bytes already in the pipe. It may also find the end of file, in
        // which case the delay does not count as expired.
        if (out.fd.ok()) out.Drain();
        if (err.fd.ok()) err.Drain();
        result.wait_delay_expired = out.fd.ok() || err.fd.ok();
      }
      break;
    }

    // Room for the most that one turn can add: three streams, the process descriptor and the
    // wake-up.
    struct pollfd fds[5];
    int n = 0;
    int in_i = -1, out_i = -1, err_i = -1, wake_i = -1;
    if (stdin_w.ok()) fds[in_i = n++] = {stdin_w.get(), POLLOUT, 0};
    if (out.fd.ok()) fds[out_i = n++] = {out.fd.get(), POLLIN, 0};
    if (err.fd.ok()) fds[err_i = n++] = {err.fd.get(), POLLIN, 0};
    if (!exited && pidfd.ok()) fds[n++] = {pidfd.get(), POLLIN, 0};
    if (!killed && on_stop) fds[wake_i = n++] = {wake.get(), POLLIN, 0};

    int timeout = -1;
    // Keeps the shortest of the limits given; -1 stands for no limit, which poll takes as waiting
    // without end.
    auto limit = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
    if (!killed && !exited && spec.deadline) limit(msUntil(now, *spec.deadline));
    if (grace_end) limit(msUntil(now, *grace_end));
    // Without a process descriptor the exit is only seen by asking now and then.
    if (!exited && !pidfd.ok()) limit(10);

    int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Unexpected; kill rather than spin, the grace period then ends the run.
      if (!exited && !killed) killChild(false);
      continue;
    }
    if (in_i >= 0 && fds[in_i].revents != 0) {
      // On the write end of a pipe these flags mean that no reader is left, so the remaining input
      // is dropped.
      if (fds[in_i].revents & (POLLERR | POLLHUP)) {
        stdin_w.Reset();
      } else {
        ssize_t w = writeNoSigpipe(stdin_w.get(), pending_in.data(), pending_in.size());
        // A pipe may take only part of the data; the rest waits for the next turn in which it is
        // writable.
        if (w > 0) pending_in.remove_prefix(static_cast<size_t>(w));
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || pending_in.empty()) stdin_w.Reset();
      }
    }
    if (out_i >= 0 && fds[out_i].revents != 0) out.Drain();
    if (err_i >= 0 && fds[err_i].revents != 0) err.Drain();
    if (wake_i >= 0 && fds[wake_i].revents != 0) {
      uint64_t v;
      // Takes the count so that the eventfd stops being readable. Otherwise a stop arriving after
      // the child's exit, when nothing is killed any more, would keep poll returning at once until
      // the pipes close.
      [[maybe_unused]] ssize_t r = ::read(wake.get(), &v, sizeof v);
    }
  }

  // The grace period can end before a killed child has been collected; this waits for it so that
  // no zombie stays behind.
  if (!exited) reap(0);
  if (!status_known) {
    // exit_code stays -1
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace base
