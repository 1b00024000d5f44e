#pragma once

// The package's process-wide tables. They are built once, in a fixed order, when the program
// loads (before any task starts), and are only read afterwards. Tables that depend on others
// (the option registry copies the master positions and the screensaver effects) come after
// what they copy.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/textutil.h"
#include "internal/config/accessors.h"
#include "internal/config/registry.h"

namespace kelvo::config {

// Builds every table once; later calls return at once. The program calls it first thing in
// main, before it starts any task; the accessors below also call it, so a first use from
// anywhere else is safe too.
void InitPackageTables();
// The names of the start-up steps in the order they ran.
const std::vector<std::string>& startupSteps();

// Cells whose side of the dock is fixed.
const std::map<std::string, std::string>& dockFixedSides();
// Terminal-mode keys that no configuration can change (none).
const std::map<std::string, std::string>& hardcodedTerminalKeys();
// A counter per name, empty at start.
int64_t nextKeyGen(std::string_view name);

using Replacer = base::text::Replacer;
const Replacer& optionToAltReplacer();   // "opt+", "option+" -> "alt+"
const Replacer& altToOptReplacer();      // "alt+" -> "opt+"
const Replacer& altToOptionReplacer();   // "alt+" -> "option+"

// The metadata keys and the settable keys of a look file.
const std::set<std::string>& lookMeta();
const std::map<std::string, lookFileKey>& lookFileKeys();

// "#rrggbb".
extern const base::LazyRegex hexColorPattern;
// A brace placeholder such as "{title}".
extern const base::LazyRegex titlePlaceholderPattern;

bool relinkUnseen();

// The key-binding registry of the built-in configuration, built on first use.
KeybindRegistry& defaultMenuRegistry();

}  // namespace kelvo::config
