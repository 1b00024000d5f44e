// Control sequences: cursor motion, erasing, editing, margins, modes, SGR and reports.

#include <fmt/format.h>

#include <algorithm>

#include "standin/vt/terminal.h"

namespace standin::vt {

namespace {
// Parameter i, or def when missing or 0.
#define P(i, def) ((i) < nparams_ && params_[i] ? params_[i] : (def))
// Reads a missing parameter as 0 and keeps an explicit 0, for sequences where 0 selects a case.
// Both macros use nparams_ and params_, so they expand correctly only inside Terminal's methods.
#define P0(i) ((i) < nparams_ ? params_[i] : 0)
}  // namespace

// Blanks the half-open range from..to. The end is clamped to the row's length, and an empty range
// returns before the row is touched. With selective set, protected cells keep their text, cluster
// and link.
void Terminal::eraseCells(Row* r, uint16_t from, uint16_t to, bool selective) {
  to = std::min<uint16_t>(to, uint16_t(r->cells.size()));
  if (from >= to) return;
  // Erasing half of a wide character erases all of it.
  if (from > 0 && cellWide(r->cells[from]) == GHOSTTY_CELL_WIDE_SPACER_TAIL) --from;
  // With a wide character in columns 4 and 5, erasing 5..6 starts at 4, and erasing 0..5 ends at
  // 6.
  if (to < r->cells.size() && cellWide(r->cells[to]) == GHOSTTY_CELL_WIDE_SPACER_TAIL) ++to;
  Cell b = blank();
  for (uint16_t x = from; x < to; ++x) {
    if (selective && cellProtected(r->cells[x])) continue;
    r->cells[x] = b;
    r->dropGrapheme(x);
    // The link array can be empty, so it is indexed only when it has entries.
    if (!r->links.empty()) r->links[x] = 0;
  }
  touch(r);
}

// Mode 0 erases from the cursor to the end, 1 from the start through the cursor, 2 the whole
// screen, and 3 the scrollback. The cursor stays where it is, but a pending wrap ends whatever the
// mode.
void Terminal::eraseDisplay(int m, bool selective) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  c.pending_wrap = false;
  switch (m) {
    case 0:
      eraseCells(s.active[c.y], c.x, cols_, selective);
      // The row's end is gone, so it no longer wraps into the next one. wrap_cont is left alone,
      // because the cells before the cursor remain.
      s.active[c.y]->wrap = false;
      for (uint16_t y = c.y + 1; y < rows_; ++y) {
        eraseCells(s.active[y], 0, cols_, selective);
        s.active[y]->wrap = s.active[y]->wrap_cont = false;
      }
      break;
    case 1:
      for (uint16_t y = 0; y < c.y; ++y) {
        eraseCells(s.active[y], 0, cols_, selective);
        s.active[y]->wrap = s.active[y]->wrap_cont = false;
      }
      // The range excludes its end, so the + 1 takes in the cursor's own cell.
      eraseCells(s.active[c.y], 0, c.x + 1, selective);
      break;
    case 2:
      for (Row* r : s.active) {
        eraseCells(r, 0, cols_, selective);
        r->wrap = r->wrap_cont = false;
      }
      break;
    case 3:
      // Scrollback is dropped on the primary screen only, and a selective erase leaves it alone.
      if (cur_ == &primary_ && !selective) {
        // The history holds plain pointers, so the rows are given to freeRow before clear()
        // forgets them.
        for (Row* r : s.history) freeRow(r);
        s.history.clear();
        s.history_bytes = 0;
        // The count is added to renumbered before it is zeroed; the other order would lose it.
        s.renumbered += s.pushed;
        s.pushed = 0;
        s.text.clear();
        // With the history empty there is nothing left to be scrolled back to.
        at_bottom_ = true;
        if (selection_) setSelection(std::nullopt);
        fullDirty();
      }
      break;
    default:
      break;
  }
}

