#pragma once

// Where the daemon's socket lives. Nothing here creates or checks folders except
// PrivateDir's look; the session layer prepares them.

#include <sys/types.h>

#include <string>

namespace kelvo::sockpath {

struct Roots {
  std::string run_user;  // "/run/user" (unused on this platform)
  std::string tmp;       // "/tmp"
};

// The two roots; with KELVO_E2E=1, non-empty KELVO_E2E_RUN_USER and KELVO_E2E_TMP replace
// them so end-to-end runs never touch the real folders.
Roots roots();

// XDG_RUNTIME_DIR, or empty when it is unset or empty.
std::string RuntimeDir();

// <tmp root>/kelvo-<real uid>.
std::string LegacyDir();

// <runtime>/kelvo, or LegacyDir when there is no runtime folder.
std::string BaseDir();

// The socket folder: BaseDir, or BaseDir/servers/<name> under a server scope.
std::string Dir();

// The folder of a second daemon of the same user; this platform has none, so it is empty.
std::string OtherDir();

// True when `path` is a real folder (no symbolic link) owned by `uid` with mode exactly 0700.
bool PrivateDir(const std::string& path, uid_t uid);

}  // namespace kelvo::sockpath
