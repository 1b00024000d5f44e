/*
 * Checks the way from TOML text or files on disk to a finished UserConfig. The LoaderTest cases
 * parse strings in memory and look at filled, clamped and migrated values. The FirstRunTest cases
 * point the XDG variables at a temporary folder and go through LoadUserConfig, which covers file
 * creation, layers, warnings and broken links. In those tests the state of the folder before the
 * load decides which branch runs.
 */
#include "internal/config/loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/config/defaults.h"
#include "internal/config/normalize.h"
#include "internal/config/save.h"

namespace kelvo::config {
namespace {

// EXPECT is used because ASSERT cannot return from a function with a result. After a failed parse
// the caller goes on with a default-constructed record, so further failures may follow the first.
UserConfig Parse(const std::string& toml) {
  auto cfg = ParseUserConfig(toml);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  return cfg ? *cfg : UserConfig{};
}

TEST(LoaderTest, EmptyFileGetsSeededValues) {
  UserConfig c = Parse("");
  EXPECT_EQ(c.Appearance.Selection.Bg, "#45475A");
  // The empty search colour and the two false startup values are among the paths that seeding
  // skips. Bg is not, so it gets its built-in colour.
  EXPECT_EQ(c.Appearance.Selection.SearchFg, "");
  EXPECT_FALSE(c.Startup.Tiled);
  EXPECT_FALSE(c.Startup.Daemon);
  EXPECT_EQ(c.Appearance.BorderStyle, "rounded");
  EXPECT_EQ(c.Appearance.ModalDim, std::optional<int64_t>(30));
  EXPECT_EQ(c.Keybindings.LeaderKey, "ctrl+b");
  EXPECT_FALSE(c.baseline.empty());
  // A key that is written out wins over seeding, even when its value is empty.
  EXPECT_EQ(Parse("[appearance.selection]\nbg = \"\"\n").Appearance.Selection.Bg, "");
}

// Each row parses a small file and checks the fields it should affect; the last column names the
// row when it fails. Rows cover limits, unknown words and older keys that feed newer ones.
TEST(LoaderTest, ClampsAndMigrations) {
  struct Case {
    std::string toml;
    std::function<bool(const UserConfig&)> check;
    const char* what;
  } cases[] = {
      {"[appearance]\nanimations_enabled = false\n",
       [](const UserConfig& c) { return c.Appearance.Motion == "none" && !c.Appearance.AnimationsEnabled; },
       "animations off -> none"},
      {"[appearance]\nanimations_enabled = false\nmotion = \"basic\"\n",
       [](const UserConfig& c) { return c.Appearance.Motion == "basic"; }, "motion kept"},
      {"[appearance]\nscroll_column_max = 30\nscroll_column_width = 55\n",
       [](const UserConfig& c) {
         // The width of 55 is lowered to the maximum of 30 set in the same file.
         return c.Appearance.ScrollColumnMax == 30 && c.Appearance.ScrollColumnWidth == 30;
       },
       "column max"},
      {"[appearance]\nscroll_column_width = 5\n",
       [](const UserConfig& c) { return c.Appearance.ScrollColumnWidth == 20; }, "column min"},
      {"[appearance]\nmodal_dim = 120\n",
       [](const UserConfig& c) { return c.Appearance.ModalDim == 90; }, "modal 120"},
      {"[appearance]\nmodal_dim = -4\n",
       [](const UserConfig& c) { return c.Appearance.ModalDim == 0; }, "modal -4"},
      {"", [](const UserConfig& c) { return c.Appearance.PopupDim == 0; }, "popup absent"},
      {"[appearance]\ngap = 12\nniri_scroll_cells = -3\nscrollback_lines = 50\nscroll_lines = 0\n",
       [](const UserConfig& c) {
         const auto& a = c.Appearance;
         // Gap, cells and scrollback go to their nearest limit, while scroll_lines = 0 counts as
         // unset and becomes 3 instead of a lower limit.
         return a.Gap == 8 && a.NiriScrollCells == 1 && a.ScrollbackLines == 100 &&
                a.ScrollLines == 3;
       },
       "gap, cells, lines"},
      {"[daemon]\nresume_agents = \"never\"\nlog_level = \"loud\"\n",
       [](const UserConfig& c) {
         // The two keys are treated differently: an unknown resume_agents falls back to "ask", but
         // an unknown log_level survives the parse unchanged.
         return c.Daemon.ResumeAgents == "ask" && c.Daemon.LogLevel == "loud";
       },
       "daemon"},
      {"[appearance]\nsidebar_width = 30\n",
       [](const UserConfig& c) { return c.Appearance.Sidebar.Width == 30 && c.Appearance.SidebarWidth == 0; },
       "legacy width"},
      {"[appearance]\nsidebar_width = 30\n[appearance.sidebar]\nwidth = 40\n",
       [](const UserConfig& c) { return c.Appearance.Sidebar.Width == 40; }, "table wins"},
      {"[appearance.sidebar]\nshow_agents = false\n",
       [](const UserConfig& c) {
         // Turning off the older show_agents switch takes the agents entry out of the section
         // list. The other shares keep their numbers and are not scaled up to fill the space.
         return c.Appearance.Sidebar.Sections == "sessions:25,terminals,files:25" &&
                !c.Appearance.Sidebar.ShowAgents;
       },
       "show_agents"},
      {"[tape]\nautorun = \"always\"\n",
       [](const UserConfig& c) { return c.Tape.Autorun == "ask"; }, "autorun"},
      {"[screensaver]\neffect = \"colorshift\"\nidle_minutes = -5\n",
       [](const UserConfig& c) {
         // Two rules meet here: the retired effect name is mapped to "random", and the negative
         // time counts as unset and becomes 10.
         return c.Screensaver.Effect == "random" && c.Screensaver.IdleMinutes == 10;
       },
       "screensaver"},
      {"[spotlight]\nradius = 500\ndim = 3\n",
       [](const UserConfig& c) { return c.Spotlight.Radius == 200 && c.Spotlight.Dim == 10; },
       "spotlight"},
      {"[motion]\nlayout = \"none\"\nworkspace = \"none\"\nworkspace_ms = 5000\n",
       [](const UserConfig& c) {
         // The same word has two outcomes: "none" is not kept for layout, which becomes "on", but
         // is kept for workspace. The time is cut from 5000 to 1000.
         return c.Motion.Layout == "on" && c.Motion.Workspace == "none" &&
                c.Motion.WorkspaceMs == 1000;
       },
       "motion"},
      {"[appearance]\nzoom_animation = false\n",
       [](const UserConfig& c) { return c.Motion.Zoom == "off" && !c.Appearance.ZoomAnimation; },
       "zoom_animation"},
      {"[pip]\nwidth = 500\ncorner = \"middle\"\n",
       [](const UserConfig& c) { return c.PiP.Width == 200 && c.PiP.Corner == "bottom-right"; },
       "pip"},
      {"[appearance]\nmax_fps = \" 060 \"\n",
       [](const UserConfig& c) { return c.Appearance.MaxFPS.Text() == "60"; }, "fps"},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.check(Parse(c.toml))) << c.what;
  auto bad = ParseUserConfig("[appearance\n");
  ASSERT_FALSE(bad.has_value());
  // Text parsed from memory has no file to name, so the colon follows "file" directly. The cases
  // with a real file further down expect its path there.
  EXPECT_TRUE(bad.error().Message().starts_with("failed to parse config file: "));
}

TEST(LoaderTest, SidebarSections) {
  EXPECT_EQ(SidebarSectionsWithout(kDefaultSidebarSections, "terminals"),
            "sessions:25,files:25,agents:34");
  // Removing the last section gives an empty text and not the default list.
  EXPECT_EQ(SidebarSectionsWithout("files", "files"), "");
  // A list with nothing but a spacer gives four entries, as many as the default list has sections.
  EXPECT_EQ(ParseSidebarSections("spacer").size(), 4u);
  // One input for several rules: blanks and case are ignored, 300 is cut to 100, the second
  // "files" and the unknown "bogus" are dropped, -1 becomes 0, and a share that is not a number
  // gives 0. Five items leave three.
  auto s = ParseSidebarSections(" Files : 300 ,files,spacer:-1,bogus,git:x");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (SidebarSectionShare{"files", 100}));
  EXPECT_EQ(s[1], (SidebarSectionShare{"spacer", 0}));
  EXPECT_EQ(s[2], (SidebarSectionShare{"git", 0}));
}

// Keeps each test away from the real configuration of whoever runs it. env_ is declared after dir_
// and so is destroyed first, while the folder its values point to still exists.
class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Neither folder is created here, so a test starts with no configuration unless it writes one.
    env_.Set("XDG_CONFIG_HOME", dir_.path() + "/cfg");
    env_.Set("XDG_CONFIG_DIRS", dir_.path() + "/etc");
  }
  base::testutil::TempDir dir_;
  base::testutil::ScopedEnv env_{"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
};

