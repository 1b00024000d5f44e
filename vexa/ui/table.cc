// The table element: header row with titles, sort arrows, grips and column moves, a divider,
// and the virtual list of rows filled cell by cell.

#include <algorithm>
#include <cmath>

#include "vexa/ui/context.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/listseams.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"
#include "vexa/ui/table.h"
#include "vexa/ui/theme.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// The left-right resize pointer of a column grip (default, pointer, text, move, then this).
constexpr Cursor cursorResizeX = 4;

// Kept by the list's row builder for rows built late, during layout.
struct tableBuild {
  context& c;
  engine& rt;
  node* el = nullptr;
  ListState& s;
  tableDrag& drag;
  // A copy, since rows built during layout may come after the caller's vector is gone.
  std::vector<TableColumn> cols;
  // Maps a display position to an index into cols; k below is such a position and j such an index.
  std::vector<int> order;
  std::function<void(int, int)> cell;
  const Theme& th;
  tableSizes z;
  bool cells = false;  // cell selection on
  // The chosen block as inclusive display positions, empty while hi < lo, and the cursor's
  // position, or -1 for none.
  int lo = 0, hi = -1, cursor = -1;
  // Header boxes in display order, parallel to order.
  std::vector<node*> heads;
  std::shared_ptr<tableFit> fit;
  node* headRow = nullptr;

  tableBuild(context& c_, engine& rt_, node* el_, ListState& s_, tableDrag& d, const std::vector<TableColumn>& cols_,
             std::function<void(int, int)> cell_, const Theme& th_)
      : c(c_), rt(rt_), el(el_), s(s_), drag(d), cols(cols_), order(arrange(s_.Columns, cols_)), cell(std::move(cell_)),
        th(th_) {}

  bool hovered(const node* n) const {
    return std::find(rt.hover.begin(), rt.hover.end(), n->id) != rt.hover.end();
  }
  bool pressed(const node* n) const { return n->st && rt.pressed == n->st; }

  void hoverFill(node* n, Color c) {
    n->flags |= flagHover;
    // Hover is looked up when the callback runs, from the node's own engine, so the callback holds
    // nothing but the colour.
    restyle(n, [c](node* e) {
      engine& r = *e->c->rt;
      if (std::find(r.hover.begin(), r.hover.end(), e->id) != r.hover.end()) e->Background(c);
    });
  }

  // One cell box per display position, filled by fill(column number).
  void cellBoxes(uint8_t role, const std::function<void(int)>& fill) {
    rowBuild* rb = buildingRow(rt);
    for (size_t k = 0; k < order.size(); k++) {
      int j = order[k];
      const TableColumn& col = cols[static_cast<size_t>(j)];
      // Keyed by column and not by position, so a cell's state stays with its column when columns
      // are reordered. The key must be set before newElement.
      c.nextKey.assign(ElementKey(std::string_view(col.key())));
      c.keySet = true;
      node* box = c.newElement(kindBox);
      box->Row().Padding(1.5f * z.s, 2.5f * z.s).AlignItems(Center).Clip();
      box->role = role;
      columnBox(box, s.Columns, col, z.flexMin());
      if (col.Align == Center) box->Justify(Center);
      else if (col.Align == End) box->Justify(End);
      c.children(box, [&] { fill(j); });
      if (role == roleCell && rb) {
        int row = rb->i;
        if (s.CellMenu) contextMenu(box, [this, row, j](Menu& m) { s.CellMenu(m, row, j); });
        if (cells) cellLook(box, *rb, static_cast<int>(k), col);
      }
      // While a fit is pending, the header box and the body boxes of that column are all collected
      // for it.
      if (fit && fit->id == col.key()) fit->cells.push_back(box);
      if (role == roleColumnHeader) heads.push_back(box);
    }
  }

