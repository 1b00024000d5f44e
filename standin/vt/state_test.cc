// The render state, scrollback, grid references, resizing, the formatter and dump/replay.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

using testing::format;
using testing::Term;

// Bundles a render state with the row iterator and cell reader its reads go through, and frees
// them together at the end of a test. Keep it as one local per test, since a copy would hold the
// same three handles and free them again.
struct Rs {
  GhosttyRenderState s = nullptr;
  GhosttyRenderStateRowIterator it = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
  Rs() {
    ghostty_render_state_new(nullptr, &s);
    ghostty_render_state_row_iterator_new(nullptr, &it);
    ghostty_render_state_row_cells_new(nullptr, &cells);
  }
  ~Rs() {
    ghostty_render_state_row_cells_free(cells);
    ghostty_render_state_row_iterator_free(it);
    ghostty_render_state_free(s);
  }
  // A failed ASSERT leaves only this helper: a failed begin skips the end call, while the calling
  // test runs on with its next line.
  void update(Term& t) {
    ASSERT_EQ(ghostty_render_state_begin_update(s, t.h), 0);
    ASSERT_EQ(ghostty_render_state_end_update(s), 0);
  }
  int dirty() {
    // Preset so that a read that writes nothing comes back as -1 instead of an indeterminate
    // value.
    int32_t d = -1;
    ghostty_render_state_get(s, GHOSTTY_RENDER_STATE_DATA_DIRTY, &d);
    return d;
  }
  // Per row: dirty flag and id.
  std::vector<std::pair<bool, uint64_t>> rows() {
    std::vector<std::pair<bool, uint64_t>> out;
    // Loads the shared iterator from the latest update, so each call of rows() lists the screen
    // from the top again. The iterator starts before the first row, hence next() in the loop
    // condition.
    ghostty_render_state_get(s, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, it);
    while (ghostty_render_state_row_iterator_next(it)) {
      bool d = false;
      GhosttyRenderStateRowId id{};
      ghostty_render_state_row_get(it, GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY, &d);
      ghostty_render_state_row_get(it, GHOSTTY_RENDER_STATE_ROW_DATA_ROW_ID, &id);
      // Only the first word of the id is kept, so tests compare rows by that word alone.
      out.emplace_back(d, id.bits[0]);
    }
    return out;
  }
};

TEST(RenderState, DirtyRowsAndStableIds) {
  Term t(10, 3);
  Rs rs;
  rs.update(t);
  EXPECT_EQ(rs.dirty(), GHOSTTY_RENDER_STATE_DIRTY_FULL);
  // Takes the full redraw as done; the next update is then judged only by what was written after
  // it.
  ghostty_render_state_clean(rs.s);
  t << "a\r\nb";
  rs.update(t);
  auto rows = rs.rows();
  EXPECT_EQ(rs.dirty(), GHOSTTY_RENDER_STATE_DIRTY_PARTIAL);
  EXPECT_TRUE(rows[0].first && rows[1].first);
  EXPECT_FALSE(rows[2].first);
  ghostty_render_state_clean(rs.s);
  // Nothing was written since the clean, so this update must report no change at all.
  rs.update(t);
  EXPECT_EQ(rs.dirty(), GHOSTTY_RENDER_STATE_DIRTY_FALSE);
  // Scrolling moves rows up with their ids.
  uint64_t id_b = rows[1].second;
  // "b" sits on row 1 with the cursor beside it. "c" fills row 2 and the line feed before "d"
  // scrolls by one, so the row of "b" arrives at row 0 and must bring its id along.
  t << "\r\nc\r\nd";
  rs.update(t);
  rows = rs.rows();
  EXPECT_EQ(rows[0].second, id_b);
  ghostty_render_state_clean(rs.s);
  // Only the width changes, from 10 to 12, and that alone must ask for a full redraw.
  ASSERT_EQ(ghostty_terminal_resize(t.h, 12, 3, 8, 16), 0);
  rs.update(t);
  EXPECT_EQ(rs.dirty(), GHOSTTY_RENDER_STATE_DIRTY_FULL);
}

