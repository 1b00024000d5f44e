#include "vexa/internal/diff/diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "vexa/internal/diff/differ.h"
#include "vexa/internal/diff/print_test.h"

namespace vexa::diff {

namespace {

using Strings = std::vector<std::string>;

// Hunks are ordered, disjoint, and turn a into b when their b lines replace their a lines.
void expectRebuilds(const Strings& a, const Strings& b, const std::vector<Hunk>& hs) {
  Strings out;
  int i = 0;
  int lastB = 0;
  for (const Hunk& h : hs) {
    ASSERT_LE(i, h.A0);
    ASSERT_LE(lastB, h.B0);
    ASSERT_LE(h.A0, h.A1);
    ASSERT_LE(h.B0, h.B1);
    ASSERT_TRUE(h.A0 < h.A1 || h.B0 < h.B1) << ::testing::PrintToString(h);
    ASSERT_EQ(h.A0 - i, h.B0 - lastB) << "equal stretch lengths differ before " << ::testing::PrintToString(h);
    for (; i < h.A0; ++i) out.push_back(a[i]);
    for (int j = h.B0; j < h.B1; ++j) out.push_back(b[j]);
    i = h.A1;
    lastB = h.B1;
  }
  for (; i < static_cast<int>(a.size()); ++i) out.push_back(a[i]);
  EXPECT_EQ(out, b);
}

Strings lines(std::string_view text) {
  Strings out;
  for (std::string_view l : base::text::Split(text, '\n')) out.emplace_back(l);
  return out;
}

TEST(DiffTest, EqualAndEmpty) {
  EXPECT_TRUE(Lines(Strings{}, Strings{}).empty());
  Strings a = {"x", "y", "x"};
  EXPECT_TRUE(Lines(a, a).empty());
  EXPECT_EQ(Lines(Strings{}, a), (std::vector<Hunk>{{0, 0, 0, 3}}));
  EXPECT_EQ(Lines(a, Strings{}), (std::vector<Hunk>{{0, 3, 0, 0}}));
}

TEST(DiffTest, SmallCases) {
  struct Case {
    Strings a, b;
    std::vector<Hunk> want;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c", "d"}, {{3, 3, 3, 4}}},
      {{"a", "b", "c"}, {"a", "c"}, {{1, 2, 1, 1}}},
      {{"a", "b", "c"}, {"a", "B", "c"}, {{1, 2, 1, 2}}},
      // Trailing white space is a change.
      {{"a", "b", "c"}, {"a", "b ", "c"}, {{1, 2, 1, 2}}},
      {{"a", "b", "c", "d"}, {"b", "a", "c", "e"}, {{0, 1, 0, 0}, {2, 2, 1, 2}, {3, 4, 3, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<Hunk> got = Lines(c.a, c.b);
    EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
    expectRebuilds(c.a, c.b, got);
  }
}

// A new function between two others: the hunk starts at the new function's first line and
// takes its closing brace and the blank line after it, not the previous function's.
TEST(DiffTest, IndentHeuristicPlacesInsertedFunction) {
  Strings a = lines("func a() {\n\tx()\n}\n\nfunc c() {\n\ty()\n}\n");
  Strings b = lines("func a() {\n\tx()\n}\n\nfunc b() {\n\tz()\n}\n\nfunc c() {\n\ty()\n}\n");
  EXPECT_EQ(Lines(a, b), (std::vector<Hunk>{{4, 4, 4, 8}}));
  // The same in the other direction.
  EXPECT_EQ(Lines(b, a), (std::vector<Hunk>{{4, 8, 4, 4}}));
}

// A deletion that could slide stays lined up with the change on the other side.
TEST(DiffTest, SlidingBlockStaysAlignedWithOtherSide) {
  // The deleted "q" could be either one; the second lines up with the inserted "s".
  Strings a = {"p", "q", "q", "r"};
  Strings b = {"p", "q", "s", "r"};
  EXPECT_EQ(Lines(a, b), (std::vector<Hunk>{{2, 3, 2, 3}}));
  EXPECT_EQ(Lines(b, a), (std::vector<Hunk>{{2, 3, 2, 3}}));
}

TEST(DiffTest, MeasureAndScore) {
  EXPECT_EQ(lineIndent("    x"), 4);
  EXPECT_EQ(lineIndent("\tx"), 8);
  EXPECT_EQ(lineIndent("  \tx"), 8);
  EXPECT_EQ(lineIndent(" \t \tx"), 16);
  EXPECT_EQ(lineIndent(" \r\n"), -1);
  EXPECT_EQ(lineIndent(""), -1);
  EXPECT_EQ(lineIndent(std::string(300, ' ') + "x"), 200);

  std::vector<std::string_view> ls = {"a", "", "", "  b", "    c"};
  splitMeasure m = measure(ls, 3);
  EXPECT_EQ(m.indent, 2);
  EXPECT_EQ(m.preBlank, 2);
  EXPECT_EQ(m.preIndent, 0);
  EXPECT_EQ(m.postIndent, 4);
  EXPECT_FALSE(m.endOfFile);
  m = measure(ls, 5);
  EXPECT_TRUE(m.endOfFile);
  EXPECT_EQ(m.indent, -1);
  // Twenty blank lines stop the walk with indent 0.
  std::vector<std::string_view> blanks(25, "");
  blanks.push_back("x");
  m = measure(blanks, 25);
  EXPECT_EQ(m.preBlank, 20);
  EXPECT_EQ(m.preIndent, 0);

  score s;
  s.add(splitMeasure{false, 4, 1, 0, 0, -1});  // indented after a blank: +10, -30
  EXPECT_EQ(s.effectiveIndent, 4);
  EXPECT_EQ(s.penalty, -20);
  score t;
  t.add(splitMeasure{true, -1, 0, -1, 0, -1});  // start and end of file, a blank split
  EXPECT_EQ(t.penalty, 1 + 21 - 30 + 6);
  EXPECT_EQ(t.effectiveIndent, -1);
  EXPECT_EQ(compareScores(s, t), 60 + (-20 - (-2)));
}

// Every common line occurs more than 64 times: the histogram gives up and Myers answers.
TEST(DiffTest, RepetitiveInputFallsBackToMyers) {
  std::mt19937 rng(7);
  Strings a, b;
  for (int i = 0; i < 3000; ++i) a.push_back(i % 3 == 0 ? "}" : i % 3 == 1 ? "" : "{");
  b = a;
  for (int k = 0; k < 40; ++k) {
    std::uniform_int_distribution<size_t> at(0, b.size() - 1);
    b.erase(b.begin() + at(rng));
    b.insert(b.begin() + at(rng), k % 2 ? "{" : "}");
  }
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  int fallbacks = 0;
  std::vector<Hunk> got = diff::lines(va, vb, &fallbacks);
  EXPECT_GT(fallbacks, 0);
  expectRebuilds(a, b, got);
}

// Unrelated inputs that share only frequent lines end quickly through the cost limit.
TEST(DiffTest, UnrelatedInputsEndWithinCostLimit) {
  std::mt19937 rng(11);
  Strings a, b;
  std::uniform_int_distribution<int> pick(0, 99);
  for (int i = 0; i < 20000; ++i) {
    a.push_back(pick(rng) < 30 ? "" : "a" + std::to_string(pick(rng) % 3));
    b.push_back(pick(rng) < 30 ? "" : "b" + std::to_string(pick(rng) % 3) + "a" + std::to_string(i % 2));
  }
  // The common lines: blank ones and every tenth line of a copied over.
  for (int i = 0; i < 20000; i += 10) b[i] = a[i];
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  int fallbacks = 0;
  std::vector<Hunk> got = diff::lines(va, vb, &fallbacks);
  EXPECT_GT(fallbacks, 0);
  expectRebuilds(a, b, got);
}

TEST(DiffTest, IntsTakesAnyIds) {
  std::vector<int32_t> a = {-5, 1000000, 7, -5}, b = {1000000, 7, 8, -5};
  EXPECT_EQ(Ints(a, b), (std::vector<Hunk>{{0, 1, 0, 0}, {3, 3, 2, 3}}));
  auto [ia, ib] = Intern(std::vector<std::string_view>{"x", "y", "x"},
                         std::vector<std::string_view>{"z", "y"});
  EXPECT_EQ(ia, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(ib, (std::vector<int32_t>{2, 1}));
}

TEST(DiffTest, RandomEditsRebuild) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::uniform_int_distribution<int> len(0, 60), word(0, 8);
    Strings a;
    for (int i = len(rng); i > 0; --i) a.push_back(std::string(word(rng) % 3, ' ') + std::to_string(word(rng)));
    Strings b = a;
    for (int k = word(rng); k > 0; --k) {
      if (!b.empty() && word(rng) < 4) {
        b.erase(b.begin() + std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng));
      } else {
        b.insert(b.begin() + std::uniform_int_distribution<size_t>(0, b.size())(rng),
                 std::to_string(word(rng)));
      }
    }
    expectRebuilds(a, b, Lines(a, b));
    std::vector<int32_t> ia, ib;
    for (auto& s : a) ia.push_back(std::stoi(s));
    for (auto& s : b) ib.push_back(std::stoi(s));
    Strings sa, sb;
    for (int32_t v : ia) sa.push_back(std::to_string(v));
    for (int32_t v : ib) sb.push_back(std::to_string(v));
    expectRebuilds(sa, sb, Ints(ia, ib));
  }
}

}  // namespace
}  // namespace vexa::diff
