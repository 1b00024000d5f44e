// Resizing: rewrapping soft-wrapped lines of the primary screen and its scrollback to a new
// width, and growing or shrinking the screens by rows (pulling scrollback back in).

#include <fmt/format.h>

#include <algorithm>
#include <deque>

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

// How many rows a logical line takes at a width (as laid out below).
size_t rowsAt(const std::vector<LineCell>& cells, uint16_t cols) {
  size_t rows = 1;
  unsigned x = 0;
  for (const LineCell& lc : cells) {
    unsigned w = cellWide(lc.cell);
    if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) continue;
    unsigned need = w == GHOSTTY_CELL_WIDE_WIDE && cols >= 2 ? 2 : 1;
    if (x + need > cols) ++rows, x = 0;
    x += need;
  }
  return rows;
}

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

  // Empty lines below the cursor's come back as fresh blank rows at the end, so they are not
  // made here: at a far greater width each would cost a whole row.
  size_t cursor_line = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].has_cursor) cursor_line = i;
  }
  size_t dropped = 0, saved_from_end = 0;
  bool saved_dropped = false;
  size_t saved_dropped_off = 0;
  while (lines.size() > cursor_line + 1 && lines.back().cells.empty()) {
    if (lines.back().has_saved) saved_dropped = true, saved_from_end = dropped, saved_dropped_off = lines.back().saved_off;
    lines.pop_back();
    ++dropped;
  }

  // Only as many rows as the screen and the scrollback's byte limit can hold are kept while
  // lines are laid out; older ones go back to the pool at once.
  size_t keep = rows_ + scrollback_limit_ / (sizeof(Row) + size_t(cols) * sizeof(Cell)) + 1;
  std::deque<Row*> out;
  size_t base = 0;  // index of out.front() among all rows made
  size_t new_cursor_row = 0, new_saved_row = 0;
  uint16_t new_cx = 0, new_sx = 0;
  auto fresh = [&]() {
    Row* r = pool_.take(cols, 0);
    r->version = ++version_counter_;
    out.push_back(r);
    while (out.size() > keep) {
      pool_.give(out.front());
      out.pop_front();
      ++base;
    }
    return r;
  };
  auto last = [&]() { return base + out.size() - 1; };
  // Lines whose rows all fall out of reach are not laid out at all (a cursor in one ends on
  // the top row, as it would after the trim).
  std::vector<size_t> line_rows(lines.size());
  size_t total = 0;
  for (size_t i = 0; i < lines.size(); ++i) total += line_rows[i] = rowsAt(lines[i].cells, cols);
  size_t first = 0;
  while (first < lines.size() && total - line_rows[first] >= keep + base) base += line_rows[first++];
  for (size_t li = first; li < lines.size(); ++li) {
    Line& line = lines[li];
    Row* row = fresh();
    uint16_t x = 0;
    std::vector<std::pair<size_t, uint16_t>> where(line.cells.size() + 1);
    for (size_t i = 0; i < line.cells.size(); ++i) {
      const LineCell& lc = line.cells[i];
      unsigned w = cellWide(lc.cell);
      if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) {
        where[i] = {last(), x > 0 ? uint16_t(x - 1) : 0};
        continue;  // re-made with its wide cell
      }
      unsigned need = w == GHOSTTY_CELL_WIDE_WIDE ? 2 : 1;
      if (need > cols) need = 1;
      if (x + need > cols) {
        if (need == 2 && x < cols) row->cells[x] = setWide(0, GHOSTTY_CELL_WIDE_SPACER_HEAD);
        row->wrap = true;
        row = fresh();
        row->wrap_cont = true;
        x = 0;
      }
      where[i] = {last(), x};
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
    where[line.cells.size()] = {last(), x};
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
  size_t made = base + out.size();
  if (saved_dropped) {
    new_saved_row = made + (dropped - 1 - saved_from_end);
    new_sx = uint16_t(std::min<size_t>(saved_dropped_off, cols - 1));
  }
  while (out.size() < rows_) {
    fresh();
    ++made;
  }
  for (Row* r : all) pool_.give(r, cols);  // everything is copied out
  size_t start = made - rows_;
  s.history.clear();
  s.history_bytes = 0;
  s.renumbered += s.pushed;
  s.pushed = 0;
  s.text.clear();
  s.active.clear();
  for (size_t i = 0; i < out.size(); ++i) {
    if (base + i < start) {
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
      s.text.truncate(s.pushed);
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

bool Terminal::resize(uint16_t cols, uint16_t rows, uint32_t cell_w, uint32_t cell_h) {
  if (!fits(cols, rows)) return false;
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  bool grid_changed = cols != cols_ || rows != rows_;
  bool cells_changed = std::max<uint32_t>(cell_w, 1) != cell_w_ || std::max<uint32_t>(cell_h, 1) != cell_h_;
  cell_w_ = std::max<uint32_t>(cell_w, 1);
  cell_h_ = std::max<uint32_t>(cell_h, 1);
  if (!grid_changed) {
    if (cells_changed && mode(2048)) sizeReport(48);
    return true;
  }
  bool cols_changed = cols != cols_;
  if (cols_changed) {
    uint16_t old_rows = rows_;
    rows_ = rows;
    reflow(cols);
    rows_ = old_rows;
    // Fewer rows before the width changes and more after it, so that no row is widened
    // only to be dropped nor made at the old width only to be cut.
    resizeRows(alt_, std::min<uint16_t>(rows, uint16_t(alt_.active.size())), false);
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
  return true;
}

}  // namespace standin::vt
