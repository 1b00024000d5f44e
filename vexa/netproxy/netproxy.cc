/*
 * Decides which proxy, if any, a request goes through. Proxy sends loopback hosts direct, then
 * uses the environment variables if one is set, and otherwise asks the desktop through a cache
 * that threads share under a mutex. Both sources end in the same form, an address rebuilt from its
 * parts, where an empty optional means a direct connection. The lists of hosts to reach directly,
 * from the environment and from the desktop, go through one matcher that differs only in how it
 * treats a leading dot.
 */
#include "vexa/netproxy/netproxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace vexa::netproxy {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The upper-case name wins, and a variable set to nothing counts as unset, so the other spelling
// still gets its turn.
std::string getAny(const char* upper, const char* low) {
  if (const char* v = std::getenv(upper); v && *v) return v;
  if (const char* v = std::getenv(low); v && *v) return v;
  return "";
}

// A proxy variable's value as an address; a bare "host:port" means HTTP.
base::Result<std::optional<std::string>> parseProxy(const std::string& value) {
  if (value.empty()) return std::optional<std::string>{};
  auto u = base::http::ParseURL(value);
  bool known = u && (u->scheme == "http" || u->scheme == "https" || u->scheme == "socks5" || u->scheme == "socks5h");
  if (!known || u->host.empty()) {
    auto again = base::http::ParseURL("http://" + value);
    if (!again || again->host.empty()) {
      return base::Err(base::Error("invalid proxy address \"" + value + "\""));
    }
    u = again;
  }
  // Copying just these parts drops a path or query that the value carried.
  base::http::URL p;
  p.scheme = u->scheme;
  p.userinfo = u->userinfo;
  p.host = u->host;
  p.port = u->port;
  p.hasAuthority = true;
  return std::optional<std::string>(p.String());
}

// Stores an IPv4 address in its mapped form, ::ffff:a.b.c.d, so that both families compare as 16
// bytes. v4 keeps which form the text had; out is meaningful only when the result is true.
bool parseIP(const std::string& s, in6_addr& out, bool& v4) {
  in_addr a;
  if (inet_pton(AF_INET, s.c_str(), &a) == 1) {
    std::fill(std::begin(out.s6_addr), std::end(out.s6_addr), 0);
    out.s6_addr[10] = out.s6_addr[11] = 0xff;
    std::memcpy(&out.s6_addr[12], &a, 4);
    v4 = true;
    return true;
  }
  v4 = false;
  return inet_pton(AF_INET6, s.c_str(), &out) == 1;
}

// Compares the first bits of both addresses. The families must agree, so an IPv4 host is not
// tested against an IPv6 range. The caller has made sure that cidr holds a slash.
bool inCIDR(const in6_addr& ip, bool ipv4, const std::string& cidr) {
  auto slash = cidr.find('/');
  in6_addr net;
  bool netv4;
  if (!parseIP(cidr.substr(0, slash), net, netv4) || netv4 != ipv4) return false;
  int bits = std::atoi(cidr.c_str() + slash + 1);
  if (netv4) bits += 96;
  if (bits < 0 || bits > 128) return false;
  for (int i = 0; i < 128; i++) {
    if (i >= bits) break;
    int byte = i / 8, bit = 7 - i % 8;
    if (((ip.s6_addr[byte] >> bit) & 1) != ((net.s6_addr[byte] >> bit) & 1)) return false;
  }
  return true;
}

