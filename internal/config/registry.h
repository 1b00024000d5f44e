#pragma once

// The keybinding registry: the [keybindings] table of one loaded configuration turned into
// lookup maps per section, for the window-mode key space and per user menu.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "internal/config/keys.h"
#include "internal/config/scopes.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// An index into keybindTables().
using Table = uint8_t;
inline constexpr size_t kSectionCount = 31;

using KeyMap = std::map<std::string, std::string>;

// The entry under which a binding is also stored as the key would be spelled on a US layout:
// a typed "%" finds a binding written "shift+5" under USKey("%").
std::string USKey(std::string_view typed);

// The actions that repeat after one leader press when the configuration has no repeat list.
const std::vector<std::string>& DefaultPrefixRepeat();

// One row of the binding list.
struct Binding {
  std::string Scope;
  std::string Section;
  std::string Action;
  std::string Desc;
  std::string Key;
  std::string Press;
  bool Shadowed = false;
  std::string ShadowedBy;
  bool Unbound = false;
  bool operator==(const Binding&) const = default;
};
BASE_JSON_FIELDS(Binding, (Scope, "scope"), (Section, "section"), (Action, "action"),
                 (Desc, "description"), (Key, "key"), (Press, "press"),
                 (Shadowed, "shadowed"), (ShadowedBy, "shadowed_by", omitempty),
                 (Unbound, "unbound", omitempty))

class KeybindRegistry {
 public:
  // The configuration is kept by reference: it must outlive the registry (or the next
  // Reload).
  KeybindRegistry(const UserConfig& cfg, KeyNormalizer normalizer);
  KeybindRegistry(const KeybindRegistry&) = delete;
  KeybindRegistry& operator=(const KeybindRegistry&) = delete;

  void Reload(const UserConfig& cfg);
  const UserConfig& GetConfig() const { return *config_; }

  std::string GetAction(std::string_view key) const;
  std::string Action(Table t, std::string_view key) const;
  std::string GetMenuAction(std::string_view name, std::string_view key) const;
  std::vector<std::string> Keys(Table t, std::string_view action) const;
  std::vector<std::string> GetKeys(std::string_view action) const;
  std::vector<std::string> GetInboxKeys(std::string_view action) const;
  bool HasAction(std::string_view action) const;
  bool PrefixRepeats(std::string_view action) const;
  bool LeaderTwiceGoesBack() const;
  std::map<std::string, std::vector<std::string>> PressesByAction();
  std::vector<Binding> Bindings() const;

  // The live keys of one key scope (bound, not shadowed, with a key), per action and in
  // registry order; cached per scope until the mappings are next rebuilt.
  struct liveScopeKeys {
    std::map<std::string, std::vector<std::string>> keys;
    std::vector<Binding> order;
  };
  liveScopeKeys liveScope(std::string_view scope);

  std::string lookupKey(std::string_view key, const KeyMap& keyMap) const;
  const KeyMap& sectionMap(Table t) const { return sections_.at(t); }
  const KeyMap& windowKeyMap() const { return keyToAction_; }

 private:
  void buildMappings();
  KeyMap sectionKeyMap(const KeyTable& section) const;
  void expandInto(KeyMap& keyMap, const std::string& action,
                  const std::vector<std::string>& keys) const;
  void withCommands(KeyMap& keyMap, std::string_view section) const;
  std::vector<std::string> firstKeys(const std::vector<std::string_view>& sections,
                                     std::string_view action) const;

  KeyMap keyToAction_;
  std::set<std::string, std::less<>> repeat_;
  const UserConfig* config_;
  KeyNormalizer normalizer_;
  std::array<KeyMap, kSectionCount> sections_;
  std::map<std::string, KeyMap, std::less<>> menus_;
  std::mutex pressesMu_;
  std::map<std::string, std::vector<std::string>> presses_;
  std::map<std::string, liveScopeKeys, std::less<>> live_;
};

// A registry with the host's macOS flag.
std::unique_ptr<KeybindRegistry> NewKeybindRegistry(const UserConfig& cfg);

}  // namespace kelvo::config
