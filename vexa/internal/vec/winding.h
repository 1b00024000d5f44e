#pragma once

// A rasteriser that takes the union of overlapping parts of a path: each pixel row is cut into
// kSubRows strips, and in each strip the path's winding is followed along the row exactly, so
// the non-zero and even-odd rules apply to the winding at every point rather than to a sum of
// signed areas. A piece of an edge adds, in every cell it crosses, a step at its middle there
// weighted by the part of the strip's height it spans: one edge alone still gives its exact
// area, and parts that overlap or have opposite windings no longer add up or cancel. The
// interface is Rasterizer's. The painters still use Rasterizer: this one costs two to four
// times as much on strokes made of overlapping pieces, and it leaves some flat insides of
// the SVG test icons up to 4 levels off at 150 px.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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
  // Strips of crossing storage held (for tests of reuse).
  size_t Capacity() const { return strips_.size(); }

  // As Rasterizer::Row: bytes of some runs of row y into out (W() bytes), the runs as
  // [begin, end) pairs, left to right; every byte outside them is 0 and not written.
  int Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const;

 private:
  struct crossing {
    float x;  // where the winding steps, clamped to [0, w]
    float w;  // by how much: the edge's direction times the part of the strip it spans
  };
  void segment(float ax, float ay, float bx, float by);
  template <bool kEvenOdd>
  int row(int y, uint8_t* out, std::pair<int, int>* runs) const;
  void read(bool evenOdd, std::span<uint8_t> dst, int stride) const;

  int w_ = 0;
  int h_ = 0;
  // The crossings of each strip, h_ * kSubRows lists in use; their storage is kept on Reset.
  std::vector<std::vector<crossing>> strips_;
  float pen_x_ = 0, pen_y_ = 0;
  float first_x_ = 0, first_y_ = 0;
  bool open_ = false;
};

}  // namespace vexa::vec
