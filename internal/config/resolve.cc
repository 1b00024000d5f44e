/*
 * Turns a loaded configuration and the command-line overrides into one Settings record, in the
 * order defaults, configuration, overrides, so that a later step wins. Some results do not live in
 * the record: theme, glyph set, border colors and panel padding are pushed out through a
 * replaceable set of hooks. The hooks and the remembered command-line theme are process-wide, each
 * under its own mutex. Fields follow different rules for a missing value: some keep what the
 * record already holds, others go back to a fixed default, which matters when a configuration is
 * applied again to the same record.
 */
#include "internal/config/resolve.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

#include "base/log.h"
#include "base/textutil.h"
#include "internal/config/accessors.h"
#include "internal/config/agent_accessors.h"
#include "internal/config/agentrow.h"
#include "internal/config/chrome.h"
#include "internal/config/links.h"
#include "internal/config/normalize.h"
#include "internal/config/options.h"
#include "internal/config/sidebar.h"
#include "internal/config/values.h"
#include "internal/overlay/chrome.h"
#include "internal/theme/glyphs.h"
#include "internal/theme/omarchy.h"

namespace kelvo::config {
namespace {

std::mutex g_calls_mu;
// Null until first use. The pointed-to set is const and shared, so a caller that already holds it
// can go on using it while another set is installed.
std::shared_ptr<const ThemeRegistryCalls> g_calls;

// Returns a shared copy of the pointer, so the hooks themselves run without g_calls_mu held.
std::shared_ptr<const ThemeRegistryCalls> calls() {
  std::lock_guard lock(g_calls_mu);
  if (!g_calls) g_calls = std::make_shared<const ThemeRegistryCalls>(DefaultThemeRegistryCalls());
  return g_calls;
}

// The command-line theme name; never cleared once stored.
std::mutex g_theme_flag_mu;
// Guarded by g_theme_flag_mu. ApplyOverrides writes it, and ApplyAppearanceConfig reads it when it
// chooses a theme.
std::string g_theme_flag;

bool contains(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

bool in(std::string_view v, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// "one of A, B; unknown gives X; empty keeps".
void oneOf(std::string& field, const std::string& v, std::initializer_list<std::string_view> list,
           std::string_view unknown) {
  if (v.empty()) return;
  field = in(v, list) ? v : std::string(unknown);
}

// "X unless one of A, B".
std::string unless(std::string_view fallback, const std::string& v,
                   std::initializer_list<std::string_view> list) {
  return in(v, list) ? v : std::string(fallback);
}

// "the value if one of A, B; otherwise kept".
void ifOneOf(std::string& field, const std::string& v, std::initializer_list<std::string_view> list) {
  if (in(v, list)) field = v;
}

// An explicit false, zero or empty string counts as set here; only an absent value keeps the
// field. T is deduced from both arguments, so the field and the optional must have exactly
// matching types.
template <class T>
void ifSet(T& field, const std::optional<T>& v) {
  if (v) field = *v;
}

void ifNonEmpty(std::string& field, const std::string& v) {
  if (!v.empty()) field = v;
}

// A theme that fails to load is reported and otherwise ignored, so the rest of the settings are
// still applied.
void logThemeFailure(const std::string& name, const base::Error& e) {
  base::Logf("Warning: Failed to load theme '%s': %v", name, e.Message());
}

// Merges the general sidebar keys with the block of one edge and writes the outcome to the record.
// The merge happens in the copy w, while as keeps the configured values, which the edge pointers
// and the subagent view need. The migration changes cfg itself, which is why cfg is not const here
// or in ApplyAppearanceConfig.
void applySidebar(UserConfig& cfg, Settings& s) {
  migrateLegacySidebar(cfg);
  const SidebarConfig& as = cfg.Appearance.Sidebar;
  SidebarConfig w = as;
  const std::optional<SidebarEdgeConfig>* primary = nullptr;
  // A "hidden" position can still show a sidebar if an edge is enabled on its own. Left is tested
  // first, so with both edges enabled the single position in the record becomes "left". With
  // neither enabled it stays "hidden" and no edge block is used.
  if (w.Position == "hidden") {
    auto [left, right] = ResolveSidebarEdges(w);
    if (left.Enabled) {
      primary = &as.Left;
      w.Position = "left";
      w.Width = left.Width;
      w.Sections = left.Sections;
    } else if (right.Enabled) {
      primary = &as.Right;
      w.Position = "right";
      w.Width = right.Width;
      w.Sections = right.Sections;
    }
  } else if (w.Position.empty() || w.Position == "right") {
    primary = &as.Right;
  } else if (w.Position == "left") {
    primary = &as.Left;
  }
  // Null if no edge was chosen or its block is absent. It points into cfg, so the writes to w
  // below do not affect it.
  const SidebarEdgeConfig* edge = primary && primary->has_value() ? &**primary : nullptr;
  if (edge) {
    if (edge->Enabled) w.Enabled = edge->Enabled;
    // The edge block beats the general keys where it has a value: a general width of 30 with an
    // edge width of 40 gives 40, and an edge width of 0 keeps 30.
    if (edge->Width > 0) w.Width = edge->Width;
    if (!edge->Sections.empty()) w.Sections = edge->Sections;
  }
  ifSet(s.SidebarEnabled, w.Enabled);
  // An unknown position ends up as "right" here, though no edge block was merged for it above.
  oneOf(s.SidebarPosition, w.Position, {"left", "right", "hidden"}, "right");
  if (w.Width > 0) s.SidebarWidth = w.Width;
  ifSet(s.SidebarShowGlyphs, w.ShowGlyphs);
  ifSet(s.SidebarShowCounts, w.ShowCounts);
  ifSet(s.SidebarShowNumbers, w.ShowNumbers);
  ifSet(s.SidebarMarquee, w.Marquee);
  s.SidebarPeekEnabled = w.Peek.value_or(true);
  // Reset first, so that removing the setting brings back the default sections and not those of an
  // earlier run.
  s.SidebarSections = std::string(kDefaultSidebarSections);
  ifNonEmpty(s.SidebarSections, w.Sections);
  ifSet(s.SidebarFileIcons, w.FileIcons);
  ifSet(s.SidebarFileIconColors, w.FileIconColors);
  ifNonEmpty(s.SidebarFolderClick, w.FolderClick);
  ifSet(s.SidebarFileDrag, w.FileDrag);
  s.SidebarFilesStyle = unless("list", w.FilesStyle, {"list", "tree"});
  oneOf(s.RailHeaderCase, w.HeaderCase, {"lowercase", "uppercase"}, "lowercase");
  s.RailRowStyle = unless("bar", w.RowStyle, {"bar", "marker", "underline", "pill"});
  s.RailHeaderStyle = unless("auto", w.HeaderStyle, {"auto", "plain", "rule", "pill", "icon"});
  s.RailRoomy = w.Density == "roomy";
  s.SidebarEditor = w.Editor;
  ifSet(s.SidebarFileActions, w.FileActions);
  s.SidebarAgentRestFold = ParseAgentRestFold(w.AgentRestFold).first;
  ifSet(s.SidebarGroupMain, w.GroupMain);
  // Takes the configured values and the edge block, not the merged copy.
  s.SidebarSubagents = ResolveSidebarSubagentView(as, edge);
  ifNonEmpty(s.SidebarFileDelete, w.FileDelete);
  s.SidebarAgentRow = ParseSidebarAgentRow(w.AgentRow);
  ifSet(s.Tooltips, w.Tooltips);
}

}  // namespace

// The hooks that reach the real theme and overlay code. LoadOmarchy reduces its result to whether
// a theme was loaded and drops the error.
ThemeRegistryCalls DefaultThemeRegistryCalls() {
  ThemeRegistryCalls c;
  c.SetActiveGlyphs = [](const std::string& id) { theme::SetActiveGlyphs(id); };
  c.LoadOmarchy = [] { return theme::loadOmarchy().has_value(); };
  c.Initialize = [](const std::string& name) { return theme::Initialize(name); };
  c.SetBorderOverrides = [](const theme::BorderOverrides& o) { theme::SetBorderOverrides(o); };
  c.SetPanelPadding = [](int columns) { overlay::SetPanelPadding(columns); };
  c.LightScheme = [] { return overlay::SchemeLight(); };
  return c;
}

// Installs a replacement set for the lifetime of this object. Nested scopes have to end in reverse
// order, because each one puts back the set it found.
ScopedThemeRegistryCalls::ScopedThemeRegistryCalls(ThemeRegistryCalls c) {
  std::lock_guard lock(g_calls_mu);
  previous_ = g_calls;
  g_calls = std::make_shared<const ThemeRegistryCalls>(std::move(c));
}

ScopedThemeRegistryCalls::~ScopedThemeRegistryCalls() {
  std::lock_guard lock(g_calls_mu);
  // If no set had been built before, this restores null and the next calls() builds the defaults.
  g_calls = previous_;
}

std::string themeFlagValue() {
  std::lock_guard lock(g_theme_flag_mu);
  return g_theme_flag;
}

namespace testing_only {
void ResetThemeFlag() {
  std::lock_guard lock(g_theme_flag_mu);
  g_theme_flag.clear();
}
}  // namespace testing_only

// The values are matched by position, so their order has to follow the fields of
// theme::BorderOverrides.
theme::BorderOverrides BorderOverridesOf(const AppearanceConfig& a) {
  return {a.BorderFocusedColor, a.BorderFocusedColorWindow, a.BorderFocusedColorTerminal,
          a.BorderUnfocusedColor};
}

// Upper limit in seconds, taken from the option table; an unknown key or a limit that is not
// positive falls back to 3600.
int64_t notificationDurationMax(std::string_view key) {
  auto [o, ok] = LookupOption("notifications." + std::string(key));
  return ok && o.Max > 0 ? o.Max : 3600;
}

void ApplyNotificationConfig(const UserConfig& cfg, Settings& s) {
  const NotificationsConfig& n = cfg.Notifications;
  // Zero and negative durations keep the current value, and larger ones are cut to the limit: with
  // a limit of 3600, a value of 5000 becomes 3600 seconds.
  auto dur = [](base::Duration& field, int64_t v, std::string_view key) {
    if (v > 0) field = std::chrono::seconds(std::min(v, notificationDurationMax(key)));
  };
  dur(s.NotificationDuration, n.Duration, "duration");
  dur(s.NotificationWarningDuration, n.WarningDuration, "warning_duration");
  dur(s.NotificationErrorDuration, n.ErrorDuration, "error_duration");
  ifSet(s.NotificationErrorSticky, n.ErrorSticky);
  s.Bell = unless("toast", n.Bell, {"toast", "forward", "both", "off"});
  s.NotificationStyle = unless("full", n.Style, {"full", "plain"});
  s.NotificationLevel = unless("info", n.Level, {"info", "warning", "error"});
  // An absent key means hidden; only an explicit false shows the log.
  s.NotificationLogHidden = n.LogHidden.value_or(true);
  s.NotificationMachineOffer = n.MachineOffer.value_or(true);
}

// Writes the configuration over s and pushes the theme-related parts out through the hooks. Most
// steps are independent, but the sidebar migration changes cfg, the column width needs the column
// maximum, and the no-animations flag must come after the configured motion.
void ApplyAppearanceConfig(UserConfig& cfg, Settings& s) {
  // Fetched once, so the whole run uses one set even if another is installed meanwhile.
  auto hooks = calls();
  const AppearanceConfig& a = cfg.Appearance;

  // 1-2. Borders, overlays, zen mode, tiling scheme, links.
  ifNonEmpty(s.BorderStyle, a.BorderStyle);
  // Direct assignments like this one also clear the field when the key is absent, unlike the
  // conditional helpers around them.
  s.FramePanels = a.FramePanels;
  s.PaneOverlays = a.PaneOverlays;
  s.OverlayBorderColor = a.OverlayBorderColor;
  oneOf(s.ZenMode, a.ZenMode, {"disabled", "always", "mouse"}, "disabled");
  oneOf(s.TilingScheme, a.TilingScheme, {"spiral", "longest_side", "alternate", "smart_split"},
        "spiral");
  oneOf(s.Links, a.Links, {"off", "marked", "all"}, "all");
  oneOf(s.LinkClick, a.LinkClick, {"both", "ctrl", "shift", "off"}, "both");
  oneOf(s.LinkHover, a.LinkHover, {"safe", "always"}, "safe");

  // 3. Link rules; the per-rule errors are reported where the rules are edited.
  std::vector<LinkRuleSpec> specs;
  for (const LinkRuleConfig& r : cfg.Links.Rules) specs.push_back({r.Regex, r.URL});
  s.LinkRules = CompileLinkRules(specs).first;

  // 4.
  s.LinkOpener = std::string(base::text::TrimSpace(a.LinkOpener));
  // Here an empty value also gives the fallback, whereas oneOf keeps the current value for it.
  s.DropPreview = unless("outline", a.DropPreview, {"fill", "outline", "off"});
  s.DropPreviewDelay = ParseDropPreviewDelay(a.DropPreviewDelay).first;
  oneOf(s.DockbarPosition, a.DockbarPosition, {"bottom", "top", "hidden"}, "top");

  // 5. Sidebar.
  applySidebar(cfg, s);

  // 6. Dock workspace strip and mode pill.
  ifSet(s.DockWorkspaceTabs, a.DockWorkspaceTabs);
  s.DockWorkspaceTabFormat = a.DockWorkspaceTabFormat;
  ifSet(s.DockWorkspaceTooltip, a.DockWorkspaceTooltip);
  // A negative maximum becomes 0; an absent one keeps the current value.
  if (a.DockWorkspaceLabelMax) s.DockWorkspaceLabelMax = std::max<int64_t>(*a.DockWorkspaceLabelMax, 0);
  ifSet(s.DockPillCaps, a.DockPillCaps);
  ifSet(s.DockModeSplitLetter, a.DockModeSplitLetter);
  s.DockPrefixIndicator = unless("pill", a.DockPrefixIndicator, {"pill", "badge"});
  s.DockModePill = unless("tiling", a.DockModePill, {"tiling", "input"});
  s.DockCompact = a.DockCompact;
  s.DockModeIconWindow = a.DockModeIconWindow;
  s.DockModeIconTerminal = a.DockModeIconTerminal;
  s.DockModeIconTiling = a.DockModeIconTiling;

  // 7.
  ifSet(s.SessionColors, a.SessionColors);
  ifSet(s.GlobalSession, a.GlobalSession);
  ifSet(s.SessionBorder, a.SessionBorder);
  ifSet(s.SidebarGitDirty, a.GitDirty);
  ifSet(s.NiriClickReveals, a.NiriClickReveals);
  ifSet(s.NiriHoverReveals, a.NiriHoverReveals);
  s.ZoomBorderless = a.ZoomBorderless;
  ifSet(s.ZoomFollowsFocus, a.ZoomFollowsFocus);
  ifSet(s.WindowButtonZoom, a.WindowButtonZoom);

  // 8. Scrollbar, backgrounds, prefix repeat.
  oneOf(s.ScrollbarStyle, a.Scrollbar.Style, {"thin", "track"}, "track");
  s.ScrollbarThumb = a.Scrollbar.Thumb;
  s.ScrollbarTrack = a.Scrollbar.Track;
  s.ScrollbarTint = a.Scrollbar.Tint;
  s.Background = a.Background;
  s.PaneBackground = a.PaneBackground;
  s.DesktopBackground = a.DesktopBackground;
  s.WindowChromeBackground = a.WindowChromeBackground;
  s.DockBackground = a.DockBackground;
  s.SidebarBackground = a.Sidebar.Background;
  s.SidebarCursorBackground = a.Sidebar.CursorBackground;
  ifSet(s.PrefixRepeatTime, a.PrefixRepeatTime);

  // 9. Selection, search, match and copy.
  const SelectionConfig& sel = a.Selection;
  ifNonEmpty(s.SelectionBg, sel.Bg);
  // An empty foreground is copied through and replaces the earlier one, while an empty background
  // above keeps what was there.
  s.SelectionFg = sel.Fg;
  ifSet(s.SelectionBold, sel.Bold);
  ifNonEmpty(s.SearchBg, sel.SearchBg);
  s.SearchFg = sel.SearchFg;
  ifNonEmpty(s.MatchBg, sel.MatchBg);
  s.MatchFg = sel.MatchFg;
  ifNonEmpty(s.CopyCursorBg, sel.CursorBg);
  s.CopyCursorFg = sel.CursorFg;
  ifSet(s.CopyFlash, sel.Flash);
  if (sel.FlashMs > 0) s.CopyFlashMs = sel.FlashMs;
  ifNonEmpty(s.CopyFlashColor, sel.FlashColor);
  ifNonEmpty(s.CopyFlashStyle, sel.FlashStyle);
  // An unknown value is ignored here and in the next two, so the earlier setting survives a typing
  // mistake.
  ifOneOf(s.MultiCopyFormat, sel.MultiFormat, {"plain", "markdown", "json"});
  ifOneOf(s.CopyEntry, sel.CopyEntry, {"cursor", "center"});
  ifOneOf(s.OSC52Write, sel.OSC52Write, {"off", "ask", "focused", "on"});
  s.CopyCommand = std::string(base::text::TrimSpace(sel.CopyCommand));

  // 10.
  s.HideWindowButtons = a.HideWindowButtons;
  ifNonEmpty(s.WindowButtonStyle, a.WindowButtonStyle);
  ifNonEmpty(s.WindowButtonPosition, a.WindowButtonPosition);
  s.HideScrollbar = a.HideScrollbar;
  s.ShowClock = a.ShowClock;
  s.ClockFormat = a.ClockFormat;

  // 11. Layout numbers.
  s.PaneGap = std::clamp<int64_t>(a.Gap, 0, 8);
  // Zero stands for "not set" and gives the default, which lies inside the range; other values are
  // clamped, so 5 becomes 10 and 95 becomes 90. The zoom size, animation speed and several later
  // numbers follow the same pattern.
  s.MasterRatioPercent = a.MasterRatio == 0 ? 50 : std::clamp<int64_t>(a.MasterRatio, 10, 90);
  s.MasterPosition = contains(MasterPositions(), a.MasterPosition) ? a.MasterPosition : "left";
  // Negative counts are treated like zero and give 1; a count of 12 is cut to 9.
  s.MasterCount = a.MasterCount <= 0 ? 1 : std::min<int64_t>(a.MasterCount, 9);
  // The record holds the opposite of the configured key, and an absent key leaves the grid on.
  s.MasterNoGrid = a.MasterGrid ? !*a.MasterGrid : false;
  s.ZoomSize = a.ZoomSize == 0 ? 95 : std::clamp<int64_t>(a.ZoomSize, 50, 100);
  s.AnimationSpeed = a.AnimationSpeed == 0 ? 100 : std::clamp<int64_t>(a.AnimationSpeed, 25, 400);
  s.ThemeTransition = unless("none", a.ThemeTransition, {"none", "circle", "fade"});

  // 12. Motion aspects.
  applyMotionConfig(cfg, s);

  // 13.
  s.ThemeTransitionMs = a.ThemeTransitionDuration == 0
                            ? 450
                            : std::clamp<int64_t>(a.ThemeTransitionDuration, 100, 2000);
  // Has to be set before the column width, which is capped by it. It is at least 20, so the lower
  // bound for the width cannot exceed the cap.
  s.ScrollColumnMax = a.ScrollColumnMax == 0 ? 90 : std::clamp<int64_t>(a.ScrollColumnMax, 20, 100);
  // A configured width is raised to 20 and then cut to the maximum: with a maximum of 40, a width
  // of 10 gives 20 and a width of 70 gives 40.
  s.ScrollColumnWidth = a.ScrollColumnWidth == 0
                            ? 55
                            : std::min(std::max<int64_t>(a.ScrollColumnWidth, 20), s.ScrollColumnMax);
  // An empty result clears presets left by an earlier run instead of storing an empty list.
  if (auto presets = ScrollColumnPresetFractions(a.ScrollColumnPresets); presets.empty()) {
    s.ScrollColumnPresets.reset();
  } else {
    s.ScrollColumnPresets = std::move(presets);
  }
  s.DimUnfocused = std::clamp<int64_t>(a.DimUnfocused, 0, 90);
  s.DimForeground = a.DimForeground.value_or(true);
  s.DimMultifocus = a.DimMultifocus;

  // 14. Panel padding lives in the overlay, not in the record.
  hooks->SetPanelPadding(a.PanelPadding >= 1 && a.PanelPadding <= 6 ? int(a.PanelPadding) : 2);

  // 15. Glyphs.
  s.GlyphSet = a.Glyphs.empty() ? "default" : a.Glyphs;
  // Writing "default" in the configuration counts the same as leaving the key out.
  const bool named = s.GlyphSet != "default";
  s.NoNerdFont = !named && s.GlyphEnv == GlyphEnv::kUnicode;
  // In an ASCII environment, naming a glyph set lifts the automatic fallback, and ASCII is then
  // used only if it was requested on the command line. In other environments the current value is
  // left alone.
  if (s.GlyphEnv == GlyphEnv::kAscii) s.UseASCIIOnly = named ? s.ASCIIRequested : true;
  // The hook can receive "unicode" while the record still says "default"; NoNerdFont marks that
  // case.
  hooks->SetActiveGlyphs(s.NoNerdFont ? std::string("unicode") : s.GlyphSet);

  // 16.
  s.ShowCPU = a.ShowCpu;
  s.ShowRAM = a.ShowRam;
  s.NiriReverseScroll = a.NiriReverseScroll;
  s.NiriScrollSnap = a.NiriScrollSnap;
  s.NiriScrollCells = a.NiriScrollCells == 0 ? 8 : std::clamp<int64_t>(a.NiriScrollCells, 1, 200);
  // Not limited at the top here, unlike the command-line value in ApplyOverrides.
  if (a.ScrollbackLines > 0) s.ScrollbackLines = a.ScrollbackLines;

  // 17. Frame rate.
  s.MaxFPSAuto = a.MaxFPS.IsAuto();
  if (s.MaxFPSAuto) {
    // Follows the display rate when it is known, held within the configurable range; an unknown
    // rate, stored as zero or less, gives the default.
    s.NormalFPS = s.DisplayFPS > 0 ? std::clamp(s.DisplayFPS, MinConfiguredFPS, MaxFPSCap)
                                   : DefaultFPS;
  } else if (auto [n, ok] = a.MaxFPS.Number(); ok && n > 0) {
    s.NormalFPS = std::clamp(n, MinConfiguredFPS, MaxFPSCap);
  } else {
    // Reached when the setting is neither automatic nor a positive number.
    s.NormalFPS = DefaultFPS;
  }

  // 18. Key-binding fields.
  const KeybindingsConfig& k = cfg.Keybindings;
  ifNonEmpty(s.LeaderKey, k.LeaderKey);
  s.KeyboardLayout = k.KeyboardLayout;
  s.OptionGlyphs = k.OptionGlyphs;
  s.Lock = k.Lock.value_or(false);
  s.NestExitKey = k.NestExitKey;

  // 19. Motion level, read from a copy so the legacy key stays in the record.
  std::string motion = a.Motion;
  // The older on/off key counts only when motion is empty and the key is false. With motion =
  // "basic" and animations turned off, the result is still "basic".
  if (a.AnimationsEnabled && motion.empty() && !*a.AnimationsEnabled) motion = "none";
  if (in(motion, {"none", "basic", "full"})) s.Motion = motion;
  // Must follow the configured value. The flag stays in the record, so applying a configuration
  // again does not bring animations back.
  if (s.NoAnimationsFlag) s.Motion = "none";
  s.Calm = a.Calm.value_or(false);
  if (a.ModalDim) s.ModalDim = std::clamp<int64_t>(*a.ModalDim, 0, 90);
  if (a.PopupDim) s.PopupDim = std::clamp<int64_t>(*a.PopupDim, 0, 90);

  // 20.
  ifSet(s.AlwaysConfirmQuit, a.ConfirmQuit);
  ifSet(s.SharedBorders, a.SharedBorders);
  ifSet(s.WhichKeyEnabled, a.WhichkeyEnabled);
  ifSet(s.WrapLists, a.WrapLists);
  ifNonEmpty(s.WhichKeyPosition, a.WhichkeyPosition);

  // 21. Window titles.
  oneOf(s.WindowTitlePosition, a.WindowTitlePosition, {"bottom", "top", "hidden"}, "top");
  s.WindowTitleStyle = unless("pill", a.WindowTitleStyle, {"pill", "tab", "plain"});
  s.WindowTitleAlign = unless("auto", a.WindowTitleAlign, {"auto", "left", "center", "right"});
  s.HideClock = a.HideClock;
  s.WindowTitleFormat = a.WindowTitleFormat;
  s.HostTitle = a.HostTitle;

  // 22. Scrolling, focus, pointer and images.
  if (a.ScrollLines > 0) s.ScrollLines = a.ScrollLines;
  ifSet(s.CopyOnSelect, a.CopyOnSelect);
  ifSet(s.NvimNavigation, a.NvimNavigation);
  ifSet(s.FocusWrap, a.FocusWrap);
  ifSet(s.FocusFollowsMouse, a.FocusFollowsMouse);
  ifSet(s.PastePreview, a.PastePreview);
  // An unknown value clears the pause key, so a value from an earlier run does not linger.
  s.FocusFollowsMousePause = in(a.FocusFollowsMousePause, {"ctrl", "alt"}) ? a.FocusFollowsMousePause : "";
  ifSet(s.AltDrag, a.AltDrag);
  oneOf(s.AutoEnterTerminalOnFocus, a.AutoEnterTerminalOnFocus.Value, {"off", "targeted", "all"},
        "off");
  oneOf(s.ClickToType, a.ClickToType, {"single", "double", "off"}, "double");
  ifSet(s.RightClickOpensMenu, a.RightClickOpensMenu);
  ifOneOf(s.KittyPlaceholders, a.KittyPlaceholders, {"auto", "on", "off"});
  ifOneOf(s.ImageSymbols, a.ImageSymbols, {"auto", "octant", "sextant", "quadrant", "half", "off"});
  ifSet(s.NewWindowInheritCwd, a.NewWindowInheritCWD);
  ifSet(s.NewWindowFollowSSH, a.NewWindowFollowSSH);
  // Being optional, it can be set to an empty string on purpose.
  ifSet(s.WordCharacters, a.WordCharacters);
  if (a.ZoomMaxWidth > 0) s.ZoomMaxWidth = a.ZoomMaxWidth;

  // 23. Theme.
  std::string name = a.Theme;
  // Copied once, so both tests below see the same value even if the flag changes meanwhile.
  const std::string flag = themeFlagValue();
  // The configured theme comes before the flag at this point; ApplyOverrides initializes the
  // flag's theme afterwards when it is given one.
  if (name.empty()) name = flag;
  // The light theme replaces the choice only on a light scheme and without a command-line theme.
  // With Theme "a" and ThemeLight "b", a light scheme gives "b"; once a flag is stored it stays
  // "a". The scheme is not queried unless a light theme is configured.
  if (!a.ThemeLight.empty() && hooks->LightScheme() && flag.empty()) name = a.ThemeLight;
  if (name.empty()) {
    // Without a name the Omarchy theme is tried, and if it does not load the active theme is left
    // as it is.
    if (hooks->LoadOmarchy()) {
      if (auto st = hooks->Initialize(""); !st) logThemeFailure("", st.error());
    }
  } else if (auto st = hooks->Initialize(name); !st) {
    logThemeFailure(name, st.error());
  }

  // 24. Borders.
  hooks->SetBorderOverrides(BorderOverridesOf(a));
  s.BorderFocusedGradient = a.BorderFocusedGradient;
  // In C++ the remainder keeps the sign of the dividend, hence the second step: -90 becomes 270,
  // and 405 becomes 45. An absent angle gives 45.
  s.BorderGradientAngle = a.BorderGradientAngle ? ((*a.BorderGradientAngle % 360) + 360) % 360 : 45;

  // 25.
  ApplyNotificationConfig(cfg, s);
}

// Applies command-line values over whatever the record holds. Switches can only turn something on;
// a false one leaves the configured value. Strings are taken as given, without the lists of
// accepted values used for the configuration.
void ApplyOverrides(Settings& s, const Overrides& o) {
  if (o.ASCIIOnly) {
    s.UseASCIIOnly = true;
    // Remembered separately, because a later configuration run may recompute UseASCIIOnly from it.
    s.ASCIIRequested = true;
  }
  ifNonEmpty(s.BorderStyle, o.BorderStyle);
  ifNonEmpty(s.DockbarPosition, o.DockbarPosition);
  if (o.HideWindowButtons) s.HideWindowButtons = true;
  ifNonEmpty(s.WindowButtonStyle, o.WindowButtonStyle);
  ifNonEmpty(s.WindowButtonPosition, o.WindowButtonPosition);
  if (o.HideScrollbar) s.HideScrollbar = true;
  ifNonEmpty(s.WindowTitlePosition, o.WindowTitlePosition);
  if (o.HideClock) s.HideClock = true;
  if (o.ShowClock) s.ShowClock = true;
  if (o.ShowCPU) s.ShowCPU = true;
  if (o.ShowRAM) s.ShowRAM = true;
  if (o.SharedBorders) s.SharedBorders = true;
  // Zero or less means not given; a given value of 50 becomes 100.
  if (o.ScrollbackLines > 0) s.ScrollbackLines = std::clamp<int64_t>(o.ScrollbackLines, 100, 1000000);
  if (o.NoAnimations) {
    // Both are needed: the flag holds for later configuration runs, the motion level for this
    // record.
    s.NoAnimationsFlag = true;
    s.Motion = "none";
  }
  if (o.ConfirmQuit) s.AlwaysConfirmQuit = true;
  if (!o.ThemeName.empty()) {
    {
      // The inner block releases the mutex before the theme is initialized. The name is stored
      // before loading, so it is remembered even if loading fails.
      std::lock_guard lock(g_theme_flag_mu);
      g_theme_flag = o.ThemeName;
    }
    if (auto st = calls()->Initialize(o.ThemeName); !st) logThemeFailure(o.ThemeName, st.error());
  }
  // Not clamped; a value of zero or less keeps the configured width.
  if (o.ZoomMaxWidth > 0) s.ZoomMaxWidth = o.ZoomMaxWidth;
}

// A null cfg gives the defaults plus the overrides. Otherwise cfg may be changed by the sidebar
// migration. The call is not a pure computation: it can switch the active theme and other state
// behind the hooks.
Settings AppearanceFrom(UserConfig* cfg, const Overrides& o) {
  Settings s = DefaultSettings();
  if (cfg) ApplyAppearanceConfig(*cfg, s);
  ApplyOverrides(s, o);
  return s;
}

}  // namespace kelvo::config
