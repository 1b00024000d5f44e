// Out-of-flow children: placed by insets against the parent's padding box, by an anchor point
// of the parent, or beside a target anywhere in the window (a popover, flipped and clamped to
// stay inside the window). Also the prediction of where layout's boxes will land in the
// window before placement has run.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

// Gap a popover keeps to the window's edges where it can, both when it is slid into the window and
// when a scrolling one is cut to the room there is.
constexpr float windowMargin = 4;

// An automatic margin is stored as unbounded, so it must go through edge before any arithmetic,
// which counts it as zero.
bool isAuto(float margin) { return margin == unbounded; }
float edge(float margin) { return isAuto(margin) ? 0 : margin; }

// Horizontal and vertical fraction of an anchor point; start and end follow rtl.
Point fractions(int anchor, bool rtl) {
  // In right-to-left text start is the right side: AnchorTopStart gives 1, 0 there and 0, 0
  // otherwise.
  float start = rtl ? 1 : 0, end = rtl ? 0 : 1;
  switch (anchor) {
    case AnchorTopLeft: return {0, 0};
    case AnchorTop: return {0.5f, 0};
    case AnchorTopRight: return {1, 0};
    case AnchorLeft: return {0, 0.5f};
    case AnchorCenter: return {0.5f, 0.5f};
    case AnchorRight: return {1, 0.5f};
    case AnchorBottomLeft: return {0, 1};
    case AnchorBottom: return {0.5f, 1};
    case AnchorBottomRight: return {1, 1};
    case AnchorTopStart: return {start, 0};
    case AnchorStart: return {start, 0.5f};
    case AnchorBottomStart: return {start, 1};
    case AnchorTopEnd: return {end, 0};
    case AnchorEnd: return {end, 0.5f};
    default: return {end, 1};
  }
}

bool hiddenUp(const node* n) {
  for (; n; n = n->parent) {
    if (n->hidden) return true;
  }
  return false;
}

// The size of an attached child: its own, else shrink-to-fit in the parent (no margins).
std::pair<float, float> attachedSize(node* c, float pw, float ph) {
  // The width is settled first because a height that is not set depends on how the content wraps
  // at that width.
  float v, w, h;
  if (resolve(c->ls.width, percentBase(pw), v)) w = clampW(c, v, pw);
  else w = fitWidth(c, pw, pw);
  if (resolve(c->ls.height, percentBase(ph), v)) h = clampH(c, v, ph);
  else h = heightAt(c, w, ph);
  return {w, h};
}

void attach(node* c, node* e, float pw, float ph) {
  auto [w, h] = attachedSize(c, pw, ph);
  // The two anchors share one number, parent's times 15 plus the child's plus 1, which leaves 0
  // for a child that is not attached. For 63 the code is 62: parent's anchor 4, own anchor 2.
  int code = c->attach - 1;
  Point at = fractions(code / 15, c->rtl()), self = fractions(code % 15, c->rtl());
  auto [dx, dy] = relative(c, pw, ph);
  // Puts the child's own anchor point on the parent's. Centre on centre, with a 10-point border, a
  // padding box 200 wide and a child 20 wide: 10 + 100 - 10 = 100.
  c->x = dx + e->ls.border[sideLeft] + at.X * pw - self.X * w;
  c->y = dy + e->ls.border[sideTop] + at.Y * ph - self.Y * h;
  layoutBox(c, w, h);
}

void attachTo(node* c, node* e, float pw, float ph) {
  auto [w, h] = attachedSize(c, pw, ph);
  // The target's box is in window coordinates with its transforms applied, so the popover is
  // placed in the window first and converted to the parent's coordinates below.
  Rect t = laidOutVisualBox(c->rare().popover);
  int code = c->attach - 1;
  Point at = fractions(code / 15, c->rtl()), self = fractions(code % 15, c->rtl());
  float winW = c->c->w, winH = c->c->h;
  const float* m = c->ls.margin;
  // Only a popover that scrolls can give up height: its rows stay reachable. Any other one
  // keeps its size, flipped and slid by alongTarget.
  if (c->flags & flagScrollY) {
    float mY = marginY(c);
    float room = winH - 2 * windowMargin - mY;
    // Above or below the target only one side of it can be used, and the flip may pick either, so
    // the larger one counts. In a window 700 high with a target from 100 to 120 that is max(100,
    // 580) - 4 = 576.
    if ((at.Y == 1 && self.Y == 0) || (at.Y == 0 && self.Y == 1)) {
      room = std::max(t.Y, winH - (t.Y + t.H)) - windowMargin - mY;
    }
    h = std::min(h, std::max(room, 0.0f));
  }
  // Margins do not take up space here, they shift: start less end. The shift is turned round when
  // the popover flips, so a gap to the target stays a gap.
  float x = alongTarget(t.X, t.W, at.X, self.X, w, edge(m[sideLeft]) - edge(m[sideRight]), winW);
  float y = alongTarget(t.Y, t.H, at.Y, self.Y, h, edge(m[sideTop]) - edge(m[sideBottom]), winH);
  Point o = laidOutOrigin(e);
  // The relative offset is added after flipping and sliding, so it can move the popover out of the
  // place found for it.
  auto [dx, dy] = relative(c, pw, ph);
  c->x = x - o.X + dx;
  c->y = y - o.Y + dy;
  layoutBox(c, w, h);
}

