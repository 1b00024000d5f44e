/*
 * Checks the packed form of a terminal state from both sides: what Pack writes is compared byte
 * for byte with hand-built varint strings, and hand-built broken blobs are compared with exact
 * error texts. A blob is a row count, then for each row its width and its number of kept cells,
 * then runs made of a style index, a run length and that many cell records. Each test builds its
 * own State from the small helpers at the top, so the tests share no data and need no order.
 */
#include "vt/snapshot/snapshot.h"

#include <gtest/gtest.h>

namespace kelvo::snapshot {
namespace {

CellState blank() { return CellState{" ", 1, {}}; }

Row blankRow(int n) { return Row(static_cast<size_t>(n), blank()); }

// Emits seven bits per byte, lowest group first, with the high bit set on each byte but the last:
// 80 is the single byte 0x50, while 65536 becomes 0x80 0x80 0x04.
std::string varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  // Runs for v = 0 too, so a zero still takes one byte.
  out.push_back(static_cast<char>(v));
  return out;
}

// The first row has a two-column character with its empty zero-width follower and ends in plain
// blanks. The second has two cells although Width is 6, because a packed row carries its own
// width. Scrollback is empty and MainScreen absent, two cases the round trip must keep apart.
State sample() {
  StyleState red;
  red.FgColor = "a1";
  StyleState link;
  link.FgColor = "i200";
  link.Attrs = 3;
  link.LinkURL = "https://x";
  link.LinkParams = "id=1";
  State s;
  s.Width = 6;
  s.Height = 2;
  Row r1 = {CellState{"h", 1, red}, CellState{"i", 1, red}, CellState{"世", 2, {}},
            CellState{"", 0, {}}, blank(), blank()};
  Row r2 = {CellState{"x", 5, link}, CellState{" ", 1, red}};  // a coloured space is kept
  s.Screen = Grid{r1, r2};
  s.Scrollback = Grid{};
  s.MainScreen = std::nullopt;
  return s;
}

TEST(SnapshotTest, PackRoundTrip) {
  State s = sample();
  // Copied before packing, since Pack clears the grid.
  Grid want = *s.Screen;
  Pack(&s);
  ASSERT_TRUE(Packed(s));
  EXPECT_FALSE(s.Screen.has_value());
  // The default style takes index 0 although the first cell is red; red and link follow as 1 and
  // 2.
  ASSERT_EQ(s.Styles.size(), 3u);
  EXPECT_EQ(s.Styles[0], StyleState{});
  EXPECT_EQ(s.Styles[1].FgColor, "a1");  // first met first
  ASSERT_TRUE(s.PackedScrollback.has_value());
  EXPECT_EQ(s.PackedScrollback->data, std::string(1, '\0'));  // empty grid: one zero byte
  EXPECT_FALSE(s.PackedMain.has_value());                      // absent grid: absent blob
  EXPECT_EQ(packedRowCount(s.PackedScreen), 2u);
  ASSERT_TRUE(CheckPacked(s));

  // Packing twice changes nothing.
  State again = s;
  Pack(&again);
  EXPECT_EQ(again.PackedScreen, s.PackedScreen);

  // Through JSON and back.
  auto text = base::json::Marshal(s);
  ASSERT_TRUE(text) << text.error().Message();
  State read;
  ASSERT_TRUE(base::json::Unmarshal(*text, read));
  ASSERT_TRUE(Unpack(&read));
  EXPECT_FALSE(Packed(read));
  ASSERT_TRUE(read.Screen.has_value());
  EXPECT_EQ(*read.Screen, want);
  ASSERT_TRUE(read.Scrollback.has_value());
  EXPECT_TRUE(read.Scrollback->empty());
  EXPECT_FALSE(read.MainScreen.has_value());
  EXPECT_FALSE(read.PackedScreen.has_value());

  // Unpacking an unpacked state changes nothing.
  State plain = read;
  ASSERT_TRUE(Unpack(&plain));
  EXPECT_EQ(*plain.Screen, want);
}

TEST(SnapshotTest, RowEncoding) {
  State s;
  s.Screen = Grid{blankRow(80)};
  Pack(&s);
  // One row, width 80, nothing kept: three bytes stand for 80 blank cells, and no style or run
  // follows a kept count of 0.
  EXPECT_EQ(s.PackedScreen->data, varint(1) + varint(80) + varint(0));
  ASSERT_TRUE(Unpack(&s));
  EXPECT_EQ(*s.Screen, Grid{blankRow(80)});

  struct Case {
    CellState cell;
    std::string blob;
    int back;
  };
  // A cell record starts with text length * 4 + width code. Code 2 is the width itself, so "ab"
  // gives 2 * 4 + 2 = 10. Code 3 puts the width in a varint before the text, and a negative width
  // is written as code 0 and reads back as 0.
  const Case cases[] = {
      {CellState{"ab", 2, {}}, varint(2 * 4 + 2) + "ab", 2},
      {CellState{"w", 5, {}}, varint(1 * 4 + 3) + varint(5) + "w", 5},
      {CellState{"n", -1, {}}, varint(1 * 4 + 0) + "n", 0},
  };
  for (const auto& c : cases) {
    State t;
    t.Screen = Grid{Row{c.cell}};
    Pack(&t);
    EXPECT_EQ(t.PackedScreen->data, varint(1) + varint(1) + varint(1) + varint(0) + varint(1) + c.blob);
    ASSERT_TRUE(Unpack(&t));
    EXPECT_EQ((*t.Screen)[0][0].Width, c.back);
  }
}

TEST(SnapshotTest, CheckerErrors) {
  auto withBlob = [](std::string blob, size_t nstyles) {
    State s;
    s.Styles.assign(nstyles, StyleState{});
    s.PackedScreen = base::json::Bytes{std::move(blob)};
    return s;
  };
  std::string cell = varint(4 + 1) + "x";
  struct Case {
    std::string blob;
    std::string error;
  };
  // Offsets count from the start of the blob. A truncated varint is reported where it begins, an
  // overflowing one just past its last byte: 1 byte of row count plus 11 of varint gives 12. In
  // the last case five one-byte varints and the record header fill bytes 0 to 5, so the text
  // starts at 6 with only 2 of its 5 bytes present.
  const Case cases[] = {
      {varint(5) + varint(1), "packed snapshot: 5 rows in 2 bytes"},
      {varint(1) + varint(2) + varint(3), "packed snapshot: row keeps 3 cells of 2"},
      {varint(1) + varint(65537) + varint(0), "packed snapshot: row of 65537 cells"},
      {varint(1) + varint(1) + varint(1) + varint(1) + varint(1) + cell,
       "packed snapshot: style 1 of 1"},
      {varint(1) + varint(2) + varint(1) + varint(0) + varint(2) + cell + cell,
       "packed snapshot: run of 2 at cell 0 of 1"},
      {varint(1) + varint(2) + varint(1) + varint(0) + varint(0),
       "packed snapshot: run of 0 at cell 0 of 1"},
      {varint(1) + std::string(10, '\x80') + "\x01", "packed snapshot: varint overflow at byte 12"},
      {"", "packed snapshot: truncated at byte 0"},
      {varint(1) + varint(3) + "\x81", "packed snapshot: truncated at byte 2"},
      {varint(1) + varint(1) + varint(1) + varint(0) + varint(1) + varint(5 * 4 + 1) + "ab",
       "packed snapshot: 5 bytes wanted at byte 6 of 8"},
  };
  // With a single style in the table only index 0 is valid, which is what makes "style 1 of 1" an
  // error.
  for (const auto& c : cases) {
    State s = withBlob(c.blob, 1);
    auto st = CheckPacked(s);
    ASSERT_FALSE(st) << c.error;
    EXPECT_EQ(st.error().Message(), c.error);
    // Unpack must fail with the same text as the checker and leave the blob intact.
    State u = s;
    auto ust = Unpack(&u);
    ASSERT_FALSE(ust);
    EXPECT_EQ(ust.error().Message(), c.error);
    EXPECT_TRUE(Packed(u));
    EXPECT_FALSE(u.Screen.has_value());
    EXPECT_EQ(u.PackedScreen, s.PackedScreen);
  }
  // An absent blob visits no rows and is fine.
  int visits = 0;
  ASSERT_TRUE(walkPacked(std::nullopt, 1, [&](size_t, const std::vector<PackedCell>&) {
    ++visits;
    return base::Ok();
  }));
  EXPECT_EQ(visits, 0);
  EXPECT_EQ(packedRowCount(std::nullopt), 0u);
  EXPECT_EQ(packedRowCount(base::json::Bytes{std::string(11, '\x80')}), 0u);
}

TEST(SnapshotTest, FailedUnpackKeepsEarlierGrids) {
  State s = sample();
  s.MainScreen = Grid{blankRow(3)};
  Pack(&s);
  s.PackedMain->data.pop_back();  // cut the last row's kept count
  auto st = Unpack(&s);
  ASSERT_FALSE(st);
  // Grids decoded before the failure stay filled and their blobs stay as well, so a filled Screen
  // alone does not show that a state was unpacked; Packed does.
  EXPECT_TRUE(s.Screen.has_value());
  EXPECT_TRUE(s.Scrollback.has_value());
  EXPECT_FALSE(s.MainScreen.has_value());
  EXPECT_TRUE(Packed(s));
  EXPECT_TRUE(s.PackedScreen.has_value());
}

TEST(SnapshotTest, CellCapBeforeUnpacking) {
  // Each row claims 65,536 blank cells in 4 bytes; 65 rows pass the cap.
  std::string blob = varint(65);
  for (int i = 0; i < 65; ++i) blob += varint(65536) + varint(0);
  State s;
  s.Styles.assign(1, StyleState{});
  s.PackedScreen = base::json::Bytes{blob};
  auto st = Unpack(&s);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "packed snapshot: more than 4194304 cells");
  EXPECT_FALSE(s.Screen.has_value());
  EXPECT_FALSE(CheckPacked(s));
}

TEST(SnapshotTest, WireTablesAndCellJSON) {
  EXPECT_EQ(basicColorWire().size(), 16u);
  EXPECT_EQ(basicColorWire()[15], "a15");
  EXPECT_EQ(indexedColorWire().size(), 256u);
  EXPECT_EQ(indexedColorWire()[255], "i255");
  CellState c{"x", 1, {}};
  c.Style.FgColor = "a3";
  c.Style.Attrs = 1;
  auto text = base::json::Marshal(c);
  ASSERT_TRUE(text);
  // The style's keys sit beside the cell's own, in alphabetical order, and empty style fields are
  // left out.
  EXPECT_EQ(*text, R"({"a":1,"c":"x","fg":"a3","w":1})");
  CellState back;
  ASSERT_TRUE(base::json::Unmarshal(*text, back));
  EXPECT_EQ(back, c);
}

}  // namespace
}  // namespace kelvo::snapshot
