#pragma once

// Moving a window with the pointer for content that has no title bar to grab: after a left
// press in the content, the content asks to drag. The move goes to the window manager when
// the pointer has not moved yet; when nothing moves the window within 3 points (no window
// manager), or when the pointer had already moved 1 point, the backend moves it itself and
// keeps its top inside the work area. One drag at a time for the whole process. Points are
// global, origin top left of the primary display, y down.

#include <cstdint>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

struct pointF {
  double x = 0, y = 0;
  bool operator==(const pointF&) const = default;
};

class windowDrag {
 public:
  enum phase : uint8_t { idle = 0, pressed = 1, system = 2, own = 3, finished = 4 };
  enum start_answer : uint8_t { nothing = 0, handOver = 1, moveNow = 2 };
  struct step {
    bool eat = false, move = false;
    bool operator==(const step&) const = default;
  };

  // A left press in a window's content.
  void press(uintptr_t win, pointF p);
  // The content asks to drag win, whose frame origin is `origin`.
  start_answer start(uintptr_t win, pointF origin);
  // A left-button motion in the drag's window at p, with the window's frame origin o.
  step dragged(pointF p, pointF o);
  // The window manager started moving the window.
  void systemMoves(uintptr_t win);
  // A release or another press ends the drag.
  void reset() { *this = windowDrag(); }
  // The window is gone.
  void forget(uintptr_t win);

  // Where the backend puts the window now: the pointer's offset from the press, with the
  // top kept inside the work area of the display under the pointer. Records it as `put`.
  pointF place(const std::vector<platform::Display>& displays);

  phase at_phase() const { return phase_; }
  uintptr_t window() const { return win_; }
  pointF pointer() const { return at_; }

 private:
  phase phase_ = idle;
  uintptr_t win_ = 0;
  pointF press_, at_, origin_, put_;
};

}  // namespace vexa::gtkb
