/*
 * Reads and writes one socket for the thread that serves it: reads go through a growing buffer,
 * writes go straight to the socket. Await, ReadLine and ReadExact hand out what lies past pos_ in
 * buf_ and call fill for more, which first compacts the buffer and then charges its size to the
 * shared budget. Another thread can wake a blocked one through Shutdown, and the destructor
 * returns the charge and closes the descriptor.
 */
#include "standin/kelvo/conn.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace standin::kelvo {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr auto kStallCheck = std::chrono::milliseconds(100);

// Milliseconds until the deadline for poll: -1 without one, 0 once it has passed.
int pollWait(const Conn::Deadline& by) {
  if (!by) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*by - Conn::Clock::now());
  // The added millisecond rounds up: with 0.4 ms left the cast gives 0 and poll would spin; 1
  // waits it out.
  return static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, 60 * 60 * 1000));
}
}  // namespace

bool ByteBudget::Take(size_t n) {
  size_t cur = used_.load();
  while (true) {
    if (cur + n > limit_) return false;
    // A failed exchange reloads cur, so the limit is tested again against the new total.
    if (used_.compare_exchange_weak(cur, cur + n)) return true;
  }
}

Conn::~Conn() {
  if (budget_ != nullptr) budget_->Give(charged_);
  ::close(fd_);
}

bool Conn::charge(size_t size) {
  if (budget_ == nullptr) return true;
  // With 300 KiB buffered, 44 KiB count against the budget; just the difference from the last
  // charge is taken or given back.
  size_t want = size > kFreeBytes ? size - kFreeBytes : 0;
  if (want > charged_) {
    if (!budget_->Take(want - charged_)) return false;
  } else {
    budget_->Give(charged_ - want);
  }
  charged_ = want;
  return true;
}

void Conn::compact() {
  if (pos_ == buf_.size()) {
    // A long line read leaves a large buffer behind; give it back.
    if (buf_.capacity() > kFreeBytes) {
      std::string().swap(buf_);
    } else {
      buf_.clear();
    }
    pos_ = 0;
  } else if (pos_ > kChunk) {
    // Dropping the read part moves the rest to the front and changes pos_, so callers must not
    // keep offsets across fill.
    buf_.erase(0, pos_);
    pos_ = 0;
  } else {
    return;
  }
  charge(buf_.size());
}

Conn::Read Conn::fill(Deadline by) {
  compact();
  while (true) {
    struct pollfd p {
      fd_, POLLIN, 0
    };
    int r = ::poll(&p, 1, pollWait(by));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Read::kEof;
    if (r == 0) {
      if (by && Clock::now() >= *by) return Read::kTimeout;
      continue;
    }
    break;
  }
  char tmp[kChunk];
  while (true) {
    ssize_t n = ::read(fd_, tmp, sizeof tmp);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Read::kEof;
    // Refused bytes are already off the socket and are lost, so reading cannot go on after this.
    if (!charge(buf_.size() + static_cast<size_t>(n))) return Read::kOverBudget;
    buf_.append(tmp, static_cast<size_t>(n));
    return Read::kOk;
  }
}

Conn::Read Conn::Await(Deadline by) {
  if (pos_ < buf_.size()) return Read::kOk;
  return fill(by);
}

Conn::Read Conn::ReadLine(std::string& line, size_t max, Deadline by) {
  size_t scanned = pos_;
  while (true) {
    size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      if (nl - pos_ > max) return Read::kTooLong;
      line.assign(buf_, pos_, nl - pos_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos_ = nl + 1;
      return Read::kOk;
    }
    if (buf_.size() - pos_ > max) return Read::kTooLong;
    // The tail searched so far holds no line feed; its length lets the next search start behind
    // it.
    size_t keep = buf_.size() - pos_;
    if (Read r = fill(by); r != Read::kOk) return r;
    // fill may have moved the unread part to the front.
    scanned = pos_ + keep;
  }
}

Conn::Read Conn::ReadExact(std::string& out, size_t n, Deadline by) {
  out.clear();
  while (out.size() < n) {
    if (pos_ == buf_.size()) {
      if (Read r = fill(by); r != Read::kOk) return r;
    }
    size_t take = std::min(n - out.size(), buf_.size() - pos_);
    out.append(buf_, pos_, take);
    pos_ += take;
  }
  return Read::kOk;
}

bool Conn::WriteAll(std::string_view data, const std::function<bool(Clock::duration)>& give_up) {
  std::optional<Clock::time_point> stalled_since;
  while (!data.empty()) {
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      // Progress ends the stall, so give_up hears the time since the last byte taken.
      stalled_since.reset();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!stalled_since) stalled_since = Clock::now();
    if (give_up && give_up(Clock::now() - *stalled_since)) return false;
    struct pollfd p {
      fd_, POLLOUT, 0
    };
    int wait = give_up ? static_cast<int>(kStallCheck.count()) : -1;
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) return false;
    if (shut_.load()) return false;
  }
  return true;
}

size_t Conn::WriteNow(std::string_view data) {
  if (shut_.load()) return 0;
  ssize_t n;
  do {
    n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::string Conn::TakeBuffered() {
  std::string out = buf_.substr(pos_);
  std::string().swap(buf_);
  pos_ = 0;
  charge(0);
  return out;
}

void Conn::Shutdown() {
  // The exchange makes a second call do nothing; the descriptor stays open until destruction.
  if (!shut_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace standin::kelvo
