// Scrolling elements into view during layout, through every scrolling ancestor, and taking up
// the offsets an application wrote into its ScrollState or asked for with ScrollTo.

#include <algorithm>

#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

// Keeps the offsets a scroller had before its first move in a frame. Call it before writing
// scrollX or scrollY; a second move in the same frame leaves the recorded start alone.
void noteMove(engine& rt, state* st) {
  if (st->moveFrame == rt.frame) return;
  st->moveFrame = rt.frame;
  st->startX = st->scrollX;
  st->startY = st->scrollY;
}

// Depth first in tree order, so the first node with an id wins. A hidden node cuts off its whole
// subtree, and ids not met elsewhere stay null.
void find(node* n, const std::vector<uint64_t>& ids, std::vector<node*>& found) {
  if (n->hidden) return;
  for (size_t i = 0; i < ids.size(); i++) {
    if (!found[i] && ids[i] == n->id) found[i] = n;
  }
  for (node* c = n->first; c; c = c->next) find(c, ids, found);
}

// A custom text client's caret, in the element's coordinates.
bool clientCaret(node* e, Rect& out) {
  TextInputClient* client = e->rare().textClient;
  int caret = client->Selection().Caret();
  auto [b, covered, known] = client->BoundsForRange(platform::TextRange{caret, caret});
  if (!(b.H > 0)) return false;
  out = Rect{b.X, b.Y, std::max(b.W, 1.0f), b.H};
  return true;
}

// One step of a ScrollTo: X and Y of the state's ScrollState follow its channels.
void glide(engine& rt, state* st) {
  ScrollState& s = *st->track;
  scrollGlide& g = *s.glide;
  base::MonoTime t = rt.now();
  // Not placed in this frame or the last: start again from where the offsets are.
  if (!g.placed || g.frame + 1 < rt.frame) {
    g.x.restAt(st->scrollX, t);
    g.y.restAt(st->scrollY, t);
    g.placed = true;
    g.moved = true;
  }
  // With g.frame at 10, frame 11 carries the glide on, while frame 12 starts it again.
  g.frame = rt.frame;
  if (g.moved) {
    g.moved = false;
    // g.to keeps the raw request. The inner max stops a negative range from reversing the bounds,
    // which std::clamp does not allow.
    double tx = std::clamp(static_cast<double>(g.to[0]), 0.0, std::max(0.0, static_cast<double>(s.MaxX)));
    double ty = std::clamp(static_cast<double>(g.to[1]), 0.0, std::max(0.0, static_cast<double>(s.MaxY)));
    if (rt.reduceMotion() || instantFrame(rt)) {
      g.x.restAt(tx, t);
      g.y.restAt(ty, t);
    } else {
      g.x.headFor(tx, g.a, t);
      g.y.headFor(ty, g.a, t);
    }
  }
  g.x.advance(t);
  g.y.advance(t);
  s.X = static_cast<float>(g.x.value);
  s.Y = static_cast<float>(g.y.value);
  if (g.x.busy() || g.y.busy()) rt.animating = true;
  else s.glide.reset();
}

}  // namespace

void ScrollState::ScrollTo(float x, float y, const Animation& a) {
  checkFinite(x, "scroll");
  checkFinite(y, "scroll");
  checkAnimation(a);
  // A running glide is kept and retargeted, so it goes on from its present position. X and Y do
  // not change here; adoptScroll moves them.
  if (!glide) glide = std::make_shared<scrollGlide>();
  glide->to[0] = x;
  glide->to[1] = y;
  glide->a = a;
  glide->moved = true;
}

bool adoptScroll(node* e) {
  engine& rt = *e->c->rt;
  state* st = e->st;
  st->track = e->rare().track;
  if (st->track && st->track->glide) glide(rt, st);
  ScrollState* s = st->track;
  if (!s) return false;
  // Compared as floats, because the wider scrollY may hold a value that s->Y cannot represent and
  // would then look changed in every frame.
  if (s->X == static_cast<float>(st->scrollX) && s->Y == static_cast<float>(st->scrollY)) return false;
  noteMove(rt, st);
  st->wheel.reset();
  st->scrollX = s->X;
  st->scrollY = s->Y;
  return true;
}

