// The build phase of virtual lists: which rows a pass builds, anchored by row key, and the
// public builders.

#include <algorithm>
#include <cmath>

#include "vexa/ui/components.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"
#include "vexa/ui/listseams.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {

// Implemented by the selection, layout and cell parts of lists.
void selectableRow(listFrame& f, node* n, int i);
void draggableRow(listFrame& f, node* n, int i);
void ownerInput(listFrame& f);
void chooseRowAt(engine& rt, const std::vector<uint64_t>& chain, float x, float y);
void scrollDragSelect(engine& rt);
node* buildRow(listFrame& f, int i);

namespace {

// Bounds the walk in planRows, so rows of zero or tiny height cannot make one pass build the whole
// list.
constexpr int planCap = 4096;  // rows the plan walks each way
// How far ListState::find looks on each side of the index it is given. An item that moved further
// between two passes counts as gone.
constexpr int keySearch = 1000;

// Runs on every buildList; the hooked flag makes all calls but the first for an engine return at
// once.
void installHooks(engine& rt) {
  listsRecord& r = listsOf(rt);
  if (r.hooked) return;
  r.hooked = true;
  engine* e = &rt;
  rt.listMenu = [e](const std::vector<uint64_t>& chain, float x, float y) { chooseRowAt(*e, chain, x, y); };
  rt.listDrag = [e] { scrollDragSelect(*e); };
  rt.seams.layoutList = [](node* n, float w, float h) { layoutList(n, w, h); };
  rt.seams.listHeight = [](node* n) { return listHeight(n); };
  rt.seams.relayoutList = [](node* n, node* row, double y) { relayoutList(n, row, y); };
}

// The row in the last pass whose element holds the keyboard focus.
int focusedRow(listFrame& f) {
  engine& rt = *f.c->rt;
  ListState& s = *f.s;
  if (rt.focused == 0 || s.rows.empty()) return -1;
  const state* st = rt.stateOf(rt.focused);
  // Climbs from the focused state through its parents until one sits directly under the list
  // element: that one is a row. Focus on the list element itself is no row, and the hop limit ends
  // the climb if the parent links never arrive.
  for (int hop = 0; st && hop < 1000; hop++) {
    if (st->id == f.e->id || st->id == 1) return -1;
    if (st->parent == f.e->id) {
      const listRowID* r = s.rows.find(st->id);
      if (!r) return -1;
      int i = r->row;
      // The recorded index dates from the last pass. If another item stands there now, the key
      // finds the row again near its old place.
      if (s.Key && (i >= f.n || f.keyOf(i) != r->key)) i = s.find(r->key, i, f.n);
      return i >= 0 && i < f.n ? i : -1;
    }
    st = rt.stateOf(st->parent);
  }
  return -1;
}

// Brings the kept state in line with this pass before planRows reads it: items are found again by
// key, the heights get the new count, and scrolling done elsewhere becomes an inset or a request.
// Keys go first, because the anchor is clamped to the new count afterwards.
void sync(listFrame& f) {
  ListState& s = *f.s;
  engine& rt = *f.c->rt;
  int n = f.n;
  if (!s.started) {
    s.started = true;
    s.following = s.FollowEnd;
    s.selRow = s.lead = s.pivot = -1;
    s.header.row = -1;
  }
  // The height assumed by default grows with the theme: a Spacing of 4 gives 32, and a Spacing of
  // zero or less counts as 4.
  s.heights.def = 8 * (f.theme->Spacing > 0 ? f.theme->Spacing : 4);
  if (s.Key && n >= 1) {
    if (!s.anchorKey.empty()) {
      int r = s.find(s.anchorKey, s.anchor, n);
      // With three items inserted above an anchor at 10, its key turns up at 13: the heights shift
      // by 3 and the anchor follows, so the view stays on the same item. If the key is not found,
      // the anchor keeps its index.
      if (r >= 0 && r != s.anchor) {
        // Takes the larger of the two counts, so no stored height is cut off before the shift; the
        // resize further down then sets the count to n.
        s.heights.resize(std::max(n, s.heights.n));
        s.heights.shift(r - s.anchor);
        s.anchor = r;
        s.header.ok = false;
      }
    }
    int cur = f.currentRow();
    bool one = (s.Selected != nullptr) != (s.Selection != nullptr);
    // The selection follows its key only while the current row is still the one last recorded. A
    // different index means it was set since then, and that choice stands.
    if (cur == s.selRow && !s.selKey.empty() && (one || (s.Selection && s.Selection->has(s.selKey)))) {
      int r = s.find(s.selKey, cur, n);
      f.setCurrent(r);
      s.selRow = r;
    }
    // The pivot follows its key under the same condition: one changed since pivotRow was recorded
    // is left alone.
    if (!s.pivotKey.empty() && s.pivot == s.pivotRow) {
      int r = s.find(s.pivotKey, s.pivot, n);
      s.pivot = s.pivotRow = r;
    }
  }
  if (n != s.heights.n) {
    s.heights.resize(n);
    s.header.ok = false;
  }
  // An empty list is handled apart because std::clamp needs a low bound no greater than the high
  // one.
  s.anchor = n == 0 ? 0 : std::clamp(s.anchor, 0, n - 1);
  state* st = f.e->st;
  double y = st->scrollY;
  // A difference between scrollY and wroteY means something only if this element showed this same
  // ListState before and has been laid out. Otherwise the state is adopted below.
  if (st->list == &s && st->born != rt.frame && s.laidOut) {
    // While the list follows its end, a downward move may be its own glide. Taking it for outside
    // scrolling could switch following off.
    bool glideOwn = !s.req.set && s.following && s.followLag.value > 0.5 && y > s.wroteY;
    if (y != s.wroteY && !glideOwn && !s.req.set) {
      // Moved from outside: wheel, scroll bar or scroll code.
      double max = std::max(0.0, st->contentH - st->h);
      double yc = std::clamp(y, 0.0, max), d = yc - s.wroteY;
      // Half a unit of slack counts as the end: with content 1000 high in a view of 400, the limit
      // is 600 and 599.6 is already there.
      bool end = max > 0 && yc >= max - 0.5;
      if (end) {
        s.req = listRequest{.set = true, .end = true};
      } else if (-2.0 * st->h <= d && d <= 2.0 * st->h) {
        // Moves of up to two view heights keep the anchor row and change its inset; longer ones
        // become an offset request. In a view of 400, a move of 300 adds 300 to the inset, while a
        // move of 1000 exceeds 800 and picks a new anchor.
        s.inset += d;
      } else {
        s.req = listRequest{.set = true, .offset = true, .y = yc};
      }
      // Scrolling away from the end stops following; coming back to it resumes, if FollowEnd is
      // set.
      s.following = s.FollowEnd && end;
    }
  } else {
    if (st->moveFrame == rt.frame && st->scrollY != st->startY && !s.req.set) {
      s.req = listRequest{.set = true, .offset = true, .y = std::max(0.0, y)};
    }
    st->list = &s;
  }
  // The next sync compares against this to notice scrolling from outside.
  s.wroteY = st->scrollY;
}

// Gives the row at scroll offset y and where its top lies relative to the top of the view. With
// rows 20 high and no gap, padding or border, offset 50 gives row 2 at -10.
std::pair<int, double> anchorAt(ListState& s, double y) {
  int row = s.heights.rowAt(std::max(0.0, s.border + y - s.padTop), s.gap);
  return {row, s.padTop + s.heights.top(row, s.gap) - y};
}

// The anchor row a, and the half-open range from first to last of rows to build.
struct plan {
  int a = 0, first = 0, last = 0;
};

// Picks an anchor row and its top y0 in the view, from the pending request, the followed end or
// the kept anchor, in that order. It then adds up known or assumed heights downwards and upwards
// until the view is covered.
plan planRows(listFrame& f) {
  ListState& s = *f.s;
  int n = f.n;
  if (n == 0) return {};
  listHeights& hs = s.heights;
  double gap = s.gap;
  // Before the element has a height, the context's height stands in for it.
  double view = f.e->st->h > 0 ? f.e->st->h : f.c->h;
  int a = 0;
  double y0 = 0, above = 0;
  const listRequest& q = s.req;
  if (q.set && q.offset) {
    if (q.hint) {
      a = std::clamp(q.row, 0, n - 1);
      y0 = s.padTop + hs.top(a, gap) - q.y;
    } else {
      std::tie(a, y0) = anchorAt(s, q.y);
    }
  } else if ((q.set && q.end) || (!q.set && s.following)) {
    a = n - 1;
    // Puts the bottom of the last row at the bottom of the view, so the upward walk fills the
    // rest.
    y0 = view - hs.height(n - 1);
  } else if (q.set) {
    a = std::clamp(q.row, 0, n - 1);
    // The row may end up anywhere in the view, so a full view is planned on both sides. With a
    // view of 400, rows 40 high, no gap and row 50 requested, the walks reach 40 and 60, and the
    // spare rows make the range 38 to 62.
    above = -view;
  } else {
    a = s.anchor;
    y0 = s.padTop - s.inset;
  }
  int i = a;
  for (double y = y0; i < n && y < view && i - a < planCap; i++) y += hs.height(i) + gap;
  int j = a;
  for (double y = y0; j > 0 && y > above && a - j < planCap; j--) y -= hs.height(j - 1) + gap;
  // Two spare rows on each side leave room for heights that turn out smaller than assumed.
  return {a, std::max(j - 2, 0), std::min(i + 2, n)};
}

}  // namespace

