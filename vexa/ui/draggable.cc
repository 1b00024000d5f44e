// Draggable elements: an offset bound to an application variable that follows the pointer in
// the parent's space, stretches like a rubber band past its bounds, can be flung and snapped,
// and settles with an animation. The offset is shown through the element's pose.

#include <algorithm>
#include <cmath>

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/transform.h"

namespace vexa::ui {

namespace {

// How far a fling carries: the projection of a decaying velocity.
constexpr double flingDecay = 0.998;

bool finite(Point p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

void checkOptions(const DraggableOptions& o) {
  if (o.Axis >= 4) fail("ui: Draggable's Axis must be Horizontal, Vertical or both");
  if (o.Bounds) {
    const Rect& b = *o.Bounds;
    // NaN compares false with everything and would slip through the sign check below, so
    // finiteness is tested first.
    if (!std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.W) || !std::isfinite(b.H)) {
      fail("ui: drag bounds values must be finite");
    }
    if (b.W < 0 || b.H < 0) fail("ui: Draggable's Bounds must not have a negative size");
  }
  checkAnimation(o.Animation);
}

bool moves(const dragRec& r, int axis) { return r.axes & (axis == 0 ? Horizontal : Vertical); }

float& at(Point& p, int axis) { return axis == 0 ? p.X : p.Y; }

// Into the bounds on the axes that move; the others keep keep's value.
Point clampInto(const dragRec& r, Point p, Point keep) {
  for (int a = 0; a < 2; a++) {
    if (!moves(r, a)) at(p, a) = at(keep, a);
    else if (r.bounded[a]) at(p, a) = std::clamp(at(p, a), r.lo[a], r.hi[a]);
  }
  return p;
}

void jump(dragRec& r, Point p, base::MonoTime t) {
  r.ch[0].restAt(p.X, t);
  r.ch[1].restAt(p.Y, t);
}

// The pointer's offset with resistance past the bounds.
Point band(const dragRec& r, const node* e, Point p) {
  // Without bounds, or with rigid ones, there is nothing to stretch; clampInto then leaves a fixed
  // axis at its offset from the press.
  if (!(r.bounded[0] || r.bounded[1]) || r.rigid) return clampInto(r, p, r.from);
  const state* ps = e->parent && e->parent->st ? e->parent->st : e->st;
  Point from = r.from;
  for (int a = 0; a < 2; a++) {
    // Once Bounds is given, Draggable marks each moving axis as bounded, so lo and hi are valid
    // here. The parent's size on that axis sets how far the band can stretch.
    if (!moves(r, a)) at(p, a) = at(from, a);
    else at(p, a) = Rubberband(at(p, a), r.lo[a], r.hi[a], a == 0 ? ps->w : ps->h);
  }
  return p;
}

void settle(dragRec& r, const Animation& a, bool still, base::MonoTime t, Point target, Point v) {
  for (int i = 0; i < 2; i++) {
    channel& ch = r.ch[i];
    double to = at(target, i);
    // A channel already at its target stays at rest, whatever the release velocity.
    if (ch.value == to) continue;
    if (still) {
      ch.restAt(to, t);
    } else {
      ch.velocity = at(v, i);
      ch.retarget(to, a);
    }
  }
}

void head(dragRec& r, const Animation& a, bool still, base::MonoTime t, Point target) {
  for (int i = 0; i < 2; i++) {
    channel& ch = r.ch[i];
    double to = at(target, i);
    if (!still) {
      // Runs in each pass without a press, so it acts only on a new goal; otherwise it would
      // restart a running animation each time.
      if (ch.goal() != to) ch.headFor(to, a, t);
    } else if (ch.busy() || ch.value != to) {
      ch.restAt(to, t);
    }
  }
}

// Live means used in this frame or the one before; frame 0 marks a record not used yet.
bool fresh(const dragRec* r, uint64_t frame) { return r && r->frame != 0 && r->frame + 1 >= frame; }

// How the offset is shown, and whether this frame's animations jump.
// Poses add the shown offset at commit and move it in repaint frames.
void showOffset(node& n) { n.poseSet = true; }
bool instantNow(const engine& rt) { return instantFrame(rt); }

// The parent's space: the inverse of its world transform.
std::pair<Affine, bool> dragSpace(const node* e) {
  const node* p = e->parent;
  if (!p || !p->st || e->id == overlayID) return {Affine{}, true};
  return p->st->world.Inverse();
}

}  // namespace

std::unique_ptr<dragRec>& dragRecOf(state* st) { return motionOf(st).drag; }

Point flingVelocity(Point v) {
  double len = std::hypot(static_cast<double>(v.X), static_cast<double>(v.Y));
  if (!std::isfinite(len)) return Point{};
  if (len <= maxFling) return v;
  double k = maxFling / len;
  return Point{static_cast<float>(v.X * k), static_cast<float>(v.Y * k)};
}

// Brings the animation up to now, then handles a press, the pointer's movement and the release in
// that order; without a press the variable leads. Options are checked before the early return, so
// bad ones stop the program even when the window is closed.
node& node::Draggable(Point* offset, const DraggableOptions& o) {
  translationsUsed();
  checkOptions(o);
  if (!c || !c->rt || !st || c->rt->closed) return *this;
  engine& rt = *c->rt;
  std::unique_ptr<dragRec>& rec = dragRecOf(st);
  if (!rec) rec = std::make_unique<dragRec>();
  dragRec& r = *rec;
  Point& var = offset ? *offset : r.own;
  if (!finite(var)) fail("ui: drag offset values must be finite");
  base::MonoTime t = c->now;

  // The element is new or was absent for a while, so it appears at its variable without animating.
  // Its own offset survives the reset for callers that pass no variable.
  if (!fresh(&r, rt.frame)) {
    Point own = r.own;
    r = dragRec{};
    r.own = own;
    jump(r, var, t);
  }
  r.frame = rt.frame;
  st->dragRecFrame = rt.frame;
  r.axes = o.Axis == 0 ? BothAxes : o.Axis;
  r.rigid = o.Rigid;
  Rect b = o.Bounds.value_or(Rect{});
  for (int a = 0; a < 2; a++) {
    r.bounded[a] = o.Bounds.has_value() && moves(r, a);
    r.lo[a] = a == 0 ? b.X : b.Y;
    r.hi[a] = a == 0 ? b.X + b.W : b.Y + b.H;
  }
  flags |= flagDraggable;

  // Both channels must reach the current time before shown is read, so that a press catches the
  // element at its present place.
  r.ch[0].advance(t);
  r.ch[1].advance(t);
  Point shown = r.shown();
  bool still = rt.reduceMotion() || instantNow(rt);
  bool disabled = IsDisabled() || st->disabled();
  bool primary = rt.pressButton == 0;
  bool pressedNow = rt.pressed == st && primary && !disabled;
  // A press that began and ended between two frames is not seen as pressed; the release stands in
  // for it, so the drag starts and ends within this pass.
  bool releasedNow = !pressedNow && st->released && primary;
  auto write = [&](Point p) {
    // Skipping an equal value means consumed is set only when the variable really changes.
    if (p == var) return;
    var = p;
    rt.consumed = true;
  };

  if (!r.pressing && (pressedNow || releasedNow)) {
    r.pressing = true;
    r.caught = r.ch[0].busy() || r.ch[1].busy();
    r.from = shown;
    jump(r, shown, t);
    // The variable still holds the goal of the stopped motion, so it takes the caught position to
    // match what is shown.
    if (r.caught) write(shown);
  }
  auto [space, invertible] = dragSpace(this);
  const dragTrack& tr = st->drag();
  if (r.pressing && tr.far && invertible) {
    Point origin = space.Map(tr.ox, tr.oy);
    Point now = space.Map(tr.ox + tr.wx, tr.oy + tr.wy);
    // The offset is worked out from the press each time instead of adding up moves, so errors do
    // not pile up. In a parent scaled by 2, a pointer move of 100 window points shifts it by 50.
    Point p = band(r, this, Point{r.from.X + now.X - origin.X, r.from.Y + now.Y - origin.Y});
    jump(r, p, t);
    write(p);
  }

  bool settled = false;
  if (r.pressing && !pressedNow) {
    r.pressing = false;
    // A press that neither moved far nor caught a moving element changes nothing and falls through
    // to the code that follows the variable.
    if (tr.far || r.caught) {
      shown = r.shown();
      Point v;
      if (tr.far && primary && invertible) {
        v = flingVelocity(space.VectorAt(rt.pointerX, rt.pointerY, st->releaseWX, st->releaseWY));
      }
      Point target = shown;
      if (o.Snap) {
        Point projected = shown;
        for (int a = 0; a < 2; a++) {
          // The factor is 0.998 / 0.002 / 1000 = 0.499 seconds, so a velocity of 8000 carries the
          // element 3992 points further.
          if (moves(r, a)) at(projected, a) = static_cast<float>(at(shown, a) + at(v, a) * flingDecay / (1 - flingDecay) / 1000);
        }
        target = o.Snap(clampInto(r, projected, shown));
        if (!finite(target)) fail("ui: drag offset values must be finite");
      }
      // Snap may answer with a point outside the bounds or off the axis, so its result is clamped
      // again.
      target = clampInto(r, target, var);
      write(target);
      settle(r, o.Animation, still, t, target, v);
      settled = true;
    }
  }
  if (!settled && !r.pressing) {
    // Bounds can shrink between passes, so the variable itself is pulled inside them and not only
    // the shown offset.
    Point target = clampInto(r, var, var);
    write(target);
    head(r, o.Animation, still, t, target);
  }

  showOffset(*this);
  return *this;
}

Point node::DragOffset() {
  if (!st || !c || !c->rt) return Point{};
  engine& rt = *c->rt;
  dragRec* r = dragRecOf(st).get();
  if (!fresh(r, rt.frame)) return Point{};
  for (channel& ch : r->ch) {
    if (ch.busy()) ch.advance(c->now);
  }
  // Keeps frames coming while the offset is still on its way.
  if (r->busy()) rt.animating = true;
  return r->shown();
}

}  // namespace vexa::ui
