// Printing: text into cells, with wide characters, grapheme clusters, and the per-row ids of
// styles and links.

#include <algorithm>

#include "standin/vt/terminal.h"
#include "standin/vt/unicode.h"

namespace standin::vt {
namespace {

// DEC special graphics for 0x5F..0x7E.
const char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

}  // namespace

uint16_t Terminal::internStyle(Row* r, const Style& s, uint16_t from, uint16_t to) {
  if (s.isDefault()) return 0;
  if (uint32_t id = r->styles.recent(s)) return uint16_t(id);
  if (r->styles.items.size() >= rowTableLimit(r->cells.size())) r->compactStyles(from, to);
  return uint16_t(r->styles.add(s));
}

uint16_t Terminal::internLink(Row* r, const Hyperlink& l, uint16_t from, uint16_t to) {
  if (uint32_t id = r->link_table.recent(l)) return uint16_t(id);
  if (r->link_table.items.size() >= rowTableLimit(r->cells.size())) r->compactLinks(from, to);
  return uint16_t(r->link_table.add(l));
}

uint16_t Terminal::styleIdIn(Row* r, uint16_t from, uint16_t to) {
  const Style& s = cur_->cursor.style;
  // Plain text has no id in any row: nothing to look up or to remember.
  if (s.isDefault()) return 0;
  IdCache& k = style_cache_;
  if (k.row == r && k.epoch == r->epoch && k.style == s) return k.id;
  uint16_t id = internStyle(r, s, from, to);
  k = IdCache{r, r->epoch, id, s, 0};
  return id;
}

uint16_t Terminal::linkIdIn(Row* r, uint16_t from, uint16_t to) {
  if (!linking_) return 0;
  IdCache& k = link_cache_;
  if (k.row == r && k.epoch == r->epoch && k.seq == link_seq_) return k.id;
  uint16_t id = internLink(r, link_, from, to);
  k = IdCache{r, r->epoch, id, {}, link_seq_};
  return id;
}

void Terminal::copyCell(Row* dst, uint16_t x, const Row* src, uint16_t sx) {
  Cell c = src->cells[sx];
  if (uint16_t sid = cellStyle(c); sid && cellTag(c) <= 1) {
    c = setStyleId(c, internStyle(dst, src->style(sid), x, uint16_t(x + 1)));
  }
  dst->cells[x] = c;
  const Hyperlink* h = src->link(sx);
  dst->setLinkId(x, h ? internLink(dst, *h, x, uint16_t(x + 1)) : 0);
  dst->dropGrapheme(x);
  if (const Grapheme* g = src->grapheme(sx)) dst->graphemes.set(x, src->graphemes.cps(*g));
}

void Terminal::breakWide(Row* r, uint16_t x) {
  unsigned w = cellWide(r->cells[x]);
  if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL && x > 0) {
    r->cells[x - 1] = blank();
    r->dropGrapheme(x - 1);
  } else if (w == GHOSTTY_CELL_WIDE_WIDE && size_t(x) + 1 < r->cells.size()) {
    r->cells[x + 1] = blank();
  }
}

void Terminal::splitWide(Row* r, uint16_t x) {
  if (x == 0 || x >= r->cells.size() || cellWide(r->cells[x]) != GHOSTTY_CELL_WIDE_SPACER_TAIL) return;
  Cell b = blank();
  r->cells[x - 1] = r->cells[x] = b;
  r->dropGraphemes(uint16_t(x - 1), uint16_t(x + 1));
  r->setLinkId(uint16_t(x - 1), 0);
  r->setLinkId(x, 0);
}

void Terminal::wrapLine() {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  // Only a line that runs from the screen's left edge into its right one is soft-wrapped
  // (and joins the next one again on a reflow); text wrapping inside margins is not a line.
  bool edge = c.x + 1 >= cols_ && left_ == 0;
  if (edge) {
    s.active[c.y]->wrap = true;
    touch(s.active[c.y]);
  }
  index();
  c.x = on<69>() ? left_ : 0;
  if (edge) s.active[c.y]->wrap_cont = true;
}

