// Value drags inside a window: a press on a source becomes a drag once the pointer has moved
// far enough, the accepting target under the pointer is tracked, the release drops the value
// on it, Escape cancels. Also the hand-over of a press to a draggable ancestor, auto-scroll
// near the edges of a scroller, and the translucent preview that follows the pointer.

#include <algorithm>
#include <cmath>
#include <string>

#include "vexa/ui/engine.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

constexpr float dragThreshold = 4;
constexpr float edgeZone = 32;      // auto-scroll starts this close to an edge
constexpr float edgeSpeed = 0.5f;   // points per frame per point inside the zone
constexpr float previewOpacity = 0.75f;

bool isSource(const state* s) {
  const dropRecord& d = s->dropsOf();
  return d.dragValue.has_value() || d.dragFn || d.dataSource;
}

bool disabledUp(const node* n) {
  for (; n; n = n->parent) {
    if (n->flags & flagDisabled) return true;
  }
  return false;
}

// Moves a subtree in place for the preview, and back.
bool transformedSubtree(const node* e) {
  // True as soon as one node in the subtree has its world transform set; paintDrag then moves the
  // transforms instead of the boxes.
  if (e->world.Set) return true;
  for (const node* c = e->first; c; c = c->next) {
    if (transformedSubtree(c)) return true;
  }
  return false;
}

void shiftBoxes(node* e, float dx, float dy) {
  e->x += dx;
  e->y += dy;
  // Fragments hold positions of their own, so they have to move along with the box.
  if (e->moreSet) {
    for (Rect& f : e->moreRec->frags) {
      f.X += dx;
      f.Y += dy;
    }
  }
  for (node* c = e->first; c; c = c->next) shiftBoxes(c, dx, dy);
}

// The shift is composed outside each node's transform, so it is measured in window points whatever
// scale or rotation the node has.
void shiftWorlds(node* e, const Affine& by) {
  e->world = by.Mul(e->world);
  for (node* c = e->first; c; c = c->next) shiftWorlds(c, by);
}

// Copies the transforms back instead of applying the opposite shift, which leaves no rounding
// behind. It relies on the state holding the transform the node had before.
void restoreWorlds(node* e) {
  if (e->st) e->world = e->st->world;
  for (node* c = e->first; c; c = c->next) restoreWorlds(c);
}

}  // namespace

// The press is kept in the element's local space and mapped through where the element is now, so
// the point follows an element that has moved since.
Point engine::pressPoint(const state* st) const { return st->world.Map(st->x + st->pressX, st->y + st->pressY); }

bool engine::pastThreshold(const state* st, float x, float y) const {
  Point p = pressPoint(st);
  float dx = x - p.X, dy = y - p.Y;
  // Comparing squares avoids a root; exactly 4 points is enough (16 >= 16), while 3.9 is not.
  return dx * dx + dy * dy >= dragThreshold * dragThreshold;
}

// Finds the enabled source that may take over a press on target: the first one after target in
// downChain, or 0. A target that is a source itself, or that needs the pointer for dragging,
// tracking or text, keeps its press.
uint64_t engine::draggerFor(state* target) {
  if (isSource(target) || (target->flags & (flagDraggable | flagTrackPointer | flagEditable | flagSelectable)) ||
      target->takesText) {
    return 0;
  }
  bool after = false;
  for (uint64_t id : downChain) {
    if (!after) {
      after = id == target->id;
      continue;
    }
    state* s = stateOf(id);
    if (s && isSource(s) && !s->disabled()) return id;
  }
  return 0;
}