// Modes 0 and 2 run to the row's end and so clear its soft wrap; mode 1 stops at the cursor and
// leaves the flag.
void Terminal::eraseLine(int m, bool selective) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  c.pending_wrap = false;
  Row* r = s.active[c.y];
  switch (m) {
    case 0: eraseCells(r, c.x, cols_, selective); r->wrap = false; break;
    case 1: eraseCells(r, 0, c.x + 1, selective); break;
    case 2: eraseCells(r, 0, cols_, selective); r->wrap = false; break;
    default: break;
  }
}

// Moves the cells between the cursor and the right margin to the right by count and blanks the
// gap. With the cursor outside the left and right margins it returns at once, pending wrap
// included.
void Terminal::insertChars(int count) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  if (c.x < left_ || c.x > right_) return;
  Row* r = s.active[c.y];
  uint16_t end = right_ + 1;
  // The count is clamped before it is narrowed: 65537 cast to 16 bits first would become 1. With
  // the cursor at 10 and the right margin at 79, end is 80 and n is at most 70.
  uint16_t n = uint16_t(std::clamp(count, 0, end - c.x));
  // Wide characters cut by the insertion point or standing across the margin go whole; an
  // edit that reaches the row's end ends its soft wrap, and with it the spacer head.
  splitWide(r, c.x);
  splitWide(r, end);
  if (end == cols_) unwrap(r);
  // Goes from right to left so that each cell is read before it is overwritten: with c.x 2, n 1
  // and end 5, cell 4 takes 3, then 3 takes 2. A signed x can pass below 0 when c.x and n are both
  // 0, which ends the loop.
  for (int x = end - 1; x >= int(c.x + n); --x) {
    r->cells[x] = r->cells[x - n];
    r->setLinkId(uint16_t(x), r->linkId(uint16_t(x - n)));
  }
  for (uint16_t x = c.x; x < c.x + n; ++x) r->setLinkId(x, 0);
  if (!r->graphemes.empty()) {
    // Clusters pushed past the margin go; the rest move with their cells (order is kept).
    std::vector<Grapheme>& list = r->graphemes.list();
    // With end 80 and n 3, a cluster at 77 would land on 80 and is dropped, while one at 76 moves
    // to 79. Dropping comes first, so that no moved cluster lands among those beyond the margin.
    std::erase_if(list, [&](const Grapheme& g) { return g.x >= c.x && g.x < end && g.x + n >= end; });
    for (Grapheme& g : list) {
      if (g.x >= c.x && g.x < end) g.x = uint16_t(g.x + n);
    }
  }
  Cell b = blank();
  for (uint16_t x = c.x; x < c.x + n; ++x) r->cells[x] = b;
  // A wide character pushed half over the margin loses its tail.
  if (cellWide(r->cells[end - 1]) == GHOSTTY_CELL_WIDE_WIDE) {
    r->cells[end - 1] = b;
    r->dropGrapheme(uint16_t(end - 1));
  }
  c.pending_wrap = false;
  touch(r);
}

// The reverse of insertChars: cells right of the deleted ones close up to the cursor, and blanks
// come in at the right margin. Columns beyond the margin do not move.
void Terminal::deleteChars(int count) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  if (c.x < left_ || c.x > right_) return;
  Row* r = s.active[c.y];
  uint16_t end = right_ + 1;
  uint16_t n = uint16_t(std::clamp(count, 0, end - c.x));
  // Wide characters with one half deleted, or standing across the margin, go whole; an
  // edit that reaches the row's end ends its soft wrap, and with it the spacer head.
  splitWide(r, c.x);
  // The first cell that survives may be the second half of a deleted wide character, so this
  // boundary is split as well.
  splitWide(r, uint16_t(c.x + n));
  splitWide(r, end);
  if (end == cols_) unwrap(r);
  // Goes from left to right because each source lies to the right of its target: with c.x 2, n 1
  // and end 5, cell 2 takes 3, 3 takes 4, and 4 is blanked below. When n covers the whole range
  // nothing is copied.
  for (uint16_t x = c.x; x + n < end; ++x) {
    r->cells[x] = r->cells[x + n];
    r->setLinkId(x, r->linkId(uint16_t(x + n)));
  }
  if (!r->graphemes.empty()) {
    std::vector<Grapheme>& list = r->graphemes.list();
    // Clusters of deleted cells must go before the others move, or two could claim the same
    // column.
    std::erase_if(list, [&](const Grapheme& g) { return g.x >= c.x && g.x < c.x + n; });
    for (Grapheme& g : list) {
      if (g.x >= c.x + n && g.x < end) g.x = uint16_t(g.x - n);
    }
  }
  Cell b = blank();
  for (uint16_t x = uint16_t(end - n); x < end; ++x) {
    r->cells[x] = b;
    r->setLinkId(x, 0);
  }
  c.pending_wrap = false;
  touch(r);
}

