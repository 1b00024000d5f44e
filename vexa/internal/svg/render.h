#pragma once

// The renderer behind Doc: walks the drawing tree and paints fills and strokes (solid,
// current colour, linear and radial gradients) with 8-bit premultiplied source-over
// compositing, group opacity through layers, clip paths and masks. Renderers are pooled per
// process; a draw takes one and gives it back.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vexa/internal/svg/compile.h"
#include "vexa/internal/svg/stroke.h"
#include "vexa/internal/svg/svg.h"
#include "vexa/internal/vec/vec.h"

namespace vexa::svg {

// Layers held at once by one draw; the cap also bounds the nesting of masked and
// transparent groups. It shrinks for large canvases so layers stay within kLayerBytes.
inline constexpr int kMaxLayers = 32;
inline constexpr int kMinLayers = 4;
inline constexpr size_t kLayerBytes = size_t{256} << 20;
// Pixels one draw may spend on coverage, paint, compositing and masks (a shape counts as 256
// more): kWorkPerPixel times the canvas, within kMinWork and kMaxWork.
inline constexpr int64_t kWorkPerPixel = 1024;
inline constexpr int64_t kMinWork = int64_t{1} << 24;
inline constexpr int64_t kMaxWork = int64_t{1} << 30;
// Clip paths applied to clip paths, followed when drawing.
inline constexpr int kMaxClipChain = 16;
// A renderer going back to the pool keeps free layers only when each is at most this big
// (a 2048 x 2048 canvas), at most kKeepLayers of them, and only as far as all layers kept in
// the pool stay within kPoolLayerBytes; one whose scratch grew past kKeepScratch is dropped.
inline constexpr size_t kKeepLayerBytes = size_t{16} << 20;
inline constexpr size_t kKeepLayers = 8;
inline constexpr size_t kPoolLayerBytes = size_t{64} << 20;
inline constexpr size_t kKeepScratch = size_t{64} << 20;
// Scratch buffers held by all idle renderers together; a renderer that does not fit is dropped.
inline constexpr size_t kPoolScratchBytes = size_t{128} << 20;
// Idle renderers kept in the pool.
inline constexpr size_t kPoolSize = 8;

inline int div255(int x) { return (x + ((x + 128) >> 8) + 128) >> 8; }

struct px4 {
  int r = 0, g = 0, b = 0, a = 0;
};
px4 premul(const rgba& c, double alpha);

// The geometry of a gradient as plain values, for the per-pixel loop.
struct gradGeom {
  bool radial;
  uint8_t spread;
  double x1, y1, x2, y2, cx, cy, r, fx, fy, fr;
  static gradGeom of(const gradient& g) {
    return {g.radial, g.spread, g.x1, g.y1, g.x2, g.y2, g.cx, g.cy, g.r, g.fx, g.fy, g.fr};
  }
};

// (t, ok) for a point in gradient space: where it lies between the start (0) and the end
// (1) after the spread method, and whether it lies on the gradient at all.
inline std::pair<double, bool> gradientAt(const gradGeom& g, point p) {
  double t;
  if (g.radial) {
    if (g.r <= 0) return {1, true};
    double dr = g.r - g.fr, cdx = g.cx - g.fx, cdy = g.cy - g.fy, pdx = p.x - g.fx, pdy = p.y - g.fy;
    double A = cdx * cdx + cdy * cdy - dr * dr, B = pdx * cdx + pdy * cdy + g.fr * dr,
           C = pdx * pdx + pdy * pdy - g.fr * g.fr;
    if (std::fabs(A) < 1e-12) {
      if (B == 0) return {0, false};
      t = C / (2 * B);
    } else {
      double disc = B * B - A * C;
      if (disc < 0) return {0, false};
      double sq = std::sqrt(disc), t0 = (B + sq) / A, t1 = (B - sq) / A;
      t = std::max(t0, t1);
      if (g.fr + t * dr < 0) {
        t = std::min(t0, t1);
        if (g.fr + t * dr < 0) return {0, false};
      }
    }
  } else {
    double dx = g.x2 - g.x1, dy = g.y2 - g.y1, dd = dx * dx + dy * dy;
    if (dd == 0) return {1, true};
    t = ((p.x - g.x1) * dx + (p.y - g.y1) * dy) / dd;
  }
  if (g.spread == 1) {
    t = std::fmod(std::fabs(t), 2);
    if (t > 1) t = 2 - t;
  } else if (g.spread == 2) {
    t = t - std::floor(t);
  } else {
    t = std::clamp(t, 0.0, 1.0);
  }
  return {t, t >= 0 && t <= 1};
}
std::pair<double, bool> gradientAt(const gradient& g, point p);
void gradientLUT(const gradient& g, const rgba& current, double alpha, std::array<px4, 256>& out);

struct layer {
  std::vector<uint8_t, vec::BigAllocator<uint8_t>> pix;
  Rect dirty;
};

struct renderer {
  int w = 0, h = 0;
  rgba current;
  vec::Rasterizer z;
  // Coverage is read a row at a time from the rasteriser into this row, right where it is
  // used; covEvenOdd is the rule of the last covered shape.
  std::vector<uint8_t> covRow;
  bool covEvenOdd = false;
  polys flat, dashed, outline;
  stroker st;
  std::vector<std::unique_ptr<layer>> owned;  // every layer of this size
  std::vector<layer*> free;                   // those ready for reuse, a stack
  // Scratch masks for clips and masks, one per nesting level.
  std::deque<std::vector<uint8_t>> masks;  // a deque keeps outer levels in place
  int maskDepth = 0;
  int layersOut = 0;
  int layerCap = kMaxLayers;
  int64_t work = 0;

