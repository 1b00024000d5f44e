/*
 * Checks the shared text routines directly and the stub engine both through a System and on its
 * own. The parser tests mix good and bad items in one list, to show that a bad item is dropped
 * without losing its neighbours. The stub test builds its System with a factory that returns
 * stubEngine, so its results do not depend on the machine's fonts.
 */
#include "vexa/internal/text/engine.h"

#include <gtest/gtest.h>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/stub.h"

namespace vexa::text {
namespace {

TEST(EngineTest, Generic) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"serif", "serif"},         {"UI-Serif", "serif"},          {"sans-serif", "sans-serif"},
      {"monospace", "monospace"}, {"ui-monospace", "monospace"},  {"system-ui", "system-ui"},
      {"", "system-ui"},          {"-apple-system", "system-ui"}, {"ui-sans-serif", "system-ui"},
      {"BlinkMacSystemFont", "system-ui"}, {"BLINKMACSYSTEMFONT", "system-ui"},
      {"Helvetica", ""},          {"cursive", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(generic(c.in), c.want) << c.in;
}

TEST(EngineTest, Features) {
  // Packs four ASCII characters with the first in the top byte, the order that features produces:
  // "liga" is 0x6C696761.
  auto tag = [](const char* t) {
    return static_cast<uint32_t>(t[0]) << 24 | static_cast<uint32_t>(t[1]) << 16 |
           static_cast<uint32_t>(t[2]) << 8 | static_cast<uint32_t>(t[3]);
  };
  EXPECT_EQ(features("liga=0, ss01 , kern=x, smcp=2, toolong=1"),
            (std::vector<feature>{{tag("liga"), 0}, {tag("ss01"), 1}, {tag("smcp"), 2}}));
  EXPECT_TRUE(features("").empty());
  EXPECT_EQ(features(" dlig = 3 ,,c2sc"), (std::vector<feature>{{tag("dlig"), 3}, {tag("c2sc"), 1}}));
  // Values above 32 bits and tags with bytes outside printable ASCII are dropped.
  EXPECT_TRUE(features("liga=4294967296,li\x01g=1,kern=-1").empty());
  // The largest 32-bit value is still accepted; one more overflows and drops the item.
  EXPECT_EQ(features("liga=4294967295"), (std::vector<feature>{{tag("liga"), 4294967295u}}));
}

TEST(EngineTest, FamilyList) {
  EXPECT_EQ(familyList(" 'Fira Sans' , , \"Noto Serif\",Arial"),
            (std::vector<std::string>{"Fira Sans", "Noto Serif", "Arial"}));
  // An entry that holds nothing but quotes is empty once they are stripped, so it vanishes like a
  // blank one.
  EXPECT_TRUE(familyList(" , '' ").empty());
}

TEST(EngineTest, AppendUTF16) {
  // The unit already present must survive, while the index starts at rune 0.
  std::vector<uint16_t> units = {7};
  std::vector<int> index;
  // The surrogate is written with \x because a universal character name may not denote one.
  appendUTF16(units, index, U"\U00000041\U0001F600\xD800");
  EXPECT_EQ(units, (std::vector<uint16_t>{7, 0x41, 0xD83D, 0xDE00, 0xFFFD}));
  EXPECT_EQ(index, (std::vector<int>{0, 1, 1, 2, 3}));
  index.clear();
  units.clear();
  appendUTF16(units, index, std::u32string(1, static_cast<char32_t>(0x110000)));
  EXPECT_EQ(units, (std::vector<uint16_t>{0xFFFD}));
}

TEST(EngineTest, WordRules) {
  EXPECT_TRUE(IsWordRune('a'));
  EXPECT_TRUE(IsWordRune('_'));
  EXPECT_TRUE(IsWordRune(U'٣'));  // an Arabic-Indic digit is a decimal digit
  EXPECT_FALSE(IsWordRune('-'));
  EXPECT_FALSE(IsWordRune(U'\u0301'));  // a combining mark is not
  EXPECT_FALSE(WordBoundary('a', '_'));
  EXPECT_TRUE(WordBoundary('a', U'漢'));
  EXPECT_TRUE(WordBoundary('a', '-'));
  EXPECT_FALSE(WordBoundary(' ', '-'));  // all non-word runes are one class
  EXPECT_TRUE(WordBoundary(U'漢', U'字'));
  EXPECT_TRUE(StandsAlone(U'ー'));
  EXPECT_TRUE(StandsAlone(U'ｰ'));
  EXPECT_TRUE(StandsAlone(U'か'));
  EXPECT_FALSE(StandsAlone(U'、'));  // not a word rune
  EXPECT_FALSE(StandsAlone(U'한'));  // Hangul words are not cut per syllable
}

TEST(EngineTest, StubEngine) {
  System sys(nullptr, [] { return std::make_unique<stubEngine>(); });
  Params p;
  p.Text = "abcdefghij";
  p.Style.Size = 20;
  p.Width = 30;
  LayoutRef l = sys.Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  // Ten runes share a width of 100, so each advances 10, half the size of 20. The line stays whole
  // although Width is 30.
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 100);
  EXPECT_FLOAT_EQ(l->Lines[0].Ascent, 16);
  base::Status st = sys.RegisterFont(std::vector<uint8_t>{1, 2, 3}, "X");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "vexa: this system has no text engine to add fonts to");
  stubEngine e;
  EXPECT_EQ(e.baseline(10.5f), 11);
  EXPECT_EQ(e.positions(*e.font(Style{}), 2, false), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(e.font(Style{})->Size, 14);
  Style neg;
  neg.Size = -3;
  // Compares pointers: sizes 0 and -3 both mean the default size, and must give the same font
  // record.
  EXPECT_EQ(e.font(Style{}), e.font(neg));
  EXPECT_EQ(e.glyph(*e.font(Style{}), 5, 1, 0, 0, false).w, 0);
}

}  // namespace
}  // namespace vexa::text
