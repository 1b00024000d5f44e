/*
 * Creates and swaps in the framework's files by way of a temporary beside the target. writeAppFile
 * gets an open descriptor from createSibling, hands it to the caller's writer, and renames the
 * result over the target once the data is synced and closed. The source of random names is shared
 * by all threads behind a mutex.
 */
#include "vexa/app_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {
std::mutex randomMu;
std::function<std::string()>& siblingRandom() {
  static std::function<std::string()> f = randomText;
  return f;
}
}  // namespace

// An empty function puts randomText back.
void setSiblingRandom(std::function<std::string()> f) {
  std::lock_guard lock(randomMu);
  siblingRandom() = f ? std::move(f) : std::function<std::string()>(randomText);
}

base::Result<std::pair<int, std::string>> createSibling(const std::string& path) {
  std::function<std::string()> rnd;
  {
    // Copied out so that the source runs without the mutex held.
    std::lock_guard lock(randomMu);
    rnd = siblingRandom();
  }
  std::string dir = base::filepath::Dir(path);
  std::string base = std::filesystem::path(path).filename().string();
  for (int attempt = 0; attempt < 10; attempt++) {
    std::string name = base::filepath::Join({dir, "." + base + "." + rnd().substr(0, 8) + ".tmp"});
    // Private from the start: the Part's 0666 would leave the state readable to others.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return std::pair<int, std::string>{fd, name};
    // Only a name already taken is worth another attempt; any other error, such as a missing
    // folder, returns at once.
    if (errno != EEXIST) return base::Err(base::PathErr("open", name, errno));
  }
  return base::Err("vexa: cannot create a temporary file next to " + path);
}

base::Status writeAppFile(const std::string& path, const std::function<base::Status(int fd)>& writer) {
  auto made = createSibling(path);
  if (!made) return base::Err(made.error());
  auto [fd, tmp] = *made;
  base::Status st = writer(fd);
  if (st && ::fsync(fd) != 0) st = base::Err(base::PathErr("sync", tmp, errno));
  // Closes even after a failed write, so the descriptor never leaks; the first error is the one
  // reported. The writer must leave fd open.
  if (::close(fd) != 0 && st) st = base::Err(base::PathErr("close", tmp, errno));
  if (st && ::rename(tmp.c_str(), path.c_str()) != 0) st = base::Err(base::LinkErr("rename", tmp, path, errno));
  if (!st) ::unlink(tmp.c_str());
  return st;
}

}  // namespace vexa
