/*
 * Turns fixed tables of menu rows into the groups of key hints shown for the leader menu and its
 * submenus. PrefixMenuGroups drives it: it takes the live bindings of one scope, gets the rows
 * from menuSections, and has build turn each row into hints labelled with the keys bound now,
 * dropping what has no key. Live bindings that no row names are added at the end, so a new action
 * shows up even before it has a row. The tables are statics built on first use and handed out by
 * const reference; text that depends on MenuState goes into copies or freshly built rows. The
 * label helpers work on plain strings and hold no state beyond the name table.
 */
#include "internal/config/whichkey.h"

#include <set>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/config/keys.h"
#include "internal/config/startup.h"

namespace kelvo::config {
namespace {

// A row whose parts all carry the row's description.
menuRow row(std::string desc, std::initializer_list<const char*> actions) {
  menuRow r;
  // Each part gets its own copy of desc, so the move into r.desc has to wait until after the loop.
  for (const char* a : actions) r.parts.push_back({a, desc});
  r.desc = std::move(desc);
  return r;
}
// A row whose parts have their own descriptions.
menuRow rowOf(std::string desc, std::initializer_list<menuPart> parts) {
  menuRow r;
  r.parts = parts;
  r.desc = std::move(desc);
  return r;
}
// A numbered family prefix+from .. prefix+to, step apart.
menuRow numbered(std::string desc, const std::string& prefix, int from, int to, int step = 1) {
  // Both ends are included: "resize_width_", 50, 90, 10 gives five parts, resize_width_50 to
  // resize_width_90. The parts must rise in order, because numberedLabel joins only keys whose
  // digits go up by one from part to part.
  menuRow r;
  for (int i = from; i <= to; i += step) r.parts.push_back({prefix + std::to_string(i), desc});
  r.desc = std::move(desc);
  // Makes build fold the family into one hint; without it a family with gaps would be listed
  // member by member.
  r.numbered = true;
  return r;
}
// The flag changes nothing in how the label is made; build just passes it on in the Keybinding.
menuRow submenu(std::string desc, const char* action) {
  menuRow r = row(std::move(desc), {action});
  r.submenu = true;
  return r;
}

// Built on the first call and shared from then on. menuSections copies it into its result, so
// callers can change what they get without touching the table.
const std::vector<menuRow>& leaderWorkspaceRows() {
  static const std::vector<menuRow> rows = {
      row("New workspace", {"new_workspace"}),
      rowOf("Next/prev workspace",
            {{"next_workspace", "Next workspace"}, {"prev_workspace", "Previous workspace"}}),
      row("Last workspace", {"last_workspace"}),
      numbered("Go to workspace", "switch_workspace_", 1, 9),
      row("Rename workspace", {"rename_workspace"}),
      row("Close workspace", {"close_workspace"}),
      row("Pane to a new workspace", {"break_pane"}),
  };
  return rows;
}

// The jump family starts at 0 so that keys 0 to 9 read as one range, "0-9". With 0 placed after 9
// the run would break there, since 9 must be followed by 10, and the label would be "1-9/0".
const std::vector<menuRow>& leaderWindowRows() {
  static const std::vector<menuRow> rows = {
      row("Create window", {"prefix_new_window"}),
      row("Close window", {"prefix_close_window"}),
      row("Rename window", {"prefix_rename_window"}),
      rowOf("Next/prev window",
            {{"prefix_next_window", "Next window"}, {"prefix_prev_window", "Previous window"}}),
      numbered("Jump to window", "prefix_select_", 0, 9),
      row("Toggle zoom", {"prefix_fullscreen"}),
      row("Minimize window", {"minimize_window"}),
  };
  return rows;
}

// The order of parts within a row is the order of keys in its label. Focus pane bound to the four
// arrows reads "←↑↓→", and bound to h, k, j and l in that order it reads "h/k/j/l".
const std::vector<menuRow>& leaderPaneRows() {
  static const std::vector<menuRow> rows = {
      rowOf("Focus pane", {{"terminal_focus_left", "Focus pane left"},
                           {"terminal_focus_up", "Focus pane up"},
                           {"terminal_focus_down", "Focus pane down"},
                           {"terminal_focus_right", "Focus pane right"}}),
      row("Toggle tiling", {"prefix_toggle_tiling"}),
      row("Split horizontal", {"prefix_split_horizontal"}),
      row("Split vertical", {"prefix_split_vertical"}),
      row("Rotate split", {"prefix_rotate_split"}),
      row("Equalize splits", {"prefix_equalize_splits"}),
      rowOf("Hints, labels, paths",
            {{"hints", "Hints"}, {"display_panes", "Pane labels"}, {"pick_path", "Pick a path"}}),
      row("Last pane", {"last_pane"}),
      row("Mark pane", {"mark_pane"}),
      rowOf("Resize pane", {{"resize_pane_left_5", "Resize pane left"},
                            {"resize_pane_up_5", "Resize pane up"},
                            {"resize_pane_down_5", "Resize pane down"},
                            {"resize_pane_right_5", "Resize pane right"}}),
      row("Next layout", {"cycle_layout"}),
  };
  return rows;
}

// Holds just the rows that are the same in every state; menuSections appends the detach and quit
// rows, which depend on Daemon, to a copy.
const std::vector<menuRow>& leaderSessionRows() {
  static const std::vector<menuRow> rows = {
      rowOf("Prev/next session",
            {{"prev_session", "Previous session"}, {"next_session", "Next session"}}),
      rowOf("Sessions/new worktree",
            {{"prefix_session_switcher", "Sessions"}, {"new_worktree", "New worktree"}}),
      rowOf("Workspaces/session note",
            {{"prefix_workspace_switcher", "Workspaces"}, {"set_note", "Session note"}}),
      row("Find a pane", {"choose_tree"}),
      row("Go to anything", {"goto_picker"}),
      row("Close session", {"prefix_close_session"}),
      row("Scratch session", {"toggle_scratch"}),
      row("Last session", {"last_session"}),
      row("Rename session", {"rename_session"}),
  };
  return rows;
}

const std::vector<menuRow>& leaderMenuRows() {
  static const std::vector<menuRow> rows = {
      submenu("kelvo", "prefix_kelvo"),     submenu("Workspace", "prefix_workspace"),
      submenu("Minimize", "prefix_minimize"), submenu("Window", "prefix_window"),
      submenu("Layout", "prefix_layout"),   submenu("Tape", "prefix_tape"),
      submenu("Debug", "prefix_debug"),
  };
  return rows;
}

// An action left out of these tables is not lost: if the leader scope binds it, PrefixMenuGroups
// lists it under "Other" with the binding's own description.
const std::vector<menuRow>& leaderToolRows() {
  static const std::vector<menuRow> rows = {
      row("Command palette", {"prefix_command_palette"}),
      row("Reload config", {"reload_config"}),
      row("Send the leader", {"send_prefix"}),
      row("Launcher", {"launcher"}),
      row("Settings", {"prefix_settings"}),
      row("Keybindings", {"prefix_keybinds"}),
      row("Screenshot", {"prefix_screenshot"}),
      row("Copies", {"prefix_transfers"}),
      row("Newest message", {"prefix_jump_notif"}),
      row("Show last message", {"prefix_last_message"}),
      row("Help", {"prefix_help"}),
  };
  return rows;
}

const std::vector<menuRow>& leaderAgentRows() {
  static const std::vector<menuRow> rows = {
      row("Agents view", {"prefix_inbox"}),
      row("Oldest waiting", {"prefix_next_attention"}),
      rowOf("Prev/next agent", {{"prev_agent", "Previous agent"}, {"next_agent", "Next agent"}}),
      row("Mail for you", {"prefix_mail"}),
      row("Newest finished", {"prefix_next_finished"}),
      row("Review changes", {"prefix_review"}),
      row("Agents settings", {"prefix_agents_settings"}),
  };
  return rows;
}

// Keyed by prefix type. std::less<> lets menuSections look up a string_view without first making a
// string. An action may also stand in a leader table, as new_workspace does; the scope chosen in
// PrefixMenuGroups decides whose keys it shows.
const std::map<std::string, std::vector<menuRow>, std::less<>>& subMenus() {
  static const std::map<std::string, std::vector<menuRow>, std::less<>> menus = {
      {"workspace",
       {numbered("Switch to workspace", "workspace_prefix_switch_", 1, 9),
        numbered("Move window to workspace", "workspace_prefix_move_", 1, 9),
        row("Rename workspace", {"workspace_prefix_rename"}),
        row("New workspace", {"new_workspace"}),
        row("Close workspace", {"close_workspace"}),
        rowOf("Prev/next workspace",
              {{"prev_workspace", "Previous workspace"}, {"next_workspace", "Next workspace"}}),
        row("Last workspace", {"last_workspace"}),
        row("Cancel", {"workspace_prefix_cancel"})}},
      {"minimize",
       {row("Minimize focused window", {"minimize_prefix_focused"}),
        numbered("Restore window", "minimize_prefix_restore_", 1, 9),
        row("Restore all", {"minimize_prefix_restore_all"}),
        row("Cancel", {"minimize_prefix_cancel"})}},
      {"window",
       {row("New window", {"window_prefix_new"}),
        row("Close window", {"window_prefix_close"}),
        row("Rename window", {"window_prefix_rename"}),
        row("Next window", {"window_prefix_next"}),
        row("Previous window", {"window_prefix_prev"}),
        row("Toggle tiling mode", {"window_prefix_tiling"}),
        row("Float or tile the pane", {"window_prefix_float"}),
        row("Split right", {"split_vertical"}),
        row("Split down", {"split_horizontal"}),
        row("Toggle zoom", {"prefix_fullscreen"}),
        rowOf("Focus pane", {{"terminal_focus_left", "Focus pane left"},
                             {"terminal_focus_down", "Focus pane down"},
                             {"terminal_focus_up", "Focus pane up"},
                             {"terminal_focus_right", "Focus pane right"}}),
        row("Cancel", {"window_prefix_cancel"})}},
      {"debug",
       {row("Toggle log viewer", {"debug_prefix_logs"}),
        row("Toggle cache statistics", {"debug_prefix_cache"}),
        row("Toggle showkeys overlay", {"debug_prefix_showkeys"}),
        row("Toggle animations", {"debug_prefix_animations"}),
        row("Cancel", {"debug_prefix_cancel"})}},
      {"tape",
       {row("Open tape manager", {"tape_prefix_manager"}),
        row("Review project tape", {"tape_prefix_review"}),
        row("Start recording", {"tape_prefix_record"}),
        row("Stop recording", {"tape_prefix_stop"}),
        row("Cancel", {"tape_prefix_cancel"})}},
      {"layout",
       {row("Load layout", {"layout_prefix_load"}),
        row("Save layout", {"layout_prefix_save"}),
        numbered("Snap window to a corner", "snap_corner_", 1, 4),
        numbered("Resize focused window width (%)", "resize_width_", 50, 90, 10),
        numbered("Resize focused window height (%)", "resize_height_", 50, 90, 10),
        row("Move master to next side", {"cycle_master_position"}),
        row("Swap with master", {"swap_with_master"}),
        row("Focus master", {"focus_master"}),
        rowOf("Add/remove master", {{"add_master", "Add master"}, {"remove_master", "Remove master"}}),
        row("Cancel", {"layout_prefix_cancel"})}},
  };
  return menus;
}

// Built anew on each call, since several texts follow the state.
std::vector<menuRow> modeRows(const MenuState& st) {
  std::vector<menuRow> rows;
  // With Daemon set, prefix_detach has its own "Detach session" row from menuSections, so it is
  // left out here; otherwise it is one of the keys for window mode.
  if (st.Daemon) {
    rows.push_back(rowOf("Window/nest mode",
                         {{"prefix_exit_mode", "Window mode"}, {"nest", "Nest mode"}}));
  } else {
    rows.push_back(rowOf("Window/nest mode", {{"prefix_detach", "Window mode"},
                                              {"prefix_exit_mode", "Window mode"},
                                              {"nest", "Nest mode"}}));
  }
  menuRow copy = rowOf("Copy/paste image/buffer", {{"prefix_selection", "Copy mode"},
                                                   {"paste_image", "Paste image"},
                                                   {"paste_buffer", "Paste buffer"}});
  // Both texts have to change: build shows the row's text when all three actions are bound and the
  // parts' own texts when one is missing. A count of 3 gives "Multi copy (3)"; below 1 the plain
  // wording stays.
  if (st.MultiCopy >= 1) {
    copy.desc = base::Sprintf("Multi copy (%d)/paste image/buffer", st.MultiCopy);
    copy.parts[0].desc = base::Sprintf("Multi copy (%d)", st.MultiCopy);
  }
  rows.push_back(std::move(copy));
  rows.push_back(rowOf("Scrollback/editor/buffers", {{"prefix_scrollback", "Scrollback browser"},
                                                     {"edit_scrollback", "Scrollback in editor"},
                                                     {"choose_buffer", "Paste buffers"}}));
  menuRow side = rowOf("Sidebar/other/spotlight", {{"prefix_toggle_sidebar", "Sidebar"},
                                                   {"prefix_toggle_other_rail", "Other rail"},
                                                   {"prefix_toggle_spotlight", "Spotlight"}});
  if (st.Spotlight) {
    side.desc = "Sidebar/other/spotlight off";
    // Index 2 is the spotlight part, so the order of parts above must stay as it is.
    side.parts[2].desc = "Spotlight off";
  }
  rows.push_back(std::move(side));
  rows.push_back(row("Focus sidebar", {"prefix_explore"}));
  rows.push_back(row("Search files", {"prefix_file_search"}));
  rows.push_back(row("Calm mode", {"toggle_calm"}));
  return rows;
}

using liveScope = KeybindRegistry::liveScopeKeys;

// An action that is absent and one with an empty key list both give null, so a non-null result
// always has a front(). The pointer leads into live and is good only as long as live is.
const std::vector<std::string>* keysOf(const liveScope& live, const std::string& action) {
  auto it = live.keys.find(action);
  return it == live.keys.end() || it->second.empty() ? nullptr : &it->second;
}

// Adds the hints for one row to out, or nothing when no part has a key. Numbered rows become one
// hint, single actions show all their keys, and rows of several parts become one hint if every
// part is bound, or else one hint for each bound part. The row must have at least one part.
void build(const menuRow& r, const liveScope& live, std::vector<Keybinding>& out) {
  if (r.numbered) {
    std::vector<std::string> firsts;
    bool any = false;
    for (const menuPart& p : r.parts) {
      const auto* k = keysOf(live, p.action);
      // An unbound member keeps an empty slot, which ends a run in numberedLabel. Members bound to
      // "1", nothing and "2" read "1/2", not "1-2", so the label does not suggest an unbroken
      // family.
      firsts.push_back(k ? k->front() : std::string());
      any = any || k;
    }
    if (!any) return;
    out.push_back({numberedLabel(firsts), r.desc, false, r.parts.front().action});
    return;
  }
  if (r.parts.size() == 1) {
    const auto* k = keysOf(live, r.parts[0].action);
    if (!k) return;
    out.push_back({joinKeyLabels(*k), r.desc, r.submenu, r.parts[0].action});
    return;
  }
  // One shared description fits only if each part has a key; a "Next/prev workspace" row with just
  // one key would promise a direction that is not there.
  bool all = true;
  for (const menuPart& p : r.parts) all = all && keysOf(live, p.action);
  if (all) {
    std::vector<std::string> labels;
    // Only the first key of each part goes into the shared label, so the label has one entry for
    // each part. Further keys are left out here, unlike in the single and split cases.
    for (const menuPart& p : r.parts) labels.push_back(KeyLabel(keysOf(live, p.action)->front()));
    std::string key;
    // Arrow keys with the same modifiers share one prefix: "Ctrl+←" and "Ctrl+→" become "Ctrl+←→".
    // Anything else is joined with slashes, as in "n/p".
    if (auto [m, ok] = arrowGroup(labels); ok) {
      key = m;
      for (const std::string& l : labels) key += l.substr(m.size());
    } else {
      for (size_t i = 0; i < labels.size(); i++) key += (i ? "/" : "") + labels[i];
    }
    out.push_back({key, r.desc, r.submenu, r.parts.front().action});
    return;
  }
  // Some part is unbound, so each bound one stands alone with its own description and all its
  // keys. If only next_workspace has a key, the row comes out as "Next workspace".
  for (const menuPart& p : r.parts) {
    if (const auto* k = keysOf(live, p.action)) {
      out.push_back({joinKeyLabels(*k), p.desc, r.submenu, p.action});
    }
  }
}

}  // namespace

// Names the registry scope whose bindings a menu shows. A submenu added to subMenus needs an entry
// here too, or PrefixMenuGroups would ask the registry for an empty scope name.
const std::map<std::string, std::string>& prefixMenuScopes() {
  static const std::map<std::string, std::string> m = {
      {"", "prefix"},
      {"window", "prefix.window"},
      {"minimize", "prefix.minimize"},
      {"workspace", "prefix.workspace"},
      {"debug", "prefix.debug"},
      {"tape", "prefix.tape"},
      {"layout", "prefix.layout"},
      {"kelvo", "prefix.kelvo"}};
  return m;
}

// The names must be lower case, because KeyLabel lowers each part before looking it up. Aliases
// such as "esc" and "escape" share a label.
const std::map<std::string, std::string>& keyNames() {
  static const std::map<std::string, std::string> m = {
      {"esc", "Esc"},        {"escape", "Esc"},       {"tab", "Tab"},       {"enter", "↵"},
      {"return", "↵"},       {"space", "Space"},      {"backspace", "Backspace"},
      {"delete", "Delete"},  {"insert", "Insert"},    {"home", "Home"},     {"end", "End"},
      {"pgup", "PgUp"},      {"pgdown", "PgDn"},      {"left", "←"},        {"right", "→"},
      {"up", "↑"},           {"down", "↓"},           {"ctrl", "Ctrl"},     {"alt", "Alt"},
      {"shift", "Shift"},    {"super", "Super"},      {"opt", "Opt"},       {"option", "Opt"},
      {"cmd", "Cmd"},        {"meta", "Meta"},        {"hyper", "Hyper"}};
  return m;
}

// Splits a key spec at its plus signs, labels each part and joins them again: "ctrl+left" gives
// "Ctrl+←".
std::string KeyLabel(std::string_view key) {
  // A single character is its own label. This keeps "+" from being split at itself and leaves the
  // case of a letter alone, as "G" and "g" are different keys.
  if (!key.empty() && base::utf8::RuneCount(key) == 1 && base::utf8::Valid(key)) {
    return std::string(key);
  }
  std::vector<std::string> parts;
  std::string_view body = key;
  bool plusLast = false;
  // A trailing "++" means the plus key itself with modifiers. "ctrl++" is cut to "ctrl", and the
  // plus is put back as the last part, giving "Ctrl++".
  if (key.size() >= 2 && key.ends_with("++")) {
    body = key.substr(0, key.size() - 2);
    plusLast = true;
  }
  for (auto p : base::text::Split(body, '+')) parts.emplace_back(p);
  if (plusLast) parts.emplace_back("+");
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    std::string& p = parts[i];
    // Lowering serves the lookup only; a part with no entry keeps its case, so "ctrl+G" reads
    // "Ctrl+G".
    if (auto it = keyNames().find(base::text::ToLowerASCII(p)); it != keyNames().end()) {
      p = it->second;
    } else if (p.size() > 1 && (p[0] == 'f' || p[0] == 'F') &&
               std::all_of(p.begin() + 1, p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Function keys get a capital, "f5" to "F5". The size check above leaves a bare "f" alone,
      // so "ctrl+f" stays "Ctrl+f".
      p = "F" + p.substr(1);
    }
    out += (i ? "+" : "") + p;
  }
  return out;
}

// Keeps the order of the list: "ctrl+a" and "left" give "Ctrl+a/←". An empty list gives an empty
// string.
std::string joinKeyLabels(const std::vector<std::string>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); i++) out += (i ? "/" : "") + KeyLabel(keys[i]);
  return out;
}

