#pragma once

// The keyboard and pointer rules of surfaces, toolkit-free: key codes by position from X key
// codes, logical keys from key symbols, modifier bits (Super acts as Command), which key
// presses send a key event, go to the input method or type raw text, scrolling, pointer
// buttons with Control-click and side buttons, edit commands, and cursor names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// The key at a position, from the X server's key code (the evdev code plus 8); it does not
// follow the layout: the key right of Tab is Q everywhere. 0 for keys without a place in the
// table (the extra ISO key beside the left Shift among them).
platform::Key physicalKey(unsigned keycode);

// The key a key symbol names: the fixed keys by symbol, else the character it types
// (`KeyForRune`); 0 for dead keys and symbols without a character.
platform::Key logicalKey(unsigned keysym);

// The character a key symbol types, 0 for none.
char32_t keysymRune(unsigned keysym);

// The contract's modifier bits of a toolkit modifier state: Shift 1, Control 2, Alt (Mod1) 4,
// Super (Mod4) 8, which acts as Command. Caps Lock and the others are not reported.
platform::Modifiers modsOf(unsigned state);
// The bit a modifier key changes (0 for other keys), and the bits after its press or release.
platform::Modifiers modifierBit(unsigned keysym);
platform::Modifiers modsAfter(unsigned state, unsigned keysym, bool press);

// Typed characters as text: drops characters below U+0020, U+007F and the function-key range
// U+F700 to U+F8FF.
std::string rawText(std::string_view text);

// What a key press does. Text comes only while an element takes text and Super is not held;
// it goes through the input method unless the element asked for raw characters, and then
// not with Control held either. The key event comes first, except while the input method is
// composing: then the key is the input method's alone.
struct keyPlan {
  bool key = false;  // send the key-down event
  bool im = false;   // hand the press to the input method
  bool raw = false;  // insert the typed characters as text
  bool operator==(const keyPlan&) const = default;
};
keyPlan planKeyDown(platform::Modifiers mods, bool active, bool noInputMethod, bool composing);

// A scroll in the toolkit's steps (one wheel notch is 1, positive down and right) as the
// surface reports it: 40 points a step, down and right positive.
struct scrollDeltas {
  double dx = 0, dy = 0;
};
scrollDeltas surfaceScroll(double dx, double dy);

// Pointer buttons of the toolkit (1 left, 2 middle, 3 right, 8 back, 9 forward) as the
// contract's: 0 primary, 1 secondary, 2 middle and any other; the side buttons are keys.
struct pointerButton {
  int button = 0;
  platform::Key side = 0;  // keys::back 76 or forward 77 for the side buttons, else 0
};
pointerButton buttonOf(unsigned toolkit_button);

// A primary press made with Control is a secondary click from press to release.
class controlClick {
 public:
  // The button reported for an event of the given contract button.
  int press(int button, platform::Modifiers mods);
  int motion(int button) const { return button == 0 && on_ ? 1 : button; }
  int release(int button);
  bool on() const { return on_; }

 private:
  bool on_ = false;
};

// Click counts: a press of the same button within the desktop's double-click time and
// distance of the previous one counts one more.
class clickCounter {
 public:
  int press(int button, double x, double y, uint32_t time_ms, uint32_t interval_ms, int distance);
  int count() const { return count_; }

 private:
  int button_ = -1, count_ = 0;
  double x_ = 0, y_ = 0;
  uint32_t time_ = 0;
};

// Whether name is one of the edit commands a surface reports (kinds 15 and 16).
bool isEditCommand(std::string_view name);

// Cursor names to try for a cursor value, first choice first; the default arrow for values
// outside the table.
const std::vector<const char*>& cursorNames(platform::Cursor c);

}  // namespace vexa::gtkb
