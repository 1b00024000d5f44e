// List rows as a control: single and multiple selection by pointer and keys, extension and
// toggling, select-all, submitting, type-ahead by label, the row under a context-menu press,
// and reordering by drag with its drop indicator; how selectable rows look.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/listseams.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {

namespace {

// Wrap-around never goes negative.
int wrap(int i, int n) { return ((i % n) + n) % n; }

// The nearest themed element on the way up wins, the node itself included; then the window's
// theme, then the engine's default.
const Theme& themeOf(const node* n) {
  for (const node* p = n; p; p = p->parent) {
    if (p->rare().themed) return *p->rare().themed;
  }
  return n->c->window ? *n->c->window : n->c->rt->defaultTheme();
}

engine& rtOf(const listFrame& f) { return *f.c->rt; }

void rowInput(node* n);

}  // namespace

// *The models.*

bool listFrame::selectable() const { return s->Selected || s->Selection; }
bool listFrame::multiple() const { return s->Selection != nullptr; }

// A bound Selected holds the current row; otherwise the list keeps it in lead. With both models
// bound, Selection says what is selected and Selected says where the keyboard stands.
int listFrame::currentRow() const { return s->Selected ? *s->Selected : s->lead; }

void listFrame::setCurrent(int i) {
  if (s->Selected) *s->Selected = i;
  else s->lead = i;
}

bool listFrame::isSelected(int i) const {
  if (s->Selection) return s->Selection->has(keyOf(i));
  return s->Selected && *s->Selected == i;
}

bool listFrame::cellSelecting() const { return flat && s->CellSelect && s->Selection; }

void listFrame::markChanged() {
  engine& rt = rtOf(*this);
  state* st = rt.stateOf(ownerID);
  // Without a state for the owner there is nobody to notify, and the change goes unannounced.
  if (!st) return;
  st->changed = true;
  rt.queueNotice(st);
}

void listFrame::markConsumed() { rtOf(*this).consumed = true; }

// *Operations.*

void listFrame::choose(int i) {
  if (s->Selection) {
    RowKey k = keyOf(i);
    // Choosing the row that is already the sole selection sends no change notice, but lead below
    // still moves the current row and pivot to it.
    bool only = s->Selection->size() == 1 && s->Selection->has(k);
    if (!only) {
      s->Selection->clear();
      s->Selection->set(k, true);
      markChanged();
      markConsumed();
    }
  }
  lead(i, true);
}

void listFrame::toggle(int i) {
  // Selection is used unchecked here; click tests it before calling.
  RowKey k = keyOf(i);
  s->Selection->set(k, !s->Selection->has(k));
  markChanged();
  markConsumed();
  lead(i, true);
}

void listFrame::extendBy(int i, bool keep, bool span, bool reveal) {
  int p = s->pivot;
  // With no usable pivot there is nothing to extend from, so the row is chosen, which also makes
  // it the pivot for the next extension.
  if (p < 0 || p >= n || header(p)) {
    choose(i);
    return;
  }
  Selector& sel = *s->Selection;
  int lo = std::min(i, p), hi = std::max(i, p);
  bool changed = false;
  if (span) {
    // Takes back the part of the previous extension that the new one no longer covers. With pivot
    // 2 and span 3, rows 2 to 5 were selected; extending to 4 clears row 5 and leaves rows outside
    // the old span alone. The clamp covers a list that has shrunk since.
    int b = std::clamp(p + s->span, 0, n - 1);
    for (int r = std::min(b, p); r <= std::max(b, p); r++) {
      if ((r < lo || r > hi) && !header(r)) changed |= sel.set(keyOf(r), false);
    }
  } else if (!keep) {
    int inside = 0;
    for (int r = lo; r <= hi; r++) {
      if (!header(r) && sel.has(keyOf(r))) inside++;
    }
    // Clears when something outside the range is selected. With rows 2 and 3 selected and a range
    // of 2 to 4, both counts are 2 and nothing is cleared.
    if (inside < sel.size()) changed |= sel.clear();
  }
  for (int r = lo; r <= hi; r++) {
    if (!header(r)) changed |= sel.set(keyOf(r), true);
  }
  if (changed) {
    markChanged();
    markConsumed();
  }
  // The span is signed, so an extension above the pivot is negative. The pivot itself stays, and
  // the next extension is measured from the same row.
  s->span = i - p;
  lead(i, false, reveal);
}

