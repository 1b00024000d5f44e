// Raw input delivery to an element's input handler.

#include <utility>

#include "vexa/ui/engine.h"
#include "vexa/ui/owndrawing.h"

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
  handlerRun& run = runningHandler();
  bool outer = std::exchange(run.running, true), outerDrawn = std::exchange(run.drawnOnly, false);
  bool taken = fn(ev);
  bool drawn = taken && run.drawnOnly;
  run.running = outer;
  run.drawnOnly = outerDrawn;
  if (stateOf(id) == st && !st->input) st->input = std::move(fn);
  if (drawn) run.ownDrawing = true;
  else if (taken) requestFrame();
  return taken;
}

handlerRun& runningHandler() {
  thread_local handlerRun run;
  return run;
}

void RepaintOnly(const Services& s, uint64_t element, std::function<bool()> pending) {
  handlerRun& run = runningHandler();
  if (run.running) run.drawnOnly = true;
  s.Repaint(element, std::move(pending));
}

state* engine::handlerIn(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    state* s = stateOf(id);
    if (s && s->input && !s->disabled()) return s;
  }
  return nullptr;
}

}  // namespace vexa::ui
