// Resizing: rewrapping soft-wrapped lines of the primary screen and its scrollback to a new
// width, and growing or shrinking the screens by rows (pulling scrollback back in).

#include <fmt/format.h>

#include <algorithm>

#include "standin/vt/kitty.h"
#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

// A cell of a logical line: where it comes from.
struct LineCell {
  Cell cell;
  const Row* src;
  uint16_t x;
};

bool isBlank(Cell c) { return c == 0; }

}  // namespace

void Terminal::resizeCols(Screen& s, uint16_t cols) {
  // No rewrapping (the alternate screen): rows are cut or padded.
  for (Row* r : s.active) {
    unwrap(r);
    // A wide character cut in half goes whole.
    if (r->cells.size() > cols && cellWide(r->cells[cols - 1]) == GHOSTTY_CELL_WIDE_WIDE) {
      r->cells[cols - 1] = 0;
      r->dropGrapheme(uint16_t(cols - 1));
      r->setLinkId(uint16_t(cols - 1), 0);
    }
    r->cells.resize(cols, 0);
    if (!r->links.empty()) r->links.resize(cols, 0);
    r->dropGraphemes(cols, 0xFFFF);
    touch(r);
  }
}

void Terminal::reflow(uint16_t cols) {
  Screen& s = primary_;
  std::vector<Row*> all(s.history.begin(), s.history.end());
  size_t hist = all.size();
  all.insert(all.end(), s.active.begin(), s.active.end());
  Cursor& cur = s.cursor;
  size_t cursor_row = hist + cur.y;
  Cursor& saved = s.saved;
  size_t saved_row = hist + saved.y;

  // Logical lines with the cursors' offsets in them.
  struct Line {
    std::vector<LineCell> cells;
    bool has_cursor = false, has_saved = false;
    size_t cursor_off = 0, saved_off = 0;
  };
  std::vector<Line> lines;
  Line cur_line;
  for (size_t i = 0; i < all.size(); ++i) {
    Row* r = all[i];
    size_t start = cur_line.cells.size();
    size_t n = r->cells.size();
    bool wraps = r->wrap && i + 1 < all.size();
    if (wraps && n > 0 && cellWide(r->cells[n - 1]) == GHOSTTY_CELL_WIDE_SPACER_HEAD) --n;
    // A spacer head anywhere else holds nothing: it comes back as a blank.
    for (size_t x = 0; x < n; ++x) {
      Cell c = cellWide(r->cells[x]) == GHOSTTY_CELL_WIDE_SPACER_HEAD ? 0 : r->cells[x];
      cur_line.cells.push_back({c, r, uint16_t(x)});
    }
    if (i == cursor_row) cur_line.has_cursor = true, cur_line.cursor_off = start + std::min<size_t>(cur.x, n);
    if (i == saved_row && s.has_saved) cur_line.has_saved = true, cur_line.saved_off = start + std::min<size_t>(saved.x, n);
    if (!wraps) {
      // Trailing blanks are not part of the line (they come back as empty cells).
      size_t keep = cur_line.cells.size();
      while (keep > 0 && isBlank(cur_line.cells[keep - 1].cell)) --keep;
      cur_line.cells.resize(keep);
      lines.push_back(std::move(cur_line));
      cur_line = Line{};
    }
  }
  for (Row* r : all) {
    if (last_row_ == r) last_valid_ = false;
  }

  std::vector<Row*> out;
  size_t new_cursor_row = 0, new_saved_row = 0;
  uint16_t new_cx = 0, new_sx = 0;
  auto fresh = [&]() {
    Row* r = pool_.take(cols, 0);
    r->version = ++version_counter_;
    return r;
  };
  for (Line& line : lines) {
    Row* row = fresh();
    out.push_back(row);
    uint16_t x = 0;
    std::vector<std::pair<size_t, uint16_t>> where(line.cells.size() + 1);
    for (size_t i = 0; i < line.cells.size(); ++i) {
      const LineCell& lc = line.cells[i];
      unsigned w = cellWide(lc.cell);
      if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
        where[i] = {out.size() - 1, x > 0 ? uint16_t(x - 1) : 0};
        continue;  // re-made with its wide cell
      }
      unsigned need = w == GHOSTTY_CELL_WIDE_WIDE ? 2 : 1;
      if (need > cols) need = 1;
      if (x + need > cols) {
        if (need == 2 && x < cols) row->cells[x] = setWide(0, GHOSTTY_CELL_WIDE_SPACER_HEAD);
        row->wrap = true;
        row = fresh();
        row->wrap_cont = true;
        out.push_back(row);
        x = 0;
      }
      where[i] = {out.size() - 1, x};
      if (lc.cell != 0) copyCell(row, x, lc.src, lc.x);
      Cell c = row->cells[x];
      if (need == 1 && w == GHOSTTY_CELL_WIDE_WIDE) row->cells[x] = setWide(c, GHOSTTY_CELL_WIDE_NARROW);
      if (need == 2) {
        Cell tail = setWide(cellWith(0, cellStyle(c)), GHOSTTY_CELL_WIDE_SPACER_TAIL);
        if (cellLinked(c)) tail = setLinked(tail, true);
        row->cells[x + 1] = tail;
        row->setLinkId(uint16_t(x + 1), row->linkId(x));
      }
      x = uint16_t(x + need);
    }
    where[line.cells.size()] = {out.size() - 1, x};
    auto locate = [&](size_t off, size_t& r_out, uint16_t& x_out) {
      if (off < line.cells.size()) {
        r_out = where[off].first;
        x_out = where[off].second;
        return;
      }
      // Past the line's text: count on from its end, continuing into following rows.
      size_t extra = off - line.cells.size();
      size_t r = where[line.cells.size()].first;
      size_t xx = where[line.cells.size()].second + extra;
      if (xx >= cols) xx = cols - 1;
      r_out = r;
      x_out = uint16_t(xx);
    };
    if (line.has_cursor) locate(line.cursor_off, new_cursor_row, new_cx);
    if (line.has_saved) locate(line.saved_off, new_saved_row, new_sx);
  }
  // The rows the cursor needs on screen: the active area ends with the last row, or lower
  // when the cursor would fall off its top; blank rows below the cursor go first.
  while (out.size() > rows_ && out.size() - 1 > new_cursor_row && out.back()->cells == std::vector<Cell>(cols, 0) &&
         !out.back()->wrap_cont) {
    pool_.give(out.back());
    out.pop_back();
  }
  while (out.size() < rows_) {
    Row* r = fresh();
    out.push_back(r);
  }
  for (Row* r : all) pool_.give(r);  // everything is copied out
  size_t start = out.size() - rows_;
  s.history.clear();
  s.history_bytes = 0;
  s.pushed = 0;
  s.active.clear();
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < start) {
      pushHistory(s, out[i]);
    } else {
      out[i]->where = Where::kActive;
      s.active.push_back(out[i]);
    }
  }
  // pushHistory may have trimmed: the active rows are unaffected.
  cur.x = new_cx;
  cur.y = uint16_t(new_cursor_row >= start ? new_cursor_row - start : 0);
  cur.pending_wrap = false;
  if (s.has_saved) {
    saved.x = new_sx;
    saved.y = uint16_t(new_saved_row >= start ? new_saved_row - start : 0);
  }
}

