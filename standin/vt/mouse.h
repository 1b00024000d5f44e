/*
 * Declares the event a caller fills in and the encoder whose settings and remembered motion cell
 * decide what encode returns for it.
 */
#pragma once

// Mouse reports in every event mode and format.

#include <cstdint>
#include <string>

#include "standin/vt/ghostty_vt.h"

namespace standin::vt {

struct MouseEvent {
  int action = GHOSTTY_MOUSE_ACTION_PRESS;
  int button = 0;
  uint16_t mods = 0;
  float x = 0, y = 0;
};

struct MouseEncoder {
  int events = GHOSTTY_MOUSE_EVENTS_NONE;
  int format = GHOSTTY_MOUSE_FORMAT_X10;
  GhosttyMouseEncoderSize size{sizeof(GhosttyMouseEncoderSize), 1, 1, 1, 1, 0, 0, 0, 0};
  bool any_pressed = false;
  bool track_last_cell = false;
  // No real cell is -1, so the first motion after reset is reported.
  int last_col = -1, last_row = -1;

  std::string encode(const MouseEvent& ev);
  void reset() { last_col = last_row = -1; any_pressed = false; }
};

}  // namespace standin::vt
