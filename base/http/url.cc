/*
 * Splits address text into a URL, puts one back together, resolves references against a base and
 * handles percent-encoding. ParseURL checks the escapes of user information, host, path and query
 * but stores them undecoded, so "%2F" in a path is not mistaken for a separator; PathUnescape and
 * QueryUnescape decode later. Resolve works on the parsed parts and relies on the has flags, which
 * tell an empty query or fragment from an absent one.
 */
#include "base/http/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "base/textutil.h"

namespace base::http {

namespace {

bool schemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%" needs two hex digits after it: in "a%2" the "%" is at 1, and 1 + 2 reaches the size 3,
// so the text fails.
bool validEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || hexVal(s[i + 1]) < 0 || hexVal(s[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// A colon in the host calls for brackets, or its last group would read as a port: "::1" and "80"
// give "[::1]:80".
std::string URL::HostPort() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!port.empty()) h += ":" + port;
  return h;
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += HostPort();
  }
  out += path;
  if (hasQuery) out += "?" + query;
  if (hasFragment) out += "#" + fragment;
  return out;
}

Result<URL> ParseURL(std::string_view text) {
  // Unsigned, so that bytes of 0x80 and above count as large and pass, instead of comparing as
  // negative.
  for (unsigned char c : text) {
    if (c < 0x21 || c == 0x7f) return Err(Error("parse \"" + std::string(text) + "\": invalid character in address"));
  }
  URL u;
  std::string_view rest = text;
  // The fragment goes first, since a "?" after "#" belongs to it; the query goes next, so that ":"
  // and "/" inside it are not taken for a scheme or a path.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    u.hasFragment = true;
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    u.hasQuery = true;
    rest = rest.substr(0, q);
  }
  // A scheme: letters first, then scheme characters, up to a ":" before any "/".
  if (auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string_view s = rest.substr(0, colon);
    bool ok = std::isalpha(static_cast<unsigned char>(s[0])) != 0 && std::all_of(s.begin(), s.end(), schemeChar);
    if (ok) {
      u.scheme = lower(s);
      rest = rest.substr(colon + 1);
    } else if (s.find('/') == std::string_view::npos) {
      // "1a:b" cannot be a scheme and is refused, while "./1a:b" has a "/" before the colon and
      // stays a path.
      return Err(Error("parse \"" + std::string(text) + "\": first path segment in URL cannot contain colon"));
    }
  }
  if (rest.starts_with("//")) {
    u.hasAuthority = true;
    rest = rest.substr(2);
    size_t end = rest.find('/');
    std::string_view auth = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The last "@" ends the user information, so an earlier one stays part of it and the host is
    // what follows.
    if (auto at = auth.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(auth.substr(0, at));
      auth = auth.substr(at + 1);
    }
    if (auth.starts_with("[")) {
      auto close = auth.find(']');
      if (close == std::string_view::npos) return Err(Error("parse \"" + std::string(text) + "\": missing ']' in host"));
      u.rawHost = std::string(auth.substr(1, close - 1));
      u.host = lower(u.rawHost);
      auth = auth.substr(close + 1);
      if (!auth.empty()) {
        if (auth[0] != ':') return Err(Error("parse \"" + std::string(text) + "\": invalid port after host"));
        u.port = std::string(auth.substr(1));
      }
    } else {
      auto colon = auth.rfind(':');
      u.rawHost = std::string(auth.substr(0, colon));
      u.host = lower(u.rawHost);
      if (colon != std::string_view::npos) u.port = std::string(auth.substr(colon + 1));
    }
    if (!std::all_of(u.port.begin(), u.port.end(), [](char c) { return c >= '0' && c <= '9'; }) || u.port.size() > 5) {
      return Err(Error("parse \"" + std::string(text) + "\": invalid port \":" + u.port + "\" after host"));
    }
    if (!validEscapes(u.host) || !validEscapes(u.userinfo)) {
      return Err(Error("parse \"" + std::string(text) + "\": invalid escape in host"));
    }
  }
  u.path = std::string(rest);
  if (!validEscapes(u.path) || !validEscapes(u.query)) {
    return Err(Error("parse \"" + std::string(text) + "\": invalid URL escape"));
  }
  return u;
}