// Takes finished labels, not key specs, and succeeds if each one is the same prefix followed by an
// arrow. It returns that prefix with its plus sign, such as "Ctrl+", so build can append the bare
// arrows by cutting off as many bytes.
std::pair<std::string, bool> arrowGroup(const std::vector<std::string>& labels) {
  std::string common;
  for (size_t i = 0; i < labels.size(); i++) {
    std::string_view l = labels[i];
    bool found = false;
    for (std::string_view arrow : {"←", "↑", "↓", "→"}) {
      if (l.ends_with(arrow)) {
        // The arrows take several bytes in UTF-8, so the whole arrow is removed by its own size.
        l.remove_suffix(arrow.size());
        found = true;
        break;
      }
    }
    if (!found) return {"", false};
    if (i == 0) {
      common = std::string(l);
    } else if (l != common) {
      return {"", false};
    }
  }
  // No labels at all counts as no group.
  return {common, !labels.empty()};
}

// Reads a key as a digit with or without Shift: "3" gives 3 unshifted and "shift+3" gives 3
// shifted. A symbol that shiftedDigitsReverse maps to a digit counts as shifted too. For
// everything else ok stays unset, including "ctrl+1", which is longer than one character once
// "shift+" has been ruled out.
digitKeyResult digitKey(std::string_view key) {
  std::string lower = base::text::ToLowerASCII(key);
  std::string examined = std::string(key);
  bool shifted = false;
  if (lower.size() > 5 && lower.starts_with("shift+")) {
    examined = lower.substr(6);
    shifted = true;
  }
  if (examined.size() != 1) return {};
  char c = examined[0];
  if (c >= '0' && c <= '9') return {c - '0', shifted, true};
  // The symbol table already implies Shift, so a symbol written with an explicit "shift+" is not
  // looked up.
  if (shifted) return {};
  const auto& rev = shiftedDigitsReverse();
  if (auto it = rev.find(examined); it != rev.end() && it->second.size() == 1) {
    return {it->second[0] - '0', true, true};
  }
  return {};
}

