#include "internal/layout/scrolling.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "internal/layout/master.h"

namespace kelvo::layout {

void ScrollColumn::clampActive() {
  if (active < 0) active = 0;
  if (static_cast<size_t>(active) >= window_ids.size()) {
    active = std::max(0, static_cast<int>(window_ids.size()) - 1);
  }
}

ScrollingLayout NewScrollingLayout() {
  ScrollingLayout s;
  s.default_width = 0.55;
  s.preset_widths = DefaultPresetWidths;
  s.zoomed_col = -1;
  return s;
}

double ScrollingLayout::Ceiling() const {
  return max_proportion > 0 && max_proportion <= 1 ? max_proportion : 0.9;
}

int ScrollingLayout::MaxColumnWidth(int sw) const {
  return std::max(10, truncToInt(Ceiling() * sw));
}

int ScrollingLayout::resolveWidthAt(int i, const ScrollColumn& col, int sw) const {
  if (i == zoomed_col && zoom_proportion > 0) {
    return std::min(sw, std::max(10, truncToInt(zoom_proportion * sw)));
  }
  const int cap = MaxColumnWidth(sw);
  if (col.fixed_width > 0) return std::min(cap, col.fixed_width);
  const double p = col.proportion > 0 ? col.proportion : default_width;
  return std::min(cap, std::max(10, truncToInt(p * sw)));
}

int ScrollingLayout::TotalStripWidth(int sw) const {
  int64_t total = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) total += gap;
    total += resolveWidthAt(static_cast<int>(i), columns[i], sw);
  }
  return clampToInt(total);
}

int ScrollingLayout::columnX(int i, int sw) const {
  int64_t x = 0;
  const size_t end = std::min(columns.size(), static_cast<size_t>(std::max(i, 0)));
  for (size_t j = 0; j < end; ++j) {
    x += resolveWidthAt(static_cast<int>(j), columns[j], sw) + int64_t{gap};
  }
  return clampToInt(x);
}

void ScrollingLayout::ClampViewport(int sw) {
  if (viewport_x < 0) viewport_x = 0;
  const int max_x = clampToInt(std::max<int64_t>(0, int64_t{TotalStripWidth(sw)} - sw));
  if (viewport_x > max_x) viewport_x = max_x;
}

void ScrollingLayout::reveal(int sw, int margin) {
  if (!focusValid()) return;
  const int64_t x = columnX(focused_col, sw);
  const int64_t w = resolveWidthAt(focused_col, columns[static_cast<size_t>(focused_col)], sw);
  int64_t m = margin;
  if (w + 2 * m > sw) m = std::max<int64_t>(0, (sw - w) / 2);
  int64_t vx = viewport_x;
  if (x - m < vx) vx = x - m;
  if (x + w + m > vx + sw) vx = x + w + m - sw;
  viewport_x = clampToInt(vx);
  ClampViewport(sw);
}

void ScrollingLayout::EnsureFocusedVisible(int sw) {
  if (!focusValid()) return;
  const int64_t x = columnX(focused_col, sw);
  const int64_t w = resolveWidthAt(focused_col, columns[static_cast<size_t>(focused_col)], sw);
  if (x >= int64_t{viewport_x} + sw || viewport_x >= x + w) reveal(sw, 0);
}

void ScrollingLayout::ScrollToFocusedColumn(int sw) {
  if (focusValid()) reveal(sw, 4);
}

std::map<int, Rect> ScrollingLayout::ComputePositions(int sw, int usable_height, int top) const {
  std::map<int, Rect> out;
  int64_t x = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const ScrollColumn& col = columns[i];
    const int w = resolveWidthAt(static_cast<int>(i), col, sw);
    const std::vector<span> rows =
        spans(top, usable_height, static_cast<int>(col.window_ids.size()), gap);
    for (size_t k = 0; k < col.window_ids.size(); ++k) {
      out[col.window_ids[k]] = Rect{clampToInt(x - viewport_x), rows[k].pos, w, rows[k].size};
    }
    x += w + int64_t{gap};
  }
  return out;
}

bool ScrollingLayout::HasWindow(int id) const {
  return std::ranges::any_of(columns, [&](const ScrollColumn& c) {
    return std::ranges::find(c.window_ids, id) != c.window_ids.end();
  });
}

