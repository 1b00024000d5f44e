#pragma once

// The proxy of each outgoing request of the framework, chosen as the person's system would:
// the proxy environment variables when any is set, otherwise the desktop's proxy settings.
// Proxy auto-configuration scripts are never run in this process: "automatic" settings are
// answered by the desktop's PAC service, and a service that is missing or slow means a direct
// connection.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/http/client.h"
#include "base/http/url.h"

namespace vexa::netproxy {

// The proxy address for a request to u, or none for a direct connection. Fails only on a
// malformed proxy variable.
base::Result<std::optional<std::string>> Proxy(const base::http::URL& u);

// The shared client options: the platform's defaults with Proxy as the proxy function.
const base::http::Options& Transport();

// --- parts, replaceable for tests -------------------------------------------------------------

inline constexpr const char* envNames[] = {"HTTP_PROXY", "http_proxy",  "HTTPS_PROXY", "https_proxy",
                                           "ALL_PROXY",  "all_proxy",   "NO_PROXY",    "no_proxy"};

// The proxy variables, upper case first, as the environment rules read them.
struct envConfig {
  std::string http, https, all, no;
  bool cgi = false;  // REQUEST_METHOD is set: HTTP_PROXY may be a request header, so it is ignored
};
envConfig readEnvironment();
bool anyProxyVariable();

// The environment rules: the scheme's own variable, else ALL_PROXY; none for loopback hosts and
// hosts the no-proxy list names.
base::Result<std::optional<std::string>> fromEnvironment(const envConfig& env, const base::http::URL& u);

// The system's answer for a target address ("https://host:port/"): proxy entries in order,
// "direct://" for no proxy. Replaceable.
extern std::function<std::vector<std::string>(const std::string& target)> systemProxies;
// The desktop's settings (GNOME's proxy settings where they are installed).
std::vector<std::string> desktopProxies(const std::string& target);
// The longest wait for the desktop's PAC service.
inline constexpr std::chrono::seconds pacTimeout{5};
// Whether the desktop's list of hosts reached directly names host (no brackets) with the URL's
// explicit port (empty when none): a name, ".name" or "*.name" covers the name and every name
// below it; an IP address only itself; an address with a prefix length ("10.0.0.0/8") its
// range; any of them followed by ":port" ("[::1]:443" for IPv6) only that explicit port.
bool desktopIgnores(const std::vector<std::string>& patterns, std::string_view host, std::string_view port);

// The first usable entry: none when a direct entry comes first or nothing is usable.
std::optional<std::string> firstSupported(const std::vector<std::string>& entries);
// One entry: the proxy address (scheme, user information, host and port only), or none;
// `direct` set for a direct entry.
std::optional<std::string> proxyURL(std::string_view entry, bool& direct);

// The loopback rule of this package: "localhost", names ending in ".localhost", loopback IP
// literals. Names are not resolved.
bool isLoopback(std::string_view host);

// The cache of system answers: 5 s a host, at most 256 hosts. The clock is replaceable.
inline constexpr std::chrono::seconds ttl{5};
extern std::function<std::chrono::steady_clock::time_point()> now;
void clearCache();

}  // namespace vexa::netproxy