void listFrame::lead(int i, bool pivot, bool reveal) {
  if (currentRow() != i) {
    setCurrent(i);
    // Moving a lead kept by the list is not a change of the caller's value, so it consumes the
    // input without a change notice.
    if (s->Selected) markChanged();
    markConsumed();
  }
  if (pivot) {
    s->pivot = i;
    s->span = 0;
  }
  if (reveal) s->ScrollIntoView(i);
}

// The current row, the pivot and the scroll position stay as they are. Needs Selection to be set.
void listFrame::chooseAll() {
  bool changed = false;
  for (int r = 0; r < n; r++) {
    if (!header(r)) changed |= s->Selection->set(keyOf(r), true);
  }
  if (changed) {
    markChanged();
    markConsumed();
  }
}

int listFrame::step(int i, int d) {
  // The start may lie just outside the list: step(-1, 1) finds the first row that is not a header
  // and step(n, -1) the last. A result of -1 means there is none in that direction.
  for (i += d; i >= 0 && i < n; i += d) {
    if (!header(i)) return i;
  }
  return -1;
}

void listFrame::click(int i, Modifiers mods) {
  if (i < 0 || i >= n || header(i) || !selectable()) return;
  // Shift is tested before Cmd, so the two together extend rather than toggle.
  if (s->Selection && (mods & ModShift)) extendBy(i, (mods & ModCmd) != 0, true);
  else if (s->Selection && (mods & ModCmd)) toggle(i);
  else choose(i);
}

void listFrame::clickAt(int i, Modifiers mods, float x, float y) {
  // The row selection is settled first; the cell handler then runs on top of it.
  click(i, mods);
  listsRecord& r = listsOf(rtOf(*this));
  if (cellSelecting() && r.cellClick) r.cellClick(*this, mods, x, y);
}

bool listFrame::chosenAt(int i, float x, float y) {
  if (!isSelected(i)) return false;
  // When cells are selected, a selected row is not enough: the point must also lie in the block,
  // if the test for that is installed.
  if (!cellSelecting()) return true;
  listsRecord& r = listsOf(rtOf(*this));
  return r.cellInBlock ? r.cellInBlock(*this, x, y) : true;
}

void ListState::ExtendTo(int row) {
  listFrame& f = frame;
  // The frame has no element before the list is built, and then the call does nothing.
  if (!Selection || !f.e || row < 0 || row >= f.n || f.header(row)) return;
  f.extendBy(row, false, true);
}

// *Keys.*

int listFrame::typed(std::string_view text) {
  std::u32string t = base::utf8::ToRunes(text);
  if (t.empty() || n == 0 || !s->Label) return -1;
  // A repeated letter steps through the matches: with row 3 current, "s" or "ss" compares one
  // letter starting at row 4. Mixed text such as "sa" starts at row 3 itself, so the current row
  // is kept while it still matches.
  bool same = std::all_of(t.begin(), t.end(), [&](char32_t ch) { return ch == t[0]; });
  int cur = currentRow();
  bool has = cur >= 0 && cur < n;
  int start = has ? (same ? cur + 1 : cur) : 0;
  size_t len = same ? 1 : t.size();
  // Visits each row once and wraps at the end, so a search for a repeated letter comes back to the
  // current row last.
  for (int d = 0; d < n; d++) {
    int i = wrap(start + d, n);
    if (header(i)) continue;
    std::u32string label = base::utf8::ToRunes(s->Label(i));
    if (label.size() < len) continue;
    bool match = true;
    for (size_t k = 0; k < len && match; k++) match = foldCase(label[k]) == foldCase(t[k]);
    if (match) return i;
  }
  return -1;
}

void listFrame::navigate() {
  engine& rt = rtOf(*this);
  node* o = owner;
  int cur = currentRow();
  bool multi = multiple();
  // Set before the return for an empty list, so the owner has the flag even with no rows.
  if (s->Label) o->flags |= flagTypeSelect;
  if (n == 0) return;
  const Key order[] = {KeyDown, KeyUp, KeyHome, KeyEnd};
  Key fired = KeyUnknown;
  bool extend = false;
  // If several of these keys fire in one pass, the last in this order wins.
  for (Key k : order) {
    if (rt.shortcut(o, 0, k)) {
      fired = k;
      extend = false;
    }
    if (multi && rt.shortcut(o, ModShift, k)) {
      fired = k;
      extend = true;
    }
  }
  bool all = multi && rt.shortcut(o, ModCmd, KeyA);
  bool valid = cur >= 0 && cur < n;
  if (rt.shortcut(o, 0, KeyEnter) && valid && o->st) {
    o->st->submitted = true;
    rt.queueNotice(o->st);
  }
  int target = -1;
  switch (fired) {
    case KeyHome: target = step(-1, 1); break;
    case KeyEnd: target = step(n, -1); break;
    case KeyUp: target = valid ? step(cur, -1) : step(-1, 1); break;
    // With no current row, -1, Down starts at the first row that is not a header; Up does the same
    // in its own case.
    case KeyDown: target = step(std::max(cur, -1), 1); break;
    default: break;
  }
  if (fired != KeyUnknown) {
    if (target < 0) {
      // No row in that direction, as with Up on the first row: the selection stays and the current
      // row is brought back into view.
      if (valid) s->ScrollIntoView(cur);
    } else if (!extend) {
      choose(target);
    } else {
      extendBy(target, false, true);
    }
  }
  if (cellSelecting()) cellKeys(fired != KeyUnknown && !extend, all);
  if (all) chooseAll();
  if (o->st && o->st->typing && s->Label) {
    int r = typed(o->st->typed);
    if (r >= 0) choose(r);
  }
}

