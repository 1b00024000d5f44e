/*
 * Turns key names as people type them into forms that can be compared, validates them, and finds
 * out whether a Mac uses a US keyboard layout. CanonicalKey gives the one spelling used for
 * comparison, while NormalizeKey and USAliasKeys add the other spellings that mean the same key.
 * The lookup tables are built on first use and then only read. The layout is probed on a detached
 * thread that publishes its answer through atomics, so callers read the last known answer instead
 * of waiting.
 */
#include "internal/config/keys.h"

#include <utf8proc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "base/process.h"
#include "base/textutil.h"
#include "base/utf8.h"

namespace kelvo::config {
namespace {

std::string_view Trim(std::string_view s) { return base::text::TrimSpace(s); }

// Keeps the order of first appearance, which a set would lose.
void AddUnique(std::vector<std::string>& out, std::string s) {
  for (const auto& e : out) {
    if (e == s) return;
  }
  out.push_back(std::move(s));
}

bool HasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Scans once from left to right and does not look again at text it has inserted. The pattern must
// not be empty, or the index would stop moving.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Gives at least one part, even for empty input, so callers may use back() without a test. "ctrl+"
// gives "ctrl" and "".
std::vector<std::string> SplitPlus(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The extra round at i == s.size() stores the part after the last plus.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '+') {
      parts.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Checks only that one decoding step uses up the whole text; whether that step was valid is for
// the caller to test.
bool IsOneRune(std::string_view s) {
  if (s.empty()) return false;
  auto d = base::utf8::Decode(s);
  return d.size == s.size();
}

std::string Utf8(char32_t r) { return base::utf8::Encode(r); }

}  // namespace

// Lowers one code point at a time, so letters outside ASCII work too. Bytes that do not decode are
// copied unchanged.
std::string lowerKey(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    if (!d.valid) {
      out += s.substr(0, d.size);
    } else {
      base::utf8::Append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<int32_t>(d.rune))));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

// The key tables are never destroyed: a client's rebuild thread may read them while the
// process exits.
const std::map<std::string, std::string>& modifierAliases() {
  // The spellings are lower case, so look them up with text that has been through lowerKey.
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>{
      {"ctrl", "ctrl"},   {"control", "ctrl"}, {"alt", "alt"},     {"opt", "alt"},
      {"option", "alt"},  {"shift", "shift"},  {"meta", "meta"},   {"hyper", "hyper"},
      {"super", "super"}, {"cmd", "super"},    {"command", "super"}};
  return m;
}

// The order in which CanonicalKey writes modifiers: "shift+ctrl+x" becomes "ctrl+shift+x". Each
// target in modifierAliases must appear here, or that modifier would vanish from the canonical
// form.
const std::vector<std::string>& modifierOrder() {
  static const std::vector<std::string>& v = *new std::vector<std::string>{"ctrl", "alt", "shift", "meta", "hyper", "super"};
  return v;
}

// Function keys are not listed; isFunctionKeyName recognises them by pattern.
const std::vector<std::string>& validSpecialKeys() {
  static const std::vector<std::string>& v = *new std::vector<std::string>{
      "leftalt",  "rightalt",  "leftctrl",   "rightctrl", "leftshift", "rightshift",
      "leftsuper", "rightsuper", "leftmeta", "rightmeta", "lefthyper", "righthyper",
      "enter",    "return",    "esc",        "escape",    "tab",       "space",
      "backspace", "delete",   "up",         "down",      "left",      "right",
      "home",     "end",       "pgup",       "pageup",    "pgdown",    "pagedown",
      "insert",   "capslock",  "scrolllock", "numlock",   "printscreen", "pause",
      "menu"};
  return v;
}

// The characters Shift gives on the digit row of a US layout. Other layouts differ, which is why
// the aliases built from this table are kept apart from those for letters.
const std::map<std::string, std::string>& shiftedDigits() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>{
      {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"},
      {"6", "^"}, {"7", "&"}, {"8", "*"}, {"9", "("}, {"0", ")"}};
  return m;
}

const std::map<std::string, std::string>& shiftedDigitsReverse() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>([] {
    std::map<std::string, std::string> r;
    for (const auto& [d, c] : shiftedDigits()) r[c] = d;
    return r;
  }());
  return m;
}

