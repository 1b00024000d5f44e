#include "internal/skills/skills.h"

#include <gtest/gtest.h>

namespace kelvo::skills {
namespace {

TEST(Skills, CoreAndTopics) {
  EXPECT_TRUE(Core().starts_with("---\nname: kelvo\ndescription: "));
  ASSERT_EQ(Topics().size(), 25u);
  EXPECT_EQ(Topics().front().Name, "agents-off");
  EXPECT_EQ(Topics().back().Name, "zorid");
  for (size_t i = 1; i < Topics().size(); ++i) EXPECT_LT(Topics()[i - 1].Name, Topics()[i].Name);
  ASSERT_NE(Find("tmux"), nullptr);
  EXPECT_FALSE(Find("tmux")->Text.empty());
  EXPECT_EQ(Find("nope"), nullptr);
  // The core lists every topic.
  for (const Topic& t : Topics()) EXPECT_NE(Core().find("`" + t.Name + "`"), std::string::npos) << t.Name;
}

}  // namespace
}  // namespace kelvo::skills
