/*
 * Pins the language choice, the merging of caller texts, the writing of sizes and the formatter's
 * markers, chiefly through newText(), format() and checkStrings() with expected results beside the
 * input. The last test walks the built-in tables themselves, so a translation added there is
 * checked without a row of its own.
 */
#include "vexa/plugins/updater/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testutil/locale.h"

namespace vexa::updater {
namespace {

// "C" and "sv-SE" reach English because no built-in text has their language, "" because it has no
// parts at all. "es-419" covers a numeric region, "pt_PT" the step to another variant, and the zh
// rows the script derived from the region.
TEST(StringsTest, LanguageFromLocale) {
  struct row {
    const char* locale;
    const char* lang;
    bool comma;
  };
  const row rows[] = {
      {"en_US.UTF-8", "en", false}, {"C", "en", false},           {"sv-SE", "en", false},       {"", "en", false},
      {"de-CH", "de", true},        {"es-419", "es", true},       {"pt", "pt-BR", true},        {"pt_PT", "pt-BR", true},
      {"fr_CA", "fr", true},        {"zh", "zh-Hans", false},     {"zh_CN", "zh-Hans", false},  {"zh-SG", "zh-Hans", false},
      {"zh-Hans-CN", "zh-Hans", false}, {"zh_TW", "zh-Hant", false}, {"zh-HK", "zh-Hant", false}, {"zh-MO", "zh-Hant", false},
      {"zh-Hant", "zh-Hant", false}, {"ja_JP.UTF-8@euro", "ja", false}, {"uk_UA", "uk", true},
  };
  for (const auto& r : rows) {
    text t = newText(r.locale, {});
    EXPECT_EQ(t.lang, r.lang) << r.locale;
    EXPECT_EQ(t.comma, r.comma) << r.locale;
    EXPECT_FALSE(t.rtl) << r.locale;
  }
}

TEST(StringsTest, CallerTextsMerge) {
  // No built-in Arabic exists to fill the gaps, so Cancel comes from English; "ar-EG" matches once
  // its region is dropped.
  Strings ar;
  ar.Title = "تحديث البرنامج";
  text t = newText("ar-EG", {{"ar", ar}});
  EXPECT_EQ(t.lang, "ar");
  EXPECT_TRUE(t.rtl);
  EXPECT_EQ(t.Title, ar.Title);
  EXPECT_EQ(t.Cancel, english().Cancel);

  // The caller's key equals a built-in one: its title wins and the empty fields take the German
  // translation, not English.
  Strings de;
  de.Title = "Neu";
  t = newText("de_DE", {{"de", de}});
  EXPECT_EQ(t.Title, "Neu");
  EXPECT_EQ(t.Cancel, "Abbrechen");

  // "DE" sorts before "de" and is chosen; the built-in German (key "de") is not merged.
  Strings upper;
  upper.Title = "Gross";
  t = newText("de-AT", {{"DE", upper}});
  EXPECT_EQ(t.lang, "DE");
  EXPECT_EQ(t.Title, "Gross");
  EXPECT_EQ(t.Cancel, "Cancel");
  EXPECT_FALSE(t.comma);
  EXPECT_EQ(t.megabytes(1234567), "1.2 MB");
}

TEST(StringsTest, Megabytes) {
  text en = newText("en", {});
  text de = newText("de", {});
  text fr = newText("fr", {});
  EXPECT_EQ(en.megabytes(1234567), "1.2 MB");
  EXPECT_EQ(de.megabytes(1234567), "1,2 MB");
  EXPECT_EQ(en.megabytes(0), "0.0 MB");
  EXPECT_EQ(fr.megabytes(2500000), "2,5\u00a0Mo");
  // 0.25 and 0.35 MB: ties to even on the binary value (0.25 is exact, 0.35 lies above).
  EXPECT_EQ(en.megabytes(250000), "0.2 MB");
  // The double nearest to 0.35 is slightly below it, so this is no tie and rounds down.
  EXPECT_EQ(en.megabytes(350000), "0.3 MB");
}

// The desktop toolkit sets the process locale from the environment at start: an English size
// keeps its point under a locale that writes a comma, a German one its comma.
TEST(StringsTest, MegabytesIgnoreTheProcessLocale) {
  std::string en, de, locale;
  {
    base::testutil::CommaNumbers comma;
    if (comma.name().empty()) GTEST_SKIP() << "no locale writes a decimal comma, and none could be made";
    locale = comma.name();
    en = newText("en", {}).megabytes(1234567);
    de = newText("de", {}).megabytes(1234567);
  }
  EXPECT_EQ(en, "1.2 MB") << locale;
  EXPECT_EQ(de, "1,2 MB") << locale;
}

TEST(StringsTest, Formats) {
  struct row {
    const char* f;
    std::vector<std::string> args;
    const char* want;
  };
  // The rows "%s" and "%[1]s" with the same two arguments belong together: only the form without
  // an index reports b as extra.
  const row rows[] = {
      {"%[1]s %[2]s", {"a", "b"}, "a b"},
      {"%[2]s before %[1]s, %[1]s again", {"a", "b"}, "b before a, a again"},
      {"%s and %s", {"a", "b"}, "a and b"},
      {"100%% %s", {"a"}, "100% a"},
      {"%s", {"a", "b"}, "a%!(EXTRA string=b)"},
      {"%[3]s", {"a", "b"}, "%!s(BADINDEX)"},
      {"%s %s", {"a"}, "a %!s(MISSING)"},
      {"%d", {"a"}, "%!d(string=a)"},
      {"%[1]s", {"a", "b"}, "a"},
      {"end %", {}, "end %!(NOVERB)"},
  };
  for (const auto& r : rows) EXPECT_EQ(format(r.f, r.args), r.want) << r.f;
}

TEST(StringsTest, CheckOfCallerTexts) {
  Strings ok;
  // Leaving out the second argument is accepted with an explicit index, while "%s only" below
  // fails for the same omission.
  ok.UpToDateMessage = "%[1]s only";
  EXPECT_TRUE(checkStrings({{"en", ok}}));

  Strings extra;
  extra.UpToDateMessage = "%s only";
  Strings range;
  range.UpToDateMessage = "%[3]s";
  auto st = checkStrings({{"a", extra}, {"b", range}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(),
            "strings of \"a\": UpToDateMessage \"%s only\" is not a format of 2 strings\n"
            "strings of \"b\": UpToDateMessage \"%[3]s\" is not a format of 2 strings");
}

TEST(StringsTest, BuiltInTextsAreComplete) {
  auto all = translations();
  all["en"] = english();
  // A further built-in language has to raise this count.
  EXPECT_EQ(all.size(), 15u);
  for (const auto& [lang, s] : all) {
    for (const auto& f : stringFields()) EXPECT_FALSE((s.*f.member).empty()) << lang << " " << f.name;
    EXPECT_TRUE(s.check()) << lang;
    // Every argument a message takes is used, so no translation drops the app name or a version.
    for (const auto& f : stringFields()) {
      if (f.args <= 0) continue;
      std::vector<std::string> args;
      // check() lets an indexed text drop an argument, so each one is searched for in the output.
      // The control characters on both sides keep a digit in the text itself from passing for an
      // argument.
      for (int i = 0; i < f.args; i++) args.push_back("\x01" + std::to_string(i) + "\x01");
      std::string out = format(s.*f.member, args);
      for (const auto& a : args) EXPECT_NE(out.find(a), std::string::npos) << lang << " " << f.name;
    }
  }
  EXPECT_EQ(translations().at("ja").Title, "ソフトウェア・アップデート");
  // Polish names the version, argument 2, before the application, which upToDate() passes first;
  // only indexes allow that order.
  EXPECT_EQ(translations().at("pl").UpToDateMessage.find("%[2]s") < translations().at("pl").UpToDateMessage.find("%[1]s"),
            true);
}

}  // namespace
}  // namespace vexa::updater
