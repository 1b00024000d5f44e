/*
 * Tests folder lookup against a temporary home, then the plugin registry's naming, binding and
 * set-up rules. The registry lasts for the whole process and a used name can't be released, so the
 * tests register different names. The binder is also shared, so the test that sets one removes it
 * at the end.
 */
#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/paths.h"
#include "vexa/plugins.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

using base::testutil::ScopedEnv;
using base::testutil::TempDir;

TEST(VexaPaths, DefaultsAndCreation) {
  testing::testBackend();
  TempDir home;
  ScopedEnv env;
  env.Set("HOME", home.path());
  // With the XDG variables and TMPDIR unset, the expected paths follow from HOME and the built-in
  // defaults alone, whatever the machine running the test has set.
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("XDG_CACHE_HOME");
  env.Unset("XDG_STATE_HOME");
  env.Unset("TMPDIR");
  App().SetName("dravo");

  auto ud = Path("userData");
  ASSERT_TRUE(ud) << ud.error().Message();
  EXPECT_EQ(*ud, home.path() + "/.config/dravo");
  auto info = base::Stat(*ud);
  ASSERT_TRUE(info);
  // Only the permission bits are compared; 0700 shows that the folder was made for its owner
  // alone.
  EXPECT_EQ(info->mode & 0777, 0700u);
  EXPECT_EQ(*Path("userData"), *ud);  // present the second time

  EXPECT_EQ(*Path("temp"), "/tmp");
  EXPECT_EQ(*Path("videos"), home.path() + "/Videos");
  EXPECT_EQ(*Path("documents"), home.path() + "/Documents");
  EXPECT_EQ(*Path("cache"), home.path() + "/.cache/dravo");
  EXPECT_EQ(*Path("logs"), home.path() + "/.local/state/dravo/logs");
  EXPECT_EQ(*Path("home"), home.path());
  // "/vexa_test" has 10 characters, so its last match must start 10 before the end: the path ends
  // in the test program's name.
  EXPECT_EQ(Path("exe")->rfind("/vexa_test"), Path("exe")->size() - 10);
  // Looking up "videos" above returned a path but must not have created the folder.
  EXPECT_FALSE(base::FileExists(home.path() + "/Videos"));

  auto bad = Path("nowhere");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: unknown path \"nowhere\"");

  App().SetPath("logs", "/override/never/made");
  EXPECT_EQ(*Path("logs"), "/override/never/made");
  // An empty override brings the default back for later lookups.
  App().SetPath("logs", "");

  // The folders the desktop's user-dirs file names win; the rest keep their English names.
  ASSERT_TRUE(base::WriteFile(home.path() + "/.config/user-dirs.dirs",
                              "# written by xdg-user-dirs-update\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME/Fetched files\"\n"
                              "XDG_VIDEOS_DIR=\"/media/films/\"\n"
                              "XDG_MUSIC_DIR=relative\n"));
  EXPECT_EQ(*Path("downloads"), home.path() + "/Fetched files");
  // The trailing slash in the file is dropped from the result.
  EXPECT_EQ(*Path("videos"), "/media/films");
  EXPECT_EQ(*Path("music"), home.path() + "/Music") << "a line not in the file's form counts as none";
  EXPECT_EQ(*Path("pictures"), home.path() + "/Pictures");
  App().SetName("");
}

// Bundle and build-folder cases are plain path strings; when no such file exists, link resolution
// fails and the given path is used.
TEST(VexaPaths, ResourcesDir) {
  EXPECT_EQ(resourcesDir("/Apps/Dravo.app/Contents/MacOS/dravo", "/wd"), "/Apps/Dravo.app/Contents/Resources");
  EXPECT_EQ(resourcesDir("/tmp/go-build1234/b001/exe/dravo", "/wd"), "/wd/resources");
  // Without a suffix "go-build" is an ordinary folder name, so the executable's own folder is the
  // answer.
  EXPECT_EQ(resourcesDir("/tmp/go-build/b001/exe/dravo", "/wd"), "/tmp/go-build/b001/exe");
  EXPECT_EQ(resourcesDir("/opt/dravo/bin/dravo", "/wd"), "/opt/dravo/bin");
}

TEST(VexaPlugins, Names) {
  // Each name breaks a different part of the rule: a capital, a leading digit, an underscore, no
  // characters at all.
  for (std::string bad : {"Updater", "1up", "up_date", ""}) {
    auto st = use({bad, {}, nullptr});
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().Message(), "vexa: plugin name \"" + bad +
                                        "\" must be lowercase letters, digits and hyphens, starting with a letter");
  }
  EXPECT_EQ(use({"vexa", {}, nullptr}).error().Message(), "vexa: plugin name \"vexa\" is reserved");
  EXPECT_TRUE(use({"native-updater2", {}, nullptr}));
  auto twice = use({"native-updater2", {}, nullptr});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Message(), "vexa: plugin native-updater2 is already used");
}

TEST(VexaPlugins, SetupErrorAndBinding) {
  base::Error cause("disk full");
  auto st = use({"setup-fails", {}, [&] { return base::Status(base::Err(cause)); }});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "vexa: plugin setup-fails: disk full");
  // The set-up error is wrapped, not just quoted, so the original cause can still be recognised.
  EXPECT_TRUE(st.error().Is(cause));
  // The name is recorded before set-up runs, so a failed set-up still uses it up.
  EXPECT_EQ(use({"setup-fails", {}, nullptr}).error().Message(), "vexa: plugin setup-fails is already used");

  // Before the app exists nothing can bind a service: an error, and the name stays free. (An
  // app made by an earlier test in this process set a binder: it is taken away first.)
  setPluginBinder(nullptr);
  auto early = use({"svc", std::any(1), nullptr});
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "vexa: plugin svc: its service needs the app: call vexa::Use after App()");

  std::string bound;
  setPluginBinder([&](const std::string& name, const std::any&, bool internal) -> base::Status {
    if (!internal) return base::Err("vexa: not internal");
    if (name == "plugin:broken") return base::Err("vexa: service has no methods");
    bound = name;
    return base::Ok();
  });
  // Works because the refused attempt above left "svc" unregistered.
  EXPECT_TRUE(use({"svc", std::any(1), nullptr}));
  EXPECT_EQ(bound, "plugin:svc");
  // The binder's own "vexa: " prefix is removed, so it appears once in the message.
  EXPECT_EQ(use({"broken", std::any(1), nullptr}).error().Message(), "vexa: plugin broken: service has no methods");
  // The binder captures a local string by reference, so it must not outlive this test.
  setPluginBinder(nullptr);
}

TEST(VexaPlugins, NotBound) {
  EXPECT_EQ(notBound("plugin:foo.check").Message(),
            "the foo plugin is not used: call vexa.Use with it before App.Run");
  // Once foo is registered, the same call gets the general message: the plugin is there but the
  // method isn't.
  ASSERT_TRUE(use({"foo", {}, nullptr}));
  EXPECT_EQ(notBound("plugin:foo.check").Message(), "method plugin:foo.check is not bound");
  EXPECT_EQ(notBound("app.open").Message(), "method app.open is not bound");
}

TEST(VexaPluginsDeathTest, UseStopsOnFailure) {
  // GoogleTest runs the statement in a child process and matches its stderr, so the abort doesn't
  // end this run.
  EXPECT_DEATH(Use({{"Bad", {}, nullptr}}), "vexa: plugin name \"Bad\" must be lowercase");
}

}  // namespace
}  // namespace vexa
