/*
 * Checks the way from a number's text to its plural category, and the two steps on their own. The
 * helpers card and ord join the steps: the text is parsed into operands, which then go with a
 * language tag to the cardinal or the ordinal selection. Parsing is tested first, with its results
 * and its errors, then chosen edge cases, then a grid of languages against one shared list of
 * numbers. Numbers are given as text because 1 and 1.0 can fall into different categories.
 */
#include "vexa/i18n/plural.h"

#include <gtest/gtest.h>

namespace vexa::i18n {
namespace {

// num must be a text that parseOperands accepts, since *o is read in every case. A GoogleTest
// ASSERT_ does not fit here: it returns without a value, and this function has to return one.
Plural card(std::string_view tag, std::string_view num) {
  auto o = parseOperands(num);
  EXPECT_TRUE(o.has_value()) << num;
  return PluralCategory(tag, *o);
}
Plural ord(std::string_view tag, std::string_view num) {
  auto o = parseOperands(num);
  EXPECT_TRUE(o.has_value()) << num;
  return OrdinalCategory(tag, *o);
}

// X is Other because O is taken by One.
constexpr Plural Z = Plural::Zero, O = Plural::One, T = Plural::Two, F = Plural::Few,
                 M = Plural::Many, X = Plural::Other;

TEST(PluralTest, Operands) {
  struct Case {
    const char* in;
    // Values follow the field order I, V, W, F, T, C. "1.50" has two visible fraction digits (V 2,
    // F 50) and one without the trailing zero (W 1, T 5).
    Operands want;
  } cases[] = {
      {"1", {1, 0, 0, 0, 0, 0}},
      {"-1", {1, 0, 0, 0, 0, 0}},
      {"+1", {1, 0, 0, 0, 0, 0}},
      {"1.50", {1, 2, 1, 50, 5, 0}},
      {".5", {0, 1, 1, 5, 5, 0}},
      {"1e3", {1000, 0, 0, 0, 0, 3}},
      {"1.2c6", {1200000, 0, 0, 0, 0, 6}},
      {"1e000003", {1000, 0, 0, 0, 0, 3}},
      {"1.2345c2", {123, 2, 2, 45, 45, 2}},
      {" 007.0100 ", {7, 4, 2, 100, 1, 0}},
      {"1000000000000000000000000", {1000000000000000000ULL, 0, 0, 0, 0, 0}},
      {"1234567890123456789012", {567890123456789012ULL + 1000000000000000000ULL, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto o = parseOperands(c.in);
    // Stops at a text that does not parse, before *o is read; the comparison after it covers all
    // six operands through the defaulted operator==.
    ASSERT_TRUE(o.has_value()) << c.in;
    EXPECT_EQ(*o, c.want) << c.in;
  }
  // Leading zeros change nothing: the last 18 digits are 567890123456789012, and 10^18 marks that
  // longer digits were dropped.
  EXPECT_EQ(digitsValue("0001234567890123456789012"), 567890123456789012ULL + 1000000000000000000ULL);
}

TEST(PluralTest, OperandErrors) {
  // A point needs digits after it, though not before it: "1." fails here while ".5" parses above.
  // A negative exponent, an exponent without digits and a second sign or point fail too.
  for (const char* in : {"1e101", "1e-1", "abc", "1.", ".", "", "-", "1.2.3", "1e", "1x", "--1", "1e+"}) {
    auto o = parseOperands(in);
    ASSERT_FALSE(o.has_value()) << in;
    EXPECT_EQ(o.error().Message(), std::string("i18n: \"") + in + "\" is not a decimal number");
  }
  // The message shows the input quoted, so a quote or a line break inside it appears escaped.
  EXPECT_EQ(parseOperands("a\"\n").error().Message(), "i18n: \"a\\\"\\n\" is not a decimal number");
  // With "1e101" refused above, this fixes 100 as the largest exponent accepted.
  EXPECT_TRUE(parseOperands("1e100").has_value());
  EXPECT_TRUE(parseOperands("1e+2").has_value());
}

TEST(PluralTest, EdgeCases) {
  // Several rules look at the last two digits: in ar, 103 is Few through 3 and 111 is Many through
  // 11. French 10^24 is read as 10^18, which is still a multiple of a million, so it stays Many.
  struct Case {
    const char* tag;
    const char* num;
    Plural card;
  } cases[] = {
      {"en", "1", O},   {"en", "1.0", X},  {"en", "0", X},     {"en", "2", X},
      {"fr", "0", O},   {"fr", "1", O},    {"fr", "1.5", O},   {"fr", "1000000", M},
      {"fr", "1c6", M}, {"fr", "2", X},    {"es", "1000000", M}, {"es", "0", X},
      {"ru", "1", O},   {"ru", "21", O},   {"ru", "2", F},     {"ru", "22", F},
      {"ru", "5", M},   {"ru", "11", M},   {"ru", "111", M},   {"ru", "1.5", X},
      {"ar", "0", Z},   {"ar", "1", O},    {"ar", "2", T},     {"ar", "3", F},
      {"ar", "103", F}, {"ar", "11", M},   {"ar", "111", M},   {"ar", "100", X},
      {"ar", "1.5", X}, {"lv", "0", Z},    {"lv", "10", Z},    {"lv", "11", Z},
      {"lv", "11.00", Z}, {"lv", "1", O},  {"lv", "21", O},    {"lv", "0.1", O},
      {"fr", "1000000000000000000000000", M},
      {"pt-PT", "0", X}, {"pt-BR", "0", O}, {"pt", "1.5", O},
      {"sr-Latn", "21", O}, {"de-CH-u-nu-latn", "1", O}, {"xx", "1", X}, {"und", "1", X},
      {"!!", "1", X},   {"kok-Latn", "0", O},
  };
  for (const auto& c : cases) EXPECT_EQ(card(c.tag, c.num), c.card) << c.tag << " " << c.num;
  // European Portuguese has a rule of its own, while pt-BR shares the one of plain pt; this is why
  // 0 is Other for pt-PT and One for pt-BR.
  EXPECT_EQ(cardinalRuleOf("pt-PT"), 10);
  EXPECT_EQ(cardinalRuleOf("pt-BR"), 33);
  EXPECT_EQ(cardinalRuleOf("pt"), 33);
  // An unknown language gets rule 0, and a rule number that does not exist gives Other, so the
  // lookup has an answer for both.
  EXPECT_EQ(cardinalRuleOf("xx"), 0);
  EXPECT_EQ(cardinalRule(99, Operands{1, 0, 0, 0, 0, 0}), X);

  // The last digit decides, except that 11, 12 and 13 at the end give Other: 21 is One, but 111 is
  // Other.
  struct OCase {
    const char* num;
    Plural want;
  } en[] = {{"1", O}, {"21", O}, {"101", O}, {"2", T}, {"22", T}, {"3", F}, {"23", F},
            {"11", X}, {"12", X}, {"13", X}, {"111", X}};
  for (const auto& c : en) EXPECT_EQ(ord("en", c.num), c.want) << c.num;
}

// Expected categories from Node's Intl.PluralRules (ICU 78, CLDR 48). One letter per value:
// z zero, o one, t two, f few, m many, x other; "-" where no ordinal is asked.
TEST(PluralTest, AgreesWithIntl) {
  // The list mixes whole numbers that end in the same digit (1, 11, 21, 101, 111), a full million,
  // and fractions with and without trailing zeros. "1.0" tells languages apart: it is Other in en
  // and One in da.
  const char* values[] = {"0",   "1",   "2",   "3",   "4",    "5",   "6",    "7",    "8",
                          "10",  "11",  "12",  "13",  "14",   "19",  "21",   "22",   "23",
                          "40",  "80",  "101", "102", "103",  "111", "1000000", "1.0", "0.1",
                          "1.5", "2.3", "10.11", "0.01", "1.10", "3.14", "100"};
  // Letter i belongs to values[i], so both strings need 34 letters; the loop below reads them by
  // index without checking their length. Adding a value means adding a letter to both strings of
  // every row.
  struct Row {
    const char* tag;
    const char* cardinal;
    const char* ordinal;
  } rows[] = {
      {"en", "xoxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xotfxxxxxxxxxxxotfxxotfxx--------x"},
      {"fr", "ooxxxxxxxxxxxxxxxxxxxxxxmoooxxooxx", "xoxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"es", "xoxxxxxxxxxxxxxxxxxxxxxxmoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"pt", "ooxxxxxxxxxxxxxxxxxxxxxxmoooxxooxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"pt-PT", "xoxxxxxxxxxxxxxxxxxxxxxxmxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"ru", "mofffmmmmmmmmmmoffmmoffmmxxxxxxxxm", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"uk", "mofffmmmmmmmmmmoffmmoffmmxxxxxxxxm", "xxxfxxxxxxxxxxxxxfxxxxfxx--------x"},
      {"pl", "mofffmmmmmmmmmmmffmmmffmmxxxxxxxxm", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"cs", "xofffxxxxxxxxxxxxxxxxxxxxmmmmmmmmx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"ar", "zotfffffffmmmmmmmmmmxxfmxoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"he", "xotxxxxxxxxxxxxxxxxxxxxxxxoxxxoxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"lv", "zoxxxxxxxzzzzzzoxxzzoxxzzooxxzoxzz", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"lt", "xofffffffxxxxxxoffxxoffxxommmmmmmx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"ga", "xotffffmmmxxxxxxxxxxxxxxxoxxxxxxxx", "xoxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"cy", "zotfxxmxxxxxxxxxxxxxxxxxxoxxxxxxxx", "zotffmmzzxxxxxxxxxxxxxxxx--------x"},
      {"br", "xotffxxxxxxxxxxotfxxotfxmoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"sl", "xotffxxxxxxxxxxxxxxxotfxxffffffffx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"is", "xoxxxxxxxxxxxxxoxxxxoxxxxooxxxooxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"da", "xoxxxxxxxxxxxxxxxxxxxxxxxoooxxooxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"ro", "fofffffffffffffxxxxxffffxffffffffx", "xoxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"mk", "xoxxxxxxxxxxxxxoxxxxoxxxxxoxxxoxxx", "xotxxxxmmxxxxxxotxxxotxxx--------x"},
      {"be", "mofffmmmmmmmmmmoffmmoffmmoxxxxxxxm", "xxffxxxxxxxxxxxxffxxxffxx--------x"},
      {"gv", "fotxxxxxxxotxxxotxffotxofmmmmmmmmf", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"kw", "zotfxxxxxxxxxxxmtfxxmtfxxoxxxxxxxx", "xoooomxxxxxxxxxoooxxoooxx--------x"},
      {"si", "ooxxxxxxxxxxxxxxxxxxxxxxxooxxxoxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"fil", "ooooxoxooooooxxoooooooooooooooooxo", "xoxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"sr", "xofffxxxxxxxxxxoffxxoffxxxoxfxoxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"hr", "xofffxxxxxxxxxxoffxxoffxxxoxfxoxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"de", "xoxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"ja", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"it", "xoxxxxxxxxxxxxxxxxxxxxxxmxxxxxxxxx", "xxxxxxxxmxmxxxxxxxxmxxxxx--------x"},
      {"ca", "xoxxxxxxxxxxxxxxxxxxxxxxmxxxxxxxxx", "xotofxxxxxxxxxxxxxxxxxxxx--------x"},
      {"hi", "ooxxxxxxxxxxxxxxxxxxxxxxxooxxxoxxx", "xottfxmxxxxxxxxxxxxxxxxxx--------x"},
      {"ko", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"gd", "xotfffffffotfffxxxxxxxxxxoxxxxxxxx", "xotfxxxxxxotfxxxxxxxxxxxx--------x"},
      {"mt", "fotfffffffmmmmmxxxxxxxfmxoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"tzm", "ooxxxxxxxxooooooooooxxxxxoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"lag", "zoxxxxxxxxxxxxxxxxxxxxxxxoooxxooxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"shi", "ooffffffffxxxxxxxxxxxxxxxooxxxoxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"sv", "xoxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xooxxxxxxxxxxxxooxxxooxxx--------x"},
      {"hu", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xoxxxoxxxxxxxxxxxxxxxxxxx--------x"},
      {"ka", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "mommmmmmmmmmmmmxxxmmxmmmx--------x"},
      {"kk", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xxxxxxmxxmxxxxmxxxmmxxxxm--------m"},
      {"az", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "mooffomooxooffxoofmooofox--------f"},
      {"sq", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xoxxmxxxxxxxxxxxxxxxxxxxx--------x"},
      {"tk", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xxxxxxfxxfxxxxfxxxxxxxxxx--------x"},
      {"bn", "ooxxxxxxxxxxxxxxxxxxxxxxxooxxxoxxx", "xottfomoooxxxxxxxxxxxxxxx--------x"},
      {"ne", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xooooxxxxxxxxxxxxxxxxxxxx--------x"},
      {"or", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xottfomooxxxxxxxxxxxxxxxx--------x"},
      {"mr", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xottfxxxxxxxxxxxxxxxxxxxx--------x"},
      {"uz", "xoxxxxxxxxxxxxxxxxxxxxxxxoxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
      {"zh", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxx--------x"},
  };
  // Indexes by the numeric value of the category, so the letters must keep the order of the enum:
  // Many is 4 and gives 'm'.
  auto letter = [](Plural p) { return "zotfmx"[static_cast<int>(p)]; };
  for (const auto& r : rows) {
    for (size_t i = 0; i < std::size(values); ++i) {
      EXPECT_EQ(letter(card(r.tag, values[i])), r.cardinal[i]) << r.tag << " " << values[i];
      // The eight fractional texts, "1.0" to "3.14", have no ordinal expectation; "100" after them
      // has one again.
      if (r.ordinal[i] != '-') {
        EXPECT_EQ(letter(ord(r.tag, values[i])), r.ordinal[i]) << r.tag << " ordinal " << values[i];
      }
    }
  }
}

}  // namespace
}  // namespace vexa::i18n
