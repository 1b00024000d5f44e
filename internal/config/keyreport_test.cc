/*
 * Exercises unbinding, pane observations, collisions, the fate of a key and the full report. The
 * first two tests work on plain structs, while the fixture tests fill a configuration, build a
 * registry from it and query that. Expected texts are compared word for word, so changing a
 * message in the report code means changing it here too.
 */
#include "internal/config/keyreport.h"

#include <gtest/gtest.h>

#include "internal/config/scopes.h"

namespace kelvo::config {
namespace {

// Dereferences without a null test, so the name must be a known section. The reference is
// writable, and indexing it with a new action creates the entry.
KeyTable& Sec(KeybindingsConfig& kb, std::string_view name) {
  return *const_cast<KeyTable*>(section(kb, name));
}

TEST(KeyReportTest, Unbinding) {
  KeybindingsConfig kb;
  Sec(kb, "prefix_mode")["detach"] = {"ctrl+b"};
  Sec(kb, "prefix_mode")["zoom"] = {"z", "Z"};
  Sec(kb, "global")["palette"] = {"ctrl+p"};
  // The blank entry is there for the LeftUnbound and UnboundActions checks further down.
  Sec(kb, "window_management")["close"] = {"  ", "ctrl+p"};

  auto r = UnbindKey(kb, "prefix_mode", "detach", "Ctrl+B");
  ASSERT_TRUE(r.has_value());
  // The removal repeats the caller's "Ctrl+B", not the stored "ctrl+b".
  EXPECT_EQ(*r, (Removal{"prefix_mode", "detach", "Ctrl+B", true}));
  EXPECT_TRUE(Sec(kb, "prefix_mode").at("detach").empty());
  EXPECT_FALSE(UnbindKey(kb, "prefix_mode", "zoom", "q"));
  EXPECT_FALSE(UnbindKey(kb, "no_section", "zoom", "z"));
  EXPECT_EQ(Sec(kb, "prefix_mode").at("zoom").size(), 2u);

  auto all = UnbindAction(kb, "prefix_mode", "zoom");
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::vector<Removal>{{"prefix_mode", "zoom", "z", true},
                                        {"prefix_mode", "zoom", "Z", true}}));
  // The action is still in the table but its list is empty, so there is nothing left to remove.
  EXPECT_FALSE(UnbindAction(kb, "prefix_mode", "zoom"));

  auto freed = FreeKey(kb, "CTRL+P");
  ASSERT_EQ(freed.size(), 2u);
  EXPECT_EQ(freed[0].Section, "global");  // scope order of the section names
  EXPECT_TRUE(freed[0].LeftUnbound);
  EXPECT_EQ(freed[1].Section, "window_management");
  EXPECT_FALSE(freed[1].LeftUnbound);  // the blank key stays

  // Only the blank key is left in "close", which counts as unbound.
  EXPECT_EQ(UnboundActions(kb, "window_management"), std::vector<std::string>{"close"});
  // The actions come out in name order, not in the order they were unbound.
  EXPECT_EQ(UnboundActions(kb, "prefix_mode"), (std::vector<std::string>{"detach", "zoom"}));
  EXPECT_TRUE(UnboundActions(kb, "nope").empty());
}

TEST(KeyReportTest, Observations) {
  // Default facts leave only the host keyboard entry, which does not depend on a program running.
  auto quiet = Observations({});
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].What, "Host keyboard");
  EXPECT_EQ(quiet[0].Detail,
            "this terminal does not separate these keys. Ctrl+I is Tab, Ctrl+M is Enter and Ctrl+[ "
            "is Esc");
  // The values are positional, in the order PaneFacts declares its fields: command, alt screen,
  // kitty flags, host disambiguation, foreground process. Reordering the struct would change their
  // meaning here.
  auto busy = Observations({"/usr/bin/nvim", true, 1, true, true});
  ASSERT_EQ(busy.size(), 4u);
  EXPECT_EQ(busy[0].Detail,
            "/usr/bin/nvim is the foreground process in this pane. The program list has an entry "
            "for vim / neovim");
  EXPECT_EQ(busy[1].What, "Alt screen");
  EXPECT_EQ(busy[2].What, "Guest keyboard");
  for (const auto& o : busy) EXPECT_EQ(o.Evidence, EvidenceObserved);
}

// Edits go through kb() and take effect for the queries once Build has made a new registry, so a
// test that changes the configuration again must build again.
class KeyReportRegistryTest : public ::testing::Test {
 protected:
  void Build() { reg_ = NewKeybindRegistry(cfg_); }
  KeybindingsConfig& kb() { return cfg_.Keybindings; }
  UserConfig cfg_;
  std::unique_ptr<KeybindRegistry> reg_;
};

TEST_F(KeyReportRegistryTest, CollisionsAndAmbiguity) {
  Sec(kb(), "window_management")["close_window"] = {"x"};
  Sec(kb(), "layout")["toggle_float"] = {"x"};  // another section of the window scope
  Sec(kb(), "prefix_mode")["zoom"] = {"ctrl+i"};
  Sec(kb(), "prefix_mode")["zoom_out"] = {"tab"};
  Build();
  auto cs = Collisions(*reg_);
  ASSERT_EQ(cs.size(), 1u);  // ctrl+i and tab are two keys to the registry
  EXPECT_TRUE(cs[0].CrossSection);
  EXPECT_EQ(cs[0].Scope, "window");
  EXPECT_EQ(cs[0].ScopeName, "Window mode");
  // The layout binding wins here and the window_management one is the loser.
  EXPECT_EQ(cs[0].Winner, "toggle_float");
  ASSERT_EQ(cs[0].Losers.size(), 1u);
  EXPECT_EQ(cs[0].Losers[0].Section, "window_management");
  auto rep = Report(*reg_, {});
  // ctrl+i and tab share a scope, yet only ctrl+i is listed, with tab as its partner.
  ASSERT_EQ(rep.AmbiguousBindings.size(), 1u);
  EXPECT_EQ(rep.AmbiguousBindings[0].Key, "ctrl+i");
  EXPECT_EQ(rep.AmbiguousBindings[0].Partners, std::vector<std::string>{"tab"});
}

