#pragma once
// One accepted connection: a buffered reader with bounded lines and exact reads, and
// whole writes that never raise SIGPIPE.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace standin::kelvo {

class Conn {
 public:
  enum class Read { kOk, kEof, kTooLong };

  Conn(int fd, pid_t peer_pid) : fd_(fd), peer_pid_(peer_pid) {}
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // One line without its line feed; lines longer than max are refused.
  Read ReadLine(std::string& line, size_t max);
  // Exactly n bytes (what the buffer already holds first).
  bool ReadExact(std::string& out, size_t n);
  bool WriteAll(std::string_view data);
  // Ends both directions so that a thread blocked in a read or write returns.
  void Shutdown();

  int fd() const { return fd_; }
  pid_t peer_pid() const { return peer_pid_; }

  // Set by "hello": what panes made on this connection get as TERM and COLORTERM.
  std::string term, color_term;
  // The presence nonce granted on this connection, valid while it lives.
  std::string nonce;

 private:
  bool fill();

  int fd_;
  pid_t peer_pid_;
  std::string buf_;
  size_t pos_ = 0;
  std::atomic<bool> shut_{false};
};

}  // namespace standin::kelvo
