#include "internal/config/holds.h"

#include <algorithm>

namespace kelvo::config {

std::string dottedPath(const KeyPath& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) out += ".";
    out += path[i];
  }
  return out;
}

bool keyHeld(const optionHolds& holds, const KeyPath& path) {
  for (const auto& [name, keys] : holds.groups) {
    for (const auto& k : keys) {
      if (k.Path == path) return true;
    }
  }
  return false;
}

std::vector<KeyPath> heldKeyPaths(const UserConfig& cfg) {
  std::vector<KeyPath> out;
  if (!cfg.holds) return out;
  for (const auto& [name, keys] : cfg.holds->groups) {
    for (const auto& k : keys) {
      if (std::find(out.begin(), out.end(), k.Path) == out.end()) out.push_back(k.Path);
    }
  }
  return out;
}

std::vector<KeyPath> takeForced(UserConfig& cfg) {
  std::vector<KeyPath> out;
  if (!cfg.holds || cfg.holds->force.empty()) return out;
  for (auto& [dotted, path] : cfg.holds->force) out.push_back(path);
  cfg.holds->force.clear();
  return out;
}

void restoreForced(UserConfig& cfg, const std::vector<KeyPath>& keys) {
  if (keys.empty()) return;
  if (!cfg.holds) cfg.holds = std::make_shared<optionHolds>();
  for (const auto& k : keys) {
    if (!keyHeld(*cfg.holds, k)) cfg.holds->force[dottedPath(k)] = k;
  }
}

}  // namespace kelvo::config
