// The clip stack of a band member, and clip masks for the GPU batch builder.

#include <algorithm>
#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/pool.h"

namespace vexa::raster {

using scene::IntRect;

namespace {

// Narrows the bounds to the device bounds of c (valid).
void narrow(const clip& c, int& x0, int& y0, int& x1, int& y1) {
  // Rounds outward, so a pixel the clip only partly covers stays inside: X = 0.3 and W = 10 give
  // columns 0 to 11. The bounds only cull; partial coverage is worked out per pixel.
  scene::Rect b = c.transform.Bounds(c.sh.r);
  x0 = std::max(x0, scene::SatInt(std::floor(b.X)));
  y0 = std::max(y0, scene::SatInt(std::floor(b.Y)));
  x1 = std::min(x1, scene::SatInt(std::ceil(b.X + b.W)));
  y1 = std::min(y1, scene::SatInt(std::ceil(b.Y + b.H)));
}

}  // namespace

// FoldClip may rewrite both rect and t, so the corners, shape and inverse below must come from the
// folded pair and not from op. A pure translation ends up in the rectangle and leaves t.Set false,
// which opens the untransformed paths.
void bandRenderer::push(const scene::Op& op) {
  clip c;
  scene::Rect rect = op.Rect;
  scene::Affine t = op.Transform;
  scene::FoldClip(rect, t);
  scene::Radii radii = scene::Corners(rect, op.Radii, op.Continuous);
  c.sh = newShape(rect, radii);
  c.round = radii[0] != 0 || radii[1] != 0 || radii[2] != 0 || radii[3] != 0;
  c.transform = t;
  auto [inv, ok] = t.Inverse();
  c.inverse = inv, c.valid = ok;
  // The cache is two ints, lo and hi, for each row of area, filled on demand by stackSolid. The
  // clip keeps an offset, not a pointer, because a later push can reallocate spanBuf.
  if (c.sh.continuous && !t.Set) {
    c.spans = int(spanBuf.size());
    spanBuf.resize(spanBuf.size() + 2 * size_t(std::max(area.Dy(), 0)), noSpan);
  }
  // The bounds are those of the stack below narrowed by this clip's, unless a clip is invalid.
  const bool narrows = c.valid && std::ranges::all_of(clips, &clip::valid);
  // Validity was read before this move; the bounds are narrowed from the stored clip.
  clips.push_back(std::move(c));
  if (narrows) {
    narrow(clips.back(), x0, y0, x1, y1);
  } else {
    updateBounds();
  }
  newStamp();
}

// Every change to the stack takes a new stamp, which makes results cached under the old one stale
// without clearing them. Zero is kept for "never computed".
void bandRenderer::newStamp() {
  if (++stackStamp == 0) {
    // Wrapped: no stale stamp may match again.
    std::fill(rowStamps.begin(), rowStamps.end(), 0);
    solidStamp = 0;
    stackStamp = 1;
  }
}

// Finds a box that all clips cover fully and keeps it until the stack changes. The result speaks
// for the rows alone: cols can still be empty when it returns true.
bool bandRenderer::solidBox(span& rows, span& cols) {
  if (solidStamp != stackStamp) {
    solidStamp = stackStamp;
    solidRows = {y0, y1}, solidCols = {x0, x1};
    for (const clip& c : clips) {
      const shape& sh = c.sh;
      if (c.transform.Set) {
        // One transformed clip rules out a solid box, so the rows are emptied and the columns are
        // left as they stand.
        solidRows = {};
        break;
      }
      // pixelSpan gives the columns on the rows between the corners, and for square corners
      // on the rectangle's whole rows.
      span r = {sh.mid0, sh.mid1};
      if (sh.square) {
        const float top = sh.r.Y, bottom = sh.r.Y + sh.r.H;
        // Rounds inward to keep only whole rows: Y = 0.3 and H = 10 give rows 1 to 10. A NaN edge
        // gives no rows.
        r = std::isnan(top) || std::isnan(bottom)
                ? span{}
                : span{scene::SatInt(std::ceil(top)), scene::SatInt(std::floor(bottom))};
      }
      solidRows = {std::max(solidRows.lo, r.lo), std::min(solidRows.hi, r.hi)};
      solidCols = {std::max(solidCols.lo, sh.columns.lo), std::min(solidCols.hi, sh.columns.hi)};
    }
  }
  rows = solidRows, cols = solidCols;
  return rows.lo < rows.hi;
}

void bandRenderer::pop() {
  if (clips.empty()) return;
  // Clips leave in the reverse order of their pushes, so the cache of the top clip is the tail of
  // spanBuf and truncating frees just that.
  if (clips.back().spans >= 0) spanBuf.resize(size_t(clips.back().spans));
  clips.pop_back();
  // Narrowing can't be undone from the bounds alone, so they are rebuilt from area and the clips
  // that remain.
  updateBounds();
  newStamp();
}

void bandRenderer::updateBounds() {
  x0 = area.Min.X, y0 = area.Min.Y, x1 = area.Max.X, y1 = area.Max.Y;
  for (const clip& c : clips) {
    if (!c.valid) {
      x1 = x0, y1 = y0;
      return;
    }
    narrow(c, x0, y0, x1, y1);
  }
}

span bandRenderer::stackSolid(int y) {
  span out{x0, x1};
  for (clip& c : clips) {
    if (c.transform.Set) return {x0, x0};
    span sp;
    // Rows outside area have no slot in the cache and are computed each time.
    if (c.spans < 0 || y < area.Min.Y || y >= area.Max.Y) {
      sp = pixelSpan(c.sh, y);
    } else {
      int32_t* e = &spanBuf[size_t(c.spans) + 2 * size_t(y - area.Min.Y)];
      if (e[0] == noSpan) {
        span s2 = pixelSpan(c.sh, y);
        e[0] = s2.lo, e[1] = s2.hi;
      }
      sp = {e[0], e[1]};
    }
    out.lo = std::max(out.lo, sp.lo), out.hi = std::min(out.hi, sp.hi);
  }
  // Disjoint spans leave lo above hi, which also means empty.
  return out;
}

// Multiplies the coverages of all clips at the pixel's centre, starting from 1 for an empty stack.
float bandRenderer::clipCoverage(int x, int y) const {
  float px = float(x) + 0.5f, py = float(y) + 0.5f, cov = 1;
  for (const clip& c : clips) {
    if (c.transform.Set) {
      if (!c.valid) return 0;
      cov *= transformedCoverage(c.sh, c.transform, c.inverse, px, py);
    } else if (c.round) {
      cov *= pixelCoverage(c.sh, x, y);
    } else {
      const scene::Rect& r = c.sh.r;
      // Distance to the nearer edge plus a half, clamped, on each axis: with r.X = 0.3, column 0
      // has its centre at 0.5 and gets 0.5 - 0.3 + 0.5 = 0.7.
      cov *= std::clamp(std::min(px - r.X, r.X + r.W - px) + 0.5f, 0.0f, 1.0f) *
             std::clamp(std::min(py - r.Y, r.Y + r.H - py) + 0.5f, 0.0f, 1.0f);
    }
    if (cov == 0) return 0;
  }
  return cov;
}

namespace {

struct maskClip {
  shape sh;
  scene::Affine transform, inverse;
  bool valid = true;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct clipMasker {
  scene::Image* dst = nullptr;
  IntRect area;
  std::vector<maskClip> clips;
  bool transformed = false;

  // Writes every pixel of its row, zeros included, so old contents of dst never show through. Here
  // lo and hi bound where anything can be covered, while slo and shi bound where all untransformed
  // clips are solid.
  void row(int y) {
    int w = area.Dx();
    uint8_t* p = dst->Pix.data() + size_t(4) * w * y;
    int Y = area.Min.Y + y;
    int lo = area.Min.X, hi = area.Max.X, slo = lo, shi = hi;
    auto zero = [&](int from, int to) {
      if (to > from) std::fill(p + 4 * (from - area.Min.X), p + 4 * (to - area.Min.X), 0);
    };
    for (const maskClip& c : clips) {
      if (!c.valid || Y < c.y0 || Y >= c.y1) {
        zero(area.Min.X, area.Max.X);
        return;
      }
      lo = std::max(lo, c.x0), hi = std::min(hi, c.x1);
      if (!c.transform.Set) {
        span s = pixelSpan(c.sh, Y);
        slo = std::max(slo, s.lo), shi = std::min(shi, s.hi);
      }
    }
    if (hi <= lo) {
      zero(area.Min.X, area.Max.X);
      return;
    }
    zero(area.Min.X, lo);
    zero(hi, area.Max.X);
    for (int x = lo; x < hi;) {
      uint8_t* q = p + 4 * (x - area.Min.X);
      if (slo <= x && x < shi && !transformed) {
        for (int k = x; k < shi && k < hi; k++, q += 4) q[0] = q[1] = q[2] = 0, q[3] = 255;
        x = std::min(shi, hi);
        continue;
      }
      float cov = 1;
      bool outside = x < slo || x >= shi;
      for (const maskClip& c : clips) {
        // Within the solid span an untransformed clip contributes exactly 1, so only transformed
        // clips need evaluating there.
        if (!c.transform.Set && !outside) continue;
        cov *= transformedCoverage(c.sh, c.transform, c.inverse, float(x) + 0.5f, float(Y) + 0.5f);
        if (cov == 0) break;
      }
      q[0] = q[1] = q[2] = 0, q[3] = to8(cov);
      x++;
    }
  }
  static void part(void* ctx, int, int y) { static_cast<clipMasker*>(ctx)->row(y); }
};

}  // namespace

void ClipMask(scene::Image& dst, std::span<const scene::ClipShape> clips, IntRect area) {
  int w = std::max(area.Dx(), 0), h = std::max(area.Dy(), 0);
  if (dst.W != w || dst.H != h) {
    dst.W = w, dst.H = h;
    // An image that has a Scene and no pixels is left without storage; the size check further down
    // then skips the drawing.
    if (!(dst.Scene != nullptr && dst.Pix.empty())) dst.Pix.resize(size_t(4) * w * h);
    dst.Changed();
  }
  clipMasker m;
  m.dst = &dst;
  m.area = area;
  for (const scene::ClipShape& cs : clips) {
    maskClip c;
    c.sh = newShape(cs.Rect, scene::Corners(cs.Rect, cs.Radii, cs.Continuous));
    c.transform = cs.Transform;
    auto [inv, ok] = cs.Transform.Inverse();
    c.inverse = inv, c.valid = ok;
    if (cs.Transform.Perspective()) {
      // Perspective clips get no culling box, so each row and column is tested by coverage.
      c.x0 = c.y0 = INT32_MIN, c.x1 = c.y1 = INT32_MAX;
    } else {
      scene::Rect b = cs.Transform.Bounds(cs.Rect);
      c.x0 = scene::SatInt(std::floor(b.X)) - 3, c.x1 = scene::SatInt(std::ceil(b.X + b.W)) + 3;
      c.y0 = scene::SatInt(std::floor(b.Y)) - 3, c.y1 = scene::SatInt(std::ceil(b.Y + b.H)) + 3;
    }
    m.transformed = m.transformed || cs.Transform.Set;
    m.clips.push_back(c);
  }
  if (dst.Pix.size() >= size_t(4) * w * h && h > 0) {
    // One member per 131072 pixels, capped by processors and maxWorkers: 640 × 520 gives 2, and
    // anything under 262144 pixels runs on the calling thread.
    int members = std::min(int(int64_t(w) * h / 131072), std::min(processors(), maxWorkers));
    if (members > 1) {
      // A shape makes its corner tables on first use and is not for sharing: make them here,
      // before the rows are shared out.
      for (const maskClip& c : m.clips) {
        for (int i = 0; i < 4; i++) {
          if (c.sh.tabled && c.sh.tn[i] > 0) c.sh.table(i);
        }
        if (c.sh.small) c.sh.rowsTable();
      }
      team t;
      t.run(members, h, &clipMasker::part, &m);
    } else {
      for (int y = 0; y < h; y++) m.row(y);
    }
  }
  // Marks the image changed even if size and clips are the same, since its pixels were redrawn.
  dst.Changed();
}

std::unique_ptr<scene::Image> ClipMask(std::span<const scene::ClipShape> clips, IntRect area) {
  auto img = std::make_unique<scene::Image>(std::max(area.Dx(), 0), std::max(area.Dy(), 0));
  ClipMask(*img, clips, area);
  return img;
}

}  // namespace vexa::raster
