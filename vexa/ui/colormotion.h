#pragma once

// Colour motions: a progress channel from 0 to 1 mixes the colour shown when a change began
// into the new one, with premultiplied alpha so a fade from transparent keeps its hue.

#include "vexa/ui/color.h"
#include "vexa/ui/motion.h"

namespace vexa::ui {

// a at k = 0, b at k = 1. Wide colours mix through the wide path.
Color mixPremultiplied(Color a, Color b, float k);

// An animated colour of one element and key.
struct colorMotion {
  Color from, to, shown;
  channel k;  // at rest on 1 between changes
};

}  // namespace vexa::ui
