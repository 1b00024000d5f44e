/*
 * Checks how a request's proxy is picked. Table tests feed fromEnvironment, firstSupported and
 * desktopIgnores directly, and a cache test drives Proxy with the clock and the system lookup
 * replaced by lambdas. The desktop path runs in a child process, since it needs its own session
 * bus, in-memory settings and an environment free of proxy variables: DesktopSettings prepares
 * these, then runs the disabled Settings test through RunSelf and expects 0 back. The clock, the
 * lookup and the cache are shared by the whole process, so a test that replaces them must put them
 * back.
 */
#include "vexa/netproxy/netproxy.h"

#include <gio/gio.h>
#include <glob.h>
#include <gtest/gtest.h>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::netproxy {
namespace {

// Takes the parsed value without looking at the error, so the targets in the tables must be
// well-formed addresses.
base::http::URL url(const std::string& s) { return base::http::ParseURL(s).value(); }

// Folds the three outcomes into one string, so that a table needs a single expected column: a
// failure with its message, "direct" for no proxy, otherwise the address.
std::string show(const base::Result<std::optional<std::string>>& r) {
  if (!r) return "error: " + r.error().Message();
  return r->value_or("direct");
}

TEST(NetProxy, EnvironmentRules) {
  struct Case {
    const char* name;
    envConfig env;
    const char* target;
    // Compared with the text of show, so a row that expects a failure spells out the whole
    // message.
    const char* want;
  };
  // Each scheme has its own host and port, so a row shows which variable was read, and a loopback
  // row answering "direct" proves that a set proxy was passed over.
  envConfig both{"http://hp:3128", "https://sp:3129", "", ""};
  std::vector<Case> cases = {
      {"http uses HTTP_PROXY", both, "http://example.com/", "http://hp:3128"},
      {"https uses HTTPS_PROXY", both, "https://example.com/", "https://sp:3129"},
      {"a bare host:port means http", {"hp:8080", "", "", ""}, "http://example.com/", "http://hp:8080"},
      {"ALL_PROXY when the scheme has none", {"", "", "socks5://all:1080", ""}, "https://example.com/", "socks5://all:1080"},
      {"the scheme's own variable wins over ALL_PROXY", {"http://hp:1", "", "socks5://all:2", ""}, "http://x/", "http://hp:1"},
      {"no variable for the scheme: direct", {"http://hp:1", "", "", ""}, "https://x/", "direct"},
      {"loopback is never proxied", both, "http://127.0.0.1:8080/", "direct"},
      {"localhost is never proxied", both, "https://localhost/", "direct"},
      {"names below localhost", both, "https://app.localhost/", "direct"},
      {"[::1]", both, "http://[::1]/", "direct"},
      {"NO_PROXY domain", {"http://hp:1", "", "", "example.com"}, "http://www.example.com/", "direct"},
      {"NO_PROXY domain itself", {"http://hp:1", "", "", "example.com"}, "http://example.com/", "direct"},
      {"NO_PROXY suffix is not a substring", {"http://hp:1", "", "", "ample.com"}, "http://example.com/", "http://hp:1"},
      {"NO_PROXY leading dot", {"http://hp:1", "", "", ".example.com"}, "http://example.com/", "http://hp:1"},
      {"NO_PROXY with port", {"http://hp:1", "", "", "example.com:8080"}, "http://example.com:8080/", "direct"},
      {"NO_PROXY other port", {"http://hp:1", "", "", "example.com:8080"}, "http://example.com/", "http://hp:1"},
      {"NO_PROXY CIDR", {"http://hp:1", "", "", "10.0.0.0/8"}, "http://10.1.2.3/", "direct"},
      {"NO_PROXY star", {"http://hp:1", "", "", "*"}, "http://anything/", "direct"},
      {"under CGI HTTP_PROXY is not trusted", {"http://evil:1", "", "", "", true}, "http://x/", "direct"},
      {"other schemes: direct", both, "ftp://x/", "direct"},
      {"a malformed proxy variable is an error", {"bad proxy", "", "", ""}, "http://x/", "error: invalid proxy address \"bad proxy\""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(fromEnvironment(c.env, url(c.target))), c.want) << c.name;
}

TEST(NetProxy, SystemEntries) {
  struct Case {
    std::vector<std::string> entries;
    const char* want;
  };
  for (const auto& c : std::vector<Case>{
           {{"DIRECT", "http://p:1"}, "direct"},
           {{"socks://s"}, "socks5://s"},
           {{"http://[fe80::1]:8080/path?q"}, "http://[fe80::1]:8080"},
           {{"ftp://f:21", "http://h:80"}, "http://h:80"},
           {{"garbage", ""}, "direct"},
           {{}, "direct"},
       }) {
    auto got = firstSupported(c.entries);
    // An empty list has no first entry to print, and indexing it would be undefined.
    EXPECT_EQ(got.value_or("direct"), c.want) << (c.entries.empty() ? "(none)" : c.entries[0]);
  }
}

TEST(NetProxy, DesktopIgnoreHosts) {
  struct Case {
    const char* pattern;
    const char* host;
    const char* port;
    bool want;
  };
  // The port column is the URL's explicit port, so "example.com:8443" does not match a URL that
  // names none. A name must match from a dot on, which keeps badexample.com out, and an empty
  // pattern matches nothing although it is a suffix of every name.
  for (const auto& c : std::vector<Case>{
           {"example.com", "example.com", "", true},
           {"example.com", "www.example.com", "", true},
           {"example.com", "badexample.com", "", false},
           {".example.com", "example.com", "", true},
           {"*.example.com", "example.com", "", true},
           {"*.example.com", "a.b.example.com", "", true},
           {"EXAMPLE.com", "example.COM", "", true},
           {"192.168.1.1", "192.168.1.1", "", true},
           {"192.168.1.1", "192.168.1.10", "", false},
           {"10.0.0.0/8", "10.1.2.3", "", true},
           {"10.0.0.0/8", "11.1.2.3", "", false},
           {"fe80::/10", "fe80::1", "", true},
           {"example.com:8443", "example.com", "8443", true},
           {"example.com:8443", "example.com", "", false},
           {"[::1]:443", "::1", "443", true},
           {"[::1]:443", "::1", "80", false},
           {"", "example.com", "", false},
       }) {
    EXPECT_EQ(desktopIgnores({c.pattern}, c.host, c.port), c.want) << c.pattern << " " << c.host << ":" << c.port;
  }
}

TEST(NetProxy, SystemAnswersAreCachedPerSchemeAndHost) {
  base::testutil::ScopedEnv env;
  // Any one of these variables would make Proxy follow the environment and never reach the lookup
  // counted here.
  for (const char* n : envNames) env.Unset(n);
  std::vector<std::string> asked;
  auto clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The replacements below capture this test's locals by reference, so leaving them installed
  // would give later tests dangling references.
  auto savedNow = now;
  auto savedSystem = systemProxies;
  now = [&] { return clock; };
  systemProxies = [&](const std::string& target) {
    asked.push_back(target);
    return std::vector<std::string>{"http://corp:3128"};
  };
  // Drops answers cached by earlier tests, which would hide lookups from the count.
  clearCache();
  EXPECT_EQ(show(Proxy(url("https://example.com/a"))), "http://corp:3128");
  EXPECT_EQ(show(Proxy(url("https://example.com/b"))), "http://corp:3128");
  EXPECT_EQ(show(Proxy(url("https://example.com:8443/"))), "http://corp:3128");
  // Three requests make two lookups: /a and /b share one target because the path is cut off, while
  // port 8443 makes a target of its own.
  EXPECT_EQ(asked, (std::vector<std::string>{"https://example.com/", "https://example.com:8443/"}));
  // Six seconds pass the ttl of 5, so the same address is looked up again, the third time in all.
  clock += std::chrono::seconds(6);
  Proxy(url("https://example.com/a"));
  EXPECT_EQ(asked.size(), 3u) << "an entry lives 5 s";

  // With a proxy variable set (even only no_proxy), the system is not asked.
  env.Set("no_proxy", "x");
  // This host was not asked for before, so an unchanged count of 3 shows that the answer came from
  // the environment rules.
  EXPECT_EQ(show(Proxy(url("https://other.example/"))), "direct");
  EXPECT_EQ(asked.size(), 3u);
  now = savedNow;
  systemProxies = savedSystem;
  clearCache();
}

// The desktop's settings as GNOME keeps them, in memory, with a session bus of the test's own
// (run by DesktopSettings below). NETPROXY_PAC names a script served on loopback; with
// NETPROXY_SERVED 0 the bus has no PAC service.
TEST(NetProxyDesktopChild, DISABLED_Settings) {
  // Both variables must be set, which DesktopSettings does; the DISABLED_ prefix keeps an ordinary
  // run from starting this test without them.
  const std::string pac = std::getenv("NETPROXY_PAC");
  const bool served = std::string(std::getenv("NETPROXY_SERVED")) == "1";
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  GSettings* http = g_settings_new("org.gnome.system.proxy.http");
  g_settings_set_string(http, "host", "corp.example");
  g_settings_set_int(http, "port", 8080);
  struct Case {
    const char* mode;
    std::string autoconfig;
    const char* ignore;
    const char* target;
    const char* want;
  };
  // The script's address is set in each row, so the "none" and "manual" rows show that the mode
  // alone decides whether it counts. The last row shows that the ignore list also holds in "auto"
  // mode.
  std::vector<Case> cases = {
      {"none", pac, "", "http://example.com/", "direct"},
      {"manual", pac, "", "http://example.com/", "http://corp.example:8080"},
      {"manual", pac, "", "https://example.com/", "http://corp.example:8080"},
      {"manual", pac, "example.com", "http://example.com/", "direct"},
      {"manual", pac, "10.0.0.0/8", "http://10.1.2.3/", "direct"},
      {"manual", pac, "*.example.com", "http://example.com/", "direct"},
      {"auto", pac, "", "https://example.com/", served ? "http://pac.example:3128" : "direct"},
      {"auto", pac, "", "http://direct.example/", "direct"},
      {"auto", pac, "example.com", "https://example.com/", "direct"},
  };
  for (const auto& c : cases) {
    g_settings_set_string(proxy, "mode", c.mode);
    g_settings_set_string(proxy, "autoconfig-url", c.autoconfig.c_str());
    // GSettings wants a null-terminated array, and takes a null pointer as the empty list.
    const char* hosts[] = {c.ignore, nullptr};
    g_settings_set_strv(proxy, "ignore-hosts", *c.ignore ? hosts : nullptr);
    // Rows reuse hosts within the 5 s lifetime: without this, the second row would get the first
    // row's cached "direct".
    clearCache();
    EXPECT_EQ(show(Proxy(url(c.target))), c.want) << c.mode << " " << c.target;
  }
  // A kind of proxy is used only with both a host and a port; an HTTPS proxy of its own wins.
  g_settings_set_string(proxy, "mode", "manual");
  g_settings_set_strv(proxy, "ignore-hosts", nullptr);
  GSettings* https = g_settings_new("org.gnome.system.proxy.https");
  g_settings_set_string(https, "host", "secure.example");
  g_settings_set_int(https, "port", 3129);
  clearCache();
  EXPECT_EQ(show(Proxy(url("https://example.com/"))), "http://secure.example:3129");
  // Port 0 counts as not set. With the HTTP port at 0 as well, HTTPS has nothing to fall back on,
  // though both hosts are still named.
  g_settings_set_int(https, "port", 0);
  g_settings_set_int(http, "port", 0);
  clearCache();
  EXPECT_EQ(show(Proxy(url("https://example.com/"))), "direct");
  EXPECT_EQ(show(Proxy(url("http://example.com/"))), "direct");
  g_object_unref(https);
  g_object_unref(http);
  g_object_unref(proxy);
}

// libproxy's script runners are modules in a versioned folder of its own.
bool hasPacRunner() {
  // Zeroed so that globfree finds valid fields whatever glob returned.
  glob_t g{};
  const bool found =
      ::glob("/usr/lib/*/libproxy/*/modules/pacrunner_*.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
  globfree(&g);
  return found;
}

TEST(NetProxy, DesktopSettings) {
  const std::string service = "/usr/share/dbus-1/services/org.gtk.GLib.PACRunner.service";
  std::string why;
  if (!base::LookPath("dbus-daemon")) why = "dbus-daemon is not installed";
  if (!base::FileExists(service)) why = "the PAC service is not installed (glib-networking-services)";
  // The PAC service hands the script to libproxy, which runs it only with a runner module;
  // without one every automatic setting is answered "direct", which would read as a wrong answer.
  if (why.empty() && !hasPacRunner())
    why = "libproxy has no PAC script runner (install libproxy1-plugin-webkit)";
  if (!why.empty()) {
    // In CI a missing part is a failure, so the test cannot drop out there unnoticed; elsewhere it
    // is skipped with the reason.
    if (base::testutil::InCI()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  base::http::testing::Server server(false);
  server.routes().Get("/proxy.pac", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "function FindProxyForURL(url, host) {\n"
        "  if (host == \"direct.example\") return \"DIRECT\";\n"
        "  return \"PROXY pac.example:3128; SOCKS socks.example:1080\";\n"
        "}\n",
        "application/x-ns-proxy-autoconfig");
  });
  server.start();
  // Each round has its own folder, bus and child. The second leaves the services folder empty, so
  // the child's "auto" rows must all end in "direct".
  for (bool served : {true, false}) {
    base::testutil::TempDir dir("vexa-netproxy");
    std::string services;
    if (served) {
      services = dir.path() + "/services";
      ASSERT_TRUE(base::MkdirAll(services, 0700));
      auto text = base::ReadFile(service);
      ASSERT_TRUE(text);
      ASSERT_TRUE(base::WriteFile(services + "/org.gtk.GLib.PACRunner.service", *text));
    }
    auto home = base::testutil::HomeEnv(dir.path());
    vexa::gtkb::testing::sessionBus bus;
    ASSERT_TRUE(bus.start(dir.path(), home, services));
    std::vector<std::string> env = home;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    // The child's settings live in its own memory, so the person's real proxy settings are neither
    // read nor changed.
    env.push_back("GSETTINGS_BACKEND=memory");
    env.push_back("NETPROXY_PAC=" + server.url("/proxy.pac"));
    env.push_back(std::string("NETPROXY_SERVED=") + (served ? "1" : "0"));
    // A proxy variable inherited from the machine would make the child's Proxy skip the desktop
    // settings.
    std::vector<std::string> unset(std::begin(envNames), std::end(envNames));
    EXPECT_EQ(base::testutil::RunSelf("NetProxyDesktopChild.DISABLED_Settings", env, unset), 0)
        << (served ? "with" : "without") << " the PAC service";
    bus.stop();
  }
}

}  // namespace
}  // namespace vexa::netproxy
