#pragma once

// A loopback HTTPS (or HTTP) server for tests, with a certificate made when it starts, and
// client options that trust it.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "base/http/client.h"

namespace base::http::testing {

class Server {
 public:
  explicit Server(bool tls = true);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Register handlers here before start().
  httplib::Server& routes() { return *server_; }
  void start();
  // "https://127.0.0.1:PORT" + path.
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  // Options that trust this server's certificate and use no proxy.
  Options client() const;
  const std::string& caFile() const { return cert_; }

 private:
  std::string dir_, cert_, key_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_;
};

}  // namespace base::http::testing
