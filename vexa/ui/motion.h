#pragma once

// Animation channels, as far as draggable elements use them: one scalar with a velocity that
// follows a timed curve or a damped spring toward a target, with an optional delay. A small
// stand-in until the toolkit's animation engine is part of this package; it keeps that
// engine's names (Animation, SpringOptions, channel, physics, Rubberband).

#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "base/duration.h"

namespace vexa::ui {

// A curve from progress 0..1 to 0..1; none means ease-out.
class Easing {
 public:
  Easing() = default;
  Easing(float (*f)(float)) : f_(f) {}
  float operator()(float t) const { return f_(t); }
  explicit operator bool() const { return f_ != nullptr; }

 private:
  float (*f_)(float) = nullptr;
};

float Linear(float t);
float EaseOut(float t);

struct SpringOptions {
  base::Duration Duration{0};  // the undamped period; 0 means 0.5 s
  double Bounce = 0;           // -1 to 1: 0 critically damped, above 0 overshoots
  double Mass = 0;             // 0 means 1
  double Stiffness = 0, Damping = 0;
  double Precision = 0;  // rest threshold; 0 means 0.001
  float Velocity = 0;
};

struct Animation {
  base::Duration Duration{0};  // positive: a timed curve; 0: a spring
  Easing Ease;
  SpringOptions Spring;
  base::Duration Delay{0};
};

struct springConstants {
  double m = 1, k = 0, c = 0, eps = 0.001;
};

// Checks spring options (stopping the program on misuse) and derives the constants.
springConstants physics(const SpringOptions& o);
// Stops on a negative duration or delay; checks the spring when one is used.
void checkAnimation(const Animation& a);

// Rubber-band resistance of a value outside [lo, hi].
float Rubberband(float value, float lo, float hi, float dimension);

struct channel {
  double value = 0, velocity = 0, target = 0;
  base::MonoTime at{};
  bool moving = false;
  double m = 1, k = 0, c = 0, eps = 0.001;
  bool curve = false;
  double from = 0;
  base::MonoTime start{};
  base::Duration duration{0};
  Easing ease;
  bool pending = false;
  double pendingTo = 0;
  base::MonoTime pendingAt{};
  Animation pendingAnim;

  double goal() const { return pending ? pendingTo : target; }
  bool busy() const { return moving || pending; }
  void restAt(double v, base::MonoTime t);
  // A motion to `to` from the time last stepped to, keeping the velocity.
  void retarget(double to, const Animation& a);
  void advance(base::MonoTime now);
  void step(base::MonoTime now);
  void headFor(double to, const Animation& a, base::MonoTime now);
};

}  // namespace vexa::ui
