// The "New agent" sheet in the app: opening, drafts by folder, presets clamped and saved,
// the setters' refusals, a task card's prompt, and the folder probe against git itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/xdg.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/compare.h"
#include "internal/childproc/gittest.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;

spawnPreset preset(const std::string& agent, int64_t attempts) {
  spawnPreset p;
  p.Agent = agent;
  p.Attempts = attempts;
  return p;
}

spawnMachine mach(const std::string& host, bool up) {
  spawnMachine m;
  m.host = host;
  m.name = host;
  m.up = up;
  return m;
}

client::Agent agent(const std::string& window, const std::string& harness, const std::string& model,
                    const std::string& host = "") {
  client::Agent a;
  a.Window = window;
  a.Harness = harness;
  a.Host = host;
  if (!model.empty()) a.Meta["model"] = base::json::Value(model);
  return a;
}

// Wires the app's local host to a scripted daemon by hand: a client from the daemon and the
// connection marked ready, so newAgent finds a client and opens a sheet.
struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
  }
  // Opens the sheet and waits for the probe.
  spawnSheet& open() {
    s.a->newAgent();
    EXPECT_TRUE(s.a->ck.spawn != nullptr);
    // The generation is pinned before waiting, so the wait ends on the probe of the sheet just
    // opened and not on the result of another one.
    const uint64_t gen = s.a->ck.spawn->gen;
    EXPECT_TRUE(s.until([&] { return s.a->ck.spawn && s.a->ck.spawn->gen == gen && s.a->ck.spawn->read; }));
    return *s.a->ck.spawn;
  }
  // Declared before the scene, so it is destroyed after it: the app holds a client of this daemon
  // and must go first.
  agentDaemon d;
  scene s;
};

APP_TEST(SpawnSheet, NoDaemonNoSheet) {
  scene s;
  s.a->newAgent();
  EXPECT_EQ(s.a->ck.spawn, nullptr);
  EXPECT_EQ(s.a->pendingToast.last(), loc::SpawnNoDaemon());
}

APP_TEST(SpawnSheet, DraftResumedInItsFolderDroppedElsewhere) {
  fixture f;
  spawnSheet& s = f.open();
  EXPECT_TRUE(f.s.a->ck.open) << "opening the sheet opens the cockpit";
  EXPECT_EQ(s.folder, base::xdg::Home());
  s.task.text = "keep me";
  f.s.a->newAgent();
  EXPECT_EQ(f.s.a->ck.spawn->task.text, "keep me") << "opening again changes nothing";
  f.s.a->spawnClose();
  ASSERT_NE(f.s.a->ck.spawnDraft, nullptr);
  spawnSheet& again = f.open();
  EXPECT_EQ(again.task.text, "keep me");
  f.s.a->spawnClose();
  // A draft is matched by its folder. With the folder changed under it, the next opening in the
  // home folder starts an empty sheet.
  f.s.a->ck.spawnDraft->folder = "/elsewhere";
  EXPECT_EQ(f.open().task.text, "");
}

// A comparison open in the cockpit closes when the sheet opens.
APP_TEST(SpawnSheet, OpeningClosesTheComparison) {
  fixture f;
  f.s.a->ck.cmp = std::make_shared<ckCompare>();
  f.open();
  EXPECT_EQ(f.s.a->ck.cmp, nullptr);
}

APP_TEST(SpawnSheet, PresetsClampedAndSaved) {
  fixture f;
  const std::string home = base::xdg::Home();
  f.s.a->pr.Spawn[home] = preset("codex", 12);
  spawnSheet& s = f.open();
  EXPECT_EQ(s.attempts, 1) << "outside a repository one attempt stays";
  EXPECT_EQ(s.where, "folder");
  // A bare sheet shows the preset's own limits, without the probe's say: 12 attempts become 8 and
  // 0 becomes 1. More than one attempt needs worktrees, so the first case lands on "worktree" and
  // the second on "folder".
  spawnSheet t;
  f.s.a->spawnApplyPreset(t, preset("codex", 12));
  EXPECT_EQ(t.attempts, 8);
  EXPECT_EQ(t.where, "worktree");
  EXPECT_EQ(f.s.a->ck.spawnLast, "codex");
  spawnSheet z;
  f.s.a->spawnApplyPreset(z, preset("codex", 0));
  EXPECT_EQ(z.attempts, 1);
  EXPECT_EQ(z.where, "folder");

  // Saving: a base equal to the branch is not stored; past 200 folders the map starts again.
  for (int i = 0; i < 201; i++) f.s.a->pr.Spawn["/f" + std::to_string(i)] = preset("x", 0);
  spawnSheet w;
  w.root = "/repo";
  w.head = "main";
  w.base = "main";
  w.where = "worktree";
  w.attempts = 3;
  w.agents = {{"codex", "codex", 0, true}};
  f.s.a->spawnSavePreset(w, true);
  // The two entries left are the repository's root and the empty key. The empty key keeps the
  // agent with 0 attempts, while "/repo" keeps the 3 attempts and leaves out the base "main",
  // which equals the head.
  EXPECT_EQ(f.s.a->pr.Spawn.size(), 2u);
  EXPECT_EQ(f.s.a->pr.Spawn["/repo"], (preset("codex", 3)));
  EXPECT_EQ(f.s.a->pr.Spawn[""], (preset("codex", 0)));
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::SpawnSavedPreset());
}

