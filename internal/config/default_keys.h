#pragma once

// The built-in key bindings of every section, and the index of the 31 section tables.

#include <array>
#include <string_view>

#include "internal/config/keybindings.h"

namespace kelvo::config {

// One row of the section index: the section's name and where its table lives.
struct keybindTable {
  std::string_view name;
  KeyTable KeybindingsConfig::*field;
  KeyTable& Of(KeybindingsConfig& kb) const { return kb.*field; }
  const KeyTable& Of(const KeybindingsConfig& kb) const { return kb.*field; }
};

// The 31 sections in their fixed walking order.
const std::array<keybindTable, 31>& keybindTables();
// The section table of that name, or nullptr.
KeyTable* keybindTableByName(KeybindingsConfig& kb, std::string_view name);

// The [keybindings] part of the default configuration: leader "ctrl+b" and the 30 built-in
// section tables (all but kelvo_prefix). Every call returns new tables.
KeybindingsConfig DefaultKeybindings();
KeybindingsConfig DefaultKeybindingsFor(bool mac);

KeyTable getDefaultSidebarKeybinds();
KeyTable getDefaultInboxKeybinds();
KeyTable getDefaultQuickLookInsideKeybinds();
KeyTable getDefaultTerminalModeKeybinds();
KeyTable getDefaultWorkspaceKeybinds();
KeyTable getDefaultLayoutKeybinds();
// The macOS or other-host forms, whichever the flag asks for.
KeyTable defaultTerminalModeKeybindsFor(bool mac);
KeyTable defaultWorkspaceKeybindsFor(bool mac);
KeyTable defaultLayoutKeybindsFor(bool mac);

// The gui section's built-in bindings (69 actions), a new table on every call.
KeyTable getDefaultGUIKeybinds();

}  // namespace kelvo::config
