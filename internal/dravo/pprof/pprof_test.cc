// The profiling listener over a loopback socket: where it listens, what each endpoint
// answers, a CPU profile that finds the function a thread spins in, and the log line of a
// listener that cannot start.

#include "internal/dravo/pprof/pprof.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "base/log.h"
#include "base/task.h"
#include "internal/dravo/pprof/cpu.h"

namespace dravo::pprof {
namespace {

// A function the symbol lookup must name, though the program does not export it.
[[gnu::noinline]] int markerFunction(int x) { return x * 3 + 1; }

// Shared between the profile test and the thread that runs the loop below. Relaxed order is enough
// because no other data is handed over through the flag.
std::atomic<bool> spinning{true};
[[gnu::noinline]] void spinForProfile() {
  // Volatile makes each increment a real load and store, so the loop keeps the processor busy and
  // samples land in this function.
  volatile uint64_t n = 0;
  while (spinning.load(std::memory_order_relaxed)) n = n + 1;
}

// A server on a free loopback port, serving on a task of its own.
struct serving {
  // Stays null when Listen fails, so a test asserts it before it calls send or get, which read the
  // port from it.
  std::unique_ptr<Server> server;
  std::jthread task;
  serving() {
    auto s = Server::Listen("127.0.0.1:0");
    EXPECT_TRUE(s) << s.error().Message();
    if (!s) return;
    server = std::move(*s);
    // The task holds a pointer to this object, which must therefore stay in place until the
    // destructor has joined it. Serve must also end without an error once stopped, or the
    // expectation fails.
    task = base::Go([this](std::stop_token st) { EXPECT_TRUE(server->Serve(st)); });
  }
  ~serving() {
    // Serve runs until its token is stopped, so the stop has to come before the join. After a
    // failed Listen the task was never started, and joining it would throw.
    task.request_stop();
    if (task.joinable()) task.join();
  }
  // Sends the request as it is; the whole response.
  std::string send(const std::string& raw) const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(server->Port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE would
    // end the whole test program. A failed connect or a short send leaves the response empty.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) == ssize_t(raw.size())) {
      char buf[65536];
      // Nothing here parses Content-Length: the response is complete when the server closes the
      // connection and recv returns 0.
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
  }
  std::string get(const std::string& target) const { return send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"); }
};

// Splits at the first blank line: in "HTTP/1.1 200 OK\r\n\r\nhi" it is found at 15, and the body
// starts at 19. A response without one gives an empty body.
std::string bodyOf(const std::string& response) {
  size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

TEST(Pprof, ListensOnLoopbackOnly) {
  struct row {
    std::string addr;
    std::string error;  // empty: it listens
  } rows[] = {
      {"127.0.0.1:0", ""},
      {"localhost:0", ""},
      {":0", ""},
      {"127.5.6.7:0", ""},
      {"0.0.0.0:0", "loopback addresses only"},
      {"192.168.1.10:6060", "loopback addresses only"},
      {"example.com:6060", "loopback addresses only"},
      {"127.0.0.1", "missing port"},
      {"127.0.0.1:99999", "invalid port"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.addr);
    auto s = Server::Listen(r.addr);
    if (r.error.empty()) {
      ASSERT_TRUE(s) << s.error().Message();
      // Port 0 in the address must come back as the port really taken.
      EXPECT_GT((*s)->Port(), 0);
    } else {
      ASSERT_FALSE(s);
      EXPECT_NE(s.error().Message().find(r.error), std::string::npos) << s.error().Message();
    }
  }
}

TEST(Pprof, TheEndpoints) {
  serving s;
  ASSERT_TRUE(s.server);
  std::string index = s.get("/debug/pprof/");
  EXPECT_TRUE(index.starts_with("HTTP/1.1 200 OK\r\n")) << index;
  EXPECT_NE(index.find("Content-Type: text/html"), std::string::npos);
  // The names are searched with their single quotes, so a bare mention in the page's text does not
  // count.
  for (const char* name : {"'cmdline'", "'profile'", "'symbol'"}) EXPECT_NE(index.find(name), std::string::npos) << name;

  std::string cmd = base::ReadFile("/proc/self/cmdline").value_or("");
  // The kernel ends every argument with a NUL, the last one too. The endpoint puts NULs only
  // between arguments, so the final one is dropped before comparing.
  cmd.pop_back();
  EXPECT_EQ(bodyOf(s.get("/debug/pprof/cmdline")), cmd);

  struct row {
    std::string request, start;
  } rows[] = {
      {"GET /debug/pprof/heap HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"GET /elsewhere HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"GET /debug/pprof HTTP/1.1\r\n\r\n", "HTTP/1.1 301 Moved Permanently\r\n"},
      {"DELETE /debug/pprof/cmdline HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST /debug/pprof/symbol HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", "HTTP/1.1 413 "},
      {"GET /" + std::string(20000, 'x') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 413 "},
  };
  // The POST row sends no body, so its 413 has to come from the declared length alone. The message
  // after << is evaluated only on a failure, which sends the request once more.
  for (const row& r : rows) {
    SCOPED_TRACE(r.request.substr(0, 40));
    EXPECT_TRUE(s.send(r.request).starts_with(r.start)) << s.send(r.request).substr(0, 80);
  }
  EXPECT_NE(s.get("/debug/pprof").find("Location: /debug/pprof/\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(s.get("/debug/pprof/heap")), "Unknown profile\n");
}

TEST(Pprof, SymbolsOfUnexportedFunctions) {
  serving s;
  ASSERT_TRUE(s.server);
  // One byte past the entry, so the lookup has to find the function that contains the address, not
  // one that starts at it.
  const auto pc = reinterpret_cast<uintptr_t>(&markerFunction) + 1;
  EXPECT_EQ(markerFunction(1), 4);
  const std::string want =
      base::Sprintf("num_symbols: 1\n%#x dravo::pprof::(anonymous namespace)::markerFunction(int)\n", uint64_t(pc));
  // Three items joined by "+": only the first lies in a function, and the other two must add no
  // line to the answer.
  const std::string list = base::Sprintf("%#x+0x0+junk+", uint64_t(pc));
  EXPECT_EQ(bodyOf(s.send("POST /debug/pprof/symbol HTTP/1.1\r\nContent-Length: " + std::to_string(list.size()) +
                          "\r\n\r\n" + list)),
            want);
  EXPECT_EQ(bodyOf(s.get("/debug/pprof/symbol?" + list)), want);
  // The header line says 1 even when no address was asked for, so it is not a count of the lines
  // that follow.
  EXPECT_EQ(bodyOf(s.get("/debug/pprof/symbol")), "num_symbols: 1\n");
}

// The strings of a profile's string table (field 6 of the top-level message).
std::vector<std::string> profileStrings(const std::string& p, int* samples) {
  std::vector<std::string> out;
  size_t i = 0;
  // Seven bits a byte, lowest group first, the high bit set while more follow: AC 02 gives 0x2c +
  // (2 << 7) = 300.
  auto varint = [&]() {
    uint64_t v = 0;
    for (int shift = 0; i < p.size(); shift += 7) {
      uint8_t b = uint8_t(p[i++]);
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  };
  while (i < p.size()) {
    // The low three bits are the wire type and the rest is the field number: key 0x32 is type 2,
    // field 6, a string table entry.
    uint64_t key = varint();
    if ((key & 7) == 0) {
      // The value is not needed, but it must be read to reach the next key.
      varint();
    } else if ((key & 7) == 2) {
      uint64_t n = varint();
      if (key >> 3 == 6) out.push_back(p.substr(i, n));
      // Field 2 is one sample. The count is added to what the caller passed, so it has to start at
      // zero.
      if (key >> 3 == 2) ++*samples;
      i += n;
    } else {
      ADD_FAILURE() << "wire type " << (key & 7);
      break;
    }
  }
  return out;
}

std::string gunzip(const std::string& gz) {
  z_stream zs{};
  // 15 asks for the largest window, and adding 16 makes zlib expect a gzip header and trailer.
  inflateInit2(&zs, 15 + 16);
  std::string out;
  char buf[65536];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = uInt(gz.size());
  int rc = Z_OK;
  // Each round refills the same buffer. Input that is cut short or damaged ends the loop with a
  // code other than Z_STREAM_END, which the check below reports.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  }
  inflateEnd(&zs);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

TEST(Pprof, ACPUProfileFindsTheBusyFunction) {
  serving s;
  ASSERT_TRUE(s.server);
  // Set before the thread starts, since a false left by an earlier run of this test would end the
  // loop at once.
  spinning = true;
  std::thread busy(spinForProfile);
  std::string res = s.get("/debug/pprof/profile?seconds=2");
  // The thread is stopped and joined before the first ASSERT: returning early with it still
  // joinable would terminate the program.
  spinning = false;
  busy.join();
  ASSERT_TRUE(res.starts_with("HTTP/1.1 200 OK\r\n")) << res.substr(0, 200);
  EXPECT_NE(res.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(res.find("Content-Disposition: attachment; filename=\"profile\"\r\n"), std::string::npos);
  int samples = 0;
  std::vector<std::string> strings = profileStrings(gunzip(bodyOf(res)), &samples);
  ASSERT_FALSE(strings.empty());
  // The profile format reserves string 0 for the empty string.
  EXPECT_EQ(strings[0], "");
  for (const char* want : {"samples", "count", "cpu", "nanoseconds"}) {
    EXPECT_NE(std::find(strings.begin(), strings.end(), want), strings.end()) << want;
  }
  EXPECT_GT(samples, 0);
  EXPECT_TRUE(std::any_of(strings.begin(), strings.end(),
                          [](const std::string& x) { return x.find("spinForProfile") != std::string::npos; }));
}

// What the standard logger wrote, waited for line by line.
struct logLines {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;
  logLines() {
    // The sink can be called from the listener's task while the test waits, so the lines are
    // guarded by the mutex.
    base::SetLogSink([this](std::string_view l) {
      std::lock_guard lock(mu);
      lines.emplace_back(l);
      cv.notify_all();
    });
  }
  // The sink points at this object and must be removed before its members go.
  ~logLines() { base::SetLogSink(nullptr); }
  std::string wait(size_t n) {
    std::unique_lock lock(mu);
    // n counts from 1 over all lines so far. A line that does not come within a minute gives an
    // empty string, so the test fails and does not hang.
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return lines.size() >= n; });
    return lines.size() >= n ? lines[n - 1] : std::string();
  }
};

TEST(Pprof, AListenerThatCannotStartSaysWhyInOneLine) {
  logLines log;
  // Kept alive to the end of the test, so its port stays in use and the bind in Start fails.
  auto taken = Server::Listen("127.0.0.1:0");
  ASSERT_TRUE(taken);
  const std::string addr = "127.0.0.1:" + std::to_string((*taken)->Port());
  Start(addr);
  std::string line = log.wait(1);
  EXPECT_NE(line.find("dravo: profiling server: listen tcp " + addr + ": bind: "), std::string::npos) << line;
  // Started only after the first line has arrived, because two tasks at once could log in either
  // order.
  Start("10.1.2.3:6060");
  line = log.wait(2);
  EXPECT_NE(line.find("dravo: profiling server: address 10.1.2.3:6060: the profiling server listens on loopback "
                      "addresses only"),
            std::string::npos)
      << line;
}

}  // namespace
}  // namespace dravo::pprof
