#pragma once

// System-wide hot keys as passive key grabs on the root window of the default display: one
// grab per lock-key combination (Caps Lock, Num Lock), so that a hot key works with either
// on. A key another client grabbed already is refused whole, never half grabbed. Main thread
// only.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vexa::gtkb {

// What a global shortcut grabs: an X key symbol and the X modifier mask (lock keys left out).
struct hotkeySpec {
  unsigned long keysym = 0;
  unsigned mods = 0;
  bool operator==(const hotkeySpec&) const = default;
};

// The accelerator as a hot key, parsed as on macOS (CmdOrCtrl is Super); "+" is "=" with
// Shift. Parse errors come back as the parser gives them, keys outside the hot-key table
// (F21 to F24, media keys) as "vexa: key %q cannot be used in a global shortcut".
base::Result<hotkeySpec> hotkeyOf(std::string_view accelerator);

class hotkeys {
 public:
  // pressed gets the id of a hot key the person pressed, from the main loop.
  explicit hotkeys(std::function<void(const std::string& id)> pressed);
  ~hotkeys();
  hotkeys(const hotkeys&) = delete;
  hotkeys& operator=(const hotkeys&) = delete;

  // Grabs the accelerator under the id; an id registered before is moved to the new key.
  base::Status add(const std::string& id, const std::string& accelerator);
  // Releases every grab of the id; unknown ids are ignored.
  void remove(const std::string& id);
  // The id a key press with that X key code and state stands for; empty for none.
  std::string match(unsigned keycode, unsigned state) const;
  std::function<void(const std::string&)> pressedFn() const { return pressed_; }

 private:
  struct grab {
    std::string accelerator;
    hotkeySpec spec;
    unsigned keycode = 0;  // 0: the current keymap has no key for it
    unsigned numLock = 0;  // the Num Lock mask the grabs were made with
  };
  // Grabs every lock variant of the key, or none: the X error of the first refusal.
  int grabAll(unsigned keycode, unsigned mods, unsigned numLock);
  void ungrab(const grab& g);
  // The keyboard mapping changed: the same symbols may sit on other key codes now.
  void remap();

  std::function<void(const std::string&)> pressed_;
  std::map<std::string, grab> grabs_;
  bool filtering_ = false;
  unsigned long keysChanged_ = 0;
};

}  // namespace vexa::gtkb
