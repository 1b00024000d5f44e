#pragma once

// Controls bound to a program variable write the user's input back into it at fixed moments
// of the pass: when the public call that built the control returns, before any query of the
// control's results, and at the end of the build. Builders register a value input (a
// behaviour of the element) and after-input actions; the engine applies those that are due.
//
// Also the value behaviours of toggles and sliders, and slider snapping. Text fields write
// their edits back in field.cc, list rows theirs in listselect.cc.

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "vexa/ui/controls.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {

// The binding record of an element, kept in its state; a record of another type is replaced.
template <class T>
T& binding(node* n) {
  return coreLocal<T>(n, ElementKey("vexa.binding"), [] { return T{}; });
}

// Registers the element's value input for this pass (once; again only replaces the behaviour).
void registerInput(node* n, std::function<void(node*)> fn);
// Registers an action to run once this pass's value inputs are applied.
void afterInput(node* n, std::function<void()> fn);
// Applies the value inputs and runs the actions that are due (all of them when all is set).
void finalizeInputs(engine& rt, bool all);

// Raises the element's change notice by hand.
Element SetChanged(Element e);

// Toggles, switches and checkboxes: a click inverts the bound bool.
void toggleInput(node* n);

struct sliderValue {
  double* value = nullptr;
  double lo = 0, hi = 0, step = 0;  // step <= 0: none
};
struct sliderOptions {
  double step = 0;
  bool vertical = false;
  bool operator==(const sliderOptions&) const = default;
};
// What Step and Vertical set in this pass (now), and what the user saw (shown).
struct sliderSettings {
  sliderOptions now, shown;
};
sliderSettings& sliderSettingsOf(node* n);
void sliderInput(node* n);

// v rounded to the step grid from lo, never above hi, without floating-point noise.
double snap(double v, double lo, double hi, double step);
// Digits after the point that v needs (0.25 gives 2, 1500 gives 0).
int decimals(double v);

}  // namespace vexa::ui
