#pragma once

// Files and folders: whole-file reads, writes that replace a file in one step, private
// folders and files, and the errno-based errors every system call here reports.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace base {

// An errno value as an error: the system's text with a lower-case first letter
// ("no such file or directory"); its code is "errno".
class ErrnoError final : public ErrorDetail {
 public:
  explicit ErrnoError(int errnum) : errnum_(errnum) {}
  std::string Message() const override;
  std::string_view Code() const override { return "errno"; }
  int errnum() const { return errnum_; }

 private:
  int errnum_;
};

// "op path: cause", as in "open /x/y: permission denied".
class PathError final : public ErrorDetail {
 public:
  PathError(std::string op, std::string path, Error cause)
      : op_(std::move(op)), path_(std::move(path)), cause_(std::move(cause)) {}
  std::string Message() const override { return op_ + " " + path_ + ": " + cause_.Message(); }
  const Error* Cause() const override { return &cause_; }
  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }

 private:
  std::string op_;
  std::string path_;
  Error cause_;
};

// "op old new: cause", as in "rename a b: is a directory".
class LinkError final : public ErrorDetail {
 public:
  LinkError(std::string op, std::string old_path, std::string new_path, Error cause)
      : op_(std::move(op)), old_(std::move(old_path)), new_(std::move(new_path)),
        cause_(std::move(cause)) {}
  std::string Message() const override {
    return op_ + " " + old_ + " " + new_ + ": " + cause_.Message();
  }
  const Error* Cause() const override { return &cause_; }

 private:
  std::string op_;
  std::string old_;
  std::string new_;
  Error cause_;
};

Error ErrnoErr(int errnum);
Error PathErr(std::string_view op, std::string_view path, int errnum);
Error LinkErr(std::string_view op, std::string_view old_path, std::string_view new_path,
              int errnum);

// The errno found along the error's chain, or 0.
int ErrnoOf(const Error& err);
// Whether the chain says the file does not exist (ENOENT) / already exists (EEXIST).
bool IsNotExist(const Error& err);
bool IsExist(const Error& err);

struct FileInfo {
  mode_t mode = 0;  // type and permission bits, as stat gives them
  int64_t size = 0;
  std::chrono::system_clock::time_point mtime;
  uint64_t dev = 0, ino = 0;  // which file it is

  bool IsDir() const;
  bool IsRegular() const;
  bool IsSymlink() const;
  mode_t Perm() const { return mode & 07777; }
};

// stat and lstat; errors "stat PATH: ..." / "lstat PATH: ...".
Result<FileInfo> Stat(const std::string& path);
Result<FileInfo> Lstat(const std::string& path);
// Whether something exists at path (after following links).
bool FileExists(const std::string& path);
bool IsDir(const std::string& path);

// The whole content of a file.
Result<std::string> ReadFile(const std::string& path);

// The whole content of a regular file of at most `limit` bytes, for files that outside
// hands may have replaced: the open never waits (a FIFO), and a device, a folder or a
// larger file is refused ("PATH is not a regular file", "PATH is larger than N bytes").
// A missing file fails as ReadFile does, so IsNotExist holds. When opened is given, it gets
// what was opened (the file a link leads to).
Result<std::string> ReadRegularFile(const std::string& path, size_t limit, FileInfo* opened = nullptr);

// Writes data to path in place: created with `mode` when missing (less the umask),
// truncated otherwise.
Status WriteFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// Whether a save must leave the file alone as read-only: it has no write permission bit, or
// this process may not write it. Judged as a person meets the file, so a process that could
// write anyway (root) still leaves a file without any write bit alone.
bool ReadOnly(const std::string& path, mode_t mode);
// "PATH is read-only" (code "read_only"): a save that ReadOnly refused.
Error ReadOnlyErr(std::string_view path);

// The temporary sibling a save writes before renaming it over the file: a hidden name of its
// own, ".nuvi-save-" and six letters or digits, which no file a person names matches by
// accident. The save holds it locked while it lives, so that one a killed save left is told
// from one being written.
bool IsSaveTemp(std::string_view name);
class SaveTemp {
 public:
  // A new, empty temporary (mode 0600) in the folder, locked.
  static Result<SaveTemp> Create(const std::string& dir);
  SaveTemp(SaveTemp&& other) noexcept;
  SaveTemp& operator=(SaveTemp&&) = delete;
  // Removes the temporary unless it was renamed.
  ~SaveTemp();
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Writes data, gives the file the mode and, when sync, puts it on the disk.
  Status Fill(std::string_view data, mode_t mode, bool sync = true);
  // Renames the temporary over target; it is removed when that fails.
  Status RenameOver(const std::string& target);

 private:
  SaveTemp(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
  bool done_ = false;  // renamed or removed
};
// Removes the temporary at path when no save holds it; whether it did.
bool RemoveStaleSaveTemp(const std::string& path);
// Removes the folder's temporaries that no save holds (left by a save that was killed).
void RemoveStaleSaveTemps(const std::string& dir);

// The file a save of path replaces: the one a symbolic link leads to, so that the link stays;
// path itself when it is no link or leads nowhere.
std::string ThroughLink(const std::string& path);

// Replaces path with data in one step: a temporary sibling (SaveTemp) is written, synced,
// given the permission bits of the file it replaces (or exactly new_file_mode for a new file)
// and renamed over the target, and the folder is synced. When path is a symbolic link, the
// file it leads to is replaced and the link stays. A read-only file (ReadOnly) is refused.
// On failure the temporary is removed and the target is untouched.
Status ReplaceFile(const std::string& path, std::string_view data, mode_t new_file_mode = 0644);

// The app's private state: the parent folder is made with 0700 when missing, a temporary
// sibling is written with 0600 and synced, then renamed over path. When path is a symbolic
// link, the file it leads to is replaced and the link stays. A pipe, socket or device at path
// is left alone: "PATH is not a regular file".
Status WritePrivateFile(const std::string& path, std::string_view data);

// Makes a folder and its missing parents with `mode` (less the umask). An existing folder
// is fine; an existing non-folder fails with "mkdir PATH: not a directory".
// Writes all of data to fd, again after interruptions; 0, or the errno of the failing write.
int WriteAllFd(int fd, std::string_view data);

Status MkdirAll(const std::string& path, mode_t mode);
Status MkdirAllPrivate(const std::string& path);

}  // namespace base
