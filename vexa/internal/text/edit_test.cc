#include "vexa/internal/text/edit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/utf8.h"

namespace vexa::text {
namespace {

// Debian's unicode-data, version 15.0 like ICU 72's Unicode (installed with the test tools).
constexpr const char* kUnicodeDir = "/usr/share/unicode/auxiliary/";

struct breakCase {
  std::u32string runes;
  std::vector<int> breaks;  // offsets with a break opportunity, 0 and the end included when marked
  std::string line;
};

// Lines such as "÷ 0020 × 0308 ÷	# ...": code points with the break marks between them.
std::vector<breakCase> readBreakTests(const std::string& path) {
  std::vector<breakCase> out;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path << " is missing: deps/debian-packages.txt installs unicode-data";
  for (std::string line; std::getline(in, line);) {
    std::string body = line.substr(0, line.find('#'));
    std::istringstream ss(body);
    breakCase c;
    c.line = line;
    for (std::string tok; ss >> tok;) {
      if (tok == "\xc3\xb7") {  // ÷
        c.breaks.push_back(static_cast<int>(c.runes.size()));
      } else if (tok == "\xc3\x97") {  // ×
      } else {
        c.runes.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
      }
    }
    if (!c.runes.empty()) out.push_back(std::move(c));
  }
  return out;
}

TEST(BoundariesTest, GraphemeBreakTestFile) {
  std::vector<breakCase> cases = readBreakTests(std::string(kUnicodeDir) + "GraphemeBreakTest.txt");
  ASSERT_GT(cases.size(), 600u);
  Boundaries b;
  int astral = 0;
  for (const breakCase& c : cases) {
    b.Reset(c.runes);
    EXPECT_EQ(b.GraphemeOffsets(), c.breaks) << c.line;
    for (char32_t r : c.runes) astral += r > 0xFFFF;
  }
  EXPECT_GT(astral, 50);  // rune indexes, not UTF-16 offsets, are checked
}

TEST(BoundariesTest, LineBreakTestFile) {
  std::vector<breakCase> cases = readBreakTests(std::string(kUnicodeDir) + "LineBreakTest.txt");
  ASSERT_GT(cases.size(), 7000u);
  segmenter seg(segmenter::kind::line);
  std::vector<bool> flags;
  int tailored = 0;
  for (const breakCase& c : cases) {
    lineBreaks(seg, flags, c.runes);
    std::vector<bool> want(c.runes.size() + 1, false);
    for (int v : c.breaks) want[static_cast<size_t>(v)] = true;
    want[0] = false;
    bool differs = false;
    for (size_t i = 1; i < flags.size(); ++i) {
      if (flags[i] == want[i]) continue;
      // ICU's numeric tailoring treats a hyphen or an infix separator (comma, full stop)
      // next to a number differently from the file's default rules: the difference must sit
      // right after or right before one of them. Any other difference fails.
      size_t k = i - 1;
      while (k > 0 && c.runes[k] == 0x0308) --k;
      auto separator = [](char32_t r) { return r == '-' || r == ',' || r == '.'; };
      bool known = separator(c.runes[k]) || (i < c.runes.size() && separator(c.runes[i]));
      EXPECT_TRUE(known) << "offset " << i << ": " << c.line;
      differs = true;
    }
    tailored += differs;
  }
  EXPECT_LE(tailored, 22);
}

TEST(BoundariesTest, Graphemes) {
  Boundaries b;
  EXPECT_TRUE(b.GraphemeOffsets().empty());
  b.Reset(U"");
  EXPECT_EQ(b.GraphemeOffsets(), (std::vector<int>{0}));
  EXPECT_EQ(b.NextGrapheme(0), 0);
  EXPECT_EQ(b.PrevGrapheme(0), 0);
  EXPECT_EQ(b.WordAt(0), (std::pair<int, int>{0, 0}));
  std::u32string t = U"e\u0301x\U0001F1EF\U0001F1F5";  // e + accent, x, a flag of two runes
  b.Reset(t);
  EXPECT_EQ(b.GraphemeOffsets(), (std::vector<int>{0, 2, 3, 5}));
  EXPECT_EQ(b.NextGrapheme(0), 2);
  EXPECT_EQ(b.NextGrapheme(1), 2);
  EXPECT_EQ(b.NextGrapheme(5), 5);
  EXPECT_EQ(b.PrevGrapheme(5), 3);
  EXPECT_EQ(b.PrevGrapheme(4), 3);
  EXPECT_EQ(b.PrevGrapheme(0), 0);
}

TEST(BoundariesTest, Words) {
  Boundaries b;
  std::u32string t = U"  foo_bar, baz";
  b.Reset(t);
  EXPECT_EQ(b.NextWord(0), 9);  // the underscore joins the word
  EXPECT_EQ(b.NextWord(9), 14);
  EXPECT_EQ(b.NextWord(14), 14);
  EXPECT_EQ(b.PrevWord(14), 11);
  EXPECT_EQ(b.PrevWord(11), 2);
  EXPECT_EQ(b.PrevWord(2), 0);
  EXPECT_EQ(b.WordAt(4), (std::pair<int, int>{2, 9}));
  EXPECT_EQ(b.WordAt(9), (std::pair<int, int>{9, 11}));  // ", " is one piece
  EXPECT_EQ(b.WordAt(99), (std::pair<int, int>{11, 14}));

  // Every Han or kana character is a word of its own.
  std::u32string ja = U"日本語のテキスト";
  b.Reset(ja);
  EXPECT_EQ(b.NextWord(0), 1);
  EXPECT_EQ(b.NextWord(1), 2);
  EXPECT_EQ(b.PrevWord(3), 2);
  EXPECT_EQ(b.WordAt(4), (std::pair<int, int>{4, 5}));

  // A line feed after a word and two spaces: the piece is the two spaces.
  std::u32string nl = U"word  \nnext";
  b.Reset(nl);
  EXPECT_EQ(b.WordAt(6), (std::pair<int, int>{4, 6}));
  EXPECT_EQ(b.WordAt(7), (std::pair<int, int>{7, 11}));
}

TEST(BoundariesTest, LineBreaks) {
  segmenter seg(segmenter::kind::line);
  std::vector<bool> flags;
  lineBreaks(seg, flags, U"two words");
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true}));
  lineBreaks(seg, flags, U"");
  EXPECT_EQ(flags, (std::vector<bool>{false}));
}

}  // namespace
}  // namespace vexa::text
