/*
 * Checks the composed formatting locale for pairs of language and region settings, then that its
 * keys can be read back through the store.
 */
#include "vexa/i18n/region.h"

#include <gtest/gtest.h>

#include "vexa/i18n/store.h"

namespace vexa::i18n {
namespace {

TEST(RegionTest, FormatLocale) {
  // An invalid language or a pseudo-locale becomes en, while an invalid or regionless settings
  // locale leaves the language without a new region. Clock values 11 and 23 add no keys.
  struct Case {
    const char* lang;
    Region region;
    const char* want;
  } cases[] = {
      {"de", {"en-GB", 0, 0}, "de-GB"},
      {"en", {"fr-CA", 1, 24}, "en-CA-u-fw-mon-hc-h23"},
      {"en", {"fr-CA", 0, 12}, "en-CA-u-fw-sun-hc-h12"},
      {"sr-Latn", {"de-AT", 0, 0}, "sr-Latn-AT"},
      {"zh", {"zh-TW", 0, 0}, "zh-Hans-TW"},
      {"zh-Hant", {"en-US", 0, 0}, "zh-Hant-US"},
      {"en", {"fr", 0, 0}, "en"},
      {"en-GB", {"!!", 0, 0}, "en-GB"},
      {"en-XA", {"de-DE", 0, 0}, "en-DE"},
      {"!!", {"", 0, 0}, "en"},
      {"de-u-nu-latn", {"de-CH", 1, 24}, "de-CH-u-fw-mon-hc-h23"},
      {"de-u-nu-latn", {"", 0, 0}, "de"},
      {"en", {"en-US", 3, 11}, "en-US"},
      {"en", {"en-US", 3, 23}, "en-US"},
      {"en", {"de_DE.UTF-8", 8, 24}, "en-DE-u-fw-mon-hc-h23"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.region.FormatLocale(c.lang), c.want) << c.lang << " " << c.region.Locale;
  // The keys reach the data store's lookups.
  std::string tag = Region{"fr-CA", 1, 24}.FormatLocale("en");
  // "fw-mon" reads back as 1, and "hc-h23" as a 24-hour clock.
  EXPECT_EQ(FirstWeekday(tag), 1);
  EXPECT_EQ(HourCycle(tag), 24);
}

}  // namespace
}  // namespace vexa::i18n
