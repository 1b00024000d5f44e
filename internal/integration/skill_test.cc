/*
 * Checks the skill stub against real files in a temporary home folder. The tests cover the text
 * functions first, then install and removal with two agents sharing one file, then the cases in
 * which a newer, edited or linked skill must stay as it is.
 */
#include "internal/integration/skill.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/integration/install.h"

namespace kelvo::integration {
namespace {

namespace fs = std::filesystem;

struct Home {
  base::testutil::TempDir tmp{"kelvo-skill"};
  std::string path(std::string_view rel) const { return tmp.path() + "/" + std::string(rel); }
  Env env() const { return Env{tmp.path(), nullptr, nullptr}; }
};

// The lookup result is dereferenced unchecked, so the name has to be a known alias.
const Target& T(std::string_view id) { return *LookupTarget(id); }

TEST(Skill, StubAndClasses) {
  std::string stub = SkillStub();
  EXPECT_TRUE(stub.starts_with("---\nname: kelvo\ndescription: "));
  EXPECT_EQ(classifySkill(stub), std::make_pair(skillOwnership::kOurs, 1));
  std::string edited = stub;
  // The last character belongs to the body, so the marker still matches but the sum no longer
  // does: edited, not foreign.
  edited.back() = '!';
  EXPECT_EQ(classifySkill(edited).first, skillOwnership::kEdited);
  EXPECT_EQ(classifySkill("# my skill\n").first, skillOwnership::kForeign);
  EXPECT_EQ(skillFrontmatter("# no front matter"), "---\nname: kelvo\n---\n");
  EXPECT_EQ(SkillPath(T("droid"), Env{"/h", nullptr, nullptr}), "");
  EXPECT_EQ(SkillPath(T("codex"), Env{"/h", nullptr, nullptr}), "/h/.agents/skills/kelvo/SKILL.md");
}

TEST(Skill, InstallAndShare) {
  Home h;
  // No agent folder: nothing is made.
  auto [r0, e0] = InstallSkill(T("codex"), h.env());
  ASSERT_TRUE(e0);
  // The refusal comes from the missing .codex folder, before anything under .agents is touched.
  EXPECT_FALSE(fs::exists(h.path(".agents")));

  fs::create_directories(h.path(".codex"));
  auto [r1, e1] = InstallSkill(T("codex"), h.env());
  ASSERT_FALSE(e1) << e1->Message();
  EXPECT_TRUE(r1.Changed);
  std::string path = h.path(".agents/skills/kelvo/SKILL.md");
  EXPECT_EQ(base::Stat(path)->Perm(), 0644u);
  EXPECT_FALSE(fs::exists(path + ".kelvo.bak"));
  SkillStatus s = SkillState(T("codex"), h.env());
  EXPECT_TRUE(s.Installed && s.Current);
  // The second install finds the identical stub and returns before writing.
  EXPECT_FALSE(InstallSkill(T("codex"), h.env()).first.Changed);

  // opencode's hooks use the shared file: it stays.
  fs::create_directories(h.path(".config/opencode"));
  // Removal for codex looks at whether opencode's hooks are installed, so the hooks have to be
  // there, not just opencode's folder.
  ASSERT_FALSE(Install(T("opencode"), h.env(), "kelvo").second);
  auto [r2, e2] = UninstallSkill(T("codex"), h.env());
  ASSERT_FALSE(e2);
  EXPECT_FALSE(r2.Changed);
  ASSERT_EQ(r2.Notes.size(), 1u);
  EXPECT_EQ(r2.Notes[0], "the skill stays in " + path + ": opencode uses it too");
  ASSERT_FALSE(Uninstall(T("opencode"), h.env()).second);
  auto [r3, e3] = UninstallSkill(T("codex"), h.env());
  ASSERT_FALSE(e3);
  EXPECT_TRUE(r3.Changed);
  // With no other user left, the file goes and then its emptied folder.
  EXPECT_FALSE(fs::exists(h.path(".agents/skills/kelvo")));
}

TEST(Skill, LeavesOthersAlone) {
  Home h;
  fs::create_directories(h.path(".claude/skills/kelvo"));
  std::string path = h.path(".claude/skills/kelvo/SKILL.md");
  std::string stub = SkillStub();
  std::string newer = stub;
  // 27 is the length of the text being replaced. The sum does not cover the marker, so the file
  // still counts as kelvo's, now with version 2 against a current 1.
  newer.replace(newer.find("KELVO_INTEGRATION_VERSION=1"), 27, "KELVO_INTEGRATION_VERSION=2");
  ASSERT_TRUE(base::WriteFile(path, newer));
  SkillStatus s = SkillState(T("claude"), h.env());
  EXPECT_TRUE(s.Installed && s.Newer);
  EXPECT_FALSE(s.Current);
  auto [r, e] = InstallSkill(T("claude"), h.env());
  ASSERT_FALSE(e);
  ASSERT_EQ(r.Notes.size(), 1u);
  EXPECT_TRUE(r.Notes[0].starts_with("a newer kelvo wrote the skill in "));

  // Text added after the body changes the hash, which turns the stub into an edited one.
  std::string edited = stub + "mine\n";
  ASSERT_TRUE(base::WriteFile(path, edited));
  auto [r2, e2] = InstallSkill(T("claude"), h.env());
  ASSERT_TRUE(e2);
  EXPECT_TRUE(e2->Is(ErrSkillNotOurs()));
  EXPECT_TRUE(SkillState(T("claude"), h.env()).Edited);
  EXPECT_FALSE(UninstallSkill(T("claude"), h.env()).first.Changed);
  EXPECT_EQ(*base::ReadFile(path), edited);

  fs::remove(path);
  // The link is refused for being a link, whatever it points to, and the last check shows that it
  // was not replaced or removed.
  ASSERT_EQ(::symlink("/etc/hostname", path.c_str()), 0);
  EXPECT_TRUE(SkillState(T("claude"), h.env()).Foreign);
  EXPECT_TRUE(InstallSkill(T("claude"), h.env()).second);
  EXPECT_FALSE(UninstallSkill(T("claude"), h.env()).first.Changed);
  EXPECT_TRUE(base::Lstat(path)->IsSymlink());
}

}  // namespace
}  // namespace kelvo::integration
