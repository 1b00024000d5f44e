// Key names, their bytes and chords, and loading kelvo's key bindings.

#include "cmd/dravo/keys/keynames.h"

#include <array>
#include <utility>

#include "base/file.h"
#include "base/format.h"
#include "base/log.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "internal/config/defaults.h"
#include "internal/config/keys.h"
#include "internal/config/loader.h"
#include "internal/config/registry.h"
#include "internal/config/whichkey.h"

namespace dravo::app {

namespace ui = vexa::ui;

namespace {

// The named keys, by key code from Enter (1) to Down (15).
constexpr std::array<std::string_view, 15> namedKeys = {
    "enter", "esc",  "backspace", "tab",  "space", "delete", "insert", "home",
    "end",   "pgup", "pgdown",    "left", "right", "up",     "down",
};

// The characters of a US layout, plain and shifted, for the punctuation keys (28 to 38)
// and the digits (40 to 49).
struct usChar {
  ui::Key key;
  std::string_view plain, shifted;
};
constexpr std::array<usChar, 21> usChars = {{
    {ui::KeyMinus, "-", "_"},       {ui::KeyEqual, "=", "+"},        {ui::KeyComma, ",", "<"},
    {ui::KeyPeriod, ".", ">"},      {ui::KeySlash, "/", "?"},        {ui::KeySemicolon, ";", ":"},
    {ui::KeyQuote, "'", "\""},      {ui::KeyBracketLeft, "[", "{"},  {ui::KeyBracketRight, "]", "}"},
    {ui::KeyBackslash, "\\", "|"},  {ui::KeyBackquote, "`", "~"},    {ui::KeyDigit(0), "0", ")"},
    {ui::KeyDigit(1), "1", "!"},    {ui::KeyDigit(2), "2", "@"},     {ui::KeyDigit(3), "3", "#"},
    {ui::KeyDigit(4), "4", "$"},    {ui::KeyDigit(5), "5", "%"},     {ui::KeyDigit(6), "6", "^"},
    {ui::KeyDigit(7), "7", "&"},    {ui::KeyDigit(8), "8", "*"},     {ui::KeyDigit(9), "9", "("},
}};

// The pointer refers to an entry of the constant table above, so it stays valid for the whole run.
// Space is not in that table; it is one of the named keys, so it gives nullptr here.
const usChar* usCharOf(ui::Key key) {
  for (const auto& u : usChars) {
    if (u.key == key) return &u;
  }
  return nullptr;
}

bool isLetter(ui::Key key) { return key >= ui::KeyA && key <= ui::KeyZ; }

// Exactly one character, valid UTF-8.
bool oneChar(std::string_view s) {
  if (s.empty()) return false;
  auto d = base::utf8::Decode(s);
  // Both halves matter: "ab" decodes to a valid character of size 1, which is less than 2, and
  // "\xff" fills its whole length without being valid.
  return d.valid && d.size == s.size();
}

}  // namespace

std::string normKey(std::string_view k) {
  k = base::text::TrimSpace(k);
  // The size test tells a lone character from a name. "É" is two bytes and decodes with size 2, so
  // its case is kept, while "Ctrl+B" decodes 1 byte of 6 and is lowered.
  if (!k.empty() && base::utf8::Decode(k).size == k.size()) return std::string(k);
  return kelvo::config::lowerKey(k);
}

std::optional<std::string> keyString(ui::Modifiers mods, ui::Key key) {
  std::string base;
  if (isLetter(key)) {
    char c = static_cast<char>('a' + (key - ui::KeyA));
    // Shift folds into the character when it is the only modifier: Shift and A give "A". With Ctrl
    // as well, the base stays lower case and Shift is spelled out, giving "ctrl+shift+a".
    if (mods == ui::ModShift) return std::string(1, static_cast<char>(c - 'a' + 'A'));
    base = c;
  } else if (const usChar* u = usCharOf(key)) {
    if (mods == ui::ModShift) return std::string(u->shifted);
    base = u->plain;
  } else if (key >= ui::KeyEnter && key <= ui::KeyDown) {
    // The index is the distance from Enter, so the order of namedKeys must follow the key codes;
    // leaderChord turns the same index back into a key.
    base = namedKeys[key - ui::KeyEnter];
  } else if (key >= ui::KeyF1 && key <= ui::KeyF12) {
    base = "f" + std::to_string(key - ui::KeyF1 + 1);
  } else {
    return std::nullopt;
  }
  std::string out;
  // The order is fixed, whatever modifiers are held, so that one chord has one spelling and names
  // can be compared as strings.
  if (mods & ui::ModCtrl) out += "ctrl+";
  if (mods & ui::ModAlt) out += "alt+";
  if (mods & ui::ModShift) out += "shift+";
  if (mods & ui::ModSuper) out += "super+";
  return out + base;
}

std::optional<std::string> typedKey(std::string_view p) {
  if (!oneChar(p)) return std::nullopt;
  char32_t r = base::utf8::Decode(p).rune;
  if (r < 32 || r == 127) return std::nullopt;
  // Typed text and the key event must agree on a name, and keyString calls this key "space".
  if (r == ' ') return "space";
  return std::string(p);
}

std::optional<std::string> keyBytes(std::string_view name) {
  // Ctrl is looked for first and takes a single character or "space" after it. So "ctrl+alt+x" has
  // no bytes, while "alt+ctrl+x" goes through the Alt branch and back here, giving 1b 18.
  if (name.starts_with("ctrl+")) {
    std::string_view rest = name.substr(5);
    // Built with a count, because a string literal would end at its zero byte and give an empty
    // string.
    if (rest == "space") return std::string(1, '\0');
    if (rest.size() != 1) return std::nullopt;
    char c = rest[0];
    switch (c) {
      case '[': return "\x1b";
      case '\\': return "\x1c";
      case ']': return "\x1d";
      case '2':
      case '@': return std::string(1, '\0');
      default: break;
    }
    // A control byte is the low five bits of the letter: 'b' is 0x62, which gives 0x02. Upper-case
    // letters fall through to none.
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c & 0x1f));
    return std::nullopt;
  }
  if (name.starts_with("alt+")) {
    auto rest = keyBytes(name.substr(4));
    if (!rest) return std::nullopt;
    return "\x1b" + *rest;
  }
  if (oneChar(name)) return std::string(name);
  return std::nullopt;
}

