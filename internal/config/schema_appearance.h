/*
 * Holds the values of the [appearance] and [motion] tables as plain structs, with no logic beyond
 * equality. A KCFG_FIELDS list ties a struct's members to their key names, and tables nest by
 * holding one struct inside another, so [appearance.sidebar.pane] is reached as AppearanceConfig,
 * then Sidebar, then Pane. A new setting needs two edits, the member and its list entry: the
 * defaulted operator== picks up the member alone, but the key name exists only in the list. Inner
 * structs must stay above the structs that hold them by value or in std::optional, since both need
 * a complete type.
 */
#pragma once

// The [appearance] table with its sub-tables, and the [motion] table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/fields.h"


namespace kelvo::config {

// The four members are plain strings, so a key set to an empty string looks the same as a key left
// out. Whether the scrollbar is hidden is a separate switch, AppearanceConfig::HideScrollbar,
// which nothing in this table changes.
struct ScrollbarConfig {
  std::string Style;
  std::string Thumb;
  std::string Track;
  std::string Tint;

  KCFG_FIELDS(
      KCFG_F("style", Style)
      KCFG_F("thumb", Thumb)
      KCFG_F("track", Track)
      KCFG_F("tint", Tint)
  )
  bool operator==(const ScrollbarConfig&) const = default;
};

// Mixes two kinds of member. The optional flags can tell "not set" from false, while strings and
// FlashMs fall back to empty and 0 and lose that difference. Keep the kind when editing a member,
// because code that reads it depends on which states can occur.
struct SelectionConfig {
  std::string Bg;
  std::string Fg;
  // Three states: unset, true and false. Testing the optional itself asks only whether a value is
  // present, so with Bold holding false, "if (Bold)" still passes. Read it with value_or or check
  // has_value before dereferencing.
  std::optional<bool> Bold;
  std::string SearchBg;
  std::string SearchFg;
  std::string MatchBg;
  std::string MatchFg;
  std::string CursorBg;
  std::string CursorFg;
  std::optional<bool> Flash;
  // The initialiser matters: without it a default-constructed table would hold an indeterminate
  // number, and operator== would read it. A written 0 and a missing key both end up as 0 here.
  int64_t FlashMs = 0;
  std::string FlashColor;
  std::string FlashStyle;
  std::string MultiFormat;
  std::string CopyEntry;
  std::string OSC52Write;
  std::string CopyCommand;

  // The colour keys, bold and flash use KCFG_F, and the entries from flash_ms down use KCFG_O. The
  // two macros are not interchangeable spellings, so pick the one that suits a new key on purpose.
  // Entries follow each other without commas.
  KCFG_FIELDS(
      KCFG_F("bg", Bg)
      KCFG_F("fg", Fg)
      KCFG_F("bold", Bold)
      KCFG_F("search_bg", SearchBg)
      KCFG_F("search_fg", SearchFg)
      KCFG_F("match_bg", MatchBg)
      KCFG_F("match_fg", MatchFg)
      KCFG_F("cursor_bg", CursorBg)
      KCFG_F("cursor_fg", CursorFg)
      KCFG_F("flash", Flash)
      KCFG_O("flash_ms", FlashMs)
      KCFG_O("flash_color", FlashColor)
      KCFG_O("flash_style", FlashStyle)
      KCFG_O("multi_format", MultiFormat)
      KCFG_O("copy_entry", CopyEntry)
      KCFG_O("osc52_write", OSC52Write)
      KCFG_O("copy_command", CopyCommand)
  )
  bool operator==(const SelectionConfig&) const = default;
};

// Used in two places with different meaning for absence: SidebarConfig holds it by value, so it is
// present even when empty, while SidebarEdgeConfig wraps it in std::optional and can tell a
// missing table from an empty one.
struct SidebarCustomConfig {
  std::string Title;
  std::string Command;
  // Kept as text, not as a number, so nothing at this level says whether the string is well
  // formed; the code that reads it has to handle bad input.
  std::string Refresh;

