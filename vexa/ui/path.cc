/*
 * Records drawing commands in logical units and turns them into polylines in device pixels. The
 * recording calls append to one command list and the style calls store settings beside it;
 * coordinates are not scaled and curves not split until flatten runs. flatten walks the commands
 * once, closes off subpaths through endSubpath, picks curve detail with curveSteps, and finally
 * hands a trimmed path to trim. The flat path is a reused buffer, so flatten clears its lists
 * first, and phases are assigned before trim because trim replaces them.
 */
#include "vexa/ui/path.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/stroke.h"

namespace vexa::ui {

Path& Path::push(uint8_t op, Point a, Point b, Point c) {
  pathCmd cmd;
  cmd.op = op;
  cmd.pts[0] = a;
  cmd.pts[1] = b;
  cmd.pts[2] = c;
  cmds_.push_back(cmd);
  return *this;
}

Path& Path::Reset() {
  cmds_.clear();
  dash_.clear();
  trim_[0] = trim_[1] = 0;
  trimmed_ = false;
  cap_ = CapRound;
  join_ = JoinRound;
  // Zero means unset; flatten then uses 4.
  miter_ = 0;
  dashOffset_ = 0;
  return *this;
}

Path& Path::MoveTo(float x, float y) { return push(pathMove, {x, y}); }
Path& Path::LineTo(float x, float y) { return push(pathLine, {x, y}); }
Path& Path::QuadTo(float cx, float cy, float x, float y) { return push(pathQuad, {cx, cy}, {x, y}); }
Path& Path::CubeTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  return push(pathCubic, {c1x, c1y}, {c2x, c2y}, {x, y});
}
Path& Path::Close() { return push(pathClose, {}); }

// Each quarter's control points lie kr along the tangents from its ends: Circle(10, 20, 5) starts
// at (15, 20) with its first control near (15, 22.76). The last cubic ends on the first point, so
// Close adds an edge of no length.
Path& Path::Circle(float cx, float cy, float r) {
  const float k = 0.5522848f, kr = k * r;
  MoveTo(cx + r, cy);
  CubeTo(cx + r, cy + kr, cx + kr, cy + r, cx, cy + r);
  CubeTo(cx - kr, cy + r, cx - r, cy + kr, cx - r, cy);
  CubeTo(cx - r, cy - kr, cx - kr, cy - r, cx, cy - r);
  CubeTo(cx + kr, cy - r, cx + r, cy - kr, cx + r, cy);
  return Close();
}

Path& Path::Cap(LineCap c) {
  cap_ = c;
  return *this;
}

Path& Path::Join(LineJoin j) {
  if (j == JoinMiter) fillMiterSlot();
  join_ = j;
  return *this;
}

Path& Path::MiterLimit(float limit) {
  if (!std::isfinite(limit)) fail("ui: miter limit values must be finite");
  // Raising the limit to 1 also keeps a set limit distinct from the 0 that means unset.
  miter_ = std::max(limit, 1.0f);
  return *this;
}

// All values are checked before anything changes. The old pattern is then dropped first, so the
// early returns leave no dashes, though the new offset is kept.
Path& Path::Dash(float offset, std::span<const float> lengths) {
  bool finite = std::isfinite(offset);
  for (float l : lengths) finite = finite && std::isfinite(l);
  if (!finite) fail("ui: dash values must be finite");
  dash_.clear();
  dashOffset_ = offset;
  float sum = 0;
  for (float l : lengths) {
    if (l < 0) return *this;
    sum += l;
  }
  // Catches an empty list as well as one of zeros.
  if (!(sum > 0)) return *this;
  fillDashSlots();
  dash_.assign(lengths.begin(), lengths.end());
  // Doubling an odd list keeps on and off alternating when the pattern wraps: {4, 2, 1} becomes
  // {4, 2, 1, 4, 2, 1}, so the second 4 is a gap.
  if (lengths.size() % 2 == 1) dash_.insert(dash_.end(), lengths.begin(), lengths.end());
  return *this;
}

