// A broken build of the language files stops start-up with the framework's message, before
// anything is shown; each case dies in a process of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmd/dravo/locales/locales.h"

namespace dravo::locales {
namespace {

using base::embed::FS;
using ::testing::HasSubstr;

TEST(StartupDeathTest, BrokenFilesStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    FS files;
    std::string message;
  } cases[] = {
      {FS({{"ja.json", "{}"}, {"zh-Hans.json", "{}"}}),
       "i18n: the catalog has no en.json, the messages of its source language"},
      {FS({{"en.json", "{}"}, {"en-XA.json", "{}"}}),
       "i18n: en-XA.json: the pseudo locales come from the source language and have no files"},
      {FS({{"en.json", "{}"}, {"zh_Hans.json", "{}"}}),
       "i18n: zh_Hans.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
  };
  for (const auto& c : cases) EXPECT_DEATH(build(c.files), HasSubstr(c.message)) << c.message;
}

TEST(StartupTest, TheFilesAsBuilt) {
  auto c = build(files());
  EXPECT_EQ(c->Source(), "en");
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "ja", "zh-Hans"}));
  // A language file that cannot be read only sends its messages to English.
  auto broken = build(FS({{"en.json", R"({"@@locale": "en", "a": "A"})"}, {"ja.json", "not json"}}));
  EXPECT_EQ(broken->Format("ja", "a"), "A");
}

}  // namespace
}  // namespace dravo::locales
