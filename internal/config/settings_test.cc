/*
 * Pins the built-in settings, then the motion rules, then the text helpers behind the look keys
 * and the dock clock. Motion tests fill a UserConfig, pass it through resolved and often change
 * fields of the resulting Settings afterwards, which works because the motion methods compute
 * their answers on each call. Many expected durations are the product of a limit followed by the
 * speed percentage, so both steps must hold for a case to pass.
 */
#include "internal/config/settings.h"

#include <any>
#include <cstdint>

#include <gtest/gtest.h>

#include "internal/config/accessors.h"
#include "internal/config/normalize.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

TEST(SettingsTest, BuiltInValues) {
  Settings s = DefaultSettings();
  EXPECT_EQ(s.NormalFPS, 60);
  EXPECT_EQ(s.Motion, "full");
  EXPECT_EQ(s.BorderStyle, "rounded");
  EXPECT_EQ(s.SidebarSections, "sessions:25,terminals,files:25,agents:34");
  EXPECT_EQ(s.GlyphSet, "default");
  EXPECT_EQ(s.NotificationDuration, 2s);
  EXPECT_EQ(s.NotificationErrorDuration, 15s);
  EXPECT_EQ(s.DropPreviewDelay, 120ms);
  EXPECT_EQ(s.SidebarAgentRestFold, 1h);
  EXPECT_EQ(s.WordCharacters, "@-./_~?&=%+#");
  EXPECT_EQ(s.LeaderKey, "ctrl+b");
  EXPECT_EQ(s.GlyphEnv, GlyphEnv::kFull);
  EXPECT_FALSE(s.LinkRules.has_value());
  EXPECT_FALSE(s.DockModeIconWindow.has_value());
  EXPECT_FALSE(s.ScrollColumnPresets.has_value());
  EXPECT_EQ(s.SidebarAgentRow.Tokens, DefaultSidebarAgentRow().Tokens);
  EXPECT_FALSE(s.SidebarAgentRow.Custom());
  // The same call DefaultSettings makes, so the test follows the resolver's defaults instead of
  // repeating them.
  SidebarSubagentView v = ResolveSidebarSubagentView(SidebarConfig{}, nullptr);
  EXPECT_EQ(s.SidebarSubagents.Collapse, v.Collapse);
  EXPECT_EQ(s.SidebarSubagents.Fields, v.Fields);
  EXPECT_EQ(s.SidebarSubagents.MaxRows, v.MaxRows);
  for (const auto& a : s.Aspects) EXPECT_EQ(a, AspectSetting{});
  // Inputs a host sets keep their zero values.
  EXPECT_EQ(s.DisplayFPS, 0);
  EXPECT_FALSE(s.AnimationsSuppressed);
  EXPECT_EQ(Global().NormalFPS, DefaultFPS);
  EXPECT_EQ(Global().SidebarSections, s.SidebarSections);
}

TEST(SettingsTest, SmallAnswers) {
  Settings s = DefaultSettings();
  EXPECT_EQ(s.GetNestExitKey(), "f12");
  s.NestExitKey = "ctrl+q";
  EXPECT_EQ(s.GetNestExitKey(), "ctrl+q");
  // The cases show that neither letter case nor surrounding blanks are forgiven.
  for (auto [style, plain] : {std::pair{"plain", true}, {"Plain", false}, {"full", false},
                              {" plain", false}, {"", false}}) {
    s.NotificationStyle = style;
    EXPECT_EQ(s.NotificationsPlain(), plain) << style;
  }
  EXPECT_EQ(String(GlyphEnv::kUnicode), "unicode");
  EXPECT_EQ(String(GlyphEnv::kAscii), "ascii");
  // GlyphEnv has a fixed underlying type, so the cast to 9 is well defined and reaches the default
  // branch.
  EXPECT_EQ(String(static_cast<GlyphEnv>(9)), "full");
}

// Defaults come first because applyMotionConfig only overlays the motion part. fillMissingMotion
// is not run here, so a test that wants normalised input must call it beforehand.
Settings resolved(const UserConfig& cfg) {
  Settings s = DefaultSettings();
  applyMotionConfig(cfg, s);
  return s;
}

TEST(MotionTest, NormaliseThenResolve) {
  UserConfig cfg;
  cfg.Motion.Layout = "none";
  cfg.Motion.Workspace = "none";
  // Normalising has to precede resolving. "none" is a valid workspace style and survives, but it
  // is no valid value for layout and becomes "on".
  fillMissingMotion(cfg);
  EXPECT_EQ(cfg.Motion.Layout, "on");
  EXPECT_EQ(cfg.Motion.Workspace, "none");
  Settings s = resolved(cfg);
  EXPECT_TRUE(s.Aspects[MotionWorkspace].Off);
  EXPECT_FALSE(s.Aspects[MotionLayout].Off);
  EXPECT_EQ(s.WorkspaceTransitionStyle(), "none");
  EXPECT_EQ(s.WorkspaceTransitionDuration(), 0ms);
  // Switching off one aspect leaves the general animation length positive.
  EXPECT_GT(s.GetAnimationDuration(), 0ms);
}

