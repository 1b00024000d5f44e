#pragma once

// Writing the user's and the agents' files: a read that may find nothing, an atomic replace
// that refuses when the file moved on since it was read, a one-time backup, and one retry of
// a whole operation when another writer got in between.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvo::integration {

// The largest settings file read.
inline constexpr size_t kMaxSettingsBytes = 64u << 20;

// "the file changed while kelvo was editing it, so kelvo did not write it. Try again".
const base::Error& ErrFileChanged();

// Tests hook in between the temporary file's completion and the last comparison.
extern std::function<void(const std::string& target)> beforeRename;

// A file's content as read: nullopt when it does not exist.
using content = std::optional<std::string>;

// The folders a linked settings path may lead into: the home folder and the folders that
// agent variables name absolutely.
struct writeRoots {
  std::vector<std::string> dirs;
  bool inside(const std::string& path) const;
};

// Missing is nullopt without an error; a FIFO, device or oversized file is refused.
base::Result<content> readOptional(const std::string& path);
// The path itself, or where its link leads when that lies inside the roots.
base::Result<std::string> resolveWriteTarget(const std::string& path, const writeRoots& roots);
base::Result<bool> sameAsRead(const std::string& target, const content& have);
// Replaces path with data provided it still holds `have`; a new file gets newMode. A file
// replaced for the first time is kept beside it as path + ".kelvo.bak" unless backup is off.
base::Status writeAtomic(const std::string& path, const content& have, std::string_view data,
                         const writeRoots& roots, mode_t newMode = 0644, bool backup = true);
// Makes the missing folders of dir one part at a time (0755), entering a linked folder below
// a root only when it leads inside the roots.
base::Status makeDirs(const std::string& dir, const writeRoots& roots);

// The outcome of an install or a removal.
struct Result {
  std::string Harness;
  std::string Path;
  bool Changed = false;
  std::vector<std::string> Paths;
  std::string Backup;
  std::vector<std::string> Notes;
  std::vector<std::string> notWritten;
};

// What one install or removal gives: its result, also when it failed part way.
using outcome = std::pair<Result, std::optional<base::Error>>;

// Runs op, and once more when it met a changed file.
outcome retryChanged(const std::function<outcome()>& op);

}  // namespace kelvo::integration
