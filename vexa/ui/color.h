#pragma once

// The toolkit's colour: 8-bit straight-alpha sRGB that may also carry an extended-range red,
// green and blue (sRGB-encoded, in 1/8192 units) so wide-gamut colours survive mixing.

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace vexa::ui {

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  // The extended part; all zero means none, and R, G, B are then the whole colour.
  int16_t wide[3] = {0, 0, 0};

  bool operator==(const Color&) const = default;

  bool hasWide() const { return wide[0] != 0 || wide[1] != 0 || wide[2] != 0; }

  // The same colour with its alpha multiplied by a.
  Color Alpha(float a) const;
  // The colour a fraction t (clamped to 0..1) of the way from this one to o.
  Color Mix(Color o, float t) const;
  // This colour composited over base; as opaque as base.
  Color Over(Color base) const;
  // The 8-bit value alone, without the extended part.
  Color SRGB() const { return Color{R, G, B, A}; }
};

inline constexpr int wideOne = 8192;

// "#" (optional) and 3, 4, 6 or 8 hexadecimal digits, with white space around allowed.
base::Result<Color> parseHex(std::string_view s);
// parseHex for colour constants: a bad text stops the program with the error.
Color Hex(std::string_view s);

// A colour from extended-range sRGB components, alpha 255; plain when they fit sRGB.
Color fromWide(float r, float g, float b);
// (1 - t) c + t o on red, green and blue through fromWide; alpha 255 (callers mix alpha).
Color mixWide(Color c, Color o, float t);

}  // namespace vexa::ui
