/*
 * Keeps the process-wide registry of plugins. use checks the name, binds the service if there is
 * one, records the name and then runs the set-up step; Use does this for a list and aborts at the
 * first failure. notBound reads the same registry to tell a plugin that was never used from a
 * method that is merely missing.
 */
#include "vexa/plugins.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/format.h"

namespace vexa {

namespace {
struct registry {
  std::mutex mu;
  std::map<std::string, bool> used;
  bindFn bind;
};
registry& plugins() {
  // Never deleted, so the registry stays usable while other static objects are destroyed at exit.
  static registry* const r = new registry();
  return *r;
}

bool validName(const std::string& n) {
  if (n.empty() || n[0] < 'a' || n[0] > 'z') return false;
  for (char c : n) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}
}  // namespace

void setPluginBinder(bindFn f) {
  std::lock_guard lock(plugins().mu);
  plugins().bind = std::move(f);
}

base::Status use(const Plugin& p) {
  if (!validName(p.Name)) {
    return base::Err(base::Errorf(
        "vexa: plugin name %q must be lowercase letters, digits and hyphens, starting with a letter", p.Name));
  }
  if (p.Name == "vexa") return base::Err(base::Errorf("vexa: plugin name %q is reserved", p.Name));
  {
    auto& r = plugins();
    std::lock_guard lock(r.mu);
    if (r.used.contains(p.Name)) return base::Err(base::Errorf("vexa: plugin %s is already used", p.Name));
    // The page bridge binds services; before App() made it, a service would silently go
    // nowhere.
    if (p.Service.has_value() && !r.bind) {
      return base::Err(base::Errorf("vexa: plugin %s: its service needs the app: call vexa::Use after App()", p.Name));
    }
    if (p.Service.has_value()) {
      // The binder runs with the registry's mutex held, so it must not call use, notBound or
      // setPluginBinder, which would lock it again.
      auto st = r.bind("plugin:" + p.Name, p.Service, true);
      if (!st) {
        std::string msg = st.error().Message();
        if (msg.starts_with("vexa: ")) msg = msg.substr(6);
        return base::Err(base::Errorf("vexa: plugin %s: %s", p.Name, msg));
      }
    }
    // Reached only after a successful bind, so a refused service leaves the name free for another
    // try.
    r.used[p.Name] = true;
  }
  // The mutex is released by now, so a set-up step may use other plugins itself.
  if (p.Setup) {
    auto st = p.Setup();
    if (!st) return base::Err(base::Errorf("vexa: plugin %s: %w", p.Name, st.error()));
  }
  return base::Ok();
}

void Use(const std::vector<Plugin>& list) {
  for (const auto& p : list) {
    auto st = use(p);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().Message().c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
}

base::Error notBound(const std::string& method) {
  if (method.starts_with("plugin:")) {
    std::string rest = method.substr(7);
    // "plugin:foo.check" gives "foo"; with no dot, find returns npos and the whole rest is the
    // name.
    std::string name = rest.substr(0, rest.find('.'));
    bool used;
    {
      std::lock_guard lock(plugins().mu);
      used = plugins().used.contains(name);
    }
    if (!used) {
      return base::Errorf("the %s plugin is not used: call vexa.Use with it before App.Run", name);
    }
  }
  return base::Errorf("method %s is not bound", method);
}

}  // namespace vexa
