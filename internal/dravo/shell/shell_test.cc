/*
 * Tests the shell lookup against the machine's own user database, and against scripts and a passwd
 * file written to temporary folders. The internal functions take their sources as arguments, so
 * most cases run without touching the real account. Only the first test and the end of the
 * LoginPath test depend on the process's environment.
 */
#include "internal/dravo/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "base/textutil.h"

namespace dravo::shell {
namespace {

using namespace std::chrono_literals;

// The mode given at creation is cut by the umask, so chmod sets it again: under umask 077, 0755
// would otherwise end as 0700. Returning the path lets a fixture be written and named in one
// statement.
std::string write(const std::string& path, const std::string& text, mode_t mode) {
  EXPECT_TRUE(base::WriteFile(path, text, mode).has_value());
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  return path;
}

// What getent says of the user running the tests, as the shell lookup must see it.
TEST(Login, MatchesGetent) {
  // The name comes from id, not from the code under test. The test needs both id and getent on the
  // machine and fails where either is missing.
  base::ProcessSpec id;
  id.argv = {"id", "-un"};
  auto who = base::RunProcess(id);
  ASSERT_TRUE(who && who->Success());
  std::string user(base::text::TrimSpace(who->stdout_data));

  base::ProcessSpec getent;
  getent.argv = {"getent", "passwd", user};
  auto entry = base::RunProcess(getent);
  ASSERT_TRUE(entry && entry->Success()) << "getent knows no " << user;
  auto fields = base::text::Split(base::text::TrimSpace(entry->stdout_data), ':');
  ASSERT_GE(fields.size(), 7u);
  std::string want(fields[6]);
  // account() gives "" for a shell that cannot be run, so the expected value is reduced in the
  // same way.
  if (!usable(want)) want = "";

  EXPECT_EQ(account(), want);
  const char* sh = std::getenv("SHELL");
  EXPECT_EQ(Login(), pickLogin(want, sh ? sh : ""));
  EXPECT_EQ(Login(), Login());
  EXPECT_FALSE(Login().empty());
}

TEST(Account, Sources) {
  base::testutil::TempDir tmp;
  std::string exe = write(tmp.path() + "/mysh", "#!/bin/sh\n", 0755);
  // Only the group has an execute bit here, which tells a test of all three bits from one of the
  // owner's alone.
  std::string groupOnly = write(tmp.path() + "/groupsh", "#!/bin/sh\n", 0610);
  std::string plain = write(tmp.path() + "/plain", "x", 0644);
  std::string link = tmp.path() + "/linksh";
  ASSERT_EQ(::symlink(exe.c_str(), link.c_str()), 0);
  // The entry for "me" comes after another user's line and a line of three fields, so the scan has
  // to pass both. The second "me" line must never be reached.
  std::string passwd = write(tmp.path() + "/passwd",
                             "root:x:0:0:root:/root:/bin/false\n"
                             "short:x:1\n"
                             "me:x:1000:1000::/home/me:" + exe + "\n"
                             "me:x:1000:1000::/home/me:/later/ignored\n"
                             "dir:x:1001:1001::/home/dir:" + tmp.path() + "\n"
                             "noexec:x:1002:1002::/home/n:" + plain + "\n"
                             "group:x:1003:1003::/home/g:" + groupOnly + "\n"
                             "linked:x:1004:1004::/home/l:" + link + "\n",
                             0644);
  std::string none = tmp.path() + "/missing";

  struct Case {
    const char* name;
    std::string user;
    std::optional<std::string> getent;
    std::string passwdFile;
    std::string want;
  };
  // For "me", getent names groupOnly where its answer should count and the passwd file names exe,
  // so the result shows which source decided. The linked case expects the link's own path, not its
  // target's.
  const Case cases[] = {
      {"getent decides", "me", "\nme:x:1000:1000::/home/me:" + groupOnly + "\n", passwd, groupOnly},
      {"getent names an unusable shell", "me", "me:x:1:1::/h:/no/such/shell", passwd, ""},
      {"getent answers for another user", "me", "other:x:1:1::/h:" + groupOnly, passwd, exe},
      {"getent too short", "me", "me:x:1", passwd, exe},
      {"getent failed", "me", std::nullopt, passwd, exe},
      {"passwd shell is a folder", "dir", std::nullopt, passwd, ""},
      {"passwd shell has no execute bit", "noexec", std::nullopt, passwd, ""},
      {"group execute bit is enough", "group", std::nullopt, passwd, groupOnly},
      {"links are followed", "linked", std::nullopt, passwd, link},
      {"no entry", "nobody-here", std::nullopt, passwd, ""},
      {"no passwd file", "me", std::nullopt, none, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(accountOf(c.user, c.getent, c.passwdFile), c.want) << c.name;
}

TEST(Login, FallBacks) {
  EXPECT_EQ(pickLogin("/bin/bash", "/usr/bin/fish"), "/bin/bash");
  // SHELL is taken unchecked.
  EXPECT_EQ(pickLogin("", "/no/such/fish"), "/no/such/fish");
  // The expected value follows the machine, since /bin/zsh may or may not exist.
  EXPECT_EQ(pickLogin("", ""), base::FileExists("/bin/zsh") ? "/bin/zsh" : "/bin/sh");
}

TEST(LoginPath, Shells) {
  base::testutil::TempDir tmp;
  // The script exits with 3 unless its first argument is -lc, so the form of the call is tested
  // too. It pads its output with blanks and line breaks, which must be trimmed before "/a::/b" is
  // split into three pieces.
  std::string padded = write(tmp.path() + "/padded",
                             "#!/bin/sh\n[ \"$1\" = -lc ] || exit 3\nPATH='/a::/b'\nprintf '\\n  %s\\n\\n' \"$PATH\"\n", 0755);
  // Blank output must give no folders at all, not a list of one empty piece.
  std::string blank = write(tmp.path() + "/blank", "#!/bin/sh\nprintf '  \\n'\n", 0755);
  // The output looks like a good path, but the exit status of 1 must discard it.
  std::string fails = write(tmp.path() + "/fails", "#!/bin/sh\necho /x:/y\nexit 1\n", 0755);
  // The grandchild keeps the output open; the whole group must go at the limit.
  std::string hangs = write(tmp.path() + "/hangs", "#!/bin/sh\nsleep 60 &\nsleep 60\necho /late\n", 0755);

  EXPECT_EQ(loginPathOf(padded, 10s), (std::vector<std::string>{"/a", "", "/b"}));
  EXPECT_TRUE(loginPathOf(blank, 10s).empty());
  EXPECT_TRUE(loginPathOf(fails, 10s).empty());
  EXPECT_TRUE(loginPathOf(tmp.path() + "/missing", 10s).empty());
  EXPECT_TRUE(loginPathOf("", 10s).empty());
  // The limit is 50 milliseconds against sleeps of 60 seconds, so only the deadline can end this
  // run early.
  EXPECT_TRUE(loginPathOf(hangs, 50ms).empty());

  base::testutil::ScopedEnv env;
  env.Unset("SHELL");
  EXPECT_TRUE(LoginPath().empty());
  // LoginPath reads SHELL at every call, so the new value must take effect at once, unlike in
  // Login.
  env.Set("SHELL", padded);
  EXPECT_EQ(LoginPath(), (std::vector<std::string>{"/a", "", "/b"}));
}

TEST(PSQuote, Quotes) {
  EXPECT_EQ(PSQuote("it's"), "'it''s'");
  EXPECT_EQ(PSQuote(""), "''");
  // Backslashes, and the double quotes and dollar sign further down, have no special meaning in a
  // single-quoted PowerShell literal and stay as they are.
  EXPECT_EQ(PSQuote("C:\\Program Files\\x"), "'C:\\Program Files\\x'");
  EXPECT_EQ(PSQuote("a\u2019b"), "'a\u2019\u2019b'");
  EXPECT_EQ(PSQuote("\u2018\u201A\u201B"), "'\u2018\u2018\u201A\u201A\u201B\u201B'");
  EXPECT_EQ(PSQuote("\"$x\""), "'\"$x\"'");
}

}  // namespace
}  // namespace dravo::shell
