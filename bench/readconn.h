#pragma once

// A terminal connection that only reads: the far end of a socket pair the benchmark writes
// output into; what the terminal writes back is dropped.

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

}  // namespace bench
