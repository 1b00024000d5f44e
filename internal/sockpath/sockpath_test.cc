/*
 * Tests how the socket folders follow from environment variables and the server scope, and which
 * folders PrivateDir accepts. The path tests share a fixture that clears the relevant variables
 * first and resets process-wide settings afterwards, since each test changes them in place. The
 * PrivateDir test needs no such state and works on real entries in a scratch folder.
 */
#include "internal/sockpath/sockpath.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/format.h"
#include "base/testutil/testutil.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"

namespace kelvo::sockpath {
namespace {

class SockpathTest : public ::testing::Test {
 protected:
  // A desktop session commonly sets XDG_RUNTIME_DIR, which would make the tests for the fallback
  // folder fail.
  void SetUp() override {
    for (const char* n : {"XDG_RUNTIME_DIR", "KELVO_E2E", "KELVO_E2E_TMP", "KELVO_E2E_RUN_USER"}) {
      unsetenv(n);
    }
  }
  // The server scope outlives the fixture object, so a "dev" left over would add servers/dev to
  // the next test's paths.
  void TearDown() override {
    ASSERT_TRUE(serverscope::Apply(""));
    base::xdg::SetStateHome("");
  }
  base::testutil::ScopedEnv env_{"XDG_RUNTIME_DIR", "KELVO_E2E", "KELVO_E2E_TMP",
                                 "KELVO_E2E_RUN_USER", "KELVO_SERVER"};
};

// The overrides count only when the switch is exactly "1". The last two rows show that an empty
// override is ignored and that each root is replaced separately.
TEST_F(SockpathTest, Roots) {
  struct Case {
    const char* e2e;
    const char* run_user;
    const char* tmp;
    Roots want;
  } cases[] = {
      {nullptr, "/ru", "/t", {"/run/user", "/tmp"}},
      {"0", "/ru", "/t", {"/run/user", "/tmp"}},
      {"1", "/ru", "/t", {"/ru", "/t"}},
      {"1", "", "", {"/run/user", "/tmp"}},
      {"1", nullptr, "/t", {"/run/user", "/t"}},
  };
  for (const auto& c : cases) {
    // A null pointer stands for an unset variable, which keeps that case apart from one set to "".
    auto set = [](const char* name, const char* v) {
      if (v) {
        setenv(name, v, 1);
      } else {
        unsetenv(name);
      }
    };
    set("KELVO_E2E", c.e2e);
    set("KELVO_E2E_RUN_USER", c.run_user);
    set("KELVO_E2E_TMP", c.tmp);
    Roots got = roots();
    EXPECT_EQ(got.run_user, c.want.run_user) << (c.e2e ? c.e2e : "unset");
    EXPECT_EQ(got.tmp, c.want.tmp) << (c.e2e ? c.e2e : "unset");
  }
}

TEST_F(SockpathTest, FoldersWithoutRuntimeFolder) {
  const std::string legacy = base::Sprintf("/tmp/kelvo-%d", getuid());
  EXPECT_EQ(RuntimeDir(), "");
  EXPECT_EQ(LegacyDir(), legacy);
  EXPECT_EQ(BaseDir(), legacy);
  EXPECT_EQ(Dir(), legacy);
  EXPECT_EQ(OtherDir(), "");

  setenv("KELVO_E2E", "1", 1);
  setenv("KELVO_E2E_TMP", "/e2e/tmp", 1);
  // The new root shows up at once because the path is worked out again on each call.
  EXPECT_EQ(LegacyDir(), base::Sprintf("/e2e/tmp/kelvo-%d", getuid()));
  ASSERT_TRUE(serverscope::Apply("dev"));
  EXPECT_EQ(Dir(), base::Sprintf("/e2e/tmp/kelvo-%d/servers/dev", getuid()));
}

TEST_F(SockpathTest, FoldersWithRuntimeFolder) {
  setenv("XDG_RUNTIME_DIR", "/x", 1);
  EXPECT_EQ(RuntimeDir(), "/x");
  EXPECT_EQ(BaseDir(), "/x/kelvo");
  EXPECT_EQ(Dir(), "/x/kelvo");
  ASSERT_TRUE(serverscope::Apply("dev"));
  EXPECT_EQ(Dir(), "/x/kelvo/servers/dev");

  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(RuntimeDir(), "");
  EXPECT_EQ(BaseDir(), LegacyDir());
}

TEST(PrivateDirTest, Cases) {
  base::testutil::TempDir tmp("sockpath-test");
  ASSERT_FALSE(tmp.path().empty());
  const std::filesystem::path root = tmp.path();
  const uid_t me = getuid();

  const std::string good = root / "good";
  ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
  const std::string loose = root / "loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0700), 0);
  // chmod sets the mode exactly, whereas mkdir filters it through the umask: under umask 077 a
  // requested 0750 would come out as 0700.
  ASSERT_EQ(chmod(loose.c_str(), 0750), 0);
  const std::string link = root / "link";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  const std::string file = root / "file";
  std::ofstream(file) << "x";
  // The file gets the mode that a folder would need, so that only its type can make the check
  // fail.
  ASSERT_EQ(chmod(file.c_str(), 0700), 0);

  EXPECT_TRUE(PrivateDir(good, me));
  EXPECT_FALSE(PrivateDir(good, me + 1));
  EXPECT_FALSE(PrivateDir(loose, me));
  EXPECT_FALSE(PrivateDir(link, me));
  EXPECT_FALSE(PrivateDir(file, me));
  EXPECT_FALSE(PrivateDir(root / "missing", me));
}

}  // namespace
}  // namespace kelvo::sockpath
