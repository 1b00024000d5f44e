// Layout transitions of elements that stay: records matched by id, entrances, moves and
// resizes relative to the parent, shared-element matches, and the colours of backgrounds and
// borders. Exits are in exit.cc.

#include "vexa/ui/transition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/theme.h"
#include "vexa/ui/transition_internal.h"

namespace vexa::ui {

namespace {

// The fallback shared by duration and animation when a declaration has neither an Animation nor a
// positive Duration.
constexpr auto defaultTime = std::chrono::milliseconds(200);

// The walk starts at the element itself, so its own flag counts as much as an ancestor's.
bool hiddenUp(const node* e) {
  for (; e; e = e->parent) {
    if (e->hidden) return true;
  }
  return false;
}

// Every element's depth is at most this many levels apart in the sort.
void sortByDepth(motionEngine& me) {
  // Counting sort that puts parents before children and keeps declaration order within a depth.
  // Counts go one slot above their depth, so the running sum gives the first index of a depth:
  // depths 1, 2, 1 give counts 0, 0, 2, 1 and starts 0, 0, 2, 3. The deepest level's count lands
  // at deepest + 1, hence the size of deepest + 2.
  int deepest = 0;
  for (size_t i = 0; i < me.nuses; i++) deepest = std::max(deepest, me.uses[i].e->depth);
  me.depthStarts.assign(static_cast<size_t>(deepest) + 2, 0);
  for (size_t i = 0; i < me.nuses; i++) me.depthStarts[static_cast<size_t>(me.uses[i].e->depth) + 1]++;
  for (size_t d = 1; d < me.depthStarts.size(); d++) me.depthStarts[d] += me.depthStarts[d - 1];
  me.sortedUses.resize(me.nuses);
  for (size_t i = 0; i < me.nuses; i++) {
    int& at = me.depthStarts[static_cast<size_t>(me.uses[i].e->depth)];
    me.sortedUses[static_cast<size_t>(at++)] = &me.uses[i];
  }
}

// Decides whether an entrance may play under reduced motion. An offset, scale or rotation does not
// rule it out, because motionBox leaves those out in that mode.
bool pureFade(const Motion& m) { return m.Opacity < 1 && !m.Collapse; }

}  // namespace

// The index order is shared with ch and groupOf, and i must be 0 to 6; reordering one of them
// alone would animate the wrong component.
float tbox::get(int i) const {
  const float v[7] = {x, y, w, h, alpha, scale, rot};
  return v[i];
}

void tbox::set(int i, float v) {
  float* f[7] = {&x, &y, &w, &h, &alpha, &scale, &rot};
  *f[i] = v;
}

// The bits equal groupPosition, groupSize and groupOpacity, the last standing for Colors here:
// Position with Colors gives 5.
uint8_t transition::properties() const {
  uint8_t p = (t.Position ? 1 : 0) | (t.Size ? 2 : 0) | (t.Colors ? 4 : 0);
  return p == 0 ? 7 : p;
}

// An explicit length wins, the animation's before its spring's. A spring with neither stiffness
// nor damping counts as 500 ms; otherwise the result is one undamped period, so m = 1 and k = 100
// give about 0.63 s.
base::Duration transition::duration() const {
  if (!t.Animation) return t.Duration.count() > 0 ? t.Duration : base::Duration(defaultTime);
  const ui::Animation& a = *t.Animation;
  if (a.Duration.count() > 0) return a.Duration;
  if (a.Spring.Duration.count() > 0) return a.Spring.Duration;
  if (a.Spring.Stiffness == 0 && a.Spring.Damping == 0) return std::chrono::milliseconds(500);
  springConstants s = physics(a.Spring);
  double period = 2 * std::numbers::pi * std::sqrt(s.m / s.k);
  return std::chrono::duration_cast<base::Duration>(std::chrono::duration<double>(period));
}

// A declared Animation replaces Duration and Ease altogether; they matter only without one.
ui::Animation transition::animation() const {
  if (t.Animation) return *t.Animation;
  ui::Animation a;
  a.Duration = t.Duration.count() > 0 ? t.Duration : base::Duration(defaultTime);
  a.Ease = t.Ease ? t.Ease : Easing(EaseOut);
  return a;
}

// Sends the components of the given groups towards the box and marks those groups as moving,
// without which sample would put them at rest on the target.
void transition::head(uint8_t groups, base::MonoTime now, const tbox& to) {
  ui::Animation a = animation();
  for (int i = 0; i < 7; i++) {
    if (groupOf[i] & groups) ch[i].headFor(to.get(i), a, now);
  }
  moving |= groups;
}

// Keeps a running motion in step with the layout when its group is not among the declared
// properties, as after an entrance, which moves all groups. Sizes scale, so a width shown at 20
// while its target goes from 50 to 100 becomes 40; positions, and sizes whose old target was 0,
// shift by the difference. It compares with the target of the previous layout, so it has to run
// before target is overwritten.
void transition::follow(uint8_t props, const tbox& now) {
  for (int i = 0; i < 4; i++) {
    uint8_t g = groupOf[i];
    float old = target.get(i), neu = now.get(i);
    if ((props & g) || !(moving & g) || neu == old) continue;
    channel& c = ch[i];
    if (g == groupSize && old > 0) {
      double f = static_cast<double>(neu) / old;
      c.value *= f;
      c.velocity *= f;
      c.target *= f;
      c.from *= f;
      c.pendingTo *= f;
    } else {
      double d = static_cast<double>(neu) - old;
      c.value += d;
      c.target += d;
      c.from += d;
      c.pendingTo += d;
    }
  }
}

// Advances the moving groups and rests the others on the target. A group stays in motion while one
// of its components is busy. Once none is, the target itself is returned instead of the channel
// values, so the last step lands exactly on the layout.
tbox transition::sample(base::MonoTime now, const tbox& to) {
  uint8_t still = 0;
  tbox out;
  for (int i = 0; i < 7; i++) {
    channel& c = ch[i];
    if (moving & groupOf[i]) {
      c.advance(now);
      if (c.busy()) still |= groupOf[i];
    } else {
      c.restAt(to.get(i), now);
    }
    out.set(i, static_cast<float>(c.value));
  }
  moving = still;
  if (moving == 0) {
    collapse = 0;
    return to;
  }
  return out;
}

void transition::rest(const tbox& at, base::MonoTime now) {
  for (int i = 0; i < 7; i++) ch[i].restAt(at.get(i), now);
}

// Defined here because the header only declares node, state and Theme, and destroying the owning
// pointers needs the complete types.
ghostTree::ghostTree() = default;
ghostTree::~ghostTree() = default;

void setTransition(node* n, const ElementTransition& t) {
  translationsUsed();
  if (!n->c || !n->c->rt) return;
  engine& rt = *n->c->rt;
  useAnimations(rt);
  motionEngine& me = motionOf(rt);
  // The first declaration of a new frame or pass restarts the list, so a repeated pass does not
  // add to the declarations of the one before.
  if (me.usesFrame != rt.frame || me.usesPass != rt.pass) {
    me.usesFrame = rt.frame;
    me.usesPass = rt.pass;
    me.nuses = 0;
  }
  // Entries past the count keep their storage for the next pass.
  if (me.nuses == me.uses.size()) me.uses.emplace_back();
  transitionUse& u = me.uses[me.nuses++];
  u.e = n;
  u.t = t;
  u.t.Match.reset();
  u.hasMatch = t.Match.has_value();
  if (u.hasMatch) u.match.assign(*t.Match);
  else u.match.clear();
  // Entries are reused, so a pointer left from an earlier pass would make animateLayout treat a
  // skipped element as one with a record.
  u.r = nullptr;
}

// Data from this frame or the last is accepted, since the question can come while the tree is
// being built, before this frame's layout: in frame 10, a record built in 9 still counts.
bool transitioning(const node* n) {
  motionTarget t = targetOf(n);
  if (!t || !t.st->motion) return false;
  const stateMotion& m = *t.st->motion;
  uint64_t frame = t.rt->frame;
  if (m.pose && m.pose->frame + 1 >= frame) {
    for (const channel& c : m.pose->ch) {
      if (c.busy()) return true;
    }
  }
  if (m.drag && m.drag->frame + 1 >= frame && m.drag->busy()) return true;
  const transition* r = m.trec;
  return r && r->built + 1 >= frame && (r->moving != 0 || r->colorMoving || r->matching);
}

void dropRecord(engine& rt, transition* r) {
  // The id is copied first because erasing the map entry can free r. The state's link is cleared
  // only if it still points to this record.
  uint64_t id = r->id;
  if (state* st = rt.stateOf(id); st && st->motion && st->motion->trec == r) st->motion->trec = nullptr;
  motionOf(rt).trans.erase(id);
}

uint8_t collapseAxis(const Motion& m, const node* parent) {
  if (!m.Collapse) return 0;
  return parent && parent->ls.row && !parent->list && !parent->ls.grid ? 1 : 2;
}

// The order matters: the fade is applied before the early return for reduced motion, and the
// collapsed side is zeroed last.
tbox motionBox(const tbox& base, const Motion& m, uint8_t axis, bool reduce) {
  tbox b = base;
  b.alpha = std::clamp(m.Opacity, 0.0f, 1.0f);
  if (reduce) return b;
  b.x += m.X;
  b.y += m.Y;
  if (m.Scale != 0) b.scale = m.Scale;
  b.rot = m.Rotate;
  if (axis == 1) b.w = 0;
  if (axis == 2) b.h = 0;
  return b;
}

// The flag is false for an unturned box, so callers can leave the element's transform alone. Exact
// comparison works because resting boxes hold exactly 1 and 0.
std::pair<ui::Transform, bool> turnOf(const tbox& b) {
  if (b.scale == 1 && b.rot == 0) return {ui::Transform{}, false};
  return {Then(Scaling(b.scale, b.scale), Rotation(b.rot)), true};
}

namespace {

void apply(transition& r, node* e, const tbox& s) {
  // An unchanged size skips the layout. A collapsing element only has its box cut and clipped, so
  // its content keeps its full-size layout; other size changes lay the element out again at the
  // shown size.
  if (s.w != e->w || s.h != e->h) {
    if (r.collapse != 0) {
      e->w = std::max(s.w, 0.0f);
      e->h = std::max(s.h, 0.0f);
      e->flags |= flagClip;
    } else {
      layoutBox(e, s.w, s.h);
    }
  }
  e->x = s.x;
  e->y = s.y;
  // A full alpha leaves opacity and opacitySet untouched. Below that it multiplies the element's
  // own opacity: 0.5 declared at alpha 0.5 shows 0.25.
  if (s.alpha < 1) {
    e->opacity = (e->opacitySet ? e->opacity : 1) * std::max(s.alpha, 0.0f);
    e->opacitySet = true;
  }
  if (auto [turn, has] = turnOf(s); has) e->setMore().transform = Then(e->more().transform, turn);
}

}  // namespace

void animateLayout(engine& rt, node* root, float w, float h) {
  motionEngine& me = motionOf(rt);
  bool instant = instantFrame(rt);
  // A new window size or an instant frame makes the elements jump to their layout instead of
  // animating.
  bool resized = w != me.laidW || h != me.laidH || instant;
  me.laidW = w;
  me.laidH = h;
  rt.exitsBuilt = false;
  me.byIDMade = false;
  if (me.usesFrame != rt.frame || me.usesPass != rt.pass) me.nuses = 0;
  // Without declarations the work still goes on while records remain, since those may have exits
  // to play.
  if (me.nuses == 0 && me.trans.empty()) return;
  bool reduce = rt.reduceMotion();
  base::MonoTime now = rt.c.now;
  uint64_t frame = rt.frame;
  sortByDepth(me);

  // First pass: match declarations to records and read every laid-out box. Nothing may be resized
  // yet, because the second pass changes boxes and a later element would then record an animated
  // box as its target.
  for (transitionUse* u : me.sortedUses) {
    node* e = u->e;
    // The root has no parent to move relative to and is skipped here.
    if (!e->parent || !e->st) continue;
    if (hiddenUp(e)) {
      if (auto* found = me.trans.find(e->id)) dropRecord(rt, found->get());
      if (e->st->motion) e->st->motion->trec = nullptr;
      continue;
    }
    auto [slot, made] = me.trans.insert(e->id);
    if (made) *slot = std::make_shared<transition>();
    transition& r = **slot;
    // The id already has a record from this frame. The same element only refreshes its
    // declaration, another one with that id is ignored, and in both cases u->r stays null so that
    // the second pass skips the entry.
    if (!made && r.built == frame) {
      if (r.elem == e) {
        r.t = u->t;
        r.hasMatch = u->hasMatch;
        r.match.assign(u->match.view());
      }
      continue;
    }
    // A record never laid out enters even in the first frame.
    r.fresh = made || r.laid + 1 != frame;
    r.t = u->t;
    r.hasMatch = u->hasMatch;
    r.match.assign(u->match.view());
    r.elem = e;
    r.id = e->id;
    r.parent = e->parent->id;
    r.built = frame;
    r.next = tbox{e->x, e->y, e->w, e->h, 1, 1, 0};
    if (r.ghost) {
      // Back while it was leaving: glide back from where the exit had brought it.
      r.ghost.reset();
      r.fresh = false;
      r.collapse = 0;
      r.head(groupAll, now, r.next);
    }
    motionOf(e->st).trec = &r;
    if (r.t.Exit) rt.exitsBuilt = true;
    u->r = &r;
  }

  // Second pass, parents first: start, retarget or stop each motion, then write the shown box into
  // the node.
  for (transitionUse* u : me.sortedUses) {
    if (!u->r) continue;
    transition& r = *u->r;
    node* e = u->e;
    if (r.fresh) {
      r.rest(r.next, now);
      r.moving = 0;
      r.collapse = 0;
      const node* p = e->parent;
      // An entrance needs a state born in this frame under a parent that was not, so an old
      // element that starts declaring a transition just rests at its box.
      bool enters = r.t.Enter && !resized && e->st->born == frame && !(p->st && p->st->born == frame);
      if (enters && (!reduce || pureFade(*r.t.Enter))) {
        uint8_t axis = reduce ? 0 : collapseAxis(*r.t.Enter, p);
        tbox start = motionBox(r.next, *r.t.Enter, axis, reduce);
        // The channels are put at the start box before they head for the layout box; the other
        // order would cancel the motion.
        r.rest(start, now);
        r.collapse = axis;
        r.head(groupAll, now, r.next);
      }
    } else if (resized || (reduce && (r.moving & (groupPosition | groupSize | groupTurn)))) {
      r.rest(r.next, now);
      r.moving = 0;
      r.collapse = 0;
    } else {
      uint8_t props = r.properties();
      uint8_t changed = 0;
      // The comparison is with the last target, not the shown box, so a motion under way is not
      // restarted while the layout stays the same.
      if ((props & groupPosition) && (r.next.x != r.target.x || r.next.y != r.target.y)) changed |= groupPosition;
      if ((props & groupSize) && (r.next.w != r.target.w || r.next.h != r.target.h)) changed |= groupSize;
      if (r.laid + 1 == frame) r.follow(props, r.next);
      if (!reduce && changed) r.head(changed, now, r.next);
    }
    r.target = r.next;
    r.laid = frame;
    tbox shown = r.next;
    if (r.moving) shown = r.sample(now, r.next);
    // Tested again because sample clears moving when the last channel comes to rest.
    if (r.moving) {
      rt.animating = true;
    } else {
      r.rest(r.next, now);
      r.collapse = 0;
    }
    r.shown = shown;
    apply(r, e, shown);
  }
  animateExits(rt, root, now, reduce, resized);
}

namespace {

// Positions are absolute by now, so the descendants and the fragments have to shift along with the
// node.
void moveBy(node* n, float dx, float dy) {
  n->x += dx;
  n->y += dy;
  if (n->moreSet) {
    for (Rect& f : n->moreRec->frags) {
      f.X += dx;
      f.Y += dy;
    }
  }
  for (node* c = n->first; c; c = c->next) moveBy(c, dx, dy);
}

// With an equal size a shift is enough. Otherwise the subtree is laid out at the new size and
// placed again from a zeroed position.
void showAt(node* e, Rect r) {
  if (r.W == e->w && r.H == e->h) {
    moveBy(e, r.X - e->x, r.Y - e->y);
    return;
  }
  layoutBox(e, r.W, r.H);
  e->x = 0;
  e->y = 0;
  place(e, r.X, r.Y);
}

bool allZero(const Color c[2]) { return c[0] == Color{} && c[1] == Color{}; }

}  // namespace

void animateMatches(engine& rt) {
  if (!rt.motion) return;
  motionEngine& me = *rt.motion;
  uint64_t frame = rt.frame;
  me.dropped.clear();
  me.matched.forEach([&](uint64_t k, matchRec& m) {
    if (m.frame + 1 < frame) me.dropped.push_back(k);
  });
  for (uint64_t k : me.dropped) me.matched.erase(k);
  // The uses are left over from another frame or pass, so their nodes must not be touched.
  if (me.usesFrame != frame || me.usesPass != rt.pass) return;
  bool still = rt.reduceMotion() || instantFrame(rt);
  base::MonoTime now = rt.c.now;
  for (size_t i = 0; i < me.nuses; i++) {
    transitionUse& u = me.uses[i];
    node* e = u.e;
    if (!u.hasMatch || !u.r || u.r->built != frame || u.r->elem != e) continue;
    transition& r = *u.r;
    Rect shown{e->x, e->y, e->w, e->h};
    uint64_t key = u.match.view().hash();
    matchRec* rec = me.matched.find(key);
    if (still) {
      r.matching = false;
    } else if (r.fresh && rec && rec->id != e->id && rec->frame + 1 == frame) {
      // The key was held in the last frame by another element, so the morph starts from the box
      // that one was shown in.
      const float from[4] = {rec->box.X, rec->box.Y, rec->box.W, rec->box.H};
      for (int j = 0; j < 4; j++) r.matchCh[j].restAt(from[j], now);
      r.matching = true;
      if (!allZero(rec->colors)) {
        r.colorSet = true;
        std::copy(rec->colors, rec->colors + 2, r.colorTarget);
        std::copy(rec->colors, rec->colors + 2, r.colorShown);
        // Dating the copied colours one frame back makes animateColors take them as its own from
        // the last frame and fade from them.
        r.colorFrame = frame - 1;
      }
    }
    if (r.matching) {
      ui::Animation a = r.animation();
      const float to[4] = {shown.X, shown.Y, shown.W, shown.H};
      bool busy = false;
      for (int j = 0; j < 4; j++) {
        // The target is set anew in each frame because the absolute box may have moved.
        r.matchCh[j].headFor(to[j], a, now);
        r.matchCh[j].advance(now);
        busy = busy || r.matchCh[j].busy();
      }
      if (busy) {
        Rect at{static_cast<float>(r.matchCh[0].value), static_cast<float>(r.matchCh[1].value),
                std::max(static_cast<float>(r.matchCh[2].value), 0.0f),
                std::max(static_cast<float>(r.matchCh[3].value), 0.0f)};
        showAt(e, at);
        rt.animating = true;
        shown = at;
      } else {
        r.matching = false;
      }
    }
    if (!rec) rec = me.matched.insert(key).first;
    // A new holder must not hand on its predecessor's colours; a morph has already copied them
    // above. animateColors fills in the new ones.
    if (rec->id != e->id) rec->colors[0] = rec->colors[1] = Color{};
    rec->frame = frame;
    rec->id = e->id;
    rec->box = shown;
  }
}

void animateColors(engine& rt, node* e, transition& r) {
  uint8_t props = r.properties();
  uint64_t frame = rt.frame;
  if (!(props & groupOpacity)) return;
  // Runs once per frame. Later calls reuse colorShown, since the node's colours were already
  // overwritten below and would be read as a new target.
  if (r.colorFrame != frame) {
    const Color target[2] = {e->bg, e->borderC};
    base::MonoTime now = rt.c.now;
    bool recorded = r.colorSet && r.colorFrame + 1 == frame;
    if (!recorded) {
      r.colorMoving = false;
    } else if (!(target[0] == r.colorTarget[0] && target[1] == r.colorTarget[1])) {
      if (instantFrame(rt)) {
        r.colorMoving = false;
      } else {
        // Starting from the shown colours keeps a change in mid-fade from jumping.
        std::copy(r.colorShown, r.colorShown + 2, r.colorFrom);
        r.colorMoving = true;
        r.colorK.restAt(0, now);
        r.colorK.headFor(1, r.animation(), now);
      }
    }
    r.colorSet = true;
    std::copy(target, target + 2, r.colorTarget);
    r.colorFrame = frame;
    std::copy(target, target + 2, r.colorShown);
    if (r.colorMoving) {
      r.colorK.advance(now);
      if (r.colorK.busy()) {
        // The clamp keeps a spring that overshoots from mixing beyond either colour.
        float p = static_cast<float>(std::clamp(r.colorK.value, 0.0, 1.0));
        for (int i = 0; i < 2; i++) r.colorShown[i] = mixPremultiplied(r.colorFrom[i], target[i], p);
        rt.animating = true;
      } else {
        r.colorMoving = false;
      }
    }
  }
  if (r.hasMatch && rt.motion) {
    if (matchRec* rec = rt.motion->matched.find(r.match.view().hash()); rec && rec->id == e->id) {
      std::copy(r.colorShown, r.colorShown + 2, rec->colors);
    }
  }
  e->bg = r.colorShown[0];
  e->borderC = r.colorShown[1];
}

void paintColors(engine& rt, node* e) {
  if (!e->st || !e->st->motion) return;
  transition* r = e->st->motion->trec;
  if (r && r->built == rt.frame && r->elem == e) animateColors(rt, e, *r);
}

}  // namespace vexa::ui
