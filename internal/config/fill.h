#pragma once

// Completing the [keybindings] sections of a parsed configuration from the built-in tables
// or a preset, migrating bindings older versions wrote, and letting some defaults give way
// to the user's own keys.

#include <string>
#include <string_view>
#include <vector>

#include "internal/config/userconfig.h"

namespace kelvo::config {

const std::vector<std::string>& yieldingDefaults();

// The canonical spelling of a key, then the other spellings of the same shifted key.
std::vector<std::string> keySpellings(std::string_view key);
bool sameKeyPress(std::string_view a, std::string_view b);

std::vector<YieldedDefault> yieldTakenDefaults(std::string_view section, const KeyTable& target,
                                               const KeyTable& defaults);
std::vector<YieldedDefault> fillMapDefaultsYielding(KeyTable& target, const KeyTable& defaults);
int dropPresetShadows(KeyTable& user, const KeyTable& builtin, const KeyTable& preset);

struct staleKey {
  std::string action, key, owner;
};
std::vector<staleKey> dropStaleDuplicateKeys(KeyTable& section, const KeyTable& defaults);

struct keybindSectionPair {
  std::string_view name;
  KeyTable* user;
  const KeyTable* defaults;
};
std::vector<keybindSectionPair> keybindSectionPairs(UserConfig& cfg, const UserConfig& defaults);

void migrateLegacyKeybinds(UserConfig& cfg);
void migrateCornerSnapDigits(UserConfig& cfg);
void migrateInboxKeys(UserConfig& cfg);

void fillMissingKeybinds(UserConfig& cfg, UserConfig defaults);

}  // namespace kelvo::config
