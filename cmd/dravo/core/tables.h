#pragma once

// The fixed tables the app's views and commands read: palette titles, key tables, text
// patterns, colours, icons, the file-icon theme, motion presets, environment flags, and the
// process-wide caches. Each is built on first use and read-only afterwards (the caches
// aside); initTables builds them all at start so that a broken entry stops the program
// before any window exists. The action titles, fast actions, layout modes and key names live
// with the menus (menu.h), the built-in looks with the looks (looks.h).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/regex.h"
#include "cmd/dravo/icons/icons.h"
#include "vexa/ui/color.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/keyframes.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/values.h"

namespace dravo::app {

// Builds every table and pattern; stops the program on a broken one. Called once at start.
void initTables();

// Palette

// Action id to the title the palette shows instead of the action's own.
const std::map<std::string, std::function<std::string()>, std::less<>>& paletteTitles();
// Actions the palette marks as dangerous.
const std::set<std::string, std::less<>>& paletteDanger();

// Keys

// The byte a terminal receives for Command with that key alone.
const std::map<vexa::ui::Key, uint8_t>& commandKeys();
// Multiplexer leader action to the submenu it opens.
const std::map<std::string, std::string, std::less<>>& subMenus();
// Multiplexer actions the daemon runs itself.
const std::set<std::string, std::less<>>& daemonActions();
// Multiplexer snap action to the corner of its "arrange" request.
const std::map<std::string, std::string, std::less<>>& snapCorners();
// Multiplexer actions that open a settings page.
const std::set<std::string, std::less<>>& settingsActions();

// Text patterns

// A colon and a line number, optionally a colon and a column, at the end of a path.
extern constinit const base::LazyRegex lineSuffix;
// Web addresses, paths, hexadecimal hashes and IPv4 addresses in pane text.
extern constinit const base::LazyRegex hintPattern;
// The marker line of a markdown alert block.
extern constinit const base::LazyRegex alertMark;
// HTML inside markdown.
extern constinit const base::LazyRegex htmlComment, htmlImg, htmlAlt, htmlWidth, htmlCenter, htmlTag, htmlDrop;

// Colours

// The mascot's tiles, whatever the theme.
vexa::ui::Color roduzTileFill();
vexa::ui::Color roduzTileEdge();
vexa::ui::Color roduzFocusEdge();
// Host colour name to its (light palette, dark palette) colours.
const std::map<std::string, std::pair<vexa::ui::Color, vexa::ui::Color>, std::less<>>& hostColors();
// The landing spring of pane tiles.
inline const double landOmega = 31.622776601683793;  // the square root of 1000

// Icons

using icons::glyph;

// Name, embedded file.
#define DRAVO_GLYPH_ICONS(X)                                      \
  X(updownIcon, "lucide-chevrons-up-down")                        \
  X(checkIcon, "lucide-check")                                    \
  X(hostIcon, "f7-desktopcomputer")                               \
  X(machineIcon, "f7-desktopcomputer")                            \
  X(sidebarIcon, "f7-sidebar-left")                               \
  X(sidebarRightIcon, "f7-sidebar-right")                         \
  X(fileIcon, "f7-doc")                                           \
  X(newFileIcon, "f7-doc-badge-plus")                             \
  X(newFolderIcon, "f7-folder-badge-plus")                        \
  X(plusIcon, "f7-plus")                                          \
  X(chevronIcon, "f7-chevron-right")                              \
  X(chevronLeftIcon, "f7-chevron-left")                           \
  X(chevronUpIcon, "f7-chevron-up")                               \
  X(chevronDownIcon, "f7-chevron-down")                           \
  X(folderIcon, "f7-folder")                                      \
  X(searchIcon, "f7-search")                                      \
  X(terminalIcon, "meteor-terminal")                              \
  X(returnIcon, "f7-return")                                      \
  X(gearIcon, "f7-gear-alt")                                      \
  X(globeIcon, "f7-globe")                                        \
  X(splitRightIcon, "f7-square-split-2x1")                        \
  X(splitDownIcon, "f7-square-split-1x2")                         \
  X(zoomIcon, "f7-arrow-up-left-arrow-down-right")                \
  X(unzoomIcon, "f7-arrow-down-right-arrow-up-left")              \
  X(closeIcon, "f7-xmark")                                        \
  X(swapIcon, "f7-arrow-right-arrow-left")                        \
  X(usageIcon, "usage-wave")                                      \
  X(branchIcon, "f7-arrow-branch")                                \
  X(diffIcon, "octicon-file-diff-16")                             \
  X(revertIcon, "f7-arrow-uturn-left")                            \
  X(collapseIcon, "f7-rectangle-compress-vertical")               \
  X(expandIcon, "f7-rectangle-expand-vertical")                   \
  X(openFileIcon, "f7-arrow-up-right-square")                     \
  X(reloadIcon, "f7-arrow-clockwise")                             \
  X(copyIcon, "f7-doc-on-doc")                                    \
  X(linkIcon, "f7-arrow-up-right")                                \
  X(editIcon, "f7-pencil")                                        \
  X(agentsIcon, "f7-sparkles")

// The stroked icons of a 16 box (no fill, the current colour, stroke 1.35, round caps and
// joins) and the mascot, 512 by 512, whole and with an empty screen.
#define DRAVO_LINE_ICONS(X)               \
  X(threadIcon, "line-thread")            \
  X(archiveIcon, "line-archive")          \
  X(playIcon, "line-play")                \
  X(pauseIcon, "line-pause")              \
  X(stripIcon, "line-strip")              \
  X(noteIcon, "line-note")                \
  X(minusIcon, "line-minus")              \
  X(minimizeIcon, "line-minus")           \
  X(maximizeIcon, "line-maximize")        \
  X(restoreIcon, "line-restore")          \
  X(menuIcon, "line-menu")                \
  X(alertNote, "line-alert-note")         \
  X(alertTip, "line-alert-tip")           \
  X(alertImportant, "line-alert-important") \
  X(alertWarning, "line-alert-warning")   \
  X(alertCaution, "line-alert-caution")   \
  X(roduzFull, "roduz-full")              \
  X(roduzBody, "roduz-body")

#define DRAVO_DECLARE_ICON(name, file) const vexa::ui::SVG& name();
DRAVO_GLYPH_ICONS(DRAVO_DECLARE_ICON)
DRAVO_LINE_ICONS(DRAVO_DECLARE_ICON)
#undef DRAVO_DECLARE_ICON

// The icons of the settings pages, in page order.
const std::vector<vexa::ui::SVG>& settingsPageIcons();

// File icons

struct iconTheme {
  std::string file = "file-duo", folder = "folder-duo", folderOpen = "folder-open-duo",
              symlink = "file-symlink-duo";
  std::map<std::string, std::string, std::less<>> names, extensions, folders;
};
const iconTheme& fileIconTheme();
// The icon name of a file: its lower-cased name in names, else each suffix after a "." (from
// the first dot on) in extensions, else the theme's file icon.
std::string fileIconName(const iconTheme& t, std::string_view fileName);

// Motion

struct motion {
  base::Duration d{0};
  vexa::ui::Easing ease;
  vexa::ui::Animation anim() const { return {.Duration = d, .Ease = ease}; }
};
const vexa::ui::Easing& easeOut();
const motion& motionOut();     // 80 ms
const motion& motionQuick();   // 120 ms
const motion& motionBase();    // 160 ms
const motion& motionLayout();  // 200 ms
const motion& sidebarMotion(); // 200 ms, its own curve
// Dialogs entering: 0 to 1 over motionQuick.
const std::vector<vexa::ui::Keyframe>& enterKeys();

// Media

// Clipboard image format to the file extension it is saved with.
const std::map<std::string, std::string, std::less<>>& pasteImageTypes();
// Extensions of images that can be peeked at.
const std::set<std::string, std::less<>>& peekable();

// Environment

// DRAVO_LOOK_TRACE is set and not empty. (inspectorWanted is in menu.h.)
bool lookTrace();

// Fonts, computed once on first use (any thread)

// (The lower-cased names of the monospaced families are start.h's monoFamilies.)
// The families the settings window offers after its first two entries.
const std::vector<std::string>& otherFonts();

// Caches of the UI thread

// Popup key to the width its list had when last drawn.
std::map<std::string, float, std::less<>>& menuWidths();
// Tooltip key to the point where that pointer tooltip shows.
std::map<std::string, vexa::ui::Point, std::less<>>& tipsAt();

}  // namespace dravo::app
