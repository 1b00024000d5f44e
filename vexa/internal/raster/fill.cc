// Filled rounded rectangles with optional (dashed, painted) borders, and holes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {
namespace {

// The rows where pixelSpan of sh is its columns: clear of the corners, or for square corners
// the rectangle's whole rows.
span columnRows(const shape& sh) {
  if (!sh.square) return {sh.mid0, sh.mid1};
  const float top = sh.r.Y, bottom = sh.r.Y + sh.r.H;
  if (std::isnan(top) || std::isnan(bottom)) return {};
  return {ceilI(top), floorI(bottom)};
}

span meet(span a, span b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The shapes of a fill and its border.
struct fillShapes {
  scene::Radii radii, bw;
  bool hasBorder, innerSized = false;
  // Made in place: a fill's set-up would otherwise build each shape twice and drop one.
  shape outer, inner;
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;

  fillShapes(const scene::Op& op, int x0, int y0, int x1, int y1)
      : radii(scene::Corners(op.Rect, op.Radii, op.Continuous)),
        bw(op.BorderColor.A == 0 ? scene::Radii{} : op.Border),
        hasBorder(bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0),
        outer(newShape(op.Rect, radii)),
        // Without a border the inner shape is never read.
        inner(hasBorder ? innerShape(op.Rect) : shape{}) {
    c0 = std::max(x0, floorI(op.Rect.X)), c1 = std::min(x1, ceilI(op.Rect.X + op.Rect.W));
    r0 = std::max(y0, floorI(op.Rect.Y)), r1 = std::min(y1, ceilI(op.Rect.Y + op.Rect.H));
  }
  // Sets innerSized, which comes before the shapes.
  shape innerShape(const scene::Rect& r) {
    auto [ir, iradii] = scene::InnerRadii(r, radii, bw);
    innerSized = ir.W > 0 && ir.H > 0;
    return newShape(ir, iradii);
  }
  // The columns of row y inside the clip's solid span, the border and the fill's own rows.
  span interior(int y, span cs) const { return interior(y, cs, hasBorder ? span{} : pixelSpan(outer, y)); }
  // Rows whose interior is one span under the same clip span.
  span sameRows() const {
    if (!hasBorder) return columnRows(outer);
    return innerSized ? columnRows(inner) : span{INT32_MIN, INT32_MAX};
  }
  // The same given the outer shape's span of the row, which a fill works out anyway.
  span interior(int y, span cs, span outerSpan) const {
    span is = outerSpan;
    if (hasBorder) is = innerSized ? pixelSpan(inner, y) : span{};
    return {std::max({cs.lo, is.lo, c0}), std::min({cs.hi, is.hi, c1})};
  }
};

// Mixes the fill (when given) and the border of the pixels [a, b) of row y, where both shapes
// take their rectangles' coverage and the clip none; ss: the outer shape's solid span.
void boxRun(uint8_t* row, int y, int a, int b, const fillShapes& f, span ss, const Vec4* fill, const Vec4& border) {
  float py = float(y) + 0.5f;
  // The sides of a thin border are a pixel or two a row: mixed as they come.
  if (b - a <= 2) {
    for (int x = a; x < b; x++) {
      float px = float(x) + 0.5f;
      float cov = x < ss.lo || x >= ss.hi ? boxCoverage(f.outer.r, px, py) : 1.0f;
      if (cov == 0) continue;
      uint8_t* p = row + 4 * size_t(x);
      if (fill) blend(p, *fill, cov);
      if (!f.hasBorder) continue;
      float bc = cov - (f.innerSized ? boxCoverage(f.inner.r, px, py) : 0.0f);
      if (bc > 0) blend(p, border, bc);
    }
    return;
  }
  // On the columns the rectangles span whole across, their coverages are the row's alone
  // (the top and bottom edges of a border): worked out once.
  auto whole = [](const scene::Rect& r) {
    const float left = r.X, right = r.X + r.W;
    return std::isnan(left) || std::isnan(right) ? span{} : span{ceilI(left), floorI(right)};
  };
  span w = whole(f.outer.r);
  if (f.innerSized) {
    span wi = whole(f.inner.r);
    w = {std::max(w.lo, wi.lo), std::min(w.hi, wi.hi)};
  }
  w = {std::max(w.lo, a), std::min(w.hi, b)};
  float rowOuter = 0, rowInner = 0;
  if (w.lo < w.hi) {
    rowOuter = boxCoverage(f.outer.r, float(w.lo) + 0.5f, py);
    rowInner = f.innerSized ? boxCoverage(f.inner.r, float(w.lo) + 0.5f, py) : 0.0f;
  }
  constexpr int chunk = 64;
  float fc[chunk], bc[chunk];
  for (int x0 = a; x0 < b; x0 += chunk) {
    int n = std::min(chunk, b - x0);
    for (int i = 0; i < n;) {
      int x = x0 + i;
      const bool rowOnly = x >= w.lo && x < w.hi;
      const bool solid = x >= ss.lo && x < ss.hi;
      if (rowOnly) {
        // Up to where the solid span starts or ends, or the row's columns do: one coverage.
        int e = std::min(w.hi, solid ? ss.hi : ss.lo > x ? ss.lo : INT32_MAX);
        const int k = std::min(n, e - x0);
        const float cov = solid ? 1.0f : rowOuter;
        std::fill(fc + i, fc + k, cov);
        std::fill(bc + i, bc + k, cov == 0 ? 0.0f : cov - rowInner);
        i = k;
        continue;
      }
      float px = float(x) + 0.5f;
      float cov = solid ? 1.0f : boxCoverage(f.outer.r, px, py);
      fc[i] = cov;
      float in = f.innerSized ? boxCoverage(f.inner.r, px, py) : 0.0f;
      bc[i] = cov == 0 ? 0.0f : cov - in;
      i++;
    }
    uint8_t* p = row + 4 * size_t(x0);
    if (fill) blendRun(p, fc, n, *fill);
    if (f.hasBorder) blendRun(p, bc, n, border);
  }
}

// pixelCoverage of s at (x, y), with t its tabledRow(y) and sr its smallRow(y).
inline float rowCoverage(const shape& s, const shape::tableRow& t, const shape::smallRowRef& sr, int x, int y) {
  if (s.small) {
    if (const float* c = sr.at(x)) return *c;
    return coverage(s, float(x) + 0.5f, float(y) + 0.5f);
  }
  if (!s.tabled) return pixelCoverage(s, x, y);
  if (const float* c = t.at(x)) return *c;
  constexpr int m = cornerTable::margin;
  if (x >= s.px0 - m && x < s.px1 + m && y >= s.py0 - m && y < s.py1 + m) {
    return boxCoverage(s.r, float(x) + 0.5f, float(y) + 0.5f);
  }
  return coverage(s, float(x) + 0.5f, float(y) + 0.5f);
}

// The coverage of the pixels [a, b) of a tabled shape's row where one side of its tables holds
// them all: at(i) is rowCoverage of pixel a + i. row is null where no side holds them.
struct tableRun {
  const float* row = nullptr;
  int first = 0, step = 1;
  float at(int i) const { return row[first + step * i]; }
  static tableRun of(const shape& s, const shape::tableRow& t, int a, int b) {
    if (!s.tabled) return {};
    if (t.left.row && t.left.lo <= a && b <= t.left.hi) return {t.left.row, a - t.left.base, 1};
    if (t.right.row && t.right.lo <= a && b <= t.right.hi) return {t.right.row, t.right.base - a, -1};
    return {};
  }
};

// The pixels of row y in cols outside the skipped spans, for a solid fill (when given) and a
// solid border: the corners' pixels under the clip's solid span cs are mixed in runs, their
// coverage read from the row's tables once.
void cornerRow(const bandRenderer& br, uint8_t* row, int y, span cols, std::array<span, 3> skip, span cs, span ss,
               const fillShapes& f, const Vec4* fill, const Vec4& border) {
  // The gaps between the skipped spans, found before the row's tables are looked up: a row the
  // runs and the interior cover whole needs none of them.
  std::array<span, 3> by;
  int nby = 0;
  for (span k : skip) {
    if (k.lo >= k.hi) continue;
    int i = nby++;
    for (; i > 0 && by[size_t(i - 1)].lo > k.lo; i--) by[size_t(i)] = by[size_t(i - 1)];
    by[size_t(i)] = k;
  }
  std::array<span, 4> gaps;
  int ngaps = 0, at = cols.lo;
  for (span k : std::span(by).first(size_t(nby))) {
    if (at >= cols.hi) break;
    if (k.lo > at) gaps[size_t(ngaps++)] = {at, std::min(k.lo, cols.hi)};
    at = std::max(at, k.hi);
  }
  if (at < cols.hi) gaps[size_t(ngaps++)] = {at, cols.hi};
  if (ngaps == 0) return;
  const shape::tableRow ot = f.outer.tabledRow(y);
  const bool inner = f.hasBorder && f.innerSized;
  const shape::tableRow it = inner ? f.inner.tabledRow(y) : shape::tableRow{};
  const shape::smallRowRef os = f.outer.small ? f.outer.smallRow(y) : shape::smallRowRef{};
  const shape::smallRowRef is = inner && f.inner.small ? f.inner.smallRow(y) : shape::smallRowRef{};
  constexpr int chunk = 64;
  float fc[chunk], bc[chunk];
  // Pixels outside cs take the clip's coverage too, one by one; the clip's, the costlier, only
  // where the shape covers.
  auto pixel = [&](int x) {
    float cov = x < ss.lo || x >= ss.hi ? rowCoverage(f.outer, ot, os, x, y) : 1.0f;
    if (cov == 0) return;
    float cl = br.clipCoverage(x, y);
    if (cl == 0) return;
    uint8_t* p = row + 4 * size_t(x);
    if (fill) blend(p, *fill, cov * cl);
    if (!f.hasBorder) return;
    float b = cov - (inner ? rowCoverage(f.inner, it, is, x, y) : 0.0f);
    if (b > 0) blend(p, border, cl * b);
  };
  auto run = [&](int a, int b) {
    for (int x0 = a; x0 < b; x0 += chunk) {
      const int n = std::min(chunk, b - x0);
      const tableRun o = tableRun::of(f.outer, ot, x0, x0 + n), in = inner ? tableRun::of(f.inner, it, x0, x0 + n) : o;
      if (o.row && in.row) {
        // Both shapes' coverage read straight from one side of their tables.
        for (int i = 0; i < n; i++) {
          const int x = x0 + i;
          const float cov = x < ss.lo || x >= ss.hi ? o.at(i) : 1.0f;
          fc[i] = cov;
          const float d = cov == 0 || !f.hasBorder ? 0.0f : cov - (inner ? in.at(i) : 0.0f);
          bc[i] = d > 0 ? d : 0.0f;
        }
      } else {
        for (int i = 0; i < n; i++) {
          const int x = x0 + i;
          const float cov = x < ss.lo || x >= ss.hi ? rowCoverage(f.outer, ot, os, x, y) : 1.0f;
          fc[i] = cov;
          const float d = cov == 0 || !f.hasBorder ? 0.0f : cov - (inner ? rowCoverage(f.inner, it, is, x, y) : 0.0f);
          bc[i] = d > 0 ? d : 0.0f;
        }
      }
      uint8_t* p = row + 4 * size_t(x0);
      // Most of a ring's corner pixels lie outside its curve or inside the inner one's.
      auto mix = [&](const float* cov, const Vec4& c) {
        int i = 0, j = n;
        while (i < j && !(cov[i] > 0)) i++;
        while (j > i && !(cov[j - 1] > 0)) j--;
        // A few pixels are mixed one by one, as blendRun would, without its set-up.
        if (j - i < 4) {
          for (int k = i; k < j; k++) {
            if (cov[k] > 0) blendPixel(p + 4 * size_t(k), cov[k], c);
          }
        } else if (i < j) {
          blendRun(p + 4 * size_t(i), cov + i, j - i, c);
        }
      };
      if (fill) mix(fc, *fill);
      if (f.hasBorder) mix(bc, border);
    }
  };
  for (auto [x, g] : std::span(gaps).first(size_t(ngaps))) {
    const int a = std::clamp(cs.lo, x, g), b = std::clamp(cs.hi, a, g);
    for (int i = x; i < a; i++) pixel(i);
    run(a, b);
    for (int i = b; i < g; i++) pixel(i);
  }
}

}  // namespace

scene::IntRect bandRenderer::interiorRect(const scene::Op& op, spanSource& px) {
  px = {};
  if (op.Kind != scene::OpFill || op.Transform.Set || op.Rect.W <= 0 || op.Rect.H <= 0) return {};
  if (const scene::IntRect r = wholePixelRect(op, opacityOf(op), px); !r.Empty()) return r;
  painters ps = borderPainter(op, opacityOf(op), s->Scene->Stops);
  if (ps.fill.paint != scene::PaintSolid) return {};
  // An invisible fill leaves its interior as it was: the mix with a transparent pixel.
  if (ps.fill.visible()) px = spanPixel(ps.fill.c1, 1);
  fillShapes f(op, x0, y0, x1, y1);
  return rowsHolding(f.r0, f.r1, [&](int y) { return f.interior(y, clipSolid(y)); }, meet(f.sameRows(), sameClipRows()));
}

span bandRenderer::sameClipRows() {
  if (clips.empty()) return {INT32_MIN, INT32_MAX};
  span rows, cols;
  return solidBox(rows, cols) ? rows : span{};
}

scene::IntRect bandRenderer::drawnInterior(spanSource& px) {
  px = {};
  const drawnFill& d = lastFill;
  if (!d.solid) return {};
  px = d.px;
  return rowsHolding(d.r0, d.r1, [&](int y) { return fillRows[size_t(y - d.r0)]; }, d.same);
}

scene::IntRect bandRenderer::untouchedRect(const shape& hole) {
  int r0 = std::max(y0, floorI(hole.r.Y)), r1 = std::min(y1, ceilI(hole.r.Y + hole.r.H));
  return rowsHolding(
      r0, r1,
      [&](int y) {
        span h = pixelSpan(hole, y);
        return span{std::max(h.lo, x0), std::min(h.hi, x1)};
      },
      columnRows(hole));
}

template <class F>
scene::IntRect bandRenderer::rowsHolding(int r0, int r1, F at, span same) {
  if (r0 >= r1) return {};
  int ya = (r0 + r1) / 2, yb = ya + 1;
  span m = at(ya);
  if (m.lo >= m.hi) return {};
  same = meet(same, {r0, r1});
  if (same.lo <= ya && ya < same.hi) ya = same.lo, yb = same.hi;
  auto holds = [&](int y) {
    span r = at(y);
    return r.lo <= m.lo && m.hi <= r.hi;
  };
  while (ya > r0 && holds(ya - 1)) ya--;
  while (yb < r1 && holds(yb)) yb++;
  return {{m.lo, ya}, {m.hi, yb}};
}

scene::IntRect bandRenderer::wholePixelRect(const scene::Op& op, float opacity, spanSource& px) {
  const scene::Rect& r = op.Rect;
  const scene::Radii &q = op.Radii, &bw = op.Border;
  if (op.Paint != scene::PaintSolid || op.BorderPaint || op.Dashed || !(q[0] <= 0 && q[1] <= 0 && q[2] <= 0 && q[3] <= 0)) {
    return {};
  }
  if (op.BorderColor.A != 0 && (bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0)) return {};
  // No opacity up to 1 makes a translucent colour's mix opaque: told before its premultiplying.
  if (op.Color.A != 255 && opacity <= 1) return {};
  // Whole below 2^23, where floorI and ceilI of v both give it; or past the bounds, whose
  // pixels it covers whole up to there (a terminal's edge cells reaching into a card's edge).
  auto edge = [](float v, int bound, bool low, int& at) {
    if (low ? v <= float(bound) : v >= float(bound)) {
      at = bound;
      return true;
    }
    if (!(std::fabs(v) < 8388608.0f)) return false;
    at = int(v);
    return float(at) == v;
  };
  int left, top, right, bottom;
  if (!edge(r.X, x0, true, left) || !edge(r.Y, y0, true, top) || !edge(r.X + r.W, x1, false, right) ||
      !edge(r.Y + r.H, y1, false, bottom)) {
    return {};
  }
  const spanSource v = spanPixel(op.Color.Premul(opacity), 1);
  if (v.a != 255) return {};
  const scene::IntRect box{{std::max(x0, left), std::max(y0, top)}, {std::min(x1, right), std::min(y1, bottom)}};
  if (box.Empty()) return {};
  if (!clips.empty()) {
    span rows, cols;
    if (!solidBox(rows, cols) || rows.lo > box.Min.Y || box.Max.Y > rows.hi || cols.lo > box.Min.X || box.Max.X > cols.hi) {
      return {};
    }
  }
  px = v;
  return box;
}

bool bandRenderer::wholePixelFill(const scene::Op& op, float opacity) {
  spanSource px;
  const scene::IntRect box = wholePixelRect(op, opacity, px);
  if (box.Empty()) return false;
  for (const tint& t : tints) {
    if (&s->Ops[size_t(t.op)] == &op || &s->Ops[size_t(t.under)] == &op) return false;
  }
  const int c0 = box.Min.X, c1 = box.Max.X, r0 = box.Min.Y, r1 = box.Max.Y;
  storeRows(dst->Row(r0), dst->Stride, r1 - r0, c0, c1, px);
  const span same = sameClipRows();
  lastFill = {&op, true, px, r0, r1, {std::max(same.lo, r0), std::min(same.hi, r1)}};
  fillRows.assign(size_t(r1 - r0), span{c0, c1});
  return true;
}

void bandRenderer::fill(const scene::Op& op) {
  if (op.Rect.W <= 0 || op.Rect.H <= 0) return;
  float opacity = opacityOf(op);
  if (wholePixelFill(op, opacity)) return;
  fillShapes f(op, x0, y0, x1, y1);
  const shape &outer = f.outer, &inner = f.inner;
  const scene::Radii& bw = f.bw;
  const bool hasBorder = f.hasBorder, innerSized = f.innerSized;
  painters ps = borderPainter(op, opacity, s->Scene->Stops);
  const painter& fp = ps.fill;
  const painter* bp = ps.hasBorder ? &ps.border : nullptr;
  Vec4 border = op.BorderColor.Premul(opacity);
  bool hasFill = fp.visible();
  bool solidFill = fp.paint == scene::PaintSolid;
  const int c0 = f.c0, c1 = f.c1, r0 = f.r0, r1 = f.r1;
  // The flat rectangles under a translucent interior, by their left edge: there the mix is
  // worked out once a rectangle.
  spanSource px = spanPixel(fp.c1, 1);
  std::array<flatHit, mostFlats> hit;
  size_t hits = 0;
  if (hasFill && solidFill && px.a < 255) {
    scene::IntRect box{{c0, r0}, {c1, r1}};
    for (const flatRect& e : std::span(flats).first(size_t(nflats))) {
      if (e.r.Overlaps(box)) hit[hits++] = {&e, 0, false};
    }
    std::sort(hit.begin(), hit.begin() + std::ptrdiff_t(hits),
              [](const flatHit& a, const flatHit& b) { return a.f->r.Min.X < b.f->r.Min.X; });
  }
  // Where both shapes take the rectangles' coverage and the clip none, a row's pixels are
  // mixed with one colour each, in runs.
  const bool runs = !op.Dashed && bp == nullptr && (!hasFill || solidFill);
  // The parts of the interior where a tint's mix is stored (this fill's own) or nothing is
  // (the tints over this cover, which store there later), by their left edge.
  std::array<const tint*, mostTints> cuts;
  size_t ncuts = 0;
  for (const tint& t : tints) {
    if (&s->Ops[size_t(t.op)] != &op && &s->Ops[size_t(t.under)] != &op) continue;
    size_t k = ncuts++;
    for (; k > 0 && cuts[k - 1]->r.Min.X > t.r.Min.X; k--) cuts[k] = cuts[k - 1];
    cuts[k] = &t;
  }
  lastFill = {&op, solidFill, hasFill ? px : spanSource{}, r0, r1};
  fillRows.resize(size_t(std::max(r1 - r0, 0)));
  // Rows clear of the shapes' corners and of their top and bottom edges mix the same coverage
  // into the same few side pixels while the clip's solid span stays: those are worked out once,
  // and each pixel's mix is kept for the row below, whose pixel is most often the same.
  struct sidePixel {
    int x = 0;
    float cov = 0, bc = 0;
    uint32_t in = 0, out = 0;
    bool known = false;
  };
  std::array<sidePixel, 4> sides;
  int nsides = -1;  // not worked out for sideClip yet
  span sideClip, sideRuns[2];
  // Straight rows take both shapes' middle columns, so under the same clip span they have the
  // last straight row's interior, and the pixels beside its runs (none, most often) too.
  span sideInterior;
  bool sideGaps = true;
  const bool straight = runs && (!hasBorder || innerSized);
  // The rows of a shape inside its rectangle's whole rows, clear of its corners' curves and
  // tables: worked out once for the fill rather than tested row by row.
  auto straightRows = [](const shape& sh) {
    const float top = sh.r.Y, bottom = sh.r.Y + sh.r.H;
    if (std::isnan(top) || std::isnan(bottom)) return span{};
    span r = {std::max(sh.box0, ceilI(top)), std::min(sh.box1, floorI(bottom))};
    if (!sh.square) r = {std::max(r.lo, sh.mid0), std::min(r.hi, sh.mid1)};
    return r;
  };
  span straightSpan{};
  if (straight) {
    straightSpan = straightRows(outer);
    if (hasBorder) {
      span in = straightRows(inner);
      straightSpan = {std::max(straightSpan.lo, in.lo), std::min(straightSpan.hi, in.hi)};
    }
  }
  auto mixSide = [&](uint8_t* row, sidePixel& e) {
    uint8_t* p = row + 4 * size_t(e.x);
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (e.known && v == e.in) {
      std::memcpy(p, &e.out, 4);
      return;
    }
    if (hasFill) blend(p, fp.c1, e.cov);
    if (e.bc > 0) blend(p, border, e.bc);
    e.in = v;
    e.known = true;
    std::memcpy(&e.out, p, 4);
  };
  // The side pixels of a straight row, each one's mix kept for the row below.
  auto mixSides = [&](uint8_t* row, int y, span ss) {
    const int a0 = sideRuns[0].lo, a1 = sideRuns[0].hi, b0 = sideRuns[1].lo, b1 = sideRuns[1].hi;
    if (nsides > 4) {
      if (a0 < a1) boxRun(row, y, a0, a1, f, ss, hasFill ? &fp.c1 : nullptr, border);
      if (b0 < b1) boxRun(row, y, b0, b1, f, ss, hasFill ? &fp.c1 : nullptr, border);
    }
    for (sidePixel& e : std::span(sides).first(size_t(nsides > 4 ? 0 : nsides))) mixSide(row, e);
  };
  // Straight rows under one clip span, after the first of them, repeat that row's interior and
  // side pixels: drawn without the row's checks while nothing else is met on the row.
  span repeat{};
  if (straight) {
    // Those rows and the first of them have the same interior, whatever the tints store there.
    span same = sameClipRows();
    lastFill.same = {std::max({straightSpan.lo, same.lo, r0}), std::min({straightSpan.hi, same.hi, r1})};
    repeat = {lastFill.same.lo + 1, lastFill.same.hi};
    // An opaque cover stores those rows around the tints over it, in blocks of rows that meet
    // the same tints. A tint's own rows need the row's checks.
    const bool under = px.a == 255 && std::ranges::none_of(std::span(cuts).first(ncuts), [&](const tint* t) {
      return &s->Ops[size_t(t->op)] == &op;
    });
    for (const tint* t : std::span(cuts).first(under ? 0 : ncuts)) {
      if (t->r.Max.Y > repeat.lo) repeat.hi = std::min(repeat.hi, t->r.Min.Y);
    }
  }
  for (int y = r0; y < r1; y++) {
    if (y >= repeat.lo && y < repeat.hi && nsides >= 0 && !sideGaps) {
      // The rest of the straight rows, in one loop without the row's checks.
      std::fill(fillRows.begin() + (y - r0), fillRows.begin() + (repeat.hi - r0), sideInterior);
      const auto [lo, hi] = sideInterior;
      bool inside = lo < hi && hasFill;
      const std::span<flatHit> flat = std::span(hit).first(hits);
      // An opaque interior is stored in all the rows at once: the side pixels lie beside it.
      if (inside && px.a == 255) {
        storeAround(y, repeat.hi, lo, hi, px, std::span(cuts).first(ncuts));
        inside = false;
      }
      // A rectangle without a border most often has no side pixels at all.
      if (!inside && nsides == 0) {
        y = repeat.hi - 1;
        continue;
      }
      if (nsides <= 4) {
        const std::span<sidePixel> ps = std::span(sides).first(size_t(nsides));
        for (; y < repeat.hi; y++) {
          uint8_t* row = dst->Row(y);
          if (inside) interiorSpan(row, y, lo, hi, px, flat);
          for (sidePixel& e : ps) mixSide(row, e);
        }
      } else {
        for (; y < repeat.hi; y++) {
          uint8_t* row = dst->Row(y);
          if (inside) interiorSpan(row, y, lo, hi, px, flat);
          mixSides(row, y, outer.columns);
        }
      }
      y--;
      continue;
    }
    float py = float(y) + 0.5f;
    uint8_t* row = dst->Row(y);
    span cs = clipSolid(y);
    const bool straightHere = y >= straightSpan.lo && y < straightSpan.hi;
    const bool again = straightHere && nsides >= 0 && cs.lo == sideClip.lo && cs.hi == sideClip.hi;
    span ss = again ? outer.columns : pixelSpan(outer, y);
    const auto [lo, hi] = again ? sideInterior : f.interior(y, cs, ss);
    fillRows[size_t(y - r0)] = {lo, hi};
    if (lo < hi && hasFill && solidFill) {
      auto flat = std::span(hit).first(hits);
      int x = lo;
      for (const tint* t : std::span(cuts).first(ncuts)) {
        if (y < t->r.Min.Y || y >= t->r.Max.Y) continue;
        int a = std::max(x, t->r.Min.X), b = std::min(hi, t->r.Max.X);
        if (a >= b) continue;
        if (x < a) interiorSpan(row, y, x, a, px, flat);
        if (&s->Ops[size_t(t->op)] == &op) {
          spanSource v;
          std::memcpy(&v, &t->px, 4);
          storeSpan(row, a, b, v);
          flatSpans++;
        }
        x = b;
      }
      if (x < hi) interiorSpan(row, y, x, hi, px, flat);
    }
    // The runs [a0, a1) left of the interior and [b0, b1) right of it.
    int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    if (straightHere) {
      if (!again) {
        span st = {std::max(cs.lo, c0), std::min(cs.hi, c1)};
        a0 = st.lo, a1 = st.hi;
        if (lo < hi) a1 = std::min(a1, lo), b0 = std::max(st.lo, hi), b1 = st.hi;
        sideClip = cs;
        sideRuns[0] = {a0, a1}, sideRuns[1] = {b0, b1};
        sideInterior = {lo, hi};
        // Whether the pixel loop below meets a column outside the runs and the interior.
        int x = c0;
        for (bool moved = true; moved && x < c1;) {
          moved = false;
          for (span r : {sideRuns[0], span{lo, hi}, sideRuns[1]}) {
            if (r.lo <= x && x < r.hi) x = r.hi, moved = true;
          }
        }
        sideGaps = x < c1;
        nsides = 0;
        if (a1 - a0 <= 2 && b1 - b0 <= 2) {
          for (auto [a, b] : sideRuns) {
            for (int x = a; x < b; x++) {
              float px = float(x) + 0.5f;
              float cov = x < ss.lo || x >= ss.hi ? boxCoverage(outer.r, px, py) : 1.0f;
              if (cov != 0) sides[size_t(nsides++)] = {x, cov, hasBorder ? cov - boxCoverage(inner.r, px, py) : 0.0f};
            }
          }
        } else {
          nsides = 5;  // wide runs: mixed by boxRun
        }
      }
      a0 = sideRuns[0].lo, a1 = sideRuns[0].hi, b0 = sideRuns[1].lo, b1 = sideRuns[1].hi;
      mixSides(row, y, ss);
      if (!sideGaps) continue;
    } else if (runs) {
      span st = boxSpan(outer, y);
      if (hasBorder && innerSized) {
        span si = boxSpan(inner, y);
        st = {std::max(st.lo, si.lo), std::min(st.hi, si.hi)};
      }
      st = {std::max({st.lo, cs.lo, c0}), std::min({st.hi, cs.hi, c1})};
      a0 = st.lo, a1 = st.hi;
      if (lo < hi) a1 = std::min(a1, lo), b0 = std::max(st.lo, hi), b1 = st.hi;
      if (a0 < a1) boxRun(row, y, a0, a1, f, ss, hasFill ? &fp.c1 : nullptr, border);
      if (b0 < b1) boxRun(row, y, b0, b1, f, ss, hasFill ? &fp.c1 : nullptr, border);
    }
    if (runs) {
      cornerRow(*this, row, y, {c0, c1}, {span{a0, a1}, span{lo, hi}, span{b0, b1}}, cs, ss, f, hasFill ? &fp.c1 : nullptr, border);
      continue;
    }
    for (int x = c0; x < c1; x++) {
      float px = float(x) + 0.5f;
      if (a0 <= x && x < a1) {
        x = a1 - 1;
        continue;
      }
      if (b0 <= x && x < b1) {
        x = b1 - 1;
        continue;
      }
      if (lo <= x && x < hi) {
        if (hasFill && !solidFill) {
          blend(row + 4 * size_t(x), fp.at(px, py), 1);
          continue;
        }
        x = hi - 1;
        continue;
      }
      float cl = 1;
      if (x < cs.lo || x >= cs.hi) {
        cl = clipCoverage(x, y);
        if (cl == 0) continue;
      }
      float cov = 1;
      if (x < ss.lo || x >= ss.hi) {
        cov = pixelCoverage(outer, x, y);
        if (cov == 0) continue;
      }
      uint8_t* p = row + 4 * size_t(x);
      if (hasFill) blend(p, fp.at(px, py), cov * cl);
      if (hasBorder) {
        float b = cov - (innerSized ? pixelCoverage(inner, x, y) : 0.0f);
        if (b > 0 && op.Dashed) b *= dash(op.Rect, bw, px, py);
        if (b > 0) blend(p, borderAt(bp, border, op.BorderColor, px, py), cl * b);
      }
    }
  }
}

void bandRenderer::storeAround(int r0, int r1, int lo, int hi, spanSource px, std::span<const tint* const> cuts) {
  for (int a = r0; a < r1;) {
    // Up to the next row where a tint starts or ends.
    int b = r1;
    for (const tint* t : cuts) {
      if (t->r.Min.Y > a) b = std::min(b, t->r.Min.Y);
      if (t->r.Max.Y > a) b = std::min(b, t->r.Max.Y);
    }
    int x = lo;
    for (const tint* t : cuts) {
      if (a < t->r.Min.Y || a >= t->r.Max.Y) continue;
      const int c0 = std::max(x, t->r.Min.X), c1 = std::min(hi, t->r.Max.X);
      if (c0 >= c1) continue;
      if (x < c0) storeRows(dst->Row(a), dst->Stride, b - a, x, c0, px);
      x = c1;
    }
    if (x < hi) storeRows(dst->Row(a), dst->Stride, b - a, x, hi, px);
    a = b;
  }
}

void bandRenderer::mixInterior(uint8_t* row, int y, int lo, int hi, spanSource px, std::span<flatHit> hits) {
  int x = lo;
  for (flatHit& h : hits) {
    const flatRect& f = *h.f;
    if (y < f.r.Min.Y || y >= f.r.Max.Y) continue;
    int a = std::max(x, f.r.Min.X), b = std::min(hi, f.r.Max.X);
    if (a >= b) continue;
    if (x < a) overSpan(row, x, a, px);
    if (!h.known) h.mix = overValue(f.px, px), h.known = true;
    if (h.mix != f.px) {
      spanSource out;
      std::memcpy(&out, &h.mix, 4);
      storeSpan(row, a, b, out);
    }
    flatSpans++;
    x = b;
  }
  if (x < hi) overSpan(row, x, hi, px);
}

void bandRenderer::hole(const scene::Op& op) {
  if (op.Rect.W <= 0 || op.Rect.H <= 0) return;
  float opacity = opacityOf(op);
  shape sh = opShape(op.Rect, op.Radii, op.Continuous);
  int c0 = std::max(x0, floorI(op.Rect.X)), c1 = std::min(x1, ceilI(op.Rect.X + op.Rect.W));
  int r0 = std::max(y0, floorI(op.Rect.Y)), r1 = std::min(y1, ceilI(op.Rect.Y + op.Rect.H));
  for (int y = r0; y < r1; y++) {
    uint8_t* row = dst->Row(y);
    span cs = clipSolid(y);
    span ss = pixelSpan(sh, y);
    int lo = std::max({cs.lo, ss.lo, c0}), hi = std::min({cs.hi, ss.hi, c1});
    if (lo < hi) {
      if (opacity >= 1) {
        std::fill(row + 4 * size_t(lo), row + 4 * size_t(hi), 0);
      } else {
        for (uint8_t* p = row + 4 * size_t(lo); p < row + 4 * size_t(hi); p++) {
          *p = to8(float(*p) / 255 * (1 - opacity));
        }
      }
    }
    for (int x = c0; x < c1; x++) {
      if (lo <= x && x < hi) {
        x = hi - 1;
        continue;
      }
      float c = clipCoverage(x, y);
      if (c == 0) continue;
      if (x < ss.lo || x >= ss.hi) c *= pixelCoverage(sh, x, y);
      if (c <= 0) continue;
      uint8_t* p = row + 4 * size_t(x);
      float k = 1 - c * opacity;
      for (int i = 0; i < 4; i++) p[i] = to8(float(p[i]) / 255 * k);
    }
  }
}

}  // namespace vexa::raster
