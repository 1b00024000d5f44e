#pragma once

// The layout engine's node and edge records, and the easing of curved edge segments.

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quilan::layout {

// Starting values of open bounds.
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double negInf = -std::numeric_limits<double>::infinity();

// A layout direction: "TB", "BT", "LR" or "RL"; a cluster's empty Dir follows its parent.
using Dir = std::string;

// A node of the layout: a box to place, or a cluster around other nodes.
struct CNode {
  double W = 0, H = 0;
  int Parent = -1;
  bool IsGroup = false;
  layout::Dir Dir;
  double PadX = 0, PadTop = 0, PadBottom = 0, MinW = 0;
  int Seq = 0;
  double Span = 0;  // usable side length for spreading edge ends
  double X = 0, Y = 0;  // centre after layout
};

// An edge of the layout. Route holds (x, y, axis) per point, start to end; axis 0 means the
// edge runs vertically at the point.
struct CEdge {
  int Src = 0, Dst = 0, Minlen = 1;
  double LabelW = 0, LabelH = 0;
  std::vector<double> Route;
  double LabelX = 0, LabelY = 0;
};

// An unsigned key in the order of the double, -0 and 0 alike; not for NaN.
inline uint64_t orderKey(double d) {
  const uint64_t u = std::bit_cast<uint64_t>(d == 0 ? 0.0 : d);
  return (u >> 63) ? ~u : u | (uint64_t{1} << 63);
}

// The easing factor of a curved segment: between 0.25 and 0.5, 4·|along|/|across| in between.
double Ease(double across, double along);

}  // namespace quilan::layout
