#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "standin/vt/search.h"
#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

using testing::Term;

// (start row, start column, end row, end column) of a match.
using Found = std::tuple<int64_t, int, int64_t, int>;

// The plain way: every line as a list of lower-cased code points with each one's cell,
// compared at every position.
std::vector<Found> naive(Terminal& t, const std::string& needle) {
  std::vector<uint32_t> want;
  for (size_t i = 0; i < needle.size();) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(needle.data() + i),
                              utf8proc_ssize_t(needle.size() - i), &cp);
    if (n <= 0) n = 1, cp = 0xFFFD;
    want.push_back(uint32_t(utf8proc_tolower(cp)));
    i += size_t(n);
  }
  std::vector<Found> out;
  uint64_t total = t.totalRows();
  for (uint64_t i = 0; i < total;) {
    std::vector<uint32_t> text;
    std::vector<std::pair<int64_t, int>> at;
    for (; i < total; ++i) {
      Row* r = t.rowAt(i);
      for (uint16_t x = 0; x < t.cols() && x < r->cells.size(); ++x) {
        Cell c = r->cells[x];
        unsigned w = cellWide(c);
        if (w == GHOSTTY_CELL_WIDE_SPACER_TAIL || w == GHOSTTY_CELL_WIDE_SPACER_HEAD) continue;
        uint32_t cp = cellCp(c);
        text.push_back(uint32_t(utf8proc_tolower(utf8proc_int32_t(cp ? cp : ' '))));
        at.emplace_back(int64_t(i), x);
      }
      if (!r->wrap) {
        ++i;
        break;
      }
    }
    for (size_t k = 0; k + want.size() <= text.size(); ++k) {
      if (!std::equal(want.begin(), want.end(), text.begin() + long(k))) continue;
      auto [er, ex] = at[k + want.size() - 1];
      if (cellWide(t.rowAt(uint64_t(er))->cells[size_t(ex)]) == GHOSTTY_CELL_WIDE_WIDE) ++ex;
      out.emplace_back(at[k].first, at[k].second, er, ex);
      k += want.size() - 1;
    }
  }
  return out;
}

std::vector<Found> searched(Terminal& t, const std::string& needle) {
  Search s(t);
  s.setText(needle);
  int ticks = 0;
  while (s.tick() != GHOSTTY_SEARCH_STATUS_COMPLETE) ++ticks;
  std::vector<Found> out;
  for (const Match& m : s.matches()) out.emplace_back(t.pinIndex(m.start), m.start.x, t.pinIndex(m.end), m.end.x);
  return out;
}

// Output with words in both cases, accented and wide letters, emoji, long wrapping lines,
// coloured blank cells, a wide letter pushed to the next row at the edge, and rewrites.
std::string generated(std::mt19937& rng, int lines) {
  static const char* const words[] = {"alpha", "Beta", "GAMMA", "straße", "STRASSE", "Ωμέγα", "ωΜΈΓΑ", "\u212Aelvin",
                                      "kelvin", "漢字", "漢", "🙂x", "e\u0301", "cafÉ", "x", "ab  cd"};
  std::string out;
  for (int i = 0; i < lines; ++i) {
    int n = int(rng() % 30) + 1;
    for (int w = 0; w < n; ++w) {
      out += words[rng() % std::size(words)];
      out += rng() % 5 ? " " : "  ";
    }
    switch (rng() % 6) {
      case 0: out += "\x1b[41m\x1b[K\x1b[m"; break;        // the rest of the row coloured blanks
      case 1: out += "\x1b[3D\x1b[1X"; break;              // a character erased in place
      case 2: out += "\x1b[1;1H\x1b[2@Zz\x1b[99;1H"; break;  // a row above shifted right
      default: break;
    }
    out += "\r\n";
  }
  return out;
}