TEST(RenderState, ReadsNeverTouchTheTerminal) {
  // Allocated by hand so that it can be destroyed while the render state lives on.
  auto* t = new Term(10, 2);
  *t << "\x1b[1;38;5;208mx\x1b[m e\xcc\x81";
  Rs rs;
  rs.update(*t);
  delete t;  // every read below comes from the copy
  ghostty_render_state_get(rs.s, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, rs.it);
  ASSERT_TRUE(ghostty_render_state_row_iterator_next(rs.it));
  GhosttyCellsView v{};
  ASSERT_EQ(ghostty_render_state_row_get(rs.it, GHOSTTY_RENDER_STATE_ROW_DATA_PACKED_CELLS, &v), 0);
  // The view spans the full width of the row, not just the three columns that were written.
  ASSERT_EQ(v.len, 10u);
  EXPECT_EQ(cellCp(v.ptr[0]), uint32_t('x'));
  ASSERT_EQ(ghostty_render_state_row_get(rs.it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, rs.cells), 0);
  ASSERT_EQ(ghostty_render_state_row_cells_select(rs.cells, 0), 0);
  GhosttyStyle s{};
  // The struct carries its own size, filled in before the call, as for the cursor further down.
  s.size = sizeof(s);
  ASSERT_EQ(ghostty_render_state_row_cells_get(rs.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &s), 0);
  EXPECT_TRUE(s.bold);
  EXPECT_EQ(s.fg_color.tag, GHOSTTY_STYLE_COLOR_PALETTE);
  EXPECT_EQ(s.fg_color.value.palette, 208);
  // Column 2 holds the "e" after "x" and the space. The bytes cc 81 are U+0301, a combining
  // accent, which joins that cell and makes its text two code points long.
  ASSERT_EQ(ghostty_render_state_row_cells_select(rs.cells, 2), 0);
  uint32_t n = 0;
  ghostty_render_state_row_cells_get(rs.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN, &n);
  ASSERT_EQ(n, 2u);
  // Room for exactly two code points, which is why the length is asserted before the call that
  // fills it.
  uint32_t buf[2];
  ghostty_render_state_row_cells_get(rs.cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF, buf);
  EXPECT_EQ(buf[0], uint32_t('e'));
  EXPECT_EQ(buf[1], 0x301u);
  GhosttyRenderStateCursor c{};
  c.size = sizeof(c);
  ghostty_render_state_get(rs.s, GHOSTTY_RENDER_STATE_DATA_CURSOR, &c);
  EXPECT_TRUE(c.viewport_has_value);
  // "x", the space and "e" take columns 0 to 2; the accent adds no width, so the cursor stands at
  // 3.
  EXPECT_EQ(c.viewport_x, 3);
}

TEST(Scrollback, LimitedByBytesWithEvictedReferencesRefused) {
  Term t(10, 2);
  // Small enough that the 500 lines below cannot all be kept.
  size_t limit = 4096;
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT, &limit), 0);
  t << "first\r\n";
  GhosttyPoint p{GHOSTTY_POINT_SCREEN, {}};
  p.value.coordinate = {0, 0};
  GhosttyGridRef ref{};
  ASSERT_EQ(ghostty_terminal_grid_ref(t.h, p, &ref), 0);
  GhosttyCell cell = 0;
  ASSERT_EQ(ghostty_grid_ref_cell(&ref, &cell), 0);
  EXPECT_EQ(cellCp(cell), uint32_t('f'));
  for (int i = 0; i < 500; ++i) t << "line\r\n";
  size_t rows = 0, bytes = 0;
  ghostty_terminal_get(t.h, GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS, &rows);
  ghostty_terminal_get(t.h, GHOSTTY_TERMINAL_DATA_SCROLLBACK_BYTES, &bytes);
  EXPECT_GT(rows, 0u);
  // Fewer rows than lines were written, which proves that eviction took place and makes the
  // refusal below meaningful.
  EXPECT_LT(rows, 500u);
  EXPECT_LE(bytes, limit);
  // The first row is gone: its reference is refused rather than read.
  EXPECT_NE(ghostty_grid_ref_cell(&ref, &cell), 0);
  // Left unset on purpose: the call is expected to fail, and neither value is read afterwards.
  uint16_t x;
  uint32_t y;
  EXPECT_NE(ghostty_terminal_point_from_grid_ref(t.h, &ref, GHOSTTY_POINT_SCREEN, &x, &y), 0);
}

