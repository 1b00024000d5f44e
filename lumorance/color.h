#pragma once

// 24-bit colours, gradients between colour stops and their lookups by fraction and by cell.

#include <bit>
#include <cstdint>
#include <cstring>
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
  // Eight bytes with no padding, compared at once rather than field by field.
  bool operator==(const ColorPair& o) const {
    uint64_t a, b;
    std::memcpy(&a, this, sizeof a);
    std::memcpy(&b, &o, sizeof b);
    return a == b;
  }
};
static_assert(sizeof(ColorPair) == 8);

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

// AdjustColorBrightness kept by its arguments, for effects that dim the same few colours by the
// same few amounts every frame; a slot taken by another pair is worked out again.
class BrightnessMemo {
 public:
  Color operator()(Color color, double brightness) {
    const uint64_t bits = std::bit_cast<uint64_t>(brightness);
    // Never 0 for a colour: a slot never filled matches nothing.
    const uint32_t key = 1u << 24 | uint32_t(color.R) << 16 | uint32_t(color.G) << 8 | color.B;
    if (slots_.empty()) slots_.resize(kSlots);
    slot& x = slots_[((bits ^ (uint64_t(key) << 40)) * 0x9e3779b97f4a7c15ULL) >> (64 - kBits)];
    if (x.color != key || x.brightness != bits) {
      x = {bits, key, AdjustColorBrightness(color, brightness)};
    }
    return x.out;
  }

 private:
  static constexpr int kBits = 12;
  static constexpr size_t kSlots = size_t(1) << kBits;
  struct slot {
    uint64_t brightness = 0;
    uint32_t color = 0;
    Color out;
  };
  std::vector<slot> slots_;
};

}  // namespace lumorance
