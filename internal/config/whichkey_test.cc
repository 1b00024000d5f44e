/*
 * Checks the which-key card in steps, from the label of one chord, through runs of digits and
 * arrows, to whole menus built from a registry. The fixture binds a small set of keys, so each
 * expected row can be traced back to its bindings, and tests look rows up by group title and
 * action. A test that edits the bindings must reload the registry before the menu shows the
 * change. The last test passes no registry and so gets the default one.
 */
#include "internal/config/whichkey.h"

#include <gtest/gtest.h>

#include "internal/config/startup.h"

namespace kelvo::config {
namespace {

// The result points into gs, so it is usable only while that vector lives unchanged. A null result
// is also an expected outcome: tests use it to show that a group was left out.
const KeybindingGroup* group(const std::vector<KeybindingGroup>& gs, const std::string& title) {
  for (const auto& g : gs) {
    if (g.Title == title) return &g;
  }
  return nullptr;
}

// A merged row carries one action only. The nine workspace switches share the row found under
// switch_workspace_1, and a lookup of switch_workspace_2 would give null.
const Keybinding* rowFor(const KeybindingGroup& g, const std::string& action) {
  for (const auto& b : g.Bindings) {
    if (b.Action == action) return &b;
  }
  return nullptr;
}

TEST(WhichKeyTest, KeyLabels) {
  struct Case {
    std::string key, want;
  };
  // The plus sign is both separator and key: alone it is the key, and in "ctrl++" the last one is.
  // Named keys and modifiers get display forms, while single letters keep their case, since F and
  // f are different keys. "f12" is a function key but "fx" is not, and the two-byte é must come
  // through whole.
  for (const Case& c : std::vector<Case>{{"+", "+"},
                                         {"ctrl++", "Ctrl++"},
                                         {"F", "F"},
                                         {"fx", "fx"},
                                         {"f12", "F12"},
                                         {"escape", "Esc"},
                                         {"cmd+shift+k", "Cmd+Shift+k"},
                                         {"ctrl+b", "Ctrl+b"},
                                         {"alt+left", "Alt+←"},
                                         {"shift+tab", "Shift+Tab"},
                                         {"enter", "↵"},
                                         {"pgdown", "PgDn"},
                                         {"é", "é"},
                                         {"opt+x", "Opt+x"}}) {
    EXPECT_EQ(KeyLabel(c.key), c.want) << c.key;
  }
  EXPECT_EQ(joinKeyLabels({"ctrl+a", "up"}), "Ctrl+a/↑");
}

TEST(WhichKeyTest, NumberedLabels) {
  EXPECT_EQ(numberedLabel({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), "1-9");
  // Symbols count as shifted digits by their place on a US keyboard, from ! for 1 to ( for 9, so
  // the run reads the same as shift+1 to shift+9.
  EXPECT_EQ(numberedLabel({"!", "@", "#", "$", "%", "^", "&", "*", "("}), "Shift+1-9");
  EXPECT_EQ(numberedLabel({"shift+1", "shift+2"}), "Shift+1-2");
  // A key that is no digit ends the run: 1 and 2 fold to 1-2, x stands alone, and 4 starts a new
  // run of one.
  EXPECT_EQ(numberedLabel({"1", "2", "x", "4"}), "1-2/x/4");
  // The empty key is dropped without leaving a slash, yet 5 does not follow 3, so it stays outside
  // the run.
  EXPECT_EQ(numberedLabel({"1", "2", "3", "", "5"}), "1-3/5");
  // A run needs one shift state throughout. Here ! is a shifted 1, so it joins neither neighbour,
  // and as a lone key it keeps its own symbol.
  EXPECT_EQ(numberedLabel({"1", "!", "3"}), "1/!/3");
  EXPECT_FALSE(digitKey("shift+!").ok);  // no symbol after a shift prefix
  EXPECT_TRUE(digitKey("shift+1").shifted);
  // The first value is the modifier prefix that all the arrow labels share, the second whether
  // they can be folded at all. Different prefixes or a label that is no arrow, as in the two cases
  // below, refuse the fold.
  auto [m, ok] = arrowGroup({"Alt+←", "Alt+↑"});
  EXPECT_TRUE(ok);
  EXPECT_EQ(m, "Alt+");
  EXPECT_FALSE(arrowGroup({"Alt+←", "Ctrl+↑"}).second);
  EXPECT_FALSE(arrowGroup({"h", "↑"}).second);
}

// Holds a registry with just the bindings below, so a group or row missing from a menu means that
// nothing here binds it.
class WhichKeyMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& p = cfg_.Keybindings.PrefixMode;
    p["new_workspace"] = {"c"};
    p["next_workspace"] = {"n"};  // prev_workspace is unbound: the row breaks up
    for (int i = 1; i <= 9; i++) p["switch_workspace_" + std::to_string(i)] = {std::to_string(i)};
    p["terminal_focus_left"] = {"alt+left"};
    p["terminal_focus_up"] = {"alt+up"};
    p["terminal_focus_down"] = {"alt+down"};
    p["terminal_focus_right"] = {"alt+right"};
    p["resize_pane_left_5"] = {"h"};
    p["resize_pane_up_5"] = {"k"};
    p["resize_pane_down_5"] = {"j"};
    p["resize_pane_right_5"] = {"l"};
    p["prefix_detach"] = {"d"};
    p["prefix_quit"] = {"q"};
    p["prefix_exit_mode"] = {"esc"};
    p["nest"] = {"N"};
    p["prefix_selection"] = {"["};
    p["paste_image"] = {"]"};
    p["paste_buffer"] = {"P"};
    p["prefix_window"] = {"t"};
    p["prefix_toggle_sidebar"] = {"s"};
    p["prefix_toggle_other_rail"] = {"S"};
    p["prefix_toggle_spotlight"] = {"ctrl+s"};
    p["reload_config"] = {"R", "ctrl+r"};
    // The minimize menu reads its own scope, so keys 1 to 3 can be used here again without
    // clashing with the workspace switches.
    cfg_.Keybindings.MinimizePrefix["minimize_prefix_focused"] = {"m"};
    for (int i = 1; i <= 3; i++) {
      cfg_.Keybindings.MinimizePrefix["minimize_prefix_restore_" + std::to_string(i)] = {
          std::to_string(i)};
    }
    // Built after the maps are filled, because later edits to cfg_ reach the menus only through
    // Reload.
    reg_ = NewKeybindRegistry(cfg_);
  }

