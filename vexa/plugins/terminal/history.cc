// Styled history text: rows read page by page through render states of their own, each row
// as SGR and OSC 8 sequences around its text, trailing blanks trimmed.

#include "vexa/plugins/terminal/history.h"

#include <algorithm>
#include <map>

#include "base/utf8.h"

namespace vexa::terminal {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kST = "\x1b\\";

// A cell with Wide 2 counts although readLine prints nothing for it: the row's end has to include
// the second column of a wide character.
bool occupied(const vt::Cell& c) {
  return c.Codepoint != 0 || c.Grapheme || c.HasBackground || c.Style != 0 || c.Wide == 2;
}

std::string hex2(uint8_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  return {kHex[v >> 4], kHex[v & 15]};
}

std::string rgb(vt::RGB c) { return "rgb:" + hex2(c.R) + "/" + hex2(c.G) + "/" + hex2(c.B); }

}  // namespace

line readLine(vt::Terminal& term, vt::RenderState& rs, int y) {
  line out;
  const std::vector<vt::Cell> cells = rs.RowCells();
  out.wrap = rs.RowWrapped();
  for (size_t i = cells.size(); i > 0; --i) {
    if (occupied(cells[i - 1])) {
      out.end = static_cast<int>(i);
      break;
    }
  }
  out.spacerHead = !cells.empty() && cells.back().Wide == 3;
  out.startsWide = !cells.empty() && cells.front().Wide == 1;
  // Starting from the reset sequence means a row in the default style emits no SGR before its
  // text.
  std::string style(kReset), link;
  // Sequences are kept by style id for this row, so CellStyle is asked once for each distinct
  // style.
  std::map<uint16_t, std::string> sgr;
  std::vector<char32_t> graphemes;
  for (int x = 0; x < out.end; ++x) {
    const vt::Cell& c = cells[static_cast<size_t>(x)];
    if (c.Wide == 2 || c.Wide == 3) continue;
    std::string s;
    // A cell holding nothing but a background has its colour in the cell itself, not in a style,
    // so a style is built around it. For a palette colour, Background.R holds the index.
    if (c.HasBackground && c.Codepoint == 0 && !c.Grapheme) {
      vt::Style bg;
      bg.BG = c.Palette ? vt::Color{1, c.Background.R, {}} : vt::Color{2, 0, c.Background};
      s = bg.SGR();
    } else if (c.Style == 0) {
      s = kReset;
    } else {
      auto it = sgr.find(c.Style);
      if (it == sgr.end()) it = sgr.emplace(c.Style, rs.CellStyle(x).SGR()).first;
      s = it->second;
    }
    // The sequences are compared, not the ids, so neighbouring styles that look the same add
    // nothing to the text.
    if (s != style) {
      out.vt += s;
      style = std::move(s);
    }
    std::string uri;
    if (c.Hyperlink) {
      if (auto ref = term.CellAt(x, y)) uri = term.Hyperlink(*ref);
    }
    // An empty uri writes the closing form of OSC 8. Going straight from one link to another needs
    // no close in between, as the new one replaces it.
    if (uri != link) {
      out.vt += "\x1b]8;;" + uri + std::string(kST);
      link = std::move(uri);
    }
    graphemes.clear();
    if (c.Grapheme) rs.CellGraphemes(x, graphemes);
    if (!graphemes.empty()) {
      for (char32_t g : graphemes) base::utf8::Append(out.vt, g);
    } else if (c.Codepoint == 0) {
      out.vt += ' ';
    } else {
      base::utf8::Append(out.vt, static_cast<char32_t>(c.Codepoint));
    }
  }
  // Link and style are both ended within the row, so rows can be joined or used singly without one
  // leaking into the next.
  if (!link.empty()) out.vt += "\x1b]8;;" + std::string(kST);
  if (style != kReset) out.vt += kReset;
  return out;
}

