#pragma once

// The profiling listener: a small HTTP server on a loopback address with the process's
// profiling endpoints under "/debug/pprof/": an index, the command line, a CPU profile and
// the symbol lookup that profile tools use.

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"

namespace dravo::pprof {

class Server {
 public:
  // Listens on addr, "host:port": the host must be a loopback address or "localhost" (an
  // empty one means 127.0.0.1); port 0 takes a free one.
  static base::Result<std::unique_ptr<Server>> Listen(std::string_view addr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return port_; }
  // Answers requests one at a time until st is stopped; the error that ended it.
  base::Status Serve(std::stop_token st);

 private:
  Server(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

// Starts the listener on addr as a task of its own that lives as long as the process. When
// it cannot listen, or stops, its error is written as one line to the standard logger.
void Start(std::string addr);

}  // namespace dravo::pprof
