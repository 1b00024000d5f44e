/*
 * Checks how the ASCII and Nerd Font switches in Settings combine with the active glyph set to
 * give rail marks, styles and the resolved table. The active set is shared state outside Settings,
 * so an accessor's answer can change while its argument stays the same. The fixture therefore
 * resets that state around each test and points the configuration variables at a temporary tree,
 * where sets are installed as JSON files.
 */
#include "internal/config/glyphtable.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/config/chrome.h"
#include "internal/config/resolve.h"
#include "internal/theme/glyphs.h"

namespace kelvo::config {
namespace {

class GlyphTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    dir_ = tmp_.path() + "/config/kelvo/glyphs";
    ASSERT_TRUE(base::MkdirAll(dir_, 0700));
    theme::testing_only::ResetGlyphs();
  }
  void TearDown() override { theme::testing_only::ResetGlyphs(); }
  // The id names the file and is also what a test passes to SetActiveGlyphs afterwards.
  void install(const std::string& id, const std::string& json) {
    ASSERT_TRUE(base::WriteFile(dir_ + "/" + id + ".json", json));
    theme::ReloadGlyphSets();
  }

  // Declared before env_ and so destroyed after it, which keeps the directory in place while env_
  // still exists.
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::string dir_;
};

TEST_F(GlyphTableTest, RailAccessorsInEveryMode) {
  Settings s = DefaultSettings();
  EXPECT_EQ(GetRailFocusMark(s), "▎");
  EXPECT_EQ(GetRailTreeBranch(s), "├─ ");
  EXPECT_EQ(GetRailSectionIcon(s, "git"), "\uF126");
  EXPECT_FALSE(NerdFontsOff(s));

  s.NoNerdFont = true;
  EXPECT_TRUE(NerdFontsOff(s));
  EXPECT_EQ(GetRailSectionIcon(s, "git"), "");
  EXPECT_EQ(GetRailFocusMark(s), "▎");  // not a Nerd Font icon

  s.UseASCIIOnly = true;
  EXPECT_EQ(GetRailFocusMark(s), ">");
  EXPECT_EQ(GetRailTreeLast(s), "`- ");
  EXPECT_EQ(GetRailCollapseGlyph(s), "<<");
  EXPECT_EQ(GetRailSectionIcon(s, "sessions"), "");

  install("mine", R"({"section_git": "G", "section_files": "▤", "focus": "*"})");
  theme::SetActiveGlyphs("mine");
  EXPECT_EQ(GetRailSectionIcon(s, "git"), "G");
  EXPECT_EQ(GetRailSectionIcon(s, "files"), "");  // not ASCII
  EXPECT_EQ(GetRailFocusMark(s), "*");
  // NoNerdFont is still true here, so only ASCII mode had dropped the set's own "▤".
  s.UseASCIIOnly = false;
  EXPECT_EQ(GetRailSectionIcon(s, "files"), "▤");
  EXPECT_EQ(GetRailSectionIcon(s, "Sessions"), "");
}

TEST_F(GlyphTableTest, ThumbBesideARule) {
  Settings s = DefaultSettings();
  // The default thumb is "┃", so beside the same character it could not be told apart and the
  // block replaces it; beside "│" it stays.
  EXPECT_EQ(GetRailScrollThumbBeside(s, "┃"), "█");
  EXPECT_EQ(GetRailScrollThumbBeside(s, "│"), "┃");
  s.UseASCIIOnly = true;
  EXPECT_EQ(GetRailScrollThumbBeside(s, "#"), "#");
}

TEST_F(GlyphTableTest, HeaderAndRowStyles) {
  Settings s = DefaultSettings();
  s.RailHeaderCase = "";
  s.RailRowStyle = "";
  // An empty header case is kept as a value of its own, while an empty row style falls back to
  // "bar".
  EXPECT_EQ(GetRailHeaderCase(&s), "");
  EXPECT_EQ(GetRailRowStyle(&s), "bar");
  EXPECT_EQ(GetRailHeaderStyle(&s), "auto");
  s.RailHeaderStyle = "rule";
  EXPECT_EQ(GetRailHeaderStyle(&s), "rule");
  EXPECT_EQ(GetRailHeaderCase(nullptr), "lowercase");
  EXPECT_EQ(GetRailRowStyle(nullptr), "bar");
  EXPECT_EQ(GetRailHeaderStyle(nullptr), "auto");
}

TEST_F(GlyphTableTest, TableKeysAndBorrowing) {
  Settings s = DefaultSettings();
  theme::SetActiveGlyphs("heavy");
  GlyphTable t = ResolvedGlyphs(s);
  EXPECT_EQ(t.size(), 28u + 7u + 13u);
  int states = 0, borders = 0;
  for (const auto& [k, v] : t) {
    // starts_with gives a bool, which adds 1 or 0; 7 states and 13 borders leave 28 other keys of
    // the 48.
    states += k.starts_with("state_");
    borders += k.starts_with("border.");
  }
  EXPECT_EQ(states, 7);
  EXPECT_EQ(borders, 13);

  GlyphTable ascii = GlyphsForSet(s, "ascii");
  EXPECT_EQ(theme::ActiveGlyphSetID(), "heavy");
  EXPECT_EQ(ascii.at("border.top_left"), "+");
  EXPECT_EQ(GlyphsForSet(s, "heavy"), ResolvedGlyphs(s));
}

TEST_F(GlyphTableTest, ResolvedModesReachTheAccessors) {
  // A resolution for an output without Nerd Font activates the unicode set and turns the
  // Nerd Font icons off; an ASCII output with the default set turns ASCII on.
  Overrides none;
  UserConfig cfg;
  Settings s = DefaultSettings();
  s.GlyphEnv = GlyphEnv::kUnicode;
  // This switches the shared active set as well as resolving s, so the checks on s must come
  // before the second resolution below.
  ApplyAppearanceConfig(cfg, s);
  EXPECT_EQ(theme::ActiveGlyphSetID(), "unicode");
  EXPECT_EQ(GetDockModeIconPrefix(s), " P ");
  EXPECT_EQ(GetRailSectionIcon(s, "agents"), theme::Glyphs()->SectionAgents);

  Settings a = DefaultSettings();
  a.GlyphEnv = GlyphEnv::kAscii;
  cfg.Appearance.Glyphs = "default";
  ApplyAppearanceConfig(cfg, a);
  EXPECT_TRUE(a.UseASCIIOnly);
  EXPECT_EQ(GetRailBullet(a), ".");
  EXPECT_EQ(GetWindowBorderTopLeft(a), "+");
  EXPECT_EQ(GetScrollbarThumbChar(a), "|");

  // Motion accessors of the same resolutions.
  EXPECT_TRUE(a.MotionOn(MotionLayout));
  Overrides quiet;
  quiet.NoAnimations = true;
  // The overrides act on settings that are already resolved, so motion that was on just above goes
  // off.
  ApplyOverrides(a, quiet);
  EXPECT_FALSE(a.MotionOn(MotionLayout));
  EXPECT_FALSE(a.MotionAllows("basic"));
}

}  // namespace
}  // namespace kelvo::config
