#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/tool.h"

namespace dravo::preview {
namespace {

TEST(Archive, TarLines) {
  struct Case {
    std::string line;
    bool ok;
    ArchiveEntry want;
  };
  const Case cases[] = {
      {"drwxr-xr-x  0 me   staff       0 Mar  7 09:05 docs/", true, {"docs/", 0, true}},
      {"-rw-r--r--  0 me   staff    1234 Mar  7  2024 a file  with spaces.txt", true,
       {"a file  with spaces.txt", 1234, false}},
      {"lrwxrwxrwx  0 me   staff       0 Mar  7 09:05 link -> target", true, {"link", 0, false}},
      {"-rw-r--r--  0 me   staff       0 Mar  7 09:05 not -> a link", true, {"not -> a link", 0, false}},
      {"-rw-r--r--\t1\tme\tstaff\t5\tJan\t1\t2020\ttabbed ", true, {"tabbed ", 5, false}},
      {"-rw-r--r--  0 me   staff    12ab Mar  7 09:05 x", false, {}},
      {"-rw-r--r-  0 me   staff       1 Mar  7 09:05 x", false, {}},
      {"-rw-r--r--  0 me   staff       1 Mar  7 09:05", false, {}},
      {"", false, {}},
      {"bsdtar: Error opening archive", false, {}},
  };
  for (const Case& c : cases) {
    auto [e, ok] = parseTarLine(c.line);
    EXPECT_EQ(ok, c.ok) << c.line;
    if (ok) {
      EXPECT_EQ(e, c.want) << c.line;
    }
  }
}

TEST(Archive, ListingCap) {
  std::string out;
  for (int i = 0; i < 5; ++i) out += "-rw-r--r--  0 me staff 1 Mar  7 09:05 f" + std::to_string(i) + "\nnoise\n";
  ArchiveListing l = tarListing(out, 3);
  EXPECT_TRUE(l.capped);
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[2].Name, "f2");
  ArchiveListing none = tarListing("nothing here\n");
  ASSERT_TRUE(none.err);
  EXPECT_TRUE(none.err->Is(ErrUnreadable()));
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = s.find('\n', start)) != std::string::npos; start = p + 1) out.push_back(s.substr(start, p - start));
  return out;
}

// Listings match the archive tool's own short listing, through the in-process reader (zip,
// tar.gz) and through the tool (7z).
TEST(Archive, ListingsMatchTheTool) {
  std::string bsdtar = Tool("bsdtar");
  if (bsdtar.empty()) GTEST_SKIP() << "no bsdtar on this machine";
  base::testutil::TempDir tmp;
  std::string src = tmp.path() + "/src";
  std::filesystem::create_directories(src + "/sub/dir");
  std::ofstream(src + "/a b.txt") << "hello";
  std::ofstream(src + "/sub/dir/c.bin") << std::string(3000, 'x');
  for (std::string fmt : {"zip", "gnutar", "7zip"}) {
    std::string name = tmp.path() + "/a." + (fmt == "zip" ? "zip" : fmt == "7zip" ? "7z" : "tar.gz");
    base::ProcessSpec mk;
    mk.argv = {bsdtar, "--format", fmt, fmt == "gnutar" ? "-czf" : "-cf", name, "-C", src, "."};
    auto made = base::RunProcess(mk);
    ASSERT_TRUE(made && made->Success()) << fmt;
    base::ProcessSpec ls;
    ls.argv = {bsdtar, "-tf", name};
    auto want = base::RunProcess(ls);
    ASSERT_TRUE(want && want->Success());
    ArchiveListing l = ListArchive({}, name);
    ASSERT_FALSE(l.err) << fmt << ": " << l.err->Message();
    std::vector<std::string> got;
    for (const ArchiveEntry& e : l.entries) got.push_back(e.Name);
    EXPECT_EQ(got, lines(want->stdout_data)) << fmt;
    for (const ArchiveEntry& e : l.entries) {
      if (e.Name.ends_with("c.bin")) {
        EXPECT_EQ(e.Size, 3000) << fmt;
      }
      if (e.Name.ends_with("sub/dir/")) {
        EXPECT_TRUE(e.Dir) << fmt;
      }
    }
  }
}

TEST(Archive, RefusesWhatIsNotAFile) {
  base::testutil::TempDir tmp;
  std::string fifo = tmp.path() + "/f.7z";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ListArchive({}, fifo).err);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(ListArchive({}, tmp.path() + "/missing.7z").err);
}

}  // namespace
}  // namespace dravo::preview
