/*
 * Turns one key event and the terminal's current key modes into the bytes sent to the program.
 * encodeKey settles whether Alt still counts as a modifier, then hands over to kitty() if any
 * kitty flag is set and to legacy() otherwise. Both look the key up in the same static tables, and
 * a key found in none of them is treated as one that types text. Nothing is kept between calls, so
 * the result depends only on the two arguments, and an empty string means that nothing is sent.
 */
#include "standin/vt/keys.h"

#include <fmt/format.h>

#include "standin/vt/ghostty_vt.h"

namespace standin::vt {
namespace {

// How a non-text key is written: CSI number ~ or CSI 1 letter (SS3 letter in the legacy
// cursor or keypad application forms), and its kitty number for CSI u.
struct Func {
  int key;
  int number;    // for CSI n ~, 0 when a letter form
  char letter;   // for CSI 1 X, 0 when a number form
  int kitty;     // CSI u number when the key has no ~/letter form under kitty, else 0
};

// Each row has either a number or a letter, never both, and the encoders test the letter first.
// The numbers skip 16 and 22, so they cannot be computed from the key code.
const Func kFuncs[] = {
    {GHOSTTY_KEY_ARROW_UP, 0, 'A', 0},    {GHOSTTY_KEY_ARROW_DOWN, 0, 'B', 0},
    {GHOSTTY_KEY_ARROW_RIGHT, 0, 'C', 0}, {GHOSTTY_KEY_ARROW_LEFT, 0, 'D', 0},
    {GHOSTTY_KEY_HOME, 0, 'H', 0},        {GHOSTTY_KEY_END, 0, 'F', 0},
    {GHOSTTY_KEY_INSERT, 2, 0, 0},        {GHOSTTY_KEY_DELETE, 3, 0, 0},
    {GHOSTTY_KEY_PAGE_UP, 5, 0, 0},       {GHOSTTY_KEY_PAGE_DOWN, 6, 0, 0},
    {GHOSTTY_KEY_F1, 0, 'P', 0},          {GHOSTTY_KEY_F2, 0, 'Q', 0},
    {GHOSTTY_KEY_F3, 0, 'R', 0},          {GHOSTTY_KEY_F4, 0, 'S', 0},
    {GHOSTTY_KEY_F5, 15, 0, 0},           {GHOSTTY_KEY_F6, 17, 0, 0},
    {GHOSTTY_KEY_F7, 18, 0, 0},           {GHOSTTY_KEY_F8, 19, 0, 0},
    {GHOSTTY_KEY_F9, 20, 0, 0},           {GHOSTTY_KEY_F10, 21, 0, 0},
    {GHOSTTY_KEY_F11, 23, 0, 0},          {GHOSTTY_KEY_F12, 24, 0, 0},
};

// Kitty numbers of keys that only ever report as CSI u.
int kittyOnly(int key) {
  // A result of 0 means that the key is not of this kind, and callers use the number directly as a
  // condition.
  switch (key) {
    case GHOSTTY_KEY_CAPS_LOCK: return 57358;
    case GHOSTTY_KEY_SCROLL_LOCK: return 57359;
    case GHOSTTY_KEY_NUM_LOCK: return 57360;
    case GHOSTTY_KEY_PRINT_SCREEN: return 57361;
    case GHOSTTY_KEY_PAUSE: return 57362;
    case GHOSTTY_KEY_CONTEXT_MENU: return 57363;
    case GHOSTTY_KEY_MEDIA_PLAY_PAUSE: return 57430;
    case GHOSTTY_KEY_MEDIA_STOP: return 57432;
    case GHOSTTY_KEY_MEDIA_TRACK_NEXT: return 57435;
    case GHOSTTY_KEY_MEDIA_TRACK_PREVIOUS: return 57436;
    case GHOSTTY_KEY_AUDIO_VOLUME_DOWN: return 57438;
    case GHOSTTY_KEY_AUDIO_VOLUME_UP: return 57439;
    case GHOSTTY_KEY_AUDIO_VOLUME_MUTE: return 57440;
    case GHOSTTY_KEY_SHIFT_LEFT: return 57441;
    case GHOSTTY_KEY_CONTROL_LEFT: return 57442;
    case GHOSTTY_KEY_ALT_LEFT: return 57443;
    case GHOSTTY_KEY_META_LEFT: return 57444;
    case GHOSTTY_KEY_SHIFT_RIGHT: return 57447;
    case GHOSTTY_KEY_CONTROL_RIGHT: return 57448;
    case GHOSTTY_KEY_ALT_RIGHT: return 57449;
    case GHOSTTY_KEY_META_RIGHT: return 57450;
    default: break;
  }
  // Relies on F13 to F25 being consecutive: F15 gives 57376 + 2 = 57378.
  if (key >= GHOSTTY_KEY_F13 && key <= GHOSTTY_KEY_F25) return 57376 + (key - GHOSTTY_KEY_F13);
  return 0;
}

// Tells which keys stay silent under kitty flags unless all keys are reported. Scroll Lock is not
// among them, so kitty() reports it with any flag set.
bool isModifierKey(int key) {
  switch (key) {
    case GHOSTTY_KEY_SHIFT_LEFT: case GHOSTTY_KEY_SHIFT_RIGHT: case GHOSTTY_KEY_CONTROL_LEFT:
    case GHOSTTY_KEY_CONTROL_RIGHT: case GHOSTTY_KEY_ALT_LEFT: case GHOSTTY_KEY_ALT_RIGHT:
    case GHOSTTY_KEY_META_LEFT: case GHOSTTY_KEY_META_RIGHT: case GHOSTTY_KEY_CAPS_LOCK:
    case GHOSTTY_KEY_NUM_LOCK:
      return true;
    default:
      return false;
  }
}

// Keypad keys: kitty number, legacy application form (SS3 letter), legacy numeric text.
struct Pad {
  int key;
  int kitty;
  char app;
  // Used only when the event brings no text of its own.
  char text;
};
// Separator and comma share one kitty number and one letter, so the key cannot be told from the
// output.
const Pad kPads[] = {
    {GHOSTTY_KEY_NUMPAD_0, 57399, 'p', '0'},       {GHOSTTY_KEY_NUMPAD_1, 57400, 'q', '1'},
    {GHOSTTY_KEY_NUMPAD_2, 57401, 'r', '2'},       {GHOSTTY_KEY_NUMPAD_3, 57402, 's', '3'},
    {GHOSTTY_KEY_NUMPAD_4, 57403, 't', '4'},       {GHOSTTY_KEY_NUMPAD_5, 57404, 'u', '5'},
    {GHOSTTY_KEY_NUMPAD_6, 57405, 'v', '6'},       {GHOSTTY_KEY_NUMPAD_7, 57406, 'w', '7'},
    {GHOSTTY_KEY_NUMPAD_8, 57407, 'x', '8'},       {GHOSTTY_KEY_NUMPAD_9, 57408, 'y', '9'},
    {GHOSTTY_KEY_NUMPAD_DECIMAL, 57409, 'n', '.'}, {GHOSTTY_KEY_NUMPAD_DIVIDE, 57410, 'o', '/'},
    {GHOSTTY_KEY_NUMPAD_MULTIPLY, 57411, 'j', '*'}, {GHOSTTY_KEY_NUMPAD_SUBTRACT, 57412, 'm', '-'},
    {GHOSTTY_KEY_NUMPAD_ADD, 57413, 'k', '+'},     {GHOSTTY_KEY_NUMPAD_ENTER, 57414, 'M', '\r'},
    {GHOSTTY_KEY_NUMPAD_EQUAL, 57415, 'X', '='},   {GHOSTTY_KEY_NUMPAD_SEPARATOR, 57416, 'l', ','},
    {GHOSTTY_KEY_NUMPAD_COMMA, 57416, 'l', ','},
};

// Returns a pointer into the static table, or null, which callers take as the sign to try the next
// kind of key.
const Func* funcOf(int key) {
  for (const Func& f : kFuncs) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

const Pad* padOf(int key) {
  for (const Pad& p : kPads) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

// The xterm modifier parameter: 1 + shift 1, alt 2, ctrl 4, super 8.
int xtermMods(uint16_t m) {
  // The leading 1 is added by the callers, which first test the bare value for zero to see whether
  // a parameter is needed. Ctrl+Shift gives 4 + 1 = 5 here and is written as 6.
  int v = 0;
  if (m & GHOSTTY_MODS_SHIFT) v |= 1;
  if (m & GHOSTTY_MODS_ALT) v |= 2;
  if (m & GHOSTTY_MODS_CTRL) v |= 4;
  if (m & GHOSTTY_MODS_SUPER) v |= 8;
  return v;
}

// Unlike the legacy forms, the kitty forms also carry the lock states: with only Num Lock on, an
// arrow gets the parameter 128 + 1 = 129.
int kittyMods(uint16_t m) {
  int v = xtermMods(m);
  if (m & GHOSTTY_MODS_CAPS_LOCK) v |= 64;
  if (m & GHOSTTY_MODS_NUM_LOCK) v |= 128;
  return v;
}

// Decodes the first codepoint of UTF-8 text; 0 when empty or invalid.
uint32_t firstCp(const std::string& s, size_t* len = nullptr) {
  // On failure len is left as it was, so a caller that relies on it must set it to 0 beforehand.
  if (s.empty()) return 0;
  unsigned char c = uint8_t(s[0]);
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte matches no pattern and gives 0.
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || size_t(n) > s.size()) return 0;
  // The mask strips the length bits: for two bytes, 0xFF >> 3 leaves five bits. C3 A9 thus gives 3
  // << 6 | 0x29 = 0xE9.
  uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
  for (int i = 1; i < n; ++i) cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
  if (len) *len = size_t(n);
  return cp;
}

// The reverse of firstCp: each further byte takes six bits, so 0xE9 becomes 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) out += char(cp);
  else if (cp < 0x800) out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
  else if (cp < 0x10000) out += char(0xE0 | cp >> 12), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
  else out += char(0xF0 | cp >> 18), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
}

// The legacy control byte for ctrl + an ASCII key, or -1 when ctrl leaves it alone.
int ctrlByte(uint32_t c) {
  // Expects lower case, which legacy() sees to. Since 0 is a real result (Ctrl+Space), callers
  // must test for a negative value and not for zero.
  if (c >= 'a' && c <= 'z') return int(c - 'a' + 1);
  switch (c) {
    case ' ': case '2': case '@': return 0;
    case '/': case '7': case '_': return 31;
    case '3': case '[': return 27;
    case '4': case '\\': return 28;
    case '5': case ']': return 29;
    case '6': case '^': case '~': return 30;
    case '8': case '?': return 127;
    default: return -1;
  }
}

// Tries function keys, keypad, editing keys and finally text, in that order. The modifiers come as
// a separate argument because encodeKey may have taken Alt out, so ev.mods must not be used here.
std::string legacy(const KeyModes& m, const KeyEvent& ev, uint16_t mods) {
  if (ev.action == GHOSTTY_KEY_ACTION_RELEASE) return {};
  int xm = xtermMods(mods);
  bool alt = mods & GHOSTTY_MODS_ALT;
  bool ctrl = mods & GHOSTTY_MODS_CTRL;
  bool shift = mods & GHOSTTY_MODS_SHIFT;
  // Alt as an ESC prefix serves the forms that have no modifier parameter. Where a parameter is
  // written, Alt is already counted in xm.
  std::string esc = alt && m.alt_esc ? "\x1b" : "";
  if (const Func* f = funcOf(ev.key)) {
    bool fkey = ev.key >= GHOSTTY_KEY_F1 && ev.key <= GHOSTTY_KEY_F4;
    if (f->letter) {
      // Modifiers are tested before application mode because the SS3 form has no place for them
      // here: Ctrl+Up is ESC [ 1 ; 5 A in either cursor mode.
      if (xm) return fmt::format("\x1b[1;{}{}", xm + 1, f->letter);
      // F1 to F4 use SS3 whatever the cursor mode, while arrows, Home and End do so only in
      // application mode.
      if (fkey || m.cursor_app) return fmt::format("\x1bO{}", f->letter);
      return fmt::format("\x1b[{}", f->letter);
    }
    if (xm) return fmt::format("\x1b[{};{}~", f->number, xm + 1);
    return fmt::format("\x1b[{}~", f->number);
  }
  if (ev.key >= GHOSTTY_KEY_F13 && ev.key <= GHOSTTY_KEY_F24) {
    // xterm-256color's F13..F24 are F1..F12 with Shift; F25 and up have no legacy form.
    int base = ev.key - GHOSTTY_KEY_F13;
    int fk = GHOSTTY_KEY_F1 + base % 12;
    // Works on a copy with the key replaced, and the recursion ends at the next call because F1 to
    // F12 are in kFuncs. F15 becomes Shift+F3, ESC [ 1 ; 2 R.
    KeyEvent e = ev;
    e.key = fk;
    return legacy(m, e, uint16_t(mods | (base < 12 ? GHOSTTY_MODS_SHIFT : GHOSTTY_MODS_CTRL)));
  }
  if (const Pad* p = padOf(ev.key)) {
    bool numlock = mods & GHOSTTY_MODS_NUM_LOCK;
    // With ignore_keypad_numlock set, Num Lock being on makes the keypad type its characters even
    // in application mode.
    if (m.keypad_app && !(m.ignore_keypad_numlock && numlock)) {
      if (xm) return fmt::format("\x1bO{}{}", xm + 1, p->app);
      return fmt::format("\x1bO{}", p->app);
    }
    // The event's text wins over the table, so a layout whose decimal key types a comma keeps it.
    if (!ev.text.empty()) return esc + ev.text;
    return esc + std::string(1, p->text);
  }
  switch (ev.key) {
    case GHOSTTY_KEY_ENTER: return esc + "\r";
    case GHOSTTY_KEY_TAB:
      if (shift) return "\x1b[Z";
      return esc + "\t";
    case GHOSTTY_KEY_BACKSPACE: {
      // Ctrl swaps the two codes: by default Backspace sends 7F and Ctrl+Backspace 08, and with
      // backarrow_bs set it is the other way round.
      bool bs = m.backarrow_bs != ctrl;
      return esc + (bs ? "\x08" : "\x7f");
    }
    case GHOSTTY_KEY_ESCAPE: return esc + "\x1b";
    default: break;
  }
  if (isModifierKey(ev.key) || kittyOnly(ev.key)) return {};
  // Keys that type text.
  uint32_t base = ev.unshifted ? ev.unshifted : firstCp(ev.text);
  if (m.modify_other_keys_2 && base >= 0x20 && base < 0x110000 && (ctrl || (alt && m.option_as_alt))) {
    // Shift stays in the modifiers; the reported character is the unshifted one.
    return fmt::format("\x1b[27;{};{}~", xm + 1, base);
  }
  if (ctrl) {
    uint32_t c = base;
    // The character may have come from shifted text, and ctrlByte knows only lower-case letters.
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    int b = ctrlByte(c);
    if (b >= 0) return esc + std::string(1, char(b));
    // Reached by keys such as Ctrl+1, for which ctrlByte gives -1.
    if (!ev.text.empty()) return esc + ev.text;
    // Keys that ctrl leaves alone type themselves.
    if (base >= 0x20 && base < 0x7F) return esc + std::string(1, char(base));
    return {};
  }
  if (ev.text.empty()) {
    if (ev.key == GHOSTTY_KEY_SPACE) return esc + " ";
    return {};
  }
  return esc + ev.text;
}

// Finds the key's number and form, then returns early wherever the flags still allow plain legacy
// bytes, and only then builds the CSI sequence out of key, modifier and text fields.
std::string kitty(const KeyModes& m, const KeyEvent& ev, uint16_t mods) {
  uint8_t f = m.kitty;
  bool report_all = f & GHOSTTY_KITTY_REPORT_ALL;
  bool events = f & GHOSTTY_KITTY_REPORT_EVENTS;
  if (ev.action == GHOSTTY_KEY_ACTION_RELEASE && !events) return {};
  int km = kittyMods(mods);
  // Shift and the locks are left out on purpose of the test, because they are already reflected in
  // the text: Shift+a still sends a bare "A".
  bool any = (mods & (GHOSTTY_MODS_CTRL | GHOSTTY_MODS_ALT | GHOSTTY_MODS_SUPER)) != 0;
  // The number of the key, and whether it has a ~ or letter form.
  int number = 0;
  char letter = 0;
  bool tilde = false;
  if (const Func* fn = funcOf(ev.key)) {
    if (fn->letter) {
      letter = fn->letter;
      // Any nonzero value would do: it only keeps the key from counting as a text key. The letter
      // form at the end writes its own 1.
      number = 1;
      if (ev.key == GHOSTTY_KEY_F3) letter = 0, number = 13, tilde = true;  // CSI 1;m R is a cursor report
    } else {
      number = fn->number;
      tilde = true;
    }
  } else if (const Pad* p = padOf(ev.key)) {
    number = p->kitty;
  } else if (int k = kittyOnly(ev.key)) {
    number = k;
    if (isModifierKey(ev.key) && !report_all) return {};
  } else {
    switch (ev.key) {
      case GHOSTTY_KEY_ESCAPE: number = 27; break;
      case GHOSTTY_KEY_ENTER: number = 13; break;
      case GHOSTTY_KEY_TAB: number = 9; break;
      case GHOSTTY_KEY_BACKSPACE: number = 127; break;
      default: break;
    }
  }
  uint32_t text_cp = firstCp(ev.text);
  // Control characters do not count as text, so they are neither sent raw nor listed in the text
  // field.
  bool has_text = !ev.text.empty() && text_cp >= 0x20 && text_cp != 0x7F;
  bool text_key = number == 0;
  if (text_key) {
    number = int(ev.unshifted ? ev.unshifted : text_cp);
    // The protocol names a key by its unshifted character, so a lone "A" is folded from 65 to 97.
    // A given unshifted value is trusted as it is.
    if (number >= 'A' && number <= 'Z' && !ev.unshifted) number += 32;
    if (number == 0) return has_text ? ev.text : std::string{};
  }
  // When legacy bytes still serve.
  if (!report_all) {
    // Repeats are sent as text too, even when events are reported. A release has no text form and
    // goes on to the CSI u form.
    if (text_key && !any && has_text && ev.action != GHOSTTY_KEY_ACTION_RELEASE) return ev.text;
    if (text_key && !any && !has_text && ev.key == GHOSTTY_KEY_SPACE && ev.action != GHOSTTY_KEY_ACTION_RELEASE) return " ";
    bool legacy_plain = ev.key == GHOSTTY_KEY_ENTER || ev.key == GHOSTTY_KEY_TAB || ev.key == GHOSTTY_KEY_BACKSPACE;
    // The locks are masked out, so Enter with Caps Lock on is still a bare carriage return, while
    // Shift+Enter goes on to become ESC [ 13 ; 2 u.
    if (legacy_plain && (mods & ~(GHOSTTY_MODS_CAPS_LOCK | GHOSTTY_MODS_NUM_LOCK)) == 0) {
      if (ev.action == GHOSTTY_KEY_ACTION_RELEASE) return {};
      return ev.key == GHOSTTY_KEY_ENTER ? "\r" : ev.key == GHOSTTY_KEY_TAB ? "\t" : "\x7f";
    }
    // The comparison is exact: with Caps Lock also on, the key goes out as ESC [ 9 ; 66 u.
    if (ev.key == GHOSTTY_KEY_TAB && mods == GHOSTTY_MODS_SHIFT && ev.action != GHOSTTY_KEY_ACTION_RELEASE) {
      // Shift+Tab keeps its legacy form too.
      return "\x1b[Z";
    }
  }
  std::string params;
  if (text_key && (f & GHOSTTY_KITTY_REPORT_ALTERNATES)) {
    uint32_t shifted = (mods & GHOSTTY_MODS_SHIFT) && has_text ? text_cp : 0;
    params = fmt::format("{}", number);
    // The shifted character is added only where it tells something new: Ctrl+Shift+a gives 97:65.
    if (shifted && shifted != uint32_t(number)) params += fmt::format(":{}", shifted);
  } else {
    params = fmt::format("{}", number);
  }
  std::string modpart;
  int event = ev.action == GHOSTTY_KEY_ACTION_REPEAT ? 2 : ev.action == GHOSTTY_KEY_ACTION_RELEASE ? 3 : 1;
  // An event mark hangs on the modifier field, so a release without modifiers still writes 1:3. A
  // press is the default and gets no mark.
  if (km || (events && event != 1)) {
    modpart = fmt::format("{}", km + 1);
    if (events && event != 1) modpart += fmt::format(":{}", event);
  }
  std::string textpart;
  if ((f & GHOSTTY_KITTY_REPORT_TEXT) && report_all && has_text && ev.action != GHOSTTY_KEY_ACTION_RELEASE) {
    size_t pos = 0;
    bool first = true;
    while (pos < ev.text.size()) {
      size_t n = 0;
      uint32_t cp = firstCp(ev.text.substr(pos), &n);
      // Stops at a malformed byte. Without this, pos would not advance and the loop would never
      // end.
      if (n == 0) break;
      if (cp >= 0x20 && cp != 0x7F) {
        textpart += fmt::format("{}{}", first ? "" : ":", cp);
        first = false;
      }
      pos += n;
    }
  }
  if (letter) {
    if (modpart.empty()) return fmt::format("\x1b[{}", letter);
    return fmt::format("\x1b[1;{}{}", modpart, letter);
  }
  std::string out = "\x1b[" + params;
  // Fields are told apart by position, so an empty modifier field is filled with 1 when text
  // follows: a plain a with flags 24 gives ESC [ 97 ; 1 ; 97 u.
  if (!modpart.empty() || !textpart.empty()) out += ";" + (modpart.empty() ? std::string("1") : modpart);
  if (!textpart.empty()) out += ";" + textpart;
  out += tilde ? "~" : "u";
  return out;
}

}  // namespace

// Must settle Alt before choosing an encoder, since both act on the mods value passed to them.
std::string encodeKey(const KeyModes& m, const KeyEvent& ev) {
  if (ev.composing) return {};
  uint16_t mods = ev.mods;
  // Without Option-as-Alt the Option key only composes: the text already carries it.
  if ((mods & GHOSTTY_MODS_ALT) && !m.option_as_alt && !ev.text.empty() && (ev.consumed & GHOSTTY_MODS_ALT)) {
    mods = uint16_t(mods & ~GHOSTTY_MODS_ALT);
  }
  if (m.kitty) return kitty(m, ev, mods);
  // Catches events that do not mark Alt as consumed, and is applied to the legacy forms only.
  // Non-ASCII text such as "π" loses the ESC prefix, while Alt with ASCII text keeps it.
  if ((mods & GHOSTTY_MODS_ALT) && !m.option_as_alt && !ev.text.empty()) {
    uint32_t cp = firstCp(ev.text);
    if (cp >= 0x80) mods = uint16_t(mods & ~GHOSTTY_MODS_ALT);  // a composed character
  }
  return legacy(m, ev, mods);
}

}  // namespace standin::vt

// Used by the formatter and tests.
namespace standin::vt {
// Gives other files access to appendUtf8, which the unnamed namespace hides from them.
void appendCodepoint(std::string& out, uint32_t cp) { appendUtf8(out, cp); }
}  // namespace standin::vt
