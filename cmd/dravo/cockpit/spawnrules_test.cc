// The sheet's rules without an app: task words and names, the agent and machine rankings,
// the checks of a start in their order, the request, the command lines and the images.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "cmd/dravo/cockpit/spawn.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

TEST(SpawnNames, BranchAndAgentNamesFromTasks) {
  struct tc {
    std::string task;
    std::set<std::string> taken;
    std::string branch, name;
  };
  const std::vector<tc> cases = {
      {"Fix the login page please", {}, "agent/fix-login-page", "fix-login-page"},
      {"Fix the login page please", {"fix-login-page"}, "agent/fix-login-page", "fix-login-page-2"},
      {"Add dark mode toggle to settings screen", {"add-dark-mode"}, "agent/add-dark-mode", "add-dark-mode-toggle"},
      {"Add dark mode toggle to settings screen",
       {"add-dark-mode", "add-dark-mode-toggle", "add-dark-mode-toggle-settings",
        "add-dark-mode-toggle-settings-screen"},
       "agent/add-dark-mode",
       "add-dark-mode-toggle-settings-screen-2"},
      {"please make it", {}, "", ""},
      {"Übersetze die Hilfe", {}, "agent/bersetze-die-hilfe", "bersetze-die-hilfe"},
      {"abcdefghijklmnopqrstuvwxy ipv6 in 2024", {}, "agent/ipv6-2024", "ipv6-2024"},
  };
  for (const tc& c : cases) {
    EXPECT_EQ(spawnBranchName(c.task), c.branch) << c.task;
    EXPECT_EQ(spawnFreeName(c.task, [&](const std::string& n) { return c.taken.count(n) != 0; }), c.name) << c.task;
  }
  EXPECT_EQ(spawnTaskWords("Übersetze die Hilfe", 5), (std::vector<std::string>{"bersetze", "die", "hilfe"}));
}

TEST(SpawnNames, BranchFollowsTheTaskUntilEdited) {
  spawnSheet s;
  s.task.text = "Fix the login page";
  s.followTask();
  EXPECT_EQ(s.branch, "agent/fix-login-page");
  s.task.text = "Fix the signup page";
  s.followTask();
  EXPECT_EQ(s.branch, "agent/fix-signup-page");
  s.branch = "mine";
  s.task.text = "Other words";
  s.followTask();
  EXPECT_EQ(s.branch, "mine");
}

spawnMachine mach(const std::string& host, bool up, int64_t cores = 0, double load = 0, int64_t working = 0) {
  spawnMachine m;
  m.host = host;
  m.name = host.empty() ? "here" : host;
  m.up = up;
  m.cores = cores;
  m.load = load;
  m.loadOK = cores > 0;
  m.working = working;
  return m;
}

spawnTarget target(bool local, const std::string& name = "", bool named = false) {
  spawnTarget t;
  t.local = local;
  t.path = "/bin";
  t.name = name;
  t.sessionNamed = named;
  return t;
}

spawnSheet readSheet() {
  spawnSheet s;
  s.read = true;
  s.task.text = "Fix the login page";
  s.agents = {{"codex", "codex", 0, true}, {"claude-code", "claude", 0, true}, {"odd", "odd tool", 0, true}};
  s.machines = {mach("", true), mach("far", true)};
  s.vary = {0};
  s.folder = "/src/app";
  return s;
}

