/*
 * Turns declared poses into the matrix and fade that nodes carry. In a full frame animatePose
 * stores the declaration, samplePose aims five channels kept in the element's state at it, and
 * showPose writes their present values to the node. Between full frames repose advances the
 * channels still in motion and rebuilds the world transforms beneath them. The posed list joins
 * the two paths: samplePose fills it and repose walks it, so its nodes must live until the next
 * full frame.
 */
#include "vexa/ui/pose.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/animstate.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/transform.h"

namespace vexa::ui {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The pose an element declared in this pass; a draggable without one has the identity.
Pose declared(const node* e) {
  // The epoch tells a pose of this pass from one left over from an earlier pass.
  if (e->anim && e->anim->poseEpoch == e->epoch) return e->anim->pose;
  return Pose{};
}

}  // namespace

Point dragRec::shown() const {
  float v[2];
  for (int i = 0; i < 2; i++) {
    v[i] = static_cast<float>(ch[i].value);
    // std::clamp needs its upper bound not below the lower. With lo 10 and hi 4 the result is 10.
    if (rigid && bounded[i]) v[i] = std::clamp(v[i], lo[i], std::max(lo[i], hi[i]));
  }
  return Point{v[0], v[1]};
}

void animatePose(node* n, const Pose& p, const Animation& a) {
  float scale = p.Scale == 0 ? 1 : p.Scale;
  checkFinite({p.X, p.Y, scale, p.Rotate, clamp01(p.Fade)});
  checkAnimation(a);
  nodeMotion& m = motionOf(n);
  m.pose = p;
  m.poseAnim = a;
  m.poseEpoch = n->epoch;
  n->poseSet = true;
  translationsUsed();
  if (n->c && n->c->rt) useAnimations(*n->c->rt);
}

void samplePose(engine& rt, node* e) {
  motionEngine& me = motionOf(rt);
  // The root has no parent and must be sampled first, or this would drop nodes already listed.
  if (!e->parent) me.posed.clear();
  if (!e->poseSet || !e->st) return;
  Pose p = declared(e);
  const float to[5] = {p.X, p.Y, p.Scale == 0 ? 1 : p.Scale, p.Rotate, clamp01(p.Fade)};
  base::MonoTime now = rt.c.now;
  stateMotion& sm = motionOf(e->st);
  // A record from frame 7 goes on in frame 8 but is replaced in frame 9, so an element that missed
  // a frame starts at its target.
  if (!sm.pose || sm.pose->frame + 1 < rt.frame) {
    sm.pose = std::make_unique<poseRec>();
    for (int i = 0; i < 5; i++) sm.pose->ch[i].restAt(to[i], now);
  }
  poseRec& r = *sm.pose;
  r.frame = rt.frame;
  bool instant = instantFrame(rt), reduce = rt.reduceMotion();
  const Animation& a = e->anim && e->anim->poseEpoch == e->epoch ? e->anim->poseAnim : Smooth;
  for (int i = 0; i < 5; i++) {
    // Reduced motion jumps offset, scale and rotation; channel 4, the fade, still animates.
    if (instant || (reduce && i < 4)) r.ch[i].restAt(to[i], now);
    else r.ch[i].headFor(to[i], a, now);
  }
  me.posed.push_back(e);
  showPose(rt, e, r);
}

void showPose(engine& rt, node* e, poseRec& r) {
  base::MonoTime now = rt.c.now;
  float v[5];
  bool busy = false;
  for (int i = 0; i < 5; i++) {
    if (r.ch[i].busy()) r.ch[i].advance(now);
    busy = busy || r.ch[i].busy();
    v[i] = static_cast<float>(r.ch[i].value);
  }
  stateMotion& sm = motionOf(e->st);
  if (dragRec* d = sm.drag.get(); d && d->frame == rt.frame) {
    bool wasMoving = d->ch[0].moving || d->ch[1].moving;
    for (channel& c : d->ch) {
      if (c.busy()) c.advance(now);
    }
    // One full frame follows the end of a drag's settle.
    if (wasMoving && !d->busy()) rt.animating = true;
    busy = busy || d->busy();
    Point off = d->shown();
    v[0] += off.X;
    v[1] += off.Y;
  }
  if (v[0] == 0 && v[1] == 0 && v[2] == 1 && v[3] == 0) {
    e->setRare().poseM = Affine{};
  } else {
    // The offset comes last, so it is neither scaled nor turned.
    Transform m = Then(Then(Scaling(v[2], v[2]), Rotation(v[3])), Translation(v[0], v[1]));
    e->setRare().poseM = flat(m);
  }
  e->poseFade = clamp01(v[4]);
  if (busy) {
    motionEngine& me = motionOf(rt);
    me.repaint = true;
    if (me.onRepaint) me.onRepaint();
  }
}

void repose(engine& rt) {
  if (!rt.motion) return;
  motionEngine& me = *rt.motion;
  bool any = false;
  for (node* e : me.posed) {
    e->reposed = false;
    stateMotion* sm = e->st ? e->st->motion.get() : nullptr;
    if (!sm || !sm->pose) continue;
    bool busy = false;
    for (const channel& c : sm->pose->ch) busy = busy || c.busy();
    if (sm->drag && sm->drag->frame == rt.frame && sm->drag->busy()) busy = true;
    if (!busy) continue;
    showPose(rt, e, *sm->pose);
    e->reposed = true;
    rt.inkStale = true;
    any = true;
  }
  if (!any) return;
  for (node* e : me.posed) {
    if (!e->reposed) continue;
    bool covered = false;
    // A reposed ancestor's updateWorld already reaches this node, so a second walk is spared.
    for (const node* a = e->parent; a && !covered; a = a->id == overlayID ? nullptr : a->parent) covered = a->reposed;
    if (!covered) updateWorld(e);
  }
  // Hits of moved subtrees are tested through their new world transforms.
  for (hit& h : rt.hits) h.transformed = h.transformed || h.st->world.Set;
}

void updateWorld(node* e) {
  Affine world = transformAt(e, e->x, e->y);
  // Reads the parent's world, which must be up to date; hence parents go before children.
  if (e->parent && e->id != overlayID) world = e->parent->world.Mul(world);
  e->world = world;
  if (e->st) e->st->world = world;
  for (node* c = e->first; c; c = c->next) updateWorld(c);
}

}  // namespace vexa::ui
