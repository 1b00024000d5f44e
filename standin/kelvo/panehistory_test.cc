#include "standin/kelvo/panehistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace standin::kelvo {
namespace {

void append(OutputTail& tail, std::string_view bytes) {
  ScanEffects fx;
  tail.Append(bytes, fx);
}

std::string numbered(int from, int to, std::string_view tail = "") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + std::string(tail) + "\r\n";
  return out;
}

// A page's lines as plain text: escape sequences out, split at the line breaks.
std::vector<std::string> plain(std::string_view rows) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < rows.size(); ++i) {
    char c = rows[i];
    if (c == '\x1b' && i + 1 < rows.size() && rows[i + 1] == '[') {
      for (i += 2; i < rows.size() && !(rows[i] >= 0x40 && rows[i] <= 0x7e); ++i) {
      }
    } else if (c == '\x1b' && i + 1 < rows.size() && rows[i + 1] == ']') {
      i = rows.find("\x1b\\", i);
      if (i == std::string_view::npos) break;
      ++i;
    } else if (c == '\n') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> lines(int from, int to, std::string_view tail = "") {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i) + std::string(tail));
  return out;
}

TEST(PaneHistory, PagesTheRowsBeforeAnIdInOrderWithStableIds) {
  OutputTail tail;
  PaneHistory h;
  append(tail, numbered(1, 100));
  // 100 lines and the cursor's empty one on a screen of 5: 96 rows went into the scrollback.
  ASSERT_EQ(h.Held(tail, 20, 5).next, 96);
  EXPECT_EQ(h.Held(tail, 20, 5).oldest, 0);
  PaneHistory::Page p = h.Before(tail, 20, 5, 96, 10);
  EXPECT_EQ(p.first, 86);
  EXPECT_EQ(p.count, 10);
  EXPECT_EQ(plain(p.rows), lines(87, 96));
  p = h.Before(tail, 20, 5, 86, 1000);
  EXPECT_EQ(p.first, 0);
  EXPECT_EQ(p.count, 86);
  EXPECT_EQ(plain(p.rows), lines(1, 86));
  EXPECT_EQ(h.Before(tail, 20, 5, 0, 10).count, 0);
  // Later output adds rows; the ids already handed out keep naming the same rows.
  append(tail, numbered(101, 150));
  EXPECT_EQ(h.Held(tail, 20, 5).next, 146);
  EXPECT_EQ(plain(h.Before(tail, 20, 5, 96, 10).rows), lines(87, 96));
  // Asked past the newest row: the newest rows.
  p = h.Before(tail, 20, 5, 1 << 30, 2);
  EXPECT_EQ(p.first, 144);
  EXPECT_EQ(plain(p.rows), lines(145, 146));
}

TEST(PaneHistory, APageRebuildsItsRowsStylesAndWraps) {
  OutputTail tail;
  PaneHistory h;
  const std::string out = "\x1b[1;31mred\x1b[0m plain \x1b[44mblue back\x1b[0m\r\n" +
                          std::string(45, 'w') + "\r\n\x1b]8;;https://example.com\x1b\\link\x1b]8;;\x1b\\\r\n" +
                          numbered(1, 10);
  append(tail, out);
  vt::Terminal ref(20, 5);
  ref.write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  const int64_t next = h.Held(tail, 20, 5).next;
  ASSERT_EQ(next, static_cast<int64_t>(ref.primary().history.size()));
  PaneHistory::Page p = h.Before(tail, 20, 5, next, next);
  ASSERT_EQ(p.count, next);
  // Replayed on a terminal of the pane's width, the page gives the scrollback's rows back.
  vt::Terminal back(20, static_cast<uint16_t>(next + 1));
  back.write(reinterpret_cast<const uint8_t*>(p.rows.data()), p.rows.size());
  for (int64_t i = 0; i < next; ++i) {
    const vt::Row& want = *ref.primary().history[static_cast<size_t>(i)];
    const vt::Row& got = *back.screen().active[static_cast<size_t>(i)];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(got.wrap, want.wrap);
    for (size_t x = 0; x < want.cells.size(); ++x) {
      EXPECT_EQ(vt::cellCp(got.cells[x]), vt::cellCp(want.cells[x])) << x;
      EXPECT_TRUE(got.style(vt::cellStyle(got.cells[x])) == want.style(vt::cellStyle(want.cells[x]))) << x;
      EXPECT_EQ(got.link(uint16_t(x)) != nullptr, want.link(uint16_t(x)) != nullptr) << x;
    }
  }
}

TEST(PaneHistory, ReflowedOrErasedRowsTakeNewIds) {
  OutputTail tail;
  PaneHistory h;
  // Lines of 30 characters take two rows at 20 columns.
  append(tail, numbered(1, 40, std::string(23, '.')));
  const int64_t narrow = h.Held(tail, 20, 5).next;
  ASSERT_EQ(narrow, 76);
  // At 40 columns a line is a row: the rows are new, and so are their ids.
  h.Resize(tail, 40, 5);
  const int64_t wide = h.Held(tail, 40, 5).next;
  EXPECT_EQ(wide, narrow + 36);
  EXPECT_EQ(h.Held(tail, 40, 5).oldest, narrow);
  EXPECT_EQ(h.Before(tail, 40, 5, narrow, 10).count, 0);
  PaneHistory::Page p = h.Before(tail, 40, 5, wide, 3);
  EXPECT_EQ(p.first, wide - 3);
  EXPECT_EQ(plain(p.rows), lines(34, 36, std::string(23, '.')));
  // Output before a resize is laid out, then reflowed with the rest.
  append(tail, std::string(30, 'x') + "\r\n");
  h.Resize(tail, 20, 5);
  h.Resize(tail, 40, 5);
  EXPECT_EQ(plain(h.Before(tail, 40, 5, h.Held(tail, 40, 5).next, 1).rows), lines(37, 37, std::string(23, '.')));
  // Erased: nothing older, and later rows do not reuse an id.
  const int64_t before = h.Held(tail, 40, 5).next;
  h.Clear(tail, false);
  tail.Clear();
  EXPECT_EQ(h.Before(tail, 40, 5, before, 10).count, 0);
  append(tail, numbered(1, 5) + "\x1b[3J" + numbered(6, 20));
  // The screen's rows then the first five lines scrolled up before the erase, fifteen after.
  EXPECT_EQ(h.Held(tail, 40, 5).next, before + 5 + 15);
  EXPECT_EQ(plain(h.Before(tail, 40, 5, h.Held(tail, 40, 5).next, 100).rows), lines(2, 16));
}

TEST(PaneHistory, LaysOutOnlyWhatTheTailStillHolds) {
  OutputTail tail(1000);
  PaneHistory h;
  append(tail, numbered(1, 500));
  const std::vector<std::string> shown = plain(tail.Snapshot());
  const int64_t next = h.Held(tail, 20, 5).next;
  ASSERT_GT(next, 0);
  PaneHistory::Page p = h.Before(tail, 20, 5, next, 10000);
  std::vector<std::string> held = plain(p.rows);
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(held.front(), shown.front());
  EXPECT_EQ(held.back(), "line 496");
}

}  // namespace
}  // namespace standin::kelvo