// Shortens the keys of a numbered family. Digits rising by one become a range, so "1" to "9" reads
// "1-9"; other keys are listed singly, so "alt+1" and "alt+2" read "Alt+1/Alt+2". Empty slots add
// nothing but end a run: "1", "2", "", "4" gives "1-2/4".
std::string numberedLabel(const std::vector<std::string>& keys) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i < keys.size()) {
    if (keys[i].empty()) {
      i++;
      continue;
    }
    digitKeyResult d = digitKey(keys[i]);
    if (!d.ok) {
      pieces.push_back(KeyLabel(keys[i]));
      i++;
      continue;
    }
    size_t j = i + 1;
    int next = d.digit + 1;
    while (j < keys.size() && !keys[j].empty()) {
      digitKeyResult e = digitKey(keys[j]);
      // Shifted and plain digits never share a range, since one label could not name both.
      if (!e.ok || e.shifted != d.shifted || e.digit != next) break;
      next++;
      j++;
    }
    // next is one past the last digit of the run, hence the minus one. Two keys already make a
    // range. A lone digit key goes through KeyLabel, so it appears as it was bound.
    if (j - i >= 2) {
      std::string range = std::to_string(d.digit) + "-" + std::to_string(next - 1);
      pieces.push_back(d.shifted ? "Shift+" + range : range);
    } else {
      pieces.push_back(KeyLabel(keys[i]));
    }
    i = j;
  }
  std::string out;
  for (size_t k = 0; k < pieces.size(); k++) out += (k ? "/" : "") + pieces[k];
  return out;
}

