/*
 * Decides, for a pointer motion during a drag, whether the content still sees it and whether the
 * backend moves the window; it only keeps state and touches no window itself. A press arms it,
 * start picks who moves, dragged follows the pointer, and place turns the last pointer position
 * into a frame origin. After moveNow or a step that says move, call place before the next motion,
 * because dragged compares the reported origin with the one place recorded.
 */
#include "vexa/internal/linux/windrag.h"

#include <cmath>

namespace vexa::gtkb {

namespace {
double dist(pointF a, pointF b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void windowDrag::press(uintptr_t win, pointF p) {
  phase_ = pressed;
  win_ = win;
  press_ = at_ = p;
  origin_ = put_ = {};
}

windowDrag::start_answer windowDrag::start(uintptr_t win, pointF origin) {
  // A second ask during the same press ends here too, as the phase has left pressed.
  if (phase_ != pressed || win_ != win) return nothing;
  origin_ = origin;
  if (dist(at_, press_) >= 1) {
    phase_ = own;
    return moveNow;
  }
  phase_ = system;
  return handOver;
}

windowDrag::step windowDrag::dragged(pointF p, pointF o) {
  switch (phase_) {
    case idle:
      return {};
    case pressed:
      at_ = p;
      return {};
    case system:
      at_ = p;
      // Whatever changed the origin is moving the window already, so motions stay eaten and the
      // backend keeps out until a new press.
      if (o != origin_) {
        phase_ = finished;
        return {true, false};
      }
      if (dist(p, press_) < 3) return {true, false};
      phase_ = own;
      return {true, true};
    case own:
      at_ = p;
      if (dist(o, put_) > 2) {
        phase_ = finished;
        return {true, false};
      }
      return {true, true};
    case finished:
      at_ = p;
      return {true, false};
  }
  return {};
}

void windowDrag::systemMoves(uintptr_t win) {
  if (phase_ == system && win_ == win) phase_ = finished;
}

void windowDrag::forget(uintptr_t win) {
  if (win_ == win) reset();
}

pointF windowDrag::place(const std::vector<platform::Display>& displays) {
  // Counted from the press, not the last step, so rounding in reported positions cannot add up.
  pointF p{origin_.x + (at_.x - press_.x), origin_.y + (at_.y - press_.y)};
  for (const auto& d : displays) {
    const auto& b = d.Bounds;
    if (at_.x >= b.X && at_.x < b.X + b.Width && at_.y >= b.Y && at_.y < b.Y + b.Height) {
      if (p.y < d.WorkArea.Y) p.y = d.WorkArea.Y;
      break;
    }
  }
  put_ = p;
  return p;
}

}  // namespace vexa::gtkb
