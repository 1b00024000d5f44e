#pragma once

// The characters and texts the chrome is drawn with, read from resolved settings: a user value
// where the setting has one, else the active glyph set, else a built-in default (with an ASCII
// twin). Nerd Font icons also fall back to ASCII when the output has no Nerd Font.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/settings.h"
#include "internal/theme/glyphs.h"

namespace kelvo::config {

// Nerd Font texts of the package (a space on each side of the mode icons).
extern const std::string DockPillLeftChar, WindowPillLeft;
extern const std::string DockPillRightChar, WindowPillRight;
extern const std::string DockModeIconWindow, DockModeIconTerminal, DockModeIconTiling,
    DockModeIconPrefix;
extern const std::string DockModeIconLocked, DockModeIconUnlocked;
extern const std::string DockIconTerminalCount, DockIconWorkspaceCount;
extern const std::string DockIconLeaveRunning, DockIconCloseSession;
extern const std::string NotificationGlyphError, NotificationGlyphWarning,
    NotificationGlyphSuccess, NotificationGlyphInfo;
extern const std::string DockSeparator, DockWorkspaceMoreLeft, DockWorkspaceMoreRight;

using BorderSet = theme::BorderGlyphs;

// The built-in border set of a style name; the rounded set for unknown names.
const BorderSet& BuiltinBorder(std::string_view style);

// The glyph-set field, when usable, else the default (the ASCII default under UseASCIIOnly).
std::string glyphOr(const Settings& s, const std::string& field, std::string_view def,
                    std::string_view asciiDef);

// Glyph-set characters with built-in defaults.
std::string GetSidebarPillLeftChar(const Settings& s);
std::string GetSidebarPillRightChar(const Settings& s);
std::string GetDockPillLeftChar(const Settings& s);
std::string GetDockPillRightChar(const Settings& s);
std::string GetDockModeCapLeft(const Settings& s);
std::string GetDockModeCapRight(const Settings& s);
std::string GetDockWorkspaceCapLeft(const Settings& s);
std::string GetDockWorkspaceCapRight(const Settings& s);
std::string GetDockSeparator(const Settings& s);
std::string GetDockWorkspaceMoreLeft(const Settings& s);
std::string GetDockWorkspaceMoreRight(const Settings& s);
std::string GetWindowButtonCloseMark(const Settings& s);
std::string GetWindowButtonMaximizeMark(const Settings& s);
std::string GetWindowButtonMinimizeMark(const Settings& s);
std::string GetWindowButtonDot(const Settings& s);
std::string GetWindowPillLeft(const Settings& s);
std::string GetWindowPillRight(const Settings& s);
std::string GetWindowSeparatorChar(const Settings& s);

// Nerd Font icons.
std::string GetDockModeIconPrefix(const Settings& s);
std::string GetDockLockIcon(const Settings& s, bool locked);
std::string GetDockIconLeaveRunning(const Settings& s);
std::string GetDockIconCloseSession(const Settings& s);
std::string GetDockModeIconWindow(const Settings& s);
std::string GetDockModeIconTerminal(const Settings& s);
std::string GetDockModeIconTiling(const Settings& s);

// Valid UTF-8, no C0, DEL or C1 control, at most 8 cells. The empty text is usable.
bool DockModeIconUsable(std::string_view text);
inline constexpr int kDockModeIconMaxCells = 8;

// Borders.
BorderSet GetBorderForStyle(const Settings& s);
BorderSet OverlayBorder(const Settings& s);
BorderSet glyphSetBorder(const Settings& s);
std::string GetWindowBorderTopLeft(const Settings& s);
std::string GetWindowBorderTopRight(const Settings& s);
std::string GetWindowBorderBottomLeft(const Settings& s);
std::string GetWindowBorderBottomRight(const Settings& s);
std::string GetWindowBorderTop(const Settings& s);
std::string GetWindowBorderBottom(const Settings& s);
std::string GetWindowBorderLeft(const Settings& s);
bool BorderJoinsChromeRules(const Settings& s);

// Scrollbar.
std::string GetScrollbarThumbChar(const Settings& s);
std::string GetScrollbarTrackChar(const Settings& s);
std::pair<std::string, bool> ScrollbarTintColor(const Settings& s);
std::string ScrollbarTintResolved(const Settings& s);

// Backgrounds: "theme", a colour specification, or "off".
std::string ResolveBackground(std::string_view own, std::string_view all);
std::string PaneBackgroundResolved(const Settings& s);
std::string DesktopBackgroundResolved(const Settings& s);
std::string WindowChromeBackgroundResolved(const Settings& s);
std::string DockBackgroundResolved(const Settings& s);
std::string SidebarBackgroundResolved(const Settings& s);
std::string AllBackgroundResolved(const Settings& s);

// Titles.
std::string FormatWindowTitle(const Settings& s, std::string_view title, int index,
                              std::string_view cwd);
std::string FormatHostTitle(const Settings& s, std::string_view title, int index,
                            std::string_view cwd, std::string_view session,
                            std::string_view workspace);
std::string FormatWorkspaceTab(const Settings& s, std::string_view name, int index,
                               std::string_view icon, std::string_view zoom);

// Numbers and small texts.
int64_t GetZoomSize(const Settings& s);
int64_t GetScrollColumnMax(const Settings& s);
double MasterRatioFraction(const Settings& s);
std::vector<double> ScrollColumnPresetFractions(const std::vector<int64_t>& percents);
// A time layout: "15:04" style hour and minute on the 24-hour clock.
std::string GetClockFormat(const Settings& s);
inline constexpr std::string_view kDefaultClockFormat = "15:04";
std::string GetNotificationCap(const Settings& s, std::string_view cap);
std::string GetNotificationRule(const Settings& s, std::string_view stroke);
int DockHeight(const Settings& s);

}  // namespace kelvo::config
