/*
 * Provides the geometry for drawing: boxes, affine matrices, number and transform parsing, and
 * paths. A path records operations and points in two lists, and arcs, quadratics, ellipses and
 * rounded corners are all reduced to cubics on the way in. bounds and flatten replay those lists
 * in step, and flatten writes straight pieces into polys, which stores many polylines in one
 * shared point array.
 */
#include "vexa/internal/svg/geom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vexa::svg {

// Works on corner coordinates. A zero box still counts as a point at the origin: joined with
// {10,10,5,5} it gives {0,0,15,15}, so leave out a box that stands for nothing.
box boxUnion(const box& b, const box& o) {
  double x0 = std::min(b.x, o.x), y0 = std::min(b.y, o.y);
  double x1 = std::max(b.x + b.w, o.x + o.w), y1 = std::max(b.y + b.h, o.y + o.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

box transform(const box& b, const matrix& m) {
  // All four corners are needed, since under rotation or skew any of them can become the extreme
  // one. The result is the upright box around them.
  point c[4] = {apply(m, {b.x, b.y}), apply(m, {b.x + b.w, b.y}), apply(m, {b.x, b.y + b.h}),
                apply(m, {b.x + b.w, b.y + b.h})};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const point& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The product applies n first and then m: apply(mul(m, n), p) equals apply(m, apply(n, p)) up to
// rounding.
matrix mul(const matrix& m, const matrix& n) {
  return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

point apply(const matrix& m, point p) { return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f}; }

// On false the matrix is only a placeholder identity, so check the flag first. For scale 2 with
// offset (10, 0), det is 4 and the inverse has scale 0.5 and offset -20 / 4 = -5.
std::pair<matrix, bool> invert(const matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return {identity, false};
  return {{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
           (m.b * m.e - m.a * m.f) / det},
          true};
}

// The largest factor by which the matrix lengthens any vector, which is its larger singular value.
// For scale (3, 1), p is 8 and q is 0, so the result is sqrt((10 + 8) / 2) = 3.
double stretch(const matrix& m) {
  double p = m.a * m.a + m.b * m.b - m.c * m.c - m.d * m.d, q = m.a * m.c + m.b * m.d;
  return std::sqrt((m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d + std::sqrt(p * p + 4 * q * q)) / 2);
}

// A positive angle turns +x towards +y, which looks clockwise where y points down.
matrix rotation(double deg) {
  double t = M_PI * deg / 180;
  return {std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of a number already checked against the grammar. Overflow fails; a value
// too small for a double becomes 0.
bool convert(std::string_view t, double& out) {
  bool neg = false;
  // from_chars does not accept a leading plus, so the sign is taken off here and put back at the
  // end.
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow from the decimal exponent of the leading digit.
    long mag = 0;
    size_t i = 0;
    bool seen = false, point = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
      if (t[i] == '.') {
        point = true;
      } else if (!seen && t[i] == '0') {
        if (point) --mag;
      } else {
        if (!seen && point) --mag;
        seen = true;
        if (!point) ++mag;
      }
    }
    long e = 0;
    if (i < t.size()) {
      std::string_view es = t.substr(i + 1);
      bool eneg = !es.empty() && es[0] == '-';
      if (!es.empty() && (es[0] == '+' || es[0] == '-')) es.remove_prefix(1);
      // Capped at every digit, so a very long exponent cannot overflow e.
      for (char c : es) e = std::min(e * 10 + (c - '0'), 100000L);
      if (eneg) e = -e;
    }
    if (mag + e > 0) return false;
    v = 0;
  } else if (ec != std::errc() || ptr != t.data() + t.size()) {
    return false;
  }
  if (std::isinf(v)) return false;
  out = neg ? -v : v;
  return true;
}

}  // namespace

// Reads with a private cursor and moves i only on success, so a failed call leaves both the
// scanner and out untouched. A second point or a sign ends the number: "1.5.5" reads as 1.5 and
// then .5.
bool scanner::number(double& out) {
  size_t j = i, n = s.size();
  if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
  size_t digits = 0;
  while (j < n && isDigit(s[j])) ++j, ++digits;
  if (j < n && s[j] == '.') {
    ++j;
    while (j < n && isDigit(s[j])) ++j, ++digits;
  }
  if (digits == 0) return false;
  if (j < n && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    size_t ed = k;
    while (k < n && isDigit(s[k])) ++k;
    // The exponent is taken only if a digit follows; "2em" gives 2 and leaves "em" for the caller.
    if (k > ed) j = k;
  }
  double v;
  if (!convert(s.substr(i, j - i), v)) return false;
  out = v;
  i = j;
  return true;
}

// Stops at the first thing that is not a number and keeps what came before it.
std::vector<double> numbers(std::string_view s) {
  std::vector<double> out;
  scanner sc{s};
  for (;;) {
    sc.skipSep();
    double v;
    if (!sc.number(v)) break;
    out.push_back(v);
  }
  return out;
}

// Any mistake makes the whole list the identity, including the functions already read. An empty
// list is the identity too.
matrix parseTransform(std::string_view s) {
  matrix m = identity;
  scanner sc{s};
  for (;;) {
    sc.skipSep();
    if (sc.done()) return m;
    std::string_view name = sc.ident();
    sc.skipSpace();
    if (!sc.eat('(')) return identity;
    double v[6];
    int n = 0;
    for (;;) {
      sc.skipSep();
      if (sc.eat(')')) break;
      // The count is tested first, so a seventh number is refused before it could be written past
      // v[5].
      if (n == 6 || !sc.number(v[n])) return identity;
      ++n;
    }
    matrix t;
    if (name == "matrix" && n == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      t = translation(v[0], n == 2 ? v[1] : 0);
    } else if (name == "scale" && n == 1) {
      t = scaling(v[0], v[0]);
    } else if (name == "scale" && n == 2) {
      t = scaling(v[0], v[1]);
    } else if (name == "rotate" && n == 1) {
      t = rotation(v[0]);
    } else if (name == "rotate" && n == 3) {
      // Moves the centre to the origin, rotates, and moves it back; mul applies its right operand
      // first.
      t = mul(translation(v[1], v[2]), mul(rotation(v[0]), translation(-v[1], -v[2])));
    } else if (name == "skewX" && n == 1) {
      t = {1, 0, std::tan(M_PI * v[0] / 180), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      t = {1, std::tan(M_PI * v[0] / 180), 0, 1, 0, 0};
    } else {
      return identity;
    }
    // Multiplying on the right makes the last function in the list act on points first, so each
    // one works in the coordinate system set up by those before it.
    m = mul(m, t);
  }
}

// Paths.

void path::moveTo(point p) {
  ops.push_back(opMove);
  pts.push_back(p);
  start = cur = p;
  open = true;
}

// After a close, cur is back at the subpath's start, so drawing on without a move opens a new
// subpath there with its own opMove.
void path::begin() {
  if (!open) moveTo(cur);
}

void path::lineTo(point p) {
  begin();
  ops.push_back(opLine);
  pts.push_back(p);
  cur = p;
}

void path::cubicTo(point c1, point c2, point p) {
  begin();
  ops.push_back(opCubic);
  pts.push_back(c1);
  pts.push_back(c2);
  pts.push_back(p);
  cur = p;
}

void path::quadTo(point c, point p) {
  begin();
  point a = cur;
  // An exact conversion: both cubic controls lie two thirds of the way from an end to c. From
  // (0,0) by (3,3) to (6,0) they are (2,2) and (4,2).
  cubicTo({a.x + 2.0 / 3 * (c.x - a.x), a.y + 2.0 / 3 * (c.y - a.y)},
          {p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y)}, p);
}

void path::close() {
  if (!open) return;
  ops.push_back(opClose);
  cur = start;
  open = false;
}

// Converts the end-point form of an arc to a centre and two angles, then emits at most four
// cubics. Equal end points draw nothing, and a zero radius draws a line.
void path::arcTo(double rx, double ry, double phiDeg, bool large, bool sweep, point p) {
  begin();
  point p1 = cur;
  if (p == p1) return;
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    lineTo(p);
    return;
  }
  double phi = M_PI * phiDeg / 180, cs = std::cos(phi), sn = std::sin(phi);
  double hx = (p1.x - p.x) / 2, hy = (p1.y - p.y) / 2;
  // Half the chord, turned into the ellipse's own axes, where the centre is easier to solve for.
  double x1 = cs * hx + sn * hy, y1 = -sn * hx + cs * hy;
  double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // The radii are too small to reach both ends, so both grow by the same factor until they just
  // do. With ends 10 apart and radii 3, lambda is 25/9 and the radii become 5.
  if (lambda > 1) {
    double r = std::sqrt(lambda);
    rx *= r, ry *= r;
  }
  double rx2 = rx * rx, ry2 = ry * ry;
  double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  // When the radii only just reach, rounding can make the numerator slightly negative; max keeps
  // the root from turning into NaN.
  double k = den > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / den)) : 0;
  // Two centres fit the same ends and radii; the sign of k picks the one that agrees with both
  // flags.
  if (large == sweep) k = -k;
  double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
  double cx = cs * cxp - sn * cyp + (p1.x + p.x) / 2, cy = sn * cxp + cs * cyp + (p1.y + p.y) / 2;
  double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry, vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  double t1 = std::atan2(uy, ux);
  double dt = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // atan2 gives the short turn between -pi and pi. A full turn is added or taken away where its
  // sign disagrees with sweep.
  if (!sweep && dt > 0) dt -= 2 * M_PI;
  if (sweep && dt < 0) dt += 2 * M_PI;
  // The small slack keeps a quarter turn that rounds just above pi/2 from being split in two.
  double pieces = std::ceil(std::fabs(dt) / (M_PI / 2) - 1e-7);
  // Limited before the cast; a NaN fails both comparisons and gives 1.
  int n = pieces >= 4 ? 4 : pieces > 1 ? static_cast<int>(pieces) : 1;  // a sweep is at most 2 pi
  double delta = dt / n, h = 4.0 / 3 * std::tan(delta / 4);
  auto place = [&](double ex, double ey) {
    ex *= rx, ey *= ry;
    return point{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy};
  };
  for (int i = 0; i < n; ++i) {
    double a = t1 + delta * i, b = a + delta;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    point c1 = place(ca - h * sa, sa + h * ca);
    point c2 = place(cb + h * sb, sb - h * cb);
    // The last piece ends on p itself, not on a computed point, so rounding leaves no gap before
    // the next segment.
    point e = i == n - 1 ? p : place(cb, sb);
    cubicTo(c1, c2, e);
  }
}