void Terminal::resizeRows(Screen& s, uint16_t rows, bool primary) {
  Cursor& c = s.cursor;
  uint16_t cols = cols_;
  while (s.active.size() > rows) {
    Row* last = s.active.back();
    bool blank_last = std::all_of(last->cells.begin(), last->cells.end(), [](Cell x) { return x == 0; });
    // Blank rows below the cursor go first, then rows from the top into the scrollback;
    // rows below a cursor at the top go rather than the cursor's own row.
    if (s.active.size() - 1 > c.y && (blank_last || c.y == 0)) {
      freeRow(last);
      s.active.pop_back();
      continue;
    }
    Row* top = s.active.front();
    s.active.erase(s.active.begin());
    if (primary) pushHistory(s, top);
    else freeRow(top);
    if (c.y > 0) --c.y;
    if (s.saved.y > 0) --s.saved.y;
  }
  while (s.active.size() < rows) {
    if (primary && resize_pull_back && !s.history.empty()) {
      Row* r = s.history.back();
      s.history.pop_back();
      --s.pushed;
      size_t b = r->bytes();
      s.history_bytes = s.history_bytes > b ? s.history_bytes - b : 0;
      r->where = Where::kActive;
      if (r->cells.size() != cols) r->cells.resize(cols, 0);
      touch(r);
      s.active.insert(s.active.begin(), r);
      ++c.y;
      ++s.saved.y;
    } else {
      Row* r = pool_.take(cols, 0);
      r->version = ++version_counter_;
      s.active.push_back(r);
    }
  }
}

void Terminal::resize(uint16_t cols, uint16_t rows, uint32_t cell_w, uint32_t cell_h) {
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  bool grid_changed = cols != cols_ || rows != rows_;
  bool cells_changed = std::max<uint32_t>(cell_w, 1) != cell_w_ || std::max<uint32_t>(cell_h, 1) != cell_h_;
  cell_w_ = std::max<uint32_t>(cell_w, 1);
  cell_h_ = std::max<uint32_t>(cell_h, 1);
  if (!grid_changed) {
    if (cells_changed && mode(2048)) sizeReport(48);
    return;
  }
  bool cols_changed = cols != cols_;
  if (cols_changed) {
    uint16_t old_rows = rows_;
    rows_ = rows;
    reflow(cols);
    rows_ = old_rows;
    cols_ = cols;
    resizeCols(alt_, cols);
    rows_ = rows;
    resizeRows(alt_, rows, false);
  } else {
    rows_ = rows;
    resizeRows(primary_, rows, true);
    resizeRows(alt_, rows, false);
  }
  cols_ = cols;
  rows_ = rows;
  for (Screen* s : {&primary_, &alt_}) {
    // A wrap that was pending at the old right edge is not pending at the new one.
    if (cols_changed) s->cursor.pending_wrap = s->saved.pending_wrap = false;
    s->cursor.x = std::min<uint16_t>(s->cursor.x, cols_ - 1);
    s->cursor.y = std::min<uint16_t>(s->cursor.y, rows_ - 1);
    s->saved.x = std::min<uint16_t>(s->saved.x, cols_ - 1);
    s->saved.y = std::min<uint16_t>(s->saved.y, rows_ - 1);
  }
  top_ = 0, bottom_ = rows_ - 1, left_ = 0, right_ = cols_ - 1;
  size_t old = tabs_.size();
  tabs_.resize(cols_, false);
  for (size_t x = old; x < cols_; ++x) tabs_[x] = x % 8 == 0 && x > 0;
  last_valid_ = false;
  if (selection_) setSelection(std::nullopt);
  at_bottom_ = true;
  fullDirty();
  if (mode(2048)) sizeReport(48);
}

}  // namespace standin::vt
