#include "internal/dravo/preview/hex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "base/testutil/testutil.h"

namespace dravo::preview {
namespace {

TEST(Hex, RowText) {
  HexText full = hexRowText(0x10, "ABCDEFGH\x7f ijklmn\x01", 16, true);
  EXPECT_EQ(full.offset, "00000010  ");
  EXPECT_EQ(full.bytes, "41 42 43 44 45 46 47 48  7f 20 69 6a 6b 6c 6d 6e  ");
  EXPECT_EQ(full.chars, "ABCDEFGH\xc2\xb7 ijklmn");
  // The last row of a 20-byte file at eight a row: four bytes, then room for four more.
  HexText last = hexRowText(16, "wxyz", 8, true);
  EXPECT_EQ(last.bytes, "77 78 79 7a" + std::string(1 + 12, ' ') + " ");
  EXPECT_EQ(last.bytes.size(), 8u * 3 + 1);
  EXPECT_EQ(last.chars, "wxyz");
  HexText waiting = hexRowText(int64_t{1} << 32, "", 8, false);
  EXPECT_EQ(waiting.offset, "100000000  ");
  EXPECT_EQ(waiting.bytes, "");
  EXPECT_EQ(hexPer(0), 16);
  EXPECT_EQ(hexPer(617.5f), 8);
  EXPECT_EQ(hexPer(617.6f), 16);
  // Byte 80 led the view at 8 a row (row 10); at 16 a row it is on row 5, and back.
  EXPECT_EQ(hexKeepRow(10, 8, 16), 5);
  EXPECT_EQ(hexKeepRow(5, 16, 8), 10);
}

TEST(Hex, BlocksLoadedOnDemandAndDropped) {
  base::testutil::TempDir tmp;
  std::string path = tmp.path() + "/f.bin";
  std::string data(40 * hexBlock + 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i / hexBlock);
  { std::ofstream(path, std::ios::binary) << data; }
  HexFile h(path, static_cast<int64_t>(data.size()));
  ASSERT_TRUE(h.Open());
  std::optional<int64_t> want;
  HexFile::Row r = h.row(0, 8, &want);
  EXPECT_FALSE(r.loaded);
  ASSERT_EQ(want, 0);
  // Asked once: a second look does not ask again while the read is under way.
  want.reset();
  h.row(1, 8, &want);
  EXPECT_FALSE(want);
  std::jthread([&] { h.ReadBlock(0); }).join();
  r = h.row(1, 8, &want);
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.bytes, std::string(8, '\0'));
  // The tail block is short; a row past its end is loaded with no bytes.
  int64_t lastRow = (40 * hexBlock) / 8 + 2;
  h.row(lastRow, 8, &want);
  ASSERT_EQ(want, 40 * hexBlock);
  h.ReadBlock(*want);
  r = h.row(lastRow, 8, nullptr);
  EXPECT_EQ(r.bytes, std::string(4, '\x28'));
  EXPECT_TRUE(h.row(lastRow + 1, 8, nullptr).loaded);
  EXPECT_TRUE(h.row(lastRow + 1, 8, nullptr).bytes.empty());
  // Thirty-two blocks at most; the first read goes first, a hit does not keep it.
  for (int64_t b = 1; b < 40; ++b) h.ReadBlock(b * hexBlock);
  EXPECT_EQ(h.cached(), hexBlocksKept);
  EXPECT_FALSE(h.row(0, 8, nullptr).loaded);
  EXPECT_FALSE(h.row(lastRow, 8, nullptr).loaded);
  EXPECT_TRUE(h.row(39 * hexBlock / 8, 8, nullptr).loaded);
}

TEST(Hex, UnopenableFiles) {
  base::testutil::TempDir tmp;
  std::string fifo = tmp.path() + "/p";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  HexFile h(fifo, 0);
  EXPECT_FALSE(h.Open());
  std::optional<int64_t> want;
  EXPECT_FALSE(h.row(0, 8, &want).loaded);
  EXPECT_FALSE(want);
  // A file removed after opening still reads through the handle opened first.
  std::string path = tmp.path() + "/gone";
  { std::ofstream(path) << "abc"; }
  HexFile g(path, 3);
  std::filesystem::remove(path);
  g.row(0, 8, &want);
  ASSERT_EQ(want, 0);
  g.ReadBlock(0);
  EXPECT_EQ(g.row(0, 8, nullptr).bytes, "abc");
}

}  // namespace
}  // namespace dravo::preview
