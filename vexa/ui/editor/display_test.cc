#include "vexa/ui/editor/display.h"

#include <gtest/gtest.h>

#include <random>

namespace vexa::editor {
namespace {

block B(int64_t line, float height, bool below = false, bool sticky = false) {
  block b;
  b.line = line;
  b.height = height;
  b.below = below;
  b.sticky = sticky;
  return b;
}

advances fixed(float w = 10) { return {[w](char32_t, uint8_t) { return w; }, w}; }

TEST(Display, BreakOpportunities) {
  // foo.bar(baz): before bar, before "(" and before baz; never before "." or ")".
  std::string s = "foo.bar(baz)";
  std::vector<size_t> may;
  for (size_t i = 1; i < s.size(); ++i)
    if (canBreak(static_cast<unsigned char>(s[i - 1]), static_cast<unsigned char>(s[i]))) may.push_back(i);
  EXPECT_EQ(may, (std::vector<size_t>{4, 7, 8}));
  EXPECT_TRUE(canBreak(' ', 'a'));
  EXPECT_FALSE(canBreak(' ', ' '));
  EXPECT_FALSE(canBreak('a', ' '));
  EXPECT_TRUE(canBreak(U'中', U'文'));
}

TEST(Display, WrapBreaksAndIndent) {
  struct Case {
    std::string text;
    float width;
    std::vector<int64_t> want;
  } cases[] = {
      {"abc def", 100, {}},
      {"abcd efgh", 60, {5}},        // at the word
      {"abcdefghij", 40, {4, 8}},    // a word without opportunities is cut
      {"          ", 45, {4, 6, 8}},  // only spaces: cut where a space overflows, rows indented
      {"foo.bar(baz)", 90, {8}},     // the last opportunity before the overflow
      {"  abcdef", 50, {2, 6}},      // the word moves down and is indented by 2 widths
  };
  for (const auto& c : cases) EXPECT_EQ(wrapBreaks(c.text, {}, c.width, fixed()), c.want) << c.text;
  // Forty spaces of indent with a wrap width of 30 characters: the indent is 15 characters.
  EXPECT_FLOAT_EQ(wrapIndent(std::string(40, ' ') + "x", 300, fixed()), 150);
  // Bold runs measure with their own advances.
  advances a{[](char32_t, uint8_t f) { return f ? 20.f : 10.f; }, 10};
  EXPECT_EQ(wrapBreaks("aaaa bbbb", {{4, 1}}, 100, a), (std::vector<int64_t>{5}));
  EXPECT_TRUE(wrapBreaks("aaaa bbbb", {}, 100, a).empty());
}

// Brute force: the rows before a line are the sums over lines.
TEST(Display, RowCountsAgreeWithSumsUnderEdits) {
  std::mt19937 rng(7);
  wrapRows w;
  w.reset(50, true);
  std::vector<int64_t> truth(50, -1);  // -1 unknown
  for (int step = 0; step < 3000; ++step) {
    int op = static_cast<int>(rng() % 10);
    auto n = static_cast<int64_t>(truth.size());
    if (op < 6 && n > 0) {
      int64_t line = static_cast<int64_t>(rng() % static_cast<uint32_t>(n)), rows = 1 + rng() % 7;
      w.set(line, rows);
      truth[static_cast<size_t>(line)] = rows - 1;
    } else if (op < 9) {
      int64_t at = n ? static_cast<int64_t>(rng() % static_cast<uint32_t>(n)) : 0;
      int64_t rem = std::min<int64_t>(rng() % 3, n - at), add = rng() % 4;
      w.splice(at, rem, add);
      truth.erase(truth.begin() + at, truth.begin() + at + rem);
      truth.insert(truth.begin() + at, static_cast<size_t>(add), -1);
    } else {
      int64_t line = n ? static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 1)) : 0, sum = 0;
      for (int64_t i = 0; i < line; ++i) sum += std::max<int64_t>(truth[static_cast<size_t>(i)], 0);
      ASSERT_EQ(w.before(line), sum) << step;
    }
    int64_t known = 0;
    for (auto t : truth) known += t >= 0;
    ASSERT_EQ(w.known, known);
  }
  // A count above 16 bits is kept.
  w.reset(2, true);
  w.set(0, 200000);
  EXPECT_EQ(w.before(1), 199999);
}

TEST(Display, SpliceKeepsOtherCounts) {
  wrapRows w;
  w.reset(4, true);
  for (int i = 0; i < 4; ++i) w.set(i, 2);
  w.splice(1, 1, 2);  // line 1 split in two
  EXPECT_EQ(w.known, 3);
  EXPECT_TRUE(w.knownAt(0));
  EXPECT_FALSE(w.knownAt(1));
  EXPECT_FALSE(w.knownAt(2));
  EXPECT_TRUE(w.knownAt(3));
  EXPECT_EQ(w.before(5), 3);
}

TEST(Display, TopAndLineAtRoundTrip) {
  heights h;
  h.lh = 10;
  EXPECT_EQ(h.top(0), 0);
  EXPECT_EQ(h.lineAt(50), 0);
  h.setLines(20);
  h.wraps.reset(20, true);
  h.wraps.set(2, 3);  // line 2 has three rows
  h.hidden = {{5, 7}, {12, 12}};
  std::vector<block> bl = {
      B(6, 15, false, true),   // inside a fold, kept
      B(6, 40, true),    // inside a fold, dropped
      B(9, 5, true),
      B(1, 7),
  };
  h.setBlocks(bl);
  h.dirty = true;
  // Brute force tops from per-line heights.
  double y = 0;
  for (int64_t l = 0; l < 20; ++l) {
    EXPECT_DOUBLE_EQ(h.top(l), y) << l;
    auto g = h.geometry(l);
    EXPECT_DOUBLE_EQ(g.top, y);
    y = g.bottom;
    if (!g.hidden && g.below > g.rows) {
      EXPECT_EQ(h.lineAt(g.rows), l);
      EXPECT_EQ(h.lineAt(g.below - 0.5), l);
    }
  }
  EXPECT_DOUBLE_EQ(h.top(20), y);
  // Inside a hidden span: the line after it once its top is reached, else the line before.
  EXPECT_EQ(h.lineAt(h.top(8) - 1), 4);
  EXPECT_EQ(h.lineAt(h.top(8)), 8);
  auto g6 = h.geometry(6);
  EXPECT_TRUE(g6.hidden);
  EXPECT_DOUBLE_EQ(g6.bottom - g6.top, 15);
  EXPECT_EQ(h.lineAt(1e9), 19);
  EXPECT_EQ(h.lineAt(-5), 0);
}

TEST(Display, SetBlocksByIdentityThenValue) {
  heights h;
  h.setLines(3);
  std::vector<block> bl = {B(1, 4)};
  h.setBlocks(bl);
  h.update();
  EXPECT_FALSE(h.dirty);
  h.setBlocks(bl);  // the same list: nothing
  EXPECT_FALSE(h.dirty);
  std::vector<block> copy = bl;
  h.setBlocks(copy);  // equal contents: nothing dirty
  EXPECT_FALSE(h.dirty);
  copy[0].height = 5;
  std::vector<block> other = copy;
  h.setBlocks(other);
  EXPECT_TRUE(h.dirty);
  // Blocks beyond the line count are ignored.
  std::vector<block> far = {B(9, 100)};
  h.setBlocks(far);
  EXPECT_DOUBLE_EQ(h.top(3), 0);
}

}  // namespace
}  // namespace vexa::editor
