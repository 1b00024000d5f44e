/*
 * Runs the embedded presets against the default key bindings and checks the outcome for chosen
 * actions. The tests rely on the real preset files, so editing one of those can require a change
 * here. Most start from DefaultKeybindings, since a preset is only a delta and means little
 * without the tables beneath it.
 */
#include "internal/config/presets.h"

#include <gtest/gtest.h>

#include "internal/config/default_keys.h"

namespace kelvo::config {
namespace {

using K = std::vector<std::string>;

TEST(PresetsTest, Names) {
  EXPECT_EQ(Presets(), (K{"kelvo", "tmux", "screen", "zellij"}));
}

TEST(PresetsTest, KelvoAndEmptyChangeNothing) {
  KeybindingsConfig kb = DefaultKeybindings();
  const KeybindingsConfig before = kb;
  // Both names return before any file is looked up.
  for (const char* name : {"", "kelvo"}) {
    EXPECT_TRUE(applyPreset(kb, name).has_value());
    EXPECT_EQ(kb, before) << name;
  }
}

TEST(PresetsTest, UnknownPreset) {
  KeybindingsConfig kb = DefaultKeybindings();
  const KeybindingsConfig before = kb;
  auto st = applyPreset(kb, "emacs");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(),
            "\"emacs\" is not a keybind preset. Use one of: kelvo, tmux, screen, zellij");
  // The name is refused while loading, before the first field is assigned.
  EXPECT_EQ(kb, before);
}

TEST(PresetsTest, EveryPresetDecodesStrictly) {
  for (const auto& name : Presets()) {
    // The built-in name has no preset file, so loading it would fail.
    if (name == "kelvo") continue;
    auto p = loadPreset(name);
    ASSERT_TRUE(p.has_value()) << name << ": " << p.error().Message();
    EXPECT_EQ(p->About.Name, name);
    EXPECT_FALSE(p->About.Missing.empty());
    // Each entry must contain a colon.
    for (const auto& m : p->About.Missing) EXPECT_NE(m.find(':'), std::string::npos) << m;
  }
  EXPECT_EQ(loadPreset("tmux")->About.Missing.size(), 8u);
  EXPECT_EQ(loadPreset("screen")->About.Missing.size(), 6u);
  EXPECT_EQ(loadPreset("zellij")->About.Missing.size(), 5u);

  // The valid leader_key line shows that one unknown key is enough to reject the whole text.
  auto bad = DecodeKeybindPreset("leader_key = \"ctrl+a\"\nleader = \"x\"\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Message().find("unknown key leader"), std::string::npos);
  // Strictness reaches into nested tables as well.
  EXPECT_FALSE(DecodeKeybindPreset("[about]\nauthor = \"me\"\n").has_value());
  // A section that exists elsewhere in the key bindings is still unknown to a preset unless the
  // record lists it.
  EXPECT_FALSE(DecodeKeybindPreset("[window_management]\nquit = [\"q\"]\n").has_value());
}

TEST(PresetsTest, Tmux) {
  KeybindingsConfig kb = DefaultKeybindings();
  ASSERT_TRUE(applyPreset(kb, "tmux").has_value());
  EXPECT_EQ(kb.LeaderKey, "ctrl+b");
  // The empty list frees "c" in this section for new_workspace, and the action moves to the
  // KelvoPrefix table.
  EXPECT_EQ(kb.PrefixMode["prefix_new_window"], K{});
  EXPECT_EQ(kb.KelvoPrefix["prefix_new_window"], K{"c"});
  EXPECT_EQ(kb.PrefixMode["new_workspace"], K{"c"});
  EXPECT_EQ(kb.PrefixMode["prefix_split_horizontal"], (K{"\"", "-"}));
  EXPECT_EQ(kb.PrefixMode["prefix_split_vertical"], (K{"%", "|", "\\"}));
  EXPECT_EQ(kb.PrefixMode["prefix_detach"], K{"d"});  // not listed: keeps its default
  ASSERT_TRUE(kb.Repeat.has_value());
  EXPECT_EQ(kb.Repeat->size(), 8u);
  EXPECT_EQ(kb.KelvoPrefix.size(), 25u);
}

TEST(PresetsTest, ScreenAndZellij) {
  KeybindingsConfig screen = DefaultKeybindings();
  ASSERT_TRUE(applyPreset(screen, "screen").has_value());
  EXPECT_EQ(screen.LeaderKey, "ctrl+a");
  EXPECT_EQ(screen.LeaderTwice, "last_workspace");
  EXPECT_EQ(screen.PrefixMode["prefix_workspace_switcher"], (K{"w", "\"", "'"}));
  EXPECT_EQ(screen.PrefixMode["prefix_quit"], K{"\\"});
  EXPECT_EQ(screen.KelvoPrefix["prefix_select_7"], K{"7"});
  // A preset that says nothing about the lock leaves it unset, which differs from false.
  EXPECT_FALSE(screen.Lock.has_value());

  KeybindingsConfig zellij = DefaultKeybindings();
  // Copied before applying, to show that this preset leaves the terminal table alone.
  const KeyTable terminal = zellij.TerminalMode;
  ASSERT_TRUE(applyPreset(zellij, "zellij").has_value());
  EXPECT_EQ(zellij.LeaderKey, "ctrl+g");
  EXPECT_EQ(zellij.Lock, std::optional<bool>(true));
  EXPECT_EQ(zellij.TerminalMode, terminal);
  EXPECT_EQ(zellij.WindowPrefix["terminal_focus_left"], (K{"h", "left"}));
  EXPECT_EQ(zellij.WindowPrefix["window_prefix_cancel"], K{"esc"});
  EXPECT_EQ(zellij.WorkspacePrefix["last_workspace"], K{"tab"});
  EXPECT_EQ(zellij.PrefixMode["prefix_scrollback"], K{});
}

TEST(PresetsTest, OverlaySection) {
  KeyTable empty = overlayPresetSection(nullptr, nullptr);
  EXPECT_TRUE(empty.empty());
  KeyTable defaults = {{"a", {"x"}}, {"b", {"y"}}};
  KeyTable preset = {{"b", {}}, {"c", {"z"}}};
  KeyTable out = overlayPresetSection(&defaults, &preset);
  // "a" is kept, "b" is emptied but stays in the table, and "c" is added.
  EXPECT_EQ(out, (KeyTable{{"a", {"x"}}, {"b", {}}, {"c", {"z"}}}));
  // The input table is not modified, because the overlay works on a copy.
  EXPECT_EQ(defaults.at("b"), K{"y"});
}

}  // namespace
}  // namespace kelvo::config
