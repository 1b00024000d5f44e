// Holding input behind keys that act. The effect of a key that acts (a shortcut that opens a
// dialog, Enter that moves on) shows only in the next frame, so the events that follow it are
// held back and replayed after that frame, in the order they arrived, against the interface
// as it then is.

#include "vexa/ui/engine.h"
#include "vexa/ui/input.h"

namespace vexa::ui {

namespace {

bool startsInput(int kind) {
  return kind == surface::PointerDown || kind == surface::KeyDown || kind == surface::Command;
}

}  // namespace

bool engine::keysPending() const { return !keys.empty() || !retried.empty() || keyActs; }

bool engine::holdBehind(const platform::SurfaceEvent& ev) {
  if (replaying) return false;
  bool hold = false;
  switch (ev.Kind) {
    case surface::PointerDown:
    case surface::PointerUp:
    case surface::KeyUp:
    case surface::ModifiersChanged:
    case surface::TextInserted:
      hold = !behind.empty();
      break;
    case surface::KeyDown:
    case surface::Command:
      hold = !behind.empty() || keysPending();
      break;
    case surface::ResignedKey:
      replayBehind(true);
      return false;
    default:
      return false;
  }
  if (!hold) return false;
  behind.push_back(heldEvent{ev, focused});
  requestFrame();
  return true;
}

void engine::actedOn(Modifiers mods, Key key) {
  if (replaying || key == KeyUnknown || printableKey(mods, key)) return;
  keyActs = true;
  requestFrame();
}

bool engine::holdTyped(std::string_view text) {
  if (replaying || behind.empty() || text.empty()) return false;
  platform::SurfaceEvent ev;
  ev.Kind = surface::TextInserted;
  ev.Text.assign(text);
  behind.push_back(heldEvent{std::move(ev), focused});
  requestFrame();
  return true;
}

void engine::replayBehind(bool all) {
  if (behind.empty() || replaying) return;
  replaying = true;
  struct done {
    engine& rt;
    ~done() {
      rt.replaying = false;
      rt.replayFocus = 0;
      rt.replayUntexted = false;
    }
  } guard{*this};
  while (!behind.empty()) {
    if (startsInput(behind.front().ev.Kind) && !all && keysPending()) return;
    heldEvent h = std::move(behind.front());
    behind.erase(behind.begin());
    replayFocus = h.focus;
    replayUntexted = false;
    if (h.ev.Kind == surface::KeyDown) {
      replayUntexted = true;
      for (const heldEvent& later : behind) {
        if (later.ev.Kind == surface::TextInserted) {
          replayUntexted = false;
          break;
        }
        if (later.ev.Kind == surface::KeyDown || later.ev.Kind == surface::Command) break;
      }
    }
    event(h.ev);
  }
  behind = std::vector<heldEvent>();
}

bool engine::keptWhereTyped(Modifiers mods, Key key) {
  if (!replaying || !replayUntexted || !printableKey(mods, key)) return false;
  uint64_t target = replayFocus != 0 && keyHolder(replayFocus) ? replayFocus : focused;
  if (target == focused) return false;
  keys.push_back(pressedKey{keyEvent{mods, key}, pressSeq, target, false});
  pressKept = true;
  requestFrame();
  return true;
}

state* engine::keyHolder(uint64_t id) {
  state* s = stateOf(id);
  return s && !s->ignoreInput ? s : nullptr;
}

}  // namespace vexa::ui
