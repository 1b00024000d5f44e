#pragma once

// Screens of our emulator and of the reference emulators (libvterm in process, tmux and the
// vttest recordings through their programs) in one plain form, and the differences between
// two of them, each oracle's known ones filtered.

extern "C" {
#include <vterm.h>
}

#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "standin/vt/testing_test.h"

namespace standin::vt::testing {

struct OColor {
  int kind = 0;  // 0 default, 1 palette index, 2 direct
  uint32_t value = 0;
  bool operator==(const OColor&) const = default;
};

// One cell: the second half of a wide character has width 0 and no text.
struct OCell {
  std::string text = " ";
  int width = 1;
  bool bold = false, italic = false, underline = false, blink = false, reverse = false, strike = false,
       invisible = false;
  OColor fg, bg;
};

struct OScreen {
  int cols = 0, rows = 0;
  std::vector<OCell> cells;  // row by row
  int cx = 0, cy = 0;
  bool cursor_visible = true, alt = false;
  OCell& at(int x, int y) { return cells[size_t(y * cols + x)]; }
  const OCell& at(int x, int y) const { return cells[size_t(y * cols + x)]; }
  std::string text() const;  // rows of text, for messages
};

// What two screens are compared on; an oracle that lacks a feature leaves it out.
struct Compare {
  bool attrs = true, colors = true, cursor = true, cursor_visible = true, alt = true, invisible = true;
  // Trailing blanks of a row that keep only a background (an oracle may not show them).
  bool trailing_background = true;
  // Erased cells by their background alone: ours keep nothing else (the library's cell
  // format), an oracle's may keep the whole pen.
  bool erased_background_only = true;
};

// The differences, one line each; empty when the screens agree.
std::vector<std::string> differences(const OScreen& ours, const OScreen& theirs, const Compare& c);

// The viewport of our emulator.
OScreen snapshot(Terminal& t);

// libvterm, driven in process with the same bytes.
class Vterm {
 public:
  Vterm(int cols, int rows);
  ~Vterm();
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;
  void write(std::string_view bytes);
  OScreen snapshot();

 private:
  static int termProp(VTermProp prop, VTermValue* val, void* user);
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks cbs_{};
  int cols_, rows_;
  bool cursor_visible_ = true, alt_ = false, reverse_ = false;
};

// The device attributes our emulator answers with in the oracle tests (a VT220 with 132
// columns, selective erase and colour).
uintptr_t vt220Attributes(GhosttyTerminal, void*, GhosttyDeviceAttributes* out);

// Whether a test may run without the named program: it fails in CI, and elsewhere skips.
inline bool inCi() { return base::testutil::InCI(); }

}  // namespace standin::vt::testing