void Terminal::eraseChars(int n) {
  Cursor& c = cur_->cursor;
  // Erases in place, without shifting and regardless of the margins. Clamping to the rest of the
  // row before the addition keeps a large count from wrapping in the 16-bit cast.
  eraseCells(cur_->active[c.y], c.x, uint16_t(c.x + std::clamp(n, 0, cols_ - c.x)), false);
  c.pending_wrap = false;
}

void Terminal::insertLines(int n) {
  Cursor& c = cur_->cursor;
  if (c.y < top_ || c.y > bottom_ || c.x < left_ || c.x > right_) return;
  // The cursor's row serves as the top of the scrolled region, so rows above it stay put.
  scrollDown(c.y, bottom_, n);
  c.x = left_;
  c.pending_wrap = false;
}

void Terminal::deleteLines(int n) {
  Cursor& c = cur_->cursor;
  if (c.y < top_ || c.y > bottom_ || c.x < left_ || c.x > right_) return;
  // Deleting lines never feeds the scrollback, even from the top row.
  Screen& s = *cur_;
  // Whole rows can be swapped only when the margins span the full width; otherwise the columns
  // outside them must stay, and scrollUp gets the job.
  bool full = left_ == 0 && right_ == cols_ - 1;
  if (full) {
    // With the cursor on row 5 and the bottom margin at 9, at most 5 rows go.
    n = std::min(n, bottom_ - c.y + 1);
    for (int i = 0; i < n; ++i) {
      Row* gone = s.active[c.y];
      s.active.erase(s.active.begin() + c.y);
      freeRow(gone);
      Row* fresh = newRow();
      Cell b = blank();
      if (b) std::fill(fresh->cells.begin(), fresh->cells.end(), b);
      // The erase moved every later row up by one, so inserting at bottom_ puts the fresh row on
      // the margin and returns the rows below it to their places.
      s.active.insert(s.active.begin() + bottom_, fresh);
    }
  } else {
    scrollUp(c.y, bottom_, n);
  }
  c.x = left_;
  c.pending_wrap = false;
}

// Takes 1-based margins, with 0 for the default, and stores them 0-based. With 24 rows, 0;0 gives
// 0 to 23 and 5;100 gives 4 to 23. A region of fewer than two rows, such as 5;5, is refused with
// the old margins intact. Moving the cursor is left to the caller.
bool Terminal::applyMargins(int top, int bottom) {
  int t = top ? top - 1 : 0;
  int b = bottom ? bottom - 1 : rows_ - 1;
  b = std::min(b, rows_ - 1);
  if (t >= b) return false;
  top_ = uint16_t(t);
  bottom_ = uint16_t(b);
  return true;
}

// The same rules for columns: 10;20 becomes 9 to 19, and a region narrower than two columns is
// refused.
bool Terminal::applyLeftRight(int left, int right) {
  int l = left ? left - 1 : 0;
  int r = right ? right - 1 : cols_ - 1;
  r = std::min(r, cols_ - 1);
  if (l >= r) return false;
  left_ = uint16_t(l);
  right_ = uint16_t(r);
  return true;
}

