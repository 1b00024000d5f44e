#pragma once

// Writing below a folder that an archive or a delta package may not leave: every step of a
// path is opened without following links, so neither a name with ".." nor a link made by
// the package itself can lead a write out of the folder.

#include <string>
#include <string_view>

#include "base/error.h"

namespace vexa::update {

// A slash-separated relative path with no empty, "." or ".." element and no leading or
// trailing "/" (so not "." itself).
bool validRel(std::string_view p);
// path.Clean of a slash-separated path.
std::string cleanPath(std::string_view p);

class confinedRoot {
 public:
  confinedRoot() = default;
  ~confinedRoot();
  confinedRoot(const confinedRoot&) = delete;
  confinedRoot& operator=(const confinedRoot&) = delete;

  // Opens dir (creating it, with its parents, when `create`).
  base::Status open(const std::string& dir, bool create);
  // Makes the folders of rel below the root (0755); a link or a file in the way fails.
  base::Result<int> dirs(std::string_view rel);
  // Creates a new file (it must not exist) write-only.
  base::Result<int> createFile(std::string_view rel, mode_t mode);
  // Opens a regular file for reading.
  base::Result<int> openFile(std::string_view rel);
  base::Status symlink(std::string_view rel, const std::string& target);
  int fd() const { return fd_; }

 private:
  // The parent folder of rel, opened (and made when `make`), and the last element.
  base::Result<std::pair<int, std::string>> parent(std::string_view rel, bool make);
  int fd_ = -1;
  std::string dir_;
};

}  // namespace vexa::update
