// Byte streams to rows, cursor and styles, family by family, and the replies to reports.

#include <gtest/gtest.h>

#include <fstream>

#include "standin/vt/render.h"
#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

using testing::Term;

// One stream and the grid it must leave. cx and cy count from 0, while the cursor sequences in the
// input count from 1. In screen, trailing blanks of a row are cut too, and '>' marks the last cell
// left unused when a wide character does not fit there.
struct Case {
  const char* name;
  uint16_t cols, rows;
  std::string in;
  std::string screen;  // rows joined by '|', trailing blank rows cut
  int cx, cy;
};

class Streams : public ::testing::TestWithParam<Case> {};

TEST_P(Streams, GiveRowsAndCursor) {
  const Case& c = GetParam();
  Term t(c.cols, c.rows);
  t << c.in;
  EXPECT_EQ(t.screen(), c.screen);
  EXPECT_EQ(t.cursor(), std::make_pair(c.cx, c.cy));
}

// Literals are split where a hex digit follows a hex escape, as in "a\x07" "b", since the escape
// would swallow it. A full row leaves the cursor on its last column until more text comes: with
// five columns abcde ends at 4, 0 and abcdef at 1, 1. In left_right_margins the margins are
// columns 3 to 6, so abcd fills them, efg wraps to column 3 of the next row and the cursor ends at
// x 5.
const Case kCases[] = {
    // Printing, wrapping and the C0 controls.
    {"plain", 10, 3, "hello", "hello", 5, 0},
    {"crlf", 10, 3, "ab\r\ncd", "ab|cd", 2, 1},
    {"pending_wrap", 5, 3, "abcde", "abcde", 4, 0},
    {"wraps", 5, 3, "abcdef", "abcde|f", 1, 1},
    {"no_autowrap", 5, 3, "\x1b[?7labcdefg", "abcdg", 4, 0},
    {"backspace_tab", 20, 2, "ab\bc\tx", "ac      x", 9, 0},
    {"scrolls", 5, 2, "1\r\n2\r\n3", "2|3", 1, 1},
    {"bell_ignored", 5, 2, "a\x07" "b", "ab", 2, 0},
    // Cursor motion.
    {"cup", 10, 5, "\x1b[3;4Hx", "||   x", 4, 2},
    {"cup_clamped", 10, 5, "\x1b[99;99Hx", "||||         x", 9, 4},
    {"cuu_cud_cuf_cub", 10, 5, "\x1b[3;3H\x1b[A\x1b[2C\x1b[B\x1b[3Dx", "|| x", 2, 2},
    {"cha_vpa", 10, 5, "\x1b[5G\x1b[2dx", "|    x", 5, 1},
    {"cnl_cpl", 10, 5, "ab\x1b[2Ec\x1b[Fd", "ab|d|c", 1, 1},
    {"save_restore", 10, 3, "ab\x1b" "7cd\x1b" "8x", "abxd", 3, 0},
    // Erasing and editing.
    {"el0", 10, 2, "abcdef\x1b[3D\x1b[K", "abc", 3, 0},
    {"el1", 10, 2, "abcdef\x1b[3D\x1b[1K", "    ef", 3, 0},
    {"ed2", 10, 2, "abc\r\ndef\x1b[2J", "", 3, 1},
    {"ech", 10, 2, "abcdef\x1b[1G\x1b[2X", "  cdef", 0, 0},
    {"ich", 10, 2, "abcdef\x1b[1G\x1b[2@", "  abcdef", 0, 0},
    {"dch", 10, 2, "abcdef\x1b[2G\x1b[2P", "adef", 1, 0},
    {"il_dl", 5, 4, "a\r\nb\r\nc\x1b[2;1H\x1b[L", "a||b|c", 0, 1},
    {"dl", 5, 4, "a\r\nb\r\nc\x1b[1;1H\x1b[M", "b|c", 0, 0},
    {"rep", 10, 2, "x\x1b[3b", "xxxx", 4, 0},
    {"irm", 10, 2, "abc\x1b[1G\x1b[4hX\x1b[4l", "Xabc", 1, 0},
    {"decaln", 3, 2, "\x1b#8", "EEE|EEE", 0, 0},
    // Scrolling regions and margins.
    {"region_scroll", 5, 4, "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\n", "1|3||4", 0, 2},
    {"region_ri", 5, 4, "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[2;1H\x1bM", "1||2|4", 0, 1},
    {"su_sd", 5, 3, "1\r\n2\r\n3\x1b[S", "2|3", 1, 2},
    {"origin_mode", 5, 5, "\x1b[2;4r\x1b[?6h\x1b[1;1Hx", "|x", 1, 1},
    {"left_right_margins", 10, 2, "\x1b[?69h\x1b[3;6s\x1b[1;3Habcdefg", "  abcd|  efg", 5, 1},
    // Tabs.
    {"tab_set_clear", 20, 2, "\x1b[3g\x1b[5G\x1bH\x1b[1G\tx", "    x", 5, 0},
    {"cbt", 20, 2, "\x1b[12G\x1b[Zx", "        x", 9, 0},
    // Character sets.
    {"dec_graphics", 10, 2, "\x1b(0lqk\x1b(Bq", "\u250c\u2500\u2510q", 4, 0},
    {"shift_out", 10, 2, "\x1b)0a\x0eq\x0fq", "a\u2500q", 3, 0},
    {"uk", 5, 2, "\x1b(A#", "\u00a3", 1, 0},
    // UTF-8, wide characters and marks.
    {"utf8", 10, 2, "\xc3\xa9t\xc3\xa9", "\u00e9t\u00e9", 3, 0},
    {"bad_utf8", 10, 2, "a\xff" "b\xe2\x82" "c", "a\ufffdb\ufffdc", 5, 0},
    {"overlong", 10, 2, "\xc0\xaf", "\ufffd\ufffd", 2, 0},
    {"wide", 10, 2, "\xe4\xb8\xad\xe6\x96\x87", "\u4e2d\u6587", 4, 0},
    {"wide_at_edge", 5, 2, "abcd\xe4\xb8\xad", "abcd>|\u4e2d", 2, 1},
    {"combining", 10, 2, "e\xcc\x81x", "e\u0301x", 2, 0},
    {"overwrite_wide_half", 10, 2, "\xe4\xb8\xad\x1b[1Gx", "x", 1, 0},
    // Sequences end and abort as the grammar says.
    {"osc_bel", 10, 2, "\x1b]0;t\x07x", "x", 1, 0},
    {"osc_st", 10, 2, "\x1b]0;t\x1b\\x", "x", 1, 0},
    {"csi_can", 10, 2, "\x1b[3\x18x", "x", 1, 0},
    {"csi_sub", 10, 2, "\x1b[3\x1ax", "x", 1, 0},
    {"dcs_ignored", 10, 2, "\x1bPq#0;2;0;0;0\x1b\\x", "x", 1, 0},
    {"apc_ignored", 10, 2, "\x1b_Xyz\x1b\\x", "x", 1, 0},
    {"c0_inside_csi", 10, 2, "\x1b[2\rCx", "  x", 3, 0},
    {"too_many_params", 10, 2, std::string("\x1b[") + std::string(200, ';') + "1Cx", "x", 1, 0},
    {"huge_param", 10, 2, "\x1b[999999999999999Cx", "         x", 9, 0},
    {"c1_csi_utf8", 10, 2, "\xc2\x9b" "3Cx", "   x", 4, 0},
    // Counts past 16 bits are clamped to the size they meet, never wrapped.
    {"ich_65536", 10, 2, "abcdef\x1b[1;3H\x1b[65536@", "ab", 2, 0},
    {"ich_65537", 10, 2, "abcdef\x1b[1;3H\x1b[65537@", "ab", 2, 0},
    {"dch_65537", 10, 2, "abcdef\x1b[1;3H\x1b[65537P", "ab", 2, 0},
    {"ech_65537", 10, 2, "abcdef\x1b[1;3H\x1b[65537X", "ab", 2, 0},
    {"il_65537", 5, 3, "a\r\nb\r\nc\x1b[2;1H\x1b[65537L", "a", 0, 1},
    {"dl_65537", 5, 3, "a\r\nb\r\nc\x1b[2;1H\x1b[65537M", "a", 0, 1},
    {"su_65537", 5, 3, "a\r\nb\r\nc\x1b[65537S", "", 1, 2},
    {"sd_65537", 5, 3, "a\r\nb\r\nc\x1b[65537T", "", 1, 2},
    {"rep_65537", 3, 2, "x\x1b[65537b", "xxx|x", 1, 1},
    {"cht_65537", 20, 2, "\x1b[65537Ix", "                   x", 19, 0},
    // Margins that are refused change nothing, the cursor included.
    {"decstbm_refused", 10, 4, "\x1b[2;3Hx\x1b[3;3ry\x1b[4;2rz", "|  xyz", 5, 1},
    {"decslrm_refused", 10, 4, "\x1b[?69h\x1b[2;3Hx\x1b[4;4sy\x1b[6;2sz", "|  xyz", 5, 1},
    {"decstbm_refused_keeps_region", 5, 4, "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;3r\x1b[3;1H\n", "1|3||4", 0, 2},
    // Alternate screen.
    {"alt_screen", 10, 2, "main\x1b[?1049halt", "    alt", 7, 0},
    {"alt_back", 10, 2, "main\x1b[?1049halt\x1b[?1049l", "main", 4, 0},
    {"alt_left_twice", 10, 3, "\x1b[2;3H\x1b[?1049halt\x1b[?1049l\x1b[3;5H\x1b[?1049lx", "|  x", 3, 1},

    // Resets.
    {"ris", 10, 2, "abc\x1b" "c", "", 0, 0},
};

