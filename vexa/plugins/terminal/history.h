#pragma once

// The emulator's rows as VT text: every row with its styles and hyperlinks, for copy mode,
// history paging and the screen mirror. All of it runs with the terminal's lock held, since
// reading pages moves the emulator's viewport.

#include <string>
#include <vector>

#include "vexa/plugins/terminal/internal/vt/render.h"

namespace vexa::terminal {

// One emulator row as VT text, always ending in the default style.
struct line {
  std::string vt;
  int end = 0;  // columns up to and including the last occupied cell
  bool wrap = false;
  bool spacerHead = false;
  bool startsWide = false;
};

// The rows from (inclusive) to (exclusive), index 0 being the oldest scrollback row; exactly
// to - from entries. The viewport is left at the bottom.
std::vector<line> readLines(vt::Terminal& term, int from, int to);
// The row rs points at, which is row y of the viewport.
line readLine(vt::Terminal& term, vt::RenderState& rs, int y);
// OSC sequences recreating the colours the program changed, on a terminal of the same
// defaults.
std::string programColors(vt::Terminal& term);
// The primary screen's scrollback and screen as one text; empty on the alternate screen.
std::string historyText(vt::Terminal& term);

}  // namespace vexa::terminal
