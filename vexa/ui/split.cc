// The split view: two panes with a draggable, focusable divider between them, bound to the
// first pane's length in points or its share in percent, from the previous pass's layout.

#include "vexa/ui/split.h"

#include <algorithm>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

constexpr Cursor resizeLeftRight = 4, resizeUpDown = 5;

}  // namespace

// The 1 taken off total is the divider's own thickness. With total 500 and minPane 40, a size of
// 480 is shown as 459. In points, a size at or below minPane is shown as stored. If the space
// cannot hold both minimums, the outer max lets the first pane's win.
splitSizes splitLayout(float size, float total, bool inPercent, float minPane) {
  splitSizes z;
  z.share = std::min(std::max(size, 0.0f), 100.0f) / 100;
  if (inPercent) {
    z.shown = total > 0 ? std::max(minPane, std::min(z.share * (total - 1), total - 1 - minPane)) : size;
  } else {
    z.shown = total > 0 && size > minPane ? std::max(minPane, std::min(size, total - 1 - minPane)) : size;
  }
  return z;
}

float splitSet(float v, float total, bool inPercent, float minPane, bool* ok) {
  *ok = true;
  // The upper limit comes first, so that in a narrow split the first pane's minimum has the last
  // word.
  if (total > 0) v = std::min(v, total - 1 - minPane);
  v = std::max(v, minPane);
  if (inPercent) {
    // With no room beyond the divider, the division below would be by zero or a negative length,
    // so no percentage is reported.
    if (total <= 1) {
      *ok = false;
      return v;
    }
    // For example, 140 points in a total of 401 is stored as 35 percent of the remaining 400.
    v = v * 100 / (total - 1);
  }
  return v;
}

node* split(context& c, float* size, const std::function<void()>& first, const std::function<void()>& second,
            bool vertical, bool inPercent) {
  engine& rt = *c.rt;
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  float minPane = 10 * s, grip = 1.5f * s, keyStep = 2.5f * s;
  auto stack = [&] {
    node* n = vertical ? c.newElement(kindBox) : coreRow(c);
    n->ls.align = Stretch;
    return n;
  };
  auto along = [vertical](node* n, float v) { vertical ? n->Height(v) : n->Width(v); };
  auto minLength = [vertical](node* n, float v) { vertical ? n->MinHeight(v) : n->MinWidth(v); };

  node* sp = stack();
  sp->widget.assign("Split");
  // New elements attach to c.parent, which moves through the panes below and must be put back
  // before returning.
  node* saved = c.parent;
  c.parent = sp;
  node* in = stack();
  in->ls.grow = 1;
  if (in->ls.basis.u == unitUnset) in->ls.basis = length{0, unitPercent};
  minLength(in, 0);
  float total = in->st ? (vertical ? in->st->h : in->st->w) : 0;
  splitSizes z = splitLayout(*size, total, inPercent, minPane);
  // Runs after input, so size must still point to live storage then. An unchanged result, such as
  // a drag against a limit, raises no change and consumes nothing.
  auto set = [=, &rt](float v) {
    bool ok = false;
    float nv = splitSet(v, total, inPercent, minPane, &ok);
    if (!ok || nv == *size) return;
    *size = nv;
    raiseChange(sp->st);
    rt.consumed = true;
  };

  c.parent = in;
  node* a = c.newElement(kindBox);
  a->ls.shrink = 1;
  a->flags |= flagClipX | flagClipY;
  if (inPercent) {
    a->ls.grow = z.share;
    if (a->ls.basis.u == unitUnset) a->ls.basis = length{0, unitPercent};
    minLength(a, minPane);
  } else {
    along(a, *size);
    // Capping the minimum at the stored size lets a pane of 20 points really be 20 wide, not 40.
    minLength(a, std::min(*size, minPane));
  }
  c.parent = a;
  if (first) first();
  c.parent = in;

  node* div = c.newElement(kindBox);
  div->ls.shrink = 0;
  along(div, 1);
  div->flags |= flagFocusable;
  // The divider is 1 point thick, so its ring is drawn by the wider handle below instead.
  div->FocusRing(false);
  div->widget.assign("Divider");
  div->role = widgetRole::splitter;
  div->label = l10n::Messages{rt.lang}.Divider();
  nodeRare& nr = div->setRare();
  nr.accRange[0] = minPane;
  // The max keeps the range from inverting before the first layout, when total is 0.
  nr.accRange[1] = std::max(total - 1 - minPane, minPane);
  nr.accRange[2] = z.shown;
  nr.hasRange = true;
  nr.accStep = keyStep;

  node* b = c.newElement(kindBox);
  b->ls.grow = inPercent ? 1 - z.share : 1;
  if (b->ls.basis.u == unitUnset) b->ls.basis = length{0, unitPercent};
  b->ls.shrink = 1;
  b->flags |= flagClipX | flagClipY;
  minLength(b, minPane);
  c.parent = b;
  if (second) second();
  c.parent = in;

  node* h = c.newElement(kindBox);
  h->Absolute();
  h->setRare().placeOn = div;
  // Centres the band on the line: a grip of 6 starts 2.5 points before it.
  float off = -(grip - 1) / 2;
  if (vertical) {
    h->Left(0).Right(0).Top(off).Height(grip);
    h->SetCursor(resizeUpDown);
  } else {
    h->Top(0).Bottom(0).Start(off).Width(grip);
    h->SetCursor(resizeLeftRight);
  }
  bool held = rt.pressedQuery(h);
  auto drag = rt.dragged(h);
  Point moved = drag.first;
  bool dragging = drag.second;
  bool lit = held || rt.hovered(h);
  Color line = lit ? t.Accent : t.Border;
  setDraw(div, [line](canvas& cv, Rect r) { cv.fill(r, line, 0); });
  setDraw(h, [div, &rt](canvas& cv, Rect r) {
    static const float square[4] = {0, 0, 0, 0};
    if (rt.focused == div->id && cv.focusRings()) cv.focusRing(r, square);
  });
  c.parent = saved;

  afterInput(div, [div, vertical, set, z, keyStep, &rt] {
    Key back = vertical ? KeyUp : KeyLeft, forth = vertical ? KeyDown : KeyRight;
    // In right-to-left layouts the first pane is on the right, so the left arrow must enlarge it.
    if (!vertical && div->rtl()) std::swap(back, forth);
    bool b = rt.shortcut(div, 0, back), f = rt.shortcut(div, 0, forth);
    // Steps start from the shown length, not the stored one: a stored 480 shown as 459 goes to
    // 449.
    if (b) set(z.shown - keyStep);
    else if (f) set(z.shown + keyStep);
  });
  afterInput(h, [h, div, held, moved, dragging, vertical, set, z, &rt] {
    if (held || dragging) rt.focusNode(div);
    // Without movement nothing may be set, or merely pressing the handle would overwrite an
    // out-of-range stored size with its clamped value.
    if (!dragging || (moved.X == 0 && moved.Y == 0)) return;
    if (vertical) set(z.shown + moved.Y);
    else if (h->rtl()) set(z.shown - moved.X);
    else set(z.shown + moved.X);
  });
  return sp;
}

}  // namespace vexa::ui
