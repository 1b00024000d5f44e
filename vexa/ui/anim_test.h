#pragma once

// A window with one element whose animated value the test computes in each frame, with the
// time moved by the test between frames.

#include <functional>
#include <utility>

#include "base/duration.h"
#include "vexa/ui/animate.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/transition.h"

namespace vexa::ui::testing {

struct valueWindow {
  std::function<float(Element)> op;
  float shown = 0;
  window win{[this](Context& ctx) {
    Element e = Box(ctx);
    if (op) shown = op(e);
  }};

  // One frame after `after`, computing the value with f.
  float at(base::Duration after, std::function<float(Element)> f) {
    win.clock.Advance(after);
    op = std::move(f);
    win.frame();
    return shown;
  }
  // The element of the last frame, for queries between frames.
  node* el() { return win.rt.c.root->first; }
};

// The window's reduced-motion preference changes, as after the preferences-change notice
// (which makes an engine that keeps the preferences read them again).
template <class W>
void setReduceMotion(W& w, bool on) {
  w.fake.prefs.ReduceMotion = on;
  if constexpr (requires { w.rt.prefsKnown; }) w.rt.prefsKnown = false;
}

// The painter's part in colour transitions: every element's colours for this paint.
inline void paintTreeColors(engine& rt, node* n) {
  ui::paintColors(rt, n);
  for (node* c = n->first; c; c = c->next) paintTreeColors(rt, c);
}

// A full frame after `after` as the frame loop runs it for animations: the nodes of the last
// frame are kept while exits are copied from them, and painting animates the colours.
inline void animFrame(window& w, base::Duration after = base::Duration{0}) {
  w.clock.Advance(after);
  engine& rt = w.rt;
  if (rt.exitsBuilt) {
    context& c = rt.c;
    std::swap(c.chunks, c.spare);
    int lastDirty = std::max(c.dirty, c.used);
    c.dirty = c.spareDirty;
    c.spareDirty = lastDirty;
    c.used = 0;
  }
  if (rt.motion) rt.motion->repaint = false;
  w.frame();
  paintTreeColors(rt, rt.c.root);
}

// A repaint frame after `after`: poses move, nothing is built.
inline void repaintFrame(window& w, base::Duration after) {
  w.clock.Advance(after);
  w.rt.c.now = w.rt.now();
  if (w.rt.motion) w.rt.motion->repaint = false;
  w.rt.inFrame = true;
  repose(w.rt);
  w.rt.inFrame = false;
}

// The element of this frame with an id, or null.
inline node* find(node* n, uint64_t id) {
  if (n->id == id && n->leaving == 0) return n;
  for (node* c = n->first; c; c = c->next) {
    if (node* f = find(c, id)) return f;
  }
  return nullptr;
}
// The exit ghost of an id among a parent's children, or null.
inline node* ghostIn(node* parent, uint64_t id) {
  for (node* c = parent->first; c; c = c->next) {
    if (c->leaving != 0 && c->id == id) return c;
  }
  return nullptr;
}

}  // namespace vexa::ui::testing
