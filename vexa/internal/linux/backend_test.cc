#include "vexa/internal/linux/backend.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/testutil/locale.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

TEST(Backend, OpenedItemsAreFilesThenLinks) {
  auto s = splitOpened({"/tmp/a.txt", "https://example.org/x", "file:///tmp/b%20c.txt", "", "notes/rel.md",
                        "mailto:x@example.org", "file://host/share/x"});
  EXPECT_EQ(s.files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.txt", "notes/rel.md"}));
  EXPECT_EQ(s.links, (std::vector<std::string>{"https://example.org/x", "mailto:x@example.org", "file://host/share/x"}));
}

TEST(Backend, PowerEventsOfLogind) {
  EXPECT_EQ(logindEvent("PrepareForSleep", true), "suspend");
  EXPECT_EQ(logindEvent("PrepareForSleep", false), "resume");
  EXPECT_EQ(logindEvent("Lock", false), "lock-screen");
  EXPECT_EQ(logindEvent("Unlock", false), "unlock-screen");
  EXPECT_EQ(logindEvent("SessionNew", false), std::nullopt);
}

// The toolkit sets the process locale from the environment when it starts. Numbers in files,
// protocols and other programs' output are read and written by the C library everywhere, so
// they keep the point under a locale that writes a comma; the other categories still follow
// the person's locale.
TEST(Desktop, NumbersKeepTheirPointAfterTheToolkitStarts) {
  std::string comma;
  std::vector<std::string> env;
  {
    base::testutil::CommaNumbers c;
    comma = c.name();
    env = c.env();
  }
  if (comma.empty()) GTEST_SKIP() << "no locale writes a decimal comma, and none could be made";
  env.push_back("LC_ALL=" + comma);
  env.push_back("WANT_LOCALE=" + comma);
  testing::runOnDisplay("CNumbers", false, false, env);
}

TEST(DesktopScenario, DISABLED_CNumbers) {
  ASSERT_TRUE(OpenDisplay());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
  EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  const char* want = std::getenv("WANT_LOCALE");
  ASSERT_NE(want, nullptr);
  EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), want);
}

}  // namespace
}  // namespace vexa::gtkb
