/*
 * Checks the column model with plain calls, then a whole table built in a 600 by 300 test window
 * and driven by simulated presses, moves and keys. The window tests share a fixture whose view
 * declares the table again from the fields a test has set. What must outlast a frame sits in the
 * fixture's ListState and in the tableDrag kept on the table's node. Input takes effect when a
 * frame runs, so tests send input, call frame() and then read the state or the nodes. Node
 * positions come from the last layout, hence the frame before the first press.
 */
#include "vexa/ui/table.h"

#include <gtest/gtest.h>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/state.h"

namespace vexa::ui {
namespace {

using testing::Text;

// Leaves ID empty, so the title is also the column's key. A zero max means no upper bound; a zero
// min still leaves the general least width of 16.
TableColumn column(const char* title, float width, float min = 0, float max = 0) {
  TableColumn c;
  c.Title = title;
  c.Width = width;
  c.MinWidth = min;
  c.MaxWidth = max;
  return c;
}

// Makes the columns all 100 wide, which keeps the drag distances and sums in the tests easy to
// check.
std::vector<TableColumn> named(std::initializer_list<const char*> ids) {
  std::vector<TableColumn> out;
  for (const char* id : ids) out.push_back(column(id, 100));
  return out;
}

TEST(UITable, OrderSkipsUnknownFixedAndRepeatedKeys) {
  struct tc {
    const char* name;
    std::vector<std::string> order;
    std::vector<int> fixed;
    std::vector<int> want;
  };
  // Fixed columns take their own places first, and the remembered keys fill the gaps in order.
  // With a and c fixed and the order d, b, places 1 and 3 get d and b: 0, 3, 2, 1. In the last
  // case c holds place 2, d and a fill places 0 and 1, and the forgotten b gets what is left.
  const tc cases[] = {
      {"empty", {}, {}, {0, 1, 2, 3}},
      {"user order, forgotten columns last", {"c", "a"}, {}, {2, 0, 1, 3}},
      {"unknown and repeated keys ignored", {"x", "d", "d", "b", "x"}, {}, {3, 1, 0, 2}},
      {"fixed columns keep their place", {"d", "b"}, {0, 2}, {0, 3, 2, 1}},
      {"a fixed key in the order is ignored", {"c", "d", "a"}, {2}, {3, 0, 2, 1}},
  };
  for (const tc& c : cases) {
    auto cols = named({"a", "b", "c", "d"});
    for (int j : c.fixed) cols[static_cast<size_t>(j)].Fixed = true;
    EXPECT_EQ(arrange(TableLayout{c.order, {}}, cols), c.want) << c.name;
  }
}

TEST(UITable, WidthsAreClampedAndNeverBelowSixteen) {
  struct tc {
    float width, min, max, want;
  };
  // The third case has a minimum above its maximum: 300 is cut to 200, then raised to 250, so the
  // minimum wins.
  for (tc c : {tc{5, 0, 0, 16}, tc{300, 0, 200, 200}, tc{300, 250, 200, 250}, tc{1000, 0, 0, 1000}}) {
    TableColumn col = column("a", c.width, c.min, c.max);
    // An empty layout remembers no width, so the declared one is clamped.
    EXPECT_EQ(fixedWidth(col, storedWidth(TableLayout{}, col)), c.want) << c.width << " " << c.min << " " << c.max;
  }
  ListState s;
  TableColumn col = column("a", 100, 40);
  // Copied before the first setWidth: a map shared with the copy and changed in place would show
  // the new width here.
  TableLayout kept = s.Columns;
  setWidth(s, col, 5);
  EXPECT_EQ(s.Columns.Widths.at("a"), 40);
  EXPECT_TRUE(kept.Widths.empty()) << "a copy the application kept is not changed";
  setWidth(s, col, 5000);
  EXPECT_EQ(s.Columns.Widths.at("a"), 5000) << "no upper bound without MaxWidth";
  col.Fixed = true;
  EXPECT_EQ(storedWidth(s.Columns, col), 100) << "a stored width is ignored for a fixed column";
  auto cols = named({"a", "b"});
  // Width 0 makes b flexible, so it counts with the given least width: 100 + 60 = 160.
  cols[1].Width = 0;
  EXPECT_EQ(leastWidth(TableLayout{}, cols, 60), 160);
}

TEST(UITable, TheSortCycle) {
  using O = std::vector<SortOrder>;
  // The flag means descending. Clicks with add take a key from absent to ascending at the end, to
  // descending in place, to removed. A plain click flips a key only if it is the first; b is
  // second here, so it starts again as ascending and drops a.
  const O ab{{"a", false}, {"b", true}};
  struct tc {
    const char* name;
    O by;
    const char* key;
    bool add;
    O want;
  };
  const tc cases[] = {
      {"plain click on the primary flips it", ab, "a", false, {{"a", true}}},
      {"plain click on another sorts by it alone", ab, "b", false, {{"b", false}}},
      {"plain click on an absent key", ab, "c", false, {{"c", false}}},
      {"added key goes last", ab, "c", true, {{"a", false}, {"b", true}, {"c", false}}},
      {"ascending becomes descending in place", ab, "a", true, {{"a", true}, {"b", true}}},
      {"descending is removed", ab, "b", true, {{"a", false}}},
  };
  for (const tc& c : cases) {
    O before = c.by;
    EXPECT_EQ(sortClicked(c.by, c.key, c.add), c.want) << c.name;
    EXPECT_EQ(c.by, before) << "the given list is kept";
  }
}

// A window showing one table of 100-wide columns a to d.
struct tableWindow {
  ListState s;
  std::vector<TableColumn> cols = named({"a", "b", "c", "d"});
  int n = 20;
  std::vector<std::pair<int, int>> calls;  // cell callback calls of the last frame
  Element el;
  // The callback holds the address of this object, so a tableWindow must stay where it was built
  // for as long as win may call view.
  testing::window win;
  bool rtl = false;
  tableWindow() : win([this](Context& ctx) { view(ctx); }, 600, 300) {}
  void view(Context& ctx) {
    // Emptied on entry, so the counts cover one run of view and do not add up over frames.
    calls.clear();
    if (rtl) ctx.Root().Direction(RightToLeft);
    el = Table(ctx, &s, cols, n, [this, ctx](int i, int j) mutable {
      calls.push_back({i, j});
      Text(ctx, "x").Height(10);
    });
    el.Size(600, 300);
  }
  void frame() { win.frame(); }
  // The header row is the first child of the table's node. It exists once a frame has been built,
  // so call frame() first.
  node* headerRow() { return s.frame.owner->first; }
  // The header cell at display position k.
  node* head(int k) {
    node* c = headerRow()->first;
    for (int i = 0; i < k; i++) c = c->next;
    return c;
  }
  // The centre of a header cell, where a press lands on the header itself and not on the grip at
  // its edge.
  Point mid(int k) { return Point{head(k)->x + head(k)->w / 2, head(k)->y + head(k)->h / 2}; }
  // The body cell of row i at display position k.
  node* cellAt(int i, int k) {
    // The row's node holds a box whose children are the cells. The list is virtual, so row i must
    // be among the rows built in the last frame.
    node* c = s.frame.built(i)->e->first->first;
    for (int j = 0; j < k; j++) c = c->next;
    return c;
  }
  // Sends press and release before a single frame, so on return the state already reflects the
  // click.
  void clickCell(int i, int k, Modifiers m = 0) {
    node* c = cellAt(i, k);
    float x = c->x + c->w / 2, y = c->y + c->h / 2;
    win.press(x, y, 0, 1, m);
    win.release(x, y, 0, 1, m);
    frame();
  }
};

TEST(UITable, HeaderCellsTakeTheColumnWidths) {
  tableWindow t;
  // The clamping of the model test, now seen in the laid-out cells: 5 becomes 16, 300 is cut to
  // 200 by its maximum, and 300 ends at 250 where the minimum exceeds the maximum.
  t.cols[0].Width = 5;
  t.cols[1].Width = 300;
  t.cols[1].MaxWidth = 200;
  t.cols[2].Width = 300;
  t.cols[2].MinWidth = 250;
  t.cols[2].MaxWidth = 200;
  t.frame();
  EXPECT_EQ(t.head(0)->ls.width.v, 16) << "its padding may make the box wider";
  EXPECT_EQ(t.head(1)->w, 200);
  EXPECT_EQ(t.head(2)->w, 250);
  EXPECT_EQ(t.s.frame.owner->role, roleTable);
  EXPECT_EQ(t.head(0)->role, roleColumnHeader);
}

TEST(UITable, AHeaderMovesAfterFourPointsAndPassesHalfItsNeighbour) {
  tableWindow t;
  SortOrder sort;
  // Sorting is switched on so that the release at the end could sort; without it the last check on
  // sort would prove nothing.
  t.s.Sort = &sort;
  for (auto& c : t.cols) c.Sortable = true;
  t.frame();
  Point p = t.mid(0);
  t.win.press(p.X, p.Y);
  t.frame();
  // Looks up the table's own drag state by its key. It is held by reference, so d shows what later
  // frames do to it.
  tableDrag& d = coreLocal<tableDrag>(t.s.frame.owner, ElementKey("drag"), [] { return tableDrag{}; });
  // dx counts from the point of the press, not from the previous move.
  auto moveTo = [&](float dx) {
    t.win.move(p.X + dx, p.Y);
    t.frame();
  };
  moveTo(4);
  EXPECT_EQ(d.id, "a");
  EXPECT_FALSE(d.moving) << "4 points is no move";
  moveTo(4.5f);
  EXPECT_TRUE(d.moving);
  moveTo(50);
  EXPECT_TRUE(t.s.Columns.Order.empty()) << "not past half of the 100-wide neighbour";
  // Just past half of b's 100, so a and b change places. The header's own place is now 100 further
  // on, and the offset becomes 50.5 - 100 = -49.5, which keeps the header under the pointer.
  moveTo(50.5f);
  EXPECT_EQ(t.s.Columns.Order, (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_NEAR(d.dx, -49.5f, 1e-4) << "the offset drops by the neighbour's width";
  t.win.release(p.X + 50.5f, p.Y);
  t.frame();
  // One more frame, so that a sort arriving a pass late would be caught too.
  t.frame();
  EXPECT_EQ(sort, SortOrder{}) << "releasing a moved header does not sort";
  EXPECT_TRUE(d.id.empty());
}

TEST(UITable, AFixedNeighbourIsNeverPassed) {
  tableWindow t;
  t.cols[1].Fixed = true;
  t.frame();
  Point p = t.mid(0);
  t.win.press(p.X, p.Y);
  t.frame();
  // 60 is past half of the neighbour and 120 past all of it, so either would have moved the column
  // if b were not fixed.
  for (float dx : {10.0f, 60.0f, 120.0f}) {
    t.win.move(p.X + dx, p.Y);
    t.frame();
  }
  EXPECT_TRUE(t.s.Columns.Order.empty());
}

TEST(UITable, ShiftClicksAddSortKeys) {
  tableWindow t;
  std::vector<SortOrder> by;
  // Starts with a key no column has, to show that the table overwrites Sort from SortBy.
  SortOrder sort{"zzz", true};
  t.s.SortBy = &by;
  t.s.Sort = &sort;
  for (auto& c : t.cols) c.Sortable = true;
  t.frame();
  EXPECT_EQ(sort, SortOrder{}) << "Sort follows an empty SortBy";
  auto clickHead = [&](int k, Modifiers m) {
    Point p = t.mid(k);
    t.win.press(p.X, p.Y, 0, 1, m);
    t.win.release(p.X, p.Y, 0, 1, m);
    t.frame();
  };
  clickHead(0, 0);
  EXPECT_EQ(by, (std::vector<SortOrder>{{"a", false}}));
  clickHead(1, ModShift);
  EXPECT_EQ(by, (std::vector<SortOrder>{{"a", false}, {"b", false}}));
  EXPECT_EQ(t.head(1)->rare().sort, sortAscending);
  // The second and third Shift clicks on b: ascending turns to descending, then the key is
  // dropped.
  clickHead(1, ModShift);
  clickHead(1, ModShift);
  EXPECT_EQ(by, (std::vector<SortOrder>{{"a", false}}));
  clickHead(0, ModShift);
  clickHead(0, ModShift);
  EXPECT_TRUE(by.empty());
  EXPECT_EQ(sort, SortOrder{}) << "Sort becomes the zero order";
}

TEST(UITable, AGroupHeaderRowCallsTheCellCallbackOnce) {
  tableWindow t;
  // Four rows fit in the window, so rows 1 and 2 are both built and their calls can be counted.
  t.n = 4;
  t.s.Header = [](int i) { return i == 2; };
  t.frame();
  int header = 0, plain = 0;
  for (auto [i, j] : t.calls) {
    if (i == 2) {
      header++;
      EXPECT_EQ(j, 0);
    } else if (i == 1) {
      plain++;
    }
  }
  EXPECT_EQ(header, 1);
  EXPECT_EQ(plain, 4);
}

TEST(UITable, AGripDoubleClickFitsTheColumnToItsBuiltCells) {
  tableWindow t;
  t.frame();
  tableDrag& d = coreLocal<tableDrag>(t.s.frame.owner, ElementKey("drag"), [] { return tableDrag{}; });
  // The grip is the last child of its header cell.
  node* g = t.head(1)->last;
  float x = g->x + g->w / 2, y = g->y + g->h / 2;
  t.win.press(x, y, 0, 1);
  t.win.release(x, y, 0, 1);
  // The last argument is the click count; the 2 is what makes this a double click.
  t.win.press(x, y, 0, 2);
  t.win.release(x, y, 0, 2);
  t.frame();
  EXPECT_TRUE(d.fit.empty()) << "the fit ran in the frame of the double click";
  ASSERT_TRUE(t.s.Columns.Widths.contains("b"));
  float fitted = t.s.Columns.Widths.at("b");
  EXPECT_GT(fitted, 0);
  EXPECT_LT(fitted, 100) << "a one-letter title and cells need less than the declared width";
  EXPECT_EQ(t.head(1)->w, fitted) << "in the frame of the fit";
  // No fit is waiting any more, so this frame takes the width from the stored one.
  t.frame();
  EXPECT_EQ(t.head(1)->w, fitted);
}

TEST(UITable, GripsResizeAndPinTheFlexibleColumnsBefore) {
  tableWindow t;
  t.cols[0].Width = 0;  // flexible, before the resized column
  t.cols[3].Width = 0;  // flexible and last: no grip
  t.cols[2].Fixed = true;
  t.frame();
  // A header without a grip still has a last child, such as its title, so the absolute placement
  // tells the two apart.
  auto grip = [&](int k) -> node* {
    node* g = t.head(k)->last;
    return g && (g->flags & flagAbsolute) ? g : nullptr;
  };
  EXPECT_EQ(grip(3), nullptr) << "a flexible last column";
  EXPECT_EQ(grip(2), nullptr) << "a fixed column";
  ASSERT_NE(grip(1), nullptr);
  // Read before the drag, since this laid-out width is what gets stored for a. If a stayed
  // flexible it would give up room as b grew, and the edge being dragged would drift away from the
  // pointer.
  float flexA = t.head(0)->w;
  node* g = grip(1);
  float x = g->x + g->w / 2, y = g->y + g->h / 2;
  t.win.press(x, y);
  t.frame();
  t.win.move(x + 30, y);
  t.frame();
  t.win.release(x + 30, y);
  t.frame();
  // The declared 100 plus the 30 dragged.
  EXPECT_EQ(t.s.Columns.Widths.at("b"), 130);
  EXPECT_EQ(t.s.Columns.Widths.at("a"), flexA) << "the flexible column before it is pinned";
  EXPECT_EQ(t.head(1)->w, 130);
}

TEST(UITable, HeadersWithoutASortAreNotPressable) {
  tableWindow t;
  // Sortable alone is not enough: until the ListState has a Sort or SortBy to write to, a click
  // has nothing to change.
  for (auto& c : t.cols) c.Sortable = true;
  t.frame();
  EXPECT_FALSE(t.head(0)->flags & flagClickable);
  std::vector<SortOrder> by{{"a", false}, {"c", true}};
  t.s.SortBy = &by;
  t.frame();
  EXPECT_TRUE(t.head(0)->flags & flagClickable);
  // Title, place number, arrow (and the grip).
  node* num = t.head(2)->first->next;
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(num->ls.text, "2") << "with two sort keys the headers show their places";
  EXPECT_EQ(t.head(2)->rare().sort, sortDescending);
  EXPECT_EQ(t.head(1)->rare().sort, sortNone);
}

TEST(UITable, CellBlocks) {
  tableWindow t;
  Selection<int> sel;
  t.s.Selection = &sel;
  t.s.CellSelect = true;
  t.cols[0].RowHeader = true;
  t.frame();
  t.frame();
  t.clickCell(3, 2);
  EXPECT_EQ(t.s.Cells, (ColumnRange{"c", "c", false})) << "a click selects one cell";
  EXPECT_TRUE(sel.Has(3));
  EXPECT_TRUE(t.s.CellSelected(3, 2));
  EXPECT_FALSE(t.s.CellSelected(3, 1));
  // A ColumnRange lists cursor, anchor and the whole-row flag. Shift moves the cursor to d and
  // leaves the anchor on c, while SelectedColumns gives the block in display order whichever end
  // the cursor is at.
  t.clickCell(3, 3, ModShift);
  EXPECT_EQ(t.s.Cells, (ColumnRange{"d", "c", false})) << "Shift-click extends the block";
  EXPECT_EQ(t.s.SelectedColumns(), (std::vector<std::string>{"c", "d"}));
  // Without Shift the click starts afresh, so row 3 leaves the selection and the length is 1.
  t.clickCell(5, 0);
  EXPECT_TRUE(t.s.Cells.All) << "a row-header cell selects the whole row";
  EXPECT_EQ(sel.Len(), 1);
  EXPECT_TRUE(t.s.CellSelected(5, 0));
  t.s.SelectColumns("b", "d");
  EXPECT_EQ(sel.Len(), t.n) << "every row";
  EXPECT_EQ(t.s.SelectedColumns(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_FALSE(t.s.CellSelected(7, 0)) << "the row-header column is no part of a block";
}

// With cell selection, assistive technology sees every body cell as selectable, and the cells
// of the block as selected.
TEST(UITable, CellsOfACellSelectingTableAreSelectableToAssistiveTechnology) {
  tableWindow t;
  Selection<int> sel;
  t.s.Selection = &sel;
  t.s.CellSelect = true;
  t.frame();
  t.frame();
  t.clickCell(3, 2);
  t.frame();
  platform::AccessTree tree = t.win.rt.accessTree();
  // A node absent from the tree yields no states, which would satisfy the negative checks below.
  // The selectable check on the same cell rules that out.
  auto states = [&](const node* n) {
    for (const auto& a : tree.Nodes) {
      if (a.ID == n->id) return a.States;
    }
    return platform::AccessStates(0);
  };
  // The selected cell, one in the same row and one in the same column: the block must be bounded
  // both ways.
  platform::AccessStates in = states(t.cellAt(3, 2)), beside = states(t.cellAt(3, 1)), other = states(t.cellAt(4, 2));
  EXPECT_TRUE(in & accessSelectable);
  EXPECT_TRUE(in & accessChecked) << "the block's cell is selected";
  EXPECT_TRUE(beside & accessSelectable);
  EXPECT_FALSE(beside & accessChecked);
  EXPECT_TRUE(other & accessSelectable);
  EXPECT_FALSE(other & accessChecked);
}

TEST(UITable, ARowHeaderHeaderSelectsEveryRowAndColumn) {
  tableWindow t;
  Selection<int> sel;
  t.s.Selection = &sel;
  t.s.CellSelect = true;
  t.cols[0].RowHeader = true;
  // Sortable and with a Sort to write to, so that only the row-header rule keeps the click from
  // sorting.
  t.cols[0].Sortable = true;
  SortOrder sort;
  t.s.Sort = &sort;
  t.frame();
  Point p = t.mid(0);
  t.win.click(p.X, p.Y);
  t.frame();
  EXPECT_EQ(sel.Len(), t.n);
  EXPECT_TRUE(t.s.Cells.All);
  EXPECT_EQ(t.win.rt.focused, t.s.frame.ownerID) << "the table takes the focus";
  EXPECT_EQ(sort, SortOrder{}) << "a row-header column never sorts";
}

TEST(UITable, CursorColumnKeysFollowTheLayoutDirection) {
  for (bool rtl : {false, true}) {
    // A new window per direction, so no selection or cursor carries over.
    tableWindow t;
    t.rtl = rtl;
    Selection<int> sel;
    t.s.Selection = &sel;
    t.s.CellSelect = true;
    t.frame();
    t.frame();
    // Puts the cursor on c, which has a neighbour on both sides. Right to left, b lies to the
    // right of c, so the Right key goes to b instead of d.
    t.clickCell(3, 2);
    // Sets the focus directly, so that the keys reach the table.
    t.win.rt.focused = t.s.frame.ownerID;
    t.win.key(KeyRight);
    t.frame();
    EXPECT_EQ(t.s.Cells.Cursor, rtl ? "b" : "d") << (rtl ? "right to left" : "left to right");
    t.win.key(KeyRight, ModShift);
    t.frame();
    EXPECT_EQ(t.s.Cells.Anchor, rtl ? "b" : "d") << "Shift keeps the anchor";
  }
}

TEST(UITable, HeaderAndCellMenusOpenNativelyAndDeliverTheirChoice) {
  tableWindow t;
  Selection<int> sel;
  // Row 1 is selected beforehand to show that the secondary press replaces the selection and does
  // not add to it.
  sel.Add(1);
  t.s.Selection = &sel;
  std::vector<std::string> got;
  // The callback runs once to fill the menu and again after the choice, when Chosen() is true for
  // the item picked. Only that second run adds to got.
  t.s.HeaderMenu = [&](Menu& m, int col) {
    if (m.Item("Hide " + std::to_string(col)).Chosen()) got.push_back("hide " + std::to_string(col));
  };
  t.s.CellMenu = [&](Menu& m, int row, int col) {
    m.Item("Open");
    if (m.Item("Copy " + std::to_string(row) + "," + std::to_string(col)).Chosen()) {
      got.push_back("copy " + std::to_string(row) + "," + std::to_string(col));
    }
  };
  t.frame();
  t.frame();
  auto& fake = t.win.fake;

  // A secondary press on a body cell: the cell's menu, and the row under it becomes the selection.
  node* cell = t.cellAt(4, 2);
  t.win.press(cell->x + 5, cell->y + 5, 1);
  t.frame();
  ASSERT_EQ(fake.menus.size(), 1u);
  ASSERT_EQ(fake.menus[0].Items.size(), 2u);
  EXPECT_EQ(fake.menus[0].Items[1].Label, "Copy 4,2");
  EXPECT_TRUE(sel.Has(4));
  EXPECT_EQ(sel.Len(), 1) << "the press selects the row under the menu";
  // Choices count from 1, so 2 picks the Copy item at index 1.
  fake.menuChosen(2);
  t.frame();
  EXPECT_EQ(got, (std::vector<std::string>{"copy 4,2"})) << "replayed in the next pass";

  // A header cell gives its column; the header row outside the cells gives -1.
  Point h = t.mid(3);
  t.win.press(h.X, h.Y, 1);
  t.frame();
  ASSERT_EQ(fake.menus.size(), 2u);
  EXPECT_EQ(fake.menus[1].Items[0].Label, "Hide 3");
  // Two columns of 100 leave the right part of the 600-wide header row without cells, and the
  // press 5 from its end lands there.
  t.cols.resize(2);
  t.frame();
  node* row = t.headerRow();
  t.win.press(row->x + row->w - 5, row->y + 5, 1);
  t.frame();
  ASSERT_EQ(fake.menus.size(), 3u);
  EXPECT_EQ(fake.menus[2].Items[0].Label, "Hide -1");
  fake.menuChosen(1);
  t.frame();
  EXPECT_EQ(got.back(), "hide -1");
}

}  // namespace
}  // namespace vexa::ui
