#pragma once

// A coverage rasteriser for paths in pixel coordinates: every segment adds its signed change of
// coverage to the cells of the rows it crosses, and a running sum along each row gives the
// exact area coverage of each pixel. Both the SVG renderer and the UI path painter keep one per
// owner and reuse it from shape to shape; after the first Reset of a size nothing is allocated.

#include <cstddef>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vexa::vec {

class Rasterizer {
 public:
  // Each curve becomes at most this many line segments.
  static constexpr int kMaxCurveSegments = 100;

  // Prepares an empty w x h mask (negative sizes count as 0). The accumulation storage grows
  // only when a larger mask is asked for; otherwise the cells in use are zeroed in place.
  void Reset(int w, int h);

  // Closes an open subpath with a line to its first point, then starts a new one at (x, y).
  void MoveTo(float x, float y);
  // A line from the pen to (x, y); does not look at or change the open flag.
  void LineTo(float x, float y);
  // A quadratic curve from the pen with control b and end c.
  void QuadTo(float bx, float by, float cx, float cy);
  // A cubic curve from the pen with controls b, c and end d.
  void CubeTo(float bx, float by, float cx, float cy, float dx, float dy);
  // A line back to the first point when a subpath is open.
  void ClosePath();

  // Writes the coverage by the nonzero rule, w bytes per row, rows stride bytes apart. The
  // caller gives at least (h - 1) * stride + w bytes. Closes an open subpath first.
  void Mask(std::span<uint8_t> dst, int stride);
  // The same by the even-odd rule.
  void MaskEvenOdd(std::span<uint8_t> dst, int stride);

  int W() const { return w_; }
  int H() const { return h_; }
  float PenX() const { return pen_x_; }
  float PenY() const { return pen_y_; }
  float FirstX() const { return first_x_; }
  float FirstY() const { return first_y_; }
  bool Open() const { return open_; }
  // Cells of accumulation storage held (for tests of reuse).
  size_t Capacity() const { return acc_.size(); }

  // After a reader: the columns [begin, end) of row y that may hold non-zero bytes; every
  // byte of the row outside them is 0. Lets callers skip the empty parts of a wide mask.
  std::pair<int, int> Span(int y) const { return {span_begin_[y], span_end_[y]}; }

 private:
  void segment(float ax, float ay, float bx, float by);
  void add(float* row, int64_t x, float v) const;
  void touch(int64_t y, int64_t a, int64_t b);
  template <bool kEvenOdd>
  void read(std::span<uint8_t> dst, int stride);

  int w_ = 0;
  int h_ = 0;
  std::vector<float> acc_;  // storage; the first w_*h_ cells are in use
  // Per row, the lowest and highest cell written since Reset (lo > hi for none). Every cell
  // outside these runs is zero, so Reset zeroes only them and the readers skip the rest.
  std::vector<int32_t> lo_, hi_;
  std::vector<int32_t> span_begin_, span_end_;
  float pen_x_ = 0, pen_y_ = 0;
  float first_x_ = 0, first_y_ = 0;
  bool open_ = false;
};

}  // namespace vexa::vec
