/*
 * Moves bytes over a non-blocking Unix-domain stream socket and buffers the reading side.
 * Conn::DialUnix connects and checks the peer's user; from then on Read and Write use the socket
 * directly and wait in waitFor, which watches the closed flag and a deadline, both atomics that
 * other threads may change meanwhile. BufReader sits on top of a ByteReader and hands out blocks
 * or lines, while ReadFull and ReadSized loop over Read until an exact count has arrived.
 */
#include "internal/session/wire_conn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/file.h"
#include "base/format.h"

namespace kelvo::session {
namespace {

using Steady = std::chrono::steady_clock;

// A poll slice, so that deadlines changed by another thread and Close are noticed.
constexpr int kPollSliceMs = 50;
constexpr size_t kGrowStep = 4u << 20;

int64_t ticks(SteadyTime t) { return t.time_since_epoch().count(); }

}  // namespace

const base::Error& ErrEOF() {
  // Allocated once and never freed, so the reference stays valid even while other statics are
  // destroyed at exit.
  static const base::Error& e = *new base::Error("EOF");
  return e;
}
const base::Error& ErrUnexpectedEOF() {
  static const base::Error& e = *new base::Error("unexpected EOF");
  return e;
}
const base::Error& ErrClosedConnection() {
  static const base::Error& e = *new base::Error("use of closed network connection");
  return e;
}
const base::Error& ErrDeadlineExceeded() {
  static const base::Error& e = *new base::Error("i/o timeout");
  return e;
}
const base::Error& ErrLineTooLong() {
  static const base::Error& e = *new base::Error("the line is longer than this client accepts");
  return e;
}

base::Status ReadFull(ByteReader& r, char* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    auto k = r.Read(dst + got, n - got);
    if (!k) {
      // With n = 8, an end after 3 bytes is a cut-off item, while an end before the first byte
      // passes through as ErrEOF.
      if (k.error().SameAs(ErrEOF()) && got > 0) return base::Err(ErrUnexpectedEOF());
      return base::Err(k.error());
    }
    got += *k;
  }
  return base::Ok();
}

base::Result<std::string> ReadSized(ByteReader& r, size_t n) {
  std::string buf;
  if (n == 0) return buf;
  // For n = 10000 with nothing buffered, the sizes are 4096, 8192 and then 10000; each step is
  // taken only once the previous one is full of received bytes.
  size_t cap = std::max<size_t>(4096, 2 * r.Buffered());
  cap = std::min(cap, n);
  buf.resize(cap);
  size_t got = 0;
  while (got < n) {
    if (got == buf.size()) {
      size_t grow = buf.size() <= kGrowStep ? buf.size() : kGrowStep;
      buf.resize(std::min(n, buf.size() + grow));
    }
    auto k = r.Read(buf.data() + got, buf.size() - got);
    if (!k) {
      if (k.error().SameAs(ErrEOF()) && got > 0) return base::Err(ErrUnexpectedEOF());
      return base::Err(k.error());
    }
    got += *k;
  }
  return buf;
}

Conn::Conn(int fd) : fd_(fd) {
  int flags = fcntl(fd_, F_GETFL);
  // Read calls recv before it polls, so on a blocking descriptor it would hang there and miss
  // deadlines.
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

Conn::~Conn() {
  if (fd_ >= 0) ::close(fd_);
}

// Asks the kernel for the peer's credentials, so the answer does not depend on anything the peer
// sends.
base::Status CheckPeerIsSameUser(int fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return base::Err(base::Errorf("cannot tell which user runs the daemon: %w",
                                  base::ErrnoErr(errno)));
  }
  uid_t me = getuid();
  if (cred.uid != me) {
    return base::Err(base::Errorf(
        "the process behind the daemon socket runs as user %d, not as you (user %d); "
        "refusing to talk to it",
        static_cast<int64_t>(cred.uid), static_cast<int64_t>(me)));
  }
  return base::Ok();
}

