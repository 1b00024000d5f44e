/*
 * Checks the locale store from the outside, against literal values and against digests of the
 * generator's own data. Locale text goes through keyOf to an index in the locale list, and dates
 * turns that key into a locale record. Number slots are read straight from dataAt, while date
 * slots are read only after dates or withDates has run. Callers share one record per locale, so a
 * test may find a locale that an earlier test has already filled.
 */
#include "vexa/i18n/store.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/sha256.h"

#include "vexa/i18n/locale.h"

namespace vexa::i18n {
namespace {

std::string_view slotOf(std::string_view locale, int s) { return dates(keyOf(locale))->v[static_cast<size_t>(s)]; }
// The key must have resolved to a locale: the default data of -1 would become a huge index here.
std::string tagOfKey(std::string_view locale) { return std::string(localeTags()[static_cast<size_t>(keyOf(locale).data)]); }

TEST(StoreTest, LocaleListAndParents) {
  auto tags = localeTags();
  ASSERT_EQ(tags.size(), 430u);
  EXPECT_EQ(tags[0], "");
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
  // Takes listed tags only, since localeIndex gives -1 for others. The pairs below show that a
  // parent is not always the tag cut at its last hyphen: es-MX goes to es-419, zh-Hant to root and
  // nb to no.
  auto parentTag = [&](std::string_view t) { return std::string(tags[static_cast<size_t>(parentIndex(localeIndex(t)))]); };
  EXPECT_EQ(parentTag("en-GB"), "en-001");
  EXPECT_EQ(parentTag("en-001"), "en");
  EXPECT_EQ(parentTag("en"), "");
  EXPECT_EQ(parentTag("es-MX"), "es-419");
  EXPECT_EQ(parentTag("zh-Hant-HK"), "zh-Hant");
  EXPECT_EQ(parentTag("zh-Hant"), "");
  EXPECT_EQ(parentTag("nb"), "no");
  EXPECT_EQ(parentTag("ca-ES-valencia"), "ca");
  // Every chain ends at the root.
  for (size_t i = 1; i < tags.size(); ++i) {
    // The step limit turns a cycle in the parent table into a failed expectation instead of an
    // endless loop.
    int j = static_cast<int>(i), steps = 0;
    while (j != 0 && steps++ < 10) j = parentIndex(j);
    EXPECT_EQ(j, 0) << tags[i];
  }
}

TEST(StoreTest, RootAndNumberSlots) {
  const localeData* root = dataAt(0);
  using namespace slot;
  // A number slot is the block's start plus a field offset, so Minus of the default system is 191
  // + 3 = 194.
  EXPECT_EQ(root->v[NumberDefault + Digits], "0123456789");
  EXPECT_EQ(root->v[NumberDefault + Minus], "-");
  EXPECT_EQ(root->v[NumberDefault + Plus], "+");
  EXPECT_EQ(root->v[NumberDefault + Percent], "%");
  EXPECT_EQ(root->v[NumberDefault + Exponential], "E");
  EXPECT_EQ(root->v[NumberDefault + Infinity], "∞");
  EXPECT_EQ(root->v[NumberDefault + NaN], "NaN");
  EXPECT_EQ(root->v[NumberDefault + DecimalPattern], "#,##0.###");
  EXPECT_EQ(root->v[NumberDefault + PercentPattern], "#,##0%");
  EXPECT_EQ(root->v[MinimumGrouping], "1");
  EXPECT_EQ(root->v[NumberDefault + Decimal], "");
  EXPECT_EQ(root->v[NumberDefault + Group], "");

  const localeData* de = dataAt(localeIndex("de"));
  EXPECT_EQ(de->v[NumberDefault + Decimal], ",");
  EXPECT_EQ(de->v[NumberDefault + Group], ".");
  EXPECT_EQ(de->v[NumberDefault + PercentPattern], "#,##0\u00A0%");
  for (const char* t : {"es", "pl"}) EXPECT_EQ(dataAt(localeIndex(t))->v[MinimumGrouping], "2") << t;
  // These locales default to digits other than 0-9, so the Latin block at 202 has to supply its
  // own digits.
  for (const char* t : {"ar-EG", "fa", "bn", "mr", "ne", "my", "ps", "ur-IN"}) {
    const localeData* d = dataAt(localeIndex(t));
    EXPECT_NE(d->v[NumberDefault + Digits], "0123456789") << t;
    EXPECT_EQ(d->v[NumberLatn + Digits], "0123456789") << t;
  }
  EXPECT_EQ(dataAt(localeIndex("ar-EG"))->v[NumberDefault + Digits], "٠١٢٣٤٥٦٧٨٩");
  EXPECT_EQ(dataAt(localeIndex("en"))->v[NumberLatn + Digits], "");
}

TEST(StoreTest, DateSlots) {
  using namespace slot;
  // Each array runs full, long, medium, short, the order of the four slots in each pattern group.
  // The times have U+202F before the day period, which a plain space would not match.
  const char* enDates[] = {"EEEE, MMMM d, y", "MMMM d, y", "MMM d, y", "M/d/yy"};
  const char* enTimes[] = {"h:mm:ss\u202Fa zzzz", "h:mm:ss\u202Fa z", "h:mm:ss\u202Fa", "h:mm\u202Fa"};
  const char* enAt[] = {"{1} 'at' {0}", "{1} 'at' {0}", "{1}, {0}", "{1}, {0}"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(slotOf("en", DatePatterns + i), enDates[i]);
    EXPECT_EQ(slotOf("en", TimePatterns + i), enTimes[i]);
    EXPECT_EQ(slotOf("en", DateTimePatterns + i), "{1}, {0}");
    EXPECT_EQ(slotOf("en", DateTimeAtPatterns + i), enAt[i]);
  }
  // Twelve abbreviated and twelve narrow names come first, so offset 24 is the first wide month.
  EXPECT_EQ(slotOf("en", MonthsFormat + 24), "January");
  // Days have four widths of seven, so wide names start at 21, and the added 0 is Sunday.
  EXPECT_EQ(slotOf("en", DaysFormat + 21 + 0), "Sunday");
  EXPECT_EQ(slotOf("en", GMTFormat), "GMT{0}");
  EXPECT_EQ(slotOf("en", HourFormat), "+HH:mm;-HH:mm");
  EXPECT_EQ(slotOf("en", UTCLong), "Coordinated Universal Time");
  // en-GB: its own 24-hour times, en-001's dates, the rest from en and root.
  EXPECT_EQ(slotOf("en-GB", TimePatterns + 3), "HH:mm");
  EXPECT_EQ(slotOf("en-GB", DatePatterns + 3), "dd/MM/y");
  EXPECT_EQ(slotOf("en-GB", MonthsFormat + 24), "January");
  // Named day periods only under zh-Hant; zh-Hant-HK masks them.
  EXPECT_NE(slotOf("zh-Hant", DayPeriods + 4), "");
  EXPECT_EQ(slotOf("zh-Hant-HK", DayPeriods + 4), "");
  EXPECT_NE(slotOf("zh-Hant-HK", DayPeriods + 0), "");
  EXPECT_EQ(slotOf("en", DayPeriods + 2), "");
  EXPECT_EQ(skeletonList()[0], "E");
  // A skeleton's position in the list is also its offset from Skeletons: 61 is the last of 62, and
  // 214 + 61 = 275 is the last slot of the table.
  EXPECT_EQ(skeletonList()[61], "yMd");
  EXPECT_EQ(slotOf("en", Skeletons + 61), "M/d/y");
}

TEST(StoreTest, Keys) {
  // The data locale can differ from the text: zh-TW selects a script, sr-ME gains one, and a POSIX
  // name loses its codeset. Malformed or unlisted languages end at en.
  struct Case {
    const char* in;
    const char* data;
  } cases[] = {
      {"zh-TW", "zh-Hant"}, {"zh", "zh"},         {"zh-CN", "zh"},     {"sr-ME", "sr-Latn-ME"},
      {"", "en"},           {"!!", "en"},         {"und", "en"},       {"en-XA", "en"},
      {"de_AT.UTF-8", "de-AT"}, {"xx", "en"},     {"en-GB-u-hc-h12", "en-GB"}, {"pt-BR", "pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagOfKey(c.in), c.data) << c.in;
  EXPECT_EQ(keyOf("").region, "US");
  EXPECT_EQ(keyOf("xx").lang, "en");
  const localeKey& k = keyOf("de-CH-u-fw-sun-hc-h12-nu-latn");
  EXPECT_EQ(k.firstDay, 0);
  EXPECT_EQ(k.hourCycle, 'h');
  EXPECT_TRUE(k.latn);
  EXPECT_FALSE(keyOf("ar-EG-u-nu-arab").latn);
  EXPECT_TRUE(keyOf("ar-EG-u-nu-latn").latn);
}

// The extension is passed from its "u" on, without a leading hyphen. When a keyword repeats, the
// last one wins: fw-mon-fw-sat gives 6. An unknown or absent value leaves the field at its
// default, and an unrelated keyword such as ca is stepped over.
TEST(StoreTest, UnicodeExtension) {
  struct Case {
    const char* ext;
    int firstDay;
    char hour;
    bool latn;
  } cases[] = {
      {"u-fw-sun", 0, 0, false},        {"u-fw-xyz", -1, 0, false},
      {"u-hc-h11", -1, 'K', false},     {"u-hc-h24", -1, 'k', false},
      {"u-hc-h25", -1, 0, false},       {"u-nu-latn-nu-arab", -1, 0, false},
      {"u-nu-arab-nu-latn", -1, 0, true}, {"u-fw-mon-fw-sat", 6, 0, false},
      {"u-ca-gregory-fw-fri", 5, 0, false}, {"u-fw", -1, 0, false},
  };
  for (const auto& c : cases) {
    // A fresh key for each case, so a field the extension did not set shows its default and not
    // the previous result.
    localeKey k;
    readUnicodeExtension(&k, c.ext);
    EXPECT_EQ(k.firstDay, c.firstDay) << c.ext;
    EXPECT_EQ(k.hourCycle, c.hour) << c.ext;
    EXPECT_EQ(k.latn, c.latn) << c.ext;
  }
}

TEST(StoreTest, WeekAndHour) {
  // Pairs are first weekday, then minimal days: DE's {1, 4} means weeks start on Monday and the
  // first week needs four days.
  EXPECT_EQ(weekData("001"), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(weekData("US"), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(weekData("DE"), (std::pair<int, int>{1, 4}));
  EXPECT_EQ(weekData("AF"), (std::pair<int, int>{6, 1}));
  EXPECT_EQ(weekData("MV"), (std::pair<int, int>{5, 1}));
  // A region without an entry gets the world values of 001.
  EXPECT_EQ(weekData("QQ"), weekData("001"));
  // Language and region both count: 001 alone prefers 'H', but en in 001 prefers 'h'.
  EXPECT_EQ(preferredHour("xx", "001"), 'H');
  EXPECT_EQ(preferredHour("en", "US"), 'h');
  EXPECT_EQ(preferredHour("es", "419"), 'h');
  EXPECT_EQ(preferredHour("en", "001"), 'h');
  EXPECT_EQ(preferredHour("es", "BR"), 'H');
  // Extension values override the region's, so de-CH with fw-sun and hc-h12 gives 0 and 12. The
  // unknown h25 is ignored and en keeps 12.
  struct Case {
    const char* in;
    int first;
    int cycle;
  } cases[] = {
      {"en-US", 0, 12}, {"de", 1, 24}, {"fa-IR", 6, 24}, {"en-IN", 0, 12}, {"ca-ES", 1, 24},
      {"de-CH-u-fw-sun-hc-h12", 0, 12}, {"en-US-u-hc-h23", 0, 24}, {"en-u-hc-h25", 0, 12},
      {"", 0, 12}, {"und", 0, 12}, {"!!", 0, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWeekday(c.in), c.first) << c.in;
    EXPECT_EQ(HourCycle(c.in), c.cycle) << c.in;
  }
}

TEST(StoreTest, Autonyms) {
  EXPECT_EQ(Autonym("de-AT"), "Deutsch (Österreich)");
  EXPECT_EQ(Autonym("ru-RU"), "русский (Россия)");
  EXPECT_EQ(Autonym("zh"), "中文");
  // keyOf sends en-XA to en, but Autonym returns the tag itself here and not the name of English.
  EXPECT_EQ(Autonym("en-XA"), "en-XA");
  EXPECT_EQ(Autonym("ja_JP"), "日本語 (日本)");
  EXPECT_EQ(Autonym("de-u-co-phonebk"), "Deutsch");
  EXPECT_EQ(Autonym("de-DE-1901"), "Deutsch");  // through the data locale "de"
  EXPECT_EQ(Autonym(""), "");
  EXPECT_EQ(Autonym("!!"), "");
}

TEST(StoreTest, ConcurrentFirstUse) {
  // No earlier test names fr-CA, so in declaration order the threads compete to fill its dates.
  // Each writes its own element of seen, which needs no lock, and the joins come before the reads.
  std::vector<std::thread> ts;
  std::vector<const localeData*> seen(8);
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&seen, i] { seen[static_cast<size_t>(i)] = dates(keyOf("fr-CA")); });
  for (auto& t : ts) t.join();
  for (auto* d : seen) EXPECT_EQ(d, seen[0]);
  EXPECT_EQ(seen[0]->tag, "fr-CA");
}

// The packed store reads back as the CLDR JSON it was made from: the generator wrote digests
// of every locale's resolved slots and of the autonyms, and a few locales in full.
TEST(StoreTest, RoundTripOfTheGenerator) {
  std::string dir(__FILE__);
  // Keeps the slash, so the data is looked up beside this source file. Without a slash, npos + 1
  // wraps to 0 and the path becomes relative.
  dir.resize(dir.rfind('/') + 1);
  auto text = base::ReadFile(dir + "cldrgen/roundtrip.json");
  ASSERT_TRUE(text.has_value());
  auto check = nlohmann::json::parse(*text);
  base::Sha256 slots;
  for (int i = 0; i < kLocaleCount; ++i) {
    // withDates must run first, because the loop reads date slots as well as number slots.
    const localeData* d = withDates(dataAt(i));
    for (int s = 0; s < kSlots; ++s) {
      slots.Write(d->v[static_cast<size_t>(s)]);
      // The zero byte keeps slot borders in the digest, so "ab", "c" and "a", "bc" differ. The
      // length is explicit because a view built from "\0" alone would be empty.
      slots.Write(std::string_view("\0", 1));
    }
  }
  EXPECT_EQ(slots.HexSum(), check["slots"].get<std::string>());
  // A digest only tells that something differs; these full samples name the locale and slot.
  for (auto it = check["samples"].begin(); it != check["samples"].end(); ++it) {
    const localeData* d = withDates(dataAt(localeIndex(it.key())));
    for (int s = 0; s < kSlots; ++s)
      EXPECT_EQ(d->v[static_cast<size_t>(s)], it.value()[static_cast<size_t>(s)].get<std::string>())
          << it.key() << " slot " << s;
  }
  base::Sha256 autonyms;
  EXPECT_EQ(autonymTagList().size(), 534u);
  // The digest depends on order, so tags must come in the order the generator used.
  for (std::string_view tag : autonymTagList()) {
    autonyms.Write(tag);
    autonyms.Write(std::string_view("\0", 1));
    autonyms.Write(Autonym(tag));
    autonyms.Write(std::string_view("\0", 1));
  }
  EXPECT_EQ(autonyms.HexSum(), check["autonyms"].get<std::string>());
}

TEST(StoreTest, UnpackCutsParts) {
  // "hello world" packed as raw DEFLATE (stored block).
  const unsigned char raw[] = {0x01, 0x0b, 0x00, 0xf4, 0xff, 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  // The lengths add up to the 11 inflated bytes; the middle part is the single space.
  const size_t lengths[] = {5, 1, 5};
  auto parts = unpack(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw), lengths);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "hello");
  EXPECT_EQ(parts[2], "world");
}

// EXPECT_DEATH runs the call in a child process, so the stop does not end the test run. The
// pattern need only match part of the output, which leaves the detail after the colon open.
TEST(StoreDeathTest, BadBlobStops) {
  const size_t lengths[] = {4};
  EXPECT_DEATH(unpack("\xff\xff\xff\xff", lengths), "i18n: the formatting data does not inflate: ");
}

}  // namespace
}  // namespace vexa::i18n
