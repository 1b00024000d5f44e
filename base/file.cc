#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/filepath.h"
#include "base/format.h"

namespace base {
namespace {

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.mode = st.st_mode;
  info.size = st.st_size;
  info.mtime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  info.dev = static_cast<uint64_t>(st.st_dev);
  info.ino = static_cast<uint64_t>(st.st_ino);
  return info;
}


// Closes fd on scope exit unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  // Closes now and reports the errno of close, or 0.
  int Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

constexpr std::string_view kSaveTempPrefix = ".nuvi-save-";
constexpr size_t kSaveTempRandom = 6;  // mkostemp's letters and digits

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string ErrnoError::Message() const {
  const char* text = ::strerrordesc_np(errnum_);
  if (text == nullptr) return "errno " + std::to_string(errnum_);
  std::string s(text);
  // System texts start with a capital ("Permission denied"); ours read mid-sentence.
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

Error ErrnoErr(int errnum) { return Error::Make<ErrnoError>(errnum); }

Error PathErr(std::string_view op, std::string_view path, int errnum) {
  return Error::Make<PathError>(std::string(op), std::string(path), ErrnoErr(errnum));
}

Error LinkErr(std::string_view op, std::string_view old_path, std::string_view new_path,
              int errnum) {
  return Error::Make<LinkError>(std::string(op), std::string(old_path), std::string(new_path),
                                ErrnoErr(errnum));
}

int ErrnoOf(const Error& err) {
  const ErrnoError* e = err.As<ErrnoError>();
  return e ? e->errnum() : 0;
}

bool IsNotExist(const Error& err) { return ErrnoOf(err) == ENOENT; }
bool IsExist(const Error& err) { return ErrnoOf(err) == EEXIST; }

bool FileInfo::IsDir() const { return S_ISDIR(mode); }
bool FileInfo::IsRegular() const { return S_ISREG(mode); }
bool FileInfo::IsSymlink() const { return S_ISLNK(mode); }

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Err(PathErr("stat", path, errno));
  return infoFrom(st);
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Err(PathErr("lstat", path, errno));
  return infoFrom(st);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(PathErr("open", path, errno));
  FdCloser closer(fd);
  std::string out;
  struct stat st;
  // Files such as those under /proc report size 0: then the buffer grows as we go.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<size_t>(st.st_size) + 1);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(PathErr("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> ReadRegularFile(const std::string& path, size_t limit, FileInfo* opened) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Err(PathErr("open", path, errno));
  FdCloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Err(PathErr("stat", path, errno));
  if (opened != nullptr) *opened = infoFrom(st);
  if (S_ISDIR(st.st_mode)) return Err(PathErr("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return Err(Errorf("%s is not a regular file", path));
  auto tooLarge = [&] { return Err(Errorf("%s is larger than %d bytes", path, limit)); };
  if (static_cast<uint64_t>(st.st_size) > limit) return tooLarge();
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  // One byte past the limit tells a file that grew while being read.
  while (out.size() <= limit) {
    size_t want = std::min(sizeof buf, limit + 1 - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(PathErr("read", path, errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (out.size() > limit) return tooLarge();
  return out;
}

Status WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Err(PathErr("open", path, errno));
  FdCloser closer(fd);
  if (int e = WriteAllFd(fd, data)) return Err(PathErr("write", path, e));
  if (int e = closer.Close()) return Err(PathErr("close", path, e));
  return Ok();
}

bool ReadOnly(const std::string& path, mode_t mode) {
  if ((mode & 0222) == 0) return true;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

Error ReadOnlyErr(std::string_view path) { return Error(std::string(path) + " is read-only", "read_only"); }

bool IsSaveTemp(std::string_view name) {
  if (name.size() != kSaveTempPrefix.size() + kSaveTempRandom || !name.starts_with(kSaveTempPrefix)) return false;
  for (char ch : name.substr(kSaveTempPrefix.size())) {
    const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum) return false;
  }
  return true;
}

Result<SaveTemp> SaveTemp::Create(const std::string& dir) {
  const std::string prefix = filepath::Join({dir.empty() ? std::string(".") : dir, std::string(kSaveTempPrefix)});
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = prefix + std::string(kSaveTempRandom, 'X');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Err(PathErr("open", prefix + "*", errno));
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // A file system without locks: the temporary is written unlocked, and no sweep takes it.
    if (rc != 0) return SaveTemp(std::move(name), fd);
    // A sweep may have taken the file between its making and the lock: then it is gone.
    struct stat mine, there;
    if (::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &there) == 0 && sameFile(mine, there)) {
      return SaveTemp(std::move(name), fd);
    }
    ::close(fd);
  }
  return Err(PathErr("open", prefix + "*", EEXIST));
}

SaveTemp::SaveTemp(SaveTemp&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), done_(std::exchange(other.done_, true)) {}

SaveTemp::~SaveTemp() {
  if (!done_) ::unlink(path_.c_str());
  // Closing last: the lock keeps a sweep away until the name is gone.
  if (fd_ >= 0) ::close(fd_);
}

Status SaveTemp::Fill(std::string_view data, mode_t mode, bool sync) {
  if (int e = WriteAllFd(fd_, data)) return Err(PathErr("write", path_, e));
  if (::fchmod(fd_, mode) != 0) return Err(PathErr("chmod", path_, errno));
  // A file that cannot be synced (EINVAL) is written all the same.
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL) return Err(PathErr("sync", path_, errno));
  return Ok();
}

Status SaveTemp::RenameOver(const std::string& target) {
  done_ = true;
  if (::rename(path_.c_str(), target.c_str()) == 0) return Ok();
  int e = errno;
  ::unlink(path_.c_str());
  return Err(LinkErr("rename", path_, target, e));
}

bool RemoveStaleSaveTemp(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  FdCloser closer(fd);
  struct stat mine, there;
  if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) return false;
  // Held by a save that runs, or a file system that cannot tell: it stays.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (::lstat(path.c_str(), &there) != 0 || !sameFile(mine, there)) return false;
  return ::unlink(path.c_str()) == 0;
}

void RemoveStaleSaveTemps(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (IsSaveTemp(e->d_name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : found) RemoveStaleSaveTemp(filepath::Join({dir, name}));
}

std::string ThroughLink(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out = real;
  std::free(real);
  return out;
}

Status ReplaceFile(const std::string& path, std::string_view data, mode_t new_file_mode) {
  // Replacing a link would cut it off from the file the user keeps elsewhere.
  const std::string target = ThroughLink(path);
  struct stat st;
  mode_t mode = new_file_mode & 07777;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) mode = st.st_mode & 07777;
  // A rename needs only the folder's permission; the person's read-only mark is kept all the same.
  if (exists && S_ISREG(st.st_mode) && ReadOnly(target, st.st_mode)) return Err(ReadOnlyErr(target));

  std::string dir = filepath::Dir(target);
  SaveTemp tmp = TRY(SaveTemp::Create(dir));
  if (exists && S_ISREG(st.st_mode) && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Keep the owner when we may (running as root over a user's file); failure is harmless.
    [[maybe_unused]] int ignored = ::fchown(tmp.fd(), st.st_uid, st.st_gid);
  }
  TRY(tmp.Fill(data, mode));
  TRY(tmp.RenameOver(target));
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Err(PathErr("open", dir, errno));
  FdCloser dir_closer(dfd);
  // Some file systems cannot sync a folder; the rename itself has happened.
  if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) {
    return Err(PathErr("sync", dir, errno));
  }
  return Ok();
}

Status WritePrivateFile(const std::string& path, std::string_view data) {
  const std::string target = ThroughLink(path);
  struct stat st;
  // A rename would put the file in the place of a pipe or a device that someone put there (a
  // folder refuses it by itself).
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return Err(Errorf("%s is not a regular file", target));
  }
  std::string dir = filepath::Dir(target);
  if (!IsDir(dir)) TRY(MkdirAllPrivate(dir));
  SaveTemp tmp = TRY(SaveTemp::Create(dir));
  TRY(tmp.Fill(data, 0600));
  return tmp.RenameOver(target);
}

Status MkdirAll(const std::string& path, mode_t mode) {
  if (path.empty()) return Err(PathErr("mkdir", path, ENOENT));
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Err(PathErr("mkdir", path, ENOTDIR));
  }
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    TRY(MkdirAll(path.substr(0, slash), mode));
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int e = errno;
    // Another task may have made it meanwhile.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Err(PathErr("mkdir", path, e));
  }
  return Ok();
}

Status MkdirAllPrivate(const std::string& path) { return MkdirAll(path, 0700); }

}  // namespace base
