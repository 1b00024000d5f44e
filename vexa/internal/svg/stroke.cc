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
    if (full()) continue;
    if (closed && n > 2) {
      // The two sides as two loops, the second one run backwards, in one polygon: a cut from
      // the first loop's start to the second's and back joins them without covering anything,
      // and the nonzero rule fills what lies between the loops.
      size_t first = out->pts.size();
      loop(-1, true);
      point a0 = out->pts[first];
      out->add(a0);
      std::reverse(pts.begin(), pts.end());
      size_t second = out->pts.size();
      loop(-1, false);
      out->add(out->pts[second]);
      finish();
      continue;
    }
    if (closed) {
      // There and back: one loop turns at both ends with the join.
      loop(-1, true);
      finish();
      continue;
    }
    // An open line goes out along one side and back along the other, a cap at each end.
    for (size_t k = n - 1; k-- > 1;) pts.push_back(pts[k]);
    loop(static_cast<int>(n - 1), true);
    finish();
  }
}

// The points of one closed outline around pts, on the side left of each segment's direction,
// as a new polygon when fresh, else added to the one being built; end is the index of the far
// cap of an open line (the near one is at 0), -1 for a closed one.
void stroker::loop(int end, bool fresh) {
  const size_t m = pts.size();
  auto dir = [&](size_t i) { return unit(sub(pts[(i + 1) % m], pts[i])); };
  auto length = [&](size_t i) { return std::hypot(pts[(i + 1) % m].x - pts[i % m].x, pts[(i + 1) % m].y - pts[i % m].y); };
  auto normal = [&](point d) { return point{-d.y * hw, d.x * hw}; };
  point d0 = dir(0);
  if (fresh) {
    out->start(add(pts[0], normal(d0)));
  } else {
    out->add(add(pts[0], normal(d0)));
  }
  auto vertex = [&](size_t c, point u, point v) {
    point p = pts[c], nu = normal(u), nv = normal(v);
    double cross = u.x * v.y - u.y * v.x, dot = u.x * v.x + u.y * v.y;
    bool capped = end >= 0 && (c == static_cast<size_t>(end) || c == 0);
    if (!capped && cross > 0 && 1 + dot > 0) {
      // On the inner side the two offset edges cross before the vertex; where that point
      // lies within half of each segment the outline turns there.
      double reach = hw * cross / (1 + dot);
      if (reach < 0.5 * length(c + m - 1) && reach < 0.5 * length(c)) {
        out->add(add(p, scale(add(nu, nv), 1 / (1 + dot))));
        return;
      }
    }
    out->add(add(p, nu));
    if (capped) {
      if (cap == 1) {
        arc(p, nu, -M_PI);
      } else if (cap == 2) {
        point hu = scale(u, hw);
        out->add(add(add(p, nu), hu));
        out->add(add(add(p, nv), hu));
      }
      out->add(add(p, nv));
      return;
    }
    if (cross > 0) {
      // Folded back through the vertex: the part inside is covered by the segments.
      out->add(p);
    } else if (cross == 0 && dot >= 0) {
      return;  // straight on
    } else if (join == 1) {
      double turn = cross == 0 ? -M_PI : std::atan2(cross, dot);
      if ((1 - std::cos(std::fabs(turn) / 2)) * hw >= tol) arc(p, nu, turn);
    } else if (join != 2) {
      double c2 = std::max((1 + dot) / 2, 0.0);
      if (cross != 0 && miter * std::sqrt(c2) >= 1) out->add(add(p, scale(unit(add(nu, nv)), hw / std::sqrt(c2))));
    }
    out->add(add(p, nv));
  };
  point prev = d0;
  for (size_t c = 1; c < m && !full(); ++c) {
    point v = dir(c);
    vertex(c, prev, v);
    prev = v;
  }
  vertex(0, prev, d0);
}

// The points of an arc around c from c + from, turned by sweep, short of its last point: its
// inner points lie on a slightly larger radius, so that the polygon's area is the circle's.
void stroker::arc(point c, point from, double sweep) {
  double half = M_PI / 2 - std::asin(std::max(1 - tol / hw, -1.0));
  int n = 1;
  if (2 * half > 0) {
    double k = std::ceil(std::fabs(sweep) / (2 * half));
    n = k >= 256 ? 256 : k > 1 ? static_cast<int>(k) : 1;  // also for a sweep that is not a number
  }
  double a0 = std::atan2(from.y, from.x), step = std::fabs(sweep) / n;
  double r = n > 1 ? hw * std::sqrt(step / std::sin(step)) : hw;
  for (int k = 1; k < n; ++k) {
    double a = a0 + sweep * k / n;
    out->add({c.x + r * std::cos(a), c.y + r * std::sin(a)});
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
