// Pointer routing: hit chains, hover, presses, releases, click counting, drag tracking and the
// element queries that read them.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/seams.h"

namespace vexa::ui {

namespace {

// A pointer that rested longer than this since its last move has no velocity, so holding still
// before letting go yields no fling.
constexpr auto sampleFresh = std::chrono::milliseconds(50);
// Only samples at most this much older than the newest one count towards a velocity.
constexpr auto sampleWindow = std::chrono::milliseconds(100);
constexpr float dragThreshold = 4;  // points from the press

// Flags that make an element the target of a press, and the focus candidate.
constexpr uint32_t pressTargetMask = 0x2140f;
constexpr uint32_t focusCandidateMask = 0x20006;
// An element with flagDragWindow that also has one of these bits is pressed like an ordinary
// target instead of moving the window.
constexpr uint32_t dragWindowOnlyMask = 0x21407;

// The rectangle is in the element's own space, before its world transform. Window points must go
// through the inverse of world before they are compared with it, as contains does.
Rect box(const state* st) { return Rect{st->x, st->y, st->w, st->h}; }

}  // namespace

// Seeds the ring with one sample of zero travel at the moment of the press. The first move then
// has something to be measured against, and n > 1 means that the pointer has moved since the
// press, which pointerUp relies on.
void dragTrack::reset(base::MonoTime now, float pressX, float pressY) {
  *this = dragTrack{};
  ox = pressX;
  oy = pressY;
  last = 1;
  samples[1] = dragSample{now, 0, 0, 0, 0};
  n = 1;
}

// Takes the same motion twice: dx, dy in the element's space and wdx, wdy in window points. An
// event without window motion adds no sample, so repeats neither push out older samples nor pass
// for a drag.
void dragTrack::move(base::MonoTime now, float dx, float dy, float wdx, float wdy) {
  if (wdx == 0 && wdy == 0) return;
  x += dx;
  y += dy;
  wx += wdx;
  wy += wdy;
  // Measures the net distance from the press, not the length of the path: (3, 3) gives 18 against
  // 16 and is far, (2, 3) gives 13 and is not. Once set, far stays set until reset, even if the
  // pointer comes back.
  if (wx * wx + wy * wy >= dragThreshold * dragThreshold) far = true;
  // The ring holds eight samples. The first one sits in slot 1, the seventh move wraps to slot 0,
  // and the eighth overwrites the press sample.
  last = (last + 1) % 8;
  samples[last] = dragSample{now, x, y, wx, wy};
  n = std::min(n + 1, 8);
}

// Returns units per second, first x and y in the element's space, then x and y in the window's.
// The result is the average between the newest sample and the oldest one inside the window; fewer
// than two samples give zeros.
std::array<float, 4> dragTrack::velocities(base::MonoTime now) const {
  if (n < 2) return {};
  const dragSample& newest = samples[last];
  if (now - newest.at > sampleFresh) return {};
  const dragSample* oldest = &newest;
  // Walks back from the newest sample. With x at 0, 6 and 18 at 0, 60 and 120 ms, the first sample
  // is 120 ms old and dropped, so the speed is 12 / 0.06 = 200 per second.
  for (int i = 1; i < n; i++) {
    // Adding 8 keeps the index from going negative: with last at 0 and i at 7 this reads slot 1.
    const dragSample& s = samples[(last - i + 8) % 8];
    if (newest.at - s.at > sampleWindow) break;
    oldest = &s;
  }
  float dt = std::chrono::duration<float>(newest.at - oldest->at).count();
  // Samples can share one timestamp, which would make the divisions below divide by zero.
  if (dt <= 0) return {};
  return {(newest.x - oldest->x) / dt, (newest.y - oldest->y) / dt, (newest.wx - oldest->wx) / dt,
          (newest.wy - oldest->wy) / dt};
}

// Takes a window point and a rectangle in the element's own space. The point must lie in that
// rectangle and also in the clip of every clipping ancestor, each tested in that ancestor's own
// space. A transform without an inverse, such as a scale to zero, can't be hit.
bool engine::contains(const state* st, Rect r, float x, float y) {
  auto [inv, ok] = st->world.Inverse();
  if (!ok) return false;
  Point p = inv.Map(x, y);
  if (!r.Contains(p.X, p.Y)) return false;
  for (uint64_t id = st->parent; id != 0;) {
    const state* a = stateOf(id);
    if (!a) break;
    if (a->clips) {
      auto [ai, aok] = a->world.Inverse();
      if (!aok) return false;
      Point q = ai.Map(x, y);
      if (!roundedContains(a->clipRect, q.X, q.Y, a->clipRadii)) return false;
    }
    id = a->parent;
  }
  // The inspector's panel stands beside the content area, inside the window.
  return x >= 0 && y >= 0 && x < std::max(c.w, painted[0]) && y < c.h;
}

// The result is relative to the element's top left corner, and is not limited to its box.
Point engine::local(const state* st, float x, float y) const {
  auto [inv, ok] = st->world.Inverse();
  if (!ok) return Point{};
  Point p = inv.Map(x, y);
  return Point{p.X - st->x, p.Y - st->y};
}

Point engine::vector(const state* st, float x, float y, float dx, float dy) const {
  auto [inv, ok] = st->world.Inverse();
  if (!ok) return Point{};
  return inv.VectorAt(x, y, dx, dy);
}

// Replaces out with the chain under the point, innermost element first and its ancestors after it,
// or leaves it empty if nothing is hit. Hits are searched from the back, so the later of two
// overlapping entries wins. Callers rely on front() being the innermost element.
void engine::appendHitChain(std::vector<uint64_t>& out, float x, float y) {
  out.clear();
  for (size_t i = hits.size(); i-- > 0;) {
    const hit& h = hits[i];
    // Untransformed elements are rejected by their box alone.
    if (!h.transformed && !h.r.Contains(x, y)) continue;
    if (!contains(h.st, h.r, x, y)) continue;
    out.push_back(h.st->id);
    for (uint64_t id = h.st->parent; id != 0;) {
      const state* s = stateOf(id);
      if (!s) break;
      out.push_back(id);
      id = s->parent;
    }
    return;
  }
}

// On a change the vectors are swapped, which reuses their storage but leaves the old chain in
// next. Callers must read hover, not their argument, after a true result.
bool engine::setHover(std::vector<uint64_t>& next) {
  if (next == hover) return false;
  auto tracked = [this](const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
      const state* s = stateOf(id);
      if (s && (s->flags & (flagHover | flagTrackPointer))) return true;
    }
    return false;
  };
  // Both chains are checked because an element that loses the pointer has to be redrawn just as
  // one that gains it.
  if (tracked(next) || tracked(hover)) requestFrame();
  std::swap(hover, next);
  updateCursor();
  return true;
}