// *Row keys and lookups.*

RowKey listFrame::keyOf(int i) const { return s->Key ? s->Key(i) : RowKey(i); }

bool listFrame::header(int i) const { return s->Header && s->Header(i); }

// The pointer leads into rows, so it may not survive another buildRow or the clearing at the next
// pass.
listRow* listFrame::built(int i) {
  const int* p = at.find(static_cast<uint64_t>(i));
  return p ? &rows[static_cast<size_t>(*p)] : nullptr;
}

// True only during the very pass that filled this frame, so before the list is built in a pass the
// answer is false.
bool listFrame::current() const {
  if (!c || !e) return false;
  engine& rt = *c->rt;
  return rt.inFrame && !rt.closed && frame == rt.frame && pass == rt.pass && c == &rt.c;
}

// Searches outwards from near, the lower index first: near 10 tries 10, 9, 11, 8, 12. Among
// duplicate keys the nearest therefore wins. Without a Key function the index itself is the key.
int ListState::find(const RowKey& k, int near, int n) const {
  for (int d = 0; d <= keySearch; d++) {
    int lo = near - d, hi = near + d;
    if (lo < 0 && hi >= n) break;
    if (lo >= 0 && lo < n && (Key ? Key(lo) : RowKey(lo)) == k) return lo;
    if (d > 0 && hi >= 0 && hi < n && (Key ? Key(hi) : RowKey(hi)) == k) return hi;
  }
  return -1;
}

