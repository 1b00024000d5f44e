#pragma once

// The content of the which-key card shown after the leader key: titled groups of key labels
// and descriptions. The layout is fixed in menu tables; the keys come from the registry's
// live scope, so rebound actions show their real keys and unbound ones drop out. Bound
// actions no table lists are appended so nothing bound is hidden.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/registry.h"

namespace kelvo::config {

struct MenuState {
  bool Daemon = false;    // a client of the daemon, so a session can be detached
  int64_t MultiCopy = 0;  // the multi-copy count under way; below 1 when none
  bool Spotlight = false;
  int64_t Minimized = -1;  // minimized windows; negative when there is no count to show
};

struct Keybinding {
  std::string Key;
  std::string Description;
  bool Submenu = false;
  std::string Action;
  bool operator==(const Keybinding&) const = default;
};

struct KeybindingGroup {
  std::string Title;
  std::vector<Keybinding> Bindings;
  bool operator==(const KeybindingGroup&) const = default;
};

struct menuPart {
  std::string action;
  std::string desc;
};
struct menuRow {
  std::vector<menuPart> parts;
  std::string desc;
  bool numbered = false;
  bool submenu = false;
};
// One titled section of a designed menu.
struct menuSectionRows {
  std::string title;
  std::vector<menuRow> rows;
};

// Menu name -> key scope id; the empty name is the leader menu.
const std::map<std::string, std::string>& prefixMenuScopes();
// Lower-case key word -> display label.
const std::map<std::string, std::string>& keyNames();

// The groups to show; with no registry the default one. Fills the registry's live cache.
std::vector<KeybindingGroup> PrefixMenuGroups(KeybindRegistry* r, std::string_view prefixType,
                                              const MenuState& st);

// The display label of one key chord ("ctrl+b" -> "Ctrl+b", "alt+left" -> "Alt+←").
std::string KeyLabel(std::string_view key);

std::vector<menuSectionRows> menuSections(std::string_view prefixType, const MenuState& st);
std::pair<std::string, bool> arrowGroup(const std::vector<std::string>& labels);
std::string joinKeyLabels(const std::vector<std::string>& keys);
struct digitKeyResult {
  int digit = 0;
  bool shifted = false;
  bool ok = false;
};
digitKeyResult digitKey(std::string_view key);
std::string numberedLabel(const std::vector<std::string>& keys);

}  // namespace kelvo::config
