/*
 * Turns series of fractions into paths inside a rectangle. Values that are not numbers split a
 * series into runs; the points of each run are mapped to the rectangle and joined by segments of
 * the chosen curve. An area follows its upper curve forwards and its lower curve backwards, then
 * closes.
 */
#include "vexa/ui/chart/chart.h"

#include <algorithm>
#include <cmath>

namespace vexa::ui::chart {
namespace {

// Flips y, since fractions grow upwards: in a rectangle at y = 20 with height 50, 0 maps to 70 and
// 1 to 20.
Point mapped(Rect r, float fx, float fy) { return {r.X + fx * r.W, r.Y + (1 - fy) * r.H}; }

// The tangent at an end of the curve, from the end segment's slope and the tangent t at its inner
// point. A slope of 1 with t = 0 gives (3 - 0) / 2 = 1.5. Equal x would divide by zero, so t is
// returned.
float endSlope(Point a, Point b, float t) {
  if (b.X == a.X) return t;
  return (3 * (b.Y - a.Y) / (b.X - a.X) - t) / 2;
}

// Calls fn(begin, end) for every maximal stretch of indices below n where defined(i) holds.
template <class Defined, class Fn>
void eachRun(size_t n, Defined&& defined, Fn&& fn) {
  size_t i = 0;
  while (i < n) {
    while (i < n && !defined(i)) i++;
    size_t b = i;
    while (i < n && defined(i)) i++;
    // Undefined values at the end leave an empty stretch, which is not reported.
    if (i > b) fn(b, i);
  }
}

}  // namespace

float monotoneSlope(Point a, Point b, Point c) {
  float h0 = b.X - a.X, h1 = c.X - b.X;
  if (h0 == 0 || h1 == 0) return 0;
  float s0 = (b.Y - a.Y) / h0, s1 = (c.Y - b.Y) / h1;
  float p = (s0 * h1 + s1 * h0) / (h0 + h1);
  // A change of direction or a flat side makes b a level point, so the curve can't swing past it.
  if (std::signbit(s0) != std::signbit(s1) || s0 == 0 || s1 == 0) return 0;
  // Slopes 1 and 3 over equal widths give p = 2 and m = 2·min(1, 3, 1) = 2.
  float m = 2 * std::min({std::fabs(s0), std::fabs(s1), std::fabs(p) / 2});
  return std::copysign(m, s0);
}

std::vector<segment> curve(std::span<const Point> pts, Curve k) {
  std::vector<segment> out;
  size_t m = pts.size();
  auto line = [&](Point to) { out.push_back({false, {}, {}, to}); };
  // Two points have no inner tangent and fall through to one straight segment; fewer give none.
  if (k == CurveMonotone && m > 2) {
    std::vector<float> t(m);
    for (size_t i = 1; i + 1 < m; i++) t[i] = monotoneSlope(pts[i - 1], pts[i], pts[i + 1]);
    t[0] = endSlope(pts[0], pts[1], t[1]);
    t[m - 1] = endSlope(pts[m - 2], pts[m - 1], t[m - 2]);
    for (size_t i = 1; i < m; i++) {
      Point a = pts[i - 1], b = pts[i];
      // Control points a third of the way along make the cubic leave a and reach b with the
      // tangents in t.
      float h = (b.X - a.X) / 3;
      out.push_back({true, {a.X + h, a.Y + h * t[i - 1]}, {b.X - h, b.Y - h * t[i]}, b});
    }
    return out;
  }
  for (size_t i = 1; i < m; i++) {
    Point a = pts[i - 1], b = pts[i];
    switch (k) {
      case CurveStepAfter:
        line({b.X, a.Y});
        break;
      case CurveStepBefore:
        line({a.X, b.Y});
        break;
      case CurveStep: {
        float mx = (a.X + b.X) / 2;
        line({mx, a.Y});
        line({mx, b.Y});
        break;
      }
      default:
        break;
    }
    line(b);
  }
  return out;
}

// The path must already stand at the first point, since segments hold no start.
void addSegments(Path& path, std::span<const segment> segs) {
  for (const segment& s : segs) {
    if (s.cubic) {
      path.CubeTo(s.c1.X, s.c1.Y, s.c2.X, s.c2.Y, s.to.X, s.to.Y);
    } else {
      path.LineTo(s.to.X, s.to.Y);
    }
  }
}

Path& LineInto(Path& path, Rect r, std::span<const float> xs, std::span<const float> ys, Curve k) {
  path.Reset();
  size_t n = std::min(xs.size(), ys.size());
  std::vector<Point> pts;
  eachRun(
      n, [&](size_t i) { return !std::isnan(xs[i]) && !std::isnan(ys[i]); },
      [&](size_t b, size_t e) {
        pts.clear();
        for (size_t i = b; i < e; i++) pts.push_back(mapped(r, xs[i], ys[i]));
        path.MoveTo(pts[0].X, pts[0].Y);
        if (k == CurveLinear) {
          for (size_t i = 1; i < pts.size(); i++) path.LineTo(pts[i].X, pts[i].Y);
          return;
        }
        addSegments(path, curve(pts, k));
      });
  return path;
}

Path Line(Rect r, std::span<const float> xs, std::span<const float> ys, Curve k) {
  Path p;
  LineInto(p, r, xs, ys, k);
  return p;
}

Path Area(Rect r, std::span<const float> xs, std::optional<std::span<const float>> lo,
          std::span<const float> hi, Curve k) {
  Path path;
  size_t n = std::min(xs.size(), hi.size());
  // An lo that is given but empty makes n 0 and the path empty.
  if (lo) n = std::min(n, lo->size());
  auto low = [&](size_t i) { return lo ? (*lo)[i] : 0.0f; };
  std::vector<Point> top, bottom;
  eachRun(
      n, [&](size_t i) { return !std::isnan(xs[i]) && !std::isnan(hi[i]) && !std::isnan(low(i)); },
      [&](size_t b, size_t e) {
        top.clear();
        bottom.clear();
        for (size_t i = b; i < e; i++) {
          top.push_back(mapped(r, xs[i], hi[i]));
          bottom.push_back(mapped(r, xs[i], low(i)));
        }
        path.MoveTo(top[0].X, top[0].Y);
        addSegments(path, curve(top, k));
        // Computed left to right and then walked backwards, because reversing the points would
        // turn one step kind into the other.
        std::vector<segment> segs = curve(bottom, k);
        path.LineTo(bottom.back().X, bottom.back().Y);
        for (size_t i = segs.size(); i-- > 0;) {
          // Walked backwards, a segment ends where it began: at the previous segment's target, or
          // at the first point.
          Point from = i > 0 ? segs[i - 1].to : bottom[0];
          if (segs[i].cubic) {
            path.CubeTo(segs[i].c2.X, segs[i].c2.Y, segs[i].c1.X, segs[i].c1.Y, from.X, from.Y);
          } else {
            path.LineTo(from.X, from.Y);
          }
        }
        path.Close();
      });
  return path;
}

}  // namespace vexa::ui::chart