  KCFG_FIELDS(
      KCFG_O("title", Title)
      KCFG_O("command", Command)
      KCFG_O("refresh", Refresh)
  )
  bool operator==(const SidebarCustomConfig&) const = default;
};

// Close to SidebarCustomConfig but not the same shape: it has a numeric Height where that one has
// a textual Refresh. They stay separate types so that neither accepts the other's key.
struct SidebarPaneConfig {
  std::string Title;
  std::string Command;
  int64_t Height = 0;

  KCFG_FIELDS(
      KCFG_O("title", Title)
      KCFG_O("command", Command)
      KCFG_O("height", Height)
  )
  bool operator==(const SidebarPaneConfig&) const = default;
};

// Settings for one side of the sidebar, shared by SidebarConfig::Left and SidebarConfig::Right, so
// a key added here appears under both sub-tables. Several keys repeat names from SidebarConfig,
// such as sections and subagent_rows, but they are separate members and setting one leaves the
// other untouched.
struct SidebarEdgeConfig {
  std::optional<bool> Enabled;
  int64_t Width = 0;
  std::string Sections;
  std::string Session;
  int64_t SessionWorkspace = 0;
  // Must be checked before use, because dereferencing an empty optional is undefined behaviour. An
  // empty optional also compares unequal to one holding a default SidebarCustomConfig, so adding
  // an empty table counts as a change.
  std::optional<SidebarCustomConfig> Custom;
  std::string SubagentRows;
  std::string SubagentCollapse;
  std::string SubagentFields;
  // Optional here but a plain int64_t in SidebarConfig. On an edge, an explicit 0 is therefore
  // distinct from "not set"; in the parent table both read as 0. Code that combines the two must
  // test has_value, not compare with 0.
  std::optional<int64_t> SubagentMaxRows;
  std::string SubagentHideFinished;

  KCFG_FIELDS(
      KCFG_O("enabled", Enabled)
      KCFG_O("width", Width)
      KCFG_O("sections", Sections)
      KCFG_O("session", Session)
      KCFG_O("session_workspace", SessionWorkspace)
      KCFG_O("custom", Custom)
      KCFG_O("subagent_rows", SubagentRows)
      KCFG_O("subagent_collapse", SubagentCollapse)
      KCFG_O("subagent_fields", SubagentFields)
      KCFG_O("subagent_max_rows", SubagentMaxRows)
      KCFG_O("subagent_hide_finished", SubagentHideFinished)
  )
  bool operator==(const SidebarEdgeConfig&) const = default;
};

// The [appearance.sidebar] table. Custom and Pane are embedded and exist even when nobody wrote
// them, while Left and Right are optional and exist only when given a value. Members with a fixed
// set of words, such as a position or a style, are still plain strings, so the struct itself
// accepts a misspelt one.
struct SidebarConfig {
  std::optional<bool> Enabled;
  std::string Position;
  int64_t Width = 0;
  std::optional<bool> ShowWindows;
  std::optional<bool> ShowGlyphs;
  std::optional<bool> ShowCounts;
  std::optional<bool> ShowNumbers;
  std::optional<bool> ShowAgents;
  std::string Workspaces;
  std::optional<bool> Marquee;
  std::optional<bool> Tooltips;
  std::optional<bool> Peek;
  std::string Sections;
  std::optional<bool> FileIcons;
  std::optional<bool> FileIconColors;
  std::string FolderClick;
  std::optional<bool> FileDrag;
  std::string FilesStyle;
  std::string HeaderCase;
  std::string RowStyle;
  std::string HeaderStyle;
  std::string Density;
  std::string Editor;
  std::optional<bool> FileActions;
  std::string FileDelete;
  std::string Background;
  std::string CursorBackground;
  // FreeTable comes from fields.h and takes the place of a struct with fixed keys. It has to
  // support ==, otherwise the defaulted operator== of this struct, and of AppearanceConfig around
  // it, would be deleted.
  FreeTable AgentRow;
  std::string AgentRestFold;
  std::string SubagentRows;
  std::string SubagentCollapse;
  std::string SubagentFields;
  // Starts at 0, which is also what an explicit 0 gives, and the signed type lets negative numbers
  // through. Code that uses it as a row count has to decide what both mean.
  int64_t SubagentMaxRows = 0;
  std::string SubagentHideFinished;
  std::optional<bool> GroupMain;
  SidebarCustomConfig Custom;
  SidebarPaneConfig Pane;
  // Left and Right are independent: one may hold a value while the other is empty, so check them
  // separately.
  std::optional<SidebarEdgeConfig> Left;
  std::optional<SidebarEdgeConfig> Right;