// *Context menus.*

listRowInput* rowInputOf(state* st) {
  if (!st) return nullptr;
  for (auto& le : st->locals) {
    // The same key under which selectableRow stores its data. The pointer belongs to the state's
    // local, so it must not outlive it.
    if (!sameKey(le->key.view(), ElementKey("vexa.binding"))) continue;
    if (auto* p = std::any_cast<std::shared_ptr<listRowInput>>(&le->value)) return p->get();
  }
  return nullptr;
}

void chooseRowAt(engine& rt, const std::vector<uint64_t>& chain, float x, float y) {
  for (uint64_t id : chain) {
    state* st = rt.stateOf(id);
    if (!st || !(st->flags & flagChoosable) || st->disabled()) continue;
    listRowInput* b = rowInputOf(st);
    // The first enabled choosable element in the chain decides alone; if its list takes no pick,
    // later ones are not tried.
    if (!b || !b->f || !b->f->s) return;
    ListState& s = *b->f->s;
    if (!s.Selection || s.MenuKeepsSelection) return;
    // The press is only noted here; pickForMenu applies it in the next frame, which is requested
    // if none is running.
    s.menuPick.set = true;
    s.menuPick.id = id;
    s.menuPick.x = x;
    s.menuPick.y = y;
    s.menuPick.frame = rt.frame;
    if (!rt.inFrame) rt.requestFrame();
    return;
  }
}

void listFrame::pickForMenu() {
  if (!s->menuPick.set) return;
  auto pick = s->menuPick;
  // Cleared before the checks, so a pick that fails them is dropped and not tried again.
  s->menuPick.set = false;
  const listRowID* r = s->rows.find(pick.id);
  // A pick noted in frame 10 counts in frame 11 and no later.
  if (!r || rtOf(*this).frame != pick.frame + 1 || !s->Selection || s->MenuKeepsSelection) return;
  int i = r->row;
  // The row may have moved since the press, so a keyed list looks its index up again.
  if (s->Key) i = s->find(r->key, i, n);
  // A press on what is already selected leaves the selection alone, so the menu can apply to all
  // of it.
  if (i >= 0 && i < n && !header(i) && !chosenAt(i, pick.x, pick.y)) clickAt(i, 0, pick.x, pick.y);
}

// *Reordering.*

std::vector<int> listFrame::dragged(int i) {
  std::vector<int> out;
  // A selected row takes all selected rows along, in row order; an unselected one goes alone and
  // the selection does not change.
  if (s->Selection && isSelected(i)) {
    for (int r = 0; r < n; r++) {
      if (!header(r) && s->Selection->has(keyOf(r))) out.push_back(r);
    }
  } else {
    out.push_back(i);
  }
  return out;
}

int listFrame::dropAt(double y) {
  engine& rt = rtOf(*this);
  int to = -1, most = -1;
  s->rows.forEach([&](uint64_t id, listRowID& r) {
    const state* st = rt.stateOf(id);
    if (!st || r.row < 0 || r.row >= n || header(r.row)) return;
    most = std::max(most, r.row);
    // The lowest row whose middle lies below y takes the insertion before it. With row 4 at 0 to
    // 20 and row 5 at 20 to 40, y = 12 gives 5, and y = 35 falls through to 6, limited to n. With
    // no rows built the result is 0.
    if (st->y + st->h / 2.0 > y && (to < 0 || r.row < to)) to = r.row;
  });
  if (to >= 0) return to;
  return most < 0 ? 0 : std::min(n, most + 1);
}