TEST_F(KeyReportRegistryTest, FateAndStillHeld) {
  Sec(kb(), "global")["palette"] = {"ctrl+p"};
  Build();
  // The test sets no leader, so this covers the default one.
  auto leader = Fate(*reg_, "ctrl+b", {});
  EXPECT_TRUE(leader.SwallowedInTerminal);
  EXPECT_EQ(leader.SwallowReason, "Start a prefix chord (built in, not configurable)");
  EXPECT_FALSE(leader.Free);
  ASSERT_FALSE(leader.GuestWants.empty());
  EXPECT_EQ(leader.GuestWants[0].Program, "tmux");

  auto free = Fate(*reg_, "ctrl+q", {});
  // On failure the whole answer is printed as JSON, which shows what claimed the key.
  EXPECT_TRUE(free.Free) << base::json::Marshal(free).value_or("");

  EXPECT_EQ(StillHeldBy(*reg_, "Ctrl+B"),
            std::vector<std::string>{"the leader key. Set keybindings.leader_key to move it"});
  // ctrl+p is held by a configured binding, not by a built-in one.
  EXPECT_TRUE(StillHeldBy(*reg_, "ctrl+p").empty());
}

TEST_F(KeyReportRegistryTest, OptionKeysAndLayout) {
  // "alt+y" has no opt or option in it, so only the first two are expected back.
  Sec(kb(), "prefix_mode")["zoom"] = {"opt+z", "Option+Q", "alt+y"};
  Build();
  auto keys = OptionKeys(*reg_, KeyNormalizer(false));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (KeyReadAs{"prefix_mode", "zoom", "opt+z", "alt+z"}));
  EXPECT_EQ(keys[1].ReadAs, "alt+q");
  // The same registry gives nothing for macOS, whatever keys it holds.
  EXPECT_TRUE(OptionKeys(*reg_, KeyNormalizer(true)).empty());
  EXPECT_EQ(readAs(KeyNormalizer(false), "Ctrl+B"), "");  // only the letter case differs

  // Turns the US-layout aliases off; the direct binding on alt+y must still be found.
  kb().KeyboardLayout = "other";
  Build();
  auto f = Fate(*reg_, "alt+y", {});
  EXPECT_TRUE(f.USLayoutActs.empty());
  EXPECT_EQ(f.Acts.size(), 1u);
  EXPECT_FALSE(f.Free);
}

TEST_F(KeyReportRegistryTest, ReportJsonAndSummary) {
  // "ctrl+shift+" ends with a plus and so supplies the one unreadable key, while "x" collides with
  // the layout section.
  Sec(kb(), "window_management")["close_window"] = {"x", "ctrl+shift+"};
  Sec(kb(), "layout")["toggle_float"] = {"x"};
  Build();
  PaneFacts facts;
  facts.Command = "bash";
  auto rep = Report(*reg_, facts);
  EXPECT_EQ(rep.Leader, "ctrl+b");
  ASSERT_EQ(rep.KeyProblems.size(), 1u);
  EXPECT_EQ(rep.KeyProblems[0].Outcome, "No key press matches this key.");
  std::string json = base::json::Marshal(rep).value_or("");
  std::vector<std::string> order = {
      "\"leader\"",           "\"key_problems\"",     "\"command_problems\"",
      "\"copy_mode_problems\"", "\"review_problems\"", "\"evidence_note\"",
      "\"pane\"",             "\"observations\"",     "\"bindings\"",
      "\"collisions\"",       "\"terminal_mode_swallowed\"", "\"guest_clashes\"",
      "\"ambiguous_bindings\""};
  // Each search starts where the previous name was found, so the loop checks the order of the
  // fields as well as their presence.
  size_t at = 0;
  for (const auto& k : order) {
    size_t p = json.find(k, at);
    ASSERT_NE(p, std::string::npos) << k << " in " << json.substr(0, 400);
    at = p;
  }
  // Both fields are marked omitempty and hold nothing in this report.
  EXPECT_EQ(json.find("\"leader_read_as\""), std::string::npos);
  EXPECT_EQ(json.find("\"yielded_defaults\""), std::string::npos);
  EXPECT_NE(json.find("\"certain\":\"Derived from kelvo's own keybind registry"), std::string::npos);
  EXPECT_EQ(rep.Summary(), "1 key kelvo cannot read, 1 key claimed twice, 3 keys a guest wants");

  KeybindReport empty;
  EXPECT_EQ(empty.Summary(), "No conflicts found");
  KeybindReport two;
  two.KeyProblems.resize(1);
  two.Collisions.resize(2);
  two.CommandProblems.resize(2);
  // Only the ignored one of the two command problems may show up in the count.
  two.CommandProblems[1].Ignored = true;
  EXPECT_EQ(two.Summary(),
            "1 key kelvo cannot read, 1 command entry kelvo ignores, 2 keys claimed twice");
}

}  // namespace
}  // namespace kelvo::config
