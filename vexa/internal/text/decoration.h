#pragma once

// Placing underlines and strikethroughs: the primitives that break an underline around the
// ink of descenders. The strokes themselves come from the engine's decorate.

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vexa::text {

// Whether an underline may be broken around this rune's glyph: not for white space, nor for
// Han, Hiragana, Katakana and Hangul, whose underlines stay solid.
bool skipsInk(char32_t r);
// The horizontal extent of outline segments (x0, y0, x1, y1) inside the band lo <= y <= hi.
std::optional<std::pair<double, double>> bandX(const std::vector<std::array<double, 4>>& segs,
                                               double lo, double hi);
// The pieces of [x0, x1] left after removing the cuts, each longer than minLen.
std::vector<std::pair<float, float>> cut(float x0, float x1, std::vector<std::pair<float, float>> cuts,
                                         float minLen);

}  // namespace vexa::text
