// The animation operations of the public Element and Context: each resolves its handle and
// forwards; an element that is gone answers zero values.

#include <algorithm>

#include "vexa/ui/animate.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

// An element that is gone yields 0, whereas animateTo returns the target when the node exists but
// has no engine or state.
float Element::AnimateTo(const ElementKey& key, float target, const ui::Animation& a) const {
  node* n = resolve();
  return n ? animateTo(n, key, target, a) : 0;
}

float Element::spring(const ElementKey& key, float target, const SpringOptions* o, size_t count) const {
  node* n = resolve();
  // The limit of one option is enforced in springTo, so it is not checked for an element that is
  // gone.
  return n ? springTo(n, key, target, o, count) : 0;
}

float Element::Jump(const ElementKey& key, float value) const {
  node* n = resolve();
  return n ? jumpTo(n, key, value) : 0;
}

float Element::Velocity(const ElementKey& key) const {
  node* n = resolve();
  return n ? velocityOf(n, key) : 0;
}

bool Element::Settled(const ElementKey& key) const {
  node* n = resolve();
  // A missing element is not settled, although settledKey answers true for an existing element
  // without a record under the key.
  return n && settledKey(n, key);
}

bool Element::Arrived(const ElementKey& key) const {
  node* n = resolve();
  return n && arrivedKey(n, key);
}

bool Element::InView() const {
  node* n = resolve();
  return n && inView(n);
}

float Element::Animate(const ElementKey& key, float target, base::Duration d) const {
  return AnimateWith(key, target, d, EaseOut);
}

float Element::AnimateWith(const ElementKey& key, float target, base::Duration d, Easing ease) const {
  ui::Animation a;
  // animateTo associates a zero duration with springs, so zero and negative durations are raised
  // to 1 ms to keep the easing in charge.
  a.Duration = std::max(d, base::Duration(std::chrono::milliseconds(1)));
  a.Ease = std::move(ease);
  return AnimateTo(key, target, a);
}

float Element::keyframes(const ElementKey& key, const std::vector<Keyframe>& frames, const KeyframeOptions* o,
                         size_t count) const {
  node* n = resolve();
  return n ? playKeyframes(n, key, frames, o, count) : 0;
}

Color Element::AnimateColor(const ElementKey& key, Color target, const ui::Animation& a) const {
  node* n = resolve();
  return n ? animateColor(n, key, target, a) : Color{};
}

ui::Timeline Element::Timeline(const ElementKey& key, const TimelineOptions& o) const {
  node* n = resolve();
  // The default Timeline stands in for a missing element, so callers always get an object back.
  return n ? timelineOf(n, key, o) : ui::Timeline();
}

Element Element::AnimatePose(const Pose& p, const ui::Animation& a) const {
  // Poses are declared on the node of the current pass through apply, which hands back an Element
  // so that calls can be chained.
  return apply([&](node& n) { animatePose(&n, p, a); });
}

Element Element::Transition(const ElementTransition& t) const {
  return apply([&](node& n) { setTransition(&n, t); });
}

bool Element::Transitioning() const {
  node* n = resolve();
  return n && transitioning(n);
}

Element Element::ContentTransition(const ui::ContentTransition& t) const {
  return apply([&](node& n) { setContentTransition(&n, t); });
}

void Context::DisableAnimations() const {
  // Stores the current frame number instead of a switch. The next frame has another number, so
  // animations resume without a reset.
  if (engine* rt = runtime()) motionOf(*rt).instantFrame = rt->frame;
}

bool Context::Instant() const {
  engine* rt = runtime();
  // Gives true only in the frame that DisableAnimations marked, and false without an engine.
  return rt && instantFrame(*rt);
}

}  // namespace vexa::ui
