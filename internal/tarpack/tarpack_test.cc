#include "internal/tarpack/tarpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvo::tarpack {
namespace {

std::string pack(const std::vector<std::pair<std::string, std::string>>& files, bool gzip) {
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

TEST(Unpack, ReadsMembersAndRefusesOthers) {
  auto files = Unpack(pack({{"assets/a.js", "one"}, {"b", ""}, {"assets/a.js", "two"}}, true));
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(files->size(), 2u);
  EXPECT_EQ(files->at("assets/a.js"), "two");
  EXPECT_EQ(files->at("b"), "");

  EXPECT_FALSE(Unpack(pack({{"a", "x"}}, false)));  // plain tar is not what we pack
  std::string gz = pack({{"a", std::string(5000, 'x')}}, true);
  EXPECT_FALSE(Unpack(gz.substr(0, gz.size() / 2)));
  EXPECT_FALSE(Unpack("not an archive"));
}

}  // namespace
}  // namespace kelvo::tarpack
