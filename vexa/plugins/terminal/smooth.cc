// The smooth scrolling model, and the view's steps that turn it into whole rows of the
// emulator plus the pull below one row.

#include "vexa/plugins/terminal/smooth.h"

#include <algorithm>
#include <cmath>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr auto kGlide = std::chrono::milliseconds(150);
constexpr auto kLead = std::chrono::milliseconds(9);
// Measured from a moment that is already kLead in the past, so easing starts once the last sample
// is more than 27 ms old.
constexpr auto kPause = std::chrono::milliseconds(18);
constexpr auto kFitWindow = std::chrono::milliseconds(50);
constexpr double kEase = 0.012;  // seconds

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Samples hold the summed target, not the single step, so a line can be fitted through them. When
// all eight places are taken, the oldest sample is dropped.
void smoothScroll::precise(base::MonoTime t, double dy) {
  gliding = false;
  target += dy;
  if (n == static_cast<int>(samples.size())) {
    std::move(samples.begin() + 1, samples.end(), samples.begin());
    --n;
  }
  samples[static_cast<size_t>(n++)] = {t, target};
}

void smoothScroll::notch(base::MonoTime now, double dy, bool still) {
  n = 0;
  double p = at(now);
  target += dy;
  // Without a glide and without samples, at() returns the target, so the next advance() covers the
  // whole distance.
  if (still) {
    gliding = false;
    return;
  }
  glideFrom = p;
  glideTo = target;
  glideAt = now;
  gliding = true;
  shown = p;
}

double smoothScroll::at(base::MonoTime now) {
  if (gliding) {
    double t = seconds(now - glideAt) / seconds(kGlide);
    if (t >= 1) {
      gliding = false;
      return target;
    }
    // An event may carry a time later than the frame's, which would otherwise give a negative
    // share of the glide.
    t = std::max(t, 0.0);
    // Cubic ease-out: halfway through the time, 1 - 0.5^3 = 0.875 of the distance is done.
    double k = 1 - std::pow(1 - t, 3);
    return glideFrom + k * (target - glideFrom);
  }
  if (n > 0) return resample(now);
  return target;
}

double smoothScroll::resample(base::MonoTime now) {
  const scrollSample& last = samples[static_cast<size_t>(n - 1)];
  base::MonoTime e = now - kLead;
  double y;
  if (e - last.at > kPause || n < 2) {
    double k = std::exp(-seconds(now - easedAt) / kEase);
    y = shown + (target - shown) * (1 - k);
  } else {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (int i = n - 1; i >= 0; --i) {
      const scrollSample& s = samples[static_cast<size_t>(i)];
      if (last.at - s.at > kFitWindow) break;
      double x = seconds(s.at - last.at);
      sx += x;
      sy += s.to;
      sxx += x * x;
      sxy += x * s.to;
      ++m;
    }
    y = sy / m;
    double den = m * sxx - sx * sx;
    // Samples that share one time give no slope and would divide by zero; their mean is used
    // instead.
    if (m >= 2 && den > 1e-12) {
      double slope = (m * sxy - sx * sy) / den;
      double icpt = (sy - slope * sx) / m;
      y = icpt + slope * seconds(e - last.at);
    }
  }
  // Whatever the line says, the position neither passes the target nor moves back behind what is
  // shown.
  return std::clamp(y, std::min(shown, target), std::max(shown, target));
}

double smoothScroll::advance(base::MonoTime now) {
  if (target == shown && !gliding) return 0;
  double to = at(now);
  double d = to - shown;
  shown = to;
  // Easing comes ever closer to the target without reaching it, so the last bit is closed here and
  // moving() can become false.
  if (!gliding && std::abs(target - to) < 0.05) shown = target;
  easedAt = now;
  return d;
}

void view::smoothInput(const ui::InputEvent& ev, double dy, bool still) {
  base::MonoTime now = ev.Time != base::MonoTime{} ? ev.Time : t.clock_.Now();
  if (ev.Precise) {
    smooth.precise(now, dy);
  } else {
    smooth.notch(now, dy, still);
  }
  if (hasServices) services.Invalidate();
  t.requestFrame();
}

bool view::scrollPixels(vt::Terminal& term, double d) {
  float h = scale > 0 ? static_cast<float>(cellH) / scale : 0;
  if (h <= 0 || term.AltScreen()) {
    pull = 0;
    return false;
  }
  float total = pull - static_cast<float>(d);
  // Rows count upwards and the floor keeps the rest between 0 and one row. With rows of 20 points
  // and a pull of 5, moving down by 10 gives -5, which is one row down and a new pull of 15.
  int n = static_cast<int>(std::floor(total / h));
  float rest = total - static_cast<float>(n) * h;
  if (rest > h - 0.01f) {
    n += 1;
    rest = 0;
  } else if (rest < 0.01f) {
    rest = 0;
  }
  int64_t before = static_cast<int64_t>(term.Scrollbar().Offset), after = before;
  if (n != 0) {
    term.ScrollBy(-n);
    after = static_cast<int64_t>(term.Scrollbar().Offset);
  }
  // If the emulator moved fewer rows than asked, an end of the history was reached and the motion
  // stops.
  if (before - after == n) {
    if (after == 0 && rest > 0) {
      pull = 0;
      return d > 0;
    }
    pull = rest;
    pullBottom = term.AtBottom();
    return true;
  }
  pull = 0;
  return false;
}

bool view::stepScroll(vt::Terminal& term, base::MonoTime now) {
  if (smooth.moving()) {
    double x = smooth.advance(now);
    if (x == 0 || scrollPixels(term, x)) return smooth.target == smooth.shown ? smooth.gliding : true;
    smooth = {};
    return false;
  }
  if (pull != 0) {
    if (term.AltScreen()) {
      pull = 0;
    } else if (term.AtBottom()) {
      // A pull at the bottom is kept only if scrollPixels left it there; if the view got to the
      // bottom in another way, it belongs to an old position.
      if (!pullBottom || term.Scrollbar().Offset == 0) pull = 0;
    } else if (term.Scrollbar().Offset == 0) {
      pull = 0;
    }
  }
  return false;
}

void view::settleScroll() {
  smooth = {};
  pull = 0;
}

}  // namespace vexa::terminal