APP_TEST(SpawnSheet, SettersRefuseWhatCannotWork) {
  fixture f;
  spawnSheet& s = f.open();
  // The sheet has no repository yet, so a second attempt has nowhere to go: the count stays at 1
  // and the notice names the attempts field.
  f.s.a->spawnSetAttempts(s, 3);
  EXPECT_EQ(s.attempts, 1);
  EXPECT_EQ(s.notice, loc::SpawnNoRepo());
  EXPECT_EQ(s.noticeAt, sfAttempts);
  s.repo = "app";
  // Index 0 is this computer, marked by its empty host; index 1 is down and index 2 is up.
  s.machines = {mach("", true), mach("far", false), mach("box", true)};
  f.s.a->spawnPickMachine(s, 1);
  EXPECT_EQ(s.machine, 0) << "a machine that is down is not picked";
  // The pick is accepted although the repository has no origin yet: the machine changes, the place
  // is forced to a worktree, and a notice tells what is still lacking.
  f.s.a->spawnPickMachine(s, 2);
  EXPECT_EQ(s.machine, 2);
  EXPECT_EQ(s.where, "worktree");
  EXPECT_EQ(s.notice, loc::SpawnNoOrigin("box"));
  s.origin = "git@host:app.git";
  f.s.a->spawnSetWhere(s, "folder");
  EXPECT_EQ(s.where, "worktree") << "another machine works in a worktree";
  EXPECT_EQ(s.notice, loc::SpawnFarWorktree());
  f.s.a->spawnPickMachine(s, 0);
  f.s.a->spawnSetAttempts(s, 5);
  EXPECT_EQ(s.attempts, 5);
  EXPECT_EQ(s.vary.size(), 5u);
  // One folder holds one attempt, so going back to it drops the count from 5 to 1.
  f.s.a->spawnSetWhere(s, "folder");
  EXPECT_EQ(s.attempts, 1);
}

APP_TEST(SpawnSheet, CardTaskFetchedUnlessEditedOrKept) {
  fixture f;
  f.d.replyVerb("get-task", json{{"prompt", "The whole prompt of the card"}});
  // The sheet opens at once, with the card attached; the prompt arrives later through "get-task"
  // and then replaces the text.
  f.s.a->newAgentFor("board", "T-7", "Card title");
  ASSERT_NE(f.s.a->ck.spawn, nullptr);
  ASSERT_NE(f.s.a->ck.spawn->card, nullptr);
  EXPECT_EQ(f.s.a->ck.spawn->card->id, "T-7");
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.spawn->task.text == "The whole prompt of the card"; }));
  // The branch follows the fetched text: "The whole prompt of the card" loses its small words and
  // becomes whole-prompt-card.
  EXPECT_EQ(f.s.a->ck.spawn->branch, "agent/whole-prompt-card");
  EXPECT_FALSE(f.d.sent("get-task").front().contains("human_nonce"));

  // A second card on a sheet with text keeps the text and attaches nothing.
  f.s.a->newAgentFor("board", "T-8", "Other");
  EXPECT_EQ(f.s.a->ck.spawn->card->id, "T-7");
  EXPECT_EQ(f.s.a->ck.spawn->notice, loc::SpawnKeepsTask("T-8"));

  // A reply after the person edited the task does not overwrite it.
  f.s.a->spawnClose();
  // Without this the closed sheet would be resumed with its text, and the next card would be
  // turned away as T-8 was.
  f.s.a->ck.spawnDraft.reset();
  f.d.hold(false);
  // The fetch goes out on a task of its own: counted before the card, it is awaited.
  const int n = f.d.count("get-task");
  f.s.a->newAgentFor("board", "T-9", "Late card");
  f.s.a->ck.spawn->task.text = "my own words";
  ASSERT_TRUE(f.s.until([&] { return f.d.count("get-task") == n + 1; }));
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.spawn->read; }));
  // A text that must not change gives nothing to wait for, so twenty more turns give a late reply
  // its chance to be applied before the check.
  for (int i = 0; i < 20; i++) f.s.until([] { return true; });
  EXPECT_EQ(f.s.a->ck.spawn->task.text, "my own words");
}