base::Result<std::shared_ptr<Conn>> Conn::DialUnix(const std::string& path,
                                                   base::Duration limit) {
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path that fills sun_path is refused too, because one byte must remain for the terminating
  // NUL that the zeroed addr supplies.
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return base::Err(base::Errorf("dial unix %s: invalid socket path", path));
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Err(base::Errorf("dial unix %s: %w", path, base::ErrnoErr(errno)));
  // From here the Conn owns fd, so each return below closes it.
  auto conn = std::make_shared<Conn>(fd);
  const auto deadline = Steady::now() + limit;
  while (true) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    int e = errno;
    if (e == EINTR) continue;
    if (e == EAGAIN && Steady::now() < deadline) {
      // The daemon's backlog is full: wait for it to accept rather than give up.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The attempt goes on in the background. POLLOUT tells only that it ended; SO_ERROR then tells
    // whether it succeeded.
    if (e == EINPROGRESS || e == EALREADY) {
      conn->SetWriteDeadline(deadline);
      auto ready = conn->waitFor(POLLOUT, conn->write_deadline_);
      // Without this the dial limit would stay in force for later writes.
      conn->SetWriteDeadline({});
      if (!ready) return base::Err(base::Errorf("dial unix %s: %w", path, ready.error()));
      int soerr = 0;
      socklen_t len = sizeof soerr;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
      if (soerr != 0) {
        return base::Err(base::Errorf("dial unix %s: %w", path, base::ErrnoErr(soerr)));
      }
      break;
    }
    // EAGAIN gets here only after the limit has run out, so it is reported as a timeout.
    if (e == EAGAIN) e = ETIMEDOUT;
    return base::Err(base::Errorf("dial unix %s: %w", path, base::ErrnoErr(e)));
  }
  // Checked before the connection is handed out, so no caller can send anything to another user's
  // process.
  TRY(CheckPeerIsSameUser(fd));
  return conn;
}

// Takes the deadline by reference and loads it anew for each slice, which is how a change made
// during the wait takes effect. With 120 ms left it polls for about 50, 50 and 20 ms. A remainder
// under one millisecond rounds down to zero and counts as expired.
base::Status Conn::waitFor(short events, const std::atomic<int64_t>& deadline) {
  while (true) {
    if (closed_.load()) return base::Err(ErrClosedConnection());
    int64_t dl = deadline.load();
    int slice = kPollSliceMs;
    if (dl != 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      Steady::duration(dl - ticks(Steady::now())))
                      .count();
      if (left <= 0) {
        // Still finish an operation whose data is already there.
        struct pollfd p{fd_, events, 0};
        if (poll(&p, 1, 0) > 0) return base::Ok();
        return base::Err(ErrDeadlineExceeded());
      }
      slice = static_cast<int>(std::min<int64_t>(left, kPollSliceMs));
    }
    struct pollfd p{fd_, events, 0};
    int r = poll(&p, 1, slice);
    if (r < 0 && errno != EINTR) return base::Err(base::ErrnoErr(errno));
    // Poll also returns for a hang-up or socket error; Ok then lets the caller's recv or send find
    // out which.
    if (r > 0) {
      if (closed_.load()) return base::Err(ErrClosedConnection());
      return base::Ok();
    }
  }
}

base::Result<size_t> Conn::Read(char* dst, size_t n) {
  // A recv of zero bytes returns 0, which would be taken for the end of the stream below.
  if (n == 0) return size_t{0};
  if (closed_.load()) return base::Err(ErrClosedConnection());
  // The socket does not block: under a flood the bytes are there already, and a poll
  // before each read would double the calls. Poll only once it runs dry.
  while (true) {
    ssize_t k = ::recv(fd_, dst, n, 0);
    if (k > 0) return static_cast<size_t>(k);
    if (k == 0) {
      // The shutdown in Close also makes recv return 0; the flag tells that apart from the peer
      // ending the stream.
      if (closed_.load()) return base::Err(ErrClosedConnection());
      return base::Err(ErrEOF());
    }
    if (errno == EAGAIN) {
      TRY(waitFor(POLLIN, read_deadline_));
      continue;
    }
    if (errno == EINTR) continue;
    if (closed_.load()) return base::Err(ErrClosedConnection());
    return base::Err(base::ErrnoErr(errno));
  }
}

