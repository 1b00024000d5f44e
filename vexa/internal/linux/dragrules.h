#pragma once

// Drag-and-drop rules without the toolkit: operations as the toolkit's action bits, the
// suggested operation from the modifiers held, the drop tracker that keeps the toolkit's
// leave-before-drop out of the content, what a drop fetches and how it becomes data, and how
// a drag started here ends.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/types.h"
#include "vexa/transfer/transfer.h"

namespace vexa::gtkb {

// The toolkit's action bits: copy 2, move 4; link, private and ask are never offered and
// never reported.
inline constexpr unsigned kActionCopy = 2, kActionMove = 4;
unsigned actionsOf(transfer::Operation ops);
transfer::Operation operationsOf(unsigned actions);
// The one action for a chosen operation: copy when copy is in it, else move, else none.
unsigned actionOf(transfer::Operation op);

// As on macOS: Option (Alt) suggests copy, Command (Super) move; both suggest copy.
transfer::Operation suggestedOf(platform::Modifiers mods);

// The toolkit reports a drop as "left" and then "dropped". A leave is held until the loop
// is idle; a drop that comes first takes it back, so the content sees a drag end once.
class dropTracker {
 public:
  // The pointer moved over the surface: the held leave, if any, is dropped.
  void motion() { leaving_ = false; }
  // The toolkit says the drag left; true when a flush must be scheduled.
  bool leave();
  void drop() { leaving_ = false; }
  // The scheduled flush: true when the content must now hear that the drag left.
  bool flush();

 private:
  bool leaving_ = false;
};

// What a drop reads: for each wanted format the first target the drag offers for it; each
// target once, in the order of the wanted formats.
class dropFetch {
 public:
  dropFetch(const std::vector<transfer::Format>& wanted, const std::vector<std::string>& targets);
  const std::vector<std::string>& targets() const { return fetch_; }
  // The bytes of a target arrived (none when the source gave nothing); images of another
  // format arrive converted to PNG already.
  void received(const std::string& target, std::optional<std::string> bytes);
  bool complete() const { return got_.size() == fetch_.size(); }
  // One item with a representation for each wanted format whose bytes came; empty data when
  // none came. Conversion errors leave the format out.
  transfer::Data data() const;

 private:
  std::vector<std::pair<transfer::Format, std::string>> plan_;  // format, target
  std::vector<std::string> fetch_;
  std::map<std::string, std::optional<std::string>> got_;
};

// How a drag started here ends.
class dragOutcome {
 public:
  // The toolkit's failure report: the person pressed Escape, or nothing took the drop.
  void failed(bool byUser) { failed_ = true, byUser_ = byUser; }
  // The backend ended the drag itself (CancelDataDrag).
  void cancelledByCall() { byCall_ = true; }
  void error(base::Error e) {
    if (!err_) err_ = std::move(e);
  }
  // The drag ended with the destination's chosen action (0 when failed), at a screen point.
  transfer::Result finish(unsigned action, platform::Point at) const;

 private:
  bool failed_ = false, byUser_ = false, byCall_ = false;
  std::optional<base::Error> err_;
};

// "vexa: native drag needs a pointer gesture"
const base::Error& errDragNeedsPress();
// "vexa: GTK failed to start drag"
const base::Error& errDragStart();

}  // namespace vexa::gtkb
