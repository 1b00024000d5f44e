/*
 * Tests the documents built into the program through Core, Topics and Find, then calls Unpack
 * directly on archives made here, good and damaged, to check name handling and error wording.
 */
#include "internal/skills/skills.h"

#include <gtest/gtest.h>

#include "internal/tarpack/pack_test.h"

namespace kelvo::skills {
namespace {

TEST(Skills, CoreAndTopics) {
  EXPECT_TRUE(Core().starts_with("---\nname: kelvo\ndescription: "));
  // Adding or removing a topic changes this count, and the names below if it sorts first or last.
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

TEST(Skills, ADamagedArchiveSaysWhatIsWrong) {
  namespace tp = kelvo::tarpack::testing;
  auto lib = Unpack(tp::Pack({{"SKILL.md", "core"}, {"tmux.md", "shim"}, {"notes", "n"}}, true));
  ASSERT_TRUE(lib) << lib.error().Message();
  EXPECT_EQ(lib->Core, "core");
  ASSERT_EQ(lib->Topics.size(), 2u);
  // notes was packed last and has no suffix, yet it sorts ahead of tmux.
  EXPECT_EQ(lib->Topics[0].Name, "notes");
  EXPECT_EQ(lib->Topics[1].Text, "shim");

  auto cut = Unpack(tp::CutShort("SKILL.md", "tmux.md"));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().Message().starts_with("skills: embedded archive: tmux.md: ")) << cut.error().Message();
  // A message longer than the prefix shows that a cause follows the member name.
  EXPECT_GT(cut.error().Message().size(), std::string("skills: embedded archive: tmux.md: ").size());

  auto notGzip = Unpack("not an archive");
  ASSERT_FALSE(notGzip);
  EXPECT_TRUE(notGzip.error().Message().starts_with("skills: embedded archive: ")) << notGzip.error().Message();
  // No member was reached, so no file name may appear.
  EXPECT_EQ(notGzip.error().Message().find(".md"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::skills
