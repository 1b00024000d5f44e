/*
 * Checks scope chords, menu lookup, section names, registry rows and action descriptions against
 * literal expected values. Key bindings are either set directly on a KeybindingsConfig or decoded
 * from TOML by Parse, then handed to ScopesFor, the lookup functions or a KeybindRegistry.
 * Expected counts build on the 25 built-in scopes and 31 section names, so adding either kind
 * changes several tests here.
 */
#include "internal/config/scopes.h"

#include <gtest/gtest.h>

#include "internal/config/registry.h"

namespace kelvo::config {
namespace {

// A decode failure is recorded without stopping the test, and a default UserConfig is returned so
// that the error result is never dereferenced.
UserConfig Parse(const std::string& toml) {
  auto cfg = DecodeUserConfig(toml);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  return cfg ? *cfg : UserConfig{};
}

std::string ChordOf(const std::vector<Scope>& scopes, const std::string& id) {
  for (const auto& s : scopes) {
    if (s.ID == id) return s.Chord;
  }
  return "<none>";
}

TEST(ScopesTest, BuiltInScopes) {
  auto s = Scopes("");
  // This must be an ASSERT: the lines below index up to s[24], which a shorter list would not
  // have.
  ASSERT_EQ(s.size(), 25u);
  EXPECT_EQ(s[0].ID, "global");
  EXPECT_EQ(s[14].Chord, "ctrl+b");
  EXPECT_EQ(s[21].ID, "prefix.kelvo");
  EXPECT_EQ(s[21].Chord, "ctrl+b ctrl+t");
  EXPECT_EQ(s[24].Reaches, 1);
  EXPECT_EQ(s[1].Sections.size(), 7u);
}

TEST(ScopesTest, SubPrefixChords) {
  KeybindingsConfig kb;
  auto s = ScopesFor(kb);
  EXPECT_EQ(ChordOf(s, "prefix.window"), "ctrl+b t");
  kb.LeaderKey = "ctrl+a";
  // Blank entries are passed over and the rest trimmed, so {"  ", " w "} yields "w". A list
  // holding only "" leaves nothing, and prefix_debug keeps its built-in "D".
  kb.PrefixMode["prefix_window"] = {"  ", " w "};
  kb.PrefixMode["prefix_debug"] = {""};
  s = ScopesFor(kb);
  EXPECT_EQ(ChordOf(s, "prefix"), "ctrl+a");
  EXPECT_EQ(ChordOf(s, "prefix.window"), "ctrl+a w");
  EXPECT_EQ(ChordOf(s, "prefix.debug"), "ctrl+a D");
}

TEST(ScopesTest, MenuChords) {
  UserConfig cfg = Parse(R"(
[keybindings.prefix_mode]
"open_menu:tools" = ["g"]
[keybindings.menus.tools]
title = "  Tools  "
[keybindings.menus.tools.keys]
"open_menu:git" = ["g"]
[keybindings.menus.git.keys]
new_window = ["n"]
[keybindings.menus.lonely.keys]
new_window = ["n"]
[keybindings.menus.ping.keys]
"open_menu:pong" = ["p"]
[keybindings.menus.pong.keys]
"open_menu:ping" = ["p"]
[keybindings.menus.Git.keys]
new_window = ["n"]
)");
  const auto& kb = cfg.Keybindings;
  EXPECT_EQ(MenuNames(kb), (std::vector<std::string>{"git", "lonely", "ping", "pong", "tools"}));
  auto s = ScopesFor(kb);
  // 25 built-in scopes plus five valid menus. "Git" is dropped because menu names allow no upper
  // case.
  EXPECT_EQ(s.size(), 30u);
  EXPECT_EQ(ChordOf(s, "prefix.menu.tools"), "ctrl+b g");
  // git has no key in prefix_mode, so its chord runs through tools: "ctrl+b g" followed by the "g"
  // inside that menu.
  EXPECT_EQ(ChordOf(s, "prefix.menu.git"), "ctrl+b g g");
  EXPECT_EQ(ChordOf(s, "prefix.menu.lonely"), "open_menu:lonely");
  // ping and pong open only each other. No path from the prefix reaches them, so the action text
  // stands in for a chord and the cycle must not loop forever.
  EXPECT_EQ(ChordOf(s, "prefix.menu.ping"), "open_menu:ping");
  EXPECT_EQ(ChordOf(s, "prefix.menu.pong"), "open_menu:pong");
  EXPECT_EQ(ChordOf(s, "prefix.menu.Git"), "<none>");
  for (const auto& sc : s) {
    if (sc.ID == "prefix.menu.tools") {
      EXPECT_EQ(sc.Name, "Tools menu");
      EXPECT_EQ(sc.Sections, std::vector<std::string>{"menus.tools"});
      EXPECT_EQ(sc.Reaches, 2);
    }
  }
  EXPECT_EQ(MenuTitle(kb, "git"), "git");
  EXPECT_EQ(MenuTitle(kb, "tools"), "Tools");
  EXPECT_FALSE(Menu(kb, "Git").has_value());
  EXPECT_NE(section(kb, "menus.git"), nullptr);
  EXPECT_EQ(section(kb, "menus.Git"), nullptr);
  EXPECT_EQ(section(kb, "menus."), nullptr);
  EXPECT_EQ(section(kb, "nope"), nullptr);
  EXPECT_EQ(section(kb, "gui"), &kb.GUI);
  auto names = SectionNamesFor(kb);
  // 31 fixed names plus five menus; the first menu in byte order lands at index 31.
  EXPECT_EQ(names.size(), 36u);
  EXPECT_EQ(names[31], "menus.git");
}

TEST(ScopesTest, BindingRows) {
  UserConfig cfg = Parse(R"(
[keybindings.window_management]
close_window = ["x", "x"]
new_window = []
minimize_window = [" "]
[keybindings.layout]
toggle_tiling = [" x "]
)");
  KeybindRegistry r(cfg, KeyNormalizer(false));
  std::vector<Binding> window;
  for (const auto& b : r.Bindings()) {
    if (b.Scope == "window") window.push_back(b);
  }
  ASSERT_EQ(window.size(), 5u);
  // close_window x, close_window x (same action), minimize unbound, new_window unbound,
  // toggle_tiling X (a later section wins).
  EXPECT_EQ(window[0].Action, "close_window");
  // The first "x" loses to the later layout section, while the repeated "x" below is reported as
  // shadowed by its own action.
  EXPECT_TRUE(window[0].Shadowed);
  EXPECT_EQ(window[0].ShadowedBy, "toggle_tiling");
  EXPECT_TRUE(window[1].Shadowed);
  EXPECT_EQ(window[1].ShadowedBy, "close_window");
  EXPECT_TRUE(window[2].Unbound);
  EXPECT_EQ(window[2].Action, "minimize_window");
  EXPECT_EQ(window[2].Press, "");
  EXPECT_TRUE(window[3].Unbound);
  EXPECT_EQ(window[4].Action, "toggle_tiling");
  EXPECT_FALSE(window[4].Shadowed);
  EXPECT_EQ(window[4].Press, "x");
  // "shadowed" is written even when false, while ShadowedBy and Unbound leave no trace in this
  // row. The key " x " appears trimmed.
  EXPECT_EQ(base::json::Marshal(window[4]).value_or(""),
            R"({"scope":"window","section":"layout","action":"toggle_tiling",)"
            R"("description":")" + describeAction("toggle_tiling") +
                R"(","key":"x","press":"x","shadowed":false})");
}

// An empty menu name gets no menu sentence: "open_menu:" falls through to the plain rule that
// turns underscores into blanks.
TEST(ScopesTest, DescribeAction) {
  struct Case {
    std::string action, want;
  } cases[] = {
      {"open_menu:git", "Open the git menu"},
      {"open_menu:", "open menu:"},
      {"scroll_focus_left", "scroll focus left"},
      {"nest", "Send every key to the pane, the leader too, until nest_exit_key"},
      {"gui_paste", "Paste"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeAction(c.action), c.want) << c.action;
}

}  // namespace
}  // namespace kelvo::config