  // Declared before reg_, so the configuration is destroyed after the registry built from it.
  UserConfig cfg_;
  std::unique_ptr<KeybindRegistry> reg_;
};

TEST_F(WhichKeyMenuTest, LeaderRows) {
  MenuState st;
  auto gs = PrefixMenuGroups(reg_.get(), "", st);
  const KeybindingGroup* ws = group(gs, "Workspaces");
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->Bindings.front(), (Keybinding{"c", "New workspace", false, "new_workspace"}));
  // Only next_workspace is bound: its own row with its own description.
  EXPECT_EQ(*rowFor(*ws, "next_workspace"),
            (Keybinding{"n", "Next workspace", false, "next_workspace"}));
  EXPECT_EQ(rowFor(*ws, "prev_workspace"), nullptr);
  // Nine actions with the keys 1 to 9 fold into one row, which takes the action of the first.
  EXPECT_EQ(*rowFor(*ws, "switch_workspace_1"),
            (Keybinding{"1-9", "Go to workspace", false, "switch_workspace_1"}));
  EXPECT_EQ(group(gs, "Windows"), nullptr);  // nothing bound there: no group

  const KeybindingGroup* panes = group(gs, "Panes");
  ASSERT_NE(panes, nullptr);
  // The four chords share the prefix Alt+, so it is written once before the arrows. The resize
  // keys are plain letters and are joined with slashes instead.
  EXPECT_EQ(rowFor(*panes, "terminal_focus_left")->Key, "Alt+←↑↓→");
  EXPECT_EQ(rowFor(*panes, "resize_pane_left_5")->Key, "h/k/j/l");

