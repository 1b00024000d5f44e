/*
 * Lays out a held edit as prefixed rows of bounded width and records which of those rows were on
 * screen. Lines takes each hunk in turn: head gives its title, then side cuts the old and new text
 * into source lines, passes them through visible and hands them to adder, which wraps them and
 * appends the rows. Both wrappers and Cells measure through units, so widths and break points
 * agree. A Review holds only a width and a flag per row index, so it fits just the layout whose
 * row count and width were given to New.
 */
#include "internal/dravo/editreview/editreview.h"

#include <utf8proc.h>

#include <algorithm>

namespace dravo::editreview {

namespace {

// One piece of a text: an escape sequence (no cells) or a grapheme cluster.
struct unit {
  // Byte offset into the string given to units, so a caller must cut the piece from that same
  // string.
  size_t at = 0;
  size_t len = 0;
  int cells = 0;
  bool space = false;
  bool newline = false;
};

// The length of the escape sequence at s[i] (s[i] is ESC).
size_t escapeLen(std::string_view s, size_t i) {
  size_t j = i + 1;
  // An ESC that ends the text is a sequence of its own, one byte long.
  if (j >= s.size()) return 1;
  const char k = s[j];
  if (k == '[') {
    for (j++; j < s.size(); j++) {
      const auto b = static_cast<unsigned char>(s[j]);
      // A CSI sequence ends at its first byte from 0x40 to 0x7e: for ESC [ 3 1 m that is the m,
      // which makes the length 5.
      if (b >= 0x40 && b <= 0x7e) return j + 1 - i;
    }
    // Without a final byte the rest of the text belongs to the sequence and takes no cells.
    return s.size() - i;
  }
  if (k == ']') {
    for (j++; j < s.size(); j++) {
      if (s[j] == '\a') return j + 1 - i;
      // An OSC sequence ends at BEL or at ESC backslash; the second is two bytes, hence j + 2.
      if (s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\') return j + 2 - i;
    }
    return s.size() - i;
  }
  return 2;
}

// Control characters, line feed and tab among them, take no cells here; visible expands tabs
// before a side is wrapped.
int runeCells(utf8proc_int32_t cp) {
  if (cp < 0x20 || cp == 0x7f) return 0;
  return std::max(0, utf8proc_charwidth(cp));
}

// Calls f(unit) for each piece of s in order.
template <typename F>
void units(std::string_view s, F&& f) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto n = static_cast<utf8proc_ssize_t>(s.size());
  utf8proc_ssize_t i = 0;
  while (i < n) {
    if (s[static_cast<size_t>(i)] == '\x1b') {
      const size_t len = escapeLen(s, static_cast<size_t>(i));
      f(unit{static_cast<size_t>(i), len, 0, false, false});
      i += static_cast<utf8proc_ssize_t>(len);
      continue;
    }
    const auto b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    if (b < 0x80) {
      // ASCII never joins a following cluster except CR LF and combining marks after it.
      const bool next = i + 1 < n && static_cast<unsigned char>(s[static_cast<size_t>(i + 1)]) >= 0x80;
      // A non-ASCII byte after this one may be a combining mark, as in e followed by U+0301, so
      // only an ASCII byte without such a neighbour skips the cluster search.
      if (!next) {
        f(unit{static_cast<size_t>(i), 1, runeCells(b), b == ' ', b == '\n'});
        i++;
        continue;
      }
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t got = utf8proc_iterate(p + i, n - i, &cp);
    if (got <= 0) {
      // A byte that does not decode becomes a piece one cell wide. Stepping over exactly one byte
      // keeps the loop moving and loses nothing of the text.
      f(unit{static_cast<size_t>(i), 1, 1, false, false});
      i++;
      continue;
    }
    const utf8proc_ssize_t start = i;
    int cells = runeCells(cp);
    const bool newline = cp == '\n';
    const bool space = cp == ' ';
    // The break rules need memory beyond two neighbours, for joined emoji and flag pairs for
    // example, so one state runs through the whole cluster.
    utf8proc_int32_t state = 0;
    utf8proc_int32_t prev = cp;
    i += got;
    while (i < n && s[static_cast<size_t>(i)] != '\x1b') {
      utf8proc_int32_t next = 0;
      const utf8proc_ssize_t g = utf8proc_iterate(p + i, n - i, &next);
      if (g <= 0 || utf8proc_grapheme_break_stateful(prev, next, &state)) break;
      // The emoji variation selector widens a one-cell base: U+2764 U+FE0F counts 2.
      if (next == 0xfe0f && cells == 1) cells = 2;
      // A cluster has the width of its first part that has one, not the sum: two emoji of 2 cells
      // joined by U+200D stay at 2, not 4.
      if (cells == 0) cells = runeCells(next);
      prev = next;
      i += g;
    }
    f(unit{static_cast<size_t>(start), static_cast<size_t>(i - start), cells, space, newline});
  }
}

// Gives at least one row, and a final line feed adds an empty one: "a\n" becomes "a" and "". That
// is why side removes the last line feed first.
std::vector<std::string> splitRows(std::string_view s) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t nl = s.find('\n', from);
    if (nl == std::string_view::npos) {
      out.emplace_back(s.substr(from));
      return out;
    }
    out.emplace_back(s.substr(from, nl - from));
    from = nl + 1;
  }
}

// Hard wrap of one line without line feeds.
void hardLine(std::string_view s, int w, std::vector<std::string>& out) {
  std::string row;
  int cells = 0;
  units(s, [&](const unit& u) {
    // Pieces without cells stay on a full row, so a closing colour sequence does not open a new
    // one. The test for cells > 0 prevents an empty row before a cluster wider than w; such a
    // cluster gets a row to itself and exceeds w.
    if (u.cells > 0 && cells + u.cells > w && cells > 0) {
      out.push_back(std::move(row));
      row.clear();
      cells = 0;
    }
    row.append(s.substr(u.at, u.len));
    cells += u.cells;
  });
  out.push_back(std::move(row));
}

// Word wrap of one line without line feeds: words are the runs between single spaces.
void wordLine(std::string_view s, int w, std::vector<std::string>& out) {
  std::string row;
  int cells = 0;
  bool started = false;  // row holds a word (possibly empty, for runs of spaces)
  auto flush = [&] {
    out.push_back(std::move(row));
    row.clear();
    cells = 0;
    started = false;
  };
  size_t from = 0;
  while (true) {
    size_t sp = s.find(' ', from);
    const std::string_view word = s.substr(from, sp == std::string_view::npos ? std::string_view::npos : sp - from);
    const int wc = Cells(word);
    // The 1 is the joining space. At width 7, "one" and "two" need 3 + 1 + 3 = 7 and share a row;
    // "three" would need 13 and starts the next, and the space at the break is dropped.
    if (started && cells + 1 + wc > w) flush();
    if (started) {
      row.push_back(' ');
      cells++;
    }
    started = true;
    if (cells + wc <= w) {
      row.append(word);
      cells += wc;
    } else {
      // A word wider than the row: broken inside.
      units(word, [&](const unit& u) {
        // Breaks as hardLine does, but the last piece stays in row and the next word may join it:
        // "abcdefghij k" at 4 gives "abcd", "efgh", "ij k".
        if (u.cells > 0 && cells + u.cells > w && cells > 0) {
          out.push_back(std::move(row));
          row.clear();
          cells = 0;
        }
        row.append(word.substr(u.at, u.len));
        cells += u.cells;
      });
    }
    if (sp == std::string_view::npos) break;
    from = sp + 1;
  }
  out.push_back(std::move(row));
}

}  // namespace

