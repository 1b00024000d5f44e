/*
 * Holds the flat settings record together with the frame-rate limits, glyph levels and motion
 * aspects it depends on. DefaultSettings gives the starting values and applyMotionConfig then
 * overlays the motion part of a UserConfig. The motion methods combine Motion, Calm,
 * AnimationsSuppressed, AnimationSpeed and Aspects when called, so a change to one of these fields
 * shows in the next answer without resolving again.
 */
#pragma once

// The resolved, flat form of the appearance and behaviour parts of a configuration: every
// value already checked, clamped or replaced by its fallback, so drawing code reads plain
// fields and never re-validates. Callers hold their own copies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "internal/config/agentrow.h"
#include "internal/config/links.h"
#include "internal/config/sidebar.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// The default lies inside the 10 to 240 range given by the next two constants, and should stay
// there if either limit moves.
inline constexpr int64_t DefaultFPS = 60;
inline constexpr int64_t MinConfiguredFPS = 10;
inline constexpr int64_t MaxFPSCap = 240;

// What the output can show.
enum class GlyphEnv : uint8_t { kFull = 0, kUnicode = 1, kAscii = 2 };
std::string String(GlyphEnv e);

// One of the eight motion aspects.
enum MotionAspect : int {
  // The values index Settings::Aspects and aspectLevels, so they must run from 0 without gaps, and
  // reordering them means reordering aspectLevels too.
  MotionWorkspace = 0,
  MotionLayout = 1,
  MotionZoom = 2,
  MotionOverlays = 3,
  MotionSidebar = 4,
  MotionScroll = 5,
  MotionCopy = 6,
  MotionConfetti = 7,
};
// Must equal the last aspect plus one (7 + 1). It sizes both per-aspect arrays, so an aspect added
// without raising it would index past their end.
inline constexpr int kMotionAspects = 8;

// The default value means the aspect may move and has no length of its own.
struct AspectSetting {
  bool Off = false;
  // Keeps a configured length of 0, which is instant, apart from no configured length, where the
  // caller's base length applies.
  bool HasMs = false;
  // Meaningful only while HasMs is set. A configured workspace length of 5000 plays for 1000 ms
  // and -5 for 0 ms.
  int64_t Ms = 0;  // 0..1000
  bool operator==(const AspectSetting&) const = default;
};

