#pragma once

// The one shape of the CPU renderer: the rounded rectangle, with circular or continuous
// corners (whose curvature grows smoothly out of the straight edges, reaching 1.528665 times
// the radius along each edge). Coverage is analytic and evaluated at pixel centres: pixel
// (x, y) has its centre at (x + 0.5, y + 0.5). solidSpan gives the fully covered columns of a
// row so that every drawing routine fills interiors without per-pixel coverage.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vexa/internal/scene/geom.h"

namespace vexa::raster {

inline constexpr float contExtent = 1.528665f;
inline constexpr float contSmooth = 0.528665f;

// One continuous corner.
struct contCorner {
  float r = 0;    // radius
  float e = 0;    // extent along each edge: 1.528665 r
  float eff = 0;  // extent after the cut-back for tight neighbours
  float cx = 0;   // cut-back forced by the horizontal neighbour, 0 (full smoothing) .. 1 (circle)
  float cy = 0;   // the same for the vertical neighbour

  // Signed distance (pixels, negative inside) of a point u from the corner's vertical edge and
  // v from its horizontal edge, both measured inwards.
  float dist(float u, float v) const;
  // How far the curve lies inside the vertical edge on the line v from the horizontal edge:
  // (at, bound) with bound a value known to be inside.
  std::pair<float, float> inset(float v) const;
};

contCorner newContCorner(float r, float rh, float rv, float w, float h);

// A continuous corner's pixel coverage and row insets, n by n pixels from the corner's pixel
// outwards, for one placement of the corner on the pixel grid. Cards repeat the same corners
// frame after frame, and the corner's curve is costly to evaluate per pixel.
struct cornerTable {
  // The coverage also holds this many rows and columns outside the rectangle's pixels, where
  // the inner shape of a border or a ring reads the pixels of the outer one's edge.
  static constexpr int margin = 2;
  int n = 0;
  // Row iy, column ix, counted inwards from the corner, both from -margin: at
  // (iy + margin)·(n + margin) + ix + margin.
  std::vector<float> cov;
  std::vector<float> inset;  // the corner's inset on the row band iy, from 0
};

struct span {
  int lo = 0, hi = 0;  // lo >= hi: empty
};

// A small continuous shape whose corners are too close for corner tables: each pixel row's
// solid span and the coverage of the pixels outside it, for one shape at one place. Toggles,
// pills and knobs are drawn at the same places frame after frame.
struct smallTable {
  // Also this many rows and columns outside the rectangle's pixels, where a ring's inner shape
  // reads the outer one's edge.
  static constexpr int margin = 2;
  struct row {
    span solid;
    int a = 0, b = 0;  // stored columns: px0 − margin .. a and b .. px1 + margin
    size_t at = 0;     // their first value in cov
  };
  std::vector<row> rows;  // py0 − margin .. py1 + margin
  std::vector<float> cov;
};

struct shape {
  scene::Rect r;
  scene::Radii radii{};  // non-negative
  bool continuous = false;
  // Every corner square: each row inside the rectangle has the solid columns of the
  // rectangle. A tabled shape has them on the rows between its corner tables, mid0..mid1.
  bool square = false;
  span columns;
  int mid0 = 0, mid1 = 0;
  // Rows no corner's curve reaches, where every pixel takes the rectangle's coverage (boxSpan).
  int box0 = INT32_MIN, box1 = INT32_MAX;
  contCorner corners[4];
  // Continuous corners far enough apart that each corner's pixels depend on that corner and
  // its placement alone: they are read from tables (pixelCoverage, pixelSpan), made on first
  // use. A shape is used by one thread.
  bool tabled = false;
  int px0 = 0, px1 = 0, py0 = 0, py1 = 0;  // the pixel columns and rows the rectangle touches
  int tn[4] = {};                          // each corner's table size; 0 for a square corner
  mutable std::shared_ptr<const cornerTable> tables[4];
  // Continuous, not tabled and small: rows read from a table for this rectangle, made on
  // first use.
  bool small = false;
  mutable std::shared_ptr<const smallTable> smallRows;

