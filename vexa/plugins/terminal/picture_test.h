#pragma once

// The grid of a drawn frame as text, to hold against the emulator's own screen: one line per
// row of the view's grid, ' ' for a cell left in the background, 'x' for a cell with ink (a
// glyph), '#' for a cell covered nearly whole (the block cursor: a glyph leaves the space
// above and below it blank). Comparing the two pictures shows
// text drawn in another row than the emulator holds it, a cursor apart from its prompt, or
// lines cut or wrapped at another width than the view's.

#include <cstdint>
#include <string>
#include <vector>

#include "vexa/plugins/terminal/session_test.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {

// The emulator's viewport: each row's code points (0 for an empty cell) and the cursor.
struct screenRows {
  std::vector<std::u32string> rows;
  int cursorX = -1, cursorY = -1;  // -1: not in view
};

inline screenRows screenOf(Terminal& t) {
  screenRows out;
  auto lock = access::lock(t);
  vt::Terminal* term = access::emulator(t);
  if (term == nullptr) return out;
  auto rs = vt::NewRenderState();
  if (!rs || !(*rs)->Update(*term)) return out;
  (*rs)->Rows();
  while ((*rs)->NextRow()) {
    std::u32string row;
    for (const vt::Cell& c : (*rs)->RowCells()) row.push_back(static_cast<char32_t>(c.Codepoint));
    out.rows.push_back(std::move(row));
  }
  vt::Cursor c = (*rs)->Cursor();
  if (c.InView && c.Visible) {
    out.cursorX = c.X;
    out.cursorY = c.Y;
  }
  return out;
}

// The picture the view's grid should show for the screen: glyph cells inked, the cursor's
// cell covered; what lies outside the screen's grid stays empty.
inline std::string wantedPicture(const screenRows& s, const view& v) {
  std::string out;
  for (int y = 0; y < v.rows; ++y) {
    for (int x = 0; x < v.cols; ++x) {
      char32_t cp = 0;
      if (static_cast<size_t>(y) < s.rows.size() && static_cast<size_t>(x) < s.rows[static_cast<size_t>(y)].size()) {
        cp = s.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      }
      out += x == s.cursorX && y == s.cursorY ? '#' : cp != 0 && cp != U' ' ? 'x' : ' ';
    }
    out += '\n';
  }
  return out;
}

// The picture of a frame of 4-byte pixels in rows of width, with the view's element at the
// frame's origin. The background is the top-left pixel, which lies in the padding. A cell's
// outermost columns are left out: a glyph may touch its neighbour's edge.
inline std::string drawnPicture(const uint8_t* px, int width, int height, const view& v) {
  auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4; };
  const uint8_t* bg = at(0, 0);
  std::string out;
  for (int row = 0; row < v.rows; ++row) {
    for (int col = 0; col < v.cols; ++col) {
      int x0 = v.ox + col * v.cellW + 1, x1 = v.ox + (col + 1) * v.cellW - 1;
      int y0 = v.oy + row * v.cellH, y1 = v.oy + (row + 1) * v.cellH;
      int inked = 0, all = 0;
      for (int y = y0; y < y1 && y < height; ++y) {
        for (int x = x0; x < x1 && x < width; ++x) {
          const uint8_t* p = at(x, y);
          ++all;
          if (p[0] != bg[0] || p[1] != bg[1] || p[2] != bg[2]) ++inked;
        }
      }
      out += all > 0 && inked * 10 >= all * 9 ? '#' : inked > 0 ? 'x' : ' ';
    }
    out += '\n';
  }
  return out;
}

}  // namespace vexa::terminal
