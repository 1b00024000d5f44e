/*
 * Builds the default key bindings and maps section names to the tables that hold them. Small
 * builders each return one table from action name to a list of keys, and DefaultKeybindingsFor
 * puts them together into a fresh KeybindingsConfig. Only the workspace, layout and terminal-mode
 * tables depend on the mac flag; the rest are the same on every host. keybindTables pairs each
 * section name with its config member, and keybindTableByName uses it to reach a table for reading
 * or editing. A new section therefore needs both a default in DefaultKeybindingsFor and a row in
 * keybindTables.
 */
#include "internal/config/default_keys.h"

#include <string>

#include "internal/config/keys.h"

namespace kelvo::config {
namespace {

using Keys = std::vector<std::string>;

// Gives the decimal text that the loops below use both in action names and in keys, which keeps
// the two in step.
std::string N(int n) { return std::to_string(n); }

// Shifted US digits for 1 to 9.
const char* const kShifted[10] = {")", "!", "@", "#", "$", "%", "^", "&", "*", "("};

// Key names are case-sensitive: n opens a window while N opens a session. An action may list
// several keys, as close_window does with w and x. The table is a map, so an action listed twice
// in the braces would silently keep only its first row.
KeyTable WindowManagement() {
  KeyTable t = {
      {"new_window", {"n"}},           {"new_session", {"N"}},
      {"close_window", {"w", "x"}},    {"rename_window", {"r"}},
      {"minimize_window", {"m"}},      {"restore_all", {"M"}},
      {"toggle_zoom", {"z"}},          {"start_screensaver", {"S"}},
      {"toggle_pip", {"p"}},           {"focus_rail_pane", {"P"}},
      {"copy_selection", {"c"}},       {"next_window", {"tab"}},
      {"prev_window", {"shift+tab"}},  {"last_pane", {";"}},
      {"focus_sidebar", {"s"}},        {"next_session", {"alt+shift+n"}},
      {"prev_session", {"alt+shift+p"}}, {"next_agent", {"alt+shift+j"}},
      {"prev_agent", {"alt+shift+k"}}};
  // Adds nine rows, for example select_window_3 on the key 3. There is no row for 0.
  for (int d = 1; d <= 9; ++d) t["select_window_" + N(d)] = {N(d)};
  return t;
}

// These are single plain keys, so they share one key space with WindowManagement as far as the
// user is concerned: a new key here should be checked against that table and the layout table too.
KeyTable ModeControl() {
  return {{"enter_terminal_mode", {"i", "enter"}}, {"enter_window_mode", {"esc"}},
          {"toggle_help", {"?"}},                  {"quit", {"q"}},
          {"open_settings", {","}},                {"open_keybind_presets", {"U"}}};
}

KeyTable RestoreMinimized() {
  KeyTable t;
  // Lists both spellings of a shifted digit, because a terminal may send either the modified key
  // or the character it types. For d = 3 the keys are "shift+3" and "#".
  for (int d = 1; d <= 9; ++d) t["restore_minimized_" + N(d)] = {"shift+" + N(d), kShifted[d]};
  return t;
}

// No key appears twice in this table, and it is nearly full: of the plain letters only h, l, y and
// Y are still free, and the digits are all taken by the loop at the end. Check new bindings
// against the whole list, since the map is keyed by action and does not notice two actions that
// share a key.
KeyTable PrefixMode() {
  KeyTable t = {
      {"prefix_new_window", {"c"}},        {"prefix_close_window", {"x"}},
      {"prefix_rename_window", {"r"}},     {"prefix_settings", {","}},
      {"prefix_keybinds", {"k"}},          {"prefix_next_window", {"n", "tab"}},
      {"prefix_prev_window", {"p", "shift+tab"}},
      {"terminal_focus_left", {"left"}},   {"terminal_focus_right", {"right"}},
      {"terminal_focus_up", {"up"}},       {"terminal_focus_down", {"down"}},
      {"next_session", {")"}},             {"prev_session", {"("}},
      {"next_agent", {"J"}},               {"prev_agent", {"K"}},
      {"launcher", {"a"}},                 {"prefix_toggle_tiling", {"space"}},
      {"prefix_workspace", {"w"}},         {"prefix_minimize", {"m"}},
      {"prefix_window", {"t"}},            {"prefix_detach", {"d"}},
      {"prefix_close_session", {"X"}},     {"prefix_exit_mode", {"esc"}},
      {"prefix_selection", {"["}},         {"prefix_help", {"?"}},
      {"prefix_debug", {"D"}},             {"prefix_tape", {"T"}},
      {"prefix_quit", {"q"}},              {"prefix_fullscreen", {"z"}},
      {"prefix_split_horizontal", {"-"}},  {"prefix_split_vertical", {"|", "\\"}},
      {"prefix_rotate_split", {"R"}},      {"prefix_equalize_splits", {"="}},
      {"prefix_scrollback", {"s"}},        {"prefix_screenshot", {"C"}},
      {"prefix_command_palette", {"P"}},   {"prefix_file_search", {"f"}},
      {"prefix_toggle_sidebar", {"b"}},    {"prefix_toggle_other_rail", {"H"}},
      {"prefix_toggle_spotlight", {"B"}},  {"prefix_session_switcher", {"S"}},
      {"prefix_workspace_switcher", {"W"}}, {"goto_picker", {"G"}},
      {"new_worktree", {"U"}},             {"choose_tree", {"/"}},
      {"prefix_layout", {"L"}},            {"prefix_explore", {"e"}},
      {"prefix_jump_notif", {"j"}},        {"prefix_last_message", {"N"}},
      {"prefix_mail", {"M"}},              {"prefix_inbox", {"i"}},
      {"prefix_next_attention", {"o"}},    {"prefix_review", {"v"}},
      {"prefix_next_finished", {"O"}},     {"prefix_agents_settings", {"A"}},
      {"hints", {"F"}},                    {"pick_path", {"."}},
      {"nest", {"enter"}},                 {"display_panes", {"Q"}},
      {"toggle_scratch", {"g"}},           {"toggle_calm", {"Z"}},
      {"paste_image", {"V"}},              {"paste_buffer", {"]"}},
      {"choose_buffer", {"#"}},            {"prefix_transfers", {"u"}},
      {"edit_scrollback", {"E"}},          {"set_note", {"I"}}};
  // Starts at 0, unlike the other digit loops here, so this table has ten numbered actions.
  for (int d = 0; d <= 9; ++d) t["prefix_select_" + N(d)] = {N(d)};
  return t;
}

// Keys need to be unique only within a table. Here n means window_prefix_new, while in PrefixMode
// it means prefix_next_window. As in the other tables for a second key after the prefix, esc is
// the way out.
KeyTable WindowPrefix() {
  return {{"window_prefix_new", {"n"}},         {"window_prefix_close", {"x"}},
          {"window_prefix_rename", {"r"}},      {"window_prefix_next", {"tab"}},
          {"window_prefix_prev", {"shift+tab"}}, {"window_prefix_tiling", {"t"}},
          {"window_prefix_float", {"f"}},       {"window_prefix_cancel", {"esc"}}};
}

KeyTable MinimizePrefix() {
  KeyTable t = {{"minimize_prefix_focused", {"m"}},
                {"minimize_prefix_restore_all", {"M"}},
                {"minimize_prefix_cancel", {"esc"}}};
  // Plain digits suffice here, where RestoreMinimized needs shifted ones because WindowManagement
  // already uses 1 to 9.
  for (int d = 1; d <= 9; ++d) t["minimize_prefix_restore_" + N(d)] = {N(d)};
  return t;
}

// Each digit serves two actions, told apart by Shift: for d = 3, the key 3 is
// workspace_prefix_switch_3 and "#" is workspace_prefix_move_3.
KeyTable WorkspacePrefix() {
  KeyTable t = {{"workspace_prefix_rename", {"r"}}, {"workspace_prefix_cancel", {"esc"}}};
  for (int d = 1; d <= 9; ++d) {
    t["workspace_prefix_switch_" + N(d)] = {N(d)};
    t["workspace_prefix_move_" + N(d)] = {kShifted[d]};
  }
  return t;
}

// Reuses letters that mean something else one level up: c is debug_prefix_cache here but
// prefix_new_window in PrefixMode.
KeyTable DebugPrefix() {
  return {{"debug_prefix_logs", {"l"}},       {"debug_prefix_cache", {"c"}},
          {"debug_prefix_animations", {"a"}}, {"debug_prefix_showkeys", {"k"}},
          {"debug_prefix_cancel", {"esc"}}};
}

// Here r stands for record and s for stop, so neither letter is free for another tape action.
KeyTable TapePrefix() {
  return {{"tape_prefix_manager", {"m"}}, {"tape_prefix_review", {"t"}},
          {"tape_prefix_record", {"r"}},  {"tape_prefix_stop", {"s"}},
          {"tape_prefix_cancel", {"esc"}}};
}

// The digits are shared out between two groups of actions, so the two loops must not overlap: 1 to
// 4 go to the corners and 5 to 9 to the sizes.
KeyTable LayoutPrefix() {
  KeyTable t = {{"layout_prefix_load", {"l"}},     {"layout_prefix_save", {"s"}},
                {"layout_prefix_cancel", {"esc"}}, {"cycle_master_position", {"o"}},
                {"swap_with_master", {"enter"}},   {"focus_master", {"m"}},
                {"add_master", {"i"}},             {"remove_master", {"d"}}};
  for (int d = 1; d <= 4; ++d) t["snap_corner_" + N(d)] = {N(d)};
  for (int d = 5; d <= 9; ++d) {
    // The number in the action name is ten times the digit: for d = 5, the key 5 gives
    // resize_width_50 and "shift+5" gives resize_height_50. The loop therefore covers 50 to 90 in
    // steps of ten.
    t["resize_width_" + N(d * 10)] = {N(d)};
    t["resize_height_" + N(d * 10)] = {"shift+" + N(d)};
  }
  return t;
}

// Offers arrows, control chords and letters for the same movement. The plain letters k, j, g and G
// are bound here too, so they are not free for other uses where this table applies.
KeyTable Lists() {
  return {{"list_up", {"up", "ctrl+p", "k"}}, {"list_down", {"down", "ctrl+n", "j"}},
          {"list_page_up", {"pgup"}},         {"list_page_down", {"pgdown"}},
          {"list_first", {"home", "g"}},      {"list_last", {"end", "G"}}};
}

// Overlaps the general sidebar table on purpose-sensitive keys: x is file_cut here and kill there,
// and d and D differ only by Shift between file_delete and file_delete_forever. Keep the case of
// these keys when editing them.
KeyTable SidebarFiles() {
  return {{"file_create", {"a"}},      {"file_rename", {"r"}},         {"file_delete", {"d"}},
          {"file_delete_forever", {"D"}}, {"file_copy", {"y"}},        {"file_cut", {"x"}},
          {"file_paste", {"p"}},       {"file_open", {"enter"}},       {"file_edit", {"shift+enter"}},
          {"file_copy_path", {"Y"}},   {"file_send", {"S"}},           {"file_insert_path", {"I"}},
          {"file_quick_look", {"space"}}, {"file_open_system", {"o"}}};
}

// Shares r and x with both the file table and the general sidebar table, with another action in
// each, so a change to one table does not carry over to the others.
KeyTable SidebarAgents() {
  return {{"agent_unread", {"u"}}, {"agent_snooze", {"z"}},        {"agent_reply", {"r"}},
          {"agent_review", {"v"}}, {"agent_cancel_queued", {"x"}}, {"agent_subagents", {"space"}}};
}

// Uses the shifted J and K for seeking. In getDefaultQuickLookInsideKeybinds the same two keys are
// half_down and half_up, and tab, which is go_inside here, is one of the go_back keys there.
KeyTable QuickLook() {
  return {{"seek_down", {"J", "shift+down"}}, {"seek_up", {"K", "shift+up"}},
          {"half_down", {"ctrl+d", "pgdown"}}, {"half_up", {"ctrl+u", "pgup"}},
          {"go_inside", {"tab"}},              {"full_size", {"f"}},
          {"filmstrip", {"t"}},                {"next_view", {"v"}}};
}

// The key space is listed under peek_back, and the inbox table has it under inbox_peek, so the
// same key serves both directions. Changing it in one table alone ends that symmetry.
KeyTable InboxPeek() {
  return {{"peek_approve", {"a"}}, {"peek_approve_always", {"A"}}, {"peek_deny", {"d"}},
          {"peek_type", {"tab"}},  {"peek_read_again", {"r"}},     {"peek_go", {"enter"}},
          {"peek_back", {"esc", "q", "space"}}};
}

// The movement keys match those of the inbox table, with letters, arrows and control chords, so
// the two lists feel the same to the user.
KeyTable Mail() {
  return {{"mail_down", {"j", "down", "ctrl+n"}}, {"mail_up", {"k", "up", "ctrl+p"}},
          {"mail_page_down", {"pgdown"}},         {"mail_page_up", {"pgup"}},
          {"mail_open", {"enter"}},               {"mail_reply", {"r"}},
          {"mail_focus_pane", {"o"}},             {"mail_new", {"n"}},
          {"mail_back", {"esc", "q"}}};
}

// Has no control chords for movement, unlike Mail. Both esc and q close it, as they do in the mail
// and inbox tables.
KeyTable Transfers() {
  return {{"transfers_down", {"j", "down"}}, {"transfers_up", {"k", "up"}},
          {"transfers_pause", {"p"}},        {"transfers_cancel", {"x"}},
          {"transfers_retry", {"r"}},        {"transfers_clear", {"c"}},
          {"transfers_answer", {"enter"}},   {"transfers_close", {"esc", "q"}}};
}

// None of these four keys is in copyModeFixedKeys. A default chosen from that list would make
// CopyModeProblems report the shipped bindings themselves.
KeyTable CopyMode() {
  return {{"copy_mode_line_start", {"home"}}, {"copy_mode_line_end", {"end"}},
          {"edit_scrollback", {"ctrl+g"}},    {"hints", {"s"}}};
}

// These keys stay clear of reviewFixedKeys for the same reason: ReviewProblems would report any
// that overlap. Lower case acts on a hunk and upper case on a file, as with a and A.
KeyTable Review() {
  return {{"review_next_hunk", {"]"}},    {"review_prev_hunk", {"["}},
          {"review_next_file", {"}"}},    {"review_prev_file", {"{"}},
          {"review_stage_hunk", {"a"}},   {"review_unstage_hunk", {"d"}},
          {"review_stage_file", {"A"}},   {"review_unstage_file", {"D"}},
          {"review_undo_stage", {"z"}}};
}

}  // namespace

// The flag is a parameter, not read from the host, so the table for either platform can be built
// anywhere. For d = 3 on a Mac the keys are "opt+3", "opt+shift+3" and "ctrl+opt+3"; elsewhere alt
// takes the place of opt.
KeyTable defaultWorkspaceKeybindsFor(bool mac) {
  std::string alt = mac ? "opt+" : "alt+";
  KeyTable t;
  for (int d = 1; d <= 9; ++d) {
    t["switch_workspace_" + N(d)] = {alt + N(d)};
    t["move_and_follow_" + N(d)] = {alt + "shift+" + N(d)};
    t["send_to_workspace_" + N(d)] = {"ctrl+" + alt + N(d)};
  }
  return t;
}

// Only the four preselect actions depend on the platform. Symbols typed with Shift are listed in
// both forms, such as "<" and "shift+,", so that either report of the key matches. The unshifted
// "." , "[" and "]" belong to other actions, so dropping the Shift changes which edge is resized.
KeyTable defaultLayoutKeybindsFor(bool mac) {
  std::string alt = mac ? "opt+" : "alt+";
  return {{"snap_left", {"h"}},
          {"snap_right", {"l"}},
          {"focus_down", {"j"}},
          {"focus_up", {"k"}},
          {"snap_fullscreen", {"f"}},
          {"unsnap", {"u"}},
          {"toggle_tiling", {"t"}},
          {"swap_left", {"H", "ctrl+left"}},
          {"swap_right", {"L", "ctrl+right"}},
          {"swap_up", {"K", "ctrl+up"}},
          {"swap_down", {"J", "ctrl+down"}},
          {"resize_master_shrink", {"<", "shift+,"}},
          {"resize_master_grow", {">", "shift+."}},
          {"resize_height_shrink", {"{", "shift+["}},
          {"resize_height_grow", {"}", "shift+]"}},
          {"resize_master_grow_left", {"."}},
          {"resize_height_shrink_top", {"["}},
          {"resize_height_grow_top", {"]"}},
          {"split_horizontal", {"-"}},
          {"split_vertical", {"|", "\\"}},
          {"rotate_split", {"R"}},
          {"equalize_splits", {"="}},
          {"preselect_left", {alt + "h"}},
          {"preselect_right", {alt + "l"}},
          {"preselect_up", {alt + "k"}},
          {"preselect_down", {alt + "j"}}};
}

// Every key here except "middle" carries a modifier, which leaves plain typing free for the
// program in the pane. The focus keys use alt on every platform; the actions that differ are set
// in the branch below.
KeyTable defaultTerminalModeKeybindsFor(bool mac) {
  KeyTable t = {{"terminal_focus_left", {"alt+left"}},
                {"terminal_focus_right", {"alt+right"}},
                {"terminal_focus_up", {"alt+up"}},
                {"terminal_focus_down", {"alt+down"}},
                {"terminal_scroll_up", {"shift+up"}},
                {"terminal_scroll_down", {"shift+down"}},
                {"terminal_scroll_page_up", {"shift+pgup"}},
                {"terminal_scroll_page_down", {"shift+pgdown"}},
                {"terminal_paste_host", {"ctrl+shift+v", "super+v", "shift+super+v", "middle"}}};
  // Both branches must set the same four actions, or one platform would lack a binding. On a Mac
  // the window keys gain an opt+tab form but keep alt+n and alt+p as second choices.
  if (mac) {
    t["terminal_next_window"] = {"opt+tab", "alt+n"};
    t["terminal_prev_window"] = {"opt+shift+tab", "alt+p"};
    t["terminal_exit_mode"] = {"opt+esc"};
    t["pick_path"] = {"opt+;"};
  } else {
    t["terminal_next_window"] = {"alt+n"};
    t["terminal_prev_window"] = {"alt+p"};
    t["terminal_exit_mode"] = {"alt+esc"};
    t["pick_path"] = {"alt+;"};
  }
  return t;
}

// These three wrappers fix the flag to the platform of the running host; the variants that take a
// flag do the work.
KeyTable getDefaultWorkspaceKeybinds() { return defaultWorkspaceKeybindsFor(macOSHost); }
KeyTable getDefaultLayoutKeybinds() { return defaultLayoutKeybindsFor(macOSHost); }
KeyTable getDefaultTerminalModeKeybinds() { return defaultTerminalModeKeybindsFor(macOSHost); }

// Movement has both letters and named keys, and reordering uses the shifted form of each: j or
// down moves, J or "shift+down" reorders. Both esc and s leave the sidebar, and s is also the
// focus_sidebar key in WindowManagement, so one key goes in and out.
KeyTable getDefaultSidebarKeybinds() {
  KeyTable t = {{"cursor_down", {"j", "down"}},  {"cursor_up", {"k", "up"}},
                {"first", {"g", "home"}},        {"last", {"G", "end"}},
                {"expand", {"l", "right"}},      {"collapse", {"h", "left"}},
                {"activate", {"enter"}},         {"reorder_down", {"J", "shift+down"}},
                {"reorder_up", {"K", "shift+up"}}, {"section", {"tab", "shift+tab"}},
                {"switch_edge", {"e"}},          {"agents_filter", {"f"}},
                {"agents_sort", {"o"}},          {"mail", {"i"}},
                {"palette", {"/"}},              {"file_search", {"ctrl+f"}},
                {"narrow", {"<"}},               {"widen", {">"}},
                {"new_session", {"n"}},          {"new_window", {"t"}},
                {"rename", {"r"}},               {"accent", {"c"}},
                {"kill", {"x"}},                 {"menu", {"m"}},
                {"help", {"?"}},                 {"exit", {"esc", "s"}}};
  // The digits give direct jumps, for example jump_3 on 3, so no other sidebar action can use
  // them.
  for (int d = 1; d <= 9; ++d) t["jump_" + N(d)] = {N(d)};
  return t;
}

// The fullest of the single-key tables: w is the only lower-case letter still unused, and no key
// appears twice. Case separates related actions, as with a for inbox_allow and A for
// inbox_allow_always, so a lost Shift changes the meaning.
KeyTable getDefaultInboxKeybinds() {
  return {{"inbox_down", {"j", "down", "ctrl+n"}}, {"inbox_up", {"k", "up", "ctrl+p"}},
          {"inbox_page_down", {"pgdown"}},         {"inbox_page_up", {"pgup"}},
          {"inbox_first", {"g", "home"}},          {"inbox_last", {"G", "end"}},
          {"inbox_go", {"enter"}},                 {"inbox_peek", {"space"}},
          {"inbox_dismiss", {"d", "delete"}},      {"inbox_reply", {"r"}},
          {"inbox_resume", {"y"}},                 {"inbox_pass_on", {"p"}},
          {"inbox_filter", {"f"}},                 {"inbox_select", {"/"}},
          {"inbox_mailbox", {"m"}},                {"inbox_close", {"esc", "q"}},
          {"inbox_write", {"tab", "i"}},           {"inbox_sort", {"s"}},
          {"inbox_view_pane", {"ctrl+]"}},         {"inbox_review", {"v"}},
          {"inbox_snooze", {"z"}},                 {"inbox_undo", {"u"}},
          {"inbox_show_snoozed", {"S"}},           {"inbox_settle", {"D"}},
          {"inbox_deny_reason", {"R"}},            {"inbox_new_agent", {"n"}},
          {"inbox_compare", {"c"}},                {"inbox_board", {"b"}},
          {"inbox_take", {"t"}},                   {"inbox_stage_prev", {"H", "shift+left"}},
          {"inbox_stage_next", {"L", "shift+right"}}, {"inbox_board_layout", {"B"}},
          {"inbox_view_list", {"\\"}},             {"inbox_artifact", {"o"}},
          {"inbox_detail_down", {"J", "ctrl+d"}},  {"inbox_detail_up", {"K", "ctrl+u"}},
          {"inbox_allow", {"a"}},                  {"inbox_allow_always", {"A"}},
          {"inbox_open", {"l", "right"}},          {"inbox_back", {"h", "left"}},
          {"inbox_help", {"?"}},                   {"inbox_mark", {"x"}},
          {"inbox_mark_all", {"*"}},               {"inbox_tab_prev", {"["}},
          {"inbox_tab_next", {"]"}},               {"inbox_expand", {"e"}},
          {"inbox_fold", {"F"}},                   {"inbox_prompt_prev", {"{"}},
          {"inbox_prompt_next", {"}"}},            {"inbox_child", {"."}}};
}

// Here plain j and k move by a line, and the half-page actions take the letters d and u as well as
// J and K. The keys v, f and t keep the actions they have in QuickLook, so they work the same on
// both levels; change them in both tables.
KeyTable getDefaultQuickLookInsideKeybinds() {
  return {{"line_down", {"j", "down"}},   {"line_up", {"k", "up"}},
          {"column_left", {"h", "left"}}, {"column_right", {"l", "right"}},
          {"open_details", {"enter"}},    {"next_view", {"v"}},
          {"half_down", {"d", "ctrl+d", "J", "pgdown"}},
          {"half_up", {"u", "ctrl+u", "K", "pgup"}},
          {"start", {"g", "home"}},       {"end", {"G", "end"}},
          {"go_back", {"esc", "tab"}},    {"full_size", {"f"}},
          {"find", {"/"}},                {"find_next", {"n"}},
          {"find_prev", {"N"}},           {"go_to", {":"}},
          {"wrap", {"w"}},                {"filmstrip", {"t"}},
          {"copy_mode", {"["}}};
}

// Every chord carries ctrl or alt, so plain typing is never taken. Many action names, such as
// new_window and toggle_zoom, also occur in other tables with other keys; a binding belongs to its
// table and not to the action alone. Shift matters here: "ctrl+=" is gui_font_bigger, while
// "ctrl+shift+=" is equalize_splits.
KeyTable getDefaultGUIKeybinds() {
  KeyTable t = {{"command_palette", {"ctrl+shift+p"}},
                {"gui_inbox", {"ctrl+shift+i"}},
                {"prefix_next_attention", {"ctrl+shift+j"}},
                {"gui_switcher", {"ctrl+tab"}},
                {"gui_switcher_back", {"ctrl+shift+tab"}},
                {"new_window", {"ctrl+shift+t"}},
                {"split_vertical", {"ctrl+shift+d"}},
                {"split_horizontal", {"ctrl+shift+e"}},
                {"close_window", {"ctrl+shift+w"}},
                {"gui_split_root_right", {"ctrl+shift+alt+d"}},
                {"gui_split_root_down", {"ctrl+shift+alt+e"}},
                {"toggle_zoom", {"ctrl+shift+z"}},
                {"gui_pane_picker", {"ctrl+shift+space"}},
                {"terminal_focus_left", {"alt+left"}},
                {"terminal_focus_right", {"alt+right"}},
                {"terminal_focus_up", {"alt+up"}},
                {"terminal_focus_down", {"alt+down"}},
                {"gui_resize_left", {"alt+shift+left"}},
                {"gui_resize_right", {"alt+shift+right"}},
                {"gui_resize_up", {"alt+shift+up"}},
                {"gui_resize_down", {"alt+shift+down"}},
                {"swap_left", {"ctrl+shift+alt+left"}},
                {"swap_right", {"ctrl+shift+alt+right"}},
                {"swap_up", {"ctrl+shift+alt+up"}},
                {"swap_down", {"ctrl+shift+alt+down"}},
                {"equalize_splits", {"ctrl+shift+="}},
                {"rotate_split", {"ctrl+shift+r"}},
                {"gui_toggle_float", {"ctrl+shift+alt+f"}},
                {"toggle_multifocus_active", {"ctrl+shift+alt+i"}},
                {"gui_reopen_closed", {"ctrl+shift+u"}},
                {"prev_session", {"ctrl+shift+["}},
                {"next_session", {"ctrl+shift+]"}},
                {"gui_find", {"ctrl+shift+f"}},
                {"gui_copy_mode", {"ctrl+shift+x"}},
                {"gui_toggle_sidebar", {"ctrl+shift+b"}},
                {"gui_copy", {"ctrl+shift+c"}},
                {"gui_paste", {"ctrl+shift+v"}},
                {"gui_keys", {"ctrl+shift+/"}},
                {"gui_quit", {"ctrl+shift+q"}},
                {"gui_font_bigger", {"ctrl+="}},
                {"gui_font_smaller", {"ctrl+-"}},
                {"gui_font_reset", {"ctrl+0"}}};
  // Reuses the action names of defaultWorkspaceKeybindsFor with other chords: for d = 3,
  // move_and_follow_3 is "ctrl+shift+alt+3" here and "alt+shift+3" there. These use alt on every
  // platform.
  for (int d = 1; d <= 9; ++d) {
    t["switch_workspace_" + N(d)] = {"alt+" + N(d)};
    t["move_and_follow_" + N(d)] = {"ctrl+shift+alt+" + N(d)};
    t["send_to_workspace_" + N(d)] = {"ctrl+alt+" + N(d)};
  }
  return t;
}

// Returns a new config by value, so a caller can change it without touching later results.
// KelvoPrefix is not assigned here and keeps whatever a new KeybindingsConfig holds.
KeybindingsConfig DefaultKeybindingsFor(bool mac) {
  KeybindingsConfig kb;
  // The same key that isLeader assumes when the setting is empty. Change both together, or an
  // empty setting would no longer mean the default.
  kb.LeaderKey = "ctrl+b";
  kb.WindowManagement = WindowManagement();
  kb.Workspaces = defaultWorkspaceKeybindsFor(mac);
  kb.Layout = defaultLayoutKeybindsFor(mac);
  kb.ModeControl = ModeControl();
  kb.System = {{"toggle_spotlight", {"B"}}};
  // The section exists but starts without bindings; keybindTableByName still finds it.
  kb.Navigation = {};
  kb.RestoreMinimized = RestoreMinimized();
  kb.PrefixMode = PrefixMode();
  kb.WindowPrefix = WindowPrefix();
  kb.MinimizePrefix = MinimizePrefix();
  kb.WorkspacePrefix = WorkspacePrefix();
  kb.DebugPrefix = DebugPrefix();
  kb.TapePrefix = TapePrefix();
  kb.LayoutPrefix = LayoutPrefix();
  kb.TerminalMode = defaultTerminalModeKeybindsFor(mac);
  // The chord ctrl+p appears here, in Script and in Lists with a different action each time. That
  // is possible because every section is a table of its own.
  kb.Global = {{"command_palette", {"ctrl+p"}}, {"launcher", {"alt+space"}}};
  kb.Script = {{"script_pause", {"ctrl+p"}}};
  kb.Lists = Lists();
  kb.Sidebar = getDefaultSidebarKeybinds();
  kb.SidebarFiles = SidebarFiles();
  kb.SidebarAgents = SidebarAgents();
  kb.QuickLook = QuickLook();
  kb.QuickLookInside = getDefaultQuickLookInsideKeybinds();
  kb.Inbox = getDefaultInboxKeybinds();
  kb.InboxPeek = InboxPeek();
  kb.Mail = Mail();
  kb.Transfers = Transfers();
  kb.CopyMode = CopyMode();
  kb.Review = Review();
  kb.GUI = getDefaultGUIKeybinds();
  return kb;
}

KeybindingsConfig DefaultKeybindings() { return DefaultKeybindingsFor(macOSHost); }

// Gives the section names with their config members. The rows hold pointers to members, not to one
// config, so the same list serves any KeybindingsConfig passed to Of.
const std::array<keybindTable, 31>& keybindTables() {
  using K = KeybindingsConfig;
  // The size must match the number of rows. Too many rows fail to compile, but too few compile and
  // leave value-initialised rows at the end that name no section. The list is built once, on the
  // first call.
  static const std::array<keybindTable, 31> t = {{
      {"window_management", &K::WindowManagement},
      {"workspaces", &K::Workspaces},
      {"layout", &K::Layout},
      {"mode_control", &K::ModeControl},
      {"system", &K::System},
      {"navigation", &K::Navigation},
      {"restore_minimized", &K::RestoreMinimized},
      {"prefix_mode", &K::PrefixMode},
      {"window_prefix", &K::WindowPrefix},
      {"minimize_prefix", &K::MinimizePrefix},
      {"workspace_prefix", &K::WorkspacePrefix},
      {"debug_prefix", &K::DebugPrefix},
      {"tape_prefix", &K::TapePrefix},
      {"layout_prefix", &K::LayoutPrefix},
      {"kelvo_prefix", &K::KelvoPrefix},
      {"terminal_mode", &K::TerminalMode},
      {"sidebar", &K::Sidebar},
      {"sidebar_files", &K::SidebarFiles},
      {"sidebar_agents", &K::SidebarAgents},
      {"quick_look", &K::QuickLook},
      {"quick_look_inside", &K::QuickLookInside},
      {"inbox", &K::Inbox},
      {"inbox_peek", &K::InboxPeek},
      {"mail", &K::Mail},
      {"transfers", &K::Transfers},
      {"copy_mode", &K::CopyMode},
      {"review", &K::Review},
      {"gui", &K::GUI},
      {"global", &K::Global},
      {"script", &K::Script},
      {"lists", &K::Lists},
  }};
  return t;
}

// Matches the name exactly, case included, and returns nullptr for an unknown section, so callers
// must test the result. The pointer leads into kb itself: writes through it change that config,
// and it is valid only as long as kb lives.
KeyTable* keybindTableByName(KeybindingsConfig& kb, std::string_view name) {
  for (const auto& row : keybindTables()) {
    if (row.name == name) return &row.Of(kb);
  }
  return nullptr;
}

}  // namespace kelvo::config
