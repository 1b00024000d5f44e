#include "vexa/ui/stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace vexa::ui {
namespace {

strokeSlots slots;
std::once_flag dashOnce, miterOnce;

// hypotf's own value: the square root taken in double precision, where the squares and their
// sum are exact or rounded once, without the library call (outlines ask for it at every vertex).
float hypotOf(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::hypot(dx, dy);
  const double x = dx, y = dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

Point unit(Point a, Point b) {
  float dx = b.X - a.X, dy = b.Y - a.Y, l = hypotOf(dx, dy);
  if (!(l > 0)) return {1, 0};
  return {dx / l, dy / l};
}

Point normal(Point d) { return {-d.Y, d.X}; }

// Points of a dash nearer than this to the last one are not kept.
constexpr float kApart = 0.015625f;

Point along(Point p, float s, Point d) { return {p.X + s * d.X, p.Y + s * d.Y}; }

void lineTo(vec::Rasterizer& z, Point p) { z.LineTo(p.X, p.Y); }

}  // namespace

const strokeSlots& pathSlots() { return slots; }

void ensurePathSlots(const flatPath& f) {
  if (!f.dash.empty() && !slots.dashLine) fillDashSlots();
  if (f.join == JoinMiter && !slots.miterReach) fillMiterSlot();
}

void fillDashSlots() {
  std::call_once(dashOnce, [] {
    slots.dashLine = strokeDashes;
    slots.snapPhases = snapDashPhases;
  });
}

void fillMiterSlot() {
  std::call_once(miterOnce, [] { slots.miterReach = mitredReach; });
}

void appendApart(std::vector<Point>& list, Point pt) {
  if (!list.empty()) {
    Point l = list.back();
    if (hypotOf(pt.X - l.X, pt.Y - l.Y) < kApart) return;
  }
  list.push_back(pt);
}

namespace {

// The chord angle that keeps each chord of a circle of radius r within 0.02 pixel of it.
double chordAngle(float r) {
  double q = std::max(1 - 0.02 / double(r), -1.0);
  return 2 * std::acos(q);
}

// A stroke asks with one radius at every join: its chord angle is kept for the last one, with
// the cosines of the chord angle's multiples up to a half turn, filled as joins need them.
struct chordCosines {
  static constexpr int kMost = 64;
  float r = std::numeric_limits<float>::quiet_NaN();
  double chord = 0;
  int filled = 0;  // cosines of 1..filled chords
  int half = 0;    // the fewest chords that make a half turn, once reached
  double cosOf[kMost + 1] = {};

