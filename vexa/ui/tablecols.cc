// The column model of tables: display order, widths, moves, fits and the sort cycle.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/listseams.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"
#include "vexa/ui/table.h"

namespace vexa::ui {

namespace {

// Smallest pixel width a column can get; fixedWidth applies it last, so it holds even against a
// smaller MaxWidth.
constexpr float floorWidth = 16;

// A MaxWidth of zero or less means no upper limit.
float clampMax(const TableColumn& col, float w) { return col.MaxWidth > 0 ? std::min(w, col.MaxWidth) : w; }

// Widths are replaced whole, so a map the application kept is never changed behind its back.
void storeWidth(TableLayout& l, const std::string& key, float w) {
  std::map<std::string, float> copy = l.Widths;
  copy[key] = w;
  l.Widths = std::move(copy);
}

// The on-screen width of a header cell at the last layout.
float shownWidth(const node* head) { return head && head->st ? head->st->w : 0; }

}  // namespace

// Returns the column index for each display position. Fixed columns stay at their own index, and
// the others fill the gaps, first as l.Order names them and then in declared order. With A fixed,
// then B, C, D and an Order of D, B, movable is {3, 1, 2} and the result {0, 3, 1, 2}.
std::vector<int> arrange(const TableLayout& l, const std::vector<TableColumn>& cols) {
  int n = static_cast<int>(cols.size());
  std::vector<bool> taken(cols.size(), false);
  std::vector<int> movable;
  for (const std::string& k : l.Order) {
    for (int j = 0; j < n; j++) {
      if (cols[static_cast<size_t>(j)].key() != k) continue;
      // Unknown keys, repeated keys and keys of fixed columns add nothing, so movable ends up
      // holding each non-fixed column exactly once.
      if (!cols[static_cast<size_t>(j)].Fixed && !taken[static_cast<size_t>(j)]) {
        taken[static_cast<size_t>(j)] = true;
        movable.push_back(j);
      }
      break;  // only the first column with the key counts
    }
  }
  for (int j = 0; j < n; j++) {
    if (!cols[static_cast<size_t>(j)].Fixed && !taken[static_cast<size_t>(j)]) movable.push_back(j);
  }
  std::vector<int> out;
  out.reserve(cols.size());
  size_t next = 0;
  // There are as many movable entries as non-fixed positions, so next cannot run past the end.
  for (int k = 0; k < n; k++) out.push_back(cols[static_cast<size_t>(k)].Fixed ? k : movable[next++]);
  return out;
}

// A width in l.Widths wins over the declared one, except for fixed columns. The callers here take
// a result of zero or less to mean a flexible column.
float storedWidth(const TableLayout& l, const TableColumn& col) {
  if (!col.Fixed) {
    if (auto it = l.Widths.find(col.key()); it != l.Widths.end()) return it->second;
  }
  return col.Width;
}

// The order of the limits settles conflicts: MinWidth beats MaxWidth, and floorWidth beats both.
// With MaxWidth 50 and MinWidth 80, a w of 200 goes to 50 and then to 80.
float fixedWidth(const TableColumn& col, float w) { return std::max(std::max(clampMax(col, w), col.MinWidth), floorWidth); }

// Uses the same minimums as columnBox and must stay in step with it. A column of width 100 beside
// a flexible one with MinWidth 40 and flexMin 60 needs 160.
float leastWidth(const TableLayout& l, const std::vector<TableColumn>& cols, float flexMin) {
  float sum = 0;
  for (const TableColumn& col : cols) {
    float w = storedWidth(l, col);
    sum += w > 0 ? fixedWidth(col, w) : std::max(col.MinWidth, flexMin);
  }
  return sum;
}

// The stored width is at least floorWidth, so a flexible column that is not Fixed has a pixel
// width from here on.
void setWidth(ListState& s, const TableColumn& col, float w) { storeWidth(s.Columns, col.key(), fixedWidth(col, w)); }

void columnBox(node* cell, const TableLayout& l, const TableColumn& col, float flexMin) {
  float w = storedWidth(l, col);
  if (w > 0) {
    cell->Width(fixedWidth(col, w));
    cell->Shrink(0);
    return;
  }
  cell->Grow(1);
  cell->Shrink(1);
  // With a zero basis, flexible columns share the free space equally, whatever their content.
  cell->BasisPercent(0);
  cell->MinWidth(std::max(col.MinWidth, flexMin));
}

// k is a display position, not a column index. A flexible column in the last position gets no
// grip.
bool hasGrip(const TableLayout& l, const std::vector<TableColumn>& cols, const std::vector<int>& order, size_t k) {
  const TableColumn& col = cols[static_cast<size_t>(order[k])];
  if (col.Fixed) return false;
  return storedWidth(l, col) > 0 || k + 1 < order.size();
}

// Moves the dragged column by at most one position per call and reports whether the order changed.
// heads and order are both indexed by display position.
bool moveColumn(ListState& s, tableDrag& d, const std::vector<node*>& heads, const std::vector<int>& order,
                const std::vector<TableColumn>& cols) {
  int n = static_cast<int>(order.size()), i = -1;
  for (int k = 0; k < n; k++) {
    if (cols[static_cast<size_t>(order[static_cast<size_t>(k)])].key() == d.id) i = k;
  }
  if (i < 0) return false;
  node* head = heads[static_cast<size_t>(i)];
  // In a right-to-left row the next column lies to the left, so the sign is turned to make a
  // positive a point to higher positions.
  float sign = head && head->rtl() ? -1.0f : 1.0f;
  float a = sign * d.dx;
  int target = i;
  if (a > 0 && i + 1 < n) {
    float w = shownWidth(heads[static_cast<size_t>(i + 1)]);
    // The swap waits until the drag passes half the neighbour's width; a neighbour without a
    // laid-out width is never a target.
    if (w > 0 && a > w / 2) target = i + 1;
  } else if (a < 0 && i > 0) {
    float w = shownWidth(heads[static_cast<size_t>(i - 1)]);
    if (w > 0 && -a > w / 2) target = i - 1;
  }
  // A fixed neighbour blocks the move; it is not jumped over.
  if (target == i || cols[static_cast<size_t>(order[static_cast<size_t>(target)])].Fixed) return false;
  float w = shownWidth(heads[static_cast<size_t>(target)]);
  // The column's own place shifts by the neighbour's width, so the drag distance is rebased to it.
  // With dx 70 and a neighbour 100 wide, dx becomes -30, which is short of the 50 that would swap
  // them back.
  d.dx += target > i ? -sign * w : sign * w;
  std::vector<std::string> keys;
  keys.reserve(order.size());
  for (int j : order) keys.push_back(cols[static_cast<size_t>(j)].key());
  std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(target)]);
  s.Columns.Order = std::move(keys);
  return true;
}

