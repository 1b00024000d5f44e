/*
 * Tracks which configuration keys a temporary change altered, and passes them on as forced keys
 * once no hold keeps them. HoldOption finds the keys by comparing renderings from before and after
 * the change and files them as a group under the option's name; ReleaseOption dissolves the group.
 * takeForced empties the forced keys and restoreForced puts them back, and a key that is held is
 * kept out of them throughout. Configurations joined by KeepHolds share one record, so a change
 * through either shows in both.
 */
#include "internal/config/holds.h"

#include <algorithm>

#include "internal/config/options.h"

namespace kelvo::config {
namespace {

KeyPath splitDotted(std::string_view path) {
  KeyPath out;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      out.emplace_back(path.substr(start));
      return out;
    }
    out.emplace_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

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

// Because the record is emptied here, the returned list is the only copy, and a caller whose save
// fails must hand it to restoreForced.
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

base::Status HoldOption(UserConfig* cfg, std::string_view path,
                        const std::function<base::Status()>& change) {
  if (cfg == nullptr) return change();
  // A rendering that fails only narrows the hold to the named option.
  auto before = MarshalUserConfig(*cfg);
  // An error returns here, before the holds are touched, so an earlier hold of the same name
  // survives.
  TRY(change());

  // The named option goes first and is held even if the change altered nothing; a theme change
  // that also moves the leader key yields both paths.
  std::vector<KeyPath> paths = {splitDotted(path)};
  auto after = MarshalUserConfig(*cfg);
  if (before && after) {
    auto from = parseLayer(*before);
    auto to = parseLayer(*after);
    if (from && to) {
      std::vector<configChange> changes;
      diffTables(*from, *to, {}, changes);
      for (const auto& c : changes) {
        if (std::find(paths.begin(), paths.end(), c.path) == paths.end()) paths.push_back(c.path);
      }
    }
  }

  if (!cfg->holds) cfg->holds = std::make_shared<optionHolds>();
  std::vector<heldKey> keys;
  keys.reserve(paths.size());
  for (auto& p : paths) {
    std::string dotted = dottedPath(p);
    heldKey k{std::move(p), "", false};
    // Keys outside the registry keep an empty value and Known false, so KeepHolds does not put
    // them back.
    if (LookupOption(dotted).second) {
      auto [value, ok] = GetOptionValue(*cfg, dotted);
      k.Value = std::move(value);
      k.Known = ok;
    }
    // An earlier release may have left this key forced, and the next save would then write it
    // despite the new hold.
    cfg->holds->force.erase(dotted);
    keys.push_back(std::move(k));
  }
  cfg->holds->groups[std::string(path)] = std::move(keys);
  return base::Ok();
}

void ReleaseOption(UserConfig* cfg, std::string_view path) {
  if (cfg == nullptr || !cfg->holds) return;
  auto it = cfg->holds->groups.find(std::string(path));
  if (it == cfg->holds->groups.end()) return;
  std::vector<heldKey> keys = std::move(it->second);
  // The group must go before the keyHeld checks below, or its own keys would still count as held
  // and none would be forced.
  cfg->holds->groups.erase(it);
  for (auto& k : keys) {
    // std::move is only a cast here; dottedPath reads the path before the assignment empties it.
    if (!keyHeld(*cfg->holds, k.Path)) cfg->holds->force[dottedPath(k.Path)] = std::move(k.Path);
  }
}

void KeepHolds(UserConfig* cfg, const UserConfig* from) {
  if (cfg == nullptr || from == nullptr || !from->holds || cfg == from) return;
  cfg->holds = from->holds;
  for (const auto& [name, keys] : cfg->holds->groups) {
    for (const auto& k : keys) {
      // A held value the registry no longer takes (a theme removed meanwhile) leaves the files'.
      if (k.Known) (void)SetOptionValue(*cfg, dottedPath(k.Path), k.Value);
    }
  }
}

}  // namespace kelvo::config
