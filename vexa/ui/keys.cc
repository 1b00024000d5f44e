// Key routing: a key down is offered, in a fixed order, to the focused element's handler, text
// fields, type-ahead lists, focus groups, Tab, menu buttons, keyboard activation and keyboard
// scrolling; what is left waits for the next frame, where it is matched against the shortcuts
// that elements and the window registered in the frame before.

#include <algorithm>
#include <chrono>

#include "vexa/internal/platform/types.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/input.h"
#include "vexa/ui/owndrawing.h"

namespace vexa::ui {

namespace {

constexpr auto typeAheadPause = std::chrono::nanoseconds(999'999'999);

void forget(std::vector<Key>& keys, Key k) {
  auto it = std::find(keys.begin(), keys.end(), k);
  if (it != keys.end()) keys.erase(it);
}

}  // namespace

void engine::modsChanged(Modifiers m) {
  if (m == mods) return;
  mods = m;
  requestFrame();
}

bool engine::keyDown(const platform::SurfaceEvent& ev) {
  modsChanged(ev.Mods);
  if (seams.typingHidesTip) seams.typingHidesTip(ev.Key == KeyEscape);
  pressSeq = ++keySeq;
  pressTexted = false;
  pressKept = false;
  Key held = ev.PhysicalKey != 0 ? ev.PhysicalKey : ev.Key;
  auto it = std::find_if(pressSeqs.begin(), pressSeqs.end(), [&](const auto& p) { return p.first == held; });
  if (it != pressSeqs.end()) it->second = pressSeq;
  else pressSeqs.emplace_back(held, pressSeq);
  const uint64_t at = focused;
  bool taken = keyDownPhysical(ev.Mods, ev.Key, ev.PhysicalKey, ev.Repeat);
  // A key pressed while nothing took text brings its character, and no text event follows.
  // Held behind a key that acted, it may reach an element that takes text after all: it
  // types there, as it would have had that element had the keyboard when it was pressed.
  if (!taken && !pressKept && !ev.Text.empty() && printableKey(ev.Mods, ev.Key) && focused == at &&
      textRouteOf(stateOf(focused)) != textRoute::none) {
    platform::SurfaceEvent text;
    text.Kind = surface::TextInserted;
    text.Text = ev.Text;
    taken = textEvent(text);
  }
  // A key whose handler changed only its own drawing leaves the interface as it was.
  if (!runningHandler().ownDrawing) actedOn(ev.Mods, ev.Key);
  return taken;
}

bool engine::keyDownPhysical(Modifiers m, Key key, Key physical, bool repeat) {
  // Shortcuts keep working on layouts without Latin letters: the key's position stands in.
  if (platform::KeyByPosition(m, key, physical)) {
    key = physical;
    if (std::find(byPosition.begin(), byPosition.end(), physical) == byPosition.end()) byPosition.push_back(physical);
  } else if (!repeat) {
    forget(byPosition, physical);
  }
  keyEvent k{m, key};
  if (seams.inspectKey && seams.inspectKey(m, key)) return true;
  if (key == KeyEscape && m == 0 && dragCancel()) return true;
  if (keptWhereTyped(m, key)) return false;

  state* f = stateOf(focused);
  if (f && f->input && windowFocused && (!claimedBy(k, true) || keyFirst(m, key))) {
    InputEvent ev;
    ev.Kind = InputKeyDown;
    ev.Key = key;
    ev.PhysicalKey = physical;
    ev.Mods = m;
    ev.Repeat = repeat;
    ev.Seq = pressSeq;
    if (deliver(f, ev)) {
      restartBlink();
      return true;
    }
  }
  fieldEditor* ed = f ? f->editor.get() : nullptr;
  if (ed && (f->flags & flagEditable) && ed->hasTextKey() && !printableKey(m, key)) {
    if ((ed->wants(m, key) || !claimedBy(k, true)) && ed->textKey(m, key)) {
      restartBlink();
      requestFrame();
      return true;
    }
  }
  if (((key == KeyContextMenu && m == 0) || (key == KeyF10 && m == ModShift)) && !claimedBy(k, true) &&
      seams.menuKey && seams.menuKey()) {
    return false;
  }
  if (ed && (f->flags & (flagEditable | flagSelectable)) && ed->wants(m, key)) {
    if (seams.textSelectionKey && seams.textSelectionKey(f, m, key)) {
      requestFrame();
      return false;
    }
    editEvent e;
    e.kind = editKey;
    e.mods = m;
    e.key = key;
    ed->queue(std::move(e));
    restartBlink();
    requestFrame();
    return true;
  }
  if (f && (f->flags & flagTypeSelect) && !claimedBy(k, true)) {
    base::MonoTime t = now();
    if (t - f->typedAt > typeAheadPause) f->typed.clear();
    char ch = 0;
    if (m == 0 || m == ModShift) {
      if (key >= KeyA && key <= KeyZ) ch = static_cast<char>('a' + (key - KeyA));
      else if (key >= Key0 && key <= Key9) ch = static_cast<char>('0' + (key - Key0));
      else if (key == KeySpace && !f->typed.empty()) ch = ' ';
    }
    if (ch) {
      f->typed += ch;
      f->typedAt = t;
      f->typing = true;
      queueNotice(f);
      requestFrame();
      return false;
    }
  }
  if (!claimedBy(k, false) && groupKey(m, key)) return false;
  if (key == KeyTab && (m == 0 || m == ModShift) && !claimedBy(k, true)) {
    moveFocus(m == ModShift);
    requestFrame();
    return false;
  }
  bool menuKeys = ((key == KeySpace || key == KeyEnter || key == KeyDown) && m == 0) || (key == KeyDown && m == ModAlt);
  if (f && (f->flags & flagMenuButton) && !f->disabled() && menuKeys && !claimedBy(k, false)) {
    if (seams.openMenuButton) seams.openMenuButton(f, true);
    focusVisible = true;
    return false;
  }
  if (f && (key == KeySpace || key == KeyEnter) && m == 0) {
    // A window-wide Enter (a dialog's default action) wins over a focused toggle only.
    bool window = key == KeyEnter && (f->flags & flagToggle);
    if (!claimedBy(k, window) && (f->flags & flagClickable) && !f->disabled()) {
      f->clicks++;
      f->clickMods = 0;
      touch(f);
      focusVisible = true;
      requestFrame();
      return false;
    }
  }
  if (!claimedBy(k, true) && scrollKey(m, key)) return false;
  if (key == KeyUnknown) return false;
  uint64_t where = focused;
  if (replaying && replayFocus != 0 && keyHolder(replayFocus)) where = replayFocus;
  keys.push_back(pressedKey{k, pressSeq, where, false});
  requestFrame();
  return false;
}

void engine::keyUp(const platform::SurfaceEvent& ev) {
  modsChanged(ev.Mods);
  Key key = ev.Key;
  if (key == KeyUnknown && std::find(byPosition.begin(), byPosition.end(), ev.PhysicalKey) != byPosition.end()) {
    key = ev.PhysicalKey;
  }
  forget(byPosition, ev.PhysicalKey);
  Key held = ev.PhysicalKey != 0 ? ev.PhysicalKey : ev.Key;
  uint64_t seq = 0;
  auto it = std::find_if(pressSeqs.begin(), pressSeqs.end(), [&](const auto& p) { return p.first == held; });
  if (it != pressSeqs.end()) {
    seq = it->second;
    pressSeqs.erase(it);
  }
  state* f = stateOf(focused);
  if (f && f->input && windowFocused) {
    InputEvent in;
    in.Kind = InputKeyUp;
    in.Key = key;
    in.PhysicalKey = ev.PhysicalKey;
    in.Mods = ev.Mods;
    in.Seq = seq;
    deliver(f, in);
  }
}

void engine::focusChain(std::vector<uint64_t>& out, uint64_t from) {
  out.clear();
  for (uint64_t id = from; id != 0;) {
    const state* s = stateOf(id);
    if (!s) break;
    out.push_back(id);
    id = s->parent;
  }
}

bool engine::claimedBy(keyEvent k, bool window) {
  bool chainBuilt = false;
  for (const shortcutReg& r : regs) {
    if (r.overlay || r.mods != k.mods || r.key != k.key) continue;
    if (r.id == 0) {
      if (window) return true;
      continue;
    }
    if (!chainBuilt) {
      focusChain(keyChain, focused);
      chainBuilt = true;
    }
    if (std::find(keyChain.begin(), keyChain.end(), r.id) != keyChain.end()) return true;
  }
  return false;
}

std::pair<uint64_t, bool> engine::routeKey(const std::vector<shortcutReg>& list, const std::vector<uint64_t>& ids,
                                           keyEvent k) const {
  for (uint64_t id : ids) {
    for (const shortcutReg& r : list) {
      if (!r.overlay && r.id == id && r.mods == k.mods && r.key == k.key) return {id, true};
    }
  }
  const shortcutReg* top = nullptr;
  for (const shortcutReg& r : list) {
    if (r.overlay && r.mods == k.mods && r.key == k.key && (!top || r.serial >= top->serial)) top = &r;
  }
  if (top) return {top->id, true};
  for (const shortcutReg& r : list) {
    if (!r.overlay && r.id == 0 && r.mods == k.mods && r.key == k.key) return {0, true};
  }
  return {0, false};
}

namespace {

// The chain a key is matched against: the current focus chain, unless the key was pressed
// while another element that still takes keys had focus.
const std::vector<uint64_t>& chainFor(engine& rt, const pressedKey& pk) {
  if (pk.focus != rt.focused && rt.keyHolder(pk.focus)) {
    rt.focusChain(rt.otherChain, pk.focus);
    return rt.otherChain;
  }
  return rt.keyChain;
}

}  // namespace

void engine::routeKeys() {
  unrouted.clear();
  if (keys.empty() && retried.empty()) return;
  routing.clear();
  routing.insert(routing.end(), retried.begin(), retried.end());
  routing.insert(routing.end(), keys.begin(), keys.end());
  retried.clear();
  keys.clear();
  focusChain(keyChain, focused);
  for (size_t i = 0; i < routing.size(); i++) {
    const pressedKey& pk = routing[i];
    auto [to, found] = routeKey(regs, chainFor(*this, pk), pk.ev);
    uint64_t target = to;
    if (!found) {
      unrouted.push_back(pk);
      continue;
    }
    bool busy = std::any_of(delivered.begin(), delivered.end(), [&](const shortcutReg& d) { return d.id == target; });
    if (busy) {
      // Each target sees at most one key per frame; the rest wait in order.
      retried.insert(retried.end(), routing.begin() + static_cast<ptrdiff_t>(i), routing.end());
      break;
    }
    shortcutReg d;
    d.id = target;
    d.mods = pk.ev.mods;
    d.key = pk.ev.key;
    d.retried = pk.retried;
    d.seq = pk.seq;
    d.focus = pk.focus;
    delivered.push_back(d);
  }
  routing.clear();
}

void engine::settleKeys() {
  size_t waiting = retried.size();
  focusChain(keyChain, focused);
  for (pressedKey& pk : unrouted) {
    auto [target, found] = routeKey(nextRegs, chainFor(*this, pk), pk.ev);
    (void)target;
    if (found) {
      // Registered for the first time in this frame: one more try in the next.
      if (!pk.retried) {
        pk.retried = true;
        retried.push_back(pk);
      }
    } else if (pk.ev.key == KeyEscape && pk.ev.mods == 0 && host) {
      host->escape();
    }
  }
  unrouted.clear();
  // Keys keep their press order across the two ways into the retry list.
  if (waiting > 0 && retried.size() > waiting) {
    for (size_t i = 1; i < retried.size(); i++) {
      for (size_t j = i; j > 0 && retried[j - 1].seq > retried[j].seq; j--) std::swap(retried[j - 1], retried[j]);
    }
  }
}

namespace {

bool claim(engine& rt, uint64_t id, Modifiers m, Key key) {
  auto it = std::find_if(rt.delivered.begin(), rt.delivered.end(),
                         [&](const shortcutReg& d) { return d.id == id && d.mods == m && d.key == key; });
  if (it == rt.delivered.end()) return false;
  rt.shortcutSeq = it->seq;
  rt.delivered.erase(it);
  rt.consumed = true;
  return true;
}

}  // namespace

bool engine::shortcut(node* n, Modifiers m, Key key) {
  if (n->IsDisabled()) return false;
  shortcutReg r;
  r.id = n->id;
  r.mods = m;
  r.key = key;
  nextRegs.push_back(r);
  return claim(*this, n->id, m, key);
}

bool engine::overlayShortcut(node* n, Modifiers m, Key key) {
  if (closed || !n->st || c.inert) return false;
  shortcutReg r;
  r.id = n->id;
  r.mods = m;
  r.key = key;
  r.overlay = true;
  r.serial = n->serial;
  nextRegs.push_back(r);
  return claim(*this, n->id, m, key);
}

bool engine::insideModal() {
  for (node* n = c.parent; n; n = n->rare().popover ? n->rare().popover : n->parent) {
    if (n->id == modal) return true;
  }
  return false;
}

bool engine::windowShortcut(Modifiers m, Key key) {
  // While a modal is open, shortcuts built outside it are dead.
  if (modal != 0 && !insideModal()) return false;
  if (c.inert) return false;
  shortcutReg r;
  r.mods = m;
  r.key = key;
  nextRegs.push_back(r);
  return claim(*this, 0, m, key);
}

void engine::queueKey(keyEvent k, uint64_t seq) {
  uint64_t where = focused;
  if (replaying && replayFocus != 0 && keyHolder(replayFocus)) where = replayFocus;
  keys.push_back(pressedKey{k, seq, where, false});
  requestFrame();
}

}  // namespace vexa::ui
