#pragma once
// The daemon's log file: dated lines "2026-11-08T14:37:27.042 [level] message", a header
// block when a file starts, rotation to ".old" at 5 MiB, mode 0600 in a 0700 folder.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"

namespace standin::kelvo {

// Levels as KELVO_LOG_LEVEL names them: off, errors, basic, messages, verbose, trace.
int ParseLogLevel(std::string_view text);
std::string LogLevelName(int level);

// Opens a file of this user for appending (or truncated), creating it 0600. A link is not
// followed, and anything but a regular file of this user is refused, so that a name planted
// in the folder cannot redirect or block the writes. Gives the descriptor.
base::Result<int> OpenPrivateLog(const std::string& path, bool truncate = false);

class DaemonLog {
 public:
  static constexpr int64_t kRotateBytes = 5 * 1024 * 1024;

  // Opens (creating) the file for appending; the folder is made private.
  base::Status Open(const std::string& path, int level);
  // Lines also go to standard error (the foreground daemon).
  void SetMirror(bool on) { mirror_ = on; }
  int level() const { return level_; }

  // Errors (1) and basic (2) lines are always written; higher levels only when enabled.
  static constexpr int kAlwaysWritten = 2;
  void Write(int level, std::string_view message);
  template <class... Args>
  void Logf(int level, std::string_view format, const Args&... args) {
    if (level > kAlwaysWritten && level > level_) return;
    Write(level, base::Sprintf(format, args...));
  }

 private:
  void headerLocked();
  void rotateLocked();

  std::mutex mu_;
  int fd_ = -1;
  std::string path_;
  int64_t size_ = 0;
  int level_ = 0;
  bool mirror_ = false;
};

// The process-wide log of the daemon.
DaemonLog& Log();

}  // namespace standin::kelvo
