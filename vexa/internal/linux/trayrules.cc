/*
 * Stateless arithmetic on plain values, so each answer depends on its arguments alone.
 */
#include "vexa/internal/linux/trayrules.h"

#include <cmath>

namespace vexa::gtkb {

bool rightClick(int button, platform::Modifiers mods) {
  return button == 3 || (button == 1 && (mods & platform::kModCtrl) != 0);
}

platform::Size trayImageSize(platform::Size image, int h) {
  if (image.Height <= 0 || h <= 0) return image;
  // At height 22, 64 by 32 gives width 44; 1 by 100 rounds to 0 and becomes 1.
  int w = static_cast<int>(std::lround(static_cast<double>(image.Width) * h / image.Height));
  return {w < 1 ? 1 : w, h};
}

bool onIcon(platform::Rect r, platform::Point p) {
  return p.X >= r.X && p.X < r.X + r.Width && p.Y >= r.Y && p.Y < r.Y + r.Height;
}

}  // namespace vexa::gtkb