void Terminal::setStyle(const Style& s) { cur_->cursor.style = s; }

// Applies the parameters from left to right to the cursor's style, so later ones win: 1;0;3 leaves
// only italic. Unknown codes are skipped.
void Terminal::sgr() {
  // Changed in place: a copy of the 18-byte style costs more than the rest of a short SGR.
  Style& s = cur_->cursor.style;
  if (nparams_ == 0) {
    s = Style{};
    return;
  }
  // A colour after 38, 48 or 58, in either form: 5;n / 2;r;g;b and 5:n / 2::r:g:b.
  auto color = [&](int& i, Color& out) {
    // sub_ marks a parameter joined to the one before it by a colon. The lambda leaves i on the
    // last parameter it used, and the loop's own ++i then steps to the next attribute.
    bool colon = i + 1 < nparams_ && sub_[i + 1];
    if (colon) {
      int j = i + 1;
      int kind = params_[j];
      int k = j + 1;
      while (k < nparams_ && sub_[k]) ++k;  // the group ends at the next ';'
      int n = k - (j + 1);                 // values after the kind
      if (kind == 5 && n >= 1) {
        out = Color{1, uint8_t(std::clamp(params_[j + 1], 0, 255)), 0, 0, 0};
      } else if (kind == 2 && n >= 3) {
        // In 2::10:20:30 four values follow the kind, and the first is the colour space, so red is
        // at j + 2. In 2:10:20:30 there are three, and red is at j + 1.
        int base = n >= 4 ? j + 2 : j + 1;  // with or without the colour space
        out = Color{2, 0, uint8_t(std::clamp(params_[base], 0, 255)),
                    uint8_t(std::clamp(params_[base + 1], 0, 255)), uint8_t(std::clamp(params_[base + 2], 0, 255))};
      }
      // The whole group is consumed even when its kind or length is not understood; the colour
      // then stays as it was.
      i = k - 1;
      return;
    }
    if (i + 1 >= nparams_) return;
    int kind = params_[i + 1];
    if (kind == 5 && i + 2 < nparams_) {
      out = Color{1, uint8_t(std::clamp(params_[i + 2], 0, 255)), 0, 0, 0};
      i += 2;
    } else if (kind == 2 && i + 4 < nparams_) {
      out = Color{2, 0, uint8_t(std::clamp(params_[i + 2], 0, 255)), uint8_t(std::clamp(params_[i + 3], 0, 255)),
                  uint8_t(std::clamp(params_[i + 4], 0, 255))};
      // For 38;2;10;20;30;1 this moves i from 0 to 4, so the loop goes on with the 1 and sets
      // bold.
      i += 4;
    } else {
      // Without colons nothing marks where the colour ends, so the rest is dropped rather than
      // read as attributes.
      i = nparams_;
    }
  };
  for (int i = 0; i < nparams_; ++i) {
    if (sub_[i]) continue;  // stray sub-parameters
    int p = params_[i];
    switch (p) {
      case 0: s = Style{}; break;
      case 1: s.flags |= kBold; break;
      case 2: s.flags |= kFaint; break;
      case 3: s.flags |= kItalic; break;
      case 4:
        if (i + 1 < nparams_ && sub_[i + 1]) {
          int u = params_[i + 1];
          // 4:3 selects underline 3 and 4:0 turns it off, while a value outside 0 to 5 becomes a
          // single underline. With a semicolon, 4;3 means underline and then italic.
          s.underline = uint8_t(u >= 0 && u <= 5 ? u : 1);
          while (i + 1 < nparams_ && sub_[i + 1]) ++i;
        } else {
          s.underline = 1;
        }
        break;
      case 5: case 6: s.flags |= kBlink; break;
      case 7: s.flags |= kInverse; break;
      case 8: s.flags |= kInvisible; break;
      case 9: s.flags |= kStrike; break;
      case 21: s.underline = 2; break;
      case 22: s.flags &= ~(kBold | kFaint); break;
      case 23: s.flags &= ~kItalic; break;
      case 24: s.underline = 0; break;
      case 25: s.flags &= ~kBlink; break;
      case 27: s.flags &= ~kInverse; break;
      case 28: s.flags &= ~kInvisible; break;
      case 29: s.flags &= ~kStrike; break;
      case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
        // Tag 1 marks a palette index: 31 gives index 1. The bright codes below follow on from 8,
        // so 93 gives 93 - 90 + 8 = 11.
        s.fg = Color{1, uint8_t(p - 30), 0, 0, 0};
        break;
      case 38: color(i, s.fg); break;
      case 39: s.fg = Color{}; break;
      case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
        s.bg = Color{1, uint8_t(p - 40), 0, 0, 0};
        break;
      case 48: color(i, s.bg); break;
      case 49: s.bg = Color{}; break;
      case 53: s.flags |= kOverline; break;
      case 55: s.flags &= ~kOverline; break;
      case 58: color(i, s.ul); break;
      case 59: s.ul = Color{}; break;
      case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
        s.fg = Color{1, uint8_t(p - 90 + 8), 0, 0, 0};
        break;
      case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
        s.bg = Color{1, uint8_t(p - 100 + 8), 0, 0, 0};
        break;
      default:
        break;
    }
  }
}

