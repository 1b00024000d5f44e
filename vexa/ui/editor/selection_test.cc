#include "vexa/ui/editor/selection.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace vexa::editor {
namespace {

rope::Text T(std::string_view s) { return rope::New(s); }

TEST(Selections, MergeRows) {
  struct Case {
    std::vector<sel> in;
    std::vector<std::pair<int64_t, int64_t>> want;  // anchor, head
  } cases[] = {
      {{{5, 5, -1, 1}, {2, 5, -1, 2}}, {{2, 5}}},
      {{{2, 5, -1, 1}, {5, 8, -1, 2}}, {{2, 5}, {5, 8}}},
      {{{2, 5, -1, 1}, {4, 8, -1, 2}}, {{2, 8}}},
      {{{3, 3, -1, 1}, {2, 5, -1, 2}}, {{2, 5}}},
      {{{7, 7, -1, 1}, {7, 7, -1, 2}}, {{7, 7}}},
      {{{9, 9, -1, 1}, {1, 1, -1, 2}}, {{1, 1}, {9, 9}}},
  };
  for (const auto& c : cases) {
    auto got = mergeSels(c.in);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].anchor, c.want[i].first);
      EXPECT_EQ(got[i].head, c.want[i].second);
    }
  }
  // The newer selection decides the direction, the goal is dropped, the id is the larger.
  auto got = mergeSels({{2, 6, 12.5f, 1}, {9, 4, 3.0f, 4}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (sel{9, 2, -1, 4}));
  EXPECT_EQ(primaryOf({{0, 0, -1, 3}, {4, 4, -1, 7}, {8, 8, -1, 7}}).anchor, 4);
}

std::vector<int64_t> stops(std::string_view s, bool sub, bool left = false) {
  auto t = T(s);
  std::vector<int64_t> out;
  int64_t off = left ? t.Len() : 0;
  for (int guard = 0; guard < 100; ++guard) {
    int64_t n = left ? wordLeft(t, off, "", sub) : wordRight(t, off, "", sub);
    if (n == off) break;
    out.push_back(n);
    off = n;
  }
  return out;
}

TEST(Selections, WordAndSubwordStops) {
  using V = std::vector<int64_t>;
  EXPECT_EQ(stops("foo  bar", false), (V{3, 8}));
  EXPECT_EQ(stops("ab\ncd", false), (V{2, 3, 5}));
  EXPECT_EQ(stops("fooBarBaz", true), (V{3, 6, 9}));
  EXPECT_EQ(stops("XMLParser", true), (V{3, 9}));
  EXPECT_EQ(stops("foo_bar", true), (V{3, 4, 7}));
  EXPECT_EQ(stops("foo__bar", true), (V{3, 5, 8}));
  EXPECT_EQ(stops("fooBarBaz", false), (V{9}));
  EXPECT_EQ(stops("XMLParser", true, true), (V{0}));
  EXPECT_EQ(stops("fooBar", true, true), (V{3, 0}));
  EXPECT_EQ(stops("a.b", false), (V{1, 2, 3}));
  // Each ideograph is a word by itself.
  EXPECT_EQ(stops("中文字", false), (V{3, 6, 9}));
  EXPECT_EQ(stops("中文字", false, true), (V{6, 3, 0}));
  // Extra word characters join a word.
  auto t = T("a-b c");
  EXPECT_EQ(wordRight(t, 0, "-", false), 3);
  EXPECT_EQ(wordRight(t, 0, "", false), 1);
}

