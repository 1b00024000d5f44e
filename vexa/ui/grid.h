#pragma once

// Grid layout: children placed in rows and columns of tracks (auto, fixed, fraction), the
// tracks sized from the children's min- and max-content contributions, free space shared out,
// and each child aligned in its area. Grids nest: all grids of a window share one scratch,
// used as a set of stacks, so a steady frame allocates nothing.

#include <cstdint>
#include <utility>
#include <vector>

#include "vexa/ui/node.h"

namespace vexa::ui {

// One in-flow child during a grid layout; col and row are 0-based, -1 while automatic.
struct gridItem {
  node* e = nullptr;
  int col = -1, row = -1, colSpan = 1, rowSpan = 1;
  float baseline = 0;  // first baseline plus top margin, for baseline-aligned items
  bool laidOut = false;
};

// What one item asks of the tracks along one axis: min- and max-content size with margins.
struct contrib {
  int start = 0, span = 1;
  float min = 0, max = 0;
};

// Items, the occupancy grid (row-major), contributions and every per-track or per-item number
// of all grids being laid out. Each call leaves the lengths as it found them; views into the
// lists are positions, since a nested grid may grow them.
struct gridScratch {
  std::vector<gridItem> items;
  std::vector<uint8_t> occ;
  std::vector<contrib> cs;
  std::vector<float> f;
};

// Sizes the tracks and, with commit, places and lays out the in-flow children. cw and ch are
// the content box (unbounded when infinite); the result is the tracks and gaps.
std::pair<float, float> gridLayout(node* e, float cw, float ch, bool commit);
// The min-content (false) or max-content (true) width of the tracks and column gaps.
float gridIntrinsic(node* e, bool maxContent);

// Track sizing over one axis; sizes and limits are positions in the scratch's f, n long each.
// The contributions are cs[from, to).
void sizeTracks(gridScratch& s, const std::vector<Track>& tracks, int n, float avail, float gap, size_t from,
                size_t to, bool minContent, bool stretch, size_t sizes, size_t limits);

}  // namespace vexa::ui
