/*
 * Reads a gzip-compressed tar from memory into a map of names to contents. Unpack walks the
 * members in order with libarchive and stops at the first failure, dropping what it had gathered.
 */
#include "internal/tarpack/tarpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace kelvo::tarpack {
namespace {

// Built-in archives hold a few small files; anything larger is not one of ours.
constexpr size_t kMaxUnpacked = 64u << 20;

// libarchive may have no message for a failure, hence the fallback text.
base::Error archiveError(archive* a) {
  const char* msg = archive_error_string(a);
  return base::Error(msg ? msg : "archive read failed");
}

}  // namespace

base::Result<std::map<std::string, std::string>> Unpack(std::string_view bytes) {
  // The deleter frees the reader on every return path below.
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return base::Err(archiveError(a.get()));
  }
  std::map<std::string, std::string> out;
  size_t total = 0;
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return base::Err(archiveError(a.get()));
    // libarchive also accepts an uncompressed tar when no filter matches, so gzip is checked here,
    // once a header has been read.
    if (archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return base::Err("gzip: invalid header");
    }
    const char* pathname = archive_entry_pathname(e);
    std::string name = pathname ? pathname : "";
    std::string data;
    char buf[65536];
    for (;;) {
      la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
      if (n < 0) return base::Err(base::Error::Make<EntryError>(name, archiveError(a.get())));
      if (n == 0) break;
      total += size_t(n);
      // The total runs over all members, including ones later replaced by a duplicate name, and is
      // checked before the bytes are kept.
      if (total > kMaxUnpacked) return base::Err("archive is larger than 64 MiB unpacked");
      data.append(buf, size_t(n));
    }
    out[std::move(name)] = std::move(data);
  }
  return out;
}

}  // namespace kelvo::tarpack
