/*
 * Fills a Tables object in which a glyph's position is its bit pattern of filled sub-cells. build
 * works in order: the glyph arrays first, then the strings, coverage and shapes derived from them,
 * then the colour tables. tables() holds the single result and hands out a const reference to it.
 */
#include "clix/mosaic/mosaic.h"

#include <bit>
#include <cmath>

#include "base/utf8.h"

namespace kelvo::mosaic {

// Bits run left to right, then top to bottom: pattern 15 is the upper half and 85 the left half.
std::array<char32_t, 256> buildOctants() {
  std::array<char32_t, 256> t{};
  const std::pair<int, char32_t> fixed[] = {
      {0, U' '},       {1, 0x1CEA8},   {2, 0x1CEAB},  {3, 0x1FB82},  {5, 0x2598},
      {10, 0x259D},    {15, 0x2580},   {20, 0x1FBE6}, {40, 0x1FBE7}, {63, 0x1FB85},
      {64, 0x1CEA3},   {80, 0x2596},   {85, 0x258C},  {90, 0x259E},  {95, 0x259B},
      {128, 0x1CEA0},  {160, 0x2597},  {165, 0x259A}, {170, 0x2590}, {175, 0x259C},
      {192, 0x2582},   {240, 0x2584},  {245, 0x2599}, {250, 0x259F}, {252, 0x2586},
      {255, 0x2588},
  };
  for (auto [p, c] : fixed) t[static_cast<size_t>(p)] = c;
  char32_t next = 0x1CD00;
  // Zero marks a pattern without a fixed glyph, so the fixed ones must be placed first. The rest
  // are numbered in pattern order, starting with pattern 4.
  for (auto& c : t) {
    if (c == 0) c = next++;
  }
  return t;
}

namespace {

Tables build() {
  Tables t;
  t.halfGlyphs = {U' ', 0x2580, 0x2584, 0x2588};
  t.quadrantGlyphs = {U' ',   0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                      0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
  t.sextantGlyphs[0] = U' ';
  t.sextantGlyphs[21] = 0x258C;
  t.sextantGlyphs[42] = 0x2590;
  t.sextantGlyphs[63] = 0x2588;
  char32_t next = 0x1FB00;
  for (size_t p = 1; p < 63; ++p) {
    if (t.sextantGlyphs[p] == 0) t.sextantGlyphs[p] = next++;
  }
  t.octantGlyphs = buildOctants();

  auto glyphsOf = [&](int kind) -> std::vector<char32_t> {
    switch (kind) {
      case 1: return {t.halfGlyphs.begin(), t.halfGlyphs.end()};
      case 2: return {t.quadrantGlyphs.begin(), t.quadrantGlyphs.end()};
      case 3: return {t.sextantGlyphs.begin(), t.sextantGlyphs.end()};
      case 4: return {t.octantGlyphs.begin(), t.octantGlyphs.end()};
    }
    return {};
  };
  const int cells[5] = {0, 2, 4, 6, 8};
  for (int k = 1; k <= 4; ++k) {
    for (char32_t c : glyphsOf(k)) t.glyphStringTables[static_cast<size_t>(k)].push_back(base::utf8::Encode(c));
  }
  for (int k = 1; k <= 4; ++k) {
    auto glyphs = glyphsOf(k);
    unsigned mask = (1u << cells[k]) - 1;
    for (size_t j = 0; j < glyphs.size(); ++j) {
      // A glyph shared between kinds is written more than once with the same value: 0x2584 is 1/2,
      // 2/4 and 4/8.
      t.glyphCoverage[base::utf8::Encode(glyphs[j])] =
          static_cast<double>(std::popcount(static_cast<unsigned>(j) & mask)) / cells[k];
    }
  }
  auto addShapes = [&](const auto& glyphs, int gx, int gy) {
    for (size_t j = 0; j < glyphs.size(); ++j) {
      char32_t c = glyphs[j];
      // Space, 0x258C, 0x2590 and 0x2588 occur in both tables, while a map entry can hold just one
      // grid.
      if (c == U' ' || (c >= 0x2580 && c <= 0x259F)) continue;
      t.shapes[c] = shape{gx, gy, static_cast<uint8_t>(j)};
    }
  };
  addShapes(t.sextantGlyphs, 2, 3);
  addShapes(t.octantGlyphs, 2, 4);
  for (int i = 0; i < 256; ++i) {
    double v = i / 255.0;
    t.toLinear[static_cast<size_t>(i)] =
        static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  const uint8_t levels[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
  size_t n = 0;
  // Blue varies fastest, so an entry is 36 * r + 6 * g + b, and n carries on at 216 for the greys.
  // Index 0 is xterm colour 16.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.xtermPalette[n++] = {levels[r], levels[g], levels[b], 0xff};
  for (int k = 0; k < 24; ++k) {
    auto v = static_cast<uint8_t>(8 + 10 * k);
    t.xtermPalette[n++] = {v, v, v, 0xff};
  }
  return t;
}

// Built when the program loads, before any task starts.
[[maybe_unused]] const Tables& kReady = tables();

}  // namespace

const Tables& tables() {
  // A function-local static is built on the first call, once even with several threads, so an
  // initialiser that gets here before kReady still sees complete tables.
  static const Tables t = build();
  return t;
}

}  // namespace kelvo::mosaic