namespace {
// Indexed by digit minus one: the first entry belongs to 1, and 0 has none.
constexpr char32_t kOptDigit[9] = {0x00A1, 0x2122, 0x00A3, 0x00A2, 0x221E,
                                   0x00A7, 0x00B6, 0x2022, 0x00AA};
constexpr char32_t kOptShiftDigit[9] = {0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01,
                                        0xFB02, 0x2021, 0x00B0, 0x00B7};
// Indexed by letter, with a at position 0.
constexpr char32_t kOptLetter[26] = {0x00E5, 0x222B, 0x00E7, 0x2202, 0x00B4, 0x0192, 0x00A9,
                                     0x02D9, 0x02C6, 0x2206, 0x02DA, 0x00AC, 0x00B5, 0x02DC,
                                     0x00F8, 0x03C0, 0x0153, 0x00AE, 0x00DF, 0x2020, 0x00A8,
                                     0x221A, 0x2211, 0x2248, 0x00A5, 0x03A9};
// 0 where Option+Shift gives no character (e, i, k, n, u).
constexpr char32_t kOptShiftLetter[26] = {0x00C5, 0x0131, 0x00C7, 0x00CE, 0,      0x00CF, 0x02DD,
                                          0x00D3, 0,      0x00D4, 0,      0x00D2, 0x00C2, 0,
                                          0x00D8, 0x220F, 0x0152, 0x2030, 0x00CD, 0x02C7, 0,
                                          0x25CA, 0x201E, 0x02DB, 0x00C1, 0x00B8};
}  // namespace

// Each digit is stored under both "opt+" and "option+", so either spelling is found without
// rewriting it first.
const std::map<std::string, std::string>& macOptionNumberMap() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>([] {
    std::map<std::string, std::string> r;
    for (int d = 1; d <= 9; ++d) {
      r["opt+" + std::to_string(d)] = Utf8(kOptDigit[d - 1]);
      r["option+" + std::to_string(d)] = Utf8(kOptDigit[d - 1]);
    }
    return r;
  }());
  return m;
}

const std::map<std::string, std::string>& macOptionShiftNumberMap() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>([] {
    std::map<std::string, std::string> r;
    for (int d = 1; d <= 9; ++d) {
      r["opt+shift+" + std::to_string(d)] = Utf8(kOptShiftDigit[d - 1]);
      r["option+shift+" + std::to_string(d)] = Utf8(kOptShiftDigit[d - 1]);
    }
    return r;
  }());
  return m;
}

const std::map<std::string, std::string>& macOptionTabMap() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>{
      {"opt+tab", Utf8(0x21E5)},
      {"option+tab", Utf8(0x21E5)},
      {"opt+shift+tab", Utf8(0x21E4)},
      {"option+shift+tab", Utf8(0x21E4)}};
  return m;
}

const std::map<char, std::string>& macOptionLetters() {
  static const std::map<char, std::string>& m = *new std::map<char, std::string>([] {
    std::map<char, std::string> r;
    for (int i = 0; i < 26; ++i) r[static_cast<char>('a' + i)] = Utf8(kOptLetter[i]);
    return r;
  }());
  return m;
}

const std::map<char, std::string>& macOptionShiftLetters() {
  static const std::map<char, std::string>& m = *new std::map<char, std::string>([] {
    std::map<char, std::string> r;
    for (int i = 0; i < 26; ++i) {
      // Letters without a character get no entry, so a lookup fails instead of giving a zero
      // character.
      if (kOptShiftLetter[i] != 0) r[static_cast<char>('a' + i)] = Utf8(kOptShiftLetter[i]);
    }
    return r;
  }());
  return m;
}

// The reverse of the tables above: from a typed character back to the chord that makes it, written
// with alt.
const std::map<std::string, std::string>& macOptionChords() {
  static const std::map<std::string, std::string>& m = *new std::map<std::string, std::string>([] {
    std::map<std::string, std::string> r;
    auto add = [&](const std::string& ch, const std::string& chord) {
      if (!IsOneRune(ch)) return;
      r.emplace(ch, chord);  // the first chord recorded wins
    };
    // Digits and Tab go in before the letters, so they win if a character occurs twice.
    for (const auto* table : {&macOptionNumberMap(), &macOptionShiftNumberMap(), &macOptionTabMap()}) {
      for (const auto& [key, ch] : *table) {
        // The "option+" rows repeat the same characters, so one spelling is enough.
        if (!HasPrefix(key, "opt+")) continue;
        // Cuts the four characters of "opt+": "opt+shift+3" becomes "alt+shift+3".
        add(ch, "alt+" + key.substr(4));
      }
    }
    for (const auto& [letter, ch] : macOptionLetters()) add(ch, std::string("alt+") + letter);
    for (const auto& [letter, ch] : macOptionShiftLetters()) {
      add(ch, std::string("alt+shift+") + letter);
    }
    return r;
  }());
  return m;
}