base::Status Conn::WaitWritable() {
  static const std::atomic<int64_t> none{0};
  return waitFor(POLLOUT, none);
}

// Sends in as many pieces as the socket takes, all under the one write deadline. After a failure
// part of data may already be sent, so the same data cannot simply be written again.
base::Status Conn::Write(std::string_view data) {
  while (!data.empty()) {
    TRY(waitFor(POLLOUT, write_deadline_));
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE, which by
    // default ends the process.
    ssize_t k = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (k >= 0) {
      data.remove_prefix(static_cast<size_t>(k));
      continue;
    }
    if (errno == EINTR || errno == EAGAIN) continue;
    if (closed_.load()) return base::Err(ErrClosedConnection());
    return base::Err(base::ErrnoErr(errno));
  }
  return base::Ok();
}

void Conn::SetReadDeadline(SteadyTime t) {
  // The stored 0 means no deadline, so other times are raised to at least 1 and cannot be mistaken
  // for it.
  read_deadline_.store(t == SteadyTime{} ? 0 : std::max<int64_t>(1, ticks(t)));
}
void Conn::SetWriteDeadline(SteadyTime t) {
  write_deadline_.store(t == SteadyTime{} ? 0 : std::max<int64_t>(1, ticks(t)));
}
// Fixes one point in time that later reads share; it is not renewed per read. A zero duration
// means already expired, not unlimited.
void Conn::SetReadTimeout(base::Duration d) {
  SetReadDeadline(Steady::now() + std::chrono::duration_cast<Steady::duration>(d));
}
void Conn::SetWriteTimeout(base::Duration d) {
  SetWriteDeadline(Steady::now() + std::chrono::duration_cast<Steady::duration>(d));
}
void Conn::ClearDeadlines() {
  read_deadline_.store(0);
  write_deadline_.store(0);
}

base::Status Conn::Close() {
  // The flag is set before the shutdown, so a thread woken by it already sees the connection as
  // closed.
  if (closed_.exchange(true)) return base::Ok();
  // The descriptor itself is released with the object, so a thread still inside poll or
  // recv never sees a number that was reused.
  ::shutdown(fd_, SHUT_RDWR);
  return base::Ok();
}

BufReader::BufReader(std::shared_ptr<ByteReader> src, size_t size)
    : src_(std::move(src)), buf_(size == 0 ? 4096 : size, '\0') {}

// Unread bytes lie in [start_, end_). Both callers come with that range empty, so it is rewound
// and the source is offered the whole buffer. If the source fails, the range stays empty.
base::Status BufReader::fill() {
  if (start_ == end_) start_ = end_ = 0;
  if (end_ == buf_.size() && start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  auto k = TRY(src_->Read(buf_.data() + end_, buf_.size() - end_));
  end_ += k;
  return base::Ok();
}

base::Result<size_t> BufReader::Read(char* dst, size_t n) {
  if (n == 0) return size_t{0};
  if (start_ == end_) {
    // Large reads bypass the buffer.
    if (n >= buf_.size()) return src_->Read(dst, n);
    TRY(fill());
  }
  size_t k = std::min(n, end_ - start_);
  std::memcpy(dst, buf_.data() + start_, k);
  start_ += k;
  return k;
}

// The limit counts this call's bytes, not what out held before. With a limit of 10, nine
// characters plus the line feed pass and ten plus the line feed fail. The piece that breaks the
// limit is not appended, but earlier pieces stay in out.
base::Status BufReader::ReadLineInto(std::string& out, size_t limit) {
  size_t gathered = 0;
  while (true) {
    if (start_ == end_) TRY(fill());
    std::string_view avail(buf_.data() + start_, end_ - start_);
    size_t nl = avail.find('\n');
    // For "ab\ncd", nl is 2 and take is 3; "cd" stays buffered for the next call.
    size_t take = nl == std::string_view::npos ? avail.size() : nl + 1;
    if (gathered + take > limit) return base::Err(ErrLineTooLong());
    out.append(avail.substr(0, take));
    gathered += take;
    start_ += take;
    if (nl != std::string_view::npos) return base::Ok();
  }
}

}  // namespace kelvo::session
