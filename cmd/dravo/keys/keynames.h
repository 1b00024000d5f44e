#pragma once

// The window's names of keys ("ctrl+b", "shift+tab", "pgup", "f12", a typed character as
// itself), what a terminal receives for them, and kelvo's key bindings as the window loaded
// them. Everything here runs on the UI thread, except where a field says otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/api.h"
#include "vexa/ui/values.h"

namespace kelvo::config {
class KeybindRegistry;
}  // namespace kelvo::config

namespace dravo::app {

// A window shortcut: modifiers and a key of the toolkit.
struct keyChord {
  vexa::ui::Modifiers mods = 0;
  vexa::ui::Key key = vexa::ui::KeyUnknown;
  bool operator==(const keyChord&) const = default;
};

// kelvo's leader key inside the window: the loaded bindings (App::loadKeys writes them on
// the UI thread, without mu) and the leader machine's state.
struct kelvoKeys {
  std::mutex mu;  // guards menu, since and pane
  // The loaded bindings; they keep the configuration they were made from alive. None until
  // the first load.
  std::shared_ptr<kelvo::config::KeybindRegistry> reg;
  std::string leader;   // normKey'd
  std::string literal;  // what the pane gets for the leader pressed twice; may be empty
  bool whichKey = false;
  std::string path;       // the configuration file loaded; empty when none was found
  base::WallTime modTime{};  // its modification time at load; zero when it could not be read
  std::string nestExit;
  std::vector<keyChord> palette;  // the chords that open the command palette
  // Why the last load failed, empty when it did not; the bindings before it stay.
  std::string err;

  // The leader machine's time: the app's clock.
  base::Clock* clock = &base::SystemClock();
  std::atomic<bool> armed{false};
  std::atomic<int64_t> repeat{0};  // end of the repeat window, Unix nanoseconds; 0 for none
  std::string menu;  // "" for the leader menu, else "window", "layout", "minimize", "workspace", "labels"
  base::MonoTime since{};  // when the leader was armed or the menu entered
  std::string pane;        // the pane that caught the leader; empty when armed by the window
  vexa::ui::Handle card;   // the which-key card
  bool cardUp = false;     // the card was built in the last frame

  // The leader is armed now; an open repeat window that ran out ends it (without mu).
  bool live();
  void disarm();
};

// A configured key name in its normal form: trimmed, and lower case unless it is one
// character (so "B" stays "B" and "Ctrl+B" becomes "ctrl+b").
std::string normKey(std::string_view k);

// The name of a key event; none for a key without one.
std::optional<std::string> keyString(vexa::ui::Modifiers mods, vexa::ui::Key key);

// The name of typed text that is exactly one character other than a control character.
std::optional<std::string> typedKey(std::string_view p);

// The bytes a terminal program receives for a key name; none when it has no byte form.
std::optional<std::string> keyBytes(std::string_view name);

// The chord of a key name, for window shortcuts; none for function keys, upper-case letters,
// shifted characters and names that are not keys.
std::optional<keyChord> leaderChord(std::string_view name);

// The label a person sees for a key name ("ctrl+b" is "Ctrl+B").
std::string chordLabel(std::string_view name);

// A letter, or a character key of a US layout: such a key types a character rather than
// acting.
bool charKey(vexa::ui::Key key);
// The key's character comes with its text event rather than its key event: a character key
// with no modifier or with Shift alone, so that the person's keyboard layout decides it.
bool byText(vexa::ui::Modifiers mods, vexa::ui::Key key);

}  // namespace dravo::app
