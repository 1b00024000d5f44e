/*
 * Checks the chrome getters against default settings that each test then changes field by field.
 * Tests that need a glyph set install one through the fixture, which writes a JSON file into a
 * temporary config folder, reloads the sets and activates the new one. The active glyph set is
 * shared by the whole process, so the fixture resets it before and after each test. Within a test
 * the order of statements matters, since settings and the active set carry over from one check to
 * the next.
 */
#include "internal/config/chrome.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace kelvo::config {
namespace {

// Points the glyphs folder at a temporary one so tests can install their own sets.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three variables point into the temporary folder, so glyph sets from the real home or
    // system folders do not affect the results.
    env_.Set("HOME", tmp_.path());
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/dirs");
    dir_ = tmp_.path() + "/config/kelvo/glyphs";
    // use() writes straight into this folder, so it has to exist before any test body runs.
    ASSERT_TRUE(base::MkdirAll(dir_, 0700));
    theme::testing_only::ResetGlyphs();
  }
  // Without this, a set activated by one test would still be active for whatever runs next in the
  // process.
  void TearDown() override { theme::testing_only::ResetGlyphs(); }
  // The file must be written before the reload, and the reload must come before the activation by
  // id. A failed ASSERT here leaves only this helper, not the calling test, though the test is
  // still marked as failed.
  void use(const std::string& id, const std::string& json) {
    ASSERT_TRUE(base::WriteFile(dir_ + "/" + id + ".json", json));
    theme::ReloadGlyphSets();
    theme::SetActiveGlyphs(id);
    // Confirms that the set really became active; otherwise later checks could pass or fail on the
    // defaults.
    ASSERT_EQ(theme::ActiveGlyphSetID(), id);
  }

  // Members are destroyed in reverse order, so env_ goes before the temporary folder its variables
  // point into.
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::string dir_;
};

TEST_F(ChromeTest, GlyphLookupRefusesNonASCIIInASCIIMode) {
  Settings s = DefaultSettings();
  EXPECT_EQ(GetWindowButtonCloseMark(s), "✕");
  s.UseASCIIOnly = true;
  EXPECT_EQ(GetWindowButtonCloseMark(s), "X");
  use("fancy", R"({"close": "✖"})");
  // The set's "✖" is not ASCII, so the built-in ASCII mark is used although a custom set is
  // active.
  EXPECT_EQ(GetWindowButtonCloseMark(s), "X");
  s.UseASCIIOnly = false;
  EXPECT_EQ(GetWindowButtonCloseMark(s), "✖");
  use("plain", R"({"close": "x"})");
  s.UseASCIIOnly = true;
  // An ASCII mark from the set beats the built-in "X" even in ASCII mode.
  EXPECT_EQ(GetWindowButtonCloseMark(s), "x");
  // NoNerdFont does not enter the glyph rule.
  s.UseASCIIOnly = false;
  s.NoNerdFont = true;
  EXPECT_EQ(GetWindowButtonCloseMark(s), "x");
}

TEST_F(ChromeTest, CapsAndSeparators) {
  Settings s = DefaultSettings();
  EXPECT_EQ(GetDockPillLeftChar(s), "\uE0B6");
  EXPECT_EQ(GetDockWorkspaceCapRight(s), "\uE0B4");
  EXPECT_EQ(GetDockSeparator(s), "  ");
  s.UseASCIIOnly = true;
  // Workspace caps disappear in ASCII mode, while the dock pill on the next line turns into a
  // bracket.
  EXPECT_EQ(GetDockWorkspaceCapLeft(s), "");
  EXPECT_EQ(GetDockPillLeftChar(s), "[");
  EXPECT_EQ(GetDockModeCapRight(s), "]");
  EXPECT_EQ(GetDockSeparator(s), " | ");
  EXPECT_EQ(GetDockWorkspaceMoreLeft(s), "<");
  s.DockPillCaps = false;
  EXPECT_EQ(GetDockPillLeftChar(s), "");
  // DockPillCaps is off by now, and the sidebar pill is still drawn.
  EXPECT_EQ(GetSidebarPillLeftChar(s), "[");
}

