#include "standin/kelvo/conn.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>

namespace standin::kelvo {
namespace {

using Read = Conn::Read;

// A daemon-side connection and the client's end of it.
struct Pair {
  explicit Pair(ByteBudget* budget = nullptr) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    conn = std::make_unique<Conn>(fds[0], 0, budget);
    peer = fds[1];
  }
  ~Pair() {
    ::shutdown(peer, SHUT_RDWR);
    Join();
    ::close(peer);
  }
  // Sends from the client's end (from a task when it may block).
  void Send(const std::string& data) const {
    std::string_view rest = data;
    while (!rest.empty()) {
      ssize_t n = ::send(peer, rest.data(), rest.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Sends from a task of its own, for more than the socket holds; errors end it.
  void SendAsync(std::string data) {
    sender = std::thread([this, data = std::move(data)] {
      std::string_view rest = data;
      while (!rest.empty()) {
        ssize_t n = ::send(peer, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      sent = true;
    });
  }
  // Reads a line while the sender runs, then what is left once it has finished.
  Read ReadSent(std::string& line) {
    Read r = Read::kTimeout;
    while (r == Read::kTimeout && !sent) {
      r = conn->ReadLine(line, 16 << 20, Conn::Clock::now() + std::chrono::milliseconds(20));
    }
    if (r == Read::kTimeout) r = conn->ReadLine(line, 16 << 20, passed());
    return r;
  }
  void Join() {
    if (sender.joinable()) sender.join();
  }
  static Conn::Deadline passed() { return Conn::Clock::now() - std::chrono::seconds(1); }

  std::unique_ptr<Conn> conn;
  int peer = -1;
  std::thread sender;
  std::atomic<bool> sent{false};
};

// A deadline that has passed: whatever has not arrived yet is late.
Conn::Deadline passed() { return Pair::passed(); }

TEST(Conn, DeadlinesCoverWhatHasNotArrived) {
  Pair p;
  std::string line;
  // Nothing sent yet: waiting for a first byte ends at the deadline.
  EXPECT_EQ(p.conn->Await(passed()), Read::kTimeout);
  // Whole lines that have arrived are read whatever the deadline.
  p.Send("one\ntwo\r\nhalf");
  EXPECT_EQ(p.conn->ReadLine(line, 100, passed()), Read::kOk);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(p.conn->ReadLine(line, 100, passed()), Read::kOk);
  EXPECT_EQ(line, "two");
  // A line begun but not finished is late.
  EXPECT_EQ(p.conn->Await(std::nullopt), Read::kOk);
  EXPECT_EQ(p.conn->ReadLine(line, 100, passed()), Read::kTimeout);
  p.Send(" more\n");
  EXPECT_EQ(p.conn->ReadLine(line, 100, passed()), Read::kOk);
  EXPECT_EQ(line, "half more");

  // A frame that announces more than it sends.
  std::string out;
  p.Send(std::string("I\0\0\0\x05" "ab", 7));
  EXPECT_EQ(p.conn->ReadExact(out, 5, std::nullopt), Read::kOk);
  EXPECT_EQ(p.conn->ReadExact(out, 5, passed()), Read::kTimeout);
  p.Send("cde");
  EXPECT_EQ(p.conn->ReadExact(out, 3, passed()), Read::kOk);
  EXPECT_EQ(out, "cde");

  ::shutdown(p.peer, SHUT_WR);
  EXPECT_EQ(p.conn->ReadLine(line, 100, std::nullopt), Read::kEof);
}

TEST(Conn, UnreadBytesShareOneBudgetAndAreGivenBack) {
  const size_t share = Conn::kFreeBytes;
  ByteBudget budget(300 * 1024);
  Pair a(&budget), b(&budget), c(&budget);
  std::string line;
  // Each connection's own share is free; past it, bytes count against the budget.
  a.SendAsync(std::string(share + 200 * 1024, 'a'));
  EXPECT_EQ(a.ReadSent(line), Read::kTimeout);
  a.Join();
  EXPECT_EQ(budget.used(), 200u * 1024);
  b.SendAsync(std::string(share + 200 * 1024, 'b'));
  EXPECT_EQ(b.ReadSent(line), Read::kOverBudget);
  // An ordinary request still gets through while the budget is spent.
  c.Send("{\"verb\":\"hello\"}\n");
  EXPECT_EQ(c.conn->ReadLine(line, 16 << 20, passed()), Read::kOk);

  // Once its long line is read, a connection gives back the bytes and the memory.
  a.Send("\nnext\n");
  EXPECT_EQ(a.conn->ReadLine(line, 16 << 20, std::nullopt), Read::kOk);
  EXPECT_EQ(line.size(), share + 200 * 1024);
  EXPECT_EQ(a.conn->ReadLine(line, 16 << 20, std::nullopt), Read::kOk);
  EXPECT_EQ(line, "next");
  a.Send("x\n");
  EXPECT_EQ(a.conn->ReadLine(line, 16 << 20, std::nullopt), Read::kOk);
  EXPECT_LE(a.conn->BufferCapacity(), share);
  b.conn.reset();
  EXPECT_EQ(budget.used(), 0u);
  b.Join();
}

TEST(Conn, WriteToAPeerThatReadsNothingCanGiveUp) {
  Pair p;
  const std::string big(8 << 20, 'x');
  int asked = 0;
  // The peer never reads: once the socket is full the write stalls, and giving up ends it.
  EXPECT_FALSE(p.conn->WriteAll(big, [&](Conn::Clock::duration) { return ++asked >= 2; }));
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace standin::kelvo
