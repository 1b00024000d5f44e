#pragma once

// Key bindings (keys the terminal acts on itself, before the program sees them) and the
// tables that turn the toolkit's keys into the emulation library's key codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/values.h"

namespace vexa::terminal {

enum Action : int {
  ActionNone = 0,
  ActionIgnore = 1,
  ActionCopy = 2,
  ActionPaste = 3,
  ActionSelectAll = 4,
  ActionClear = 5,
  ActionZoomIn = 6,
  ActionZoomOut = 7,
  ActionZoomReset = 8,
  ActionPageUp = 9,
  ActionPageDown = 10,
  ActionScrollTop = 11,
  ActionScrollBottom = 12,
};

// Matches a key-down whose modifiers equal Mods exactly and whose key is Key. A performable
// binding takes the key only when its action did something.
struct Keybind {
  ui::Modifiers Mods = 0;
  ui::Key Key = ui::KeyUnknown;
  terminal::Action Action = ActionNone;
  bool Performable = false;
  bool operator==(const Keybind&) const = default;
};

// The built-in bindings of an operating system ("darwin", "windows", anything else).
std::vector<Keybind> defaultKeybinds(std::string_view os);

// The table whose bindings this build starts from: the one where Super acts as Command.
inline constexpr std::string_view kKeybindSystem = "darwin";

// The built-in table (or none), then each user binding replacing those of its keys; a user
// binding of ActionNone only removes.
std::vector<Keybind> keybinds(const std::vector<Keybind>& user, bool noDefaults);

// A toolkit key as the library knows it: its key code (0: not handled) and the code point it
// types without modifiers (0: none).
struct libKey {
  int32_t key = 0;
  uint32_t unshifted = 0;
};
libKey keyOf(ui::Key k);

// The text a key types with Shift on a US layout: from the shift table, else the upper-case
// letter, else its unshifted character; empty for keys that type nothing.
std::string shiftedText(ui::Key k);

// The key that types an ASCII character, and whether Shift is implied.
struct runeKey {
  int32_t key = 0;
  uint32_t unshifted = 0;
  bool shift = false;
};
runeKey keyOfRune(char32_t r);

}  // namespace vexa::terminal
