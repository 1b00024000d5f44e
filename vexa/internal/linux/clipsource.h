#pragma once

// What this process has put on the clipboard, toolkit-free: the data of one write, served
// lazily while it is current, and the caller's `released` callback, which runs exactly once
// when the data stops being offered (replaced, taken over by another program, cleared,
// flushed or closed) and never when the write itself failed. Also the rule that refuses a
// read during which the clipboard changed hands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/transfer/transfer.h"

namespace vexa::gtkb {

class clipSource {
 public:
  clipSource(transfer::Data data, std::function<void()> released)
      : data_(std::move(data)), released_(std::move(released)) {}
  clipSource(const clipSource&) = delete;
  clipSource& operator=(const clipSource&) = delete;

  bool live() const { return live_; }
  const transfer::Data& data() const { return data_; }
  // The bytes of a target, produced now when lazy.
  base::Result<std::string> serve(std::string_view target) const;
  // Stops offering the data and runs the callback, once.
  void release();
  // The write failed: the data is dropped and the callback never runs.
  void abandon();

 private:
  transfer::Data data_;
  std::function<void()> released_;
  bool live_ = true;
};

// The current source of the process, at most one.
class clipOwner {
 public:
  // The data becomes current; the previous source is released first.
  std::shared_ptr<clipSource> take(transfer::Data data, std::function<void()> released);
  // The current source, or none. `stillOwner` is whether the process still owns the
  // clipboard: when another program has taken it, the source is released here.
  std::shared_ptr<clipSource> current(bool stillOwner);
  // The toolkit let go of the data of this source (someone else owns the clipboard now, or
  // it was cleared).
  void lost(clipSource* s);
  // Releases the current source, if any.
  void release();

 private:
  std::shared_ptr<clipSource> cur_;
};

// Who owned the clipboard and how often ownership changed, taken before and after a read.
struct clipStamp {
  uintptr_t owner = 0;
  uint64_t changes = 0;
  bool operator==(const clipStamp&) const = default;
};
inline bool changedDuringRead(clipStamp before, clipStamp after) { return before != after; }

}  // namespace vexa::gtkb
