#pragma once

// The app's toasts over the toolkit's: a notice becomes a toast dated with the frame that
// showed it, lives 4 s (8 s with an action, 12 s while the pointer rests on it), at most two
// show, stacked at the bottom of the window or of an area of it. UI thread only: code outside
// a frame's build sets pendingToast of App instead, which the next frame shows.

#include <chrono>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/api.h"
#include "vexa/ui/values.h"

namespace dravo::app {

// The app's mark on a toast it made, kept as the toast's data: when it was shown, and whether
// it stays until the person closes it.
struct toastShown {
  base::MonoTime at{};
  bool stays = false;
};

inline constexpr base::Duration toastLife = std::chrono::seconds(4);
inline constexpr base::Duration toastActionLife = std::chrono::seconds(8);
inline constexpr base::Duration toastHoverLife = std::chrono::seconds(12);
// How many toasts show at once, how wide one gets, and the narrowest area they keep to.
inline constexpr int toastsShown = 2;
inline constexpr float toastMaxWidth = 420, toastMinArea = 220;

// Shows the message as a toast whose id and title are the message; showing it again while it
// shows replaces it in place and restarts its time.
void showToast(vexa::ui::Context& c, std::string_view message);

// A notice that stays until its Close is clicked, for what the person must not miss: a title
// and a description, the title its id.
void showNotice(vexa::ui::Context& c, std::string title, std::string description);

struct toastTime {
  bool due = false;
  base::Duration left{0};
};
// Whether a toast shown at `at` is due at `now`, and how long it has left.
toastTime toastDue(base::MonoTime at, base::MonoTime now, bool action, bool hovered);

// The window's toast viewport for this frame, over the area (window coordinates) or, with
// none or an area narrower than toastMinArea, at the bottom of the window.
void toastsAt(vexa::ui::Context& c, std::optional<vexa::ui::Rect> area);

}  // namespace dravo::app
