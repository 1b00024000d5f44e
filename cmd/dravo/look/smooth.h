#pragma once

// Smooth wheel scrolling for one scrolling element: trackpad input resampled on a line fitted
// through its latest events, mouse-wheel steps gliding to their target.

#include <array>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace dravo::app {

// One trackpad input: when it came and where the target was after it.
struct scrollSample {
  base::MonoTime at{};
  double to = 0;
};

inline constexpr base::Duration wheelGlide = std::chrono::milliseconds(150);
// The trackpad position is shown this far in the past, fitted over this window; input older
// than the gap means the fling has ended.
inline constexpr base::Duration trackpadLag = std::chrono::milliseconds(9);
inline constexpr base::Duration fitWindow = std::chrono::milliseconds(50);
inline constexpr base::Duration flingGap = std::chrono::milliseconds(18);
// Time constant of the catch-up once no line can be fitted, in milliseconds.
inline constexpr double catchUpMs = 12;

// Kept in the view state of its element; UI thread only.
class smoothScroll : public vexa::ui::ScrollState {
 public:
  // Advances, takes the element's wheel input and binds its scrolling; called every frame
  // while the element is built.
  vexa::ui::Element track(vexa::ui::Context& c, vexa::ui::Element e);
  // Whether the event was taken.
  bool input(vexa::ui::Context& c, const vexa::ui::InputEvent& ev);
  // The position to show at t; a glide that has run its time ends.
  double at(base::MonoTime t);
  // The trackpad position at t.
  double resample(base::MonoTime t) const;
  // Applies the position for the frame's time.
  void step(vexa::ui::Context& c);

  double target = 0;
  double shown = 0;
  std::array<scrollSample, 8> samples{};  // oldest first
  int n = 0;
  double glideFrom = 0, glideTo = 0;
  base::MonoTime glideAt{};
  bool gliding = false;
  base::MonoTime easedAt{};
  float lastY = 0;
};

}  // namespace dravo::app
