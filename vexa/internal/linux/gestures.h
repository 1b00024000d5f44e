#pragma once

// Touchpad gestures as the contract's events. GTK reports them on X11 when the server speaks
// XInput 2.4: a pinch carries its scale relative to where it began, which becomes magnify
// steps (each the factor since the last one); a swipe carries its motion, which becomes back
// or forward once the fingers lift after a mostly horizontal move.

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// The gesture phases as GDK numbers them.
enum gesturePhase : int { phaseBegin = 0, phaseUpdate = 1, phaseEnd = 2, phaseCancel = 3 };

class pinchSteps {
 public:
  // The magnify factor to send for a pinch event; 0 when there is none to send.
  double step(int phase, double scale);

 private:
  double last_ = 1;
};

class swipeNavigation {
 public:
  // The side-button key to send when the swipe ends (76 back for fingers moving right, 77
  // forward for left), else 0.
  platform::Key step(int phase, double dx, double dy);

 private:
  double dx_ = 0, dy_ = 0;
};

}  // namespace vexa::gtkb
