#pragma once

// Virtual lists: of n rows only those near the viewport are built in a pass. The application
// keeps a ListState (or lets the list keep one per element) and supplies a row builder; the
// list decides which rows to build, measures them into a height index with estimates for the
// rest, and places them. It keeps its place by an anchor row and a pixel inset rather than a
// scroll offset, re-finding the anchor by key when rows come and go, and reports a synthetic
// scroll offset and content height so that scroll bars, wheels and reveals work on it.
//
// The same row engine serves plain lists, tables, outlines and grids (the list kinds below),
// with selection, keyboard navigation, type-ahead, reordering, drag selection and cell blocks.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vexa/ui/access.h"
#include "vexa/ui/api.h"
#include "vexa/ui/flatmap.h"
#include "vexa/ui/listheights.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/rowkeys.h"

namespace vexa::ui {

class context;
class engine;
struct node;
struct Theme;
struct ListState;
struct listFrame;
// A context menu being filled (the menus of the toolkit).
class Menu;

// List kinds.
inline constexpr uint8_t listPlain = 0, listTable = 1, listTree = 2, listTreeTable = 3, listGrid = 4;

// One key of a table's sort: a column key and its direction.
struct SortOrder {
  std::string Column;
  bool Descending = false;
  bool operator==(const SortOrder&) const = default;
};

// The selected columns of a cell block: from the anchor column to the cursor column (ids), or
// every column.
struct ColumnRange {
  std::string Cursor, Anchor;
  bool All = false;
  bool operator==(const ColumnRange&) const = default;
};

// The user's choices of a table's columns: their order by key and the widths they resized.
struct TableLayout {
  std::vector<std::string> Order;
  std::map<std::string, float> Widths;
  bool operator==(const TableLayout&) const = default;
};

// One column of a table as the cell selection sees it, in display order.
struct tableCol {
  std::string id;
  int col = 0;
  bool rowHeader = false;
  uint64_t head = 0;  // the header cell's element id
};

// The pending scroll request of a list.
struct listRequest {
  bool set = false, end = false, near = false, offset = false, hint = false;
  int row = 0;
  Align align = Start;  // Start, Center or End
  double y = 0;
};

// A row built in the last pass, by its element id.
struct listRowID {
  int row = 0;
  RowKey key;
};

// What the list knew about its end in one frame (for the follow glide).
struct followMark {
  bool seen = false;
  int row = 0;
  RowKey key;
  double below = 0, content = 0, height = 0;
  float width = 0;
  bool hugs = false;
};

// The cache of the header lookup.
struct listHeader {
  int row = -1, from = 0, stop = 0;
  bool ok = false;
};

// A row built in this pass.
struct listRow {
  int i = 0;
  RowKey key;
  node* e = nullptr;
  double y = 0;  // top, relative to the list element's top edge, set by layout
};

// What code inside a row builder can ask about the row being built.
struct rowBuild {
  listFrame* f = nullptr;
  int i = -1;
  RowKey key;
  bool clicked = false, chosen = false, dbl = false;
};

// What a public row builder receives.
struct ListRow {
  ui::Context Context;
  int Index = 0;
  Element Owner;  // the list element
  bool selected = false;
  // Whether the row is selected; false once the list element is not of the current pass.
  bool Selected() const;
  // Whether the keyboard focus lies within the list element.
  bool ListFocused() const;
};

// The value carried while rows are dragged.
struct rowDrag {
  ListState* s = nullptr;
  std::vector<int> rows;  // ascending
  int dragCount() const { return static_cast<int>(rows.size()); }
};

// How a grid-kind list split its items into columns in this pass: the column count it built
// with, the least width of a column and the gap between columns. Layout asks for another frame
// when the width it is given holds another count.
struct gridFitRecord {
  int cols = 0;  // 0: no record
  float minW = 0, gap = 0;
};

// One pass of one list.
struct listFrame {
  context* c = nullptr;
  node* e = nullptr;      // the list element, holding the rows
  node* owner = nullptr;  // takes focus and input: the list element or the table around it
  uint64_t ownerID = 0, listID = 0;
  ListState* s = nullptr;
  int n = 0;
  std::function<void(int)> row;
  std::function<void(int, Element)> rowIn;  // or one that fills and styles the row element
  uint64_t frame = 0;
  int pass = 0;
  bool flat = false, tree = false, grid = false;
  gridFitRecord gridFit;  // grid kind, set by the grid's builder
  const Theme* theme = nullptr;
  std::vector<listRow> rows;  // in building order
  idMap<int> at;              // row index -> position in rows
  rowBuild rb;

