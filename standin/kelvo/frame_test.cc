/*
 * Pins the wire format byte by byte and the limits on what a client may send. Expected frames are
 * written as literals with an explicit length, since they contain zero bytes that would otherwise
 * end the string.
 */
#include "standin/kelvo/frame.h"

#include <gtest/gtest.h>

namespace standin::kelvo {
namespace {

// The literals are split before "closed" and "ab" because a hex escape takes in every hex digit
// that follows. In the snapshot the length 0x0e is 14: 12 bytes of numbers and 2 of screen.
TEST(Frame, Encodings) {
  EXPECT_EQ(EncodeFrame('X', "closed"), std::string("X\0\0\0\x06"
                                                    "closed",
                                                    11));
  EXPECT_EQ(EncodeFrame('O', ""), std::string("O\0\0\0\0", 5));
  std::string s = SnapshotFrame(0x0102030405060708ULL, 100, 30, "ab");
  EXPECT_EQ(s, std::string("S\0\0\0\x0e\x01\x02\x03\x04\x05\x06\x07\x08\0\x64\0\x1e"
                           "ab",
                           19));
  std::string r = ResizeFrame(5, 300, 2);
  EXPECT_EQ(r.substr(5), std::string("\0\0\0\0\0\0\0\x05\x01\x2c\0\x02", 12));
  std::string o = OutputFrame(9, "hi");
  EXPECT_EQ(o.size(), 5u + 8 + 2);
  EXPECT_EQ(o.substr(13), "hi");
}

// Takes each limit at its last allowed value and one past it, and the kinds a client may not send.
TEST(Frame, ClientBounds) {
  struct Case {
    char kind;
    uint32_t length;
    bool ok;
  };
  const std::vector<Case> cases = {
      {'I', 0, true},   {'I', 32768, true}, {'I', 32769, false}, {'L', 4, true},
      {'L', 8, true},   {'L', 6, false},    {'L', 0, false},     {'F', 1, true},
      {'F', 2, false},  {'V', 65536, true}, {'V', 65537, false}, {'O', 1, false},
      {'S', 12, false}, {'?', 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientFrameSizeOK(c.kind, c.length), c.ok) << c.kind << " " << c.length;
  }
}

TEST(Frame, LeasesAreClamped) {
  auto l = ParseLease(std::string("\x13\x88\0\x18", 4));  // 5000 x 24
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->cols, 4096);
  EXPECT_EQ(l->rows, 24);
  EXPECT_EQ(l->cell_w, 0);
  // The long form: 0x50 is 80 columns, 0x18 is 24 rows, and the cell is 9 by 0x12, which is 18.
  auto cell = ParseLease(std::string("\0\x50\0\x18\0\x09\0\x12", 8));
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->cols, 80);
  EXPECT_EQ(cell->rows, 24);
  EXPECT_EQ(cell->cell_w, 9);
  EXPECT_EQ(cell->cell_h, 18);
  EXPECT_FALSE(ParseLease("abc").has_value());
}

}  // namespace
}  // namespace standin::kelvo