void Terminal::printAscii(const uint8_t* p, size_t n) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  if (c.charsets.g[c.charsets.gl] != 'B' || c.charsets.single >= 0 || on<4, true>()) {
    for (size_t i = 0; i < n; ++i) printCp(p[i]);
    return;
  }
  // A prepended mark joins the character after it, ASCII too.
  if (last_valid_ && (grapheme_state_ & 31) == kBcPrepend && on<2027>()) {
    printCp(*p++);
    if (--n == 0) return;
  }
  bool wrap = on<7>();
  while (n > 0) {
    if (c.pending_wrap && wrap) wrapLine();
    Row* row = s.active[c.y];
    uint16_t right = c.x <= right_ ? right_ + 1 : cols_;
    size_t take = std::min<size_t>(n, size_t(right - c.x));
    uint16_t x0 = c.x, x1 = uint16_t(c.x + take);
    fixWideAt(row, x0);
    fixWideAt(row, uint16_t(x1 - 1));
    row->dropGraphemes(x0, x1);
    Cell tmpl = cellWith(0, styleIdIn(row, x0, x1));
    if (c.protect) tmpl = setProtected(tmpl, true);
    if (linking_) tmpl = setLinked(tmpl, true);
    Cell* dst = row->cells.data() + x0;
    for (size_t i = 0; i < take; ++i) dst[i] = tmpl | (Cell(p[i]) << GHOSTTY_CELL_CONTENT_LSB);
    // Without autowrap everything past the margin lands in its last column.
    bool clipped = !wrap && take < n;
    if (clipped) dst[take - 1] = tmpl | (Cell(p[n - 1]) << GHOSTTY_CELL_CONTENT_LSB);
    if (linking_ || !row->links.empty()) {
      uint16_t lid = linkIdIn(row, x0, x1);
      if (lid && row->links.empty()) row->links.assign(row->cells.size(), 0);
      if (!row->links.empty()) std::fill(row->links.begin() + x0, row->links.begin() + x1, lid);
    }
    touch(row);
    last_cp_ = clipped ? p[n - 1] : p[take - 1];
    last_row_ = row;
    last_x_ = uint16_t(x1 - 1);
    last_valid_ = true;
    grapheme_state_ = breakStart(kBcOther);
    c.x = x1;
    if (c.x >= right) {
      c.x = uint16_t(right - 1);
      c.pending_wrap = wrap;
    } else {
      c.pending_wrap = false;
    }
    if (!wrap) break;
    p += take;
    n -= take;
  }
}