// Cases run as Families/Streams.GiveRowsAndCursor/plain and so on, so their names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, Streams, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text is read in steps of many bytes at a time: a run must end at the first byte that is
// not printable ASCII wherever it falls, as it does when the bytes come one by one.
TEST(Streams, PrintableRunsEndWhereverTheirEndFalls) {
  // The last entry is the opposite check: space and tilde are the bounds of printable ASCII and
  // must not end a run.
  const std::string enders[] = {"\x1f", "\x7f", "\x80", "\xff", "\xc3\xa9", "\r\n", "\x1b[1m", " ~"};
  for (const std::string& ender : enders) {
    for (size_t at = 0; at <= 40; ++at) {
      // The letters always number 40, so the ender moves from before the first letter to after the
      // last and, on a grid 30 columns wide, across the wrap as well.
      std::string in = std::string(at, 'a') + ender + std::string(40 - at, 'b');
      Term whole(30, 6), bytes(30, 6);
      whole << in;
      // Feeding single bytes also splits the two-byte character and the escape sequence, so the
      // parser has to keep its state between writes.
      for (char c : in) bytes << std::string_view(&c, 1);
      SCOPED_TRACE(::testing::Message() << "ender " << ::testing::PrintToString(ender) << " at " << at);
      EXPECT_EQ(whole.screen(), bytes.screen());
      EXPECT_EQ(whole.cursor(), bytes.cursor());
    }
  }
}

