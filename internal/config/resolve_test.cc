/*
 * Checks how a configuration and the command-line overrides become Settings, and which theme
 * registry calls that makes on the way. Each test installs the fixture's recorder through a
 * ScopedThemeRegistryCalls, so the calls end up as short strings in a log that the test compares.
 * The theme name from the command line is held outside any Settings value, so the fixture clears
 * it on both sides of a test. Most checks edit a field or two of a UserConfig, resolve it and look
 * at the resulting field.
 */
#include "internal/config/resolve.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/testutil/testutil.h"
#include "internal/config/chrome.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

// Records every call resolution makes into the theme registry.
class ResolveTest : public ::testing::Test {
 protected:
  // A name stored by ApplyOverrides would otherwise carry over into a later test and replace the
  // theme its configuration asks for.
  void SetUp() override { testing_only::ResetThemeFlag(); }
  void TearDown() override { testing_only::ResetThemeFlag(); }

  // The lambdas capture the fixture, so the returned calls must not outlive it. The padding and
  // light-scheme calls leave no entry in the log, which is why the expected lists hold only glyph,
  // omarchy, theme and border entries.
  ThemeRegistryCalls recorder() {
    ThemeRegistryCalls c;
    c.SetActiveGlyphs = [this](const std::string& id) { log_.push_back("glyphs " + id); };
    c.LoadOmarchy = [this] {
      log_.push_back("omarchy");
      return omarchy_;
    };
    c.Initialize = [this](const std::string& name) -> base::Status {
      log_.push_back("theme " + name);
      // The call is logged before it fails, so a failed attempt still shows up in the log.
      if (name == "broken") return base::Err("no such file");
      return base::Ok();
    };
    c.SetBorderOverrides = [this](const theme::BorderOverrides& o) {
      // Unset colours stay as empty fields, so a configuration without any gives "borders ,,,".
      log_.push_back("borders " + o.Focused + "," + o.FocusedWindow + "," + o.FocusedTerminal +
                     "," + o.Unfocused);
    };
    c.SetPanelPadding = [this](int n) { padding_ = n; };
    c.LightScheme = [this] { return light_; };
    return c;
  }

  std::vector<std::string> log_;
  bool omarchy_ = false;
  bool light_ = false;
  // Starts at a value that no test expects, so a padding call that did not happen cannot pass for
  // one that did.
  int padding_ = -1;
};

TEST_F(ResolveTest, CallsTheRegistryInOrder) {
  ScopedThemeRegistryCalls scope(recorder());
  UserConfig cfg;
  cfg.Appearance.Theme = "nord";
  cfg.Appearance.Glyphs = "heavy";
  cfg.Appearance.BorderFocusedColor = "accent";
  cfg.Appearance.BorderUnfocusedColor = "#222222";
  AppearanceFrom(&cfg, {});
  EXPECT_EQ(log_, (std::vector<std::string>{"glyphs heavy", "theme nord",
                                            "borders accent,,,#222222"}));
  // The configuration leaves the padding alone, and the registry is still told 2.
  EXPECT_EQ(padding_, 2);
}

TEST_F(ResolveTest, EmptyThemeTriesOmarchyAndTheFlagWinsLater) {
  ScopedThemeRegistryCalls scope(recorder());
  UserConfig cfg;
  AppearanceFrom(&cfg, {});
  // With no theme name and no readable palette, Initialize is not called at all.
  EXPECT_EQ(log_, (std::vector<std::string>{"glyphs default", "omarchy", "borders ,,,"}));

  log_.clear();
  omarchy_ = true;
  AppearanceFrom(&cfg, {});
  // Once the palette can be read, Initialize gets the empty name, as the third entry after the
  // glyphs and the omarchy probe.
  EXPECT_EQ(log_[2], "theme ");

  log_.clear();
  Overrides o;
  o.ThemeName = "dracula";
  Settings s = DefaultSettings();
  // The returned record does not matter here. The call loads the theme at once and also keeps the
  // name for later resolutions.
  ApplyOverrides(s, o);
  EXPECT_EQ(log_, (std::vector<std::string>{"theme dracula"}));
  log_.clear();
  AppearanceFrom(&cfg, {});
  // The held name replaces the omarchy probe too, although omarchy_ is still true.
  EXPECT_EQ(log_, (std::vector<std::string>{"glyphs default", "theme dracula", "borders ,,,"}));

  // theme_light wins only while the light flag is set and no command-line name is held.
  testing_only::ResetThemeFlag();
  log_.clear();
  light_ = true;
  cfg.Appearance.Theme = "dark-one";
  cfg.Appearance.ThemeLight = "light-one";
  AppearanceFrom(&cfg, {});
  EXPECT_EQ(log_[1], "theme light-one");
}

