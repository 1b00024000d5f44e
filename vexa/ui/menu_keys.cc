// The accelerator text of menu items, key names, and the symbols drawn menus show.

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "vexa/ui/menus.h"

namespace vexa::ui {

// Each name is found by the key's distance from the first key of its range, so the tables must
// keep the order of the Key constants: KeyF1 + 4 gives "F5". A key outside the ranges gives the
// empty string.
std::string keyName(Key key) {
  static constexpr std::array<const char*, 15> named = {"Enter", "Escape", "Backspace", "Tab",   "Space",
                                                        "Delete", "Insert", "Home",     "End",   "PageUp",
                                                        "PageDown", "Left", "Right",    "Up",    "Down"};
  static constexpr const char* punct = "-=,./;'[]\\`";
  if (key >= KeyEnter && key <= KeyDown) return named[key - KeyEnter];
  if (key >= KeyF1 && key <= KeyF12) return "F" + std::to_string(key - KeyF1 + 1);
  if (key >= KeyMinus && key <= KeyBackquote) return std::string(1, punct[key - KeyMinus]);
  if (key >= Key0 && key <= Key9) return std::string(1, static_cast<char>('0' + (key - Key0)));
  if (key >= KeyA && key <= KeyZ) return std::string(1, static_cast<char>('a' + (key - KeyA)));
  return "";
}

// A key without a name gives no text at all, even with modifiers. The modifier order is fixed
// here, however the flags were combined.
std::string accelerator(Modifiers mods, Key key) {
  std::string name = keyName(key);
  if (name.empty()) return "";
  std::string s;
  if (mods & ModSuper) s += "Super+";
  if (mods & ModCtrl) s += "Ctrl+";
  if (mods & ModAlt) s += "Alt+";
  if (mods & ModShift) s += "Shift+";
  return s + name;
}

std::string shortcutText(std::string_view accel) {
  if (accel.empty()) return "";
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (true) {
    // "Shift++" splits at index 5 into "Shift", and the plus at index 6, being the last character,
    // becomes the key.
    size_t j = accel.find('+', i);
    // A trailing "+" is the key itself (Shift and the plus key).
    if (j == std::string_view::npos || j + 1 == accel.size()) {
      parts.push_back(accel.substr(i));
      break;
    }
    parts.push_back(accel.substr(i, j - i));
    i = j + 1;
  }
  std::string key(parts.back());
  parts.pop_back();
  // Modifiers are looked up by name, so their order in the text does not matter, and an unknown
  // one is dropped.
  auto has = [&](std::string_view m) { return std::find(parts.begin(), parts.end(), m) != parts.end(); };
  std::string s;
  if (has("Ctrl")) s += "⌃";
  if (has("Alt")) s += "⌥";
  if (has("Shift")) s += "⇧";
  if (has("Super")) s += "⌘";
  static const std::pair<const char*, const char*> symbols[] = {
      {"Up", "↑"},    {"Down", "↓"}, {"Left", "←"},   {"Right", "→"},  {"Tab", "⇥"},
      {"Enter", "↩"}, {"Delete", "⌦"}, {"Escape", "⎋"}, {"Backspace", "⌫"},
  };
  for (const auto& [name, sym] : symbols) {
    if (key == name) return s + sym;
  }
  // Only one-byte keys are capitalized; "F5" and "PageDown" stay as they are. The cast matters
  // because toupper is undefined for negative char values.
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return s + key;
}

}  // namespace vexa::ui
