/*
 * Keeps animated values per element state and key, and moves them on whenever the view asks for
 * them. Each operation finds its record, brings it up to the frame time and returns the value to
 * show. A record still in motion sets the engine's animating flag; one that comes to rest stores
 * the frame number, which arrivedKey compares with the current frame. Arguments are checked before
 * the element is looked up, so bad ones fail even without an engine.
 */
#include "vexa/ui/animate.h"

#include <algorithm>

#include "vexa/ui/animstate.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

// Reduced motion or the instant frame: values jump.
bool still(engine& rt) { return instantFrame(rt) || rt.reduceMotion(); }

}  // namespace

float animateTo(node* n, const ElementKey& key, float target, const Animation& a) {
  checkFinite(target, "animation");
  checkAnimation(a);
  motionTarget t = targetOf(n);
  if (!t) return target;
  auto [ch, made] = motionOf(t.st).motions.insert(key);
  // A new key starts at rest on its target, so the first appearance does not animate.
  if (made) {
    ch->restAt(target, t.now);
    return target;
  }
  // Read before advance, which may bring the channel to rest; otherwise the arrival would go
  // unnoticed below.
  bool wasBusy = ch->busy();
  ch->advance(t.now);
  if (still(*t.rt)) {
    if (wasBusy || ch->value != target) ch->rested = t.rt->frame;
    ch->restAt(target, t.now);
    return target;
  }
  double goal = ch->goal();
  // Only a new target with a positive delay is scheduled. Repeating the same target in later
  // frames leaves the running delay alone.
  if (goal == target || a.Delay.count() <= 0) {
    if (target != goal) {
      ch->pending = false;
      ch->retarget(target, a);
    } else if (ch->moving && !ch->curve && a.Duration.count() == 0 && !ch->pending) {
      // A spring in flight picks up changed options without restarting.
      springConstants s = physics(a.Spring);
      ch->m = s.m;
      ch->k = s.k;
      ch->c = s.c;
      ch->eps = s.eps;
    }
  } else {
    ch->schedule(target, a, t.now);
  }
  if (ch->busy()) t.rt->animating = true;
  else if (wasBusy) ch->rested = t.rt->frame;
  return static_cast<float>(ch->value);
}

float springTo(node* n, const ElementKey& key, float target, const SpringOptions* opts, size_t count) {
  if (count > 1) fail("ui: Spring takes at most one SpringOptions");
  Animation a;
  if (count == 1) a.Spring = opts[0];
  return animateTo(n, key, target, a);
}

float jumpTo(node* n, const ElementKey& key, float value) {
  checkFinite(value, "animation");
  motionTarget t = targetOf(n);
  if (!t) return value;
  auto [ch, made] = motionOf(t.st).motions.insert(key);
  if (made) {
    ch->restAt(value, t.now);
    return value;
  }
  double dt = std::chrono::duration<double>(t.now - ch->at).count();
  if (dt > 0) {
    // Successive jumps at most 0.1 s apart measure a velocity: 5 units in 0.05 s give 100 per
    // second. After a longer gap it is 0, and a repeat at the same time leaves it unchanged.
    if (dt <= 0.1 && ch->jumped) {
      ch->velocity = (value - ch->value) / dt;
    } else {
      ch->advance(t.now);
      if (dt > 0.1) ch->velocity = 0;
    }
  }
  ch->value = ch->target = value;
  ch->moving = ch->pending = false;
  ch->jumped = true;
  ch->at = t.now;
  return value;
}

float velocityOf(node* n, const ElementKey& key) {
  motionTarget t = targetOf(n);
  // Looks at the motion record without motionOf, so that a query does not create one.
  if (!t || !t.st->motion) return 0;
  channel* ch = t.st->motion->motions.find(key);
  return ch ? static_cast<float>(ch->velocity) : 0;
}