// --- styles ---------------------------------------------------------------------------------

struct SgrCase {
  const char* in;
  Style want;
};

// Builds an expected style. Arguments left out take the defaults, so st() is what a reset must
// give. u is the underline kind: SGR 4:3 gives 3 and SGR 21 gives 2.
Style st(Color fg = {}, Color bg = {}, Color ul = {}, uint16_t flags = 0, uint8_t u = 0) {
  Style s;
  s.fg = fg, s.bg = bg, s.ul = ul, s.flags = flags, s.underline = u;
  return s;
}
// The first member is the kind: 1 for a palette colour with its index next, 2 for a direct colour
// with its components in the last three members.
Color pal(uint8_t i) { return Color{1, i, 0, 0, 0}; }
Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{2, 0, r, g, b}; }

// The x printed after each sequence gives a cell that carries the style under test. Basic colours
// map onto the palette: 31 is index 1, the bright 91 is index 8 + 1 = 9. The colon form of an RGB
// colour may have an empty colour space field or none, with the same result. Cases that remove
// attributes set them first, and 24 must take the underline but leave bold.
TEST(Sgr, SemicolonAndColonForms) {
  const SgrCase cases[] = {
      {"\x1b[1;3;9m", st({}, {}, {}, kBold | kItalic | kStrike)},
      {"\x1b[2;5;7;8;53m", st({}, {}, {}, kFaint | kBlink | kInverse | kInvisible | kOverline)},
      {"\x1b[31;42m", st(pal(1), pal(2))},
      {"\x1b[91;102m", st(pal(9), pal(10))},
      {"\x1b[38;5;208;48;5;17m", st(pal(208), pal(17))},
      {"\x1b[38:5:208m", st(pal(208))},
      {"\x1b[38;2;1;2;3m", st(rgb(1, 2, 3))},
      {"\x1b[38:2::1:2:3m", st(rgb(1, 2, 3))},
      {"\x1b[38:2:1:2:3m", st(rgb(1, 2, 3))},
      {"\x1b[48:2::30:30:46m", st({}, rgb(30, 30, 46))},
      {"\x1b[4m", st({}, {}, {}, 0, 1)},
      {"\x1b[4:3m", st({}, {}, {}, 0, 3)},
      {"\x1b[4:5;58:5:1m", st({}, {}, pal(1), 0, 5)},
      {"\x1b[21m", st({}, {}, {}, 0, 2)},
      {"\x1b[58;2;9;8;7m", st({}, {}, rgb(9, 8, 7))},
      {"\x1b[1;31m\x1b[22;39m", st()},
      {"\x1b[1;4;31m\x1b[m", st()},
      {"\x1b[1;4:3m\x1b[24m", st({}, {}, {}, kBold)},
      {"\x1b[38;5m\x1b[1m", st({}, {}, {}, kBold)},  // an incomplete colour is dropped
  };
  for (const SgrCase& c : cases) {
    Term t(10, 2);
    t << c.in << "x";
    Cell cell = t.t().viewportRow(0)->cells[0];
    // A style id has a meaning only in its own row's table, so the lookup goes through the row
    // that holds the cell.
    EXPECT_EQ(t.t().viewportRow(0)->style(cellStyle(cell)), c.want) << ::testing::PrintToString(c.in);
  }
}

