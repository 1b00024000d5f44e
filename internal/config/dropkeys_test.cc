#include "internal/config/dropkeys.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/config/fill.h"
#include "internal/config/defaults.h"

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

TEST(DropKeysTest, LeaderAndNestExit) {
  UserConfig c = Filled("[keybindings]\nleader_key = \"ctrl+foo\"\nnest_exit_key = \"hyper+x\"\n");
  auto dropped = DropUnreadableKeys(&c, nullptr);
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(c.Keybindings.LeaderKey, "ctrl+b");
  EXPECT_EQ(c.Keybindings.NestExitKey, "");
  EXPECT_TRUE(dropped[0].Warning().starts_with("config.toml: [keybindings] leader_key = ctrl+foo: "))
      << dropped[0].Warning();
  EXPECT_NE(dropped[0].Problem.find("foo"), std::string::npos);
  EXPECT_TRUE(dropped[0].Warning().ends_with(
      ". kelvo ignores this key. The leader is ctrl+b until you correct it."));
  EXPECT_EQ(dropped[1].Outcome(), "nest_exit_key uses its default key, f12.");
  EXPECT_EQ(c.DroppedKeys, dropped);
  EXPECT_FALSE(c.baseline.empty());
}

TEST(DropKeysTest, SectionKeys) {
  UserConfig c = Filled(R"(
[keybindings.window_management]
new_window = ["ctrl+nope", "n"]
close_window = ["ctrl+nope"]
toggle_zoom = ["   "]
[keybindings.layout]
unsnap = ["w"]
[keybindings.terminal_mode]
terminal_paste_host = ["middle"]
[keybindings.global]
launcher = ["middle"]
[keybindings.menus.git.keys]
new_window = ["bogus+k"]
)");
  auto dropped = DropUnreadableKeys(&c, nullptr);
  const auto& kb = c.Keybindings;
  EXPECT_EQ(kb.WindowManagement.at("new_window"), Keys{"n"});
  // close_window's defaults are w and x; w is held by unsnap in another window-mode section.
  EXPECT_EQ(kb.WindowManagement.at("close_window"), Keys{"x"});
  EXPECT_EQ(kb.WindowManagement.at("toggle_zoom"), Keys{"z"});
  EXPECT_EQ(kb.TerminalMode.at("terminal_paste_host"), Keys{"middle"});
  EXPECT_EQ(kb.Global.at("launcher"), Keys{"alt+space"});
  EXPECT_TRUE(kb.Menus.at("git").Keys.at("new_window").empty());

  std::map<std::string, DroppedKey> by;
  for (const auto& d : dropped) by[d.Section + "/" + d.Action] = d;
  ASSERT_EQ(dropped.size(), 5u);
  EXPECT_TRUE(by["window_management/new_window"].KeptOthers);
  EXPECT_EQ(by["window_management/new_window"].Outcome(), "new_window keeps its other keys.");
  EXPECT_EQ(by["window_management/close_window"].Fallback, Keys{"x"});
  EXPECT_EQ(by["window_management/toggle_zoom"].Problem, "key cannot be empty");
  EXPECT_EQ(by["global/launcher"].Problem,
            "the middle mouse button is a key only in [keybindings.terminal_mode]");
  EXPECT_EQ(by["menus.git/new_window"].Outcome(), "new_window has no key.");
}

TEST(DropKeysTest, TakenByWhenEveryDefaultIsHeld) {
  UserConfig c = Filled(R"(
[keybindings.window_management]
toggle_zoom = ["ctrl+nope"]
[keybindings.layout]
unsnap = ["z"]
swap_left = ["z"]
)");
  auto dropped = DropUnreadableKeys(&c, nullptr);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(c.Keybindings.WindowManagement.at("toggle_zoom").empty());
  EXPECT_EQ(dropped[0].TakenBy, "swap_left");
  EXPECT_EQ(dropped[0].Outcome(), "toggle_zoom has no key, because its default key runs swap_left.");
}

TEST(DropKeysTest, NamesTheLayerThatHoldsTheKey) {
  base::testutil::TempDir dir;
  base::WriteFile(dir.path() + "/config.toml", "include = \"keys.toml\"\n");
  base::WriteFile(dir.path() + "/keys.toml",
                  "[keybindings.menus.git.keys]\nnew_window = [\"bogus+k\"]\n"
                  "[keybindings.sidebar]\nfirst = [\"ctrl+nope\"]\n");
  auto lc = loadLayered(dir.path() + "/config.toml", false);
  ASSERT_TRUE(lc.has_value());
  auto text = lc->Bytes();
  ASSERT_TRUE(text.has_value());
  UserConfig c = Filled(*text);
  c.Keybindings.LeaderKey = "ctrl+nope";
  auto dropped = DropUnreadableKeys(&c, &*lc);
  ASSERT_EQ(dropped.size(), 3u);
  EXPECT_EQ(dropped[0].File, "config.toml");  // nobody sets the leader: the main file
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(dropped[i].File, "keys.toml");
  EXPECT_EQ(c.Keybindings.Sidebar.at("first"), (Keys{"g", "home"}));
}

TEST(DropKeysTest, NullConfig) { EXPECT_TRUE(DropUnreadableKeys(nullptr, nullptr).empty()); }

}  // namespace
}  // namespace kelvo::config
