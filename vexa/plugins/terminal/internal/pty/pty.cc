/*
 * Runs a program on a new pseudo-terminal and gives access to its master side from several
 * threads. Start forks the child, makes the master non-blocking and leaves a detached thread to
 * reap the child. Read, Write and Resize each register as a user of the shared File before they
 * touch the descriptor, and Close wakes those waiting in poll. The exit result is stored before
 * exited_ is set, and Wait reads it only afterwards.
 */
#include "vexa/plugins/terminal/internal/pty/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/format.h"

extern char** environ;

namespace vexa::terminal::pty {

const base::Error& ErrEOF() {
  // Never deleted, so the reference stays valid even while static objects are being destroyed.
  static const base::Error& e = *new base::Error("EOF");
  return e;
}

// The master side, kept open while any call uses it: closing wakes waiting calls through an
// event and the descriptor itself is closed by the last of them, so it is never reused under
// a call in flight.
struct PTY::File {
  int fd = -1;
  int wake = -1;
  std::mutex mu;
  // Calls between acquire and release, guarded by mu. Each successful acquire needs exactly one
  // release.
  int users = 0;
  bool closed = false;

  ~File() { shut(); }

  bool acquire() {
    std::lock_guard lock(mu);
    if (closed) return false;
    ++users;
    return true;
  }
  void release() {
    std::lock_guard lock(mu);
    // If Close comes during a Read, users is 1 and close leaves the descriptor open; the Read then
    // wakes, and its release brings users to 0 and closes it here.
    if (--users == 0 && closed) shut();
  }
  base::Status close() {
    std::lock_guard lock(mu);
    if (closed) return base::Err(base::ErrnoErr(EBADF));
    closed = true;
    // An eventfd takes an eight-byte integer. Nothing reads it back, so the event stays readable
    // and also stops a call that reaches poll later.
    uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
    if (users == 0) shut();
    return base::Ok();
  }
  // Runs with mu held or from the destructor. Setting both to -1 makes a second call do nothing.
  void shut() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    fd = wake = -1;
  }
  // Waits until fd is ready for events; false when the file was closed meanwhile.
  bool await(short events) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
      int r = ::poll(p, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return true;  // let the call itself report the error
      // Closing wins even when fd is ready too. A hang-up or error on fd alone returns true, and
      // the next read or write reports it.
      if (p[1].revents != 0) return false;
      return true;
    }
  }
};

struct PTY::Exit {
  int code = 0;
  std::optional<base::Error> err;
};

WindowSize windowSize(int cols, int rows, int width, int height) {
  // Clamping keeps a value from wrapping in the cast: 70000 becomes 65535, not 4464, and -5
  // becomes 0.
  auto clamp = [](int v) { return static_cast<unsigned short>(std::clamp(v, 0, 65535)); };
  return {clamp(rows), clamp(cols), clamp(width), clamp(height)};
}

namespace {

base::Status setSize(int fd, const WindowSize& s) {
  winsize ws{};
  ws.ws_row = s.rows;
  ws.ws_col = s.cols;
  ws.ws_xpixel = s.width;
  ws.ws_ypixel = s.height;
  if (::ioctl(fd, TIOCSWINSZ, &ws) != 0) return base::Err(base::ErrnoErr(errno));
  return base::Ok();
}

int exitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137, as shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  if (WIFSTOPPED(status)) return -1;
  return 0;
}

}  // namespace

