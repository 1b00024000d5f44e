#pragma once

// Cell coordinates and the geometry of paths: lines, Bezier curves, circles, rectangles and
// rays. Rows count upward and a row is about twice as tall as a column is wide, so distances
// used for speeds count a row difference double.

#include <cmath>
#include <numbers>
#include <vector>

namespace lumorance {

struct Coord {
  int Column = 0;
  int Row = 0;
  bool operator==(const Coord&) const = default;
};

// Ties to even, as every rounding of the library. Adding and taking away 1.5 * 2^52 leaves the
// whole number nearest, ties to even, as nearbyint gives it, without its call: every step of a
// character rounds a few times. Beyond 2^51, and for what is not a number, nearbyint itself.
inline int roundEven(double v) {
  if (std::fabs(v) < 0x1p51) return int((v + 0x1.8p52) - 0x1.8p52);
  return int(std::nearbyint(v));
}

double FindLengthOfLine(Coord a, Coord b, bool doubleRowDiff);
inline Coord FindCoordOnLine(Coord start, Coord end, double t) {
  return {roundEven((1 - t) * start.Column + t * end.Column), roundEven((1 - t) * start.Row + t * end.Row)};
}
Coord FindCoordOnBezierCurve(Coord start, const std::vector<Coord>& control, Coord end, double t);
double FindLengthOfBezierCurve(Coord start, const std::vector<Coord>& control, Coord end);
std::vector<Coord> FindCoordsOnCircle(Coord origin, int radius, int coordsLimit, bool unique);
// The same coordinates, repeats kept, each handed to fn in order, without a list.
template <typename Fn>
void ForEachCoordOnCircle(Coord origin, int radius, int coordsLimit, Fn&& fn) {
  if (radius == 0) return;
  if (coordsLimit == 0) coordsLimit = roundEven(2 * std::numbers::pi * radius);
  if (coordsLimit <= 0) return;
  double step = 2 * std::numbers::pi / coordsLimit;
  for (int i = 0; i < coordsLimit; i++) {
    double angle = step * i;
    double x = origin.Column + radius * std::cos(angle);
    fn(Coord{roundEven(x + (x - origin.Column)), roundEven(origin.Row + radius * std::sin(angle))});
  }
}
std::vector<Coord> FindCoordsInCircle(Coord center, int diameter);
// The same coordinates as FindCoordsInCircle in the same order, a column at a time: fn(x, low,
// high) for the rows low to high of column x.
template <typename Fn>
void ForEachColumnInCircle(Coord center, int diameter, Fn&& fn) {
  if (diameter == 0) return;
  const double half = diameter / 2.0;
  for (int x = center.Column - diameter; x <= center.Column + diameter; x++) {
    const double dx = x - center.Column;
    const double inner = half * half * (1 - dx * dx / (double(diameter) * diameter));
    if (inner < 0) continue;
    const int h = inner > 0 ? int(std::trunc(std::sqrt(inner))) : 0;
    fn(x, center.Row - h, center.Row + h);
  }
}
// The same coordinates in the same order, each handed to fn, without a list.
template <typename Fn>
void ForEachCoordInCircle(Coord center, int diameter, Fn&& fn) {
  ForEachColumnInCircle(center, diameter, [&](int x, int low, int high) {
    for (int r = low; r <= high; r++) fn(Coord{x, r});
  });
}
std::vector<Coord> FindCoordsInRect(Coord origin, int distance);
// The number of coordinates FindCoordsInRect gives, and the one at k of them, without the list.
inline size_t CountCoordsInRect(int distance) {
  return distance <= 0 ? 0 : size_t(2 * distance + 1) * size_t(2 * distance + 1);
}
inline Coord CoordInRect(Coord origin, int distance, size_t k) {
  const size_t side = size_t(2 * distance + 1);
  return {origin.Column - distance + int(k / side), origin.Row - distance + int(k % side)};
}
struct NormalizedDistance {
  double distance = 0;
  bool found = false;
};
NormalizedDistance FindNormalizedDistanceFromCenter(int bottom, int top, int left, int right,
                                                    Coord other);
Coord ExtrapolateAlongRay(Coord origin, Coord target, double offsetFromTarget);

}  // namespace lumorance