// Gives the rows of a submenu as one untitled section, or the leader's titled sections for any
// prefix type without a table. Keys play no part yet; PrefixMenuGroups sorts out unbound rows
// afterwards, in this same order.
std::vector<menuSectionRows> menuSections(std::string_view prefixType, const MenuState& st) {
  if (auto it = subMenus().find(prefixType); it != subMenus().end()) {
    std::vector<menuRow> rows = it->second;  // a copy: the shared table never changes
    // A negative count keeps the table's wording, while zero still gives "Restore window (0
    // minimized)".
    if (prefixType == "minimize" && st.Minimized >= 0) {
      for (menuRow& r : rows) {
        if (!r.numbered) continue;
        r.desc = base::Sprintf("Restore window (%d minimized)", st.Minimized);
        for (menuPart& p : r.parts) p.desc = r.desc;
      }
    }
    return {{"", std::move(rows)}};
  }
  // A copy, because the rows appended below depend on the state and must not pile up in the shared
  // table.
  std::vector<menuRow> sessions = leaderSessionRows();
  if (st.Daemon) {
    sessions.push_back(row("Detach session", {"prefix_detach"}));
    sessions.push_back(row("Quit menu", {"prefix_quit"}));
  } else {
    sessions.push_back(row("Quit application", {"prefix_quit"}));
  }
  return {{"Workspaces", leaderWorkspaceRows()}, {"Windows", leaderWindowRows()},
          {"Panes", leaderPaneRows()},           {"Sessions", std::move(sessions)},
          {"Modes", modeRows(st)},               {"Menus", leaderMenuRows()},
          {"Tools", leaderToolRows()},           {"Agents", leaderAgentRows()}};
}

