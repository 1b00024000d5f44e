// The animation channels used by draggable elements.

#include "vexa/ui/motion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "vexa/ui/diagnostics.h"

namespace vexa::ui {

namespace {

constexpr double defaultPeriod = 0.5;
// Springs are integrated in steps of at most this many seconds.
constexpr double springStep = 0.001;
// A spring left alone this long has come to rest.
constexpr double longStep = 10;

double seconds(base::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

float Linear(float t) { return t; }

float EaseOut(float t) {
  float u = 1 - t;
  return 1 - u * u * u;
}

springConstants physics(const SpringOptions& o) {
  if (o.Duration.count() < 0) fail("ui: animation durations must not be negative");
  if (!std::isfinite(o.Bounce) || o.Bounce < -1 || o.Bounce > 1) fail("ui: spring bounce must be between -1 and 1");
  if (o.Mass < 0 || o.Stiffness < 0 || o.Damping < 0 || o.Precision < 0) fail("ui: spring values must not be negative");
  springConstants s;
  s.m = o.Mass > 0 ? o.Mass : 1;
  s.eps = o.Precision > 0 ? o.Precision : 0.001;
  if (o.Stiffness > 0 || o.Damping > 0) {
    s.k = o.Stiffness > 0 ? o.Stiffness : 170;
    s.c = o.Damping > 0 ? o.Damping : 26;
    return s;
  }
  double period = o.Duration.count() > 0 ? seconds(o.Duration) : defaultPeriod;
  double w = 2 * std::numbers::pi / period;
  s.k = w * w * s.m;
  s.c = 2 * std::sqrt(s.k * s.m) * (1 - o.Bounce);
  return s;
}

void checkAnimation(const Animation& a) {
  if (a.Duration.count() < 0 || a.Delay.count() < 0) fail("ui: animation durations must not be negative");
  if (a.Duration.count() == 0) physics(a.Spring);
}

float Rubberband(float value, float lo, float hi, float dimension) {
  auto amount = [dimension](float over) {
    if (dimension <= 0) return 0.0f;
    return (1 - 1 / (0.55f * over / dimension + 1)) * dimension;
  };
  if (value < lo) return lo - amount(lo - value);
  if (value > hi) return hi + amount(value - hi);
  return value;
}

void channel::restAt(double v, base::MonoTime t) {
  value = target = v;
  velocity = 0;
  moving = pending = false;
  at = t;
}

void channel::retarget(double to, const Animation& a) {
  target = to;
  moving = true;
  if (a.Duration.count() <= 0) {
    curve = false;
    springConstants s = physics(a.Spring);
    m = s.m;
    k = s.k;
    c = s.c;
    eps = s.eps;
    if (a.Spring.Velocity != 0) velocity = a.Spring.Velocity;
    return;
  }
  curve = true;
  from = value;
  start = at;
  duration = a.Duration;
  ease = a.Ease ? a.Ease : Easing(EaseOut);
}

void channel::advance(base::MonoTime now) {
  if (pending && now >= pendingAt) {
    step(pendingAt);
    pending = false;
    retarget(pendingTo, pendingAnim);
  }
  step(now);
}

void channel::step(base::MonoTime now) {
  if (now <= at) return;
  double dt = seconds(now - at);
  at = now;
  if (!moving) return;
  if (curve) {
    double p = std::min(1.0, seconds(now - start) / std::max(seconds(duration), 1e-9));
    value = from + (target - from) * static_cast<double>(ease(static_cast<float>(p)));
    if (p >= 1) {
      value = target;
      velocity = 0;
      moving = false;
    }
    return;
  }
  double x = value - target, v = velocity;
  if (dt > longStep) x = v = 0;  // long past: at rest
  for (double left = x == 0 && v == 0 ? 0 : dt; left > 0; left -= springStep) {
    double h = std::min(left, springStep);
    v += (-k * x - c * v) / m * h;
    x += v * h;
  }
  value = target + x;
  velocity = v;
  if (std::fabs(x) < eps && std::fabs(v) < eps * 10) {
    value = target;
    velocity = 0;
    moving = false;
  }
}

void channel::headFor(double to, const Animation& a, base::MonoTime now) {
  advance(now);
  if (to == goal() && (moving || pending || value == to)) return;
  if (a.Delay.count() <= 0) {
    pending = false;
    retarget(to, a);
    return;
  }
  pending = true;
  pendingTo = to;
  pendingAt = now + a.Delay;
  pendingAnim = a;
  pendingAnim.Delay = base::Duration{0};
}

}  // namespace vexa::ui