bool settledKey(node* n, const ElementKey& key) {
  motionTarget t = targetOf(n);
  // Without a record a key counts as settled, yet arrivedKey answers false, because nothing came
  // to rest.
  if (!t || !t.st->motion) return true;
  stateMotion& m = *t.st->motion;
  if (channel* ch = m.motions.find(key)) return !ch->busy();
  if (colorMotion* c = m.colors.find(key)) return !c->k.busy();
  if (sequence* s = m.sequences.find(key)) return s->done;
  return true;
}

bool arrivedKey(node* n, const ElementKey& key) {
  motionTarget t = targetOf(n);
  if (!t || !t.st->motion) return false;
  stateMotion& m = *t.st->motion;
  uint64_t frame = t.rt->frame;
  if (channel* ch = m.motions.find(key)) return ch->rested == frame;
  if (colorMotion* c = m.colors.find(key)) return c->k.rested == frame;
  if (sequence* s = m.sequences.find(key)) return s->rested == frame;
  return false;
}

bool inView(node* n) {
  motionTarget t = targetOf(n);
  if (!t) return false;
  // An element seen in the previous frame still counts: in frame 10, seen may be 9 but not 8.
  return t.st->seen + 1 >= t.rt->frame && t.st->vw > 0 && t.st->vh > 0;
}

float playKeyframes(node* n, const ElementKey& key, const std::vector<Keyframe>& frames, const KeyframeOptions* opts,
                    size_t count) {
  KeyframeOptions o;
  if (count > 1) {
    checkKeyframes(frames, o);
    fail("ui: Keyframes takes at most one KeyframeOptions");
  }
  if (count == 1) o = opts[0];
  checkKeyframes(frames, o);
  motionTarget t = targetOf(n);
  if (!t) return frames.front().Value;
  auto [s, made] = motionOf(t.st).sequences.insert(key);
  // Only a new key or a changed Run restarts the sequence; other changes to frames or options are
  // ignored until then. A restart sets out from the value currently sampled, to avoid a leap.
  if (made || s->options.Run != o.Run) {
    float from = made ? frames.front().Value : s->sample(t.now).first;
    s->frames.assign(frames.begin(), frames.end());
    s->options = o;
    s->start = base::TimeAfter(t.now, o.Delay);
    s->from = s->value = from;
    s->done = false;
    s->rested = 0;
  }
  if (s->done) return s->value;
  if (t.rt->reduceMotion()) {
    s->value = s->finalValue();
    s->done = true;
    s->rested = t.rt->frame;
    return s->value;
  }
  auto [v, done] = s->sample(t.now);
  s->value = v;
  s->done = done;
  if (done) s->rested = t.rt->frame;
  else t.rt->animating = true;
  return v;
}

// The channel k holds the progress from 0 to 1 between two colours, not a colour component.
Color animateColor(node* n, const ElementKey& key, Color target, const Animation& a) {
  checkAnimation(a);
  motionTarget t = targetOf(n);
  if (!t) return target;
  auto [m, made] = motionOf(t.st).colors.insert(key);
  if (made) {
    m->from = m->to = m->shown = target;
    m->k.restAt(1, t.now);
    return target;
  }
  bool wasBusy = m->k.busy();
  m->k.advance(t.now);
  if (!(target == m->to)) {
    // Only the instant frame skips the fade; unlike animateTo, this does not consult reduced
    // motion.
    if (instantFrame(*t.rt)) {
      m->k.restAt(1, t.now);
    } else {
      // Starts from the colour on show, so a change in mid-fade continues without a visible step.
      m->from = m->shown;
      m->k.restAt(0, t.now);
      m->k.headFor(1, a, t.now);
    }
  }
  m->to = target;
  if (m->k.busy()) {
    // The progress is clamped because a spring may overshoot 1.
    m->shown = mixPremultiplied(m->from, m->to, static_cast<float>(std::clamp(m->k.value, 0.0, 1.0)));
    t.rt->animating = true;
  } else {
    m->shown = target;
    if (wasBusy) m->k.rested = t.rt->frame;
  }
  return m->shown;
}

}  // namespace vexa::ui