// Moves whole segments from input to out and drops the last one again on "..". For "/b/c/../g",
// out grows to "/b/c", shrinks to "/b" and ends as "/b/g". Above the root there is nothing to
// drop, so the result cannot climb out of it.
std::string RemoveDotSegments(std::string_view in) {
  std::string input(in);
  std::string out;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./")) {
      input.erase(0, 2);
    } else if (input.starts_with("/./")) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input == "/.." ? "/" : input.substr(3);
      auto slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // A leading "/" is skipped in the search, so it moves along with its segment and each round
      // takes at least one character, which keeps the loop finite.
      size_t start = input[0] == '/' ? 1 : 0;
      size_t next = input.find('/', start);
      out += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return out;
}

URL Resolve(const URL& base, const URL& ref) {
  URL t;
  auto merge = [&](const std::string& refPath) {
    if (base.hasAuthority && base.path.empty()) return "/" + refPath;
    auto slash = base.path.rfind('/');
    return slash == std::string::npos ? refPath : base.path.substr(0, slash + 1) + refPath;
  };
  if (!ref.scheme.empty()) {
    t = ref;
    t.path = RemoveDotSegments(ref.path);
  } else {
    if (ref.hasAuthority) {
      t = ref;
      t.path = RemoveDotSegments(ref.path);
    } else {
      if (ref.path.empty()) {
        t.path = base.path;
        t.hasQuery = ref.hasQuery || base.hasQuery;
        t.query = ref.hasQuery ? ref.query : base.query;
      } else {
        t.path = ref.path.starts_with("/") ? RemoveDotSegments(ref.path) : RemoveDotSegments(merge(ref.path));
        t.hasQuery = ref.hasQuery;
        t.query = ref.query;
      }
      t.hasAuthority = base.hasAuthority;
      t.userinfo = base.userinfo;
      t.host = base.host;
      t.port = base.port;
    }
    t.scheme = base.scheme;
  }
  // The fragment of base is never inherited, even by an empty reference.
  t.hasFragment = ref.hasFragment;
  t.fragment = ref.fragment;
  return t;
}

Result<std::string> PathUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || hexVal(s[i + 1]) < 0 || hexVal(s[i + 2]) < 0) {
      return Err(Error("invalid URL escape \"" + std::string(s.substr(i, std::min<size_t>(3, s.size() - i))) + "\""));
    }
    out += char(hexVal(s[i + 1]) * 16 + hexVal(s[i + 2]));
    i += 2;
  }
  return out;
}

namespace {

// Percent-encodes every byte but ASCII letters, digits and the `keep` characters; a space
// becomes "+" when `plus` is set.
std::string escape(std::string_view s, std::string_view keep, bool plus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // isalnum depends on the locale, so bytes from 0x80 are ruled out first; each byte of a UTF-8
    // character is encoded on its own.
    bool ascii = c < 0x80;
    if (ascii && (std::isalnum(c) || keep.find(char(c)) != std::string_view::npos)) {
      out += char(c);
    } else if (plus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string PathEscape(std::string_view s) { return escape(s, "-._~$&+:=@", false); }

std::string QueryEscape(std::string_view s) { return escape(s, "-._~", true); }

std::string UserEscape(std::string_view s) { return escape(s, "-._~$&+,;=", false); }

Result<std::string> QueryUnescape(std::string_view s) {
  std::string plus(s);
  // Done before the decoding, so a "+" written as "%2B" is not turned into a space.
  std::replace(plus.begin(), plus.end(), '+', ' ');
  return PathUnescape(plus);
}

std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? Result<std::string>("") : QueryUnescape(pair.substr(eq + 1));
    // The name is compared decoded, and a pair with a bad escape on either side fails here, so the
    // search goes on to the next.
    if (key && value && *key == name) return *value;
  }
  return std::nullopt;
}

// inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
bool IsIP(std::string_view host) {
  std::string h(host);
  in_addr v4;
  in6_addr v6;
  return inet_pton(AF_INET, h.c_str(), &v4) == 1 || inet_pton(AF_INET6, h.c_str(), &v6) == 1;
}

bool IsLoopbackIP(std::string_view host) {
  std::string h(host);
  in_addr v4;
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // An IPv4 loopback address mapped into IPv6.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace base::http
