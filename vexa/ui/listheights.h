#pragma once

// The measured heights of a virtual list's rows: single-precision heights in blocks of 64 rows
// with a bit per measured row, blocks only where rows were measured, and prefix sums over the
// blocks rebuilt lazily. A row never measured counts as the mean of the measured ones (or a
// default), so tops and the row at an offset need a binary search and at most 64 steps.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::ui {

struct heightBlock {
  float h[64] = {};
  uint64_t known = 0;  // bit j: row 64b + j is measured
  double sum = 0;      // of the known heights
};

struct listHeights {
  int n = 0;                       // rows covered
  std::vector<int> ids;            // block numbers holding measured rows, ascending
  std::vector<heightBlock> blocks;  // parallel to ids
  double def = 32;                 // the height of a row when nothing is measured
  std::vector<double> psum;        // psum[k]: measured height of blocks 0..k-1
  std::vector<int> pcount;         // pcount[k]: measured rows of blocks 0..k-1
  bool dirty = false;

  void index();
  // The mean measured height, or def.
  double estimate();
  double height(int i);
  // The top of row i (i clamped to [0, n]) with gap after every row before it.
  double top(int i, double gap);
  // The row at offset y.
  int rowAt(double y, double gap);
  void set(int i, float h);
  void resize(int rows);
  // Every known height moves d rows; heights that leave [0, n) are lost.
  void shift(int d);
  // Every measured height is forgotten; the row count stays.
  void forget();

 private:
  // Position of block b in ids, or where it would go.
  size_t place(int b) const;
};

}  // namespace vexa::ui
