// The layout pass: the box model, one box at a time, and the placement that turns
// parent-relative boxes into window coordinates.

#include "vexa/ui/layout.h"
#include "vexa/ui/table.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/form.h"
#include "vexa/ui/grid.h"

namespace vexa::ui {

namespace {

engine& rtOf(const node* e) { return *e->c->rt; }

// The one-pass events a late row could have read are spent: the view already ran.
void clearLateEvents(engine& rt) {
  rt.late = false;
  rt.states.forEach([&](uint64_t, state*& st) {
    // States not seen in this very frame and pass are left alone.
    if (st->seen != rt.frame || st->pass != rt.pass) return;
    st->clicks = st->rightClicks = st->doubleClicks = 0;
    st->pressPending = false;
    st->dragX = st->dragY = 0;
    st->released = false;
    st->dropped.clear();
    if (st->drops) st->drops->spend();
  });
  // layoutTree clears consumed at its start, so a set flag comes from this layout.
  if (rt.consumed) rt.animating = true;
}

}  // namespace

// Left wins over right, except in right-to-left elements with both set: left 10 and right 4 give
// 10, or -4 when right-to-left. Top wins over bottom in either direction. A percentage of an
// unbounded size counts as unset.
std::pair<float, float> relative(const node* e, float cw, float ch) {
  float l = 0, r = 0, t = 0, b = 0;
  bool hasL = resolve(e->ls.inset[sideLeft], percentBase(cw), l);
  bool hasR = resolve(e->ls.inset[sideRight], percentBase(cw), r);
  bool hasT = resolve(e->ls.inset[sideTop], percentBase(ch), t);
  bool hasB = resolve(e->ls.inset[sideBottom], percentBase(ch), b);
  float dx = hasL && (!hasR || !e->rtl()) ? l : hasR ? -r : 0;
  float dy = hasT ? t : hasB ? -b : 0;
  return {dx, dy};
}

void engine::layoutTree(node* root, float w, float h) {
  consumed = false;
  computed = 0;
  applyTableFits(*this);  // column fits change cell widths before anything is measured
  beginLayout(root);
  layoutBox(root, w, h);
  for (node* n : c.reveal) {
    // An id may already be waiting in revealIDs, so each is added once.
    if (std::find(revealIDs.begin(), revealIDs.end(), n->id) == revealIDs.end()) revealIDs.push_back(n->id);
  }
  if (!revealIDs.empty()) {
    revealAll(root, revealIDs);
    revealIDs.clear();
  }
  if (late) clearLateEvents(*this);
  if (c.overlay) {
    // The overlay joins the root only after the root's own layout, and layoutAbsolute then handles
    // it out of flow.
    if (!c.overlay->parent) root->add(c.overlay);
    layoutAbsolute(root);
  }
  if (seams.animateLayout) seams.animateLayout(root, w, h);
  if (c.overlay) layoutAbsolute(c.overlay);
  // The first call reset late, so this one acts only if a later step set it again.
  if (late) clearLateEvents(*this);
  place(root, 0, 0);
  if (seams.animateMatches) seams.animateMatches();
}

void layoutBox(node* e, float w, float h) {
  engine& rt = rtOf(e);
  e->laid = ++rt.laySeq;
  layoutRecord& rec = e->st->lay;
  // A stored layout is valid only for exactly the same width and height; otherwise the box is
  // computed again.
  if ((e->lay & layReuse) && rec.sized && rec.w == w && rec.h == h) {
    reuseBox(e, rec);
    return;
  }
  // This is e's own sequence number. Boxes laid out inside computeBox get higher ones, so keepBox
  // can tell them apart.
  uint64_t start = rt.laySeq;
  rt.computed++;
  computeBox(e, w, h);
  if (e->lay & layOwner) keepBox(e, start, w, h);
}

void computeBox(node* e, float w, float h) {
  engine& rt = rtOf(e);
  e->w = w;
  e->h = h;
  const float* pad = e->ls.pad;
  const float* border = e->ls.border;
  // Padding and borders may exceed the box; the inner size then stops at 0.
  float iw = std::max(0.0f, w - padX(e)), ih = std::max(0.0f, h - padY(e));
  switch (e->ls.kind) {
    case kindText:
      e->tl = textLayout(e, std::max(iw, 1.0f));
      if ((e->flags & flagSelectable) && e->st && e->st->editor && rt.seams.textLaidOut) {
        rt.seams.textLaidOut(e, *e->tl, pad[sideLeft] + border[sideLeft], pad[sideTop] + border[sideTop]);
      }
      return;
    case kindImage:
    case kindIcon:
      return;
    case kindInput:
      if (rt.seams.layoutInput) rt.seams.layoutInput(e, iw, ih);
      return;
    default:
      break;
  }
  // A list's layout replaces the rest of this function, including the content size and the
  // absolute children.
  if (e->list && rt.seams.layoutList) {
    rt.seams.layoutList(e, w, h);
    return;
  }
  if (e->rare().overflow) layoutToolbar(e, iw);
  bool sx = e->flags & flagScrollX, sy = e->flags & flagScrollY;
  // A scrolling axis is unbounded, so the content takes its natural size there instead of being
  // fitted to the box.
  auto [cw, ch] = boxLayout(e, sx ? unbounded : iw, sy ? unbounded : ih, true);
  // Narrow content of a right-to-left scroller hugs its right edge.
  if (sx && e->rtl() && cw < iw) {
    for (node* c = e->first; c; c = c->next) {
      if (!(c->flags & flagAbsolute)) c->x += iw - cw;
    }
  }
  if (e->ls.baselines) alignBaselines(e);
  if (sx || sy) {
    // Content is at least as large as the inside of the box, so the scroll range can't be
    // negative. With w 100 and padding 10 on each side, content of 50 gives 100 and no range,
    // while 200 gives 220 and a range of 120.
    e->contentW = static_cast<double>(std::max(cw, iw)) + padX(e);
    e->contentH = static_cast<double>(std::max(ch, ih)) + padY(e);
  }
  layoutAbsolute(e);
}

std::pair<float, float> boxLayout(node* e, float cw, float ch, bool commit) {
  engine& rt = rtOf(e);
  if (e->rare().form) e->rare().form->alignLabels();
  if (rt.seams.prepareMeasure) rt.seams.prepareMeasure(e);
  if (e->ls.grid) return gridLayout(e, cw, ch, commit);
  return flexLayout(e, cw, ch, commit);
}

// Adds the origin to the parent-relative position in place, so it must run once per layout; a
// second run would move the boxes twice. Children of a hidden element stay parent-relative.
void place(node* e, float x, float y) {
  e->x += x;
  e->y += y;
  if (e->hidden) return;
  engine& rt = rtOf(e);
  float ox = e->x, oy = e->y;
  if (node* f = e->rare().followX; f && f->st) {
    float off = static_cast<float>(f->st->scrollX);
    ox += f->rtl() ? off : -off;
  }
  if (scrolls(e) && e->st) {
    state* st = e->st;
    adoptScroll(e);
    bool sx = e->flags & flagScrollX, sy = e->flags & flagScrollY;
    double maxX = sx ? std::max(0.0, e->contentW - e->w) : 0;
    double maxY = sy ? std::max(0.0, e->contentH - e->h) : 0;
    double nx = std::clamp(st->scrollX, 0.0, maxX), ny = std::clamp(st->scrollY, 0.0, maxY);
    if (nx != st->scrollX || ny != st->scrollY) {
      // The start is stored only at the first move of a frame, so the check below compares with
      // the position before all of the frame's moves.
      if (st->moveFrame != rt.frame) {
        st->moveFrame = rt.frame;
        st->startX = st->scrollX;
        st->startY = st->scrollY;
      }
      st->scrollX = nx;
      st->scrollY = ny;
      if (st->track) {
        st->track->X = static_cast<float>(nx);
        st->track->Y = static_cast<float>(ny);
      }
    }
    if (st->track) {
      st->track->MaxX = static_cast<float>(maxX);
      st->track->MaxY = static_cast<float>(maxY);
    }
    if (st->moveFrame == rt.frame && (st->scrollX != st->startX || st->scrollY != st->startY)) rt.animating = true;
    // Right-to-left content rests at its right end: with a range of 120, scrollX 0 offsets the
    // children by 120 and scrollX 120 by 0.
    double offX = sx && e->rtl() ? maxX - st->scrollX : st->scrollX;
    ox = static_cast<float>(static_cast<double>(e->x) - offX);
    // The base is subtracted in double, before the conversion to float, so a large scroll offset
    // keeps its precision.
    oy = static_cast<float>(static_cast<double>(e->y) - (st->scrollY - e->rare().scrollBase));
  }
  for (node* c = e->first; c; c = c->next) {
    // Absolute children hang on the box itself and don't scroll, except those with leaving at 1,
    // which move with the content.
    if ((c->flags & flagAbsolute) && c->leaving != 1) place(c, e->x, e->y);
    else place(c, ox, oy);
  }
}

}  // namespace vexa::ui
