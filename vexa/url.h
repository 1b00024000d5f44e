#pragma once

// URL texts as the window side needs them: split into parts, checked, and relative
// references resolved against a base.

#include <string>
#include <string_view>

#include "base/error.h"

namespace vexa {

struct parsedURL {
  std::string scheme;    // lower case; empty for a relative reference
  std::string opaque;    // what follows "scheme:" when no "/" does (mailto:, blob:)
  bool authority = false;  // "//" present
  std::string host;      // lower case, with the port
  std::string hostname;  // without port and IPv6 brackets
  std::string port;
  std::string path;      // as written (escaped)
  std::string query;     // without "?"
  std::string fragment;  // without "#"
  bool hasQuery = false, hasFragment = false;
  std::string String() const;
};

// Fails for control characters, bad percent escapes, a malformed host or port, and a
// relative reference whose first segment holds a colon.
base::Result<parsedURL> parseURL(std::string_view raw);
// ref resolved against base (RFC 3986 section 5.2).
parsedURL resolveReference(const parsedURL& base, const parsedURL& ref);
// Percent escapes decoded; false for a malformed one.
bool unescapeURL(std::string_view s, std::string& out);

}  // namespace vexa