  // The key text is what users write, so renaming a C++ member is harmless while changing the
  // quoted name breaks existing configurations. The list is in the same order as the members
  // above, which makes a forgotten entry easy to spot.
  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("position", Position)
      KCFG_F("width", Width)
      KCFG_F("show_windows", ShowWindows)
      KCFG_F("show_glyphs", ShowGlyphs)
      KCFG_F("show_counts", ShowCounts)
      KCFG_F("show_numbers", ShowNumbers)
      KCFG_F("show_agents", ShowAgents)
      KCFG_F("workspaces", Workspaces)
      KCFG_F("marquee", Marquee)
      KCFG_F("tooltips", Tooltips)
      KCFG_F("peek", Peek)
      KCFG_F("sections", Sections)
      KCFG_F("file_icons", FileIcons)
      KCFG_F("file_icon_colors", FileIconColors)
      KCFG_F("folder_click", FolderClick)
      KCFG_F("file_drag", FileDrag)
      KCFG_F("files_style", FilesStyle)
      KCFG_F("header_case", HeaderCase)
      KCFG_F("row_style", RowStyle)
      KCFG_F("header_style", HeaderStyle)
      KCFG_F("density", Density)
      KCFG_F("editor", Editor)
      KCFG_F("file_actions", FileActions)
      KCFG_F("file_delete", FileDelete)
      KCFG_F("background", Background)
      KCFG_F("cursor_background", CursorBackground)
      KCFG_F("agent_row", AgentRow)
      KCFG_F("agent_rest_fold", AgentRestFold)
      KCFG_F("subagent_rows", SubagentRows)
      KCFG_F("subagent_collapse", SubagentCollapse)
      KCFG_F("subagent_fields", SubagentFields)
      KCFG_F("subagent_max_rows", SubagentMaxRows)
      KCFG_F("subagent_hide_finished", SubagentHideFinished)
      KCFG_F("group_main", GroupMain)
      KCFG_F("custom", Custom)
      KCFG_F("pane", Pane)
      KCFG_O("left", Left)
      KCFG_O("right", Right)
  )
  bool operator==(const SidebarConfig&) const = default;
};

