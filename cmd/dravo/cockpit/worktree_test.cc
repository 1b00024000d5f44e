// The question before a worktree session closes, by what the check found, and the close
// itself once the person chose.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/cockpit/worktree.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

proto::WorktreeCheck check(int files, bool merged, bool shared) {
  proto::WorktreeCheck c;
  c.Path = "/w/app-fix";
  c.Branch = "agent/fix";
  c.Files = files;
  c.Merged = merged;
  c.Shared = shared;
  return c;
}

TEST(WorktreeClose, TheQuestionByWhatTheCheckFound) {
  struct tc {
    std::string what;
    std::optional<proto::WorktreeCheck> c;
    bool asks;
    std::string detail, main, alt;
    bool mainRemove, mainForce, altRemove, altForce, altDestroy;
  };
  const std::vector<tc> cases = {
      {"3 files", check(3, false, false), true, loc::WorktreeRemoveDirty(3, "~/w", "agent/fix"), loc::WorktreeKeep(),
       loc::WorktreeRemoveAnyway(), false, false, true, true, true},
      {"merged", check(0, true, false), true, loc::WorktreeRemoveMerged("~/w", "agent/fix"), loc::WorktreeRemove(),
       loc::WorktreeKeep(), true, false, false, false, false},
      {"unmerged", check(0, false, false), true, loc::WorktreeRemoveUnmerged("~/w", "agent/fix"),
       loc::WorktreeRemove(), loc::WorktreeKeep(), true, false, false, false, false},
      {"shared", check(3, false, true), false, "", "", "", false, false, false, false, false},
      {"failed", std::nullopt, false, "", "", "", false, false, false, false, false},
      {"empty", proto::WorktreeCheck{}, false, "", "", "", false, false, false, false, false},
  };
  for (const tc& c : cases) {
    auto q = closeQuestion(c.c ? &*c.c : nullptr, "fix", "~/w");
    ASSERT_EQ(q.has_value(), c.asks) << c.what;
    if (!q) continue;
    EXPECT_EQ(q->title, loc::WorktreeRemoveTitle("fix")) << c.what;
    EXPECT_EQ(q->detail, c.detail) << c.what;
    EXPECT_EQ(q->main, c.main) << c.what;
    EXPECT_EQ(q->alt, c.alt) << c.what;
    EXPECT_EQ(q->mainRemove, c.mainRemove) << c.what;
    EXPECT_EQ(q->mainForce, c.mainForce) << c.what;
    EXPECT_EQ(q->altRemove, c.altRemove) << c.what;
    EXPECT_EQ(q->altForce, c.altForce) << c.what;
    EXPECT_EQ(q->altDestroy, c.altDestroy) << c.what;
  }
}

}  // namespace
}  // namespace dravo::app
