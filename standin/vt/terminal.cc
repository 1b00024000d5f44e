/*
 * Carries out what the parser decodes: it moves the cursor, scrolls, switches modes and screens,
 * and keeps colours and scrollback. Most operations go through cur_, which points at either the
 * primary or the alternate screen, each with its own rows, cursor and saved cursor. Rows come from
 * pool_, may pass from the active screen into the primary history, and go back through freeRow, so
 * a Row pointer is good only until its row is freed. The margins top_, bottom_, left_ and right_
 * are inclusive and shared by both screens. Code that changes cells in place marks the row with
 * touch, and wider changes call fullDirty.
 */
#include "standin/vt/terminal.h"

#include <algorithm>

#include "standin/vt/kitty.h"

namespace standin::vt {
namespace {

// The xterm 256-colour palette, worked out once: every new terminal starts from it.
constexpr std::array<GhosttyColorRgb, 256> kBasePalette = [] {
  std::array<GhosttyColorRgb, 256> p{};
  const uint8_t base[16][3] = {
      {0x00, 0x00, 0x00}, {0xcd, 0x00, 0x00}, {0x00, 0xcd, 0x00}, {0xcd, 0xcd, 0x00},
      {0x00, 0x00, 0xee}, {0xcd, 0x00, 0xcd}, {0x00, 0xcd, 0xcd}, {0xe5, 0xe5, 0xe5},
      {0x7f, 0x7f, 0x7f}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
      {0x5c, 0x5c, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff}};
  for (int i = 0; i < 16; ++i) p[i] = {base[i][0], base[i][1], base[i][2]};
  const uint8_t steps[6] = {0, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
  // Three base-6 digits pick red, green and blue. Index 208 is i = 192: 192 / 36 is 5, 32 % 6 is 2
  // and 192 % 6 is 0, which gives ff, 87, 00.
  for (int i = 0; i < 216; ++i) p[16 + i] = {steps[i / 36], steps[(i / 6) % 6], steps[i % 6]};
  for (int i = 0; i < 24; ++i) {
    // Greys run from 8 to 238 in steps of ten, so the value fits a byte.
    uint8_t v = uint8_t(8 + i * 10);
    p[232 + i] = {v, v, v};
  }
  return p;
}();

}  // namespace

// A size of zero becomes one, so there is at least one cell and the margins below never wrap under
// zero. The size has to be set before the body, because newRow reads cols_.
Terminal::Terminal(uint16_t cols, uint16_t rows) : cols_(std::max<uint16_t>(cols, 1)), rows_(std::max<uint16_t>(rows, 1)) {
  for (size_t i = 0; i < kModeCount; ++i) modes_[i] = mode_defaults_[i] = kModes[i].initial;
  defaults_.palette = kBasePalette;
  colors_ = defaults_;
  for (Screen* s : {&primary_, &alt_}) {
    for (uint16_t y = 0; y < rows_; ++y) s->active.push_back(newRow());
  }
  bottom_ = rows_ - 1;
  right_ = cols_ - 1;
  resetTabs();
  images_ = std::make_unique<KittyImages>(*this);
}

// Defined here, where kitty.h makes KittyImages a complete type, as its unique_ptr needs for
// deletion.
Terminal::~Terminal() = default;

void Terminal::write(const uint8_t* data, size_t len) {
  if (len) parse(data, data + len);
}

void Terminal::reply(std::string_view bytes) {
  // Without a callback replies are dropped, and an empty reply never reaches it.
  if (cb.write_pty && !bytes.empty()) {
    cb.write_pty(handle, cb.userdata, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

// Gives 0 for an unknown mode, 1 for one that is set and 2 for one that is reset.
int Terminal::modeState(uint16_t number, bool ansi) const {
  int i = modeIndex(number, ansi);
  if (i < 0) return 0;
  return modes_[i] ? 1 : 2;
}

void Terminal::setModeDefault(uint16_t number, bool ansi, bool on) {
  int i = modeIndex(number, ansi);
  if (i < 0) return;
  mode_defaults_[i] = on;
  // Applied at once as well as kept for later resets. It goes through setMode so that side effects
  // run, and false marks it as not coming from the program.
  setMode(number, ansi, on, false);
}

// Cases that return have stored the flag themselves; those that break leave it to the last line.
// Until then modes_[i] still holds the old value, which the case for mode 5 compares. ANSI modes
// have no side effects here, and unknown numbers are ignored.
void Terminal::setMode(uint16_t number, bool ansi, bool on, bool from_stream) {
  int i = modeIndex(number, ansi);
  if (i < 0) return;
  if (ansi) {
    modes_[i] = on;
    return;
  }
  Cursor& c = cur_->cursor;
  switch (number) {
    case 3:  // DECCOLM: only clears, as with column switching allowed off
      modes_[i] = on;
      eraseDisplay(2, false);
      applyMargins(0, 0);
      moveTo(0, 0);
      return;
    case 5:
      if (modes_[i] != on) fullDirty();
      break;
    case 6:
      modes_[i] = on;
      // Set before the move, since moveTo reads it: home is then the top left corner of the
      // margins and not of the screen.
      c.origin = on;
      moveTo(0, 0);
      return;
    case 7:
      if (!on) c.pending_wrap = false;
      break;
    case 12:
      cursor_blink_ = on;
      cursor_style_set_ = true;
      break;
    case 25:
      break;
    case 47:
    case 1047:
      // Asking for the screen already showing does nothing.
      if (on != altActive()) switchScreen(on, false, number == 1047 && !on);
      break;
    case 1048:
      if (on) saveCursor(); else restoreCursor();
      break;
    case 1049:
      // Leaving restores the saved cursor even on the main screen: programs that left the
      // alternate screen early end with one more 1049l, and xterm restores then too.
      if (on != altActive()) switchScreen(on, true, true);
      else if (!on) restoreCursor();
      break;
    case 69:
      if (!on) left_ = 0, right_ = cols_ - 1;
      break;
    case 1000: case 1002: case 1003: case 9:
      // One mouse event mode is in force at a time.
      if (on) {
        // Clears the whole group, the requested mode included; the store after the switch then
        // turns that one back on. Switching a mode off leaves the others alone.
        for (uint16_t m : {9, 1000, 1002, 1003}) {
          int j = modeIndex(m, false);
          if (j >= 0) modes_[j] = false;
        }
      }
      break;
    case 1005: case 1006: case 1015: case 1016:
      if (on) {
        for (uint16_t m : {1005, 1006, 1015, 1016}) {
          int j = modeIndex(m, false);
          if (j >= 0) modes_[j] = false;
        }
      }
      break;
    case 2026:
      modes_[i] = on;
      // Only the program's own sequence holds rendering; an option never does, since
      // the painter would wait on itself.
      if (from_stream) renderHold(on);
      return;
    default:
      break;
  }
  modes_[i] = on;
}

void Terminal::renderHold(bool held) {
  if (cb.render_hold) cb.render_hold(handle, cb.userdata, held);
}

// --- rows and scrolling ----------------------------------------------------------------

Cell Terminal::blank() const {
  // An erased cell takes the background colour of the current style and nothing else from it. The
  // colour is packed into the cell itself, so no style table entry is needed.
  const Style& s = cur_->cursor.style;
  if (s.bg.tag == GHOSTTY_STYLE_COLOR_PALETTE) {
    return Cell(GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE) | Cell(s.bg.index) << GHOSTTY_CELL_CONTENT_LSB;
  }
  if (s.bg.tag == GHOSTTY_STYLE_COLOR_RGB) {
    // Red goes lowest: 11, 22, 33 becomes 0x332211 before the shift into the content bits.
    uint32_t v = uint32_t(s.bg.r) | uint32_t(s.bg.g) << 8 | uint32_t(s.bg.b) << 16;
    return Cell(GHOSTTY_CELL_CONTENT_BG_COLOR_RGB) | Cell(v) << GHOSTTY_CELL_CONTENT_LSB;
  }
  return 0;
}

Row* Terminal::newRow() {
  Row* r = pool_.take(cols_, 0);
  // A fresh number on each take, so a recycled row does not keep the version of its former use.
  r->version = ++version_counter_;
  return r;
}

void Terminal::freeRow(Row* r) {
  // The pool may hand this row out again, so the last printed cell must no longer be looked up in
  // it.
  if (last_row_ == r) last_valid_ = false;
  pool_.give(r);
}

// Numbers rows in the order they arrive, so a row's place in the history is its seq minus the
// evicted count. The row may be trimmed before this returns, for instance with a limit of 0, so
// callers must not use it afterwards.
void Terminal::pushHistory(Screen& s, Row* r) {
  r->where = Where::kHistory;
  r->seq = s.pushed++;
  s.history.push_back(r);
  s.history_bytes += r->bytes();
  trimHistory(s);
}

void Terminal::trimHistory(Screen& s) {
  // Drops the oldest rows until the total fits the limit. The subtraction stops at zero because
  // the total is unsigned and would otherwise wrap to a huge value and empty the history.
  while (!s.history.empty() && s.history_bytes > scrollback_limit_) {
    Row* old = s.history.front();
    s.history.pop_front();
    size_t b = old->bytes();
    s.history_bytes = s.history_bytes > b ? s.history_bytes - b : 0;
    freeRow(old);
  }
  if (s.history.empty()) s.history_bytes = 0;
  s.text.evicted(s.evicted());
}

void Terminal::setScrollbackLimit(size_t bytes) {
  scrollback_limit_ = bytes;
  trimHistory(primary_);
}

// An index that counts history rows first and active rows after them, so the history size means
// the live screen. A scrolled view is kept as a sequence number, which new output does not shift:
// with view_seq_ 6 and two rows evicted the top is 4, and with eight evicted it stops at 0.
uint64_t Terminal::viewportTop() const {
  const Screen& s = *cur_;
  if (at_bottom_ || cur_ == &alt_) return s.history.size();
  uint64_t ev = s.evicted();
  uint64_t top = view_seq_ < ev ? 0 : view_seq_ - ev;
  return std::min<uint64_t>(top, s.history.size());
}

void Terminal::scrollViewportTo(int64_t top) {
  const Screen& s = *cur_;
  if (top < 0) top = 0;
  // A top at or past the end of the history means following the output again, as does any request
  // on the alternate screen.
  if (cur_ == &alt_ || uint64_t(top) >= s.history.size()) {
    scrollViewportBottom();
    return;
  }
  at_bottom_ = false;
  view_seq_ = s.evicted() + uint64_t(top);
}

void Terminal::scrollViewportBy(int64_t delta) {
  scrollViewportTo(int64_t(viewportTop()) + delta);
}

void Terminal::scrollViewportBottom() { at_bottom_ = true; }

// Finds a row of the current screen, or gives -1. History rows are found by arithmetic on seq and
// then checked by pointer, since a stale number may lead to another row; active rows are searched
// one by one.
int64_t Terminal::indexOf(const Row* r) const {
  const Screen& s = *cur_;
  if (r->where == Where::kHistory) {
    if (cur_ != &primary_) return -1;
    uint64_t ev = s.evicted();
    if (r->seq < ev) return -1;
    uint64_t i = r->seq - ev;
    return i < s.history.size() && s.history[i] == r ? int64_t(i) : -1;
  }
  for (size_t y = 0; y < s.active.size(); ++y) {
    if (s.active[y] == r) return int64_t(s.history.size() + y);
  }
  return -1;
}

Pin Terminal::pinAt(uint64_t index, uint16_t x) const {
  Row* r = rowAt(index);
  // An index with no row gives an empty pin.
  if (!r) return {};
  return Pin{r, r->gen, x};
}

void Terminal::setSelection(std::optional<SelectionPins> s) {
  selection_ = s;
  // Raised even when the same selection is set again, so a changed version does not prove a
  // changed selection.
  ++selection_version_;
}

void Terminal::scrollUp(uint16_t top, uint16_t bottom, int count) {
  Screen& s = *cur_;
  if (top > bottom || bottom >= rows_) return;
  // Never more than the height of the region: a count of 20 in a five-row region scrolls five
  // times, which already blanks it.
  int n = std::clamp(count, 0, bottom - top + 1);
  if (n == 0) return;
  bool full_width = left_ == 0 && right_ == cols_ - 1;
  if (full_width) {
    // Rows reach the scrollback only from the very top of the primary screen. With a region that
    // starts lower, or on the alternate screen, they are freed.
    bool to_history = top == 0 && cur_ == &primary_;
    for (int i = 0; i < n; ++i) {
      // Taken out before the shift overwrites its slot. For rows a, b, c the shift leaves b, c, c,
      // and the fresh row then replaces the second c.
      Row* gone = s.active[top];
      // One shift of the region's rows, rather than an erase and an insert that both move
      // the rows below it.
      std::move(s.active.begin() + top + 1, s.active.begin() + bottom + 1, s.active.begin() + top);
      if (to_history) {
        pushHistory(s, gone);
      } else {
        freeRow(gone);
      }
      Row* fresh = newRow();
      Cell b = blank();
      if (b) std::fill(fresh->cells.begin(), fresh->cells.end(), b);
      s.active[bottom] = fresh;
    }
    // Rows below the region did not move but their index into the screen is unchanged;
    // rows inside moved, and a render state keyed by row id sees them as new places.
    return;
  }
  splitAtMargins(top, bottom);
  Cell b = blank();
  for (uint16_t y = top; y <= bottom; ++y) {
    Row* dst = s.active[y];
    // Works downwards so that each source is read before it is overwritten. With rows 0 to 4 and n
    // = 2, rows 0 to 2 copy from 2 to 4, and rows 3 and 4 are blanked.
    if (y + n <= bottom) {
      Row* src = s.active[y + n];
      for (uint16_t x = left_; x <= right_; ++x) copyCell(dst, x, src, x);
    } else {
      eraseCells(dst, left_, right_ + 1, false);
      // Written after the erase so that the blanked cells carry the current background colour.
      for (uint16_t x = left_; x <= right_; ++x) dst->cells[x] = b;
    }
    touch(dst);
  }
}

// Rows scrolled inside left and right margins: wide characters across a margin go whole
// first, so that no half moves without the other.
void Terminal::splitAtMargins(uint16_t top, uint16_t bottom) {
  for (uint16_t y = top; y <= bottom; ++y) {
    Row* r = cur_->active[y];
    splitWide(r, left_);
    splitWide(r, uint16_t(right_ + 1));
    // Row ends that move between rows are soft wraps no more.
    if (right_ + 1 == cols_) unwrap(r);
  }
}

// The mirror of scrollUp, except that rows leaving at the bottom are freed and never enter the
// scrollback.
void Terminal::scrollDown(uint16_t top, uint16_t bottom, int count) {
  Screen& s = *cur_;
  if (top > bottom || bottom >= rows_) return;
  int n = std::clamp(count, 0, bottom - top + 1);
  if (n == 0) return;
  bool full_width = left_ == 0 && right_ == cols_ - 1;
  if (full_width) {
    for (int i = 0; i < n; ++i) {
      Row* gone = s.active[bottom];
      s.active.erase(s.active.begin() + bottom);
      freeRow(gone);
      Row* fresh = newRow();
      Cell b = blank();
      if (b) std::fill(fresh->cells.begin(), fresh->cells.end(), b);
      s.active.insert(s.active.begin() + top, fresh);
    }
    // The row above the region now has a blank row below it, so it can no longer count as
    // continuing there.
    if (top > 0) unwrap(s.active[top - 1]);
    return;
  }
  splitAtMargins(top, bottom);
  Cell b = blank();
  // Works upwards for the same reason as scrollUp works downwards. The counter is signed because
  // with top at 0 it has to reach -1 to end the loop.
  for (int y = bottom; y >= int(top); --y) {
    Row* dst = s.active[y];
    if (y - n >= int(top)) {
      Row* src = s.active[y - n];
      for (uint16_t x = left_; x <= right_; ++x) copyCell(dst, x, src, x);
    } else {
      eraseCells(dst, left_, right_ + 1, false);
      for (uint16_t x = left_; x <= right_; ++x) dst->cells[x] = b;
    }
    touch(dst);
  }
}

void Terminal::index() {
  Cursor& c = cur_->cursor;
  c.pending_wrap = false;
  // Only the bottom margin scrolls. Below the region the cursor steps down to the last row of the
  // screen and stays there.
  if (c.y == bottom_ && c.x >= left_ && c.x <= right_) {
    scrollUp(top_, bottom_, 1);
  } else if (c.y + 1 < rows_) {
    ++c.y;
  }
}

void Terminal::reverseIndex() {
  Cursor& c = cur_->cursor;
  c.pending_wrap = false;
  if (c.y == top_ && c.x >= left_ && c.x <= right_) {
    scrollDown(top_, bottom_, 1);
  } else if (c.y > 0) {
    --c.y;
  }
}

void Terminal::newline() {
  index();
  if (on<20, true>()) carriageReturn();
}

void Terminal::carriageReturn() {
  Cursor& c = cur_->cursor;
  c.pending_wrap = false;
  // With margin mode on, a cursor at or right of the left margin returns to it. One further left
  // goes to column 0, unless origin mode holds it to the margin.
  c.x = (on<69>() && c.x >= left_) ? left_ : (c.origin ? left_ : 0);
  if (c.x > cols_ - 1) c.x = 0;
}

void Terminal::backspace() {
  Cursor& c = cur_->cursor;
  if (c.pending_wrap) {
    c.pending_wrap = false;
    return;
  }
  if (c.x > 0 && c.x != left_) --c.x;
}

void Terminal::tab(int n) {
  Cursor& c = cur_->cursor;
  uint16_t limit = c.x <= right_ ? right_ : cols_ - 1;
  // At the right margin a tab goes nowhere and a pending wrap stays pending.
  if (c.x >= limit) return;
  c.pending_wrap = false;
  while (n-- > 0 && c.x < limit) {
    // Steps off the current column first, so a cursor on a stop moves to the next one: from 8 to
    // 16, not back to 8. Without a further stop it ends at the limit.
    ++c.x;
    while (c.x < limit && !tabs_[c.x]) ++c.x;
  }
}

void Terminal::backTab(int n) {
  Cursor& c = cur_->cursor;
  c.pending_wrap = false;
  // A cursor already left of the margin may go back as far as column 0.
  uint16_t limit = c.x >= left_ ? left_ : 0;
  while (n-- > 0 && c.x > limit) {
    --c.x;
    while (c.x > limit && !tabs_[c.x]) --c.x;
  }
}

// Takes zero-based coordinates, relative to the margins in origin mode. They are signed so that
// values below zero can be clamped instead of wrapping round.
void Terminal::moveTo(int x, int y) {
  Cursor& c = cur_->cursor;
  c.pending_wrap = false;
  if (c.origin) {
    x += left_;
    y += top_;
    c.x = uint16_t(std::clamp(x, int(left_), int(right_)));
    c.y = uint16_t(std::clamp(y, int(top_), int(bottom_)));
  } else {
    c.x = uint16_t(std::clamp(x, 0, cols_ - 1));
    c.y = uint16_t(std::clamp(y, 0, rows_ - 1));
  }
}

void Terminal::clampCursor() {
  Cursor& c = cur_->cursor;
  c.x = std::min<uint16_t>(c.x, cols_ - 1);
  c.y = std::min<uint16_t>(c.y, rows_ - 1);
}

void Terminal::resetTabs() {
  tabs_.assign(cols_, false);
  // Stops are at 8, 16 and so on; column 0 is not one.
  for (uint16_t x = 8; x < cols_; x += 8) tabs_[x] = true;
}

// --- controls -------------------------------------------------------------------------------

void Terminal::execute(uint8_t c) {
  last_valid_ = false;  // a control ends the cluster being printed
  switch (c) {
    case 0x07:
      if (cb.bell) cb.bell(handle, cb.userdata);
      break;
    case 0x08: backspace(); break;
    case 0x09: tab(1); break;
    case 0x0A: case 0x0B: case 0x0C: newline(); break;
    case 0x0D: carriageReturn(); break;
    case 0x0E: cur_->cursor.charsets.gl = 1; break;
    case 0x0F: cur_->cursor.charsets.gl = 0; break;
    default: break;
  }
}

void Terminal::escDispatch(uint8_t f) {
  Cursor& c = cur_->cursor;
  if (ninter_ == 1) {
    uint8_t i = inter_[0];
    // The four bytes from '(' to '+' select slots 0 to 3. A set other than the three known ones
    // falls back to 'B', so text still prints as ASCII.
    if (i >= '(' && i <= '+') {
      if (f == 'B' || f == '0' || f == 'A') c.charsets.g[i - '('] = f;
      else c.charsets.g[i - '('] = 'B';
    } else if (i == '#' && f == '8') {
      decaln();
    } else if (i == ' ' ) {
      // S7C1T / S8C1T: replies stay 7-bit.
    }
    return;
  }
  if (ninter_ > 1) return;
  switch (f) {
    case '7': saveCursor(); break;
    case '8': restoreCursor(); break;
    case 'D': index(); break;
    case 'E': carriageReturn(); index(); break;
    case 'H': if (c.x < tabs_.size()) tabs_[c.x] = true; break;
    case 'M': reverseIndex(); break;
    // Names the set for one character, where -1 means that no single shift is waiting.
    case 'N': c.charsets.single = 2; break;
    case 'O': c.charsets.single = 3; break;
    case 'c': fullReset(); break;
    case 'n': c.charsets.gl = 2; break;
    case 'o': c.charsets.gl = 3; break;
    case '=': setMode(66, false, true, true); break;
    case '>': setMode(66, false, false, true); break;
    case '\\': break;  // a lone ST
    default: break;
  }
}

void Terminal::saveCursor() {
  Screen& s = *cur_;
  // Saved per screen, so a save on the alternate screen leaves the primary's saved cursor alone.
  s.saved = s.cursor;
  s.saved.charsets.single = -1;  // a single shift is for the next character only, not kept
  s.has_saved = true;
}

void Terminal::restoreCursor() {
  Screen& s = *cur_;
  // Without a saved cursor the cursor goes home with everything at its default.
  s.cursor = s.has_saved ? s.saved : Cursor{};
  // Origin mode is held in both the mode table and the cursor; restoring one without the other
  // would let them disagree.
  modes_[modeIndex(6, false)] = s.cursor.origin;
  clampCursor();
  // In origin mode the cursor stays inside the margins, as every motion there keeps it.
  if (s.cursor.origin) {
    s.cursor.x = std::clamp(s.cursor.x, left_, right_);
    s.cursor.y = std::clamp(s.cursor.y, top_, bottom_);
  }
  // Has to follow the clamping, as it uses the cursor position to index a row and its cells.
  keepPendingOverText();
}

// A pending wrap lasts only while the cursor stands on the character that made it: a
// cursor restored or brought over from the other screen onto anything else does not wrap.
void Terminal::keepPendingOverText() {
  Cursor& c = cur_->cursor;
  if (!c.pending_wrap) return;
  const Row* r = cur_->active[c.y];
  uint16_t x = c.x;
  // After a wide character the cursor stands on its second half, which has no text of its own, so
  // the first half is tested.
  if (x > 0 && cellWide(r->cells[x]) == GHOSTTY_CELL_WIDE_SPACER_TAIL) --x;
  if (!cellHasText(r->cells[x]) || !on<7>()) c.pending_wrap = false;
}

void Terminal::switchScreen(bool alt, bool save_cursor, bool clear) {
  if (alt) {
    // Saved while cur_ is still the old screen, so that leaving later finds the cursor in the
    // primary's slot.
    if (save_cursor) saveCursor();
    Cursor keep = cur_->cursor;
    cur_ = &alt_;
    alt_.cursor = keep;
    alt_.cursor.pending_wrap = false;
    if (clear) {
      for (Row* r : alt_.active) {
        // blank() reads the cursor of cur_, by now the alternate screen with the cursor carried
        // over, so the cleared screen takes the program's current background.
        std::fill(r->cells.begin(), r->cells.end(), blank());
        r->graphemes.clear();
        r->links.clear();
        // The table can be emptied because the cells were overwritten just before and blank cells
        // name no style. In the other order cells would briefly refer to entries that are gone.
        r->styles.items.clear();
        r->link_table.items.clear();
        ++r->epoch;
        r->wrap = r->wrap_cont = false;
        touch(r);
      }
    }
  } else {
    Cursor keep = cur_->cursor;
    cur_ = &primary_;
    primary_.cursor = keep;
    // Runs after cur_ has changed, so it restores the primary's own saved cursor over the one
    // carried across.
    if (save_cursor) restoreCursor();
    else keepPendingOverText();
  }
  last_valid_ = false;
  // A selection is held as pins to rows of the screen being left, so it does not carry over.
  if (selection_) setSelection(std::nullopt);
  fullDirty();
}

void Terminal::decaln() {
  Screen& s = *cur_;
  applyMargins(0, 0);
  // Clears the side margins as well, so the move home at the end starts from the corner of the
  // whole screen even in origin mode.
  left_ = 0, right_ = cols_ - 1;
  for (Row* r : s.active) {
    for (Cell& c : r->cells) c = cellWith('E', 0);
    r->graphemes.clear();
    r->links.clear();
    r->styles.items.clear();
    r->link_table.items.clear();
    ++r->epoch;
    r->wrap = r->wrap_cont = false;
    touch(r);
  }
  moveTo(0, 0);
}

// Puts modes, margins, style and charsets back but leaves the text and the cursor's position as
// they are.
void Terminal::softReset() {
  Screen& s = *cur_;
  setMode(25, false, true, false);
  int i = modeIndex(25, false);
  modes_[i] = true;
  for (uint16_t m : {6, 7, 66, 67}) {
    int j = modeIndex(m, false);
    // Goes back to the default in force for this terminal, which setModeDefault may have changed,
    // not to the built-in value.
    modes_[j] = mode_defaults_[j];
  }
  modes_[modeIndex(4, true)] = false;
  s.cursor.origin = false;
  applyMargins(0, 0);
  left_ = 0, right_ = cols_ - 1;
  s.cursor.style = Style{};
  s.cursor.protect = false;
  s.cursor.charsets = Charsets{};
  s.cursor.pending_wrap = false;
  // Forgets the saved cursor, so a restore after this goes home with default attributes.
  s.saved = Cursor{};
  s.has_saved = false;
  modify_other_keys_ = 0;
}

void Terminal::fullReset() {
  // Read before the modes are overwritten, as the release at the end depends on it.
  bool held = mode(2026);
  for (size_t i = 0; i < modes_.size(); ++i) modes_[i] = mode_defaults_[i];
  for (Screen* s : {&primary_, &alt_}) {
    for (Row* r : s->active) freeRow(r);
    s->active.clear();
    for (Row* r : s->history) freeRow(r);
    s->history.clear();
    s->history_bytes = 0;
    // Carries the old count over before pushed returns to zero, so that the sum of the two never
    // falls across a reset.
    s->renumbered += s->pushed;
    s->pushed = 0;
    s->text.clear();
    s->cursor = Cursor{};
    s->saved = Cursor{};
    s->has_saved = false;
    s->kitty_flags.fill(0);
    s->kitty_top = 0;
  }
  cur_ = &primary_;
  linking_ = false;
  link_ = Hyperlink{};
  ++link_seq_;
  for (Screen* s : {&primary_, &alt_}) {
    for (uint16_t y = 0; y < rows_; ++y) s->active.push_back(newRow());
  }
  top_ = 0, bottom_ = rows_ - 1, left_ = 0, right_ = cols_ - 1;
  resetTabs();
  title_.clear();
  pwd_.clear();
  title_stack_.clear();
  // The embedder's defaults survive a reset; only the program's own colours are forgotten, and
  // clearing program_ lets later defaults show at once.
  colors_ = defaults_;
  program_ = {};
  ++colors_version_;
  cursor_style_ = default_cursor_style_;
  cursor_blink_ = default_cursor_blink_;
  cursor_style_set_ = false;
  mouse_shape_ = 0;
  modify_other_keys_ = 0;
  at_bottom_ = true;
  selection_.reset();
  ++selection_version_;
  last_valid_ = false;
  // Drops a sequence or UTF-8 character read only in part, so that its remainder is not joined to
  // what comes next.
  state_ = PState::kGround;
  utf8_need_ = 0;
  images_->clear();
  announced_mimes.clear();
  fullDirty();
  // Setting the mode flag back does not tell the embedder, so a hold in force has to be ended here
  // or rendering would stay held. It comes after the rows are rebuilt, when there is a whole
  // screen to show.
  if (held) renderHold(false);
  if (cb.title_changed) cb.title_changed(handle, cb.userdata);
}

void Terminal::setDefaultFg(GhosttyColorRgb c) {
  defaults_.fg = c;
  if (!program_.fg) colors_.fg = c;
  ++colors_version_;
}
void Terminal::setDefaultBg(GhosttyColorRgb c) {
  defaults_.bg = c;
  if (!program_.bg) colors_.bg = c;
  ++colors_version_;
}
// Null means there is no default cursor colour. The last default colour is then kept but marked as
// unset.
void Terminal::setDefaultCursor(const GhosttyColorRgb* c) {
  defaults_.has_cursor = c != nullptr;
  if (c) defaults_.cursor = *c;
  if (!program_.cursor) colors_.has_cursor = defaults_.has_cursor, colors_.cursor = defaults_.cursor;
  ++colors_version_;
}
void Terminal::setDefaultPalette(const GhosttyColorRgb* p) {
  // The pointer must lead to 256 entries; null brings back the built-in palette.
  if (p) std::copy(p, p + 256, defaults_.palette.begin());
  else defaults_.palette = kBasePalette;
  // Colours a program set stay; with none set the table goes over whole.
  if (program_.palette.none()) {
    colors_.palette = defaults_.palette;
  } else {
    for (size_t i = 0; i < 256; ++i) {
      if (!program_.palette[i]) colors_.palette[i] = defaults_.palette[i];
    }
  }
  ++colors_version_;
}

void Terminal::setImageLimit(uint64_t bytes) { images_->setLimit(bytes); }

// Shrinks the per-row style and link tables. Active rows keep their spare capacity, while history
// rows give it back and have their bytes counted again.
void Terminal::compact() {
  for (Screen* s : {&primary_, &alt_}) {
    for (Row* r : s->active) {
      r->compactStyles(0, 0);
      r->compactLinks(0, 0);
    }
    for (Row* r : s->history) {
      size_t before = r->bytes();
      r->compactStyles(0, 0);
      r->compactLinks(0, 0);
      r->styles.items.shrink_to_fit();
      r->link_table.items.shrink_to_fit();
      if (r->links.size() && std::all_of(r->links.begin(), r->links.end(), [](uint16_t l) { return l == 0; })) {
        // Assigns a new vector because clear() would keep the memory. Zero means no link, so a
        // list of nothing but zeros holds no information.
        r->links = std::vector<uint16_t>();
      }
      // Takes off just what this row gave up, so the total trimHistory compares with the limit
      // keeps matching the rows.
      s->history_bytes -= std::min(s->history_bytes, before - r->bytes());
    }
  }
}

}  // namespace standin::vt
