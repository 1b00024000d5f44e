/*
 * Finds the snap zone under a pointer, the rectangle a window takes in a zone, and the next
 * rectangle in a direction. Sums are formed in int64_t so that coordinates near the int limits do
 * not overflow, and clampToInt brings results back to int. The search is written for larger X
 * alone: towardRight turns the other directions into that one before Neighbour ranks the
 * candidates.
 */
#include "internal/layout/snap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace kelvo::layout {

// The limits are inclusive and points outside the region count: with X 0 and W 100, x = 5 and x =
// -50 are left and x = 95 is right. Corners must be tested before plain edges, or an edge would
// win over them. The bottom edge alone gives no zone.
int SnapZoneAt(Rect region, int x, int y) {
  const bool top = int64_t{y} <= int64_t{region.Y} + kSnapMargin;
  const bool bottom = int64_t{y} >= int64_t{region.Y} + region.H - kSnapMargin;
  const bool left = int64_t{x} <= int64_t{region.X} + kSnapMargin;
  const bool right = int64_t{x} >= int64_t{region.X} + region.W - kSnapMargin;
  if (top && left) return kSnapTopLeft;
  if (top && right) return kSnapTopRight;
  if (bottom && left) return kSnapBottomLeft;
  if (bottom && right) return kSnapBottomRight;
  if (top) return kSnapFull;
  if (left) return kSnapLeft;
  if (right) return kSnapRight;
  return kSnapNone;
}

Rect SnapBounds(Rect region, int snap) {
  const int64_t x = region.X, y = region.Y, w = region.W, h = region.H;
  auto r = [](int64_t rx, int64_t ry, int64_t rw, int64_t rh) {
    return Rect{clampToInt(rx), clampToInt(ry), clampToInt(rw), clampToInt(rh)};
  };
  switch (snap) {
    case kSnapLeft:
      return r(x, y, w / 2, h);
    case kSnapRight:
      // Takes the odd column: a width of 101 gives 50 to the left half and 51 here.
      return r(x + w / 2, y, w - w / 2, h);
    case kSnapTopLeft:
      return r(x, y, w / 2, h / 2);
    case kSnapTopRight:
      return r(x + w / 2, y, w / 2, h / 2);
    case kSnapBottomLeft:
      return r(x, y + h / 2, w / 2, h - h / 2);
    case kSnapBottomRight:
      return r(x + w / 2, y + h / 2, w / 2, h - h / 2);
    case kSnapFull:
      return region;
    default:
      return r(x + w / 4, y + h / 4, w / 2, h / 2);
  }
}

ParsedSide ParseSide(std::string_view text) {
  if (text == "left") return {kSideLeft, true};
  if (text == "right") return {kSideRight, true};
  if (text == "up") return {kSideUp, true};
  if (text == "down") return {kSideDown, true};
  return {kSideLeft, false};
}

Rect towardRight(Rect r, int side) {
  switch (side) {
    case kSideLeft:
      // The mirrored right edge becomes the start: X 2 with W 10 turns into -12.
      return {clampToInt(-(int64_t{r.X} + r.W)), r.Y, r.W, r.H};
    case kSideUp:
      // Swaps the axes and mirrors, so Y 3 with H 5 gives X -8.
      return {clampToInt(-(int64_t{r.Y} + r.H)), r.X, r.H, r.W};
    case kSideDown:
      return {r.Y, r.X, r.H, r.W};
    default:
      return r;
  }
}

int Neighbour(Rect from, const std::vector<Rect>& cands, int side, bool fallback) {
  const Rect f = towardRight(from, side);
  const int64_t f_end = int64_t{f.X} + f.W;
  const int64_t f_bottom = int64_t{f.Y} + f.H;
  using Key = std::array<int64_t, 5>;
  int best = -1;
  bool best_facing = false;
  Key best_key{};
  for (size_t i = 0; i < cands.size(); ++i) {
    const Rect c = towardRight(cands[i], side);
    const int64_t c_end = int64_t{c.X} + c.W;
    const int64_t c_bottom = int64_t{c.Y} + c.H;
    // Both ends must lie further on, which also drops from itself if it is in the list. Partial
    // overlap along the direction is allowed.
    if (!(c.X > f.X && c_end > f_end)) continue;
    const int64_t overlap = std::min(f_bottom, c_bottom) - std::max<int64_t>(f.Y, c.Y);
    const bool facing = overlap > 0;
    if (!facing && !fallback) continue;
    const int64_t gap = std::max<int64_t>(0, c.X - f_end);
    // Twice the distance between the centres, so odd sizes need no fractions.
    const int64_t offset = std::llabs((2 * int64_t{c.Y} + c.H) - (2 * int64_t{f.Y} + f.H));
    const int64_t idx = static_cast<int64_t>(i);
    // Compared field by field, lower first. A facing candidate sharing a single cell loses to
    // others at the same gap, and the index settles full ties. One that does not face pays double
    // for its sideways distance: gap 10 and 5 cells aside give 20.
    const Key key = facing ? Key{gap, overlap == 1 ? 1 : 0, offset, -overlap, idx}
                           : Key{gap + 2 * -overlap, 0, offset, 0, idx};
    bool wins = false;
    if (best < 0)
      wins = true;
    else if (facing && !best_facing)
      wins = true;
    else if (!facing && best_facing)
      wins = false;
    else
      wins = key < best_key;
    if (wins) {
      best = static_cast<int>(i);
      best_facing = facing;
      best_key = key;
    }
  }
  return best;
}

}  // namespace kelvo::layout
