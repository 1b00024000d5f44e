// Smooth wheel scrolling: trackpad events arrive unevenly, so the shown position is read off
// a line fitted through the last 50 ms of them; wheel steps glide to their target.

#include "cmd/dravo/look/smooth.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

namespace {

// The exponential catch-up never quite reaches its target, so step closes the last 0.05 itself.
constexpr double snapWithin = 0.05;
constexpr double minSpread = 1e-12;

double seconds(base::Duration d) { return std::chrono::duration<double>(d).count(); }
double millis(base::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

ui::Element smoothScroll::track(ui::Context& c, ui::Element e) {
  // Stepping first means the element is bound to the position of this frame, not the last one. The
  // handler captures this, so the object must outlive it.
  step(c);
  return e.HandleInput([this, c](const ui::InputEvent& ev) mutable { return input(c, ev); }).TrackScroll(this);
}

bool smoothScroll::input(ui::Context& c, const ui::InputEvent& ev) {
  if (ev.Kind != ui::InputScroll || (ev.Mods & (ui::ModShift | ui::ModCtrl | ui::ModCmd)) != 0) return false;
  if (ev.DX == 0 && ev.DY == 0) return true;
  if (std::abs(ev.DX) > std::abs(ev.DY)) return false;
  // From rest, the catch-up counts from this event rather than from the last motion.
  if (target == shown && !gliding && n == 0) easedAt = ev.Time;
  // A wheel step restarts the glide from where the content is shown now.
  const double from = ev.Precise ? 0 : at(ev.Time);
  // The target moves only after at() has been read, because at() depends on it; the other order
  // would make the glide start with a jump.
  target += ev.DY;
  if (ev.Precise) {
    gliding = false;
    if (n == static_cast<int>(samples.size())) {
      std::move(samples.begin() + 1, samples.end(), samples.begin());
      --n;
    }
    // Stores the accumulated target, not the event's own distance, so the fit runs through
    // positions.
    samples[static_cast<size_t>(n++)] = scrollSample{ev.Time, target};
    return true;
  }
  n = 0;
  if (c.Preferences().ReduceMotion) {
    shown = target;
    Y = std::max(0.0f, Y + ev.DY);
    // Recording Y here keeps step from taking this move for scrolling from outside.
    lastY = Y;
    gliding = false;
    return true;
  }
  gliding = true;
  glideFrom = from;
  glideTo = target;
  glideAt = ev.Time;
  c.Invalidate();
  return true;
}

double smoothScroll::at(base::MonoTime t) {
  if (!gliding) return n == 0 ? target : resample(t);
  const double p = std::max(0.0, seconds(t - glideAt) / seconds(wheelGlide));
  if (p >= 1) {
    gliding = false;
    return glideTo;
  }
  glideTo = target;
  // Cubic ease-out: 50 ms into 150, p is 1/3 and the glide has covered 1 - 8/27, or about 70 % of
  // the way.
  const double k = 1 - p;
  return glideFrom + (target - glideFrom) * (1 - k * k * k);
}

double smoothScroll::resample(base::MonoTime t) const {
  const base::MonoTime render = t - trackpadLag;
  // With the lag added, the fit gives way to the catch-up more than 27 ms after the last event.
  if (n < 2 || render - samples[static_cast<size_t>(n - 1)].at > flingGap) {
    const double dt = std::max(0.0, millis(t - easedAt));
    return shown + (target - shown) * (1 - std::exp(-dt / catchUpMs));
  }
  const base::MonoTime last = samples[static_cast<size_t>(n - 1)].at;
  double k = 0, st = 0, sx = 0, stx = 0, stt = 0;
  for (int i = n - 1; i >= 0; --i) {
    const scrollSample& s = samples[static_cast<size_t>(i)];
    if (last - s.at > fitWindow) break;
    const double ti = seconds(s.at - last);
    k += 1;
    st += ti;
    sx += s.to;
    stx += ti * s.to;
    stt += ti * ti;
  }
  // The mean stands in when the samples' times coincide and no slope can be computed.
  double est = sx / k;
  const double spread = k * stt - st * st;
  if (k >= 2 && spread > minSpread) {
    // Least squares with times relative to the newest event. Targets 10, 20, 30 and 40 at 4 ms
    // steps give 2500 a second, so 4 ms before the last event reads 30.
    const double slope = (k * stx - st * sx) / spread;
    est = seconds(render - last) * slope + (sx - st * slope) / k;
  }
  return std::clamp(est, std::min(shown, target), std::max(shown, target));
}

void smoothScroll::step(ui::Context& c) {
  const base::MonoTime t = c.Now();
  if (Y != lastY && (Y <= 0 || Y >= MaxY)) {
    gliding = false;
    n = 0;
    // Target and shown are running sums of motion, not positions in the content, so making them
    // equal ends the motion whatever Y is.
    target = shown;
  }
  if (target == shown && !gliding) {
    lastY = Y;
    return;
  }
  double p = at(t);
  if (!gliding && std::abs(target - p) < snapWithin) p = target;
  // Adds only the change since the last frame, so a move made from outside away from the edges is
  // kept.
  Y = std::max(0.0f, Y + static_cast<float>(p - shown));
  shown = p;
  easedAt = t;
  lastY = Y;
  if (target != shown || gliding) c.AnimationFrame();
}

}  // namespace dravo::app
