/*
 * Pins down, on small hand-made configurations, which keys terminal mode takes from the pane and
 * which of those the guest programs want as well. Tests that need bindings start from a default
 * KeybindingsConfig, add keys to named sections through Sec and compare the returned rows with
 * exact lists, so order counts as much as content. The default leader, ctrl+b, therefore shows up
 * in results without being set.
 */
#include "internal/config/termkeys.h"

#include <gtest/gtest.h>

#include "internal/config/keys.h"
#include "internal/config/scopes.h"

namespace kelvo::config {
namespace {

// The cast opens a section for writing, which is legal because the configurations here are
// non-const locals. The pointer is not checked, so the name must be one that section knows.
KeyTable& Sec(KeybindingsConfig& kb, std::string_view name) {
  return *const_cast<KeyTable*>(section(kb, name));
}

TEST(TermKeysTest, Swallowed) {
  KeybindingsConfig kb;
  // ctrl+b is already the leader, so the palette's own ctrl+b is expected to add no second row.
  Sec(kb, "global")["open_palette"] = {"ctrl+p", "ctrl+b"};
  Sec(kb, "terminal_mode")["copy_mode"] = {" alt+c "};
  // Plain n is left to the program, and so is alt+w below, whose action TerminalSafeAction
  // refuses.
  Sec(kb, "workspaces")["next_workspace"] = {"alt+n", "n"};
  Sec(kb, "workspaces")["new_workspace"] = {"alt+w"};
  Sec(kb, "layout")["switch_workspace_2"] = {"shift+ctrl+2"};
  std::string optionChar = macOptionChords().begin()->first;
  Sec(kb, "system")["prev_workspace"] = {optionChar};
  Sec(kb, "mode_control")["hold_window_mode"] = {"ctrl+space"};
  auto s = TerminalModeSwallowed(kb);
  std::vector<std::string> keys, origins;
  for (const auto& w : s) {
    keys.push_back(w.Key);
    origins.push_back(w.Origin);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"ctrl+b", "ctrl+p", "alt+c", "alt+n", "shift+ctrl+2",
                                            optionChar, "ctrl+space"}));
  EXPECT_EQ(origins, (std::vector<std::string>{"built-in", "global", "terminal_mode", "workspaces",
                                               "layout", "system", "mode_control"}));
  EXPECT_EQ(s[0].Action, "leader");
  EXPECT_EQ(s[0].Description, "Start a prefix chord");
  EXPECT_EQ(s[1].Description, describeAction("open_palette"));
}

TEST(TermKeysTest, SafeActionsAndReservedChords) {
  EXPECT_TRUE(TerminalSafeAction("switch_workspace_3"));
  EXPECT_TRUE(TerminalSafeAction("next_agent"));
  EXPECT_FALSE(TerminalSafeAction("new_workspace"));
  // One letter more than next_workspace, so a match on just the beginning of the name would fail
  // here.
  EXPECT_FALSE(TerminalSafeAction("next_workspaces"));
  EXPECT_TRUE(reservedTerminalChord("Shift+Ctrl+x"));
  EXPECT_TRUE(reservedTerminalChord("option+x"));
  EXPECT_FALSE(reservedTerminalChord("x"));
  EXPECT_FALSE(reservedTerminalChord("shift+x"));
}

TEST(TermKeysTest, Ambiguity) {
  auto row = AmbiguityFor("Ctrl+I ");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->Byte, 0x09);
  EXPECT_FALSE(AmbiguityFor("ctrl+q").has_value());
  EXPECT_EQ(AmbiguityPartners("ctrl+i"), std::vector<std::string>{"tab"});
  // The queried key is left out of its own partners.
  EXPECT_EQ(AmbiguityPartners("enter"), (std::vector<std::string>{"ctrl+m", "return"}));
  EXPECT_TRUE(AmbiguityPartners("x").empty());
  // Tab and ctrl+i share byte 0x09, yet the control chord is the surprising one of the two.
  EXPECT_FALSE(AmbiguitySurprises("tab"));
  EXPECT_TRUE(AmbiguitySurprises(" Ctrl+I"));
  EXPECT_EQ(AmbiguityVerdict("ctrl+m", false),
            "Ctrl+M is byte 0x0D, carriage return, which is what Enter sends. This terminal does "
            "not separate these keys, so binding ctrl+m also binds enter and return.");
  EXPECT_EQ(AmbiguityVerdict("ctrl+i", true),
            "Ctrl+I is byte 0x09, which is what Tab sends. Without disambiguation the two are one "
            "key. This terminal reports disambiguated keys, so ctrl+i and tab are separate here. "
            "On a terminal that does not, they are one key.");
  EXPECT_EQ(AmbiguityVerdict("q", true), "");
}

TEST(TermKeysTest, GuestPrograms) {
  ASSERT_EQ(GuestPrograms().size(), 13u);
  struct C {
    std::string comm, want;
  };
  // The rows cover path stripping, letter case, outer blanks and the text after tmux's colon; a
  // path that ends in a slash leaves no name and finds nothing.
  for (const auto& c : std::vector<C>{{"/usr/bin/NVIM", "vim / neovim"},
                                      {"tmux: server", "tmux"},
                                      {" SCREEN ", "GNU screen"},
                                      {"", ""},
                                      {"/usr/bin/", ""},
                                      {"cat", ""}}) {
    auto p = GuestProgramByComm(c.comm);
    EXPECT_EQ(p ? p->Name : "", c.want) << c.comm;
  }
}

TEST(TermKeysTest, Clashes) {
  KeybindingsConfig kb;  // leader ctrl+b: tmux, orvane and less want it
  // Of these two keys, ctrl+r yields five rows below, while f5 must yield none for htop.
  Sec(kb, "global")["zap"] = {"ctrl+r", "f5"};
  auto none = GuestClashes(kb, "");
  std::vector<std::string> order;
  for (const auto& c : none) order.push_back(c.Key + "/" + c.Program);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "ctrl+b/tmux", "ctrl+b/orvane", "ctrl+b/less / man / git pager",
                       "ctrl+r/vim / neovim", "ctrl+r/readline (bash, zsh, and most REPLs)",
                       "ctrl+r/fish", "ctrl+r/fzf", "ctrl+r/yazi / ranger / mc"}));
  for (const auto& c : none) {
    EXPECT_EQ(c.Evidence, EvidenceReference);
    EXPECT_FALSE(c.Running);
    EXPECT_NE(c.Program, "htop");
  }
  // Naming the running program moves its row to the front: ctrl+r for readline now precedes the
  // ctrl+b rows that led the list above.
  auto bash = GuestClashes(kb, "bash");
  ASSERT_FALSE(bash.empty());
  EXPECT_EQ(bash[0].Program, "readline (bash, zsh, and most REPLs)");
  EXPECT_TRUE(bash[0].Running);
  EXPECT_EQ(bash[0].ProgramUse, "reverse history search");
  EXPECT_EQ(bash[0].KelvoAction, "zap");
  EXPECT_EQ(bash[1].Key, "ctrl+b");
  std::string json = base::json::Marshal(bash[0]).value_or("");
  EXPECT_TRUE(json.starts_with("{\"key\":\"ctrl+r\",\"kelvo_action\":\"zap\",\"kelvo_description\":"))
      << json;
  EXPECT_TRUE(json.ends_with(",\"evidence\":\"reference\",\"running\":true}")) << json;
}

}  // namespace
}  // namespace kelvo::config
