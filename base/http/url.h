#pragma once

// Absolute and relative web addresses: parsing into parts, reference resolution as RFC 3986
// gives it, and percent-encoding of path segments.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base::http {

struct URL {
  std::string scheme;    // lower case; empty for a relative reference
  std::string userinfo;  // as written (still percent-encoded)
  std::string host;      // without brackets or port; lower case for names
  std::string rawHost;   // the same as written: case kept, still percent-encoded
  std::string port;      // digits, or empty
  bool hasAuthority = false;
  std::string path;      // as written (still percent-encoded)
  std::string query;     // without "?"
  bool hasQuery = false;
  std::string fragment;  // without "#"
  bool hasFragment = false;

  // host[:port], with brackets around an IPv6 host.
  std::string HostPort() const;
  // The whole address again.
  std::string String() const;
};

// Parses an absolute address or a relative reference. Refuses control characters, spaces,
// bad percent escapes and bad ports.
Result<URL> ParseURL(std::string_view text);

// The target of `ref` against the absolute `base`.
URL Resolve(const URL& base, const URL& ref);

// Removes "." and ".." segments.
std::string RemoveDotSegments(std::string_view path);

// Percent-decoding; fails on a bad escape.
Result<std::string> PathUnescape(std::string_view s);
// Percent-encodes a path segment: everything but unreserved characters and "$&+:=@".
std::string PathEscape(std::string_view s);

// Form encoding of a query value: unreserved characters stay, a space becomes "+",
// everything else is percent-encoded ("/" as %2F, ":" as %3A).
std::string QueryEscape(std::string_view s);
// The reverse: "+" is a space; fails on a bad escape.
Result<std::string> QueryUnescape(std::string_view s);
// The first value of the named parameter of a query ("a=1&b=2", without "?"); pairs whose
// escapes are bad are skipped. nullopt when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);
// Percent-encodes a user name for the user information of an address: unreserved
// characters and "$&+,;=" stay.
std::string UserEscape(std::string_view s);

// An IPv4 dotted quad or an IPv6 address (without brackets or zone).
bool IsIP(std::string_view host);

// An IP address literal (without brackets) in a loopback range. Names are not resolved.
bool IsLoopbackIP(std::string_view host);

}  // namespace base::http
