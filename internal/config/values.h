/*
 * Defines most lists as inline constexpr arrays of string views over literals, so including this
 * header in many sources gives one definition of each, with no set-up at run time. The lists drawn
 * from other components are functions instead, returning a reference to a vector that is filled on
 * the first call and lives until the program ends. Nothing here checks a value: a caller has to
 * search the list itself, and the comparison is exact, including case and the choice of hyphen or
 * underscore.
 */
#pragma once

// The named value lists of the configuration: the accepted values shared by the schema, the
// normalisation and the option registry, in their fixed order.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::config {

// The array length comes from the initialiser, so a new style needs no count changed; a range-for
// or std::size sees it at once.
inline constexpr std::string_view BorderStyles[] = {"rounded", "normal", "thick", "double",
    "block", "outer-half-block", "inner-half-block", "ascii", "hidden", "glyphs"};
inline constexpr std::string_view ZenModeModes[] = {"disabled", "always", "mouse"};
inline constexpr std::string_view LinkModes[] = {"off", "marked", "all"};
inline constexpr std::string_view LinkClickModes[] = {"both", "ctrl", "shift", "off"};
inline constexpr std::string_view LinkHoverModes[] = {"safe", "always"};
inline constexpr std::string_view DropPreviewModes[] = {"fill", "outline", "off"};
inline constexpr std::string_view WindowButtonStyles[] = {"pill", "dots"};
// Starts with "right", while SidebarPositions below starts with "left" and adds "hidden", so a
// position in one list means nothing in the other.
inline constexpr std::string_view WindowButtonPositions[] = {"right", "left"};
inline constexpr std::string_view FocusFollowsMousePauseKeys[] = {"off", "ctrl", "alt"};
inline constexpr std::string_view KittyPlaceholderModes[] = {"auto", "on", "off"};
// The four middle entries run from the finest split of a character cell to the coarsest: 8, 6, 4
// and 2 parts.
inline constexpr std::string_view ImageSymbolModes[] = {"auto", "octant", "sextant", "quadrant",
    "half", "off"};
inline constexpr std::string_view ClickToTypeModes[] = {"single", "double", "off"};
// AutoEnterTerminalPolicy::UnmarshalText stores "all" for true and "off" for false. Renaming
// either word here without changing it there would leave the boolean spellings outside this list.
inline constexpr std::string_view AutoEnterTerminalModes[] = {"off", "targeted", "all"};
inline constexpr std::string_view MotionLevels[] = {"none", "basic", "full"};
// The first four entries match PiPCorners in words and order; only this list goes on to "center".
inline constexpr std::string_view WhichKeyPositions[] = {"bottom-right", "bottom-left",
    "top-right", "top-left", "center"};
// DockbarPositions holds the same three words, but as an array of its own, so a value added to one
// does not reach the other.
inline constexpr std::string_view WindowTitlePositions[] = {"bottom", "top", "hidden"};
inline constexpr std::string_view WindowTitleStyles[] = {"pill", "tab", "plain"};
inline constexpr std::string_view WindowTitleAligns[] = {"auto", "left", "center", "right"};
// These names join words with an underscore, whereas LayoutModes and the corner names use a
// hyphen. Both spellings are part of the accepted value.
inline constexpr std::string_view TilingSchemes[] = {"spiral", "longest_side", "alternate",
    "smart_split"};
// "none" comes first here and last in WorkspaceTransitions, so an index must not be carried from
// one list to the other.
inline constexpr std::string_view ThemeTransitions[] = {"none", "circle", "fade"};
inline constexpr std::string_view WorkspaceTransitions[] = {"slide", "fade", "none"};
// The switch is a pair of words, not a TOML boolean: true and false are not in the list.
inline constexpr std::string_view MotionSwitches[] = {"on", "off"};
inline constexpr std::string_view Backgrounds[] = {"off", "theme"};
inline constexpr std::string_view SidebarPositions[] = {"left", "right", "hidden"};
inline constexpr std::string_view DockbarPositions[] = {"bottom", "top", "hidden"};
inline constexpr std::string_view DockPrefixIndicators[] = {"pill", "badge"};
inline constexpr std::string_view DockModePills[] = {"tiling", "input"};
inline constexpr std::string_view ScrollbarStyles[] = {"thin", "track"};
inline constexpr std::string_view ScrollbarTints[] = {"quiet", "border", "muted"};
inline constexpr std::string_view CopyFlashStyles[] = {"diagonal", "diagonal-reverse",
    "horizontal", "vertical"};
