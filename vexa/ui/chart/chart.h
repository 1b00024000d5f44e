#pragma once

// Chart curves: series of values turned into paths that a draw callback fills or strokes, a
// line through the points or the area between an upper and a lower series, with straight,
// monotone-smooth or stepped segments. Values are fractions of a rectangle (0 at its bottom,
// 1 at its top), so a caller scales its data once; a value that is not a number leaves a gap.

#include <optional>
#include <span>
#include <vector>

#include "vexa/ui/path.h"
#include "vexa/ui/values.h"

namespace vexa::ui::chart {

// Any other value draws straight segments.
enum Curve : int {
  CurveLinear = 0,      // straight segments
  CurveMonotone = 1,    // cubics that never overshoot the data between points
  CurveStepAfter = 2,   // horizontal, then vertical
  CurveStepBefore = 3,  // vertical, then horizontal
  CurveStep = 4,        // horizontal to the midpoint, vertical, horizontal
};

// Resets path and fills it with the line through (xs, ys); returns it.
Path& LineInto(Path& path, Rect r, std::span<const float> xs, std::span<const float> ys, Curve k);
Path Line(Rect r, std::span<const float> xs, std::span<const float> ys, Curve k);
// The closed region between hi (top) and lo (bottom); no lo means 0, the bottom of r.
Path Area(Rect r, std::span<const float> xs, std::optional<std::span<const float>> lo,
          std::span<const float> hi, Curve k);

// A straight line or a cubic to `to`.
struct segment {
  bool cubic = false;
  Point c1, c2, to;
};
std::vector<segment> curve(std::span<const Point> pts, Curve k);
// The tangent at b of the monotone spline through a, b, c (Steffen's rule).
float monotoneSlope(Point a, Point b, Point c);
void addSegments(Path& path, std::span<const segment> segs);

}  // namespace vexa::ui::chart
