#pragma once

// The find bar's state: which pane it searches and the query, which outlives the bar.

#include <string>

#include "vexa/ui/api.h"

namespace dravo::app {

struct findState {
  std::string pane;      // the pane the bar belongs to; empty while closed
  std::string query;     // kept when the bar closes or moves to another pane
  bool focus = false;  // the field takes the keyboard at the next build
  vexa::ui::Handle input;
};

// What the bar shows in a pane of that width (0 before its first layout): whether it spans
// the pane, and whether the arrows and the search icon fit.
struct findFit {
  bool narrow = false;
  bool arrows = true;
  bool icon = true;
};
findFit fitFind(float paneW);

struct palette;
// The bar's count of matches ("3 of 12", "No matches"), right-aligned in figures of one width.
vexa::ui::Element findCount(vexa::ui::Context& c, const palette& pal, const std::string& count);

}  // namespace dravo::app
