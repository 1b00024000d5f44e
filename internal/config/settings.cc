/*
 * Supplies the built-in values a Settings record starts from, plus a few small answers derived
 * from single fields. DefaultSettings builds a fresh record on each call, and Global keeps one
 * constant copy of the same values. Fields without an assignment here keep the initialisers from
 * the struct, so a new field needs a line only when its default differs from those.
 */
#include "internal/config/settings.h"

namespace kelvo::config {

using namespace std::chrono_literals;

std::string String(GlyphEnv e) {
  switch (e) {
    case GlyphEnv::kUnicode: return "unicode";
    case GlyphEnv::kAscii: return "ascii";
    // The default branch covers kFull and also a value outside the enum, so a cast from 9 prints
    // "full".
    default: return "full";
  }
}

Settings DefaultSettings() {
  Settings s;
  s.NotificationDuration = 2s;
  s.NotificationWarningDuration = 8s;
  s.NotificationErrorDuration = 15s;
  s.NotificationErrorSticky = true;
  s.Bell = "toast";
  s.NotificationStyle = "full";
  s.NotificationLevel = "info";
  s.NotificationLogHidden = true;
  s.NotificationMachineOffer = true;
  s.NormalFPS = DefaultFPS;
  s.Motion = "full";
  s.ModalDim = 30;
  s.WhichKeyEnabled = true;
  s.WhichKeyPosition = "bottom-right";
  s.WrapLists = true;
  s.BorderStyle = "rounded";
  s.TilingScheme = "spiral";
  s.ZenMode = "disabled";
  s.Links = "all";
  s.LinkClick = "both";
  s.DropPreview = "outline";
  s.DropPreviewDelay = 120ms;
  s.DockbarPosition = "top";
  s.SidebarEnabled = true;
  s.SidebarPosition = "right";
  s.SidebarWidth = 24;
  s.SidebarShowGlyphs = true;
  s.SidebarShowCounts = true;
  s.SidebarMarquee = true;
  s.SidebarPeekEnabled = true;
  // ResolveSidebarEdges falls back to this same constant, which keeps both defaults in step.
  s.SidebarSections = std::string(kDefaultSidebarSections);
  s.SidebarFileIcons = true;
  s.SidebarFileIconColors = true;
  s.SidebarFolderClick = "navigate";
  s.SidebarFileDrag = true;
  s.SidebarFilesStyle = "list";
  s.SidebarFileActions = true;
  s.SidebarAgentRestFold = 1h;
  // Running the ordinary resolver on an empty config, with no edge, makes the default view equal
  // to what a config without subagent keys resolves to.
  s.SidebarSubagents = ResolveSidebarSubagentView(SidebarConfig{}, nullptr);
  s.SidebarFileDelete = "trash";
  s.SidebarAgentRow = DefaultSidebarAgentRow();
  s.Tooltips = true;
  s.NiriClickReveals = true;
  s.NiriHoverReveals = true;
  s.SidebarGitDirty = true;
  s.GlobalSession = true;
  s.SessionColors = true;
  s.DockWorkspaceTabs = true;
  s.DockWorkspaceTooltip = true;
  s.DockWorkspaceLabelMax = 12;
  s.DockPillCaps = true;
  s.DockModeSplitLetter = true;
  s.DockPrefixIndicator = "pill";
  s.DockModePill = "tiling";
  s.BorderGradientAngle = 45;
  s.WindowButtonStyle = "dots";
  s.WindowButtonPosition = "left";
  s.ScrollbarStyle = "track";
  s.ScrollbarTint = "quiet";
  s.SelectionBg = "#45475A";
  s.SearchBg = "#8A6D2F";
  s.SearchFg = "#F5E7C8";
  s.MatchBg = "#E5A93D";
  s.MatchFg = "#1C1B19";
  s.CopyCursorBg = "#39C5CF";
  s.CopyCursorFg = "#08222B";
  s.CopyFlash = true;
  s.CopyFlashMs = 420;
  s.CopyFlashStyle = "diagonal";
  s.MultiCopyFormat = "plain";
  s.CopyEntry = "cursor";
  s.OSC52Write = "focused";
  s.WindowTitlePosition = "top";
  s.WindowTitleStyle = "pill";
  s.WindowTitleAlign = "auto";
  s.ScrollbackLines = 10000;
  s.ScrollLines = 3;
  s.CopyOnSelect = true;
  s.PastePreview = true;
  s.AltDrag = true;
  s.AutoEnterTerminalOnFocus = "off";
  s.ClickToType = "double";
  s.KittyPlaceholders = "auto";
  s.ImageSymbols = "auto";
  s.NewWindowInheritCwd = true;
  s.WordCharacters = "@-./_~?&=%+#";
  s.NiriScrollCells = 8;
  s.PrefixRepeatTime = 500;
  s.LeaderKey = "ctrl+b";
  s.MasterRatioPercent = 50;
  s.MasterPosition = "left";
  s.MasterCount = 1;
  s.ScrollColumnWidth = 55;
  s.ScrollColumnMax = 90;
  s.ZoomSize = 95;
  s.WindowButtonZoom = true;
  s.ZoomFollowsFocus = true;
  // A percentage: 100 leaves lengths unchanged and 200 halves them.
  s.AnimationSpeed = 100;
  // The length below is filled in although the style is "none", so picking a style alone is enough
  // to get a timed transition.
  s.ThemeTransition = "none";
  s.ThemeTransitionMs = 450;
  s.WorkspaceTransition = "slide";
  s.DimForeground = true;
  s.Background = "off";
  s.GlyphSet = "default";
  return s;
}

const Settings& Global() {
  // A function-local static is initialised once even when several threads make the first call, and
  // the returned reference stays valid until static destruction.
  static const Settings global = DefaultSettings();
  return global;
}

// The match is exact: "Plain" and " plain" both answer false.
bool Settings::NotificationsPlain() const { return NotificationStyle == "plain"; }

// Only an empty string takes the fallback; a key made of blanks is returned as it stands.
std::string Settings::GetNestExitKey() const { return NestExitKey.empty() ? "f12" : NestExitKey; }

}  // namespace kelvo::config
