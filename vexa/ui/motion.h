#pragma once

// Animated channels: one scalar with a velocity that follows either a timed easing curve or a
// damped spring toward a target. Every animation of the toolkit (values, colours, layout
// transitions, poses, glides, content transitions) is made of channels driven by the same
// operations: retarget, advance, step and headFor.
//
// The spring is solved in closed form, so a step of any length is exact. Channels compute in
// double precision; the public values are single precision.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/clock.h"
#include "base/duration.h"

namespace vexa::ui {

// A function from a progress in [0, 1] to an eased progress. Copying one never allocates: a
// plain function is held by pointer, any other callable in a closure shared by all copies.
// The default value is "no easing" (each user says what that means).
class Easing {
 public:
  Easing() = default;
  Easing(float (*f)(float)) : plain_(f) {}
  template <class F>
    requires(std::is_invocable_r_v<float, const F&, float> && !std::is_same_v<std::decay_t<F>, Easing> &&
             !std::is_pointer_v<std::decay_t<F>>)
  Easing(F f) {
    if constexpr (std::is_convertible_v<F, float (*)(float)>) {
      plain_ = f;
    } else {
      shared_ = std::make_shared<const std::function<float(float)>>(std::move(f));
    }
  }

  float operator()(float t) const { return plain_ ? plain_(t) : (*shared_)(t); }
  explicit operator bool() const { return plain_ || shared_; }

 private:
  float (*plain_)(float) = nullptr;
  std::shared_ptr<const std::function<float(float)>> shared_;
};

float Linear(float t);
// 1 - (1 - t)^3.
float EaseOut(float t);

struct SpringOptions {
  // The period of the undamped oscillation; 0 means 0.5 s.
  base::Duration Duration{0};
  // Between -1 and 1: 0 critically damped, above 0 overshoots, below 0 over-damped.
  double Bounce = 0;
  double Mass = 0;  // 0 means 1
  // Instead of Duration and Bounce; when either is set the other defaults (170 and 26).
  double Stiffness = 0;
  double Damping = 0;
  double Precision = 0;  // rest threshold in the value's units; 0 means 0.001
  // When not 0, the velocity given to the spring when it starts (units per second).
  float Velocity = 0;
};

struct Animation {
  // Positive: a timed curve of this length; 0: a spring.
  base::Duration Duration{0};
  Easing Ease{};  // absent: EaseOut
  SpringOptions Spring{};
  // A change of target waits this long before the motion starts.
  base::Duration Delay{0};
};

// A critically damped half-second spring, and one that overshoots a little.
extern const Animation Smooth;
extern const Animation Snappy;

// Mass, stiffness, damping and rest threshold of a spring.
struct springConstants {
  double m = 1, k = 0, c = 0, eps = 0.001;
};

// Checks the options (stopping the program on misuse) and derives the constants.
springConstants physics(const SpringOptions& o);

// The message of a non-finite value of the given kind ("spring", "animation", ...).
[[noreturn]] void notFinite(std::string_view kind);
// Stops unless |v| is at most the largest finite double.
void checkFinite(double v, std::string_view kind);
// Stops on a negative duration or delay; validates spring options when a spring is used.
void checkAnimation(const Animation& a);

// One exact step of m x'' + c x' + k x = 0 over dt seconds, from displacement x and
// velocity v: the new displacement and velocity.
std::pair<double, double> springStep(double x, double v, double m, double k, double c, double dt);

// Rubber-band resistance of a value outside [lo, hi]: the overshoot approaches dimension.
float Rubberband(float value, float lo, float hi, float dimension);

struct channel {
  double value = 0;
  double velocity = 0;  // units per second
  double target = 0;
  base::MonoTime at{};  // the time last stepped to
  bool moving = false;
  double m = 1, k = 0, c = 0;
  double eps = 0.001;
  bool curve = false;
  double from = 0;
  base::MonoTime start{};
  base::Duration duration{0};
  Easing ease;
  bool pending = false;
  double pendingTo = 0;
  base::MonoTime pendingAt{};
  Animation pendingAnim;  // with Delay cleared
  uint64_t rested = 0;    // frame in which an element operation saw it come to rest
  bool jumped = false;    // the last change was a jump: its velocity survives one step

  // Where the channel is going: the pending target while one waits.
  double goal() const { return pending ? pendingTo : target; }
  bool busy() const { return moving || pending; }

  // At rest on v at time t: no motion, nothing pending, no velocity.
  void restAt(double v, base::MonoTime t);
  // Start a motion to `to` now (from the time last stepped to).
  void retarget(double to, const Animation& a);
  // Start a due delayed motion at its own instant, then step to now.
  void advance(base::MonoTime now);
  void step(base::MonoTime now);
  // Advance, then go to `to` at once or after the animation's delay.
  void headFor(double to, const Animation& a, base::MonoTime now);
  // A delayed retarget: replaces a waiting one and restarts the wait unless it goes to the
  // same place.
  void schedule(double to, const Animation& a, base::MonoTime now);
};

}  // namespace vexa::ui
