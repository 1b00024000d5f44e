/*
 * Checks Regex, QuoteMeta and LazyRegex on small inputs whose results can be worked out by hand.
 * The tables pair a pattern and a text with the wanted result. The helper re() compiles a pattern
 * that is expected to be valid, and found() builds on it to give the matched text. Each LazyRegex
 * constant at namespace scope is used by one test alone, so its first use falls inside that test.
 */
#include "base/regex.h"

#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace base {
namespace {

using ::testing::ElementsAre;

Regex re(std::string_view pattern) {
  auto r = Regex::Compile(pattern);
  EXPECT_TRUE(r) << pattern << ": " << r.error().Message();
  return std::move(r).value();
}

// The matched text of the leftmost match, or "<none>".
std::string found(std::string_view pattern, std::string_view text) {
  auto span = re(pattern).Find(text);
  if (!span) return "<none>";
  return std::string(text.substr(span->begin, span->end - span->begin));
}

TEST(RegexTest, SemanticsOfMatching) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* want;
  };
  // The letter é is outside ASCII \w, so "été" yields just "t", and \b finds a boundary before the
  // c of "écat"; \s likewise passes over the no-break space. ^ and $ mean the ends of the text
  // until (?m) is set, and (?i:X) folds case inside its own group alone.
  const Case cases[] = {
      // leftmost-first: the first alternative that matches wins, not the longest
      {"a|ab", "ab", "a"},
      {"(a|ab)(c|bcd)", "abcd", "abcd"},
      // lazy and greedy quantifiers
      {"<.+?>", "<a><b>", "<a>"},
      {"<.+>", "<a><b>", "<a><b>"},
      {"a{2,}?", "aaaa", "aa"},
      // inline flags
      {"(?i)hello", "say HeLLo", "HeLLo"},
      {"a.b", "a\nb", "<none>"},
      {"(?s)a.b", "a\nb", "a\nb"},
      {"^b$", "a\nb\nc", "<none>"},
      {"(?m)^b$", "a\nb\nc", "b"},
      {"(?i:X)y", "xY", "<none>"},
      // ASCII classes: \w \d \s and \b know nothing beyond ASCII
      {"\\w+", "été", "t"},
      {"\\d+", "٣٤ 42", "42"},
      {"\\s", "a\u00a0b c", " "},
      {"\\bcat\\b", "écat", "cat"},
      // Unicode letter, mark and number classes
      {"\\pL+", "1été", "été"},
      {"\\p{L}\\pM", "e\u0301", "e\u0301"},
      {"\\pN+", "x٣٤", "٣٤"},
      {"[[:alpha:]]+", "ab1", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.pattern, c.text), c.want) << c.pattern << " on " << c.text;
  }
}

TEST(RegexTest, ByteOffsetsInUtf8) {
  Regex r = re("b+");
  auto span = r.Find("ééb");
  ASSERT_TRUE(span);
  // Each é takes two bytes, so "b" stands at byte 4, not 2.
  EXPECT_EQ(*span, (Regex::Span{4, 5}));
  EXPECT_TRUE(r.Match("xxb"));
  EXPECT_FALSE(r.Match("xx"));
  EXPECT_FALSE(r.Find(""));
  EXPECT_TRUE(re("^$").Match(""));
  // A default view has a null data pointer and must still count as an empty text.
  EXPECT_TRUE(re("^$").Match(std::string_view()));
}