// Runs one parsed control sequence, chosen by its prefix, its intermediate byte and the final byte
// f. Parameters come from params_ through the macros. Combinations that match no case are ignored.
void Terminal::csiDispatch(uint8_t f) {
  Screen& s = *cur_;
  Cursor& c = s.cursor;
  uint8_t inter = ninter_ ? inter_[0] : 0;
  if (ninter_ > 1) return;
  if (prefix_ == 0 && inter == 0) {
    switch (f) {
      case '@': insertChars(P(0, 1)); return;
      case 'A': {
        // The top margin stops a cursor that starts on or below it; one already above may go to
        // the screen's edge. With top_ at 5, moving up 10 from row 7 ends at 5, and from row 3 at
        // 0. The other three directions work alike.
        int top = c.y >= top_ ? top_ : 0;
        c.y = uint16_t(std::max(top, c.y - P(0, 1)));
        c.pending_wrap = false;
        return;
      }
      case 'B': case 'e': {
        int bot = c.y <= bottom_ ? bottom_ : rows_ - 1;
        c.y = uint16_t(std::min(bot, c.y + P(0, 1)));
        c.pending_wrap = false;
        return;
      }
      case 'C': case 'a': {
        int right = c.x <= right_ ? right_ : cols_ - 1;
        c.x = uint16_t(std::min(right, c.x + P(0, 1)));
        c.pending_wrap = false;
        return;
      }
      case 'D': {
        int left = c.x >= left_ ? left_ : 0;
        c.x = uint16_t(std::max(left, c.x - P(0, 1)));
        c.pending_wrap = false;
        return;
      }
      case 'E': {
        int bot = c.y <= bottom_ ? bottom_ : rows_ - 1;
        c.y = uint16_t(std::min(bot, c.y + P(0, 1)));
        carriageReturn();
        return;
      }
      case 'F': {
        int top = c.y >= top_ ? top_ : 0;
        c.y = uint16_t(std::max(top, c.y - P(0, 1)));
        carriageReturn();
        return;
      }
      case 'G': case '`': {
        // In origin mode the column counts from the left margin and stays inside the margins.
        int x = P(0, 1) - 1 + (c.origin ? left_ : 0);
        c.x = uint16_t(c.origin ? std::clamp(x, int(left_), int(right_)) : std::clamp(x, 0, cols_ - 1));
        c.pending_wrap = false;
        return;
      }
      // The sequence gives row and then column, both from 1, while moveTo takes the column first
      // and counts from 0.
      case 'H': case 'f': moveTo(P(1, 1) - 1, P(0, 1) - 1); return;
      case 'I': tab(P(0, 1)); return;
      case 'J': eraseDisplay(P0(0), false); return;
      case 'K': eraseLine(P0(0), false); return;
      // Counts stay full-width until they meet the size they are clamped to.
      case 'L': insertLines(P(0, 1)); return;
      case 'M': deleteLines(P(0, 1)); return;
      case 'P': deleteChars(P(0, 1)); return;
      // Scrolling the text under the cursor ends a pending wrap, as every other edit does.
      case 'S': scrollUp(top_, bottom_, P(0, 1)); c.pending_wrap = false; return;
      case 'T': scrollDown(top_, bottom_, P(0, 1)); c.pending_wrap = false; return;
      case 'X': eraseChars(P(0, 1)); return;
      case 'Z': backTab(P(0, 1)); return;
      case 'b': repeatLast(P(0, 1)); return;
      case 'c': if (P0(0) == 0) deviceAttributes(1); return;
      case 'd': {
        int y = P(0, 1) - 1 + (c.origin ? top_ : 0);
        c.y = uint16_t(c.origin ? std::clamp(y, int(top_), int(bottom_)) : std::clamp(y, 0, rows_ - 1));
        c.pending_wrap = false;
        return;
      }
      case 'g':
        if (P0(0) == 0 && c.x < tabs_.size()) tabs_[c.x] = false;
        else if (P0(0) == 3) std::fill(tabs_.begin(), tabs_.end(), false);
        return;
      case 'h': case 'l':
        for (int i = 0; i < std::max(nparams_, 1); ++i) {
          // The range is tested before the cast, because 65540 cut to 16 bits would switch mode 4.
          // The second argument selects the ANSI modes here and the DEC ones in the '?' branch.
          if (P0(i) <= 0xFFFF) setMode(uint16_t(P0(i)), true, f == 'h', true);  // no mode is numbered above
        }
        return;
      case 'm': sgr(); return;
      case 'n': deviceStatus(false); return;
      // Margins that are refused leave the cursor where it is too, as in xterm.
      case 'r':
        if (applyMargins(P0(0), P0(1))) moveTo(0, 0);
        return;
      case 's':
        // One final byte has two meanings: with mode 69 on it sets the left and right margins,
        // otherwise it saves the cursor.
        if (mode(69)) {
          if (applyLeftRight(P0(0), P0(1))) moveTo(0, 0);
        } else {
          saveCursor();
        }
        return;
      case 't': windowOp(); return;
      case 'u': if (nparams_ == 0) restoreCursor(); return;
      default: return;
    }
  }
  if (prefix_ == '?' && inter == 0) {
    switch (f) {
      case 'h': case 'l':
        for (int i = 0; i < nparams_; ++i) {
          if (P0(i) <= 0xFFFF) setMode(uint16_t(P0(i)), false, f == 'h', true);
        }
        return;
      case 'J': eraseDisplay(P0(0), true); return;
      case 'K': eraseLine(P0(0), true); return;
      case 'n': deviceStatus(true); return;
      case 'u': kittyKeyboard('?'); return;
      case 's': case 'r': return;  // saving DEC modes: not kept
      default: return;
    }
  }
  if (prefix_ == '>' ) {
    if (f == 'c' && inter == 0 && P0(0) == 0) deviceAttributes(2);
    else if (f == 'u' && inter == 0) kittyKeyboard('>');
    else if (f == 'm' && inter == 0) {
      // No parameters, or 4 alone, turns the setting off; 4;2 sets it to 2. A first parameter
      // other than 4 changes nothing.
      if (nparams_ == 0 || P0(0) == 4) modify_other_keys_ = nparams_ > 1 ? std::clamp(P0(1), 0, 2) : 0;
    } else if (f == 'n' && inter == 0) {
      if (P0(0) == 4) modify_other_keys_ = 0;
    } else if (f == 'q' && inter == 0) {
      reply("\x1bP>|nuvi-vt 1.0\x1b\\");
    }
    return;
  }
  if (prefix_ == '=') {
    if (f == 'c' && P0(0) == 0) deviceAttributes(3);
    else if (f == 'u') kittyKeyboard('=');
    return;
  }
  if (prefix_ == '<') {
    if (f == 'u') kittyKeyboard('<');
    return;
  }
  if (inter == ' ' && f == 'q' && prefix_ == 0) {
    int n = P0(0);
    if (n == 0) {
      cursor_style_ = default_cursor_style_;
      cursor_blink_ = default_cursor_blink_;
      cursor_style_set_ = false;
    } else if (n <= 6) {
      // 1 and 2 are block, 3 and 4 underline, 5 and 6 bar, and odd numbers blink, so 4 is a steady
      // underline. Larger numbers are ignored.
      cursor_style_ = n <= 2 ? GHOSTTY_CURSOR_STYLE_BLOCK : n <= 4 ? GHOSTTY_CURSOR_STYLE_UNDERLINE : GHOSTTY_CURSOR_STYLE_BAR;
      cursor_blink_ = n % 2 == 1;
      cursor_style_set_ = true;
    }
    return;
  }
  if (inter == '"' && f == 'q' && prefix_ == 0) {
    c.protect = P0(0) == 1;
    return;
  }
  if (inter == '!' && f == 'p' && prefix_ == 0) {
    softReset();
    return;
  }
  // There is no test for an empty prefix, since this serves both the plain and the '?' form; the
  // other prefixes have returned above.
  if (inter == '$' && f == 'p') {
    requestMode(prefix_ == '?');
    return;
  }
}