// Returns the groups ready to show, without empty ones. Pass the same prefixType that names the
// submenu in subMenus, as it selects both the rows and the scope.
std::vector<KeybindingGroup> PrefixMenuGroups(KeybindRegistry* r, std::string_view prefixType,
                                              const MenuState& st) {
  if (!r) r = &defaultMenuRegistry();
  std::string scope;
  if (auto it = prefixMenuScopes().find(std::string(prefixType)); it != prefixMenuScopes().end()) {
    scope = it->second;
  }
  // Held by value for the whole call: build works with pointers into its key lists.
  const liveScope live = r->liveScope(scope);
  std::set<std::string> seen;
  std::vector<KeybindingGroup> groups;
  for (const menuSectionRows& sec : menuSections(prefixType, st)) {
    std::vector<Keybinding> rows;
    for (const menuRow& mr : sec.rows) {
      // Noted whether or not the part has a key, before build runs, so an action with a row never
      // turns up again among the extras.
      for (const menuPart& p : mr.parts) seen.insert(p.action);
      build(mr, live, rows);
    }
    if (!rows.empty()) groups.push_back({sec.title, std::move(rows)});
  }
  std::vector<Keybinding> extra;
  for (const Binding& b : live.order) {
    // The insert does two jobs: it skips actions that have a row, and it lets an action with
    // several bindings through just once. That one hint lists its keys together, so each action in
    // live.order must also be in live.keys, or at() throws.
    if (!seen.insert(b.Action).second) continue;
    extra.push_back({joinKeyLabels(live.keys.at(b.Action)), b.Desc, false, b.Action});
  }
  if (!extra.empty()) {
    if (prefixType.empty()) {
      groups.push_back({"Other", std::move(extra)});
    } else {
      // With no row bound there is no group yet, and front() on an empty vector is undefined, so
      // an untitled one is made to hold the extras.
      if (groups.empty()) groups.push_back({"", {}});
      for (auto& e : extra) groups.front().Bindings.push_back(std::move(e));
    }
  }
  return groups;
}

}  // namespace kelvo::config