TEST_F(ChromeTest, NerdFontIconsAndModeIcons) {
  Settings s = DefaultSettings();
  EXPECT_EQ(GetDockModeIconPrefix(s), " \uF11C ");
  EXPECT_EQ(GetDockLockIcon(s, true), "\uF023");
  s.NoNerdFont = true;
  EXPECT_EQ(GetDockModeIconPrefix(s), " P ");
  EXPECT_EQ(GetDockLockIcon(s, false), "UNLOCK");
  EXPECT_EQ(GetDockIconCloseSession(s), "X");

  struct Case {
    std::optional<std::string> user;
    std::string want;
  };
  s.NoNerdFont = false;
  // The rows cover an unset value, the padded word "default", an empty text that is kept, a
  // control character, nine cells against a limit of eight, exactly eight, and blanks that are
  // preserved.
  for (const Case& c : std::vector<Case>{{std::nullopt, DockModeIconWindow},
                                         {" default ", DockModeIconWindow},
                                         {"", ""},
                                         {"a\tb", DockModeIconWindow},
                                         {"123456789", DockModeIconWindow},
                                         {"12345678", "12345678"},
                                         {" W! ", " W! "}}) {
    s.DockModeIconWindow = c.user;
    // The label lets a failure name its row, and value_or covers the unset one.
    EXPECT_EQ(GetDockModeIconWindow(s), c.want) << c.user.value_or("<unset>");
  }
  s.UseASCIIOnly = true;
  s.DockModeIconTiling = "default";
  EXPECT_EQ(GetDockModeIconTiling(s), " # ");
}

TEST_F(ChromeTest, DockModeIconUsable) {
  EXPECT_TRUE(DockModeIconUsable(""));
  EXPECT_TRUE(DockModeIconUsable("世界世界"));    // 8 cells
  EXPECT_FALSE(DockModeIconUsable("世界世界a"));  // 9 cells
  EXPECT_FALSE(DockModeIconUsable("a\x7f"));
  EXPECT_FALSE(DockModeIconUsable("a\u0085"));  // C1
  // The byte 0xFF never occurs in valid UTF-8.
  EXPECT_FALSE(DockModeIconUsable("\xff"));
}

TEST_F(ChromeTest, BorderStyles) {
  Settings s = DefaultSettings();
  s.BorderStyle = "block";
  EXPECT_EQ(GetBorderForStyle(s).TopLeft, "█");
  // Windows draw the block style, but overlays fall back to rounded for it.
  EXPECT_EQ(OverlayBorder(s).TopLeft, "╭");
  EXPECT_FALSE(BorderJoinsChromeRules(s));
  s.BorderStyle = "no-such-style";
  EXPECT_EQ(GetBorderForStyle(s), BuiltinBorder("rounded"));
  EXPECT_TRUE(BorderJoinsChromeRules(s));
  s.BorderStyle = "double";
  EXPECT_EQ(GetWindowBorderTop(s), "═");
  EXPECT_EQ(OverlayBorder(s).BottomRight, "╝");
  s.BorderStyle = "inner-half-block";
  EXPECT_EQ(GetWindowBorderBottomRight(s), "▘");
  // Half-block sets define no middle pieces, so an empty string is expected here.
  EXPECT_EQ(GetBorderForStyle(s).Middle, "");
  s.UseASCIIOnly = true;
  EXPECT_EQ(GetWindowBorderLeft(s), "|");
  // The style is still "inner-half-block"; the answer changes because ASCII mode is tested before
  // the style.
  EXPECT_TRUE(BorderJoinsChromeRules(s));
}

TEST_F(ChromeTest, GlyphSetBorderReplacesOnlyDefinedPieces) {
  use("corner", R"({"border": {"top_left": "┏"}})");
  Settings s = DefaultSettings();
  s.BorderStyle = "glyphs";
  // The expected set is the rounded one with a single corner changed, which shows that the other
  // twelve pieces come from the base.
  BorderSet want = BuiltinBorder("rounded");
  want.TopLeft = "┏";
  EXPECT_EQ(GetBorderForStyle(s), want);
  EXPECT_EQ(OverlayBorder(s), want);
  s.UseASCIIOnly = true;  // the non-ASCII corner is refused and the ASCII set shows through
  EXPECT_EQ(glyphSetBorder(s), BuiltinBorder("ascii"));
}