  void at(float radius) {
    if (radius == r) return;
    r = radius;
    chord = chordAngle(radius);
    filled = 0;
    half = 0;
  }
  // The cosine above which a turn takes one chord, as steps counts them (2, above every
  // cosine, where a chord is a half turn or more: steps then asks for no cosine).
  double oneChord() {
    if (chord >= std::numbers::pi) return 2;
    if (filled < 1) {
      cosOf[1] = std::cos(chord);
      filled = 1;
    }
    return cosOf[1] + kNear;
  }
  // ceil(angle / chord) for the angle in [0, π] whose cosine is c: the fewest chords that
  // reach it, as cosines fall over a half turn. 0 where that is too near a tie to call from the
  // cosine (the caller takes the angle itself then).
  static constexpr double kNear = 1e-12;
  int steps(double c) {
    for (int k = 1;; ++k) {
      if (k == half) return c + 1 < kNear ? 0 : k;
      if (k > filled) {
        if (k > kMost) return 0;
        if (k * chord >= std::numbers::pi) {
          half = k;
          return c + 1 < kNear ? 0 : k;
        }
        cosOf[k] = std::cos(k * chord);
        filled = k;
      }
      if (std::fabs(c - cosOf[k]) < kNear) return 0;
      if (c > cosOf[k]) return k;
    }
  }
};

thread_local chordCosines chords;

// Lines from (c + v0·r) along the circle through `steps` equal chords, each point v0 turned by
// one more step (cs, sn) of the rotation, as the arc's angle stepped from atan2 would place it.
void chordsFrom(vec::Rasterizer& z, Point c, double r, double vx, double vy, double cs, double sn, int steps) {
  double px = vx, py = vy;
  for (int s = 1; s <= steps; s++) {
    double nx = px * cs - py * sn, ny = px * sn + py * cs;
    px = nx, py = ny;
    z.LineTo(static_cast<float>(c.X + r * px), static_cast<float>(c.Y + r * py));
  }
}

}  // namespace

void arc(vec::Rasterizer& z, Point c, float r, float x, float y, double turn) {
  chords.at(r);
  // A turn that is not a number, or chords too short to count, make no arc: the sides meet
  // straight, as they always did, without a conversion out of int's range.
  const double n = std::ceil(std::fabs(turn) / chords.chord);
  if (!(n >= 1 && n <= double(std::numeric_limits<int>::max()))) return;
  const int steps = static_cast<int>(n);
  // The start's direction turned a chord at a time, in double precision, where the rounding of
  // a few dozen turns lies far below a float's: the points of the angles themselves, for one
  // cosine and sine an arc instead of one a point.
  const double l = std::sqrt(double(x) * x + double(y) * y);
  double vx = 1, vy = 0;
  if (l > 0 && std::isfinite(l)) {
    vx = x / l, vy = y / l;
  } else if (!(l == 0)) {
    const double from = std::atan2(double(y), double(x));
    vx = std::cos(from), vy = std::sin(from);
  }
  const double step = turn / steps;
  chordsFrom(z, c, r, vx, vy, std::cos(step), std::sin(step), steps);
}

void joinArc(vec::Rasterizer& z, Point c, float r, float x, float y, float cross, float dot, Point end) {
  if (!(cross < 0)) {
    // A reversal (or a turn that is not a number) takes its angle as before.
    arc(z, c, r, x, y, cross == 0 ? -std::numbers::pi : std::atan2(double(cross), double(dot)));
    return;
  }
  // The turn's cosine and sine, and the start's direction, as the angles atan2 would give them.
  const double h = std::sqrt(double(dot) * dot + double(cross) * cross);
  const double cs = dot / h, sn = cross / h;
  chords.at(r);
  const int steps = chords.steps(cs);
  if (steps == 1) {
    // Most joins of a flattened curve: one chord, straight to where the next side starts.
    z.LineTo(end.X, end.Y);
    return;
  }
  const double l = std::sqrt(double(x) * x + double(y) * y);
  const double vx = x / l, vy = y / l;
  if (steps == 2) {
    // Half the turn: the bisector of (1, 0) and (cs, sn), from whichever form keeps its digits.
    double bx = 1 + cs, by = sn;
    if (cs < 0) bx = -sn, by = cs - 1;
    const double b = std::sqrt(bx * bx + by * by);
    chordsFrom(z, c, r, vx, vy, bx / b, by / b, 1);
    z.LineTo(end.X, end.Y);
  } else if (steps > 2) {
    const double step = std::atan2(double(cross), double(dot)) / steps;
    chordsFrom(z, c, r, vx, vy, std::cos(step), std::sin(step), steps - 1);
    z.LineTo(end.X, end.Y);
  } else {
    arc(z, c, r, x, y, std::atan2(double(cross), double(dot)));
  }
}

// The rasteriser's own flattening of the four quarter cubics of a small circle leaves a
// polygon (an octagon at radius 2, a tenth short of the area): dots are drawn as round caps are,
// within 0.02 pixel of the circle.
void disc(vec::Rasterizer& z, float cx, float cy, float r) {
  z.MoveTo(cx + r, cy);
  arc(z, {cx, cy}, r, r, 0, -2 * std::numbers::pi);
  z.ClosePath();
}

VEXA_VEC_WIDE void offsetLoop(vec::Rasterizer& z, std::span<const Point> pts, float hw, const flatPath& f, int end) {
  size_t m = pts.size();
  if (m < 2) return;
  // An open line's points come back the way they went (strokeLine), so each side of the way
  // back is one of the way out reversed: the same length, the direction negated to the bit.
  // Kept for lines of up to 4096 sides, so that no thread holds much for it.
  const size_t out = end >= 0 && end <= 4096 && m == 2 * static_cast<size_t>(end) ? static_cast<size_t>(end) : m;
  thread_local std::vector<std::pair<Point, float>> outward;
  if (out < m && outward.size() < out) outward.resize(out);
  // The side from point i to the next, the closing one last: its direction (as unit gives it)
  // and length, each taken once.
  auto side = [&](size_t i) {
    if (i >= out) {
      auto [d, l] = outward[m - 1 - i];
      if (l > 0 && l < std::numeric_limits<float>::infinity()) return std::pair{Point{-d.X, -d.Y}, l};
    }
    Point a = pts[i], b = pts[i + 1 < m ? i + 1 : 0];
    float dx = b.X - a.X, dy = b.Y - a.Y, l = hypotOf(dx, dy);
    std::pair s{l > 0 ? Point{dx / l, dy / l} : Point{1, 0}, l};
    if (out < m && i < out) outward[i] = s;
    return s;
  };
  auto [d0, l0] = side(0);
  // A square cap's first and last corners lie on the lines of the sides it joins: the sides run
  // straight on into them, without a vertex where the cap begins. The outline so starts at the
  // start cap's last corner.
  const bool square = end >= 0 && f.cap == CapSquare;
  Point start = along(pts[0], hw, normal(d0));
  if (square) start = along(start, hw, side(m - 1).first);
  z.MoveTo(start.X, start.Y);
  float miter2 = 2 / (f.miter * f.miter);
  // Most round joins of a flattened curve turn less than a chord: told here from the turn's
  // cosine, as joinArc would tell it, without the call.
  double oneChord = 2;
  if (f.join == JoinRound) {
    chords.at(hw);
    oneChord = chords.oneChord();
  }
  // u and lu: the side into vertex c; v and lv: the side out of it. Kept inline, as the loop
  // over the vertices runs it for each.
  // oneOn: a round join there turns less than a chord (told ahead, see below).
  auto vertex = [&](size_t c, Point u, Point v, float lu, float lv, bool oneOn) __attribute__((always_inline)) {
    Point p = pts[c], nu = normal(u), nv = normal(v);
    float cross = u.X * v.Y - u.Y * v.X, dot = u.X * v.X + u.Y * v.Y;
    bool cap = end >= 0 && (c == size_t(end) || c == 0);
    if (!cap && cross > 0 && 1 + dot > 0) {
      // On the inner side the two offset edges cross before the vertex. Where that point lies
      // within half of each segment (so no other join reaches it), the outline turns there and
      // does not fold back over the stroke.
      float reach = hw * cross / (1 + dot);
      // Round joins of open lines also turn there where the part cut off (the kite of the
      // crossing, the two offset ends and the vertex) lies within both sides' full rectangles,
      // reach and hw·cross along each: kites at any k vertices of a line lie in at least k + 1
      // rectangles, so the region stays the same with one edge for three. (Around a closed
      // loop k kites can share a point with only k rectangles.)
      const float kite = std::max(reach, hw * cross);
      if ((reach < 0.5f * lu && reach < 0.5f * lv) || (f.join == JoinRound && end >= 0 && kite < lu && kite < lv)) {
        float s = hw / (1 + dot);
        lineTo(z, {p.X + s * (nu.X + nv.X), p.Y + s * (nu.Y + nv.Y)});
        return;
      }
    }
    // A round join of sides straight on has no corner: the side runs on through it.
    if (!cap && cross == 0 && dot >= 0 && f.join == JoinRound) return;
    if (!(cap && square)) lineTo(z, along(p, hw, nu));
    if (!cap) {
      if (cross > 0) {
        lineTo(z, p);
        lineTo(z, along(p, hw, nv));
      } else if (cross == 0 && dot >= 0) {
        // straight on
      } else if (f.join == JoinRound) {
        if (oneOn) {
          lineTo(z, along(p, hw, nv));
        } else {
          joinArc(z, p, hw, hw * nu.X, hw * nu.Y, cross, dot, along(p, hw, nv));
        }
      } else {
        // A complete reversal has no finite miter tip, whatever the limit.
        if (f.join == JoinMiter && 1 + dot > 0 && miter2 <= 1 + dot) {
          float s = hw / (1 + dot);
          lineTo(z, {p.X + s * (nu.X + nv.X), p.Y + s * (nu.Y + nv.Y)});
        }
        lineTo(z, along(p, hw, nv));
      }
      return;
    }
    if (square) {
      lineTo(z, along(along(p, hw, nu), hw, u));
      lineTo(z, along(along(p, hw, nv), hw, u));
    } else if (f.cap == CapRound) {
      arc(z, p, hw, hw * nu.X, hw * nu.Y, -std::numbers::pi);
    } else {
      lineTo(z, along(p, hw, nv));
    }
  };
  auto oneChordTurn = [&](Point u, Point v) __attribute__((always_inline)) {
    const float cross = u.X * v.Y - u.Y * v.X, dot = u.X * v.X + u.Y * v.Y;
    return cross < 0 && dot / std::sqrt(double(dot) * dot + double(cross) * cross) > oneChord;
  };
  // The sides' square roots and quotients, and the round joins' tests of them, are worked out
  // for a block of vertices ahead of drawing them: in a loop of their own they overlap, where
  // between two vertices' edges each would hold up the branches that wait on it.
  constexpr size_t kAhead = 64;
  std::pair<Point, float> ahead[kAhead];
  bool oneOn[kAhead];
  Point prev = d0;
  float prevLength = l0;
  for (size_t c0 = 1; c0 < m; c0 += kAhead) {
    const size_t n = std::min(kAhead, m - c0);
    for (size_t j = 0; j < n; j++) ahead[j] = side(c0 + j);
    if (f.join == JoinRound) {
      Point u = prev;
      for (size_t j = 0; j < n; j++) {
        oneOn[j] = oneChordTurn(u, ahead[j].first);
        u = ahead[j].first;
      }
    }
    for (size_t j = 0; j < n; j++) {
      auto [v, lv] = ahead[j];
      vertex(c0 + j, prev, v, prevLength, lv, f.join == JoinRound && oneOn[j]);
      prev = v, prevLength = lv;
    }
  }
  vertex(0, prev, d0, prevLength, l0, f.join == JoinRound && oneChordTurn(prev, d0));
  z.ClosePath();
}

std::vector<Point>& strokeLine(vec::Rasterizer& z, std::vector<Point>& pts, bool closed,
                               const flatPath& f, float hw, Point dir) {
  size_t n = pts.size();
  if (n == 0) return pts;
  if (n == 1) {
    Point p = pts[0];
    if (f.cap == CapRound) {
      disc(z, p.X, p.Y, hw);
    } else if (f.cap == CapSquare) {
      Point nd = normal(dir);
      Point a = along(along(p, -hw, dir), -hw, nd), b = along(along(p, hw, dir), -hw, nd);
      Point c = along(along(p, hw, dir), hw, nd), d = along(along(p, -hw, dir), hw, nd);
      // Wound as every other outline is (offsetLoop's), so that where the dot lies over another
      // dash the two add up under the non-zero rule instead of cancelling.
      z.MoveTo(a.X, a.Y);
      lineTo(z, d);
      lineTo(z, c);
      lineTo(z, b);
      z.ClosePath();
    }
    return pts;
  }
  if (closed && n > 2) {
    offsetLoop(z, pts, hw, f, -1);
    std::reverse(pts.begin(), pts.end());
    offsetLoop(z, pts, hw, f, -1);
    return pts;
  }
  for (size_t i = n - 1; i-- > 1;) {
    Point p = pts[i];
    pts.push_back(p);
  }
  offsetLoop(z, pts, hw, f, closed ? -1 : static_cast<int>(n - 1));
  return pts;
}

dashPos dashAt(const flatPath& f, float at) {
  size_t len = f.dash.size();
  float o = std::fmod(at, f.period);
  if (o < 0) o += f.period;
  size_t k = 0;
  for (size_t i = 0; i < len; i++) {
    float a = f.dash[k];
    if (o < a || (o == 0 && a == 0)) break;
    o -= a;
    k = (k + 1) % len;
  }
  return {static_cast<int>(k), std::max(f.dash[k] - o, 0.0f)};
}

void strokeDashes(vec::Rasterizer& z, strokeBufs& b, std::vector<Point>& pts, bool closed,
                  const flatPath& f, float hw, float phase) {
  size_t n = pts.size();
  if (n == 0) return;
  size_t len = f.dash.size();
  dashPos at = dashAt(f, phase);
  size_t k = static_cast<size_t>(at.k);
  float left = at.left;
  size_t segs = closed && n > 1 ? n : n - 1;
  bool on = k % 2 == 0, first = true, waiting = false;
  Point dir{1, 0};
  // A gap that square caps close from both sides, within one side of the line, is no gap: the
  // dash runs on through it (the same cover, with fewer edges and no caps meeting).
  const float bridged = f.cap == CapSquare ? 2 * hw : -1;
  b.dash.clear();
  b.head.clear();
  if (on) b.dash.push_back(pts[0]);
  for (size_t j = 0; j < segs; j++) {
    Point a = pts[j], e = pts[(j + 1) % n];
    float l = hypotOf(e.X - a.X, e.Y - a.Y);
    if (!(l > 0)) continue;
    dir = {(e.X - a.X) / l, (e.Y - a.Y) / l};
    float pos = 0;
    // Where along this side the dash's last point lies, or −1 off it.
    float from = on && !b.dash.empty() && b.dash.back() == a ? 0 : -1;
    while (left < l - pos) {
      pos += left;
      if (on && from >= 0 && b.cuts + 2 < strokeCutsMax) {
        const size_t g = (k + 1) % len, next = (g + 1) % len;
        // Both caps must face along this side: the dash's last point lies on it, well before
        // the cut, and the next dash starts well before the side's end and is no lone point
        // (nearer points merge into their neighbours, which turns or moves a cap).
        if (f.dash[g] <= bridged && pos - from >= 2 * kApart && f.dash[g] <= l - pos - 2 * kApart &&
            f.dash[next] >= 2 * kApart) {
          pos += f.dash[g];
          b.cuts += 2;
          k = next;
          left = f.dash[k];
          continue;
        }
      }
      float t = pos / l;
      Point pt{a.X + t * (e.X - a.X), a.Y + t * (e.Y - a.Y)};
      if (on) {
        appendApart(b.dash, pt);
        if (first && closed && b.dash.front() == pts[0]) {
          std::swap(b.head, b.dash);
          waiting = true;
        } else {
          strokeLine(z, b.dash, false, f, hw, dir);
        }
        b.dash.clear();
      } else {
        b.dash.clear();
        b.dash.push_back(pt);
        from = pos;
      }
      if (++b.cuts >= strokeCutsMax) {
        b.dash.clear();
        b.dash.push_back(pt);
        for (size_t i = j + 1; i <= segs; i++) appendApart(b.dash, pts[i % n]);
        strokeLine(z, b.dash, false, f, hw, dir);
        if (waiting) strokeLine(z, b.head, false, f, hw, dir);
        return;
      }
      k = (k + 1) % len;
      first = false;
      on = !on;
      left = f.dash[k];
    }
    if (on) appendApart(b.dash, e);
    left -= l - pos;
  }
  if (on) {
    if (first && closed) {
      strokeLine(z, pts, true, f, hw, dir);
      return;
    }
    if (waiting) {
      for (size_t i = 1; i < b.head.size(); i++) appendApart(b.dash, b.head[i]);
      strokeLine(z, b.dash, false, f, hw, dir);
      return;
    }
    strokeLine(z, b.dash, false, f, hw, dir);
  } else if (waiting) {
    strokeLine(z, b.head, false, f, hw, dir);
  }
}

void strokeInto(vec::Rasterizer& z, strokeBufs& b, const flatPath& f, float hw, float x0, float y0) {
  b.cuts = 0;
  for (int i = 0; i < f.count(); i++) {
    b.line.clear();
    for (Point p : f.sub(i)) {
      Point q{p.X - x0, p.Y - y0};
      if (b.line.empty() || !(b.line.back() == q)) b.line.push_back(q);
    }
    bool closed = f.isClosed(i);
    if (closed && b.line.size() > 2 && b.line.back() == b.line.front()) b.line.pop_back();
    if (!f.dash.empty() && b.cuts < strokeCutsMax) {
      pathSlots().dashLine(z, b, b.line, closed, f, hw, f.phase[static_cast<size_t>(i)]);
    } else {
      strokeLine(z, b.line, closed, f, hw, {1, 0});
    }
  }
}

float mitredReach(const flatPath& f) {
  float limit = 0.999f * 2 / (f.miter * f.miter);
  float least = 2;
  auto joint = [&](Point u, Point v) {
    float c = 1 + u.X * v.X + u.Y * v.Y;
    if (c > 0 && c >= limit) least = std::min(least, c);
  };
  for (int i = 0; i < f.count(); i++) {
    std::span<const Point> s = f.sub(i);
    Point last = s[0], firstDir{}, prevDir{};
    int dirs = 0;
    for (size_t j = 1; j < s.size(); j++) {
      if (s[j] == last) continue;
      Point d = unit(last, s[j]);
      if (dirs == 0) {
        firstDir = d;
      } else {
        joint(prevDir, d);
      }
      prevDir = d;
      last = s[j];
      dirs++;
    }
    if (f.isClosed(i) && dirs >= 2) {
      if (!(last == s[0])) {
        Point d = unit(last, s[0]);
        joint(prevDir, d);
        prevDir = d;
      }
      joint(prevDir, firstDir);
    }
  }
  return 1.001f * std::sqrt(2 / least);
}

float reach(const flatPath& f, float hw) {
  float k = f.cap == CapSquare ? 1.4142135f : 1;
  if (f.join == JoinMiter && hw != 0) return hw * std::max(k, pathSlots().miterReach(f));
  return k * hw;
}

void snapDashPhases(flatPath& f) {
  for (float& p : f.phase) {
    float v = std::round(4 * std::fmod(p, f.period)) / 4;
    if (v < 0) v += f.period;
    if (v == 0) v = 0;
    p = v;
  }
}

}  // namespace vexa::ui
