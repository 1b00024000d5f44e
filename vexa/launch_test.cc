/*
 * Checks how launch arguments are split, delivered and passed on, and how the development marker
 * and app identity follow the build settings. Tests that change buildSettings save it and put it
 * back, because it is shared by the whole process. The file cases use real files in a temporary
 * folder, since fileArgs looks at the disk.
 */
#include "vexa/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

using base::testutil::TempDir;

TEST(VexaLaunch, TakeLoginArg) {
  auto r = takeLoginArg({"prog", kLoginFlag, "file"});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.args, (std::vector<std::string>{"prog", "file"}));
  // Just the first flag goes; the second stays as an ordinary argument.
  auto twice = takeLoginArg({"prog", kLoginFlag, "x", kLoginFlag});
  EXPECT_EQ(twice.args, (std::vector<std::string>{"prog", "x", kLoginFlag}));
  // A flag in the program-name position is neither found nor removed.
  auto first = takeLoginArg({kLoginFlag, "x"});
  EXPECT_FALSE(first.found);
  EXPECT_EQ(first.args.size(), 2u);
  EXPECT_FALSE(takeLoginArg({"prog"}).found);
}

class VexaLaunchArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::testBackend();
    saved_ = buildSettings();
    // The doubled comma checks that an empty entry is skipped.
    buildSettings().packageURLSchemes = "myapp,,other";
    buildSettings().packageFileExtensions = "md";
  }
  void TearDown() override { buildSettings() = saved_; }
  packageSettings saved_;
};

TEST_F(VexaLaunchArgs, URLs) {
  // "MyApp" matches regardless of case. "c" is too short for a scheme, "my_app" has a character
  // schemes do not allow, "nope" is not known yet, and "plain" has no colon.
  auto got = urlArgs({"MyApp:open?x=1", "c:\\docs\\a.md", "my_app:x", "other://y", "nope:z", "plain"});
  EXPECT_EQ(got, (std::vector<std::string>{"MyApp:open?x=1", "other://y"}));
  // Registered and unregistered in different case, so both must normalise the name.
  registerScheme("Nope");
  EXPECT_EQ(urlArgs({"nope:z"}), std::vector<std::string>{"nope:z"});
  unregisterScheme("nope");
  EXPECT_TRUE(urlArgs({"nope:z"}).empty());
}

TEST_F(VexaLaunchArgs, FilesAndOrder) {
  TempDir wd;
  ASSERT_TRUE(base::WriteFile(wd.path() + "/Notes.MD", "x"));
  ASSERT_TRUE(base::WriteFile(wd.path() + "/b c.md", "x"));
  // A directory with a matching extension must not be reported as a file.
  ASSERT_EQ(::mkdir((wd.path() + "/dir.md").c_str(), 0700), 0);
  // Covers a relative name with an upper-case extension, a directory, a missing file, a file URL
  // with an escaped space, a URL and an unlisted extension.
  std::vector<std::string> args = {"Notes.MD", "dir.md", "missing.md", "file://" + wd.path() + "/b%20c.md",
                                   "myapp:go", "readme.txt"};
  EXPECT_EQ(fileArgs(args, wd.path()),
            (std::vector<std::string>{wd.path() + "/Notes.MD", wd.path() + "/b c.md"}));
  // What is not delivered here goes on to the backend, each once.
  EXPECT_EQ(untakenArgs(args, wd.path()), (std::vector<std::string>{"dir.md", "missing.md", "readme.txt"}));

  std::vector<std::string> events;
  auto r1 = App().OnOpenURL([&](const std::string& u) { events.push_back("url " + u); });
  auto r2 = App().OnOpenFile([&](const std::string& f) { events.push_back("file " + f); });
  deliverArgs(args, wd.path());
  r1();
  r2();
  // The URL comes first although it stands after both files in args.
  EXPECT_EQ(events, (std::vector<std::string>{"url myapp:go", "file " + wd.path() + "/Notes.MD",
                                              "file " + wd.path() + "/b c.md"}));
}

TEST_F(VexaLaunchArgs, NoExtensionsNoFiles) {
  // With no extensions configured, even an existing file yields nothing.
  buildSettings().packageFileExtensions = "";
  TempDir wd;
  ASSERT_TRUE(base::WriteFile(wd.path() + "/a.md", "x"));
  EXPECT_TRUE(fileArgs({"a.md"}, wd.path()).empty());
}

TEST(VexaLaunch, DevMarker) {
  base::testutil::ScopedEnv env;
  env.Set("VEXA_DEV", "1");
  EXPECT_TRUE(devMarker());
  EXPECT_EQ(std::getenv("VEXA_DEV"), nullptr);
  auto saved = buildSettings();
  buildSettings().production = "1";
  env.Set("VEXA_DEV", "1");
  EXPECT_FALSE(devMarker());
  // A production build refuses the marker but still removes the variable.
  EXPECT_EQ(std::getenv("VEXA_DEV"), nullptr);
  env.Set("VEXA_DEV", "true");
  // Settings are restored before the last check, so the refusal comes from the value "true" and
  // not from production.
  buildSettings() = saved;
  EXPECT_FALSE(devMarker());
}

TEST(VexaLaunch, AppID) {
  testing::testBackend();
  EXPECT_EQ(appID(), "vexa_test");
  EXPECT_FALSE(openedAtLogin());
  EXPECT_EQ(programArgs().empty(), false);

  // A build that carries a link-time package identity names the app after it.
  auto saved = buildSettings();
  buildSettings().packageName = "Linked";
  buildSettings().packageVersion = "0.3";
  buildSettings().packageIdentifier = "com.example.linked";
  EXPECT_EQ(App().Name(), "Linked");
  EXPECT_EQ(App().Version(), "0.3");
  EXPECT_EQ(appID(), "com.example.linked");
  buildSettings() = saved;
  // The identifier is looked up on each call, so restoring the settings brings the fallback to the
  // app name back.
  EXPECT_EQ(appID(), "vexa_test");
}

}  // namespace
}  // namespace vexa