TEST(Sgr, ErasedCellsTakeTheBackground) {
  Term t(4, 2);
  // Both rows are erased under palette colour 4, then the second again under an RGB colour. Its
  // last cell is the one checked, so the erase has to reach the end of the line.
  t << "\x1b[44m\x1b[2J\x1b[48;2;1;2;3m\x1b[2;1H\x1b[K";
  Cell a = t.t().viewportRow(0)->cells[0], b = t.t().viewportRow(1)->cells[3];
  EXPECT_EQ(cellTag(a), unsigned(GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE));
  // An erased cell holds the background in its content field, here the palette index in the low 8
  // bits.
  EXPECT_EQ((a >> GHOSTTY_CELL_CONTENT_LSB) & 0xFF, 4u);
  EXPECT_EQ(cellTag(b), unsigned(GHOSTTY_CELL_CONTENT_BG_COLOR_RGB));
  // Red sits in the lowest byte, so 1, 2, 3 reads back as 0x030201.
  EXPECT_EQ((b >> GHOSTTY_CELL_CONTENT_LSB) & 0xFFFFFF, 0x030201u);
}

TEST(Graphemes, ClusterWithModeAndWidenOnPresentationSelector) {
  Term t(10, 2);
  GhosttyTerminalModeConfig m{2027, true};
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_MODE_DEFAULT, &m), 0);
  // A family emoji (with joiners) is one cell pair; a heart with VS16 widens.
  t << "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9x\xe2\x9d\xa4\xef\xb8\x8fy";
  Row* r = t.t().viewportRow(0);
  EXPECT_EQ(cellWide(r->cells[0]), unsigned(GHOSTTY_CELL_WIDE_WIDE));
  EXPECT_EQ(cellTag(r->cells[0]), unsigned(GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME));
  ASSERT_NE(r->grapheme(0), nullptr);
  // The cell keeps the base codepoint and the cluster only what follows it, so the first emoji is
  // not in the expected list. The pair takes columns 0 and 1, x column 2, the widened heart 3 and
  // 4 and y column 5, which puts the cursor at 6.
  EXPECT_EQ(std::vector<uint32_t>(r->cps(0).begin(), r->cps(0).end()), (std::vector<uint32_t>{0x200D, 0x1F469}));
  EXPECT_EQ(cellCp(r->cells[2]), uint32_t('x'));
  EXPECT_EQ(cellWide(r->cells[3]), unsigned(GHOSTTY_CELL_WIDE_WIDE));
  EXPECT_EQ(cellCp(r->cells[5]), uint32_t('y'));
  EXPECT_EQ(t.cursor(), std::make_pair(6, 0));
}

