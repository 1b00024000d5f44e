#pragma once

// The HTTP client (libcurl underneath): one request at a time per call, answered with the
// status and a body that is pulled as the caller reads it. Redirects are followed by this
// code, not by the library, so every hop is checked: HTTPS anywhere, plain HTTP only to a
// loopback host, and only HTTP and HTTPS at all. The proxy of each hop comes from the caller's
// proxy function; the library never reads the proxy environment itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/http/url.h"

namespace base::http {

// Error codes of the client, for callers that decide on retries.
inline constexpr std::string_view kTimeout = "timeout";            // the network timed out
inline constexpr std::string_view kNoSuchHost = "no_such_host";    // the name lookup found nothing
inline constexpr std::string_view kNetwork = "network";            // dial, read or write failed
inline constexpr std::string_view kUnexpectedEOF = "unexpected_eof";  // the body ended early
inline constexpr std::string_view kRefused = "refused";            // the address or a redirect is not allowed

using Header = std::vector<std::pair<std::string, std::string>>;

// The proxy for one request: its address ("http://host:port", "socks5://host"), or none for a
// direct connection.
using ProxyFunc = std::function<Result<std::optional<std::string>>(const URL&)>;

struct Options {
  ProxyFunc proxy;          // none: direct
  std::string caFile;       // extra certificates to trust (tests); empty: the system's store
  int maxRedirects = 10;
  std::chrono::seconds connectTimeout{30};
  // A plain HTTP address or redirect target is refused unless its host is loopback.
  bool httpsOnly = true;
};

class Body {
 public:
  virtual ~Body() = default;
  // Up to n bytes; 0 at the end of the body. Read errors carry the codes above.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

struct Response {
  int code = 0;
  std::string status;          // "404 Not Found"
  int64_t contentLength = -1;  // -1 when the response does not say
  Header header;
  std::string url;             // the address that answered, after redirects
  std::unique_ptr<Body> body;
};

// Sends a GET to url with the headers. Stopping `stop` ends a transfer in progress and any
// later read with "context canceled".
Result<Response> Get(std::stop_token stop, const std::string& url, const Header& header, const Options& opts);

// Whether a host may be reached over plain HTTP: loopback addresses and "localhost".
bool plainHTTPAllowed(const URL& u);

}  // namespace base::http
