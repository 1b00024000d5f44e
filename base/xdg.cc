/*
 * Works out the XDG folders from the environment at each call, so a changed variable shows in the
 * next result. The one state kept is the replacement for the state folder, which StateHome and
 * SetStateHome share under a mutex. The per-kind user folders come from a text file under
 * ConfigHome, which UserDir reads and UserDirOf parses.
 */
#include "base/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/textutil.h"

namespace base::xdg {
namespace {

// An unset variable and an empty one look the same to the callers.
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

// Never destroyed: a detached task may still ask for the state folder while the process ends.
std::mutex& stateMu() {
  static std::mutex& mu = *new std::mutex;
  return mu;
}
std::string& stateOverride() {
  static std::string& dir = *new std::string;
  return dir;
}

}  // namespace

std::string Home() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  // The password entry is consulted only when HOME is unset or empty.
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string ConfigHome() { return absoluteOr("XDG_CONFIG_HOME", Home() + "/.config"); }

std::vector<std::string> ConfigDirs() {
  std::string v = env("XDG_CONFIG_DIRS");
  std::vector<std::string> out;
  size_t start = 0;
  // An empty value still makes one pass, whose empty part is dropped, and the default below then
  // applies. The value "/a::b:/c" gives /a and /c, since empty and relative parts are skipped.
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
    // The copy is made while the lock is held, and the lock is released before the environment is
    // read.
    std::lock_guard lock(stateMu());
    if (!stateOverride().empty()) return stateOverride();
  }
  return absoluteOr("XDG_STATE_HOME", Home() + "/.local/state");
}

std::string RuntimeDir() { return env("XDG_RUNTIME_DIR"); }

std::string UserDirOf(std::string_view text, std::string_view home, std::string_view kind) {
  // The "=" is part of the key, so a kind that is only the beginning of another one does not match
  // its line.
  std::string key = "XDG_" + std::string(kind) + "_DIR=";
  for (auto line : base::text::Split(text, '\n')) {
    line = base::text::TrimSpace(line);
    // The first line with the key decides: if its value is malformed the result is empty, and
    // later lines are not tried.
    if (!line.starts_with(key)) continue;
    std::string_view v = line.substr(key.size());
    // The length test stops a lone quote from counting as both the opening and the closing one.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') return {};
    v = v.substr(1, v.size() - 2);
    std::string out;
    if (v.starts_with("$HOME")) {
      if (home.empty()) return {};
      // 5 is the length of "$HOME": with home /home/u, "$HOME/Music" becomes /home/u/Music.
      out = std::string(home) + std::string(v.substr(5));
    } else {
      out = std::string(v);
    }
    if (out.empty() || out[0] != '/') return {};
    // The file's own escape for a quote or backslash.
    std::string clean;
    for (size_t i = 0; i < out.size(); i++) {
      // Skips the backslash and keeps the character after it; a backslash at the very end stays as
      // it is.
      if (out[i] == '\\' && i + 1 < out.size()) i++;
      clean += out[i];
    }
    return base::filepath::Clean(clean);
  }
  return {};
}

std::string UserDir(std::string_view kind, std::string_view home) {
  // The file holds a handful of short lines.
  constexpr size_t limit = 64 * 1024;
  auto text = base::ReadRegularFile(ConfigHome() + "/user-dirs.dirs", limit);
  return text ? UserDirOf(*text, home, kind) : std::string();
}

void SetStateHome(std::string dir) {
  std::lock_guard lock(stateMu());
  stateOverride() = std::move(dir);
}

}  // namespace base::xdg
