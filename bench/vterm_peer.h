#pragma once

// libvterm as the peer of our emulator's benchmarks: a UTF-8 screen whose rows pushed off the
// top go to a callback of the benchmark's own.

extern "C" {
#include <vterm.h>
}

namespace bench {

// A libvterm of rows by cols; push gets every row that leaves the screen at its top, with
// user. cbs must outlive the terminal.
inline VTerm* newVterm(int rows, int cols, VTermScreenCallbacks& cbs,
                       int (*push)(int cols, const VTermScreenCell* cells, void* user), void* user) {
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  cbs.sb_pushline = push;
  vterm_screen_set_callbacks(screen, &cbs, user);
  vterm_screen_reset(screen, 1);
  return vt;
}

}  // namespace bench
