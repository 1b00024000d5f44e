#include "internal/dravo/remote/remote.h"

#include "base/format.h"
#include "base/http/url.h"
#include "base/textutil.h"
#include "vexa/buildsettings/buildsettings.h"

namespace dravo::remote {

namespace {

bool asciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Empty text passes, which is how ParseAddr accepts an address without a port.
bool digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A URL part decoded; the parser has already checked its escapes.
std::string unescaped(std::string_view s) {
  auto r = base::http::PathUnescape(s);
  return r ? *r : std::string(s);
}

}  // namespace

// Empty text passes, so callers that need a value check for that themselves. Bytes outside ASCII
// fail unless extra lists them.
bool plainName(std::string_view s, std::string_view extra) {
  for (char c : s) {
    if (!asciiAlnum(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool absPath(std::string_view p) {
  // Cuts a drive prefix so that "C:/x" is checked as "/x". At least one character must follow the
  // slash: "C:/" is not cut, and fails because it does not begin with "/".
  if (p.size() >= 4 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':' &&
      p[2] == '/') {
    p.remove_prefix(2);
  }
  return !p.empty() && p[0] == '/' && plainName(p, "._+-/");
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !asciiAlnum(name[0])) return false;
  if (!plainName(name.substr(1), ".-_")) return false;
  return base::text::ToLowerASCII(name) != "local";
}

base::Result<Addr> ParseAddr(std::string_view text) {
  std::string s(base::text::TrimSpace(text));
  if (s.empty()) return base::Err("no address");
  // The unsigned type matters: with a signed char, bytes from 128 up would be negative and be
  // refused here as spaces.
  for (unsigned char c : s) {
    if (c <= 32 || c == 127) return base::Err(base::Errorf("%q: an address has no spaces", s));
  }
  std::string full = s.find("://") == std::string::npos ? "ssh://" + s : s;
  auto u = base::http::ParseURL(full);
  if (!u) return base::Err(base::Errorf("%q is not an address: %v", s, u.error()));
  // Looks at the undecoded text, so even an empty password, as in "me:@devbox", is refused. An
  // escaped colon gets past this line but fails the user check below.
  if (u->userinfo.find(':') != std::string::npos) {
    return base::Err(base::Errorf("%q: Nuvi takes no password in an address", s));
  }
  Addr a;
  a.Scheme = u->scheme;
  a.User = unescaped(u->userinfo);
  a.Host = unescaped(u->rawHost);
  a.Port = u->port;
  if (u->hasQuery) a.Nuvi = base::http::QueryValue(u->query, "nuvi").value_or("");

  if (a.Scheme == "ssh") {
    if (a.Host.empty()) return base::Err(base::Errorf("%q names no host", s));
  } else if (a.Scheme == "wsl") {
    a.User.clear();
    a.Port.clear();
  } else if (a.Scheme == "http" || a.Scheme == "https") {
    if (a.Host.empty()) return base::Err(base::Errorf("%q names no host", s));
    if (!a.Nuvi.empty()) return base::Err(base::Errorf("%q: nuvi= is for ssh:// and wsl:// addresses", s));
  } else {
    return base::Err(base::Errorf("%q: Nuvi reaches hosts over ssh://, wsl://, http:// or https://", s));
  }
  if (!u->path.empty() && u->path != "/") return base::Err(base::Errorf("%q: an address has no path", s));
  // The host is already decoded, so "dev%21box" is judged as "dev!box" and refused. Colons are
  // allowed only through IsIP, for IPv6.
  if (!a.Host.empty() && ((!base::http::IsIP(a.Host) && !plainName(a.Host, "._-")) || a.Host[0] == '-')) {
    return base::Err(base::Errorf("%q: a host is a name of letters, digits, dots and dashes, or an IP address", s));
  }
  if (!a.User.empty() && (!plainName(a.User, "._+-") || a.User[0] == '-')) {
    return base::Err(base::Errorf("%q: a user is a name of letters, digits, dots and dashes", s));
  }
  if (!a.Nuvi.empty() && !absPath(a.Nuvi)) {
    return base::Err(base::Errorf(
        "%q: nuvi= is an absolute path of letters, digits, dots, dashes and slashes, as /opt/nuvi/nuvi or "
        "C:/nuvi/nuvi.exe",
        s));
  }
  if (!digits(a.Port)) return base::Err(base::Errorf("%q: bad port", s));
  return a;
}

std::string Addr::String() const {
  std::string out;
  if (Scheme != "ssh") out += Scheme + "://";
  if (!User.empty()) out += base::http::UserEscape(User) + "@";
  // A colon in the host means IPv6, and the brackets keep it apart from the port: "::1" with port
  // 22 gives "[::1]:22".
  out += Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  if (!Port.empty()) out += ":" + Port;
  if (!Nuvi.empty()) out += "?nuvi=" + base::http::QueryEscape(Nuvi);
  return out;
}

std::string ListenPort() { return vexa::IsDev() ? "7374" : "7373"; }

base::Result<Listen> ParseListen(std::string_view text) {
  // Only the parser sees the trimmed text; the messages quote it as it was passed in.
  auto u = base::http::ParseURL(base::text::TrimSpace(text));
  if (!u) return base::Err(base::Errorf("%q is not a listener: %v", text, u.error()));
  if (u->scheme == "tailnet") {
    if (!u->host.empty()) {
      return base::Err(base::Errorf(
          "%q: a tailnet listener takes the machine's Tailscale addresses: write tailnet://:port", text));
    }
    std::string port = u->port.empty() ? ListenPort() : u->port;
    // The parser allows at most five digits.
    int n = std::stoi(port);
    if (n < 1 || n > 65535) return base::Err(base::Errorf("%q: a port is 1 to 65535", text));
    return Listen{.Kind = "tailnet", .Port = port, .Path = ""};
  }
  if (u->scheme == "tailnet-serve") {
    if (!u->host.empty() || !u->port.empty()) {
      return base::Err(base::Errorf("%q: write tailnet-serve:///path/to/socket", text));
    }
    return Listen{.Kind = "tailnet-serve", .Port = "", .Path = unescaped(u->path)};
  }
  return base::Err(base::Errorf("%q: nuvid listens on tailnet://:port or tailnet-serve:///socket", text));
}

}  // namespace dravo::remote