inline constexpr std::string_view MultiCopyFormats[] = {"plain", "markdown", "json"};
inline constexpr std::string_view CopyEntries[] = {"cursor", "center"};
// OSC 52 is the terminal escape sequence with which a program sets the clipboard.
inline constexpr std::string_view OSC52WriteModes[] = {"off", "ask", "focused", "on"};
inline constexpr std::string_view SidebarFolderClicks[] = {"navigate", "cd", "both"};
inline constexpr std::string_view SidebarFilesStyles[] = {"list", "tree"};
inline constexpr std::string_view RailHeaderCases[] = {"lowercase", "uppercase"};
inline constexpr std::string_view RailRowStyles[] = {"bar", "marker", "underline", "pill"};
// Shares only "pill" with RailRowStyles, so the two rail styles need separate checks.
inline constexpr std::string_view RailHeaderStyles[] = {"auto", "plain", "rule", "pill", "icon"};
inline constexpr std::string_view RailDensities[] = {"normal", "roomy"};
inline constexpr std::string_view SidebarFileDeletes[] = {"trash", "permanent"};
inline constexpr std::string_view SidebarSubagentRowsValues[] = {"rows", "tree", "count"};
inline constexpr std::string_view SidebarSubagentCollapseValues[] = {"off", "expanded",
    "collapsed"};
inline constexpr std::string_view SidebarSectionNames[] = {"sessions", "terminals", "files",
    "agents", "git", "custom", "pane"};
inline constexpr std::string_view SubagentFieldNames[] = {"mark", "name", "type", "time", "note"};
inline constexpr std::string_view LayoutModes[] = {"bsp", "master-stack", "scrolling"};
inline constexpr std::string_view AgentsViewLists[] = {"column", "strip", "auto"};
inline constexpr std::string_view daemonLogLevels[] = {"off", "errors", "basic", "messages",
    "verbose", "trace"};
inline constexpr std::string_view WindowSizeModes[] = {"smallest", "largest", "latest"};
inline constexpr std::string_view KeepAwakeModes[] = {"off", "agents", "on"};
// The same three words as TapeAutorunModes in another order: index 0 is "ask" here and "off"
// there.
inline constexpr std::string_view ResumeAgentsModes[] = {"ask", "auto", "off"};
inline constexpr std::string_view BellModes[] = {"toast", "forward", "both", "off"};
inline constexpr std::string_view NotificationStyles[] = {"full", "plain"};
inline constexpr std::string_view NotificationLevels[] = {"info", "warning", "error"};
inline constexpr std::string_view AgentSoundModeNames[] = {"audio", "bell", "both"};
inline constexpr std::string_view TapeAutorunModes[] = {"off", "ask", "auto"};
inline constexpr std::string_view ScreenshotFormats[] = {"png", "svg", "ansi", "html", "txt"};
inline constexpr std::string_view ScreenshotFrames[] = {"window", "plain", "none"};
inline constexpr std::string_view ScreenshotControlSet[] = {"auto", "macos", "glyphs", "none"};
inline constexpr std::string_view SpotlightFollowModes[] = {"cursor", "mouse"};
inline constexpr std::string_view SpotlightEdges[] = {"hard", "soft"};
inline constexpr std::string_view PiPCorners[] = {"bottom-right", "bottom-left", "top-right",
    "top-left"};
inline constexpr std::string_view NavigatorLayouts[] = {"tree", "flat", "cards"};
inline constexpr std::string_view ShellIntegrationModes[] = {"auto", "off"};
inline constexpr std::string_view ReviewFocuses[] = {"diff", "files"};
inline constexpr std::string_view ReviewScopes[] = {"base", "uncommitted"};
inline constexpr std::string_view RecapModes[] = {"toast", "inbox", "off"};
inline constexpr std::string_view TaskStages[] = {"todo", "plan", "doing", "verify", "review",
    "shipped", "done"};
// The first three names are repeated in DefaultStrictGrants below. A grant renamed here has to be
// renamed there as well, because nothing ties the two arrays together at compile time.
inline constexpr std::string_view PaneGrantNames[] = {"read", "write", "fan", "respond", "files",
    "task", "admin"};
inline constexpr std::string_view DefaultStrictGrants[] = {"read", "write", "fan"};
// An entry may hold a space, so it cannot be compared with a single word of a command line. "pnpm
// test" also contains "npm test", so a search inside a string finds both.
inline constexpr std::string_view DefaultRecapTestPatterns[] = {
    "go test", "npm test", "pnpm test", "yarn test", "bun test", "pytest", "cargo test",
    "make test", "jest", "vitest", "mvn test", "gradle test"};
// The braces belong to the entries. knownHostTitlePlaceholders() begins with a copy of this array,
// so an addition here extends both lists.
inline constexpr std::string_view knownTitlePlaceholders[] = {"{title}", "{index}", "{cwd}"};

// Lists built once at start-up from other components.
// A copy of the master-stack layout's positions.
const std::vector<std::string>& MasterPositions();
// "random", then every effect name of the text-mode effects library.
const std::vector<std::string>& ScreensaverEffects();
// knownTitlePlaceholders, then "{session}" and "{workspace}".
const std::vector<std::string>& knownHostTitlePlaceholders();

// The message for a value that is not a colour, with the extra keywords the option also
// accepts when there are any.
std::string ColourProblem(std::string_view value, const std::vector<std::string>& keywords);

}  // namespace kelvo::config
