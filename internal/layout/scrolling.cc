/*
 * Keeps the columns of a scrolling strip and turns them into screen rectangles. Widths are not
 * stored: resolveWidthAt derives them from the screen width on demand, and strip length, column
 * offsets, scrolling and final positions are built on it, so they agree as long as callers pass
 * the same sw. The editing methods change columns and focus but leave ViewportX alone; a caller
 * scrolls afterwards with EnsureFocusedVisible or ScrollToFocusedColumn. Indices may hold
 * out-of-range values, so they are checked or clamped before use.
 */
#include "internal/layout/scrolling.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "internal/layout/master.h"

namespace kelvo::layout {

// An empty column ends with Active 0, which is still no valid index, so callers check for windows
// first. The negative test comes first because -2 cast to size_t is huge and would select the last
// window instead of the first.
void ScrollColumn::clampActive() {
  if (Active < 0) Active = 0;
  if (static_cast<size_t>(Active) >= WindowIDs.size()) {
    Active = std::max(0, static_cast<int>(WindowIDs.size()) - 1);
  }
}

ScrollingLayout NewScrollingLayout() {
  ScrollingLayout s;
  s.DefaultWidth = 0.55;
  s.PresetWidths.assign(DefaultPresetWidths.begin(), DefaultPresetWidths.end());
  s.ZoomedCol = -1;
  return s;
}

// Not-a-number fails both comparisons and so gives 0.9 as well.
double ScrollingLayout::Ceiling() const {
  return MaxProportion > 0 && MaxProportion <= 1 ? MaxProportion : 0.9;
}

// The minimum of 10 wins over the screen: at sw 5 a column is still 10 wide.
int ScrollingLayout::MaxColumnWidth(int sw) const {
  return std::max(10, truncToInt(Ceiling() * sw));
}

// Zoom comes first, then the fixed width, then the proportion. Only zoom ignores the ceiling, and
// it stops at the screen width. A fixed width is capped but not raised to 10, so 6 stays 6.
int ScrollingLayout::resolveWidthAt(int i, const ScrollColumn& col, int sw) const {
  if (i == ZoomedCol && ZoomProportion > 0) {
    return std::min(sw, std::max(10, truncToInt(ZoomProportion * sw)));
  }
  const int cap = MaxColumnWidth(sw);
  if (col.FixedWidth > 0) return std::min(cap, col.FixedWidth);
  const double p = col.Proportion > 0 ? col.Proportion : DefaultWidth;
  return std::min(cap, std::max(10, truncToInt(p * sw)));
}

int ScrollingLayout::TotalStripWidth(int sw) const {
  int64_t total = 0;
  for (size_t i = 0; i < Columns.size(); ++i) {
    if (i > 0) total += Gap;
    total += resolveWidthAt(static_cast<int>(i), Columns[i], sw);
  }
  return clampToInt(total);
}

// Left edge in strip cells, counting a gap after each earlier column. A negative index gives 0,
// and one past the end stops after the last column.
int ScrollingLayout::columnX(int i, int sw) const {
  int64_t x = 0;
  const size_t end = std::min(Columns.size(), static_cast<size_t>(std::max(i, 0)));
  for (size_t j = 0; j < end; ++j) {
    x += resolveWidthAt(static_cast<int>(j), Columns[j], sw) + int64_t{Gap};
  }
  return clampToInt(x);
}

void ScrollingLayout::ClampViewport(int sw) {
  if (ViewportX < 0) ViewportX = 0;
  // The limit is never below 0, so a strip shorter than the screen always returns to 0.
  const int max_x = clampToInt(std::max<int64_t>(0, int64_t{TotalStripWidth(sw)} - sw));
  if (ViewportX > max_x) ViewportX = max_x;
}

void ScrollingLayout::reveal(int sw, int margin) {
  if (!focusValid()) return;
  const int64_t x = columnX(FocusedCol, sw);
  const int64_t w = resolveWidthAt(FocusedCol, Columns[static_cast<size_t>(FocusedCol)], sw);
  int64_t m = margin;
  // A margin that does not fit is reduced: 96 cells on a screen of 100 leave 2 on each side, and a
  // column wider than the screen gets none.
  if (w + 2 * m > sw) m = std::max<int64_t>(0, (sw - w) / 2);
  int64_t vx = ViewportX;
  if (x - m < vx) vx = x - m;
  // Runs after the left-edge test and so wins when the column is too wide for both, showing its
  // right end.
  if (x + w + m > vx + sw) vx = x + w + m - sw;
  ViewportX = clampToInt(vx);
  ClampViewport(sw);
}

void ScrollingLayout::EnsureFocusedVisible(int sw) {
  if (!focusValid()) return;
  const int64_t x = columnX(FocusedCol, sw);
  const int64_t w = resolveWidthAt(FocusedCol, Columns[static_cast<size_t>(FocusedCol)], sw);
  // Acts only when no cell of the column is on screen; a partly visible one does not move the
  // view.
  if (x >= int64_t{ViewportX} + sw || ViewportX >= x + w) reveal(sw, 0);
}

void ScrollingLayout::ScrollToFocusedColumn(int sw) {
  if (focusValid()) reveal(sw, 4);
}

std::map<int, Rect> ScrollingLayout::ComputePositions(int sw, int usable_height, int top) const {
  std::map<int, Rect> out;
  int64_t x = 0;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const ScrollColumn& col = Columns[i];
    const int w = resolveWidthAt(static_cast<int>(i), col, sw);
    const std::vector<span> rows =
        spans(top, usable_height, static_cast<int>(col.WindowIDs.size()), Gap);
    for (size_t k = 0; k < col.WindowIDs.size(); ++k) {
      // Columns outside the screen get rectangles too, with X negative or past sw. If an id occurs
      // twice, the later place wins.
      out[col.WindowIDs[k]] = Rect{clampToInt(x - ViewportX), rows[k].Pos, w, rows[k].Size};
    }
    x += w + int64_t{Gap};
  }
  return out;
}

