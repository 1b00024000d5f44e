#pragma once

// Removing the key bindings a configuration names but that cannot be read, with one report
// per removed key, and giving an action that lost every key its default keys back.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// The 31 sections in table order, then "menus." + each valid menu name with its keys.
std::vector<std::pair<std::string, KeyTable*>> keySections(KeybindingsConfig& kb);

// The action other than `action` that already holds the same press as `key`, the first in
// name order; window-mode sections are searched as one key space.
std::string keyHolder(const UserConfig& cfg, std::string_view section, const KeyTable& map,
                      std::string_view action, std::string_view key);

// Cleans cfg in place, stores the reports in cfg->DroppedKeys and returns them. lc only
// serves to name the file that sets a key; it may be null.
std::vector<DroppedKey> DropUnreadableKeys(UserConfig* cfg, LayeredConfig* lc);

}  // namespace kelvo::config