TEST(RegexTest, CompileErrors) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // The part in backquotes is what RE2 blames: the whole of "(abc", just "**" of "a**", and
  // nothing for a trailing backslash.
  const Case cases[] = {
      {"(abc", "error parsing regexp: missing closing ): `(abc`"},
      {"abc)", "error parsing regexp: unexpected ): `abc)`"},
      {"[a", "error parsing regexp: missing closing ]: `[a`"},
      {"a**", "error parsing regexp: invalid nested repetition operator: `**`"},
      {"*", "error parsing regexp: missing argument to repetition operator: `*`"},
      {"\\q", "error parsing regexp: invalid escape sequence: `\\q`"},
      {"(?<=x)y", "error parsing regexp: invalid or unsupported Perl syntax: `(?<`"},
      {"a\\", "error parsing regexp: trailing backslash at end of expression: ``"},
  };
  for (const Case& c : cases) {
    auto r = Regex::Compile(c.pattern);
    ASSERT_FALSE(r) << c.pattern;
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

TEST(RegexTest, Submatches) {
  Regex r = re("(?P<key>\\w+)=(\\d+)?(x)?");
  EXPECT_EQ(r.NumGroups(), 3);
  EXPECT_THAT(r.GroupNames(), ElementsAre("", "key", "", ""));
  EXPECT_EQ(r.GroupIndex("key"), 1);
  EXPECT_EQ(r.GroupIndex("nope"), -1);

  // "width" starts at byte 3 and "=" is byte 8, so the digits take [9, 11). The size of 4 is the
  // whole match plus three groups.
  auto m = r.FindSubmatch("-- width=12;");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 4u);
  EXPECT_EQ((*m)[0].text, "width=12");
  EXPECT_EQ((*m)[0].begin, 3u);
  EXPECT_EQ((*m)[1].text, "width");
  EXPECT_EQ((*m)[2].begin, 9u);
  EXPECT_EQ((*m)[2].end, 11u);
  EXPECT_FALSE((*m)[3].matched);

  // A group that matched the empty text is not the same as one that took no part.
  auto e = re("a(b*)(c)?").FindSubmatch("a");
  ASSERT_TRUE(e);
  EXPECT_TRUE((*e)[1].matched);
  EXPECT_EQ((*e)[1].begin, 1u);
  EXPECT_FALSE((*e)[2].matched);

  EXPECT_FALSE(r.FindSubmatch("nothing here"));
}

TEST(RegexTest, FindAllStepsOverEmptyMatches) {
  // From byte 4, a* matches empty right at the end of [1, 4), which is left out; the empty match
  // at 5 comes after "c" and counts.
  std::vector<Regex::Span> spans = re("a*").FindAll("baaac");
  EXPECT_THAT(spans, ElementsAre(Regex::Span{0, 0}, Regex::Span{1, 4}, Regex::Span{5, 5}));
  // An empty match steps over a whole character, not a byte.
  EXPECT_THAT(re("x*").FindAll("é"), ElementsAre(Regex::Span{0, 0}, Regex::Span{2, 2}));
  EXPECT_EQ(re("\\d").FindAll("1 2 3 4", 2).size(), 2u);
  EXPECT_EQ(re("\\d").FindAll("1 2 3 4").size(), 4u);
  EXPECT_TRUE(re("\\d").FindAll("1 2", 0).empty());
  // Later matches still see the text before them.
  EXPECT_THAT(re("\\bx").FindAll("x ax x"), ElementsAre(Regex::Span{0, 1}, Regex::Span{5, 6}));

  auto all = re("(\\w)(\\d)?").FindAllSubmatch("a1 b");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][2].text, "1");
  // The "1" of the first match must not linger in the second, whose optional group took no part.
  EXPECT_FALSE(all[1][2].matched);
}

TEST(RegexTest, ReplaceAll) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* tmpl;
    const char* want;
  };
  // "$$" on "aa" gives two dollar signs because there are two matches, with one sign for each. The
  // empty pattern on "héj" puts dots between whole characters, so the two bytes of é stay
  // together.
  const Case cases[] = {
      {"(\\w+)@(\\w+)", "bob@host amy@box", "$2:$1", "host:bob box:amy"},
      {"(?P<first>\\w+) (?P<last>\\w+)", "Ada Lovelace", "${last}, $first", "Lovelace, Ada"},
      {"(\\w+)", "ab", "$1x", ""},  // "$1x" names the group "1x", which does not exist
      {"(\\w+)", "ab", "${1}x", "abx"},
      {"a", "aa", "$$", "$$"},
      {"a", "a", "$", "$"},
      {"a", "a", "${1", "${1"},
      {"a*", "baaac", "-", "-b-c-"},
      {"", "héj", ".", ".h.é.j."},
      {"x", "no match", "y", "no match"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(re(c.pattern).ReplaceAll(c.text, c.tmpl), c.want) << c.pattern << " / " << c.tmpl;
  }
  EXPECT_EQ(re("a(b)").ReplaceAllLiteral("abab", "$1"), "$1$1");
  EXPECT_EQ(re("[a-z]+").ReplaceAllFunc("go to x", [](std::string_view m) {
    return std::to_string(m.size());
  }),
            "2 2 1");
  EXPECT_EQ(re("(\\d)(\\d)").ReplaceAllSubmatchFunc(
                "12 34", [](const std::vector<Regex::Group>& g) {
                  return std::string(g[2].text) + std::string(g[1].text);
                }),
            "21 43");
}

