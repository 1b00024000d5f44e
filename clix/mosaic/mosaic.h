#pragma once

// Block-glyph tables for drawing pictures in a terminal: the character for every filled
// pattern of a cell split into halves, quadrants, sextants or octants, their coverage and
// sub-cell shapes, an sRGB-to-linear table and the 240 indexed xterm colours. Built once.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clix/clix.h"

namespace kelvo::mosaic {

enum class Kind { Off = 0, Half = 1, Quadrant = 2, Sextant = 3, Octant = 4 };

struct shape {
  int gx = 0;
  int gy = 0;
  uint8_t mask = 0;
  bool operator==(const shape&) const = default;
};

struct Tables {
  std::array<char32_t, 4> halfGlyphs{};
  std::array<char32_t, 16> quadrantGlyphs{};
  std::array<char32_t, 64> sextantGlyphs{};
  std::array<char32_t, 256> octantGlyphs{};
  std::array<std::vector<std::string>, 5> glyphStringTables;
  std::map<std::string, double> glyphCoverage;
  std::map<char32_t, shape> shapes;
  std::array<float, 256> toLinear{};
  std::array<clix::RGBA, 240> xtermPalette{};
};

// The tables, built at start.
const Tables& tables();
std::array<char32_t, 256> buildOctants();

}  // namespace kelvo::mosaic