  void cellLook(node* box, const rowBuild& rb, int k, const TableColumn& col) {
    // The row must be chosen and k lie within the block; a row header column joins in only when
    // everything is selected.
    bool in = rb.chosen && lo <= k && k <= hi && (!col.RowHeader || s.Cells.All);
    bool isCursor = k == cursor && rb.f && rb.f->currentRow() == rb.i;
    box->checked = in ? 2 : 1;
    bool editing = false;
    // Walks from the focused node up through its parents. If focus is in this cell, the selection
    // colours and cursor outline are left off, while checked is already set above.
    for (state* st = rt.stateOf(rt.focused); st; st = rt.stateOf(st->parent)) {
      if (st == box->st) editing = true;
    }
    if (editing) return;
    if (in) {
      box->Background(th.Accent);
      box->TextColor(th.AccentText);
    }
    if (isCursor) {
      Color line = in ? th.AccentText : th.Accent;
      uint64_t owner = el->id;
      engine* e = &rt;
      drawOver(box, [e, owner, line](listCanvas& cv, Rect r) {
        // Tested at drawing time, so the cursor outline shows only while the table itself has the
        // focus.
        if (e->focused == owner) cv.stroke(r, 0, 1, line);
      });
    }
  }

  bool sorts(const TableColumn& col) const { return (s.Sort || s.SortBy) && col.Sortable && !col.RowHeader; }

  // The entry of a column in the sort, or -1.
  int sortPlace(const std::string& key, bool& desc) const {
    // SortBy wins over Sort when both are set. desc is written only when the column is found, so
    // callers set it beforehand.
    if (s.SortBy) {
      for (size_t i = 0; i < s.SortBy->size(); i++) {
        if ((*s.SortBy)[i].Column == key) {
          desc = (*s.SortBy)[i].Descending;
          return static_cast<int>(i);
        }
      }
      return -1;
    }
    if (s.Sort && s.Sort->Column == key) {
      desc = s.Sort->Descending;
      return 0;
    }
    return -1;
  }

  void sortArrow(bool desc, int place) {
    // A place of 0 means no number; otherwise it is the 1-based rank in a sort by several columns.
    if (place > 0) {
      node* num = c.newElement(kindText);
      num->ls.text = std::to_string(place);
      num->FontSize(0.75f * th.FontSize).TextColor(th.TextMuted).MarginStart(z.s).Shrink(0);
    }
    node* box = c.newElement(kindBox);
    box->Size(2.5f * z.s, 2.5f * z.s).MarginStart(z.s).Shrink(0);
    Color muted = th.TextMuted;
    drawOn(box, [desc, muted](listCanvas& cv, Rect r) {
      // Y grows downwards: descending puts the ends at 0.3 and the middle at 0.7, so the arrow
      // points down.
      float y0 = desc ? 0.3f : 0.7f, y1 = desc ? 0.7f : 0.3f;
      Point pts[3] = {{r.X + 0.1f * r.W, r.Y + y0 * r.H}, {r.X + 0.5f * r.W, r.Y + y1 * r.H}, {r.X + 0.9f * r.W, r.Y + y0 * r.H}};
      cv.polyline(pts, 3, 1.5f, muted);
    });
  }

  void headerRow() {
    node* row = c.newElement(kindBox);
    row->Row().Height(z.row()).Shrink(0).AlignItems(Stretch).Clip();
    row->role = roleTableRow;
    if (s.HeaderMenu) contextMenu(row, [this](Menu& m) { s.HeaderMenu(m, -1); });
    c.children(row, [&] {
      cellBoxes(roleColumnHeader, [&](int j) {
        const TableColumn& col = cols[static_cast<size_t>(j)];
        node* t = c.newElement(kindText);
        t->ls.text = col.Title;
        t->MaxLines(1).FontWeight(600).TextColor(th.TextMuted);
        bool desc = false;
        int at = sortPlace(col.key(), desc);
        if (sorts(col) && at >= 0) {
          int place = s.SortBy && s.SortBy->size() > 1 ? at + 1 : 0;
          sortArrow(desc, place);
        }
      });
    });
    // The entries of tableCols were made in the same display order with head 0; the ids exist only
    // now that the boxes are built.
    if (cells) {
      for (size_t k = 0; k < heads.size() && k < s.tableCols.size(); k++) s.tableCols[k].head = heads[k]->id;
    }
    // A separate pass, because moving and resizing a column read the other header boxes too.
    for (size_t k = 0; k < heads.size(); k++) header(heads[k], k);
    headRow = row;
  }

