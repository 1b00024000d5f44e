#pragma once

// A coverage rasteriser for paths in pixel coordinates: every segment adds its signed change of
// coverage to the cells of the rows it crosses, and a running sum along each row gives the
// exact area coverage of each pixel. Both the SVG renderer and the UI path painter keep one per
// owner and reuse it from shape to shape; after the first Reset of a size nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace vexa::vec {

// Storage for the large buffers of drawing (coverage cells, canvas layers): allocations of
// several megabytes are aligned and marked for huge pages, since a shape's rows lie a whole
// canvas row apart and would otherwise cost a page-table walk each.
void* allocateBytes(size_t bytes);
void freeBytes(void* p, size_t bytes);

template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocateBytes(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { freeBytes(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const BigAllocator<U>&) const {
    return true;
  }
};

// How many line segments a curve becomes, from k (2 for quadratics, 3 for cubics) and the
// largest squared second difference of its points.
int CurveSteps(double k, float dd);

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

  // One row of coverage for callers that consume a mask row by row: writes the bytes of some
  // runs of columns of row y into out (a buffer of W() bytes) and stores the runs, left to
  // right, as [begin, end) pairs in runs (room for kMaxRuns); returns how many. Every byte
  // outside the runs is 0 and is not written. Open subpaths are not closed here.
  static constexpr int kMaxRuns = 33;
  int Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const;
  // The w cells of row y, whose running sum from column 0 is the row's coverage before the
  // rule is applied.
  const float* Cells(int y) const { return acc_.data() + static_cast<size_t>(y) * static_cast<size_t>(w_); }
  // Whether any cell of row y was written since Reset.
  bool Written(int y) const { return written_[static_cast<size_t>(y)] != 0; }

 private:
  void segment(float ax, float ay, float bx, float by);
  void add(float* row, int64_t x, float v) const;
  void touch(int64_t y, int64_t a, int64_t b);
  template <bool kEvenOdd>
  int row(int y, uint8_t* out, std::pair<int, int>* runs) const;
  void read(bool evenOdd, std::span<uint8_t> dst, int stride) const;

  int w_ = 0;
  int h_ = 0;
  std::vector<float, BigAllocator<float>> acc_;  // storage; the first w_*h_ cells are in use
  // Rows are cut into at most 64 blocks of 1 << shift_ cells; per row, a bit for every block
  // that holds cells written since Reset. Every cell of the other blocks is zero, so Reset
  // zeroes only written blocks and the readers never read the others.
  int shift_ = 6;
  std::vector<uint64_t> written_;
  float pen_x_ = 0, pen_y_ = 0;
  float first_x_ = 0, first_y_ = 0;
  bool open_ = false;
};

}  // namespace vexa::vec
