#include "pkg/fuzzy/fuzzy.h"

#include <gtest/gtest.h>

#include <thread>

namespace kelvo::fuzzy {
namespace {

struct ScoreCase {
  const char* pattern;
  const char* text;
  bool ok;
  int score;
  std::vector<int> positions;
};

TEST(FuzzyTest, ScoreTable) {
  const ScoreCase cases[] = {
      {"abc", "abc", true, 120, {0, 1, 2}},
      {"ab", "abx", true, 78, {0, 1}},
      {"ab", "xxab", true, 36, {2, 3}},
      {"ab", "a_b", true, 57, {0, 2}},
      {"fb", "FooBar", true, 55, {0, 3}},
      {"FB", "FooBar", true, 55, {0, 3}},
      {"FB", "foobar", false, 0, {}},
      {"fB", "foobar", false, 0, {}},
      {"b", "abcb", true, 16, {1}},
      {"abcd", "abc", false, 0, {}},
      {"ba", "ab", false, 0, {}},
      {"", "anything", true, 0, {}},
  };
  Matcher m;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    Result r;
    ASSERT_EQ(m.Find(c.pattern, c.text, &r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.Score, c.score);
    EXPECT_EQ(r.Positions, c.positions);
    if (!c.positions.empty()) {
      EXPECT_EQ(r.Start, c.positions.front());
      EXPECT_EQ(r.End, c.positions.back() + 1);
    } else {
      EXPECT_EQ(r.Start, 0);
      EXPECT_EQ(r.End, 0);
    }
    int s = -1;
    EXPECT_TRUE(Score(c.pattern, c.text, &s));
    EXPECT_EQ(s, c.score);
  }
}

TEST(FuzzyTest, NonASCIIPositionsAreByteOffsets) {
  Matcher m;
  Result r;
  ASSERT_TRUE(m.Find("é", "café", &r));
  EXPECT_EQ(r.Positions, std::vector<int>{3});
  EXPECT_EQ(r.Start, 3);
  EXPECT_EQ(r.End, 5);
  // Case folding above 127: the lower-case pattern matches an upper-case text character.
  ASSERT_TRUE(m.Find("éa", "xÉa", &r));
  EXPECT_EQ(r.Positions, (std::vector<int>{1, 3}));
}

TEST(FuzzyTest, CharClasses) {
  EXPECT_EQ(classOf(' '), classSpace);
  EXPECT_EQ(classOf('-'), classOther);
  EXPECT_EQ(classOf('|'), classDelimiter);
  EXPECT_EQ(classOf('q'), classLower);
  EXPECT_EQ(classOf('Q'), classUpper);
  EXPECT_EQ(classOf('7'), classNumber);
  EXPECT_EQ(classOf(U'é'), classLower);
  EXPECT_EQ(classOf(U'É'), classUpper);
  EXPECT_EQ(classOf(U'日'), classLetter);
  EXPECT_EQ(classOf(U'½'), classNumber);
  EXPECT_EQ(classOf(U'\u3000'), classSpace);
  EXPECT_EQ(classOf(U'→'), classOther);
}

TEST(FuzzyTest, FindRun) {
  Matcher m;
  Result r;
  EXPECT_TRUE(m.FindRun("bar", "foobar", 3, &r));
  EXPECT_EQ(r.Positions, (std::vector<int>{3, 4, 5}));
  EXPECT_FALSE(m.FindRun("bar", "foobar", 2, &r));
  EXPECT_FALSE(m.FindRun("bar", "foobar", -1, &r));
  EXPECT_FALSE(m.FindRun("bar", "foobar", 4, &r));
  EXPECT_TRUE(m.FindRun("", "foobar", 99, &r));
  // "é" occupies bytes 3 and 4.
  EXPECT_TRUE(m.FindRun("éx", "cafééx", 5, &r));
  EXPECT_EQ(r.Positions, (std::vector<int>{5, 7}));
  EXPECT_FALSE(m.FindRun("éx", "cafééx", 6, &r));
}

TEST(FuzzyTest, FilterIndexAndSort) {
  std::vector<std::string> texts = {"xxab", "ab", "a_b", "zz", "ab"};
  Matcher m;
  auto hits = m.FilterIndex("ab", static_cast<int>(texts.size()),
                            [&](int i) { return texts[static_cast<size_t>(i)]; });
  ASSERT_EQ(hits.size(), 4u);
  // Two identical texts with equal scores: the smaller index first.
  EXPECT_EQ(hits[0].Index, 1);
  EXPECT_EQ(hits[1].Index, 4);
  EXPECT_EQ(hits[0].Score, 94);  // 36 + 26, plus 32 for the whole text
  EXPECT_EQ(hits[2].Text, "a_b");
  EXPECT_EQ(hits[3].Text, "xxab");
  EXPECT_EQ(hits[3].Positions, (std::vector<int>{2, 3}));

  auto all = m.FilterIndex("", 3, [&](int i) { return texts[static_cast<size_t>(i)]; });
  ASSERT_EQ(all.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[static_cast<size_t>(i)].Index, i);
}

TEST(FuzzyTest, SortTies) {
  std::vector<Hit> hits = {
      {0, "abcdef", 50, {}, 0, 4},  // wider span
      {1, "abcd", 50, {}, 1, 3},    // later start
      {2, "abcdefgh", 50, {}, 0, 2},
      {3, "abc", 50, {}, 0, 2},     // shorter text
      {4, "abd", 50, {}, 0, 2},     // same length, later in byte order
      {5, "z", 60, {}, 0, 1},       // best score
  };
  Sort(hits);
  std::vector<int> order;
  for (const auto& h : hits) order.push_back(h.Index);
  EXPECT_EQ(order, (std::vector<int>{5, 3, 4, 2, 1, 0}));
}

TEST(FuzzyTest, ScoreFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        int s = 0;
        if (!Score("fb", "FooBar", &s) || s != 55) bad++;
        if (Match("zz", "FooBar")) bad++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace kelvo::fuzzy
