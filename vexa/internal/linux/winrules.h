#pragma once

// Window rules that do not need the toolkit: the events a window-manager state change
// raises, geometry between the X root window and the framework's coordinates (origin at the
// primary display's top left; frames are content plus the window manager's frame extents),
// size limits, and the title-bar double-click action.

#include <string_view>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

struct wmState {
  bool iconified = false, maximized = false, fullscreen = false;
  bool operator==(const wmState&) const = default;
};

// Maximised means zoomed and not in full screen.
inline bool isMaximized(wmState s) { return s.maximized && !s.fullscreen; }

enum class winEvent {
  attachChildren,  // entering full screen: the children follow the window
  maximized,
  unmaximized,
  enteredFullScreen,
  leftFullScreen,  // detach the children, re-stack them, then the event
  hideChildren,    // before minimized
  minimized,
  restored,        // re-stack the children, then the event
};

// Follows a window's state and says what each change raises, in order; the maximised
// state is reported only when it differs from the one last reported.
class stateTracker {
 public:
  std::vector<winEvent> update(wmState s);
  wmState state() const { return st_; }

 private:
  wmState st_;
  bool reported_max_ = false;
};

struct frameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const frameExtents&) const = default;
};

platform::Rect toFramework(platform::Rect root, platform::Point primary);
platform::Rect toRoot(platform::Rect framework, platform::Point primary);
platform::Rect frameAround(platform::Rect content, frameExtents e);
platform::Rect contentWithin(platform::Rect frame, frameExtents e);

// The largest window side X allows; a maximum of 0 or less is this (no limit).
inline constexpr int kUnlimited = 32767;

// Content-size limits for frame-size limits given in the options or by the framework.
struct sizeLimits {
  int minW = 0, minH = 0, maxW = kUnlimited, maxH = kUnlimited;
  bool operator==(const sizeLimits&) const = default;
};
sizeLimits contentLimits(platform::Size minFrame, platform::Size maxFrame, frameExtents e);

// What a double-click on the title bar does, from the desktop's setting
// (gtk-titlebar-double-click): "none" nothing, "minimize" minimises, "lower" lowers, any
// other value (or none) zooms.
enum class titleAction { none, minimize, lower, zoom };
titleAction titleBarAction(std::string_view setting);

// Rounded content on a server that draws no rounded windows: the window's shape as rows,
// the pixels whose centres lie inside the rounded rectangle. The radius is at most half
// the shorter side; 0 or less gives the whole rectangle.
std::vector<platform::Rect> roundedShape(platform::Size size, int radius);

}  // namespace vexa::gtkb
