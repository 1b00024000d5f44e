// Platform drags over the window: the data target under the pointer and the operation it
// takes, the data dropped on it (read into memory within a size limit), the formats the window
// registers with the platform, and file drops.

#include <algorithm>

#include "base/format.h"
#include "base/log.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

bool offers(const transfer::Offer& o, std::string_view f) {
  return std::find(o.Formats.begin(), o.Formats.end(), f) != o.Formats.end();
}

void addOnce(std::vector<transfer::Format>& list, const transfer::Format& f) {
  if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
}

// The drop's data in the chosen formats, or an error when it cannot be had or is too large.
base::Result<transfer::Data> readDrop(const transfer::Data& data, const std::vector<transfer::Format>& formats,
                                      size_t limit) {
  // The data is read into memory first and measured afterwards over every item and format. A
  // format that fails to read adds nothing, and a total equal to the limit still passes.
  auto bytes = data.Materialize(formats);
  if (!bytes) return base::Err(bytes.error());
  size_t total = 0;
  for (const transfer::Item& it : bytes->Items()) {
    for (const transfer::Format& f : it.Formats()) {
      auto b = it.Read(f);
      if (b) total += b->size();
    }
  }
  if (total > limit) {
    return base::Err(base::Errorf("%d bytes, more than the %d a drop may hold",
                                  static_cast<uint64_t>(total), static_cast<uint64_t>(limit)));
  }
  return bytes;
}

}  // namespace

// Built once and returned by reference, so callers may hold on to it.
const std::vector<transfer::Format>& builtInDropFormats() {
  static const std::vector<transfer::Format> formats{std::string(transfer::kFileList), std::string(transfer::kURIList),
                                                     std::string(formatSession)};
  return formats;
}

// Walks the elements under the point in hit order and returns the first enabled one that takes the
// drag. The answer is also written into ev: the operation and, for a data target, the formats to
// read. With no taker the result is null, the operation none and the formats empty.
state* engine::dataTargetAt(platform::DataDragEvent& ev, float x, float y) {
  ev.Operation = transfer::kOperationNone;
  ev.Formats.clear();
  appendHitChain(hitScratch, x, y);
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (!s || s->disabled()) continue;
    const dropRecord& d = s->dropsOf();
    if (ev.Local.has_value() && (s->flags & flagValueDrop) && d.accepts && d.accepts(ev.Local)) {
      // An in-process value is only ever copied.
      if (ev.Offer.Operations & transfer::kOperationCopy) {
        ev.Operation = transfer::kOperationCopy;
        return s;
      }
    }
    if (!d.dataTarget) continue;
    for (const transfer::Format& f : d.dataTarget->Formats) {
      // A session format is never listed for reading, even when the target names it.
      if (f != formatSession && offers(ev.Offer, f)) addOnce(ev.Formats, f);
    }
    transfer::Operation op = transfer::Negotiate(ev.Offer.Operations, d.dataTarget->Operations, ev.Offer.Suggested);
    if (!ev.Formats.empty() && op != transfer::kOperationNone) {
      ev.Operation = op;
      return s;
    }
    // An element that shares a format but no operation is passed over; its formats must not carry
    // over to the next candidate.
    ev.Formats.clear();
  }
  ev.Operation = transfer::kOperationNone;
  return nullptr;
}

// Keeps a copy of the event, so dataTargetMoved can find the target again without a new one from
// the platform.
bool engine::dataDragOver(platform::DataDragEvent& ev, float x, float y) {
  state* t = dataTargetAt(ev, x, y);
  incoming = std::make_unique<platform::DataDragEvent>(ev);
  dataOver = t ? t->id : 0;
  pointerX = x;
  pointerY = y;
  requestFrame();
  return t != nullptr;
}

// The layout can change under a resting pointer. Returns true only when the element under it
// differs from the recorded one.
bool engine::dataTargetMoved() {
  if (!incoming) return false;
  state* t = dataTargetAt(*incoming, pointerX, pointerY);
  uint64_t id = t ? t->id : 0;
  if (id == dataOver) return false;
  dataOver = id;
  animating = true;
  return true;
}

void engine::clearDataOver() {
  if (!incoming) return;
  incoming.reset();
  dataOver = 0;
  if (!closed && !inFrame) requestFrame();
}