// The [appearance] table itself, mostly flat keys with three sub-tables at the end. The optional
// members let later code tell a user's false or 0 from silence; the plain bool and int64_t members
// cannot. Changing a member from one form to the other therefore changes what the program can
// know, not only its type.
struct AppearanceConfig {
  std::string BorderStyle;
  // A plain bool suits a switch whose unset state means the same as false. If the effective
  // default ever had to be true, this type could not show that the user had turned it off.
  bool FramePanels = false;
  bool PaneOverlays = false;
  std::string OverlayBorderColor;
  std::string ZenMode;
  std::string Links;
  std::string LinkClick;
  std::string LinkHover;
  std::string LinkOpener;
  bool HideWindowButtons = false;
  std::string WindowButtonStyle;
  std::string WindowButtonPosition;
  bool HideScrollbar = false;
  int64_t ScrollbackLines = 0;
  int64_t ScrollLines = 0;
  std::optional<bool> CopyOnSelect;
  std::optional<bool> NvimNavigation;
  std::optional<bool> FocusWrap;
  std::optional<bool> FocusFollowsMouse;
  std::string FocusFollowsMousePause;
  std::optional<bool> PastePreview;
  std::optional<bool> AltDrag;
  std::optional<bool> RightClickOpensMenu;
  std::string KittyPlaceholders;
  std::string ImageSymbols;
  std::optional<bool> NewWindowInheritCWD;
  std::optional<bool> NewWindowFollowSSH;
  // A type from fields.h with no initialiser here, so its starting value is whatever its own
  // default constructor sets. The same goes for MaxFPS below.
  AutoEnterTerminalPolicy AutoEnterTerminalOnFocus;
  std::string ClickToType;
  // Optional so that an empty string can be a deliberate setting. With std::string alone, "no
  // extra characters" and "key not written" would be the same value.
  std::optional<std::string> WordCharacters;
  std::string DockbarPosition;
  std::string PreferredShell;
  std::optional<bool> AnimationsEnabled;
  // One string under appearance.motion, not to be confused with the top-level [motion] table,
  // which is MotionConfig.
  std::string Motion;
  std::optional<bool> Calm;
  // Avoid comparing this directly with a number: an empty optional orders below every value, so
  // ModalDim < 10 is true when nothing was set. Take the number out with a fallback first.
  std::optional<int64_t> ModalDim;
  std::optional<int64_t> PopupDim;
  std::optional<bool> ConfirmQuit;
  std::optional<bool> WhichkeyEnabled;
  std::string WhichkeyPosition;
  std::optional<bool> WrapLists;
  std::string WindowTitlePosition;
  std::string WindowTitleStyle;
  std::string WindowTitleAlign;
  // HideClock and ShowClock are two separate flags, so four combinations can be stored, both true
  // among them. Both start false; the code that draws the clock must settle which one wins.
  bool HideClock = false;
  bool ShowClock = false;
  bool ShowCpu = false;
  bool ShowRam = false;
  std::string Theme;
  std::string ThemeLight;
  std::optional<bool> SharedBorders;
  std::string BorderFocusedColor;
  std::string BorderFocusedColorWindow;
  std::string BorderFocusedColorTerminal;
  std::string BorderFocusedGradient;
  std::optional<int64_t> BorderGradientAngle;
  std::string BorderUnfocusedColor;
  std::string WindowTitleFormat;
  std::string HostTitle;
  int64_t ZoomMaxWidth = 0;
  bool NiriReverseScroll = false;
  int64_t NiriScrollCells = 0;
  bool NiriScrollSnap = false;
  std::optional<int64_t> PrefixRepeatTime;
  FPSLimit MaxFPS;
  std::optional<bool> DockWorkspaceTabs;
  std::string DockWorkspaceTabFormat;
  std::optional<bool> DockWorkspaceTooltip;
  std::optional<int64_t> DockWorkspaceLabelMax;
  std::string DockPrefixIndicator;
  std::string DockModePill;
  std::optional<bool> DockPillCaps;
  std::optional<bool> DockModeSplitLetter;
  // The three mode icons are optional strings for the same reason as WordCharacters: an icon set
  // to empty text can be told from one that was never set.
  std::optional<std::string> DockModeIconWindow;
  std::optional<std::string> DockModeIconTerminal;
  std::optional<std::string> DockModeIconTiling;
  bool DockCompact = false;
  std::optional<bool> SessionColors;
  std::optional<bool> SessionBorder;
  std::optional<bool> GlobalSession;
  std::optional<bool> NiriClickReveals;
  std::optional<bool> NiriHoverReveals;
  std::optional<bool> ZoomAnimation;
  int64_t AnimationSpeed = 0;
  std::string ThemeTransition;
  std::string WorkspaceTransition;
  // Optional, while ThemeTransitionDuration just below is a plain number. A workspace transition
  // of 0 can thus be recognised as explicit, a theme duration of 0 cannot.
  std::optional<int64_t> WorkspaceTransitionMs;
  int64_t ThemeTransitionDuration = 0;
  bool ZoomBorderless = false;
  std::optional<bool> ZoomFollowsFocus;
  std::optional<bool> WindowButtonZoom;
  std::optional<bool> GitDirty;
  std::string Glyphs;
  int64_t Gap = 0;
  std::string DropPreview;
  std::string DropPreviewDelay;
  std::string TilingScheme;
  int64_t MasterRatio = 0;
  int64_t ScrollColumnWidth = 0;
  int64_t ScrollColumnMax = 0;
  // Order and duplicates are kept, and both count in comparison: {50, 100} and {100, 50} are
  // different settings. An empty vector stands for a missing list and for a list written empty.
  std::vector<int64_t> ScrollColumnPresets;
  int64_t ZoomSize = 0;
  int64_t PanelPadding = 0;
  std::string ClockFormat;
  int64_t DimUnfocused = 0;
  bool DimMultifocus = false;
  std::optional<bool> DimForeground;
  std::string MasterPosition;
  int64_t MasterCount = 0;
  std::optional<bool> MasterGrid;
  std::string Background;
  std::string PaneBackground;
  std::string DesktopBackground;
  std::string WindowChromeBackground;
  std::string DockBackground;
  // The six flat sidebar_ keys cover the same ground as enabled, position, width, show_windows,
  // show_glyphs and show_counts in the Sidebar table below. They are stored apart, so filling
  // SidebarWidth does not change Sidebar.Width; code that reads one form has to consider the
  // other.
  std::optional<bool> SidebarEnabled;
  std::string SidebarPosition;
  int64_t SidebarWidth = 0;
  std::optional<bool> SidebarShowWindows;
  std::optional<bool> SidebarShowGlyphs;
  std::optional<bool> SidebarShowCounts;
  ScrollbarConfig Scrollbar;
  SelectionConfig Selection;
  SidebarConfig Sidebar;

