#pragma once

// The toolkit's small value types: geometry, key codes and modifiers, alignment, anchors,
// lengths, direction and the raw input event handed to custom widgets.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace vexa::ui {

struct Point {
  float X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
  // Half-open on the far edges.
  bool Contains(float x, float y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
  bool operator==(const Rect&) const = default;
};

// Modifier bits as the platform reports them.
using Modifiers = uint8_t;
inline constexpr Modifiers ModShift = 1, ModCtrl = 2, ModAlt = 4, ModSuper = 8;
// The command modifier of the platform the app is written for.
inline constexpr Modifiers ModCmd = ModSuper;

// Key codes; the platform backend uses the same numbering.
using Key = uint16_t;
inline constexpr Key KeyUnknown = 0, KeyEnter = 1, KeyEscape = 2, KeyBackspace = 3, KeyTab = 4,
                     KeySpace = 5, KeyDelete = 6, KeyInsert = 7, KeyHome = 8, KeyEnd = 9,
                     KeyPageUp = 10, KeyPageDown = 11, KeyLeft = 12, KeyRight = 13, KeyUp = 14,
                     KeyDown = 15, KeyF1 = 16, KeyF10 = 25, KeyF12 = 27, KeyMinus = 28,
                     KeyEqual = 29, KeyComma = 30, KeyPeriod = 31, KeySlash = 32,
                     KeySemicolon = 33, KeyQuote = 34, KeyBracketLeft = 35, KeyBracketRight = 36,
                     KeyBackslash = 37, KeyBackquote = 38, KeyContextMenu = 39, Key0 = 40,
                     Key9 = 49, KeyA = 50, KeyZ = 75, KeyBack = 76, KeyForward = 77;

inline constexpr Key KeyF(int n) { return static_cast<Key>(KeyF1 + n - 1); }
inline constexpr Key KeyDigit(int d) { return static_cast<Key>(Key0 + d); }
inline constexpr Key KeyLetter(char c) { return static_cast<Key>(KeyA + (c - 'a')); }

// A key that types rather than acts: no key code, Space, punctuation, digits and letters,
// while neither Ctrl nor Super is held.
inline bool printableKey(Modifiers mods, Key k) {
  if (mods & 0xfa) return false;
  return k == KeyUnknown || k == KeySpace || (k >= KeyMinus && k <= KeyBackquote) ||
         (k >= Key0 && k <= KeyZ);
}

// Alignment of children and items; alignAuto leaves the choice to the layout.
enum Align : uint8_t {
  Start = 0,
  Center = 1,
  End = 2,
  Stretch = 3,
  SpaceBetween = 4,
  SpaceAround = 5,
  SpaceEvenly = 6,
  Baseline = 7,
  alignAuto = 8,
};

// The 15 points of a box that attachment makes coincide; start and end follow the direction.
enum Anchor : uint8_t {
  AnchorTopLeft = 0,
  AnchorTop = 1,
  AnchorTopRight = 2,
  AnchorLeft = 3,
  AnchorCenter = 4,
  AnchorRight = 5,
  AnchorBottomLeft = 6,
  AnchorBottom = 7,
  AnchorBottomRight = 8,
  AnchorTopStart = 9,
  AnchorStart = 10,
  AnchorBottomStart = 11,
  AnchorTopEnd = 12,
  AnchorEnd = 13,
  AnchorBottomEnd = 14,
};

// Layout direction: 0 left to right, 1 right to left. Any other value prints as "ltr".
enum Direction : uint8_t { LeftToRight = 0, RightToLeft = 1 };
std::string_view String(Direction d);

// Arrow keys that move focus inside a focus group.
using Orientation = uint8_t;
inline constexpr Orientation Horizontal = 1, Vertical = 2, BothAxes = 3;

// The pointer shape an element asks for; stored in nodes and states as value + 1.
using Cursor = uint8_t;
// No cursor of the engine's: something inside the window (a web view) shows its own.
inline constexpr Cursor noCursor = 255;

// How an image fills its box: the whole image inside it, the box covered (cropped), stretched
// to the box, inside it but never enlarged, or at its own size (cropped to the box).
enum Fit : uint8_t { Contain = 0, Cover = 1, FillBox = 2, ScaleDown = 3, NaturalSize = 4 };

using BorderStyle = uint8_t;
inline constexpr BorderStyle BorderSolid = 0, BorderDashed = 1;

enum lengthUnit : uint8_t { unitUnset = 0, unitPoints = 1, unitPercent = 2 };

struct length {
  float v = 0;
  lengthUnit u = unitUnset;
  bool operator==(const length&) const = default;
};

// Raw input handed to an element's input handler.
enum InputKind : uint8_t {
  InputKeyDown = 1,
  InputKeyUp = 2,
  InputText = 3,
  InputComposition = 4,
  InputCommand = 5,
  InputPointerDown = 6,
  InputPointerUp = 7,
  InputPointerMove = 8,
  InputScroll = 9,
  InputSelect = 10,
  InputZoom = 11,
};

struct InputEvent {
  InputKind Kind = InputKeyDown;
  ui::Key Key = KeyUnknown;
  ui::Key PhysicalKey = KeyUnknown;
  Modifiers Mods = 0;
  bool Repeat = false;
  std::string Text;
  int Caret = 0;
  float X = 0, Y = 0;  // element-local
  int Button = 0;
  int Clicks = 0;
  float DX = 0, DY = 0;
  bool Precise = false;
  bool Momentum = false;
  float Scale = 0;
  int Start = 0, End = 0;
  base::MonoTime Time{};  // the engine's clock
  uint64_t Seq = 0;
};

}  // namespace vexa::ui
