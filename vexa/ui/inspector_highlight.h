#pragma once

// The inspector's overlay over the application area: the box model of the element it points
// at in four translucent colours, and a tooltip naming the element, its size, a few styles
// and its accessibility facts.

#include "vexa/ui/color.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class engine;
class Painter;
struct node;

// Whether e or an ancestor is disabled (the tooltip's and the property rows' test).
bool disabledAbove(const node* e);

// The overlay, at the end of the paint; height is the frame's height.
void paintHighlight(engine& rt, Painter& p, float height);
// Fills the area of outer outside inner, in strips that do not overlap.
void ring(Painter& p, Rect outer, Rect inner, Color c);
// The tooltip for e, placed against box, the element's margin box in window coordinates.
void paintTooltip(engine& rt, Painter& p, const node* e, Rect box, float height);

}  // namespace vexa::ui
