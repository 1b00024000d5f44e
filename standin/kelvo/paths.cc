/*
 * Works out the daemon's file locations and checks the folders and processes behind them. Every
 * path except the log hangs off the socket folder, so socket, pid and lock share one prefix.
 * PrepareSocketDirs runs EnsurePrivateDir on each folder from the outermost inward. Answers and
 * ReadPid are separate probes for a running daemon, one through its socket and one through its pid
 * file.
 */
#include "standin/kelvo/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/file.h"
#include "internal/session/socket_internal.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"
#include "internal/sockpath/sockpath.h"

namespace standin::kelvo {

Locations CurrentLocations() {
  Locations l;
  l.dir = ::kelvo::sockpath::Dir();
  l.socket = base::filepath::Join({l.dir, "kelvo.sock"});
  l.pid = l.socket + ".pid";
  l.lock = l.socket + ".lock";
  l.log = DaemonLogPath();
  return l;
}

std::string DaemonLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An empty XDG_STATE_HOME counts as unset, and under a named scope the variable is not read here
  // at all.
  if (state != nullptr && *state != '\0' && ::kelvo::serverscope::Name().empty()) {
    return base::filepath::Join({state, "kelvo", "daemon.log"});
  }
  return base::filepath::Join({base::xdg::StateHome(), "kelvo", "daemon.log"});
}

namespace {

// Entries of dir owned by someone else; they may have been planted while it was open.
bool holdsForeignEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool foreign = false;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // AT_SYMLINK_NOFOLLOW takes the owner of a link itself, not of its target.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != getuid()) {
      foreign = true;
      break;
    }
  }
  closedir(d);
  return foreign;
}

}  // namespace

base::Status EnsurePrivateDir(const std::string& dir) {
  // The client's own checks, then one more: a folder that had to be closed to others may
  // have been written into by them meanwhile.
  struct stat before;
  // Must be read before ensureSocketDir, which may tighten the mode and so erase the evidence.
  // Mode 0750 counts as open, since 0750 & 077 is 050; 0700 does not.
  bool was_open = lstat(dir.c_str(), &before) == 0 && S_ISDIR(before.st_mode) &&
                  (before.st_mode & 077) != 0;
  TRY(::kelvo::session::ensureSocketDir(dir));
  if (was_open && holdsForeignEntries(dir)) {
    return base::Err(base::Errorf(
        "socket directory %s was open to other users and holds entries of another user; "
        "remove them",
        dir));
  }
  return base::Ok();
}

base::Status PrepareSocketDirs() {
  const std::string dir = ::kelvo::sockpath::Dir();
  const std::string base_dir = ::kelvo::sockpath::BaseDir();
  if (dir == base_dir) return EnsurePrivateDir(dir);
  // Parents come before children, so a folder is checked only once the ones above it have passed.
  TRY(EnsurePrivateDir(base_dir));
  TRY(EnsurePrivateDir(base::filepath::Dir(dir)));
  return EnsurePrivateDir(dir);
}

bool Answers(const std::string& path, int limit_ms) {
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  // A path that fills sun_path entirely is refused, because the zeroed struct must keep a final
  // NUL after the copy.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // Saved before close, which may overwrite errno.
    int err = errno;
    close(fd);
    if (r == 0) return true;
    // A full backlog is a busy daemon, not an absent one.
    if (err != EAGAIN || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ReadPid(const std::string& pid_path) {
  auto text = base::ReadFile(pid_path);
  // Ten digits hold the largest accepted id, 2147483647, and keep the sum below from overflowing a
  // 64-bit long. A trailing newline makes the text invalid.
  if (!text || text->empty() || text->size() > 10) return 0;
  long pid = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid > 0x7fffffff) return 0;
  // Signal 0 delivers nothing and only tests whether the process can be signalled.
  if (kill(static_cast<pid_t>(pid), 0) != 0) return 0;
  return static_cast<int>(pid);
}

}  // namespace standin::kelvo