namespace {

// The insertion line of a drop before row `to`, drawn at paint time from this pass's rows.
void dropIndicator(listFrame* f, int to, listCanvas& cv, Rect box) {
  const node* e = f->e;
  double gap = std::max(0.0, f->s->gap);
  double y;
  // The line sits in the middle of the gap: a row top at 100 with a gap of 6 gives 97. When row
  // `to` is not built, as after the last row, it is placed below the row before.
  if (listRow* r = f->built(to)) {
    y = r->e->y - gap / 2;
  } else if (listRow* p = f->built(to - 1)) {
    y = p->e->y + p->e->h + gap / 2;
  } else {
    return;
  }
  float left = box.X + e->ls.border[sideLeft] + e->ls.pad[sideLeft];
  float right = box.X + box.W - e->ls.border[sideRight] - e->ls.pad[sideRight];
  Color accent = f->theme->Accent;
  float fy = static_cast<float>(y);
  const float bar[4] = {1, 1, 1, 1}, dot[4] = {4, 4, 4, 4};
  cv.fill(Rect{left + 4, fy - 1, right - left - 4, 2}, bar, accent);
  cv.fill(Rect{left, fy - 4, 8, 8}, dot, accent);
}

}  // namespace

void listFrame::reorder() {
  if (!s->Reorder) return;
  engine& rt = rtOf(*this);
  state* st = e->st;
  ListState* self = s;
  e->flags |= flagValueDrop;
  dropRecord& drops = st->takeDrops();
  drops.accepts = [self](const std::any& v) {
    // Compares the list's state, so rows dragged from another list are refused.
    const rowDrag* d = std::any_cast<rowDrag>(&v);
    return d && d->s == self;
  };
  std::any taken;
  const rowDrag* d = nullptr;
  float px = 0, py = 0;
  bool dropped = false;
  if (drops.hasDropped) {
    // The value is moved out and the flag cleared so that one drop is handled once. d points into
    // taken, which must live to the end of the method.
    taken = std::move(drops.droppedValue);
    drops.droppedValue.reset();
    drops.hasDropped = false;
    px = drops.dropX;
    py = drops.dropY;
    dropped = true;
    d = std::any_cast<rowDrag>(&taken);
  } else if (rt.drag && !rt.drag->canceled && rt.drag->over == e->id) {
    d = std::any_cast<rowDrag>(&rt.drag->value);
    px = rt.pointerX;
    py = rt.pointerY;
  }
  if (!d || d->s != s) return;
  Point lp = rt.local(st, px, py);
  int to = dropAt(static_cast<double>(lp.Y) + st->y);
  if (!dropped) {
    listFrame* f = this;
    drawOver(e, [f, to](listCanvas& cv, Rect box) { dropIndicator(f, to, cv, box); });
    return;
  }
  // A single row 3 dropped before 3 or before 4 would stay where it is, so Reorder is not called.
  if (d->rows.size() == 1 && (to == d->rows[0] || to == d->rows[0] + 1)) return;
  std::vector<int> rows = d->rows;
  // `to` counts rows as they stand before the move, with the dragged ones still in place.
  s->Reorder(rows, to);
  markConsumed();
}

// *Rows.*

void selectedLook(node* n, bool on) {
  if (!on) {
    // 1 marks a row that can be selected but is not, 2 a selected one; the hover style of
    // selectableRow relies on the 2.
    n->checked = 1;
    return;
  }
  const Theme& t = themeOf(n);
  n->checked = 2;
  n->Background(t.Accent);
  n->TextColor(t.AccentText);
}

Element Element::Selected(bool on) const {
  node* n = resolve();
  if (n) selectedLook(n, on);
  return n ? *this : Element();
}

