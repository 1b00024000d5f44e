// Styles and links by per-row ids: every cell keeps its own however many distinct ones the
// screen and the scrollback hold, through rewrites, scrolls inside margins and reflow.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

using testing::Term;

// What a cell should show.
struct Want {
  char ch = ' ';
  uint32_t rgb = 0;  // 0: the default colour
  int link = -1;     // index into the URIs, -1 for none
};

std::string uri(int i) { return fmt::format("https://example.com/{}", i); }

// The cell's colour and link as the emulator keeps them.
std::pair<uint32_t, int> stateOf(Row& r, uint16_t x) {
  Cell c = r.cells[x];
  const Style& s = r.style(cellStyle(c));
  uint32_t rgb = s.fg.tag == GHOSTTY_STYLE_COLOR_RGB ? uint32_t(s.fg.r) << 16 | s.fg.g << 8 | s.fg.b : 0;
  int link = -1;
  if (const Hyperlink* h = cellLinked(c) ? r.link(x) : nullptr) link = std::stoi(h->uri.substr(h->uri.rfind('/') + 1));
  return {rgb, link};
}

TEST(RowTables, ScreenOfDistinctColoursKeepsEveryOne) {
  // More distinct colours than a 16-bit id could number, on screen and in the scrollback.
  const uint16_t cols = 120, rows = 40;
  const int lines = 700;
  Term t(cols, rows);
  std::string s;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < cols; ++x) {
      uint32_t v = uint32_t(y * cols + x + 1);
      s += fmt::format("\x1b[38;2;{};{};{}m{}", v >> 16, (v >> 8) & 255, v & 255, char('a' + x % 26));
    }
    if (y + 1 < lines) s += "\r\n";
  }
  t << s;
  Terminal& term = t.t();
  ASSERT_EQ(term.totalRows(), uint64_t(lines));
  for (int y = 0; y < lines; ++y) {
    Row* r = term.rowAt(uint64_t(y));
    for (uint16_t x = 0; x < cols; ++x) {
      ASSERT_EQ(stateOf(*r, x).first, uint32_t(y * cols + x + 1)) << "row " << y << " col " << x;
    }
    EXPECT_LE(r->styles.items.size(), rowTableLimit(cols));
  }
}

TEST(RowTables, RewritesAndMarginScrollsKeepStylesAndLinks) {
  // A narrow screen makes rows drop unused ids often; cells move between rows when a region
  // inside left and right margins scrolls.
  const uint16_t cols = 6, rows = 4;
  Term t(cols, rows);
  std::vector<std::vector<Want>> want(rows, std::vector<Want>(cols));
  std::mt19937 rng(5);
  for (int i = 0; i < 4000; ++i) {
    if (rng() % 40 == 0) {
      // Scroll columns 2 to 5 up by one inside a left/right margin.
      t << "\x1b[?69h\x1b[2;5s\x1b[S\x1b[?69l";
      for (int y = 0; y < rows; ++y) {
        for (int x = 1; x <= 4; ++x) want[size_t(y)][size_t(x)] = y + 1 < rows ? want[size_t(y) + 1][size_t(x)] : Want{};
      }
      continue;
    }
    int x = int(rng() % cols), y = int(rng() % rows);
    Want w{char('a' + rng() % 26), uint32_t(rng() % 0xFFFFFF) + 1, rng() % 3 ? int(rng() % 50) : -1};
    std::string in = fmt::format("\x1b[{};{}H\x1b[38;2;{};{};{}m", y + 1, x + 1, w.rgb >> 16, (w.rgb >> 8) & 255,
                                 w.rgb & 255);
    if (w.link >= 0) in += fmt::format("\x1b]8;;{}\x1b\\", uri(w.link));
    in += w.ch;
    if (w.link >= 0) in += "\x1b]8;;\x1b\\";
    t << in;
    want[size_t(y)][size_t(x)] = w;
  }
  for (uint16_t y = 0; y < rows; ++y) {
    Row* r = t.t().viewportRow(y);
    EXPECT_LE(r->styles.items.size(), rowTableLimit(cols));
    EXPECT_LE(r->link_table.items.size(), rowTableLimit(cols));
    for (uint16_t x = 0; x < cols; ++x) {
      const Want& w = want[y][x];
      auto [rgb, link] = stateOf(*r, x);
      EXPECT_EQ(char(cellCp(r->cells[x]) ? cellCp(r->cells[x]) : ' '), w.ch) << y << "," << x;
      EXPECT_EQ(rgb, w.rgb) << y << "," << x;
      EXPECT_EQ(link, w.link) << y << "," << x;
    }
  }
  // The render state copies each row's own table; the C interface answers from it.
  GhosttyRenderState rs = nullptr;
  GhosttyRenderStateRowIterator it = nullptr;
  GhosttyRenderStateRowCells cells = nullptr;
  ghostty_render_state_new(nullptr, &rs);
  ghostty_render_state_row_iterator_new(nullptr, &it);
  ghostty_render_state_row_cells_new(nullptr, &cells);
  ASSERT_EQ(ghostty_render_state_begin_update(rs, t.h), 0);
  ghostty_render_state_get(rs, GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR, it);
  for (uint16_t y = 0; ghostty_render_state_row_iterator_next(it); ++y) {
    ghostty_render_state_row_get(it, GHOSTTY_RENDER_STATE_ROW_DATA_CELLS, cells);
    for (uint16_t x = 0; x < cols; ++x) {
      ASSERT_EQ(ghostty_render_state_row_cells_select(cells, x), 0);
      GhosttyStyle st{};
      st.size = sizeof(st);
      ghostty_render_state_row_cells_get(cells, GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE, &st);
      uint32_t rgb = st.fg_color.tag == GHOSTTY_STYLE_COLOR_RGB
                         ? uint32_t(st.fg_color.value.rgb.r) << 16 | st.fg_color.value.rgb.g << 8 | st.fg_color.value.rgb.b
                         : 0;
      EXPECT_EQ(rgb, want[y][x].rgb) << y << "," << x;
    }
  }
  ghostty_render_state_row_cells_free(cells);
  ghostty_render_state_row_iterator_free(it);
  ghostty_render_state_free(rs);
}

TEST(RowTables, ReflowCarriesStylesLinksAndLongClusters) {
  Term t(10, 3);
  t << "\x1b[38;2;1;2;3m\x1b]8;;https://example.com/7\x1b\\abcdefghij"
       "\x1b[38;2;4;5;6m\x1b]8;;\x1b\\k" "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85";
  ASSERT_EQ(ghostty_terminal_resize(t.h, 4, 3, 8, 16), 0);
  ASSERT_EQ(ghostty_terminal_resize(t.h, 13, 3, 8, 16), 0);
  // One line again: "abcdefghij" linked in the first colour, "k" and the cluster in the second.
  Terminal& term = t.t();
  Row* r = nullptr;
  for (uint64_t i = 0; i < term.totalRows() && !r; ++i) {
    if (cellCp(term.rowAt(i)->cells[0]) == 'a') r = term.rowAt(i);
  }
  ASSERT_TRUE(r) << t.screen();
  for (uint16_t x = 0; x < 10; ++x) {
    EXPECT_EQ(stateOf(*r, x), std::make_pair(0x010203u, 7)) << x;
  }
  EXPECT_EQ(stateOf(*r, 10), std::make_pair(0x040506u, -1));
  auto cps = r->cps(11);
  EXPECT_EQ(std::vector<uint32_t>(cps.begin(), cps.end()), (std::vector<uint32_t>{0x301, 0x302, 0x303, 0x304, 0x305}));
}

}  // namespace
}  // namespace standin::vt
