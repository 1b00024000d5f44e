// The built-in key bindings and the key tables.

#include "vexa/plugins/terminal/keybinds.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace vexa::terminal {
namespace {

using namespace ui;

constexpr Modifiers S = ModShift, C = ModCtrl, W = ModSuper;

// Keys that act or type punctuation, with their library codes.
struct fixedKey {
  Key ui;
  // The library's own number for the key, the same numbering the type check samples: KeyUp is 78
  // here and ARROW_UP is 78 there.
  int32_t lib;
  // The codepoint typed without Shift, or 0 for a key that has none, such as the arrows. Enter and
  // Tab carry their control characters 13 and 9.
  uint32_t unshifted;
};
constexpr fixedKey kFixed[] = {
    {KeyEnter, 58, 13},      {KeyEscape, 120, 0},      {KeyBackspace, 53, 0},       {KeyTab, 64, 9},
    {KeySpace, 63, 32},      {KeyDelete, 68, 0},       {KeyInsert, 72, 0},          {KeyHome, 71, 0},
    {KeyEnd, 69, 0},         {KeyPageUp, 74, 0},       {KeyPageDown, 73, 0},        {KeyLeft, 76, 0},
    {KeyRight, 77, 0},       {KeyUp, 78, 0},           {KeyDown, 75, 0},            {KeyMinus, 46, '-'},
    {KeyEqual, 16, '='},     {KeyComma, 5, ','},       {KeyPeriod, 47, '.'},        {KeySlash, 50, '/'},
    {KeySemicolon, 49, ';'}, {KeyQuote, 48, '\''},     {KeyBracketLeft, 3, '['},    {KeyBracketRight, 4, ']'},
    {KeyBackslash, 2, '\\'}, {KeyBackquote, 1, '`'},   {KeyContextMenu, 55, 0},
};

// The characters Shift types on a US layout, with the key they are typed on.
constexpr std::pair<char, Key> kShifted[] = {
    {'!', Key0 + 1}, {'@', Key0 + 2}, {'#', Key0 + 3}, {'$', Key0 + 4}, {'%', Key0 + 5}, {'^', Key0 + 6},
    {'&', Key0 + 7}, {'*', Key0 + 8}, {'(', Key0 + 9}, {')', Key0},     {'_', KeyMinus}, {'+', KeyEqual},
    {'<', KeyComma}, {'>', KeyPeriod}, {'?', KeySlash}, {':', KeySemicolon}, {'"', KeyQuote},
    {'{', KeyBracketLeft}, {'}', KeyBracketRight}, {'|', KeyBackslash}, {'~', KeyBackquote},
};

// Counts on KeyForward having the highest value of the toolkit's keys; a key numbered above it
// gets no entry.
constexpr int kKeys = KeyForward + 1;

// Every toolkit key's entry: the fixed ones, then F-keys, digits and letters by rule.
const std::array<libKey, kKeys>& table() {
  static const std::array<libKey, kKeys> t = [] {
    // Keys that none of the steps below fill keep the default entry.
    std::array<libKey, kKeys> out{};
    for (const fixedKey& f : kFixed) out[f.ui] = {f.lib, f.unshifted};
    // The three runs fit between the fixed codes: digits take 6 to 15, between comma at 5 and
    // equal at 16; letters take 20 to 45, just below minus at 46; F1 to F12 take 121 to 132, after
    // Escape at 120.
    for (int n = 1; n <= 12; ++n) out[KeyF(n)] = {120 + n, 0};
    for (int d = 0; d <= 9; ++d) out[KeyDigit(d)] = {6 + d, static_cast<uint32_t>('0' + d)};
    for (char c = 'a'; c <= 'z'; ++c) out[KeyLetter(c)] = {20 + (c - 'a'), static_cast<uint32_t>(c)};
    return out;
  }();
  return t;
}

}  // namespace