TEST_F(ResolveTest, ThemeFailureIsLoggedAndResolutionGoesOn) {
  ScopedThemeRegistryCalls scope(recorder());
  std::vector<std::string> lines;
  base::SetLogSink([&](std::string_view l) { lines.emplace_back(l); });
  UserConfig cfg;
  cfg.Appearance.Theme = "broken";
  cfg.Appearance.BorderGradientAngle = -90;
  Settings s = AppearanceFrom(&cfg, {});
  // Taken down before the assertions, because the sink refers to a local vector and a failing
  // ASSERT leaves the test early.
  base::SetLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Warning: Failed to load theme 'broken': no such file"),
            std::string::npos);
  // The border call comes after the theme, so finding it last shows that resolution went past the
  // failure.
  EXPECT_EQ(log_.back(), "borders ,,,");
  // Angles wrap into 0 to 359, so -90 becomes 270.
  EXPECT_EQ(s.BorderGradientAngle, 270);
}

TEST_F(ResolveTest, GlyphEnvironments) {
  ScopedThemeRegistryCalls scope(recorder());
  struct Case {
    GlyphEnv env;
    std::string glyphs;
    bool requested;
    std::string activated;
    bool noNerd, ascii;
  };
  // Without a configured set, the Unicode environment activates "unicode" and marks the Nerd Font
  // as absent; naming a set lifts that. In the ASCII environment "default" stays ASCII-only, while
  // "heavy" lifts it unless ASCII was asked for explicitly.
  for (const Case& c : std::vector<Case>{
           {GlyphEnv::kFull, "", false, "default", false, false},
           {GlyphEnv::kUnicode, "", false, "unicode", true, false},
           {GlyphEnv::kUnicode, "heavy", false, "heavy", false, false},
           {GlyphEnv::kAscii, "default", false, "default", false, true},
           {GlyphEnv::kAscii, "heavy", false, "heavy", false, false},
           {GlyphEnv::kAscii, "heavy", true, "heavy", false, true},
       }) {
    log_.clear();
    UserConfig cfg;
    cfg.Appearance.Glyphs = c.glyphs;
    Settings s = DefaultSettings();
    s.GlyphEnv = c.env;
    s.ASCIIRequested = c.requested;
    ApplyAppearanceConfig(cfg, s);
    EXPECT_EQ(log_.front(), "glyphs " + c.activated) << c.glyphs;
    EXPECT_EQ(s.NoNerdFont, c.noNerd) << c.glyphs;
    EXPECT_EQ(s.UseASCIIOnly, c.ascii) << c.glyphs;
    // GlyphSet keeps the configured name or "default", not the activated one. In the second row
    // "unicode" is active while GlyphSet says "default".
    EXPECT_EQ(s.GlyphSet, c.glyphs.empty() ? "default" : c.glyphs);
  }
}

TEST_F(ResolveTest, FrameRate) {
  ScopedThemeRegistryCalls scope(recorder());
  struct Case {
    std::string fps;
    int64_t display, want;
  };
  // "auto", in any case, takes the display rate, or 60 when that is 0. Rates are held to 10
  // through 240, so 300 gives 240 and "5" gives 10. Zero, negative, empty and unreadable texts are
  // not clamped but fall back to 60.
  for (const Case& c : std::vector<Case>{{"AUTO", 0, 60},
                                         {"auto", 300, 240},
                                         {"auto", 5, 10},
                                         {"500", 0, 240},
                                         {"5", 0, 10},
                                         {"120", 0, 120},
                                         {"-3", 0, 60},
                                         {"0", 0, 60},
                                         {"", 0, 60},
                                         {"fast", 0, 60}}) {
    UserConfig cfg;
    cfg.Appearance.MaxFPS = FPSLimit(c.fps);
    Settings s = DefaultSettings();
    s.DisplayFPS = c.display;
    ApplyAppearanceConfig(cfg, s);
    EXPECT_EQ(s.NormalFPS, c.want) << c.fps << " @" << c.display;
  }
}