TEST(RegexTest, Split) {
  Regex comma = re(",\\s*");
  EXPECT_THAT(comma.Split("a, b,c"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(comma.Split("a, b,c", 2), ElementsAre("a", "b,c"));
  EXPECT_TRUE(comma.Split("a,b", 0).empty());
  EXPECT_THAT(comma.Split(""), ElementsAre(""));
  // Non-empty matches at both edges of the text leave an empty piece on either side.
  EXPECT_THAT(comma.Split(",a,"), ElementsAre("", "a", ""));
  EXPECT_THAT(re("").Split("abc"), ElementsAre("a", "b", "c"));
  // The matches [0, 1), [2, 4), [5, 6) and the empty [7, 7) cut off "", "b", "b" and "c"; the
  // fifth piece takes the rest from byte 7 uncut.
  EXPECT_THAT(re("a*").Split("abaabaccadaaae", 5), ElementsAre("", "b", "b", "c", "cadaaae"));
}

TEST(RegexTest, QuoteMetaMatchesLiterally) {
  // Holds every character that QuoteMeta escapes, so one dropped from its list shows up here.
  std::string text = "a.b*c(d)[e]{f}|g^h$i\\j+k?";
  std::string quoted = QuoteMeta(text);
  EXPECT_EQ(quoted, "a\\.b\\*c\\(d\\)\\[e\\]\\{f\\}\\|g\\^h\\$i\\\\j\\+k\\?");
  Regex r = re("^" + quoted + "$");
  EXPECT_TRUE(r.Match(text));
  EXPECT_FALSE(r.Match("aXb*c(d)[e]{f}|g^h$i\\j+k?"));
}

constinit LazyRegex kWord("^[a-z]+$");
constinit LazyRegex kShared("(\\d+)-(\\d+)");
constinit LazyRegex kInvalid("(unclosed");  // harmless until used

TEST(LazyRegexTest, CompilesOnFirstUse) {
  EXPECT_EQ(kWord.Pattern(), "^[a-z]+$");
  EXPECT_TRUE(kWord->Match("abc"));
  EXPECT_FALSE((*kWord).Match("ab1"));
  EXPECT_EQ(&kWord.Get(), &kWord.Get());
}

TEST(LazyRegexTest, ConcurrentFirstUseCompilesOnce) {
  constexpr int kThreads = 16;
  std::vector<const Regex*> seen(kThreads);
  // Holds the threads back until all have been created, so that their first calls to Get fall
  // close together.
  std::atomic<bool> go{false};
  {
    // The threads are joined when this block ends, so seen is complete before it is read; each
    // thread writes only its own element.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[i] = &kShared.Get();
        EXPECT_TRUE(kShared->Match("10-20"));
      });
    }
    go = true;
  }
  std::set<const Regex*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), 1u);
}

// The statement runs in a child process, so the abort does not end the test run. The expected
// message is itself a regular expression, hence the escaped parentheses.
TEST(LazyRegexDeathTest, InvalidPatternStopsWithItsName) {
  EXPECT_DEATH(kInvalid.Get(), "regexp: Compile\\(\"\\(unclosed\"\\): error parsing regexp: "
                               "missing closing \\)");
}

TEST(RegexTest, MatchEndAt) {
  auto re = Regex::Compile("(?:a+|b)\\b");
  ASSERT_TRUE(re);
  EXPECT_EQ(re->MatchEndAt("xaab", 1), std::nullopt);  // "aa" is followed by a word character
  // "aa" covers bytes 1 and 2 and a space follows, so \b holds and the end is 3.
  EXPECT_EQ(re->MatchEndAt("xaa b", 1), 3u);
  EXPECT_EQ(re->MatchEndAt("xaa b", 4), 5u);
  EXPECT_EQ(re->MatchEndAt("xaa b", 0), std::nullopt);  // anchored: no search forward
  EXPECT_EQ(re->MatchEndAt("ab", 9), std::nullopt);
}

}  // namespace
}  // namespace base