void insetPlace(node* c, node* e, float pw, float ph) {
  float bw = pw, bh = ph, bx = 0, by = 0;
  // Insets can refer to another node's box instead of the padding box. That node's position is
  // read in the parent's coordinates; the border taken off here is added back at the end.
  if (const node* on = c->rare().placeOn) {
    bw = on->w;
    bh = on->h;
    bx = on->x - e->ls.border[sideLeft];
    by = on->y - e->ls.border[sideTop];
  }
  const length* in = c->ls.inset;
  float t = 0, r = 0, b = 0, l = 0, v;
  bool hasT = resolve(in[sideTop], percentBase(bh), t), hasB = resolve(in[sideBottom], percentBase(bh), b);
  bool hasL = resolve(in[sideLeft], percentBase(bw), l), hasR = resolve(in[sideRight], percentBase(bw), r);
  float w, h;
  // A set width wins, then the stretch between two insets, then shrink-to-fit. Stretched in a box
  // 200 wide with insets of 10 and margins of 5: 200 - 20 - 10 = 170.
  if (resolve(c->ls.width, percentBase(bw), v)) w = clampW(c, v, bw);
  else if (hasL && hasR) w = clampW(c, bw - l - r - marginX(c), bw);
  else w = fitWidth(c, bw - marginX(c), bw);
  if (resolve(c->ls.height, percentBase(bh), v)) h = clampH(c, v, bh);
  else if (hasT && hasB) h = clampH(c, bh - t - b - marginY(c), bh);
  else h = heightAt(c, w, bh);
  const float* m = c->ls.margin;
  float x, y;
  if (hasL) {
    x = edge(m[sideLeft]) + l;
    if (hasR) {
      // Space left between the insets. Automatic margins take it, both sharing it equally, but
      // never a negative amount, so a child that is too wide overflows at the end. Without them a
      // right-to-left child moves by all of it, negative too, which keeps its right inset exact.
      float free = bw - l - r - w - marginX(c);
      bool la = isAuto(m[sideLeft]), ra = isAuto(m[sideRight]);
      if (la && ra) x += std::max(free, 0.0f) / 2;
      else if (la) x += std::max(free, 0.0f);
      else if (!ra && c->rtl()) x += free;
    }
  } else if (hasR || c->rtl()) {
    x = bw - r - w - edge(m[sideRight]);
  } else {
    x = edge(m[sideLeft]);
  }
  if (hasT) {
    y = edge(m[sideTop]) + t;
    if (hasB) {
      // Unlike the horizontal axis there is no direction to follow: with both insets and a set
      // height, the top inset wins.
      float free = bh - t - b - h - marginY(c);
      bool ta = isAuto(m[sideTop]), ba = isAuto(m[sideBottom]);
      if (ta && ba) y += std::max(free, 0.0f) / 2;
      else if (ta) y += std::max(free, 0.0f);
    }
  } else if (hasB) {
    y = bh - b - h - edge(m[sideBottom]);
  } else {
    y = edge(m[sideTop]);
  }
  c->x = x + e->ls.border[sideLeft] + bx;
  c->y = y + e->ls.border[sideTop] + by;
  layoutBox(c, w, h);
}

}  // namespace

// Needs the parent's final size, since insets, percentages and anchors all refer to its padding
// box. Children that are leaving or hidden are skipped and keep the box they have.
void layoutAbsolute(node* e) {
  float pw = e->w - e->ls.border[sideLeft] - e->ls.border[sideRight];
  float ph = e->h - e->ls.border[sideTop] - e->ls.border[sideBottom];
  for (node* c = e->first; c; c = c->next) {
    if (!(c->flags & flagAbsolute) || c->leaving != 0 || c->hidden) continue;
    if (c->attach != 0 && c->rare().popover) {
      if (hiddenUp(c->rare().popover)) {
        // A popover has nothing to stand beside when its target, or an ancestor of it, is hidden,
        // so it is hidden as well and not laid out.
        c->hidden = true;
        continue;
      }
      attachTo(c, e, pw, ph);
    } else if (c->attach != 0) {
      attach(c, e, pw, ph);
    } else {
      insetPlace(c, e, pw, ph);
    }
  }
}

