// The escape sequences that rebuild a whole terminal in a fresh one of the same size: both
// screens with the scrollback, cell by cell (styles, links, protection, clusters, wide
// characters, soft wraps), then colours, modes, tabs, margins, keyboard state and both
// cursors with what DECSC saved.

#include <fmt/format.h>

#include <vector>

#include "standin/vt/format.h"
#include "standin/vt/unicode.h"

namespace standin::vt {

std::string sgrOf(const Style& s) {
  std::string p = "0";
  if (s.flags & kBold) p += ";1";
  if (s.flags & kFaint) p += ";2";
  if (s.flags & kItalic) p += ";3";
  if (s.underline == 1) p += ";4";
  else if (s.underline) p += fmt::format(";4:{}", s.underline);
  if (s.flags & kBlink) p += ";5";
  if (s.flags & kInverse) p += ";7";
  if (s.flags & kInvisible) p += ";8";
  if (s.flags & kStrike) p += ";9";
  if (s.flags & kOverline) p += ";53";
  auto col = [&](const Color& k, int base) {
    if (k.tag == 1) p += fmt::format(";{}:5:{}", base, k.index);
    else if (k.tag == 2) p += fmt::format(";{}:2::{}:{}:{}", base, k.r, k.g, k.b);
  };
  col(s.fg, 38);
  col(s.bg, 48);
  col(s.ul, 58);
  return "\x1b[" + p + "m";
}

Style bgStyle(Cell c) {
  Style s;
  if (cellTag(c) == GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE) {
    s.bg = Color{1, uint8_t((c >> GHOSTTY_CELL_CONTENT_LSB) & 0xFF), 0, 0, 0};
  } else if (cellTag(c) == GHOSTTY_CELL_CONTENT_BG_COLOR_RGB) {
    uint32_t v = uint32_t(c >> GHOSTTY_CELL_CONTENT_LSB) & 0xFFFFFF;
    s.bg = Color{2, 0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
  }
  return s;
}

namespace {

// Writes cells and states, keeping track of what the replaying terminal has in force (its
// SGR, link, protection, clustering mode and charsets) so that each is sent only on change.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void style(const Style& s) {
    if (styled_ && s == sgr_) return;
    out_ += sgrOf(s);
    sgr_ = s;
    styled_ = true;
  }
  // After DECSTR the terminal's SGR is the default.
  void styleReset() {
    sgr_ = Style{};
    styled_ = true;
    prot_ = false;
    charsets_ = Charsets{};
  }
  void hyperlink(const Hyperlink* h) {
    if (!h) {
      if (link_) out_ += "\x1b]8;;\x1b\\";
      link_.reset();
      return;
    }
    if (link_ && *link_ == *h) return;
    out_ += fmt::format("\x1b]8;{};{}\x1b\\", h->id.empty() ? "" : "id=" + h->id, h->uri);
    link_ = *h;
  }
  void protect(bool on) {
    if (on == prot_) return;
    out_ += on ? "\x1b[1\"q" : "\x1b[0\"q";
    prot_ = on;
  }
  void clusters(bool on, bool force = false) {
    if (on == clusters_ && !force) return;
    out_ += on ? "\x1b[?2027h" : "\x1b[?2027l";
    clusters_ = on;
  }
  void charsets(const Charsets& cs) {
    const char* slots = "()*+";
    for (size_t i = 0; i < 4; ++i) {
      if (cs.g[i] != charsets_.g[i]) out_ += fmt::format("\x1b{}{}", slots[i], char(cs.g[i]));
    }
    if (cs.gl != charsets_.gl) {
      static const char* const kShifts[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
      control(kShifts[cs.gl & 3]);
    }
    charsets_ = cs;
    charsets_.single = -1;
  }
  bool defaultBackground() const { return sgr_.bg == Color{}; }
  // A line feed; rows it scrolls in are erased in the default background.
  void newline() {
    if (!defaultBackground()) style(Style{});
    control("\r\n");
  }
  // Sequences and controls. Only a control character (not a sequence: the cursor may come
  // back next to the last cell) keeps the next character from joining that cell.
  void control(std::string_view bytes) {
    out_ += bytes;
    for (char b : bytes) {
      if (uint8_t(b) < 0x20 && b != 0x1B) joinable_ = false;
    }
  }

  // The text cell at x, with its cluster and attributes; the cursor stands at x.
  void text(const Row& r, uint16_t x) {
    Cell c = r.cells[x];
    uint32_t cp = cellCp(c);
    std::span<const uint32_t> extra = r.cps(x);
    // A cluster is written in the mode that forms it again: clustering where the break
    // rules keep its codepoints together, else as zero-width codepoints joining the base.
    // A zero-width character of a cell of its own needs clustering unless it is a mark.
    uint8_t props = cpProps(cp);
    if (!extra.empty()) clusters(keepsTogether(cp, extra));
    else if (propWidth(props) == 0 && !propMark(props)) clusters(true);
    hyperlink(cellLinked(c) ? r.link(x) : nullptr);
    protect(cellProtected(c));
    style(r.style(cellStyle(c)));
    print(cp, extra);
  }
  // A character that only makes the cursor move on (a soft wrap); it is overwritten later.
  void filler(uint32_t cp) {
    hyperlink(nullptr);
    protect(false);
    style(Style{});
    print(cp, {});
  }
  // n erased cells like c (blank or background-only), from the cursor on.
  void erase(Cell c, uint16_t n) {
    hyperlink(nullptr);
    protect(false);
    style(bgStyle(c));
    control(fmt::format("\x1b[{}X", n));
  }

  // Cells [from, to) of a row, the cursor at from; blanks past the last text are left out
  // unless they lie before keep. Returns the column after the last cell written.
  uint16_t cells(const Row& r, uint16_t from, uint16_t to, uint16_t keep) {
    uint16_t cols = uint16_t(r.cells.size());
    uint16_t end = to;
    while (end > std::max(from, keep) && r.cells[end - 1] == 0) --end;
    uint16_t x = from;
    while (x < end) {
      Cell c = r.cells[x];
      unsigned w = cellWide(c);
      bool wide = w == GHOSTTY_CELL_WIDE_WIDE;
      if (cellHasText(c) && w != GHOSTTY_CELL_WIDE_SPACER_TAIL && !(wide && x + 1 >= cols)) {
        text(r, x);
        x = uint16_t(x + (wide ? 2 : 1));
        continue;
      }
      // Erased cells as runs of equal ones; stray halves of wide characters come back blank.
      Cell key = erasedKey(c);
      uint16_t n = 1;
      while (x + n < end && erasedKey(r.cells[x + n]) == key && !cellHasText(r.cells[x + n])) ++n;
      erase(key, n);
      x = uint16_t(x + n);
      if (x < cols) control(fmt::format("\x1b[{}C", n));
    }
    return x;
  }

 private:
  static Cell erasedKey(Cell c) { return cellTag(c) >= 2 ? c : 0; }

  static bool keepsTogether(uint32_t base, std::span<const uint32_t> extra) {
    uint16_t st = breakStart(propClass(cpProps(base)));
    for (uint32_t e : extra) {
      if (breakStep(st, propClass(cpProps(e)))) return false;
    }
    return true;
  }

  void print(uint32_t cp, std::span<const uint32_t> extra) {
    // A cell never joins the one written before it: a NUL in between ends that cluster.
    uint8_t props = cpProps(cp);
    if (joinable_ && (clusters_ ? !breakStep(state_, propClass(props)) : propWidth(props) == 0)) out_ += '\0';
    appendCodepoint(out_, cp);
    for (uint32_t e : extra) appendCodepoint(out_, e);
    state_ = breakStart(propClass(props));
    for (uint32_t e : extra) breakStep(state_, propClass(cpProps(e)));
    joinable_ = true;
  }

  std::string& out_;
  Style sgr_;
  bool styled_ = false;
  std::optional<Hyperlink> link_;
  bool prot_ = false;
  bool clusters_ = false;
  Charsets charsets_;
  bool joinable_ = false;
  uint16_t state_ = 0;
};

class Dumper {
 public:
  Dumper(Terminal& t, const FormatOptions& o, std::string& out) : t_(t), o_(o), w_(out) {}

  void whole() {
    // A known start: the replaying terminal's defaults may differ from ours.
    w_.control("\x1b[0m\x1b[H\x1b[2J\x1b[?7h");
    w_.styleReset();
    w_.clusters(false, true);
    if (t_.mode(3)) w_.control("\x1b[?3h");
    screen(t_.primary());
    if (t_.altActive()) {
      // The primary screen's keyboard flags and cursors stay behind when the alternate
      // one comes up (its contents are the primary's no more than in the original).
      const Screen& p = t_.primary();
      if (o_.extra.screen.kitty_keyboard) kitty(p);
      if (o_.extra.screen.cursor) {
        if (p.has_saved) saved(p);
        // Its own pending wrap does not matter: coming back takes another cursor.
        cursor(p, p.cursor, 0, 0, t_.cols() - 1, true, false);
      }
      w_.hyperlink(nullptr);
      w_.control("\x1b[?47h\x1b[!p\x1b[H\x1b[2J");
      w_.styleReset();
      screen(t_.alternate());
    }
  }

  void extras() {
    const GhosttyFormatterTerminalExtra& x = o_.extra;
    if (x.palette) palette();
    if (x.modes) modes();
    if (x.tabstops) {
      w_.control("\x1b[3g");
      const auto& tabs = t_.tabstops();
      for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i]) w_.control(fmt::format("\x1b[{}G\x1bH", i + 1));
      }
    }
    const GhosttyFormatterScreenExtra& sx = x.screen;
    const Screen& s = t_.screen();
    if (sx.kitty_keyboard) kitty(s);
    // What DECSC saved may lie outside the margins: it is saved before they are set.
    if (sx.cursor && s.has_saved) saved(s);
    if (x.scrolling_region) margins();
    if (x.pwd && !t_.pwd().empty()) w_.control(fmt::format("\x1b]7;{}\x1b\\", t_.pwd()));
    if (x.keyboard && t_.modifyOtherKeys()) w_.control(fmt::format("\x1b[>4;{}m", t_.modifyOtherKeys()));
    if (sx.cursor) {
      cursor(s, s.cursor, t_.scrollTop(), t_.leftMargin(), t_.rightMargin(), false);
    } else {
      if (sx.protection) w_.protect(s.cursor.protect);
      if (sx.charsets) w_.charsets(s.cursor.charsets);
      if (sx.style) w_.style(s.cursor.style);
    }
    if (sx.hyperlink) w_.hyperlink(t_.currentLink());
    if (x.modes) w_.control(t_.mode(4, true) ? "\x1b[4h" : "\x1b[4l");
    w_.clusters(t_.mode(2027));
    if (sx.charsets && s.cursor.charsets.single >= 0) w_.control(s.cursor.charsets.single == 2 ? "\x1bN" : "\x1bO");
  }

 private:
  enum class Entry { kFresh, kWrapPending, kHeadPending };

  // Every row of a screen, the scrollback first.
  void screen(const Screen& s) {
    std::vector<const Row*> rows(s.history.begin(), s.history.end());
    rows.insert(rows.end(), s.active.begin(), s.active.end());
    Entry entry = Entry::kFresh;
    // The erased last cell of the row above, printed as a space to make the wrap.
    bool fix = false;
    Cell fix_cell = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = *rows[i];
      uint16_t cols = uint16_t(r.cells.size());
      bool last = i + 1 == rows.size();
      uint16_t x = 0, keep = 0;
      // Entering a row that continues the one above: its first character makes the wrap.
      if (entry == Entry::kWrapPending) {
        Cell c0 = r.cells[0];
        if (cellHasText(c0) && !(cellWide(c0) == GHOSTTY_CELL_WIDE_WIDE && cols < 2)) {
          w_.text(r, 0);
          x = cellWide(c0) == GHOSTTY_CELL_WIDE_WIDE ? 2 : 1;
        } else {
          w_.filler(' ');
          w_.control("\b");
          keep = 1;
        }
        // A wrap that scrolled filled the new row in the printing background.
        if (!w_.defaultBackground()) keep = cols;
        if (fix && t_.rows() > 1) {
          w_.control(fmt::format("\x1b[A\x1b[{}G", cols));
          w_.erase(fix_cell, 1);
          w_.control(fmt::format("\x1b[B\x1b[{}G", x + 1));
        }
      } else if (entry == Entry::kHeadPending) {
        if (cellWide(r.cells[0]) == GHOSTTY_CELL_WIDE_WIDE && cellHasText(r.cells[0])) {
          w_.text(r, 0);
          x = 2;
          if (!w_.defaultBackground()) keep = cols;
        } else {
          w_.filler(0x4E00);
          w_.control("\r");
          keep = 2;
        }
      }
      fix = false;
      bool wraps = r.wrap && !last && cols > 1;
      if (!wraps) {
        w_.cells(r, x, cols, keep);
        if (!last) w_.newline();
        entry = Entry::kFresh;
        continue;
      }
      // A wrapped row: everything up to its last cell, then that cell printed so that the
      // next character wraps.
      x = w_.cells(r, x, uint16_t(cols - 1), uint16_t(cols - 1));
      entry = Entry::kWrapPending;
      if (x < cols) {
        Cell lc = r.cells[cols - 1];
        if (cellWide(lc) == GHOSTTY_CELL_WIDE_SPACER_HEAD) {
          entry = Entry::kHeadPending;
        } else if (cellHasText(lc) && cellWide(lc) == GHOSTTY_CELL_WIDE_NARROW) {
          w_.text(r, uint16_t(cols - 1));
        } else {
          w_.filler(' ');
          fix = true;
          fix_cell = cellTag(lc) >= 2 ? lc : 0;
        }
      }
    }
    if (!rows.empty() && rows.back()->wrap) bottomWrap(*rows.back());
  }

  // The bottom row's soft wrap: printed past its end below a scroll region that ends above
  // it, the cursor stays in the row, which takes the wrap; the cells the wrap overwrote at
  // its start are written again.
  void bottomWrap(const Row& r) {
    uint16_t cols = uint16_t(r.cells.size()), rows = t_.rows();
    if (rows < 3 || cols < 3) return;
    w_.control(fmt::format("\x1b[1;{}r", rows - 1));
    Cell lc = r.cells[cols - 1];
    uint16_t overwritten = 1;
    unsigned lw = cellWide(lc);
    if (lw == GHOSTTY_CELL_WIDE_SPACER_HEAD) {
      w_.control(fmt::format("\x1b[{};{}H", rows, cols));
      w_.filler(0x4E00);
      overwritten = 2;
    } else if (lw == GHOSTTY_CELL_WIDE_SPACER_TAIL && cellHasText(r.cells[cols - 2])) {
      w_.control(fmt::format("\x1b[{};{}H", rows, cols - 1));
      w_.text(r, uint16_t(cols - 2));
      w_.filler(' ');
    } else if (cellHasText(lc) && lw == GHOSTTY_CELL_WIDE_NARROW) {
      w_.control(fmt::format("\x1b[{};{}H", rows, cols));
      w_.text(r, uint16_t(cols - 1));
      w_.filler(' ');
    } else {
      w_.control(fmt::format("\x1b[{};{}H", rows, cols));
      w_.filler(' ');
      w_.filler(' ');
      w_.control(fmt::format("\x1b[{}G", cols));
      w_.erase(cellTag(lc) >= 2 ? lc : 0, 1);
    }
    if (cellWide(r.cells[overwritten - 1]) == GHOSTTY_CELL_WIDE_WIDE) ++overwritten;
    w_.control("\r");
    w_.cells(r, 0, overwritten, overwritten);
    w_.control("\x1b[r");
  }

  void margins() {
    w_.control(fmt::format("\x1b[{};{}r", t_.scrollTop() + 1, t_.scrollBottom() + 1));
    if (t_.leftMargin() != 0 || t_.rightMargin() != t_.cols() - 1) {
      w_.control(fmt::format("\x1b[?69h\x1b[{};{}s", t_.leftMargin() + 1, t_.rightMargin() + 1));
    }
  }

  void kitty(const Screen& s) {
    if (s.kitty_flags[0]) w_.control(fmt::format("\x1b[={};1u", s.kitty_flags[0]));
    for (int i = 1; i <= s.kitty_top; ++i) w_.control(fmt::format("\x1b[>{}u", s.kitty_flags[size_t(i)]));
  }

  // What DECSC saved, placed with the default margins.
  void saved(const Screen& s) { cursor(s, s.saved, 0, 0, t_.cols() - 1, true, true, "\x1b" "7"); }

  // One cursor's place and state, with the margins in force in the replay (top, left and
  // right). A pending wrap comes back by printing the character under the cursor again:
  // with autowrap on, in the character sets that print it as it is, and against a right
  // margin of its own where the cursor waits at a margin that has gone since.
  // `then` comes once the state is set, before autowrap and margins are put back.
  void cursor(const Screen& s, const Cursor& c, uint16_t top, uint16_t left, uint16_t right, bool shift,
              bool reprint = true, std::string_view then = {}) {
    w_.control(c.origin ? "\x1b[?6h" : "\x1b[?6l");
    auto place = [&](uint16_t x, uint16_t l) {
      w_.control(fmt::format("\x1b[{};{}H", c.y + 1 - (c.origin ? top : 0), x + 1 - (c.origin ? l : 0)));
    };
    const Row* r = s.active[c.y];
    uint16_t x = c.x;
    if (x > 0 && cellWide(r->cells[x]) == GHOSTTY_CELL_WIDE_SPACER_TAIL) --x;
    bool again = c.pending_wrap && reprint && cellHasText(r->cells[x]);
    bool margin = again && c.x + 1 < t_.cols() && c.x != right;
    bool autowrap = again && !t_.mode(7);
    if (again) {
      if (margin) w_.control(fmt::format("\x1b[?69h\x1b[1;{}s", c.x + 1));
      if (autowrap) w_.control("\x1b[?7h");
      w_.charsets(Charsets{});
      place(x, margin ? 0 : left);
      w_.text(*r, x);
    } else {
      place(c.x, left);
    }
    w_.protect(c.protect);
    w_.charsets(c.charsets);
    w_.style(c.style);
    if (c.charsets.single >= 0 && shift) w_.control(c.charsets.single == 2 ? "\x1bN" : "\x1bO");
    w_.control(then);
    if (autowrap) w_.control("\x1b[?7l");
    if (margin) w_.control(t_.mode(69) ? "\x1b[?69l\x1b[?69h" : "\x1b[?69l");
  }

  void palette() {
    const auto& c = t_.colors();
    const auto& d = t_.defaultColors();
    auto hex = [](const GhosttyColorRgb& k) { return fmt::format("rgb:{:02x}/{:02x}/{:02x}", k.r, k.g, k.b); };
    for (int i = 0; i < 256; ++i) {
      if (memcmp(&c.palette[i], &d.palette[i], 3) != 0) w_.control(fmt::format("\x1b]4;{};{}\x1b\\", i, hex(c.palette[i])));
    }
    if (memcmp(&c.fg, &d.fg, 3) != 0) w_.control(fmt::format("\x1b]10;{}\x1b\\", hex(c.fg)));
    if (memcmp(&c.bg, &d.bg, 3) != 0) w_.control(fmt::format("\x1b]11;{}\x1b\\", hex(c.bg)));
    if (c.has_cursor && (!d.has_cursor || memcmp(&c.cursor, &d.cursor, 3) != 0)) {
      w_.control(fmt::format("\x1b]12;{}\x1b\\", hex(c.cursor)));
    }
  }

  void modes() {
    for (const ModeInfo& m : kModes) {
      // Screens, the cursor's origin, insert mode and clustering are set elsewhere;
      // DECCOLM clears, 1048 saves, and 2026 would hold the replaying terminal's painter.
      if (m.ansi ? m.number == 4 : (m.number == 3 || m.number == 6 || m.number == 47 || m.number == 1047 ||
                                    m.number == 1048 || m.number == 1049 || m.number == 2026 || m.number == 2027)) {
        continue;
      }
      w_.control(fmt::format("\x1b[{}{}{}", m.ansi ? "" : "?", m.number, t_.mode(m.number, m.ansi) ? 'h' : 'l'));
    }
    // The cursor's shape last: it also sets the blinking that mode 12 set.
    if (t_.cursorStyleSet()) {
      int base = t_.cursorStyle() == GHOSTTY_CURSOR_STYLE_BAR ? 5 : t_.cursorStyle() == GHOSTTY_CURSOR_STYLE_UNDERLINE ? 3 : 1;
      w_.control(fmt::format("\x1b[{} q", base + (t_.cursorBlink() ? 0 : 1)));
    } else {
      w_.control("\x1b[0 q");
    }
    if (const char* shape = mouseShapeName(t_.mouseShape()); shape && t_.mouseShape() != 0) {
      w_.control(fmt::format("\x1b]22;{}\x1b\\", shape));
    }
  }

  Terminal& t_;
  const FormatOptions& o_;
  Writer w_;
};

}  // namespace

std::string dumpTerminal(Terminal& t, const FormatOptions& o) {
  std::string out;
  Dumper d(t, o, out);
  d.whole();
  d.extras();
  return out;
}

void appendVtExtras(Terminal& t, const FormatOptions& o, std::string& out) {
  Dumper d(t, o, out);
  d.extras();
}

}  // namespace standin::vt
