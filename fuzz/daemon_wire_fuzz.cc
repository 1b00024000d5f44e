// What local clients send the stand-in daemon: request lines, each read as a request and its
// parameters taken the way the verbs take them, and pane-stream frames. The buffered reader
// must cut the bytes exactly where a plain split does, whatever the chunking.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "standin/kelvo/conn.h"
#include "standin/kelvo/frame.h"
#include "standin/kelvo/request.h"

namespace sk = standin::kelvo;

namespace {

constexpr size_t kMaxLine = 512;

void takeParams(const sk::Request& r) {
  // Every getter on every key, and on the ones verbs ask for that may be missing.
  std::vector<std::string> keys = {"session", "window", "workspace", "cols", "env", "command"};
  if (r.params.is_object()) {
    for (auto it = r.params.begin(); it != r.params.end(); ++it) keys.push_back(it.key());
  }
  for (const auto& k : keys) {
    sk::Args a(r.verb, r.params);
    (void)a.Str(k.c_str(), true);
    (void)a.Int(k.c_str(), 0);
    (void)a.Int32(k.c_str(), 0);
    (void)a.Num(k.c_str(), 0);
    (void)a.Bool(k.c_str(), false);
    (void)a.StrList(k.c_str());
    (void)a.StrMap(k.c_str());
    if (a.err() && !a.err()->failed) std::abort();
  }
  (void)sk::dumpJson(r.params);
}

struct rawLine {
  std::string text;  // without the line end
  size_t raw;        // its length with a CR before the line feed
};

// Whole lines as a plain split gives them (the last one without a line feed is unfinished).
std::vector<rawLine> splitLines(std::string_view in) {
  std::vector<rawLine> out;
  size_t nl;
  while ((nl = in.find('\n')) != std::string_view::npos) {
    std::string line(in.substr(0, nl));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back({line, nl});
    in.remove_prefix(nl + 1);
  }
  return out;
}

void lines(sk::Conn& conn, std::string_view in) {
  auto want = splitLines(in);
  const auto passed = sk::Conn::Clock::now();
  std::string line;
  for (const auto& w : want) {
    sk::Conn::Read r = conn.ReadLine(line, kMaxLine, passed);
    if (w.raw > kMaxLine) {
      // Past the limit the reader refuses and the connection ends.
      if (r != sk::Conn::Read::kTooLong) std::abort();
      return;
    }
    if (r != sk::Conn::Read::kOk || line != w.text) std::abort();
    sk::Request req = sk::parseRequest(line);
    if (!req.refused) takeParams(req);
  }
  sk::Conn::Read end = conn.ReadLine(line, kMaxLine, passed);
  if (end == sk::Conn::Read::kOk) std::abort();
}

void frames(sk::Conn& conn, std::string_view in) {
  const auto passed = sk::Conn::Clock::now();
  std::string header, payload;
  size_t at = 0;
  while (conn.Await(passed) == sk::Conn::Read::kOk) {
    if (conn.ReadExact(header, sk::kFrameHeader, passed) != sk::Conn::Read::kOk) return;
    if (header != in.substr(at, sk::kFrameHeader)) std::abort();
    at += sk::kFrameHeader;
    const uint32_t len = (uint32_t(uint8_t(header[1])) << 24) | (uint32_t(uint8_t(header[2])) << 16) |
                         (uint32_t(uint8_t(header[3])) << 8) | uint32_t(uint8_t(header[4]));
    if (!sk::ClientFrameSizeOK(header[0], len)) return;
    if (conn.ReadExact(payload, len, passed) != sk::Conn::Read::kOk) {
      if (in.size() - at >= len) std::abort();
      return;
    }
    if (payload != in.substr(at, len)) std::abort();
    at += len;
    if (header[0] == 'L') {
      auto lease = sk::ParseLease(payload);
      if (!lease || lease->cols > 4096 || lease->rows > 4096) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 60000) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  int big = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  // The first byte splits the bytes into up to eight writes, so reads see them in pieces.
  size_t pieces = (data[0] & 7) + 1, step = in.size() / pieces + 1;
  for (size_t off = 0; off < in.size(); off += step) {
    std::string_view part = in.substr(off, step);
    if (send(fds[1], part.data(), part.size(), MSG_NOSIGNAL) != ssize_t(part.size())) {
      close(fds[0]);
      close(fds[1]);
      return 0;
    }
  }
  shutdown(fds[1], SHUT_WR);
  sk::ByteBudget budget(1 << 20);
  {
    sk::Conn conn(fds[0], 0, &budget);
    if (data[0] & 8) {
      frames(conn, in);
    } else {
      lines(conn, in);
    }
  }
  close(fds[1]);
  if (budget.used() != 0) std::abort();
  return 0;
}
