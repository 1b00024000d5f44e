#pragma once

// Scrolling by points on top of the emulator's whole rows: a continuous position that notched
// wheels move with an eased glide and trackpads through a short line fitted to their recent
// input. Positions grow towards the bottom of the history.

#include <array>
#include <cstdint>

#include "base/clock.h"

namespace vexa::terminal {

struct scrollSample {
  base::MonoTime at{};
  double to = 0;
};

struct smoothScroll {
  double target = 0, shown = 0;
  std::array<scrollSample, 8> samples{};
  int n = 0;
  double glideFrom = 0, glideTo = 0;
  base::MonoTime glideAt{};
  bool gliding = false;
  base::MonoTime easedAt{};

  // One trackpad event: the glide stops and the sample is kept.
  void precise(base::MonoTime at, double dy);
  // One wheel notch; when still, the next frame jumps straight to the target.
  void notch(base::MonoTime now, double dy, bool still);
  double at(base::MonoTime now);
  double resample(base::MonoTime now);
  // The distance to scroll in this frame.
  double advance(base::MonoTime now);
  bool moving() const { return target != shown || gliding; }
};

}  // namespace vexa::terminal
