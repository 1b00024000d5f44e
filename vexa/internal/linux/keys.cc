/*
 * Translates raw X and GDK input (key codes, key symbols, modifier state, buttons, scroll steps)
 * into the platform contract's values, and decides what a key press leads to. Most functions are
 * plain lookups or arithmetic without state: logicalKey falls back on keysymRune, and modsAfter
 * combines modsOf with modifierBit. controlClick and clickCounter remember earlier events, so
 * presses and releases must reach them in the order they happened.
 */
#include "vexa/internal/linux/keys.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/utf8.h"

namespace vexa::gtkb {

namespace k = platform::keys;

// Contiguous runs of key codes index the tables directly, and the switch takes the codes between
// and after them. Each range check must match its table's length, or the index runs past the end:
// home has 9 entries for 38 to 46, so code 46 reads home[8], which is 61.
platform::Key physicalKey(unsigned keycode) {
  // Rows of the main block by position, then the keys whose meaning never depends on the
  // layout.
  static constexpr platform::Key digits[] = {41, 42, 43, 44, 45, 46, 47, 48, 49, 40};  // 10..19: 1..9, 0
  static constexpr platform::Key top[] = {66, 72, 54, 67, 69, 74, 70, 58, 64, 65};      // 24..33: Q..P
  static constexpr platform::Key home[] = {50, 68, 53, 55, 56, 57, 59, 60, 61};         // 38..46: A..L
  static constexpr platform::Key bottom[] = {75, 73, 52, 71, 51, 63, 62};               // 52..58: Z..M
  if (keycode >= 10 && keycode <= 19) return digits[keycode - 10];
  if (keycode >= 24 && keycode <= 33) return top[keycode - 24];
  if (keycode >= 38 && keycode <= 46) return home[keycode - 38];
  if (keycode >= 52 && keycode <= 58) return bottom[keycode - 52];
  // F1 to F10 are contiguous both here and in the key values: code 76 gives F1 + 9. F11 and F12
  // sit apart at codes 95 and 96, hence their own cases below.
  if (keycode >= 67 && keycode <= 76) return static_cast<platform::Key>(k::F1 + (keycode - 67));
  switch (keycode) {
    case 9: return k::Escape;
    case 20: return k::Minus;
    case 21: return k::Equal;
    case 22: return k::Backspace;
    case 23: return k::Tab;
    case 34: return k::LeftBracket;
    case 35: return k::RightBracket;
    case 36: return k::Enter;
    case 47: return k::Semicolon;
    case 48: return k::Apostrophe;
    case 49: return k::Grave;
    case 51: return k::Backslash;
    case 59: return k::Comma;
    case 60: return k::Period;
    case 61: return k::Slash;
    case 65: return k::Space;
    case 95: return static_cast<platform::Key>(k::F1 + 10);
    case 96: return k::F12;
    case 104: return k::Enter;  // keypad Enter
    case 110: return k::Home;
    case 111: return k::Up;
    case 112: return k::PageUp;
    case 113: return k::Left;
    case 114: return k::Right;
    case 115: return k::End;
    case 116: return k::Down;
    case 117: return k::PageDown;
    case 118: return k::Insert;
    case 119: return k::Delete;
    case 135: return k::ContextMenu;
    default: return k::None;
  }
}

namespace {
struct named {
  unsigned sym;
  platform::Key key;
};
// Symbols matched before the character lookup. Keypad keys have symbols of their own, and
// Shift+Tab arrives as ISO_Left_Tab, so several symbols share one key.
constexpr named namedKeys[] = {
    {GDK_KEY_Return, k::Enter},       {GDK_KEY_KP_Enter, k::Enter},      {GDK_KEY_ISO_Enter, k::Enter},
    {GDK_KEY_Escape, k::Escape},      {GDK_KEY_BackSpace, k::Backspace}, {GDK_KEY_Tab, k::Tab},
    {GDK_KEY_ISO_Left_Tab, k::Tab},   {GDK_KEY_KP_Tab, k::Tab},          {GDK_KEY_space, k::Space},
    {GDK_KEY_KP_Space, k::Space},     {GDK_KEY_Delete, k::Delete},       {GDK_KEY_KP_Delete, k::Delete},
    {GDK_KEY_Insert, k::Insert},      {GDK_KEY_KP_Insert, k::Insert},    {GDK_KEY_Help, k::Insert},
    {GDK_KEY_Home, k::Home},          {GDK_KEY_KP_Home, k::Home},        {GDK_KEY_End, k::End},
    {GDK_KEY_KP_End, k::End},         {GDK_KEY_Page_Up, k::PageUp},      {GDK_KEY_KP_Page_Up, k::PageUp},
    {GDK_KEY_Page_Down, k::PageDown}, {GDK_KEY_KP_Page_Down, k::PageDown}, {GDK_KEY_Left, k::Left},
    {GDK_KEY_KP_Left, k::Left},       {GDK_KEY_Right, k::Right},         {GDK_KEY_KP_Right, k::Right},
    {GDK_KEY_Up, k::Up},              {GDK_KEY_KP_Up, k::Up},            {GDK_KEY_Down, k::Down},
    {GDK_KEY_KP_Down, k::Down},       {GDK_KEY_Menu, k::ContextMenu},
};
}  // namespace

char32_t keysymRune(unsigned keysym) { return static_cast<char32_t>(gdk_keyval_to_unicode(keysym)); }

// Function keys go by offset from F1 (F5 is F1 + 4), then the table, then the typed character.
// Keypad digits are not in the table and resolve through their character: KP_1 types "1" and gets
// that digit's key.
platform::Key logicalKey(unsigned keysym) {
  if (keysym >= GDK_KEY_F1 && keysym <= GDK_KEY_F12) return static_cast<platform::Key>(k::F1 + (keysym - GDK_KEY_F1));
  for (const auto& n : namedKeys) {
    if (n.sym == keysym) return n.key;
  }
  return platform::KeyForRune(keysymRune(keysym));
}

// GDK may set the real modifier, the virtual one or both for one held key; either is enough, and
// both together still give a single bit.
platform::Modifiers modsOf(unsigned state) {
  platform::Modifiers m = 0;
  if (state & GDK_SHIFT_MASK) m |= platform::kModShift;
  if (state & GDK_CONTROL_MASK) m |= platform::kModCtrl;
  if (state & (GDK_MOD1_MASK | GDK_META_MASK)) m |= platform::kModAlt;
  if (state & (GDK_MOD4_MASK | GDK_SUPER_MASK)) m |= platform::kModSuper;
  return m;
}

platform::Modifiers modifierBit(unsigned keysym) {
  switch (keysym) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return platform::kModShift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return platform::kModCtrl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return platform::kModAlt;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
      return platform::kModSuper;
    default:
      return 0;
  }
}

