/*
 * Serves a few debugging pages over HTTP on a loopback address: an index, the command line, symbol
 * names and a CPU profile. Start runs Server::Listen and then Serve on a background task; for each
 * connection answer calls readRequest, route and writeAll, and Serve then closes it. Connections
 * are handled one after another, so a running profile keeps later clients waiting. A stop makes
 * the eventfd `wake` readable, and since nothing reads it, every later poll in ready and Serve
 * sees it too.
 */
#include "internal/dravo/pprof/pprof.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>
#include <variant>
#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "base/http/url.h"
#include "base/log.h"
#include "base/task.h"
#include "base/textutil.h"
#include "internal/dravo/pprof/cpu.h"

namespace dravo::pprof {
namespace {

// Requests are a line and a few headers; the symbol lookup's body is a list of addresses.
constexpr size_t kMaxHead = 16 << 10;
constexpr size_t kMaxBody = 1 << 20;
// A client that sends nothing, or reads nothing, for this long is dropped.
constexpr int kIdleMs = 10000;
constexpr auto kDefaultProfile = std::chrono::seconds(30);

struct request {
  std::string method, path, query, body;
};

struct response {
  int code = 200;
  std::string type = "text/plain; charset=utf-8";
  std::string body;
  std::string extra;  // more header lines, each ending in CRLF
};

// A code without a case goes out as a 500 status line, so a new code needs an entry here.
std::string statusText(int code) {
  switch (code) {
    case 200: return "200 OK";
    case 301: return "301 Moved Permanently";
    case 400: return "400 Bad Request";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 413: return "413 Request Entity Too Large";
    default: return "500 Internal Server Error";
  }
}

response text(int code, std::string body) { return {code, "text/plain; charset=utf-8", std::move(body), {}}; }

// The links are relative, so they work only when the page's address ends in a slash; route
// redirects the address without it.
std::string indexPage() {
  struct entry {
    const char* name;
    const char* what;
  };
  static constexpr entry entries[] = {
      {"cmdline", "The command line of this process, its arguments separated by NUL bytes."},
      {"profile",
       "A CPU profile of the whole process, 100 samples a second of CPU time, for the number of seconds the "
       "seconds parameter gives (30 when absent). Read it with a pprof tool."},
      {"symbol",
       "The function names at program addresses, given in hexadecimal separated by plus signs in the POST "
       "body or the query."},
  };
  std::string out =
      "<html>\n<head>\n<title>/debug/pprof/</title>\n</head>\n<body>\n/debug/pprof/\n<br>\n<p>Profiles and "
      "lookups:</p>\n<ul>\n";
  for (const entry& e : entries) out += base::Sprintf("<li><a href='%s'>%s</a>: %s</li>\n", e.name, e.name, e.what);
  return out + "</ul>\n</body>\n</html>\n";
}

response cmdline() {
  auto raw = base::ReadRegularFile("/proc/self/cmdline", 1 << 20);
  std::string args = raw ? *raw : std::string();
  // The kernel ends each argument with a NUL; without the last one they are separators. An
  // unreadable file gives an empty page, not an error.
  if (!args.empty() && args.back() == '\0') args.pop_back();
  return text(200, args);
}

response symbol(const request& r) {
  // A fixed line that tells pprof tools symbol lookup is available, not a count of the lines
  // below.
  std::string out = "num_symbols: 1\n";
  const std::string& list = r.method == "POST" ? r.body : r.query;
  for (std::string_view word : base::text::Split(list, '+')) {
    word = base::text::TrimSpace(word);
    if (word.starts_with("0x") || word.starts_with("0X")) word.remove_prefix(2);
    uint64_t pc = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), pc, 16);
    // A word that is not wholly hexadecimal, overflows or is zero is skipped, and the others still
    // get answers: 0x401000+zz looks up just the first.
    if (ec != std::errc() || end != word.data() + word.size() || pc == 0) continue;
    if (std::string name = FunctionAt(uintptr_t(pc)); !name.empty()) out += base::Sprintf("%#x %s\n", pc, name);
  }
  return text(200, out);
}

response profile(const request& r, std::stop_token st) {
  base::Duration d = kDefaultProfile;
  if (auto s = base::http::QueryValue(r.query, "seconds")) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
    // Takes only a positive whole number: 5 gives five seconds, while 5s, 0 and -1 leave the
    // default of 30.
    if (ec == std::errc() && end == s->data() + s->size() && n > 0) d = std::chrono::seconds(n);
  }
  auto p = CPUProfile(d, st);
  if (!p) return text(500, p.error().Message() + "\n");
  return {200, "application/octet-stream", std::move(*p), "Content-Disposition: attachment; filename=\"profile\"\r\n"};
}

