/*
 * Exercises the settings file end to end in temporary folders: where it lives, migration, saving,
 * caching, failures and threads, then the record's own helpers. The fixture points DRAVO_CONFIG
 * and DRAVO_HOME into its folder, and the tests compare the bytes and modes on disk with what Load
 * and Problems report. The cache and the problem lines belong to the process and outlive a single
 * test, so a test calls Load or Save before it relies on Problems.
 */
#include "internal/dravo/settings/settings.h"
#include "internal/dravo/settings/testing_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace dravo::settings {
namespace {

// A path that cannot be examined gives 0, which matches none of the modes expected here.
mode_t perm(const std::string& path) {
  auto st = base::Stat(path);
  return st ? st->Perm() : 0;
}

// The marker makes a missing file show up as a text mismatch instead of passing for an empty one.
std::string slurp(const std::string& path) {
  auto t = base::ReadFile(path);
  return t ? *t : "<missing>";
}

// The chmod is needed because the umask can cut the mode at creation and a file already there
// keeps its old one. A failed ASSERT only leaves this helper; the calling test runs on.
void put(const std::string& path, const std::string& text, mode_t mode = 0644) {
  ASSERT_TRUE(base::MkdirAll(path.substr(0, path.rfind('/')), 0755).has_value());
  ASSERT_TRUE(base::WriteFile(path, text, mode).has_value());
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A settings file and a data folder of the test's own.
class SettingsFile : public testing::Test {
 protected:
  // Only the paths are set and nothing is created, so a test starts with neither a settings file
  // nor a legacy one. NoFiles depends on that.
  void SetUp() override {
    path_ = tmp_.path() + "/conf/dravo/config";
    legacy_ = tmp_.path() + "/data/settings.json";
    env_.Set("DRAVO_CONFIG", path_);
    env_.Set("DRAVO_HOME", tmp_.path() + "/data");
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::string path_, legacy_;
};

TEST(ConfigPath, Places) {
  base::testutil::ScopedEnv env;
  env.Set("DRAVO_CONFIG", "/etc/mine");
  EXPECT_EQ(ConfigPath(), "/etc/mine");
  env.Unset("DRAVO_CONFIG");
  // Without VEXA_ENV the run counts as a development one, hence "dravo-dev" until it is set to
  // "production".
  env.Unset("VEXA_ENV");
  env.Set("XDG_CONFIG_HOME", "/x/cfg");
  EXPECT_EQ(ConfigPath(), "/x/cfg/dravo-dev/config");
  env.Set("VEXA_ENV", "production");
  EXPECT_EQ(ConfigPath(), "/x/cfg/dravo/config");
  env.Unset("XDG_CONFIG_HOME");
  env.Set("HOME", "/home/me");
  EXPECT_EQ(ConfigPath(), "/home/me/.config/dravo/config");
  // A relative folder is no base folder.
  env.Set("XDG_CONFIG_HOME", "cfg");
  EXPECT_EQ(ConfigPath(), "/home/me/.config/dravo/config");

  env.Set("DRAVO_HOME", "/data/dravo");
  EXPECT_EQ(legacyPath(), "/data/dravo/settings.json");
}

TEST_F(SettingsFile, TargetFollowsLinks) {
  std::string real = tmp_.path() + "/real/config";
  put(real, "");
  ASSERT_EQ(::mkdir((tmp_.path() + "/conf").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((tmp_.path() + "/conf/dravo").c_str(), 0755), 0);
  // A relative link to an absolute link to the file.
  ASSERT_EQ(::symlink(real.c_str(), (tmp_.path() + "/abs").c_str()), 0);
  // From conf/dravo, "../../abs" leads to abs in the temporary folder, which in turn names the
  // real file. This covers both the relative and the absolute branch of target.
  ASSERT_EQ(::symlink("../../abs", path_.c_str()), 0);
  EXPECT_EQ(Target(), real);
  EXPECT_EQ(target(real), real);
  // A loop ends after a bounded number of steps.
  ASSERT_EQ(::symlink("b", (tmp_.path() + "/a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (tmp_.path() + "/b").c_str()), 0);
  // Forty hops between two links end back at "a", but either name is accepted so that the test
  // does not depend on the bound being even.
  std::string end = target(tmp_.path() + "/a");
  EXPECT_TRUE(end == tmp_.path() + "/a" || end == tmp_.path() + "/b") << end;
}

TEST_F(SettingsFile, NoFiles) {
  EXPECT_EQ(Load(), Default());
  EXPECT_TRUE(Problems().empty());
  EXPECT_FALSE(base::FileExists(path_));
  // Loading must not create even the folder; only a save or a migration does.
  EXPECT_FALSE(base::FileExists(tmp_.path() + "/conf"));
}

TEST_F(SettingsFile, MigratesTheLegacyFile) {
  // Scrollback 1000 is over 256 and falls back to 4, while minContrast 50 is clamped to 21. "rex"
  // sets both themes to "petal", and the unknown member is ignored.
  put(legacy_,
      R"({"fontSize": 14, "background": "rex", "scrollback": 1000, "minContrast": 50, "quitConfirm": false,
          "hosts": [{"name": "Mac", "addr": "me@mac"}], "shortcuts": {"pane.close": ""}, "unknown": 1})");
  Settings s = Load();
  EXPECT_EQ(s.FontSize, 14);
  EXPECT_EQ(s.LightTheme, "petal");
  EXPECT_EQ(s.DarkTheme, "petal");
  EXPECT_EQ(s.Scrollback, 4);
  EXPECT_EQ(s.MinContrast, 21);
  EXPECT_EQ(s.Hosts, (std::vector<Host>{{"Mac", "me@mac", ""}}));
  EXPECT_EQ(s.Shortcuts, (std::map<std::string, std::string>{{"pane.close", ""}}));
  EXPECT_TRUE(Problems().empty());

  // Only values that differ from the defaults are written, so the repaired scrollback has no line.
  // The two equal themes share one line, and the empty shortcut becomes an unbind.
  EXPECT_EQ(slurp(path_), kHeader +
                              "font-size = 14\nminimum-contrast = 21\ntheme = petal\nhost = Mac=me@mac\n"
                              "keybind = cmd+w=unbind\n");
  EXPECT_EQ(perm(path_), 0600u);
  EXPECT_EQ(perm(tmp_.path() + "/conf/dravo"), 0700u);
  EXPECT_FALSE(base::FileExists(legacy_));
  EXPECT_TRUE(base::FileExists(legacy_ + ".migrated"));
  // What the file says from now on.
  EXPECT_EQ(Load().FontSize, 14);
}

TEST_F(SettingsFile, MigrationThemes) {
  struct Case {
    const char* json;
    const char* light;
    const char* dark;
  };
  // A theme named in the JSON wins over the background, an empty one counts as not set, and
  // "navy", which is not in the table, leaves both at "kelvo".
  const Case cases[] = {
      {R"({"background": "rex"})", "petal", "petal"},
      {R"({"background": "rex", "lightTheme": "paper"})", "paper", "petal"},
      {R"({"background": "dusk", "darkTheme": ""})", "dusk", "dusk"},
      {R"({"background": "navy"})", "kelvo", "kelvo"},
      {R"({"lightTheme": "mist"})", "mist", "kelvo"},
  };
  // Each case first removes the settings file of the one before; otherwise migrate would find it
  // and return without reading the legacy file.
  for (const auto& c : cases) {
    ::unlink(path_.c_str());
    put(legacy_, c.json);
    Settings s = Load();
    EXPECT_EQ(s.LightTheme, c.light) << c.json;
    EXPECT_EQ(s.DarkTheme, c.dark) << c.json;
    EXPECT_FALSE(base::FileExists(legacy_)) << c.json;
  }
}

TEST_F(SettingsFile, BadLegacyFileIsLeftAlone) {
  // The first text is not JSON at all; the second is, but has a string where a number belongs.
  for (const char* bad : {"{not json", R"({"fontSize": "big"})"}) {
    put(legacy_, bad);
    // The second round shows that a failed migration is tried again with the same outcome, and
    // that the legacy file is not used up by the first.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Load(), Default()) << bad;
      EXPECT_TRUE(Problems().empty()) << bad;
    }
    EXPECT_EQ(slurp(legacy_), bad);
    EXPECT_FALSE(base::FileExists(path_)) << bad;
  }
}

TEST_F(SettingsFile, SaveKeepsTheUsersText) {
  put(path_, "# mine\nfont-size = 14\nbogus = 1\n", 0640);
  Settings s = Load();
  EXPECT_EQ(s.FontSize, 14);
  EXPECT_EQ(Problems(), (std::vector<std::string>{R"(line 3: no setting "bogus")"}));
  s.FontSize = 16;
  s.Cursor = "bar";
  s.FontWeight = 50;  // repaired on the way out
  ASSERT_TRUE(Save(s).has_value());
  // The changed value is replaced on its own line, the comment and the unknown key stay, and the
  // new key goes to the end. The weight 50 was repaired to the default 400, so it gets no line.
  EXPECT_EQ(slurp(path_), "# mine\nfont-size = 16\nbogus = 1\ncursor-style = bar\n");
  EXPECT_EQ(perm(path_), 0640u);
  // The unknown key is still in the file, but a save clears the problems and the next Load answers
  // from the cache without parsing.
  EXPECT_TRUE(Problems().empty());
  Settings back = Load();
  EXPECT_EQ(back.FontWeight, 400);
  EXPECT_EQ(back.Cursor, "bar");
  // The caller's record is not repaired in place.
  EXPECT_EQ(s.FontWeight, 50);
}

TEST_F(SettingsFile, NewFileIsPrivate) {
  Settings s = Default();
  s.GitStatus = false;
  ASSERT_TRUE(Save(s).has_value());
  EXPECT_EQ(slurp(path_), kHeader + "git-status = false\n");
  EXPECT_EQ(perm(path_), 0600u);
  EXPECT_EQ(perm(tmp_.path() + "/conf/dravo"), 0700u);
  // The parent folder was missing too, so each folder made on the way gets the private mode.
  EXPECT_EQ(perm(tmp_.path() + "/conf"), 0700u);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp_.path() + "/conf/dravo")) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"config"}));
}

