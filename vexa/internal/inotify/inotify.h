#pragma once

// The Linux file-watch driver over inotify. inotify has no whole-tree watch, so a subtree
// target is refused as unsupported and the watchers enrol each directory; files are watched
// through their directory, so file targets are refused the same way. One kernel watch serves
// every target on the same directory.

#include <memory>

#include "base/error.h"
#include "vexa/internal/platform/filewatch.h"
#include "vexa/internal/watchdriver/watchdriver.h"

namespace vexa::inotify {

// A driver for the runner of watchdriver; fails when inotify cannot start.
base::Result<std::unique_ptr<watchdriver::Driver>> NewDriver();

// The backend's NewFileWatch on Linux: the driver on its runner task.
base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(platform::FileWatchNotify notify);

}  // namespace vexa::inotify
