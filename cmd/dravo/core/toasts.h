#pragma once

// The app's toasts over the toolkit's: a notice becomes a toast dated with the frame that
// showed it, lives 4 s (8 s with an action, 12 s while the pointer rests on it), at most two
// show, stacked at the bottom of the window or of an area of it. UI thread only: code outside
// a frame's build adds to pendingToast of App instead, which the next frame shows.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// A toast newer than this keeps its place against notices waiting to show, so a run of
// notices is read one slot at a time instead of each pushing out the one before it.
inline constexpr base::Duration toastReadTime = std::chrono::seconds(1);
// Notices waiting to show, at most; past it the oldest waiting one goes.
inline constexpr size_t noticesKept = 64;
inline constexpr float toastMaxWidth = 420, toastMinArea = 220;

// Shows the message as a toast whose id and title are the message; showing it again while it
// shows replaces it in place and restarts its time.
void showToast(vexa::ui::Context& c, std::string_view message);

// How a frame's toast viewport left its slots.
struct toastSlots {
  // When each toast shown less than toastReadTime ago gets older than that.
  std::vector<base::MonoTime> freshUntil;
};

// Notices said between frames, kept in order until a frame shows them: one said after
// another no longer takes its place. A notice shows once a slot is free of a toast newer than
// toastReadTime; until then it waits here.
class pendingNotices {
 public:
  // Keeps the notice as the newest; the same text kept already moves up to it.
  void add(std::string text);
  // Shows the oldest kept notices that have a slot, and forgets them.
  void show(vexa::ui::Context& c);
  // What the frame's toast viewport left; while notices are kept, a frame is asked for when
  // a slot frees.
  void seen(vexa::ui::Context& c, const toastSlots& slots);
  bool empty() const { return kept_.empty(); }
  void clear() { kept_.clear(); }
  // The newest notice not shown yet; empty when there is none.
  const std::string& last() const;

 private:
  std::deque<std::string> kept_;
  std::vector<base::MonoTime> freshUntil_;
};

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
// Returns how its slots stand, for the window's pendingNotices.
toastSlots toastsAt(vexa::ui::Context& c, std::optional<vexa::ui::Rect> area);

}  // namespace dravo::app
