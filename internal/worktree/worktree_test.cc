/*
 * Covers template rendering and slugs as plain text work, and the git queries against real
 * repositories made in a temporary sandbox. The repository test builds up state step by step, so
 * its later checks rely on the repositories created earlier.
 */
#include "internal/worktree/worktree.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "internal/childproc/gittest.h"

namespace kelvo::worktree {
namespace {

using childproc::gittest::Sandbox;
using childproc::gittest::Sh;

TEST(RenderPath, Templates) {
  base::testutil::ScopedEnv env;
  // Fixes the home folder so the "~/" case has a known result.
  env.Set("HOME", "/home/u");
  struct Case {
    std::string tmpl, root, branch, want, err;
  } cases[] = {
      {"../{{ repo }}-wt/{{ branch | slug }}", "/src/app", "feat/x", "/src/app-wt/feat-x", ""},
      {"~/wt/{{repo}}/{{branch}}", "/src/app", "feat/x", "/home/u/wt/app/feat/x", ""},
      {"{{repo_path}}/.wt/{{ branch|sanitize }}", "/src/app", "a b", "/src/app/.wt/a-b", ""},
      {"/abs/{{branch}}", "/src/app", "m", "/abs/m", ""},
      {"{{ repo }}", "/src/app", "m", "", "\"{{ repo }}\" does not use {{ branch }}, so every branch would get the same directory"},
      {"{{ branch }}/{{", "/r", "m", "", "\"{{ branch }}/{{\" has a {{ or }} that is not part of a {{ name }} or {{ name | slug }}"},
      {"{{ bogus | upper }}/{{ branch }}", "/r", "m", "",
       "unknown variable \"bogus\": use repo_path, repo or branch\nunknown filter \"upper\": use slug, or sanitize, its worktrunk name"},
      {"{{ bogus }}/{{ branch | upper }}", "/r", "m", "",
       "unknown variable \"bogus\": use repo_path, repo or branch\nunknown filter \"upper\": use slug, or sanitize, its worktrunk name"},
  };
  for (const auto& c : cases) {
    auto r = RenderPath(c.tmpl, c.root, c.branch);
    // An empty err marks a case that must succeed; otherwise the whole message is compared, which
    // also pins the order of joined errors.
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.tmpl << ": " << r.error().Message();
      EXPECT_EQ(*r, c.want) << c.tmpl;
    } else {
      ASSERT_FALSE(r) << c.tmpl;
      EXPECT_EQ(r.error().Message(), c.err);
    }
  }
  // Blank templates pass the option check, although RenderPath itself would refuse them for not
  // using {{ branch }}.
  EXPECT_TRUE(ValidatePathTemplate(""));
  EXPECT_TRUE(ValidatePathTemplate("   "));
  EXPECT_TRUE(ValidatePathTemplate("../{{ repo }}-wt/{{ branch | slug }}"));
  EXPECT_FALSE(ValidatePathTemplate("{{ repo }}"));
}

TEST(Slug, Cases) {
  // "..." and "é/ü" lose every character to trimming and so end as "branch", just like the empty
  // name; "fix_1.2" shows that underscores and inner dots stay.
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"feat/x", "feat-x"}, {"--hello world--", "hello-world"}, {"...", "branch"},
           {"fix_1.2", "fix_1.2"}, {"é/ü", "branch"}, {"", "branch"}}) {
    EXPECT_EQ(Slug(in), want) << in;
  }
}

TEST(Root, WorktreesBareAndOrigin) {
  Sandbox sb;
  std::string main = sb.Repo("main");
  // Sets up a linked worktree beside the main one and a subfolder, two places from which Root must
  // find the same folder.
  Sh(main, "git branch f && git worktree add -q ../linked f && mkdir sub");
  auto r = Root(sb.path() + "/linked");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, main);
  EXPECT_EQ(Root(main + "/sub").value(), main);
  Sh(sb.path(), "git clone -q --bare main bare.git");
  // In a bare clone the git directory is the repository, so Root returns it and not its parent.
  EXPECT_EQ(Root(sb.path() + "/bare.git").value(), sb.path() + "/bare.git");

  auto none = OriginURL(main);
  ASSERT_TRUE(none);
  // A repository without an origin is a success with an empty address.
  EXPECT_EQ(*none, "");
  Sh(sb.path(), "git clone -q main clone");
  // git records the source of a clone as its origin, here the absolute path of main.
  EXPECT_EQ(OriginURL(sb.path() + "/clone").value(), main);

  std::string outside = sb.path() + "/outside";
  ASSERT_TRUE(base::MkdirAll(outside, 0755));
  auto bad = OriginURL(outside);
  ASSERT_FALSE(bad);
  // Outside any repository OriginURL has to fail, so that this is not mistaken for a missing
  // origin.
  EXPECT_NE(bad.error().Message().find("is not inside a git repository"), std::string::npos);

  auto err = run(outside, {"rev-parse", "HEAD"});
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Message().starts_with("git rev-parse: ")) << err.error().Message();
  auto in = runGit({}, main, {"GIT_X=1"}, std::string("hello"), {"hash-object", "--stdin"});
  ASSERT_TRUE(in) << in.error().Message();
  // The id of a blob holding the five bytes "hello" shows that stdin arrives unchanged, without an
  // added newline. The newline in the expected text shows that runGit does not trim output;
  // callers do.
  EXPECT_EQ(*in, "b6fc4c620b67d95f953a5c1c1230aaab5db5a1b0\n");
}

}  // namespace
}  // namespace kelvo::worktree
