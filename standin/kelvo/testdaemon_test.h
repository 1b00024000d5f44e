#pragma once
// Test helpers: a stand-in daemon on a temporary socket, started and stopped by the test,
// and a small wire client that speaks verb lines and frames.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"

namespace standin::kelvo::testing {

using json = nlohmann::json;
using namespace std::chrono_literals;

inline const char* kBin = KELVO_BIN;

// A predictable environment: no rc files, /bin/sh as the shell, every folder in `root`.
inline std::map<std::string, std::string> BaseEnv(const std::string& root) {
  return {{"HOME", root + "/home"},
          {"PATH", "/usr/bin:/bin"},
          {"SHELL", "/bin/sh"},
          {"LANG", "C.UTF-8"},
          {"XDG_RUNTIME_DIR", root + "/run"},
          {"XDG_STATE_HOME", root + "/state"},
          {"KELVO_E2E", "1"},
          {"PS1", "$ "}};
}

// Where a daemon of BaseEnv(root) listens.
inline std::string SocketIn(const std::string& root) { return root + "/run/kelvo/kelvo.sock"; }

inline std::vector<std::string> EnvList(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

inline bool Dialable(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// "kelvo server --foreground" in the given environment. The daemon dies with the test, even
// one killed mid-way (see base::testutil::Child).
class DaemonProcess {
 public:
  DaemonProcess(std::map<std::string, std::string> env, std::string socket)
      : env_(std::move(env)), socket_(std::move(socket)) {}
  ~DaemonProcess() { Stop(); }

  bool Start() {
    Spawn();
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
      if (Dialable(socket_)) return true;
      if (!proc_.Running()) return false;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // The exit code of a daemon that stops by itself (-1 when it is still running after the
  // wait or died by a signal).
  int WaitExit(std::chrono::milliseconds wait = 10s) { return proc_.WaitExit(wait); }

  void Spawn() {
    std::filesystem::create_directories(env_["HOME"]);
    // Its reports go to the test's standard error.
    base::testutil::ChildOptions o;
    o.env = EnvList(env_);
    o.keep_stderr = !quiet_;
    o.ignored = ignored_;
    proc_.Start({kBin, "server", "--foreground"}, o);
  }

  // SIGTERM, then the exit status (-1 when it had to be killed).
  int Stop() { return proc_.Stop(); }

  // Sends the daemon's reports nowhere, for a benchmark whose output is its results.
  void Quiet() { quiet_ = true; }
  // Signals the daemon inherits as ignored, as from a launcher that ignores them.
  void Ignore(std::vector<int> signals) { ignored_ = std::move(signals); }
  pid_t pid() const { return proc_.pid() > 0 ? proc_.pid() : -1; }
  const std::string& socket() const { return socket_; }

 private:
  std::map<std::string, std::string> env_;
  std::string socket_;
  std::vector<int> ignored_;
  bool quiet_ = false;
  base::testutil::Child proc_;
};

struct Frame {
  char kind = 0;
  std::string payload;
};

// One connection to the daemon, with bounded waits on every read.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // The raw reply line to one request.
  std::optional<std::string> CallRaw(const std::string& verb, const json& params = nullptr) {
    json req = {{"id", ++id_}, {"verb", verb}};
    if (!params.is_null()) req["params"] = params;
    if (!Send(req.dump() + "\n")) return std::nullopt;
    return ReadLine();
  }
  json Call(const std::string& verb, const json& params = nullptr) {
    auto line = CallRaw(verb, params);
    if (!line) return json{{"closed", true}};
    return json::parse(*line, nullptr, false);
  }
  json Hello() {
    return Call("hello", {{"client", "kelvo"},
                          {"version", "test"},
                          {"protocol", 1},
                          {"term", "xterm-256color"},
                          {"color_term", "truecolor"}});
  }

  std::optional<std::string> ReadLine(std::chrono::milliseconds wait = 10s) {
    while (true) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      if (!fill(wait)) return std::nullopt;
    }
  }

  // The next frame; the H frame before a snapshot is kept in historyId instead.
  std::optional<Frame> ReadFrame(std::chrono::milliseconds wait = 10s) {
    while (true) {
      std::optional<Frame> f = readAnyFrame(wait);
      if (!f || f->kind != 'H' || f->payload.size() != 8) return f;
      uint64_t id = 0;
      for (char c : f->payload) id = (id << 8) | static_cast<unsigned char>(c);
      historyId = id;
    }
  }
  std::optional<uint64_t> historyId;

  std::optional<Frame> readAnyFrame(std::chrono::milliseconds wait) {
    while (buf_.size() < 5) {
      if (!fill(wait)) return std::nullopt;
    }
    uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(buf_[1])) << 24) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(buf_[2])) << 16) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(buf_[3])) << 8) |
                   static_cast<uint32_t>(static_cast<unsigned char>(buf_[4]));
    while (buf_.size() < 5 + len) {
      if (!fill(wait)) return std::nullopt;
    }
    Frame f{buf_[0], buf_.substr(5, len)};
    buf_.erase(0, 5 + len);
    return f;
  }

  bool SendFrame(char kind, std::string_view payload) {
    std::string out(1, kind);
    uint32_t n = static_cast<uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((n >> shift) & 0xff));
    out.append(payload);
    return Send(out);
  }

  // Whether the daemon ended the connection (within the wait), reading nothing of what it
  // sent: for a client that never reads.
  bool HungUp(std::chrono::milliseconds wait = 10s) {
    struct pollfd p {
      fd_, POLLRDHUP, 0
    };
    return poll(&p, 1, static_cast<int>(wait.count())) > 0 && (p.revents & (POLLRDHUP | POLLHUP));
  }

  // Whether what this client sent waits unread at the daemon: the socket takes no more
  // without waiting.
  bool BackedUp() {
    struct pollfd p {
      fd_, POLLOUT, 0
    };
    return poll(&p, 1, 0) == 0;
  }

  // Whether the daemon closed the connection (within the wait).
  bool Closed(std::chrono::milliseconds wait = 5s) {
    while (true) {
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
      char c[4096];
      ssize_t n = recv(fd_, c, sizeof c, 0);
      if (n <= 0) return true;
      buf_.append(c, static_cast<size_t>(n));
    }
  }

 private:
  bool fill(std::chrono::milliseconds wait) {
    struct pollfd p {
      fd_, POLLIN, 0
    };
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c[65536];
    ssize_t n = recv(fd_, c, sizeof c, 0);
    if (n <= 0) return false;
    buf_.append(c, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  int id_ = 0;
  std::string buf_;
};

// Reads event lines until one of `type` arrives (or the wait ends).
inline std::optional<json> NextEvent(Client& events, const std::string& type) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto line = events.ReadLine(1s);
    if (!line) continue;
    json ev = json::parse(*line);
    if (ev["type"] == type) return ev;
  }
  return std::nullopt;
}

inline uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                               static_cast<unsigned char>(b[at + 1]));
}

}  // namespace standin::kelvo::testing
