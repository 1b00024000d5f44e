#pragma once

// Terminal connections over one end of a socket pair whose far end the benchmark keeps:
// readConn only reads (what the terminal writes back is dropped), pairConn also writes.

#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "vexa/plugins/terminal/terminal.h"

namespace bench {

class readConn final : public vexa::terminal::Conn {
 public:
  explicit readConn(int fd) : fd_(fd) {}
  ~readConn() override { ::close(fd_); }
  base::Result<size_t> Read(char* dst, size_t n) override {
    ssize_t got = ::read(fd_, dst, n);
    if (got <= 0) return base::Err(base::Error("closed"));
    return static_cast<size_t>(got);
  }
  base::Status Write(std::string_view) override { return base::Ok(); }
  base::Status Close() override {
    ::shutdown(fd_, SHUT_RDWR);
    return base::Ok();
  }

 private:
  int fd_;
};

// What the terminal writes goes to the far end.
class pairConn final : public vexa::terminal::Conn {
 public:
  explicit pairConn(int fd) : read_(fd), fd_(fd) {}
  base::Result<size_t> Read(char* dst, size_t n) override { return read_.Read(dst, n); }
  base::Status Write(std::string_view p) override {
    while (!p.empty()) {
      ssize_t put = ::write(fd_, p.data(), p.size());
      if (put <= 0) return base::Err(base::Error("closed"));
      p.remove_prefix(static_cast<size_t>(put));
    }
    return base::Ok();
  }
  base::Status Close() override { return read_.Close(); }

 private:
  readConn read_;  // owns the descriptor
  int fd_;
};

}  // namespace bench
