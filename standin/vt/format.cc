/*
 * Writes terminal rows as plain text or as escape sequences. formatTerminal hands a whole-terminal
 * VT request to dumpTerminal; otherwise it turns the selection, or the whole terminal, into a
 * range of rows and joins or breaks lines by each row's wrap flag. One Writer serves the whole
 * walk and remembers the style, link and protection last sent, so rows have to go through it in
 * order.
 */
#include "standin/vt/format.h"

#include <fmt/format.h>

#include <algorithm>

namespace standin::vt {
namespace {

struct Writer {
  Terminal& t;
  const FormatOptions& o;
  std::string out;
  Style cur;
  // False until the first SGR goes out, so the first style is sent even when it equals the default
  // that cur starts with.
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
    // Untouched cells at the end are dropped, except in a row that wraps: replay has to fill that
    // row to the edge to wrap again.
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
        // Equal erased cells go out as one run: 5 of them inside a row become an erase of 5 and a
        // move of 5.
        uint16_t n = 1;
        while (x + n < end && r.cells[x + n] == c) ++n;
        bool at_end = x + n >= r.cells.size();
        if (o.vt && !(at_end && r.wrap)) {
          // Erased cells come back as erased cells: erase the run, then step over it. A row
          // continuing a wrapped one first needs a character to make the wrap happen.
          if (after_wrap && x == from) out += " \x1b[D";
          out += fmt::format("\x1b[{}X", n);
          // A run reaching the last column moves one less, since the cursor cannot pass the edge.
          if (!at_end) out += fmt::format("\x1b[{}C", n);
          else out += fmt::format("\x1b[{}C", n - 1);
          x = uint16_t(x + n - 1);
        } else {
          // Real spaces here: erasing would leave the row unfilled, and the wrap would not happen.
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
  if (o.vt && !o.selection) return dumpTerminal(t, o);
  Writer w{t, o, {}, {}, false, {}, false};
  std::string& out = w.out;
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
    // Columns are ordered apart from rows: corners at row 2, column 9 and row 5, column 3 select
    // columns 3 to 9.
    if (rect && ax > bx) std::swap(ax, bx);
    first = uint64_t(a), last = uint64_t(b), fx = ax, lx = bx;
  }
  bool whole = !o.selection;
  // Rows.
  uint64_t rows_end = last;
  if (!o.vt && whole && o.trim) {
    // Trailing empty rows of plain text go.
    while (rows_end > first) {
      Row* r = t.rowAt(rows_end);
      // Only text counts, so trailing rows holding nothing but background colour go too.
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
      // lx is the last column included, while row() stops before its end, hence the + 1.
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
  // The link and protection are closed first so that they do not carry over into what follows the
  // rows.
  w.hyperlink(nullptr);
  w.protect(false);
  appendVtExtras(t, o, out);
  return out;
}

}  // namespace standin::vt