// Any name other than darwin and windows gets the shared list plus the last group below.
std::vector<Keybind> defaultKeybinds(std::string_view os) {
  if (os == "darwin") {
    return {
        {W, KeyLetter('c'), ActionCopy, false},      {W, KeyLetter('v'), ActionPaste, false},
        {W, KeyLetter('a'), ActionSelectAll, false}, {W, KeyLetter('k'), ActionClear, true},
        {W, KeyEqual, ActionZoomIn, false},          {W | S, KeyEqual, ActionZoomIn, false},
        {W, KeyMinus, ActionZoomOut, false},         {W, KeyDigit(0), ActionZoomReset, false},
        {W, KeyPageUp, ActionPageUp, true},          {W, KeyPageDown, ActionPageDown, true},
        {W, KeyHome, ActionScrollTop, true},         {W, KeyEnd, ActionScrollBottom, true},
        {S, KeyPageUp, ActionPageUp, true},          {S, KeyPageDown, ActionPageDown, true},
    };
  }
  // Zoom in is bound both with and without Shift because plus is the shifted character of the
  // equal key.
  std::vector<Keybind> b = {
      {C | S, KeyLetter('c'), ActionCopy, false},  {C | S, KeyLetter('v'), ActionPaste, false},
      {C, KeyInsert, ActionCopy, false},           {S, KeyInsert, ActionPaste, false},
      {C | S, KeyLetter('a'), ActionSelectAll, false}, {C, KeyEqual, ActionZoomIn, false},
      {C | S, KeyEqual, ActionZoomIn, false},      {C, KeyMinus, ActionZoomOut, false},
      {C, KeyDigit(0), ActionZoomReset, false},
  };
  // Only here is plain Ctrl with C or V bound, in addition to the Shift variants above. Top and
  // bottom need Ctrl and Shift here, while the other branch uses Shift alone.
  if (os == "windows") {
    b.insert(b.end(), {
                          {C, KeyLetter('c'), ActionCopy, true},
                          {C, KeyLetter('v'), ActionPaste, true},
                          {C | S, KeyLetter('k'), ActionClear, true},
                          {S, KeyPageUp, ActionPageUp, true},
                          {S, KeyPageDown, ActionPageDown, true},
                          {C | S, KeyPageUp, ActionPageUp, true},
                          {C | S, KeyPageDown, ActionPageDown, true},
                          {C | S, KeyHome, ActionScrollTop, true},
                          {C | S, KeyEnd, ActionScrollBottom, true},
                      });
  } else {
    b.insert(b.end(), {
                          {S, KeyPageUp, ActionPageUp, true},
                          {S, KeyPageDown, ActionPageDown, true},
                          {S, KeyHome, ActionScrollTop, true},
                          {S, KeyEnd, ActionScrollBottom, true},
                      });
  }
  return b;
}

// Applies the user's bindings in order, so the last one for a combination wins. Binding
// Ctrl+Insert to ActionNone removes the default copy and adds nothing, which leaves that
// combination unbound.
std::vector<Keybind> keybinds(const std::vector<Keybind>& user, bool noDefaults) {
  std::vector<Keybind> out = noDefaults ? std::vector<Keybind>{} : defaultKeybinds(kKeybindSystem);
  for (const Keybind& b : user) {
    // Modifiers must match exactly: replacing Ctrl+Insert leaves Shift+Insert alone.
    std::erase_if(out, [&](const Keybind& o) { return o.Mods == b.Mods && o.Key == b.Key; });
    if (b.Action != ActionNone) out.push_back(b);
  }
  return out;
}

libKey keyOf(Key k) {
  // Checked before indexing, as the table ends at KeyForward.
  if (k >= kKeys) return {};
  return table()[k];
}

std::string shiftedText(Key k) {
  // The shifted characters come first because those keys also have an unshifted one: Key0 + 1 must
  // give an exclamation mark, not 1. What is left is letters, which are raised to capitals, and
  // keys like Space that type the same either way.
  for (const auto& [c, base] : kShifted) {
    if (base == k) return std::string(1, c);
  }
  uint32_t u = keyOf(k).unshifted;
  if (u >= 'a' && u <= 'z') return std::string(1, static_cast<char>(u - 'a' + 'A'));
  // Without this, a key that types nothing would return a string holding a NUL character.
  if (u == 0) return {};
  return base::utf8::Encode(static_cast<char32_t>(u));
}

// Finds the key that types an ASCII character on a US layout, and whether Shift is needed. A
// capital C is looked up as c and gives code 22 with Shift; an exclamation mark matches no
// unshifted character and is found in the second loop as the key of 1, code 7.
runeKey keyOfRune(char32_t r) {
  if (r >= 128) return {};
  char32_t lower = r >= 'A' && r <= 'Z' ? r - 'A' + 'a' : r;
  const auto& t = table();
  for (int k = 0; k < kKeys; ++k) {
    // The bound of 32 keeps a zero rune from matching keys that type nothing, and 9 and 13 from
    // matching Tab and Enter. It shuts out Space as well, which is therefore matched by its key.
    if ((t[k].unshifted == lower && lower > 32) || (r == ' ' && k == KeySpace)) {
      return {t[k].key, t[k].unshifted, r != lower};
    }
  }
  for (const auto& [c, base] : kShifted) {
    if (static_cast<char32_t>(c) == r) return {t[base].key, t[base].unshifted, true};
  }
  return {};
}

}  // namespace vexa::terminal