Path& Path::Trim(float from, float to) {
  if (!std::isfinite(from) || !std::isfinite(to)) fail("ui: trim values must be finite");
  trim_[0] = std::clamp(from, 0.0f, 1.0f);
  trim_[1] = std::clamp(to, 0.0f, 1.0f);
  // The flag is needed because Trim(0, 0), which shows nothing, stores the same fractions as a
  // path never trimmed.
  trimmed_ = true;
  return *this;
}

Rect Path::Bounds() const {
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const pathCmd& c : cmds_) {
    int n = c.op == pathQuad ? 2 : c.op == pathCubic ? 3 : c.op == pathClose ? 0 : 1;
    for (int i = 0; i < n; i++) {
      Point p = c.pts[i];
      // The first point seeds the box; starting from the zeros would pull the origin into every
      // result.
      if (!any) {
        x0 = x1 = p.X, y0 = y1 = p.Y;
        any = true;
        continue;
      }
      x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
      y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

int curveSteps(Point a, Point b, Point c, Point d) {
  auto dist = [](Point p, Point q) {
    return static_cast<float>(std::hypot(double(q.X) - double(p.X), double(q.Y) - double(p.Y)));
  };
  float length = dist(a, b) + dist(b, c) + dist(c, d);
  double n = std::floor(2 * std::sqrt(double(length)));
  if (!(n >= 2)) return 2;  // also a length that is not a number
  // The bound is tested before the cast, so an infinite length gives 64 instead of an out-of-range
  // conversion.
  return n > 64 ? 64 : static_cast<int>(n);
}

namespace {

// The subpath being built runs from begin to the end of f.pts.
void endSubpath(flatPath& f, size_t begin, bool closed) {
  // A subpath needs two points to have a segment. Fewer are cut off again, because sub(i) runs up
  // to the next start and leftovers would end up in the preceding subpath.
  if (f.pts.size() - begin >= 2) {
    f.starts.push_back(static_cast<int>(begin));
    f.closed.push_back(closed);
  } else {
    f.pts.resize(begin);
  }
}

}  // namespace

void flatten(const Path& p, flatPath& f, float scale) {
  f.pts.clear();
  f.starts.clear();
  f.closed.clear();
  f.dash.clear();
  f.phase.clear();
  f.trimmed = false;
  f.kept = 0;
  f.period = 0;
  f.cap = p.cap();
  f.join = p.join();
  f.miter = p.miter() != 0 ? p.miter() : 4;
  for (float l : p.dash()) {
    f.dash.push_back(l * scale);
    f.period = std::fma(l, scale, f.period);
  }
  // A scale of 0, for instance, leaves no usable period; an empty list then means undashed.
  if (!(f.period > 0)) f.dash.clear();

  Point pen, origin;
  size_t begin = 0;
  // A segment right after a close continues from the closed subpath's first point, which then
  // opens the next subpath (as SVG and cairo draw it).
  bool afterClose = false;
  auto from = [&] {
    // Only a segment after a close gets a first point added here. After a move that point is
    // already stored.
    if (afterClose && f.pts.size() == begin) f.pts.push_back(origin);
    afterClose = false;
  };
  for (const pathCmd& c : p.cmds()) {
    Point a{c.pts[0].X * scale, c.pts[0].Y * scale};
    switch (c.op) {
      case pathMove:
        endSubpath(f, begin, false);
        // Read after endSubpath, which may have shortened the list.
        begin = f.pts.size();
        f.pts.push_back(a);
        pen = origin = a;
        afterClose = false;
        break;
      case pathLine:
        from();
        f.pts.push_back(a);
        pen = a;
        break;
      case pathQuad: {
        from();
        Point e{c.pts[1].X * scale, c.pts[1].Y * scale};
        // The end is passed twice, so the third side of the control polygon adds no length.
        int n = curveSteps(pen, a, e, e);
        // Starts at 1 because the pen's point is already stored. At i = n, t is 1 and the curve
        // lands on its end.
        for (int i = 1; i <= n; i++) {
          float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
          float k0 = u * u, k1 = 2 * u * t, k2 = t * t;
          f.pts.push_back({k0 * pen.X + k1 * a.X + k2 * e.X, k0 * pen.Y + k1 * a.Y + k2 * e.Y});
        }
        pen = e;
        break;
      }
      case pathCubic: {
        from();
        Point b{c.pts[1].X * scale, c.pts[1].Y * scale}, e{c.pts[2].X * scale, c.pts[2].Y * scale};
        int n = curveSteps(pen, a, b, e);
        for (int i = 1; i <= n; i++) {
          float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
          float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
          f.pts.push_back({k0 * pen.X + k1 * a.X + k2 * b.X + k3 * e.X,
                           k0 * pen.Y + k1 * a.Y + k2 * b.Y + k3 * e.Y});
        }
        pen = e;
        break;
      }
      case pathClose:
        // A second close in a row finds no new points and does nothing. A close after a lone move
        // drops the point but still sets afterClose, so a following line starts from it.
        if (f.pts.size() > begin) {
          endSubpath(f, begin, true);
          begin = f.pts.size();
          pen = origin;
          afterClose = true;
        }
        break;
      default:
        break;
    }
  }
  endSubpath(f, begin, false);
  // Each subpath starts the pattern afresh at the same offset.
  if (!f.dash.empty()) f.phase.assign(f.starts.size(), p.dashOffset() * scale);
  if (p.trimmed()) trim(f, p.trimFrom(), p.trimTo(), p.dashOffset() * scale);
}

namespace {

float segLength(Point a, Point b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

// Calls fn(a, b) for every segment of subpath i, the closing one of a closed subpath included.
template <class Fn>
void eachSegment(const flatPath& f, int i, Fn&& fn) {
  std::span<const Point> s = f.sub(i);
  for (size_t j = 0; j + 1 < s.size(); j++) fn(s[j], s[j + 1]);
  // The closing edge is not stored as a point, yet it counts towards the length: a square of side
  // 10 measures 40, not 30.
  if (f.isClosed(i)) fn(s.back(), s.front());
}

}  // namespace

// Measures the whole length first, then walks the segments again with acc as the distance so far
// and copies the overlap with [start, end]. On a square of side 10, from 0.25 to 0.75 keeps
// distances 10 to 30: the second and third sides.
void trim(flatPath& f, float from, float to, float phase) {
  float total = 0;
  for (int i = 0; i < f.count(); i++) eachSegment(f, i, [&](Point a, Point b) { total += segLength(a, b); });
  f.trimmed = true;
  float start = total * from, end = total * to;
  f.kept = std::max(end - start, 0.0f);
  bool dashed = !f.dash.empty();
  f.phase.clear();
  f.keptPts.clear();
  f.keptStarts.clear();
  f.keptClosed.clear();
  float acc = 0;
  for (int i = 0; i < f.count(); i++) {
    float subStart = acc;
    bool inside = false;
    eachSegment(f, i, [&](Point a, Point b) {
      float d = segLength(a, b);
      float lo = std::max(start, acc), hi = std::min(end, acc + d);
      // Rules out a division by zero below, and segments that only touch the range.
      if (d != 0 && hi > lo) {
        float t0 = (lo - acc) / d;
        // A segment kept to its end continues the run into the next one, whatever the
        // rounding of acc + d.
        float t1 = hi >= acc + d ? 1 : (hi - acc) / d;
        if (!inside) {
          f.keptStarts.push_back(static_cast<int>(f.keptPts.size()));
          f.keptClosed.push_back(false);
          f.keptPts.push_back({a.X + t0 * (b.X - a.X), a.Y + t0 * (b.Y - a.Y)});
          // The phase advances by the length cut from this subpath's front, so dashes stay in
          // place: offset 3 with 10 cut off gives 13.
          if (dashed) f.phase.push_back(phase + lo - subStart);
        }
        f.keptPts.push_back({a.X + t1 * (b.X - a.X), a.Y + t1 * (b.Y - a.Y)});
        inside = t1 >= 1;
      } else {
        // A segment of no length is skipped without ending the run, so its repeated point is
        // dropped.
        inside = inside && d == 0;
      }
      acc += d;
    });
  }
  // The source lists had to stay intact during the walk. Swapping keeps the storage of both sets
  // for the next call.
  std::swap(f.pts, f.keptPts);
  std::swap(f.starts, f.keptStarts);
  std::swap(f.closed, f.keptClosed);
}

}  // namespace vexa::ui