TEST_F(ResolveTest, NumbersAndLists) {
  ScopedThemeRegistryCalls scope(recorder());
  // Builds a fresh configuration for each call, so one edit cannot leak into the next check.
  auto resolve = [](auto edit) {
    UserConfig cfg;
    edit(cfg.Appearance);
    return AppearanceFrom(&cfg, {});
  };
  EXPECT_EQ(resolve([](auto& a) { a.BorderGradientAngle = 720; }).BorderGradientAngle, 0);
  EXPECT_EQ(resolve([](auto& a) { a.BorderGradientAngle = 359; }).BorderGradientAngle, 359);
  EXPECT_EQ(resolve([](auto&) {}).BorderGradientAngle, 45);
  // A maximum alone does not cap the default width, which stays 55. Only a width that is set is
  // held between 20 and the maximum, so 80 becomes 30 and 10 becomes 20.
  EXPECT_EQ(resolve([](auto& a) { a.ScrollColumnMax = 30; }).ScrollColumnWidth, 55);
  EXPECT_EQ(resolve([](auto& a) {
              a.ScrollColumnMax = 30;
              a.ScrollColumnWidth = 80;
            }).ScrollColumnWidth,
            30);
  EXPECT_EQ(resolve([](auto& a) {
              a.ScrollColumnMax = 30;
              a.ScrollColumnWidth = 10;
            }).ScrollColumnWidth,
            20);
  // The gap is clamped at both ends, to 8 and to 0, where the unknown words below fall back to a
  // fixed choice instead.
  EXPECT_EQ(resolve([](auto& a) { a.Gap = 12; }).PaneGap, 8);
  EXPECT_EQ(resolve([](auto& a) { a.Gap = -1; }).PaneGap, 0);
  EXPECT_EQ(resolve([](auto& a) { a.ZenMode = "sometimes"; }).ZenMode, "disabled");
  EXPECT_EQ(resolve([](auto& a) { a.AutoEnterTerminalOnFocus.Value = "maybe"; })
                .AutoEnterTerminalOnFocus,
            "off");
  // "off" is stored as the empty string, so code reading the setting has to test for empty.
  EXPECT_EQ(resolve([](auto& a) { a.FocusFollowsMousePause = "off"; }).FocusFollowsMousePause, "");
  EXPECT_EQ(resolve([](auto& a) { a.FocusFollowsMousePause = "alt"; }).FocusFollowsMousePause,
            "alt");
  EXPECT_EQ(resolve([](auto& a) { a.MasterPosition = "center"; }).MasterPosition, "center");
  EXPECT_EQ(resolve([](auto& a) { a.MasterPosition = "middle"; }).MasterPosition, "left");
  // Presets are percentages that become fractions in rising order, and the zero is dropped.
  EXPECT_EQ(resolve([](auto& a) { a.ScrollColumnPresets = {50, 0, 33}; }).ScrollColumnPresets,
            (std::vector<double>{0.33, 0.5}));
  EXPECT_EQ(resolve([](auto& a) {
              a.AnimationsEnabled = false;
            }).Motion,
            "none");
  // The older on/off switch counts only while Motion is not set; an explicit "basic" wins over it.
  EXPECT_EQ(resolve([](auto& a) {
              a.AnimationsEnabled = false;
              a.Motion = "basic";
            }).Motion,
            "basic");
  // Values outside the accepted range go back to 2 rather than to the nearest limit, so 7 does not
  // become 5.
  for (int64_t p : {0, 7}) {
    resolve([p](auto& a) { a.PanelPadding = p; });
    EXPECT_EQ(padding_, 2) << p;
  }
  resolve([](auto& a) { a.PanelPadding = 5; });
  EXPECT_EQ(padding_, 5);

  // An empty zen mode keeps what the record held.
  UserConfig cfg;
  Settings s = DefaultSettings();
  s.ZenMode = "always";
  // Called directly because AppearanceFrom would start again from DefaultSettings and lose the
  // "always" set above.
  ApplyAppearanceConfig(cfg, s);
  EXPECT_EQ(s.ZenMode, "always");
}

