#pragma once

#include <string>

namespace dravo::settings {

// The lines a new settings file starts with.
inline const std::string kHeader =
    "# dravo's configuration, as Ghostty's: one setting a line, `key = value`.\n"
    "# It holds what differs from the defaults. dravo's Settings window edits\n"
    "# it in place, keeping your comments; what you save here applies at once.\n"
    "\n";

}  // namespace dravo::settings
