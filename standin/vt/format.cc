#include "standin/vt/format.h"

#include <fmt/format.h>

#include <algorithm>

namespace standin::vt {
namespace {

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

// The style a blank background-only cell shows.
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

struct Writer {
  Terminal& t;
  const FormatOptions& o;
  std::string out;
  Style cur;
  bool styled = false;
  std::optional<Hyperlink> link;
  bool prot = false;
  bool after_wrap = false;

  void style(const Style& s) {
    if (!o.vt) return;
    if (styled && s == cur) return;
    out += sgrOf(s);
    cur = s;
    styled = true;
  }
  void hyperlink(const Hyperlink* h) {
    if (!o.vt) return;
    if (!h) {
      if (link) out += "\x1b]8;;\x1b\\";
      link.reset();
      return;
    }
    if (link && *link == *h) return;
    out += fmt::format("\x1b]8;{};{}\x1b\\", h->id.empty() ? "" : "id=" + h->id, h->uri);
    link = *h;
  }
  void protect(bool on) {
    if (!o.vt || on == prot) return;
    out += on ? "\x1b[1\"q" : "\x1b[0\"q";
    prot = on;
  }

  // One row's cells [from, to); returns whether anything but blanks was written.
  void row(const Row& r, uint16_t from, uint16_t to, bool keep_blanks) {
    to = std::min<uint16_t>(to, uint16_t(r.cells.size()));
    uint16_t end = to;
    if (!keep_blanks) {
      while (end > from && r.cells[end - 1] == 0) --end;
    }
    size_t mark = out.size();

    for (uint16_t x = from; x < end; ++x) {
      Cell c = r.cells[x];
      unsigned w = cellWide(c);
      if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL) continue;
      // A spacer head is written as nothing: the wide character wraps again on replay.
      if (w == GHOSTTY_CELL_WIDE_SPACER_HEAD) continue;
      if (o.extra.screen.hyperlink) hyperlink(cellLinked(c) ? r.link(x) : nullptr);
      if (o.extra.screen.protection) protect(cellProtected(c));
      uint32_t cp = cellCp(c);
      if (cellTag(c) >= 2) {
        style(bgStyle(c));
        uint16_t n = 1;
        while (x + n < end && r.cells[x + n] == c) ++n;
        bool at_end = x + n >= r.cells.size();
        if (o.vt && !(at_end && r.wrap)) {
          // Erased cells come back as erased cells: erase the run, then step over it. A row
          // continuing a wrapped one first needs a character to make the wrap happen.
          if (after_wrap && x == from) out += " \x1b[D";
          out += fmt::format("\x1b[{}X", n);
          if (!at_end) out += fmt::format("\x1b[{}C", n);
          else out += fmt::format("\x1b[{}C", n - 1);
          x = uint16_t(x + n - 1);
        } else {
          out.append(n, ' ');
          x = uint16_t(x + n - 1);
        }
        continue;
      }
      style(r.style(cellStyle(c)));
      if (cp == 0) {
        out += ' ';
        continue;
      }
      appendCodepoint(out, cp);
      if (cellTag(c) == GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME) {
        for (uint32_t e : r.cps(x)) appendCodepoint(out, e);
      }

    }
    if (o.trim && !o.vt) {
      // Trailing spaces of plain text go.
      size_t keep = out.size();
      while (keep > mark && out[keep - 1] == ' ') --keep;
      out.resize(keep);
    }
  }
};

}  // namespace

bool isWordCp(uint32_t cp) {
  if (cp == 0 || cp == ' ' || cp == '\t') return false;
  static const char32_t kBreaks[] = U"\"'`|:;,()[]{}<>\u00a0\u3000";
  for (char32_t b : kBreaks) {
    if (b && cp == uint32_t(b)) return false;
  }
  return true;
}

