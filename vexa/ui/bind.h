#pragma once

// Controls bound to a program variable write the user's input back into it at fixed moments
// of the pass: when the public call that built the control returns, before any query of the
// control's results, and at the end of the build. Builders register a value input (a
// behaviour of the element) and after-input actions; the engine applies those that are due.
//
// Also the value behaviours of toggles, sliders, text fields and list rows, the merge of a
// field's own edits with a program change of the bound string, and slider snapping.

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

// What the row inputs need of a virtual list's pass.
class listRows {
 public:
  virtual ~listRows() = default;
  virtual node* owner() = 0;
  // The list has a selection set (or a selected index) at all.
  virtual bool selects() const = 0;
  virtual bool selected() const = 0;
  // A press selects at once: drag selection, or cell selection in a flat list.
  virtual bool selectsOnPress() const = 0;
  virtual bool chosenAt(int i, Point at) = 0;
  virtual void clickAt(int i, Modifiers m, Point at) = 0;
  virtual void click(int i, Modifiers m) = 0;
  virtual void navigate() = 0;
  virtual void dragSelect() = 0;
  virtual void reorder() = 0;
};

struct listRowInput {
  listRows* f = nullptr;
  int i = 0;
  bool rowPressed = false, pressChose = false;
};
void listRowValueInput(node* n);
// The list's owner element; rows is the list pass the owner has.
void listInput(node* n, listRows* rows);

}  // namespace vexa::ui
