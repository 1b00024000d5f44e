#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::layout {

// A rectangle of terminal cells: top-left cell and size.
struct Rect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool operator==(const Rect&) const = default;
};

// The rectangle moved inside the region, size kept; one larger than the region ends up at
// the region's left (top) edge.
Rect IntoView(Rect r, Rect region);

// Truncates toward zero with the result clamped to int; not-a-number gives 0. Every float to
// cell conversion goes through here so wild ratios from stored state cannot overflow.
inline int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<int>::max());
  if (v <= lo) return std::numeric_limits<int>::min();
  if (v >= hi) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

// Whether a split ratio gives each side a share: strictly between 0 and 1 (not-a-number is
// not). Stored and sent trees fall back to 0.5 for any other value.
inline bool ValidRatio(double r) { return r > 0 && r < 1; }

// Narrows a wide intermediate back to int, saturating.
inline int clampToInt(int64_t v) {
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace kelvo::layout