std::string formatTerminal(Terminal& t, const FormatOptions& o) {
  Writer w{t, o, {}, {}, false, {}, false};
  std::string& out = w.out;
  const Screen& s = t.screen();
  uint64_t total = t.totalRows();
  uint64_t first = 0, last = total ? total - 1 : 0;
  uint16_t fx = 0, lx = uint16_t(t.cols() - 1);
  bool rect = false;
  if (o.selection) {
    int64_t a = t.pinIndex(o.selection->start), b = t.pinIndex(o.selection->end);
    if (a < 0 || b < 0) return {};
    uint16_t ax = o.selection->start.x, bx = o.selection->end.x;
    if (a > b || (a == b && ax > bx)) std::swap(a, b), std::swap(ax, bx);
    rect = o.selection->rectangle;
    if (rect && ax > bx) std::swap(ax, bx);
    first = uint64_t(a), last = uint64_t(b), fx = ax, lx = bx;
  }
  bool whole = !o.selection;
  if (o.vt && whole) out += "\x1b[0m\x1b[H\x1b[2J";
  if (o.vt) w.styled = false;
  // Rows.
  uint64_t rows_end = last;
  if (!o.vt && whole && o.trim) {
    // Trailing empty rows of plain text go.
    while (rows_end > first) {
      Row* r = t.rowAt(rows_end);
      bool empty = !r || std::all_of(r->cells.begin(), r->cells.end(), [](Cell c) { return !cellHasText(c); });
      if (!empty) break;
      --rows_end;
    }
  }
  {
    for (uint64_t i = first; i <= rows_end; ++i) {
      Row* r = t.rowAt(i);
      if (!r) break;
      uint16_t a = (rect || i == first) ? fx : 0;
      uint16_t b = (rect || i == last) ? uint16_t(lx + 1) : t.cols();
      bool wraps = r->wrap && i < rows_end && !rect;
      w.row(*r, a, b, o.vt && wraps);
      w.after_wrap = wraps;
      if (i < rows_end) {
        if (wraps && (o.unwrap || o.vt)) continue;
        if (o.vt) {
          w.hyperlink(nullptr);
          out += "\r\n";
        } else {
          out += '\n';
        }
      }
    }
  }
  if (!o.vt) return out;
  w.hyperlink(nullptr);
  w.protect(false);
  const GhosttyFormatterTerminalExtra& x = o.extra;
  if (x.palette) {
    const auto& c = t.colors();
    const auto& d = t.defaultColors();
    for (int i = 0; i < 256; ++i) {
      if (memcmp(&c.palette[i], &d.palette[i], 3) != 0) {
        out += fmt::format("\x1b]4;{};rgb:{:02x}/{:02x}/{:02x}\x1b\\", i, c.palette[i].r, c.palette[i].g, c.palette[i].b);
      }
    }
  }
  if (x.modes) {
    for (uint16_t m : {1, 5, 7, 9, 12, 25, 45, 66, 67, 69, 1000, 1002, 1003, 1004, 1005, 1006, 1007, 1015, 1016,
                       1035, 1036, 1039, 2004, 2027, 2031, 2048, 5522}) {
      out += fmt::format("\x1b[?{}{}", m, t.mode(m) ? 'h' : 'l');
    }
    out += fmt::format("\x1b[4{}", t.mode(4, true) ? 'h' : 'l');
    out += fmt::format("\x1b[20{}", t.mode(20, true) ? 'h' : 'l');
  }
  if (x.tabstops) {
    out += "\x1b[3g";
    const auto& tabs = t.tabstops();
    for (size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i]) out += fmt::format("\x1b[{}G\x1bH", i + 1);
    }
  }
  if (x.scrolling_region) {
    out += fmt::format("\x1b[{};{}r", t.scrollTop() + 1, t.scrollBottom() + 1);
    if (t.leftMargin() != 0 || t.rightMargin() != t.cols() - 1) {
      out += fmt::format("\x1b[?69h\x1b[{};{}s", t.leftMargin() + 1, t.rightMargin() + 1);
    }
  }
  if (x.pwd && !t.pwd().empty()) out += fmt::format("\x1b]7;{}\x1b\\", t.pwd());
  if (x.keyboard) {
    if (t.modifyOtherKeys2()) out += "\x1b[>4;2m";
  }
  const GhosttyFormatterScreenExtra& sx = x.screen;
  if (sx.kitty_keyboard) {
    // The stack from the bottom up.
    for (int i = 1; i <= s.kitty_top; ++i) out += fmt::format("\x1b[>{}u", s.kitty_flags[i]);
    if (s.kitty_top == 0 && s.kitty_flags[0]) out += fmt::format("\x1b[={};1u", s.kitty_flags[0]);
  }
  const Cursor& c = s.cursor;
  if (sx.charsets) {
    const char* slot = "()*+";
    for (int i = 0; i < 4; ++i) {
      if (c.charsets.g[i] != 'B') out += fmt::format("\x1b{}{}", slot[i], char(c.charsets.g[i]));
    }
    if (c.charsets.gl == 1) out += "\x0e";
    else if (c.charsets.gl == 2) out += "\x1bn";
    else if (c.charsets.gl == 3) out += "\x1bo";
  }
  if (sx.protection && c.protect) out += "\x1b[1\"q";
  if (sx.cursor) {
    int row = c.y + 1, col = c.x + 1;
    if (c.origin) out += "\x1b[?6h";
    out += fmt::format("\x1b[{};{}H", row - (c.origin ? t.scrollTop() : 0), col - (c.origin ? t.leftMargin() : 0));
  }
  if (sx.style) out += sgrOf(c.style);
  return out;
}

}  // namespace standin::vt
