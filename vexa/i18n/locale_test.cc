/*
 * Pins the results of the locale functions with literal tables, from POSIX or BCP 47 text to
 * canonical tags, parents, fallback chains, matches, direction and base language. An empty
 * expected text stands for no answer. One test also calls Normalize from several threads at once
 * and expects the same result in each.
 */
#include "vexa/i18n/locale.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexa::i18n {
namespace {

TEST(LocaleTest, Normalize) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"en_US.UTF-8", "en-US"}, {"EN-us", "en-US"},     {"sr_RS@latin", "sr-Latn-RS"},
      {"  de_DE  ", "de-DE"},   {"uz_UZ@cyrillic", "uz-Cyrl-UZ"}, {"de_DE@euro", "de-DE"},
      {"iw", "he"},             {"C", ""},             {"POSIX", ""},
      {"und", ""},              {"", ""},              {"not a tag", ""},
      {"en-US-", ""},           {"zh_Hant_TW", "zh-Hant-TW"}, {"en-US-u-nu-arab", "en-US-u-nu-arab"},
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
}

TEST(LocaleTest, NormalizeFromManyThreads) {
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([i] {
      // The multiplier keeps the threads' suffixes apart: thread 2 uses 2000 to 2099, so the eight
      // threads pass 800 different texts that must all reduce to the same tag.
      for (int j = 0; j < 100; ++j)
        EXPECT_EQ(Normalize("fr_CA." + std::to_string(i * 1000 + j)), "fr-CA");
    });
  for (auto& t : ts) t.join();
  // Past the cache's insertion bound results stay right.
  EXPECT_EQ(Normalize("ja_JP"), "ja-JP");
}

// A parent need not be the tag with its last subtag cut: zh-Hant goes straight to the root, so
// Traditional Chinese is not served from zh, while en-Latn goes to en because Latin is the usual
// script of English.
TEST(LocaleTest, Parent) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"en-AU", "en-001"},   {"en-001", "en"},        {"en", ""},
      {"es-MX", "es-419"},   {"zh-Hant-TW", "zh-Hant"}, {"zh-Hant", ""},
      {"sr-Latn", ""},       {"en-Latn", "en"},       {"zh-Hant-MO", "zh-Hant-HK"},
      {"nb", "no"},          {"de-AT-u-co-phonebk", "de"}, {"", ""},
      {"ja-Kana", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Parent(c.in), c.want) << c.in;
}

TEST(LocaleTest, Chain) {
  EXPECT_EQ(chain("en-GB"), (std::vector<std::string>{"en-GB", "en-001", "en"}));
  EXPECT_EQ(chain("zh-Hant-MO"), (std::vector<std::string>{"zh-Hant-MO", "zh-Hant-HK", "zh-Hant"}));
  EXPECT_EQ(chain("de-CH-x-test"), (std::vector<std::string>{"de-CH", "de"}));
  EXPECT_TRUE(chain("").empty());
  EXPECT_TRUE(chain("!!").empty());
  EXPECT_LE(chain("en-a-b-c-d-e-f-g-h-i-j").size(), 8u);
  EXPECT_EQ(chain("de-1901-1996-a-bcd").size(), 3u);  // de-1901-1996, de-1901, de
}

TEST(LocaleTest, CutTag) {
  EXPECT_EQ(cutTag("en-US-u-nu-arab"), "en-US");
  EXPECT_EQ(cutTag("de-x-test"), "de");
  EXPECT_EQ(cutTag("de-x"), "de");
  EXPECT_EQ(cutTag("zh-Hant-TW"), "zh-Hant-TW");
}

TEST(LocaleTest, Match) {
  std::vector<std::string> sup{"en", "ja", "zh-Hans"};
  EXPECT_EQ(Match({"zh-CN"}, sup), "zh-Hans");
  EXPECT_EQ(Match({"fr"}, sup), "");
  EXPECT_EQ(Match({"fr", "ja-JP"}, sup), "ja");
  // Unparseable entries are skipped without shifting the answer.
  EXPECT_EQ(Match({"zh-CN"}, {"!!", "C", "en", "zh_Hans"}), "zh_Hans");
  EXPECT_EQ(Match({"en-GB"}, {"!!", "en"}), "en");
  EXPECT_EQ(Match({}, sup), "");
  EXPECT_EQ(Match({"zh-CN"}, {}), "");
  EXPECT_EQ(Match({"C"}, sup), "");
}

TEST(LocaleTest, Direction) {
  // ks-Arab here and ks-Deva below differ only in script, so the script rather than the language
  // has to decide.
  for (const char* t : {"ar", "he", "fa-IR", "ur", "dv", "ks-Arab", "sr_RS@hebrew"})
    EXPECT_EQ(Direction(t), Dir::RTL) << t;
  for (const char* t : {"en", "ks-Deva", "!!", "ja", ""}) EXPECT_EQ(Direction(t), Dir::LTR) << t;
}

TEST(LocaleTest, Base) {
  EXPECT_EQ(Base("zh-Hant-TW"), "zh");
  EXPECT_EQ(Base("!!"), "");
  EXPECT_EQ(Base("und-JP"), "ja");
}

TEST(LocaleTest, UnicodeExtension) {
  EXPECT_EQ(unicodeExtension("de-CH-u-fw-sun-hc-h12"), "u-fw-sun-hc-h12");
  // The first u extension ends at the next singleton, here x, and a u after x is private use, not
  // an extension.
  EXPECT_EQ(unicodeExtension("en-a-foo-u-nu-latn-x-u-hc"), "u-nu-latn");
  EXPECT_EQ(unicodeExtension("en-x-u-hc-h12"), "");
  EXPECT_EQ(unicodeExtension("en-US"), "");
}

}  // namespace
}  // namespace vexa::i18n
