#pragma once

// Where keys act: the built-in scopes and the chords that reach them, user menus, section
// lookup by name, and action descriptions.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/keybindings.h"

namespace kelvo::config {

// A class of scope; no rule here reads it.
using Reach = int;

struct Scope {
  std::string ID;
  std::string Name;
  std::string Chord;  // blank-separated presses, empty when the keys act directly
  std::vector<std::string> Sections;  // priority order: a later section wins
  Reach Reaches = 0;
  bool operator==(const Scope&) const = default;
};

// The 25 built-in scopes; an empty leader reads as "ctrl+b".
std::vector<Scope> Scopes(std::string_view leader);
// The built-in scopes with the sub-prefix chords taken from prefix_mode, then one scope per
// user menu.
std::vector<Scope> ScopesFor(const KeybindingsConfig& kb);
std::vector<Scope> menuScopes(const KeybindingsConfig& kb, const std::vector<Scope>& scopes);

// The sub-prefix scope and the prefix_mode action that opens it.
struct subPrefixGate {
  std::string_view scope;
  std::string_view action;
};
const std::vector<subPrefixGate>& subPrefixGates();

// Whether a section is one of the seven that share the window-mode key space.
bool windowModeSection(std::string_view name);

// Menu names: non-empty, only a-z, 0-9, "-" and "_".
bool validMenuName(std::string_view name);
// The valid menu names in byte order.
std::vector<std::string> MenuNames(const KeybindingsConfig& kb);
std::optional<MenuConfig> Menu(const KeybindingsConfig& kb, std::string_view name);
std::string MenuTitle(const KeybindingsConfig& kb, std::string_view name);
// The keys of "menus." + a valid menu name.
const KeyTable* menuSection(const KeybindingsConfig& kb, std::string_view section);

// A section map by name: one of the 31 sections or "menus." + a valid menu name.
const KeyTable* section(const KeybindingsConfig& kb, std::string_view name);
inline const KeyTable* SectionFor(const KeybindingsConfig& kb, std::string_view name) {
  return section(kb, name);
}

// The 31 section names in scope order.
const std::vector<std::string>& SectionNames();
// SectionNames, then "menus." + each menu name.
std::vector<std::string> SectionNamesFor(const KeybindingsConfig& kb);

std::string describeAction(std::string_view action);

}  // namespace kelvo::config