// Kitty's Unicode placeholders: U+10EEEE with up to three of the protocol's row and column
// diacritics. The widget reads which image part a cell shows from the cell's cluster, so
// every diacritic has to join the placeholder's cell, clustering on or off, and come back
// through the render state in order.
TEST(Graphemes, PlaceholderCellsKeepEveryDiacritic) {
  std::vector<uint32_t> marks;
  std::ifstream in(VT_TESTDATA "/kitty-placeholder-diacritics.txt");
  for (std::string line; std::getline(in, line);) {
    // Lines without the prefix are skipped. stoul stops at the first character that is no hex
    // digit, so text after the number is ignored.
    if (line.starts_with("U+")) marks.push_back(uint32_t(std::stoul(line.substr(2), nullptr, 16)));
  }
  // Ends the test when the file did not open or has another length, as the loops below index marks
  // in threes up to 296.
  ASSERT_EQ(marks.size(), 297u);
  for (bool clusters : {false, true}) {
    const uint16_t cols = 99;  // three marks a cell: 297 marks, 99 cells
    Term t(cols, 2);
    GhosttyTerminalModeConfig m{2027, clusters};
    ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_MODE_DEFAULT, &m);
    std::string s;
    for (size_t i = 0; i < marks.size(); i += 3) {
      appendCodepoint(s, 0x10EEEE);
      for (size_t k = i; k < i + 3; ++k) appendCodepoint(s, marks[k]);
    }
    t << s;
    // The 99 placeholders fill the row exactly, so the cursor rests on column 98. A mark that took
    // a cell of its own would push it to the second row.
    EXPECT_EQ(t.cursor(), std::make_pair(int(cols - 1), 0)) << "clusters " << clusters;
    GhosttyRenderState rs = nullptr;
    GhosttyRenderStateRowIterator it = nullptr;
    GhosttyRenderStateRowCells cells = nullptr;
    ghostty_render_state_new(nullptr, &rs);
    ghostty_render_state_row_iterator_new(nullptr, &it);
    ghostty_render_state_row_cells_new(nullptr, &cells);
    // The order matters: the state is updated from the terminal, the iterator is filled from the
    // state, and one step brings it to the first row, whose cells are then fetched.
    ASSERT_EQ(ghostty_render_state_begin_update(rs, t.h), 0);
    ghostty_render_state_get(rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, it);
    ASSERT_TRUE(ghostty_render_state_row_iterator_next(it));
    ghostty_render_state_row_get(it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, cells);
    for (uint16_t x = 0; x < cols; ++x) {
      ASSERT_EQ(ghostty_render_state_row_cells_select(cells, x), 0);
      uint32_t n = 0;
      ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n);
      // The count includes the base codepoint: 1 + 3 marks. It is asserted before the copy because
      // the buffer below has room for just four.
      ASSERT_EQ(n, 4u) << "cell " << x << " clusters " << clusters;
      uint32_t cps[4] = {};
      ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, cps);
      EXPECT_EQ(std::vector<uint32_t>(cps, cps + 4),
                (std::vector<uint32_t>{0x10EEEE, marks[x * 3u], marks[x * 3u + 1], marks[x * 3u + 2]}));
    }
    ghostty_render_state_row_cells_free(cells);
    ghostty_render_state_row_iterator_free(it);
    ghostty_render_state_free(rs);
  }
}

