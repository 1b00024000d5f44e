#pragma once

// Test fixtures for terminals: connections over socket pairs (with and without side
// channels), the built library named through the environment, and a look inside.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/base64.h"
#include "base/format.h"
#include "base/testutil/testutil.h"
#include "vexa/plugins/terminal/terminal.h"

namespace vexa::terminal {

struct Terminal::testAccess {
  static std::lock_guard<std::mutex> lock(Terminal& t) { return std::lock_guard<std::mutex>(t.mu_); }
  static vt::Terminal* emulator(Terminal& t) { return t.term_.get(); }
  static void viewResize(Terminal& t, gridSize s) {
    std::lock_guard l(t.mu_);
    t.viewResize(s);
  }
  static void themeConn(Terminal& t, ThemeRef theme) {
    std::lock_guard l(t.mu_);
    t.themeConn(std::move(theme));
  }
  static Font font(Terminal& t) {
    std::lock_guard l(t.mu_);
    return t.opts_.Font;
  }
  static float fontSize(Terminal& t) {
    std::lock_guard l(t.mu_);
    return t.fontSize_;
  }
  static bool held(Terminal& t) {
    std::lock_guard l(t.rmu_);
    return t.held_;
  }
  static gridSize size(Terminal& t) {
    std::lock_guard l(t.mu_);
    return t.size_;
  }
  static void whilePrepending(Terminal& t, std::function<void()> f) {
    std::lock_guard l(t.mu_);
    t.whilePrepending_ = std::move(f);
  }
  static ThemeRef current(Terminal& t) {
    std::lock_guard l(t.mu_);
    return t.curTheme_;
  }
};
using access = Terminal::testAccess;

// One end of a socket pair as a terminal's connection; the test holds the other end.
class SocketConn : public Conn {
 public:
  explicit SocketConn(int fd) : fd_(fd) {}
  ~SocketConn() override { ::close(fd_); }
  base::Result<size_t> Read(char* dst, size_t n) override {
    ssize_t got = ::read(fd_, dst, n);
    if (got == 0) return base::Err(base::Error("EOF"));
    if (got < 0) return base::Err(base::ErrnoErr(errno));
    return static_cast<size_t>(got);
  }
  base::Status Write(std::string_view p) override {
    ++writes;
    if (failWrites) return base::Err(base::Error("broken"));
    // The test may have shut the socket down: a write then fails instead of raising SIGPIPE.
    while (!p.empty()) {
      ssize_t n = ::send(fd_, p.data(), p.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Err(base::ErrnoErr(errno));
      p.remove_prefix(static_cast<size_t>(n));
    }
    return base::Ok();
  }
  // Shut down only: a read in flight returns, and the descriptor stays ours until the end.
  base::Status Close() override {
    ++closes;
    ::shutdown(fd_, SHUT_RDWR);
    return base::Ok();
  }
  std::atomic<int> closes = 0;
  std::atomic<int> writes = 0;
  std::atomic<bool> failWrites = false;

 private:
  int fd_;
};

// A connection whose far side decides the grid and takes the theme.
class ChannelConn : public SocketConn, public GridResizer, public PixelResizer, public ThemeUser {
 public:
  using SocketConn::SocketConn;
  base::Status Resize(int cols, int rows) override {
    record(base::Sprintf("resize %dx%d", cols, rows));
    return base::Ok();
  }
  base::Status ResizePixels(int cols, int rows, int w, int h) override {
    record(base::Sprintf("pixels %dx%d %dx%d", cols, rows, w, h));
    return base::Ok();
  }
  base::Status UseTheme(ThemeRef theme) override {
    std::unique_lock lock(mu);
    themes.push_back(theme);
    gate.wait(lock, [&] { return open; });
    return base::Ok();
  }
  void record(std::string s) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(s));
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return calls;
  }

  std::mutex mu;
  std::condition_variable gate;
  bool open = true;
  std::vector<std::string> calls;
  std::vector<ThemeRef> themes;
};

// A connection with only the plain resize channel.
class GridConn : public SocketConn, public GridResizer {
 public:
  using SocketConn::SocketConn;
  base::Status Resize(int cols, int rows) override {
    std::lock_guard lock(mu);
    calls.push_back(base::Sprintf("resize %dx%d", cols, rows));
    return base::Ok();
  }
  std::mutex mu;
  std::vector<std::string> calls;
};

// What a terminal reported. Shared with the callbacks, since the session's tasks may still
// report after the test body ended.
struct Seen {
  std::atomic<int> exits = 0, code = -7, frames = 0;
  std::mutex mu;
  std::vector<std::string> events;
  void note(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return events;
  }
  // Options whose exit callback records here.
  void onExit(Options& o) {
    o.OnExit = [self = this->self()](int c) {
      self->code = c;
      ++self->exits;
    };
  }
  std::function<void()> frame() {
    return [self = this->self()] { ++self->frames; };
  }
  std::shared_ptr<Seen> self() { return owner.lock(); }
  std::weak_ptr<Seen> owner;
};

inline std::shared_ptr<Seen> newSeen() {
  auto s = std::make_shared<Seen>();
  s->owner = s;
  return s;
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override { env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB); }

  // A connection of type C with the test's end in peer.
  template <class C = SocketConn>
  std::shared_ptr<C> pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    peer = fds[1];
    return std::make_shared<C>(fds[0]);
  }
  void TearDown() override {
    if (peer >= 0) ::close(peer);
  }

  std::shared_ptr<Terminal> make(Options o) {
    auto t = Terminal::New(std::move(o));
    EXPECT_TRUE(t) << t.error().Message();
    return t ? *t : nullptr;
  }

  // What the terminal sent, read until it holds want or the terminal's side ends.
  std::string peerRead(const std::string& want) {
    while (got.find(want) == std::string::npos) {
      char buf[4096];
      ssize_t n = ::read(peer, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  void peerWrite(std::string_view p) { ASSERT_EQ(base::WriteAllFd(peer, p), 0); }

  static bool shows(Terminal& t, const std::string& text) {
    return base::testutil::Eventually([&] { return t.Text().find(text) != std::string::npos; });
  }

  base::testutil::ScopedEnv env;
  std::shared_ptr<Seen> seen = newSeen();
  int peer = -1;
  std::string got;
};

}  // namespace vexa::terminal
