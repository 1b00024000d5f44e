/*
 * Checks how the app picks its language and what follows from a choice: menu labels, framework
 * texts, listeners and the saved locale file. Table tests call the resolving functions directly. A
 * test that starts the app has two halves: a DISABLED_ body under VexaLocaleChild, and a
 * VexaLocale test that launches it through expectChild, with environment variables where the case
 * needs them. Bodies register a catalog and prepare answers or files before runApp, because
 * start-up reads them. They then judge the result by the headless backend's call log, the labels
 * and the file on disk.
 */
#include "vexa/app_locale.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/file.h"
#include "base/log.h"
#include "base/stored.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/i18n/catalog.h"
#include "vexa/internal/platform/openquestion.h"
#include "vexa/locales/ja/ja.h"
#include "vexa/menu_roles.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"

namespace vexa {
namespace {

using base::testutil::ScopedEnv;
using testing::expectChild;
using testing::runApp;

// The app's catalogs: English, Japanese and Simplified Chinese.
void registerAppCatalog(bool traditional = false) {
  // Both tables are static, so a registered catalog may go on referring to them. Only en.json
  // names its locale inside; the tag of each other file has to come from its file name.
  static const base::embed::FS fs({
      {"en.json", R"({"@@locale": "en", "hello": "Hello"})"},
      {"ja.json", R"({"hello": "こんにちは"})"},
      {"zh-Hans.json", R"({"hello": "你好"})"},
  });
  static const base::embed::FS withHant({
      {"en.json", R"({"@@locale": "en", "hello": "Hello"})"},
      {"zh-Hant.json", R"({"hello": "你好"})"},
  });
  auto c = i18n::NewCatalog(traditional ? withHant : fs, "en");
  // ASSERT_TRUE returns from this helper alone. After a bad catalog the calling test is marked
  // failed but still goes on, with nothing registered.
  ASSERT_TRUE(c);
  i18n::Register(*c);
}

TEST(VexaLocale, Resolve) {
  struct Case {
    const char* override;
    std::vector<std::string> preferred;
    const char* want;
  };
  std::vector<std::string> supported = {"en", "ja", "zh-Hans"};
  // The override is tried first, then the preferred languages in order, then the first supported
  // one. With {"de", {"zh-Hans-CN"}} the override matches nothing, so the preferred tag decides
  // and loses its region: zh-Hans. zh-CN names no script, yet has to find zh-Hans.
  const Case cases[] = {
      {"", {"fr"}, "en"},  // nothing matches: the first supported language
      {"", {"fr", "ja-JP"}, "ja"},
      {"ja", {"en-US"}, "ja"},
      {"en-XA", {"ja"}, "en-XA"},  // a pseudo-locale is shown as it is
      {"zh-CN", {}, "zh-Hans"},
      {"de", {"zh-Hans-CN"}, "zh-Hans"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLocale(c.override, c.preferred, supported), c.want) << c.override;
}

TEST(VexaLocale, RegionsAndLanguages) {
  struct Case {
    const char* id;
    const char* want;
  };
  // An "rg" value replaces the region and keeps the language: in en_US@rg=gbzzzz the leading "gb"
  // turns US into GB, giving en-GB. Other keywords such as calendar are skipped, and a value that
  // is too short leaves the tag without a region.
  const Case ids[] = {
      {"en_US@rg=gbzzzz", "en-GB"},
      {"de_DE", "de-DE"},
      {"en_US@calendar=gregorian;RG=auzzzz;rg=nzzzzz", "en-NZ"},  // the last "rg" wins
      {"ja@rg=x", "ja"},                                          // too short a value
      {"", ""},
  };
  for (const auto& c : ids) EXPECT_EQ(regionLocale(c.id), c.want) << c.id;

  // Neither the 9 or -1 nor the 0 passed in shows up in the results. They follow the locale
  // instead: 1 and 24 for de_DE, 0 and 12 for en_US.
  auto r = regionOf({"de_DE", 9, 0}, {});
  EXPECT_EQ(r.Locale, "de-DE");
  EXPECT_EQ(r.FirstWeekday, 1) << "Monday in Germany";
  EXPECT_EQ(r.HourCycle, 24);
  auto us = regionOf({"en_US", -1, 0}, {});
  EXPECT_EQ(us.FirstWeekday, 0);
  EXPECT_EQ(us.HourCycle, 12);
  // With no locale and no languages the fallback is 1 and 24. With a language list, as in the
  // fr-CA case, the locale comes from that list.
  auto none = regionOf({"", 9, 0}, {});
  EXPECT_EQ(none.FirstWeekday, 1);
  EXPECT_EQ(none.HourCycle, 24);
  EXPECT_EQ(regionOf({"", 3, 12}, {"fr-CA"}).Locale, "fr-CA");

  // Duplicates are dropped without regard to case, so "EN" disappears behind "en" and the order
  // stays.
  EXPECT_EQ(webLanguages({"en", {"EN", "de"}, {}}), (std::vector<std::string>{"en", "de"}));
  ScopedEnv env;
  // The direction has to be read anew at each call; a remembered first answer would still be true
  // after the switch to ltr.
  env.Set("VEXA_DIRECTION", "rtl");
  EXPECT_TRUE(appRightToLeft());
  env.Set("VEXA_DIRECTION", "ltr");
  EXPECT_FALSE(appRightToLeft());
}

// Needs VEXA_LOCALE=ja from the parent test. While the variable decides, a later choice changes
// the running app but reaches neither the backend's SaveLocale nor the locale file.
TEST(VexaLocaleChild, DISABLED_EnvironmentWinsDuringStartUp) {
  registerAppCatalog();
  base::testutil::TempDir dir;
  App().SetPath("userData", dir.path());
  auto& hb = testing::testBackend();
  App().SetLocale("en");  // during start-up: the environment wins
  runApp([&](headless::Backend&) {
    EXPECT_EQ(App().Locale(), "ja");
    App().SetLocale("en");  // after ready: applied, but not saved
    EXPECT_EQ(App().Locale(), "en");
    EXPECT_EQ(hb.Log().Count("SaveLocale"), 0u);
    EXPECT_FALSE(base::FileExists(dir.path() + "/locale"));
  });
}
TEST(VexaLocale, EnvironmentWinsDuringStartUp) {
  expectChild("VexaLocale", "EnvironmentWinsDuringStartUp", 0, {"VEXA_LOCALE=ja"});
}

TEST(VexaLocaleChild, DISABLED_BadEnvironmentTagReadsNoSavedChoice) {
  registerAppCatalog();
  auto& hb = testing::testBackend();
  auto a = hb.GetAnswers();
  // The saved choice and the system's language are both supported and differ, so the result shows
  // its source: zh-Hans would mean the saved choice was read, ja means it was passed over.
  a.saved_locale = "zh-Hans";
  a.preferred_languages = {"ja-JP"};
  hb.SetAnswers(a);
  runApp([](headless::Backend&) { EXPECT_EQ(App().Locale(), "ja") << "the system decides"; });
}
TEST(VexaLocale, BadEnvironmentTagReadsNoSavedChoice) {
  expectChild("VexaLocale", "BadEnvironmentTagReadsNoSavedChoice", 0, {"VEXA_LOCALE=not a tag!"});
}

TEST(VexaLocaleChild, DISABLED_ChoicesRelabelAndNotify) {
  registerAppCatalog();
  base::testutil::TempDir dir;
  App().SetPath("userData", dir.path());
  runApp([&](headless::Backend& hb) {
    EXPECT_EQ(App().Locale(), "en");
    EXPECT_EQ(platform::CurrentTexts().OK, "OK");
    EXPECT_EQ(platform::CurrentOpenQuestion(), platform::DefaultOpenQuestion());
    std::vector<std::string> changes;
    App().OnLocaleChanged([&](const std::string& l) { changes.push_back(l); });
    MenuItem quit, own;
    // Two items share the role but only one has a label of its own. The first must follow the
    // language; the second must not.
    quit.Role = "quit";
    own.Role = "quit";
    own.Label = "Leave";
    auto q = NewItem(std::move(quit));
    auto o = NewItem(std::move(own));
    App().SetMenu(NewMenu({q, o}));
    EXPECT_EQ(q->GetLabel(), "Quit vexa_test");

    // Two choices from tasks in a row: only the second applies (and is saved).
    std::thread([] {
      // The main thread sits in join() meanwhile, so SetLocale on another thread has to return
      // without waiting for the main thread.
      App().SetLocale("zh-Hans");
      App().SetLocale("ja");
    }).join();
    hb.Settle();
    EXPECT_EQ(App().Locale(), "ja");
    EXPECT_EQ(changes, (std::vector<std::string>{"ja"}));
    // The two counts together show that the one save was for ja and that zh-Hans was not written
    // on the way.
    EXPECT_EQ(hb.Log().Count("SaveLocale"), 1u);
    EXPECT_EQ(hb.Log().Count("SaveLocale ja"), 1u);
    EXPECT_EQ(q->GetLabel(), "vexa_testを終了");
    EXPECT_EQ(o->GetLabel(), "Leave") << "a label of the application's own stays";
    EXPECT_EQ(platform::CurrentTexts().Cancel, "キャンセル");
    // The expected title has a NUL byte between the quotation marks. It is added as a char because
    // a std::string built from a single literal would end at the NUL.
    EXPECT_EQ(platform::CurrentOpenQuestion().Title, std::string("\u201c") + '\0' + "\u201dを開きますか？");
    // The backend keeps no language setting: the locale file does, privately.
    auto info = base::Stat(dir.path() + "/locale");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Perm(), 0600u);
    EXPECT_EQ(*base::ReadFile(dir.path() + "/locale"), "ja\n");
    App().SetLocale("");
    EXPECT_FALSE(base::FileExists(dir.path() + "/locale")) << "following the system removes the file";
    EXPECT_EQ(App().Locale(), "en");
    EXPECT_EQ(q->GetLabel(), "Quit vexa_test");
  });
}
TEST(VexaLocale, ChoicesRelabelAndNotify) { expectChild("VexaLocale", "ChoicesRelabelAndNotify"); }

TEST(VexaLocaleChild, DISABLED_SavedChoiceAndMissingTranslations) {
  registerAppCatalog(true);
  base::testutil::TempDir dir;
  App().SetPath("userData", dir.path());
  ASSERT_TRUE(base::WriteFile(dir.path() + "/locale", "zh-Hant\n"));
  std::vector<std::string> logged;
  // The sink writes into a local vector, so it must be reset before the vector goes away.
  base::SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
  runApp([&](headless::Backend&) { EXPECT_EQ(App().Locale(), "zh-Hant"); });
  base::SetLogSink(nullptr);
  std::erase_if(logged, [](const std::string& l) { return l.find("vexa: the app offers") == std::string::npos; });
  ASSERT_EQ(logged.size(), 1u) << "one line for the one language without framework texts";
  EXPECT_NE(logged[0].find("vexa: the app offers zh-Hant"), std::string::npos) << logged[0];
}
TEST(VexaLocale, SavedChoiceAndMissingTranslations) { expectChild("VexaLocale", "SavedChoiceAndMissingTranslations"); }

// A locale file that holds no tag goes aside with its bytes, said, and the system decides;
// a locale file kept elsewhere behind a link stays a link through each choice.
TEST(VexaLocaleChild, DISABLED_AnUnreadableFileIsKeptAsideAndALinkStays) {
  registerAppCatalog();
  base::testutil::TempDir dir;
  App().SetPath("userData", dir.path());
  const std::string path = dir.path() + "/locale";
  const std::string garbage("\x89PNG\r\n\x1a\n junk", 13);
  ASSERT_TRUE(base::WriteFile(path, garbage));
  // Empties the record of earlier files, so that the size check below counts just the one from
  // this start.
  base::TakeSetAside();
  runApp([&](headless::Backend&) {
    EXPECT_EQ(App().Locale(), "en");
    auto said = base::TakeSetAside();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].path, path);
    EXPECT_EQ(said[0].kept, path + ".unreadable");
    EXPECT_EQ(base::ReadFile(path + ".unreadable").value_or(""), garbage);

    const std::string elsewhere = dir.path() + "/kept-locale";
    ASSERT_TRUE(base::WriteFile(elsewhere, "ja\n"));
    ::unlink(path.c_str());
    // symlink fails when the path exists, hence the unlink before it.
    ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
    App().SetLocale("zh-Hans");
    // The choice must be written through the link; putting a new file in the link's place would
    // leave the target at "ja".
    EXPECT_EQ(base::ReadFile(elsewhere).value_or(""), "zh-Hans\n");
    App().SetLocale("");
    // Behind a link, following the system empties the target, while a plain locale file is
    // removed. The "gone" default tells an empty file from a missing one.
    EXPECT_EQ(base::ReadFile(elsewhere).value_or("gone"), "");
    EXPECT_TRUE(base::Lstat(path)->IsSymlink());
    EXPECT_EQ(base::ReadFile(path + ".unreadable").value_or(""), garbage);
  });
}
TEST(VexaLocale, AnUnreadableFileIsKeptAsideAndALinkStays) {
  expectChild("VexaLocale", "AnUnreadableFileIsKeptAsideAndALinkStays");
}

TEST(VexaLocaleDeathTest, NotATag) {
  testing::testBackend();
  // The message quotes the tag with the blanks around it trimmed.
  EXPECT_DEATH(App().SetLocale("  !!  "), "vexa: SetLocale: !! is not a language tag");
}

}  // namespace
}  // namespace vexa