  // Most entries use KCFG_F; the exceptions are animations_enabled, scroll_column_presets and the
  // flat sidebar_ keys, which use KCFG_O. Keep those exceptions when moving lines about. The last
  // three entries name whole sub-tables, whose own lists supply the inner keys.
  KCFG_FIELDS(
      KCFG_F("border_style", BorderStyle)
      KCFG_F("frame_panels", FramePanels)
      KCFG_F("pane_overlays", PaneOverlays)
      KCFG_F("overlay_border_color", OverlayBorderColor)
      KCFG_F("zen_mode", ZenMode)
      KCFG_F("links", Links)
      KCFG_F("link_click", LinkClick)
      KCFG_F("link_hover", LinkHover)
      KCFG_F("link_opener", LinkOpener)
      KCFG_F("hide_window_buttons", HideWindowButtons)
      KCFG_F("window_button_style", WindowButtonStyle)
      KCFG_F("window_button_position", WindowButtonPosition)
      KCFG_F("hide_scrollbar", HideScrollbar)
      KCFG_F("scrollback_lines", ScrollbackLines)
      KCFG_F("scroll_lines", ScrollLines)
      KCFG_F("copy_on_select", CopyOnSelect)
      KCFG_F("nvim_navigation", NvimNavigation)
      KCFG_F("focus_wrap", FocusWrap)
      KCFG_F("focus_follows_mouse", FocusFollowsMouse)
      KCFG_F("focus_follows_mouse_pause", FocusFollowsMousePause)
      KCFG_F("paste_preview", PastePreview)
      KCFG_F("alt_drag", AltDrag)
      KCFG_F("right_click_opens_menu", RightClickOpensMenu)
      KCFG_F("kitty_placeholders", KittyPlaceholders)
      KCFG_F("image_symbols", ImageSymbols)
      KCFG_F("new_window_inherit_cwd", NewWindowInheritCWD)
      KCFG_F("new_window_follow_ssh", NewWindowFollowSSH)
      KCFG_F("auto_enter_terminal_on_focus", AutoEnterTerminalOnFocus)
      KCFG_F("click_to_type", ClickToType)
      KCFG_F("word_characters", WordCharacters)
      KCFG_F("dockbar_position", DockbarPosition)
      KCFG_F("preferred_shell", PreferredShell)
      KCFG_O("animations_enabled", AnimationsEnabled)
      KCFG_F("motion", Motion)
      KCFG_F("calm", Calm)
      KCFG_F("modal_dim", ModalDim)
      KCFG_F("popup_dim", PopupDim)
      KCFG_F("confirm_quit", ConfirmQuit)
      KCFG_F("whichkey_enabled", WhichkeyEnabled)
      KCFG_F("whichkey_position", WhichkeyPosition)
      KCFG_F("wrap_lists", WrapLists)
      KCFG_F("window_title_position", WindowTitlePosition)
      KCFG_F("window_title_style", WindowTitleStyle)
      KCFG_F("window_title_align", WindowTitleAlign)
      KCFG_F("hide_clock", HideClock)
      KCFG_F("show_clock", ShowClock)
      KCFG_F("show_cpu", ShowCpu)
      KCFG_F("show_ram", ShowRam)
      KCFG_F("theme", Theme)
      KCFG_F("theme_light", ThemeLight)
      KCFG_F("shared_borders", SharedBorders)
      KCFG_F("border_focused_color", BorderFocusedColor)
      KCFG_F("border_focused_color_window", BorderFocusedColorWindow)
      KCFG_F("border_focused_color_terminal", BorderFocusedColorTerminal)
      KCFG_F("border_focused_gradient", BorderFocusedGradient)
      KCFG_F("border_gradient_angle", BorderGradientAngle)
      KCFG_F("border_unfocused_color", BorderUnfocusedColor)
      KCFG_F("window_title_format", WindowTitleFormat)
      KCFG_F("host_title", HostTitle)
      KCFG_F("zoom_max_width", ZoomMaxWidth)
      KCFG_F("niri_reverse_scroll", NiriReverseScroll)
      KCFG_F("niri_scroll_cells", NiriScrollCells)
      KCFG_F("niri_scroll_snap", NiriScrollSnap)
      KCFG_F("prefix_repeat_time", PrefixRepeatTime)
      KCFG_F("max_fps", MaxFPS)
      KCFG_F("dock_workspace_tabs", DockWorkspaceTabs)
      KCFG_F("dock_workspace_tab_format", DockWorkspaceTabFormat)
      KCFG_F("dock_workspace_tooltip", DockWorkspaceTooltip)
      KCFG_F("dock_workspace_label_max", DockWorkspaceLabelMax)
      KCFG_F("dock_prefix_indicator", DockPrefixIndicator)
      KCFG_F("dock_mode_pill", DockModePill)
      KCFG_F("dock_pill_caps", DockPillCaps)
      KCFG_F("dock_mode_split_letter", DockModeSplitLetter)
      KCFG_F("dock_mode_icon_window", DockModeIconWindow)
      KCFG_F("dock_mode_icon_terminal", DockModeIconTerminal)
      KCFG_F("dock_mode_icon_tiling", DockModeIconTiling)
      KCFG_F("dock_compact", DockCompact)
      KCFG_F("session_colors", SessionColors)
      KCFG_F("session_border", SessionBorder)
      KCFG_F("global_session", GlobalSession)
      KCFG_F("niri_click_reveals", NiriClickReveals)
      KCFG_F("niri_hover_reveals", NiriHoverReveals)
      KCFG_F("zoom_animation", ZoomAnimation)
      KCFG_F("animation_speed", AnimationSpeed)
      KCFG_F("theme_transition", ThemeTransition)
      KCFG_F("workspace_transition", WorkspaceTransition)
      KCFG_F("workspace_transition_ms", WorkspaceTransitionMs)
      KCFG_F("theme_transition_duration", ThemeTransitionDuration)
      KCFG_F("zoom_borderless", ZoomBorderless)
      KCFG_F("zoom_follows_focus", ZoomFollowsFocus)
      KCFG_F("window_button_zoom", WindowButtonZoom)
      KCFG_F("git_dirty", GitDirty)
      KCFG_F("glyphs", Glyphs)
      KCFG_F("gap", Gap)
      KCFG_F("drop_preview", DropPreview)
      KCFG_F("drop_preview_delay", DropPreviewDelay)
      KCFG_F("tiling_scheme", TilingScheme)
      KCFG_F("master_ratio", MasterRatio)
      KCFG_F("scroll_column_width", ScrollColumnWidth)
      KCFG_F("scroll_column_max", ScrollColumnMax)
      KCFG_O("scroll_column_presets", ScrollColumnPresets)
      KCFG_F("zoom_size", ZoomSize)
      KCFG_F("panel_padding", PanelPadding)
      KCFG_F("clock_format", ClockFormat)
      KCFG_F("dim_unfocused", DimUnfocused)
      KCFG_F("dim_multifocus", DimMultifocus)
      KCFG_F("dim_foreground", DimForeground)
      KCFG_F("master_position", MasterPosition)
      KCFG_F("master_count", MasterCount)
      KCFG_F("master_grid", MasterGrid)
      KCFG_F("background", Background)
      KCFG_F("pane_background", PaneBackground)
      KCFG_F("desktop_background", DesktopBackground)
      KCFG_F("window_chrome_background", WindowChromeBackground)
      KCFG_F("dock_background", DockBackground)
      KCFG_O("sidebar_enabled", SidebarEnabled)
      KCFG_O("sidebar_position", SidebarPosition)
      KCFG_O("sidebar_width", SidebarWidth)
      KCFG_O("sidebar_show_windows", SidebarShowWindows)
      KCFG_O("sidebar_show_glyphs", SidebarShowGlyphs)
      KCFG_O("sidebar_show_counts", SidebarShowCounts)
      KCFG_F("scrollbar", Scrollbar)
      KCFG_F("selection", Selection)
      KCFG_F("sidebar", Sidebar)
  )
  bool operator==(const AppearanceConfig&) const = default;
};