TEST(Scrollback, ViewportStaysOnItsRowsWhileOutputArrives) {
  Term t(10, 2);
  for (int i = 0; i < 10; ++i) t << std::to_string(i) << "\r\n";
  GhosttyTerminalScrollViewport up{GHOSTTY_SCROLL_VIEWPORT_DELTA, {}};
  // Ten lines and the empty one after them make eleven rows, two on screen and nine in the
  // scrollback. Three up from index 9 puts the top of the viewport at index 6.
  up.value.delta = -3;
  ghostty_terminal_scroll_viewport(t.h, up);
  std::string before = t.row(0);
  t << "x\r\ny\r\n";
  EXPECT_EQ(t.row(0), before);
  // Starts as true so that a call that writes nothing fails the check below.
  bool bottom = true;
  ghostty_terminal_get(t.h, GHOSTTY_TERMINAL_DATA_VIEWPORT_AT_BOTTOM, &bottom);
  EXPECT_FALSE(bottom);
}

TEST(Resize, ReflowsAndPullsBack) {
  Term t(10, 3);
  t << "0123456789abcde\r\nxy";
  EXPECT_EQ(t.screen(), "0123456789|abcde|xy");
  ASSERT_EQ(ghostty_terminal_resize(t.h, 5, 3, 8, 16), 0);
  // Three rows of the first line and one of the second: the top goes into the scrollback.
  EXPECT_EQ(t.screen(), "56789|abcde|xy");
  // The text needs four rows at this width and one has left the screen, so "xy" ends on the last
  // row with the cursor just after it.
  EXPECT_EQ(t.cursor(), std::make_pair(2, 2));
  EXPECT_EQ(t.t().historyRows(), 1u);
  // At 20 columns the long line fits one row again. The part in the scrollback has to rejoin it,
  // and the cursor moves up with "xy" to row 1.
  ASSERT_EQ(ghostty_terminal_resize(t.h, 20, 3, 8, 16), 0);
  EXPECT_EQ(t.screen(), "0123456789abcde|xy");
  EXPECT_EQ(t.cursor(), std::make_pair(2, 1));
  // Growing by rows pulls the scrollback back in.
  Term u(5, 2);
  // Two rows hold "c" and "d" while "a" and "b" are in the scrollback. Two more rows bring both
  // back, which shifts the cursor from row 1 to row 3.
  u << "a\r\nb\r\nc\r\nd";
  ASSERT_EQ(ghostty_terminal_resize(u.h, 5, 4, 8, 16), 0);
  EXPECT_EQ(u.screen(), "a|b|c|d");
  EXPECT_EQ(u.cursor(), std::make_pair(1, 3));
}

