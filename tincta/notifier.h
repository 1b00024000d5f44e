#pragma once

// File-change notification on single folders (not recursive).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"

namespace tincta {

enum Op : uint32_t { kCreate = 1, kWrite = 2, kRemove = 4, kRename = 8, kChmod = 16 };

struct FsEvent {
  std::string path;
  uint32_t ops = 0;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual base::Status Add(const std::string& dir) = 0;
  virtual base::Status Remove(const std::string& dir) = 0;
  // Starts delivery on a task of the notifier's own; `closed` runs once when delivery ends.
  virtual void Start(std::function<void(FsEvent)> on_event,
                     std::function<void(base::Error)> on_error, std::function<void()> closed) = 0;
  // Ends delivery and waits for the delivery task. Idempotent.
  virtual void Close() = 0;
};

// The inotify notifier.
base::Result<std::unique_ptr<Notifier>> NewNotifier();

}  // namespace tincta