response route(const request& r, std::stop_token st) {
  constexpr std::string_view root = "/debug/pprof/";
  // Tested first, as this path lacks the final slash and would fail the prefix test with a 404.
  if (r.path == "/debug/pprof") return {301, "text/html; charset=utf-8", "", "Location: /debug/pprof/\r\n"};
  if (!r.path.starts_with(root)) return text(404, "404 page not found\n");
  if (r.method != "GET" && r.method != "POST" && r.method != "HEAD") return text(405, "Method Not Allowed\n");
  std::string_view name = std::string_view(r.path).substr(root.size());
  if (name.empty()) return {200, "text/html; charset=utf-8", indexPage(), {}};
  if (name == "cmdline") return cmdline();
  if (name == "symbol") return symbol(r);
  if (name == "profile") return profile(r, st);
  return text(404, "Unknown profile\n");
}

// Waits until fd is ready for the events or the stop comes; false on a stop, a timeout or an
// error.
bool ready(int fd, short events, int wake) {
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, kIdleMs);
    if (n < 0 && errno == EINTR) continue;
    // A stop wins even when fd is ready too. An error or hang-up without the wanted event counts
    // as not ready.
    return n > 0 && fds[1].revents == 0 && (fds[0].revents & events) != 0;
  }
}

bool writeAll(int fd, std::string_view data, int wake) {
  while (!data.empty()) {
    if (!ready(fd, POLLOUT, wake)) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. send may take only part of the data; the loop goes on with the
    // rest.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// Reads one request; a response instead when it is one the server refuses.
std::variant<request, response, std::monostate> readRequest(int fd, int wake) {
  std::string in;
  size_t headEnd = std::string::npos;
  char buf[4096];
  // True means try again, not that bytes arrived: on EINTR or EAGAIN nothing is added, so callers
  // test `in` afresh. On false they return monostate, and the connection closes without a reply.
  auto more = [&]() -> bool {
    if (!ready(fd, POLLIN, wake)) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    in.append(buf, size_t(n));
    return true;
  };
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    if (in.size() > kMaxHead) return text(413, "request header too large\n");
    if (!more()) return std::monostate{};
  }
  // The end of the head can arrive in the read that crosses the limit: 16,000 bytes pass the test
  // in the loop, and the next 4,096 may put the end at 18,000, above 16,384.
  if (headEnd > kMaxHead) return text(413, "request header too large\n");
  // head, lines and first point into `in`, whose storage may move when it grows, so they must not
  // be used once the body loop below has called more().
  std::string_view head(in.data(), headEnd);
  std::vector<std::string_view> lines = base::text::Split(head, '\n');
  std::vector<std::string_view> first = base::text::Split(base::text::TrimSpace(lines[0]), ' ');
  if (first.size() != 3 || !first[2].starts_with("HTTP/1.")) return text(400, "malformed request line\n");
  request r;
  r.method = std::string(first[0]);
  std::string_view target = first[1];
  if (size_t q = target.find('?'); q != std::string_view::npos) {
    r.query = std::string(target.substr(q + 1));
    target = target.substr(0, q);
  }
  r.path = std::string(target);
  size_t length = 0;
  for (size_t i = 1; i < lines.size(); i++) {
    std::string_view line = base::text::TrimSpace(lines[i]);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (base::text::ToLowerASCII(base::text::TrimSpace(line.substr(0, colon))) != "content-length") continue;
    std::string_view v = base::text::TrimSpace(line.substr(colon + 1));
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), length);
    // Refuses trailing characters, a minus sign and values too large for size_t before length is
    // compared with kMaxBody.
    if (ec != std::errc() || end != v.data() + v.size()) return text(400, "bad Content-Length\n");
    if (length > kMaxBody) return text(413, "request body too large\n");
  }
  // Skips the four bytes that end the head. Part of the body may have come in with it, so the loop
  // reads just what is still lacking.
  const size_t bodyStart = headEnd + 4;
  while (in.size() - bodyStart < length) {
    if (!more()) return std::monostate{};
  }
  r.body = in.substr(bodyStart, length);
  return r;
}

