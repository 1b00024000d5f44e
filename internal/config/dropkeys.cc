/*
 * Removes unreadable keys in two passes. The first validates each key, keeps the good ones and
 * writes a report per bad one; the second gives actions left with nothing those default keys that
 * no other action holds. The order matters, because the search for a holder must see tables
 * already freed of bad keys. Reports are completed in place, so the list only grows during the
 * first pass.
 */
#include "internal/config/dropkeys.h"

#include <algorithm>
#include <map>

#include "internal/config/default_keys.h"
#include "internal/config/defaults.h"
#include "internal/config/fill.h"
#include "internal/config/keys.h"
#include "internal/config/scopes.h"

namespace kelvo::config {
namespace {

// Has to match the leader DefaultKeybindings sets, or a dropped leader would fall back to a
// different key than a new configuration has.
constexpr std::string_view kDefaultLeader = "ctrl+b";

}  // namespace

// The pointers lead into kb, so edits through them change it and they must not outlive it.
std::vector<std::pair<std::string, KeyTable*>> keySections(KeybindingsConfig& kb) {
  std::vector<std::pair<std::string, KeyTable*>> out;
  for (const auto& row : keybindTables()) out.emplace_back(std::string(row.name), &row.Of(kb));
  for (const auto& name : MenuNames(kb)) out.emplace_back("menus." + name, &kb.Menus[name].Keys);
  return out;
}

std::string keyHolder(const UserConfig& cfg, std::string_view section, const KeyTable& map,
                      std::string_view action, std::string_view key) {
  KeyTable joined;
  const KeyTable* searched = &map;
  // For a window-mode section the passed map is not searched; the keys of all such sections are
  // merged by action name instead, so a clash across sections is found.
  if (windowModeSection(section)) {
    for (const auto& row : keybindTables()) {
      if (!windowModeSection(row.name)) continue;
      for (const auto& [a, keys] : row.Of(cfg.Keybindings)) {
        auto& dst = joined[a];
        dst.insert(dst.end(), keys.begin(), keys.end());
      }
    }
    searched = &joined;
  }
  for (const auto& [a, keys] : *searched) {  // sorted by name
    // In the merged table this also skips an action of the same name in another section.
    if (a == action) continue;
    for (const auto& k : keys) {
      if (sameKeyPress(k, key)) return a;
    }
  }
  return "";
}

std::vector<DroppedKey> DropUnreadableKeys(UserConfig* cfg, LayeredConfig* lc) {
  if (cfg == nullptr) return {};
  KeyNormalizer norm(macOSHost);
  const UserConfig defaults = DefaultConfig();
  KeybindingsConfig& kb = cfg->Keybindings;
  // When several files set the key, the last holder is named; when none does, the main file is.
  auto fileOf = [&](const KeyPath& path) -> std::string {
    if (lc == nullptr) return "config.toml";
    auto holders = lc->Holders(path);
    if (!holders.empty()) return lc->DisplayPath(holders.back().Path);
    return lc->DisplayPath(lc->Main);
  };
  std::vector<DroppedKey> out;

  if (!kb.LeaderKey.empty()) {
    if (auto c = norm.ValidateKey(kb.LeaderKey); !c.ok) {
      out.push_back({fileOf({"keybindings", "leader_key"}), "keybindings", "leader_key",
                     kb.LeaderKey, c.message, {std::string(kDefaultLeader)}, "", false});
      kb.LeaderKey = std::string(kDefaultLeader);
    }
  }
  if (!kb.NestExitKey.empty()) {
    if (auto c = norm.ValidateKey(kb.NestExitKey); !c.ok) {
      out.push_back({fileOf({"keybindings", "nest_exit_key"}), "keybindings", "nest_exit_key",
                     kb.NestExitKey, c.message, {"f12"}, "", false});
      kb.NestExitKey.clear();
    }
  }

  struct emptied {
    std::string section;
    KeyTable* map;
    std::string action;
    size_t first;  // index of its first report
  };
  std::vector<emptied> lost;
  for (auto& [name, map] : keySections(kb)) {
    for (auto& [action, keys] : *map) {
      size_t first = out.size();
      std::vector<std::string> kept;
      KeyPath path = {"keybindings", name, action};
      if (name.starts_with("menus.")) {
        // Six is the length of "menus.", so "menus.git" gives the path keybindings, menus, git,
        // keys and the action.
        path = {"keybindings", "menus", name.substr(6), "keys", action};
      }
      for (const auto& k : keys) {
        auto c = norm.ValidateSectionKey(name, k);
        if (c.ok) {
          kept.push_back(k);
          continue;
        }
        out.push_back({fileOf(path), name, action, k, c.message, {}, "", false});
      }
      // An action whose list was empty from the start adds no report and stops here, so it stays
      // unbound and gets no defaults.
      if (out.size() == first) continue;
      keys = std::move(kept);
      if (!keys.empty()) {
        for (size_t i = first; i < out.size(); ++i) out[i].KeptOthers = true;
      } else {
        lost.push_back({name, map, action, first});
      }
    }
  }

  for (const auto& l : lost) {
    const KeyTable* dt = section(defaults.Keybindings, l.section);
    std::vector<std::string> defaultsKeys;
    // Menus get no defaults, so an emptied menu action stays empty.
    if (dt != nullptr && !l.section.starts_with("menus.")) {
      if (auto it = dt->find(l.action); it != dt->end()) defaultsKeys = it->second;
    }
    std::vector<std::string> kept;
    std::string holder;
    for (const auto& k : defaultsKeys) {
      // Actions restored earlier in this loop count as holders too, so the first one claims a
      // contested key.
      std::string h = keyHolder(*cfg, l.section, *l.map, l.action, k);
      if (!h.empty()) {
        holder = h;
      } else {
        kept.push_back(k);
      }
    }
    (*l.map)[l.action] = kept;
    for (size_t i = l.first; i < out.size(); ++i) {
      if (out[i].Section != l.section || out[i].Action != l.action) continue;
      out[i].Fallback = kept;
      // With several defaults all taken, this names the holder of the last one. If one of two is
      // free, Fallback lists that key and TakenBy stays empty.
      if (kept.empty()) out[i].TakenBy = holder;
    }
  }

  if (!out.empty()) {
    // The file keeps what the user wrote: a later save compares against the cleaned record.
    if (auto b = MarshalUserConfig(*cfg)) cfg->baseline = std::move(*b);
  }
  cfg->DroppedKeys = out;
  return out;
}

}  // namespace kelvo::config
