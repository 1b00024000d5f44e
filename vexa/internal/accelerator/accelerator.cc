/*
 * Turns shortcut text into a modifier mask and a canonical key name, and writes such a pair back
 * as text. Parse splits the text at plus signs, reads each part but the last as a modifier and the
 * last as the key. Spelling differences disappear during parsing, so the defaulted comparison of
 * two results is enough to tell whether they are the same shortcut. String then prints modifiers
 * in a fixed order, whatever order they were typed in.
 */
#include "vexa/internal/accelerator/accelerator.h"

#include <unicode/uchar.h>

#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"

namespace vexa::accelerator {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
  // of UTF-8 text can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Names must be entered in lower case, because parseKey lowers its text before the lookup. Several
// spellings may share one value, as del and delete do.
const std::map<std::string, std::string, std::less<>>& namedKeys() {
  static const std::map<std::string, std::string, std::less<>> keys = {
      {"plus", "+"},
      {"space", "Space"},
      {"tab", "Tab"},
      {"capslock", "CapsLock"},
      {"numlock", "NumLock"},
      {"scrolllock", "ScrollLock"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"ins", "Insert"},
      {"return", "Enter"},
      {"enter", "Enter"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"volumeup", "VolumeUp"},
      {"volumedown", "VolumeDown"},
      {"volumemute", "VolumeMute"},
      {"medianexttrack", "MediaNextTrack"},
      {"mediaprevioustrack", "MediaPreviousTrack"},
      {"mediastop", "MediaStop"},
      {"mediaplaypause", "MediaPlayPause"},
      {"printscreen", "PrintScreen"},
      {"numdec", "NumDec"},
      {"numadd", "NumAdd"},
      {"numsub", "NumSub"},
      {"nummult", "NumMult"},
      {"numdiv", "NumDiv"},
  };
  return keys;
}

std::optional<Modifiers> modifier(std::string_view name, std::string_view os) {
  std::string n = lower(name);
  if (n == "cmd" || n == "command" || n == "win" || n == "meta" || n == "super") return kSuper;
  if (n == "ctrl" || n == "control") return kCtrl;
  if (n == "alt" || n == "altgr" || n == "option") return kAlt;
  if (n == "shift") return kShift;
  // The only place where os matters; every name other than "darwin" gives Ctrl.
  if (n == "cmdorctrl" || n == "commandorcontrol") return os == "darwin" ? kSuper : kCtrl;
  return std::nullopt;
}

// The parts are views into text, so text must outlive them. Spaces are kept for Parse to trim.
std::vector<std::string_view> splitParts(std::string_view text) {
  if (text == "+") return {"+"};
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = text.find('+', start);
    if (p == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, p - start));
    start = p + 1;
  }
  // A plus key at the end leaves two empty parts: "Ctrl++" splits into "Ctrl", "", "" and becomes
  // "Ctrl", "+". For "++" the first part stays empty, which Parse rejects.
  if (text.ends_with("++") && parts.size() >= 2) {
    parts.pop_back();
    parts.back() = "+";
  }
  return parts;
}

std::optional<std::string> parseKey(std::string_view part) {
  auto d = base::utf8::Decode(part);
  // True when one code point fills the whole part. Such a key stands for itself in lower case,
  // with ICU handling letters outside ASCII, so É becomes é.
  if (!part.empty() && d.valid && d.size == part.size()) {
    if (d.rune < 0x80) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))));
    return base::utf8::Encode(static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
  }
  std::string l = lower(part);
  if (auto it = namedKeys().find(l); it != namedKeys().end()) return it->second;
  // A first digit of 1 to 9 rules out F0 and F01, and the length limit keeps n at 99 or below
  // before the check against 24.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f' && l[1] >= '1' && l[1] <= '9') {
    int n = 0;
    for (size_t i = 1; i < l.size(); i++) {
      if (!std::isdigit(static_cast<unsigned char>(l[i]))) return std::nullopt;
      n = n * 10 + (l[i] - '0');
    }
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  // Exactly one digit may follow, so Num7 passes and Num10 does not.
  if (l.size() == 4 && l.starts_with("num") && std::isdigit(static_cast<unsigned char>(l[3]))) {
    return "Num" + std::string(1, l[3]);
  }
  return std::nullopt;
}

}  // namespace

base::Result<Accelerator> Parse(std::string_view text, std::string_view os) {
  if (base::text::TrimSpace(text).empty()) return base::Err("accelerator: empty accelerator");
  auto parts = splitParts(text);
  Accelerator a;
  for (size_t i = 0; i < parts.size(); i++) {
    std::string_view p = base::text::TrimSpace(parts[i]);
    if (p.empty()) return base::Err(base::Errorf("accelerator: invalid accelerator %q", text));
    // Position decides the role: in "Ctrl+Shift" the last part is read as a key, and fails as an
    // unknown one.
    if (i + 1 < parts.size()) {
      auto m = modifier(p, os);
      if (!m) return base::Err(base::Errorf("accelerator: unknown modifier %q in %q", p, text));
      // Or-ing makes a repeated modifier harmless: "Ctrl+Ctrl+X" equals "Ctrl+X".
      a.Modifiers |= *m;
      continue;
    }
    auto key = parseKey(p);
    if (!key) {
      return base::Err(base::Errorf("accelerator: %w in %q", base::Errorf("unknown key %q", p), text));
    }
    a.Key = *key;
  }
  return a;
}

std::string Accelerator::String() const {
  std::string out;
  auto add = [&](std::string_view w) {
    if (!out.empty()) out += '+';
    out += w;
  };
  if (Modifiers & kSuper) add("Super");
  if (Modifiers & kCtrl) add("Ctrl");
  if (Modifiers & kAlt) add("Alt");
  if (Modifiers & kShift) add("Shift");
  // Size counts bytes, so only ASCII keys are raised to upper case; é takes two bytes and prints
  // as stored.
  if (Key.size() == 1) {
    add(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(Key[0])))));
  } else {
    add(Key);
  }
  return out;
}

}  // namespace vexa::accelerator
