#pragma once

// The stroker: turns each polyline into closed outlines the nonzero rule fills: an open line
// one loop out along one side and back along the other with a cap at each end, a closed one
// a loop per side joined by a cut, a single point a disc or square; and the splitting of
// polylines into dashes. Every outline winds the same way (no negative signed area), so where
// outlines overlap they add up instead of cancelling. It works in path units; tol is the
// largest distance allowed between a round join or cap and the true circle.

#include <cstdint>
#include <span>
#include <vector>

#include "vexa/internal/svg/geom.h"

namespace vexa::svg {

// The outline stops growing past this many points.
inline constexpr size_t kMaxOutlinePoints = 2097151;
// Dashes made for one stroke.
inline constexpr int kMaxDashes = 65536;

struct stroker {
  double hw = 0.5;
  uint8_t join = 0;  // 1 round, 2 bevel, anything else miter
  uint8_t cap = 0;   // 0 butt, 1 round, 2 square
  double miter = 4;
  double tol = 0.1;
  polys* out = nullptr;
  std::vector<point> pts;  // scratch copy of the polyline being stroked

  void stroke(const polys& in);
  void loop(int end, bool fresh);
  void arc(point c, point from, double sweep);
  void dot(point p);
  void wedge(point c, point from, double sweep);
  void polygon(std::span<const point> poly);
  // Ends the polygon being built; one of negative signed area is turned around.
  void finish();
  bool full() const { return out->pts.size() > kMaxOutlinePoints; }
};

// Appends the dashes of every polyline of in to out as open polylines, at most limit in all.
// dashes is non-empty, of even length, none negative, with a positive sum.
void dash(const polys& in, const std::vector<double>& dashes, double offset, polys& out, int limit);

}  // namespace vexa::svg
