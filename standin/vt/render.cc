/*
 * Copies the part of a terminal that is in view into a RenderState, so that drawing can work from
 * the copy. beginUpdate compares the terminal with what the last update recorded, recopies the
 * rows that differ, then works out selection ranges, colours and the cursor, in that order because
 * the cursor step reads the copied cells. Dirty marks add up over successive updates until clean()
 * resets them.
 */
#include "standin/vt/render.h"

#include <algorithm>

#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

GhosttyStyleColor colorC(const Color& c) {
  GhosttyStyleColor out{};
  out.tag = c.tag;
  // The value is a union, so only the member that the tag selects is filled; for other tags it
  // stays zeroed.
  if (c.tag == GHOSTTY_STYLE_COLOR_PALETTE) out.value.palette = c.index;
  else if (c.tag == GHOSTTY_STYLE_COLOR_RGB) out.value.rgb = {c.r, c.g, c.b};
  return out;
}

}  // namespace

GhosttyStyle toC(const Style& s) {
  GhosttyStyle out{};
  out.size = sizeof(out);
  out.fg_color = colorC(s.fg);
  out.bg_color = colorC(s.bg);
  out.underline_color = colorC(s.ul);
  out.bold = s.flags & kBold;
  out.italic = s.flags & kItalic;
  out.faint = s.flags & kFaint;
  out.blink = s.flags & kBlink;
  out.inverse = s.flags & kInverse;
  out.invisible = s.flags & kInvisible;
  out.strikethrough = s.flags & kStrike;
  out.overline = s.flags & kOverline;
  out.underline = s.underline;
  return out;
}

void RenderState::beginUpdate(const Terminal& t) {
  // Must be worked out before the stores below overwrite the values it compares. The first call is
  // full because term_ starts out null.
  bool full = term_ != &t || t.fullVersion() != full_version_ || cols != t.cols() || rows != t.rows() ||
              alt_ != t.altActive() || colors_version_ != t.colorsVersion();
  term_ = &t;
  full_version_ = t.fullVersion();
  colors_version_ = t.colorsVersion();
  alt_ = t.altActive();
  cols = t.cols();
  rows = t.rows();
  if (row.size() != rows) row.resize(rows);
  if (full) dirty = GHOSTTY_RENDER_STATE_DIRTY_FULL;

  uint64_t top = t.viewportTop();
  for (uint16_t y = 0; y < rows; ++y) {
    Row* src = t.rowAt(top + y);
    RsRow& dst = row[y];
    if (!src) {
      dst.cells.assign(cols, 0);
      dst.graphemes.clear();
      dst.styles.clear();
      dst.dirty = true;
      continue;
    }
    // The id shows whether a different row now sits at y, as after scrolling, and the version
    // whether the same row was changed.
    if (!full && dst.id == src->id && dst.version == src->version) continue;
    dst.cells.assign(src->cells.begin(), src->cells.end());
    // A scrollback row can still have an older width, so it is cut or padded to the current one.
    dst.cells.resize(cols, 0);
    dst.graphemes = src->graphemes;
    dst.styles = src->styles.items;
    dst.id = src->id;
    dst.version = src->version;
    dst.wrap = src->wrap;
    dst.wrap_cont = src->wrap_cont;
    dst.dirty = true;
    // Raised only from FALSE, so a pending FULL is not lowered to PARTIAL.
    if (dirty == GHOSTTY_RENDER_STATE_DIRTY_FALSE) dirty = GHOSTTY_RENDER_STATE_DIRTY_PARTIAL;
  }

  // Selection ranges per row.
  const auto& sel = t.selection();
  int64_t s_idx = -1, e_idx = -1;
  uint16_t sx = 0, ex = 0;
  bool rect = false;
  if (sel) {
    s_idx = t.pinIndex(sel->start);
    e_idx = t.pinIndex(sel->end);
    sx = sel->start.x, ex = sel->end.x;
    rect = sel->rectangle;
    if (s_idx < 0 || e_idx < 0) {
      s_idx = e_idx = -1;
    } else if (s_idx > e_idx || (s_idx == e_idx && sx > ex)) {
      std::swap(s_idx, e_idx);
      std::swap(sx, ex);
    }
    // Ordering by row can leave a rectangle's columns reversed: from row 2, column 9 to row 5,
    // column 3 gives columns 3 to 9.
    if (rect && sx > ex) std::swap(sx, ex);
  }
  for (uint16_t y = 0; y < rows; ++y) {
    int64_t idx = int64_t(top) + y;
    int a = -1, b = -1;
    if (s_idx >= 0 && idx >= s_idx && idx <= e_idx) {
      if (rect) {
        a = sx, b = ex;
      } else {
        // Both ends are inclusive. With 80 columns, a selection from row 2, column 10 to row 4,
        // column 5 covers 10..79, 0..79 and 0..5.
        a = idx == s_idx ? sx : 0;
        b = idx == e_idx ? ex : cols - 1;
      }
      a = std::min<int>(a, cols - 1);
      b = std::min<int>(b, cols - 1);
    }
    RsRow& r = row[y];
    // Comparing with the stored range also marks rows that the selection has just left.
    if (r.sel_start != a || r.sel_end != b) {
      r.sel_start = a, r.sel_end = b;
      r.dirty = true;
      if (dirty == GHOSTTY_RENDER_STATE_DIRTY_FALSE) dirty = GHOSTTY_RENDER_STATE_DIRTY_PARTIAL;
    }
  }

  // Colours; reverse video swaps the defaults.
  const auto& c = t.colors();
  colors.size = sizeof(colors);
  bool reverse = t.mode(5);
  colors.background = reverse ? c.fg : c.bg;
  colors.foreground = reverse ? c.bg : c.fg;
  colors.cursor = c.cursor;
  colors.cursor_has_value = c.has_cursor;
  std::copy(c.palette.begin(), c.palette.end(), colors.palette);

  // Cursor.
  const Cursor& cur = t.screen().cursor;
  cursor = GhosttyRenderStateCursor{};
  cursor.size = sizeof(cursor);
  // cur.y counts from the top of the active screen, top from the oldest scrollback row. With 100
  // history rows, cur.y 3 and top 90, the cursor is at viewport row 13.
  int64_t cidx = int64_t(t.historyRows()) + cur.y;
  int64_t vy = cidx - int64_t(top);
  cursor.viewport_has_value = vy >= 0 && vy < rows;
  if (cursor.viewport_has_value) {
    cursor.viewport_x = cur.x;
    cursor.viewport_y = uint16_t(vy);
    const RsRow& r = row[size_t(vy)];
    cursor.wide_tail = cur.x < r.cells.size() && cellWide(r.cells[cur.x]) == GHOSTTY_CELL_WIDE_SPACER_TAIL;
  }
  cursor.visible = t.cursorVisible();
  cursor.blinking = t.cursorBlink();
  cursor.password_input = false;
  int st = t.cursorStyle();
  cursor.visual_style = st == GHOSTTY_CURSOR_STYLE_BAR ? GHOSTTY_RENDER_STATE_CURSOR_BAR
                        : st == GHOSTTY_CURSOR_STYLE_UNDERLINE ? GHOSTTY_RENDER_STATE_CURSOR_UNDERLINE
                                                                : GHOSTTY_RENDER_STATE_CURSOR_BLOCK;
}

void RenderState::clean() {
  dirty = GHOSTTY_RENDER_STATE_DIRTY_FALSE;
  for (RsRow& r : row) r.dirty = false;
}

}  // namespace standin::vt
