/*
 * Chooses the plural category that a language uses for a number, for counting and for ordering.
 * parseOperands reduces decimal text to a small set of operands, and pluralRuleOf maps a language
 * tag to a rule number through a sorted table. PluralCategory and OrdinalCategory join the two by
 * running the numbered rule on the operands. The rule functions are pure; the one piece of mutable
 * state is a small per-thread cache of tag lookups. A table's rule numbers and the case labels of
 * its switch must be changed together.
 */
#include "vexa/i18n/plural.h"

#include <algorithm>
#include <string>

#include "base/format.h"
#include "vexa/i18n/locale.h"

namespace vexa::i18n {
namespace {

// Language tables (byte order) with their rule numbers, then the rules themselves, compiled
// from the CLDR plural rules into direct tests. A rule that tests n sees an integer exactly
// when F is 0 and then uses I.
constexpr LangRule kCardinal[] = {
    {"af", 1}, {"ak", 2}, {"am", 3}, {"an", 1}, {"ar", 4}, {"ars", 4}, {"as", 3}, {"asa", 1},
    {"ast", 5}, {"az", 1}, {"bal", 1}, {"be", 6}, {"bem", 1}, {"bez", 1}, {"bg", 1}, {"bho", 2},
    {"blo", 7}, {"bm", 0}, {"bn", 3}, {"bo", 0}, {"br", 8}, {"brx", 1}, {"bs", 9}, {"ca", 10},
    {"ce", 1}, {"ceb", 11}, {"cgg", 1}, {"chr", 1}, {"ckb", 1}, {"cs", 12}, {"csw", 2}, {"cv", 7},
    {"cy", 13}, {"da", 14}, {"de", 5}, {"doi", 3}, {"dsb", 15}, {"dv", 1}, {"dz", 0}, {"ee", 1},
    {"el", 1}, {"en", 5}, {"eo", 1}, {"es", 16}, {"et", 5}, {"eu", 1}, {"fa", 3}, {"ff", 17},
    {"fi", 5}, {"fil", 11}, {"fo", 1}, {"fr", 18}, {"fur", 1}, {"fy", 5}, {"ga", 19}, {"gd", 20},
    {"gl", 5}, {"gsw", 1}, {"gu", 3}, {"guw", 2}, {"gv", 21}, {"ha", 1}, {"haw", 1}, {"he", 22},
    {"hi", 3}, {"hnj", 0}, {"hr", 9}, {"hsb", 15}, {"hu", 1}, {"hy", 17}, {"ia", 5}, {"id", 0},
    {"ie", 5}, {"ig", 0}, {"ii", 0}, {"io", 5}, {"is", 23}, {"it", 10}, {"iu", 24}, {"ja", 0},
    {"jbo", 0}, {"jgo", 1}, {"jmc", 1}, {"jv", 0}, {"jw", 0}, {"ka", 1}, {"kab", 17}, {"kaj", 1},
    {"kcg", 1}, {"kde", 0}, {"kea", 0}, {"kk", 1}, {"kkj", 1}, {"kl", 1}, {"km", 0}, {"kn", 3},
    {"ko", 0}, {"kok", 3}, {"kok-Latn", 3}, {"ks", 1}, {"ksb", 1}, {"ksh", 7}, {"ku", 1},
    {"kw", 25}, {"ky", 1}, {"lag", 26}, {"lb", 1}, {"lg", 1}, {"lij", 5}, {"lkt", 0}, {"lld", 10},
    {"ln", 2}, {"lo", 0}, {"lt", 27}, {"lv", 28}, {"mas", 1}, {"mg", 2}, {"mgo", 1}, {"mk", 29},
    {"ml", 1}, {"mn", 1}, {"mo", 30}, {"mr", 1}, {"ms", 0}, {"mt", 31}, {"my", 0}, {"nah", 1},
    {"naq", 24}, {"nb", 1}, {"nd", 1}, {"ne", 1}, {"nl", 5}, {"nn", 1}, {"nnh", 1}, {"no", 1},
    {"nqo", 0}, {"nr", 1}, {"nso", 2}, {"ny", 1}, {"nyn", 1}, {"om", 1}, {"or", 1}, {"os", 1},
    {"osa", 0}, {"pa", 2}, {"pap", 1}, {"pcm", 3}, {"pl", 32}, {"prg", 28}, {"ps", 1}, {"pt", 33},
    {"pt-PT", 10}, {"rm", 1}, {"ro", 30}, {"rof", 1}, {"ru", 34}, {"rwk", 1}, {"sah", 0},
    {"saq", 1}, {"sat", 24}, {"sc", 5}, {"scn", 10}, {"sd", 1}, {"sdh", 1}, {"se", 24}, {"seh", 1},
    {"ses", 0}, {"sg", 0}, {"sgs", 35}, {"sh", 9}, {"shi", 36}, {"si", 37}, {"sk", 12}, {"sl", 38},
    {"sma", 24}, {"smi", 24}, {"smj", 24}, {"smn", 24}, {"sms", 24}, {"sn", 1}, {"so", 1},
    {"sq", 1}, {"sr", 9}, {"ss", 1}, {"ssy", 1}, {"st", 1}, {"su", 0}, {"sv", 5}, {"sw", 5},
    {"syr", 1}, {"ta", 1}, {"te", 1}, {"teo", 1}, {"th", 0}, {"ti", 2}, {"tig", 1}, {"tk", 1},
    {"tl", 11}, {"tn", 1}, {"to", 0}, {"tpi", 0}, {"tr", 1}, {"ts", 1}, {"tzm", 39}, {"ug", 1},
    {"uk", 34}, {"und", 0}, {"ur", 5}, {"uz", 1}, {"ve", 1}, {"vec", 10}, {"vi", 0}, {"vo", 1},
    {"vun", 1}, {"wa", 2}, {"wae", 1}, {"wo", 0}, {"xh", 1}, {"xog", 1}, {"yi", 5}, {"yo", 0},
    {"yue", 0}, {"zh", 0}, {"zu", 3},
};

// Rule numbers here belong to ordinalRule and are unrelated to those in kCardinal: "en" is 5 there
// and 8 here. Both tables are binary searched, so a row out of byte order can become impossible to
// find.
constexpr LangRule kOrdinal[] = {
    {"af", 0}, {"am", 0}, {"an", 0}, {"ar", 0}, {"as", 1}, {"ast", 0}, {"az", 2}, {"bal", 3},
    {"be", 4}, {"bg", 0}, {"blo", 5}, {"bn", 1}, {"bs", 0}, {"ca", 6}, {"ce", 0}, {"cs", 0},
    {"cv", 0}, {"cy", 7}, {"da", 0}, {"de", 0}, {"dsb", 0}, {"el", 0}, {"en", 8}, {"es", 0},
    {"et", 0}, {"eu", 0}, {"fa", 0}, {"fi", 0}, {"fil", 3}, {"fr", 3}, {"fy", 0}, {"ga", 3},
    {"gd", 9}, {"gl", 0}, {"gsw", 0}, {"gu", 10}, {"he", 0}, {"hi", 10}, {"hr", 0}, {"hsb", 0},
    {"hu", 11}, {"hy", 3}, {"ia", 0}, {"id", 0}, {"ie", 0}, {"is", 0}, {"it", 12}, {"ja", 0},
    {"ka", 13}, {"kk", 14}, {"km", 0}, {"kn", 0}, {"ko", 0}, {"kok", 15}, {"kok-Latn", 15},
    {"kw", 16}, {"ky", 0}, {"lij", 17}, {"lld", 12}, {"lo", 3}, {"lt", 0}, {"lv", 0}, {"mk", 18},
    {"ml", 0}, {"mn", 0}, {"mo", 3}, {"mr", 15}, {"ms", 3}, {"my", 0}, {"nb", 0}, {"ne", 19},
    {"nl", 0}, {"no", 0}, {"or", 20}, {"pa", 0}, {"pl", 0}, {"prg", 0}, {"ps", 0}, {"pt", 0},
    {"ro", 3}, {"ru", 0}, {"sc", 12}, {"scn", 17}, {"sd", 0}, {"sh", 0}, {"si", 0}, {"sk", 0},
    {"sl", 0}, {"sq", 21}, {"sr", 0}, {"sv", 22}, {"sw", 0}, {"ta", 0}, {"te", 0}, {"th", 0},
    {"tk", 23}, {"tl", 3}, {"tpi", 0}, {"tr", 0}, {"uk", 24}, {"und", 0}, {"ur", 0}, {"uz", 0},
    {"vec", 12}, {"vi", 3}, {"yue", 0}, {"zh", 0}, {"zu", 0},
};

// These counts make the build fail when a row is dropped or added by accident. They don't check
// the sort order, which an edit has to preserve by hand.
static_assert(std::size(kCardinal) == 224);
static_assert(std::size(kOrdinal) == 108);

}  // namespace

Plural cardinalRule(int rule, const Operands& o) {
  // Looks at the value of the fraction, not at whether one was written. "1.0" has F 0 and V 1, so
  // rule 1 (nInt) answers One for it while rule 5 (V == 0) answers Other.
  const bool nInt = o.F == 0;
  (void)nInt;
  switch (rule) {
    case 1:  // af an asa az bal bem bez bg brx ce cgg chr ckb dv ee el eo eu fo fur gsw ha haw hu jgo jmc ka kaj kcg kk kkj kl ks ksb ku ky lb lg mas mgo ml mn mr nah nb nd ne nn nnh no nr ny nyn om or os pap ps rm rof rwk saq sd sdh seh sn so sq ss ssy st syr ta te teo tig tk tn tr ts ug uz ve vo vun wae xh xog
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      return Plural::Other;
    case 2:  // ak bho csw guw ln mg nso pa ti wa
      if (((nInt && ((o.I <= 1ULL))))) return Plural::One;
      return Plural::Other;
    case 3:  // am as bn doi fa gu hi kn kok kok-Latn pcm zu
      // The zero test has no nInt guard, so every value below one qualifies: "0.5" has I 0 and
      // gives One. "1.5" has I 1 but F 5, and gives Other.
      if (((o.I == 0ULL)) || ((nInt && (o.I == 1ULL)))) return Plural::One;
      return Plural::Other;
    case 4:  // ar ars
      if (((nInt && (o.I == 0ULL)))) return Plural::Zero;
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      // Remainders 0, 1 and 2 are covered by neither this test nor the next, so 103 is Few and 111
      // is Many, while 100, 101 and 102 fall through to Other.
      if (((nInt && (((o.I % 100ULL) >= 3ULL && (o.I % 100ULL) <= 10ULL))))) return Plural::Few;
      if (((nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 99ULL))))) return Plural::Many;
      return Plural::Other;
    case 5:  // ast de en et fi fy gl ia ie io lij nl sc sv sw ur yi
      if (((o.I == 1ULL) && (o.V == 0))) return Plural::One;
      return Plural::Other;
    case 6:  // be
      // 21 is One, but 11 is kept out here and picked up by the Many test through its 11 to 14
      // range. A value with a nonzero fraction fails all three tests and gives Other.
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL)))) return Plural::One;
      if (((nInt && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 4ULL))) && !(nInt && (((o.I % 100ULL) >= 12ULL && (o.I % 100ULL) <= 14ULL))))) return Plural::Few;
      if (((nInt && ((o.I % 10ULL) == 0ULL))) || ((nInt && (((o.I % 10ULL) >= 5ULL && (o.I % 10ULL) <= 9ULL)))) || ((nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 14ULL))))) return Plural::Many;
      return Plural::Other;
    case 7:  // blo cv ksh
      if (((nInt && (o.I == 0ULL)))) return Plural::Zero;
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      return Plural::Other;
    case 8:  // br
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL || (o.I % 100ULL) == 71ULL || (o.I % 100ULL) == 91ULL)))) return Plural::One;
      if (((nInt && ((o.I % 10ULL) == 2ULL)) && !(nInt && ((o.I % 100ULL) == 12ULL || (o.I % 100ULL) == 72ULL || (o.I % 100ULL) == 92ULL)))) return Plural::Two;
      // Whole blocks of ten are excluded by the last two digits: 23 and 29 are Few, while 13, 73
      // and 93 are not and end as Other.
      if (((nInt && (((o.I % 10ULL) >= 3ULL && (o.I % 10ULL) <= 4ULL) || (o.I % 10ULL) == 9ULL)) && !(nInt && (((o.I % 100ULL) >= 10ULL && (o.I % 100ULL) <= 19ULL) || ((o.I % 100ULL) >= 70ULL && (o.I % 100ULL) <= 79ULL) || ((o.I % 100ULL) >= 90ULL && (o.I % 100ULL) <= 99ULL))))) return Plural::Few;
      // Zero needs its own exclusion because 0 % 1000000 is also 0. Without it, 0 would be Many
      // like 1000000.
      if ((!(nInt && (o.I == 0ULL)) && (nInt && ((o.I % 1000000ULL) == 0ULL)))) return Plural::Many;
      return Plural::Other;
    case 9:  // bs hr sh sr
      // Either the whole number or the fraction digits can decide. With V 0, F is 0 as well and
      // the second half fails; "2.1" has F 1 and gives One, while "2.11" is stopped by the check
      // on 11.
      if (((o.V == 0) && ((o.I % 10ULL) == 1ULL) && !((o.I % 100ULL) == 11ULL)) || (((o.F % 10ULL) == 1ULL) && !((o.F % 100ULL) == 11ULL))) return Plural::One;
      if (((o.V == 0) && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 4ULL)) && !(((o.I % 100ULL) >= 12ULL && (o.I % 100ULL) <= 14ULL))) || ((((o.F % 10ULL) >= 2ULL && (o.F % 10ULL) <= 4ULL)) && !(((o.F % 100ULL) >= 12ULL && (o.F % 100ULL) <= 14ULL)))) return Plural::Few;
      return Plural::Other;
    case 10:  // ca it lld pt-PT scn vec
      if (((o.I == 1ULL) && (o.V == 0))) return Plural::One;
      // Many is reached in two ways. Plain text must be a nonzero multiple of a million, such as
      // 2000000. Text with an exponent above 5 qualifies whatever its digits: "1.2e6" has I
      // 1200000 and C 6. "1e3" has C 3 and meets neither condition, so it is Other.
      if (((o.C == 0) && !(o.I == 0ULL) && ((o.I % 1000000ULL) == 0ULL) && (o.V == 0)) || (!((o.C >= 0 && o.C <= 5)))) return Plural::Many;
      return Plural::Other;
    case 11:  // ceb fil tl
      // Judged by the last digit, taken from the integer for whole numbers and from the fraction
      // otherwise: 5 is One and 14 is Other, "1.5" is One and "1.4" is Other.
      if (((o.V == 0) && (o.I == 1ULL || o.I == 2ULL || o.I == 3ULL)) || ((o.V == 0) && !((o.I % 10ULL) == 4ULL || (o.I % 10ULL) == 6ULL || (o.I % 10ULL) == 9ULL)) || (!(o.V == 0) && !((o.F % 10ULL) == 4ULL || (o.F % 10ULL) == 6ULL || (o.F % 10ULL) == 9ULL))) return Plural::One;
      return Plural::Other;
    case 12:  // cs sk
      if (((o.I == 1ULL) && (o.V == 0))) return Plural::One;
      if ((((o.I >= 2ULL && o.I <= 4ULL)) && (o.V == 0))) return Plural::Few;
      // Any written fraction lands here, even a zero one: "1.0" has V 1, which fails both tests
      // above and gives Many, while a plain 5 gives Other.
      if ((!(o.V == 0))) return Plural::Many;
      return Plural::Other;
    case 13:  // cy
      if (((nInt && (o.I == 0ULL)))) return Plural::Zero;
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      if (((nInt && (o.I == 3ULL)))) return Plural::Few;
      if (((nInt && (o.I == 6ULL)))) return Plural::Many;
      return Plural::Other;
    case 14:  // da
      // T ignores trailing zeros, so "0.5" and "1.5" are One through the second half. "0.0" has T
      // 0 and I 0, fails both halves and gives Other.
      if (((nInt && (o.I == 1ULL))) || (!(o.T == 0ULL) && (o.I == 0ULL || o.I == 1ULL))) return Plural::One;
      return Plural::Other;
    case 15:  // dsb hsb
      // F is a number, so leading zeros in the fraction vanish but trailing ones count: "5.01" and
      // "5.1" both have F 1 and give One, while "5.10" has F 10 and gives Other.
      if (((o.V == 0) && ((o.I % 100ULL) == 1ULL)) || (((o.F % 100ULL) == 1ULL))) return Plural::One;
      if (((o.V == 0) && ((o.I % 100ULL) == 2ULL)) || (((o.F % 100ULL) == 2ULL))) return Plural::Two;
      if (((o.V == 0) && (((o.I % 100ULL) >= 3ULL && (o.I % 100ULL) <= 4ULL))) || ((((o.F % 100ULL) >= 3ULL && (o.F % 100ULL) <= 4ULL)))) return Plural::Few;
      return Plural::Other;
    case 16:  // es
      // Uses nInt where rule 10 uses V, which is the whole difference between them: "1.0" is One
      // here and Other there.
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((o.C == 0) && !(o.I == 0ULL) && ((o.I % 1000000ULL) == 0ULL) && (o.V == 0)) || (!((o.C >= 0 && o.C <= 5)))) return Plural::Many;
      return Plural::Other;
    case 17:  // ff hy kab
      if (((o.I == 0ULL || o.I == 1ULL))) return Plural::One;
      return Plural::Other;
    case 18:  // fr
      // There is no condition on the fraction, so everything from 0 up to but excluding 2 is One,
      // "1.9" included.
      if (((o.I == 0ULL || o.I == 1ULL))) return Plural::One;
      if (((o.C == 0) && !(o.I == 0ULL) && ((o.I % 1000000ULL) == 0ULL) && (o.V == 0)) || (!((o.C >= 0 && o.C <= 5)))) return Plural::Many;
      return Plural::Other;
    case 19:  // ga
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      if (((nInt && ((o.I >= 3ULL && o.I <= 6ULL))))) return Plural::Few;
      if (((nInt && ((o.I >= 7ULL && o.I <= 10ULL))))) return Plural::Many;
      return Plural::Other;
    case 20:  // gd
      if (((nInt && (o.I == 1ULL || o.I == 11ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 12ULL)))) return Plural::Two;
      // The gap at 11 and 12 matches the two tests above, which have claimed those values already.
      // From 20 upwards everything is Other.
      if (((nInt && ((o.I >= 3ULL && o.I <= 10ULL) || (o.I >= 13ULL && o.I <= 19ULL))))) return Plural::Few;
      return Plural::Other;
    case 21:  // gv
      if (((o.V == 0) && ((o.I % 10ULL) == 1ULL))) return Plural::One;
      if (((o.V == 0) && ((o.I % 10ULL) == 2ULL))) return Plural::Two;
      // Zero counts as Few because 0 % 100 is 0. 20 and 100 are Few too, but 10 has remainder 10
      // and gives Other.
      if (((o.V == 0) && ((o.I % 100ULL) == 0ULL || (o.I % 100ULL) == 20ULL || (o.I % 100ULL) == 40ULL || (o.I % 100ULL) == 60ULL || (o.I % 100ULL) == 80ULL))) return Plural::Few;
      if ((!(o.V == 0))) return Plural::Many;
      return Plural::Other;
    case 22:  // he
      // The second half takes fractions below one: "0.5" is One, and so is "0.0" since its V is 1.
      // A plain 0 has V 0 and gives Other.
      if (((o.I == 1ULL) && (o.V == 0)) || ((o.I == 0ULL) && !(o.V == 0))) return Plural::One;
      if (((o.I == 2ULL) && (o.V == 0))) return Plural::Two;
      return Plural::Other;
    case 23:  // is
      // Works on T where rule 29 works on F, so trailing zeros make no difference: "1.1" and
      // "1.10" both have T 1 and give One.
      if (((o.T == 0ULL) && ((o.I % 10ULL) == 1ULL) && !((o.I % 100ULL) == 11ULL)) || (((o.T % 10ULL) == 1ULL) && !((o.T % 100ULL) == 11ULL))) return Plural::One;
      return Plural::Other;
    case 24:  // iu naq sat se sma smi smj smn sms
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      return Plural::Other;
    case 25:  // kw
      if (((nInt && (o.I == 0ULL)))) return Plural::Zero;
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      // Three separate routes to Two: the last two digits (22, 142), certain exact thousands (1000
      // to 20000, 40000, 60000 and 80000 within each hundred thousand), and a remainder of exactly
      // 100000 in a million. 30000 matches none of them and gives Other.
      if (((nInt && ((o.I % 100ULL) == 2ULL || (o.I % 100ULL) == 22ULL || (o.I % 100ULL) == 42ULL || (o.I % 100ULL) == 62ULL || (o.I % 100ULL) == 82ULL))) || ((nInt && ((o.I % 1000ULL) == 0ULL)) && (nInt && (((o.I % 100000ULL) >= 1000ULL && (o.I % 100000ULL) <= 20000ULL) || (o.I % 100000ULL) == 40000ULL || (o.I % 100000ULL) == 60000ULL || (o.I % 100000ULL) == 80000ULL))) || (!(nInt && (o.I == 0ULL)) && (nInt && ((o.I % 1000000ULL) == 100000ULL)))) return Plural::Two;
      if (((nInt && ((o.I % 100ULL) == 3ULL || (o.I % 100ULL) == 23ULL || (o.I % 100ULL) == 43ULL || (o.I % 100ULL) == 63ULL || (o.I % 100ULL) == 83ULL)))) return Plural::Few;
      // 1 itself has already returned One, so this is for larger numbers with the listed endings,
      // such as 21 and 101.
      if ((!(nInt && (o.I == 1ULL)) && (nInt && ((o.I % 100ULL) == 1ULL || (o.I % 100ULL) == 21ULL || (o.I % 100ULL) == 41ULL || (o.I % 100ULL) == 61ULL || (o.I % 100ULL) == 81ULL)))) return Plural::Many;
      return Plural::Other;
    case 26:  // lag
      if (((nInt && (o.I == 0ULL)))) return Plural::Zero;
      // A zero value has already returned Zero, so what remains is anything above 0 and below 2,
      // such as "0.5" or "1.7".
      if (((o.I == 0ULL || o.I == 1ULL) && !(nInt && (o.I == 0ULL)))) return Plural::One;
      return Plural::Other;
    case 27:  // lt
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 19ULL))))) return Plural::One;
      if (((nInt && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 9ULL))) && !(nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 19ULL))))) return Plural::Few;
      // Reached by values with a nonzero fraction, since both tests above demand nInt: "1.5" is
      // Many. Whole numbers left over, such as 10 and 12, give Other.
      if ((!(o.F == 0ULL))) return Plural::Many;
      return Plural::Other;
    case 28:  // lv prg
      if (((nInt && ((o.I % 10ULL) == 0ULL))) || ((nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 19ULL)))) || ((o.V == 2) && (((o.F % 100ULL) >= 11ULL && (o.F % 100ULL) <= 19ULL)))) return Plural::Zero;
      // The exclusion of 11 applies to whole numbers and to fractions of exactly two digits.
      // "0.21" is One and "0.11" was already taken by Zero, but "0.111" has V 3 and F 111 and is
      // One by its last digit alone.
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL))) || ((o.V == 2) && ((o.F % 10ULL) == 1ULL) && !((o.F % 100ULL) == 11ULL)) || (!(o.V == 2) && ((o.F % 10ULL) == 1ULL))) return Plural::One;
      return Plural::Other;
    case 29:  // mk
      if (((o.V == 0) && ((o.I % 10ULL) == 1ULL) && !((o.I % 100ULL) == 11ULL)) || (((o.F % 10ULL) == 1ULL) && !((o.F % 100ULL) == 11ULL))) return Plural::One;
      return Plural::Other;
    case 30:  // mo ro
      if (((o.I == 1ULL) && (o.V == 0))) return Plural::One;
      // Any written fraction is Few, so "1.0" is Few although 1 is One. Zero and whole numbers
      // ending in 01 to 19 join it: 119 is Few, while 20, 100 and 120 are Other.
      if ((!(o.V == 0)) || ((nInt && (o.I == 0ULL))) || (!(nInt && (o.I == 1ULL)) && (nInt && (((o.I % 100ULL) >= 1ULL && (o.I % 100ULL) <= 19ULL))))) return Plural::Few;
      return Plural::Other;
    case 31:  // mt
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      // Zero must be named because its remainder is outside 3 to 10. 102 has remainder 2 and is
      // Other, as the Two test compares the full value and not the ending.
      if (((nInt && (o.I == 0ULL))) || ((nInt && (((o.I % 100ULL) >= 3ULL && (o.I % 100ULL) <= 10ULL))))) return Plural::Few;
      if (((nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 19ULL))))) return Plural::Many;
      return Plural::Other;
    case 32:  // pl
      if (((o.I == 1ULL) && (o.V == 0))) return Plural::One;
      if (((o.V == 0) && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 4ULL)) && !(((o.I % 100ULL) >= 12ULL && (o.I % 100ULL) <= 14ULL)))) return Plural::Few;
      // Together with the two tests above this covers every whole number, so Other is left for
      // written fractions. 21 is Many here, unlike in rule 34, where it is One.
      if (((o.V == 0) && !(o.I == 1ULL) && (((o.I % 10ULL) <= 1ULL))) || ((o.V == 0) && (((o.I % 10ULL) >= 5ULL && (o.I % 10ULL) <= 9ULL))) || ((o.V == 0) && (((o.I % 100ULL) >= 12ULL && (o.I % 100ULL) <= 14ULL)))) return Plural::Many;
      return Plural::Other;
    case 33:  // pt
      // The fraction is ignored, so "1.5" is One. The separate "pt-PT" row leads to rule 10
      // instead, where "1.5" is Other.
      if ((((o.I <= 1ULL)))) return Plural::One;
      if (((o.C == 0) && !(o.I == 0ULL) && ((o.I % 1000000ULL) == 0ULL) && (o.V == 0)) || (!((o.C >= 0 && o.C <= 5)))) return Plural::Many;
      return Plural::Other;
    case 34:  // ru uk
      // Close to rule 6, but guarded by V instead of nInt: "1.0" is One there and Other here. 21
      // is One, while 11 fails this test and becomes Many below.
      if (((o.V == 0) && ((o.I % 10ULL) == 1ULL) && !((o.I % 100ULL) == 11ULL))) return Plural::One;
      if (((o.V == 0) && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 4ULL)) && !(((o.I % 100ULL) >= 12ULL && (o.I % 100ULL) <= 14ULL)))) return Plural::Few;
      if (((o.V == 0) && ((o.I % 10ULL) == 0ULL)) || ((o.V == 0) && (((o.I % 10ULL) >= 5ULL && (o.I % 10ULL) <= 9ULL))) || ((o.V == 0) && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 14ULL)))) return Plural::Many;
      return Plural::Other;
    case 35:  // sgs
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      // 2 has already returned Two, so Few begins at 3 and includes 22. 12 is blocked by the 11 to
      // 19 range and, having F 0, ends as Other.
      if ((!(nInt && (o.I == 2ULL)) && (nInt && (((o.I % 10ULL) >= 2ULL && (o.I % 10ULL) <= 9ULL))) && !(nInt && (((o.I % 100ULL) >= 11ULL && (o.I % 100ULL) <= 19ULL))))) return Plural::Few;
      if ((!(o.F == 0ULL))) return Plural::Many;
      return Plural::Other;
    case 36:  // shi
      if (((o.I == 0ULL)) || ((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && ((o.I >= 2ULL && o.I <= 10ULL))))) return Plural::Few;
      return Plural::Other;
    case 37:  // si
      // The second half compares the fraction as a number, so "0.1" and "0.01" both have F 1 and
      // are One, while "0.10" has F 10 and is Other.
      if (((nInt && (o.I == 0ULL || o.I == 1ULL))) || ((o.I == 0ULL) && (o.F == 1ULL))) return Plural::One;
      return Plural::Other;
    case 38:  // sl
      if (((o.V == 0) && ((o.I % 100ULL) == 1ULL))) return Plural::One;
      if (((o.V == 0) && ((o.I % 100ULL) == 2ULL))) return Plural::Two;
      // Whole numbers qualify by their last two digits, such as 3 and 104. Every written fraction
      // qualifies too, including "1.0".
      if (((o.V == 0) && (((o.I % 100ULL) >= 3ULL && (o.I % 100ULL) <= 4ULL))) || (!(o.V == 0))) return Plural::Few;
      return Plural::Other;
    case 39:  // tzm
      // 0, 1 and 11 to 99 are One; 2 to 10 and everything from 100 upwards are Other. The range
      // checks the full value, so 111 does not qualify.
      if (((nInt && ((o.I <= 1ULL)))) || ((nInt && ((o.I >= 11ULL && o.I <= 99ULL))))) return Plural::One;
      return Plural::Other;
    // Rule 0, used by many table rows and by tags that match no row, has no case and is answered
    // here.
    default:
      return Plural::Other;
  }
}