TEST_F(ResolveTest, HiddenSidebarTakesTheEnabledEdge) {
  ScopedThemeRegistryCalls scope(recorder());
  UserConfig cfg;
  cfg.Appearance.Sidebar.Position = "hidden";
  SidebarEdgeConfig right;
  right.Enabled = true;
  right.Width = 31;
  right.Sections = "agents,git";
  cfg.Appearance.Sidebar.Right = right;
  Settings s = AppearanceFrom(&cfg, {});
  // The enabled edge supplies the position as well as its width and sections, so "hidden" does not
  // reach the record.
  EXPECT_EQ(s.SidebarPosition, "right");
  EXPECT_EQ(s.SidebarWidth, 31);
  EXPECT_EQ(s.SidebarSections, "agents,git");

  // The legacy flat keys are moved into the sidebar table and cleared.
  UserConfig legacy;
  legacy.Appearance.SidebarWidth = 30;
  s = AppearanceFrom(&legacy, {});
  EXPECT_EQ(s.SidebarWidth, 30);
  // Resolution writes to the configuration it is given, which is why AppearanceFrom takes a
  // pointer to a non-const one.
  EXPECT_EQ(legacy.Appearance.SidebarWidth, 0);
  EXPECT_EQ(legacy.Appearance.Sidebar.Width, 30);
}

TEST_F(ResolveTest, Notifications) {
  ScopedThemeRegistryCalls scope(recorder());
  // Durations are in seconds with a ceiling of 3600. Zero and negative values give the 2-second
  // default.
  for (auto [v, want] : std::vector<std::pair<int64_t, base::Duration>>{
           {5000, 3600s}, {0, 2s}, {-4, 2s}, {7, 7s}}) {
    UserConfig cfg;
    cfg.Notifications.Duration = v;
    EXPECT_EQ(AppearanceFrom(&cfg, {}).NotificationDuration, want) << v;
  }
  EXPECT_EQ(notificationDurationMax("error_duration"), 3600);
  // An unknown key gets the same ceiling instead of failing.
  EXPECT_EQ(notificationDurationMax("no_such_key"), 3600);
  UserConfig cfg;
  cfg.Notifications.Bell = "ring";
  cfg.Notifications.Style = "plain";
  Settings s = AppearanceFrom(&cfg, {});
  EXPECT_EQ(s.Bell, "toast");
  EXPECT_TRUE(s.NotificationsPlain());
}

TEST_F(ResolveTest, Overrides) {
  ScopedThemeRegistryCalls scope(recorder());
  Overrides o;
  o.ScrollbackLines = 50;
  o.ASCIIOnly = true;
  o.NoAnimations = true;
  o.BorderStyle = "double";
  Settings s = AppearanceFrom(nullptr, o);
  EXPECT_TRUE(log_.empty());  // no configuration, no theme name: the registry is untouched
  // A scrollback of 50 is below the minimum and is raised to 100.
  EXPECT_EQ(s.ScrollbackLines, 100);
  EXPECT_TRUE(s.UseASCIIOnly);
  // Kept apart from UseASCIIOnly, which a named glyph set may clear on a later resolution when
  // ASCII was not requested.
  EXPECT_TRUE(s.ASCIIRequested);
  EXPECT_EQ(s.Motion, "none");
  EXPECT_EQ(s.BorderStyle, "double");
  Settings d = DefaultSettings();
  Settings same = d;
  ApplyOverrides(same, Overrides{});
  EXPECT_EQ(same.BorderStyle, d.BorderStyle);
  EXPECT_EQ(same.Motion, d.Motion);
  EXPECT_EQ(same.ScrollbackLines, d.ScrollbackLines);

  // The no-animations flag also wins over the file on a later resolution of the same record.
  UserConfig cfg;
  cfg.Appearance.Motion = "full";
  Settings again = s;
  // The overrides are not passed again, so "full" in the file loses to what the earlier
  // ApplyOverrides left behind.
  ApplyAppearanceConfig(cfg, again);
  EXPECT_EQ(again.Motion, "none");
}

}  // namespace
}  // namespace kelvo::config