TEST(Selections, WordAt) {
  struct Case {
    std::string text;
    int64_t off, start, end;
  } cases[] = {
      {"foo bar", 3, 0, 3},   {"foo bar", 1, 0, 3}, {"foo bar", 5, 4, 7},
      {"a    b", 3, 1, 5},    {"x\n\ny", 2, 2, 2},  {"x\nfoo", 5, 2, 5},
      {"中文", 3, 3, 6},      {"(a)", 0, 0, 1},      {"", 0, 0, 0},
      {"ab\né", 3, 3, 5},     {"é\nx", 2, 0, 2},     {"x\n中\ny", 2, 2, 5},
      // A word in the middle of a long line.
      {std::string(20000, '-') + " foo " + std::string(20000, '.'), 20003, 20001, 20004},
  };
  for (const auto& c : cases) {
    auto [s, e] = wordAt(T(c.text), c.off, "");
    EXPECT_EQ(s, c.start) << c.text << " @" << c.off;
    EXPECT_EQ(e, c.end) << c.text << " @" << c.off;
  }
}

// Every boundary that ICU's character break iterator finds, as byte offsets.
std::vector<int64_t> icuBounds(const std::string& s) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  EXPECT_TRUE(U_SUCCESS(err));
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  it->setText(u);
  std::vector<int64_t> out;
  for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
    std::string prefix;
    u.tempSubString(0, p).toUTF8String(prefix);
    out.push_back(static_cast<int64_t>(prefix.size()));
  }
  return out;
}

std::vector<int64_t> ourBounds(const std::string& s, bool left) {
  auto t = T(s);
  std::vector<int64_t> out;
  if (!left) {
    out.push_back(0);
    for (int64_t off = 0; off < t.Len();) out.push_back(off = graphemeRight(t, off));
  } else {
    out.push_back(t.Len());
    for (int64_t off = t.Len(); off > 0;) out.insert(out.begin(), off = graphemeLeft(t, off));
  }
  return out;
}

TEST(Selections, GraphemesAgreeWithICU) {
  const std::string cases[] = {
      "e\u0301x",                                     // combining acute
      "a\u0308\u0323b",                               // two marks
      "\U0001F44D\U0001F3FD!",                        // skin tone
      "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F.",  // tag flag
      "\U0001F1E9\U0001F1EA",                         // one flag
      "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",     // two flags
      "\U0001F1E9\U0001F1EA\U0001F1EB",               // a flag and a lone indicator
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",   // ZWJ family
      "\U0001F469\U0001F3FD\u200D\U0001F4BB x",       // toned ZWJ sequence
      "a\r\nb",                                       // CRLF
      "a\n\u0301b",                                   // a mark after a line break
      "\u2764\uFE0F",                                 // variation selector
      "\U0001F468\u200D\n",                           // ZWJ before a line break
  };
  for (const auto& s : cases) {
    auto want = icuBounds(s);
    EXPECT_EQ(ourBounds(s, false), want) << s;
    EXPECT_EQ(ourBounds(s, true), want) << s;
  }
}

// Rules of the full segmentation that caret steps leave out: Hangul syllable sequences from
// conjoining jamo, prepended characters and ZWJ after a non-pictograph.
TEST(Selections, GraphemesRulesLeftOut) {
  auto t = T("\u1100\u1161");  // L + V jamo: one cluster for ICU, two steps here
  EXPECT_EQ(icuBounds(t.String()).size(), 2u);
  EXPECT_EQ(graphemeRight(t, 0), 3);
  auto z = T("a\u200Db");  // ICU splits before b; here ZWJ joins b
  EXPECT_EQ(icuBounds(z.String()), (std::vector<int64_t>{0, 4, 5}));
  EXPECT_EQ(graphemeRight(z, 0), 5);
}

TEST(Selections, RegionalAndRuneStart) {
  auto t = T("x\U0001F1E9\U0001F1EA\U0001F1EB");
  EXPECT_EQ(regionalBefore(t, 13), 3);
  EXPECT_EQ(regionalBefore(t, 1), 0);
  EXPECT_TRUE(extends(0x0301));
  EXPECT_TRUE(extends(0x1F3FB));
  EXPECT_FALSE(extends('a'));
  auto u = T("aé");
  EXPECT_EQ(runeStart(u, 2), 1);
  EXPECT_EQ(runeStart(u, 3), 3);
  EXPECT_EQ(runeStart(u, 99), 3);
}

}  // namespace
}  // namespace vexa::editor
