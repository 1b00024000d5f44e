#pragma once

// Selection gestures (click series, word and line selection, drags with autoscroll); the
// scrollback search is in search.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/vt/search.h"
#include "standin/vt/terminal.h"

namespace standin::vt {

struct GestureEvent {
  int type = GHOSTTY_SELECTION_GESTURE_PRESS;
  std::optional<Pin> ref;
  bool has_point = false;
  uint16_t px = 0;
  uint32_t py = 0;
  double x = 0, y = 0;
  double distance = 5;
  uint64_t time = 0;
  uint64_t interval = 500000000;
  bool rectangle = false;
  GhosttySelectionGestureGeometry geometry{1, 1, 0, 1};
};

class Gesture {
 public:
  // The selection the gesture gives, if any.
  std::optional<SelectionPins> event(Terminal& t, const GestureEvent& ev);
  void reset() { *this = Gesture{}; }
  uint32_t clicks = 0;
  bool dragged = false;
  int autoscroll = 0;  // 0 none, 1 up, 2 down

 private:
  std::optional<SelectionPins> span(Terminal& t, const Pin& a, const Pin& b, bool rect) const;
  uint64_t last_time_ = 0;
  double last_x_ = 0, last_y_ = 0;
  bool pressed_ = false;
  Pin anchor_;
  std::optional<SelectionPins> current_;
};

// Start and end of the word or the (soft-wrapped) line around a point.
SelectionPins wordAt(Terminal& t, const Pin& p);
SelectionPins lineAt(Terminal& t, const Pin& p);

}  // namespace standin::vt