  void begin(int width, int height, rgba cur);
  // Trims what a pooled renderer keeps: at most `budget` bytes of layers.
  void trim(size_t budget);
  size_t layerBytes() const { return owned.size() * static_cast<size_t>(w) * h * 4; }
  size_t scratchBytes() const;

  void drawNode(const node& n, const matrix& ctm, layer& dst, double alpha);
  void content(const node& n, const matrix& m, layer& dst, double alpha);
  void fill(const shape& s, const matrix& m, layer& dst, double alpha, const box& bbox);
  void strokeShape(const shape& s, const matrix& m, layer& dst, double alpha, const box& bbox);
  bool cover(const polys& ps, bool evenOdd, Rect& rect);
  // Calls fn(y, row, x0, x1) for the runs of the last covered rectangle's rows that hold
  // coverage: row[x] is the coverage of column rect.x0 + x, and is 0 outside the runs.
  template <class Fn>
  void coveredRows(const Rect& rect, Fn&& fn) {
    std::pair<int, int> runs[vec::Rasterizer::kMaxRuns];
    for (int y = 0; y < rect.H(); ++y) {
      int n = z.Row(y, covEvenOdd, covRow.data(), runs);
      for (int i = 0; i < n; ++i) fn(rect.y0 + y, covRow.data(), runs[i].first, runs[i].second);
    }
  }
  void paintRect(layer& dst, const Rect& rect, const paint& p, double alpha, const matrix& m, const box& bbox);
  void composite(layer& dst, const layer& src, double alpha);
  void scale(layer& l, const std::vector<uint8_t>& mask);
  void clip(layer& l, const clipDef& cd, const matrix& m, const box& bbox, bool hasBox);
  std::vector<uint8_t>& clipMask(const clipDef& cd, const matrix& m, const box& bbox, bool hasBox, const Rect& rect,
                                 int chain);
  void clipNode(const node& n, const matrix& m, const Rect& rect, std::vector<uint8_t>& mask);
  void maskLayer(layer& l, const maskDef& md, const matrix& m, const box& bbox, bool hasBox);
  layer* takeLayer();
  void release(layer* l);
  std::vector<uint8_t>& pushMask(size_t n);
  void popMask() { --maskDepth; }
  bool spend(int64_t units);
};

// The process-wide pool.
std::unique_ptr<renderer> takeRenderer();
void giveRenderer(std::unique_ptr<renderer> r);

}  // namespace vexa::svg