bool ScrollingLayout::HasWindow(int id) const {
  return std::ranges::any_of(Columns, [&](const ScrollColumn& c) {
    return std::ranges::find(c.WindowIDs, id) != c.WindowIDs.end();
  });
}

bool ScrollingLayout::FocusColumnContaining(int id) {
  for (size_t i = 0; i < Columns.size(); ++i) {
    auto& ids = Columns[i].WindowIDs;
    auto it = std::ranges::find(ids, id);
    if (it == ids.end()) continue;
    FocusedCol = static_cast<int>(i);
    Columns[i].Active = static_cast<int>(it - ids.begin());
    return true;
  }
  return false;
}

// Inserts after the focused column, or at the end when the focus is on the last column or out of
// range. The new column takes the default width and the focus.
void ScrollingLayout::AddColumn(int id) {
  ScrollColumn col;
  col.WindowIDs = {id};
  size_t at = Columns.size();
  if (!Columns.empty() && FocusedCol >= 0 &&
      static_cast<size_t>(FocusedCol) < Columns.size() - 1) {
    at = static_cast<size_t>(FocusedCol) + 1;
  }
  Columns.insert(Columns.begin() + static_cast<ptrdiff_t>(at), std::move(col));
  FocusedCol = static_cast<int>(at);
}

void ScrollingLayout::ConsumeWindow() {
  const int count = static_cast<int>(Columns.size());
  if (FocusedCol < 0 || FocusedCol >= count - 1) return;
  ScrollColumn& next = Columns[static_cast<size_t>(FocusedCol) + 1];
  if (next.WindowIDs.empty()) return;
  next.clampActive();
  const int win = next.WindowIDs[static_cast<size_t>(next.Active)];
  next.WindowIDs.erase(next.WindowIDs.begin() + next.Active);
  // Removing the last window leaves Active one past the end, so it is clamped again.
  next.clampActive();
  ScrollColumn& cur = Columns[static_cast<size_t>(FocusedCol)];
  cur.WindowIDs.push_back(win);
  cur.Active = static_cast<int>(cur.WindowIDs.size()) - 1;
  // The column is erased last, because that invalidates the reference next.
  if (next.WindowIDs.empty()) {
    Columns.erase(Columns.begin() + FocusedCol + 1);
  }
}

void ScrollingLayout::ExpelWindow() {
  if (!focusValid()) return;
  ScrollColumn& cur = Columns[static_cast<size_t>(FocusedCol)];
  if (cur.WindowIDs.size() < 2) return;
  cur.clampActive();
  const int win = cur.WindowIDs[static_cast<size_t>(cur.Active)];
  cur.WindowIDs.erase(cur.WindowIDs.begin() + cur.Active);
  cur.clampActive();
  ScrollColumn col;
  col.WindowIDs = {win};
  // Inserting may move the columns in memory, so cur must not be used from here on.
  Columns.insert(Columns.begin() + FocusedCol + 1, std::move(col));
  ++FocusedCol;
}

void ScrollingLayout::CycleWidth() {
  if (!focusValid() || PresetWidths.empty()) return;
  ScrollColumn& col = Columns[static_cast<size_t>(FocusedCol)];
  const double current = col.Proportion == 0 ? DefaultWidth : col.Proportion;
  // A fixed width would hide the new proportion.
  col.FixedWidth = 0;
  const double ceiling = Ceiling();
  // Used when no larger preset fits under the ceiling, which wraps the cycle round. The 0.01 slack
  // keeps a width close to a preset from selecting that same preset again.
  double next = PresetWidths.front();
  for (double p : PresetWidths) {
    if (p <= ceiling + 0.01 && p > current + 0.01) {
      next = p;
      break;
    }
  }
  col.Proportion = next;
}

void ScrollingLayout::MaximizeColumn() {
  if (!focusValid()) return;
  ScrollColumn& col = Columns[static_cast<size_t>(FocusedCol)];
  col.FixedWidth = 0;
  col.Proportion = Ceiling();
}

void ScrollingLayout::FocusLeft() {
  if (FocusedCol > 0) --FocusedCol;
}

void ScrollingLayout::FocusRight() {
  // The signed cast makes an empty strip compare with -1; unsigned, size 0 minus 1 would wrap to a
  // huge number.
  if (FocusedCol < static_cast<int>(Columns.size()) - 1) ++FocusedCol;
}

void ScrollingLayout::MoveColumnLeft() {
  if (FocusedCol <= 0 || !focusValid()) return;
  // Whole columns are swapped, so width and active window travel along, and the focus follows.
  std::swap(Columns[static_cast<size_t>(FocusedCol)],
            Columns[static_cast<size_t>(FocusedCol) - 1]);
  --FocusedCol;
}

void ScrollingLayout::MoveColumnRight() {
  if (!focusValid() || static_cast<size_t>(FocusedCol) + 1 >= Columns.size()) return;
  std::swap(Columns[static_cast<size_t>(FocusedCol)],
            Columns[static_cast<size_t>(FocusedCol) + 1]);
  ++FocusedCol;
}

// Returns -1 when no window is focused. Not const, since it writes the clamped Active back.
int ScrollingLayout::GetFocusedWindowID() {
  if (!focusValid()) return -1;
  ScrollColumn& col = Columns[static_cast<size_t>(FocusedCol)];
  if (col.WindowIDs.empty()) return -1;
  col.clampActive();
  return col.WindowIDs[static_cast<size_t>(col.Active)];
}

}  // namespace kelvo::layout
