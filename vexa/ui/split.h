#pragma once

// The split view: two panes side by side (or stacked) with a draggable, focusable divider,
// bound to a size the program keeps: the first pane's length in points, or its share of the
// space in percent. Moving the divider writes the size back and raises the split's change.

#include <functional>

#include "vexa/ui/controls.h"

namespace vexa::ui {

// The first pane's share (percent mode) and current length in points, for a stored size and
// the inner box's last laid-out length (0 before the first layout).
struct splitSizes {
  float share = 0, shown = 0;
};
splitSizes splitLayout(float size, float total, bool inPercent, float minPane);
// The size a proposed first-pane length stores; false when a percent size cannot be known yet.
float splitSet(float v, float total, bool inPercent, float minPane, bool* ok);

node* split(context& c, float* size, const std::function<void()>& first, const std::function<void()>& second,
            bool vertical, bool inPercent);

}  // namespace vexa::ui