TEST_F(FirstRunTest, WritesTheFirstRunFile) {
  auto cfg = LoadUserConfig();
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  std::string path = dir_.path() + "/cfg/kelvo/config.toml";
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with("# KELVO Configuration File\n"
                                "# This file allows you to customize appearance and "
                                "keybindings\n#\n# Configuration location: " + path + "\n"));
  // With no other layer to set them, both startup keys are written, and they end the file.
  EXPECT_TRUE(text->ends_with("[startup]\ntiled = true\ndaemon = true\n"));
  EXPECT_TRUE(cfg->Startup.Tiled);
  EXPECT_TRUE(cfg->Startup.Daemon);
  // The file exists by now, so this finds it by searching and does not fall back to the default
  // location.
  EXPECT_EQ(GetConfigPath().value_or(""), path);

  // The second load reads the file it wrote.
  auto again = LoadUserConfig();
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->Startup.Tiled);
}

// A layer that already decides tiled keeps that key out of the new text, whatever value it has.
// daemon is set nowhere else and is written.
TEST_F(FirstRunTest, IncludeLineAndLayersThatDecideStartup) {
  std::string path = dir_.path() + "/cfg/kelvo/config.toml";
  base::MkdirAll(dir_.path() + "/cfg/kelvo/config.d", 0700);
  base::WriteFile(dir_.path() + "/cfg/kelvo/config.d/a.toml", "[startup]\ntiled = false\n");
  std::string text = FirstRunConfig(path, "include = [\"look.toml\"]");
  // The search string starts and ends with line breaks, so it also proves that the include line
  // stands above [startup] and that daemon comes directly below the header.
  EXPECT_NE(text.find("\ninclude = [\"look.toml\"]\n\n[startup]\ndaemon = true\n"),
            std::string::npos);
  EXPECT_EQ(text.find("tiled = true"), std::string::npos);
}