// The [motion] table. Most entries pair a style string with an optional time under the same name
// plus _ms, so either half may be given without the other.
struct MotionConfig {
  std::string Workspace;
  // An explicit 0 stays distinct from an unset time, so a reader can treat 0 as a request and fall
  // back only when has_value is false.
  std::optional<int64_t> WorkspaceMs;
  std::string Layout;
  std::optional<int64_t> LayoutMs;
  std::string Zoom;
  std::optional<int64_t> ZoomMs;
  std::string Overlays;
  std::optional<int64_t> OverlaysMs;
  // This entry, Copy and Confetti have no matching _ms member, so code that walks the pairs cannot
  // assume that a time exists for each name.
  std::string Sidebar;
  std::string Scroll;
  std::optional<int64_t> ScrollMs;
  std::string Copy;
  std::string Confetti;

  KCFG_FIELDS(
      KCFG_F("workspace", Workspace)
      KCFG_F("workspace_ms", WorkspaceMs)
      KCFG_F("layout", Layout)
      KCFG_F("layout_ms", LayoutMs)
      KCFG_F("zoom", Zoom)
      KCFG_F("zoom_ms", ZoomMs)
      KCFG_F("overlays", Overlays)
      KCFG_F("overlays_ms", OverlaysMs)
      KCFG_F("sidebar", Sidebar)
      KCFG_F("scroll", Scroll)
      KCFG_F("scroll_ms", ScrollMs)
      KCFG_F("copy", Copy)
      KCFG_F("confetti", Confetti)
  )
  bool operator==(const MotionConfig&) const = default;
};

}  // namespace kelvo::config
