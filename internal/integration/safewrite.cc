/*
 * Replaces a file's bytes only while they still equal what the caller read earlier. writeAtomic
 * resolves a link to its target, compares, makes the folders and takes the backup. It then fills a
 * temporary file and renames it over the target or, for a file with several hard links, overwrites
 * it in place; both branches compare again before they touch the target. A mismatch travels as
 * ErrFileChanged wrapped with %w, which retryChanged recognises to run the whole operation again.
 */
#include "internal/integration/safewrite.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"

namespace kelvo::integration {
namespace {

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

base::Result<std::string> realPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) {
    return base::Err(base::PathErr("realpath", path, errno));
  }
  return std::string(buf);
}

// Compares text only, so both paths should be clean. The added slash keeps siblings apart:
// "/home/al" covers "/home/al/x" but not "/home/alice/x".
bool under(const std::string& dir, const std::string& path) {
  if (dir.empty()) return false;
  if (path == dir) return true;
  std::string d = dir.ends_with('/') ? dir : dir + "/";
  return path.starts_with(d);
}

// Writes a whole file that must not exist yet; the mode is set exactly, whatever the umask.
base::Status createExclusive(const std::string& path, std::string_view data, mode_t mode) {
  // O_EXCL fails with EEXIST on an existing name, even a link, and writeAtomic takes that as a
  // backup already made. The file stays 0600 until its content is in, then gets its real mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  int err = base::WriteAllFd(fd, data);
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());
    return base::Err(base::PathErr("write", path, err));
  }
  return base::Ok();
}

// Writes data over the file itself, so that its other names (hard links) keep it: what it
// held is put back when the new bytes cannot all go in.
base::Status writeInPlace(const std::string& target, const std::string& path, std::string_view data,
                          std::string_view old, const struct stat& was) {
  // There is no O_TRUNC, so the old bytes survive until the identity check below has passed.
  // O_NONBLOCK keeps the open from waiting for a reader if a FIFO has taken the name.
  int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err(base::Errorf("failed to write %s: %w", path, base::PathErr("open", target, errno)));
  struct stat now {};
  // The name may lead to another file since the caller's stat; device and inode must both match
  // before a byte is written.
  if (::fstat(fd, &now) != 0 || now.st_dev != was.st_dev || now.st_ino != was.st_ino) {
    ::close(fd);
    return base::Err(base::Errorf("%s: %w", path, ErrFileChanged()));
  }
  // Returns 0 or an errno. The cut comes after the write: 5 bytes over 14 leave 9 old ones at the
  // end, which ftruncate drops.
  auto put = [fd](std::string_view bytes) -> int {
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
    if (int e = base::WriteAllFd(fd, bytes); e != 0) return e;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    return ::fsync(fd) != 0 ? errno : 0;
  };
  int err = put(data);
  if (err != 0) (void)put(old);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return base::Err(base::Errorf("failed to write %s: %w", path, base::PathErr("write", target, err)));
  return base::Ok();
}

// Flushes the folder entry so that a rename survives a crash. Failures are ignored because the new
// file is already in place by then.
void syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

const base::Error& ErrFileChanged() {
  static const base::Error err(
      "the file changed while kelvo was editing it, so kelvo did not write it. Try again");
  return err;
}

std::function<void(const std::string& target)> beforeRename;

bool writeRoots::inside(const std::string& path) const {
  for (const std::string& d : dirs) {
    if (under(d, path)) return true;
    // The root itself may be reached through a link (a home under /var, say).
    if (auto real = realPath(d); real && under(*real, path)) return true;
  }
  return false;
}

// An empty file gives an engaged optional holding "", which is not equal to the nullopt of a
// missing one.
base::Result<content> readOptional(const std::string& path) {
  auto data = base::ReadRegularFile(path, kMaxSettingsBytes);
  if (data) return content(std::move(*data));
  if (base::IsNotExist(data.error())) return content();
  return base::Err(data.error());
}

base::Result<std::string> resolveWriteTarget(const std::string& path, const writeRoots& roots) {
  auto info = base::Lstat(path);
  if (!info) {
    // A missing path is a valid target for a new file. A dangling link does not end here: Lstat
    // finds the link itself, and realPath then fails.
    if (base::IsNotExist(info.error())) return path;
    return base::Err(base::Errorf("failed to read %s: %w", path, info.error()));
  }
  if (!info->IsSymlink()) return path;
  auto real = realPath(path);
  if (!real) {
    return base::Err(base::Errorf(
        "%s is a symlink kelvo cannot follow, so it was left unchanged: %w", path, real.error()));
  }
  if (!roots.inside(*real)) {
    return base::Err(base::Errorf(
        "%s is a symlink kelvo cannot follow, so it was left unchanged: %w", path,
        base::Error("it leads to " + *real + ", outside the home folder")));
  }
  return *real;
}

base::Result<bool> sameAsRead(const std::string& target, const content& have) {
  content now = TRY(readOptional(target));
  // Two nullopts are equal, so a file that is still absent passes; one that has appeared since,
  // even empty, counts as changed.
  return now == have;
}