// Fixes the order of the two warnings: the missing include is noted while the layers load, the
// unreadable key when finishLoad runs. The load succeeds in spite of both.
TEST_F(FirstRunTest, WarningsFromLayersThenDroppedKeys) {
  std::string dir = dir_.path() + "/cfg/kelvo";
  base::MkdirAll(dir, 0700);
  base::WriteFile(dir + "/config.toml",
                  "include = \"gone.toml\"\n[keybindings]\nleader_key = \"ctrl+nope\"\n");
  auto cfg = LoadUserConfig();
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  ASSERT_EQ(cfg->LoadWarnings.size(), 2u);
  EXPECT_EQ(cfg->LoadWarnings[0],
            "config.toml includes gone.toml, which does not exist. kelvo skips it.");
  EXPECT_TRUE(cfg->LoadWarnings[1].starts_with("config.toml: [keybindings] leader_key = ctrl+nope: "));
  // The unreadable key is taken out and the default leader key is back in force.
  EXPECT_EQ(cfg->Keybindings.LeaderKey, "ctrl+b");
  EXPECT_EQ(cfg->DroppedKeys.size(), 1u);

  // Errors name the file.
  const std::string main = dir + "/config.toml";
  // A syntax error is reported with its line and column, a value of the wrong type with its dotted
  // key. Both name the main file first.
  struct Case {
    std::string text, want;
  } bad[] = {
      {"[x\n", "failed to parse config file " + main + ": toml: line 1, column "},
      {"[appearance]\ngap = \"wide\"\n",
       "failed to parse config file " + main + ": toml: appearance.gap: incompatible types"},
  };
  for (const auto& b : bad) {
    base::WriteFile(main, b.text);
    auto r = LoadUserConfig();
    ASSERT_FALSE(r.has_value()) << b.text;
    EXPECT_TRUE(r.error().Message().starts_with(b.want)) << r.error().Message();
  }
}

