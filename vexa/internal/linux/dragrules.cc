/*
 * Holds the decisions of a drag as plain state and bit rules, with no GTK calls. The drag
 * callbacks feed in leaves, received bytes and failures, and read back whether to send a leave,
 * which targets to fetch and what result to report.
 */
#include "vexa/internal/linux/dragrules.h"

#include <algorithm>

#include "vexa/internal/linux/clipformats.h"

namespace vexa::gtkb {

unsigned actionsOf(transfer::Operation ops) {
  unsigned a = 0;
  if (ops & transfer::kOperationCopy) a |= kActionCopy;
  if (ops & transfer::kOperationMove) a |= kActionMove;
  return a;
}

transfer::Operation operationsOf(unsigned actions) {
  transfer::Operation op = transfer::kOperationNone;
  if (actions & kActionCopy) op |= transfer::kOperationCopy;
  if (actions & kActionMove) op |= transfer::kOperationMove;
  return op;
}

unsigned actionOf(transfer::Operation op) {
  if (op & transfer::kOperationCopy) return kActionCopy;
  if (op & transfer::kOperationMove) return kActionMove;
  return 0;
}

transfer::Operation suggestedOf(platform::Modifiers mods) {
  if (mods & platform::kModAlt) return transfer::kOperationCopy;
  if (mods & platform::kModSuper) return transfer::kOperationMove;
  return transfer::kOperationNone;
}

bool dropTracker::leave() {
  // Only the first leave in a row asks for a flush; motion or drop resets this.
  bool schedule = !leaving_;
  leaving_ = true;
  return schedule;
}

bool dropTracker::flush() {
  bool send = leaving_;
  leaving_ = false;
  return send;
}

dropFetch::dropFetch(const std::vector<transfer::Format>& wanted, const std::vector<std::string>& targets) {
  std::vector<transfer::Format> seen;
  for (const auto& f : wanted) {
    // A format listed twice is planned once, so it gives one representation.
    if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
    seen.push_back(f);
    auto order = readOrder(f, targets);
    if (order.empty()) continue;
    plan_.push_back({f, order.front()});
    // Two formats can share a target: plan_ then has two entries and fetch_ one, and data() reads
    // the same bytes for both.
    if (std::find(fetch_.begin(), fetch_.end(), order.front()) == fetch_.end()) fetch_.push_back(order.front());
  }
}

void dropFetch::received(const std::string& target, std::optional<std::string> bytes) {
  // Targets not asked for are ignored, because complete() compares sizes and an extra entry would
  // end the fetch early. A missing value is still stored and counts as an answer.
  if (std::find(fetch_.begin(), fetch_.end(), target) != fetch_.end()) got_[target] = std::move(bytes);
}

transfer::Data dropFetch::data() const {
  std::vector<transfer::Representation> reps;
  for (const auto& [format, target] : plan_) {
    auto it = got_.find(target);
    if (it == got_.end() || !it->second) continue;
    auto b = bytesFromTarget(format, target, *it->second);
    if (!b) continue;
    reps.push_back(transfer::Bytes(format, *b));
  }
  if (reps.empty()) return {};
  return transfer::New({transfer::NewItem(std::move(reps))});
}

transfer::Result dragOutcome::finish(unsigned action, platform::Point at) const {
  transfer::Result r;
  r.Point = {at.X, at.Y};
  r.Err = err_;
  // The round trip drops unknown bits and leaves one operation: action 6 becomes copy and move,
  // then 2, then copy.
  if (!err_ && !failed_) r.Operation = operationsOf(actionOf(operationsOf(action)));
  // An error is not a cancellation: with err_ set, both Canceled and Escaped stay false.
  r.Canceled = !err_ && r.Operation == transfer::kOperationNone;
  r.Escaped = r.Canceled && ((failed_ && byUser_) || byCall_);
  return r;
}

const base::Error& errDragNeedsPress() {
  // Allocated once and never destroyed, so the reference stays valid even during program exit.
  static const base::Error& e = *new base::Error("vexa: native drag needs a pointer gesture");
  return e;
}

const base::Error& errDragStart() {
  static const base::Error& e = *new base::Error("vexa: GTK failed to start drag");
  return e;
}

}  // namespace vexa::gtkb
