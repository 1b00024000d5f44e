#pragma once

// The steps behind socket.h, for this package, its tests and the stand-in daemon, which
// prepares the same folders.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::session {

// Resolves Dir's socket path, preparing the base, servers and scope folders as needed.
base::Result<std::string> defaultSocketPath();

// Creates `dir` (0700, parents too) and checks that it is a real folder of the real user,
// closing group and other permission bits.
base::Status ensureSocketDir(const std::string& dir);

// Refuses an existing entry at `path` that is not a socket of the real user (links are not
// followed); a missing entry is fine.
base::Status checkSocketFile(const std::string& path);

// Compares KELVO_SOCKET with `path`; dials the variable's socket at most once per distinct
// (value, path) pair, remembering the last answer.
base::Status checkSocketEnv(const std::string& path);

// Chooses between `primary` and a second daemon's socket. pickLiveSocket uses OtherDir;
// pickLiveSocketIn takes the other folder so the choice can run where OtherDir is empty.
std::string pickLiveSocket(const std::string& primary);
std::string pickLiveSocketIn(const std::string& primary, const std::string& other_dir);

// Where the second-daemon warning goes.
struct WarnOutput {
  bool daemon_logging = false;
  bool stderr_is_terminal = false;
  std::function<void(std::string_view)> write_stderr;
};
WarnOutput processWarnOutput();

std::string otherDaemonMessage(const std::string& other, const std::string& primary, int pid);
void warnOtherDaemon(const std::string& primary, const std::string& other);
void warnOtherDaemonTo(const std::string& primary, const std::string& other,
                       const WarnOutput& out);

// Whether something accepts a Unix stream connection at `path` within one second. Nothing
// is sent; the connection is closed at once.
bool isDaemonRunningAt(const std::string& path);

// How many times isDaemonRunningAt has run in this process.
uint64_t probeCount();

}  // namespace kelvo::session
