// The desktop's proxy settings, read from GNOME's settings where their schema is installed.
// An automatic configuration would need its script run: it is taken as a direct connection.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/http/url.h"
#include "vexa/netproxy/netproxy.h"

namespace vexa::netproxy {

namespace {

struct settings {
  explicit settings(const char* id) {
    GSettingsSchemaSource* src = g_settings_schema_source_get_default();
    if (!src) return;
    // g_settings_new stops the process on an unknown schema: look it up first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(src, id, TRUE);
    if (!schema) return;
    g_settings_schema_unref(schema);
    s = g_settings_new(id);
  }
  ~settings() {
    if (s) g_object_unref(s);
  }
  std::string str(const char* key) const {
    gchar* v = g_settings_get_string(s, key);
    std::string out = v ? v : "";
    g_free(v);
    return out;
  }
  int num(const char* key) const { return g_settings_get_int(s, key); }
  std::vector<std::string> list(const char* key) const {
    std::vector<std::string> out;
    gchar** v = g_settings_get_strv(s, key);
    for (gchar** p = v; p && *p; p++) out.emplace_back(*p);
    g_strfreev(v);
    return out;
  }
  GSettings* s = nullptr;
};

std::string server(const char* scheme, const char* id) {
  settings s(id);
  if (!s.s) return "";
  std::string host = s.str("host");
  if (host.empty()) return "";
  int port = s.num("port");
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(scheme) + "://" + h + (port > 0 ? ":" + std::to_string(port) : "");
}

bool ignored(const std::vector<std::string>& patterns, const std::string& host) {
  for (const auto& p : patterns) {
    if (p == host) return true;
    if (p.starts_with("*.") && host.ends_with(p.substr(1))) return true;
    if (p.starts_with(".") && host.ends_with(p)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> desktopProxies(const std::string& target) {
  settings proxy("org.gnome.system.proxy");
  if (!proxy.s) return {};
  std::string mode = proxy.str("mode");
  if (mode != "manual") return {"direct://"};
  auto u = base::http::ParseURL(target);
  if (!u) return {};
  if (ignored(proxy.list("ignore-hosts"), u->host)) return {"direct://"};
  std::vector<std::string> out;
  // An HTTPS proxy is still reached with the scheme http, as desktops mean it.
  if (u->scheme == "https") {
    if (auto s = server("http", "org.gnome.system.proxy.https"); !s.empty()) out.push_back(s);
  } else if (u->scheme == "http") {
    if (auto s = server("http", "org.gnome.system.proxy.http"); !s.empty()) out.push_back(s);
  }
  if (auto s = server("socks5", "org.gnome.system.proxy.socks"); !s.empty()) out.push_back(s);
  if (out.empty()) out.push_back("direct://");
  return out;
}

}  // namespace vexa::netproxy
