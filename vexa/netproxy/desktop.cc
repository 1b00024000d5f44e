// The desktop's proxy settings, read from GNOME's settings where their schema is installed.
// An automatic configuration's script is run by the desktop's PAC service on the session bus,
// never in this process; no answer within the lookup's time is a direct connection.

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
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
  int port = s.num("port");
  // The desktop uses a proxy of a kind only when both its host and its port are set.
  if (host.empty() || port <= 0) return "";
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(scheme) + "://" + h + ":" + std::to_string(port);
}

// The PAC service's answer for the target: the script at the address run for it (an empty
// address leaves finding the script to the service). Nothing when the service is missing or slow.
std::vector<std::string> pacProxies(const std::string& pac, const std::string& target) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    g_clear_error(&err);
    return {};
  }
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.gtk.GLib.PACRunner", "/org/gtk/GLib/PACRunner", "org.gtk.GLib.PACRunner", "Lookup",
      g_variant_new("(ss)", pac.c_str(), target.c_str()), G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(std::chrono::milliseconds(pacTimeout).count()), nullptr, &err);
  g_object_unref(bus);
  if (answer == nullptr) {
    g_clear_error(&err);
    return {};
  }
  std::vector<std::string> out;
  GVariant* list = g_variant_get_child_value(answer, 0);
  // Only the first usable entry counts; a few cover every real answer.
  size_t n = std::min<size_t>(g_variant_n_children(list), 64);
  for (size_t i = 0; i < n; i++) {
    GVariant* entry = g_variant_get_child_value(list, i);
    out.emplace_back(g_variant_get_string(entry, nullptr));
    g_variant_unref(entry);
  }
  g_variant_unref(list);
  g_variant_unref(answer);
  return out;
}

}  // namespace

std::vector<std::string> desktopProxies(const std::string& target) {
  settings proxy("org.gnome.system.proxy");
  if (!proxy.s) return {};
  std::string mode = proxy.str("mode");
  if (mode != "manual" && mode != "auto") return {"direct://"};
  auto u = base::http::ParseURL(target);
  if (!u) return {};
  if (desktopIgnores(proxy.list("ignore-hosts"), u->host, u->port)) return {"direct://"};
  if (mode == "auto") return pacProxies(proxy.str("autoconfig-url"), target);
  std::vector<std::string> out;
  // An HTTPS proxy is still reached with the scheme http, as desktops mean it; without one the
  // HTTP proxy serves HTTPS too.
  if (u->scheme == "https") {
    std::string s = server("http", "org.gnome.system.proxy.https");
    if (s.empty()) s = server("http", "org.gnome.system.proxy.http");
    if (!s.empty()) out.push_back(s);
  } else if (u->scheme == "http") {
    if (auto s = server("http", "org.gnome.system.proxy.http"); !s.empty()) out.push_back(s);
  }
  if (auto s = server("socks5", "org.gnome.system.proxy.socks"); !s.empty()) out.push_back(s);
  if (out.empty()) out.push_back("direct://");
  return out;
}

}  // namespace vexa::netproxy