void Terminal::printCp(uint32_t cp) {
  if (cp >= 0x80 && cp < 0xA0) {
    c1(uint8_t(cp));
    return;
  }
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  if (cp < 0x80) {
    int set = c.charsets.single >= 0 ? c.charsets.single : c.charsets.gl;
    c.charsets.single = -1;
    uint8_t d = c.charsets.g[size_t(set)];
    if (d == '0' && cp >= 0x5F && cp <= 0x7E) cp = kDecGraphics[cp - 0x5F];
    else if (d == 'A' && cp == '#') cp = 0xA3;
  }
  uint8_t props = cpProps(cp);
  int w = propWidth(props);
  bool clusters = on<2027>();
  // Joining the previous cell: a grapheme continuation with mode 2027, else marks only.
  // The cursor has to stand right after that cell (or on it, at the right edge).
  if (last_valid_ && last_row_ == s.active[c.y] && last_x_ < last_row_->cells.size()) {
    Row* r = last_row_;
    Cell& cell = r->cells[last_x_];
    unsigned lw = cellWide(cell) == GHOSTTY_CELL_WIDE_WIDE ? 2 : 1;
    bool after = c.x == last_x_ + lw || ((c.pending_wrap || !on<7>()) && c.x + 1u == last_x_ + lw);
    // The break state moves on only when the character joins; a character that starts a
    // cell of its own starts the state again, and one that is dropped leaves it as it was.
    uint16_t st = grapheme_state_;
    bool join = after && (clusters ? !breakStep(st, propClass(props)) : w == 0 && cp != 0);
    if (join && cellHasText(cell)) {
      grapheme_state_ = st;
      if (r->graphemes.append(last_x_, cp, kMaxGrapheme - 2)) cell = setTag(cell, GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME);
      // An emoji presentation selector widens a narrow base when there is room.
      if (cp == 0xFE0F && cellWide(cell) == GHOSTTY_CELL_WIDE_NARROW && last_x_ + 1 < cols_ &&
          c.x == last_x_ + 1 && !c.pending_wrap) {
        cell = setWide(cell, GHOSTTY_CELL_WIDE_WIDE);
        fixWideAt(r, uint16_t(last_x_ + 1));
        r->cells[last_x_ + 1] = setWide(cellWith(0, cellStyle(cell)), GHOSTTY_CELL_WIDE_SPACER_TAIL);
        r->dropGrapheme(uint16_t(last_x_ + 1));
        c.x = uint16_t(last_x_ + 2);
        if (c.x >= cols_) c.x = uint16_t(cols_ - 1), c.pending_wrap = on<7>();
      }
      touch(r);
      last_cp_ = cp;
      return;
    }
  }
  if (w == 0) {
    if (cp == 0) return;
    // A lone mark takes a cell of its own; other zero-width characters with nothing to
    // join are dropped unless clusters are on.
    if (!clusters && !propMark(props)) return;
    w = 1;
  }
  bool wrap = on<7>();
  if (c.pending_wrap && wrap) wrapLine();
  uint16_t right = c.x <= right_ ? right_ + 1 : cols_;
  if (w == 2 && c.x + 1 >= right) {
    if (right - left_ < 2) return;  // cannot ever fit
    if (!wrap) return;
    // At the screen's edge the cell left over becomes a spacer head.
    if (right == cols_ && left_ == 0) {
      Row* r = s.active[c.y];
      fixWideAt(r, c.x);
      r->cells[c.x] = setWide(cellWith(0, 0), GHOSTTY_CELL_WIDE_SPACER_HEAD);
      r->dropGrapheme(c.x);
      r->setLinkId(c.x, 0);
    }
    wrapLine();
  }
  Row* row = s.active[c.y];
  if (on<4, true>()) insertChars(w);
  uint16_t x = c.x, end = uint16_t(x + w);
  fixWideAt(row, x);
  if (w == 2) fixWideAt(row, uint16_t(x + 1));
  row->dropGraphemes(x, end);
  uint16_t sid = styleIdIn(row, x, end);
  Cell cell = cellWith(cp, sid);
  if (c.protect) cell = setProtected(cell, true);
  if (linking_) cell = setLinked(cell, true);
  if (w == 2) {
    row->cells[x] = setWide(cell, GHOSTTY_CELL_WIDE_WIDE);
    Cell tail = setWide(cellWith(0, sid), GHOSTTY_CELL_WIDE_SPACER_TAIL);
    if (linking_) tail = setLinked(tail, true);
    row->cells[x + 1] = tail;
  } else {
    row->cells[x] = cell;
  }
  if (linking_ || !row->links.empty()) {
    uint16_t lid = linkIdIn(row, x, end);
    for (uint16_t i = x; i < end; ++i) row->setLinkId(i, lid);
  }
  touch(row);
  last_cp_ = cp;
  last_row_ = row;
  last_x_ = x;
  last_valid_ = true;
  if (clusters) grapheme_state_ = breakStart(propClass(props));
  c.x = end;
  if (c.x >= right) {
    c.x = uint16_t(right - 1);
    c.pending_wrap = wrap;
  } else {
    c.pending_wrap = false;
  }
}

void Terminal::repeatLast(int count) {
  if (!last_valid_ || last_cp_ < 0x20) return;
  uint32_t cp = last_cp_;
  // One sequence does bounded work: a screenful at most, and no more than 65535 cells.
  int n = std::clamp(count, 0, std::min(65535, int(cols_) * rows_));
  for (int i = 0; i < n; ++i) {
    last_valid_ = false;  // a repeat never joins the previous cell
    if (cp < 0x7F) {
      uint8_t b = uint8_t(cp);
      printAscii(&b, 1);
    } else {
      printCp(cp);
    }
  }
}

}  // namespace standin::vt