int Cells(std::string_view s) {
  int n = 0;
  units(s, [&](const unit& u) { n += u.cells; });
  return n;
}

std::vector<std::string> HardWrap(std::string_view s, int w) {
  std::vector<std::string> out;
  // A width of zero or less is treated as 1.
  w = std::max(w, 1);
  for (const std::string& line : splitRows(s)) hardLine(line, w, out);
  return out;
}

std::vector<std::string> WordWrap(std::string_view s, int w) {
  std::vector<std::string> out;
  w = std::max(w, 1);
  for (const std::string& line : splitRows(s)) wordLine(line, w, out);
  return out;
}

// The trailing blanks are measured off before tabs are expanded, so a tab at the end becomes one
// arrow instead of spaces. A line of nothing but blanks turns into marks entirely.
std::string visible(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) end--;
  std::string out;
  out.reserve(line.size() + 8);
  int col = 0;
  const std::string_view body = line.substr(0, end);
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(body.data());
  const auto n = static_cast<utf8proc_ssize_t>(body.size());
  for (utf8proc_ssize_t i = 0; i < n;) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t got = utf8proc_iterate(p + i, n - i, &cp);
    if (got <= 0) got = 1;
    if (cp == '\t') {
      // Pads to the next stop, 1 to 4 spaces: after "ab" col is 2 and the tab becomes 2 spaces.
      const int pad = 4 - col % 4;
      out.append(static_cast<size_t>(pad), ' ');
      col += pad;
    } else {
      out.append(body.substr(static_cast<size_t>(i), static_cast<size_t>(got)));
      col += runeCells(cp);
    }
    i += got;
  }
  for (size_t i = end; i < line.size(); i++) out += line[i] == '\t' ? "→" : "·";
  return out;
}

