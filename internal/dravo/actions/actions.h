#pragma once

// The app's actions: every command a person can give from the menu bar, the palette, the
// leader keys, the empty-state cards or a shortcut, by dotted id. The table is constant, so
// it may be read from any thread and from other tables' start-up code.

#include <array>
#include <string>
#include <string_view>

namespace dravo::actions {

struct Action {
  std::string_view ID;     // dotted lower camel case, as "pane.split.right"
  std::string_view Title;  // fixed English title, for ids the title map lacks and for search
  std::string_view Menu;   // menu group: "Nuvi", "Session", "Edit", "Pane", "Layout", "Workspace", "View"
  std::string_view Keys;   // default shortcut, as "CmdOrCtrl+Shift+T"; empty for none
  bool Global = false;     // registered system-wide instead of shown on a menu item
};

// Workspace rows use Ctrl: on macOS they are Control+digit, every other default uses Command.
inline constexpr std::array<Action, 87> All = {{
    {"settings.open", "Settings…", "Nuvi", "CmdOrCtrl+,"},
    {"cli.install", "Install command line tool…", "Nuvi", ""},
    {"app.quitAll", "Quit and end all sessions…", "Nuvi", "CmdOrCtrl+Alt+Q"},
    {"session.new", "New session", "Session", "CmdOrCtrl+T"},
    {"session.newHome", "New session in home", "Session", "CmdOrCtrl+Shift+T"},
    {"session.newWorktree", "New session in worktree…", "Session", "CmdOrCtrl+Alt+T"},
    {"project.open", "Open project…", "Session", "CmdOrCtrl+O"},
    {"host.add", "Attach to a machine…", "Session", "CmdOrCtrl+Shift+L"},
    {"palette.open", "Go to session…", "Session", "CmdOrCtrl+P"},
    {"conversation.resume", "Resume conversation…", "Session", "CmdOrCtrl+Shift+O"},
    {"session.attention", "Jump to session needing you", "Session", "CmdOrCtrl+J"},
    {"agents.toggle", "Agents", "Session", "CmdOrCtrl+Shift+A"},
    {"agents.new", "New agent…", "Session", "CmdOrCtrl+Shift+N"},
    {"session.next", "Next session", "Session", "CmdOrCtrl+Shift+]"},
    {"session.previous", "Previous session", "Session", "CmdOrCtrl+Shift+["},
    {"session.rename", "Rename session", "Session", "CmdOrCtrl+R"},
    {"pane.restart", "Restart pane", "Session", "CmdOrCtrl+Shift+R"},
    {"pane.close", "Close", "Session", "CmdOrCtrl+W"},
    {"session.close", "Close session", "Session", "CmdOrCtrl+Shift+W"},
    {"find.open", "Find…", "Edit", "CmdOrCtrl+F"},
    {"find.next", "Find next", "Edit", "CmdOrCtrl+G"},
    {"find.previous", "Find previous", "Edit", "CmdOrCtrl+Shift+G"},
    {"pane.new", "New pane", "Pane", "CmdOrCtrl+N"},
    {"pane.split.right", "Split right", "Pane", "CmdOrCtrl+D"},
    {"pane.split.down", "Split down", "Pane", "CmdOrCtrl+Shift+D"},
    {"pane.browser", "New browser pane", "Pane", "CmdOrCtrl+Shift+B"},
    {"browser.address", "Open location…", "Pane", "CmdOrCtrl+L"},
    {"pane.zoom", "Zoom pane", "Pane", "CmdOrCtrl+Shift+Enter"},
    {"pane.next", "Next pane", "Pane", "CmdOrCtrl+]"},
    {"pane.previous", "Previous pane", "Pane", "CmdOrCtrl+["},
    {"pane.left", "Pane left", "Pane", "CmdOrCtrl+Alt+Left"},
    {"pane.right", "Pane right", "Pane", "CmdOrCtrl+Alt+Right"},
    {"pane.up", "Pane above", "Pane", "CmdOrCtrl+Alt+Up"},
    {"pane.down", "Pane below", "Pane", "CmdOrCtrl+Alt+Down"},
    {"layout.bsp", "Split tree layout", "Layout", ""},
    {"layout.master", "Master and stack layout", "Layout", ""},
    {"layout.scrolling", "Scrolling layout", "Layout", ""},
    {"layout.floating", "Floating layout", "Layout", ""},
    {"layout.next", "Next layout", "Layout", ""},
    {"layout.tiling", "Toggle tiling", "Layout", ""},
    {"layout.rotate", "Rotate split", "Layout", ""},
    {"layout.equalize", "Even out splits", "Layout", ""},
    {"layout.float", "Float pane", "Layout", ""},
    {"layout.master.position", "Move masters", "Layout", ""},
    {"layout.master.add", "Add a master", "Layout", ""},
    {"layout.master.remove", "Remove a master", "Layout", ""},
    {"layout.master.swap", "Swap with master", "Layout", ""},
    {"layout.master.focus", "Focus master", "Layout", ""},
    {"layout.scroll.width", "Next column width", "Layout", ""},
    {"layout.scroll.max", "Widest column", "Layout", ""},
    {"layout.scroll.consume", "Join next column", "Layout", ""},
    {"layout.scroll.expel", "Split off column", "Layout", ""},
    {"layout.scroll.moveLeft", "Move column left", "Layout", ""},
    {"layout.scroll.moveRight", "Move column right", "Layout", ""},
    {"layout.snap.left", "Snap left", "Layout", ""},
    {"layout.snap.right", "Snap right", "Layout", ""},
    {"layout.snap.full", "Snap to fill", "Layout", ""},
    {"layout.snap.unsnap", "Unsnap", "Layout", ""},
    {"workspace.next", "Next workspace", "Workspace", "CmdOrCtrl+Alt+]"},
    {"workspace.previous", "Previous workspace", "Workspace", "CmdOrCtrl+Alt+["},
    {"workspace.new", "New workspace", "Workspace", ""},
    {"workspace.1", "Go to workspace 1", "Workspace", "Ctrl+1"},
    {"workspace.2", "Go to workspace 2", "Workspace", "Ctrl+2"},
    {"workspace.3", "Go to workspace 3", "Workspace", "Ctrl+3"},
    {"workspace.4", "Go to workspace 4", "Workspace", "Ctrl+4"},
    {"workspace.5", "Go to workspace 5", "Workspace", "Ctrl+5"},
    {"workspace.6", "Go to workspace 6", "Workspace", "Ctrl+6"},
    {"workspace.7", "Go to workspace 7", "Workspace", "Ctrl+7"},
    {"workspace.8", "Go to workspace 8", "Workspace", "Ctrl+8"},
    {"workspace.9", "Go to workspace 9", "Workspace", "Ctrl+9"},
    {"pane.workspace.1", "Move pane to workspace 1", "Workspace", "Ctrl+Shift+1"},
    {"pane.workspace.2", "Move pane to workspace 2", "Workspace", "Ctrl+Shift+2"},
    {"pane.workspace.3", "Move pane to workspace 3", "Workspace", "Ctrl+Shift+3"},
    {"pane.workspace.4", "Move pane to workspace 4", "Workspace", "Ctrl+Shift+4"},
    {"pane.workspace.5", "Move pane to workspace 5", "Workspace", "Ctrl+Shift+5"},
    {"pane.workspace.6", "Move pane to workspace 6", "Workspace", "Ctrl+Shift+6"},
    {"pane.workspace.7", "Move pane to workspace 7", "Workspace", "Ctrl+Shift+7"},
    {"pane.workspace.8", "Move pane to workspace 8", "Workspace", "Ctrl+Shift+8"},
    {"pane.workspace.9", "Move pane to workspace 9", "Workspace", "Ctrl+Shift+9"},
    {"sidebar.toggle", "Toggle sidebar", "View", "CmdOrCtrl+B"},
    {"changes.toggle", "Toggle changes", "View", "CmdOrCtrl+Alt+G"},
    {"files.toggle", "Toggle files", "View", "CmdOrCtrl+Alt+E"},
    {"rightSidebar.toggle", "Toggle right sidebar", "View", "CmdOrCtrl+Alt+B"},
    {"text.bigger", "Bigger", "View", "CmdOrCtrl+="},
    {"text.smaller", "Smaller", "View", "CmdOrCtrl+-"},
    {"text.reset", "Actual size", "View", "CmdOrCtrl+0"},
    {"quickTerminal.toggle", "Quick terminal", "View", "", true},
}};

// The row with the id, or nullptr.
const Action* Find(std::string_view id);

// An accelerator in macOS glyph form: modifiers as ⌃⌥⇧⌘ in that order, then the key
// ("CmdOrCtrl+Shift+D" is "⇧⌘D", "F5" stays "F5").
std::string Glyphs(std::string_view accel);
// The same with the keys named as this keyboard has them, modifiers in GTK's order Shift,
// Ctrl, Alt, Super (Super is the key Command maps to): "CmdOrCtrl+Shift+D" is
// "Shift+Super+D".
std::string Names(std::string_view accel);
// What a key cap shows here: Glyphs on macOS, Names elsewhere.
std::string Label(std::string_view accel);

}  // namespace dravo::actions