// Finds the nearest header at or above row i, reusing the last answer where it can. With headers
// at 0 and 50, asking for 70 stores 50; asking for 75 then checks just rows 75 to 71, and asking
// for 60 needs no scan.
int ListState::headerAbove(int i, int n) {
  constexpr int reach = 100000;
  auto isHeader = [&](int j) { return Header && j >= 0 && j < n && Header(j); };
  listHeader& h = header;
  bool valid = h.ok && (h.row < 0 || (h.row < n && isHeader(h.row)));
  if (valid && h.from <= i && i <= h.from + reach) {
    for (int j = i; j > h.from; j--) {
      if (isHeader(j)) {
        h = listHeader{j, i, j, true};
        return j;
      }
    }
    h.from = i;
    return h.row;
  }
  if (valid && (i < h.from || i > h.from + reach) && i >= h.stop && (h.row >= 0 || h.stop == 0)) return h.row;
  int lo = std::max(i - reach, 0), found = -1, stop = lo;
  for (int j = i; j >= lo; j--) {
    if (isHeader(j)) {
      found = stop = j;
      break;
    }
  }
  // stop records how far down the scan got. When no header was found and stop is above 0, rows
  // before the starting row are scanned afresh, since a header may lie further up.
  h = listHeader{found, i, stop, true};
  return found;
}

// *Building.*

