/*
 * Drives a terminal through its C interface for tests. Text streamed into a Term goes to the
 * emulator, and what the emulator answers comes back through static callbacks, which find their
 * Term by the userdata pointer. Replies, bells and hold changes pile up in its fields until a test
 * reads them. Row, screen and cursor views skip the C interface and read the Terminal behind the
 * handle directly, while format() builds a temporary formatter to get the content as plain text or
 * escape sequences.
 */
#pragma once

// Helpers for the emulator's tests: a terminal behind the C interface that records what it
// sends back, and plain views of its rows.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "standin/vt/format.h"
#include "standin/vt/ghostty_vt.h"
#include "standin/vt/terminal.h"

namespace standin::vt {

// What tests read of the emulator beyond its public face.
struct TerminalTestAccess {
  static const Hyperlink* link(const Terminal& t) { return t.linking_ ? &t.link_ : nullptr; }
};

}  // namespace standin::vt

namespace standin::vt::testing {

// The terminal keeps this object's address as userdata, so a Term must stay where it was built;
// the deleted copy operations also rule out moves.
struct Term {
  GhosttyTerminal h = nullptr;
  std::string replies;
  int bells = 0;
  std::vector<bool> holds;

  Term(uint16_t cols, uint16_t rows) {
    ghostty_terminal_new(nullptr, &h, cols, rows);
    ghostty_terminal_set(h, GHOSTTY_TERMINAL_OPT_USERDATA, this);
    ghostty_terminal_set(h, GHOSTTY_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(&Term::onWrite));
    ghostty_terminal_set(h, GHOSTTY_TERMINAL_OPT_BELL, reinterpret_cast<const void*>(&Term::onBell));
    ghostty_terminal_set(h, GHOSTTY_TERMINAL_OPT_RENDER_HOLD, reinterpret_cast<const void*>(&Term::onHold));
  }
  ~Term() { ghostty_terminal_free(h); }
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  Term& operator<<(std::string_view s) {
    ghostty_terminal_vt_write(h, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    return *this;
  }
  Terminal& t() { return *terminalOf(h); }
  // Empties the record, so the next call returns just what arrived in between.
  std::string take() { return std::exchange(replies, {}); }

  // Viewport row y as text: blanks are spaces, wide characters once, trailing blanks cut.
  std::string row(uint16_t y) {
    Row* r = t().viewportRow(y);
    std::string s;
    if (!r) return s;
    for (uint16_t x = 0; x < r->cells.size(); ++x) {
      Cell c = r->cells[x];
      if (cellWide(c) == GHOSTTY_CELL_WIDE_SPACER_TAIL) continue;
      // The filler left at a row's end when a wide character moves to the next line shows as '>',
      // so a test can tell it from a blank.
      if (cellWide(c) == GHOSTTY_CELL_WIDE_SPACER_HEAD) {
        s += '>';
        continue;
      }
      uint32_t cp = cellCp(c);
      appendCodepoint(s, cp ? cp : ' ');
      for (uint32_t e : r->cps(x)) appendCodepoint(s, e);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string screen() {
    std::string s;
    // Rows are joined by bars and trailing empty rows drop out: "a" in row 0 and "b" in row 2 of
    // four rows give "a||b".
    for (uint16_t y = 0; y < t().rows(); ++y) {
      if (y) s += '|';
      s += row(y);
    }
    while (!s.empty() && s.back() == '|') s.pop_back();
    return s;
  }
  std::pair<int, int> cursor() { return {t().screen().cursor.x, t().screen().cursor.y}; }

  static uintptr_t onWrite(GhosttyTerminal, void* ud, const uint8_t* d, size_t n) {
    static_cast<Term*>(ud)->replies.append(reinterpret_cast<const char*>(d), n);
    return 0;
  }
  static uintptr_t onBell(GhosttyTerminal, void* ud) {
    ++static_cast<Term*>(ud)->bells;
    return 0;
  }
  static uintptr_t onHold(GhosttyTerminal, void* ud, bool held) {
    static_cast<Term*>(ud)->holds.push_back(held);
    return 0;
  }
};

// The terminal formatted as plain text or escape sequences; all_extras asks for every extra.
inline std::string format(Term& t, bool vt, bool unwrap, bool trim, const GhosttySelection* sel = nullptr,
                   bool all_extras = false) {
  GhosttyFormatterTerminalOptions o{};
  // Each nested options struct carries its own size field, so all three are filled in.
  o.size = sizeof(o);
  o.emit = vt ? GHOSTTY_FORMATTER_VT : GHOSTTY_FORMATTER_PLAIN;
  o.unwrap = unwrap;
  o.trim = trim;
  o.extra.size = sizeof(o.extra);
  o.extra.screen.size = sizeof(o.extra.screen);
  if (all_extras) {
    o.extra.modes = o.extra.scrolling_region = o.extra.tabstops = o.extra.pwd = o.extra.keyboard = true;
    o.extra.palette = true;
    auto& s = o.extra.screen;
    s.cursor = s.style = s.hyperlink = s.protection = s.kitty_keyboard = s.charsets = true;
  }
  o.selection = sel;
  GhosttyFormatter f = nullptr;
  EXPECT_EQ(ghostty_formatter_terminal_new(nullptr, &f, t.h, o), 0);
  uint8_t* p = nullptr;
  size_t n = 0;
  EXPECT_EQ(ghostty_formatter_format_alloc(f, nullptr, &p, &n), 0);
  // The text is copied out before the buffer goes back with the length it was allocated with.
  std::string s(reinterpret_cast<char*>(p), n);
  ghostty_free(nullptr, p, n);
  ghostty_formatter_free(f);
  return s;
}

}  // namespace standin::vt::testing