// Same shape as cardinalRule, with its own numbering from kOrdinal. Passing a number from the
// other table would compile and silently apply a different language's rule.
Plural ordinalRule(int rule, const Operands& o) {
  const bool nInt = o.F == 0;
  (void)nInt;
  switch (rule) {
    case 1:  // as bn
      if (((nInt && (o.I == 1ULL || o.I == 5ULL || o.I == 7ULL || o.I == 8ULL || o.I == 9ULL || o.I == 10ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 3ULL)))) return Plural::Two;
      if (((nInt && (o.I == 4ULL)))) return Plural::Few;
      if (((nInt && (o.I == 6ULL)))) return Plural::Many;
      return Plural::Other;
    case 2:  // az
      if ((((o.I % 10ULL) == 1ULL || (o.I % 10ULL) == 2ULL || (o.I % 10ULL) == 5ULL || (o.I % 10ULL) == 7ULL || (o.I % 10ULL) == 8ULL)) || (((o.I % 100ULL) == 20ULL || (o.I % 100ULL) == 50ULL || (o.I % 100ULL) == 70ULL || (o.I % 100ULL) == 80ULL))) return Plural::One;
      // Exact hundreds are told apart by the last three digits: 100 and 1200 are Few, but 1000 has
      // remainder 0, matches nothing in this case and gives Other. The case has no nInt guard, so
      // a fraction plays no part.
      if ((((o.I % 10ULL) == 3ULL || (o.I % 10ULL) == 4ULL)) || (((o.I % 1000ULL) == 100ULL || (o.I % 1000ULL) == 200ULL || (o.I % 1000ULL) == 300ULL || (o.I % 1000ULL) == 400ULL || (o.I % 1000ULL) == 500ULL || (o.I % 1000ULL) == 600ULL || (o.I % 1000ULL) == 700ULL || (o.I % 1000ULL) == 800ULL || (o.I % 1000ULL) == 900ULL))) return Plural::Few;
      if (((o.I == 0ULL)) || (((o.I % 10ULL) == 6ULL)) || (((o.I % 100ULL) == 40ULL || (o.I % 100ULL) == 60ULL || (o.I % 100ULL) == 90ULL))) return Plural::Many;
      return Plural::Other;
    case 3:  // bal fil fr ga hy lo mo ms ro tl vi
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      return Plural::Other;
    case 4:  // be
      if (((nInt && ((o.I % 10ULL) == 2ULL || (o.I % 10ULL) == 3ULL)) && !(nInt && ((o.I % 100ULL) == 12ULL || (o.I % 100ULL) == 13ULL)))) return Plural::Few;
      return Plural::Other;
    case 5:  // blo
      if (((o.I == 0ULL))) return Plural::Zero;
      if (((o.I == 1ULL))) return Plural::One;
      if ((((o.I >= 2ULL && o.I <= 6ULL)))) return Plural::Few;
      return Plural::Other;
    case 6:  // ca
      if (((nInt && (o.I == 1ULL || o.I == 3ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      if (((nInt && (o.I == 4ULL)))) return Plural::Few;
      return Plural::Other;
    case 7:  // cy
      if (((nInt && (o.I == 0ULL || o.I == 7ULL || o.I == 8ULL || o.I == 9ULL)))) return Plural::Zero;
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL)))) return Plural::Two;
      if (((nInt && (o.I == 3ULL || o.I == 4ULL)))) return Plural::Few;
      if (((nInt && (o.I == 5ULL || o.I == 6ULL)))) return Plural::Many;
      return Plural::Other;
    case 8:  // en
      // The ending decides unless the last two digits are 11, 12 or 13. 21 is One, 22 is Two and
      // 23 is Few, while 11 and 111 fail all three tests and give Other.
      if (((nInt && ((o.I % 10ULL) == 1ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL)))) return Plural::One;
      if (((nInt && ((o.I % 10ULL) == 2ULL)) && !(nInt && ((o.I % 100ULL) == 12ULL)))) return Plural::Two;
      if (((nInt && ((o.I % 10ULL) == 3ULL)) && !(nInt && ((o.I % 100ULL) == 13ULL)))) return Plural::Few;
      return Plural::Other;
    case 9:  // gd
      if (((nInt && (o.I == 1ULL || o.I == 11ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 12ULL)))) return Plural::Two;
      if (((nInt && (o.I == 3ULL || o.I == 13ULL)))) return Plural::Few;
      return Plural::Other;
    case 10:  // gu hi
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 3ULL)))) return Plural::Two;
      if (((nInt && (o.I == 4ULL)))) return Plural::Few;
      if (((nInt && (o.I == 6ULL)))) return Plural::Many;
      return Plural::Other;
    case 11:  // hu
      if (((nInt && (o.I == 1ULL || o.I == 5ULL)))) return Plural::One;
      return Plural::Other;
    case 12:  // it lld sc vec
      // Full values are compared, not endings, so 8 and 80 are Many but 18 and 81 are Other.
      if (((nInt && (o.I == 11ULL || o.I == 8ULL || o.I == 80ULL || o.I == 800ULL)))) return Plural::Many;
      return Plural::Other;
    case 13:  // ka
      if (((o.I == 1ULL))) return Plural::One;
      // Because 1 returned above, the range can work on the last two digits: 2 to 20 and 102 to
      // 120 are Many. 100, 101 and 21 have remainders 0, 1 and 21 and give Other.
      if (((o.I == 0ULL)) || ((((o.I % 100ULL) >= 2ULL && (o.I % 100ULL) <= 20ULL) || (o.I % 100ULL) == 40ULL || (o.I % 100ULL) == 60ULL || (o.I % 100ULL) == 80ULL))) return Plural::Many;
      return Plural::Other;
    case 14:  // kk
      // 10 and 20 are Many through their final zero. 0 has the same final digit and needs the
      // exclusion to stay Other.
      if (((nInt && ((o.I % 10ULL) == 6ULL))) || ((nInt && ((o.I % 10ULL) == 9ULL))) || ((nInt && ((o.I % 10ULL) == 0ULL)) && !(nInt && (o.I == 0ULL)))) return Plural::Many;
      return Plural::Other;
    case 15:  // kok kok-Latn mr
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 3ULL)))) return Plural::Two;
      if (((nInt && (o.I == 4ULL)))) return Plural::Few;
      return Plural::Other;
    case 16:  // kw
      if (((nInt && ((o.I >= 1ULL && o.I <= 4ULL)))) || ((nInt && (((o.I % 100ULL) >= 1ULL && (o.I % 100ULL) <= 4ULL) || ((o.I % 100ULL) >= 21ULL && (o.I % 100ULL) <= 24ULL) || ((o.I % 100ULL) >= 41ULL && (o.I % 100ULL) <= 44ULL) || ((o.I % 100ULL) >= 61ULL && (o.I % 100ULL) <= 64ULL) || ((o.I % 100ULL) >= 81ULL && (o.I % 100ULL) <= 84ULL))))) return Plural::One;
      if (((nInt && (o.I == 5ULL))) || ((nInt && ((o.I % 100ULL) == 5ULL)))) return Plural::Many;
      return Plural::Other;
    case 17:  // lij scn
      // Unlike rule 12, the whole ranges 80 to 89 and 800 to 899 are Many, not just 80 and 800.
      if (((nInt && (o.I == 11ULL || o.I == 8ULL || (o.I >= 80ULL && o.I <= 89ULL) || (o.I >= 800ULL && o.I <= 899ULL))))) return Plural::Many;
      return Plural::Other;
    case 18:  // mk
      if ((((o.I % 10ULL) == 1ULL) && !((o.I % 100ULL) == 11ULL))) return Plural::One;
      if ((((o.I % 10ULL) == 2ULL) && !((o.I % 100ULL) == 12ULL))) return Plural::Two;
      // 7 and 8 share a category, and 17 and 18 are kept out in the way 11 and 12 are above: 27 is
      // Many, 17 is Other.
      if ((((o.I % 10ULL) == 7ULL || (o.I % 10ULL) == 8ULL) && !((o.I % 100ULL) == 17ULL || (o.I % 100ULL) == 18ULL))) return Plural::Many;
      return Plural::Other;
    case 19:  // ne
      if (((nInt && ((o.I >= 1ULL && o.I <= 4ULL))))) return Plural::One;
      return Plural::Other;
    case 20:  // or
      if (((nInt && (o.I == 1ULL || o.I == 5ULL || (o.I >= 7ULL && o.I <= 9ULL))))) return Plural::One;
      if (((nInt && (o.I == 2ULL || o.I == 3ULL)))) return Plural::Two;
      if (((nInt && (o.I == 4ULL)))) return Plural::Few;
      if (((nInt && (o.I == 6ULL)))) return Plural::Many;
      return Plural::Other;
    case 21:  // sq
      if (((nInt && (o.I == 1ULL)))) return Plural::One;
      // 4 and 24 are Many, while 14 and 114 are kept out by their last two digits.
      if (((nInt && ((o.I % 10ULL) == 4ULL)) && !(nInt && ((o.I % 100ULL) == 14ULL)))) return Plural::Many;
      return Plural::Other;
    case 22:  // sv
      if (((nInt && ((o.I % 10ULL) == 1ULL || (o.I % 10ULL) == 2ULL)) && !(nInt && ((o.I % 100ULL) == 11ULL || (o.I % 100ULL) == 12ULL)))) return Plural::One;
      return Plural::Other;
    case 23:  // tk
      // 10 is compared as a full value while 6 and 9 are endings, so 16 is Few but 20 is Other.
      if (((nInt && ((o.I % 10ULL) == 6ULL || (o.I % 10ULL) == 9ULL))) || ((nInt && (o.I == 10ULL)))) return Plural::Few;
      return Plural::Other;
    case 24:  // uk
      if (((nInt && ((o.I % 10ULL) == 3ULL)) && !(nInt && ((o.I % 100ULL) == 13ULL)))) return Plural::Few;
      return Plural::Other;
    default:
      return Plural::Other;
  }
}
// Turns ASCII digits into a number that cannot overflow, at the price of exactness for long input.
// Beyond 18 significant digits it keeps the last 18 and adds 10^18, so the result stays below 2 *
// 10^18. Empty or all-zero input gives 0. Characters are not checked here; parseOperands does that
// first.
uint64_t digitsValue(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  // A multiple of every modulus used in the rules, the largest being 1000000, so adding it leaves
  // their remainders unchanged.
  constexpr uint64_t kBig = 1000000000000000000ULL;
  // Measured after leading zeros are gone, so a long run of zeros before a 1 still reads as plain
  // 1.
  bool big = digits.size() > 18;
  if (big) digits = digits.substr(digits.size() - 18);
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  // Without the added amount, 10^18 + 1 would shrink to its last 18 digits, read as 1 and be taken
  // for One. With it, tests on exact small values fail while tests on endings still work.
  return big ? v + kBig : v;
}