// A reflow gives every old row back; rows of the old width keep no cells as spares, whether
// the screen narrowed (the wide rows' memory) or widened (cells too short for any row).
TEST(Resize, OldRowsKeepNoCellsOfTheOldWidth) {
  for (auto [from, to] : {std::pair<uint16_t, uint16_t>{120, 40}, {40, 120}}) {
    Term t(from, 10);
    const std::string line(100, 'x');
    for (int i = 0; i < 2000; ++i) t << line << "\r\n";
    const size_t held = t.t().historyRows();
    // Makes sure there is a long history to reflow; with a short one the checks below would show
    // little.
    ASSERT_GT(held, 1000u);
    ASSERT_EQ(ghostty_terminal_resize(t.h, to, 10, 8, 16), 0);
    // At most a few spare rows of the new width, none of the old.
    EXPECT_LE(t.t().spareRowBytes(), size_t{64} * to * sizeof(Cell)) << from << " to " << to;
    // A line of 100 characters takes three rows at 40 columns and one at 120, so widening leaves
    // about a third of the rows. A quarter is a floor just below that.
    EXPECT_GT(t.t().historyRows(), held / 4) << "the history stays";
  }
}

TEST(Resize, WideCharacterMovesWithSpacerHead) {
  Term t(6, 2);
  // At six columns the wide character takes columns 4 and 5. At five only column 4 is left, too
  // little for it, so it moves to the next row and a spacer head, shown as ">", fills the gap.
  t << "abcd\xe4\xb8\xad";
  ASSERT_EQ(ghostty_terminal_resize(t.h, 5, 2, 8, 16), 0);
  EXPECT_EQ(t.screen(), "abcd>|\u4e2d");
}

TEST(Resize, HugeSizesAreRefusedAndExtremeWidthsStayBounded) {
  GhosttyTerminal none = nullptr;
  EXPECT_EQ(ghostty_terminal_new(nullptr, &none, 65535, 65535), GHOSTTY_LIMIT);
  EXPECT_EQ(none, nullptr);

  // A tall, one-column screen full of lines, then as wide as possible: every line would be a
  // row of 65535 cells; only what the screen and the scrollback's limit hold is made.
  Term t(1, 65535);
  std::string lines;
  for (int i = 0; i < 65535; ++i) lines += "x\r\n";
  // With one column "end" takes three rows, joined by soft wraps. Reflowed to full width it
  // becomes one row, the only one the new screen has room for.
  t << lines << "end";
  ASSERT_EQ(ghostty_terminal_resize(t.h, 65535, 1, 8, 16), 0);
  EXPECT_EQ(t.screen(), "end");
  EXPECT_LE(t.t().historyRows() * 65535 * sizeof(standin::vt::Cell), t.t().scrollbackLimit());
  EXPECT_GT(t.t().historyRows(), 0u);

  // Too many cells: refused, nothing changes.
  EXPECT_EQ(ghostty_terminal_resize(t.h, 65535, 65535, 8, 16), GHOSTTY_LIMIT);
  // The limit is met from both sides: 2048 by 1025 is 2,099,200 cells and refused, while 2048 by
  // 1024, or 2,097,152, is accepted below.
  EXPECT_EQ(ghostty_terminal_resize(t.h, 2048, 1025, 8, 16), GHOSTTY_LIMIT);
  EXPECT_EQ(t.t().cols(), 65535);
  EXPECT_EQ(t.t().rows(), 1);
  ASSERT_EQ(ghostty_terminal_resize(t.h, 2048, 1024, 8, 16), 0);
  ASSERT_EQ(ghostty_terminal_resize(t.h, 1, 65535, 8, 16), 0);
  auto [x, y] = t.cursor();
  // Guards the subtraction below, where y - 3 must not go below row 0.
  ASSERT_GE(y, 3);
  // Back at one column "end" is split over three rows again, with the last "x" line above it.
  EXPECT_EQ(t.row(uint16_t(y - 3)) + t.row(uint16_t(y - 2)) + t.row(uint16_t(y - 1)) + t.row(uint16_t(y)), "xend");
}

TEST(Resize, SavedCursorBelowTheTextKeepsItsRow) {
  Term t(10, 5);
  // Three line feeds put the cursor on row 3, where ESC 7 saves it; the move then goes to column 2
  // of row 0. The literal is split because "\x1b7" would be read as a single, longer hex escape.
  t << "ab\r\n\r\n\r\n\x1b" "7\x1b[1;3H";
  ASSERT_EQ(ghostty_terminal_resize(t.h, 20, 5, 8, 16), 0);
  EXPECT_EQ(t.cursor(), std::make_pair(2, 0));
  t << "\x1b" "8";
  EXPECT_EQ(t.cursor(), std::make_pair(0, 3));
}