  // Finishes the header cell at display position k.
  void header(node* h, size_t k) {
    int j = order[k];
    const TableColumn& col = cols[static_cast<size_t>(j)];
    state* st = h->st;
    if (s.HeaderMenu) contextMenu(h, [this, j](Menu& m) { s.HeaderMenu(m, j); });
    bool sorting = sorts(col);
    // In cell selection mode a click on the row header column's title selects everything. Such a
    // column never sorts, so a click does one or the other.
    bool all = col.RowHeader && s.CellSelect && s.Selection;
    if (sorting || all) {
      h->flags |= flagClickable;
      hoverFill(h, th.SurfaceHover);
    }
    if (sorting) {
      bool desc = false;
      h->label = col.Title;
      int at = sortPlace(col.key(), desc);
      h->setRare().sort = static_cast<int8_t>(at < 0 ? sortNone : desc ? sortDescending : sortAscending);
    }
    // Must come before the clicks are read: at the end of a column move it clears them, so that
    // letting go of a dragged header does not also sort.
    moveHeader(h, k, col);
    bool clicked = st && st->clicks > 0;
    if (clicked && all) chooseAll();
    if (clicked && sorting) sortClick(col, st->clickMods);
    if (hasGrip(s.Columns, cols, order, k)) grip(h, k, col);
  }

  // Sets every row except group headers. A notice goes out only if a row or the All flag changed,
  // so a second click on a fully selected table just takes the focus.
  void chooseAll() {
    listFrame& f = s.frame;
    bool changed = false;
    for (int i = 0; i < f.n; i++) {
      if (!f.header(i) && s.Selection->set(f.keyOf(i), true)) changed = true;
    }
    if (!s.Cells.All) changed = true;
    s.Cells.All = true;
    rt.focusNode(el);
    if (changed) changedNotice();
  }

  void sortClick(const TableColumn& col, Modifiers mods) {
    if (s.SortBy) {
      bool add = (mods & ModShift) || (mods & ModCmd);
      *s.SortBy = sortClicked(*s.SortBy, col.key(), add);
      // Sort mirrors the first entry of SortBy, or is reset when that list is empty.
      if (s.Sort) *s.Sort = s.SortBy->empty() ? SortOrder{} : s.SortBy->front();
    } else {
      // sorts() was true for this column, so Sort is set whenever SortBy is not.
      std::vector<SortOrder> one = sortClicked({*s.Sort}, col.key(), false);
      *s.Sort = one.front();
    }
    changedNotice();
  }

  void changedNotice() {
    if (!el->st) return;
    el->st->changed = true;
    rt.queueNotice(el->st);
    rt.consumed = true;
  }

  void moveHeader(node* h, size_t k, const TableColumn& col) {
    state* st = h->st;
    auto [delta, held] = rt.dragged(h);
    if (!held) {
      // All headers share one drag record, so only the column that owns it may reset it. The
      // pending fit is carried over, as table() has yet to act on it.
      if (drag.id == col.key()) {
        bool was = drag.moving;
        std::string fit = std::move(drag.fit);
        drag = tableDrag{};
        drag.fit = std::move(fit);
        if (was && st) st->clicks = st->doubleClicks = 0;
      }
      return;
    }
    if (col.Fixed) return;
    if (drag.id != col.key()) {
      drag = tableDrag{};
      drag.id = col.key();
    }
    drag.dx += delta.X;
    // A move starts past 4 units of summed travel, so steps of 3 and 2 start one while a shaky
    // click does not. Once set, moving stays on even if the header returns.
    if (!drag.moving && std::fabs(drag.dx) > 4) drag.moving = true;
    if (!drag.moving) return;
    if (moveColumn(s, drag, heads, order, cols)) rt.consumed = true;
    h->Left(drag.dx).Background(th.SurfacePressed).Opacity(0.9f);
    (void)k;
  }