base::Result<Operands> parseOperands(std::string_view text) {
  auto bad = [&] { return base::Err(base::Errorf("i18n: %q is not a decimal number", text)); };
  std::string_view s = text;
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  // The sign is discarded without being recorded, so -1 and 1 get the same operands and the same
  // category.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto allDigits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  int64_t exp = 0;
  // "c" and "e" are treated alike and the first one found splits the text. A second one ends up in
  // the exponent and fails its digit check.
  if (size_t e = s.find_first_of("ceCE"); e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    s = s.substr(0, e);
    bool neg = false;
    if (!x.empty() && (x.front() == '+' || x.front() == '-')) {
      neg = x.front() == '-';
      x.remove_prefix(1);
    }
    // Refuses an exponent with no digits, as in "1e" or "1e+", and one with a point, as in
    // "1e2.5".
    if (x.empty() || !allDigits(x)) return bad();
    // Leading zeros do not count against the size limit ("1e0003" is 1e3).
    while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
    // Four digits hold the sum below to at most 9999, so a very long exponent is refused before it
    // could overflow.
    if (x.size() > 4) return bad();
    for (char c : x) exp = exp * 10 + (c - '0');
    if (neg) exp = -exp;
    // The upper limit also bounds the shifting loop further down, and with it the growth of the
    // integer digits. "1e-0" passes because its value is 0.
    if (exp < 0 || exp > 100) return bad();
  }
  std::string intDigits, frac;
  if (size_t dot = s.find('.'); dot != std::string_view::npos) {
    intDigits = s.substr(0, dot);
    frac = s.substr(dot + 1);
    // "5." and "." are refused for having nothing after the point. ".5" is accepted: its integer
    // digits are empty, which digitsValue reads as 0.
    if (frac.empty()) return bad();
  } else {
    intDigits = s;
    if (intDigits.empty()) return bad();
  }
  // digitsValue subtracts '0' from whatever it is given, so this check has to come first. It also
  // catches a second point, since "1.2.3" leaves "2.3" as the fraction.
  if (!allDigits(intDigits) || !allDigits(frac)) return bad();
  // Applies the exponent by moving digits across the point, padding with zeros once the fraction
  // runs out: "1.2e3" becomes "1200" with no fraction. The operands then describe the expanded
  // number.
  for (int64_t k = 0; k < exp; ++k) {
    if (!frac.empty()) {
      intDigits.push_back(frac.front());
      frac.erase(0, 1);
    } else {
      intDigits.push_back('0');
    }
  }
  // A copy is trimmed because both forms are needed: V and F come from the digits as written, W
  // and T from those without trailing zeros.
  std::string trimmed = frac;
  while (!trimmed.empty() && trimmed.back() == '0') trimmed.pop_back();
  Operands o;
  o.I = digitsValue(intDigits);
  o.V = static_cast<int64_t>(frac.size());
  o.W = static_cast<int64_t>(trimmed.size());
  o.F = digitsValue(frac);
  o.T = digitsValue(trimmed);
  o.C = exp;
  return o;
}

