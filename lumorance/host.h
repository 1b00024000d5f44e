#pragma once

// The host shared by the lumorance command and the tests: lays an input text out on a canvas
// (one grapheme per cell, the text at the top left), keeps the input's bold and 24-bit colours,
// and drops every other control and escape sequence so nothing but SGR reaches a terminal.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumorance/engine.h"

namespace lumorance {

// The most input a host reads.
inline constexpr size_t kMaxInputBytes = 1 << 20;

// One cell of the cleaned input.
struct InputCell {
  std::string symbol;
  ColorPair colors;
  bool bold = false;
};

// The input as rows of cells, at most maxRows rows of maxColumns cells: controls and escape
// sequences other than SGR colour and bold are gone, tabs expanded, a grapheme wider than one
// cell is "?".
std::vector<std::vector<InputCell>> ParseInput(std::string_view text, int tabWidth, int maxRows,
                                               int maxColumns);

// An engine whose terminal holds the text, a virtual clock of step seconds per frame and the
// random source seeded with seed.
std::unique_ptr<Engine> NewHostEngine(std::string_view text, const TerminalConfig& config,
                                      uint64_t seed, double step);

}  // namespace lumorance