  void grip(node* h, size_t k, const TableColumn& col) {
    bool rtl = h->rtl();
    node* g = nullptr;
    c.children(h, [&] {
      g = c.newElement(kindBox);
      g->Absolute().Top(0).Bottom(0).Width(z.grip());
      if (rtl) g->Left(0);
      else g->Right(0);
      g->role = roleNone;
      g->flags |= flagHover;
      g->SetCursor(cursorResizeX);
    });
    bool lit = hovered(g) || pressed(g);
    Color line = lit ? th.Accent : th.Border;
    drawOn(g, [line, rtl](listCanvas& cv, Rect r) {
      float radii[4] = {0, 0, 0, 0};
      float x = rtl ? r.X : r.X + r.W - 1;
      cv.fill(Rect{x, r.Y + 0.25f * r.H, 1, 0.5f * r.H}, radii, line);
    });
    // table() looked at drag.fit before building the header, so this request is taken up by its
    // next call.
    if (g->st && g->st->doubleClicks > 0) {
      drag.fit = col.key();
      rt.consumed = true;
    }
    auto [delta, held] = rt.dragged(g);
    // The grip sits on the left edge in right-to-left layout, where pulling left by 5 widens the
    // column by 5.
    float d = rtl ? -delta.X : delta.X;
    if (!held || d == 0) return;
    // Columns before this one that have no stored width are pinned at their laid-out width, so
    // they do not flex and shift the grip while it is dragged.
    for (size_t p = 0; p < k; p++) {
      const TableColumn& before = cols[static_cast<size_t>(order[p])];
      if (storedWidth(s.Columns, before) <= 0 && heads[p]->st) setWidth(s, before, heads[p]->st->w);
    }
    float w = storedWidth(s.Columns, col);
    // Starts from the width as limited, not as stored: with 300 stored and a maximum of 200, a
    // pull of -10 gives 190 at once. Without a stored width the laid-out one is used.
    float base = w > 0 ? std::max(col.MaxWidth > 0 ? std::min(w, col.MaxWidth) : w, 16.0f) : (h->st ? h->st->w : 0);
    setWidth(s, col, base + d);
    rt.consumed = true;
  }

  void rowContent(int i) {
    listFrame& f = s.frame;
    node* row = c.newElement(kindBox);
    row->Row().MinHeight(z.row()).AlignItems(Stretch);
    row->role = roleNone;
    // A group header is a single cell across the row, filled by one call with column 0.
    if (f.header(i)) {
      row->Padding(1.5f * z.s, 2.5f * z.s).AlignItems(Center).Background(th.Surface).FontWeight(600);
      c.children(row, [&] { cell(i, 0); });
      return;
    }
    if (!s.Selected && !s.Selection) {
      if (s.RoundRows) row->Radius(th.Radius);
      hoverFill(row, th.SurfaceHover);
    }
    c.children(row, [&] { cellBoxes(roleCell, [&](int j) { cell(i, j); }); });
  }
};

}  // namespace

