/*
 * Checks accelerator rendering against tables of inputs and expected strings, and the action table
 * as a whole: its size, unique ids, the set of menu groups and the single global row.
 */
#include "internal/dravo/actions/actions.h"

#include <gtest/gtest.h>

#include <set>

namespace dravo::actions {
namespace {

TEST(Glyphs, Table) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The rows cover modifier order, aliases, letter case, unknown modifiers and plus as a key. The
  // alias row has both meta and super but expects one ⌘, as they share a flag.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+D", "⇧⌘D"},
      {"shift+cmd+d", "⇧⌘D"},
      {"Ctrl+Alt+Shift+Cmd+Left", "⌃⌥⇧⌘←"},
      {"Cmd+Shift+Alt+Ctrl+Left", "⌃⌥⇧⌘←"},
      {"CmdOrCtrl+Shift+Enter", "⇧⌘↵"},
      {"CmdOrCtrl+,", "⌘,"},
      {"CmdOrCtrl++", "⌘+"},
      {"CmdOrCtrl+Plus", "⌘+"},
      {"option+meta+super+esc", "⌥⌘⎋"},
      {"control+PageDown", "⌃⇟"},
      {"Win+Hyper+x", "X"},
      {"Ctrl+Shift+1", "⌃⇧1"},
      {"Space", "Space"},
      {"F5", "F5"},
      {"f5", "F5"},
      {"+", "+"},
      {"", ""},
  };
  // The input is printed with a failure, since all rows share this one check.
  for (const auto& c : cases) EXPECT_EQ(Glyphs(c.in), c.want) << c.in;
}

TEST(Glyphs, NamesOfThisKeyboard) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"CmdOrCtrl+T", "Super+T"},
      {"CmdOrCtrl+Shift+N", "Shift+Super+N"},
      {"Cmd+Shift+Alt+Ctrl+Left", "Shift+Ctrl+Alt+Super+←"},
      {"CmdOrCtrl+Shift+Enter", "Shift+Super+Enter"},
      {"CmdOrCtrl+,", "Super+,"},
      {"CmdOrCtrl++", "Super++"},
      {"CmdOrCtrl+=", "Super+="},
      {"option+esc", "Alt+Esc"},
      {"control+PageDown", "Ctrl+Page Down"},
      {"Win+Hyper+x", "X"},
      {"Space", "Space"},
      {"f5", "F5"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.in), c.want) << c.in;
#ifdef __APPLE__
  EXPECT_EQ(Label("CmdOrCtrl+Shift+N"), "⇧⌘N");
#else
  EXPECT_EQ(Label("CmdOrCtrl+Shift+N"), "Shift+Super+N") << "key caps name the keys of a Linux keyboard";
#endif
}

TEST(Actions, Table) {
  // Adding or removing an action means changing this count along with the array size in the
  // header.
  EXPECT_EQ(All.size(), 87u);
  std::set<std::string_view> ids;
  std::set<std::string_view> menus;
  int global = 0;
  for (const Action& a : All) {
    EXPECT_TRUE(ids.insert(a.ID).second) << "twice: " << a.ID;
    EXPECT_FALSE(a.Title.empty()) << a.ID;
    menus.insert(a.Menu);
    if (a.Global) {
      ++global;
      EXPECT_EQ(a.ID, "quickTerminal.toggle");
      EXPECT_TRUE(a.Keys.empty());
    }
  }
  EXPECT_EQ(global, 1);
  // Equality fails both for a misspelled group and for one left without rows.
  EXPECT_EQ(menus, (std::set<std::string_view>{"Nuvi", "Session", "Edit", "Pane", "Layout", "Workspace", "View"}));

  const Action* ws = Find("pane.workspace.7");
  // ASSERT ends the test here on null, as the next lines dereference ws.
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->Title, "Move pane to workspace 7");
  EXPECT_EQ(ws->Keys, "Ctrl+Shift+7");
  EXPECT_EQ(Find("nope"), nullptr);
}

}  // namespace
}  // namespace dravo::actions