// The initialisers are zero or empty values, not the built-in settings: a bare Settings{} has no
// leader key and a sidebar width of 0. Start from DefaultSettings.
struct Settings {
  base::Duration NotificationDuration{};
  base::Duration NotificationWarningDuration{};
  base::Duration NotificationErrorDuration{};
  bool NotificationErrorSticky = false;
  std::string Bell;
  std::string NotificationStyle;
  std::string NotificationLevel;
  bool NotificationLogHidden = false;
  bool NotificationMachineOffer = false;
  int64_t NormalFPS = 0;
  bool MaxFPSAuto = false;
  // Left at 0 by the defaults; the host fills it in.
  int64_t DisplayFPS = 0;
  bool UseASCIIOnly = false;
  bool ASCIIRequested = false;
  // The field shares its type's name, so the type has to be written with its namespace here.
  // LinkRules below needs the same.
  config::GlyphEnv GlyphEnv = config::GlyphEnv::kFull;
  bool NoNerdFont = false;
  // The level: "none", "basic" or "full". Matching is exact, and an unknown word such as "FULL"
  // ranks as "none".
  std::string Motion;
  // Stops motion whatever the level is. Motion itself is untouched, so clearing the flag brings
  // the earlier behaviour back.
  bool Calm = false;
  bool NoAnimationsFlag = false;
  // An input from the host that also overrides the level without changing it.
  bool AnimationsSuppressed = false;
  int64_t ModalDim = 0;
  int64_t PopupDim = 0;
  bool AlwaysConfirmQuit = false;
  bool WhichKeyEnabled = false;
  std::string WhichKeyPosition;
  bool WrapLists = false;
  bool SharedBorders = false;
  std::string BorderStyle;
  bool FramePanels = false;
  bool PaneOverlays = false;
  std::string OverlayBorderColor;
  std::string TilingScheme;
  std::string ZenMode;
  std::string Links;
  std::string LinkClick;
  std::string LinkHover;
  std::optional<config::LinkRules> LinkRules;
  std::string DropPreview;
  base::Duration DropPreviewDelay{};
  std::string LinkOpener;
  std::string DockbarPosition;
  bool SidebarEnabled = false;
  std::string SidebarPosition;
  int64_t SidebarWidth = 0;
  bool SidebarShowGlyphs = false;
  bool SidebarShowCounts = false;
  bool SidebarShowNumbers = false;
  bool SidebarMarquee = false;
  bool SidebarPeekEnabled = false;
  // Comma-separated section names, each with an optional number after a colon, as in "files:25".
  std::string SidebarSections;
  bool SidebarFileIcons = false;
  bool SidebarFileIconColors = false;
  std::string SidebarFolderClick;
  bool SidebarFileDrag = false;
  std::string SidebarFilesStyle;
  std::string RailHeaderCase;
  std::string RailRowStyle;
  std::string RailHeaderStyle;
  bool RailRoomy = false;
  std::string SidebarEditor;
  bool SidebarFileActions = false;
  base::Duration SidebarAgentRestFold{};
  bool SidebarGroupMain = false;
  SidebarSubagentView SidebarSubagents;
  std::string SidebarFileDelete;
  SidebarAgentRowSpec SidebarAgentRow;
  bool Tooltips = false;
  bool NiriClickReveals = false;
  bool NiriHoverReveals = false;
  bool SidebarGitDirty = false;
  bool SessionBorder = false;
  bool GlobalSession = false;
  bool SessionColors = false;
  bool DockWorkspaceTabs = false;
  std::string DockWorkspaceTabFormat;
  bool DockWorkspaceTooltip = false;
  int64_t DockWorkspaceLabelMax = 0;
  bool DockPillCaps = false;
  bool DockModeSplitLetter = false;
  std::string DockPrefixIndicator;
  std::string DockModePill;
  std::string BorderFocusedGradient;
  int64_t BorderGradientAngle = 0;
  // Here nullopt means no icon was configured, which an empty string could not tell apart from an
  // icon set to nothing.
  std::optional<std::string> DockModeIconWindow;
  std::optional<std::string> DockModeIconTerminal;
  std::optional<std::string> DockModeIconTiling;
  bool DockCompact = false;
  bool HideWindowButtons = false;
  std::string WindowButtonStyle;
  std::string WindowButtonPosition;
  std::string ScrollbarStyle;
  std::string ScrollbarThumb;
  std::string ScrollbarTrack;
  std::string ScrollbarTint;
  std::string SelectionBg;
  std::string SelectionFg;
  bool SelectionBold = false;
  std::string SearchBg;
  std::string SearchFg;
  std::string MatchBg;
  std::string MatchFg;
  std::string CopyCursorBg;
  std::string CopyCursorFg;
  bool CopyFlash = false;
  int64_t CopyFlashMs = 0;
  std::string CopyFlashColor;
  std::string CopyFlashStyle;
  std::string MultiCopyFormat;
  std::string CopyEntry;
  std::string OSC52Write;
  std::string CopyCommand;
  bool HideScrollbar = false;
  std::string WindowTitlePosition;
  std::string WindowTitleStyle;
  std::string WindowTitleAlign;
  std::string WindowTitleFormat;
  std::string HostTitle;
  bool HideClock = false;
  bool ShowClock = false;
  bool ShowCPU = false;
  bool ShowRAM = false;
  int64_t ScrollbackLines = 0;
  int64_t ScrollLines = 0;
  bool CopyOnSelect = false;
  bool NvimNavigation = false;
  bool FocusWrap = false;
  bool FocusFollowsMouse = false;
  bool PastePreview = false;
  std::string FocusFollowsMousePause;
  bool AltDrag = false;
  std::string AutoEnterTerminalOnFocus;
  std::string ClickToType;
  bool RightClickOpensMenu = false;
  std::string KittyPlaceholders;
  std::string ImageSymbols;
  bool NewWindowInheritCwd = false;
  bool NewWindowFollowSSH = false;
  std::string WordCharacters;
  bool NiriReverseScroll = false;
  int64_t NiriScrollCells = 0;
  bool NiriScrollSnap = false;
  int64_t PrefixRepeatTime = 0;
  std::string LeaderKey;
  std::string KeyboardLayout;
  std::string OptionGlyphs;
  bool Lock = false;
  // Stays empty in the defaults. Read it through GetNestExitKey to get the fallback.
  std::string NestExitKey;
  int64_t PaneGap = 0;
  int64_t MasterRatioPercent = 0;
  std::string MasterPosition;
  int64_t MasterCount = 0;
  bool MasterNoGrid = false;
  int64_t ScrollColumnWidth = 0;
  int64_t ScrollColumnMax = 0;
  std::optional<std::vector<double>> ScrollColumnPresets;
  int64_t ZoomSize = 0;
  bool WindowButtonZoom = false;
  bool ZoomFollowsFocus = false;
  // Lengths are divided by this percentage, held within 25 to 400, and 0 counts as 100. A 200 ms
  // length takes 100 ms at 200, 800 ms at 10 and 50 ms at 1000.
  int64_t AnimationSpeed = 0;
  std::string ThemeTransition;
  // Held within 100 to 2000 before the speed is applied. Unlike an aspect length, 0 is not instant
  // here but selects 450.
  int64_t ThemeTransitionMs = 0;
  std::string WorkspaceTransition;
  // Indexed by MotionAspect.
  std::array<AspectSetting, kMotionAspects> Aspects{};
  bool ZoomBorderless = false;
  int64_t DimUnfocused = 0;
  bool DimForeground = false;
  bool DimMultifocus = false;
  std::string Background;
  std::string PaneBackground;
  std::string DesktopBackground;
  std::string WindowChromeBackground;
  std::string DockBackground;
  std::string SidebarBackground;
  std::string SidebarCursorBackground;
  // Used by the dock clock when the dock has no format of its own; if both are empty the clock
  // uses "15:04".
  std::string ClockFormat;
  int64_t ZoomMaxWidth = 0;
  std::string GlyphSet;