APP_TEST(SpawnSheet, StaleProbeDropped) {
  fixture f;
  f.s.a->newAgent();
  const uint64_t first = f.s.a->ck.spawn->gen;
  f.s.a->spawnClose();
  f.s.a->newAgent();
  spawnInfo late;
  late.repo = "late";
  // The result carries the generation of the sheet that asked for it. The reopened sheet has
  // another one, so "late" must not reach it.
  f.s.a->applySpawnInfo(first, late);
  EXPECT_FALSE(f.s.a->ck.spawn->repo == "late");
}

APP_TEST(SpawnSheet, SeenCountsLocalAgentsAndModels) {
  fixture f;
  // Two agents of one kind with the same model, one kind the sheet does not list, and one on
  // another host.
  f.s.a->ck.agents = {
      agent("1", "claude-code", "opus"), agent("2", "claude-code", "opus"), agent("3", "mystery", ""),
      agent("4", "codex", "", "far"),
  };
  spawnSheet s;
  s.agents = {{"codex", "codex", 0, true}, {"claude-code", "claude", 0, false}};
  s.vary = {0};
  f.s.a->spawnSeen(s);
  // The list is ordered by the count seen: claude-code with 2, then mystery with 1, then codex
  // with 0. The unlisted kind joins with its harness name as its command, and the two equal models
  // are listed once.
  ASSERT_EQ(s.agents.size(), 3u);
  EXPECT_EQ(s.agents[0].id, "claude-code");
  EXPECT_EQ(s.agents[0].seen, 2);
  EXPECT_EQ(s.agents[1].id, "mystery");
  EXPECT_EQ(s.agents[1].cmd, "mystery");
  EXPECT_EQ(s.agents[2].seen, 0) << "an agent elsewhere is not running here";
  EXPECT_EQ(s.models["claude-code"], (std::vector<std::string>{"opus"}));
}

APP_TEST(SpawnProbe, ReadsTheRepositoryLikeGit) {
  fixture f;
  base::testutil::TempDir tmp("spawn-probe");
  const std::string repo = tmp.path() + "/app";
  std::string script = "git init -q -b main app && cd app && git config user.email t@t && git config user.name t && "
                       "git remote add origin https://example.invalid/app.git && ";
  // Every commit gets a branch and its own committer second, 00 to 31, so the order by date has no
  // ties and can be compared name by name.
  for (int i = 0; i < 32; i++) {
    script += "GIT_COMMITTER_DATE='2020-01-01T00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
              "' git commit -q --allow-empty -m c" + std::to_string(i) + " && git branch -f b" + std::to_string(i) +
              " && ";
  }
  // The 2030 commit makes main the newest branch. One untracked file and one staged file then give
  // the dirty count of 2.
  script += "GIT_COMMITTER_DATE='2030-01-01T00:00:00' git commit -q --allow-empty -m last && "
            "echo x > new.txt && echo y > other.txt && git add other.txt";
  kelvo::childproc::gittest::Sh(tmp.path(), script);
  spawnInfo info = readSpawnInfo(repo, "");
  EXPECT_EQ(info.repo, "app");
  EXPECT_EQ(info.root, repo);
  EXPECT_EQ(info.head, "main");
  EXPECT_EQ(info.origin, "https://example.invalid/app.git");
  EXPECT_EQ(info.dirty, 2);
  // Git's own answer is the yardstick. There are 33 branches, main and b0 to b31, so the limit of
  // 30 leaves out b0, b1 and b2.
  const std::string want =
      kelvo::childproc::gittest::Sh(repo, "git for-each-ref --sort=-committerdate --count=30 "
                                          "--format='%(refname:short)' refs/heads");
  std::string got;
  for (const std::string& b : info.branches) got += b + "\n";
  EXPECT_EQ(got, want);
  EXPECT_EQ(info.branches.size(), 30u);
  EXPECT_EQ(info.branches.front(), "main");
  EXPECT_FALSE(info.agents.empty()) << "the built-in manifests are offered";

  // A detached head has no branch name, which the probe reports as an empty head.
  kelvo::childproc::gittest::Sh(repo, "git checkout -q --detach");
  EXPECT_EQ(readSpawnInfo(repo, "").head, "");
  spawnInfo none = readSpawnInfo(tmp.path(), "");
  EXPECT_TRUE(none.repo.empty());
  EXPECT_TRUE(none.branches.empty());
}

}  // namespace
}  // namespace dravo::app::testing