  // The key of row i, and whether it is a section header.
  RowKey keyOf(int i) const;
  bool header(int i) const;
  // A built row, or null.
  listRow* built(int i);
  // This frame belongs to the running pass of its engine.
  bool current() const;

  // Selection by pointer (row input handler) and keys (owner input handler).
  void click(int i, Modifiers mods);
  void clickAt(int i, Modifiers mods, float x, float y);
  bool chosenAt(int i, float x, float y);
  void navigate();
  void dragSelect();
  void reorder();
  // Selection operations.
  void choose(int i);
  void toggle(int i);
  // reveal false leaves the scrolling to the caller (a drag selection's autoscroll).
  void extendBy(int i, bool keep, bool span, bool reveal = true);
  void lead(int i, bool pivot, bool reveal = true);
  void chooseAll();
  void chooseAllColumns();
  int step(int i, int d);
  int typed(std::string_view text);
  std::vector<int> dragged(int i);
  int dropAt(double y);
  void pickForMenu();
  // Cells of a cell-selecting table.
  bool cellSelecting() const;
  void cellKeys(bool collapse, bool all);
  void clickCell(Modifiers mods, float x, float y);
  bool cellInBlockAt(float x, float y);
  int columnAt(float x, float y);
  void revealColumn(int k);
  void startDragCells(float x, float y, bool extend);
  void dragCells();
  int rowAtPointer();
  // The current row: *Selected, or lead when only Selection is set.
  int currentRow() const;
  void setCurrent(int i);
  bool selectable() const;
  bool multiple() const;
  bool isSelected(int i) const;
  void markChanged();
  void markConsumed();
};

// The list kept by an application (or by the list element under the local key "list").
struct ListState {
  ui::Handle Handle;
  // The identity of row i; without it the row's key is i.
  std::function<RowKey(int)> Key;
  // The anchor row is not re-found by key after a data change.
  bool KeepOffset = false;
  // The list sticks to its last row while scrolled to the end; appended content glides in
  // with FollowAnimation when set.
  bool FollowEnd = false;
  std::optional<Animation> FollowAnimation;
  // Single selection: the selected row or -1.
  int* Selected = nullptr;
  // Multiple selection: the keys of the selected rows.
  Selector* Selection = nullptr;
  // A context-menu press does not select the row under the pointer.
  bool MenuKeepsSelection = false;
  // Row text for accessibility and type-ahead; section headers.
  std::function<std::string(int)> Label;
  std::function<bool(int)> Header;
  // Drag-to-reorder: the dragged rows and the insertion index.
  std::function<void(const std::vector<int>& rows, int to)> Reorder;
  bool DragSelect = false, CellSelect = false;
  ColumnRange Cells;
  // Tables only.
  SortOrder* Sort = nullptr;
  std::vector<SortOrder>* SortBy = nullptr;
  TableLayout Columns;
  std::function<void(Menu&, int col)> HeaderMenu;
  std::function<void(Menu&, int row, int col)> CellMenu;
  bool RoundRows = false;

  // Scroll requests, carried out by the next layout of the list.
  void ScrollTo(int row, Align align = Start);
  void ScrollIntoView(int row);
  void ScrollToEnd();
  // The first and last rows visible after the last layout, (0, -1) before it.
  std::pair<int, int> Visible();
  bool AtEnd();
  // Focus and shortcuts of the list's owner, while the list is shown in c's current pass.
  bool Focused(const Context& c) const;
  bool FocusWithin(const Context& c) const;
  bool Focus(const Context& c);
  bool Shortcut(const Context& c, Modifiers mods, ui::Key key) const;
  // Extends the multiple selection from the pivot to row, as a Shift-click would.
  void ExtendTo(int row);
  // Cell blocks of tables and drag selection.
  bool CellSelected(int row, int col) const;
  std::vector<std::string> SelectedColumns() const;
  void SelectColumns(const std::string& from, const std::string& to);
  bool DragSelecting() const;

