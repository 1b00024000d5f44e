#pragma once

// System-wide hot keys as passive key grabs on the root window of the default display: one
// grab per lock-key combination (Caps Lock, Num Lock), so that a hot key works with either
// on. A key another client grabbed already is refused. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "base/error.h"

namespace vexa::gtkb {

class hotkeys {
 public:
  // pressed gets the id of a hot key the person pressed.
  explicit hotkeys(std::function<void(const std::string& id)> pressed);
  ~hotkeys();
  hotkeys(const hotkeys&) = delete;
  hotkeys& operator=(const hotkeys&) = delete;

  // Grabs the accelerator (parsed as on macOS: CmdOrCtrl is Super) under the id.
  base::Status add(const std::string& id, const std::string& accelerator);
  // Releases every grab of the id; unknown ids are ignored.
  void remove(const std::string& id);
  // The id a key press with that X key code and state stands for; empty for none.
  std::string match(unsigned keycode, unsigned state) const;
  std::function<void(const std::string&)> pressedFn() const { return pressed_; }

 private:
  struct grab {
    unsigned keycode = 0;
    unsigned mods = 0;  // X modifier bits, lock keys left out
  };
  void ungrab(const grab& g);

  std::function<void(const std::string&)> pressed_;
  std::map<std::string, grab> grabs_;
  bool filtering_ = false;
};

}  // namespace vexa::gtkb