// Pages are read by scrolling the viewport, and a row is taken only when its absolute index is the
// next one wanted. Pages may therefore overlap: with 24 rows on screen and 26 in all, a second
// page starting at 2 adds just rows 24 and 25.
std::vector<line> readLines(vt::Terminal& term, int from, int to) {
  std::vector<line> out;
  if (from >= to) return out;
  const size_t want = static_cast<size_t>(to - from);
  out.reserve(want);
  const int rows = term.Size().second;
  int a = from;
  while (out.size() < want) {
    term.ScrollToRow(std::max(a, 0));
    auto made = vt::NewRenderState();
    if (!made) break;
    vt::RenderState& rs = **made;
    if (!rs.Update(term)) break;
    const int offset = static_cast<int>(term.Scrollbar().Offset);
    rs.Rows();
    for (int i = 0; rs.NextRow(); ++i) {
      int index = offset + i;
      if (index == from + static_cast<int>(out.size()) && index < to) out.push_back(readLine(term, rs, i));
    }
    // A page that reaches no further than a means there are no rows left; without this stop a
    // range past the end would loop forever.
    if (offset + rows <= a) break;
    a = offset + rows;
  }
  term.ScrollToBottom();
  // Fills up with empty lines both for a range past the end and for a render state that failed.
  out.resize(want);
  return out;
}

std::string historyText(vt::Terminal& term) {
  if (term.AltScreen()) return {};
  auto [cols, rows] = term.Size();
  const int sb = term.ScrollbackRows();
  std::vector<line> lines = readLines(term, 0, rows + sb);
  // The cursor's row counts from the top of the screen, so the scrollback is added to it. Rows
  // below the cursor are left out, then empty rows above it are dropped too; if none remains, last
  // is -1 and the text is empty.
  int last = std::min(static_cast<int>(lines.size()) - 1, sb + term.Cursor().second);
  while (last >= 0 && lines[static_cast<size_t>(last)].end == 0) --last;
  std::string out;
  for (int i = 0; i <= last; ++i) {
    const line& l = lines[static_cast<size_t>(i)];
    out += l.vt;
    out += kReset;
    if (l.wrap && i < last) {
      const line& next = lines[static_cast<size_t>(i + 1)];
      // When a wide character did not fit in the last column, that column is only a filler.
      // Padding it would add a blank the program never wrote: with 10 columns and end 9, the width
      // is 9 and nothing is added.
      int width = l.spacerHead && next.startsWide ? cols - 1 : cols;
      if (l.end < width) out.append(static_cast<size_t>(width - l.end), ' ');
    } else {
      out += "\r\n";
    }
  }
  return out;
}

std::string programColors(vt::Terminal& term) {
  vt::TermColors now = term.Colors(false), def = term.Colors(true);
  std::string out;
  auto one = [&](int n, bool has, vt::RGB c, bool hasDef, vt::RGB d) {
    if (!has || (hasDef && d == c)) {
      // The "1" before n turns the set code into its reset code: 10 becomes OSC 110.
      out += "\x1b]1" + std::to_string(n) + std::string(kST);
    } else {
      out += "\x1b]" + std::to_string(n) + ";" + rgb(c) + std::string(kST);
    }
  };
  one(10, now.HasForeground, now.Foreground, def.HasForeground, def.Foreground);
  one(11, now.HasBackground, now.Background, def.HasBackground, def.Background);
  one(12, now.HasCursor, now.Cursor, def.HasCursor, def.Cursor);
  // This resets the whole palette, so it has to come before the OSC 4 entries or it would undo
  // them.
  out += "\x1b]104" + std::string(kST);
  for (int i = 0; i < 256; ++i) {
    auto idx = static_cast<size_t>(i);
    if (now.Palette[idx] != def.Palette[idx]) {
      out += "\x1b]4;" + std::to_string(i) + ";" + rgb(now.Palette[idx]) + std::string(kST);
    }
  }
  return out;
}

}  // namespace vexa::terminal
