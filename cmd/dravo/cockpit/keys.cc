// What the cockpit's key handlers share: the keys that type, the characters they type, the
// list movement keys and the names of the chords.

#include <array>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Turns key presses into characters and list steps, and chord ids into printed names. takeProse
// scans the keys listed here for a press, and typedText passes the hit to keyRune for its
// character. chordName and chordHit both look an id up in ckChords, so the printed name and the
// tested key come from the same entry. The functions keep no state besides constant tables.
const std::array<ui::Key, 48>& proseKeys() {
  static constexpr std::array<ui::Key, 48> keys = [] {
    // The array holds exactly 26 letters, 10 digits and 12 signs. As it is filled in a constant
    // expression, adding a key without raising 48 stops the build rather than writing past the
    // end.
    std::array<ui::Key, 48> k{};
    size_t n = 0;
    for (char c = 'a'; c <= 'z'; ++c) k[n++] = ui::KeyLetter(c);
    for (int d = 0; d <= 9; ++d) k[n++] = ui::KeyDigit(d);
    for (ui::Key p : {ui::KeySpace, ui::KeyComma, ui::KeyPeriod, ui::KeyMinus, ui::KeyQuote, ui::KeySlash,
                      ui::KeySemicolon, ui::KeyEqual, ui::KeyBackquote, ui::KeyBracketLeft, ui::KeyBracketRight,
                      ui::KeyBackslash}) {
      k[n++] = p;
    }
    return k;
  }();
  return keys;
}

// Letters are computed by offset, which needs KeyA to KeyZ to be consecutive: KeyA + 2 with shift
// gives 'C'. Other keys go through the table, and a key found in neither gives an empty string,
// which typedText reports as no text.
std::string keyRune(ui::Key k, bool shift) {
  if (k >= ui::KeyA && k <= ui::KeyZ) {
    const char c = static_cast<char>((shift ? 'A' : 'a') + (k - ui::KeyA));
    return std::string(1, c);
  }
  struct rune {
    ui::Key key;
    const char* plain;
    const char* shifted;
  };
  // The shifted characters are those of a US layout, such as '@' on 2. A sign added to proseKeys
  // needs a row here as well, or its press yields no text.
  static constexpr std::array<rune, 22> runes = {{
      {ui::KeyDigit(0), "0", ")"}, {ui::KeyDigit(1), "1", "!"}, {ui::KeyDigit(2), "2", "@"},
      {ui::KeyDigit(3), "3", "#"}, {ui::KeyDigit(4), "4", "$"}, {ui::KeyDigit(5), "5", "%"},
      {ui::KeyDigit(6), "6", "^"}, {ui::KeyDigit(7), "7", "&"}, {ui::KeyDigit(8), "8", "*"},
      {ui::KeyDigit(9), "9", "("}, {ui::KeySpace, " ", " "}, {ui::KeyComma, ",", "<"},
      {ui::KeyPeriod, ".", ">"}, {ui::KeyMinus, "-", "_"}, {ui::KeyQuote, "'", "\""},
      {ui::KeySlash, "/", "?"}, {ui::KeySemicolon, ";", ":"}, {ui::KeyEqual, "=", "+"},
      {ui::KeyBackquote, "`", "~"}, {ui::KeyBracketLeft, "[", "{"}, {ui::KeyBracketRight, "]", "}"},
      {ui::KeyBackslash, "\\", "|"},
  }};
  for (const rune& r : runes) {
    if (r.key == k) return shift ? r.shifted : r.plain;
  }
  return {};
}

// The first chord with the id decides. Shift plus Cmd on A reads "Shift+Super+A"; Ctrl and Cmd
// share one "Super+", even when both are set. An unknown id gives "?", and a key without a name
// here ends in "?".
std::string chordName(int id) {
  for (const chord& ch : ckChords()) {
    if (ch.id != id) continue;
    std::string out;
    // Named as the app's other key caps name them, in their order: a Linux keyboard has no
    // Option or Command cap.
    if (ch.mods & ui::ModShift) out += "Shift+";
    if (ch.mods & ui::ModAlt) out += "Alt+";
    if (ch.mods & (ui::ModCtrl | ui::ModCmd)) out += "Super+";
    if (ch.key == ui::KeyEnter) out += "↵";
    else if (ch.key == ui::KeyLeft) out += "←";
    else if (ch.key == ui::KeyRight) out += "→";
    else if (ch.key == ui::KeyBracketLeft) out += "[";
    else if (ch.key == ui::KeyBracketRight) out += "]";
    else if (ch.key >= ui::KeyA && ch.key <= ui::KeyZ) out += static_cast<char>('A' + (ch.key - ui::KeyA));
    else out += "?";
    return out;
  }
  return "?";
}

// Reports at most one key per call, in proseKeys order, with the shifted form tried before the
// plain one.
std::optional<ckKey> takeProse(const ui::Element& el) {
  for (ui::Key k : proseKeys()) {
    if (el.Shortcut(ui::ModShift, k)) return ckKey{k, true};
    if (el.Shortcut(0, k)) return ckKey{k, false};
  }
  return std::nullopt;
}

std::optional<std::string> typedText(const ui::Element& el) {
  auto k = takeProse(el);
  if (!k) return std::nullopt;
  std::string t = keyRune(k->key, k->shift);
  if (t.empty()) return std::nullopt;
  return t;
}

// The first number is a relative step, the second a jump to an end: -1 for the start and 1 for the
// finish. These are the same pairs listKey hands to ckMoveBy, so Page Down is {8, 0} and Home is
// {0, -1}.
std::optional<std::pair<int, int>> listMove(const ui::Element& el) {
  if (el.Shortcut(0, ui::KeyDown) || el.Shortcut(0, ui::KeyTab)) return std::pair{1, 0};
  if (el.Shortcut(0, ui::KeyUp) || el.Shortcut(ui::ModShift, ui::KeyTab)) return std::pair{-1, 0};
  if (el.Shortcut(0, ui::KeyPageDown)) return std::pair{8, 0};
  if (el.Shortcut(0, ui::KeyPageUp)) return std::pair{-8, 0};
  if (el.Shortcut(0, ui::KeyHome)) return std::pair{0, -1};
  if (el.Shortcut(0, ui::KeyEnd)) return std::pair{0, 1};
  return std::nullopt;
}

bool chordHit(const ui::Element& el, int id) {
  for (const chord& ch : ckChords()) {
    if (ch.id == id) return el.Shortcut(ch.mods, ch.key);
  }
  return false;
}

}  // namespace dravo::app
