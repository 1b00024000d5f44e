// Build tool: packs the built-in harness manifests into one gzip-compressed tar archive
// that comes out the same on every machine (members sorted by name, modification time 0,
// owner 0, no time in the gzip header):
//   pack_manifests OUT.tar.gz FILE.toml...

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"

int main(int argc, char** argv) {
  // Exit code 2 is for wrong usage, 1 for a failure at work. OUT alone is accepted and gives an
  // archive without members.
  if (argc < 2) {
    std::fprintf(stderr, "usage: pack_manifests OUT.tar.gz FILE.toml...\n");
    return 2;
  }
  struct member {
    std::string name, data;
  };
  // All inputs are read before the output is opened, so an unreadable one leaves an existing OUT
  // as it was.
  std::vector<member> members;
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    auto data = base::ReadFile(path);
    if (!data) {
      std::fprintf(stderr, "pack_manifests: %s\n", data.error().Message().c_str());
      return 1;
    }
    // Keeps the name after the last slash. With no slash, rfind gives npos, and npos + 1 wraps to
    // 0, which keeps the whole path.
    members.push_back({path.substr(path.rfind('/') + 1), std::move(*data)});
  }
  // Makes the result independent of the order of the arguments.
  std::sort(members.begin(), members.end(), [](const member& a, const member& b) { return a.name < b.name; });

  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  archive_write_add_filter_gzip(a);
  if (archive_write_set_options(a, "gzip:!timestamp,gzip:compression-level=9") != ARCHIVE_OK ||
      archive_write_open_filename(a, argv[1]) != ARCHIVE_OK) {
    std::fprintf(stderr, "pack_manifests: %s\n", archive_error_string(a));
    return 1;
  }
  for (const member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(m.data.size()));
    archive_entry_set_mtime(e, 0, 0);
    archive_entry_set_uid(e, 0);
    archive_entry_set_gid(e, 0);
    // archive_write_data returns the bytes taken, so a short write counts as a failure too.
    if (archive_write_header(a, e) != ARCHIVE_OK ||
        archive_write_data(a, m.data.data(), m.data.size()) != la_ssize_t(m.data.size())) {
      std::fprintf(stderr, "pack_manifests: %s: %s\n", m.name.c_str(), archive_error_string(a));
      return 1;
    }
    archive_entry_free(e);
  }
  // Closing writes what the compressor still holds, so a full disk may show only here.
  if (archive_write_close(a) != ARCHIVE_OK) {
    std::fprintf(stderr, "pack_manifests: %s\n", archive_error_string(a));
    return 1;
  }
  archive_write_free(a);
  return 0;
}