  const KeybindingGroup* sessions = group(gs, "Sessions");
  ASSERT_NE(sessions, nullptr);
  // With Daemon false there is no session to detach from, so quitting is the last row and is
  // worded for the whole application.
  EXPECT_EQ(sessions->Bindings.back().Description, "Quit application");

  const KeybindingGroup* modes = group(gs, "Modes");
  ASSERT_NE(modes, nullptr);
  // Outside the daemon, prefix_detach leads this row, and its key d comes before those of
  // prefix_exit_mode and nest. The merged row is therefore found under prefix_detach.
  EXPECT_EQ(modes->Bindings[0].Action, "prefix_detach");
  EXPECT_EQ(modes->Bindings[0].Key, "d/Esc/N");
  EXPECT_EQ(modes->Bindings[0].Description, "Window/nest mode");
  EXPECT_EQ(rowFor(*modes, "prefix_selection")->Description, "Copy/paste image/buffer");
  EXPECT_EQ(rowFor(*modes, "prefix_toggle_sidebar")->Key, "s/S/Ctrl+s");

  const KeybindingGroup* menus = group(gs, "Menus");
  ASSERT_NE(menus, nullptr);
  EXPECT_TRUE(rowFor(*menus, "prefix_window")->Submenu);
  // Two keys of one action are joined in the order they were bound.
  EXPECT_EQ(rowFor(*group(gs, "Tools"), "reload_config")->Key, "R/Ctrl+r");
  EXPECT_EQ(group(gs, "Other"), nullptr);
}

TEST_F(WhichKeyMenuTest, StateChangesTheRows) {
  MenuState st;
  st.Daemon = true;
  st.MultiCopy = 2;
  st.Spotlight = true;
  auto gs = PrefixMenuGroups(reg_.get(), "", st);
  const KeybindingGroup* sessions = group(gs, "Sessions");
  // Stops the test before size() - 2 could wrap around on a shorter list.
  ASSERT_GE(sessions->Bindings.size(), 2u);
  EXPECT_EQ(sessions->Bindings[sessions->Bindings.size() - 2].Description, "Detach session");
  EXPECT_EQ(sessions->Bindings.back().Description, "Quit menu");
  const KeybindingGroup* modes = group(gs, "Modes");
  // In the daemon, detaching has its own row under Sessions, so the Modes row now starts with
  // prefix_exit_mode.
  EXPECT_EQ(modes->Bindings[0].Action, "prefix_exit_mode");
  EXPECT_EQ(rowFor(*modes, "prefix_selection")->Description, "Multi copy (2)/paste image/buffer");
  EXPECT_EQ(rowFor(*modes, "prefix_toggle_sidebar")->Description, "Sidebar/other/spotlight off");

  // The state-dependent texts of the parts, seen through the designed sections.
  auto secs = menuSections("", st);
  // menuSections takes no registry, so unbound actions do not shift its positions and a section
  // can be picked by index. The title check shows that index 4 is still the one meant.
  EXPECT_EQ(secs[4].title, "Modes");
  EXPECT_EQ(secs[4].rows[1].parts[0].desc, "Multi copy (2)");
  EXPECT_EQ(secs[4].rows[3].parts[2].desc, "Spotlight off");
  // A count below 1 means that no multi-copy is under way, so the plain wording comes back.
  st.MultiCopy = 0;
  EXPECT_EQ(menuSections("", st)[4].rows[1].desc, "Copy/paste image/buffer");
}