// Position along one axis of a box with the given size: its fraction self is put on the target's
// fraction at, moved by off. For a target at 250 of size 20, a box of 100 below it and a limit of
// 300, 270 overflows by 74, so it flips to 150.
float alongTarget(float t0, float tsize, float at, float self, float size, float off, float limit) {
  auto over = [&](float p) {
    return std::max(0.0f, windowMargin - p) + std::max(0.0f, p + size - (limit - windowMargin));
  };
  float pos = t0 + tsize * at - size * self + off;
  // Any axis may flip to the target's other side (below to above, start-aligned to
  // end-aligned) when that overflows less; beside the target it is then left as it is, since
  // sliding would cover the target, while along it it slides in as little as it must.
  if (over(pos) > 0) {
    float flipped = t0 + tsize * (1 - at) - size * (1 - self) - off;
    // Strictly less, so a tie keeps the side that was asked for.
    if (over(flipped) < over(pos)) pos = flipped;
  }
  if ((at == 1 && self == 0) || (at == 0 && self == 1)) return pos;
  // The near edge is applied last, so a box larger than the window starts at the margin and
  // overflows at the far end.
  if (over(pos) > 0) return std::max(windowMargin, std::min(pos, limit - windowMargin - size));
  return pos;
}

Point laidOutOrigin(const node* e) {
  double x = e->x, y = e->y;
  const node* below = e;
  for (const node* a = e->parent; a; below = a, a = a->parent) {
    // Scrolling moves a child only if it is in the flow; an absolute one stays put unless its
    // leaving value is 1. The test is on the child the path came through, not on the starting
    // node.
    bool flowing = !(below->flags & flagAbsolute) || below->leaving == 1;
    if (flowing && scrolls(a) && a->st) {
      const state* st = a->st;
      bool sx = a->flags & flagScrollX;
      double maxX = sx ? std::max(0.0, a->contentW - a->w) : 0;
      // Right to left, scrollX counts from the right end: content 500 wide in a box of 200 with
      // scrollX 0 is shifted by 300.
      x -= sx && a->rtl() ? maxX - st->scrollX : st->scrollX;
      y -= st->scrollY - a->rare().scrollBase;
    } else if (flowing && a->rare().followX && a->rare().followX->st) {
      double off = a->rare().followX->st->scrollX;
      x += a->rare().followX->rtl() ? off : -off;
    }
    x += a->x;
    y += a->y;
  }
  return Point{static_cast<float>(x), static_cast<float>(y)};
}

Rect laidOutBox(const node* e) {
  const engine& rt = *e->c->rt;
  // A node not seen in this frame, or one without a parent, has no new position to work out, so
  // its Bounds are used.
  if (!e->st || e->st->seen != rt.frame || !e->parent) return e->Bounds();
  if (e->parent->ls.kind != kindText) {
    Point o = laidOutOrigin(e);
    return Rect{o.X, o.Y, e->w, e->h};
  }
  // A run inside a text has no box of its own. Its range counts from its parent run, so the starts
  // of the enclosing runs are added: 2 to 5 inside a run that starts at 10 becomes 12 to 15.
  int start = e->rare().runes[0], end = e->rare().runes[1];
  const node* t = e->parent;
  for (; t->parent && t->parent->ls.kind == kindText; t = t->parent) {
    start += t->rare().runes[0];
    end += t->rare().runes[0];
  }
  Point o = laidOutOrigin(t);
  float ox = o.X + t->ls.pad[sideLeft] + t->ls.border[sideLeft];
  float oy = o.Y + t->ls.border[sideTop] + t->ls.pad[sideTop];
  if (!t->tl) return Rect{ox, oy, 0, 0};
  std::vector<Rect> rects;
  rt.text->selection(*t->tl, start, end, rects);
  if (rects.empty()) return Rect{ox, oy, 0, 0};
  float l = rects[0].X, tp = rects[0].Y, r = l + rects[0].W, b = tp + rects[0].H;
  // A run that wraps gives several rectangles; the result is the one box around them.
  for (const Rect& q : rects) {
    l = std::min(l, q.X);
    tp = std::min(tp, q.Y);
    r = std::max(r, q.X + q.W);
    b = std::max(b, q.Y + q.H);
  }
  return Rect{l + ox, tp + oy, r - l, b - tp};
}

namespace {

Affine visual(const node* n) {
  Point corner;
  if (n->parent && n->parent->ls.kind == kindText) {
    Rect r = laidOutBox(n);
    corner = {r.X, r.Y};
  } else {
    corner = laidOutOrigin(n);
  }
  Affine l = transformAt(n, corner.X, corner.Y);
  // Transforms of the ancestors apply outside the node's own, up to and including the root's.
  if (n->parent && n != n->c->root) return visual(n->parent).Mul(l);
  return l;
}

}  // namespace

Rect laidOutVisualBox(const node* e) {
  Rect r = laidOutBox(e);
  if (!e->st || e->st->seen != e->c->rt->frame) return r;
  return transformRect(visual(e), r);
}

}  // namespace vexa::ui