  // NotificationStyle is exactly "plain".
  bool NotificationsPlain() const;
  // NestExitKey, or "f12" when it is empty.
  std::string GetNestExitKey() const;

  // Motion questions: may this move, in what style, for how long.
  bool MotionOn(MotionAspect a) const;
  // Zero when the aspect may not move. Otherwise the aspect's own length, or base if it has none,
  // scaled by AnimationSpeed.
  base::Duration MotionLength(MotionAspect a, base::Duration base) const;
  // An unknown level ranks lowest, so "sometimes" passes at "basic", yet Calm still refuses it.
  bool MotionAllows(std::string_view level) const;
  bool AnimationsOn() const;
  // Overwrites Motion with "full" or "none", so a previous "basic" is lost after switching off and
  // on.
  void SetAnimationsOn(bool on);
  std::string WorkspaceTransitionStyle() const;
  base::Duration WorkspaceTransitionDuration() const;
  base::Duration GetAnimationDuration() const;
  // Two thirds of GetAnimationDuration, cut to whole nanoseconds.
  base::Duration GetFastAnimationDuration() const;
  // Gives "none" for an unknown style such as "wipe" and whenever motion is off; "basic" is enough
  // for a fade.
  std::string ThemeTransitionStyle() const;
  base::Duration ThemeTransitionDuration() const;
};

// The built-in settings.
Settings DefaultSettings();

// The process-wide built-in settings, made on first use. Nothing in the system reads it;
// callers resolve their own copies.
const Settings& Global();

// Resolves the [motion] section (with its legacy appearance keys) into the aspects of s.
void applyMotionConfig(const UserConfig& cfg, Settings& s);

// Lowest motion level of each aspect.
extern const std::array<std::string_view, kMotionAspects> aspectLevels;

}  // namespace kelvo::config