// Does nothing during a press or a scroll bar drag: hover stays frozen then, and pointerUp
// recomputes it.
void engine::rehover() {
  if (pressed || scrollDrag.st) return;
  if (pointerIn) appendHitChain(chain, pointerX, pointerY);
  else chain.clear();
  if (!setHover(chain)) return;
  for (uint64_t id : hover) {
    const state* s = stateOf(id);
    if (s && (s->flags & (flagHover | flagTrackPointer))) {
      changed();
      return;
    }
  }
}

// The deltas are taken against the stored pointer position, so pointerX and pointerY may only be
// updated after the drag work is done.
void engine::pointerMove(float x, float y) {
  if (scrollDrag.st) {
    thumbMove(x, y);
    pointerX = x;
    pointerY = y;
    requestFrame();
    return;
  }
  // Without pointerIn the stored position is stale, and a delta from it would make the drag jump.
  if (pressed && pointerIn) {
    float wdx = x - pointerX, wdy = y - pointerY;
    Point v = vector(pressed, pointerX, pointerY, wdx, wdy);
    touch(pressed);
    pressed->dragX += v.X;
    pressed->dragY += v.Y;
    pressed->trackPress().move(now(), v.X, v.Y, wdx, wdy);
    if (pressed->flags & (flagEditable | flagSelectable | flagTrackPointer | flagDraggable)) {
      requestFrame();
    } else {
      // A frame only when the pointer crossed the edge of a hover-tracked element.
      for (uint64_t id : hover) {
        const state* s = stateOf(id);
        if (!s || s == pressed || !(s->flags & flagHover)) continue;
        Rect r = box(s);
        if (contains(s, r, pointerX, pointerY) != contains(s, r, x, y)) {
          requestFrame();
          break;
        }
      }
    }
    dragMove(x, y);
  }
  bool moved = x != pointerX || y != pointerY;
  pointerX = x;
  pointerY = y;
  pointerIn = true;
  if (pressed && seams.selectingText && seams.selectingText() && seams.moveTextSelection) {
    seams.moveTextSelection(x, y);
  }
  if (!pressed) {
    appendHitChain(chain, x, y);
    // Over one element the cursor may still change: a scroll bar's track within it.
    if (!setHover(chain)) updateCursor();
  }
  // A repeated position still refreshes hover and cursor above, but sends no event to handlers.
  if (!moved) return;
  InputEvent ev;
  ev.Kind = InputPointerMove;
  ev.Mods = mods;
  // While an element is pressed it alone receives the moves, wherever the pointer is. Without a
  // press they go to a handler in the hover chain, with Button -1 for no button.
  if (pressed) {
    ev.Button = pressButton;
    if (pressed->input) deliver(pressed, ev);
  } else if (state* h = handlerIn(hover)) {
    ev.Button = -1;
    deliver(h, ev);
  }
  for (uint64_t id : hover) {
    const state* s = stateOf(id);
    if (s && (s->flags & flagTrackPointer)) {
      requestFrame();
      break;
    }
  }
}

