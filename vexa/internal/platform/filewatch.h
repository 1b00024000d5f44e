#pragma once

// The contract between a file watcher and the native driver the backend makes for it: the
// targets the watcher asks to watch and the raw notices the driver reports back. Notices are
// only hints of where to look; the watcher finds out what changed by looking.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "vexa/internal/platform/types.h"  // ErrFileWatchOverflow, ErrUnsupported

namespace vexa::platform {

// What a status call said about one file system object. `system` is set only when the record
// came from the operating system's own status call, so that device and inode identify it.
struct FileStat {
  uint64_t dev = 0;
  uint64_t ino = 0;
  mode_t mode = 0;      // type and permission bits
  int64_t size = 0;
  int64_t mtimeNs = 0;  // modification time, nanoseconds since the Unix epoch
  bool system = false;

  bool IsDir() const { return S_ISDIR(mode); }
  bool IsRegular() const { return S_ISREG(mode); }
};

// Two records are the same object when both carry a system identity with equal device and
// inode numbers.
inline bool SameObject(const FileStat& a, const FileStat& b) {
  return a.system && b.system && a.dev == b.dev && a.ino == b.ino;
}

// One thing to watch.
struct FileWatchTarget {
  uint64_t ID = 0;  // chosen by the watcher, never 0
  std::string Path;  // absolute
  bool Directory = false;
  FileStat Info;     // what the watcher saw; the driver checks the object did not change
  bool Subtree = false;  // the whole tree below a directory
};

enum FileWatchKind : uint8_t {
  FileWatchDirty = 0,  // something changed
  FileWatchWrite = 1,  // a file's contents were written
  FileWatchCreate = 2,
  FileWatchRemove = 3,
  FileWatchMoveFrom = 4,
  FileWatchMoveTo = 5,
  FileWatchLost = 6,   // the target itself is gone
};

// One raw notice. Target 0 is a driver-wide notice; Name is the changed entry relative to the
// target, slash-separated, empty for the target itself.
struct FileWatchNotice {
  uint64_t Target = 0;
  FileWatchKind Kind = FileWatchDirty;
  std::string Name;
  std::optional<base::Error> Err;
};

using FileWatchNotify = std::function<void(FileWatchNotice)>;

// The driver as the watcher sees it.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
  virtual base::Status Add(const FileWatchTarget& target) = 0;
  // Returns once the driver's own task has ended.
  virtual void Close() = 0;
  virtual void Remove(uint64_t id) = 0;
};

}  // namespace vexa::platform
