#include "internal/config/fill.h"

#include <gtest/gtest.h>

#include "internal/config/default_keys.h"
#include "internal/config/defaults.h"
#include "internal/config/keys.h"

namespace kelvo::config {
namespace {

using Keys = std::vector<std::string>;

UserConfig Filled(const std::string& toml) {
  auto cfg = DecodeUserConfig(toml);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  UserConfig c = cfg ? *cfg : UserConfig{};
  fillMissingKeybinds(c, DefaultConfig());
  return c;
}

TEST(FillTest, NoKeybindingsGivesTheDefaults) {
  UserConfig c = Filled("");
  UserConfig d = DefaultConfig();
  for (const auto& row : keybindTables()) {
    EXPECT_EQ(row.Of(c.Keybindings), row.Of(d.Keybindings)) << row.name;
  }
  EXPECT_EQ(c.Keybindings.LeaderKey, "ctrl+b");
  EXPECT_TRUE(c.YieldedDefaults.empty());
  EXPECT_TRUE(c.RetiredKeybinds.empty());
}

TEST(FillTest, WorkspaceDefaultYieldsToWindowKey) {
  if (macOSHost) GTEST_SKIP() << "the default is ctrl+opt+1 on macOS";
  UserConfig c = Filled("[keybindings.window_management]\nnew_window = [\"ctrl+alt+1\"]\n");
  EXPECT_FALSE(c.Keybindings.Workspaces.contains("send_to_workspace_1"));
  EXPECT_TRUE(c.Keybindings.Workspaces.contains("send_to_workspace_2"));
  ASSERT_EQ(c.YieldedDefaults.size(), 1u);
  EXPECT_EQ(c.YieldedDefaults[0],
            (YieldedDefault{"workspaces", "send_to_workspace_1", "ctrl+alt+1", "new_window", ""}));
}

TEST(FillTest, InboxYieldsOnlyTheTakenKey) {
  UserConfig c = Filled("[keybindings.inbox]\ninbox_reply = [\"n\"]\n");
  EXPECT_FALSE(c.Keybindings.Inbox.contains("inbox_new_agent"));
  ASSERT_EQ(c.YieldedDefaults.size(), 1u);
  EXPECT_EQ(c.YieldedDefaults[0].Action, "inbox_new_agent");
  EXPECT_EQ(c.YieldedDefaults[0].TakenBy, "inbox_reply");

  c = Filled("[keybindings.inbox]\ninbox_go = [\"l\"]\n");
  EXPECT_EQ(c.Keybindings.Inbox["inbox_open"], Keys{"right"});
}

TEST(FillTest, Migrations) {
  struct Case {
    std::string toml;
    Keys detach;
    Keys exitMode;
  } cases[] = {
      {"[keybindings.prefix_mode]\nprefix_detach = [\"d\", \"esc\"]\n", {"d"}, {"esc"}},
      {"[keybindings.prefix_mode]\nprefix_detach = [\"esc\"]\n", {}, {"esc"}},
      {"[keybindings.prefix_mode]\nprefix_detach = [\"esc\"]\nprefix_exit_mode = [\"q\"]\n",
       {"esc"}, {"q"}},
  };
  for (const auto& c : cases) {
    UserConfig cfg = Filled(c.toml);
    ASSERT_TRUE(cfg.Keybindings.PrefixMode.contains("prefix_detach")) << c.toml;
    EXPECT_EQ(cfg.Keybindings.PrefixMode["prefix_detach"], c.detach) << c.toml;
    EXPECT_EQ(cfg.Keybindings.PrefixMode["prefix_exit_mode"], c.exitMode) << c.toml;
  }

  UserConfig cfg = Filled("[keybindings.inbox]\ninbox_deny_reason = [\"n\"]\n"
                          "inbox_agents = [\"a\"]\n");
  EXPECT_EQ(cfg.Keybindings.Inbox["inbox_deny_reason"], Keys{"R"});
  EXPECT_EQ(cfg.Keybindings.Inbox["inbox_new_agent"], Keys{"n"});
  EXPECT_FALSE(cfg.Keybindings.Inbox.contains("inbox_agents"));
  ASSERT_EQ(cfg.RetiredKeybinds.size(), 2u);
  EXPECT_EQ(cfg.RetiredKeybinds[0], (RetiredKeybind{"inbox", "inbox_agents", {"a"}, "inbox_write", ""}));
  EXPECT_EQ(cfg.RetiredKeybinds[1].Note,
            "n starts a new agent now, and inbox_deny_reason moved to R. To keep n, bind "
            "inbox_new_agent to another key first.");

  cfg = Filled("[keybindings.inbox]\ninbox_agents = [\"tab\"]\n"
               "[keybindings.layout]\nsnap_corner_1 = [\"1\"]\nsnap_corner_2 = [\"x\"]\n"
               "resize_master_shrink_left = [\",\"]\n");
  EXPECT_TRUE(cfg.RetiredKeybinds.empty());
  EXPECT_FALSE(cfg.Keybindings.Layout.contains("snap_corner_1"));
  EXPECT_EQ(cfg.Keybindings.Layout["snap_corner_2"], Keys{"x"});
  EXPECT_FALSE(cfg.Keybindings.Layout.contains("resize_master_shrink_left"));
}

TEST(FillTest, StaleDuplicateKeys) {
  UserConfig c = Filled("[keybindings.sidebar]\ncursor_down = [\"j\", \"G\"]\n");
  EXPECT_EQ(c.Keybindings.Sidebar["cursor_down"], (Keys{"j"}));
  EXPECT_EQ(c.Keybindings.Sidebar["last"], (Keys{"G", "end"}));
  ASSERT_EQ(c.RetiredKeybinds.size(), 1u);
  EXPECT_EQ(c.RetiredKeybinds[0],
            (RetiredKeybind{"sidebar", "cursor_down", {"G"}, "",
                            "\"G\" is the default key of last. To keep \"G\" on cursor_down, "
                            "bind last to another key."}));
  c = Filled("[keybindings.sidebar]\ncursor_down = [\"G\"]\n");
  EXPECT_EQ(c.Keybindings.Sidebar["cursor_down"], Keys{"G"});
  EXPECT_TRUE(c.RetiredKeybinds.empty());
}

TEST(FillTest, Presets) {
  UserConfig c = Filled("[keybindings]\npreset = \"emacs\"\n");
  EXPECT_EQ(c.Keybindings.PrefixMode, DefaultConfig().Keybindings.PrefixMode);
  for (const auto& y : c.YieldedDefaults) EXPECT_TRUE(y.Preset.empty());

  c = Filled("[keybindings]\npreset = \"zellij\"\nleader_key = \"ctrl+b\"\n"
             "[keybindings.prefix_mode]\nprefix_window = [\"t\"]\n");
  EXPECT_EQ(c.Keybindings.LeaderKey, "ctrl+g");  // the restated default was dropped
  EXPECT_EQ(c.Keybindings.PrefixMode["prefix_window"], Keys{"p"});
  EXPECT_EQ(c.Keybindings.Lock, std::optional<bool>(true));
  ASSERT_TRUE(c.Keybindings.Repeat.has_value());
  EXPECT_EQ(c.Keybindings.Repeat->size(), 4u);

  // A user key that the preset gives to another action: the preset's key yields.
  c = Filled("[keybindings]\npreset = \"tmux\"\n[keybindings.prefix_mode]\nquit = [\"c\"]\n");
  EXPECT_FALSE(c.Keybindings.PrefixMode.contains("new_workspace"));
  bool found = false;
  for (const auto& y : c.YieldedDefaults) {
    if (y.Action == "new_workspace" && y.Key == "c") {
      found = true;
      EXPECT_EQ(y.Preset, "tmux");
      EXPECT_EQ(y.TakenBy, "quit");
      EXPECT_EQ(y.Section, "prefix_mode");
    }
  }
  EXPECT_TRUE(found);
}

TEST(FillTest, KeySpellings) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"shift+a", "A", true},
      {"shift+1", "!", true},
      {"ctrl+b", "Ctrl+B", true},
      {"a", "A", false},
      {"ctrl+a", "ctrl+b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameKeyPress(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace kelvo::config