node* buildRow(listFrame& f, int i) {
  context& c = *f.c;
  engine& rt = *c.rt;
  ListState& s = *f.s;
  RowKey key = f.keyOf(i);
  // The key must be set before newElement, so that the element's state belongs to the item rather
  // than to its position.
  c.nextKey.assign(key.element());
  c.keySet = true;
  node* n = c.newElement(kindBox);
  if (!n->widget.empty()) {
    fail("ui: Key on a " + n->widget + ", whose state was initialized: use Context.Key before construction");
  }
  n->ls.shrink = 0;
  n->listRow = true;
  n->rowIndex = i;
  if (s.Label) n->label = s.Label(i);
  n->role = f.grid ? roleNone : f.tree ? roleTreeItem : f.flat ? roleTableRow : roleListItem;
  state* st = n->st;
  if (s.dragSel.on && s.dragSel.id == n->id && !st->pressed) {
    // The release after a drag selection is no click on its origin.
    s.dragSel.on = false;
    // This has to precede the rowBuild below, which reads the click counts.
    st->clicks = st->doubleClicks = 0;
  }
  // Saved and put back after the builder, as is lr.building, so that a list built inside a row
  // does not leave its own row recorded as the current one.
  rowBuild saved = f.rb;
  f.rb = rowBuild{&f, i, key, st->clicks > 0 && st->clickMods == 0, false, st->doubleClicks > 0};
  // Header rows are neither selectable nor draggable.
  bool hdr = f.header(i);
  if (f.selectable() && !hdr) selectableRow(f, n, i);
  if (s.Reorder && !hdr) draggableRow(f, n, i);
  listsRecord& lr = listsOf(rt);
  rowBuild* outer = lr.building;
  lr.building = &f.rb;
  if (f.row) c.children(n, [&] { f.row(i); });
  else if (f.rowIn) c.children(n, [&] { f.rowIn(i, Element::of(n)); });
  lr.building = outer;
  f.rb = saved;
  // Moves the key away, so it must come last. Rows are recorded in building order, and those built
  // outside the planned range come after it, whatever their index.
  f.rows.push_back(listRow{i, std::move(key), n, 0});
  return n;
}

// Fills the frame kept inside the ListState, syncs, plans, then builds the rows as children of e.
// The elements and the input handler keep pointers to that frame, so the ListState must outlive
// their use of it.
void buildList(context& c, node* e, node* owner, ListState* s, int n, std::function<void(int)> row, uint8_t kind,
               std::function<void(int, Element)> rowIn) {
  engine& rt = *c.rt;
  listFrame& f = s->frame;
  if (f.e && f.c == &c && f.frame == rt.frame && f.pass == rt.pass) fail("ui: a ListState shown by two Lists");
  installHooks(rt);
  bool flat = kind == listTable || kind == listTreeTable;
  if ((s->DragSelect || (s->CellSelect && flat)) && s->Reorder) {
    fail("ui: a list cannot both DragSelect (or CellSelect) and Reorder");
  }
  f.c = &c;
  f.e = e;
  f.owner = owner;
  f.ownerID = owner->id;
  f.listID = e->id;
  f.s = s;
  f.n = std::max(n, 0);
  f.row = std::move(row);
  f.rowIn = std::move(rowIn);
  f.frame = rt.frame;
  f.pass = rt.pass;
  f.flat = flat;
  f.tree = kind == listTree || kind == listTreeTable;
  f.grid = kind == listGrid;
  f.gridFit = gridFitRecord{};
  f.theme = c.theme ? c.theme : &rt.defaultTheme();
  f.rows.clear();
  f.rb = rowBuild{};
  e->list = &f;
  owner->setRare().rowsOf = &f;
  Element::of(owner).Bind(&s->Handle);
  // Needs the frame fields set above, and must run before planRows, which relies on the clamped
  // anchor and the resized heights.
  sync(f);
  f.pickForMenu();
  if (f.selectable() && e == owner) e->flags |= flagFocusable;
  plan p = planRows(f);
  int fr = focusedRow(f);
  c.children(e, [&] {
    for (int i = p.first; i < p.last; i++) buildRow(f, i);
    auto outside = [&](int i) { return i < p.first || i >= p.last; };
    // The focused row is built even when scrolled out of view, so its element still exists to hold
    // the focus. The origin of a drag selection and the header above the anchor are kept in the
    // same way.
    if (fr >= 0 && outside(fr)) buildRow(f, fr);
    int from = s->dragSel.from;
    if (s->dragSel.on && from >= 0 && from < f.n && outside(from) && from != fr) buildRow(f, from);
    if (s->Header && f.n > 0) {
      int h = s->headerAbove(p.a, f.n);
      if (h >= 0 && outside(h) && h != fr) buildRow(f, h);
    }
  });
  registerListInput(owner, [&f](node*) { ownerInput(f); });
}

// Without a ListState from the caller, one is kept in the element's locals, so the element must
// exist first.
ListState* ownListState(node* e, ListState* given) {
  if (given) return given;
  return &coreLocal<ListState>(e, ElementKey("list"), [] { return ListState{}; });
}