// A placement's columns and rows go up to 2^32 - 1: the cursor moved past it stays on the grid.
TEST(KittyPlacements, HugeSizesKeepTheCursorOnTheGrid) {
  // AAAA is base64 for three zero bytes, one 24-bit pixel, and ab puts the placement at column 2.
  // In "columns" the cursor stops at the right edge of the last row and ab has scrolled off. In
  // "rows" it advances one column, so z lands at x 3 on the last row. In "offset" it runs to the
  // right edge but stays on the first row.
  const Case cases[] = {
      {"columns", 10, 2, "ab\x1b_Ga=T,f=24,s=1,v=1,c=4294967295;AAAA\x1b\\z", "|         z", 9, 1},  // as many rows
      {"rows", 10, 2, "ab\x1b_Ga=T,f=24,s=1,v=1,c=1,r=4294967295;AAAA\x1b\\z", "|   z", 4, 1},
      {"offset", 10, 2, "ab\x1b_Ga=T,f=24,s=1,v=1,X=4294967295;AAAA\x1b\\z", "ab       z", 9, 0},
  };
  for (const Case& c : cases) {
    Term t(c.cols, c.rows);
    uint64_t limit = 1 << 20;
    ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_LIMIT, &limit), 0);
    t << c.in;
    EXPECT_EQ(t.screen(), c.screen) << c.name;
    EXPECT_EQ(t.cursor(), std::make_pair(c.cx, c.cy)) << c.name;
  }
}

// --- replies ------------------------------------------------------------------------------------

uintptr_t fixedAttributes(GhosttyTerminal, void*, GhosttyDeviceAttributes* out) {
  out->primary.conformance_level = 62;
  out->primary.features[0] = 22;
  out->primary.features_len = 1;
  out->secondary.device_type = 1;
  out->secondary.firmware_version = 10;
  return 1;
}
uintptr_t darkScheme(GhosttyTerminal, void*, int32_t* out) {
  *out = 1;
  return 1;
}
uintptr_t sizeOf(GhosttyTerminal, void*, GhosttySizeReportSize* out) {
  *out = {24, 80, 9, 18};
  // The order is rows, columns, cell width, cell height. The reply to 14t follows from it: 24 * 18
  // = 432 pixels high and 80 * 9 = 720 wide.
  return 1;
}