TEST_F(ChromeTest, Scrollbar) {
  Settings s = DefaultSettings();
  EXPECT_EQ(GetScrollbarThumbChar(s), "█");  // style track
  EXPECT_EQ(GetScrollbarTrackChar(s), "");
  // "thin" is not treated specially; any style other than "track" gets the two line characters.
  s.ScrollbarStyle = "thin";
  EXPECT_EQ(GetScrollbarThumbChar(s), "┃");
  EXPECT_EQ(GetScrollbarTrackChar(s), "│");
  s.ScrollbarThumb = "世";  // two cells: ignored
  EXPECT_EQ(GetScrollbarThumbChar(s), "┃");
  s.ScrollbarThumb = "▌";
  EXPECT_EQ(GetScrollbarThumbChar(s), "▌");
  s.BorderStyle = "ascii";
  // UseASCIIOnly is off here. The border style alone is enough to refuse the user's "▌".
  EXPECT_EQ(GetScrollbarThumbChar(s), "|");
  s.BorderStyle = "rounded";
  use("bars", R"({"scrollbar_track": "┆", "scrollbar_thumb": "#"})");
  EXPECT_EQ(GetScrollbarTrackChar(s), "┆");
  // Clearing the user's thumb lets the set's "#" through; until now "▌" had priority.
  s.ScrollbarThumb = "";
  EXPECT_EQ(GetScrollbarThumbChar(s), "#");
  s.ScrollbarTrack = "none";
  // "none" wins over the track character the active set still defines.
  EXPECT_EQ(GetScrollbarTrackChar(s), "");

  struct Tint {
    std::string in, color;
    bool ok;
  };
  for (const Tint& t : std::vector<Tint>{{"muted", "", false},
                                         {"#45475A", "#45475A", true},
                                         {"nonsense-colour", "nonsense-colour", false},
                                         {"", "", false}}) {
    s.ScrollbarTint = t.in;
    EXPECT_EQ(ScrollbarTintColor(s), std::make_pair(t.color, t.ok)) << t.in;
  }
  // The last row left the tint empty, which is why it resolves to "quiet".
  EXPECT_EQ(ScrollbarTintResolved(s), "quiet");
}

TEST_F(ChromeTest, Backgrounds) {
  Settings s = DefaultSettings();
  s.Background = "theme";
  EXPECT_EQ(PaneBackgroundResolved(s), "theme");
  s.Background = "#112233";
  s.PaneBackground = "not a colour";
  // An invalid pane value gives "off" instead of inheriting the valid general colour, which the
  // dock, with no value of its own, does inherit.
  EXPECT_EQ(PaneBackgroundResolved(s), "off");
  EXPECT_EQ(DockBackgroundResolved(s), "#112233");
  EXPECT_EQ(AllBackgroundResolved(s), "#112233");
  s.Background = "";
  EXPECT_EQ(SidebarBackgroundResolved(s), "off");
}

TEST_F(ChromeTest, Titles) {
  Settings s = DefaultSettings();
  EXPECT_EQ(FormatWindowTitle(s, "vim", 3, "/src"), "vim");
  s.WindowTitleFormat = "{title} {title} {index} {cwd} {other}";
  // The "{cwd}" that arrives inside the title stays as text, a repeated placeholder is filled both
  // times, and the unknown "{other}" is left alone.
  EXPECT_EQ(FormatWindowTitle(s, "a{cwd}", 3, "/src"), "a{cwd} a{cwd} 3 /src {other}");
  // The default host format is empty, so no title is produced even though all the values are
  // given.
  EXPECT_EQ(FormatHostTitle(s, "t", 1, "/", "main", "2"), "");
  s.HostTitle = "{session}:{workspace} {title}";
  EXPECT_EQ(FormatHostTitle(s, "t", 1, "/", "main", "2"), "main:2 t");
  EXPECT_EQ(FormatWorkspaceTab(s, "code", 1, "*", "Z"), "code");
  s.DockWorkspaceTabFormat = "{index}{icon}{name}{zoom}";
  EXPECT_EQ(FormatWorkspaceTab(s, "code", 1, "*", "Z"), "1*codeZ");
}

TEST_F(ChromeTest, Numbers) {
  Settings s = DefaultSettings();
  s.ZoomSize = 120;
  // 120 is out of range and gives the default 95, while 50, the lower bound, is accepted below.
  EXPECT_EQ(GetZoomSize(s), 95);
  s.ZoomSize = 50;
  EXPECT_EQ(GetZoomSize(s), 50);
  s.ScrollColumnMax = 10;
  EXPECT_EQ(GetScrollColumnMax(s), 90);
  s.MasterRatioPercent = 0;
  EXPECT_DOUBLE_EQ(MasterRatioFraction(s), 0.5);
  s.MasterRatioPercent = 95;
  // Unlike the zoom size, the ratio is clamped, so 95 ends at the upper bound of 90 percent.
  EXPECT_DOUBLE_EQ(MasterRatioFraction(s), 0.9);
  EXPECT_EQ(ScrollColumnPresetFractions({50, 0, 33, 150, 50}), (std::vector<double>{0.33, 0.5}));
  // 0 and 101 lie just outside the accepted range on either side.
  EXPECT_TRUE(ScrollColumnPresetFractions({0, 101}).empty());
  EXPECT_EQ(GetClockFormat(s), "15:04");
  s.UseASCIIOnly = true;
  EXPECT_EQ(GetNotificationCap(s, "▌"), "|");
  EXPECT_EQ(GetNotificationRule(s, "─"), "-");
  EXPECT_EQ(DockHeight(s), 2);
  s.DockCompact = true;
  EXPECT_EQ(DockHeight(s), 1);
}

}  // namespace
}  // namespace kelvo::config
