#pragma once

// The 31 easing curves that shape a path's progress and an eased scene's choice of frame.

namespace lumorance {

enum Easing : int {
  Linear = 0, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic,
  InOutCubic, InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo,
  InOutExpo, InCirc, OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic,
  InOutElastic, InBounce, OutBounce, InOutBounce,
};

// A value outside 0..30 behaves like Linear; p is not limited to 0..1.
double Ease(Easing e, double p);

}  // namespace lumorance