// A default set by the widget shows only where the program has not set the colour itself.
TEST(Colors, ProgramColourWinsOverNewDefaultUntilReset) {
  // One colour with its options and the sequences by which a program sets and resets it. Each case
  // runs on a fresh terminal, so no colour carries over.
  struct Case {
    int set_opt, data, default_data;
    const char *program, *reset;
  };
  const Case cases[] = {
      {GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND, GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND,
       GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT, "\x1b]10;rgb:11/22/33\x07", "\x1b]110\x07"},
      {GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND, GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND,
       GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT, "\x1b]11;rgb:11/22/33\x1b\\", "\x1b]111\x1b\\"},
      {GHOSTTY_TERMINAL_OPT_COLOR_CURSOR, GHOSTTY_TERMINAL_DATA_COLOR_CURSOR,
       GHOSTTY_TERMINAL_DATA_COLOR_CURSOR_DEFAULT, "\x1b]12;#112233\x07", "\x1b]112\x07"},
  };
  auto get = [](Term& t, int data) {
    GhosttyColorRgb c{};
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_EQ(ghostty_terminal_get(t.h, data, &c), 0);
    return std::array<int, 3>{c.r, c.g, c.b};
  };
  const GhosttyColorRgb first{0xa0, 0xa0, 0xa0}, second{0xb0, 0xb0, 0xb0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Term t(10, 2);
    ASSERT_EQ(ghostty_terminal_set(t.h, c.set_opt, &first), 0);
    t << c.program;
    // The new default arrives while the program's colour is in force: the effective colour stays
    // 11/22/33 and only the default reads b0.
    ASSERT_EQ(ghostty_terminal_set(t.h, c.set_opt, &second), 0);
    EXPECT_EQ(get(t, c.data), (std::array<int, 3>{0x11, 0x22, 0x33}));
    EXPECT_EQ(get(t, c.default_data), (std::array<int, 3>{0xb0, 0xb0, 0xb0}));
    t << c.reset;
    EXPECT_EQ(get(t, c.data), (std::array<int, 3>{0xb0, 0xb0, 0xb0}));
    // Once reset, defaults show again at once; a full reset forgets the program's colour too.
    ASSERT_EQ(ghostty_terminal_set(t.h, c.set_opt, &first), 0);
    EXPECT_EQ(get(t, c.data), (std::array<int, 3>{0xa0, 0xa0, 0xa0}));
    // Sets the colour once more, then sends ESC c. The default set next must show, which it would
    // not if the reset had kept the program's claim on the colour.
    t << c.program << "\x1b" "c";
    ASSERT_EQ(ghostty_terminal_set(t.h, c.set_opt, &second), 0);
    EXPECT_EQ(get(t, c.data), (std::array<int, 3>{0xb0, 0xb0, 0xb0}));
  }

  // The palette, entry by entry.
  Term t(10, 2);
  std::array<GhosttyColorRgb, 256> pal{};
  pal.fill(first);
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, pal.data()), 0);
  t << "\x1b]4;1;rgb:11/22/33;2;rgb:44/55/66\x07";
  pal.fill(second);
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, pal.data()), 0);
  std::array<GhosttyColorRgb, 256> now{};
  // Reads the whole palette anew for each lookup, so an entry never comes from before the last
  // write.
  auto entry = [&](int i) {
    EXPECT_EQ(ghostty_terminal_get(t.h, GHOSTTY_TERMINAL_DATA_COLOR_PALETTE, now.data()), 0);
    return std::array<int, 3>{now[i].r, now[i].g, now[i].b};
  };
  EXPECT_EQ(entry(0), (std::array<int, 3>{0xb0, 0xb0, 0xb0}));
  EXPECT_EQ(entry(1), (std::array<int, 3>{0x11, 0x22, 0x33}));
  EXPECT_EQ(entry(2), (std::array<int, 3>{0x44, 0x55, 0x66}));
  // With an index only that entry is given back, so entry 2 keeps the program's colour. The bare
  // 104 further down gives back the whole table.
  t << "\x1b]104;1\x07";
  EXPECT_EQ(entry(1), (std::array<int, 3>{0xb0, 0xb0, 0xb0}));
  EXPECT_EQ(entry(2), (std::array<int, 3>{0x44, 0x55, 0x66}));
  t << "\x1b]104\x07";
  pal.fill(first);
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_COLOR_PALETTE, pal.data()), 0);
  EXPECT_EQ(entry(2), (std::array<int, 3>{0xa0, 0xa0, 0xa0}));
}

