#pragma once

// A daemon stand-in for this package's tests, written from the wire rules alone: it listens
// on a temporary Unix socket and runs a scripted handler per connection. JSON is read and
// written with nlohmann, not with the client's own codec.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kelvo::session::testing {

using json = nlohmann::json;

// A value a daemon handler and the test share: the serving thread and the test thread both
// reach it only under its lock.
template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // A copy taken under the lock.
  T Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  // Appends to a list value.
  template <class U>
  void Push(U&& item) {
    std::lock_guard lock(mu_);
    value_.push_back(std::forward<U>(item));
  }
  // Runs f on the value under the lock and hands back what f returns (never a reference).
  template <class F>
  auto With(F&& f) {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  auto With(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

class FakePeer {
 public:
  FakePeer(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}

  // One line without its line feed; false at the end of the stream or after timeout_ms.
  bool ReadLine(std::string& line, int timeout_ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        ++lines_;
        return true;
      }
      if (!fill(until)) return false;
    }
  }

  // A request line parsed; a null value when none came.
  json ReadRequest(int timeout_ms = 10000) {
    std::string line;
    if (!ReadLine(line, timeout_ms)) return json();
    return json::parse(line, nullptr, false);
  }

  bool ReadExact(size_t n, std::string& out, int timeout_ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (buf_.size() < n) {
      if (!fill(until)) return false;
    }
    out = buf_.substr(0, n);
    buf_.erase(0, n);
    return true;
  }

  void Write(std::string_view data) {
    while (!data.empty()) {
      ssize_t k = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (k <= 0) return;
      data.remove_prefix(static_cast<size_t>(k));
    }
  }
  void WriteLine(const json& j) { Write(j.dump() + "\n"); }
  void Reply(const json& id, const json& result) {
    WriteLine(json{{"id", id}, {"result", result}});
  }
  void ReplyError(const json& id, const std::string& code, const std::string& message,
                  const json& hint = json()) {
    json err{{"code", code}, {"message", message}};
    if (!hint.is_null()) err["hint"] = hint;
    WriteLine(json{{"id", id}, {"error", err}});
  }
  // Answers a "hello" request with a plain handshake record.
  json AcceptHello(const json& record = json{{"protocol", 1}, {"daemon_version", "test"}}) {
    json req = ReadRequest();
    if (req.is_object()) Reply(req["id"], record);
    return req;
  }

  // Whether the client has closed its end (nothing more arrives within timeout_ms).
  bool WaitClosed(int timeout_ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (fill(until)) {
    }
    return eof_;
  }

  void Close() { ::shutdown(fd_, SHUT_RDWR); }
  int lines() const { return lines_; }
  const std::string& pending() const { return buf_; }

 private:
  bool fill(std::chrono::steady_clock::time_point until) {
    while (true) {
      if (stop_.load()) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      struct pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 50)));
      if (r <= 0) continue;
      char tmp[65536];
      ssize_t k = ::recv(fd_, tmp, sizeof tmp, 0);
      if (k <= 0) {
        eof_ = true;
        return false;
      }
      buf_.append(tmp, static_cast<size_t>(k));
      return true;
    }
  }

  int fd_;
  const std::atomic<bool>& stop_;
  std::string buf_;
  int lines_ = 0;
  bool eof_ = false;
};

class FakeDaemon {
 public:
  // The handler runs once per accepted connection, with the connection's number from 0.
  using Handler = std::function<void(FakePeer&, int index)>;

  FakeDaemon(const std::string& path, Handler handler) : handler_(std::move(handler)) {
    ::unlink(path.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    ok_ = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(listen_fd_, 16) == 0;
    if (ok_) accept_thread_ = std::thread([this] { acceptLoop(); });
  }

  ~FakeDaemon() {
    stop_.store(true);
    if (accept_thread_.joinable()) accept_thread_.join();
    std::lock_guard lock(mu_);
    for (auto& t : workers_) t.join();
    ::close(listen_fd_);
  }

  bool ok() const { return ok_; }
  int accepted() const { return accepted_.load(); }

 private:
  void acceptLoop() {
    while (!stop_.load()) {
      struct pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int index = accepted_.fetch_add(1);
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd, index] {
        FakePeer peer(fd, stop_);
        handler_(peer, index);
        ::close(fd);
      });
    }
  }

  Handler handler_;
  int listen_fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_thread_;
  std::mutex mu_;
  std::list<std::thread> workers_;
};

}  // namespace kelvo::session::testing