namespace {
// Handle length for a quarter of a unit circle, 4/3 x tan(pi/8), the same value arcTo's h takes
// for a quarter turn.
constexpr double kKappa = 0.5522847498307936;
}

void path::ellipse(double cx, double cy, double rx, double ry) {
  double kx = kKappa * rx, ky = kKappa * ry;
  moveTo({cx + rx, cy});
  cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  close();
}

void path::rect(double x, double y, double w, double h, double rx, double ry) {
  // Written as a negation so that a NaN radius also gives square corners.
  if (!(rx > 0) || !(ry > 0)) {
    moveTo({x, y});
    lineTo({x + w, y});
    lineTo({x + w, y + h});
    lineTo({x, y + h});
    close();
    return;
  }
  double kx = kKappa * rx, ky = kKappa * ry;
  // Radii are used as given: past half of a side, the straight edge between two corners would run
  // backwards.
  moveTo({x + rx, y});
  lineTo({x + w - rx, y});
  cubicTo({x + w - rx + kx, y}, {x + w, y + ry - ky}, {x + w, y + ry});
  lineTo({x + w, y + h - ry});
  cubicTo({x + w, y + h - ry + ky}, {x + w - rx + kx, y + h}, {x + w - rx, y + h});
  lineTo({x + rx, y + h});
  cubicTo({x + rx - kx, y + h}, {x, y + h - ry + ky}, {x, y + h - ry});
  lineTo({x, y + ry});
  cubicTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
  close();
}

