/*
 * Turns window-manager facts into plain values: the events a state change raises, where content
 * and frame lie, the content-size limits and the rows of a rounded window. The tracker carries
 * state from one call to the next, so updates must reach it in the order they happened; the other
 * functions depend on their arguments alone. Frame extents are added going from content to frame
 * and subtracted going back.
 */
#include "vexa/internal/linux/winrules.h"

#include <algorithm>
#include <cmath>

namespace vexa::gtkb {

// The maximised report sits between the two full-screen events, so a zoomed window entering full
// screen raises attachChildren, unmaximized, enteredFullScreen.
std::vector<winEvent> stateTracker::update(wmState s) {
  std::vector<winEvent> out;
  wmState was = st_;
  st_ = s;
  if (!was.fullscreen && s.fullscreen) out.push_back(winEvent::attachChildren);
  bool max = isMaximized(s);
  if (max != reported_max_) {
    reported_max_ = max;
    out.push_back(max ? winEvent::maximized : winEvent::unmaximized);
  }
  if (!was.fullscreen && s.fullscreen) out.push_back(winEvent::enteredFullScreen);
  if (was.fullscreen && !s.fullscreen) out.push_back(winEvent::leftFullScreen);
  if (!was.iconified && s.iconified) {
    out.push_back(winEvent::hideChildren);
    out.push_back(winEvent::minimized);
  }
  if (was.iconified && !s.iconified) out.push_back(winEvent::restored);
  return out;
}

platform::Rect toFramework(platform::Rect r, platform::Point p) { return {r.X - p.X, r.Y - p.Y, r.Width, r.Height}; }

platform::Rect toRoot(platform::Rect r, platform::Point p) { return {r.X + p.X, r.Y + p.Y, r.Width, r.Height}; }

platform::Rect frameAround(platform::Rect c, frameExtents e) {
  return {c.X - e.left, c.Y - e.top, c.Width + e.left + e.right, c.Height + e.top + e.bottom};
}

platform::Rect contentWithin(platform::Rect f, frameExtents e) {
  return {f.X + e.left, f.Y + e.top, std::max(1, f.Width - e.left - e.right), std::max(1, f.Height - e.top - e.bottom)};
}

sizeLimits contentLimits(platform::Size mn, platform::Size mx, frameExtents e) {
  int dw = e.left + e.right, dh = e.top + e.bottom;
  sizeLimits l;
  l.minW = mn.Width > 0 ? std::max(0, mn.Width - dw) : 0;
  l.minH = mn.Height > 0 ? std::max(0, mn.Height - dh) : 0;
  // A maximum smaller than the borders still leaves one pixel: 20 with borders of 25 gives -5,
  // clamped to 1.
  l.maxW = mx.Width > 0 ? std::clamp(mx.Width - dw, 1, kUnlimited) : kUnlimited;
  l.maxH = mx.Height > 0 ? std::clamp(mx.Height - dh, 1, kUnlimited) : kUnlimited;
  return l;
}

titleAction titleBarAction(std::string_view s) {
  if (s == "none") return titleAction::none;
  if (s == "minimize") return titleAction::minimize;
  if (s == "lower") return titleAction::lower;
  return titleAction::zoom;
}

std::vector<platform::Rect> roundedShape(platform::Size size, int radius) {
  const int w = std::max(0, size.Width), h = std::max(0, size.Height);
  const int r = std::min({radius, w / 2, h / 2});
  if (r <= 0) return {{0, 0, w, h}};
  std::vector<platform::Rect> rows;
  for (int y = 0; y < r; y++) {
    const double dy = r - (y + 0.5);
    // Pixel x has its centre at x + 0.5, hence the 0.5 taken off before rounding up. With r = 10
    // and y = 0, dy is 9.5, the root about 3.12, and 6.38 rounds up to an inset of 7.
    const int inset = static_cast<int>(std::ceil(r - std::sqrt(double(r) * r - dy * dy) - 0.5));
    rows.push_back({inset, y, w - 2 * inset, 1});
    rows.push_back({inset, h - 1 - y, w - 2 * inset, 1});
  }
  // When h equals 2 * r the corner rows already cover the height, so no empty band is added.
  if (h > 2 * r) rows.push_back({0, r, w, h - 2 * r});
  return rows;
}

}  // namespace vexa::gtkb
