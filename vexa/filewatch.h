#pragma once

// Watching one file or one directory tree: what changed arrives as batches of FileEvent,
// bursts folded into one batch by a quiet period and a maximum delay. The native driver's
// notices only say where to look; every reported change is what the file system holds when
// the watcher looks.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/timer.h"
#include "vexa/internal/platform/filewatch.h"

namespace vexa {

using FileOp = std::string;  // "create", "write", "remove", "rename" or "hint"

struct FileEvent {
  FileOp Op;
  std::string Path;     // relative to the watch root, slash-separated; "." is the root itself
  std::string OldPath;  // for "rename", the path before it
  bool IsDir = false;

  bool operator==(const FileEvent&) const = default;
  // {"op":..,"path":..,"oldPath":.. (left out when empty),"isDir":..}
  std::string JSON() const;
};

struct FileWatchOptions {
  // Watch the whole tree below a directory root; unset watches the root and its entries.
  bool Recursive = false;
  // True excludes the path (relative to the root, slash-separated) and, for a directory,
  // everything below it. Runs on the watcher's task.
  std::function<bool(const std::string& path, bool isDir)> Ignore;
  // Quiet period: 0 gives 50 ms, a negative value none.
  std::chrono::nanoseconds Debounce{0};
  // Longest time from the first unreported change to its batch: 0 gives 500 ms; raised to
  // Debounce when smaller.
  std::chrono::nanoseconds MaxDelay{0};
  // Limit on entries, native targets and pending marks: 0 gives 65,536; negative is an error.
  int MaxEntries = 0;
  // Report only which directories may have changed ("hint" events), with no model of files.
  bool HintsOnly = false;
};

inline constexpr int defaultWatchMaxEntries = 65536;

// "vexa: file watch entry limit exceeded"
const base::Error& ErrWatchLimit();
// "EOF": the end of a watcher's batches.
const base::Error& ErrEndOfWatch();

struct fileWatchGone;
class fileWatchLooker;
struct fileResult;

class FileWatcher : public std::enable_shared_from_this<FileWatcher> {
 public:
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // The next batch. A pending batch is handed out even after the watcher stopped; then the
  // error it stopped with, or ErrEndOfWatch.
  base::Result<std::vector<FileEvent>> Next(std::stop_token ctx = {});
  // Stops the watcher and drops a pending batch; does not wait for its task (Done does).
  void Close();
  // Waits until the watcher's task has completely ended.
  void Done();
  bool Ended();
  // The error the watcher stopped with; none while running, after Close or a removed root.
  std::optional<base::Error> Err();
  // The watched path, absolute, links resolved.
  const std::string& Root() const;

  struct State;
  explicit FileWatcher(std::shared_ptr<State> s);
  State& state() { return *s_; }

 private:
  std::shared_ptr<State> s_;
};

// Where a watcher gets its driver, its clock and its timers. WatchFiles uses the backend's
// driver and the real clock; tests give their own.
struct fileWatchEnv {
  std::function<base::Result<std::shared_ptr<platform::FileWatch>>(platform::FileWatchNotify)> newDriver;
  base::Clock* clock = nullptr;
  base::Scheduler* scheduler = nullptr;
  // Called on the watcher's task each time it has nothing left to do but wait (tests).
  std::function<void()> idle;
};

// Starts watching path. Cancelling ctx stops the watcher.
base::Result<std::shared_ptr<FileWatcher>> WatchFiles(std::stop_token ctx, const std::string& path,
                                                      FileWatchOptions opts = {});
base::Result<std::shared_ptr<FileWatcher>> watchFilesWith(std::stop_token ctx, const std::string& path,
                                                          FileWatchOptions opts, fileWatchEnv env);

// Stops every watcher and waits for their tasks; later WatchFiles calls fail. Quit calls it.
void stopFileWatches();

}  // namespace vexa