node* table(context& c, ListState* given, const std::vector<TableColumn>& cols, int n,
            std::function<void(int row, int col)> cell, uint8_t kind) {
  engine& rt = *c.rt;
  node* el = c.newElement(kindBox);
  el->Column().Clip().FocusRing(false);
  el->flags |= flagFocusable;
  bool tree = kind == listTreeTable;
  el->widget = tree ? "OutlineTable" : "Table";
  el->role = tree ? roleTree : roleTable;
  ListState& s = given ? *given : coreLocal<ListState>(el, ElementKey("rows"), [] { return ListState{}; });
  tableDrag& drag = coreLocal<tableDrag>(el, ElementKey("drag"), [] { return tableDrag{}; });
  // Done before the header is built, which reads the sort.
  if (s.Sort && s.SortBy) *s.Sort = s.SortBy->empty() ? SortOrder{} : s.SortBy->front();
  const Theme& th = c.theme ? *c.theme : rt.defaultTheme();
  // Shared, because the row callback given to buildList keeps it alive for rows built after this
  // function returns.
  auto bp = std::make_shared<tableBuild>(c, rt, el, s, drag, cols, std::move(cell), th);
  tableBuild& b = *bp;
  b.z.s = th.Spacing > 0 ? th.Spacing : 4;
  b.cells = s.CellSelect && s.Selection;
  // Cleared on every call, so no columns linger once cell selection is turned off.
  s.tableCols.clear();
  if (b.cells) {
    listsRecord& r = listsOf(rt);
    if (!r.cellClick) {
      r.cellClick = [](listFrame& f, Modifiers m, float x, float y) { f.clickCell(m, x, y); };
      r.cellInBlock = [](listFrame& f, float x, float y) { return f.cellInBlockAt(x, y); };
    }
    for (int j : b.order) {
      const TableColumn& col = cols[static_cast<size_t>(j)];
      s.tableCols.push_back(tableCol{col.key(), j, col.RowHeader, 0});
    }
    // Works on the column list just filled, and comes before the block and cursor are read from s.
    fixCells(s);
    auto [lo, hi] = cellBlock(s);
    b.lo = lo;
    b.hi = hi;
    for (size_t k = 0; k < s.tableCols.size(); k++) {
      if (s.tableCols[k].id == s.Cells.Cursor) b.cursor = static_cast<int>(k);
    }
  }
  float least = leastWidth(s.Columns, cols, b.z.flexMin());
  if (!drag.fit.empty()) {
    b.fit = std::make_shared<tableFit>();
    b.fit->id = drag.fit;
    b.fit->layout = &s.Columns;
    b.fit->drag = &drag;
  }
  c.children(el, [&] {
    b.headerRow();
    node* div = coreDivider(c);
    div->role = roleNone;
    node* list = c.newElement(kindBox);
    list->widget = "List";
    list->role = roleNone;
    list->flags |= flagHover | flagScrollX | flagScrollY;
    // The list takes the height that the header and divider leave.
    list->Grow(1).BasisPercent(0);
    list->setRare().rowMinW = least;
    // Ties the header row to the list's horizontal scrolling, so titles stay above their cells.
    b.headRow->setRare().followX = list;
    buildList(c, list, el, &s, n, [bp](int i) { bp->rowContent(i); }, kind);
  });
  // A later pass of the frame replaces the fit of an earlier one, whose cells are gone.
  std::erase_if(listsOf(rt).fits, [&](const std::shared_ptr<tableFit>& f) { return f->drag == &drag; });
  if (b.fit) listsOf(rt).fits.push_back(b.fit);
  uint64_t id = el->id;
  drawOver(el, [id, &rt](listCanvas& cv, Rect r) {
    if (rt.focused != id || !rt.focusVisible) return;
    float radii[4] = {0, 0, 0, 0};
    cv.focusRing(r, radii);
  });
  return el;
}

Element Table(Context& ctx, ListState* s, const std::vector<TableColumn>& cols, int n,
              std::function<void(int row, int col)> cell) {
  engine* rt = ctx.runtime();
  // Without an open parent, or on a closed engine, nothing is built and an empty Element is
  // returned before openListCall, which keeps the open and close calls paired.
  if (!rt || rt->closed || !rt->c.parent) return Element();
  openListCall(*rt);
  node* e = table(rt->c, s, cols, n, std::move(cell), listTable);
  closeListCall(*rt);
  return Element::of(e);
}

}  // namespace vexa::ui
