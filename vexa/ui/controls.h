#pragma once

// What the toolkit's controls keep per window beside the engine: the value inputs and
// after-input actions of the pass, and the records of menus, toasts and tooltips. Made on
// first use; the lists belong to one build pass and are emptied when the next pass touches
// them.
//
// Also the helpers every control uses: whether an element is live, notices, the spacing unit,
// the roles controls give their elements, and the public-call bracket of the facade.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/engine.h"

namespace vexa::ui {

struct menuRecord;
struct toastRecord;
struct tipRecord;
struct drawRecord;
class Router;

// A value input registered in this pass, with the nesting depth of public calls at the time.
struct valueInput {
  node* n = nullptr;
  int32_t building = 0;
  std::function<void(node*)> fn;
};

// An action that runs once the pass's value inputs are applied.
struct inputAction {
  node* n = nullptr;
  std::function<void()> fn;
  int32_t building = 0;
};

struct controlsRecord {
  uint64_t epoch = 0;  // the pass the lists below belong to
  std::vector<valueInput> inputs;
  std::vector<inputAction> afterInputs;
  size_t inputAt = 0, afterInputAt = 0;
  std::vector<size_t> waitingInputs, waitingActions;
  bool applying = false;
  std::vector<int32_t> inputOf;  // by node serial: 1 + index into inputs, 0 none

  std::shared_ptr<menuRecord> menus;
  std::shared_ptr<toastRecord> toasts;
  std::shared_ptr<tipRecord> tips;
  std::shared_ptr<drawRecord> draws;
  Router* router = nullptr;  // the router whose page is being built
  // The open check group: the bools of the checkboxes built inside it, whose parent shows
  // their combined state.
  std::vector<bool*>* checks = nullptr;

};

// The record of the window, made on first use (it also installs the value-input seam); its
// per-pass lists are emptied when a new pass starts.
controlsRecord& controlsOf(engine& rt);

// Roles the controls give their elements (the platform role is the value minus 2).
namespace widgetRole {
inline constexpr uint8_t group = 2, button = 4, link = 5, checkbox = 6, radio = 7, toggleSwitch = 8,
                         slider = 9, progress = 10, list = 13, dialog = 15, popup = 16, helpTag = 17,
                         select = 18, splitter = 21, status = 22, listItem = 29, menuButton = 30,
                         toolbar = 31, radioGroup = 32, toggle = 33, combobox = 34, alertDialog = 39,
                         menu = 40, menuItem = 42, menuItemCheckbox = 43, menuItemRadio = 44;
}  // namespace widgetRole

// An element the controls may act on: its window is open, it has a state, and neither it, an
// ancestor, nor its last committed flags are disabled.
bool live(const node* n);

// Change and submit notices. Outside a frame they wait for the element's next value input.
void raiseChange(state* st);
void raiseSubmit(state* st);

// The theme in force where the build is, and n spacing units of it.
inline const Theme& themeAt(const context& c) { return c.theme ? *c.theme : c.rt->defaultTheme(); }
inline float space(const context& c, float n) { return themeAt(c).Space(n); }

// A public call of the facade: counts itself open while it builds, then applies what became
// due. Outside a live frame it builds nothing and gives the zero Element.
void endCall(engine& rt);
template <class Build>
Element publicCall(const Context& ctx, Build&& build) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  rt->building++;
  node* n = build(rt->c);
  endCall(*rt);
  return Element::of(n);
}

// The node of an element of this window's running pass, else null.
node* nodeIn(engine& rt, Element e);

}  // namespace vexa::ui