// The embedder supplies the values. Without a callback, or when it returns false, no reply is
// sent.
void Terminal::deviceAttributes(int kind) {
  if (!cb.device_attributes) return;
  GhosttyDeviceAttributes da{};
  if (!cb.device_attributes(handle, cb.userdata, &da)) return;
  std::string out;
  if (kind == 1) {
    out = fmt::format("\x1b[?{}", da.primary.conformance_level);
    // The length comes from the callback, so it is capped at the array's size before it is used as
    // a bound.
    size_t n = std::min<size_t>(da.primary.features_len, std::size(da.primary.features));
    for (size_t i = 0; i < n; ++i) out += fmt::format(";{}", da.primary.features[i]);
    out += "c";
  } else if (kind == 2) {
    out = fmt::format("\x1b[>{};{};{}c", da.secondary.device_type, da.secondary.firmware_version,
                      da.secondary.rom_cartridge);
  } else {
    out = fmt::format("\x1bP!|{:08X}\x1b\\", da.tertiary.unit_id);
  }
  reply(out);
}

void Terminal::deviceStatus(bool dec) {
  Cursor& c = cur_->cursor;
  int p = P0(0);
  // Reports count from 1, and from the margins in origin mode: row 7 with top_ at 5 is reported as
  // 3.
  int row = c.y + 1 - (c.origin ? top_ : 0);
  int col = c.x + 1 - (c.origin ? left_ : 0);
  if (!dec) {
    if (p == 5) reply("\x1b[0n");
    else if (p == 6) reply(fmt::format("\x1b[{};{}R", row, col));
    return;
  }
  switch (p) {
    case 6: reply(fmt::format("\x1b[?{};{};1R", row, col)); break;
    case 15: reply("\x1b[?13n"); break;
    case 25: reply("\x1b[?21n"); break;
    case 26: reply("\x1b[?27;1;0;0n"); break;
    case 996: {
      if (!cb.color_scheme) break;
      int32_t dark = 0;
      if (cb.color_scheme(handle, cb.userdata, &dark)) reply(dark ? "\x1b[?997;1n" : "\x1b[?997;2n");
      break;
    }
    default: break;
  }
}

