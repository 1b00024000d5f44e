#pragma once
// One accepted connection: a buffered reader with bounded lines, exact reads and deadlines,
// and whole writes that never raise SIGPIPE.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace standin::kelvo {

// Bytes shared by many holders up to a limit (what all connections may hold unread, or
// what all slow readers may have waiting).
class ByteBudget {
 public:
  explicit ByteBudget(size_t limit) : limit_(limit) {}
  // Takes n bytes when they fit under the limit.
  bool Take(size_t n);
  // Takes n bytes whether or not they fit (what must be kept all the same).
  void Force(size_t n) { used_.fetch_add(n); }
  void Give(size_t n) { used_.fetch_sub(n); }
  size_t used() const { return used_.load(); }
  size_t limit() const { return limit_; }
  void SetLimit(size_t limit) { limit_ = limit; }

 private:
  std::atomic<size_t> used_{0};
  size_t limit_;
};

class Conn {
 public:
  enum class Read { kOk, kEof, kTooLong, kTimeout, kOverBudget };
  using Clock = std::chrono::steady_clock;
  using Deadline = std::optional<Clock::time_point>;

  // Bytes a connection may hold unread before they count against the shared budget, so
  // that ordinary requests never wait on what others hold.
  static constexpr size_t kFreeBytes = 256 * 1024;

  Conn(int fd, pid_t peer_pid, ByteBudget* budget = nullptr)
      : fd_(fd), peer_pid_(peer_pid), budget_(budget) {}
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Until something is buffered; without limit when by is none.
  Read Await(Deadline by);
  // One line without its line feed, whole by the deadline; lines longer than max are refused.
  Read ReadLine(std::string& line, size_t max, Deadline by);
  // Exactly n bytes (what the buffer already holds first), all of them by the deadline.
  Read ReadExact(std::string& out, size_t n, Deadline by);
  // All of data. While the peer takes nothing, give_up (when set) is asked now and then,
  // with how long the write has stalled, whether to stop waiting; then the write fails.
  bool WriteAll(std::string_view data,
                const std::function<bool(Clock::duration)>& give_up = {});
  // What of data the peer takes now, without waiting; 0 when it takes nothing or failed.
  size_t WriteNow(std::string_view data);
  // What the buffer holds unread, taken out of it (for a connection handed on as bytes).
  std::string TakeBuffered();
  // Ends both directions so that a thread blocked in a read or write returns.
  void Shutdown();

  int fd() const { return fd_; }
  pid_t peer_pid() const { return peer_pid_; }
  // Memory the read buffer holds, for tests.
  size_t BufferCapacity() const { return buf_.capacity(); }

  // Set by "hello": what panes made on this connection get as TERM and COLORTERM.
  std::string term, color_term;
  // The presence nonce granted on this connection, valid while it lives.
  std::string nonce;

 private:
  Read fill(Deadline by);
  void compact();
  bool charge(size_t size);

  int fd_;
  pid_t peer_pid_;
  ByteBudget* budget_;
  size_t charged_ = 0;
  std::string buf_;
  size_t pos_ = 0;
  std::atomic<bool> shut_{false};
};

}  // namespace standin::kelvo