// Routes a press in a fixed order: scroll bar, focus, input handler, context menu, then the
// built-in behaviour of the target. Each stage may end the routing, so moving one changes who sees
// the press.
void engine::pointerDown(float x, float y, int button, Modifiers m, int clicks) {
  downing++;
  struct endDown {
    engine* rt;
    // Runs on every return path. Only the outermost press replays the queued releases, after
    // downing has dropped to 0, since pointerUp would otherwise queue them again.
    ~endDown() {
      // Releases that came while a handler of the press ran a nested loop, in arrival order.
      if (--rt->downing > 0 || rt->ups.empty()) return;
      std::vector<std::pair<int, int>> later;
      // The list is swapped out first because a replayed release can run handlers that queue more.
      // The buffer is handed back afterwards for reuse if nothing new arrived.
      later.swap(rt->ups);
      for (auto [b, n] : later) rt->pointerUp(b, n);
      later.clear();
      if (rt->ups.empty()) rt->ups.swap(later);
    }
  } guard{this};

  appendHitChain(chain, x, y);
  setHover(chain);
  // Handlers of the press may run nested loops that move hover; the press keeps its chain.
  std::vector<uint64_t>& ids = downChain;
  ids.assign(hover.begin(), hover.end());
  pressDragger = 0;
  downs.push_back(ids.empty() ? 0 : ids.front());
  // A scroll bar takes the press before focus is looked at, so scrolling leaves the keyboard where
  // it is.
  if (button == 0 && scrollbarPress(ids, x, y)) return;

  state* target = nullptr;
  state* candidate = nullptr;
  bool keep = false, modalGround = false;
  for (uint64_t id : ids) {
    state* s = stateOf(id);
    if (!s) continue;
    if (!target && (s->flags & pressTargetMask)) target = s;
    if (!candidate && (s->flags & focusCandidateMask) && !s->disabled()) candidate = s;
    if (s->flags & flagKeepFocus) keep = true;
    if (s->flags & flagModal) modalGround = true;
  }
  // A press on a modal's own ground (its backdrop, its panel's text) moves the focus nowhere:
  // the modal blocks that input, and a dialog it closes gives the keyboard back as it goes.
  if (modalGround && !candidate) keep = true;
  // Only button 0 moves the focus. If nothing in the chain can take it, it is cleared to 0; a
  // disabled candidate is passed over in favour of an enabled ancestor.
  if (button == 0 && !keep) {
    uint64_t to = candidate ? candidate->id : 0;
    if (to != focused) {
      focused = to;
      focusVisible = false;
      restartBlink();
    }
  }
  state* handler = handlerIn(ids);

  // Click counting: a run of clicks restarts at 1 whenever a press lands on another element.
  uint64_t pid = 0;
  // The run belongs to the innermost of target and handler, as either may end up with the press.
  for (uint64_t id : ids) {
    state* s = stateOf(id);
    if (s && (s == target || s == handler)) {
      pid = id;
      break;
    }
  }
  int count = std::max(clicks, 1);
  if (pid != lastPress.prev || lastPress.base >= count) lastPress.base = count - 1;
  lastPress.id = pid;
  // With clicks at 3 and a base of 2, this press counts as 1. The line above keeps the base below
  // count, so the result is at least 1.
  count -= lastPress.base;

  // Makes s the owner of the press until it is released or cancelled. The press point is stored in
  // the element's space, while the tracker gets the window position.
  auto capture = [&](state* s) {
    pressed = s;
    pressButton = button;
    pressClicks = count;
    s->pressed = true;
    s->pressPending = true;
    touch(s);
    Point p = local(s, x, y);
    s->pressX = p.X;
    s->pressY = p.Y;
    s->trackPress().reset(now(), x, y);
  };

  if (handler) {
    InputEvent ev;
    ev.Kind = InputPointerDown;
    ev.Button = button;
    ev.Clicks = count;
    ev.Mods = m;
    // The handler runs before the capture, and an accepted press skips menus, text selection and
    // the editor. If it declines, the press goes on as if there were no handler; the focus has
    // already moved either way.
    if (deliver(handler, ev)) {
      capture(handler);
      return;
    }
  }
  if (button == 1 && seams.menuPress && seams.menuPress(ids, x, y)) return;
  requestFrame();
  if (!target) return;
  // Menu buttons open on the press. The press isn't captured, so no click is counted for it on
  // release.
  if (button == 0 && (target->flags & flagMenuButton) && !target->disabled()) {
    if (seams.openMenuButton) seams.openMenuButton(target, false);
    return;
  }
  if (button == 0 && (target->flags & flagDragWindow) && !(target->flags & dragWindowOnlyMask)) {
    if (host) {
      if (count == 2) host->titleBarDoubleClicked();
      else host->startDrag();
    }
    return;
  }
  // Must come before the selection and editor calls, which read the pressX and pressY it fills in.
  capture(target);
  pressDragger = button == 0 ? draggerFor(target) : 0;
  target->pressMods = m;
  if (button == 0 && seams.pressTextSelection &&
      seams.pressTextSelection(target, m, count, target->pressX, target->pressY)) {
    return;
  }
  if (target->editor) target->editor->press(m, count, button, target->pressX, target->pressY);
  // Double clicks count on the press, single clicks on the release in pointerUp.
  if (button == 0 && count == 2) target->doubleClicks++;
}

