/*
 * Checks name validation by its exact messages, then the effects of applying, switching and
 * clearing a scope. The scope and the state folder belong to the whole process, so the fixture
 * sets a known state folder before each test and clears both afterwards.
 */
#include "internal/serverscope/serverscope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/testutil/testutil.h"
#include "base/xdg.h"

namespace kelvo::serverscope {
namespace {

class ServerScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_STATE_HOME", "/state/home", 1); }
  // Apply("") comes first, because clearing a scope sets the remembered state folder again. In the
  // other order that folder would carry over into the next test.
  void TearDown() override {
    ASSERT_TRUE(Apply(""));
    base::xdg::SetStateHome("");
  }
  base::testutil::ScopedEnv env_{"XDG_STATE_HOME", "KELVO_SERVER"};
};

// The valid names include one of exactly 14 characters, and the next longer one has 15. The
// messages show the name quoted, so a tab appears as \t.
TEST(ValidateTest, Names) {
  struct Case {
    std::string name;
    const char* want;  // nullptr: valid
  } cases[] = {
      {"a", nullptr},
      {"A-b_9", nullptr},
      {"abcdefghij-_12", nullptr},
      {"", "server name is empty"},
      {"abcdefghij-_123", "server name \"abcdefghij-_123\" is longer than 14 characters"},
      {"a b", "server name \"a b\" may only contain letters, digits, '-' and '_'"},
      {"a.b", "server name \"a.b\" may only contain letters, digits, '-' and '_'"},
      {"\xc3\xa9", "server name \"\xc3\xa9\" may only contain letters, digits, '-' and '_'"},
      {"a\tb", "server name \"a\\tb\" may only contain letters, digits, '-' and '_'"},
      // Length is counted in bytes before the characters: seven two-byte letters pass it.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "server name \"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\" may only contain "
       "letters, digits, '-' and '_'"},
  };
  for (const auto& c : cases) {
    auto s = Validate(c.name);
    if (c.want == nullptr) {
      EXPECT_TRUE(s) << c.name;
    } else {
      // Stops the test before error() is read from a successful result.
      ASSERT_FALSE(s) << c.name;
      EXPECT_EQ(s.error().Message(), c.want);
    }
  }
}

TEST_F(ServerScopeTest, ApplyTwiceThenClearRestoresState) {
  ASSERT_EQ(base::xdg::StateHome(), "/state/home");
  ASSERT_TRUE(Apply("dev"));
  EXPECT_EQ(Name(), "dev");
  EXPECT_EQ(base::xdg::StateHome(), "/state/home/kelvo-servers/dev");
  ASSERT_NE(std::getenv("KELVO_SERVER"), nullptr);
  EXPECT_STREQ(std::getenv("KELVO_SERVER"), "dev");

  // The base is remembered on the first apply only: scopes never stack.
  ASSERT_TRUE(Apply("dev"));
  EXPECT_EQ(base::xdg::StateHome(), "/state/home/kelvo-servers/dev");
  // Switches without clearing first: the folder must be built from "/state/home", not from the one
  // of "dev".
  ASSERT_TRUE(Apply("ops"));
  EXPECT_EQ(base::xdg::StateHome(), "/state/home/kelvo-servers/ops");

  ASSERT_TRUE(Apply(""));
  EXPECT_EQ(Name(), "");
  EXPECT_EQ(base::xdg::StateHome(), "/state/home");
  EXPECT_EQ(std::getenv("KELVO_SERVER"), nullptr);
}

// Validation comes before any change, so a refused name leaves the earlier scope fully in force.
TEST_F(ServerScopeTest, InvalidNameLeavesScopeUnchanged) {
  ASSERT_TRUE(Apply("dev"));
  auto s = Apply("no way");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "server name \"no way\" may only contain letters, digits, '-' and '_'");
  EXPECT_EQ(Name(), "dev");
  EXPECT_EQ(base::xdg::StateHome(), "/state/home/kelvo-servers/dev");
}

TEST_F(ServerScopeTest, ClearWithoutScopeDoesNothing) {
  // Set behind the back of Apply, so no scope is active. The clear must return early and not unset
  // it.
  setenv("KELVO_SERVER", "kept", 1);
  ASSERT_TRUE(Apply(""));
  EXPECT_STREQ(std::getenv("KELVO_SERVER"), "kept");
  EXPECT_EQ(base::xdg::StateHome(), "/state/home");
}

TEST_F(ServerScopeTest, ApplyEnv) {
  unsetenv("KELVO_SERVER");
  ASSERT_TRUE(ApplyEnv());
  EXPECT_EQ(Name(), "");

  setenv("KELVO_SERVER", "work", 1);
  ASSERT_TRUE(ApplyEnv());
  EXPECT_EQ(Name(), "work");
  EXPECT_EQ(base::xdg::StateHome(), "/state/home/kelvo-servers/work");

  // The quote is refused by Validate, and the message must show it escaped. ApplyEnv writes its
  // own sentence and drops the error from Apply, which is why no cause is attached.
  setenv("KELVO_SERVER", "bad\"name", 1);
  auto s = ApplyEnv();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "KELVO_SERVER is \"bad\\\"name\", which is not a valid server name. A name is 1 to "
            "14 letters, digits, '-' and '_'. Unset KELVO_SERVER or set it to a valid name");
  EXPECT_EQ(s.error().Cause(), nullptr);
}

}  // namespace
}  // namespace kelvo::serverscope
