// Drag selection across rows with autoscroll near the edges, and the cell blocks of tables:
// a column range beside the row selection, moved by clicks, Shift-clicks, drags and the Left
// and Right keys.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/listseams.h"

namespace vexa::ui {

namespace {

// The display position of a column id, or -1.
int positionOf(const ListState& s, const std::string& id) {
  for (size_t k = 0; k < s.tableCols.size(); k++) {
    if (s.tableCols[k].id == id) return static_cast<int>(k);
  }
  return -1;
}

// Gives inclusive display positions, ordered whichever way the block was drawn: an anchor at 3 and
// a cursor at 1 give {1, 3}. An end whose column is gone gives {0, -1}, a range that loops and
// range tests see as empty.
std::pair<int, int> block(const ListState& s) {
  int cols = static_cast<int>(s.tableCols.size());
  if (s.Cells.All) return {0, cols - 1};
  int a = positionOf(s, s.Cells.Anchor), c = positionOf(s, s.Cells.Cursor);
  if (a < 0 || c < 0) return {0, -1};
  return {std::min(a, c), std::max(a, c)};
}

// The range test must come before the index: block() keeps lo at 0 or more and hi below the column
// count, so a k that passes is a valid position. A row header inside the range still answers
// false.
bool inBlock(const ListState& s, int k) {
  auto [lo, hi] = block(s);
  return k >= lo && k <= hi && !s.tableCols[static_cast<size_t>(k)].rowHeader;
}

// An equal range returns before the marks, so callers may store on every pass without reporting a
// change or consuming the input.
void store(listFrame& f, const ColumnRange& next) {
  if (next == f.s->Cells) return;
  f.s->Cells = next;
  f.markChanged();
  f.markConsumed();
}

engine& rtOf(const listFrame& f) { return *f.c->rt; }

}  // namespace

std::pair<int, int> cellBlock(const ListState& s) { return block(s); }

// The cursor is repaired before the anchor because the anchor falls back to it. A missing column
// and a row header are both unusable; if every column is a row header, both ends are left cleared.
// All is not touched.
void fixCells(ListState& s) {
  auto usable = [&](const std::string& id) {
    int k = positionOf(s, id);
    return k >= 0 && !s.tableCols[static_cast<size_t>(k)].rowHeader;
  };
  if (!usable(s.Cells.Cursor)) {
    s.Cells.Cursor.clear();
    for (const tableCol& c : s.tableCols) {
      if (!c.rowHeader) {
        s.Cells.Cursor = c.id;
        break;
      }
    }
  }
  if (!usable(s.Cells.Anchor)) s.Cells.Anchor = s.Cells.Cursor;
}

// *Columns.*

int listFrame::columnAt(float x, float y) {
  // Picks the column whose head is horizontally nearest, so a point beyond the outer columns still
  // finds one. With a head 100 wide, a local x of 40 is at distance 0, -8 at 8 and 130 at 30. Ties
  // go to the earlier column, and -1 means that no head has a state.
  engine& rt = rtOf(*this);
  int best = -1;
  float dist = 0;
  for (size_t k = 0; k < s->tableCols.size(); k++) {
    const state* st = rt.stateOf(s->tableCols[k].head);
    if (!st) continue;
    float lx = rt.local(st, x, y).X;
    float d = std::max({0.0f, -lx, lx - st->w});
    if (best < 0 || d < dist) {
      best = static_cast<int>(k);
      dist = d;
    }
  }
  return best;
}

// A column cut off on the right scrolls in by its overhang, but never so far that its left edge
// passes the list's. In a list 300 wide, a head at 250 that is 100 wide moves by 50; one 400 wide
// moves by 250 instead of 350.
void listFrame::revealColumn(int k) {
  engine& rt = rtOf(*this);
  const state* head = rt.stateOf(s->tableCols[static_cast<size_t>(k)].head);
  state* list = rt.stateOf(listID);
  if (!head || !list) return;
  double d = 0;
  if (head->x < list->x) d = head->x - list->x;
  else if (head->x + head->w > list->x + list->w) d = std::min(head->x + head->w - (list->x + list->w), head->x - list->x);
  if (d != 0 && rt.scrollBy(list, d, 0)) markConsumed();
}

// Anchor and Cursor are kept beneath All, so later keys still have a column to start from.
void listFrame::chooseAllColumns() {
  ColumnRange next = s->Cells;
  next.All = true;
  store(*this, next);
}

void listFrame::clickCell(Modifiers mods, float x, float y) {
  int k = columnAt(x, y);
  if (k < 0) return;
  const tableCol& c = s->tableCols[static_cast<size_t>(k)];
  ColumnRange next = s->Cells;
  if (c.rowHeader) {
    next.All = true;
  } else if (mods & ModShift) {
    // The initializer's order is cursor, anchor, All: a Shift-click moves the cursor and keeps the
    // anchor. Shift is tested before Cmd, so the two together extend.
    next = ColumnRange{c.id, s->Cells.Anchor, false};
  } else if (mods & ModCmd) {
    return;
  } else {
    next = ColumnRange{c.id, c.id, false};
  }
  store(*this, next);
}

// A point with no column or on a row header counts as inside; only a data column outside the block
// gives false.
bool listFrame::cellInBlockAt(float x, float y) {
  int k = columnAt(x, y);
  if (k < 0 || s->tableCols[static_cast<size_t>(k)].rowHeader) return true;
  return inBlock(*s, k);
}

void listFrame::cellKeys(bool collapse, bool all) {
  engine& rt = rtOf(*this);
  node* o = owner;
  int d = 0;
  bool extending = false;
  if (!tree) {
    const struct {
      Modifiers m;
      Key k;
      int d;
    } keys[] = {{0, KeyLeft, -1}, {0, KeyRight, 1}, {ModShift, KeyLeft, -1}, {ModShift, KeyRight, 1}};
    for (const auto& k : keys) {
      // The shortcut is asked for before d is tested, so all four chords are queried even after
      // one has matched; the first match decides.
      if (rt.shortcut(o, k.m, k.k) && d == 0) {
        d = k.d;
        extending = k.m == ModShift;
      }
    }
    if (o->rtl()) d = -d;
  }
  std::string cursor = s->Cells.Cursor;
  if (d != 0) {
    int cols = static_cast<int>(s->tableCols.size());
    // Row headers are stepped over, and running off either end keeps the old cursor. With a header
    // at 0 and the cursor at 1, Left reaches -1 and the cursor stays, though a plain arrow still
    // collapses the block. An unknown cursor has position -1, so a step of +1 starts at column 0.
    int j = positionOf(*s, cursor) + d;
    while (j >= 0 && j < cols && s->tableCols[static_cast<size_t>(j)].rowHeader) j += d;
    if (j >= 0 && j < cols) {
      cursor = s->tableCols[static_cast<size_t>(j)].id;
      revealColumn(j);
    }
    if (!extending) {
      int cur = currentRow();
      if (cur >= 0 && cur < n && !header(cur)) choose(cur);
    }
    collapse = collapse || !extending;
  }
  // all wins over collapse, and a collapse without it clears All. When neither applies and no
  // arrow was pressed, the range equals the stored one and store() does nothing.
  ColumnRange next{cursor, collapse ? cursor : s->Cells.Anchor, all ? true : collapse ? false : s->Cells.All};
  store(*this, next);
}

// *Drag selection.*

int listFrame::rowAtPointer() {
  engine& rt = rtOf(*this);
  int top = -1, bottom = -1;
  float topY = 0, bottomY = 0;
  int hit = -1;
  // The rows are those the last layout recorded, so numbers outside the present count are skipped.
  // Besides a direct hit, the scan keeps the topmost and bottommost rows for a pointer above or
  // below them all; a pointer in a gap between rows gives -1.
  s->rows.forEach([&](uint64_t id, listRowID& r) {
    if (hit >= 0 || r.row < 0 || r.row >= n) return;
    const state* st = rt.stateOf(id);
    if (!st) return;
    float ly = rt.local(st, rt.pointerX, rt.pointerY).Y;
    if (ly >= 0 && ly < st->h) {
      hit = r.row;
      return;
    }
    if (top < 0 || st->y < topY) {
      top = r.row;
      topY = st->y;
    }
    if (bottom < 0 || st->y + st->h > bottomY) {
      bottom = r.row;
      bottomY = st->y + st->h;
    }
  });
  if (hit >= 0) return hit;
  if (top >= 0 && rt.pointerY < topY) return top;
  if (bottom >= 0 && rt.pointerY >= bottomY) return bottom;
  return -1;
}

// Leaves in fromCol the fixed end that dragCells() reads. A press on a row header selects all
// columns and leaves fromCol empty, which makes dragCells() return early for the rest of the drag.
void listFrame::startDragCells(float x, float y, bool extend) {
  if (extend && positionOf(*s, s->Cells.Anchor) >= 0) {
    s->dragSel.fromCol = s->Cells.Anchor;
    return;
  }
  s->dragSel.fromCol.clear();
  int k = columnAt(x, y);
  if (k < 0) return;
  const tableCol& c = s->tableCols[static_cast<size_t>(k)];
  if (c.rowHeader) chooseAllColumns();
  else s->dragSel.fromCol = c.id;
}

void listFrame::dragCells() {
  int from = positionOf(*s, s->dragSel.fromCol);
  if (from < 0 || s->tableCols[static_cast<size_t>(from)].rowHeader) return;
  engine& rt = rtOf(*this);
  int to = columnAt(rt.pointerX, rt.pointerY);
  if (to < 0) return;
  // A row header under the pointer is replaced by the next data column towards the start: from 3
  // to a header at 0, the end becomes 1. The walk ends because the start itself is not a row
  // header.
  int d = from > to ? 1 : -1;
  while (to != from && s->tableCols[static_cast<size_t>(to)].rowHeader) to += d;
  store(*this, ColumnRange{s->tableCols[static_cast<size_t>(to)].id, s->dragSel.fromCol, false});
}

void listFrame::dragSelect() {
  if (!s->Selection || !(s->DragSelect || cellSelecting())) {
    s->dragSel.on = false;
    return;
  }
  engine& rt = rtOf(*this);
  state* ps = rt.pressed;
  if (ps && rt.pressButton == 0) {
    listRowInput* b = rowInputOf(ps);
    if (!b || b->f != this) return;
    if (!s->dragSel.on) {
      int i = b->i;
      if (!ps->drag().far || i < 0 || i >= n || header(i)) return;
      s->dragSel.on = true;
      s->dragSel.add = ps->pressMods & ModCmd;
      s->dragSel.from = i;
      s->dragSel.id = ps->id;
      s->dragSel.fromCol.clear();
      // With Shift neither lead() nor choose() runs, so the row selection is extended from where
      // it already stood.
      bool shift = ps->pressMods & ModShift;
      if (!shift) {
        if (s->dragSel.add) lead(i, true);
        else choose(i);
      }
      if (cellSelecting()) {
        // The column comes from where the button went down; the pointer has moved since, and
        // dragCells() uses its present place for the other end.
        Point at{ps->x + ps->pressX, ps->y + ps->pressY};
        startDragCells(at.X, at.Y, shift);
      }
    }
    if (ps->id != s->dragSel.id) return;
    // The autoscroll step moves the list; revealing the row under the pointer (the first
    // built row when the pointer is far above) would override it.
    int to = rowAtPointer();
    if (to >= 0 && !header(to)) extendBy(to, s->dragSel.add, true, false);
    if (cellSelecting()) dragCells();
  } else if (s->dragSel.on && !ps && !s->rows.find(s->dragSel.id)) {
    s->dragSel.on = false;
  }
}

void scrollDragSelect(engine& rt) {
  state* ps = rt.pressed;
  if (!ps || rt.pressButton != 0) return;
  listRowInput* b = rowInputOf(ps);
  if (!b || !b->f || !b->f->s) return;
  listFrame& f = *b->f;
  ListState& s = *f.s;
  if (!s.dragSel.on || s.dragSel.id != ps->id) return;
  state* ls = rt.stateOf(f.listID);
  if (!ls) return;
  Point p = rt.local(ls, rt.pointerX, rt.pointerY);
  double W = ls->w, H = ls->h;
  // The edge zone is 32 deep, or half the size in a small list so that the two zones cannot
  // overlap. In a height of 400, 20 gives -6, 390 gives 11, and anything 32 or more outside gives
  // the full 32 in that direction.
  auto speed = [](double at, double size) {
    double m = std::min(32.0, size / 2);
    if (at < m) return -std::min(m - at, 64.0) / 2;
    if (at > size - m) return std::min(at - (size - m), 64.0) / 2;
    return 0.0;
  };
  double dy = speed(p.Y, H);
  double dx = f.cellSelecting() ? speed(p.X, W) : 0;
  if ((dx != 0 || dy != 0) && rt.scrollBy(ls, dx, dy)) rt.animating = true;
}

// *For the application.*

bool ListState::DragSelecting() const {
  // The id of the pressed element must match too, so a flag still set after the press has ended
  // does not count as dragging.
  if (!dragSel.on || !frame.c) return false;
  const engine& rt = *frame.c->rt;
  return rt.pressed && rt.pressed->id == dragSel.id;
}

bool ListState::CellSelected(int row, int col) const {
  const listFrame& f = frame;
  if (!f.s || !(Selected || Selection) || row < 0 || row >= f.n || f.header(row) || !f.isSelected(row)) return false;
  if (!(CellSelect && Selection)) return true;
  for (size_t k = 0; k < tableCols.size(); k++) {
    // col is compared with the column's own number, not its display position. A row header cell is
    // selected only when all columns are.
    if (tableCols[k].col != col) continue;
    return tableCols[k].rowHeader ? Cells.All : inBlock(*this, static_cast<int>(k));
  }
  return false;
}

std::vector<std::string> ListState::SelectedColumns() const {
  std::vector<std::string> out;
  auto [lo, hi] = block(*this);
  for (int k = std::max(lo, 0); k <= hi && k < static_cast<int>(tableCols.size()); k++) {
    if (!tableCols[static_cast<size_t>(k)].rowHeader) out.push_back(tableCols[static_cast<size_t>(k)].id);
  }
  return out;
}

// from becomes the anchor and to the cursor. The ids are not checked here: an unknown one makes
// the block empty until fixCells() replaces it.
void ListState::SelectColumns(const std::string& from, const std::string& to) {
  if (!frame.s || !frame.flat || !CellSelect || !Selection) return;
  frame.chooseAll();
  store(frame, ColumnRange{to, from, false});
}

}  // namespace vexa::ui
