#pragma once

// What the layout transitions of staying and of leaving elements share.

#include <cstdint>
#include <utility>

#include "base/clock.h"
#include "vexa/ui/transform.h"
#include "vexa/ui/transition.h"

namespace vexa::ui {

// Deletes a record and the state's link to it.
void dropRecord(engine& rt, transition* r);
// 1 width, 2 height, 0 none: the axis a motion collapses along in that parent.
uint8_t collapseAxis(const Motion& m, const node* parent);
// The start box of an entrance or end box of an exit; reduced motion keeps only the fade.
tbox motionBox(const tbox& base, const Motion& m, uint8_t axis, bool reduce);
// The scale and rotation of a shown box, scale first.
std::pair<ui::Transform, bool> turnOf(const tbox& b);
// Records whose elements did not declare a transition in this frame.
void animateExits(engine& rt, node* root, base::MonoTime now, bool reduce, bool resized);

}  // namespace vexa::ui