namespace {

// An empty result means that the hunk needs no heading, which is the case for a single hunk
// without notes. The index i must be below the number of hunks.
std::string head(const kelvo::integration::EditBody& e, size_t i) {
  if (e.Tool == "Write") return "Writes the whole file. It replaces the file if the file exists.";
  std::string text;
  if (e.Hunks.size() > 1) text = "Change " + std::to_string(i + 1) + " of " + std::to_string(e.Hunks.size());
  std::vector<std::string> notes;
  if (e.Hunks[i].ReplaceAll) notes.emplace_back("It replaces every match, not only the first.");
  if (e.Hunks[i].Old.empty()) notes.emplace_back("The old text is empty.");
  if (notes.empty()) return text;
  if (!text.empty()) text += ". ";
  for (size_t k = 0; k < notes.size(); k++) {
    if (k > 0) text += ' ';
    text += notes[k];
  }
  return text;
}

// Holds a reference to the caller's rows, so it must not outlive them. The prefix is measured in
// bytes, which equals its cells only while it is ASCII.
struct adder {
  int width;
  std::vector<Line>& out;
  void operator()(int hunk, Kind kind, std::string_view prefix, std::string_view text) const {
    const int w = width - static_cast<int>(prefix.size());
    // Source text is cut hard so that its spacing survives; word wrap would drop the space at a
    // break.
    const std::vector<std::string> rows = kind == KindOld || kind == KindNew ? HardWrap(text, w) : WordWrap(text, w);
    for (size_t k = 0; k < rows.size(); k++) {
      // Continuation rows of a side get blanks in place of the sign, so a "-" or "+" marks the
      // start of a source line.
      std::string lead = k == 0 || kind == KindNote ? std::string(prefix) : std::string(prefix.size(), ' ');
      out.push_back(Line{hunk, kind, lead + rows[k], k > 0});
    }
  }
};

void side(const adder& add, int hunk, Kind kind, std::string_view prefix, std::string_view s) {
  if (s.empty()) {
    // An empty side still yields its bare sign as a row, and no note about the line break.
    add(hunk, kind, prefix, "");
    return;
  }
  const bool endsNL = s.back() == '\n';
  if (endsNL) s.remove_suffix(1);
  for (const std::string& l : splitRows(s)) add(hunk, kind, prefix, visible(l));
  if (!endsNL) add(hunk, KindNote, "  ", "(no line break at the end)");
}

}  // namespace

std::vector<Line> Lines(const kelvo::integration::EditBody& e, int width) {
  std::vector<Line> out;
  // With this floor and prefixes of two bytes, adder has at least 18 cells for text.
  if (width < 20) return out;
  const adder add{width, out};
  for (size_t i = 0; i < e.Hunks.size(); i++) {
    const int h = static_cast<int>(i);
    const std::string title = head(e, i);
    if (!title.empty()) {
      const std::vector<std::string> rows = WordWrap(title, width);
      for (size_t j = 0; j < rows.size(); j++) out.push_back(Line{h, KindHead, rows[j], j > 0});
    }
    if (e.Tool != "Write") side(add, h, KindOld, "- ", e.Hunks[i].Old);
    side(add, h, KindNew, "+ ", e.Hunks[i].New);
  }
  return out;
}

std::unique_ptr<Review> New(int n, int width) {
  auto r = std::make_unique<Review>();
  r->width = width;
  // left starts as the number of false flags in seen, and Shown changes the two together.
  r->seen.assign(static_cast<size_t>(std::max(n, 0)), false);
  r->left = std::max(n, 0);
  return r;
}

void Shown(Review* r, int width, int from, int to) {
  // Row numbers mean something only in the layout they came from, so a report for another width is
  // dropped.
  if (r == nullptr || width != r->width) return;
  const int end = std::min(to, static_cast<int>(r->seen.size()));
  for (int i = std::max(from, 0); i < end; i++) {
    // A row seen before must not lower left again, or Complete could turn true with rows still
    // unseen.
    if (r->seen[static_cast<size_t>(i)]) continue;
    r->seen[static_cast<size_t>(i)] = true;
    r->left--;
  }
}

// A review of no rows is never complete, so an edit too narrow to lay out cannot count as seen.
bool Complete(const Review* r) { return r != nullptr && !r->seen.empty() && r->left == 0; }
int Left(const Review* r) { return r == nullptr ? 0 : r->left; }
int Width(const Review* r) { return r == nullptr ? 0 : r->width; }

}  // namespace dravo::editreview
