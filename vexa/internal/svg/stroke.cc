#include "vexa/internal/svg/stroke.h"

#include <algorithm>
#include <cmath>

namespace vexa::svg {

namespace {

point sub(point a, point b) { return {a.x - b.x, a.y - b.y}; }
point add(point a, point b) { return {a.x + b.x, a.y + b.y}; }
point scale(point a, double k) { return {a.x * k, a.y * k}; }
point unit(point v) {
  double l = std::hypot(v.x, v.y);
  return l > 0 ? point{v.x / l, v.y / l} : point{};
}

}  // namespace

void stroker::stroke(const polys& in) {
  for (size_t i = 0; i < in.len(); ++i) {
    auto src = in.poly(i);
    bool closed = in.closed[i] != 0;
    pts.clear();
    for (const point& p : src) {
      if (pts.empty() || !(p == pts.back())) pts.push_back(p);
    }
    if (closed && pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
    size_t n = pts.size();
    if (n == 1) {
      dot(pts[0]);
      continue;
    }
    for (size_t k = 0; k + 1 < n; ++k) segment(pts[k], pts[k + 1]);
    if (closed) {
      segment(pts[n - 1], pts[0]);
      for (size_t k = 0; k < n; ++k) joinAt(pts[(k + n - 1) % n], pts[k], pts[(k + 1) % n]);
    } else {
      for (size_t k = 1; k + 1 < n; ++k) joinAt(pts[k - 1], pts[k], pts[k + 1]);
      capAt(pts[0], pts[1]);
      capAt(pts[n - 1], pts[n - 2]);
    }
  }
}

void stroker::segment(point a, point b) {
  point u = unit(sub(b, a)), nrm{-u.y * hw, u.x * hw};
  point quad[4] = {add(a, nrm), add(b, nrm), sub(b, nrm), sub(a, nrm)};
  polygon(quad);
}

void stroker::joinAt(point a, point p, point b) {
  point d0 = unit(sub(p, a)), d1 = unit(sub(b, p));
  double cross = d0.x * d1.y - d0.y * d1.x, dt = d0.x * d1.x + d0.y * d1.y;
  if (std::fabs(cross) < 1e-12 && dt > 0) return;
  double side = cross > 0 ? -hw : hw;
  point o0 = add(p, point{-d0.y * side, d0.x * side}), o1 = add(p, point{-d1.y * side, d1.x * side});
  point u0 = sub(o0, p), u1 = sub(o1, p);
  point bevel[3] = {p, o0, o1};
  if (join == 1) {
    if ((1 - std::cos(std::atan2(std::fabs(cross), dt) / 2)) * hw < tol) {
      polygon(bevel);
      return;
    }
    wedge(p, u0, std::atan2(u0.x * u1.y - u0.y * u1.x, u0.x * u1.x + u0.y * u1.y));
    return;
  }
  if (join == 2) {
    polygon(bevel);
    return;
  }
  double c = std::max((1 + dt) / 2, 0.0);
  if (miter * std::sqrt(c) >= 1) {
    point tip = add(p, scale(unit(add(u0, u1)), hw / std::sqrt(c)));
    point m[4] = {p, o0, tip, o1};
    polygon(m);
    return;
  }
  polygon(bevel);
}

void stroker::capAt(point p, point prev) {
  point d = unit(sub(p, prev)), sv{hw * d.y, -hw * d.x};
  if (cap == 1) {
    wedge(p, sv, M_PI);
  } else if (cap == 2) {
    point hd = scale(d, hw);
    point sq[4] = {add(p, sv), add(add(p, sv), hd), add(sub(p, sv), hd), sub(p, sv)};
    polygon(sq);
  }
}

void stroker::dot(point p) {
  if (cap == 1) {
    wedge(p, {hw, 0}, 2 * M_PI);
  } else if (cap == 2) {
    point sq[4] = {{p.x - hw, p.y - hw}, {p.x + hw, p.y - hw}, {p.x + hw, p.y + hw}, {p.x - hw, p.y + hw}};
    polygon(sq);
  }
}

void stroker::wedge(point c, point from, double sweep) {
  if (full()) return;
  double half = M_PI / 2 - std::asin(std::max(1 - tol / hw, -1.0));
  bool turn = std::fabs(sweep) >= 2 * M_PI;
  int n = 1;
  if (2 * half > 0) {
    double k = std::ceil(std::fabs(sweep) / (2 * half));
    n = k >= 256 ? 256 : k > 1 ? static_cast<int>(k) : 1;  // also for a sweep that is not a number
  }
  if (turn) n = std::max(n, 8);
  double a0 = std::atan2(from.y, from.x), step = std::fabs(sweep) / n;
  double r = n > 1 ? hw * std::sqrt(step / std::sin(step)) : hw;
  auto at = [&](double rad, int k) {
    double a = a0 + sweep * k / n;
    return point{c.x + rad * std::cos(a), c.y + rad * std::sin(a)};
  };
  out->start(turn ? add(c, scale(from, r / hw)) : c);
  if (!turn) out->add(add(c, from));
  for (int k = 1; k < n; ++k) out->add(at(r, k));
  if (!turn) out->add(at(hw, n));
  finish();
}

void stroker::polygon(std::span<const point> poly) {
  if (full()) return;
  out->start(poly[0]);
  for (size_t i = 1; i < poly.size(); ++i) out->add(poly[i]);
  finish();
}

void stroker::finish() {
  size_t before = out->len();
  out->end(true);
  if (out->len() == before) return;
  auto p = out->poly(out->len() - 1);
  double area = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) area += p[j].x * p[i].y - p[j].y * p[i].x;
  if (area < 0) std::reverse(p.begin(), p.end());
}

void dash(const polys& in, const std::vector<double>& dashes, double offset, polys& out, int limit) {
  double total = 0;
  for (double d : dashes) total += d;
  size_t nd = dashes.size();
  offset = std::fmod(offset, total);
  if (offset < 0) offset += total;
  if (!std::isfinite(offset)) offset = 0;
  for (size_t i = 0; i < in.len(); ++i) {
    auto pl = in.poly(i);
    size_t k = 0;
    double a = offset;
    while (dashes[k] < a) {
      a -= dashes[k];
      k = (k + 1) % nd;
    }
    bool on = k % 2 == 0;
    double left = dashes[k] - a;
    if (on) out.start(pl[0]);
    size_t segs = in.closed[i] ? pl.size() : pl.size() - 1;
    for (size_t s = 0; s < segs; ++s) {
      point p = pl[s], e = pl[(s + 1) % pl.size()];
      double L = std::hypot(e.x - p.x, e.y - p.y), pos = 0;
      while (left < L - pos) {
        pos += left;
        point q{p.x + pos / L * (e.x - p.x), p.y + pos / L * (e.y - p.y)};
        if (on) {
          out.add(q);
          out.end(false);
          if (--limit <= 0) return;
        } else {
          out.start(q);
        }
        k = (k + 1) % nd;
        left = dashes[k];
        on = !on;
      }
      if (on) out.add(e);
      left -= L - pos;
    }
    if (out.building) out.end(false);
  }
}

}  // namespace vexa::svg
