#pragma once

// The parts of self-update that do not touch the running application: the signed update
// manifest, the resolution of a release feed into a manifest address, public keys and
// signatures, the version order, unpacking a full package, and the delta package format.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"

namespace vexa::update {

// A pull reader of a response body or a file.
class Reader {
 public:
  virtual ~Reader() = default;
  // Up to n bytes; 0 at the end.
  virtual base::Result<size_t> Read(char* buf, size_t n) = 0;
};

// Opens an address for reading: the engine's HTTPS-only fetch.
using Getter = std::function<base::Result<std::unique_ptr<Reader>>(std::stop_token, const std::string& url)>;

struct Delta {
  std::string From, URL;
  int64_t Size = 0;
  std::string Signature;
};

struct Archive {
  std::string Version, URL;
  int64_t Size = 0;
  std::string Signature;
};

struct Manifest {
  std::string Version, Notes, Date, URL;
  int64_t Size = 0;
  std::string Signature;
  std::vector<Delta> Deltas;
  std::vector<Archive> Previous;

  // The first delta that starts from exactly this version.
  const Delta* delta(const std::string& installed) const;
};

// Strict JSON: exact keys, unknown keys ignored, a repeated key or trailing text an error.
base::Result<Manifest> DecodeManifest(std::string_view text);

inline constexpr int64_t MaxManifestSize = 1 << 20;
inline constexpr int64_t MaxArchiveSize = int64_t(1) << 30;

// "no release is published"
const base::Error& ErrNotPublished();

// A 32-byte Ed25519 key from padded standard Base64; "invalid update public key" otherwise.
base::Result<std::string> ParsePublicKey(std::string_view text);
// Checks an Ed25519 signature (Base64) of the raw 32-byte digest.
base::Status Verify(const std::string& key, std::string_view digest, std::string_view signature);

// The version order: -1, 0 or 1.
int Compare(std::string_view a, std::string_view b);

// Releases of GitHub: where they are listed and read.
extern std::string GitHubAPI;
extern std::string GitHubWeb;
inline constexpr int releasesPerPage = 100;
inline constexpr int maxReleasePages = 10;

base::Result<std::string> ResolveFeed(std::stop_token ctx, const std::string& feed, const Getter& get);
base::Result<std::string> ResolvePrereleaseFeed(std::stop_token ctx, const std::string& feed, const Getter& get);

// Unpacks a gzip-compressed tar archive into dir. Writes stay inside dir: no entry may name a
// path outside it, write through a link, or be anything but a file, a folder or a link that
// stays inside.
base::Status ExtractArchive(Reader& r, const std::string& dir);

// --- delta packages -----------------------------------------------------------------------

// Reads a package at any offset.
class ReaderAt {
 public:
  virtual ~ReaderAt() = default;
  // Fills up to n bytes from off; fewer only at the end.
  virtual base::Result<size_t> ReadAt(char* buf, size_t n, int64_t off) = 0;
};

// A file opened for reading at offsets.
base::Result<std::unique_ptr<ReaderAt>> OpenReaderAt(const std::string& path);

// Builds the new bundle in newDir (which must not exist) from the installed one in oldDir.
// The whole package is checked before anything is written.
base::Status ApplyDelta(ReaderAt& r, int64_t size, const std::string& from, const std::string& to,
                        const std::string& oldDir, const std::string& newDir);

// Writes the size-byte result of applying patch to old.
using WriteFn = std::function<base::Status(std::string_view)>;
base::Status Patch(const WriteFn& w, int64_t size, ReaderAt& old, int64_t oldSize, ReaderAt& patch, int64_t patchSize);

// Reads as many unsigned varints as there are targets; the bytes used, or none when bad.
std::optional<size_t> uvarints(std::string_view data, std::initializer_list<uint64_t*> targets);

const base::Error& errDamagedDelta();
const base::Error& errDamagedPatch();
const base::Error& errTooLong();

}  // namespace vexa::update