// The state in an X key event is the one before that event, so the key's own bit is added on press
// and taken out on release. Releasing Shift with Shift and Control in the state: 3 & ~1 leaves 2.
// Keys without a bit leave the state's bits as they are.
platform::Modifiers modsAfter(unsigned state, unsigned keysym, bool press) {
  platform::Modifiers m = modsOf(state), bit = modifierBit(keysym);
  return press ? static_cast<platform::Modifiers>(m | bit) : static_cast<platform::Modifiers>(m & ~bit);
}

std::string rawText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    auto d = base::utf8::Decode(text);
    char32_t r = d.rune;
    // Kept characters are copied as their original bytes, not encoded again. The loop ends because
    // each pass removes the bytes just decoded, so it relies on Decode reporting a size above 0
    // for non-empty text.
    if (r >= 0x20 && r != 0x7f && !(r >= 0xF700 && r <= 0xF8FF)) out.append(text.substr(0, d.size));
    text.remove_prefix(d.size);
  }
  return out;
}

// im and raw exclude each other, since they need opposite values of noInputMethod. composing
// counts only when the press goes to the input method: with Super held or no active element the
// key event is sent regardless.
keyPlan planKeyDown(platform::Modifiers mods, bool active, bool noInputMethod, bool composing) {
  keyPlan p;
  bool text = active && !(mods & platform::kModSuper);
  p.im = text && !noInputMethod;
  p.raw = text && noInputMethod && !(mods & platform::kModCtrl);
  p.key = !(p.im && composing);
  return p;
}

scrollDeltas surfaceScroll(double dx, double dy) { return {dx * 40, dy * 40}; }

// Side buttons come back with button 0, the same as a left press, so a caller has to look at side
// first to tell them apart.
pointerButton buttonOf(unsigned b) {
  switch (b) {
    case 1: return {0, 0};
    case 3: return {1, 0};
    case 8: return {0, 76};
    case 9: return {0, 77};
    default: return {2, 0};
  }
}

int controlClick::press(int button, platform::Modifiers mods) {
  // Set before motion is asked, so that the press itself already reports 1. Only a primary press
  // changes the flag, and one without Control clears it; Control let go later makes no difference.
  if (button == 0) on_ = (mods & platform::kModCtrl) != 0;
  return motion(button);
}

int controlClick::release(int button) {
  // Read before the flag is cleared, so the release reports the same button as its press.
  int reported = motion(button);
  if (button == 0) on_ = false;
  return reported;
}

int clickCounter::press(int button, double x, double y, uint32_t t, uint32_t interval, int distance) {
  // The unsigned difference stays right when the 32-bit time wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. Both limits are inclusive, and distance applies to x and y separately, a square and not a
  // circle. count_ > 0 keeps the very first press from matching the initial values.
  bool again = count_ > 0 && button == button_ && t - time_ <= interval && std::abs(x - x_) <= distance &&
               std::abs(y - y_) <= distance;
  count_ = again ? count_ + 1 : 1;
  // Stored on every press, counted up or not, so the next one is measured against this press and
  // not against the first of the series.
  button_ = button;
  x_ = x;
  y_ = y;
  time_ = t;
  return count_;
}

bool isEditCommand(std::string_view name) {
  const auto& c = platform::EditCommands();
  return std::find(c.begin(), c.end(), name) != c.end();
}

// The position in the list is the cursor value, so the order must follow the platform's numbering;
// an entry put in the middle shifts all later ones. The list is static because callers get a
// reference into it.
const std::vector<const char*>& cursorNames(platform::Cursor c) {
  static const std::vector<std::vector<const char*>> names = {
      {"default"},     {"pointer"},   {"text"},      {"move"},      {"ew-resize"},         {"ns-resize"},
      {"nwse-resize"}, {"nesw-resize"}, {"not-allowed"}, {"crosshair"}, {"grab"},          {"grabbing"},
      {"n-resize"},    {"e-resize"},  {"s-resize"},  {"w-resize"},  {"col-resize", "ew-resize"},
      {"row-resize", "ns-resize"},    {"vertical-text"}, {"copy"},  {"alias"},             {"context-menu"},
      {"none"},
  };
  return c < names.size() ? names[c] : names[0];
}

}  // namespace vexa::gtkb