// A config.toml that is a link leading nowhere, or in a loop, stays as it is: the load says
// what is wrong, and neither the first run nor a save writes a file in its place.
TEST_F(FirstRunTest, BrokenLinkIsReportedNotReplaced) {
  std::string dir = dir_.path() + "/cfg/kelvo";
  std::string main = dir + "/config.toml";
  ASSERT_TRUE(base::MkdirAll(dir, 0700).has_value());
  // The first target does not exist; the second is the link itself, which makes a loop. The link
  // is removed and made again for each round.
  for (std::string target : {dir_.path() + "/dotfiles/kelvo.toml", main}) {
    ::unlink(main.c_str());
    ASSERT_EQ(::symlink(target.c_str(), main.c_str()), 0);
    auto cfg = LoadUserConfig();
    ASSERT_FALSE(cfg.has_value()) << target;
    EXPECT_NE(cfg.error().Message().find(main + " is a link to " + target +
                                         ", which cannot be followed: stat "),
              std::string::npos)
        << cfg.error().Message();
    // The search does not follow the link, so the broken entry is still the configuration path and
    // no other location is chosen.
    EXPECT_EQ(GetConfigPath().value_or(""), main);
    UserConfig c = DefaultConfig();
    c.Appearance.Gap = 3;
    // A changed value gives the save something to write. It has to fail instead of putting a
    // regular file where the link is.
    EXPECT_FALSE(SaveUserConfig(c).has_value());
    auto l = base::Lstat(main);
    ASSERT_TRUE(l.has_value());
    EXPECT_TRUE(l->IsSymlink());
    // Nothing was created through the link either. In the loop case the target is the link itself,
    // which exists as an entry but leads to no file.
    EXPECT_FALSE(base::FileExists(target));
  }
}

// With no usable configuration folder of the person's own, the first run writes nothing:
// not into a system folder either.
TEST_F(FirstRunTest, UnusableHomeWritesNothing) {
  // A regular file in place of the folder blocks its creation even for root, which removed
  // permissions would not do.
  ASSERT_TRUE(base::WriteFile(dir_.path() + "/cfg", "a file where the folder belongs").has_value());
  // The system folder is there and could be written to, so the later check shows that it was
  // passed over and not merely out of reach.
  ASSERT_TRUE(base::MkdirAll(dir_.path() + "/etc", 0755).has_value());
  auto cfg = LoadUserConfig();
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  // Both values are true just as after a written first run, because the same text is parsed from
  // memory.
  EXPECT_TRUE(cfg->Startup.Tiled);
  EXPECT_TRUE(cfg->Startup.Daemon);
  EXPECT_FALSE(base::FileExists(dir_.path() + "/etc/kelvo"));
  // Loading can do without a file, but asking for its path cannot, so this reports an error.
  EXPECT_FALSE(GetConfigPath().has_value());
}

}  // namespace
}  // namespace kelvo::config