TEST(MotionTest, LengthsAndSpeed) {
  struct Case {
    std::optional<int64_t> ms;
    int64_t speed;
    base::Duration want;
  } cases[] = {
      {5000, 100, 1000ms}, {-5, 100, 0ms},        {std::nullopt, 100, 200ms},
      {std::nullopt, 200, 100ms}, {std::nullopt, 10, 800ms}, {std::nullopt, 0, 200ms},
      {std::nullopt, 1000, 50ms}, {300, 300, 100ms},
  };
  // The configured length is limited to 0..1000 first, with 200 ms when unset, and then divided by
  // the speed: 300 ms at speed 300 gives 100 ms. Speed 10 acts as 25, so 200 ms becomes 800 ms;
  // speed 1000 acts as 400 and gives 50 ms; speed 0 acts as 100.
  for (const auto& c : cases) {
    UserConfig cfg;
    cfg.Motion.WorkspaceMs = c.ms;
    Settings s = resolved(cfg);
    // Set after resolving, since applyMotionConfig is given no speed by this config.
    s.AnimationSpeed = c.speed;
    EXPECT_EQ(s.WorkspaceTransitionDuration(), c.want)
        << c.ms.value_or(-999) << " at speed " << c.speed;
  }
  // Aspects without a length key ignore their length, and a configured 0 is instant.
  UserConfig cfg;
  cfg.Motion.ZoomMs = 0;
  Settings s = resolved(cfg);
  EXPECT_TRUE(s.Aspects[MotionZoom].HasMs);
  // The configured 0 replaces the 200 ms base, whereas copy below has no length and returns its
  // 420 ms base unchanged.
  EXPECT_EQ(s.MotionLength(MotionZoom, 200ms), 0ms);
  EXPECT_FALSE(s.Aspects[MotionCopy].HasMs);
  EXPECT_EQ(s.MotionLength(MotionCopy, 420ms), 420ms);
  // Two thirds of a 300 ms general length at speed 100.
  EXPECT_EQ(s.GetFastAnimationDuration(), 200ms);
  s.AnimationSpeed = 300;  // 100 ms, two thirds truncate to whole nanoseconds
  EXPECT_EQ(s.GetFastAnimationDuration(), base::Duration(66666666));
}

// Both generations of keys are set at once, and the appearance keys must beat the motion section
// for style, length and the on/off switch.
TEST(MotionTest, LegacyKeysWinInResolution) {
  UserConfig cfg;
  cfg.Motion.Workspace = "slide";
  cfg.Motion.Zoom = "on";
  cfg.Appearance.WorkspaceTransition = "fade";
  cfg.Appearance.WorkspaceTransitionMs = 80;
  cfg.Appearance.ZoomAnimation = false;
  Settings s = resolved(cfg);
  EXPECT_EQ(s.WorkspaceTransition, "fade");
  EXPECT_EQ(s.WorkspaceTransitionStyle(), "fade");
  EXPECT_EQ(s.WorkspaceTransitionDuration(), 80ms);
  EXPECT_TRUE(s.Aspects[MotionZoom].Off);
  // The record itself is not changed.
  EXPECT_EQ(cfg.Motion.Workspace, "slide");

  UserConfig legacy;
  // With no motion value present, normalising carries the old switch over: false becomes "off" in
  // the motion section.
  legacy.Appearance.ZoomAnimation = false;
  fillMissingMotion(legacy);
  EXPECT_EQ(legacy.Motion.Zoom, "off");
}

TEST(MotionTest, LevelsCalmAndSuppression) {
  Settings s = resolved(UserConfig{});
  s.Motion = "basic";
  // Overlays need "full" while layout is content with "basic", so this level separates the two.
  EXPECT_FALSE(s.MotionOn(MotionOverlays));
  EXPECT_TRUE(s.MotionOn(MotionLayout));
  EXPECT_EQ(s.MotionLength(MotionOverlays, 120ms), 0ms);
  EXPECT_FALSE(s.MotionAllows("full"));
  EXPECT_TRUE(s.MotionAllows("basic"));
  // An unknown level asks for the lowest rank, which "basic" meets; under Calm below even that is
  // refused.
  EXPECT_TRUE(s.MotionAllows("sometimes"));
  EXPECT_EQ(s.WorkspaceTransitionStyle(), "slide");
  s.Calm = true;
  EXPECT_FALSE(s.MotionOn(MotionOverlays));
  EXPECT_FALSE(s.MotionOn(MotionLayout));
  EXPECT_FALSE(s.MotionAllows("sometimes"));
  EXPECT_EQ(s.WorkspaceTransitionStyle(), "none");
  // Clearing Calm and raising the level restores motion at once, with nothing to resolve again.
  s.Calm = false;
  s.Motion = "full";
  EXPECT_TRUE(s.MotionAllows("basic"));
  EXPECT_TRUE(s.MotionOn(MotionConfetti));
  // Suppression beats even "full", for aspects and for theme transitions alike.
  s.AnimationsSuppressed = true;
  EXPECT_FALSE(s.MotionOn(MotionConfetti));
  EXPECT_EQ(s.ThemeTransitionStyle(), "none");
  s.AnimationsSuppressed = false;
  s.Motion = "FULL";  // an unknown level ranks as none
  EXPECT_FALSE(s.MotionOn(MotionLayout));
  EXPECT_FALSE(s.AnimationsOn());
  // Switching on replaces the unknown "FULL" with a level that is recognised.
  s.SetAnimationsOn(true);
  EXPECT_EQ(s.Motion, "full");
  EXPECT_TRUE(s.AnimationsOn());
  s.SetAnimationsOn(false);
  EXPECT_EQ(s.Motion, "none");
}

