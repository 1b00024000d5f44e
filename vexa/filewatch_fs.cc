// Confined file access for the file watchers: every open and status call below the watched
// directory goes through its handle and never follows a link, so a link in the tree cannot
// lead the watcher out of it.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "vexa/errors.h"
#include "vexa/filewatch_internal.h"

namespace vexa {

// Gives the watchers error helpers, an owned descriptor and file calls that stay below a directory
// handle. A relative path goes through openBeneath, which uses openat2 or, where the kernel lacks
// it, a walk of one openat per component, and remembers the choice for the whole process. Status
// calls turn the kernel's record into a FileStat, and opened directories come back in a
// fileWatchFd that closes them. Failures are wrapped with their errno, which isPermission and
// isNotFound read back.
const base::Error& errInvalidWatchName() {
  static const base::Error& e = *new base::Error("vexa: invalid name in a file watch notice");
  return e;
}

base::Error watchPathErr(const std::string& path, const base::Error& cause) {
  return base::Error::Make<base::PathError>("watch", path, cause);
}

bool isPermission(const base::Error& e) {
  int n = base::ErrnoOf(e);
  return n == EACCES || n == EPERM;
}

bool isNotFound(const base::Error& e) { return base::ErrnoOf(e) == ENOENT; }

fileWatchFd& fileWatchFd::operator=(fileWatchFd&& o) noexcept {
  // A self-move must not reach reset(), which would close the descriptor being kept.
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

fileWatchFd::~fileWatchFd() { reset(); }

void fileWatchFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

platform::FileStat fromStat(const struct stat& st) {
  platform::FileStat f;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.mode = st.st_mode;
  f.size = st.st_size;
  // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
  f.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.system = true;
  return f;
}

// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; -1 with errno ENOSYS where the kernel
// lacks it (or a seccomp filter hides it).
int openat2Beneath(int dirfd, const std::string& rel, int flags) {
  // Zeroed in full, since openat2 refuses a non-zero mode when no file is being created.
  struct open_how how {};
  how.flags = uint64_t(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  return int(::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how));
}

std::atomic<int> haveOpenat2{-1};  // unknown, 0 no, 1 yes

// One component at a time, each opened without following a link.
int walkBeneath(int dirfd, const std::string& rel, int flags) {
  int cur = dirfd;
  bool owned = false;
  size_t start = 0;
  // For "a/b/c" this opens a from dirfd, b from a and c from b; each step starts from a held
  // handle, not from a path looked up again.
  for (;;) {
    size_t end = rel.find('/', start);
    std::string el = rel.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Refuses "..", but also "a//b", "/a" and "a/", which yield an empty component.
    if (el.empty() || el == "." || el == "..") {
      if (owned) ::close(cur);
      errno = EXDEV;
      return -1;
    }
    bool last = end == std::string::npos;
    // Only the last component gets the caller's flags; the ones before it are opened with O_PATH,
    // which needs no read permission on them.
    int f = last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(cur, el.c_str(), f);
    // close() may overwrite errno, so the outcome of openat is kept across it. The caller's dirfd
    // is never closed here.
    int saved = errno;
    if (owned) ::close(cur);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    if (last) return next;
    cur = next;
    owned = true;
    start = end + 1;
  }
}

int openBeneath(int dirfd, const std::string& rel, int flags) {
  if (haveOpenat2.load() != 0) {
    int fd = openat2Beneath(dirfd, rel, flags);
    // Every answer but ENOSYS is final: a missing file fails here and is not tried again by the
    // walk.
    if (fd >= 0 || errno != ENOSYS) {
      haveOpenat2.store(1);
      // A link on the way is the same refusal as the walk gives.
      if (fd < 0 && errno == EXDEV) errno = ELOOP;
      return fd;
    }
    haveOpenat2.store(0);
  }
  return walkBeneath(dirfd, rel, flags);
}

}  // namespace

base::Result<platform::FileStat> fileWatchLstat(const std::string& abs, const std::string& shown) {
  struct stat st;
  if (::lstat(abs.c_str(), &st) != 0) return base::Err(base::PathErr("lstat", shown, errno));
  return fromStat(st);
}

base::Result<platform::FileStat> fileWatchStatAt(int dirfd, const std::string& name, const std::string& shown) {
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return base::Err(base::PathErr("lstat", shown, errno));
  return fromStat(st);
}

base::Result<platform::FileStat> fileWatchFstat(int fd, const std::string& shown) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return base::Err(base::PathErr("stat", shown, errno));
  return fromStat(st);
}

base::Result<platform::FileStat> fileWatchStatBeneath(int rootfd, const std::string& rel) {
  // The root needs no lookup, and the walk would refuse "." as a component.
  if (rel == "." || rel.empty()) return fileWatchFstat(rootfd, ".");
  // O_PATH needs no read permission on the object, and with O_NOFOLLOW a final link is opened
  // itself, so fstat describes the link.
  int fd = openBeneath(rootfd, rel, O_PATH | O_NOFOLLOW);
  if (fd < 0) return base::Err(base::PathErr("lstat", rel, errno));
  fileWatchFd owned(fd);
  return fileWatchFstat(fd, rel);
}

base::Result<fileWatchFd> fileWatchOpenDirBeneath(int rootfd, const std::string& rel) {
  // Opening "." anew gives a handle with its own read position, so a listing does not move that of
  // rootfd.
  int fd = rel == "." || rel.empty() ? ::openat(rootfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : openBeneath(rootfd, rel, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return base::Err(base::PathErr("open", rel, errno));
  return fileWatchFd(fd);
}

base::Result<fileWatchFd> fileWatchOpenDirAt(int dirfd, const std::string& name, const std::string& shown) {
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", shown, errno));
  return fileWatchFd(fd);
}

base::Result<std::vector<fileWatchDirent>> fileWatchDirReader::next(size_t max, const std::string& shown) {
  std::vector<fileWatchDirent> out;
  while (out.size() < max) {
    if (pos_ >= len_) {
      if (eof_) break;
      long n = ::syscall(SYS_getdents64, fd_, buf_.data(), buf_.size());
      if (n < 0) return base::Err(base::PathErr("readdirent", shown, errno));
      if (n == 0) {
        eof_ = true;
        break;
      }
      pos_ = 0;
      len_ = size_t(n);
    }
    struct linux_dirent64 {
      uint64_t d_ino;
      int64_t d_off;
      unsigned short d_reclen;
      unsigned char d_type;
      char d_name[];
    };
    auto* d = reinterpret_cast<linux_dirent64*>(buf_.data() + pos_);
    // Records are padded, so the step is the record's own length, not that of its name. Records
    // left over when `max` is reached stay in buf_ for the next call.
    pos_ += d->d_reclen;
    std::string name(d->d_name);
    if (name == "." || name == "..") continue;
    out.push_back({std::move(name), d->d_type});
  }
  return out;
}

}  // namespace vexa