// One entry (lower case, trimmed) of a list of hosts reached directly, against host (lower
// case, no brackets) and the port: an address range, an address, or a name and the names below
// it, any of them followed by ":port". A leading "." or "*." leaves the name itself out unless
// dotCoversName.
bool entryMatches(const std::string& entry, const std::string& host, std::string_view port, bool dotCoversName) {
  in6_addr ip;
  bool ipv4 = false;
  bool isIP = parseIP(host, ip, ipv4);
  if (entry.find('/') != std::string::npos) return isIP && inCIDR(ip, ipv4, entry);
  std::string ehost = entry, eport;
  // For "[::1]:8080" the bracket closes at 4, which leaves "::1" as the host and "8080" as the
  // port. Without brackets only a single colon marks a port, so a bare "::1" stays whole.
  if (entry.starts_with("[")) {
    auto close = entry.find(']');
    if (close == std::string::npos) return false;
    ehost = entry.substr(1, close - 1);
    if (close + 1 < entry.size()) {
      if (entry[close + 1] != ':') return false;
      eport = entry.substr(close + 2);
    }
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    auto colon = entry.find(':');
    ehost = entry.substr(0, colon);
    eport = entry.substr(colon + 1);
  }
  // An entry without a port matches on every port.
  if (!eport.empty() && eport != port) return false;
  in6_addr eip;
  bool eipv4;
  // An address entry matches only a host written as an address; names are not resolved for this.
  if (parseIP(ehost, eip, eipv4)) return isIP && std::memcmp(&eip, &ip, sizeof ip) == 0;
  bool dot = ehost.starts_with(".") || ehost.starts_with("*.");
  // Cuts through the first dot, which turns both ".example.com" and "*.example.com" into
  // "example.com".
  if (dot) ehost.erase(0, ehost.find('.') + 1);
  if (ehost.empty()) return false;
  if (host == ehost) return !dot || dotCoversName;
  // The character before the suffix must be a dot: "a.example.com" is below "example.com",
  // "badexample.com" is not.
  return host.size() > ehost.size() && host.ends_with(ehost) && host[host.size() - ehost.size() - 1] == '.';
}

