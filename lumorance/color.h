#pragma once

// 24-bit colours, gradients between colour stops and their lookups by fraction and by cell.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "lumorance/geometry.h"

namespace lumorance {

struct Color {
  uint8_t R = 0, G = 0, B = 0;
  // Six lower-case hex digits without "#".
  std::string Hex() const;
  bool operator==(const Color&) const = default;
};

struct ColorPair {
  Color Fg;
  bool HasFg = false;
  Color Bg;
  bool HasBg = false;
  bool operator==(const ColorPair&) const = default;
};

base::Result<Color> ParseColor(std::string_view text);
// For colour defaults written in the code: a text that does not parse stops the program.
Color MustParseColor(std::string_view text);
ColorPair Fg(Color color);

enum GradientDirection : int { Vertical = 0, Horizontal = 1, Radial = 2, Diagonal = 3 };
const std::map<std::string, GradientDirection>& gradientDirectionNames();

// Used under dynamic colour handling for a character the input gave no foreground.
inline constexpr Color DynamicNeutralGrey{0x80, 0x80, 0x80};

struct CoordHash {
  size_t operator()(const Coord& c) const {
    return std::hash<int64_t>()((int64_t(c.Column) << 32) ^ uint32_t(c.Row));
  }
};

class CoordColorMap {
 public:
  // The mapped colour, or fallback when the cell has none.
  Color At(Coord c, Color fallback) const;
  std::unordered_map<Coord, Color, CoordHash> m;
};

struct Gradient {
  std::vector<Color> Spectrum;
  Color ColorAtFraction(double fraction) const;
  base::Result<CoordColorMap> BuildCoordinateColorMapping(int minRow, int maxRow, int minColumn,
                                                         int maxColumn,
                                                         GradientDirection direction) const;
};

base::Result<Gradient> NewGradient(const std::vector<Color>& stops, const std::vector<int>& steps,
                                   bool loop);

Color AdjustColorBrightness(Color color, double brightness);

}  // namespace lumorance