std::string optionToAltReplace(std::string_view s) {
  // "option+" first: it contains no "opt+", but "opt+" must not eat its prefix either.
  return ReplaceAll(ReplaceAll(s, "option+", "alt+"), "opt+", "alt+");
}
std::string altToOptReplace(std::string_view s) { return ReplaceAll(s, "alt+", "opt+"); }
std::string altToOptionReplace(std::string_view s) { return ReplaceAll(s, "alt+", "option+"); }

// True for one valid code point in a Unicode letter category. Digits and punctuation fail, so the
// rules on letter case do not apply to them.
bool isSingleRuneLetter(std::string_view s) {
  if (!IsOneRune(s)) return false;
  auto d = base::utf8::Decode(s);
  if (!d.valid) return false;
  switch (utf8proc_category(static_cast<int32_t>(d.rune))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

// Accepts f1 to f63 in lower case, without leading zeros: "f0", "f01" and "f64" fail. The limit of
// two digits also keeps the sum small.
bool isFunctionKeyName(std::string_view name) {
  if (name.size() < 2 || name[0] != 'f') return false;
  std::string_view num = name.substr(1);
  if (num[0] == '0' || num.size() > 2) return false;
  int n = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 63;
}

// Splits lower-case text into modifiers and a base key. Test ok before using the result: base and
// mods may already be filled when the split fails, as for "ctrl++b", which has an empty modifier.
KeyChord splitKeyChord(std::string_view lower) {
  KeyChord kc;
  if (lower == "+") {
    kc.base = "+";
    kc.ok = true;
    return kc;
  }
  std::string_view modpart;
  // Here the plus is itself the key: "ctrl++" gives base "+" and modifier "ctrl". The general rule
  // below would find an empty base.
  if (lower.size() > 1 && lower.ends_with("++")) {
    kc.base = "+";
    modpart = lower.substr(0, lower.size() - 2);
  } else {
    size_t i = lower.rfind('+');
    if (i == std::string_view::npos) {
      kc.base = std::string(lower);
      kc.ok = true;
      return kc;
    }
    kc.base = std::string(lower.substr(i + 1));
    modpart = lower.substr(0, i);
  }
  if (kc.base.empty() || modpart.empty()) return kc;
  kc.mods = SplitPlus(modpart);
  for (const auto& m : kc.mods) {
    if (m.empty()) return kc;
  }
  kc.ok = true;
  return kc;
}

// Gives the spelling under which keys are compared: trimmed, lower case, modifiers without
// aliases, repeats or a free order. "Option+Ctrl+X" becomes "ctrl+alt+x". Text that cannot be
// split comes back merely lowered, so there is a result for any input.
std::string CanonicalKey(std::string_view key) {
  key = Trim(key);
  // A lone letter keeps its case because "z" and "Z" are different keys. Inside a chord the case
  // is dropped.
  if (isSingleRuneLetter(key)) return std::string(key);
  std::string lower = lowerKey(key);
  if (lower.find('+') == std::string::npos || lower == "+") return lower;
  KeyChord kc = splitKeyChord(lower);
  if (!kc.ok) return lower;
  std::set<std::string> present;
  for (const auto& m : kc.mods) {
    auto it = modifierAliases().find(m);
    // An unknown modifier is kept by returning the whole text; leaving it out would make the key
    // equal to a different one.
    if (it == modifierAliases().end()) return lower;
    present.insert(it->second);
  }
  std::string out;
  for (const auto& m : modifierOrder()) {
    if (present.contains(m)) out += m + "+";
  }
  return out + kc.base;
}

// Links the two spellings of a shifted letter: "shift+a" gives "A" and "A" gives "shift+a". A
// plain "a" has no alias. This holds on any layout, unlike the digit aliases.
std::vector<std::string> letterShiftAliases(std::string_view key, std::string_view keyLower) {
  if (HasPrefix(keyLower, "shift+")) {
    std::string_view rest = keyLower.substr(6);
    if (isSingleRuneLetter(rest)) {
      auto d = base::utf8::Decode(rest);
      return {Utf8(static_cast<char32_t>(utf8proc_toupper(static_cast<int32_t>(d.rune))))};
    }
  }
  if (isSingleRuneLetter(key)) {
    std::string lower = lowerKey(key);
    if (lower != key) return {"shift+" + lower};
  }
  return {};
}

// Handles digits and their shifted characters when another modifier is present. "ctrl+shift+1"
// gives "ctrl+!" and "ctrl+shift+!", while "ctrl+1" gives nothing because it is not shifted.
std::vector<std::string> modifiedShiftAliases(std::string_view keyLower) {
  size_t i = keyLower.rfind('+');
  if (i == std::string_view::npos || i == 0) return {};
  std::string_view modpart = keyLower.substr(0, i + 1);
  std::string base(keyLower.substr(i + 1));
  bool shifted = modpart.ends_with("shift+");
  std::string prefix(shifted ? modpart.substr(0, modpart.size() - 6) : modpart);
  // Shift was the only modifier; usShiftAliases deals with that case itself.
  if (prefix.empty()) return {};
  if (auto it = shiftedDigitsReverse().find(base); it != shiftedDigitsReverse().end()) {
    // The first result can be the key that came in; USAliasKeys filters it out.
    return {prefix + base, prefix + "shift+" + base, prefix + "shift+" + it->second};
  }
  if (auto it = shiftedDigits().find(base); it != shiftedDigits().end() && shifted) {
    return {prefix + it->second, prefix + "shift+" + it->second};
  }
  return {};
}

// "shift+1" gives "!" and "!" gives "shift+1". Other chords go on to modifiedShiftAliases.
std::vector<std::string> usShiftAliases(std::string_view key, std::string_view keyLower) {
  if (HasPrefix(keyLower, "shift+")) {
    auto it = shiftedDigits().find(std::string(keyLower.substr(6)));
    if (it != shiftedDigits().end()) return {it->second};
    return {};
  }
  if (auto it = shiftedDigitsReverse().find(std::string(key)); it != shiftedDigitsReverse().end()) {
    return {"shift+" + it->second};
  }
  return modifiedShiftAliases(keyLower);
}

std::vector<std::string> shiftAliases(std::string_view key, std::string_view keyLower) {
  auto letters = letterShiftAliases(key, keyLower);
  if (!letters.empty()) return letters;
  return usShiftAliases(key, keyLower);
}

// Lists the spellings that mean this key on any layout, without repeats and with the written one
// first. "Shift+A" gives "shift+a" and "A". Digit aliases are left out because they hold only on a
// US layout.
std::vector<std::string> KeyNormalizer::NormalizeKey(std::string_view key) const {
  key = Trim(key);
  std::string keyLower = lowerKey(key);
  std::string normalized = isSingleRuneLetter(key) ? std::string(key) : keyLower;
  std::string canonical = CanonicalKey(key);
  std::vector<std::string> out;
  AddUnique(out, normalized);
  AddUnique(out, canonical);
  for (auto& a : letterShiftAliases(key, keyLower)) AddUnique(out, std::move(a));
  for (auto& a : letterShiftAliases(canonical, lowerKey(canonical))) AddUnique(out, std::move(a));
  // On macOS the opt, option and alt spellings are added for one another, but only when that
  // modifier comes first in the text.
  if (isMacOS_) {
    if (HasPrefix(keyLower, "opt+") || HasPrefix(keyLower, "option+")) {
      AddUnique(out, optionToAltReplace(keyLower));
    }
    if (HasPrefix(keyLower, "alt+")) {
      AddUnique(out, altToOptReplace(keyLower));
      AddUnique(out, altToOptionReplace(keyLower));
    }
  }
  return out;
}

// Returns only the spellings that need a US layout, leaving out what NormalizeKey already gives.
// For "ctrl+!" these are "ctrl+shift+!" and "ctrl+shift+1". Both the typed and the canonical form
// are tried, since modifier order affects the alias search.
std::vector<std::string> KeyNormalizer::USAliasKeys(std::string_view key) const {
  key = Trim(key);
  std::vector<std::string> normalized = NormalizeKey(key);
  std::string canonical = CanonicalKey(key);
  std::vector<std::string> candidates = usShiftAliases(key, lowerKey(key));
  for (auto& a : usShiftAliases(canonical, lowerKey(canonical))) candidates.push_back(std::move(a));
  std::vector<std::string> out;
  for (const auto& c : candidates) {
    std::string lower = lowerKey(c);
    bool known = false;
    for (const auto& n : normalized) known = known || n == lower;
    for (const auto& o : out) known = known || o == lower;
    if (!known) out.push_back(lower);
  }
  return out;
}

std::vector<std::string> KeyNormalizer::ExpandKeys(const std::vector<std::string>& keys) const {
  std::vector<std::string> out;
  for (const auto& k : keys) {
    for (auto& n : NormalizeKey(k)) AddUnique(out, std::move(n));
  }
  return out;
}

// Checks the modifiers from left to right and then the last part, and reports the first problem it
// meets. An empty KeyCheck means the key is accepted.
KeyCheck KeyNormalizer::ValidateKey(std::string_view key) const {
  std::string k = lowerKey(Trim(key));
  if (k.empty()) return {false, "key cannot be empty"};
  std::vector<std::string> parts = SplitPlus(k);
  if (parts.size() > 1) {
    if (parts.back().empty()) return {false, "key combination incomplete (ends with +)"};
    static const std::set<std::string>& allowed = *new std::set<std::string>{"alt",   "cmd",   "opt",    "ctrl",   "shift",
                                                  "super", "option", "command", "control"};
    std::set<std::string> seen;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      if (!allowed.contains(parts[i])) return {false, "invalid modifier: " + parts[i]};
      // at() cannot throw here, because each allowed word is also a key of modifierAliases. A word
      // added to the one list must be in the other.
      const std::string& mod = modifierAliases().at(parts[i]);
      // Compares the resolved names, so "opt+alt+x" is refused as a duplicate too.
      if (!seen.insert(mod).second) return {false, "duplicate modifier: " + parts[i]};
    }
  }
  const std::string& last = parts.back();
  // Any single character will do as a base key, so letters, digits and symbols need no list.
  if (IsOneRune(last) || isFunctionKeyName(last)) return {};
  for (const auto& s : validSpecialKeys()) {
    if (s == last) return {};
  }
  return {false, "unknown special key: " + last};
}

// Adds the middle mouse button to what ValidateKey accepts, but only for terminal_mode. Modifiers
// are judged after resolving aliases: "opt+middle" passes as alt, "cmd+middle" is refused.
KeyCheck KeyNormalizer::ValidateSectionKey(std::string_view section, std::string_view key) const {
  std::string k = lowerKey(Trim(key));
  std::vector<std::string> parts = SplitPlus(k);
  if (parts.back() != "middle") return ValidateKey(key);
  if (section != "terminal_mode") {
    return {false, "the middle mouse button is a key only in [keybindings.terminal_mode]"};
  }
  std::set<std::string> seen;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = modifierAliases().find(parts[i]);
    if (it == modifierAliases().end() ||
        (it->second != "ctrl" && it->second != "alt" && it->second != "shift")) {
      return {false, "the middle mouse button takes only ctrl, alt and shift, not " + parts[i]};
    }
    if (!seen.insert(it->second).second) return {false, "duplicate modifier: " + parts[i]};
  }
  return {};
}

