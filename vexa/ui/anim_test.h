#pragma once

// A window with one element whose animated value the test computes in each frame, with the
// time moved by the test between frames.

#include <functional>
#include <utility>

#include "base/duration.h"
#include "vexa/ui/animate.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui::testing {

struct valueWindow {
  std::function<float(Element)> op;
  float shown = 0;
  window win{[this](Context& ctx) {
    Element e = Box(ctx);
    if (op) shown = op(e);
  }};

  // One frame after `after`, computing the value with f.
  float at(base::Duration after, std::function<float(Element)> f) {
    win.clock.Advance(after);
    op = std::move(f);
    win.frame();
    return shown;
  }
  // The element of the last frame, for queries between frames.
  node* el() { return win.rt.c.root->first; }
};

}  // namespace vexa::ui::testing
