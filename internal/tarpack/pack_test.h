#pragma once

// Archives made for tests: members packed as the build packs them, and an archive whose
// second member is cut short.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::tarpack::testing {

inline std::string Pack(const std::vector<std::pair<std::string, std::string>>& files, bool gzip) {
  std::vector<char> buf(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_ustar(a);
  if (gzip) archive_write_add_filter_gzip(a);
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const auto& [name, data] : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}

// A gzip-compressed archive of a small first member and a second one that ends early: its
// bytes do not compress, and there are enough of them that half the archive still holds its
// whole header and more than one block of the reader.
inline std::string CutShort(const std::string& first, const std::string& second) {
  std::string noise(300000, '\0');
  uint32_t x = 1;
  for (char& c : noise) c = char((x = x * 1103515245 + 12345) >> 24);
  std::string gz = Pack({{first, "ok"}, {second, noise}}, true);
  return gz.substr(0, gz.size() / 2);
}

}  // namespace kelvo::tarpack::testing
