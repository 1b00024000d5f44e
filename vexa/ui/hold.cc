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

// Whether one of the keys waiting for the next frame's routing, from the first not looked at
// yet, may act there: a shortcut some element or the window registered takes it, or it is
// Escape, which the window hears when nothing takes it. A typed letter that no shortcut
// wants reaches nothing in that frame, so what is held behind it need not wait a frame for
// it; otherwise a burst of typing would drain one key per frame. The keys looked at move
// `from` on: keys only join the list while replaying.
bool waitingKeyActs(engine& rt, size_t& from) {
  if (rt.keyActs || !rt.retried.empty()) return true;
  if (from >= rt.keys.size()) return false;
  rt.focusChain(rt.keyChain, rt.focused);
  for (; from < rt.keys.size(); ++from) {
    const pressedKey& pk = rt.keys[from];
    if (pk.ev.key == KeyEscape && pk.ev.mods == 0) return true;
    const std::vector<uint64_t>* chain = &rt.keyChain;
    if (pk.focus != rt.focused && rt.keyHolder(pk.focus)) {
      rt.focusChain(rt.otherChain, pk.focus);
      chain = &rt.otherChain;
    }
    if (rt.routeKey(rt.regs, *chain, pk.ev).second) return true;
  }
  return false;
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
  // The events replayed leave the queue at once when the replay ends: taking each from the
  // front on its own would move every later one, and a burst of thousands would take minutes.
  size_t next = 0;
  struct done {
    engine& rt;
    size_t& next;
    ~done() {
      rt.replaying = false;
      rt.replayFocus = 0;
      rt.replayUntexted = false;
      // A window that closed while replaying dropped what it held.
      if (next >= rt.behind.size()) {
        rt.behind = std::vector<heldEvent>();
      } else {
        rt.behind.erase(rt.behind.begin(), rt.behind.begin() + static_cast<std::ptrdiff_t>(next));
      }
    }
  } guard{*this, next};
  size_t looked = 0;
  while (next < behind.size()) {
    // An event typed where the keyboard no longer is meets an interface that moved on: the
    // element that has the keyboard now reacts to it in its next frame, so each such key
    // waits for the one before it as before.
    const bool moved = behind[next].focus != focused;
    if (startsInput(behind[next].ev.Kind) && !all && (moved ? keysPending() : waitingKeyActs(*this, looked))) return;
    heldEvent h = std::move(behind[next]);
    ++next;
    replayFocus = h.focus;
    replayUntexted = false;
    if (h.ev.Kind == surface::KeyDown) {
      replayUntexted = true;
      for (size_t i = next; i < behind.size(); ++i) {
        const int kind = behind[i].ev.Kind;
        if (kind == surface::TextInserted) {
          replayUntexted = false;
          break;
        }
        if (kind == surface::KeyDown || kind == surface::Command) break;
      }
    }
    event(h.ev);
  }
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