  // Signed distance estimate of a continuous shape and whether a corner took part.
  std::pair<float, bool> contDist(float px, float py) const;
  // The coverage of pixel (x, y) from a corner's table; null outside the tables.
  const float* tabledAt(int x, int y) const;
  // Row y of the tables, for loops over a row's columns that would ask tabledAt of each: at(x)
  // is tabledAt(x, y), found without working out the corner again.
  struct tableSide {
    int lo = 0, hi = 0, base = 0;
    const float* row = nullptr;
  };
  struct tableRow {
    tableSide left, right;
    const tableSide* sideOf(int x) const {
      if (left.lo <= x && x < left.hi) return &left;
      if (right.lo <= x && x < right.hi) return &right;
      return nullptr;
    }
    const float* at(int x) const {
      const tableSide* s = sideOf(x);
      if (!s) return nullptr;
      return &s->row[s == &left ? x - s->base : s->base - x];
    }
  };
  tableRow tabledRow(int y) const;
  const cornerTable& table(int i) const;
  const smallTable& rowsTable() const;
  // The coverage of pixel (x, y) from the small table; null where it holds none.
  const float* smallAt(int x, int y) const;
  // Row y of the small table, for loops over a row's columns that would ask smallAt of each:
  // at(x) is smallAt(x, y), found without looking the row up again.
  struct smallRowRef {
    int lo = 0, a = 0, b = 0, hi = 0;  // the row's values: columns [lo, a) and [b, hi)
    const float* left = nullptr;       // column lo's
    const float* right = nullptr;      // column b's
    const float* at(int x) const {
      if (lo <= x && x < a) return left + (x - lo);
      if (b <= x && x < hi) return right + (x - b);
      return nullptr;
    }
  };
  smallRowRef smallRow(int y) const;
};

// scene::SatInt(std::floor(v)) and scene::SatInt(std::ceil(v)) without the library's rounding
// sequence, which every shape and fill set-up runs several times: below 2^23 the truncation
// is exact and off by one at most.
inline int floorI(float v) {
  if (!(v < 8388608.0f && v > -8388608.0f)) return scene::SatInt(std::floor(v));
  const int t = int(v);
  return t - (v < float(t) ? 1 : 0);
}
inline int ceilI(float v) {
  if (!(v < 8388608.0f && v > -8388608.0f)) return scene::SatInt(std::ceil(v));
  const int t = int(v);
  return t + (v > float(t) ? 1 : 0);
}

// The coverage of a pixel square against an axis-aligned rectangle.
inline float boxCoverage(const scene::Rect& r, float px, float py) {
  float cx = std::min(r.X + r.W, px + 0.5f) - std::max(r.X, px - 0.5f);
  float cy = std::min(r.Y + r.H, py + 0.5f) - std::max(r.Y, py - 0.5f);
  return std::clamp(cx, 0.0f, 1.0f) * std::clamp(cy, 0.0f, 1.0f);
}

// A negative radius marks continuous corners (callers pass Corners of the scene).
shape newShape(const scene::Rect& rc, const scene::Radii& radii);
// The part of the pixel centred at (px, py) inside the shape, 0..1.
float coverage(const shape& s, float px, float py);
float contCoverage(const shape& s, float px, float py);
// Horizontal inset of corner i at distance v from its horizontal edge.
float inset(const shape& s, int i, float v);

// Columns fully inside s for every y in y0..y1; empty when the band leaves the rectangle.
span solidSpan(const shape& s, float y0, float y1);
// The same for the pixel row y, and the coverage of pixel (x, y), from the corner tables
// when the shape has them.
span pixelSpanCurved(const shape& s, int y);
inline span pixelSpan(const shape& s, int y) {
  if (y >= s.mid0 && y < s.mid1) return s.columns;
  if (!s.square) return pixelSpanCurved(s, y);
  if (float(y) < s.r.Y || s.r.Y + s.r.H < float(y + 1)) return {};
  return s.columns;
}
// The columns of the pixel row y where pixelCoverage is boxCoverage of the rectangle, as no
// corner's curve reaches them: the straight runs of a ring, whose pixels need no corner.
span boxSpanCurved(const shape& s, int y);
inline span boxSpan(const shape& s, int y) {
  if (y >= s.box0 && y < s.box1) return {INT32_MIN, INT32_MAX};
  return boxSpanCurved(s, y);
}
inline const float* shape::tabledAt(int x, int y) const {
  bool right = x - px0 >= px1 - 1 - x, bottom = y - py0 >= py1 - 1 - y;
  int i = bottom ? (right ? 2 : 3) : (right ? 1 : 0);
  int ix = right ? px1 - 1 - x : x - px0, iy = bottom ? py1 - 1 - y : y - py0;
  constexpr int m = cornerTable::margin;
  if (tn[i] == 0 || ix < -m || iy < -m || ix >= tn[i] || iy >= tn[i]) return nullptr;
  // Made on the shape's first read of the corner.
  const cornerTable& t = tables[i] ? *tables[i] : table(i);
  return &t.cov[size_t(iy + m) * size_t(t.n + m) + size_t(ix + m)];
}
inline shape::tableRow shape::tabledRow(int y) const {
  tableRow t;
  if (!tabled) return t;
  bool bottom = y - py0 >= py1 - 1 - y;
  int iy = bottom ? py1 - 1 - y : y - py0;
  constexpr int m = cornerTable::margin;
  // tabledAt's first column of the right half.
  const int64_t half = (int64_t(px0) + px1) >> 1;
  auto side = [&](int i, bool right) {
    tableSide d;
    if (tn[i] == 0 || iy < -m || iy >= tn[i]) return d;
    const cornerTable& c = tables[i] ? *tables[i] : table(i);
    d.row = &c.cov[size_t(iy + m) * size_t(c.n + m)];
    if (right) {
      d.lo = int(std::max<int64_t>(half, int64_t(px1) - tn[i])), d.hi = px1 + m, d.base = px1 - 1 + m;
    } else {
      d.lo = px0 - m, d.hi = int(std::min<int64_t>(half, int64_t(px0) + tn[i])), d.base = px0 - m;
    }
    return d;
  };
  t.left = side(bottom ? 3 : 0, false);
  t.right = side(bottom ? 2 : 1, true);
  return t;
}
inline float pixelCoverage(const shape& s, int x, int y) {
  if (s.tabled) {
    if (const float* c = s.tabledAt(x, y)) return *c;
    // Within the rectangle's pixels and the tables' margin but outside the tables no corner's
    // curve reaches the pixel: the curve's coverage there is the rectangle's.
    constexpr int m = cornerTable::margin;
    if (x >= s.px0 - m && x < s.px1 + m && y >= s.py0 - m && y < s.py1 + m) {
      return boxCoverage(s.r, float(x) + 0.5f, float(y) + 0.5f);
    }
  } else if (s.small) {
    if (const float* c = s.smallAt(x, y)) return *c;
  }
  return coverage(s, float(x) + 0.5f, float(y) + 0.5f);
}

}  // namespace vexa::raster
