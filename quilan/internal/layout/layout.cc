/*
 * Turns the ratio of two extents into a clamped factor; across 0 or NaN counts as 1.
 */
#include "quilan/internal/layout/layout.h"

#include <algorithm>
#include <cmath>

namespace quilan::layout {

double Ease(double across, double along) {
  double a = std::fabs(across);
  if (a == 0 || std::isnan(a)) a = 1;
  return std::max(0.25, std::min(0.5, 4 * std::fabs(along) / a));
}

}  // namespace quilan::layout