// Moves the press from the pressed element to pressDragger. On false nothing has changed and
// dragMove gives up for this move; pressDragger is cleared on success, so a press is handed over
// once.
bool engine::handPress(float x, float y) {
  if (pressDragger == 0 || drag || !pastThreshold(pressed, x, y)) return false;
  state* to = stateOf(pressDragger);
  if (!to) return false;
  state* from = pressed;
  // The origin is read from the old element and then converted into the new one's space. The
  // threshold therefore still counts from the original press, and dragMove can start the drag in
  // the same move.
  Point origin = pressPoint(from);
  pressDragger = 0;
  from->pressed = false;
  pressed = to;
  to->pressed = true;
  to->pressPending = true;
  to->pressMods = from->pressMods;
  touch(to);
  Point p = local(to, origin.X, origin.Y);
  to->pressX = p.X;
  to->pressY = p.Y;
  to->trackPress().reset(now(), origin.X, origin.Y);
  return true;
}

void engine::dragMove(float x, float y) {
  if (!pressed || pressButton != 0) return;
  if (!isSource(pressed) && !handPress(x, y)) return;
  if (!drag) {
    state* src = pressed;
    if (!pastThreshold(src, x, y)) return;
    const dropRecord& from = src->dropsOf();
    std::any value = from.dragFn ? from.dragFn() : from.dragValue;
    // An empty value from dragFn starts nothing, and the next move past the threshold asks again.
    // A data source needs no value.
    if (!value.has_value() && !from.dataSource) return;
    drag = std::make_unique<valueDrag>();
    drag->src = src->id;
    drag->value = std::move(value);
    drag->count = from.dragCount;
    drag->offX = src->pressX;
    drag->offY = src->pressY;
    if (from.dataSource) {
      startNativeDrag(src, x, y);
      return;
    }
  }
  // A cancelled drag is still held in drag, which also keeps the block above from starting another
  // before the release.
  if (drag->native || drag->canceled) return;
  drag->over = valueTarget(drag->value, x, y);
  requestFrame();
}

// Returns the first enabled target in hit order whose accepts takes v; one that refuses is passed
// over, so a later one can still get it. It writes to hitScratch, which dragScroll uses too, so
// dragScroll leaves its own loop before calling this.
uint64_t engine::valueTarget(const std::any& v, float x, float y) {
  appendHitChain(hitScratch, x, y);
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (s && (s->flags & flagValueDrop) && !s->disabled() && s->dropsOf().accepts && s->dropsOf().accepts(v)) return id;
  }
  return 0;
}

// True means the release belonged to a drag, cancelled ones included. A native drag is left in
// place here.
bool engine::dragEnd() {
  if (!drag) return false;
  if (drag->native) return true;
  std::unique_ptr<valueDrag> d = std::move(drag);
  if (!d->canceled) {
    // The target is looked up again at the release point, because over dates from the last move or
    // scroll.
    if (state* t = stateOf(valueTarget(d->value, pointerX, pointerY))) {
      dropRecord& to = t->takeDrops();
      to.droppedValue = std::move(d->value);
      to.hasDropped = true;
      to.dropX = pointerX;
      to.dropY = pointerY;
      touch(t);
    }
  }
  requestFrame();
  return true;
}

// False when there is nothing left to cancel, as on a second Escape. A native drag is only asked
// to stop, and its record stays.
bool engine::dragCancel() {
  if (!drag || drag->canceled) return false;
  if (drag->native) {
    if (abilities.cancelDataDrag) abilities.cancelDataDrag();
    return true;
  }
  drag->canceled = true;
  drag->over = 0;
  requestFrame();
  return true;
}

void engine::forgetDragElement() {
  if (drag) drag->elem = nullptr;
}

uint64_t engine::nativeDragSource() const { return drag && drag->native ? drag->src : 0; }

bool engine::dropDrags() {
  bool native = drag && drag->native;
  drag.reset();
  incoming.reset();
  dataOver = dropOver = 0;
  return native;
}

