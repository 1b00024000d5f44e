// The height index of virtual lists.

#include "vexa/ui/listheights.h"

#include <algorithm>
#include <bit>

namespace vexa::ui {

namespace {

// Adding up afresh, instead of adjusting the old sum by a difference, keeps rounding errors from
// piling up over many changes.
double blockSum(const heightBlock& b) {
  double s = 0;
  for (int j = 0; j < 64; j++) {
    if (b.known & (uint64_t{1} << j)) s += b.h[j];
  }
  return s;
}

}  // namespace

size_t listHeights::place(int b) const {
  return static_cast<size_t>(std::lower_bound(ids.begin(), ids.end(), b) - ids.begin());
}

void listHeights::index() {
  // The size test covers a new index, whose dirty flag is false while psum is still empty.
  if (!dirty && psum.size() == blocks.size() + 1) return;
  psum.resize(blocks.size() + 1);
  pcount.resize(blocks.size() + 1);
  psum[0] = 0;
  pcount[0] = 0;
  for (size_t k = 0; k < blocks.size(); k++) {
    psum[k + 1] = psum[k] + blocks[k].sum;
    pcount[k + 1] = pcount[k] + std::popcount(blocks[k].known);
  }
  dirty = false;
}

double listHeights::estimate() {
  index();
  int k = pcount.back();
  return k <= 0 ? def : psum.back() / k;
}

double listHeights::height(int i) {
  if (i >= 0) {
    size_t k = place(i / 64);
    if (k < ids.size() && ids[k] == i / 64 && (blocks[k].known & (uint64_t{1} << (i % 64)))) return blocks[k].h[i % 64];
  }
  return estimate();
}

double listHeights::top(int i, double gap) {
  int x = std::clamp(i, 0, n);
  double est = estimate();
  int b = x / 64, r = x % 64;
  size_t k = place(b);
  // Unmeasured rows before block b count at the estimate. With rows 10 and 700 measured as 10 and
  // 30, the estimate is 20, and top(1000, 1) takes 40 + 20 * (960 - 2) = 19200 up to block 15, 800
  // for its 40 rows and 1000 of gaps: 21000.
  double y = psum[k] + est * (64.0 * b - pcount[k]);
  if (k < ids.size() && ids[k] == b) {
    const heightBlock& blk = blocks[k];
    for (int j = 0; j < r; j++) y += (blk.known & (uint64_t{1} << j)) ? blk.h[j] : est;
  } else {
    y += est * r;
  }
  return y + x * gap;
}

int listHeights::rowAt(double y, double gap) {
  if (n <= 0) return 0;
  int lo = 0, hi = (n - 1) / 64;
  // The last block whose first row starts at or above y.
  while (lo < hi) {
    // Rounding mid up makes lo = mid progress when hi is lo + 1; rounding down would loop for
    // ever.
    int mid = lo + (hi - lo + 1) / 2;
    if (top(64 * mid, gap) <= y) lo = mid;
    else hi = mid - 1;
  }
  int first = 64 * lo, end = std::min(first + 64, n);
  double at = top(first, gap);
  for (int i = first; i < end - 1; i++) {
    at += height(i) + gap;
    // The gap belongs to the row above it. A y above the list gives row 0 and one past the end the
    // last row.
    if (at > y) return i;
  }
  return end - 1;
}

void listHeights::set(int i, float h) {
  if (i < 0 || i >= n) return;
  int b = i / 64, j = i % 64;
  size_t k = place(b);
  if (k == ids.size() || ids[k] != b) {
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(k), b);
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(k), heightBlock{});
  }
  heightBlock& blk = blocks[k];
  uint64_t bit = uint64_t{1} << j;
  // An unchanged height leaves the prefix sums valid, so measuring the same rows on every layout
  // costs no rebuild.
  if ((blk.known & bit) && blk.h[j] == h) return;
  blk.h[j] = h;
  blk.known |= bit;
  blk.sum = blockSum(blk);
  dirty = true;
}

void listHeights::resize(int rows) {
  rows = std::max(rows, 0);
  int keep = (rows + 63) / 64;
  size_t k = place(keep);
  ids.resize(k);
  blocks.resize(k);
  if (rows % 64 > 0 && !ids.empty() && ids.back() == (rows - 1) / 64) {
    heightBlock& blk = blocks.back();
    // The last block may be cut partway: 129 rows keep blocks 0 to 2, and the mask 1 leaves only
    // row 128 in block 2.
    blk.known &= (uint64_t{1} << (rows % 64)) - 1;
    blk.sum = blockSum(blk);
    if (blk.known == 0) {
      ids.pop_back();
      blocks.pop_back();
    }
  }
  n = rows;
  dirty = true;
}

void listHeights::shift(int d) {
  std::vector<int> oldIDs;
  std::vector<heightBlock> oldBlocks;
  oldIDs.swap(ids);
  oldBlocks.swap(blocks);
  for (size_t k = 0; k < oldIDs.size(); k++) {
    for (int j = 0; j < 64; j++) {
      if (oldBlocks[k].known & (uint64_t{1} << j)) set(oldIDs[k] * 64 + j + d, oldBlocks[k].h[j]);
    }
  }
  dirty = true;
}

void listHeights::forget() {
  ids.clear();
  blocks.clear();
  dirty = true;
}

}  // namespace vexa::ui
