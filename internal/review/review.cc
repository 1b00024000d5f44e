/*
 * Runs git as a child process and returns its standard output, whole or cut at a byte limit. With
 * a limit, a reader thread drains a pipe into a headWriter, which on overflow requests a stop
 * through a source private to this run, so git ends and the caller's token is untouched. The
 * reader starts before git does and is joined before the buffer is used, so the buffer needs no
 * lock.
 */
#include "internal/review/review.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/gitstate/gitstate.h"

namespace kelvo::review {

const base::Error& errHeadFull() {
  // Never freed, so the reference stays valid until the process exits.
  static const base::Error* e = new base::Error("output limit reached");
  return *e;
}

std::pair<size_t, std::optional<base::Error>> headWriter::Write(std::string_view chunk) {
  // Guards the unsigned subtraction, which would wrap if buf were already longer than limit.
  size_t room = limit > buf.size() ? limit - buf.size() : 0;
  // A chunk that exactly fills the room still fits. With limit 5, "abcde" is taken quietly and the
  // next byte sets full and calls stop.
  if (chunk.size() <= room && !full) {
    buf.append(chunk);
    return {chunk.size(), std::nullopt};
  }
  size_t take = std::min(room, chunk.size());
  buf.append(chunk.substr(0, take));
  if (!full) {
    full = true;
    if (stop) stop();
  }
  return {take, errHeadFull()};
}

std::vector<std::string> gitEnv(const std::string& dir, std::vector<std::string> base,
                                const std::vector<std::string>& extra) {
  // Keeps git from taking locks it can do without, such as the one for refreshing the index during
  // status.
  base.push_back("GIT_OPTIONAL_LOCKS=0");
  for (auto& e : gitstate::Find(dir).GitEnv()) base.push_back(e);
  for (auto& e : extra) base.push_back(e);
  return base;
}

namespace {

std::string subcommandOf(const std::vector<std::string>& args) {
  // Steps over leading "-c key=value" pairs, so that messages name "status" and not "-c".
  size_t i = 0;
  while (i + 1 < args.size() && args[i] == "-c") i += 2;
  return i < args.size() ? args[i] : "git";
}

// Reads the pipe into the writer until the run is over and the pipe is drained or closed.
// Once the run is over, a process outside git's group that still holds the pipe and keeps
// writing is read for at most the wait delay.
void pump(int fd, headWriter& w, const std::atomic<bool>& done) {
  char buf[65536];
  std::optional<std::chrono::steady_clock::time_point> drainEnd;
  while (true) {
    if (done.load()) {
      auto now = std::chrono::steady_clock::now();
      if (!drainEnd) drainEnd = now + std::chrono::seconds(2);
      if (now >= *drainEnd) return;
    }
    pollfd p{fd, POLLIN, 0};
    // The 50 ms timeout lets the loop notice done even when no data arrives.
    int n = ::poll(&p, 1, 50);
    if (n < 0 && errno != EINTR) return;
    if (n > 0) {
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got == 0) return;
      if (got > 0) {
        if (!w.full) w.Write(std::string_view(buf, static_cast<size_t>(got)));
        continue;  // drained past the limit so that git never blocks before it is killed
      }
      // The read end is non-blocking, so EAGAIN just means nothing to read yet.
      if (errno != EINTR && errno != EAGAIN) return;
    }
    if (done.load()) return;
  }
}

}  // namespace

base::Result<std::string> gitHead(const childproc::Context& ctx, const std::string& dir,
                                  const std::vector<std::string>& extra, int64_t limit,
                                  std::vector<std::string> args) {
  // Taken before args is moved into the command.
  std::string name = subcommandOf(args);
  std::stop_source own;
  // Forwards the caller's stop, at once if it was already requested.
  std::stop_callback link(ctx.stop, [&] { own.request_stop(); });
  childproc::Context child{own.get_token(), ctx.deadline};
  auto stop = [&] { own.request_stop(); };

  auto cmd = childproc::Git(child, dir, std::move(args));
  cmd.env = gitEnv(dir, cmd.env ? *cmd.env : childproc::Environ(), extra);

  headWriter w;
  bool limited = limit > 0;
  base::Result<base::ProcessResult> r = base::Err(base::Error("not run"));
  if (limited) {
    w.limit = static_cast<size_t>(limit);
    // Capped so that a huge limit does not allocate its full size up front.
    w.buf.reserve(std::min<size_t>(w.limit, 65536));
    w.stop = stop;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      stop();
      return base::Err(base::Errorf("git %s: pipe: %s", name, std::strerror(errno)));
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    cmd.stdout_mode = base::ProcessOutput::kFd;
    cmd.stdout_fd = fds[1];
    std::atomic<bool> done{false};
    std::thread reader([&] { pump(fds[0], w, done); });
    r = cmd.Run();
    ::close(fds[1]);
    // The parent's write end is closed by now, so the reader meets end of file unless another
    // process holds the pipe; done bounds the wait for that case.
    done.store(true);
    reader.join();
    ::close(fds[0]);
  } else {
    r = cmd.Run();
  }
  auto err = childproc::RunError(r);
  // Once the writer is full, a failed run is the expected result of stopping git, and the kept
  // bytes are returned.
  if (!err || (limited && w.full)) {
    std::string out = limited ? std::move(w.buf) : std::move(r->stdout_data);
    stop();
    return out;
  }
  stop();
  // Asks ctx and not child, because own has just been stopped and child would look canceled after
  // any failure.
  if (auto cerr = ctx.Err()) return base::Err(base::Errorf("git %s: %w", name, *cerr));
  std::string_view se = r ? base::text::TrimSpace(r->stderr_data) : std::string_view{};
  if (!se.empty()) return base::Err(base::Errorf("git %s: %s", name, se));
  return base::Err(base::Errorf("git %s: %s", name, err->Message()));
}

base::Result<std::string> Git(const childproc::Context& ctx, const std::string& dir,
                              const std::vector<std::string>& extra, std::vector<std::string> args) {
  return gitHead(ctx, dir, extra, 0, std::move(args));
}

}  // namespace kelvo::review
