/*
 * Checks how the registry follows Omarchy: when it counts as installed, which themes that adds,
 * and how a palette becomes a terminal theme with chrome. The fixture points the environment at a
 * temporary home where the helpers write theme files. Files and variables come first in a test,
 * because the first registry call builds the registry and picks up installed themes during that
 * build.
 */
#include "internal/theme/omarchy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/theme/registry.h"

namespace kelvo::theme {
namespace {

// Needs a well-formed literal, since the parse result is dereferenced unchecked.
Color hex(const char* s) { return Color::FromRGBA(*overlay::ParseHex(s)); }

class FollowTest : public ::testing::Test {
 protected:
  // The registry is process-wide, so without the reset a test would see themes registered by the
  // one before it. The two unset variables could otherwise lead to an Omarchy on the developer's
  // own machine.
  void SetUp() override {
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    env_.Unset("TINCTA_OMARCHY_DIR");
    env_.Unset("OMARCHY_PATH");
    testing_only::ResetRegistry();
  }
  void TearDown() override { testing_only::ResetRegistry(); }
  // A failed ASSERT in a helper returns from the helper alone; the calling test carries on with
  // the files incomplete.
  void applied(const std::string& current, const std::string& name, const std::string& colors) {
    ASSERT_TRUE(base::MkdirAll(current + "/theme", 0700));
    ASSERT_TRUE(base::WriteFile(current + "/theme/colors.toml", colors));
    ASSERT_TRUE(base::WriteFile(current + "/theme.name", name));
  }
  void installed(const std::string& id, const std::string& colors) {
    std::string dir = tmp_.path() + "/.config/omarchy/themes/" + id;
    ASSERT_TRUE(base::MkdirAll(dir, 0700));
    ASSERT_TRUE(base::WriteFile(dir + "/colors.toml", colors));
  }
  bool has(const std::string& id) {
    auto ids = AvailableThemes();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // Members are destroyed in reverse order, so env_ goes before the folder its values point to.
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
};

TEST_F(FollowTest, NotInstalled) {
  EXPECT_FALSE(OmarchyInstalled());
  // An empty name follows Omarchy when it is installed, while the explicit name follows it
  // regardless.
  EXPECT_FALSE(FollowsOmarchy(""));
  EXPECT_TRUE(FollowsOmarchy("omarchy"));
  auto p = loadOmarchy();
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().Is(ErrOmarchyNotFound()));
  EXPECT_EQ(p.error().Message(), "omarchy is not installed on this machine");
  // 342 built-in rows, two CharmTone themes and Zivo make 345.
  EXPECT_EQ(AvailableThemes().size(), 345u);
  EXPECT_FALSE(has("omarchy"));
}

TEST_F(FollowTest, InstalledAndAppliedThemes) {
  installed("rose-pine", "background = #191724\nforeground = #e0def4\n");
  // Without a background colour the theme is left out, so it must not add to the count below.
  installed("broken", "no background here\n");
  applied(tmp_.path() + "/.local/state/omarchy/current", "tokyo-night\n",
          "background = #1a1b26\nforeground = #c0caf5\naccent = #7aa2f7\n");
  EXPECT_TRUE(OmarchyInstalled());
  EXPECT_TRUE(FollowsOmarchy(""));
  EXPECT_FALSE(FollowsOmarchy("dracula_plus"));
  EXPECT_TRUE(has("omarchy/rose-pine"));
  EXPECT_FALSE(has("omarchy/broken"));
  EXPECT_EQ(DisplayName("omarchy/rose-pine"), "Omarchy Rose Pine");
  EXPECT_EQ(DisplayName("omarchy"), "Omarchy: Tokyo Night");
  // The usual 345 plus "omarchy" and "omarchy/rose-pine".
  EXPECT_EQ(AvailableThemes().size(), 347u);

  ASSERT_TRUE(Initialize("omarchy"));
  EXPECT_EQ(CurrentThemeID(), "omarchy");
  ThemeColors c = Colors("omarchy");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.bg, hex("#1a1b26"));

  // Colors re-reads the applied theme.
  applied(tmp_.path() + "/.local/state/omarchy/current", "tokyo-night\n",
          "background = #000011\nforeground = #c0caf5\n");
  EXPECT_EQ(Colors("omarchy").bg, hex("#000011"));
}

TEST_F(FollowTest, OverrideFolderRegistersNoInstalledThemes) {
  installed("rose-pine", "background = #191724\n");
  std::string dir = tmp_.path() + "/override";
  applied(dir, "", "background = #fafafa\nforeground = #101010\n");
  // Must be set before the first has(), which builds the registry.
  env_.Set("TINCTA_OMARCHY_DIR", dir);
  EXPECT_FALSE(has("omarchy/rose-pine"));
  EXPECT_TRUE(has("omarchy"));
  EXPECT_EQ(DisplayName("omarchy"), "Omarchy");
  EXPECT_EQ(ThemeIsDark("omarchy"), std::make_pair(false, true));  // light from its ground
  ASSERT_TRUE(Initialize(""));
  EXPECT_EQ(CurrentThemeID(), "omarchy");
}

TEST_F(FollowTest, SetOmarchyPaletteOnlyOnChange) {
  tincta::Palette p;
  p.Name = "Tokyo Night";
  p.Background = tincta::RGBA{0x1a, 0x1b, 0x26, 255};
  EXPECT_TRUE(SetOmarchyPalette(p));
  EXPECT_FALSE(SetOmarchyPalette(p));
  EXPECT_EQ(DisplayName("omarchy"), "Omarchy: Tokyo Night");
  // Changing the light flag alone counts as a change, even with the same name and colours.
  p.Light = true;
  EXPECT_TRUE(SetOmarchyPalette(p));
  // ThemeIsDark does not build the registry; the DisplayName call above has seen to that.
  EXPECT_EQ(ThemeIsDark("omarchy"), std::make_pair(false, true));
  EXPECT_TRUE(chromeOf("omarchy").has_value());
}

TEST_F(FollowTest, FromPalette) {
  tincta::Palette p;
  p.Background = tincta::RGBA{0, 0, 0, 255};
  p.ANSI[1] = tincta::RGBA{255, 0, 0, 128};  // alpha is dropped through the text form
  p.Accent = tincta::RGBA{1, 2, 3, 255};
  auto [t, c] = FromPalette("x", "X", p);
  EXPECT_EQ(t.red, hex("#ff0000"));
  EXPECT_EQ(t.fg, hex("#e5e5e5"));  // filled by the defaults
  // The bright slot was not set, so it takes the plain red.
  EXPECT_EQ(t.bright_red, hex("#ff0000"));
  EXPECT_TRUE(t.dark);
  EXPECT_EQ(c.Accent, hex("#010203"));
  EXPECT_FALSE(c.Canvas.present());
  EXPECT_FALSE(c.fg.present());  // no surface, no ramp

  p.Surface = tincta::RGBA{0x24, 0x28, 0x3b, 255};
  p.Raw["dark_background"] = tincta::RGBA{0x10, 0x10, 0x10, 255};
  auto [t2, c2] = FromPalette("x", "X", p);
  EXPECT_TRUE(c2.Canvas.present());
  // Canvas had to be computed, so it is marked derived; Panel came straight from dark_background,
  // so it is not.
  EXPECT_TRUE(c2.derived[8]);
  EXPECT_EQ(c2.Panel, hex("#101010"));
  EXPECT_FALSE(c2.derived[9]);
  EXPECT_TRUE(c2.fg.present());
}

}  // namespace
}  // namespace kelvo::theme
