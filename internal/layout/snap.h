#pragma once

// Snap zones near the edges of the work area, and the window next to another in a direction.

#include <string_view>
#include <vector>

#include "internal/layout/rect.h"

namespace kelvo::layout {

// A snap zone near the edges of a region.
using Snap = int;
// A direction of search: left, right, up, down.
using Side = int;

// Snap zones.
inline constexpr int kSnapNone = 0;
inline constexpr int kSnapLeft = 1;
inline constexpr int kSnapRight = 2;
inline constexpr int kSnapTopLeft = 3;
inline constexpr int kSnapTopRight = 4;
inline constexpr int kSnapBottomLeft = 5;
inline constexpr int kSnapBottomRight = 6;
inline constexpr int kSnapFull = 7;
inline constexpr int kSnapCentered = 8;

// Sides.
inline constexpr int kSideLeft = 0;
inline constexpr int kSideRight = 1;
inline constexpr int kSideUp = 2;
inline constexpr int kSideDown = 3;

// How near an edge (in cells) the pointer must be for a zone.
inline constexpr int kSnapMargin = 5;

Snap SnapZoneAt(Rect region, int x, int y);
Rect SnapBounds(Rect region, Snap snap);

struct ParsedSide {
  Side side = kSideLeft;
  bool ok = false;
  bool operator==(const ParsedSide&) const = default;
};
ParsedSide ParseSide(std::string_view text);

// Maps a rectangle so that a search toward side runs toward larger X.
Rect towardRight(Rect r, Side side);

// Index of the candidate next to from toward side, -1 for none. Facing candidates (sharing
// extent across the direction) come first; with fallback, one that does not face is taken
// when nothing faces.
int Neighbour(Rect from, const std::vector<Rect>& cands, Side side, bool fallback);

}  // namespace kelvo::layout