// Finds where one coordinate of a cubic turns, by solving its derivative divided by 3, A t^2 + B t
// + C = 0. For 0, 1, 1, 0 this gives A = 0, B = -2, C = 1 and so t = 0.5. Ends are left out
// because bounds takes them itself.
roots extrema(double a, double b, double c, double d) {
  double A = -a + 3 * b - 3 * c + d, B = 2 * (a - 2 * b + c), C = b - a;
  roots r;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) r.t[r.n++] = t;
  };
  // With A close to zero the quadratic formula would divide by almost nothing, so the linear
  // equation is solved instead.
  if (std::fabs(A) < 1e-12) {
    if (B != 0) keep(-C / B);
    return r;
  }
  double D = B * B - 4 * A * C;
  if (D >= 0) {
    double s = std::sqrt(D);
    keep((s - B) / (2 * A));
    keep((-B - s) / (2 * A));
  }
  return r;
}

point bezier(point a, point b, point c, point d, double t) {
  double u = 1 - t, p = u * u * u, q = 3 * u * u * t, r = 3 * u * t * t, s = t * t * t;
  return {p * a.x + q * b.x + r * c.x + s * d.x, p * a.y + q * b.y + r * c.y + s * d.y};
}

// The number of chords for a cubic, from its largest second difference dd. With n chords the error
// is at most 0.75 x dd / n^2, so the formula keeps it within 0.1 below the cap: dd = 30 gives 15.
int steps(point a, point b, point c, point d) {
  double ddx = std::max(std::fabs(a.x - 2 * b.x + c.x), std::fabs(b.x - 2 * c.x + d.x));
  double ddy = std::max(std::fabs(a.y - 2 * b.y + c.y), std::fabs(b.y - 2 * c.y + d.y));
  double dd = std::hypot(ddx, ddy);
  if (std::isnan(dd)) return 1;
  double n = std::ceil(std::sqrt(7.5 * dd));
  // Tested before the cast, so an infinite n cannot reach the conversion to int.
  if (n > 1000) return 1000;
  if (n < 2) return 1;
  return static_cast<int>(n);
}