// The order of the tests is the rule. "other" and "type" refuse first, even for a real Alt press;
// after that Alt is accepted, and the glyph setting decides for the rest. Only when neither
// setting settles it is the detected layout asked, so the probe is not started needlessly.
bool OptionGlyphRuns(std::string_view layout, std::string_view glyphs, bool alt) {
  if (layout == "other") return false;
  if (glyphs == "type") return false;
  if (alt) return true;
  if (glyphs == "alt") return false;
  if (glyphs == "bind") return true;
  if (layout == "us") return true;
  return macLayoutIsUS();
}

namespace {
// 0 until a probe has answered, then 1 for a US layout and 2 for anything else.
std::atomic<int> macLayoutUS{0};
std::atomic<bool> macLayoutRunning{false};
// When the last probe was started, in nanoseconds; 0 means there has been none.
std::atomic<int64_t> macLayoutCheckedAt{0};

// Tests hold a probe before it answers and wait for it to end, by events rather than time.
struct probeGate {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;
};
probeGate& gate() {
  // Not destroyed on purpose of lifetime: the detached probe thread may still use it while the
  // process exits.
  static auto* g = new probeGate;
  return *g;
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

int macLayoutState() { return macLayoutUS.load(); }

// Release a held probe before calling this, since the wait inside ends only when the probe has
// ended.
void resetMacLayoutProbeForTest() {
  // A probe that is still on its way out would refuse the next one.
  waitMacLayoutProbeForTest();
  macLayoutUS.store(0);
  macLayoutCheckedAt.store(0);
}

void holdMacLayoutProbeForTest(bool hold) {
  probeGate& g = gate();
  {
    std::lock_guard lock(g.mu);
    g.held = hold;
  }
  // Probe and waiters share one condition variable but wait for different things, so all of them
  // must be woken.
  g.cv.notify_all();
}

void waitMacLayoutProbeForTest() {
  probeGate& g = gate();
  std::unique_lock lock(g.mu);
  g.cv.wait(lock, [] { return !macLayoutRunning.load(); });
}

// Does not wait for the probe it may start, so the first call normally gives false. During a later
// probe the previous answer stays in use.
bool macLayoutIsUS() {
  StartMacLayoutDetection();
  return macLayoutUS.load() == 1;
}

// Starts at most one probe at a time and leaves at least 30 seconds between starts. Calling it
// often is cheap, as most of the work is behind these two tests.
void StartMacLayoutDetection() {
  int64_t now = NowNanos();
  int64_t last = macLayoutCheckedAt.load();
  if (last != 0 && now - last < int64_t{30} * 1000 * 1000 * 1000) return;
  bool expected = false;
  // Of several callers arriving together, exactly one swaps false for true and goes on.
  if (!macLayoutRunning.compare_exchange_strong(expected, true)) return;
  macLayoutCheckedAt.store(now);
  std::thread([] {
    // Runs when the thread's function ends, after the answer has been stored, so whoever sees the
    // flag cleared also finds the new answer. Clearing it under the mutex keeps a waiter from
    // missing the wake-up between its test and its sleep.
    struct Clear {
      ~Clear() {
        probeGate& g = gate();
        {
          std::lock_guard lock(g.mu);
          macLayoutRunning.store(false);
        }
        g.cv.notify_all();
      }
    } clear;
    const bool us = inputSourceIsUS(readMacInputSource());
    {
      probeGate& g = gate();
      std::unique_lock lock(g.mu);
      g.cv.wait(lock, [&] { return !g.held; });
    }
    // A failed read gives empty text, which counts as not US, so the state leaves 0 either way.
    macLayoutUS.store(us ? 1 : 2);
  }).detach();
}

// Returns the raw text that describes the input source, or "" if none can be read. With the
// platform variable set to "darwin", the text comes from the environment and no process is
// started.
std::string readMacInputSource() {
  const char* platform = std::getenv("KELVO_E2E_PLATFORM");
  if (platform != nullptr && std::string_view(platform) == "darwin") {
    const char* src = std::getenv("KELVO_E2E_MAC_INPUT_SOURCE");
    return src ? src : "";
  }
  // One deadline for both attempts, so together they get about two seconds, not two each.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (const char* key : {"AppleCurrentKeyboardLayoutInputSourceID", "AppleSelectedInputSources"}) {
    base::ProcessSpec spec;
    spec.argv = {"/usr/bin/defaults", "read", "com.apple.HIToolbox", key};
    spec.deadline = deadline;
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    auto r = base::RunProcess(spec);
    // A failed, late or empty answer moves on to the next preference key.
    if (r && r->exit_code == 0 && !r->timed_out && !r->stdout_data.empty()) return r->stdout_data;
  }
  return "";
}

// Accepts two forms: a bare layout identifier, or a printed list with a name per layout. In a list
// each name must be a US one; a single other name, or no name at all, gives false.
bool inputSourceIsUS(std::string_view raw) {
  auto isUS = [](std::string_view n) { return n == "US" || n == "ABC" || n == "U.S."; };
  raw = Trim(raw);
  if (raw.empty()) return false;
  constexpr std::string_view kPrefix = "com.apple.keylayout.";
  if (HasPrefix(raw, kPrefix)) return isUS(raw.substr(kPrefix.size()));
  constexpr std::string_view kSep = "\"KeyboardLayout Name\" = ";
  bool found = false;
  size_t pos = raw.find(kSep);
  while (pos != std::string_view::npos) {
    std::string_view piece = raw.substr(pos + kSep.size());
    size_t next = piece.find(kSep);
    // Ends the piece at the next separator, so the semicolon found below belongs to this entry and
    // not to a later one.
    std::string_view this_piece = piece.substr(0, next);
    size_t semi = this_piece.find(';');
    if (semi == std::string_view::npos) return false;
    std::string_view name = Trim(this_piece.substr(0, semi));
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    if (!isUS(name)) return false;
    found = true;
    // next counts from the start of piece, so the offset of piece is added back to get a position
    // in raw.
    pos = next == std::string_view::npos ? next : pos + kSep.size() + next;
  }
  return found;
}

}  // namespace kelvo::config