base::Result<std::shared_ptr<PTY>> Start(Options o) {
  // One bad dimension replaces both: 120 columns with 0 rows becomes 80 by 24.
  if (o.Cols <= 0 || o.Rows <= 0) {
    o.Cols = 80;
    o.Rows = 24;
  }
  if (o.Args.empty()) o.Args = {o.Path};

  int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return base::Err(base::Errorf("pty: %w", base::ErrnoErr(errno)));
  char name[128] = {};
  if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
    // Saved first, since close may overwrite errno.
    int e = errno;
    ::close(m);
    return base::Err(base::Errorf("pty: %w", base::ErrnoErr(e)));
  }
  std::string secondary(name, strnlen(name, sizeof name));
  int s = ::open(secondary.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    int e = errno;
    ::close(m);
    return base::Err(base::Errorf("pty: opening %s: %w", secondary, base::ErrnoErr(e)));
  }
  // Set before the fork, so the program finds the right size the first time it asks.
  if (auto st = setSize(m, windowSize(o.Cols, o.Rows, o.Width, o.Height)); !st) {
    ::close(s);
    ::close(m);
    return base::Err(st.error());
  }

  // Everything the child needs is made before the fork: after it only system calls run.
  std::vector<char*> argv;
  // These pointers refer to strings owned by o, which is this function's own copy and outlives the
  // fork.
  for (std::string& a : o.Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : o.Env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char** env = o.Env.empty() ? environ : envp.data();
  const char* path = o.Path.c_str();
  const char* dir = o.Dir.empty() ? nullptr : o.Dir.c_str();

  // The child reports a failed start through a pipe that its exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(s);
    ::close(m);
    return base::Err(base::Errorf("pty: %w", base::ErrnoErr(e)));
  }
  // The program starts with every signal at its default and none blocked, whatever this
  // process ignores or blocks (started under nohup, a shell of its own would never hang up).
  sigset_t none;
  sigemptyset(&none);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; sig++) {
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &plain, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The order matters: only a session leader can take a controlling terminal, so setsid comes
    // first. Descriptors duplicated by dup2 do not inherit close-on-exec, so they survive the
    // exec. With chdir done before execve, a relative program path is resolved against dir.
    if (::setsid() >= 0 && ::ioctl(s, TIOCSCTTY, 0) == 0 && ::dup2(s, 0) >= 0 && ::dup2(s, 1) >= 0 &&
        ::dup2(s, 2) >= 0 && (dir == nullptr || ::chdir(dir) == 0)) {
      ::execve(path, argv.data(), env);
    }
    int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  int forkErr = errno;
  ::close(report[1]);
  ::close(s);
  if (pid < 0) {
    ::close(report[0]);
    ::close(m);
    return base::Err(base::Errorf("fork/exec %s: %w", o.Path, base::ErrnoErr(forkErr)));
  }
  // Blocks until the child has executed the program or failed. A successful exec closes the last
  // write end and read returns 0; a failure delivers a whole errno value. The parent's own write
  // end must already be closed, or the read would never end.
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof childErr) {
    int status;
    // The reaping thread does not exist yet, so the failed child is collected here and leaves no
    // zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(m);
    return base::Err(base::Errorf("fork/exec %s: %w", o.Path, base::ErrnoErr(childErr)));
  }

  // With a non-blocking master, calls wait in await, where Close can wake them; a blocking read
  // would not notice the event.
  int flags = ::fcntl(m, F_GETFL);
  ::fcntl(m, F_SETFL, flags | O_NONBLOCK);
  std::shared_ptr<PTY> p(new PTY());
  p->master_ = std::make_shared<PTY::File>();
  p->master_->fd = m;
  p->master_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  p->pid_ = pid;
  p->exit_ = std::make_shared<PTY::Exit>();
  p->exited_ = std::make_shared<Signal>();
  // Captures the shared exit state and not the PTY, so the PTY may be destroyed while the program
  // still runs.
  std::thread([pid, exit = p->exit_, exited = p->exited_] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      exit->err = base::Errorf("wait: %w", base::ErrnoErr(errno));
    } else {
      exit->code = exitCode(status);
    }
    exited->Set();
  }).detach();
  return p;
}

PTY::~PTY() {
  if (master_) (void)master_->close();
}

std::pair<int, std::optional<base::Error>> PTY::Wait() const {
  exited_->Wait();
  return {exit_->code, exit_->err};
}

base::Result<size_t> PTY::Read(char* dst, size_t n) {
  if (!master_) return base::Err(base::ErrnoErr(EINVAL));
  if (!master_->acquire()) return base::Err(ErrEOF());
  struct Release {
    File* f;
    ~Release() { f->release(); }
  } release{master_.get()};
  for (;;) {
    ssize_t got = ::read(master_->fd, dst, n);
    if (got > 0) return static_cast<size_t>(got);
    if (got == 0) return base::Err(ErrEOF());
    if (errno == EINTR) continue;
    // Linux gives EIO on the master once no process holds the secondary side open, so this is the
    // normal end of output.
    if (errno == EIO || errno == EBADF) return base::Err(ErrEOF());
    if (errno != EAGAIN) return base::Err(base::Errorf("read %s: %w", "pty", base::ErrnoErr(errno)));
    if (!master_->await(POLLIN)) return base::Err(ErrEOF());
  }
}

base::Status PTY::Write(std::string_view p) {
  if (!master_ || !master_->acquire()) return base::Err(base::Error("pty: closed"));
  struct Release {
    File* f;
    ~Release() { f->release(); }
  } release{master_.get()};
  while (!p.empty()) {
    ssize_t put = ::write(master_->fd, p.data(), p.size());
    if (put > 0) {
      // The terminal may take only part: of 10 bytes with 4 accepted, the loop goes on with the
      // other 6.
      p.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) return base::Err(base::Errorf("write %s: %w", "pty", base::ErrnoErr(errno)));
    if (!master_->await(POLLOUT)) return base::Err(base::Error("pty: closed"));
  }
  return base::Ok();
}

base::Status PTY::Resize(int cols, int rows, int width, int height) {
  if (!master_) return base::Err(base::ErrnoErr(EINVAL));
  if (!master_->acquire()) return base::Err(base::ErrnoErr(EBADF));
  auto st = setSize(master_->fd, windowSize(cols, rows, width, height));
  master_->release();
  return st;
}

base::Status PTY::Close() {
  if (!master_) return base::Err(base::ErrnoErr(EINVAL));
  return master_->close();
}

base::Status PTY::Kill() {
  // The child's setsid made its process number the group's number too, so the negative value
  // reaches the program and the descendants still in its group.
  if (::kill(-pid_, SIGKILL) == 0) return base::Ok();
  // The program alone, unless it was already reaped (its number may belong to another now).
  if (exited_->IsSet()) return base::Ok();
  if (::kill(pid_, SIGKILL) != 0) return base::Err(base::ErrnoErr(errno));
  return base::Ok();
}

}  // namespace vexa::terminal::pty
