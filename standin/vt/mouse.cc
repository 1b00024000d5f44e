/*
 * Turns one mouse event into the bytes of a terminal mouse report, or into an empty string when
 * nothing is to be sent. The pixel position becomes a clamped cell first, then events the tracking
 * mode leaves out are dropped, then the button code is built and written in the chosen format. The
 * cell of the last reported motion stays in the encoder, so one call can silence the next.
 */
#include "standin/vt/mouse.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace standin::vt {
namespace {

// Two bytes reach only to 0x7FF, so the caller must refuse anything above 2047. Example: column
// 200 is sent as 232, bytes C3 A8.
void utf8Coord(std::string& out, int v) {
  if (v < 0x80) {
    out += char(v);
  } else {
    out += char(0xC0 | (v >> 6));
    out += char(0x80 | (v & 0x3F));
  }
}

}  // namespace

std::string MouseEncoder::encode(const MouseEvent& ev) {
  if (events == GHOSTTY_MOUSE_EVENTS_NONE) return {};
  uint32_t cw = std::max<uint32_t>(size.cell_width, 1), ch = std::max<uint32_t>(size.cell_height, 1);
  int64_t text_w = int64_t(size.screen_width) - size.padding_left - size.padding_right;
  int64_t text_h = int64_t(size.screen_height) - size.padding_top - size.padding_bottom;
  int cols = int(std::max<int64_t>(text_w / cw, 1)), rows = int(std::max<int64_t>(text_h / ch, 1));
  double px = double(ev.x) - size.padding_left, py = double(ev.y) - size.padding_top;
  // Positions in the padding or outside land on the edge cells: with 10-pixel cells and padding 5,
  // x = 3 gives -0.2, floor -1, column 0.
  int col = std::clamp(int(std::floor(px / cw)), 0, cols - 1);
  int row = std::clamp(int(std::floor(py / ch)), 0, rows - 1);

  bool motion = ev.action == GHOSTTY_MOUSE_ACTION_MOTION;
  bool release = ev.action == GHOSTTY_MOUSE_ACTION_RELEASE;
  switch (events) {
    case GHOSTTY_MOUSE_EVENTS_X10:
      if (ev.action != GHOSTTY_MOUSE_ACTION_PRESS) return {};
      break;
    case GHOSTTY_MOUSE_EVENTS_NORMAL:
      if (motion) return {};
      break;
    case GHOSTTY_MOUSE_EVENTS_BUTTON:
      if (motion && !any_pressed && ev.button == 0) return {};
      break;
    default:
      break;
  }
  if (motion && track_last_cell && col == last_col && row == last_row) return {};
  bool wheel = ev.button >= 4 && ev.button <= 7;
  if (release && wheel) return {};

  int code;
  switch (ev.button) {
    case GHOSTTY_MOUSE_BUTTON_LEFT: code = 0; break;
    case GHOSTTY_MOUSE_BUTTON_MIDDLE: code = 1; break;
    case GHOSTTY_MOUSE_BUTTON_RIGHT: code = 2; break;
    case 4: code = 64; break;
    case 5: code = 65; break;
    case 6: code = 66; break;
    case 7: code = 67; break;
    case 8: code = 128; break;
    case 9: code = 129; break;
    case 10: code = 130; break;
    case 11: code = 131; break;
    default: code = 3; break;  // no button: motion without buttons
  }
  bool sgr = format == GHOSTTY_MOUSE_FORMAT_SGR || format == GHOSTTY_MOUSE_FORMAT_SGR_PIXELS;
  // Outside the SGR formats no final letter tells a release, so code 3 stands for it and the
  // button is lost.
  if (release && !sgr) code = 3;
  if (motion) code += 32;
  if (events != GHOSTTY_MOUSE_EVENTS_X10) {
    if (ev.mods & GHOSTTY_MODS_SHIFT) code += 4;
    if (ev.mods & GHOSTTY_MODS_ALT) code += 8;
    if (ev.mods & GHOSTTY_MODS_CTRL) code += 16;
  }
  int x = col + 1, y = row + 1;
  std::string out;
  switch (format) {
    case GHOSTTY_MOUSE_FORMAT_X10:
      // One byte holds at most 255, so cells past 223 are dropped, not wrapped.
      if (x + 32 > 255 || y + 32 > 255) return {};
      out = "\x1b[M";
      out += char(32 + code);
      out += char(32 + x);
      out += char(32 + y);
      break;
    case GHOSTTY_MOUSE_FORMAT_UTF8:
      if (x + 32 > 2047 || y + 32 > 2047) return {};
      out = "\x1b[M";
      out += char(32 + code);
      utf8Coord(out, 32 + x);
      utf8Coord(out, 32 + y);
      break;
    case GHOSTTY_MOUSE_FORMAT_SGR:
      out = fmt::format("\x1b[<{};{};{}{}", code, x, y, release ? 'm' : 'M');
      break;
    case GHOSTTY_MOUSE_FORMAT_URXVT:
      out = fmt::format("\x1b[{};{};{}M", 32 + code, x, y);
      break;
    case GHOSTTY_MOUSE_FORMAT_SGR_PIXELS: {
      int pxi = std::max(0, int(std::floor(px))) + 1, pyi = std::max(0, int(std::floor(py))) + 1;
      out = fmt::format("\x1b[<{};{};{}{}", code, pxi, pyi, release ? 'm' : 'M');
      break;
    }
    default:
      return {};
  }
  // Reached only when a report was built, so a motion the format refused does not count as seen.
  if (motion) last_col = col, last_row = row;
  return out;
}

}  // namespace standin::vt
