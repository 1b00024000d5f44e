/*
 * Decides where a flyout goes and which presses or focus changes concern it, working on plain
 * values passed in by the caller. Dismissal and anchor lookup share one eligibility test, so a
 * hidden or unfocusable flyout takes no anchor press. Only the press filter keeps state between
 * calls.
 */
#include "vexa/internal/linux/flyrules.h"

namespace vexa::gtkb {

platform::Rect placeFlyout(const platform::Flyout& f, platform::Size size, std::optional<platform::Rect> tray,
                           std::optional<platform::Point> parentContent, const std::vector<platform::Display>& displays) {
  platform::Rect anchor;
  if (f.Tray != nullptr) {
    platform::Rect t = tray.value_or(platform::Rect{});
    // A missing tray rectangle becomes an empty one and is centred as well.
    if (t.Width <= 0 || t.Height <= 0) return platform::Centered(platform::PrimaryWorkArea(displays), size);
    anchor = t;
  } else {
    anchor = f.Anchor;
    if (parentContent) {
      anchor.X += parentContent->X;
      anchor.Y += parentContent->Y;
    }
  }
  return f.Place(anchor, size, platform::WorkAreaFor(anchor, displays)).Frame;
}

bool dismissable(const flyoutView& f) {
  return f.flyout && f.focusable && f.open && f.visible && !f.trayPressed;
}

std::optional<uintptr_t> flyoutAnchoredAt(const std::vector<flyoutView>& windows, uintptr_t parent, double x, double y) {
  for (const auto& f : windows) {
    if (f.parent != parent || !dismissable(f)) continue;
    const auto& a = f.anchor;
    if (x >= a.X && x < a.X + a.Width && y >= a.Y && y < a.Y + a.Height) return f.win;
  }
  return std::nullopt;
}

bool flyoutStays(uintptr_t flyout, uintptr_t key, const std::function<uintptr_t(uintptr_t)>& parentOf) {
  // Bounded: a parent chain cannot be longer than the number of windows, but guard anyway.
  for (int i = 0; key != 0 && i < 1024; i++) {
    if (key == flyout) return true;
    key = parentOf(key);
  }
  return false;
}

bool anchorPresses::down(int button, bool anchored) {
  // Button 1 on an anchor stores 2, so up(3), comparing 4, passes and leaves the state alone. Each
  // new press overwrites it.
  eating_ = anchored ? button + 1 : 0;
  return anchored;
}

bool anchorPresses::up(int button) {
  if (eating_ == button + 1) {
    eating_ = 0;
    return true;
  }
  return false;
}

}  // namespace vexa::gtkb
