/*
 * Keeps a picture's scale and centre within its box, and picks animation frames and scroll
 * factors. Changes to a zoomed view end in clamp, which centres an axis that fits and holds the
 * others at the edges. A scale of 0 means fit, so effScale supplies the number to compute with.
 */
#include "internal/dravo/preview/zoom.h"

#include <algorithm>

namespace dravo::preview {

float imageZoom::fit() const {
  if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) return 1;
  return std::min({boxW / static_cast<float>(w), boxH / static_cast<float>(h), 1.0f});
}

void imageZoom::zoom(float k, float px, float py) {
  if (k == 0) {
    scale = 0;
    return;
  }
  float s = effScale(), f = fit();
  float ns = std::min(std::max({s * k, f * 0.25f, 0.02f}), 32.0f);
  if (px < 0) {
    px = boxW / 2;
    py = boxH / 2;
  }
  if (scale == 0) {
    cx = static_cast<float>(w) / 2;
    cy = static_cast<float>(h) / 2;
  }
  float ox = px - boxW / 2, oy = py - boxH / 2;
  // Keeps the picture point under (px, py) in place: with ox -200, going from 0.2 to 0.4 moves cx
  // by -1000 + 500 = -500.
  cx += ox / s - ox / ns;
  cy += oy / s - oy / ns;
  scale = ns;
  if (ns <= fit() + 0.0001f) scale = 0;
  clamp();
}

void imageZoom::clamp() {
  float s = effScale();
  auto axis = [s](int size, float box, float& c) {
    auto n = static_cast<float>(size);
    if (n * s <= box) {
      c = n / 2;
      return;
    }
    float half = box / 2 / s;
    c = std::clamp(c, half, n - half);
  };
  axis(w, boxW, cx);
  axis(h, boxH, cy);
}

void imageZoom::pan(float dx, float dy) {
  if (scale <= 0) return;
  cx += dx / scale;
  cy += dy / scale;
  clamp();
}

void imageZoom::doubleClick(float px, float py) {
  if (scale > 0) {
    scale = 0;
    return;
  }
  zoom(1 / fit(), px, py);
}

int gifStepTarget(int stepAt, int dir, int frames) {
  if (dir == 0 || frames <= 0) return 0;
  int from = stepAt >= 0 ? stepAt : 0;
  // The remainder can be negative in C++: from 0 back one of 5 gives -1, and adding 5 makes it 4.
  return ((from + dir) % frames + frames) % frames;
}

float scrollZoom(float dy, bool precise) {
  if (precise) return 1 - dy / 200;
  return dy > 0 ? 0.8f : 1.25f;
}

}  // namespace dravo::preview
