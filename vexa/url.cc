#include "vexa/url.h"

#include <cctype>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"

namespace vexa {

bool unescapeURL(std::string_view s, std::string& out);

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validEscapes(std::string_view s) {
  std::string ignored;
  return unescapeURL(s, ignored);
}

bool hostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  bool abs = path.starts_with("/");
  if (abs) i = 1;
  bool trailing = false;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    trailing = false;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string r = abs ? "/" : "";
  for (size_t k = 0; k < out.size(); k++) {
    if (k) r += "/";
    r += out[k];
  }
  if (trailing && !r.ends_with("/")) r += "/";
  return r;
}

}  // namespace

bool unescapeURL(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0) return false;
    out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    i += 2;
  }
  return true;
}

base::Result<parsedURL> parseURL(std::string_view raw) {
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::Err(base::Errorf("parse %q: net/url: invalid control character in URL", std::string(raw)));
    }
  }
  auto fail = [&](std::string_view why) {
    return base::Err(base::Errorf("parse %q: %s", std::string(raw), std::string(why)));
  };
  parsedURL u;
  std::string_view rest = raw;
  if (size_t h = rest.find('#'); h != std::string_view::npos) {
    u.fragment = std::string(rest.substr(h + 1));
    u.hasFragment = true;
    rest = rest.substr(0, h);
  }
  // The scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  for (size_t i = 0; i < rest.size(); i++) {
    char c = rest[i];
    if (std::isalpha(static_cast<unsigned char>(c))) continue;
    if (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      u.scheme = base::text::ToLowerASCII(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    u.hasQuery = true;
    rest = rest.substr(0, q);
  }
  if (!u.scheme.empty() && !rest.starts_with("/")) {
    u.opaque = std::string(rest);
    if (!validEscapes(u.opaque)) return fail("invalid URL escape");
    return u;
  }
  if (u.scheme.empty()) {
    size_t colon = rest.find(':'), slash = rest.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
      return fail("first path segment in URL cannot contain colon");
    }
  }
  if (rest.starts_with("//")) {
    u.authority = true;
    rest = rest.substr(2);
    size_t end = rest.find('/');
    std::string_view auth = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
    std::string_view hostname = auth, port;
    if (auth.starts_with("[")) {
      size_t close = auth.find(']');
      if (close == std::string_view::npos) return fail("missing ']' in host");
      hostname = auth.substr(1, close - 1);
      std::string_view after = auth.substr(close + 1);
      if (!after.empty()) {
        if (!after.starts_with(":")) return fail("invalid port after host");
        port = after.substr(1);
      }
    } else if (size_t c = auth.rfind(':'); c != std::string_view::npos) {
      hostname = auth.substr(0, c);
      port = auth.substr(c + 1);
    }
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail("invalid port");
    }
    if (!auth.starts_with("[")) {
      for (char c : hostname) {
        if (!hostChar(c)) return fail("invalid character in host name");
      }
    }
    if (!validEscapes(hostname)) return fail("invalid URL escape");
    u.hostname = base::text::ToLowerASCII(hostname);
    u.port = std::string(port);
    u.host = base::text::ToLowerASCII(auth);
  }
  if (!validEscapes(rest)) return fail("invalid URL escape");
  u.path = std::string(rest);
  return u;
}

std::string parsedURL::String() const {
  std::string s;
  if (!scheme.empty()) s += scheme + ":";
  if (!opaque.empty()) {
    s += opaque;
  } else {
    if (authority) s += "//" + host;
    s += path;
  }
  if (hasQuery) s += "?" + query;
  if (hasFragment) s += "#" + fragment;
  return s;
}

parsedURL resolveReference(const parsedURL& base, const parsedURL& ref) {
  parsedURL t;
  if (!ref.scheme.empty()) {
    t = ref;
    t.path = removeDotSegments(ref.path);
    return t;
  }
  t.scheme = base.scheme;
  if (ref.authority) {
    t.authority = true;
    t.host = ref.host;
    t.hostname = ref.hostname;
    t.port = ref.port;
    t.path = removeDotSegments(ref.path);
    t.query = ref.query;
    t.hasQuery = ref.hasQuery;
  } else {
    t.authority = base.authority;
    t.host = base.host;
    t.hostname = base.hostname;
    t.port = base.port;
    if (ref.path.empty()) {
      t.path = base.path;
      t.query = ref.hasQuery ? ref.query : base.query;
      t.hasQuery = ref.hasQuery || base.hasQuery;
    } else {
      if (ref.path.starts_with("/")) {
        t.path = removeDotSegments(ref.path);
      } else {
        std::string merged;
        size_t slash = base.path.rfind('/');
        if (base.authority && base.path.empty()) {
          merged = "/" + ref.path;
        } else {
          merged = (slash == std::string::npos ? "" : base.path.substr(0, slash + 1)) + ref.path;
        }
        t.path = removeDotSegments(merged);
      }
      t.query = ref.query;
      t.hasQuery = ref.hasQuery;
    }
  }
  t.fragment = ref.fragment;
  t.hasFragment = ref.hasFragment;
  return t;
}

}  // namespace vexa
