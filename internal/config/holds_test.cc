#include "internal/config/holds.h"

#include <gtest/gtest.h>

namespace kelvo::config {
namespace {

TEST(HoldsTest, ForcedKeysMoveOutAndBack) {
  UserConfig cfg;
  EXPECT_TRUE(takeForced(cfg).empty());
  EXPECT_TRUE(heldKeyPaths(cfg).empty());
  restoreForced(cfg, {});
  EXPECT_FALSE(cfg.holds);  // nothing to give back makes no record

  KeyPath theme = {"appearance", "theme"}, glyphs = {"appearance", "glyphs"};
  restoreForced(cfg, {theme, glyphs});
  ASSERT_TRUE(cfg.holds);
  EXPECT_EQ(cfg.holds->force.at("appearance.theme"), theme);
  auto taken = takeForced(cfg);
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(cfg.holds->force.empty());

  // A key held again meanwhile is not forced when a failed save gives it back.
  cfg.holds->groups["appearance.theme"] = {{theme, "dark", true}};
  cfg.holds->groups["preset"] = {{theme, "dark", true}, {glyphs, "", false}};
  restoreForced(cfg, taken);
  EXPECT_TRUE(cfg.holds->force.empty());
  EXPECT_EQ(heldKeyPaths(cfg).size(), 2u);
  EXPECT_TRUE(keyHeld(*cfg.holds, glyphs));
  EXPECT_FALSE(keyHeld(*cfg.holds, {"appearance"}));
}

}  // namespace
}  // namespace kelvo::config
