/*
 * Replays a written frame through a terminal emulator and compares symbol, boldness and both
 * colours of each cell with the visual it should show. A mismatch is reported with its column and
 * row, and checking goes on with the next cell.
 */
#pragma once

// Feeds a frame to our own emulator, as a terminal with output processing gets it, and checks
// each cell against the rows the frame was written from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "lumorance/visual.h"
#include "standin/vt/cell.h"
#include "standin/vt/screen.h"
#include "standin/vt/terminal.h"

namespace lumorance {

// The rows must hold at least h rows of w entries, top row first, and both sizes must fit 16 bits;
// null marks an empty cell.
inline void expectFrameInEmulator(const std::string& frame,
                                  const std::vector<std::vector<const CharacterVisual*>>& rows, int w, int h) {
  std::string fed;
  fed.reserve(frame.size() + size_t(h));
  // A bare line feed moves down without going back to the first column, so each row after the
  // first would start where the one above ended.
  for (char ch : frame) fed += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  standin::vt::Terminal vt{uint16_t(w), uint16_t(h)};
  vt.write(reinterpret_cast<const uint8_t*>(fed.data()), fed.size());
  for (uint16_t y = 0; y < uint16_t(h); y++) {
    standin::vt::Row* r = vt.viewportRow(y);
    for (uint16_t x = 0; x < uint16_t(w); x++) {
      standin::vt::Cell cell = r->cells[x];
      const CharacterVisual* v = rows[y][x];
      const standin::vt::Style& st = r->style(standin::vt::cellStyle(cell));
      SCOPED_TRACE(::testing::Message() << "cell " << x << "," << y);
      uint32_t cp = standin::vt::cellCp(cell);
      if (!v) {  // an empty cell is a plain blank
        EXPECT_TRUE(cp == 0 || cp == ' ');
        EXPECT_TRUE(st.isDefault());
        continue;
      }
      // The emulator may keep a blank as code point 0, which has to match a visual whose symbol is
      // a space.
      EXPECT_EQ(cp == 0 ? std::string(" ") : base::utf8::Encode(char32_t(cp)), v->Symbol);
      EXPECT_EQ((st.flags & standin::vt::kBold) != 0, v->Bold);
      EXPECT_EQ(st.fg.tag == GHOSTTY_STYLE_COLOR_RGB, v->Colors.HasFg);
      if (v->Colors.HasFg) {
        EXPECT_EQ(st.fg.r, v->Colors.Fg.R);
        EXPECT_EQ(st.fg.g, v->Colors.Fg.G);
        EXPECT_EQ(st.fg.b, v->Colors.Fg.B);
      }
      EXPECT_EQ(st.bg.tag == GHOSTTY_STYLE_COLOR_RGB, v->Colors.HasBg);
      if (v->Colors.HasBg) {
        EXPECT_EQ(st.bg.r, v->Colors.Bg.R);
        EXPECT_EQ(st.bg.g, v->Colors.Bg.G);
        EXPECT_EQ(st.bg.b, v->Colors.Bg.B);
      }
    }
  }
}

}  // namespace lumorance