TEST(SpawnStart, ChecksInOrderWithTheirFields) {
  struct tc {
    std::string what;
    std::function<void(spawnSheet&)> set;
    std::string notice;
    spawnField field;
  };
  const auto tree = [](spawnSheet& s) {
    s.where = "worktree";
    s.repo = "app";
    s.branch = "agent/x";
  };
  const std::vector<tc> cases = {
      {"1 starting", [](spawnSheet& s) { s.starting = true; s.read = false; }, loc::SpawnStarting(), sfSheet},
      {"2 reading", [](spawnSheet& s) { s.read = false; s.task.text.clear(); }, loc::SpawnReadingAll(), sfSheet},
      {"3 task", [](spawnSheet& s) { s.task.text = "  \n"; s.agents.clear(); }, loc::SpawnWriteTask(), sfTask},
      {"4 agent", [](spawnSheet& s) { s.agents.clear(); s.model = "-x"; }, loc::SpawnNoAgent(), sfAgent},
      {"5 installed", [](spawnSheet& s) { s.agents[0].installed = false; s.model = "-x"; },
       loc::SpawnNotInstalled("codex"), sfAgent},
      {"5 varied attempt", [&](spawnSheet& s) { tree(s); s.attempts = 2; s.vary = {0, 2}; s.agents[2].installed = false; },
       loc::SpawnNotInstalled("odd tool"), sfAgent},
      {"5 unsafe command", [](spawnSheet& s) { s.agent = 2; }, loc::SpawnNotInstalled("odd tool"), sfAgent},
      {"6 model", [](spawnSheet& s) { s.model = " -rm"; s.where = "worktree"; }, loc::SpawnBadModel(), sfModel},
      {"7 no repository", [](spawnSheet& s) { s.where = "worktree"; }, loc::SpawnNoRepo(), sfWhere},
      {"8 no origin far", [&](spawnSheet& s) { tree(s); s.machine = 1; }, loc::SpawnNoOrigin("far"), sfWhere},
      {"9 branch", [&](spawnSheet& s) { tree(s); s.branch = " "; }, loc::SpawnWriteBranch(), sfBranch},
      {"10 space", [&](spawnSheet& s) { tree(s); s.branch = "a b"; }, loc::SpawnBranchChars(), sfBranch},
      {"11 lock", [&](spawnSheet& s) { tree(s); s.branch = "agent/x.lock"; }, loc::SpawnBranchGit(), sfBranch},
      {"12 base", [&](spawnSheet& s) { tree(s); s.base = "-b"; }, loc::SpawnBadBase(), sfBase},
      {"13 images far", [&](spawnSheet& s) { tree(s); s.origin = "u"; s.machine = 1; s.task.images.push_back({}); },
       loc::SpawnFarImages(), sfTask},
  };
  for (const tc& c : cases) {
    spawnSheet s = readSheet();
    c.set(s);
    auto got = spawnCheck(s);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(got->first, c.notice) << c.what;
    EXPECT_EQ(got->second, c.field) << c.what;
  }
  spawnSheet ok = readSheet();
  EXPECT_FALSE(spawnCheck(ok).has_value());
}

TEST(SpawnStart, CommandLinesAndRequests) {
  spawnSheet s = readSheet();
  s.where = "worktree";
  s.repo = "app";
  s.branch = "agent/fix-login-page";
  s.attempts = 3;
  s.vary = {0, 0, 0};
  s.model = "o4";
  EXPECT_EQ(s.spec(0), "codex --model 'o4'");
  s.model = "it's";
  EXPECT_EQ(s.spec(2), "codex --model 'it'\\''s'");
  s.model.clear();
  spawnRequest r = spawnBuild(s, target(true));
  EXPECT_EQ(r.verb, "fan");
  ASSERT_NE(r.params.find("agent"), r.params.end());
  EXPECT_EQ(*r.params["agent"].AsString(), "codex");
  EXPECT_EQ(r.params.count("agents"), 0u);
  EXPECT_EQ(*r.params["repo"].AsString(), "/src/app");
  EXPECT_EQ(r.params.count("repo_url"), 0u);

  s.vary = {0, 1, 0};
  s.model = "o4";
  r = spawnBuild(s, target(true));
  EXPECT_EQ(r.params.count("agent"), 0u);
  ASSERT_TRUE(r.params["agents"].IsArray());
  EXPECT_EQ(base::json::Marshal(r.params["agents"]).value(), R"(["codex --model 'o4'","claude","codex --model 'o4'"])");

  // Another machine gets the origin without its user and password, no PATH and no card.
  s.origin = "https://me:s3cret@git.example/app.git";
  s.machine = 1;
  s.card = std::make_unique<spawnCard>(spawnCard{"board", "T-1"});
  r = spawnBuild(s, target(false));
  EXPECT_EQ(*r.params["repo_url"].AsString(), "https://git.example/app.git");
  EXPECT_EQ(r.params.count("env"), 0u);
  EXPECT_EQ(r.params.count("task"), 0u);

  spawnSheet f = readSheet();
  f.session = "";
  r = spawnBuild(f, target(true, "fix-login-page"));
  EXPECT_EQ(r.verb, "start-agent");
  EXPECT_EQ(*r.params["session"].AsString(), "fix-login-page");
  EXPECT_EQ(*r.params["cwd"].AsString(), "/src/app");
  r = spawnBuild(f, target(true, "fix-login-page", true));
  EXPECT_EQ(r.params.count("session"), 0u);
}

TEST(SpawnStart, FanWindowNames) {
  const std::string stem = spawnFreeName("please make it", [](const std::string&) { return false; });
  EXPECT_EQ(spawnWindowNames(stem, "agent/fix-login-page", 3),
            (std::vector<std::string>{"fix-login-page-a", "fix-login-page-b", "fix-login-page-c"}));
  EXPECT_EQ(spawnWindowNames("", "agent/fix-login-page", 1), (std::vector<std::string>{"fix-login-page"}));
}