TEST(Replies, ByteForByte) {
  struct R {
    std::string in, out;
  };
  // An empty out means the request must stay unanswered, as for the title report. Colour replies
  // end with the terminator of their query, BEL or ST. Under origin mode the position is relative
  // to the region, so 2;3 comes back as 2;3 although the cursor is on row 3 of the screen. For the
  // keyboard flags, =2;2u adds 2 to the 5 in force and gives 7, and the alternate screen has a
  // stack of its own that starts at 0.
  const R cases[] = {
      {"\x1b[c", "\x1b[?62;22c"},
      {"\x1b[0c", "\x1b[?62;22c"},
      {"\x1b[>c", "\x1b[>1;10;0c"},
      {"\x1b[=c", "\x1bP!|00000000\x1b\\"},
      {"\x1b[5n", "\x1b[0n"},
      {"\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      {"\x1b[2;3H\x1b[?6n", "\x1b[?2;3;1R"},
      {"\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      {"\x1b[?2004$p", "\x1b[?2004;2$y"},
      {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
      {"\x1b[?9999$p", "\x1b[?9999;0$y"},
      {"\x1b[?65543$p", "\x1b[?65543;0$y"},
      {"\x1b[?65543l\x1b[?7$p", "\x1b[?7;1$y"},  // no mode number wraps onto autowrap
      {"\x1b[4$p", "\x1b[4;2$y"},
      {"\x1b[?7$p", "\x1b[?7;1$y"},
      {"\x1b[14t", "\x1b[4;432;720t"},
      {"\x1b[16t", "\x1b[6;18;9t"},
      {"\x1b[18t", "\x1b[8;24;80t"},
      {"\x1b]0;secret\x07\x1b[21t", ""},
      {"\x1b[?996n", "\x1b[?997;1n"},
      {"\x1b]10;?\x1b\\", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
      {"\x1b]11;?\x07", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      {"\x1b]4;1;#102030\x1b\\\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:1010/2020/3030\x1b\\"},
      {"\x1b]4;1;rgb:f/8/0\x1b\\\x1b]104;1\x1b\\\x1b]4;1;?\x1b\\", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      {"\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
      {"\x1b[1;38:5:2m\x1bP$qm\x1b\\", "\x1bP1$r0;1;38:5:2m\x1b\\"},
      {"\x1b[2;5r\x1bP$qr\x1b\\", "\x1bP1$r2;5r\x1b\\"},
      {"\x1bP$q\x1b[31mpwn\x1b\\", ""},
      {"\x1bP$qzz\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP+q544e\x1b\\", "\x1bP1+r544E=787465726D2D323536636F6C6F72\x1b\\"},
      {"\x1bP+q6a756e6b\x1b\\", "\x1bP0+r\x1b\\"},
      {"\x1b[?u", "\x1b[?0u"},
      {"\x1b[>5u\x1b[?u", "\x1b[?5u"},
      {"\x1b[>5u\x1b[=2;2u\x1b[?u", "\x1b[?7u"},
      {"\x1b[>5u\x1b[>1u\x1b[<u\x1b[?u", "\x1b[?5u"},
      {"\x1b[>5u\x1b[?1049h\x1b[?u", "\x1b[?0u"},
  };
  for (const R& c : cases) {
    // Modes, palette changes and flag stacks would carry over between cases, so each gets a new
    // terminal.
    Term t(80, 24);
    // A callback is passed as the function pointer itself, while plain values such as a mode
    // config go in by address.
    ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, reinterpret_cast<const void*>(&fixedAttributes));
    ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_COLOR_SCHEME, reinterpret_cast<const void*>(&darkScheme));
    ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_SIZE_REPORT, reinterpret_cast<const void*>(&sizeOf));
    t << c.in;
    EXPECT_EQ(t.take(), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(Progress, ValuesFitTheReport) {
  struct P {
    std::string in;
    int state, value;
  };
  // Values above 100 are cut to 100, so 300 gives 100. Negative values and a missing one are both
  // reported as -1.
  const P cases[] = {
      {"1;50", 1, 50}, {"1;300", 1, 100}, {"1;-1000", 1, -1}, {"1;-200", 1, -1}, {"3", 3, -1}, {"0;0", 0, 0},
  };
  for (const P& c : cases) {
    Term t(10, 2);
    // Static, so that the lambda can reach it without a capture. It outlives each round, hence the
    // clear.
    static std::vector<std::pair<int, int>> got;
    got.clear();
    // The plus turns the lambda into a plain function pointer, which is possible only without
    // captures.
    auto fn = +[](GhosttyTerminal, void*, const GhosttyTerminalProgressReport* p) -> uintptr_t {
      got.emplace_back(p->state, p->progress);
      return 0;
    };
    ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT, reinterpret_cast<const void*>(fn));
    t << "\x1b]9;4;" + c.in + "\x1b\\";
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{c.state, c.value}})) << c.in;
  }
}

// With no callback set, neither the primary nor the secondary request may be answered.
TEST(Replies, DeviceAttributesOnlyThroughTheCallback) {
  Term t(10, 2);
  t << "\x1b[c\x1b[>c";
  EXPECT_EQ(t.take(), "");
}

// Setting mode 2026, synchronized output, through the API must leave holds empty. The same mode
// set and reset in the stream records true, then false.
TEST(RenderHold, OnlyFromTheStream) {
  Term t(10, 2);
  GhosttyTerminalModeConfig m{2026, true};
  ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_MODE, &m);
  EXPECT_TRUE(t.holds.empty());
  t << "\x1b[?2026h" << "\x1b[?2026l";
  EXPECT_EQ(t.holds, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace standin::vt
