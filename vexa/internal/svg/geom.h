#pragma once

// Geometry of the SVG reader: points, boxes and affine matrices, the number scanner that every
// numeric parser shares, transform lists, paths (quadratics, arcs, ellipses and rounded
// rectangles kept as cubics), path data, exact bounds and the flattening into polylines.
// Coordinates are doubles in user units, y growing downwards.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::svg {

struct point {
  double x = 0, y = 0;
  bool operator==(const point&) const = default;
};

// An axis-aligned rectangle.
struct box {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const box&) const = default;
};

// (a, b, c, d, e, f): a point maps to (a*x + c*y + e, b*x + d*y + f).
struct matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool operator==(const matrix&) const = default;
};

inline constexpr matrix identity{};

box boxUnion(const box& b, const box& o);
// The bounds of the four mapped corners.
box transform(const box& b, const matrix& m);
// m * n: n applies first, then m.
matrix mul(const matrix& m, const matrix& n);
point apply(const matrix& m, point p);
// (identity, false) when the determinant is 0 or not finite.
std::pair<matrix, bool> invert(const matrix& m);
// The largest factor by which m lengthens a vector.
double stretch(const matrix& m);
matrix rotation(double deg);
inline matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
inline matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

inline bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Reads numbers and names out of attribute text.
struct scanner {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
  bool eat(char c) {
    if (done() || s[i] != c) return false;
    ++i;
    return true;
  }
  void skipSpace() {
    while (!done() && isSpaceByte(s[i])) ++i;
  }
  // White space, at most one comma, white space.
  void skipSep() {
    skipSpace();
    if (eat(',')) skipSpace();
  }
  std::string_view ident() {
    size_t j = i;
    while (!done() && isNameByte(s[i])) ++i;
    return s.substr(j, i - j);
  }
  // One number: sign, digits, fraction, exponent (an "e" without digits is left unread).
  // On failure the position does not move.
  bool number(double& out);
};

// Numbers separated by white space and single commas, up to the first text that is not one.
std::vector<double> numbers(std::string_view s);

enum pathOp : uint8_t { opMove = 0, opLine = 1, opCubic = 2, opClose = 3 };

struct polys;

struct path {
  std::vector<uint8_t> ops;
  std::vector<point> pts;
  point start, cur;
  bool open = false;

  void moveTo(point p);
  // Starts a subpath at the current point when none is open.
  void begin();
  void lineTo(point p);
  void cubicTo(point c1, point c2, point p);
  void quadTo(point c, point p);
  void close();
  void arcTo(double rx, double ry, double rotation, bool large, bool sweep, point p);
  void ellipse(double cx, double cy, double rx, double ry);
  void rect(double x, double y, double w, double h, double rx, double ry);

  // The tight bounds of what the path draws; false when it has no line or curve.
  std::pair<box, bool> bounds() const;
  // Appends the polylines to out; points are mapped by m when device is set, curves are
  // always divided for the accuracy of m's space.
  void flatten(const matrix& m, bool device, polys& out) const;
};

path parsePath(std::string_view d);
matrix parseTransform(std::string_view s);

// The parameters in (0, 1) where a one-dimensional cubic's derivative vanishes.
struct roots {
  double t[2];
  int n = 0;
};
roots extrema(double a, double b, double c, double d);
point bezier(point a, point b, point c, point d, double t);
// Pieces for a cubic whose control points are in device pixels.
int steps(point a, point b, point c, point d);

// Flattened polylines; the lists keep their storage across reset.
struct polys {
  // Flattening stops dividing curves once this many points are held.
  static constexpr size_t kMaxFlatPoints = 1 << 20;

  std::vector<point> pts;
  std::vector<uint32_t> starts;
  std::vector<uint8_t> closed;
  size_t first = 0;  // the first point of the polyline being built
  bool building = false;

  void reset();
  size_t len() const { return starts.size(); }
  // Ends anything still being built as open, then starts a polyline at p.
  void start(point p);
  void add(point p) { pts.push_back(p); }
  // A polyline of fewer than two points is dropped.
  void end(bool isClosed);
  std::span<const point> poly(size_t i) const;
  std::span<point> poly(size_t i);
  void transform(const matrix& m);
};

}  // namespace vexa::svg
