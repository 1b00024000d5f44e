// Raw input delivery to an element's input handler.

#include <utility>

#include "vexa/ui/engine.h"

namespace vexa::ui {

bool engine::deliver(state* st, InputEvent& ev) {
  if (!st || !st->input) return false;
  Point p = local(st, pointerX, pointerY);
  ev.X = p.X;
  ev.Y = p.Y;
  ev.Time = now();
  if (ev.Kind == InputScroll) {
    Point d = vector(st, pointerX, pointerY, ev.DX, ev.DY);
    ev.DX = d.X;
    ev.DY = d.Y;
  }
  // The handler is held aside while it runs: a frame inside a nested loop may commit anew.
  uint64_t id = st->id;
  auto fn = std::move(st->input);
  bool outer = std::exchange(delivering, true), outerDrawn = std::exchange(drawnOnly, false);
  bool taken = fn(ev);
  bool drawn = taken && drawnOnly;
  delivering = outer;
  drawnOnly = outerDrawn;
  if (stateOf(id) == st && !st->input) st->input = std::move(fn);
  if (drawn) ownDrawing = true;
  else if (taken) requestFrame();
  return taken;
}

state* engine::handlerIn(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    state* s = stateOf(id);
    if (s && s->input && !s->disabled()) return s;
  }
  return nullptr;
}

}  // namespace vexa::ui