void engine::pointerUp(int button, int clicks) {
  // A release handled inside its own press would come before the capture and leave the element
  // pressed for good, so it waits for endDown.
  if (downing > 0) {
    ups.emplace_back(button, clicks);
    return;
  }
  // Handlers must see the same count on release as on the press, not the raw one passed in.
  if (pressed && button == pressButton) clicks = pressClicks;
  auto rehit = [this] {
    if (pointerIn) appendHitChain(chain, pointerX, pointerY);
    else chain.clear();
    setHover(chain);
  };
  if (scrollDrag.st) {
    scrollDrag = ui::scrollDrag{};
    rehit();
    requestFrame();
    return;
  }
  // A drag that dragEnd finishes uses up the release: no input event, no click and no release
  // velocity follow.
  if (pressed && button == pressButton && dragEnd()) {
    pressed->pressed = false;
    pressed = nullptr;
    rehit();
    return;
  }
  if (pressed && pressed->input) {
    InputEvent ev;
    ev.Kind = InputPointerUp;
    ev.Button = button;
    ev.Clicks = std::max(clicks, 1);
    ev.Mods = mods;
    deliver(pressed, ev);
  }
  if (button == 1 && seams.menuRelease && seams.menuRelease()) return;
  // Delivering the event may have ended the press, so it is tested again. The release of another
  // button leaves the press in place.
  if (!pressed || button != pressButton) return;
  if (seams.selectingText && seams.selectingText()) {
    // Brings the selection to the final pointer position before closing it.
    if (seams.moveTextSelection) seams.moveTextSelection(pointerX, pointerY);
    if (seams.endTextSelection) seams.endTextSelection();
  }
  state* st = pressed;
  pressed = nullptr;
  st->pressed = false;
  // A press without any move leaves released false, so dragEnded reports nothing for it.
  st->released = st->drag().n > 1;
  touch(st);
  auto v = st->drag().velocities(now());
  st->releaseVX = v[0];
  st->releaseVY = v[1];
  st->releaseWX = v[2];
  st->releaseWY = v[3];
  if (st->editor) st->editor->endDrag();
  // A click needs the release to land inside the element that was pressed; sliding off before
  // letting go cancels it.
  if (contains(st, box(st), pointerX, pointerY) && pointerIn && !st->disabled()) {
    if (button == 0) {
      // A press that travelled far on a draggable element was a drag, not a click.
      bool dragging = st->dragRecFrame != 0 && st->dragRecFrame + 1 >= frame && st->drag().far;
      if (!dragging) {
        st->clicks++;
        st->clickMods = st->pressMods;
      }
    } else if (button == 1) {
      st->rightClicks++;
    }
  }
  rehit();
  requestFrame();
}

// The handler still gets its pointer up, so it isn't left waiting for one, but no click, drag end
// or velocity is recorded.
void engine::cancelPress() {
  if (!pressed) return;
  state* st = pressed;
  if (st->input) {
    InputEvent ev;
    ev.Kind = InputPointerUp;
    ev.Button = pressButton;
    ev.Clicks = pressClicks;
    ev.Mods = mods;
    deliver(st, ev);
  }
  // The handler may have ended this press or begun another, which must not be cleared here.
  if (pressed == st) {
    pressed = nullptr;
    st->pressed = false;
  }
  requestFrame();
}