bool ScrollingLayout::FocusColumnContaining(int id) {
  for (size_t i = 0; i < columns.size(); ++i) {
    auto& ids = columns[i].window_ids;
    auto it = std::ranges::find(ids, id);
    if (it == ids.end()) continue;
    focused_col = static_cast<int>(i);
    columns[i].active = static_cast<int>(it - ids.begin());
    return true;
  }
  return false;
}

void ScrollingLayout::AddColumn(int id) {
  ScrollColumn col;
  col.window_ids = {id};
  size_t at = columns.size();
  if (!columns.empty() && focused_col >= 0 &&
      static_cast<size_t>(focused_col) < columns.size() - 1) {
    at = static_cast<size_t>(focused_col) + 1;
  }
  columns.insert(columns.begin() + static_cast<ptrdiff_t>(at), std::move(col));
  focused_col = static_cast<int>(at);
}

void ScrollingLayout::ConsumeWindow() {
  const int count = static_cast<int>(columns.size());
  if (focused_col < 0 || focused_col >= count - 1) return;
  ScrollColumn& next = columns[static_cast<size_t>(focused_col) + 1];
  if (next.window_ids.empty()) return;
  next.clampActive();
  const int win = next.window_ids[static_cast<size_t>(next.active)];
  next.window_ids.erase(next.window_ids.begin() + next.active);
  next.clampActive();
  ScrollColumn& cur = columns[static_cast<size_t>(focused_col)];
  cur.window_ids.push_back(win);
  cur.active = static_cast<int>(cur.window_ids.size()) - 1;
  if (next.window_ids.empty()) {
    columns.erase(columns.begin() + focused_col + 1);
  }
}

void ScrollingLayout::ExpelWindow() {
  if (!focusValid()) return;
  ScrollColumn& cur = columns[static_cast<size_t>(focused_col)];
  if (cur.window_ids.size() < 2) return;
  cur.clampActive();
  const int win = cur.window_ids[static_cast<size_t>(cur.active)];
  cur.window_ids.erase(cur.window_ids.begin() + cur.active);
  cur.clampActive();
  ScrollColumn col;
  col.window_ids = {win};
  columns.insert(columns.begin() + focused_col + 1, std::move(col));
  ++focused_col;
}

void ScrollingLayout::CycleWidth() {
  if (!focusValid() || preset_widths.empty()) return;
  ScrollColumn& col = columns[static_cast<size_t>(focused_col)];
  const double current = col.proportion == 0 ? default_width : col.proportion;
  col.fixed_width = 0;
  const double ceiling = Ceiling();
  double next = preset_widths.front();
  for (double p : preset_widths) {
    if (p <= ceiling + 0.01 && p > current + 0.01) {
      next = p;
      break;
    }
  }
  col.proportion = next;
}

void ScrollingLayout::MaximizeColumn() {
  if (!focusValid()) return;
  ScrollColumn& col = columns[static_cast<size_t>(focused_col)];
  col.fixed_width = 0;
  col.proportion = Ceiling();
}

void ScrollingLayout::FocusLeft() {
  if (focused_col > 0) --focused_col;
}

void ScrollingLayout::FocusRight() {
  if (focused_col < static_cast<int>(columns.size()) - 1) ++focused_col;
}

void ScrollingLayout::MoveColumnLeft() {
  if (focused_col <= 0 || !focusValid()) return;
  std::swap(columns[static_cast<size_t>(focused_col)],
            columns[static_cast<size_t>(focused_col) - 1]);
  --focused_col;
}

void ScrollingLayout::MoveColumnRight() {
  if (!focusValid() || static_cast<size_t>(focused_col) + 1 >= columns.size()) return;
  std::swap(columns[static_cast<size_t>(focused_col)],
            columns[static_cast<size_t>(focused_col) + 1]);
  ++focused_col;
}

int ScrollingLayout::GetFocusedWindowID() {
  if (!focusValid()) return -1;
  ScrollColumn& col = columns[static_cast<size_t>(focused_col)];
  if (col.window_ids.empty()) return -1;
  col.clampActive();
  return col.window_ids[static_cast<size_t>(col.active)];
}

}  // namespace kelvo::layout