void engine::dragScroll() {
  if (!incoming && !(drag && !drag->canceled && !drag->native)) return;
  appendHitChain(hitScratch, pointerX, pointerY);
  state* sc = nullptr;
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (s && (s->flags & flagScrollY)) {
      sc = s;
      break;
    }
  }
  if (!sc) return;
  float y = local(sc, pointerX, pointerY).Y;
  float by = 0;
  // The speed grows with the depth inside the zone: 10 points from the top gives -(32 - 10) * 0.5
  // = -11 points a frame.
  if (y < edgeZone) by = -(edgeZone - y) * edgeSpeed;
  else if (sc->h - y < edgeZone) by = (edgeZone - (sc->h - y)) * edgeSpeed;
  if (by == 0 || !scrollBy(sc, 0, by)) return;
  animating = true;
  // The content has moved under a pointer that may be still, so the target can change without a
  // move event.
  if (drag && !drag->native) drag->over = valueTarget(drag->value, pointerX, pointerY);
}

bool engine::dragging(node* n) {
  state* st = n->st;
  if (!st || closed) return false;
  if (drag && drag->src == st->id) return !drag->canceled;
  if (pressed != st || pressButton != 0 || disabledUp(n) || st->disabled()) return false;
  const dragRec* r = dragRecOf(st).get();
  // A record from this frame or the previous one counts, so Dragging also works when it is called
  // before Draggable in a pass.
  return r && r->frame + 1 >= frame && st->drag().far;
}

void engine::paintDrag(previewPainter& p, float width, float height) {
  // The epoch check turns away a source node that belongs to an earlier pass.
  if (!drag || drag->canceled || drag->native || !drag->elem || drag->elem->epoch != epoch) return;
  node* e = drag->elem;
  state* st = e->st;
  if (!st) return;
  // Maps the grabbed spot to the window; its distance to the pointer is the shift. Pressed at (25,
  // 35) with the pointer at (125, 85), that is (100, 50).
  Point at = st->world.Map(st->x + drag->offX, st->y + drag->offY);
  float dx = pointerX - at.X, dy = pointerY - at.Y;
  bool worlds = transformedSubtree(e);
  if (worlds) shiftWorlds(e, translation(dx, dy));
  else shiftBoxes(e, dx, dy);
  const Theme& t = e->parent ? themeOf(*this, e->parent) : passTheme;
  const Theme& own = e->rare().themed ? *e->rare().themed : t;
  p.element(e, previewOpacity, Rect{0, 0, width, height}, own);
  if (drag->count) {
    int n = drag->count(drag->value);
    if (n >= 2) {
      std::string label = std::to_string(n);
      float size = own.FontSize - 2;
      auto [w, h] = p.measureText(label, size, 600);
      // The pill is never narrower than it is high. A 6 by 10 label gives 16 by 14, set 10 right
      // of the pointer and 24 above it.
      Rect pill{pointerX + 10, pointerY - (h + 14), std::max(w + 10, h + 4), h + 4};
      p.fill(pill, pill.H / 2, own.Accent);
      p.text(label, pill.X + (pill.W - w) / 2, pill.Y + 2, size, 600, own.AccentText);
    }
  }
  // The subtree was shifted in place, so this must run before anything else reads its positions.
  if (worlds) restoreWorlds(e);
  else shiftBoxes(e, -dx, -dy);
}

// The element operations of value drags.

node& node::Drag(std::any value, std::function<int(const std::any&)> count) {
  flags |= flagDraggable | flagHover;
  if (!st || !c) return *this;
  engine& rt = *c->rt;
  dropRecord& d = st->takeDrops();
  d.dragValue = std::move(value);
  d.dragCount = std::move(count);
  // The source was built again during its own drag: the drag follows the new node, and an
  // in-window drag takes the newest value and count, so the drop delivers what the source last
  // gave.
  if (rt.drag && rt.drag->src == id) {
    rt.drag->elem = this;
    if (!rt.drag->native) {
      rt.drag->value = d.dragValue;
      rt.drag->count = d.dragCount;
    }
  }
  return *this;
}

bool node::Dragging() { return c && c->rt && c->rt->dragging(this); }

}  // namespace vexa::ui
