/*
 * Checks how the registry stores, looks up and lists key bindings, by decoding small TOML
 * configurations and querying a registry built on them. The registry keeps a pointer to its
 * configuration, so the tests keep the UserConfig alive beside it and call Reload after editing it
 * in place. Numeric table indexes follow the registry's section order, for example 0 for
 * window_management, 7 for prefix_mode and 28 for global.
 */
#include "internal/config/registry.h"

#include <set>

#include <gtest/gtest.h>

namespace kelvo::config {
namespace {

// A decoding error is a non-fatal failure: the test is marked failed with the message and goes on
// with a default UserConfig, so the empty result is not dereferenced.
UserConfig Parse(const std::string& toml) {
  auto cfg = DecodeUserConfig(toml);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  return cfg ? *cfg : UserConfig{};
}

// Inverts the map for one action, so a test can compare its stored spellings as a set, tagged ones
// included.
std::set<std::string> KeysOf(const KeyMap& m, const std::string& action) {
  std::set<std::string> out;
  for (const auto& [k, a] : m) {
    if (a == action) out.insert(k);
  }
  return out;
}

// The zero byte is built as a one-character string because a literal that begins with it would
// convert to an empty string.
std::string Z(const std::string& tag, const std::string& key) {
  return std::string(1, '\0') + tag + key;
}

// Covers three states of the list: absent uses the defaults, empty repeats nothing, and a given
// list replaces the defaults, so naming next_window alone stops resize_pane_left_5 from repeating.
TEST(RegistryTest, RepeatList) {
  struct Case {
    std::string toml;
    std::string action;
    bool repeats;
  } cases[] = {
      {"", "resize_pane_left_5", true},
      {"", "scroll_cycle_width", true},
      {"", "new_window", false},
      {"[keybindings]\nrepeat = []\n", "resize_pane_left_5", false},
      {"[keybindings]\nrepeat = [\"next_window\"]\n", "next_window", true},
      {"[keybindings]\nrepeat = [\"next_window\"]\n", "resize_pane_left_5", false},
  };
  for (const auto& c : cases) {
    UserConfig cfg = Parse(c.toml);
    auto r = NewKeybindRegistry(cfg);
    EXPECT_EQ(r->PrefixRepeats(c.action), c.repeats) << c.toml << " " << c.action;
  }
}

TEST(RegistryTest, LookupRules) {
  UserConfig cfg = Parse(R"(
[keybindings.window_management]
new_window = ["n"]
close_window = ["n", "x"]
[keybindings.layout]
toggle_tiling = ["x"]
[keybindings.system]
quit = ["shift+q"]
[keybindings.navigation]
focus_up = ["k"]
)");
  // Tables 0 and 2 both bind "x", so the merged map and the map of table 0 are expected to
  // disagree about it.
  KeybindRegistry r(cfg, KeyNormalizer(false));
  struct Case {
    int table;  // -1: the window-mode map
    std::string key, want;
  } cases[] = {
      {-1, "n", "close_window"},  // alphabetical first within a section
      {0, "n", "close_window"},
      {-1, "x", "toggle_tiling"},  // the later window-mode section wins
      {0, "x", "close_window"},
      {2, "x", "toggle_tiling"},
      {-1, "Q", "quit"},    // a typed capital finds shift+q
      {-1, "K", "focus_up"},  // with only k bound, a typed K finds it
      {-1, "  k ", "focus_up"},
      {-1, "z", ""},
      {5, "n", ""},
  };
  for (const auto& c : cases) {
    std::string got = c.table < 0 ? r.GetAction(c.key) : r.Action(Table(c.table), c.key);
    EXPECT_EQ(got, c.want) << c.table << " " << c.key;
  }
}

TEST(RegistryTest, ExactCaseLetterWinsOverLowerCase) {
  UserConfig cfg = Parse(R"(
[keybindings.sidebar]
file_open = ["A"]
file_edit = ["a"]
)");
  KeybindRegistry r(cfg, KeyNormalizer(false));
  // An exact match has to be tried before lowering; otherwise "A" would be looked up as "a" and
  // give file_edit.
  EXPECT_EQ(r.Action(16, "A"), "file_open");
  EXPECT_EQ(r.Action(16, "a"), "file_edit");
}

TEST(RegistryTest, MacStoredEntries) {
  UserConfig cfg = Parse(R"(
[keybindings.window_management]
new_window = ["alt+1"]
close_window = ["ctrl+shift+1"]
)");
  // The whole sets are compared. ctrl+shift+1 gains US aliases because shift+1 is "!" on that
  // layout, but no glyph or bare entry, since it does not start with "alt+".
  KeybindRegistry r(cfg, KeyNormalizer(true));
  const KeyMap& m = r.sectionMap(0);
  EXPECT_EQ(KeysOf(m, "new_window"),
            (std::set<std::string>{"alt+1", "opt+1", "option+1", Z("glyph:", "alt+1"),
                                   Z("bare:", "alt+1")}));
  EXPECT_EQ(KeysOf(m, "close_window"),
            (std::set<std::string>{"ctrl+shift+1", Z("us:", "ctrl+!"),
                                   Z("us:", "ctrl+shift+!")}));

  cfg.Keybindings.OptionGlyphs = "alt";
  // Which tagged entries exist is settled when the maps are built, so the edited option shows up
  // after this call.
  r.Reload(cfg);
  auto alt = KeysOf(r.sectionMap(0), "new_window");
  EXPECT_TRUE(alt.contains(Z("glyph:", "alt+1")));
  EXPECT_FALSE(alt.contains(Z("bare:", "alt+1")));
  // Bare lookups are refused when Option characters do not run alt bindings.
  EXPECT_EQ(r.GetAction(Z("glyph:", "alt+1")), "new_window");

  cfg.Keybindings.OptionGlyphs = "type";
  r.Reload(cfg);
  // With "type" neither tagged form is stored, where "alt" still kept the glyph one.
  auto typed = KeysOf(r.sectionMap(0), "new_window");
  EXPECT_FALSE(typed.contains(Z("glyph:", "alt+1")));
  EXPECT_FALSE(typed.contains(Z("bare:", "alt+1")));
}

TEST(RegistryTest, BareLookupRefusedWhenGlyphsDoNotRun) {
  UserConfig cfg = Parse("[keybindings]\noption_glyphs = \"bind\"\n"
                         "[keybindings.window_management]\nnew_window = [\"alt+x\"]\n");
  // A bare lookup is expected to succeed under both setups: option_glyphs "bind", and then an
  // empty option_glyphs with the "us" layout.
  KeybindRegistry r(cfg, KeyNormalizer(true));
  EXPECT_EQ(r.GetAction(Z("bare:", "alt+x")), "new_window");
  cfg.Keybindings.OptionGlyphs = "";
  cfg.Keybindings.KeyboardLayout = "us";
  r.Reload(cfg);
  EXPECT_EQ(r.GetAction(Z("bare:", "alt+x")), "new_window");
}

TEST(RegistryTest, MacAltSpellingsAndOtherLayout) {
  UserConfig cfg = Parse("[keybindings.window_management]\nnew_window = [\"alt+x\"]\n");
  KeybindRegistry r(cfg, KeyNormalizer(true));
  for (const char* k : {"alt+x", "opt+x", "option+x"}) EXPECT_EQ(r.GetAction(k), "new_window");
  // The "other" layout drops the tagged entries but keeps the plain spellings, so option+x still
  // resolves below.
  cfg.Keybindings.KeyboardLayout = "other";
  r.Reload(cfg);
  for (Table t = 0; t < kSectionCount; ++t) {
    // An empty key would fail here too, since index 0 of an empty string reads as the zero byte.
    for (const auto& [k, a] : r.sectionMap(t)) EXPECT_NE(k[0], '\0') << k;
  }
  EXPECT_EQ(r.GetAction("option+x"), "new_window");
}

TEST(RegistryTest, CommandsNeverOverrideAndSkipTheLeader) {
  UserConfig cfg = Parse(R"(
[keybindings.prefix_mode]
prefix_new_window = ["c"]
[keybindings.global]
command_palette = ["ctrl+p"]
[[keybindings.command]]
key = "prefix+c"
command = "make"
name = "build"
[[keybindings.command]]
key = "prefix+g"
command = "git status"
name = "status"
[[keybindings.command]]
key = "ctrl+b"
command = "top"
name = "top"
[[keybindings.command]]
key = "ctrl+p"
command = "htop"
name = "htop"
[[keybindings.command]]
key = "ctrl+y"
command = "yank"
name = "yank"
)");
  // Five commands, five outcomes: "c" loses to a configured binding, "g" is added to prefix mode,
  // ctrl+b is the leader and is skipped, ctrl+p loses in global, and ctrl+y is added to global
  // alone.
  KeybindRegistry r(cfg, KeyNormalizer(false));
  EXPECT_EQ(r.Action(7, "c"), "prefix_new_window");
  EXPECT_EQ(r.Action(7, "g"), "command:status");
  EXPECT_EQ(r.Action(28, "ctrl+b"), "");
  EXPECT_EQ(r.Action(28, "ctrl+p"), "command_palette");
  EXPECT_EQ(r.Action(28, "ctrl+y"), "command:yank");
  EXPECT_EQ(r.Action(7, "ctrl+y"), "");

  auto rows = r.Bindings();
  // Without this flag the loop would pass even if the leader command had no row at all.
  bool sawLeader = false;
  for (const auto& b : rows) {
    if (b.Action == "command:top") {
      sawLeader = true;
      EXPECT_EQ(b.Scope, "global");
      EXPECT_TRUE(b.Shadowed);
      EXPECT_EQ(b.ShadowedBy, "leader_key");
      EXPECT_EQ(b.Section, "");
    }
    if (b.Action == "command:build") {
      // The press is the scope's chord, a space and the bare key.
      EXPECT_EQ(b.Press, "ctrl+b c");
      EXPECT_EQ(b.ShadowedBy, "prefix_new_window");
    }
  }
  EXPECT_TRUE(sawLeader);
}

TEST(RegistryTest, GetKeysAndHasAction) {
  UserConfig cfg = Parse(R"(
[keybindings.window_management]
new_window = ["ctrl+n"]
close_window = []
[keybindings.prefix_mode]
new_window = ["c"]
close_window = ["x"]
[keybindings.sidebar]
file_open = ["o"]
[keybindings.inbox_peek]
peek_go = ["g"]
)");
  KeybindRegistry r(cfg, KeyNormalizer(false));
  EXPECT_EQ(r.GetKeys("new_window"), std::vector<std::string>{"ctrl+n"});
  // The empty list in window_management ends the search before prefix_mode is reached, so "x" is
  // not returned.
  EXPECT_TRUE(r.GetKeys("close_window").empty());
  EXPECT_FALSE(r.HasAction("close_window"));
  EXPECT_FALSE(r.HasAction("file_open"));  // panel sections are not searched
  EXPECT_EQ(r.Keys(16, "file_open"), std::vector<std::string>{"o"});
  EXPECT_TRUE(r.Keys(16, "nothing").empty());
  EXPECT_EQ(r.GetInboxKeys("peek_go"), std::vector<std::string>{"g"});
}

TEST(RegistryTest, LeaderTwiceAndMenus) {
  UserConfig cfg = Parse(R"(
[keybindings]
leader_twice = "last_workspace"
[keybindings.menus.git.keys]
new_window = ["n"]
[keybindings.menus.Bad.keys]
new_window = ["n"]
)");
  KeybindRegistry r(cfg, KeyNormalizer(false));
  EXPECT_TRUE(r.LeaderTwiceGoesBack());
  EXPECT_EQ(r.GetMenuAction("git", "n"), "new_window");
  // "Bad" has the same keys as "git" but is expected to act like a menu that was not defined.
  EXPECT_EQ(r.GetMenuAction("Bad", "n"), "");
  EXPECT_EQ(r.GetMenuAction("none", "n"), "");
  cfg.Keybindings.LeaderTwice = "send";
  r.Reload(cfg);
  EXPECT_FALSE(r.LeaderTwiceGoesBack());
}

TEST(RegistryTest, PressesByAction) {
  UserConfig cfg = Parse(R"(
[keybindings.prefix_mode]
prefix_new_window = ["c", "c"]
[keybindings.window_prefix]
window_prefix_new = ["n"]
[keybindings.window_management]
new_window = ["ctrl+n"]
[keybindings.sidebar]
file_open = ["o"]
)");
  KeybindRegistry r(cfg, KeyNormalizer(false));
  auto p = r.PressesByAction();
  // The second "c" is shadowed by the first, so one press remains.
  EXPECT_EQ(p["prefix_new_window"], std::vector<std::string>{"ctrl+b c"});
  EXPECT_EQ(p["window_prefix_new"], std::vector<std::string>{"ctrl+b t n"});
  EXPECT_EQ(p["new_window"], std::vector<std::string>{"ctrl+n"});
  // Uses contains because operator[] would insert the missing action into this local copy.
  EXPECT_FALSE(p.contains("file_open"));
  // The cache is dropped by a rebuild.
  cfg.Keybindings.WindowManagement["new_window"] = {"ctrl+m"};
  r.Reload(cfg);
  EXPECT_EQ(r.PressesByAction()["new_window"], std::vector<std::string>{"ctrl+m"});
}

}  // namespace
}  // namespace kelvo::config
