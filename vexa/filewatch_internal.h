#pragma once

// What the file watcher's engine, its two lookers and the tree diff share. Not for callers.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "vexa/filewatch.h"
#include "vexa/mainloop.h"

namespace vexa {

// --- identity and diff ----------------------------------------------------------------------

struct fileWatchID {
  uint64_t volume = 0;
  uint64_t index = 0;
  mode_t typ = 0;  // the type part of the mode; 0 for a regular file
  bool operator==(const fileWatchID&) const = default;
};
struct fileWatchIDHash {
  size_t operator()(const fileWatchID& id) const {
    return std::hash<uint64_t>()(id.volume * 0x9E3779B97F4A7C15ull ^ id.index) ^ id.typ;
  }
};

struct fileWatchEntry {
  fileWatchID id;
  int64_t size = 0;
  int64_t mtime = 0;
  uint32_t mode = 0;
  bool isDir() const { return S_ISDIR(mode); }
};

struct fileWatchBefore {
  fileWatchEntry entry;
  bool ok = false;  // false: the path did not exist before the rescan
};

struct fileWatchIDSeen {
  std::string path;
  int count = 0;
};
struct fileWatchIDs {
  std::unordered_map<fileWatchID, fileWatchIDSeen, fileWatchIDHash> before, after;
};

using fileWatchChanged = std::unordered_map<std::string, fileWatchBefore>;
using fileWatchEntries = std::unordered_map<std::string, fileWatchEntry>;
using fileWatchPaths = std::unordered_set<std::string>;

// The identity of a status record: known only for records of the system's status call.
std::optional<fileWatchID> fileWatchIdentity(const platform::FileStat& info);
// The entry of a status record; without a system identity a fresh fake one that equals no
// other record, not even the next reading of the same file.
fileWatchEntry fileWatchEntryOf(const platform::FileStat& info);
fileWatchIDs newFileWatchIDs(const fileWatchChanged& changed, const fileWatchEntries& entries);
std::vector<FileEvent> fileWatchDiff(const fileWatchChanged& changed, const fileWatchEntries& entries,
                                     const fileWatchPaths& writes);
// Whether a name from a native notice may be joined to a watched path.
bool validWatchName(std::string_view name, bool subtree);
// Fewer "/" first, then byte order.
bool fileWatchShallowLess(const std::string& a, const std::string& b);
std::vector<std::string> fileWatchShallowFirst(const fileWatchPaths& set);

// --- errors ---------------------------------------------------------------------------------

// "watched root identity changed"
const base::Error& errWatchRootChanged();
// "vexa: invalid name in a file watch notice"
const base::Error& errInvalidWatchName();
base::Error watchPathErr(const std::string& path, const base::Error& cause);
bool isPermission(const base::Error& e);
bool isNotFound(const base::Error& e);

// --- confined file access -------------------------------------------------------------------

// An owned file descriptor.
class fileWatchFd {
 public:
  fileWatchFd() = default;
  explicit fileWatchFd(int fd) : fd_(fd) {}
  fileWatchFd(fileWatchFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  fileWatchFd& operator=(fileWatchFd&& o) noexcept;
  ~fileWatchFd();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// Status of a path by absolute path, not following a final link; errors "watch PATH: ...".
base::Result<platform::FileStat> fileWatchLstat(const std::string& abs, const std::string& shown);
// Status through a directory handle of one entry name, not following a final link.
base::Result<platform::FileStat> fileWatchStatAt(int dirfd, const std::string& name, const std::string& shown);
// Status of a slash-separated relative path below a directory handle: no component may be a
// link, no step may leave the tree; a final link is reported as the link.
base::Result<platform::FileStat> fileWatchStatBeneath(int rootfd, const std::string& rel);
// Opens a directory for reading below a handle, with the same confinement.
base::Result<fileWatchFd> fileWatchOpenDirBeneath(int rootfd, const std::string& rel);
// Opens a directory named by one entry name relative to a directory handle.
base::Result<fileWatchFd> fileWatchOpenDirAt(int dirfd, const std::string& name, const std::string& shown);
base::Result<platform::FileStat> fileWatchFstat(int fd, const std::string& shown);

struct fileWatchDirent {
  std::string name;
  unsigned char type;  // DT_* (DT_UNKNOWN when the file system does not say)
};
// Reads a directory opened for reading, at most `max` entries per call ("." and ".."
// skipped); an empty result is the end.
class fileWatchDirReader {
 public:
  explicit fileWatchDirReader(int fd) : fd_(fd) {}
  base::Result<std::vector<fileWatchDirent>> next(size_t max, const std::string& shown);

 private:
  int fd_;
  std::vector<char> buf_ = std::vector<char>(32768);
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// --- lookers --------------------------------------------------------------------------------

struct fileWatchGone {
  fileWatchID id;
  bool ok = false;
};

struct fileResult {
  std::vector<FileEvent> events;
  fileWatchGone gone;
  std::optional<base::Error> err;
};

struct fileWatchTargetRef {
  uint64_t id = 0;
  fileWatchID identity;
  bool directory = false;
  bool subtree = false;
};

class fileWatchLooker {
 public:
  virtual ~fileWatchLooker() = default;
  virtual void close() = 0;
  virtual bool gone() = 0;
  virtual std::vector<FileEvent> goneEvents() = 0;
  virtual void lookAll() = 0;
  virtual base::Status mark(const platform::FileWatchNotice& n) = 0;
  virtual bool pending() = 0;
  virtual fileWatchGone removedFile() = 0;
  virtual base::Result<std::vector<FileEvent>> start() = 0;
  virtual base::Result<std::vector<FileEvent>> update() = 0;
};

// --- the watcher's state --------------------------------------------------------------------

// A one-slot signal: raising a raised signal changes nothing.
struct oneSlot {
  bool raised = false;
};

struct FileWatcher::State {
  // Guards batch, gone, waiters, stopped, err.
  std::mutex mu;
  std::optional<std::vector<FileEvent>> batch;
  fileWatchGone gone;
  std::deque<std::shared_ptr<resultSlot<fileResult>>> waiters;
  bool stopped = false;
  std::optional<base::Error> err;

  // The task's wake-up: every source it waits on raises a flag under wakeMu and notifies.
  std::mutex wakeMu;
  std::condition_variable wakeCv;
  bool taken = false;
  bool timerFired = false;
  bool spilled = false;
  bool overflow = false;
  uint64_t timerGen = 0;  // the arm whose timer may still raise timerFired
  std::deque<platform::FileWatchNotice> raw;  // at most rawCapacity
  static constexpr size_t rawCapacity = 4096;

  std::mutex spillMu;
  std::vector<platform::FileWatchNotice> spill;

  // The life: cancelled by Close, the caller's context, quit or the task's end.
  std::stop_source life;
  std::optional<std::stop_callback<std::function<void()>>> parentStop;
  std::optional<std::stop_callback<std::function<void()>>> lifeWake;

  std::mutex doneMu;
  std::condition_variable doneCv;
  bool done = false;

  std::shared_ptr<platform::FileWatch> native;
  std::string root;
  FileWatchOptions opts;
  fileWatchEnv env;
  std::thread::id taskId;
  // For tests: notices taken in (or dropped) and notices the task has finished with, and the
  // fired timers it has acted on.
  std::atomic<uint64_t> received{0}, processed{0}, timersHandled{0};
  std::weak_ptr<State> self;

  void notice(platform::FileWatchNotice n);
  void stop(std::optional<base::Error> e, bool discard);
  void emit(std::vector<FileEvent> events, std::optional<fileWatchGone> gone);
  bool waiting();
  void run(std::shared_ptr<resultSlot<std::optional<base::Error>>> ready);
  void raise(bool State::*flag);
};

// What both lookers keep of the watched root: the directory handle every access goes
// through, the root checks and the table of native targets.
class fileWatchRooted {
 protected:
  explicit fileWatchRooted(FileWatcher::State& w) : w_(w) {}

  // Steps of the first look: status of the root, the handle on its directory, and the check
  // that the handle holds the object the path names.
  base::Status openRoot();
  // At each update: the directory is still the object the handle holds.
  base::Status checkRoot();
  // The directory is gone, no longer a directory, or another object.
  bool rootGone();
  // The first rules of marking a notice: an overflow asks for everything (`all`), another
  // error of a known target or of the driver is returned, and notices of targets no longer
  // enrolled are dropped. Leaves `target` null when the notice needs nothing more.
  base::Status noticeTarget(const platform::FileWatchNotice& n, bool& all, const std::string*& target) const;
  void record(const std::string& p, const platform::FileWatchTarget& t);
  void unenroll(const std::string& p);
  // The target path of a relative path: the root joined with it, ".." the parent directory.
  std::string targetPath(const std::string& p) const;
  bool isDirRoot(const std::string& p) const { return !file_ && p == "."; }

  FileWatcher::State& w_;
  fileWatchFd root_;
  platform::FileStat identity_;
  std::string dir_;
  bool file_ = false;
  std::string name_;
  std::unordered_map<std::string, fileWatchTargetRef> targets_;
  std::unordered_map<uint64_t, std::string> ids_;
  uint64_t next_ = 0;
  bool subtree_ = false;
  bool noSubtree_ = false;
};

std::string fileWatchBaseName(const std::string& p);

std::unique_ptr<fileWatchLooker> newFileWatchScan(FileWatcher::State& w);
std::unique_ptr<fileWatchLooker> newFileWatchHints(FileWatcher::State& w);

// Joins a relative path and a name: "." + "a" is "a", "a" + "b" is "a/b".
std::string fileWatchJoin(const std::string& dir, const std::string& name);
// The parent of a relative path: "a/b" -> "a", "a" -> ".".
std::string fileWatchParent(const std::string& p);
// The root path joined with a relative path.
std::string fileWatchAbs(const std::string& root, const std::string& rel);

}  // namespace vexa
