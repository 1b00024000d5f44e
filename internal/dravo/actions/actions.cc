/*
 * Looks up actions by id and turns accelerator text into what a key cap shows. Glyphs and Names
 * both run the text through parse, which reduces it to four modifier flags and a lower-cased key,
 * then write the modifiers in their own fixed order and take the key's text from their own table.
 * Label picks one of the two at compile time.
 */
#include "internal/dravo/actions/actions.h"

#include <span>
#include <string>
#include <utility>

#include "base/textutil.h"

namespace dravo::actions {

// Compares the whole id with its case, row by row. The pointer is into the constant table, so it
// stays valid and must not be freed.
const Action* Find(std::string_view id) {
  for (const Action& a : All) {
    if (a.ID == id) return &a;
  }
  return nullptr;
}

namespace {

// An accelerator's modifiers and key, the key lower-cased ("+" for a trailing plus).
struct parsed {
  bool ctrl = false, alt = false, shift = false, cmd = false;
  std::string key;
};

parsed parse(std::string_view accel) {
  parsed p;
  auto parts = base::text::Split(accel, '+');
  std::string_view key = parts.back();
  // Splitting "CmdOrCtrl++" leaves two empty parts at the end: the last one means the plus key,
  // the other matches no modifier below.
  if (key.empty() && parts.size() > 1) key = "+";
  // Unknown modifiers are dropped, so "Win+Hyper+x" is just "x"; cmd and super together set the
  // same flag.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = base::text::ToLowerASCII(parts[i]);
    if (m == "alt" || m == "option") {
      p.alt = true;
    } else if (m == "cmd" || m == "command" || m == "meta" || m == "super" || m == "cmdorctrl" ||
               m == "commandorcontrol") {
      p.cmd = true;
    } else if (m == "ctrl" || m == "control") {
      p.ctrl = true;
    } else if (m == "shift") {
      p.shift = true;
    }
  }
  p.key = base::text::ToLowerASCII(key);
  return p;
}

// The key's text from the table, else the key upper-cased.
std::string keyText(const std::string& key, std::span<const std::pair<std::string_view, std::string_view>> names) {
  for (const auto& [name, text] : names) {
    if (name == key) return std::string(text);
  }
  return base::text::ToUpperASCII(key);
}

}  // namespace

std::string Glyphs(std::string_view accel) {
  if (accel.empty()) return "";
  const parsed p = parse(accel);
  std::string out;
  // The order of these tests sets the output order, whatever order the accelerator used.
  if (p.ctrl) out += "⌃";
  if (p.alt) out += "⌥";
  if (p.shift) out += "⇧";
  if (p.cmd) out += "⌘";
  // Rows are matched against the lower-cased key, so names here must be lower-case.
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"enter", "↵"},    {"return", "↵"}, {"tab", "⇥"},  {"space", "Space"}, {"backspace", "⌫"},
      {"delete", "⌦"},   {"escape", "⎋"}, {"esc", "⎋"},  {"up", "↑"},        {"down", "↓"},
      {"left", "←"},     {"right", "→"},  {"home", "⇱"}, {"end", "⇲"},       {"pageup", "⇞"},
      {"pagedown", "⇟"}, {"plus", "+"},
  };
  return out + keyText(p.key, kKeys);
}

std::string Names(std::string_view accel) {
  if (accel.empty()) return "";
  const parsed p = parse(accel);
  // GTK's order, as GNOME's own shortcut lists show them.
  std::string out;
  if (p.shift) out += "Shift+";
  if (p.ctrl) out += "Ctrl+";
  if (p.alt) out += "Alt+";
  if (p.cmd) out += "Super+";
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"enter", "Enter"},  {"return", "Enter"}, {"tab", "Tab"},   {"space", "Space"},     {"backspace", "Backspace"},
      {"delete", "Delete"}, {"escape", "Esc"},   {"esc", "Esc"},   {"up", "↑"},            {"down", "↓"},
      {"left", "←"},        {"right", "→"},      {"home", "Home"}, {"end", "End"},         {"pageup", "Page Up"},
      {"pagedown", "Page Down"}, {"plus", "+"},
  };
  return out + keyText(p.key, kKeys);
}

std::string Label(std::string_view accel) {
#ifdef __APPLE__
  return Glyphs(accel);
#else
  return Names(accel);
#endif
}

}  // namespace dravo::actions
