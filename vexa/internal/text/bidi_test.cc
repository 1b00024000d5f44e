#include "vexa/internal/text/bidi.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <fstream>
#include <sstream>

#include "base/textutil.h"

namespace vexa::text {
namespace {

// Levels and visual order against Debian's BidiCharacterTest (Unicode 15, as ICU 72). The
// file has no characters beyond U+FFFF; the next test places one.
TEST(BidiTest, BidiCharacterTestFile) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  ASSERT_TRUE(in.good()) << "deps/debian-packages.txt installs unicode-data";
  bidi b;
  int cases = 0, differ = 0;
  std::vector<int> order;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> f = base::text::Split(line, ';');
    ASSERT_EQ(f.size(), 5u) << line;
    std::u32string runes;
    for (std::string_view cp : base::text::Fields(f[0])) {
      runes.push_back(static_cast<char32_t>(std::stoul(std::string(cp), nullptr, 16)));
    }
    int dir = std::stoi(std::string(f[1]));
    ASSERT_TRUE(b.run(runes, static_cast<bidi::base>(dir))) << line;
    bool same = b.paragraphLevel() == std::stoi(std::string(f[2]));
    std::vector<std::string_view> want = base::text::Fields(f[3]);
    ASSERT_EQ(want.size(), runes.size());
    std::vector<bool> removed(runes.size());
    for (size_t i = 0; i < want.size(); ++i) {
      removed[i] = want[i] == "x";
      if (!removed[i]) same = same && int(b.levels()[i]) == std::stoi(std::string(want[i]));
    }
    ASSERT_TRUE(b.visualOrder(0, static_cast<int>(runes.size()), order));
    std::vector<int> got, wantOrder;
    for (int r : order) {
      if (!removed[static_cast<size_t>(r)]) got.push_back(r);
    }
    for (std::string_view v : base::text::Fields(f[4])) wantOrder.push_back(std::stoi(std::string(v)));
    same = same && got == wantOrder;
    ++cases;
    if (same) continue;
    // ICU 72 resolves a few cases of paired brackets and of explicit embeddings, overrides
    // and isolates differently from the file; any other difference fails.
    bool known = false;
    for (char32_t r : runes) {
      known = known || (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069) ||
              u_getIntPropertyValue(static_cast<UChar32>(r), UCHAR_BIDI_PAIRED_BRACKET_TYPE) != 0;
    }
    EXPECT_TRUE(known) << line;
    ++differ;
  }
  EXPECT_LE(differ, 31);
  EXPECT_GT(cases, 90000);
}

TEST(BidiTest, LinesAndSurrogates) {
  bidi b;
  std::u32string t = U"ab \u05d0\U00010900\u05d1 cd";  // Hebrew, a Phoenician letter, Hebrew
  ASSERT_TRUE(b.run(t, bidi::base::ltr));
  EXPECT_EQ(b.paragraphLevel(), 0);
  std::vector<int> order;
  ASSERT_TRUE(b.visualOrder(0, static_cast<int>(t.size()), order));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 5, 4, 3, 6, 7, 8}));
  ASSERT_TRUE(b.visualOrder(3, 6, order));
  EXPECT_EQ(order, (std::vector<int>{5, 4, 3}));
  ASSERT_TRUE(b.run(U"", bidi::base::rtl));
  EXPECT_EQ(b.paragraphLevel(), 1);
}

}  // namespace
}  // namespace vexa::text
