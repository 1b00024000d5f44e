#pragma once

// Tables: a header row over a virtual list whose rows hold one cell per column. The column
// model turns the declared columns and the user's remembered order and widths (the Columns of
// the ListState) into the display order and each cell's width; header grips resize columns,
// header drags move them, a double click on a grip fits a column to the cells built.

#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/list.h"

namespace vexa::ui {

class context;
struct node;

// One declared column; its number is its place in the declaration.
struct TableColumn {
  std::string Title;
  std::string ID;  // the column's key; Title when empty
  float Width = 0;  // 0 or less: flexible
  float MinWidth = 0, MaxWidth = 0;
  ui::Align Align = ui::Start;  // Center or End place the content along the row
  bool Sortable = false;
  // Keeps its declared place and width: never moved, never resized.
  bool Fixed = false;
  bool RowHeader = false;

  const std::string& key() const { return ID.empty() ? Title : ID; }
};

// The press on a header: its column key, the drag so far, whether it became a move, and a
// column whose fit a double click on its grip asked for.
struct tableDrag {
  std::string id;
  float dx = 0;
  bool moving = false;
  std::string fit;
};

// A fit of one column to its built cells, applied before the table is laid out.
struct tableFit {
  std::string id;
  std::vector<node*> cells;
  TableLayout* layout = nullptr;
  tableDrag* drag = nullptr;
  bool done = false;
  void apply();
};

// The sort state a sorting header exposes.
inline constexpr uint8_t sortNone = 0, sortAscending = 1, sortDescending = 2;

// The sizes a table derives from its theme's spacing.
struct tableSizes {
  float s = 4;
  float row() const { return 8 * s; }      // header height and least row height
  float flexMin() const { return 15 * s; }  // least width of a flexible column
  float grip() const { return 2 * s; }
};

// *The column model.*
// The column number shown at each display position.
std::vector<int> arrange(const TableLayout& l, const std::vector<TableColumn>& cols);
// The width a column asks for: > 0 a fixed width (clamped, at least 16), else flexible.
float storedWidth(const TableLayout& l, const TableColumn& col);
float fixedWidth(const TableColumn& col, float w);
// The least width of a row: fixed widths plus the least width of each flexible column.
float leastWidth(const TableLayout& l, const std::vector<TableColumn>& cols, float flexMin);
// Stores a clamped width for the column (the map is replaced, never changed in place).
void setWidth(ListState& s, const TableColumn& col, float w);
// Gives a cell box the width of its column.
void columnBox(node* cell, const TableLayout& l, const TableColumn& col, float flexMin);
// Whether the column at display position k has a resize grip.
bool hasGrip(const TableLayout& l, const std::vector<TableColumn>& cols, const std::vector<int>& order, size_t k);
// Moves the pressed column by at most one place; true when the order changed.
bool moveColumn(ListState& s, tableDrag& d, const std::vector<node*>& heads, const std::vector<int>& order,
                const std::vector<TableColumn>& cols);
// The sort after a click on a sortable header; add for a Shift or Cmd click.
std::vector<SortOrder> sortClicked(const std::vector<SortOrder>& by, const std::string& key, bool add);

// *The table element.*
Element Table(Context& c, ListState* s, const std::vector<TableColumn>& cols, int n,
              std::function<void(int row, int col)> cell);
node* table(context& c, ListState* s, const std::vector<TableColumn>& cols, int n,
            std::function<void(int row, int col)> cell, uint8_t kind);
// Applies the column fits waiting for this layout.
void applyTableFits(engine& rt);

}  // namespace vexa::ui