void answer(int fd, int wake, std::stop_token st) {
  auto got = readRequest(fd, wake);
  if (std::holds_alternative<std::monostate>(got)) return;
  bool head = false;
  response res;
  if (auto* r = std::get_if<request>(&got)) {
    // HEAD runs the full route, profile included, so that Content-Length is that of the body left
    // out below.
    head = r->method == "HEAD";
    res = route(*r, st);
  } else {
    res = std::get<response>(got);
  }
  std::string out = "HTTP/1.1 " + statusText(res.code) + "\r\nContent-Type: " + res.type +
                    "\r\nContent-Length: " + std::to_string(res.body.size()) +
                    "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n" + res.extra + "\r\n";
  if (!head) out += res.body;
  writeAll(fd, out, wake);
}

struct hostPort {
  std::string host;
  int port = 0;
};

base::Result<hostPort> splitAddr(std::string_view addr) {
  // The last colon, since an IPv6 host has its own: [::1]:6060 splits into ::1, once the brackets
  // are off, and 6060.
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return base::Err(base::Errorf("address %s: missing port in address", addr));
  std::string_view host = addr.substr(0, colon), port = addr.substr(colon + 1);
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  int p = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p < 0 || p > 65535) {
    return base::Err(base::Errorf("address %s: invalid port", addr));
  }
  return hostPort{host.empty() || host == "localhost" ? "127.0.0.1" : std::string(host), p};
}

}  // namespace

base::Result<std::unique_ptr<Server>> Server::Listen(std::string_view addr) {
  hostPort hp = TRY(splitAddr(addr));
  if (!base::http::IsLoopbackIP(hp.host)) {
    return base::Err(base::Errorf("address %s: the profiling server listens on loopback addresses only", addr));
  }
  sockaddr_storage ss{};
  socklen_t len = 0;
  const bool v6 = hp.host.find(':') != std::string::npos;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(uint16_t(hp.port));
    if (::inet_pton(AF_INET6, hp.host.c_str(), &a->sin6_addr) != 1) return base::Err(base::Errorf("address %s: bad IP", addr));
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(uint16_t(hp.port));
    if (::inet_pton(AF_INET, hp.host.c_str(), &a->sin_addr) != 1) return base::Err(base::Errorf("address %s: bad IP", addr));
    len = sizeof *a;
  }
  const std::string where = base::Sprintf("listen tcp %s", addr);
  int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Err(base::Errorf("%s: socket: %s", where, std::strerror(errno)));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 16) != 0) {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    return base::Err(base::Errorf("%s: bind: %s", where, std::strerror(err)));
  }
  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
  // When port 0 was asked for, the kernel's choice can be read back only from the bound socket.
  const int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::unique_ptr<Server>(new Server(fd, port));
}

Server::~Server() { ::close(fd_); }

base::Status Server::Serve(std::stop_token st) {
  int wake = ::eventfd(0, EFD_CLOEXEC);
  if (wake < 0) return base::Err(base::Errorf("pprof: eventfd: %s", std::strerror(errno)));
  // Runs on the thread that asks for the stop, or right here if that has already happened, so an
  // early stop is not lost.
  std::stop_callback onStop(st, [wake] {
    uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  });
  base::Status out = base::Ok();
  while (!st.stop_requested()) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      out = base::Err(base::Errorf("pprof: poll: %s", std::strerror(errno)));
      break;
    }
    if (fds[1].revents != 0) break;
    // Non-blocking, so that a recv or send after ready returns EAGAIN instead of stalling where a
    // stop cannot reach it.
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      out = base::Err(base::Errorf("pprof: accept: %s", std::strerror(errno)));
      break;
    }
    answer(c, wake, st);
    ::close(c);
  }
  ::close(wake);
  return out;
}

void Start(std::string addr) {
  // Lives as long as the process: destroyed at exit, it stops the server and joins it.
  static std::jthread task;
  // Assigning over a running std::jthread stops and joins it, so a second Start replaces the first
  // server.
  task = base::Go([addr = std::move(addr)](std::stop_token st) {
    // A failure to listen or serve shows up only in the log; the caller of Start is not told. A
    // stop counts as success and logs nothing.
    auto server = Server::Listen(addr);
    base::Status ended = server ? (*server)->Serve(st) : base::Status(base::Err(server.error()));
    if (!ended) base::Logf("dravo: profiling server: %v", ended.error());
  });
}

}  // namespace dravo::pprof
