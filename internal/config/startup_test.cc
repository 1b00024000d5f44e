/*
 * Checks the finished start-up tables: the order in which they were built, the lists that the
 * option registry copied, and the contents of the small tables, the look file keys and the known
 * programs. The tables are process-wide and shared by the tests, which read them without resetting
 * anything. Counts and positions are pinned, so adding a look file key or a program means updating
 * the numbers here.
 */
#include "internal/config/startup.h"
#include "internal/config/termkeys.h"

#include <gtest/gtest.h>

#include "internal/config/options.h"
#include "internal/config/values.h"
#include "lumorance/registry.h"

namespace kelvo::config {
namespace {

TEST(StartupTest, StepsRunInOrderAndTheRegistryHoldsTheCopiedLists) {
  InitPackageTables();
  const auto& steps = startupSteps();
  // EXPECT_NE reports a missing name but does not stop the test; the lambda then returns the
  // number of steps, as if the name came last.
  auto pos = [&](const std::string& name) {
    auto it = std::find(steps.begin(), steps.end(), name);
    EXPECT_NE(it, steps.end()) << name;
    return it - steps.begin();
  };
  EXPECT_LT(pos("master positions"), pos("option registry"));
  EXPECT_LT(pos("screensaver effects"), pos("option registry"));
  EXPECT_LT(pos("global settings"), pos("option registry"));

  EXPECT_EQ(LookupOption("appearance.master_position").first.Accepted,
            (std::vector<std::string>{"left", "right", "top", "bottom", "center"}));
  // The expected list is "random" followed by the library's names in the library's order, so a
  // reordering fails as well.
  std::vector<std::string> effects{"random"};
  for (auto& n : lumorance::Names()) effects.push_back(n);
  EXPECT_EQ(LookupOption("screensaver.effect").first.Accepted, effects);
  // ASSERT ends the test here on an empty list, because front() on one is undefined.
  ASSERT_FALSE(ScreensaverEffects().empty());
  EXPECT_EQ(ScreensaverEffects().front(), "random");
}

TEST(StartupTest, SmallTables) {
  EXPECT_EQ(dockFixedSides().at("windows"), "center");
  EXPECT_EQ(dockFixedSides().at("session-controls"), "right");
  EXPECT_EQ(dockFixedSides().size(), 4u);
  EXPECT_TRUE(hardcodedTerminalKeys().empty());
  EXPECT_TRUE(relinkUnseen());
  EXPECT_EQ(lookMeta(), (std::set<std::string>{"look", "name", "author", "description", "theme",
                                               "glyphs"}));

  EXPECT_EQ(optionToAltReplacer().Replace("opt+x option+shift+y"), "alt+x alt+shift+y");
  EXPECT_EQ(altToOptReplacer().Replace("ctrl+alt+k"), "ctrl+opt+k");
  // Back-to-back matches are both replaced, and the output of the first is not scanned again.
  EXPECT_EQ(altToOptionReplacer().Replace("alt+alt+"), "option+option+");

  EXPECT_TRUE(hexColorPattern->Match("#a0B1c2"));
  EXPECT_FALSE(hexColorPattern->Match("#a0B1c"));
  EXPECT_TRUE(titlePlaceholderPattern->Match("x {title} y"));
  // Two opening braces with no closing one are no placeholder.
  EXPECT_FALSE(titlePlaceholderPattern->Match("{ {"));

  // The counters belong to the whole process, so these names must not be used by other code in
  // this test program.
  EXPECT_EQ(nextKeyGen("startup-test"), 1);
  EXPECT_EQ(nextKeyGen("startup-test"), 2);
  EXPECT_EQ(nextKeyGen("startup-test-other"), 1);
}

TEST(StartupTest, LookFileKeys) {
  const auto& keys = lookFileKeys();
  EXPECT_EQ(keys.size(), 20u);
  const lookFileKey& left = keys.at("dock.left");
  EXPECT_EQ(left.Type, "list");
  EXPECT_EQ(left.MaxItems, 26);
  EXPECT_EQ(left.MaxBytes, 32);
  // The accepted cell names must be in order, whatever order the dock draws them in.
  EXPECT_TRUE(std::is_sorted(left.Accepted.begin(), left.Accepted.end()));
  EXPECT_EQ(keys.at("dock.center").Description,
            "The built-in cells in the middle of the dock, in order. An empty list draws nothing "
            "there.");
  EXPECT_TRUE(keys.at("dock.tabs.active_bg").Color);
  EXPECT_EQ(keys.at("dock.tabs.active_bg").MaxBytes, 512);
  EXPECT_EQ(keys.at("dock.tabs.style").Accepted, (std::vector<std::string>{"", "pill", "flat"}));
  EXPECT_EQ(keys.at("dock.tabs.number_glyphs").MaxItems, 9);
  // Unset must stay distinct from "false", which is what caps has.
  EXPECT_EQ(keys.at("dock.tabs.active_underline").Default, "");
  EXPECT_EQ(keys.at("dock.tabs.caps").Default, "false");
}

TEST(StartupTest, KnownProgramsHaveTheirKeys) {
  InitPackageTables();
  const auto& programs = GuestPrograms();
  ASSERT_EQ(programs.size(), 13u);
  // Position is part of the check: a program inserted above orvane would shift index 3.
  EXPECT_EQ(programs[0].Name, "tmux");
  EXPECT_EQ(programs[0].Keys,
            (std::map<std::string, std::string>{{"ctrl+b", "prefix (every tmux command starts here)"}}));
  EXPECT_EQ(programs[3].Name, "orvane");
  EXPECT_EQ(programs[3].Keys.at("ctrl+\\"), "tapped twice, quits orvane");
  auto it = std::find_if(programs.begin(), programs.end(),
                         [](const GuestProgram& p) { return p.Name == "htop"; });
  // Stops before the iterator is dereferenced if htop is gone. Its empty key map is intended, as
  // the row is there to be recognised by name.
  ASSERT_NE(it, programs.end());
  EXPECT_TRUE(it->Keys.empty());
}

}  // namespace
}  // namespace kelvo::config
