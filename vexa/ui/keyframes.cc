/*
 * Turns a clock time into the value of a keyframe sequence: the elapsed time is folded into a
 * position within one play, the segment around that position is found, and its easing blends the
 * two key values. Sampling relies on the rules checked separately for frames and options, such as
 * strictly increasing times. The cubic easings are solved numerically for each input.
 */
#include "vexa/ui/keyframes.h"

#include <cmath>
#include <limits>

#include "vexa/ui/diagnostics.h"

namespace vexa::ui {

playPosition playhead(base::Duration raw, base::Duration d, int64_t repeat, bool alternate,
                      base::Duration repeatDelay) {
  if (raw.count() <= 0) return {base::Duration{0}, 0, false};
  if (d.count() <= 0) return {raw, 0, false};
  int64_t period = d.count();
  // A sum that would overflow leaves the repeat delay out of the period.
  if (repeatDelay.count() <= std::numeric_limits<int64_t>::max() - d.count()) period += repeatDelay.count();
  int64_t iteration = raw.count() / period;
  int64_t rest = raw.count() % period;
  // The last play ends at d, without a pause after it: with d 100, delay 50 and repeat 1, raw 249
  // still runs and 250 is over.
  bool running = repeat == RepeatForever || (iteration <= repeat && (iteration < repeat || rest < d.count()));
  if (running) {
    // During the pause rest exceeds d, so the play is held at its end.
    int64_t at = std::min(rest, d.count());
    if (alternate && iteration % 2 == 1) at = d.count() - at;
    return {base::Duration{at}, iteration, false};
  }
  bool atStart = alternate && repeat % 2 != 0;
  return {atStart ? base::Duration{0} : d, iteration, true};
}

float sequence::finalValue() const {
  // Forever counts as zero plays, hence even, so an alternating endless sequence rests on its
  // first key. Widening before the addition keeps the largest int from overflowing.
  int64_t plays = options.Repeat == RepeatForever ? 0 : int64_t{options.Repeat} + 1;
  if (options.Alternate && plays % 2 == 0) return frames.front().Value;
  return frames.back().Value;
}

std::pair<float, bool> sequence::sample(base::MonoTime now) const {
  if (done) return {value, true};
  base::Duration elapsed = now - start;
  if (elapsed.count() < 0) return {from, false};
  playPosition p = playhead(elapsed, frames.back().At, options.Repeat, options.Alternate, options.RepeatDelay);
  if (p.over) return {finalValue(), true};
  // A position exactly on a key belongs to the segment ending there, and the last segment is the
  // fallback.
  size_t i = 1;
  while (i + 1 < frames.size() && frames[i].At < p.at) i++;
  const Keyframe& kb = frames[i];
  const Keyframe& ka = frames[i - 1];
  float a = i == 1 && p.iteration == 0 ? from : ka.Value;
  float u = static_cast<float>((p.at - ka.At).count()) / static_cast<float>((kb.At - ka.At).count());
  float e = kb.Ease ? kb.Ease(u) : u;
  return {a + (kb.Value - a) * e, false};
}

void checkKeyframes(const std::vector<Keyframe>& frames, const KeyframeOptions& o) {
  if (frames.size() < 2 || frames[0].At.count() != 0) fail("ui: Keyframes needs at least two frames starting at zero");
  for (size_t i = 0; i < frames.size(); i++) {
    checkFinite(frames[i].Value, "keyframe");
    if (i > 0 && frames[i].At <= frames[i - 1].At) fail("ui: keyframe times must strictly increase");
  }
  if (o.Repeat < RepeatForever || o.Delay.count() < 0 || o.RepeatDelay.count() < 0) {
    fail("ui: keyframe Repeat must be RepeatForever or nonnegative, and Delay nonnegative");
  }
}

namespace {

struct bezier {
  double ax, bx, cx, ay, by, cy;
  double x(double t) const { return ((ax * t + bx) * t + cx) * t; }
  double y(double t) const { return ((ay * t + by) * t + cy) * t; }
  double dx(double t) const { return (3 * ax * t + 2 * bx) * t + cx; }

  float operator()(float in) const {
    if (!(in > 0 && in < 1)) return in;
    double x0 = in;
    double t = x0;
    for (int i = 0; i < 8; i++) {
      double d = dx(t);
      // On a nearly flat stretch the Newton step would be huge, so bisection takes over.
      if (std::fabs(d) < 1e-6) break;
      double err = x(t) - x0;
      if (std::fabs(err) < 1e-7) return static_cast<float>(y(t));
      t -= err / d;
    }
    // Bisection works because x never decreases over 0 to 1 while x1 and x2 lie in that range.
    double lo = 0, hi = 1;
    t = x0;
    for (int i = 0; i < 40; i++) {
      double xt = x(t);
      if (std::fabs(xt - x0) < 1e-7) break;
      if (xt < x0) lo = t;
      else hi = t;
      t = (lo + hi) / 2;
    }
    return static_cast<float>(y(t));
  }
};

}  // namespace

Easing CubicBezier(float x1, float y1, float x2, float y2) {
  // NaN would pass the range comparisons below, so finiteness is checked first.
  for (float v : {x1, y1, x2, y2}) checkFinite(v, "easing");
  if (x1 < 0 || x1 > 1 || x2 < 0 || x2 > 1) fail("ui: CubicBezier's x1 and x2 must be within 0 and 1");
  bezier b;
  b.cx = 3.0 * x1;
  b.bx = 3.0 * (static_cast<double>(x2) - x1) - b.cx;
  b.ax = 1 - b.cx - b.bx;
  b.cy = 3.0 * y1;
  b.by = 3.0 * (static_cast<double>(y2) - y1) - b.cy;
  b.ay = 1 - b.cy - b.by;
  return Easing(b);
}

}  // namespace vexa::ui
