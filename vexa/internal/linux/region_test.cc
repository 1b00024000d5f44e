/*
 * Checks the environment parsing with in-memory variables and the regional conventions against
 * ICU's own locale data. The convention cases therefore depend on that data as well as on the
 * code.
 */
#include "vexa/internal/linux/region.h"

#include <gtest/gtest.h>

#include <map>

namespace vexa::gtkb {
namespace {

envLookup envOf(std::map<std::string, std::string> m) {
  // The lookup returns pointers into the map, so the map is shared by all copies of the function
  // and lives as long as the last of them.
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(m));
  return [held](const char* name) -> const char* {
    auto it = held->find(name);
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

using strings = std::vector<std::string>;

TEST(Region, PreferredLanguages) {
  // The empty entry between the colons is dropped. "de_CH" and "de_CH.UTF-8" both stay, since
  // duplicates are compared as raw strings.
  EXPECT_EQ(preferredLanguagesOf(envOf({{"LANGUAGE", "de_CH:fr::de"}, {"LANG", "de_CH.UTF-8"}})),
            (strings{"de_CH", "fr", "de", "de_CH.UTF-8"}));
  // The C library ignores LANGUAGE under the C locale.
  EXPECT_EQ(preferredLanguagesOf(envOf({{"LANGUAGE", "fr"}, {"LANG", "C.UTF-8"}})), strings{});
  // LANG repeats LC_ALL and is listed once, in the earlier place.
  EXPECT_EQ(preferredLanguagesOf(envOf({{"LC_ALL", "pt_BR.UTF-8"}, {"LC_MESSAGES", "es_ES"}, {"LANG", "pt_BR.UTF-8"}})),
            (strings{"pt_BR.UTF-8", "es_ES"}));
  EXPECT_EQ(preferredLanguagesOf(envOf({})), strings{});
}

TEST(Region, ICULocales) {
  struct Case {
    const char* posix;
    const char* want;
  } cases[] = {
      {"de_DE.UTF-8", "de_DE"}, {"en_US.utf8", "en_US"}, {"sr_RS.UTF-8@latin", "sr_Latn_RS"},
      {"ca_ES@euro", "ca_ES"},  {"fr", "fr"},            {"C.UTF-8", ""},
      {"POSIX", ""},            {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(icuLocaleOf(c.posix), c.want) << c.posix;
  EXPECT_EQ(timeLocaleOf(envOf({{"LC_TIME", "en_GB.UTF-8"}, {"LANG", "en_US.UTF-8"}})), "en_GB");
  EXPECT_EQ(timeLocaleOf(envOf({{"LC_ALL", "ja_JP.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}})), "ja_JP");
}

TEST(Region, ConventionsFromICU) {
  struct Case {
    const char* locale;
    int weekday, hours;
  } cases[] = {
      {"en_US", 0, 12},  // Sunday, "h a"
      {"de_DE", 1, 24},  // Monday, "HH 'Uhr'": the quoted text holds no hour letter
      {"en_GB", 1, 24},
      {"ar_EG", 6, 12},  // Saturday
      {"ja_JP", 0, 24},
  };
  for (const auto& c : cases) {
    auto r = regionOf(c.locale);
    EXPECT_EQ(r.Locale, c.locale);
    EXPECT_EQ(r.FirstWeekday, c.weekday) << c.locale;
    EXPECT_EQ(r.HourCycle, c.hours) << c.locale;
  }
  // An empty identifier returns before ICU is asked, so these are the structure's defaults.
  auto none = regionOf("");
  EXPECT_EQ(none.FirstWeekday, -1);
  EXPECT_EQ(none.HourCycle, 0);
}

TEST(Region, HourCycleOfPatterns) {
  EXPECT_EQ(hourCycleOf("'h' HH:mm"), 24);  // a quoted h is text
  // The quotes open, close, reopen and close again, so H and s are both text and the first hour
  // letter is the h after the space.
  EXPECT_EQ(hourCycleOf("'H''s' h:mm a"), 12);
  EXPECT_EQ(hourCycleOf("K:mm"), 12);
  EXPECT_EQ(hourCycleOf("k:mm"), 24);
  EXPECT_EQ(hourCycleOf("mm:ss"), 0);
}

}  // namespace
}  // namespace vexa::gtkb
