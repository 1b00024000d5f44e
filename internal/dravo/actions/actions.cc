#include "internal/dravo/actions/actions.h"

#include <utility>

#include "base/textutil.h"

namespace dravo::actions {

const Action* Find(std::string_view id) {
  for (const Action& a : All) {
    if (a.ID == id) return &a;
  }
  return nullptr;
}

std::string Glyphs(std::string_view accel) {
  if (accel.empty()) return "";
  auto parts = base::text::Split(accel, '+');
  std::string_view key = parts.back();
  if (key.empty() && parts.size() > 1) key = "+";
  bool ctrl = false, alt = false, shift = false, cmd = false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = base::text::ToLowerASCII(parts[i]);
    if (m == "alt" || m == "option") {
      alt = true;
    } else if (m == "cmd" || m == "command" || m == "meta" || m == "super" || m == "cmdorctrl" ||
               m == "commandorcontrol") {
      cmd = true;
    } else if (m == "ctrl" || m == "control") {
      ctrl = true;
    } else if (m == "shift") {
      shift = true;
    }
  }
  std::string out;
  if (ctrl) out += "⌃";
  if (alt) out += "⌥";
  if (shift) out += "⇧";
  if (cmd) out += "⌘";
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"enter", "↵"},    {"return", "↵"}, {"tab", "⇥"},  {"space", "Space"}, {"backspace", "⌫"},
      {"delete", "⌦"},   {"escape", "⎋"}, {"esc", "⎋"},  {"up", "↑"},        {"down", "↓"},
      {"left", "←"},     {"right", "→"},  {"home", "⇱"}, {"end", "⇲"},       {"pageup", "⇞"},
      {"pagedown", "⇟"}, {"plus", "+"},
  };
  std::string lower = base::text::ToLowerASCII(key);
  for (const auto& [name, glyph] : kKeys) {
    if (name == lower) return out + std::string(glyph);
  }
  return out + base::text::ToUpperASCII(key);
}

}  // namespace dravo::actions
