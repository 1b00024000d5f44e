#pragma once

// The harness manifests the system knows: the built-in ones and the person's own, where a
// user manifest takes the place of a built-in one with the same id.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/harness/manifest.h"

namespace kelvo::harness {

// The cap on one manifest file and on the unpacked built-in archive: a user file longer than
// any built-in one may be is refused with an error, not read whole.
inline constexpr size_t kMaxManifestBytes = 4 << 20;
// Files read from one user folder; the rest get one load error. Every file is read and parsed
// each time the spawn sheet opens, so a folder the person does not tend (KELVO_HARNESS_DIR
// pointed at a big tree) cannot hold that up; forty times the built-in set is room enough.
inline constexpr size_t kMaxFolderFiles = 1024;

class Registry {
 public:
  Registry() = default;
  explicit Registry(std::vector<Manifest> manifests) : manifests_(std::move(manifests)) {}

  // By priority from high to low, then by id in byte order.
  const std::vector<Manifest>& Manifests() const { return manifests_; }
  // The manifest of an id, or nullptr.
  const Manifest* Get(std::string_view id) const;

 private:
  std::vector<Manifest> manifests_;
};

struct LoadError {
  std::string Source;  // a user file's path, "manifests/NAME" or "manifests.tar.gz"
  base::Error Err;
};

struct bundledFile {
  std::string name;  // "manifests/" and the member's name
  std::string data;
};

// The built-in manifests, then those of each non-empty folder in order. Never fails as a
// whole: each file that does not load gives one error and is left out.
std::pair<Registry, std::vector<LoadError>> Load(const std::vector<std::string>& folders);

// The person's harness folder, or "" when no home folder can be found.
std::string UserDir();

// The files of the built-in archive; with an error, the files read before it.
std::pair<std::vector<bundledFile>, std::optional<base::Error>> bundledFiles();
// The same over any gzip-compressed tar archive.
std::pair<std::vector<bundledFile>, std::optional<base::Error>> readBundle(std::string_view archive);

// The built-in archive's bytes.
std::string_view bundledArchive();

}  // namespace kelvo::harness
