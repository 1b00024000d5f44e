#pragma once

// Line and block characters drawn by geometry in whole device pixels, so that they join from
// cell to cell whatever the font: box drawing (but its dashed lines), block elements,
// sextants and the powerline separators.

#include <array>

#include "vexa/plugins/terminal/canvas.h"

namespace vexa::terminal {

// One character in the cell c (points).
void drawBox(Canvas& p, char32_t r, ui::Rect c, ui::Color col);

// Fills a rectangle given by device-pixel corners; nothing when empty.
struct pixelFill {
  Canvas& p;
  float s;
  ui::Color col;
  void operator()(float ax, float ay, float bx, float by) const {
    if (ax >= bx || ay >= by) return;
    p.Fill({ax / s, ay / s, (bx - ax) / s, (by - ay) / s}, col);
  }
};

// The arms up, right, down, left (0 none, 1 light, 2 heavy, 3 double) of a box character in
// the cell (x0, y0)..(x1, y1) with centre lines mx, my and light width L.
void drawArms(const pixelFill& fill, const std::array<int, 4>& a, float x0, float y0, float x1, float y1, float mx,
              float my, float L);
void drawSextant(char32_t r, float x0, float y0, float w, float h, const pixelFill& fill);
void drawBlock(char32_t r, float x0, float y0, float w, float h, const pixelFill& fill, Canvas& p, ui::Color col,
               float s);

// The arms of U+2500..U+257F; all 0 for the characters drawn otherwise.
std::array<int, 4> boxArms(char32_t r);

}  // namespace vexa::terminal