void Terminal::requestMode(bool dec) {
  // The answer names the mode asked for; one numbered past any mode is not recognised.
  int m = P0(0);
  int v = m <= 0xFFFF ? modeState(uint16_t(m), !dec) : 0;
  reply(fmt::format("\x1b[{}{};{}$y", dec ? "?" : "", m, v));
}

void Terminal::sizeReport(int kind) {
  GhosttySizeReportSize sz{rows_, cols_, cell_w_, cell_h_};
  if (cb.size_report) {
    // The callback fills a separate struct, so a failed call leaves the terminal's own sizes in
    // force.
    GhosttySizeReportSize got{};
    if (cb.size_report(handle, cb.userdata, &got)) sz = got;
  }
  switch (kind) {
    // Pixel sizes are cells times cell size, multiplied in 64 bits so that large values do not
    // overflow: 24 rows of 16 pixels give 384.
    case 14: reply(fmt::format("\x1b[4;{};{}t", uint64_t(sz.rows) * sz.cell_height, uint64_t(sz.columns) * sz.cell_width)); break;
    case 16: reply(fmt::format("\x1b[6;{};{}t", sz.cell_height, sz.cell_width)); break;
    case 18: reply(fmt::format("\x1b[8;{};{}t", sz.rows, sz.columns)); break;
    case 48:
      reply(fmt::format("\x1b[48;{};{};{};{}t", sz.rows, sz.columns, uint64_t(sz.rows) * sz.cell_height,
                        uint64_t(sz.columns) * sz.cell_width));
      break;
    default: break;
  }
}

