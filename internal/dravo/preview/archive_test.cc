/*
 * Checks archive listings at two levels: the parser of the tool's long listing on fixed text, and
 * ListArchive on real files. The parser tests need no program and pin down names, sizes, link
 * targets and the entry cap. The others build archives in a temporary directory, with bsdtar or
 * with libarchive directly, and compare what ListArchive returns with the tool's own listing or
 * with the known name. The last test covers paths that must be refused before anything reads them.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/process.h"
#include "base/testutil/need.h"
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
  // An arrow is cut off only when the mode starts with "l", so a plain file may have " -> " in its
  // name. The mode "-rw-r--r-" has nine characters, one too few, and a line that ends after the
  // time has no name: both are rejected.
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
      // A long name keeps 4,093 bytes and "...", cut before a character's continuation.
      {"-rw-r--r--  0 me   staff       1 Mar  7 09:05 " + std::string(5000, 'a'), true,
       {std::string(4093, 'a') + "...", 1, false}},
      {"-rw-r--r--  0 me   staff       1 Mar  7 09:05 " + std::string(4092, 'a') + "\xc3\xa9" + std::string(10, 'b'), true,
       {std::string(4092, 'a') + "...", 1, false}},
  };
  for (const Case& c : cases) {
    auto [e, ok] = parseTarLine(c.line);
    EXPECT_EQ(ok, c.ok) << c.line;
    // A rejected line's entry is empty and means nothing, so it is not compared.
    if (ok) {
      EXPECT_EQ(e, c.want) << c.line;
    }
  }
}

TEST(Archive, ListingCap) {
  std::string out;
  // Entries f0 to f4, each followed by a line that is no entry. Such lines must not use up the
  // cap.
  for (int i = 0; i < 5; ++i) out += "-rw-r--r--  0 me staff 1 Mar  7 09:05 f" + std::to_string(i) + "\nnoise\n";
  ArchiveListing l = tarListing(out, 3);
  // The flag is set when a valid entry turns up beyond the cap, here f3 as the fourth. Exactly
  // three entries would leave it false.
  EXPECT_TRUE(l.capped);
  ASSERT_EQ(l.entries.size(), 3u);
  EXPECT_EQ(l.entries[2].Name, "f2");
  ArchiveListing none = tarListing("nothing here\n");
  ASSERT_TRUE(none.err);
  EXPECT_TRUE(none.err->Is(ErrUnreadable()));
}

// Splits at newlines and keeps only what a newline ends: "a\nb\n" gives "a" and "b", with no empty
// last item.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = s.find('\n', start)) != std::string::npos; start = p + 1) out.push_back(s.substr(start, p - start));
  return out;
}

// Listings match the archive tool's own short listing, through the in-process reader (zip,
// tar.gz) and through the tool (7z).
TEST(Archive, ListingsMatchTheTool) {
  NEED_PACKAGES(base::testutil::Missing("bsdtar", "libarchive-tools"));
  std::string bsdtar = Tool("bsdtar");
  base::testutil::TempDir tmp;
  std::string src = tmp.path() + "/src";
  std::filesystem::create_directories(src + "/sub/dir");
  std::ofstream(src + "/a b.txt") << "hello";
  std::ofstream(src + "/sub/dir/c.bin") << std::string(3000, 'x');
  for (std::string fmt : {"zip", "gnutar", "7zip"}) {
    std::string name = tmp.path() + "/a." + (fmt == "zip" ? "zip" : fmt == "7zip" ? "7z" : "tar.gz");
    base::ProcessSpec mk;
    // With -C the tool enters the source folder first, so the stored names are relative to it and
    // do not hold the temporary path.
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
    // Compares the order as well as the names, folders included.
    EXPECT_EQ(got, lines(want->stdout_data)) << fmt;
    for (const ArchiveEntry& e : l.entries) {
      // Matched by its end, so the check does not depend on how the format writes the leading part
      // of the path.
      if (e.Name.ends_with("c.bin")) {
        EXPECT_EQ(e.Size, 3000) << fmt;
      }
      if (e.Name.ends_with("sub/dir/")) {
        EXPECT_TRUE(e.Dir) << fmt;
      }
    }
  }
}

// An .tar.xz of a few hundred bytes holding one name of 600 KB (300,000 folders deep), read
// through the archive tool: the name comes back cut.
TEST(Archive, ALongNameThroughTheToolIsCut) {
  NEED_PACKAGES(base::testutil::Missing("bsdtar", "libarchive-tools"));
  base::testutil::TempDir tmp;
  const std::string path = tmp.path() + "/deep.tar.xz";
  std::string name;
  // 300,000 times two bytes, plus eight for the leaf: 600,008 bytes, which compress very well
  // because they repeat.
  for (int i = 0; i < 300000; ++i) name += "a/";
  name += "leaf.txt";
  struct archive* a = archive_write_new();
  ASSERT_EQ(archive_write_add_filter_xz(a), ARCHIVE_OK);
  // The pax format can carry a path of this length in an extended header, where the plain tar
  // header has room for far less.
  ASSERT_EQ(archive_write_set_format_pax_restricted(a), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  // With size 0 no data has to follow the header.
  archive_entry_set_size(e, 0);
  ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
  archive_entry_free(e);
  // Closing writes out the compressor's last bytes, so the file is complete before its size is
  // checked and it is listed.
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  ASSERT_LT(std::filesystem::file_size(path), 4096u);

  ArchiveListing l = ListArchive({}, path);
  ASSERT_FALSE(l.err) << l.err->Message();
  ASSERT_EQ(l.entries.size(), 1u);
  // 4,093 bytes and the three dots make 4,096 in all.
  EXPECT_EQ(l.entries[0].Name, name.substr(0, 4093) + "...");
}

TEST(Archive, RefusesWhatIsNotAFile) {
  base::testutil::TempDir tmp;
  std::string fifo = tmp.path() + "/f.7z";
  // Nobody writes to the FIFO, so an ordinary blocking open for reading would wait forever. Its
  // name ends like an archive's, so only the file type can give it away.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(ListArchive({}, fifo).err);
  // A refusal has to come quickly, not after some reader or program gave up waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(ListArchive({}, tmp.path() + "/missing.7z").err);
}

}  // namespace
}  // namespace dravo::preview