TEST_F(SettingsFile, SymlinkedFileIsKept) {
  std::string real = tmp_.path() + "/dotfiles/dravo.conf";
  put(real, "font-size = 14\n", 0600);
  // This file only serves to have put create the folder the link goes into.
  put(tmp_.path() + "/conf/dravo/.keep", "");
  ASSERT_EQ(::symlink("../../dotfiles/dravo.conf", path_.c_str()), 0);
  Settings s = Load();
  EXPECT_EQ(s.FontSize, 14);
  s.FontSize = 20;
  ASSERT_TRUE(Save(s).has_value());
  // Lstat looks at the link itself; a save that replaced path_ would have left a regular file
  // here.
  auto link = base::Lstat(path_);
  ASSERT_TRUE(link.has_value());
  EXPECT_TRUE(link->IsSymlink());
  EXPECT_EQ(slurp(real), "font-size = 20\n");
  EXPECT_EQ(perm(real), 0600u);
  EXPECT_EQ(Load().FontSize, 20);
}

TEST_F(SettingsFile, NoParseAfterSave) {
  put(path_, "bogus = 1\n");
  Load();
  ASSERT_EQ(Problems().size(), 1u);
  Settings s = Default();
  s.FontSize = 15;
  ASSERT_TRUE(Save(s).has_value());
  EXPECT_TRUE(Problems().empty());

  // Other text under the same modification time: the saved record is what loads.
  struct stat saved {};
  ASSERT_EQ(::stat(path_.c_str(), &saved), 0);
  // The text now says 30, yet 15 must load, which proves that the record came from the cache.
  put(path_, "font-size = 30\nother = 1\n");
  // The full timestamps are put back, because the cache compares nanoseconds and a rounded time
  // would count as a change.
  const struct timespec times[2] = {saved.st_atim, saved.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(Load().FontSize, 15);
  EXPECT_TRUE(Problems().empty());

  // A change of the file is parsed.
  const struct timespec later[2] = {{saved.st_atim.tv_sec + 5, 0}, {saved.st_mtim.tv_sec + 5, 0}};
  // Five seconds on, the time no longer matches, so the same bytes are now parsed and the unknown
  // key is reported.
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
  EXPECT_EQ(Load().FontSize, 30);
  EXPECT_EQ(Problems(), (std::vector<std::string>{R"(line 2: no setting "other")"}));

  // A file that went away gives the defaults and no problems.
  ::unlink(path_.c_str());
  EXPECT_EQ(Load(), Default());
  EXPECT_TRUE(Problems().empty());
}

TEST_F(SettingsFile, FailedSaveChangesNothing) {
  put(path_, "bogus = 1\nfont-size = 14\n");
  Settings s = Load();
  // A folder where the file's folder should be made.
  put(tmp_.path() + "/blocker", "");
  env_.Set("DRAVO_CONFIG", tmp_.path() + "/blocker/dravo/config");
  s.FontSize = 20;
  EXPECT_FALSE(Save(s).has_value());
  env_.Set("DRAVO_CONFIG", path_);
  // Problems does not load by itself, so this sees the state exactly as the failed save left it.
  EXPECT_EQ(Problems(), (std::vector<std::string>{R"(line 1: no setting "bogus")"}));
  EXPECT_EQ(Load().FontSize, 14);
}

TEST_F(SettingsFile, UnreadableFileIsNotReplaced) {
  // Larger than any settings file: not written over before it was read.
  std::string big = "# " + std::string(5 * 1024 * 1024, 'x') + "\nfont-size = 14\n";
  put(path_, big);
  Settings s = Default();
  s.FontSize = 20;
  // The text is over the 4 MiB read cap. That error is not "missing", so write gives up before it
  // replaces anything.
  EXPECT_FALSE(Save(s).has_value());
  EXPECT_EQ(slurp(path_), big);
  // Read, it goes aside whole, and the save starts a new file.
  EXPECT_EQ(Load(), Default());
  EXPECT_EQ(slurp(path_ + ".unreadable"), big);
  // Load has moved the big file aside, so this save finds no file and starts from empty text.
  EXPECT_TRUE(Save(s).has_value());
  EXPECT_EQ(Load().FontSize, 20);
  EXPECT_EQ(slurp(path_ + ".unreadable"), big);
}

// A file the person made read-only is not rewritten: the save says so and the file keeps its
// bytes and mode. A save that changes nothing is no failure.
TEST_F(SettingsFile, ReadOnlyFileIsRefused) {
  put(path_, "# mine\nfont-size = 14\n", 0400);
  Settings s = Load();
  ASSERT_EQ(s.FontSize, 14);
  // The formatted text equals the file, so write returns before it tries to replace anything.
  EXPECT_TRUE(Save(s).has_value());
  s.FocusFollowsMouse = true;
  auto st = Save(s);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), path_ + " is read-only");
  EXPECT_EQ(slurp(path_), "# mine\nfont-size = 14\n");
  EXPECT_EQ(perm(path_), 0400u);
  // The failed save did not reach the cache, so the value from the file still holds.
  EXPECT_FALSE(Load().FocusFollowsMouse);

  // A folder in the file's place is left as it is.
  ::unlink(path_.c_str());
  ASSERT_EQ(::mkdir(path_.c_str(), 0755), 0);
  auto dir = Save(s);
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().Message(), "read " + path_ + ": is a directory");
  EXPECT_TRUE(base::IsDir(path_));
}