void selectableRow(listFrame& f, node* n, int i) {
  ListState& s = *f.s;
  engine& rt = rtOf(f);
  n->flags |= flagClickable | flagHover | flagChoosable;
  if (s.Selection && (s.DragSelect || f.cellSelecting())) n->flags |= flagTrackPointer;
  bool chosen = f.isSelected(i);
  f.rb.chosen = chosen;
  // This local carries the press flags from one build to the next, while the frame and row index
  // are renewed at each build for rowInput to use.
  listRowInput& b = coreLocal<listRowInput>(n, ElementKey("vexa.binding"), [] { return listRowInput{}; });
  b.f = &f;
  b.i = i;
  registerListInput(n, rowInput);
  // With cell selection the row records its state but is not painted in the accent colour.
  if (f.cellSelecting()) n->checked = chosen ? 2 : 1;
  else selectedLook(n, chosen);
  if (!f.flat || s.RoundRows) {
    float r = f.theme->Radius;
    float radii[4] = {r, r, r, r};
    // Neighbouring selected rows join into one block: with 2, 3 and 4 selected, 2 keeps its top
    // corners, 4 its bottom ones and 3 none.
    if (s.Selection && s.gap == 0 && chosen) {
      auto joins = [&](int j) { return j >= 0 && j < f.n && !f.header(j) && f.isSelected(j); };
      if (joins(i - 1)) radii[0] = radii[1] = 0;
      if (joins(i + 1)) radii[2] = radii[3] = 0;
    }
    n->Radius(radii[0], radii[1], radii[2], radii[3]);
  }
  const Theme* th = f.theme;
  restyle(n, [th](node* row) {
    engine& e = *row->c->rt;
    bool over = std::find(e.hover.begin(), e.hover.end(), row->id) != e.hover.end();
    if (over && row->checked != 2) row->Background(th->SurfaceHover);
  });
  // Marks a current row that is not selected, as after toggling it off, which would otherwise be
  // invisible to keyboard users. Focus is checked at paint time.
  if (s.Selection && f.currentRow() == i && !chosen && !f.cellSelecting()) {
    listFrame* fp = &f;
    drawOver(n, [fp, n](listCanvas& cv, Rect box) {
      engine& e = *fp->c->rt;
      if (e.focused != fp->ownerID || !e.focusVisible) return;
      cv.focusRing(Rect{box.X + 3, box.Y + 3, box.W - 6, box.H - 6}, n->radius);
    });
  }
  (void)rt;
}

void draggableRow(listFrame& f, node* n, int i) {
  engine& rt = rtOf(f);
  n->flags |= flagDraggable | flagHover;
  ListState* s = f.s;
  listsRecord& r = listsOf(rt);
  auto count = [](const std::any& v) {
    const rowDrag* d = std::any_cast<rowDrag>(&v);
    return d ? d->dragCount() : 0;
  };
  if (r.dragSource) {
    // Here the rows are collected when a drag starts, not at each build.
    r.dragSource(n, [s, i] { return std::any(rowDrag{s, s->frame.dragged(i)}); }, count);
  } else {
    // The window's value drags take the value of the last build: the rows a drag would carry
    // (all n rows examined) only for the pressed or dragged row, the row alone for the rest.
    // A drag started between builds is brought up to date by the next one.
    bool live = (n->st && n->st->pressed) || (rt.drag && rt.drag->src == n->id);
    n->Drag(std::any(rowDrag{s, live ? f.dragged(i) : std::vector<int>{i}}), count);
  }
  if (rt.drag && rt.drag->src == n->id) n->Opacity(0.4f);
}

namespace {

// A selectable row's behaviour: presses, clicks and double clicks.
void rowInput(node* n) {
  listRowInput* b = rowInputOf(n->st);
  if (!b || !b->f || n->IsDisabled()) return;
  listFrame& f = *b->f;
  node* owner = f.owner;
  if (!owner || owner->IsDisabled()) return;
  engine& rt = *n->c->rt;
  state* st = n->st;
  Point at = n->LocalToWindow(st->pressX, st->pressY);
  if (st->pressPending) {
    b->rowPressed = true;
    b->pressChose = false;
    bool early = f.s->Selection && (f.s->DragSelect || f.cellSelecting());
    // Selecting on press lets a drag extend from this row. A press on something already selected
    // waits for the click, so the selection is still whole if a drag begins.
    if (rt.pressed == st && rt.pressButton == 0 && early && !f.chosenAt(b->i, at.X, at.Y)) {
      f.clickAt(b->i, st->pressMods, at.X, at.Y);
      b->pressChose = true;
    }
  }
  if (rt.clicked(n)) {
    // A press that already chose must not act again on its click: a Cmd press would toggle the row
    // on and straight off.
    if (!b->pressChose) {
      // Without a recorded press the point means nothing, so the click goes to the row and skips
      // the cell handler.
      if (b->rowPressed) f.clickAt(b->i, st->clickMods, at.X, at.Y);
      else f.click(b->i, st->clickMods);
    }
    if (!rt.focusWithin(owner->id)) rt.focusNode(owner);
  }
  if (rt.doubleClicked(n) && owner->st) {
    owner->st->submitted = true;
    rt.queueNotice(owner->st);
  }
  // Reset last, because the click handled above still needs both flags.
  if (!st->pressed) b->rowPressed = b->pressChose = false;
}

}  // namespace

void ownerInput(listFrame& f) {
  if (!f.owner || f.owner->IsDisabled()) return;
  // Reordering does not depend on a selection model, so a list without one skips the keys alone.
  if (f.selectable()) f.navigate();
  f.dragSelect();
  f.reorder();
}

}  // namespace vexa::ui