void revealAll(node* root, const std::vector<uint64_t>& ids) {
  std::vector<node*> found(ids.size(), nullptr);
  find(root, ids, found);
  for (node* n : found) {
    if (n) reveal(n);
  }
}

// Works outwards: r starts in the coordinates of e's parent and is carried into those of each
// scroller in turn. Inline text first gives way to its outermost text element.
void reveal(node* e) {
  engine& rt = *e->c->rt;
  while (e->parent && e->parent->ls.kind == kindText) e = e->parent;
  Rect r{e->x, e->y, e->w, e->h};
  if (e->rare().textClient) {
    Rect caret;
    if (clientCaret(e, caret)) r = Rect{caret.X + e->x, caret.Y + e->y, caret.W, caret.H};
  }
  node* child = e;
  for (;;) {
    node* a = child->parent;
    // The nearest scrolling ancestor; an out-of-flow element does not scroll with its parent.
    while (a && (!scrolls(a) || ((child->flags & flagAbsolute) && child->leaving != 1))) {
      r.X += a->x;
      r.Y += a->y;
      child = a;
      a = a->parent;
    }
    if (!a || !a->st) return;
    state* st = a->st;
    // Takes up the application's offset before it is read; otherwise the write to the track below
    // would overwrite it.
    adoptScroll(a);
    bool sx = a->flags & flagScrollX, sy = a->flags & flagScrollY;
    bool flip = sx && a->rtl();
    double maxX = sx ? std::max(0.0, a->contentW - a->w) : 0;
    double maxY = sy ? std::max(0.0, a->contentH - a->h) : 0;
    // From right to left scrollX counts from the right edge: with maxX 200, scrollX 0 is a left
    // offset of 200.
    double offX = flip ? maxX - st->scrollX : st->scrollX;
    double offY = st->scrollY;
    // Moves by the smallest distance, but no further than puts the start at lo. For lo 5 and hi
    // 95, an element at 185..215 moves by min(120, 180) = 120, and one at 305..455 by min(360,
    // 300) = 300.
    auto bring = [](double& off, double lo, double hi, double start, double end, double max) {
      if (start < lo) off -= lo - start;
      else if (end > hi) off += std::min(end - hi, start - lo);
      off = std::clamp(off, 0.0, max);
    };
    const float* border = a->ls.border;
    bring(offX, border[sideLeft], a->w - border[sideRight], r.X - offX, r.X + r.W - offX, maxX);
    double top = r.Y + a->rare().scrollBase - offY;
    bring(offY, border[sideTop], a->h - border[sideBottom], top, top + r.H, maxY);
    double nx = flip ? maxX - offX : offX;
    if (nx != st->scrollX || offY != st->scrollY) {
      noteMove(rt, st);
      st->wheel.reset();
      st->scrollX = nx;
      if (a->list && rt.seams.relayoutList) {
        // The list places its rows itself: it moves, and the rectangle moves with its row.
        float dy = r.Y - child->y;
        rt.seams.relayoutList(a, child, offY);
        r.Y = child->y + dy;
        offY = st->scrollY;
      } else {
        st->scrollY = offY;
      }
      // Without this, the next adoptScroll would see a difference and go back to the old offset.
      if (st->track) {
        st->track->X = static_cast<float>(nx);
        st->track->Y = static_cast<float>(offY);
      }
    }
    // From a's content into the coordinates of a's parent, with the new offset applied, so that
    // the next scroller out sees where the element now is.
    r.X = static_cast<float>(r.X - offX) + a->x;
    r.Y = static_cast<float>(r.Y - (offY - a->rare().scrollBase)) + a->y;
    child = a;
  }
}

}  // namespace vexa::ui