namespace {

node* listElement(context& c) {
  node* e = c.newElement(kindBox);
  e->widget = "List";
  e->role = roleList;
  e->flags |= flagHover | flagScrollY;
  return e;
}

// The record a List without a row builder left in its element, or null.
listSpec* recordOf(node* n) {
  if (!n || !n->st) return nullptr;
  for (auto& le : n->st->locals) {
    if (!sameKey(le->key.view(), ElementKey("vexa.binding"))) continue;
    if (auto* p = std::any_cast<std::shared_ptr<listSpec>>(&le->value)) return p->get();
  }
  return nullptr;
}

// Null without an engine, with a closed one or with no parent element open; the public builders
// then return an empty Element.
engine* buildable(const Context& ctx) {
  engine* rt = ctx.runtime();
  return rt && !rt->closed && rt->c.parent ? rt : nullptr;
}

}  // namespace

node* coreList(context& c, ListState* s, int n, std::function<void(int)> row) {
  node* e = listElement(c);
  buildList(c, e, e, ownListState(e, s), n, std::move(row), listPlain);
  return e;
}

namespace {

// A public list: its element and rows, built as one open builder call.
Element publicList(Context& ctx, const std::function<node*(context&)>& build) {
  // Calls build before returning, which is why the callers' lambdas may capture their arguments by
  // reference.
  engine* rt = buildable(ctx);
  if (!rt) return Element();
  openListCall(*rt);
  node* e = build(rt->c);
  closeListCall(*rt);
  return Element::of(e);
}

}  // namespace

Element List(Context& ctx, ListState* s, int n, std::function<void(int)> row) {
  return publicList(ctx, [&](context& c) { return coreList(c, s, n, std::move(row)); });
}

Element List(Context& ctx, ListState* s, int n, std::function<void(int, Element)> row) {
  return publicList(ctx, [&](context& c) {
    node* e = listElement(c);
    buildList(c, e, e, ownListState(e, s), n, nullptr, listPlain, std::move(row));
    return e;
  });
}

// Builds a list whose rows each hold cols cells, so only the cells of built rows are made.
Element GridList(Context& ctx, ListState* s, int n, float minWidth, float gap, std::function<void(int)> cell) {
  return publicList(ctx, [&](context& c) {
    node* e = listElement(c);
    ListState* st = ownListState(e, s);
    minWidth = std::isfinite(minWidth) ? std::max(minWidth, 0.0f) : 0;
    gap = std::isfinite(gap) ? std::max(gap, 0.0f) : 0;
    // Split by the width of the last layout; a layout given another width asks for the frame
    // that splits again.
    double fits = std::floor((static_cast<double>(st->width) + gap) / (static_cast<double>(minWidth) + gap));
    // A width of 320, a minWidth of 100 and a gap of 10 give 330 / 110, so 3 columns, and 10 items
    // take 4 rows. A result below 1 or not finite, as when minWidth and gap are both 0, gives one
    // column.
    int cols = fits >= 1 && std::isfinite(fits) ? static_cast<int>(std::min(fits, 1e6)) : 1;
    int items = std::max(n, 0);
    int rows = items / cols + (items % cols != 0 ? 1 : 0);
    e->ls.gapY = gap;
    buildList(c, e, e, st, rows, nullptr, listGrid, [&ctx, cols, items, gap, &cell](int r, Element row) {
      row.Row().GapX(gap).AlignItems(Stretch);
      // A short last row keeps the columns of the others.
      for (int k = 0; k < cols; ++k) {
        // In that example row 3 holds item 9 and two empty boxes, for indexes 10 and 11.
        int i = r * cols + k;
        Element box = Box(ctx).Grow(1).MinWidth(0);
        if (i < items && cell) box.Children([&] { cell(i); });
      }
    });
    // Set after buildList, which resets gridFit.
    st->frame.gridFit = gridFitRecord{cols, minWidth, gap};
    return e;
  });
}

Element List(Context& ctx, ListState* s, int n) {
  engine* rt = buildable(ctx);
  if (!rt) return Element();
  node* e = listElement(rt->c);
  listSpec& rec = coreLocal<listSpec>(e, ElementKey("vexa.binding"), [] { return listSpec{}; });
  // Written anew each pass, which clears built and lets Rows be called again. No rows exist until
  // Rows is called.
  rec = listSpec{ownListState(e, s), n, false};
  return Element::of(e);
}

