// Exits: an element that leaves the tree (or stops declaring its transition) stays on screen as
// a ghost, a frozen copy of its last subtree made from the previous frame's nodes, which plays
// the Exit motion out of flow in its old parent and is then dropped.

#include <algorithm>
#include <memory>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/theme.h"
#include "vexa/ui/transition_internal.h"

namespace vexa::ui {

namespace {

// Under reduced motion only exits that pass this test play.
bool pureFade(const Motion& m) { return m.Opacity < 1 && !m.Collapse; }

void indexByID(idMap<node*>& map, node* n) {
  map[n->id] = n;
  for (node* c = n->first; c; c = c->next) indexByID(map, c);
}

// The index is built from root on the first lookup and reused while byIDMade stays set, so nodes
// added to the tree after that are not found.
node* elementByID(motionEngine& me, node* root, uint64_t id) {
  if (!me.byIDMade) {
    me.byID.clear();
    indexByID(me.byID, root);
    me.byIDMade = true;
  }
  node** n = me.byID.find(id);
  return n ? *n : nullptr;
}

void setDepths(node* n) {
  for (node* c = n->first; c; c = c->next) {
    c->depth = n->depth + 1;
    setDepths(c);
  }
}

// What painting and hit testing read of a state, for a ghost of its element.
std::unique_ptr<state> stateCopy(const state* s) {
  auto out = std::make_unique<state>();
  // A missing state still yields a default one, so a ghost's node has a state to point at.
  if (!s) return out;
  out->rt = s->rt;
  out->id = s->id;
  out->born = s->born;
  out->seen = s->seen;
  out->world = s->world;
  out->clips = s->clips;
  out->rtl = s->rtl;
  out->clipRect = s->clipRect;
  std::copy(s->clipRadii, s->clipRadii + 4, out->clipRadii);
  out->x = s->x;
  out->y = s->y;
  out->w = s->w;
  out->h = s->h;
  out->parent = s->parent;
  out->flags = s->flags;
  out->scrollX = s->scrollX;
  out->scrollY = s->scrollY;
  out->contentW = s->contentW;
  out->contentH = s->contentH;
  std::copy(s->barInset, s->barInset + 4, out->barInset);
  out->barWidth = s->barWidth;
  out->barsShown = s->barsShown;
  out->hideScrollbars = s->hideScrollbars;
  out->runs = s->runs;
  return out;
}

// The tree g owns every node, state and theme of the copy through separate allocations, so the
// pointers between them hold while its vectors grow during the recursion.
node* copyNode(ghostTree& g, const node* src) {
  g.nodes.push_back(std::make_unique<node>());
  node* n = g.nodes.back().get();
  static_cast<nodeFields&>(*n) = static_cast<const nodeFields&>(*src);
  n->moreSet = false;
  n->rareSet = false;
  if (src->rareSet) n->setRare() = src->rare();
  n->key.assign(src->key.view());
  n->ls = src->ls;
  n->ts = src->ts;
  n->shadows = src->shadows;
  n->spans = src->spans;
  if (src->grads) n->grads = std::make_unique<gradients>(*src->grads);
  n->label = src->label;
  n->widget = src->widget;
  if (src->moreSet) {
    const nodeMore& from = src->more();
    nodeMore& to = n->setMore();
    to.transform = from.transform;
    to.ownText = from.ownText;
    to.spansKey = from.spansKey;
    to.accValue = from.accValue;
    to.cols = from.cols;
    to.rows = from.rows;
    to.frags = from.frags;
  }
  n->description = src->description;
  // Nothing of the pass: no links, no per-pass structures, no pose, no text layout.
  n->parent = n->first = n->last = n->next = nullptr;
  n->nchild = 0;
  if (n->rareSet) {
    nodeRare& r = *n->rareRec;
    r.popover = r.activeDescendant = r.nameFrom = r.focusTo = r.followX = r.placeOn = nullptr;
    r.overflow = nullptr;
    r.textClient = nullptr;
    r.track = nullptr;
    r.poseM = Affine{};
  }
  n->list = nullptr;
  n->serial = 0;
  n->poseSet = n->reposed = false;
  n->poseFade = 0;
  n->measured = measuredCache{};
  n->lay = 0;
  n->laid = 0;
  n->leaving = 0;
  n->ghosts = false;
  // A ghost takes no part as a modal or a page, even when its element was one.
  n->flags = (n->flags | flagInert) & ~(flagModal | flagPage);
  // The theme is copied too, so that the ghost does not depend on how long the source's theme
  // lives.
  if (src->rare().themed) {
    g.themes.push_back(std::make_unique<Theme>(*src->rare().themed));
    n->setRare().themed = g.themes.back().get();
  }
  g.states.push_back(stateCopy(src->st));
  n->st = g.states.back().get();
  for (const node* c = src->first; c; c = c->next) {
    // Ghosts still playing inside the source subtree are not copied into the new one.
    if (c->leaving != 0) continue;
    n->add(copyNode(g, c));
  }
  return n;
}

}  // namespace

// Here leaving is 2 for an element that was already absolute and 1 for one that was in flow. It
// must not be 0, because a nonzero value is what marks a node as a ghost.
std::unique_ptr<ghostTree> ghostOf(const node* n, uint8_t leaving) {
  auto g = std::make_unique<ghostTree>();
  g->root = copyNode(*g, n);
  g->root->depth = 0;
  g->root->leaving = leaving;
  g->root->flags |= flagAbsolute;
  return g;
}

// Records not built this frame start a ghost, continue one or are noted for dropping; the ghosts
// are then sorted, posed and added to their parents. rt.motion must already exist.
void animateExits(engine& rt, node* root, base::MonoTime now, bool reduce, bool resized) {
  (void)resized;  // a resize alone does not keep an exit from playing
  motionEngine& me = *rt.motion;
  uint64_t frame = rt.frame;
  bool instant = instantFrame(rt);
  me.going.clear();
  me.dropped.clear();
  me.trans.forEach([&](uint64_t id, std::shared_ptr<transition>& held) {
    transition& r = *held;
    if (r.built == frame) return;
    if (!r.ghost) {
      // r.elem is a node of the frame it was laid out in, so it is copied only in the very next
      // one: laid in 41, it can start an exit in 42 but not in 43.
      bool plays = r.t.Exit && !instant && r.laid + 1 == frame && r.elem && (!reduce || pureFade(*r.t.Exit));
      if (!plays) {
        me.dropped.push_back(id);
        return;
      }
    }
    node* p = elementByID(me, root, r.parent);
    // A ghost needs a live parent. When a whole subtree leaves, exits of its inner elements end
    // here.
    if (!p || p->leaving != 0) {
      me.dropped.push_back(id);
      return;
    }
    if (!r.ghost) {
      const node* e = r.elem;
      // Divides the transition's alpha back out to get the element's own opacity: 0.4 shown at
      // alpha 0.5 gives 0.8, which is multiplied by the exit's alpha below. The floor avoids
      // dividing by zero.
      r.opacity = e->opacitySet ? e->opacity / std::max(r.shown.alpha, 0.001f) : 1;
      r.turn = e->more().transform;
      r.index = 0;
      if (e->parent) {
        for (const node* c = e->parent->first; c && c != e; c = c->next) r.index++;
      }
      r.ghost = ghostOf(e, (e->flags & flagAbsolute) ? 2 : 1);
      r.elem = nullptr;
      // The box the element left from stays fixed for the whole exit; the target and the layout
      // size are both derived from it.
      r.gone = r.shown;
      r.collapse = reduce ? 0 : collapseAxis(*r.t.Exit, p);
      r.head(groupAll, now, motionBox(r.gone, *r.t.Exit, r.collapse, reduce));
    }
    me.going.push_back(exitEntry{id, &r, p});
  });
  // Ghosts join their parents in their former sibling order, and ties fall back to the id so the
  // order does not depend on the map's.
  std::sort(me.going.begin(), me.going.end(), [](const exitEntry& a, const exitEntry& b) {
    return a.r->index != b.r->index ? a.r->index < b.r->index : a.id < b.id;
  });
  for (const exitEntry& x : me.going) {
    transition& r = *x.r;
    tbox shown = r.sample(now, motionBox(r.gone, *r.t.Exit, r.collapse, reduce));
    if (!r.moving) {
      me.dropped.push_back(x.id);
      continue;
    }
    node* g = r.ghost->root;
    // The same ghost root is added to a new tree each frame, so links left from the last one must
    // go first.
    g->parent = g->next = nullptr;
    x.p->add(g);
    setDepths(g);
    x.p->ghosts = true;
    // The content is laid out at its old size and only the outer box shrinks: a 200x80 box shown
    // at 200x32 clips its content instead of reflowing it.
    layoutBox(g, r.gone.w, r.gone.h);
    if (shown.w != r.gone.w || shown.h != r.gone.h) {
      g->w = std::max(shown.w, 0.0f);
      g->h = std::max(shown.h, 0.0f);
      g->flags |= flagClip;
    }
    g->x = shown.x;
    g->y = shown.y;
    g->opacity = r.opacity * std::max(shown.alpha, 0.0f);
    g->opacitySet = true;
    auto [turn, has] = turnOf(shown);
    g->setMore().transform = has ? Then(r.turn, turn) : r.turn;
    r.shown = shown;
    // A ghost that is still moving needs another full frame right after this one.
    rt.animating = true;
  }
  me.going.clear();
  // Records are dropped only now, since going held pointers to them and the walk above was
  // iterating over trans.
  for (uint64_t id : me.dropped) {
    if (auto* held = me.trans.find(id)) dropRecord(rt, held->get());
  }
  me.dropped.clear();
}

}  // namespace vexa::ui
