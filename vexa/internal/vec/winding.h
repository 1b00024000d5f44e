#pragma once

// A rasteriser that takes the union of overlapping parts of a path. Most pixel rows hold edges
// that each cross cells of their own and run through the whole row; there the summed signed
// areas of Rasterizer are exact, and they are used. Where pieces of edges share a cell, or an
// edge starts or ends inside the row (so the winding between edges can change within the row),
// the row is cut into kSubRows strips and in each strip the winding is followed along the row
// exactly, so the non-zero and even-odd rules apply to the winding at every point rather than
// to a sum of signed areas. A piece of an edge adds, in every cell it crosses, a step at its
// middle there weighted by the part of the strip's height it spans: one edge alone still gives
// its exact area, and parts that overlap or have opposite windings no longer add up or cancel.
// The interface is Rasterizer's. The painters still use Rasterizer: on the path benchmark's
// strokes most rows hold pieces that share cells (a stroke's inner joins fold back to its
// middle), so this costs 0.7 to 2.2 times cairo against Rasterizer's 0.28 to 0.55; and where
// two edges lie on one line with different heights in a strip (a join's side on a segment's
// end), the steps at their middles leave a sliver, up to 4 levels in flat insides. Its pieces
// take memory in proportion to the rows each segment crosses.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vexa/internal/vec/vec.h"

namespace vexa::vec {

class WindingRasterizer {
 public:
  static constexpr int kMaxCurveSegments = 100;
  static constexpr int kSubRows = 4;
  static constexpr int kMaxRuns = 33;

  void Reset(int w, int h);
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void QuadTo(float bx, float by, float cx, float cy);
  void CubeTo(float bx, float by, float cx, float cy, float dx, float dy);
  void ClosePath();
  void Mask(std::span<uint8_t> dst, int stride);
  void MaskEvenOdd(std::span<uint8_t> dst, int stride);

  int W() const { return w_; }
  int H() const { return h_; }
  float PenX() const { return pen_x_; }
  float PenY() const { return pen_y_; }
  float FirstX() const { return first_x_; }
  float FirstY() const { return first_y_; }
  bool Open() const { return open_; }
  // Cells of accumulation storage held (for tests of reuse).
  size_t Capacity() const { return area_.Capacity(); }

  // As Rasterizer::Row: bytes of some runs of row y into out (W() bytes), the runs as
  // [begin, end) pairs, left to right; every byte outside them is 0 and not written.
  int Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const;

 public:
  // Row's scratch (per thread) holds these.
  struct crossing {
    float x;  // where the winding steps, clamped to [0, w]
    float w;  // by how much: the edge's direction times the part of the strip it spans
  };
  // Consecutive pieces of one row that continue each other in one direction.
  struct chain {
    int a, b;  // the mask cells they cross, -1 when all lie left of the mask
    float dir;
    int32_t first;  // the first piece, n pieces along the row's list
    int n;
    bool full;  // whether they span the row's whole height
  };

 private:
  // The part of one line segment inside one pixel row, top to bottom.
  struct piece {
    float xa, ya, xb, yb;
    float dir;     // +1 where the segment runs down, -1 where it runs up
    int32_t next;  // the row's previous piece, -1 ending the row's list
  };
  void segment(float ax, float ay, float bx, float by);
  bool chains(int y) const;
  void crossings(int y, const chain& c, std::vector<crossing>* xs) const;
  template <bool kEvenOdd>
  int mixedRow(int y, uint8_t* out, std::pair<int, int>* runs) const;
  void read(bool evenOdd, std::span<uint8_t> dst, int stride) const;

  int w_ = 0;
  int h_ = 0;
  Rasterizer area_;
  std::vector<piece> pieces_;
  std::vector<int32_t> head_;  // per row, its newest piece
  float pen_x_ = 0, pen_y_ = 0;
  float first_x_ = 0, first_y_ = 0;
  bool open_ = false;
};

}  // namespace vexa::vec
