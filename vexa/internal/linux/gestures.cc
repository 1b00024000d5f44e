// Pinch and swipe bookkeeping of a surface.

#include "vexa/internal/linux/gestures.h"

#include <cmath>

namespace vexa::gtkb {

namespace {

// A swipe shorter than this, or more vertical than horizontal, navigates nowhere.
constexpr double swipeDistance = 50;

}  // namespace

double pinchSteps::step(int phase, double scale) {
  if (phase == phaseBegin || phase == phaseCancel) {
    last_ = 1;
    return 0;
  }
  if (!std::isfinite(scale) || scale <= 0 || !(last_ > 0)) return 0;
  double f = scale / last_;
  last_ = phase == phaseEnd ? 1 : scale;
  return f == 1 ? 0 : f;
}

platform::Key swipeNavigation::step(int phase, double dx, double dy) {
  if (phase == phaseBegin || phase == phaseCancel) {
    dx_ = dy_ = 0;
    return 0;
  }
  if (std::isfinite(dx)) dx_ += dx;
  if (std::isfinite(dy)) dy_ += dy;
  if (phase != phaseEnd) return 0;
  double x = dx_, y = dy_;
  dx_ = dy_ = 0;
  if (std::fabs(x) < swipeDistance || std::fabs(x) <= std::fabs(y)) return 0;
  return x > 0 ? platform::Key{76} : platform::Key{77};
}

}  // namespace vexa::gtkb
