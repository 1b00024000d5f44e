#pragma once

// A coverage rasteriser for paths in pixel coordinates: every segment adds its signed change of
// coverage to the cells of the rows it crosses, and a running sum along each row gives the
// exact area coverage of each pixel. That sum is the right coverage wherever the winding inside
// a pixel takes at most two neighbouring values; where parts of a path share a pixel (a stroke's
// folded inner join, shapes of opposite winding, an overlap at an edge) it would count the
// overlap twice or let the windings cancel. So every cell also records which run of joined,
// y-monotone edges crossed it, and where two runs share a cell, that stretch of the row is
// computed again from the edges crossing it: cut into slabs at the edges' ends and crossings,
// inside which the edges keep their order, so the non-zero and even-odd rules pick the edges
// that bound the union and only those add their areas. Both the SVG renderer and the UI path painter keep one per owner and reuse it
// from shape to shape; after the first Reset of a size nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

// The loops of drawing are also built for AVX2, the build picked once at load where the
// processor has it: the three-operand forms spare the register copies of SSE's two-operand
// ones. The sums are the same operations either way (no fused multiply-add). Clang takes no
// such builds of templates, nor of functions used before their definition: one build there.
#if defined(__x86_64__) && !defined(__AVX2__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define VEXA_VEC_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define VEXA_VEC_WIDE
#endif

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
  void LineTo(float x, float y) {
    const float ax = pen_x_, ay = pen_y_;
    pen_x_ = x;
    pen_y_ = y;
    segment(ax, ay, x, y);
  }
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
  // Bytes of storage held, for owners that keep rasterisers in a pool.
  size_t Bytes() const;

  // One row of coverage for callers that consume a mask row by row: writes the bytes of some
  // runs of columns of row y into out (a buffer of W() bytes) and stores the runs, left to
  // right, as [begin, end) pairs in runs (room for kMaxRuns); returns how many. Every byte
  // outside the runs is 0 and is not written. Open subpaths are not closed here.
  static constexpr int kMaxRuns = 33;
  // Not for two threads at once on one rasteriser: rows computed again share its scratch.
  int Row(int y, bool evenOdd, uint8_t* out, std::pair<int, int>* runs) const;
  // Whether row y is computed from its edges because parts of the path share a cell there (for
  // tests and benchmarks).
  bool Shared(int y) const { return shared_[static_cast<size_t>(y)] != 0; }
  // Whether rows are summed cell by cell over their written blocks instead of over the cells
  // the edges wrote (for tests: both must give the same bytes).
  void SumEveryCell(bool on) { everyCell_ = on; }

  // Past this much work (edges times slabs) a stretch of a row is measured along 16 lines
  // across it instead, so that no input costs more than a bounded time per stretch.
  static constexpr int64_t kRowWork = int64_t{1} << 16;

 private:
  // A line segment kept for rows computed again, top to bottom.
  struct edge {
    float x0, y0, x1, y1;
    float dir;
    float dxdy;
  };
  void segment(float ax, float ay, float bx, float by);
  template <bool kInside = false>
  void touch(int64_t y, int64_t a, int64_t b);
  void touchPair(int64_t y, int64_t a, uint64_t bits);
  template <bool kInside = false>
  void mark(int64_t y, int64_t a, int64_t b, uint32_t cur);
  uint32_t markOf(uint32_t o, uint32_t cur) const;
  void shareSpan(int64_t y, int64_t lo, int64_t hi);
  template <bool kEvenOdd>
  int row(int y, uint8_t* out, std::pair<int, int>* runs) const;
  template <bool kEvenOdd>
  int exactRow(int y, uint8_t* out, std::pair<int, int>* runs) const;
  struct reach;
  template <bool kEvenOdd>
  void exactRegion(int y, int r0, int r1, std::span<const reach> edges, float wind, uint8_t* out) const;
  void activeAt(int y) const;
  void read(bool evenOdd, std::span<uint8_t> dst, int stride) const;

  int w_ = 0;
  int h_ = 0;
  std::vector<float, BigAllocator<float>> acc_;  // storage; the first w_*h_ cells are in use
  // Rows are cut into at most 64 blocks of 1 << shift_ cells. Every cell of a block none of
  // whose cells' bits (below) is set is zero, so the readers never read them.
  int shift_ = 6;
  // Per row, a bit for every cell written since Reset (words_ words a row): a row is read as
  // spans of unwritten cells, over which the sum holds and one fill writes the bytes, between
  // the few cells the edges wrote. Reset zeroes only the cells (and marks) of set bits.
  int words_ = 0;
  std::vector<uint64_t> cells_;
  bool everyCell_ = false;
  // Per cell, the run of joined y-monotone edges that crossed it (high 15 bits) and the last of
  // its edges there (low 15 bits); kMulti once a second edge of the run crossed it, kPair where
  // the next run's first edge joined the one edge there; kMixed once any other edge did. Kept
  // in the same blocks as acc_. A run is one subpath's edges between turns in y direction,
  // numbered from 1.
  static constexpr uint32_t kMixed = 0xFFFFFFFF, kMulti = 0x10000, kPair = 0x8000, kSegMask = 0x7FFF;
  static uint16_t nextChain(uint16_t id) { return static_cast<uint16_t>(id % 0x7FFE + 1); }
  std::vector<uint32_t, BigAllocator<uint32_t>> own_;
  uint32_t seg_ = 0;  // edges drawn since Reset, two more between subpaths
  uint32_t firstSeg_ = 0;  // the subpath's first edge
  // Whether the edge being drawn (which ends at the pen) ends at the subpath's first point.
  bool closing() const { return pen_x_ == first_x_ && pen_y_ == first_y_ && seg_ != firstSeg_; }
  std::vector<uint8_t> shared_;  // per row: a cell there is kMixed
  std::vector<std::pair<int, int>> mixedSpan_;  // per shared row: the first and last kMixed cell
  uint16_t chain_ = 1;
  float chainDir_ = 0;  // the current run's direction, 0 before a subpath's first slanted edge
  std::vector<edge> edges_;
  // Rows computed again walk down the edges in order of their first row.
  mutable bool indexed_ = false;
  mutable std::vector<int32_t> starts_, order_, active_;
  struct reach {
    float lo, hi;  // the columns an active edge spans in the row
    float rise;    // the part of the row's height it spans, times its direction
    int32_t edge;
  };
  mutable std::vector<reach> reach_, pick_;
  mutable int sweepRow_ = -1;
  mutable std::vector<float> exact_;
  mutable std::vector<float> ys_;
  struct slabEdge {
    float xa, xb, xm, dir;
  };
  mutable std::vector<slabEdge> slab_;
  mutable std::vector<float> lanes_;  // a stretch's edges by field, four to a group
  mutable std::vector<std::pair<float, float>> stack_;
  float pen_x_ = 0, pen_y_ = 0;
  float first_x_ = 0, first_y_ = 0;
  bool open_ = false;
};

}  // namespace vexa::vec
