/*
 * Moves single numbers over time along an eased curve or a damped spring, and validates the
 * settings of both. Spring options become mass, stiffness and damping in physics, and springStep
 * solves that spring in closed form. A channel takes a new goal through headFor, which first
 * advances to the present and then starts the motion or leaves it waiting. A motion starts at the
 * time last stepped to, so a channel has to be stepped before it is retargeted.
 */
#include "vexa/ui/motion.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "vexa/ui/diagnostics.h"

namespace vexa::ui {

namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double jumpWindow = 0.1;  // seconds a jump's velocity is remembered

double seconds(base::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

float Linear(float t) { return t; }

float EaseOut(float t) {
  float u = 1 - t;
  return 1 - u * u * u;
}

const Animation Smooth{base::Duration{0}, Easing(), SpringOptions{std::chrono::milliseconds(500), 0, 0, 0, 0, 0, 0},
                       base::Duration{0}};
const Animation Snappy{base::Duration{0}, Easing(),
                       SpringOptions{std::chrono::milliseconds(500), 0.15, 0, 0, 0, 0, 0}, base::Duration{0}};

void notFinite(std::string_view kind) { fail("ui: " + std::string(kind) + " values must be finite"); }

void checkFinite(double v, std::string_view kind) {
  // Written as a negated comparison so that NaN, which compares false with everything, is caught
  // along with the infinities.
  if (!(std::fabs(v) <= largest)) notFinite(kind);
}

springConstants physics(const SpringOptions& o) {
  for (double v : {o.Bounce, o.Mass, o.Stiffness, o.Damping, o.Precision, static_cast<double>(o.Velocity)}) {
    checkFinite(v, "spring");
  }
  // NaN would slip through these comparisons, so the finite check has to come first.
  if (o.Mass < 0 || o.Stiffness < 0 || o.Damping < 0 || o.Precision < 0 || o.Duration.count() < 0) {
    fail("ui: spring options must not be negative");
  }
  springConstants s;
  s.m = o.Mass == 0 ? 1 : o.Mass;
  s.eps = o.Precision == 0 ? 0.001 : o.Precision;
  if (o.Stiffness != 0 || o.Damping != 0) {
    if (o.Duration.count() != 0 || o.Bounce != 0) {
      fail("ui: a spring takes Duration and Bounce or Stiffness and Damping, not both");
    }
    s.k = o.Stiffness == 0 ? 170 : o.Stiffness;
    s.c = o.Damping == 0 ? 26 : o.Damping;
  } else {
    if (o.Bounce <= -1 || o.Bounce >= 1) fail("ui: spring Bounce must be between -1 and 1");
    double d = o.Duration.count() == 0 ? 0.5 : seconds(o.Duration);
    double w = 2 * std::numbers::pi / d;
    // Zero bounce gives a damping ratio of 1, 0.15 gives 0.85 and overshoots, -0.5 gives 1 / 0.5 =
    // 2 and creeps in.
    double zeta = o.Bounce >= 0 ? 1 - o.Bounce : 1 / (1 + o.Bounce);
    s.k = s.m * w * w;
    s.c = s.m * 2 * zeta * w;
  }
  double km = s.k / s.m, cm = s.c / s.m;
  // Options that pass the checks above can still overflow or underflow in the division, as a mass
  // of 1e-320 under a stiffness of 1e300 does.
  if (!std::isfinite(km) || !std::isfinite(cm) || km == 0 || cm == 0) fail("ui: spring options exceed numerical range");
  return s;
}

void checkAnimation(const Animation& a) {
  if (a.Duration.count() < 0 || a.Delay.count() < 0) fail("ui: animation durations must not be negative");
  if (a.Duration.count() == 0) physics(a.Spring);
}

std::pair<double, double> springStep(double x, double v, double m, double k, double c, double dt) {
  if (x == 0 && v == 0) return {0, 0};
  double w0sq = k / m;
  double d = c / (2 * m);
  double e = d * d - w0sq;
  double f = v + d * x;
  // Near critical damping the two roots almost coincide and the formula below would divide by
  // nearly zero, so the limit form is used. The threshold scales with w0sq to suit soft and stiff
  // springs alike.
  if (std::fabs(e) < 1e-8 * w0sq) {
    double g = std::exp(-d * dt);
    return {(x + f * dt) * g, (v - dt * d * f) * g};
  }
  if (e >= 0) {
    double s = std::sqrt(e);
    // r1 equals -d + s, but is derived from r1 * r2 = w0sq because the direct sum loses digits
    // when d and s are close.
    double r1 = -w0sq / (d + s), r2 = -d - s;
    double c1 = (v - x * r2) / (r1 - r2), c2 = x - c1;
    double e1 = std::exp(r1 * dt), e2 = std::exp(r2 * dt);
    return {c1 * e1 + c2 * e2, r1 * c1 * e1 + r2 * c2 * e2};
  }
  double wd = std::sqrt(-e);
  double cs = std::cos(wd * dt), sn = std::sin(wd * dt);
  double a = x * cs + (f / wd) * sn;
  double b = ((f / wd) * cs - x * sn) * wd - a * d;
  double g = std::exp(-d * dt);
  return {a * g, b * g};
}

float Rubberband(float value, float lo, float hi, float dimension) {
  auto r = [dimension](float o) -> float {
    if (!(dimension > 0)) return 0;
    return (1 - 1 / (0.55f * o / dimension + 1)) * dimension;
  };
  if (value < lo) return lo - r(lo - value);
  if (value > hi) return hi + r(value - hi);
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
  jumped = false;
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
  double dt = seconds(now - at);
  // A zero-length step keeps value, velocity and the jumped mark, so a second call at the same
  // instant does not use up a jump's velocity.
  if (!(dt > 0)) {
    at = now;
    return;
  }
  at = now;
  bool wasJump = jumped;
  jumped = false;
  if (moving && curve) {
    double total = seconds(duration);
    double p = seconds(now - start) / total;
    if (!(p < 1)) {
      value = target;
      velocity = 0;
      moving = false;
      return;
    }
    double p0 = std::max(p, 0.0);
    double span = target - from;
    value = from + span * ease(static_cast<float>(p0));
    // The slope is a difference across the current progress. At p0 = 0 the window shrinks to [0,
    // 0.001], so h - l stays above zero; dividing by total turns change per progress into change
    // per second.
    double h = std::min(p0 + 0.001, 1.0), l = std::max(p0 - 0.001, 0.0);
    float eh = ease(static_cast<float>(h));
    float el = ease(static_cast<float>(l));
    velocity = span * static_cast<double>(eh - el) / (h - l) / total;
    return;
  }
  if (moving) {
    auto [x, v] = springStep(value - target, velocity, m, k, c, dt);
    value = x + target;
    velocity = v;
    // Both distance and speed must be small, or a spring crossing its target at full speed would
    // stop there. sqrt(k / m) converts the speed into the units of eps, and the negated test also
    // ends a motion that has become NaN.
    if (!(std::fabs(x) > eps || std::fabs(v) > std::sqrt(k / m) * eps)) {
      value = target;
      velocity = 0;
      moving = false;
    }
    return;
  }
  if (!(wasJump && dt <= jumpWindow)) velocity = 0;
}

void channel::schedule(double to, const Animation& a, base::MonoTime now) {
  pending = true;
  pendingTo = to;
  pendingAt = base::TimeAfter(now, a.Delay);
  pendingAnim = a;
  pendingAnim.Delay = base::Duration{0};
}

void channel::headFor(double to, const Animation& a, base::MonoTime now) {
  advance(now);
  // Callers may repeat the same goal every frame without restarting the curve or the wait. An idle
  // channel whose value is off its target still starts.
  if (to == goal() && (moving || pending || value == to)) return;
  if (a.Delay.count() <= 0) {
    pending = false;
    retarget(to, a);
    return;
  }
  schedule(to, a, now);
}

}  // namespace vexa::ui