// Whether the no-proxy list lets host (lower case, no brackets) on port go direct.
bool bypass(const std::string& noProxy, const std::string& host, const std::string& port) {
  size_t start = 0;
  while (!noProxy.empty() && start <= noProxy.size()) {
    size_t comma = noProxy.find(',', start);
    std::string entry = lower(trim(noProxy.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    // Moving past the end stops the loop after the last entry; an empty entry, as after a trailing
    // comma, is skipped.
    start = comma == std::string::npos ? noProxy.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    if (entry == "*" || entryMatches(entry, host, port, false)) return true;
  }
  return false;
}

// An empty proxy is a stored answer too: it means direct, and is reused until the time runs out
// like any other.
struct cacheEntry {
  std::optional<std::string> proxy;
  std::chrono::steady_clock::time_point until;
};
// Guards the cache pointer and the map behind it. The pointer is null until the first answer is
// stored and again after clearCache.
std::mutex cacheMu;
std::map<std::string, cacheEntry>* cache = nullptr;

std::optional<std::string> cached(const std::string& scheme, const std::string& hostport) {
  std::string key = scheme + "://" + hostport;
  auto t = now();
  {
    std::lock_guard lock(cacheMu);
    if (cache) {
      if (auto it = cache->find(key); it != cache->end() && it->second.until > t) return it->second.proxy;
    }
  }
  // Runs without the lock, because a desktop lookup can block for a while and would hold up
  // requests for other hosts. Two threads may therefore look up the same key, and the later one
  // overwrites the entry. The lookup sees only scheme, host and port with the path "/", so one
  // answer fits every URL that shares the key.
  std::optional<std::string> p = firstSupported(systemProxies(key + "/"));
  std::lock_guard lock(cacheMu);
  // Bounds the memory by dropping the whole map once it holds 256 entries, live ones included.
  if (!cache || cache->size() >= 256) {
    delete cache;
    cache = new std::map<std::string, cacheEntry>;
  }
  (*cache)[key] = cacheEntry{p, t + ttl};
  return p;
}

}  // namespace

// This clock and the lookup below can be replaced. They are read without a lock, so assign them
// before other threads ask for a proxy.
std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
std::function<std::vector<std::string>(const std::string&)> systemProxies = desktopProxies;

void clearCache() {
  std::lock_guard lock(cacheMu);
  delete cache;
  cache = nullptr;
}

// Here a leading dot covers the name itself: ".example.com" also lets "example.com" go direct,
// which the environment's list does not.
bool desktopIgnores(const std::vector<std::string>& patterns, std::string_view rawHost, std::string_view port) {
  std::string host = lower(rawHost);
  for (const auto& raw : patterns) {
    std::string entry = lower(trim(raw));
    if (!entry.empty() && entryMatches(entry, host, port, true)) return true;
  }
  return false;
}

bool isLoopback(std::string_view host) {
  std::string h = lower(host);
  if (h == "localhost" || h.ends_with(".localhost")) return true;
  return base::http::IsLoopbackIP(h);
}

envConfig readEnvironment() {
  envConfig c;
  c.http = getAny("HTTP_PROXY", "http_proxy");
  c.https = getAny("HTTPS_PROXY", "https_proxy");
  c.all = getAny("ALL_PROXY", "all_proxy");
  c.no = getAny("NO_PROXY", "no_proxy");
  // A CGI server sets REQUEST_METHOD for the programs it starts.
  const char* method = std::getenv("REQUEST_METHOD");
  c.cgi = method && *method;
  return c;
}

bool anyProxyVariable() {
  for (const char* n : envNames) {
    if (const char* v = std::getenv(n); v && *v) return true;
  }
  return false;
}

// The scheme's own variable comes before the general one; schemes other than http and https go
// direct. The proxy address is parsed before the no-proxy list is read, so an invalid one is an
// error even for a listed host.
base::Result<std::optional<std::string>> fromEnvironment(const envConfig& env, const base::http::URL& u) {
  std::string value;
  if (u.scheme == "https") {
    value = !env.https.empty() ? env.https : env.all;
  } else if (u.scheme == "http") {
    // Under CGI the HTTP_PROXY variable can come from a request header: never trusted.
    value = !env.http.empty() && !env.cgi ? env.http : env.all;
  } else {
    return std::optional<std::string>{};
  }
  auto proxy = TRY(parseProxy(value));
  if (!proxy) return proxy;
  std::string port = u.port;
  // Fills in the default port, so that an entry like "example.com:443" also matches an https URL
  // that names no port.
  if (port.empty()) port = u.scheme == "https" ? "443" : "80";
  if (isLoopback(u.host) || bypass(env.no, u.host, port)) return std::optional<std::string>{};
  return proxy;
}

// An empty result has two meanings, and direct tells them apart: true for an explicit direct
// entry, false for one that can't be used.
std::optional<std::string> proxyURL(std::string_view entry, bool& direct) {
  direct = false;
  std::string s = trim(entry);
  std::string l = lower(s);
  if (l == "direct://" || l == "direct") {
    direct = true;
    return std::nullopt;
  }
  auto u = base::http::ParseURL(s);
  if (!u || !u->hasAuthority || u->host.empty()) return std::nullopt;
  std::string scheme = u->scheme == "socks" ? "socks5" : u->scheme;
  if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") return std::nullopt;
  base::http::URL p;
  p.scheme = scheme;
  p.userinfo = u->userinfo;
  p.host = u->host;
  p.port = u->port;
  p.hasAuthority = true;
  return p.String();
}

// Order matters: unusable entries are skipped, but a direct entry ends the search even if a proxy
// follows it. A list with nothing usable also means direct.
std::optional<std::string> firstSupported(const std::vector<std::string>& entries) {
  for (const auto& e : entries) {
    bool direct = false;
    auto p = proxyURL(e, direct);
    if (direct) return std::nullopt;
    if (p) return p;
  }
  return std::nullopt;
}

base::Result<std::optional<std::string>> Proxy(const base::http::URL& u) {
  if (isLoopback(u.host)) return std::optional<std::string>{};
  // One set variable switches the desktop's settings off entirely: a URL that the variables give
  // no proxy for goes direct.
  if (anyProxyVariable()) return fromEnvironment(readEnvironment(), u);
  return cached(u.scheme, u.HostPort());
}

// Built once on first use, which C++ makes thread-safe for a local static, and shared by reference
// afterwards.
const base::http::Options& Transport() {
  static const base::http::Options opts = [] {
    base::http::Options o;
    o.proxy = Proxy;
    return o;
  }();
  return opts;
}

}  // namespace vexa::netproxy
