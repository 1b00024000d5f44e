#include "base/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace base::xdg {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Relative values are ignored, as the base-directory rules say.
std::string absoluteOr(const char* name, const std::string& fallback) {
  std::string v = env(name);
  if (!v.empty() && v[0] == '/') return v;
  return fallback;
}

std::mutex& stateMu() {
  static std::mutex mu;
  return mu;
}
std::string& stateOverride() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string Home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigHome() { return absoluteOr("XDG_CONFIG_HOME", Home() + "/.config"); }

std::vector<std::string> ConfigDirs() {
  std::string v = env("XDG_CONFIG_DIRS");
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t end = v.find(':', start);
    if (end == std::string::npos) end = v.size();
    std::string part = v.substr(start, end - start);
    if (!part.empty() && part[0] == '/') out.push_back(part);
    start = end + 1;
  }
  if (out.empty()) out.push_back("/etc/xdg");
  return out;
}

std::vector<std::string> ConfigSearchDirs() {
  std::vector<std::string> out = {ConfigHome()};
  for (auto& d : ConfigDirs()) out.push_back(std::move(d));
  return out;
}

std::string DataHome() { return absoluteOr("XDG_DATA_HOME", Home() + "/.local/share"); }
std::string CacheHome() { return absoluteOr("XDG_CACHE_HOME", Home() + "/.cache"); }

std::string StateHome() {
  {
    std::lock_guard lock(stateMu());
    if (!stateOverride().empty()) return stateOverride();
  }
  return absoluteOr("XDG_STATE_HOME", Home() + "/.local/state");
}

std::string RuntimeDir() { return env("XDG_RUNTIME_DIR"); }

void SetStateHome(std::string dir) {
  std::lock_guard lock(stateMu());
  stateOverride() = std::move(dir);
}

}  // namespace base::xdg