TEST_F(SettingsFile, ConcurrentLoadsAndSaves) {
  std::vector<std::jthread> threads;
  std::atomic<int> bad = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 30; ++i) {
        Settings s = Load();
        // A load that comes before the first save gives the default 13, which is in range as well.
        if (s.FontSize < 8 || s.FontSize > 36) ++bad;
        // Each thread saves its own size, 10 to 13, so the last value tells that a whole record
        // won.
        s.FontSize = float(10 + t);
        if (!Save(s)) ++bad;
      }
    });
  }
  // Destroying a jthread joins it, so bad and the file are final before they are checked.
  threads.clear();
  EXPECT_EQ(bad, 0);
  float last = Load().FontSize;
  EXPECT_TRUE(last >= 10 && last <= 13) << last;
}

TEST(Record, Helpers) {
  Settings s = Default();
  // Two names equal but for case: the lookups must give the first, whichever case is asked for.
  s.Hosts = {{"Mac", "me@mac", "red"}, {"mac", "other", ""}};
  ASSERT_TRUE(s.Host("mac").has_value());
  EXPECT_EQ(s.Host("MAC")->Addr, "me@mac");
  EXPECT_FALSE(s.Host("pc").has_value());

  struct Case {
    int64_t scrollback;
    int64_t bytes, paneWithIDs, paneWithout;
  };
  // No scrollback stays -1 with or without ids, 1 MB sits exactly on the cap, and only 4 MB is cut
  // by it.
  const Case cases[] = {
      {0, -1, -1, -1},
      {1, 1048576, 1048576, 1048576},
      {4, 4194304, 1048576, 4194304},
  };
  for (const auto& c : cases) {
    s.Scrollback = c.scrollback;
    EXPECT_EQ(s.ScrollbackBytes(), c.bytes);
    EXPECT_EQ(s.PaneScrollback(true), c.paneWithIDs);
    EXPECT_EQ(s.PaneScrollback(false), c.paneWithout);
  }

  Settings copy = s.Clone();
  // Changes to the copy's lists must reach neither the source record nor the defaults.
  copy.Hosts[0].Name = "changed";
  copy.AdLists.push_back("vandrel");
  EXPECT_EQ(s.Hosts[0].Name, "Mac");
  EXPECT_EQ(Default().AdLists, (std::vector<std::string>{"easylist", "easyprivacy"}));
}

TEST(Record, Normalize) {
  Settings s = Default();
  s.NewSessionDir = "away";
  s.SessionName = "whatever";
  s.Language = "de";
  s.AppIcon = "tray";
  // The record's spelling is "copyOrPaste"; the hyphenated form is not among its choices and falls
  // back to "menu".
  s.RightClick = "copy-or-paste";
  s.FontSize = 40;
  s.LineHeight = 0.5f;
  s.ScrollDiscrete = 0;
  s.Scrollback = -1;
  s.MinContrast = 0.5f;
  s.LightTheme = "nuvi";
  s.DarkTheme = "";
  s.normalize();
  Settings want = Default();
  want.SessionName = "whatever";  // not a choice the record repairs
  // Contrast is clamped rather than reset, so 0.5 ends at 1 and not at the default 3.
  want.MinContrast = 1;
  EXPECT_EQ(s, want);
}

}  // namespace
}  // namespace dravo::settings
