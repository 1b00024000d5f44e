#include "base/stored.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include "base/file.h"
#include "base/format.h"
#include "base/log.h"

namespace base {
namespace {

// Names tried before keeping aside gives up: a folder with this many kept copies needs the
// person's look more than another one.
constexpr int kAsideNames = 100;
// A link's file is copied aside up to this size; a larger one keeps its bytes behind the link,
// which is moved aside instead.
constexpr int64_t kAsideCopyLimit = int64_t(256) << 20;

struct registry {
  std::mutex mu;
  std::vector<SetAside> waiting;
  std::set<std::pair<std::string, std::string>> stayed;  // (path, why) said while the file stays
  std::function<void()> wake;
};

registry& reg() {
  static auto* r = new registry();
  return *r;
}

// Moves old to the free name n of path without replacing anything there: 0, EEXIST, or the
// errno of the failure.
int moveTo(const std::string& old, const std::string& kept) {
  if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the exclusive rename: a second link, then the old name goes.
  if (::link(old.c_str(), kept.c_str()) == 0) return ::unlink(old.c_str()) == 0 ? 0 : errno;
  return errno;
}

Result<std::string> moveAside(const std::string& path) {
  for (int n = 1; n <= kAsideNames; n++) {
    std::string kept = AsideName(path, n);
    int e = moveTo(path, kept);
    if (e == 0) return kept;
    if (e != EEXIST) return Err(LinkErr("rename", path, kept, e));
  }
  return Err(Errorf("%s: no free name to keep it aside", path));
}

// A copy of the file behind the link, beside the link, synced before the file is replaced.
Result<std::string> copyAside(const std::string& link) {
  int in = ::open(link.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return Err(PathErr("open", link, errno));
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } inClose{in};
  struct stat st;
  if (::fstat(in, &st) != 0) return Err(PathErr("stat", link, errno));
  if (!S_ISREG(st.st_mode)) return Err(Errorf("%s is not a regular file", link));
  if (st.st_size > kAsideCopyLimit) return moveAside(link);
  for (int n = 1; n <= kAsideNames; n++) {
    std::string kept = AsideName(link, n);
    int out = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0 && errno == EEXIST) continue;
    if (out < 0) return Err(PathErr("open", kept, errno));
    closer outClose{out};
    auto fail = [&](Error e) -> Result<std::string> {
      ::unlink(kept.c_str());
      return Err(std::move(e));
    };
    char buf[65536];
    int64_t copied = 0;
    for (;;) {
      ssize_t got = ::read(in, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(PathErr("read", link, errno));
      if (got == 0) break;
      copied += got;
      if (copied > kAsideCopyLimit) return fail(Errorf("%s grew past %d bytes while it was copied", link, kAsideCopyLimit));
      if (int e = WriteAllFd(out, std::string_view(buf, static_cast<size_t>(got)))) return fail(PathErr("write", kept, e));
    }
    if (::fsync(out) != 0 && errno != EINVAL) return fail(PathErr("sync", kept, errno));
    return kept;
  }
  return Err(Errorf("%s: no free name to keep it aside", link));
}

// Adds the record; one of a file that stays is added once for the same path and reason.
void record(const SetAside& r) {
  std::function<void()> wake;
  {
    registry& g = reg();
    std::lock_guard lock(g.mu);
    if (r.kept.empty() && !g.stayed.emplace(r.path, r.why).second) return;
    g.waiting.push_back(r);
    wake = g.wake;
  }
  if (!r.kept.empty()) {
    Logf("could not read %s: %s; it is kept as %s", r.path, r.why, r.kept);
  } else if (!r.left.empty()) {
    Logf("could not read %s: %s; it stays where it is: %s", r.path, r.why, r.left);
  } else {
    Logf("could not read %s: %s", r.path, r.why);
  }
  if (wake) wake();
}

}  // namespace

std::string AsideName(const std::string& path, int n) {
  return n <= 1 ? path + ".unreadable" : path + ".unreadable-" + std::to_string(n);
}

Result<std::string> KeepAside(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Err(PathErr("lstat", path, errno));
  if (S_ISLNK(st.st_mode)) return copyAside(path);
  if (!S_ISREG(st.st_mode)) return Err(Errorf("%s is not a regular file", path));
  return moveAside(path);
}

SetAside SetAsideUnreadable(const std::string& path, const Error& why) {
  SetAside r;
  r.path = path;
  r.why = why.Message();
  if (auto kept = KeepAside(path)) {
    r.kept = *kept;
  } else {
    r.left = kept.error().Message();
  }
  record(r);
  return r;
}

void LeaveUnreadable(const std::string& path, const Error& why) {
  SetAside r;
  r.path = path;
  r.why = why.Message();
  record(r);
}

std::vector<SetAside> TakeSetAside() {
  registry& g = reg();
  std::lock_guard lock(g.mu);
  return std::exchange(g.waiting, {});
}

void OnSetAside(std::function<void()> fn) {
  registry& g = reg();
  std::lock_guard lock(g.mu);
  g.wake = std::move(fn);
}

std::optional<std::string> StoredFile::Read() {
  FileInfo opened;
  auto data = ReadRegularFile(path_, limit_, &opened);
  read_ = false;
  replace_ = false;
  if (!data) {
    replace_ = IsNotExist(data.error()) || !SetAsideUnreadable(path_, data.error()).kept.empty();
    return std::nullopt;
  }
  read_ = true;
  replace_ = true;
  dev_ = opened.dev;
  ino_ = opened.ino;
  return std::move(*data);
}

void StoredFile::Unreadable(const Error& why) {
  if (!read_) return;
  read_ = false;
  replace_ = false;
  auto now = Stat(path_);
  if (!now) {
    replace_ = IsNotExist(now.error());
    return;
  }
  if (now->dev != dev_ || now->ino != ino_) return;
  replace_ = !SetAsideUnreadable(path_, why).kept.empty();
}

}  // namespace base