// The flag is false when nothing was drawn. A move alone adds no point, because its position is
// taken only once a line or curve starts from it.
std::pair<box, bool> path::bounds() const {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool found = false;
  auto take = [&](point p) {
    if (!found) {
      x0 = x1 = p.x, y0 = y1 = p.y;
      found = true;
      return;
    }
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  };
  size_t k = 0;
  point at, first;
  for (uint8_t op : ops) {
    switch (op) {
      case opMove:
        at = first = pts[k++];
        break;
      case opLine:
        take(at);
        at = pts[k++];
        take(at);
        break;
      case opCubic: {
        point b = pts[k], c = pts[k + 1], d = pts[k + 2];
        k += 3;
        take(at);
        take(d);
        for (auto r : {extrema(at.x, b.x, c.x, d.x), extrema(at.y, b.y, c.y, d.y)}) {
          for (int i = 0; i < r.n; ++i) take(bezier(at, b, c, d, r.t[i]));
        }
        at = d;
        break;
      }
      case opClose:
        at = first;
        break;
    }
  }
  return {{x0, y0, x1 - x0, y1 - y0}, found};
}

// The matrix decides how finely curves are split even when device is false; the points then stay
// in the path's own coordinates.
void path::flatten(const matrix& m, bool device, polys& out) const {
  auto put = [&](point p) { return device ? apply(m, p) : p; };
  size_t k = 0;
  point at;
  for (uint8_t op : ops) {
    switch (op) {
      case opMove:
        at = pts[k++];
        out.start(put(at));
        break;
      case opLine:
        at = pts[k++];
        if (!out.building) {
          out.start(put(at));
        } else {
          out.add(put(at));
        }
        break;
      case opCubic: {
        point b = pts[k], c = pts[k + 1], d = pts[k + 2];
        k += 3;
        if (!out.building) out.start(put(at));
        // Once out holds kMaxFlatPoints, a further curve becomes a single chord, which bounds the
        // growth.
        int n = out.pts.size() >= polys::kMaxFlatPoints
                    ? 1
                    : steps(apply(m, at), apply(m, b), apply(m, c), apply(m, d));
        for (int i = 1; i < n; ++i) out.add(put(bezier(at, b, c, d, static_cast<double>(i) / n)));
        out.add(put(d));
        at = d;
        break;
      }
      case opClose:
        if (out.building) {
          // Doubles the point of a subpath that is only a move and a close, since end drops
          // anything shorter than two points.
          if (out.pts.size() - out.first == 1) out.add(out.pts.back());
          out.end(true);
        }
        break;
    }
  }
  if (out.building) out.end(false);
}

void polys::reset() {
  pts.clear();
  starts.clear();
  closed.clear();
  first = 0;
  building = false;
}

// Ends an unfinished polyline as open first, so consecutive moves need no call to end.
void polys::start(point p) {
  if (building) end(false);
  first = pts.size();
  building = true;
  pts.push_back(p);
}

void polys::end(bool isClosed) {
  if (!building) return;
  building = false;
  if (pts.size() - first >= 2) {
    starts.push_back(static_cast<uint32_t>(first));
    closed.push_back(isClosed ? 1 : 0);
  } else {
    // Removes the lone point, so that pts holds no stray points between recorded polylines; poly
    // depends on that.
    pts.resize(first);
  }
}

// A polyline runs up to the start of the next, and the last one to the end of pts, so call this
// only after end. The index must be below starts.size(), and the span is invalid once pts
// reallocates.
std::span<const point> polys::poly(size_t i) const {
  size_t b = starts[i], e = i + 1 < starts.size() ? starts[i + 1] : pts.size();
  return {pts.data() + b, e - b};
}

std::span<point> polys::poly(size_t i) {
  size_t b = starts[i], e = i + 1 < starts.size() ? starts[i + 1] : pts.size();
  return {pts.data() + b, e - b};
}

void polys::transform(const matrix& m) {
  for (point& p : pts) p = apply(m, p);
}

}  // namespace vexa::svg
