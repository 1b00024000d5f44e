#pragma once

// Held options: changes that live in memory only, kept across reloads and out of saves until
// released. A save leaves held keys alone and writes the released ones even when the rendering
// does not show them changed.

#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// Runs change, then keeps every key it altered (and the option at path) out of saves until
// ReleaseOption(path). A hold of the same name replaces the earlier one. A failing change
// holds nothing and its error comes back. With no configuration, change only runs.
base::Status HoldOption(UserConfig* cfg, std::string_view path,
                        const std::function<base::Status()>& change);
// Ends the hold of that name; its keys that no other hold keeps are written by the next save.
void ReleaseOption(UserConfig* cfg, std::string_view path);
// Makes a freshly loaded cfg share the holds of from, the configuration it replaces, and puts
// the held values of registered options back on top of what the files gave.
void KeepHolds(UserConfig* cfg, const UserConfig* from);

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