// Updates hover and focus for a press that a web page handles itself. pressed stays unset, since
// the release goes to the page and pointerUp would not be there to clear it.
void engine::webViewPress(int button, float x, float y) {
  appendHitChain(chain, x, y);
  pointerX = x;
  pointerY = y;
  pointerIn = true;
  setHover(chain);
  downs.push_back(hover.empty() ? 0 : hover.front());
  // The element that shows the page is pressed for the pass that follows, as a drawn one
  // would be; the page keeps the press itself, and its release.
  for (uint64_t id : hover) {
    if (state* s = stateOf(id); s && s->webView) {
      s->pressPending = true;
      touch(s);
      break;
    }
  }
  if (button == 0) {
    focused = 0;
    focusVisible = false;
  }
  requestFrame();
}

// Queries of the build pass. Each tests the element's own record before walking its
// ancestors for a disabled one: nearly every element asks in a frame where nothing happened.

bool engine::clicked(node* n) { return clickCount(n) > 0; }

// Setting the flag before the other checks marks the element even in a frame where it has no state
// yet. The result can exceed 1 when several clicks came before this pass.
int engine::clickCount(node* n) {
  n->flags |= flagClickable;
  state* st = n->st;
  if (!st || closed || st->clicks <= 0 || n->IsDisabled()) return 0;
  consumed = true;
  return st->clicks;
}

bool engine::doubleClicked(node* n) {
  n->flags |= flagClickable;
  state* st = n->st;
  if (!st || closed || st->doubleClicks <= 0 || n->IsDisabled()) return false;
  consumed = true;
  return true;
}

bool engine::rightClicked(node* n) {
  n->flags |= flagClickable;
  state* st = n->st;
  if (!st || closed || st->rightClicks <= 0 || n->IsDisabled()) return false;
  consumed = true;
  return true;
}

bool engine::hovered(node* n) {
  n->flags |= flagHover;
  state* st = n->st;
  if (!st || closed) return false;
  if (std::find(hover.begin(), hover.end(), n->id) == hover.end() || n->IsDisabled()) return false;
  // Hover is frozen during a press, so for elements other than the pressed one membership in the
  // chain is not enough and the pointer is tested against the box again.
  return !pressed || pressed == st || (pointerIn && contains(st, box(st), pointerX, pointerY));
}

bool engine::pressedQuery(node* n) {
  n->flags |= flagClickable | flagHover;
  state* st = n->st;
  if (!st || closed || (!st->pressPending && pressed != st) || n->IsDisabled()) return false;
  if (st->pressPending) consumed = true;
  // webViewPress never sets pressed, so the pending mark alone answers for an element that shows a
  // page.
  if (st->webView && pressed != st) return st->pressPending;
  return pressed == st && pointerIn && contains(st, box(st), pointerX, pointerY);
}

// The position is given even when the pointer is outside; the second value tells whether it is
// inside. Disabled elements get an answer too.
std::pair<Point, bool> engine::pointerPosition(node* n) {
  n->flags |= flagTrackPointer;
  state* st = n->st;
  if (!st || closed) return {};
  return {local(st, pointerX, pointerY), pointerIn && contains(st, box(st), pointerX, pointerY)};
}

// Returns the motion that pointerMove has added up in the element's own units, with true for as
// long as the press lasts, even before any motion.
std::pair<Point, bool> engine::dragged(node* n) {
  n->flags |= flagDraggable;
  state* st = n->st;
  if (!st || closed || pressed != st) return {};
  if (st->dragX != 0 || st->dragY != 0) consumed = true;
  return {Point{st->dragX, st->dragY}, true};
}

Point engine::dragVelocity(node* n) {
  n->flags |= flagDraggable;
  state* st = n->st;
  if (!st || closed || pressed != st) return {};
  auto v = st->drag().velocities(now());
  return Point{v[0], v[1]};
}

// The velocity was fixed by pointerUp at the release, in the element's space, and is zero if the
// pointer had come to rest first.
std::pair<Point, bool> engine::dragEnded(node* n) {
  n->flags |= flagDraggable;
  state* st = n->st;
  if (!st || closed || !st->released) return {};
  consumed = true;
  return {Point{st->releaseVX, st->releaseVY}, true};
}

}  // namespace vexa::ui