// Must come before Rows, which builds at once and uses the key for syncing and for each row. On an
// element without a list record it does nothing.
Element Element::ItemKey(std::function<RowKey(int)> key) const {
  node* n = resolve();
  if (listSpec* rec = recordOf(n)) rec->state->Key = std::move(key);
  return *this;
}

Element Element::Selection(Selector* sel) const {
  node* n = resolve();
  if (listSpec* rec = recordOf(n)) rec->state->Selection = sel;
  return *this;
}

Element Element::Rows(std::function<void(const ListRow&)> row) const {
  node* n = resolve();
  listSpec* rec = recordOf(n);
  if (!rec) return *this;
  if (rec->built) fail("ui: List.Rows called twice in one pass");
  // Set before building, so a second call from inside a row builder fails too.
  rec->built = true;
  engine& rt = *n->c->rt;
  Element self = *this;
  Context ctx = rt.publicCtx;
  ListState* s = rec->state;
  openListCall(rt);
  buildList(rt.c, n, n, s, rec->count, [row = std::move(row), self, ctx, s](int i) {
    // rb describes the row under construction, so chosen is read while buildRow is running this
    // builder.
    if (row) row(ListRow{ctx, i, self, s->frame.rb.chosen});
  }, listPlain);
  closeListCall(rt);
  return *this;
}

// *Rows seen from their builders.*

rowBuild* buildingRow(engine& rt) { return rt.lists ? rt.lists->building : nullptr; }

// Starts at the parent, so a row element does not count as its own enclosing row.
node* enclosingRow(node* n) {
  for (node* p = n ? n->parent : nullptr; p; p = p->parent) {
    if (p->listRow) return p;
  }
  return nullptr;
}

bool ListRow::Selected() const { return Owner.Valid() && selected; }

bool ListRow::ListFocused() const {
  if (!Owner.Valid()) return false;
  node* n = Owner.resolve();
  return n && n->c->rt->focusWithin(n->id);
}

// Works while a row builder runs, since it asks the row being built; n must also be under the
// pointer, so a double click elsewhere in the row does not count.
bool Element::RowDoubleClicked() const {
  if (!Valid()) return false;
  node* n = resolve();
  if (!n) return false;
  engine& rt = *n->c->rt;
  rowBuild* rb = buildingRow(rt);
  return rb && rb->dbl && rt.hovered(n);
}

// *Scroll requests and what the last layout saw.*

void ListState::ScrollTo(int row, Align align) {
  req = listRequest{.set = true, .row = row, .align = align};
  scrolled = true;
}

void ListState::ScrollIntoView(int row) {
  req = listRequest{.set = true, .near = true, .row = row};
  scrolled = true;
}

void ListState::ScrollToEnd() {
  req = listRequest{.set = true, .end = true};
  scrolled = true;
}

// Before the first layout the result is 0 and -1, an empty range when both ends are inclusive.
std::pair<int, int> ListState::Visible() {
  read = true;
  return laidOut ? std::pair{first, last} : std::pair{0, -1};
}

bool ListState::AtEnd() {
  read = true;
  return atEnd;
}

namespace {

// The owner of a list shown in the current pass of c's window, or null.
node* shownOwner(const ListState& s, const Context& c) {
  engine* rt = c.runtime();
  if (!rt || rt->closed || !s.frame.current() || s.frame.c != &rt->c) return nullptr;
  return s.frame.owner;
}

}  // namespace

bool ListState::Focused(const Context& c) const {
  node* o = shownOwner(*this, c);
  return o && o->c->rt->focusedQuery(o);
}

bool ListState::FocusWithin(const Context& c) const {
  node* o = shownOwner(*this, c);
  return o && o->c->rt->focusWithin(o->id);
}

bool ListState::Focus(const Context& c) {
  node* o = shownOwner(*this, c);
  if (!o) return false;
  o->c->rt->focusNode(o);
  return true;
}

bool ListState::Shortcut(const Context& c, Modifiers mods, ui::Key key) const {
  node* o = shownOwner(*this, c);
  if (!o) return false;
  // As every query of input results: what is due is applied before the answer.
  engine& rt = *o->c->rt;
  if (rt.seams.finalizeInputs) rt.seams.finalizeInputs(false);
  return rt.shortcut(o, mods, key);
}

}  // namespace vexa::ui
