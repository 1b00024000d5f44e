#pragma once

// The save's side of held options: which keys a save must leave alone, and the released keys
// it must write even when the rendering does not show them changed.

#include <vector>

#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// Every key path that some group holds, without repeats.
std::vector<KeyPath> heldKeyPaths(const UserConfig& cfg);
// Whether some group holds exactly this path.
bool keyHeld(const optionHolds& holds, const KeyPath& path);
// The forced key paths; the record forgets them.
std::vector<KeyPath> takeForced(UserConfig& cfg);
// Gives forced keys back after a failed save, except those held again meanwhile.
void restoreForced(UserConfig& cfg, const std::vector<KeyPath>& keys);
// The key path's segments joined with ".".
std::string dottedPath(const KeyPath& path);

}  // namespace kelvo::config