// Grows `at` by one part per turn: "/h/a/b" is visited as "/", "/h", "/h/a", "/h/a/b". Existing
// folders are passed over.
base::Status makeDirs(const std::string& dir, const writeRoots& roots) {
  std::string clean = base::filepath::Clean(dir);
  std::string at;
  size_t i = 0;
  while (i <= clean.size()) {
    size_t slash = clean.find('/', i);
    if (slash == std::string::npos) slash = clean.size();
    std::string part = clean.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) {
      if (at.empty()) at = "/";
      continue;
    }
    at = at.empty() ? part : (at == "/" ? "/" + part : at + "/" + part);
    auto info = base::Lstat(at);
    if (info && info->IsDir()) continue;
    if (info && info->IsSymlink() && base::IsDir(at)) {
      bool below = false;
      // Links at or above a root are let through, since the home itself may be reached by one.
      // Strictly below a root, the link must resolve inside the roots.
      for (const std::string& r : roots.dirs) below = below || (under(r, at) && at != r);
      auto real = realPath(at);
      if (below && (!real || !roots.inside(*real))) {
        return base::Err(base::Errorf("%s is a symlink to a folder outside the home folder", at));
      }
      continue;
    }
    if (info) return base::Err(base::PathErr("mkdir", at, ENOTDIR));
    if (!base::IsNotExist(info.error())) return base::Err(info.error());
    // EEXIST is accepted because another process may have made the folder after the Lstat above.
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
      return base::Err(base::PathErr("mkdir", at, errno));
    }
  }
  return base::Ok();
}

base::Status writeAtomic(const std::string& path, const content& have, std::string_view data,
                         const writeRoots& roots, mode_t newMode, bool backup) {
  // From here on bytes go to target, while the backup name and most messages use the path the
  // caller gave.
  std::string target = TRY(resolveWriteTarget(path, roots));
  auto same = sameAsRead(target, have);
  if (!same) return base::Err(base::Errorf("failed to read %s: %w", path, same.error()));
  if (!*same) return base::Err(base::Errorf("%s: %w", path, ErrFileChanged()));

  std::string dir = base::filepath::Dir(target);
  if (auto made = makeDirs(dir, roots); !made) {
    return base::Err(base::Errorf("failed to create %s: %w", dir, made.error()));
  }

  mode_t mode = newMode;
  auto old = readOptional(target);
  if (!old) return base::Err(base::Errorf("failed to read %s: %w", target, old.error()));
  if (*old) {
    // An existing file keeps its permission bits; newMode is for new files.
    if (auto info = base::Stat(target)) mode = info->Perm();
    std::string bak = path + ".kelvo.bak";
    auto bakInfo = base::Lstat(bak);
    if (!bakInfo && !base::IsNotExist(bakInfo.error())) {
      return base::Err(base::Errorf("failed to back up %s: %w", path, bakInfo.error()));
    }
    // Anything already at the backup name stops a new backup, so the earliest saved content stays.
    if (!bakInfo && backup) {
      auto made = createExclusive(bak, **old, mode);
      if (!made && !base::IsExist(made.error())) {
        return base::Err(base::Errorf("failed to back up %s: %w", path, made.error()));
      }
    }
  }

  // A file with other names would lose them to a rename: it is written in place, after the
  // same second look at what it holds.
  if (struct stat st {}; *old && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    if (beforeRename) beforeRename(target);
    same = sameAsRead(target, have);
    if (!same) return base::Err(base::Errorf("failed to read %s: %w", path, same.error()));
    if (!*same) return base::Err(base::Errorf("%s: %w", path, ErrFileChanged()));
    return writeInPlace(target, path, data, **old, st);
  }

  // The temporary file shares the target's folder because rename cannot cross file systems.
  // mkostemp fills in the X's inside tmp itself.
  std::string tmp = dir + "/." + baseName(target) + ".kelvo-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    return base::Err(base::Errorf("failed to write %s: %w", path, base::PathErr("open", tmp, errno)));
  }
  // Removes the temporary file on every return below. After a successful rename the name is gone
  // and the unlink finds nothing.
  struct removeTemp {
    const std::string& p;
    ~removeTemp() { ::unlink(p.c_str()); }
  } cleanup{tmp};
  int err = base::WriteAllFd(fd, data);
  // Flushed before the rename, so that after a crash the target's name does not lead to data that
  // never reached the disk.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::chmod(tmp.c_str(), mode) != 0) err = errno;
  if (err != 0) {
    return base::Err(base::Errorf("failed to write %s: %w", path, base::PathErr("write", tmp, err)));
  }
  // The hook runs before the comparison, so a change it makes is caught here.
  if (beforeRename) beforeRename(target);
  same = sameAsRead(target, have);
  if (!same) return base::Err(base::Errorf("failed to read %s: %w", path, same.error()));
  if (!*same) return base::Err(base::Errorf("%s: %w", path, ErrFileChanged()));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return base::Err(base::Errorf("failed to replace %s: %w", path,
                                  base::LinkErr("rename", tmp, target, errno)));
  }
  syncDir(dir);
  return base::Ok();
}

outcome retryChanged(const std::function<outcome()>& op) {
  auto [res, err] = op();
  if (err && err->Is(ErrFileChanged())) {
    Result first = std::move(res);
    // The second outcome is final, even if it met a changed file again.
    std::tie(res, err) = op();
    // The second run may find the first one's files already done and not list them, yet they were
    // changed: {"/h/a"} then {"/h/b"} gives both.
    for (const std::string& p : first.Paths) {
      if (std::find(res.Paths.begin(), res.Paths.end(), p) == res.Paths.end()) {
        res.Paths.insert(res.Paths.begin(), p);
      }
    }
    res.Changed = res.Changed || first.Changed;
    if (res.Backup.empty()) res.Backup = first.Backup;
  }
  if (err && !res.Paths.empty()) {
    // Wrapping with %w keeps the cause matchable by Is after the text is added.
    err = base::Errorf("%w. kelvo already changed %s. It did not change %s", *err,
                       base::text::Join(res.Paths, ", "), base::text::Join(res.notWritten, ", "));
  }
  return {std::move(res), std::move(err)};
}

}  // namespace kelvo::integration