TEST(Formatter, PlainTextUnwrapsAndTrims) {
  Term t(5, 4);
  t << "abcdefg\r\nhi   \r\n";
  // The two calls differ only in the third argument: when true, "abcde" and "fg" are joined across
  // the soft wrap. Both drop the blanks after "hi" and the empty last row.
  EXPECT_EQ(format(t, false, true, true), "abcdefg\nhi");
  EXPECT_EQ(format(t, false, false, true), "abcde\nfg\nhi");
}

TEST(Formatter, SelectionText) {
  Term t(10, 3);
  t << "hello world\r\nsecond";
  GhosttySelection all{};
  ASSERT_EQ(ghostty_terminal_select_all(t.h, &all), 0);
  // The selection is put on the terminal first, as the format call below is handed no other.
  ASSERT_EQ(ghostty_terminal_set(t.h, GHOSTTY_TERMINAL_OPT_SELECTION, &all), 0);
  GhosttyTerminalSelectionFormatOptions o{sizeof(o), GHOSTTY_FORMATTER_PLAIN, true, true, nullptr};
  uint8_t* p = nullptr;
  size_t n = 0;
  ASSERT_EQ(ghostty_terminal_selection_format_alloc(t.h, nullptr, o, &p, &n), 0);
  // The text is built from pointer and length, so no terminating zero is relied on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n), "hello world\nsecond");
  ghostty_free(nullptr, p, n);
}

TEST(Formatter, ModifyOtherKeysShowsInKeyboardState) {
  Term t(10, 2);
  GhosttyPoint p{GHOSTTY_POINT_VIEWPORT, {}};
  GhosttyGridRef ref{};
  ASSERT_EQ(ghostty_terminal_grid_ref(t.h, p, &ref), 0);
  // Start and end are the same cell, which keeps the screen text in the output down to one cell.
  GhosttySelection one{sizeof(one), ref, ref, false};
  GhosttyFormatterTerminalOptions o{};
  o.size = sizeof(o);
  o.emit = GHOSTTY_FORMATTER_VT;
  o.extra.keyboard = true;
  o.selection = &one;
  auto has = [&] {
    GhosttyFormatter f = nullptr;
    EXPECT_EQ(ghostty_formatter_terminal_new(nullptr, &f, t.h, o), 0);
    uint8_t* b = nullptr;
    size_t n = 0;
    ghostty_formatter_format_alloc(f, nullptr, &b, &n);
    // Searched before the free below, because the view points into that buffer.
    bool found = std::string_view(reinterpret_cast<char*>(b), n).find("\x1b[>4;2m") != std::string_view::npos;
    ghostty_free(nullptr, b, n);
    ghostty_formatter_free(f);
    return found;
  };
  // Checked before the sequence is sent, so that the later match can only come from it.
  EXPECT_FALSE(has());
  t << "\x1b[>4;2m";
  EXPECT_TRUE(has());
}

}  // namespace
}  // namespace standin::vt