std::optional<keyChord> leaderChord(std::string_view name) {
  keyChord ch;
  // Each round cuts one modifier off the front, in whatever order they come. A modifier not listed
  // here is dropped without failing, so "hyper+ctrl+[" gives Ctrl and the bracket. "ctrl++" is cut
  // down to an empty name, which matches nothing below.
  for (size_t plus; (plus = name.find('+')) != std::string_view::npos; name.remove_prefix(plus + 1)) {
    std::string_view mod = name.substr(0, plus);
    if (mod == "shift") ch.mods |= ui::ModShift;
    else if (mod == "ctrl") ch.mods |= ui::ModCtrl;
    else if (mod == "alt" || mod == "opt") ch.mods |= ui::ModAlt;
    else if (mod == "super" || mod == "cmd") ch.mods |= ui::ModSuper;
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    ch.key = ui::KeyLetter(name[0]);
    return ch;
  }
  for (size_t i = 0; i < namedKeys.size(); ++i) {
    if (namedKeys[i] == name) {
      ch.key = static_cast<ui::Key>(ui::KeyEnter + i);
      return ch;
    }
  }
  for (const auto& u : usChars) {
    // Shifted characters are not compared, so "ctrl+!" finds nothing; such a chord is written
    // "ctrl+shift+1".
    if (u.plain == name) {
      ch.key = u.key;
      return ch;
    }
  }
  return std::nullopt;
}