  // --- The list's own bookkeeping.
  int anchor = 0;
  double inset = 0;
  RowKey anchorKey;
  bool following = false, started = false;
  channel followLag;
  followMark follow, followWas;
  channel followBase;
  uint64_t followFrame = 0;
  bool laidOut = false;
  double wroteY = 0;
  listRequest req;
  listHeights heights;
  bool scrolled = false;
  float width = 0;
  double gap = 0, padTop = 0, border = 0;
  int first = 0, last = -1;
  bool atEnd = false, read = false;
  int selRow = -1;
  RowKey selKey;
  int lead = -1, pivot = -1, span = 0;
  RowKey pivotKey;
  int pivotRow = -1;
  listHeader header;
  idMap<listRowID> rows;
  listFrame frame;
  struct {
    bool set = false;
    uint64_t id = 0;
    float x = 0, y = 0;
    uint64_t frame = 0;
  } menuPick;
  struct {
    bool on = false, add = false;
    int from = 0;
    uint64_t id = 0;
    std::string fromCol;
  } dragSel;
  std::vector<tableCol> tableCols;

  // Operations of the list engine.
  int find(const RowKey& k, int near, int n) const;
  int headerAbove(int i, int n);
};

// What a List without a row builder keeps for the chained setters.
struct listSpec {
  ListState* state = nullptr;
  int count = 0;
  bool built = false;
};

// *Public builders.* Zero Elements outside a frame or on a closed window.
Element List(Context& c, ListState* s, int n);
Element List(Context& c, ListState* s, int n, std::function<void(int)> row);
// A row builder given the list's own row element to fill and style as its row, where the form
// above puts the row it builds inside that element: one element a row fewer.
Element List(Context& c, ListState* s, int n, std::function<void(int, Element)> row);
// A grid of n items on a virtual list: each row holds as many columns of at least minWidth
// points, gap points apart, as the list's width takes (one at least), and rows stand gap
// points apart; cell builds item i inside its column's box. When the width changes to hold
// another count, the next frame splits the items again.
Element GridList(Context& c, ListState* s, int n, float minWidth, float gap, std::function<void(int)> cell);
template <class R1, class R2, class... R>
Element List(Context&, ListState*, int, R1&&, R2&&, R&&...) {
  fail("ui: List accepts one row builder");
}

// *Builders behind the facade.*
node* coreList(context& c, ListState* s, int n, std::function<void(int)> row);
void buildList(context& c, node* e, node* owner, ListState* s, int n, std::function<void(int)> row, uint8_t kind,
               std::function<void(int, Element)> rowIn = nullptr);
// The list state shown by a list element (its own one when the caller gave none).
ListState* ownListState(node* e, ListState* given);

// *Layout* (called by the box layout and the reveal code).
void layoutList(node* e, float w, float h);
void relayoutList(node* e, node* row, double y);
float listHeight(node* e);
// The row index of a list element's child (-1 for a child that is not a row) and the count.
std::pair<int, int> listRowOf(const node* list, const node* child);

// The element of the row being built whose ancestors include n (the nearest list row), or null.
node* enclosingRow(node* n);
// The row being built in this window, or null.
rowBuild* buildingRow(engine& rt);

// The simple case folding of a character.
char32_t foldCase(char32_t c);

// The binding of a selectable row: its list and index, and what its last press did.
struct listRowInput {
  listFrame* f = nullptr;
  int i = 0;
  bool rowPressed = false, pressChose = false;
};
listRowInput* rowInputOf(state* st);

// The cell block of a table: display positions from lo to hi (empty: 0, -1); the repair of
// the cursor and anchor columns when they name no usable column.
std::pair<int, int> cellBlock(const ListState& s);
void fixCells(ListState& s);

// The selected look: Accent fill and AccentText text, or only marked as not selected.
void selectedLook(node* n, bool on);

// Roles of list elements.
constexpr uint8_t roleOf(Role r) { return static_cast<uint8_t>(r); }
inline constexpr uint8_t roleNone = roleOf(Role::None), roleList = roleOf(Role::List), roleTable = roleOf(Role::Table),
                         roleTableRow = roleOf(Role::TableRow), roleCell = roleOf(Role::Cell),
                         roleColumnHeader = roleOf(Role::ColumnHeader), roleTree = roleOf(Role::Tree),
                         roleTreeItem = roleOf(Role::TreeItem), roleListItem = roleOf(Role::ListItem);

}  // namespace vexa::ui
