#include "pkg/fuzzy/fuzzy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/testutil/testutil.h"

// The replacements pair malloc with free; gcc takes the inlined pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts the allocations of this test program, to check that warmed matchers make none per
// text.
static std::atomic<long> gAllocs{0};
void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
      // The traceback prefers a match that continues a run over an equal-scoring gap.
      {"ab_", "aabB_", true, 60, {1, 2, 4}},
      {"b _", " b_.aabb _._/b", true, 68, {7, 8, 9}},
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
                            [&](int i) -> std::string_view { return texts[static_cast<size_t>(i)]; });
  ASSERT_EQ(hits.size(), 4u);
  // Two identical texts with equal scores: the smaller index first.
  EXPECT_EQ(hits[0].Index, 1);
  EXPECT_EQ(hits[1].Index, 4);
  EXPECT_EQ(hits[0].Score, 94);  // 36 + 26, plus 32 for the whole text
  EXPECT_EQ(hits[2].Text, "a_b");
  EXPECT_EQ(hits[3].Text, "xxab");
  EXPECT_EQ(std::vector<int>(hits[3].Positions.begin(), hits[3].Positions.end()), (std::vector<int>{2, 3}));

  auto all = m.FilterIndex("", 3, [&](int i) -> std::string_view { return texts[static_cast<size_t>(i)]; });
  ASSERT_EQ(all.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[static_cast<size_t>(i)].Index, i);
}

// The order of a small list, pinned: score first, then span, start, length, bytes, index.
TEST(FuzzyTest, RankingIsPinned) {
  std::vector<std::string> texts = {
      "src/fuzzy/matcher.cc", "fuzzy.h",      "docs/fuzzy-match.md", "FuzzyMatch.java",
      "f/u/z/z/y",            "test/fuzz.cc", "fuzzy.h",             "zz/fuzzy_test.cc",
  };
  Matcher m;
  auto hits = m.FilterIndex("fuzzy", static_cast<int>(texts.size()),
                            [&](int i) -> std::string_view { return texts[static_cast<size_t>(i)]; });
  std::vector<int> order;
  std::vector<int> scores;
  for (const auto& h : hits) {
    order.push_back(h.Index);
    scores.push_back(h.Score);
  }
  // fuzzy.h: 36 + 4 x 26 + 16 for the prefix; the same for FuzzyMatch.java, a longer text;
  // after a "/" the run's bonus is 9: 34 + 4 x 25; f/u/z/z/y pays a gap before each letter.
  EXPECT_EQ(order, (std::vector<int>{1, 6, 3, 7, 0, 2, 4}));
  EXPECT_EQ(scores, (std::vector<int>{156, 156, 156, 134, 134, 134, 124}));
}

// A list long enough to be shared out among threads gives exactly the single-pass result.
TEST(FuzzyTest, LongListsMatchOneTextAtATime) {
  std::vector<std::string> texts;
  const char* stems[] = {"session", "Client", "render", "fuzzy_match", "markdownView", "cfg"};
  for (int i = 0; i < 40000; ++i) {
    texts.push_back(std::string(i % 3 ? "internal/" : "vexa/ui/") + std::to_string(i % 113) + "/" +
                    stems[i % 6] + std::to_string(i % 7) + (i % 2 ? ".cc" : "_test.h"));
  }
  for (const char* pattern : {"sess", "mV", "irc", "zzz"}) {
    SCOPED_TRACE(pattern);
    Matcher m;
    auto hits = m.FilterIndex(pattern, static_cast<int>(texts.size()),
                              [&](int i) -> std::string_view { return texts[static_cast<size_t>(i)]; });
    std::vector<std::vector<int>> positions;
    std::vector<Hit> want;
    Matcher one;
    Result r;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!one.Find(pattern, texts[i], &r)) continue;
      positions.push_back(r.Positions);
      want.push_back(Hit{static_cast<int>(i), texts[i], r.Score, {}, r.Start, r.End});
    }
    for (size_t k = 0; k < want.size(); ++k) want[k].Positions = positions[k];
    Sort(want);
    ASSERT_EQ(hits.size(), want.size());
    for (size_t k = 0; k < hits.size(); ++k) {
      ASSERT_EQ(hits[k].Index, want[k].Index) << k;
      ASSERT_EQ(hits[k].Score, want[k].Score);
      ASSERT_TRUE(std::equal(hits[k].Positions.begin(), hits[k].Positions.end(),
                             want[k].Positions.begin(), want[k].Positions.end()));
    }
  }
}

TEST(FuzzyTest, WarmedMatcherAllocatesNothingPerText) {
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; ++i) {
    texts.push_back("some/longer/folder/name/" + std::to_string(i) + (i % 2 ? "/match_me.cc" : "/other.h"));
  }
  auto get = [&](int i) -> std::string_view { return texts[static_cast<size_t>(i)]; };
  long probe = gAllocs.load();
  base::testutil::OpaqueAllocation();
  ASSERT_GT(gAllocs.load(), probe) << "the count works";
  Matcher m;
  (void)m.FilterIndex("mtchm", 2000, get);
  long before = gAllocs.load();
  auto hits = m.FilterIndex("mtchm", 2000, get);
  long used = gAllocs.load() - before;
  EXPECT_EQ(hits.size(), 1000u);
  EXPECT_LE(used, 2) << "the hit list itself, not one allocation per text";
  Result r;
  ASSERT_TRUE(m.Find("mtchm", texts[1], &r));
  before = gAllocs.load();
  for (int i = 0; i < 2000; ++i) (void)m.Find("mtchm", texts[static_cast<size_t>(i)], &r);
  EXPECT_EQ(gAllocs.load() - before, 0);
}

// A pasted query of megabytes against the short texts a list shows: each text is told apart
// without the pattern being decoded, so nothing is allocated for it and it still matches a
// text long enough to hold it.
TEST(FuzzyTest, APatternLongerThanTheTextCostsNothing) {
  std::string pattern;
  for (int i = 0; i < 100000; ++i) pattern += "ab\xc3\xa9 ";  // "abé ", four characters in five bytes
  // Just one character short of the pattern, in bytes.
  const std::string many(399999, 'a');
  Matcher m;
  Result r;
  const long before = gAllocs.load();
  EXPECT_FALSE(m.Find(pattern, "ab\xc3\xa9 session one", &r));
  EXPECT_FALSE(m.FindRun(pattern, "ab\xc3\xa9 session one", 0, &r));
  EXPECT_FALSE(m.Find(pattern, many, &r));
  EXPECT_EQ(gAllocs.load() - before, 0) << "the long pattern was decoded";
  // As many characters as the text: still matched.
  const std::string same = pattern.substr(0, 50);
  EXPECT_TRUE(m.Find(same, same, &r));
  EXPECT_EQ(r.Positions.size(), 40u);
  EXPECT_TRUE(m.FindRun(same, "x" + same, 1, &r));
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