TEST(SpawnRank, AgentsByTierCountCommonAndLabel) {
  spawnSheet s;
  s.agents = {{"zed", "zed", 0, false},        {"opencode", "opencode", 0, true}, {"other", "aaa", 0, true},
              {"codex", "codex", 0, true},     {"claude-code", "claude", 2, true}, {"gemini", "gemini", 0, false},
              {"bbb", "bbb", 0, false}};
  s.vary = {3, 0};
  spawnSortAgentsAs(s, "codex", {"codex", "zed"});
  std::vector<std::string> ids;
  for (const spawnAgent& a : s.agents) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-code", "codex", "opencode", "other", "gemini", "bbb", "zed"}));
  EXPECT_EQ(s.agent, 1);
  EXPECT_EQ(s.vary, (std::vector<int64_t>{1, 6}));
  spawnSortAgentsAs(s, "gone", {"gone"});
  EXPECT_EQ(s.agent, 0);
}

TEST(SpawnRank, MachinesScoresAndOrder) {
  EXPECT_DOUBLE_EQ(spawnScore(mach("a", true, 64, 16, 2)), 47);
  EXPECT_DOUBLE_EQ(spawnScore(mach("b", true, 8, 0, 0)), 8);
  spawnSheet s;
  std::vector<spawnMachine> raw = {
      mach("", true, 4, 4), mach("down", false, 64, 0), mach("big", true, 64, 16, 2), mach("blind", true),
      mach("same", true, 4, 4),
  };
  spawnRankMachines(s, raw, "down");
  std::vector<std::string> order;
  for (const spawnMachine& m : s.machines) order.push_back(m.name);
  EXPECT_EQ(order, (std::vector<std::string>{"big", "here", "same", "blind", "down"}));
  EXPECT_EQ(s.machine, 0) << "a remembered machine that is down is not chosen";
  spawnRankMachines(s, raw, "same");
  EXPECT_EQ(s.machines[static_cast<size_t>(s.machine)].host, "same");
}

TEST(SpawnRank, LoadAverageAndInstalled) {
  base::testutil::TempDir tmp("spawn-load");
  const std::string f = tmp.path() + "/loadavg";
  std::ofstream(f) << "1.25 0.50 0.10 1/100 42\n";
  EXPECT_EQ(spawnLoadAvg(f), 1.25);
  std::ofstream(f) << "x 1\n";
  EXPECT_FALSE(spawnLoadAvg(f).has_value());
  EXPECT_FALSE(spawnLoadAvg(tmp.path() + "/none").has_value());
  const std::string exe = tmp.path() + "/codex";
  std::ofstream(exe) << "#!/bin/sh\n";
  chmod(exe.c_str(), 0755);
  std::ofstream(tmp.path() + "/plain") << "";
  EXPECT_TRUE(spawnInstalled("codex", "/nowhere:" + tmp.path()));
  EXPECT_FALSE(spawnInstalled("plain", tmp.path()));
  EXPECT_TRUE(spawnInstalled(exe, ""));
  EXPECT_FALSE(spawnInstalled("codex", "/nowhere"));
}

TEST(SpawnImages, ExtensionsModesAndThePrune) {
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
  EXPECT_EQ(spawnImageExt("photo.JPEG", jpeg), ".jpg");
  EXPECT_EQ(spawnImageExt("a.png", jpeg), ".png");
  EXPECT_EQ(spawnImageExt("x.GIF", ""), ".gif");
  EXPECT_EQ(spawnImageExt("dir.webp/pasted", "GIF89a......"), ".gif");
  EXPECT_EQ(spawnImageExt("Pasted image 1", "nothing known"), ".png");

  base::testutil::TempDir tmp("spawn-img");
  const std::string dir = tmp.path() + "/task-images";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string old = dir + "/task-old", kept = tmp.path() + "/kept";
  ASSERT_EQ(mkdir(old.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
  std::ofstream(kept + "/precious") << "x";
  ASSERT_EQ(symlink(kept.c_str(), (old + "/link").c_str()), 0);
  const int64_t now = static_cast<int64_t>(time(nullptr));
  auto got = spawnSaveImagesIn(dir, {{"photo.JPEG", jpeg, nullptr, 1}, {"a.png", jpeg, nullptr, 3}}, now + 2 * 86400);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].substr((*got)[0].rfind('/') + 1), "image-1.jpg");
  EXPECT_EQ((*got)[1].substr((*got)[1].rfind('/') + 1), "image-3.png");
  struct stat st{};
  ASSERT_EQ(stat((*got)[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(access(old.c_str(), F_OK), 0) << "a folder over a day old is pruned";
  EXPECT_EQ(access((kept + "/precious").c_str(), F_OK), 0) << "the prune does not follow links";
}

}  // namespace
}  // namespace dravo::app
