#pragma once

// Key encoding: the legacy xterm forms, modifyOtherKeys level 2 and the kitty keyboard
// protocol's flags.

#include <cstdint>
#include <string>

namespace standin::vt {

struct KeyEvent {
  int action = 1;  // GhosttyKeyAction
  int key = 0;     // GhosttyKey
  uint16_t mods = 0, consumed = 0;
  bool composing = false;
  std::string text;
  uint32_t unshifted = 0;
};

struct KeyModes {
  bool cursor_app = false;
  bool keypad_app = false;
  bool ignore_keypad_numlock = false;
  bool alt_esc = true;
  bool modify_other_keys_2 = false;
  uint8_t kitty = 0;
  bool option_as_alt = false;
  bool backarrow_bs = false;
};

// The bytes for one key event; empty when the key sends nothing.
std::string encodeKey(const KeyModes& m, const KeyEvent& ev);

}  // namespace standin::vt
