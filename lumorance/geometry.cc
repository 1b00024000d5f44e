/*
 * Turns lines, curves, circles and rectangles into whole cells and measures distances between
 * them. Positions are worked out in double and rounded once at the end, ties to even. The list
 * builders take their cells from the inline helpers of the header, so a list and the walk without
 * one agree in content and order. Nothing here keeps state between calls.
 */
#include "lumorance/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumorance {

double FindLengthOfLine(Coord a, Coord b, bool doubleRowDiff) {
  double dc = b.Column - a.Column;
  double dr = b.Row - a.Row;
  // With columns 8 apart and rows 3 apart, the doubled length is sqrt(64 + 36) = 10.
  if (doubleRowDiff) dr *= 2;
  return std::sqrt(dc * dc + dr * dr);
}

Coord FindCoordOnBezierCurve(Coord start, const std::vector<Coord>& control, Coord end,
                             double t) {
  if (control.empty()) return FindCoordOnLine(start, end, t);
  // De Casteljau on a small fixed buffer: curves have one or two control points.
  struct P {
    double c, r;
  };
  constexpr size_t kOnStack = 8;
  P onStack[kOnStack];
  std::vector<P> onHeap;
  const size_t count = control.size() + 2;
  if (count > kOnStack) onHeap.resize(count);
  // The two ends join the control points, so up to six control points fit the stack buffer and
  // need no allocation for it.
  P* pts = count > kOnStack ? onHeap.data() : onStack;
  pts[0] = {double(start.Column), double(start.Row)};
  for (size_t k = 0; k < control.size(); k++) pts[k + 1] = {double(control[k].Column), double(control[k].Row)};
  pts[count - 1] = {double(end.Column), double(end.Row)};
  for (size_t n = count; n > 1; n--) {
    for (size_t i = 0; i + 1 < n; i++) {
      // Works in place: pts[i + 1] still holds its value from the previous pass when pts[i] is
      // overwritten. Each pass leaves one point fewer, until pts[0] is the point at t.
      pts[i] = {(1 - t) * pts[i].c + t * pts[i + 1].c, (1 - t) * pts[i].r + t * pts[i + 1].r};
    }
  }
  return {roundEven(pts[0].c), roundEven(pts[0].r)};
}

double FindLengthOfBezierCurve(Coord start, const std::vector<Coord>& control, Coord end) {
  double length = 0;
  Coord prev = start;
  for (int k = 1; k <= 9; k++) {
    Coord p = FindCoordOnBezierCurve(start, control, end, k / 10.0);
    length += FindLengthOfLine(prev, p, true);
    prev = p;
  }
  return length;
}

std::vector<Coord> FindCoordsOnCircle(Coord origin, int radius, int coordsLimit, bool unique) {
  std::vector<Coord> out;
  ForEachCoordOnCircle(origin, radius, coordsLimit, [&](Coord c) {
    if (!unique || std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  });
  return out;
}

std::vector<Coord> FindCoordsInCircle(Coord center, int diameter) {
  std::vector<Coord> out;
  ForEachCoordInCircle(center, diameter, [&](Coord c) { out.push_back(c); });
  return out;
}

std::vector<Coord> FindCoordsInRect(Coord origin, int distance) {
  std::vector<Coord> out(CountCoordsInRect(distance));
  // With distance 1 the side is 3, so k = 5 gives the origin's own column and the row above it.
  for (size_t k = 0; k < out.size(); k++) out[k] = CoordInRect(origin, distance, k);
  return out;
}

NormalizedDistance FindNormalizedDistanceFromCenter(int bottom, int top, int left, int right,
                                                    Coord other) {
  if (other.Column < left || other.Column > right || other.Row < bottom || other.Row > top) {
    return {};
  }
  double width = right - left + 1;
  double height = top - bottom + 1;
  // Counting from 1 makes the top right cell reach exactly 1: for 10 by 4 cells dx is 5 and dy is
  // 2, and both roots come to about 6.4.
  double c = other.Column - left + 1;
  double r = other.Row - bottom + 1;
  double dx = c - width / 2;
  double dy = r - height / 2;
  double distance = std::sqrt(dx * dx + 4 * dy * dy);
  double maximum = std::sqrt(width * width + 4 * height * height) / 2;
  return {distance / maximum, true};
}

Coord ExtrapolateAlongRay(Coord origin, Coord target, double offsetFromTarget) {
  double base = FindLengthOfLine(origin, target, false);
  double total = base + offsetFromTarget;
  // Equal points have a base of zero, which the division below could not take.
  if (total == 0 || origin == target) return target;
  // From (0, 0) to (3, 4) with offset 5, the base is 5 and t is 2, which gives (6, 8).
  double t = total / base;
  return {roundEven(origin.Column * (1 - t) + target.Column * t),
          roundEven(origin.Row * (1 - t) + target.Row * t)};
}

}  // namespace lumorance
