/*
 * Creates and opens entries below one root directory, walking paths an element at a time from
 * descriptor to descriptor instead of passing whole paths to the system. A symbolic link in place
 * of a folder below the root makes the walk fail rather than lead elsewhere. open must succeed
 * first, since the walks start from a duplicate of fd_. Descriptors returned by these methods
 * belong to the caller, who must close them.
 */
#include "vexa/internal/update/confined.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"

namespace vexa::update {

// Looks at the text only, not at the disk. "a/b" passes; "", "/a", "a/", "a//b", "./a" and
// "a/../b" do not.
bool validRel(std::string_view p) {
  if (p.empty() || p.front() == '/' || p.back() == '/') return false;
  size_t start = 0;
  for (;;) {
    size_t slash = p.find('/', start);
    std::string_view el = p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (el.empty() || el == "." || el == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string cleanPath(std::string_view p) { return base::filepath::Clean(p); }

confinedRoot::~confinedRoot() {
  if (fd_ >= 0) ::close(fd_);
}

base::Status confinedRoot::open(const std::string& dir, bool create) {
  if (create) TRY(base::MkdirAll(dir, 0755));
  // O_PATH gives a descriptor that serves as a starting point for the *at calls but cannot read
  // the directory.
  fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return base::Err(base::PathErr("open", dir, errno));
  dir_ = dir;
  return base::Ok();
}

base::Result<int> confinedRoot::dirs(std::string_view rel) {
  // A duplicate, so the caller can close the result even when rel is empty and the result is the
  // root itself.
  int cur = ::dup(fd_);
  if (cur < 0) return base::Err(base::PathErr("open", dir_, errno));
  if (rel.empty() || rel == ".") return cur;
  size_t start = 0;
  std::string done;
  for (;;) {
    size_t slash = rel.find('/', start);
    std::string el(rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    done += (done.empty() ? "" : "/") + el;
    if (el.empty() || el == "." || el == "..") {
      ::close(cur);
      return base::Err(base::PathErr("mkdir", done, EINVAL));
    }
    // EEXIST is accepted whatever kind of entry is there; the openat below then fails unless it is
    // a real directory.
    if (::mkdirat(cur, el.c_str(), 0755) != 0 && errno != EEXIST) {
      // Saved first because close may change errno.
      int e = errno;
      ::close(cur);
      return base::Err(base::PathErr("mkdir", done, e));
    }
    // With O_PATH, O_NOFOLLOW alone would open the link itself; O_DIRECTORY turns that into an
    // error.
    int next = ::openat(cur, el.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    ::close(cur);
    if (next < 0) return base::Err(base::PathErr("mkdir", done, e));
    cur = next;
    if (slash == std::string_view::npos) return cur;
    start = slash + 1;
  }
}

// Splits "a/b/c" into a descriptor for "a/b" and the name "c"; without a slash the descriptor is
// the root's duplicate. With make, missing folders are created, otherwise they are an error.
base::Result<std::pair<int, std::string>> confinedRoot::parent(std::string_view rel, bool make) {
  auto slash = rel.rfind('/');
  std::string name(slash == std::string_view::npos ? rel : rel.substr(slash + 1));
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  if (make) {
    int fd = TRY(dirs(dir));
    return std::pair<int, std::string>(fd, name);
  }
  // Opened step by step without making anything.
  int cur = ::dup(fd_);
  size_t start = 0;
  while (!dir.empty() && start <= dir.size()) {
    size_t s = dir.find('/', start);
    std::string el(dir.substr(start, s == std::string_view::npos ? std::string_view::npos : s - start));
    int next = ::openat(cur, el.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    ::close(cur);
    if (next < 0) return base::Err(base::PathErr("open", std::string(rel), e));
    cur = next;
    if (s == std::string_view::npos) break;
    start = s + 1;
  }
  return std::pair<int, std::string>(cur, name);
}

base::Result<int> confinedRoot::createFile(std::string_view rel, mode_t mode) {
  auto [dir, name] = TRY(parent(rel, true));
  // O_EXCL makes an existing name fail, even a dangling link, so nothing is overwritten or written
  // through.
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  int e = errno;
  ::close(dir);
  if (fd < 0) return base::Err(base::PathErr("create", std::string(rel), e));
  return fd;
}

base::Result<int> confinedRoot::openFile(std::string_view rel) {
  auto [dir, name] = TRY(parent(rel, false));
  // The walk covered only the folders, so the last element needs its own O_NOFOLLOW.
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  int e = errno;
  ::close(dir);
  if (fd < 0) return base::Err(base::PathErr("open", std::string(rel), e));
  return fd;
}

// Stores target exactly as given, so the caller has to check where it leads. An existing name is
// an error, and only EINTR is retried.
base::Status confinedRoot::symlink(std::string_view rel, const std::string& target) {
  auto [dir, name] = TRY(parent(rel, true));
  int rc;
  while ((rc = ::symlinkat(target.c_str(), dir, name.c_str())) != 0 && errno == EINTR) {
  }
  int e = errno;
  ::close(dir);
  if (rc != 0) return base::Err(base::PathErr("symlink", std::string(rel), e));
  return base::Ok();
}

}  // namespace vexa::update