// A plain click leaves one sort column: the leading one flips direction, and another starts
// ascending. With add, a column goes from absent to ascending to descending to absent, and the
// other columns keep their places.
std::vector<SortOrder> sortClicked(const std::vector<SortOrder>& by, const std::string& key, bool add) {
  int i = -1;
  for (size_t k = 0; k < by.size(); k++) {
    if (by[k].Column == key) {
      i = static_cast<int>(k);
      break;
    }
  }
  if (!add) {
    if (i == 0) return {SortOrder{key, !by[0].Descending}};
    return {SortOrder{key, false}};
  }
  std::vector<SortOrder> out = by;
  if (i < 0) out.push_back(SortOrder{key, false});
  else if (!out[static_cast<size_t>(i)].Descending) out[static_cast<size_t>(i)].Descending = true;
  else out.erase(out.begin() + i);
  return out;
}

void tableFit::apply() {
  if (done) return;
  done = true;
  if (drag) drag->fit.clear();
  float widest = 0;
  for (node* c : cells) {
    // The set width and the cached measurement go first, so that neither feeds into the new
    // measurement.
    c->ls.width = length{};
    c->measured = measuredCache{};
    widest = std::max(widest, intrinsic(c, true));
  }
  // A second pass is needed because the widest cell is known only after all have been measured.
  for (node* c : cells) {
    c->Width(widest);
    c->ls.grow = 0;  // not Grow(0), which would give the box a zero basis
    c->ls.basis = length{};
    c->Shrink(0);
    c->ls.minW = length{};
    // The layout cache judged these boxes before their widths changed.
    for (node* p = c; p; p = p->parent) {
      p->measured = measuredCache{};
      p->lay &= static_cast<uint8_t>(~layReuse);
    }
  }
  // Stored without limits; columnBox and leastWidth put it through fixedWidth when they read it.
  if (layout) storeWidth(*layout, id, widest);
}

void applyTableFits(engine& rt) {
  if (!rt.lists) return;
  // The list is taken out before the loop, so a fit queued while others are applied cannot disturb
  // the iteration.
  auto fits = std::move(rt.lists->fits);
  rt.lists->fits.clear();
  for (auto& f : fits) f->apply();
}

}  // namespace vexa::ui