std::string chordLabel(std::string_view name) {
  std::string label = kelvo::config::KeyLabel(name);
  size_t plus = label.rfind('+');
  // True when exactly one byte follows the last plus: in a label of 6 bytes with the plus at 4,
  // the last letter is raised. A lone "b" has no plus and keeps its case, which is what tells it
  // from "B".
  if (plus != std::string::npos && plus != 0 && plus + 2 == label.size()) {
    label.back() = base::text::ToUpperASCII(label.substr(plus + 1))[0];
  }
  return label;
}

bool charKey(ui::Key key) { return isLetter(key) || usCharOf(key) != nullptr; }

bool byText(ui::Modifiers mods, ui::Key key) { return (mods == 0 || mods == ui::ModShift) && charKey(key); }

namespace {

// A registry with the configuration it keeps a reference to.
struct loadedBindings {
  // Must stay declared before reg: members are destroyed in reverse order, so the registry goes
  // before the configuration it refers to.
  kelvo::config::UserConfig cfg;
  std::unique_ptr<kelvo::config::KeybindRegistry> reg;
};

std::vector<std::string> paletteKeys(const kelvo::config::KeyTable& section) {
  auto it = section.find("command_palette");
  return it == section.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace

// Cheap to call repeatedly: while the path and modification time are those of the last attempt,
// nothing is read or replaced.
void App::loadKeys() {
  std::string path = kelvo::config::existingConfig().value_or("");
  base::WallTime modTime{};
  if (!path.empty()) {
    if (auto st = base::Stat(path)) modTime = st->mtime;
  }
  // The test of reg is what lets the first load through without a file, since an empty path and a
  // zero time equal the initial values of tk.
  if (tk.reg && path == tk.path && modTime == tk.modTime) return;

  const bool first = !tk.reg;
  // Recorded before the file is parsed, so a file that fails is not tried again until its path or
  // time changes.
  tk.path = path;
  tk.modTime = modTime;
  tk.err.clear();
  auto own = std::make_shared<loadedBindings>();
  // Without a file there is nothing to load, and the window does not write kelvo's first-run
  // file: kelvo does that itself.
  if (path.empty()) {
    own->cfg = kelvo::config::DefaultConfig();
  } else if (auto loaded = kelvo::config::LoadUserConfig()) {
    own->cfg = std::move(*loaded);
  } else {
    // A file half written or replaced by something unreadable must not take the person's
    // leader away: the bindings in force stay until the file changes again.
    tk.err = base::Sprintf(first ? "kelvo's default key bindings apply: %v" : "kelvo's key bindings stay as they were: %v",
                           loaded.error());
    base::Logf("dravo: %s", tk.err);
    if (!first) return;
    own->cfg = kelvo::config::DefaultConfig();
  }
  // Built once the configuration is in its final place, because the registry refers to own->cfg
  // itself.
  own->reg = kelvo::config::NewKeybindRegistry(own->cfg);
  // This pointer shares ownership of the whole loadedBindings while pointing at the registry
  // inside it, so whoever holds the registry also keeps the configuration alive.
  tk.reg = std::shared_ptr<kelvo::config::KeybindRegistry>(own, own->reg.get());

  const auto& kb = own->cfg.Keybindings;
  tk.leader = normKey(kb.LeaderKey);
  if (tk.leader.empty()) tk.leader = "ctrl+b";
  // "ctrl+b" gives the byte 0x02; a leader without a byte form, such as "f5", leaves this empty.
  tk.literal = keyBytes(tk.leader).value_or("");
  tk.whichKey = own->cfg.Appearance.WhichkeyEnabled.value_or(true);
  tk.nestExit = normKey(kb.NestExitKey);
  if (tk.nestExit.empty()) tk.nestExit = "f12";
  // Later loads skip this, so a reload does not override the calm setting in force.
  if (first && own->cfg.Appearance.Calm) calm = *own->cfg.Appearance.Calm;
  tk.palette = paletteChords(paletteKeys(kb.Global), false);
  auto gui = paletteChords(paletteKeys(kb.GUI), true);
  tk.palette.insert(tk.palette.end(), gui.begin(), gui.end());
}

}  // namespace dravo::app