void Terminal::windowOp() {
  switch (P0(0)) {
    case 14: case 16: case 18: sizeReport(P0(0)); break;
    case 22:
      if (P0(1) == 0 || P0(1) == 2) {
        // A full stack loses its oldest title, so the newest push is kept.
        if (title_stack_.size() >= kTitleStack) title_stack_.erase(title_stack_.begin());
        title_stack_.push_back(title_);
      }
      break;
    case 23:
      if ((P0(1) == 0 || P0(1) == 2) && !title_stack_.empty()) {
        title_ = std::move(title_stack_.back());
        title_stack_.pop_back();
        // Called after title_ has been replaced, so a callback that reads the title gets the
        // restored one.
        if (cb.title_changed) cb.title_changed(handle, cb.userdata);
      }
      break;
    // 21 (report the title) is never answered: the title is program-controlled text and
    // sending it back would let a program type into the shell.
    default: break;
  }
}

// Each screen has its own stack of flags, with kitty_top as the index of the entry in force. Entry
// 0 is the base, which a push does not replace.
void Terminal::kittyKeyboard(uint8_t prefix) {
  Screen& s = *cur_;
  switch (prefix) {
    case '?': reply(fmt::format("\x1b[?{}u", s.kittyFlags())); break;
    case '>': {
      uint8_t flags = uint8_t(P0(0) & 31);
      if (s.kitty_top + 1 < int(s.kitty_flags.size())) {
        ++s.kitty_top;
      } else {
        // A full stack drops its oldest entry.
        std::rotate(s.kitty_flags.begin() + 1, s.kitty_flags.begin() + 2, s.kitty_flags.end());
      }
      s.kitty_flags[s.kitty_top] = flags;
      break;
    }
    case '<': {
      int n = P(0, 1);
      while (n-- > 0 && s.kitty_top > 0) s.kitty_flags[s.kitty_top--] = 0;
      // n ends at -1 when the stack had enough entries, and at 0 or more when it ran out. With
      // kitty_top 2, popping 2 leaves the base flags alone, while popping 3 clears them as well.
      if (n >= 0) s.kitty_flags[0] = 0;
      break;
    }
    case '=': {
      uint8_t flags = uint8_t(P0(0) & 31);
      int how = P(1, 1);
      uint8_t& cur = s.kitty_flags[s.kitty_top];
      // 1 replaces the flags, 2 adds to them and 3 removes from them: with 7 in force, 5 under
      // mode 3 leaves 2.
      if (how == 1) cur = flags;
      else if (how == 2) cur |= flags;
      else if (how == 3) cur &= uint8_t(~flags);
      break;
    }
    default: break;
  }
}

#undef P
#undef P0

}  // namespace standin::vt