TEST(VtSearch, MatchesAPlainScanOfTheSameText) {
  std::mt19937 rng(7);
  Term term(23, 6);
  term << generated(rng, 300);
  // A wide letter that no longer fits leaves a spacer at the row's end.
  term << std::string(22, 'q') << "漢字 tail\r\n";
  // A wrapped row whose end was erased afterwards: its blanks still part the two rows' text.
  term << "xxalp" << std::string(18, 'y') << "ha tail\x1b[A\x1b[6G\x1b[18X\x1b[99;1H\r\n";
  Terminal& t = term.t();
  ASSERT_GT(t.totalRows(), 300u);
  const std::vector<std::string> needles = {"alpha", "ALPHA", "a", " ", "  ", "ab  cd", "straße", "ss",
                                            "ωμέγα", "ΩΜΈΓΑ", "kelvin", "漢字", "字 ", "🙂", "x alpha", "é",
                                            "e\u0301", "q漢", "qq", "absent", "\xff", "l", "alpha tail", "p  "};
  for (const std::string& n : needles) {
    std::vector<Found> want = naive(t, n);
    EXPECT_EQ(searched(t, n), want) << n;
    if (n == "alpha" || n == "漢字" || n == "q漢") {
      EXPECT_FALSE(want.empty()) << n;
    }
  }
  // Rows the search has read change: rewritten, then reflowed to another width.
  term << "\x1b[2;1HALPHA漢字 rewritten\x1b[99;1H";
  EXPECT_EQ(searched(t, "alpha"), naive(t, "alpha"));
  ghostty_terminal_resize(term.h, 17, 6, 0, 0);
  for (std::string n : {"alpha", "漢字", "  ", "kelvin"}) EXPECT_EQ(searched(t, n), naive(t, n)) << n;
}

TEST(VtSearch, LongLinesAcrossManySlices) {
  Term term(40, 5);
  std::string line;
  for (int i = 0; i < 4000; ++i) line += i % 97 == 0 ? "Needle" : "hay";
  term << line << "\r\n" << line << "\r\n";
  Terminal& t = term.t();
  std::vector<Found> want = naive(t, "needle");
  EXPECT_EQ(want.size(), 2 * size_t(4000 / 97 + 1));
  EXPECT_EQ(searched(t, "needle"), want);
  EXPECT_EQ(searched(t, "yneedleh"), naive(t, "yneedleh"));
}

// The scrollback's text is kept between searches: it follows rows that scroll away, rows
// changed in place, rows a taller screen pulls back and pushes again, and an erased
// scrollback.
TEST(VtSearch, KeptTextFollowsTheScrollback) {
  std::mt19937 rng(11);
  Term term(20, 4);
  Terminal& t = term.t();
  term << generated(rng, 4500);
  ASSERT_GT(t.totalRows() * 20, 2 * TextBlock::kCells) << "text for more than one block";
  t.setScrollbackLimit(t.primary().history_bytes);
  auto same = [&](const char* when) {
    for (const char* n : {"alpha", "漢字", "ab  cd"}) EXPECT_EQ(searched(t, n), naive(t, n)) << when << ": " << n;
  };
  same("first read");
  same("kept");
  const uint64_t before = t.primary().evicted();
  term << generated(rng, 800);
  ASSERT_GT(t.primary().evicted(), before);
  same("rows scrolled away");
  Row* r = t.rowAt(t.historyRows() / 2);
  r->cells[3] = cellWith('Q', 0);
  t.touch(r);
  EXPECT_EQ(searched(t, "q"), naive(t, "q"));
  ASSERT_FALSE(naive(t, "q").empty());
  ghostty_terminal_resize(term.h, 20, 9, 0, 0);
  term << "\x1b[1;1H\x1b[2Kpulled alpha\x1b[9;1H";
  ghostty_terminal_resize(term.h, 20, 4, 0, 0);
  same("rows pulled back and pushed again");
  term << "\x1b[3J";
  same("scrollback erased");
  term << generated(rng, 40);
  same("written again");
}

TEST(VtSearch, MatchesStopAtTheCap) {
  Term term(40, 4);
  for (int i = 0; i < 4000; ++i) term << std::string(40, 'a');
  std::vector<Found> want = naive(term.t(), "a");
  ASSERT_GT(want.size(), 100000u);
  want.resize(100000);
  EXPECT_EQ(searched(term.t(), "a"), want);
}

}  // namespace
}  // namespace standin::vt