TEST(MotionTest, ThemeTransitions) {
  Settings s = DefaultSettings();
  EXPECT_EQ(s.ThemeTransitionStyle(), "none");
  s.ThemeTransition = "circle";
  EXPECT_EQ(s.ThemeTransitionStyle(), "circle");
  // An unknown style is treated as no transition rather than passed on to drawing code.
  s.ThemeTransition = "wipe";
  EXPECT_EQ(s.ThemeTransitionStyle(), "none");
  s.ThemeTransition = "fade";
  s.Motion = "basic";
  EXPECT_EQ(s.ThemeTransitionStyle(), "fade");
  s.Motion = "none";
  EXPECT_EQ(s.ThemeTransitionStyle(), "none");
  struct Case {
    int64_t ms, speed;
    base::Duration want;
  } cases[] = {{50, 400, 25ms}, {0, 100, 450ms}, {5000, 100, 2000ms}, {450, 50, 900ms}};
  // Limits apply before speed: 50 is raised to 100 ms and divided by 4 to give 25 ms, while 5000
  // is cut to 2000 ms. A 0 selects 450 ms, and speed 50 doubles 450 to 900 ms.
  for (const auto& c : cases) {
    s.ThemeTransitionMs = c.ms;
    s.AnimationSpeed = c.speed;
    EXPECT_EQ(s.ThemeTransitionDuration(), c.want) << c.ms << " at " << c.speed;
  }
}

TEST(LookKeysTest, ValueText) {
  struct Case {
    std::any v;
    std::string want;
  } cases[] = {
      {true, "true"},
      {int64_t(5), "5"},
      {int32_t(5), "5 (a int32)"},
      {std::string("a b"), "a b"},
      {std::vector<std::string>{"a", "b"}, R"(["a", "b"])"},
      {std::vector<std::string>{"q\"x"}, R"(["q\"x"])"},
      {std::vector<std::string>{}, "[]"},
      {std::vector<std::any>{std::string("a"), std::string("b")}, R"(["a", "b"])"},
      {std::vector<std::any>{std::string("a"), int64_t(5)}, "[a 5] (a []any)"},
      {1.5, "1.5 (a float64)"},
  };
  // Booleans, int64 and strings print bare, and other types carry their type name. A std::any list
  // prints like a string list only if its elements are all strings; one number among them switches
  // to the plain form with a type note.
  for (const auto& c : cases) EXPECT_EQ(lookValueText(c.v), c.want);
}

TEST(LookKeysTest, DockListKey) {
  lookFileKey k = dockListKey("on the left end", defaultDockLeft());
  EXPECT_EQ(k.Type, "list");
  EXPECT_EQ(k.Description,
            "The built-in cells on the left end of the dock, in order. An empty list draws "
            "nothing there.");
  EXPECT_EQ(k.Default, R"(["mode", "workspaces", "trail", "tape"])");
  // Compared with dockBuiltins so that a new cell does not break the count.
  EXPECT_EQ(k.Accepted.size(), dockBuiltins().size());
  // Accepted names are sorted, whereas Default keeps the drawing order, "mode" first.
  EXPECT_TRUE(std::is_sorted(k.Accepted.begin(), k.Accepted.end()));
  EXPECT_EQ(k.Accepted.front(), "clock");
  EXPECT_FALSE(k.Color);
  EXPECT_EQ(k.MaxBytes, 32);
  EXPECT_EQ(k.MaxItems, 26);
}

// Each step adds a source with higher priority: the fixed "15:04", then Settings, then the dock's
// own format, which is trimmed.
TEST(LookKeysTest, DockClockFormatFallsBackToSettings) {
  Settings s = DefaultSettings();
  DockConfig d;
  EXPECT_EQ(DockClockFormat(d, s), "15:04");
  s.ClockFormat = "3:04PM";
  EXPECT_EQ(DockClockFormat(d, s), "3:04PM");
  d.Clock.Format = "  15:04:05 ";
  EXPECT_EQ(DockClockFormat(d, s), "15:04:05");
}

}  // namespace
}  // namespace kelvo::config
