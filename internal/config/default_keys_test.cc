/*
 * Pins the built-in key tables and the action descriptions to exact values, so a changed binding,
 * count or wording shows up as a failing test. Most binding tests build a fresh configuration with
 * an explicit host flag, which makes their results the same on every machine, and then read it
 * through the section index or the named fields. Keys are also fed back through the validator that
 * user bindings go through, and action names are looked up in the description table, which ties
 * the tables to each other. The tests share no state and can run in any order.
 */
#include "internal/config/default_keys.h"

#include <gtest/gtest.h>

#include "internal/config/actions.h"
#include "internal/config/keys.h"

namespace kelvo::config {
namespace {

// Adding or removing a built-in action changes its section's count here. The case list names all
// 31 sections, including the two that start empty, navigation and kelvo_prefix.
TEST(DefaultKeysTest, SectionSizes) {
  KeybindingsConfig kb = DefaultKeybindingsFor(false);
  struct Case {
    std::string section;
    size_t actions;
  };
  for (const auto& c : std::vector<Case>{
           {"window_management", 28}, {"workspaces", 27},      {"layout", 26},
           {"mode_control", 6},       {"system", 1},           {"navigation", 0},
           {"restore_minimized", 9},  {"prefix_mode", 77},     {"window_prefix", 8},
           {"minimize_prefix", 12},   {"workspace_prefix", 20}, {"debug_prefix", 5},
           {"tape_prefix", 5},        {"layout_prefix", 22},   {"kelvo_prefix", 0},
           {"terminal_mode", 13},     {"global", 2},           {"script", 1},
           {"lists", 6},              {"sidebar", 35},         {"sidebar_files", 14},
           {"sidebar_agents", 6},     {"quick_look", 8},       {"quick_look_inside", 19},
           {"inbox", 50},             {"inbox_peek", 7},       {"mail", 9},
           {"transfers", 8},          {"copy_mode", 4},        {"review", 9},
           {"gui", 69}}) {
    KeyTable* t = keybindTableByName(kb, c.section);
    // The fatal form stops the test before the next line would dereference a null table.
    ASSERT_NE(t, nullptr) << c.section;
    EXPECT_EQ(t->size(), c.actions) << c.section;
  }
  EXPECT_EQ(keybindTables().size(), 31u);
  EXPECT_EQ(keybindTables()[0].name, "window_management");
  // Index order is the walking order, which differs from the order of the cases above: "lists" is
  // last in the index although "gui" ends the case list.
  EXPECT_EQ(keybindTables()[30].name, "lists");
  EXPECT_EQ(kb.LeaderKey, "ctrl+b");
  EXPECT_TRUE(kb.Command.empty());
  EXPECT_FALSE(kb.Repeat.has_value());
  EXPECT_FALSE(kb.Lock.has_value());
}

// Looking up a missing action yields an empty key list, so a renamed action fails as a mismatch
// against the expected keys. List order counts too: {"home", "g"} would not equal {"g", "home"}.
TEST(DefaultKeysTest, SampleBindings) {
  KeybindingsConfig kb = DefaultKeybindingsFor(false);
  using K = std::vector<std::string>;
  EXPECT_EQ(kb.Sidebar["first"], (K{"g", "home"}));
  EXPECT_EQ(kb.Sidebar["last"], (K{"G", "end"}));
  // Some actions carry two spellings of one press on a US layout: "<" is shift with the comma key,
  // just as "shift+9" further down is "(".
  EXPECT_EQ(kb.Layout["resize_master_shrink"], (K{"<", "shift+,"}));
  EXPECT_EQ(kb.Layout["split_vertical"], (K{"|", "\\"}));
  EXPECT_EQ(kb.RestoreMinimized["restore_minimized_9"], (K{"shift+9", "("}));
  EXPECT_EQ(kb.WorkspacePrefix["workspace_prefix_move_2"], K{"@"});
  // The digit stands for tens of a percent in these actions, so shift+7 belongs to the height of
  // 70.
  EXPECT_EQ(kb.LayoutPrefix["resize_height_70"], K{"shift+7"});
  EXPECT_EQ(kb.PrefixMode["prefix_select_0"], K{"0"});
  EXPECT_EQ(kb.Workspaces["send_to_workspace_3"], K{"ctrl+alt+3"});
  EXPECT_EQ(kb.GUI["move_and_follow_4"], K{"ctrl+shift+alt+4"});
  EXPECT_EQ(kb.GUI["gui_font_reset"], K{"ctrl+0"});
  EXPECT_EQ(kb.TerminalMode["terminal_paste_host"],
            (K{"ctrl+shift+v", "super+v", "shift+super+v", "middle"}));
}

TEST(DefaultKeysTest, HostForms) {
  using K = std::vector<std::string>;
  // Both host forms are built side by side, so each run checks the macOS bindings and the others
  // whatever machine it runs on.
  KeybindingsConfig mac = DefaultKeybindingsFor(true), other = DefaultKeybindingsFor(false);
  // The forms differ in more than the modifier's name: macOS gets opt+tab in addition to alt+n
  // here, while for the workspace and layout actions below "opt" takes the place of "alt".
  EXPECT_EQ(mac.TerminalMode["terminal_next_window"], (K{"opt+tab", "alt+n"}));
  EXPECT_EQ(other.TerminalMode["terminal_next_window"], K{"alt+n"});
  EXPECT_EQ(mac.Workspaces["move_and_follow_5"], K{"opt+shift+5"});
  EXPECT_EQ(other.Workspaces["move_and_follow_5"], K{"alt+shift+5"});
  EXPECT_EQ(mac.Layout["preselect_up"], K{"opt+k"});
  EXPECT_EQ(other.Layout["preselect_up"], K{"alt+k"});
  // Ties the getter without arguments to the host flag, which the explicit calls above never
  // touch.
  EXPECT_EQ(getDefaultTerminalModeKeybinds(), defaultTerminalModeKeybindsFor(macOSHost));
}

// Three kinds of change are made to one copy, appending a key, erasing an action and clearing a
// list, and the other copy must still hold its built-in keys. A table shared between calls would
// fail here.
TEST(DefaultKeysTest, IndependentCopies) {
  KeybindingsConfig a = DefaultKeybindings(), b = DefaultKeybindings();
  a.PrefixMode["prefix_detach"].push_back("ctrl+d");
  a.GUI.erase("gui_quit");
  EXPECT_EQ(b.PrefixMode["prefix_detach"], std::vector<std::string>{"d"});
  EXPECT_TRUE(b.GUI.contains("gui_quit"));
  KeyTable g1 = getDefaultGUIKeybinds(), g2 = getDefaultGUIKeybinds();
  g1["gui_copy"].clear();
  EXPECT_EQ(g2["gui_copy"], std::vector<std::string>{"ctrl+shift+c"});
}

// Every built-in key must read back through validation, in its own section.
TEST(DefaultKeysTest, EveryDefaultKeyValidates) {
  // The tables and the normalizer get the same host flag, so the opt+ spellings are judged by the
  // rules of the host they are meant for.
  KeybindingsConfig kb = DefaultKeybindingsFor(true);
  KeyNormalizer n(true);
  for (const auto& row : keybindTables()) {
    for (const auto& [action, keys] : row.Of(kb)) {
      for (const auto& key : keys) {
        KeyCheck c = n.ValidateSectionKey(row.name, key);
        // A failure does not end the loop, so one run lists every unreadable key with its section,
        // its action and the validator's message.
        EXPECT_TRUE(c.ok) << row.name << " " << action << " " << key << ": " << c.message;
      }
    }
  }
}

TEST(ActionsTest, Tables) {
  // The sizes and the first and last rows fix the table's extent and order, so a new action has to
  // be counted here as well.
  EXPECT_EQ(ActionDescriptions().size(), 434u);
  EXPECT_EQ(GUIActionDescriptions().size(), 22u);
  EXPECT_EQ(ActionDescriptions().front().Action, "file_search");
  EXPECT_EQ(ActionDescriptions().back().Action, "open_keybind_presets");
  struct Case {
    std::string action, description;
  };
  for (const auto& c : std::vector<Case>{
           {"select_window_3", "Select window 3"},
           {"prefix_select_0", "Jump to window 0"},
           {"resize_width_30", "Set focused window width to 30%"},
           {"snap_corner_4", "Snap to bottom-right"},
           {"send_to_workspace_9", "Send the focused pane to workspace 9"},
           {"nest", "Send every key to the pane, the leader too, until nest_exit_key"},
           {"prefix_quit", "Quit (daemon: kills session)"},
           {"file_copy", "Files: Copy the file"},
           {"inbox_board", "Agents view: Show the task board"},
           {"review_undo_stage", "Review: Undo the last stage"},
           // Rows whose wording people meet in help, menus and the palette.
           {"hold_window_mode", "Hold for window management mode"},
           {"prefix_exit_mode", "Leave terminal mode"},
           {"terminal_exit_mode", "Exit terminal mode (to window mode)"},
           {"new_workspace", "Go to the first empty workspace"},
           {"break_pane", "Move the focused pane to the first empty workspace, and follow it"},
           {"last_pane", "Back to the previous pane"},
           {"snap_left", "Snap or focus left"},
           {"display_panes", "Label the panes and focus one by its label"},
           {"hints", "Label the text on the pane to copy it"},
           {"choose_tree", "Find a pane in every session and go to it"},
           {"goto_picker", "Go to an agent, session, workspace or pane"},
           {"file_create", "Files: new file, or a folder with a trailing /"},
           {"inbox_filter", "Agents view: show only what needs you, then each kind, then every agent"},
           {"inbox_select", "Agents view: search the agents, with selector terms such as harness:codex"},
           {"inbox_snooze", "Agents view: snooze what needs you on the row, then 1 to 4 for how long"}}) {
    EXPECT_EQ(ActionDescriptionOf(c.action), c.description) << c.action;
  }
  EXPECT_EQ(GUIActionDescriptionOf("gui_paste"), "Paste");

  // Panel actions carry their panel's name; no description ends with a full stop.
  const std::vector<std::pair<std::string, std::string>> panels = {
      {"file_", "Files: "},  {"transfers_", "Copies: "}, {"list_", "Lists: "},
      {"inbox_", "Agents view: "}, {"agent_", "Agents: "}, {"peek_", "Prompt: "},
      {"mail_", "Mailbox: "}, {"reorder_", "Rail: "},  {"review_", "Review: "}};
  // No prefix in the list is the start of another, so at most one label applies to an action. For
  // example, file_copy must begin with "Files: ", and "Files: Copy the file" does. An agent_
  // action needs "Agents: ", and "Agents view: " would not pass for it.
  for (const auto& row : ActionDescriptions()) {
    EXPECT_FALSE(row.Description.empty()) << row.Action;
    EXPECT_FALSE(row.Description.ends_with(".")) << row.Action;
    for (const auto& [prefix, label] : panels) {
      if (row.Action.starts_with(prefix)) {
        EXPECT_TRUE(row.Description.starts_with(label)) << row.Action;
      }
    }
  }
  // The check receives only the name, so a "command:" action counts as known without any
  // configuration that defines the command.
  EXPECT_TRUE(IsKnownAction("command:build"));
  EXPECT_TRUE(IsKnownAction("toggle_zoom"));
  // The gui actions have a description table of their own: gui_paste is described there, as
  // checked above, yet is not a known action here.
  EXPECT_FALSE(IsKnownAction("gui_paste"));
  EXPECT_FALSE(IsKnownAction("no_such_action"));
  // Every action of the built-in tables (but the panels' own and the gui's) is described.
  KeybindingsConfig kb = DefaultKeybindings();
  // The lookup result is dereferenced without a null check, so each name in this list has to be a
  // real section name.
  for (const auto& name : {"prefix_mode", "layout_prefix",
                           "terminal_mode", "inbox", "transfers", "review"}) {
    for (const auto& [action, keys] : *keybindTableByName(kb, name)) {
      EXPECT_TRUE(IsKnownAction(action)) << name << " " << action;
    }
  }
}

}  // namespace
}  // namespace kelvo::config
