/*
 * Creates animation records on first use for states, engines and nodes, and resolves what an
 * element operation needs to run. It also connects layout, match and pose animation to the
 * engine's hooks.
 */
#include "vexa/ui/animstate.h"

#include "vexa/ui/engine.h"

namespace vexa::ui {

stateMotion& motionOf(state* st) {
  if (!st->motion) st->motion = std::make_shared<stateMotion>();
  return *st->motion;
}

motionEngine& motionOf(engine& rt) {
  if (!rt.motion) rt.motion = std::make_shared<motionEngine>();
  return *rt.motion;
}

nodeMotion& motionOf(node* n) {
  if (!n->anim) n->anim = std::make_shared<nodeMotion>();
  return *n->anim;
}

// Frame 0 is excluded because it equals the unset instantFrame.
bool instantFrame(const engine& rt) { return rt.motion && rt.frame != 0 && rt.motion->instantFrame == rt.frame; }

motionTarget targetOf(const node* n) {
  if (!n || !n->c || !n->c->rt || !n->st || n->c->rt->closed) return {};
  return {n->c->rt, n->st, n->c->now};
}

void useAnimations(engine& rt) {
  if (rt.seams.animateLayout) return;
  // The hooks keep this pointer, so the engine must stay at its address while they can be called.
  engine* e = &rt;
  rt.seams.animateLayout = [e](node* root, float w, float h) { animateLayout(*e, root, w, h); };
  rt.seams.animateMatches = [e] { animateMatches(*e); };
  rt.seams.samplePose = [e](node* n) { samplePose(*e, n); };
}

}  // namespace vexa::ui