// Finds the target afresh from the drop's own event instead of relying on the last drag-over. A
// failed read reports no operation and leaves the target's record without new data.
bool engine::dataDrop(platform::DataDragEvent& ev, float x, float y) {
  clearDataOver();
  state* t = dataTargetAt(ev, x, y);
  if (!t) return false;
  dropRecord& d = t->takeDrops();
  if (ev.Local.has_value() && d.accepts && d.accepts(ev.Local)) {
    d.droppedValue = ev.Local;
    d.hasDropped = true;
  } else {
    auto data = readDrop(ev.Data, ev.Formats, maxDrop);
    if (!data) {
      base::Logf("vexa: drop refused: %v", data.error());
      ev.Operation = transfer::kOperationNone;
      return false;
    }
    d.dataDropped = transfer::Drop{std::move(*data), ev.Operation};
  }
  d.dropX = x;
  d.dropY = y;
  touch(t);
  requestFrame();
  return true;
}

void engine::syncDropFormats() {
  // Filled in place, so a steady frame reuses the strings.
  size_t n = 0;
  // Only the first n entries belong to this round; later ones are leftovers whose storage is
  // reused, so the duplicate check stops at n.
  auto put = [&](const transfer::Format& f) {
    for (size_t i = 0; i < n; i++) {
      if (dropScratch[i] == f) return;
    }
    if (n < dropScratch.size()) dropScratch[n].assign(f);
    else dropScratch.push_back(f);
    n++;
  };
  for (const transfer::Format& f : builtInDropFormats()) put(f);
  states.forEach([&](uint64_t, state*& st) {
    const auto& target = st->dropsOf().dataTarget;
    // Elements not built in this frame and pass no longer count, so their formats drop out of the
    // list.
    if (!target || st->disabled() || st->seen != frame || st->pass != pass) return;
    for (const transfer::Format& f : target->Formats) put(f);
  });
  // Cuts the leftovers, then sorts, so that a different visiting order does not look like a change
  // and the platform is told only when the set differs.
  dropScratch.resize(n);
  std::sort(dropScratch.begin(), dropScratch.end());
  if (dropScratch == dropFormats) return;
  std::swap(dropFormats, dropScratch);
  if (abilities.setDropFormats) abilities.setDropFormats(dropFormats);
}

state* engine::dropTarget(float x, float y) {
  appendHitChain(hitScratch, x, y);
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (s && (s->flags & flagDropTarget) && !s->disabled()) return s;
  }
  return nullptr;
}

// A negative coordinate means the drag has left the window. A frame is requested only when the
// target changes, not on each movement.
bool engine::fileDrag(float x, float y) {
  uint64_t id = 0;
  if (x >= 0 && y >= 0) {
    if (state* t = dropTarget(x, y)) id = t->id;
  }
  if (id != dropOver) {
    dropOver = id;
    requestFrame();
  }
  return id != 0;
}

bool engine::fileDrop(const std::vector<std::string>& paths, float x, float y) {
  // Ends the drag-over state first, so it is cleared even when the drop finds no target.
  fileDrag(-1, -1);
  state* t = dropTarget(x, y);
  if (!t || paths.empty()) return false;
  // Appended, so paths not yet taken from an earlier drop are kept.
  t->dropped.insert(t->dropped.end(), paths.begin(), paths.end());
  touch(t);
  requestFrame();
  return true;
}

// The element operations of drop targets.

const std::vector<std::string>& node::DroppedFiles() {
  static const std::vector<std::string> none;
  // Asking for the files is what makes the element a drop target, so it must be called on each
  // build, not just after a drop.
  flags |= flagDropTarget;
  if (!st || !c || c->rt->closed) return none;
  if (!st->dropped.empty()) c->rt->consumed = true;
  return st->dropped;
}

bool node::FileDragOver() {
  flags |= flagDropTarget;
  return st && c && !c->rt->closed && c->rt->dropOver == id;
}

std::optional<transfer::Drop> node::DroppedData(const transfer::DropOptions& o) {
  if (!st || !c || c->rt->closed) return std::nullopt;
  dropRecord& d = st->takeDrops();
  // The options are stored before the check for data, because dataTargetAt and syncDropFormats
  // read them to find targets and formats while nothing has been dropped yet.
  d.dataTarget = o;
  if (!d.dataDropped) return std::nullopt;
  c->rt->consumed = true;
  return d.dataDropped;
}

}  // namespace vexa::ui