TEST_F(WhichKeyMenuTest, OtherGroupAndSubMenus) {
  // Two keys on one unlisted action must give one row, not two.
  cfg_.Keybindings.PrefixMode["not_in_any_table"] = {"z", "ctrl+z"};
  cfg_.Keybindings.MinimizePrefix["unlisted_minimize"] = {"u"};
  reg_->Reload(cfg_);
  auto gs = PrefixMenuGroups(reg_.get(), "", MenuState{});
  ASSERT_FALSE(gs.empty());
  EXPECT_EQ(gs.back().Title, "Other");
  // Just one row: unlisted_minimize belongs to the minimize scope and must not leak into the
  // leader menu.
  ASSERT_EQ(gs.back().Bindings.size(), 1u);
  EXPECT_EQ(gs.back().Bindings[0].Key, "z/Ctrl+z");
  EXPECT_EQ(gs.back().Bindings[0].Action, "not_in_any_table");

  MenuState st;
  // Zero is a real count and is shown; only a negative value hides it, as checked further down.
  st.Minimized = 0;
  auto mins = PrefixMenuGroups(reg_.get(), "minimize", st);
  ASSERT_EQ(mins.size(), 1u);
  EXPECT_EQ(mins[0].Title, "");
  EXPECT_EQ(*rowFor(mins[0], "minimize_prefix_restore_1"),
            (Keybinding{"1-3", "Restore window (0 minimized)", false, "minimize_prefix_restore_1"}));
  // In a submenu the unlisted action goes to the end of the single untitled group, with no
  // separate "Other".
  EXPECT_EQ(mins[0].Bindings.back().Action, "unlisted_minimize");
  st.Minimized = -1;
  // The temporary vector lives until the end of this statement, so the row pointer may be read
  // here but not kept.
  EXPECT_EQ(rowFor(PrefixMenuGroups(reg_.get(), "minimize", st)[0], "minimize_prefix_restore_1")
                ->Description,
            "Restore window");

  EXPECT_TRUE(PrefixMenuGroups(reg_.get(), "no-such-menu", MenuState{}).empty());
}

TEST_F(WhichKeyMenuTest, ShadowedAndUnboundNeverReachTheCard) {
  cfg_.Keybindings.PrefixMode["zz_shadowed"] = {"c"};  // new_workspace holds c
  // An empty key string counts as no binding. This action is in no table, so it tests the appended
  // rows, while rename_workspace below tests the table rows.
  cfg_.Keybindings.PrefixMode["zz_unbound"] = {""};
  cfg_.Keybindings.PrefixMode["rename_workspace"] = {""};  // listed in a table, unbound
  reg_->Reload(cfg_);
  for (const KeybindingGroup& g : PrefixMenuGroups(reg_.get(), "", MenuState{})) {
    for (const Keybinding& b : g.Bindings) {
      EXPECT_NE(b.Action, "zz_shadowed") << g.Title;
      EXPECT_NE(b.Action, "zz_unbound") << g.Title;
      EXPECT_NE(b.Action, "rename_workspace") << g.Title;
    }
  }
  // Both unlisted actions were dropped, so the group has no rows and must not appear as a bare
  // title.
  EXPECT_EQ(group(PrefixMenuGroups(reg_.get(), "", MenuState{}), "Other"), nullptr);
}

TEST_F(WhichKeyMenuTest, ReloadClearsTheCache) {
  auto before = PrefixMenuGroups(reg_.get(), "", MenuState{});
  EXPECT_EQ(before.front().Bindings.front().Key, "c");
  // Edits the configuration only. The registry still serves the live scope cached by the first
  // call, so the label stays c until Reload.
  cfg_.Keybindings.PrefixMode["new_workspace"] = {"ctrl+c"};
  EXPECT_EQ(PrefixMenuGroups(reg_.get(), "", MenuState{}).front().Bindings.front().Key, "c")
      << "the cache holds until the mappings are rebuilt";
  reg_->Reload(cfg_);
  EXPECT_EQ(PrefixMenuGroups(reg_.get(), "", MenuState{}).front().Bindings.front().Key, "Ctrl+c");
}

TEST(WhichKeyDefaultTest, DefaultRegistryBuildsAMenu) {
  auto gs = PrefixMenuGroups(nullptr, "", MenuState{});
  ASSERT_FALSE(gs.empty());
  const KeybindingGroup* windows = group(gs, "Windows");
  ASSERT_NE(windows, nullptr);
  // In the default bindings c creates a window, unlike in the fixture, where it creates a
  // workspace.
  EXPECT_EQ(*rowFor(*windows, "prefix_new_window"),
            (Keybinding{"c", "Create window", false, "prefix_new_window"}));
  // Each call must return the same object, so menus without a registry share one instance and its
  // cache.
  EXPECT_EQ(&defaultMenuRegistry(), &defaultMenuRegistry());
}

}  // namespace
}  // namespace kelvo::config