// Looks up the tag itself first and then shorter and shorter prefixes of it, returning the rule of
// the longest one listed. The table must be sorted by byte order and n must be its length. A tag
// with no match gives 0, which both rule functions answer with Other.
int pluralRuleOf(std::string_view tag, const LangRule* table, size_t n) {
  // Every plural argument asks, mostly for the same language or two: remember the last two
  // answers of this thread.
  struct answer {
    // Part of the key, because the same tag has different rule numbers in the cardinal and ordinal
    // tables.
    const LangRule* table = nullptr;
    std::string tag;
    int rule = 0;
  };
  // Each thread has its own pair, so no lock is needed. Unused entries hold a null table, which
  // matches neither of the tables passed in below.
  thread_local answer last[2];
  // Compares the tag exactly as the caller spelled it, so a hit skips Normalize and the search.
  // Two spellings of one locale therefore take separate entries.
  for (const auto& a : last)
    if (a.table == table && a.tag == tag) return a.rule;
  int rule = 0;
  // Kept in a named variable because t may be a view into it, and must not outlive the string.
  std::string norm = Normalize(tag);
  std::string_view t = cutTag(norm);
  while (!t.empty()) {
    auto it = std::lower_bound(table, table + n, t,
                               [](const LangRule& e, std::string_view k) { return e.lang < k; });
    // lower_bound gives the first entry not less than t, which may be a different language or the
    // end of the table, so both have to be ruled out.
    if (it != table + n && it->lang == t) {
      rule = it->rule;
      break;
    }
    // Drops the last subtag and tries again. In kCardinal "pt-PT" matches directly and gives 10,
    // while "pt-BR" is not listed, shortens to "pt" and gives 33.
    size_t dash = t.rfind('-');
    if (dash == std::string_view::npos) break;
    t = t.substr(0, dash);
  }
  // The newer answer moves to the second slot before the first is overwritten; the other order
  // would lose it. Failed lookups are stored as well, with rule 0, so an unlisted tag is not
  // searched again while it stays cached.
  last[1] = std::move(last[0]);
  last[0] = answer{table, std::string(tag), rule};
  return rule;
}

int cardinalRuleOf(std::string_view tag) {
  return pluralRuleOf(tag, kCardinal, std::size(kCardinal));
}
int ordinalRuleOf(std::string_view tag) { return pluralRuleOf(tag, kOrdinal, std::size(kOrdinal)); }

// For "en" the rule is 5, so operands parsed from "1" give One and those from "1.0" or "2" give
// Other.
Plural PluralCategory(std::string_view tag, const Operands& o) {
  return cardinalRule(cardinalRuleOf(tag), o);
}
// For "en" the rule is 8, so 22 gives Two and 12 gives Other.
Plural OrdinalCategory(std::string_view tag, const Operands& o) {
  return ordinalRule(ordinalRuleOf(tag), o);
}

}  // namespace vexa::i18n
