// Starting from the sheet against a scripted daemon: one agent in the folder, a fan-out
// whose windows are named for the person, a card the daemon refuses, a failure that brings
// the sheet back, and a machine without a client.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/xdg.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;

struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
  }
  // An open, read sheet with the task and two installed agents.
  spawnSheet& open(const std::string& task) {
    s.a->newAgent();
    EXPECT_TRUE(s.until([&] { return s.a->ck.spawn && s.a->ck.spawn->read; }));
    spawnSheet& sh = *s.a->ck.spawn;
    // Replaced after the probe has been read, so the list does not depend on what is installed
    // here and no result overwrites it.
    sh.agents = {{"codex", "codex", 0, true}, {"claude-code", "claude", 0, true}};
    sh.agent = 0;
    sh.task.text = task;
    return sh;
  }
  // Makes the sheet a repository's, with worktrees and n attempts.
  void fan(spawnSheet& sh, int64_t n) {
    // No git is involved: the sheet is told it stands in a repository. This comes before the
    // setters, which refuse worktrees and attempts without one.
    sh.repo = "app";
    sh.root = sh.folder;
    sh.head = "main";
    sh.base = "main";
    s.a->spawnSetWhere(sh, "worktree");
    s.a->spawnSetAttempts(sh, n);
    sh.followTask();
  }
  // Waits for the toast and, when it does not come, prints the one that stands instead. The result
  // lets a caller stop with ASSERT_TRUE.
  bool toastIs(const std::string& text) {
    const bool ok = s.until([&] { return s.a->pendingToast.last() == text; });
    EXPECT_TRUE(ok) << s.a->pendingToast.last();
    return ok;
  }
  agentDaemon d;
  scene s;
};

APP_TEST(SpawnStart, OneAgentInTheFolder) {
  fixture f;
  f.d.replyVerb("start-agent", json{{"session", "fix-login-page"}, {"window_id", "w1"}, {"ready", true},
                                    {"prompt_status", "sent"}});
  spawnSheet& sh = f.open("Fix the login page please");
  sh.model = "o4";
  // Copied before the start, because the sheet leaves the app then and the reference must not be
  // used afterwards.
  const std::string folder = sh.folder;
  f.s.a->spawnStart();
  // These checks run before the reply is awaited: closing, the first toast, the selection and the
  // remembered task do not depend on the daemon.
  EXPECT_EQ(f.s.a->ck.spawn, nullptr);
  EXPECT_EQ(f.s.a->ck.spawnDraft, nullptr) << "a started sheet is not resumed";
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::SpawnStartingFolder("codex"));
  EXPECT_EQ(f.s.a->ck.spawnLast, "codex");
  EXPECT_EQ(f.s.a->ck.selectName, "fix-login-page");
  EXPECT_EQ(f.s.a->ck.spawnTasks["fix-login-page"], "Fix the login page please");
  ASSERT_TRUE(f.toastIs(loc::SpawnStartedIn("codex", "fix-login-page")));
  const json sent = f.d.sent("start-agent").at(0);
  EXPECT_EQ(sent["agent"], "codex");
  // The model typed in the sheet travels as two command line arguments, not as a field of the
  // request.
  EXPECT_EQ(sent["args"], json::array({"--model", "o4"}));
  EXPECT_EQ(sent["name"], "fix-login-page");
  EXPECT_EQ(sent["session"], "fix-login-page");
  EXPECT_EQ(sent["prompt"], "Fix the login page please");
  EXPECT_TRUE(sent["env"].contains("PATH"));
  EXPECT_FALSE(sent.contains("human_nonce"));
  // The key begins with the NUL after an empty host, so the length is given: 1 + 14 + 1 + 2 = 18
  // bytes.
  EXPECT_EQ(f.s.a->ck.selectWhenSeen, std::string("\0fix-login-page\0w1", 18));
  EXPECT_EQ(sent["cwd"], folder);
  EXPECT_EQ(f.s.a->pr.Spawn[folder].Agent, "codex");
}

APP_TEST(SpawnStart, FanOutNamesItsWindowsForThePerson) {
  fixture f;
  f.d.replyVerb("fan", json{{"total", 3}, {"group", "fix-login-page"},
                            {"sessions", json::array({json{{"session", "s-a"}, {"window_id", "1"}},
                                                      json{{"session", "s-b"}, {"window_id", "2"}},
                                                      json{{"session", "s-c"}, {"window_id", "3"}}})}});
  spawnSheet& sh = f.open("please make it");
  sh.branch = "agent/fix-login-page";
  f.fan(sh, 3);
  // Indexes into the two agents, one for each attempt: 0, 1, 0 is sent as codex, claude, codex.
  // The request names the commands, so claude-code appears as "claude".
  sh.vary = {0, 1, 0};
  const std::string folder = sh.folder;
  f.s.a->spawnStart();
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::SpawnStartingFan(3));
  ASSERT_TRUE(f.toastIs(loc::SpawnStartedFan(3, "fix-login-page")));
  const json sent = f.d.sent("fan").at(0);
  EXPECT_EQ(sent["count"], 3);
  EXPECT_EQ(sent["name"], "agent/fix-login-page");
  EXPECT_EQ(sent["agents"], json::array({"codex", "claude", "codex"}));
  EXPECT_EQ(sent.value("base", ""), "main");
  EXPECT_EQ(sent["repo"], folder);
  const std::vector<json> named = f.d.sent("set-window");
  // One rename for each session of the reply, named after the branch with a letter added, and
  // carrying the person's nonce.
  ASSERT_EQ(named.size(), 3u);
  const std::vector<std::string> want = {"fix-login-page-a", "fix-login-page-b", "fix-login-page-c"};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(named[i]["name"], want[i]);
    EXPECT_EQ(named[i]["human_nonce"], f.d.nonce);
  }
  // The literal is split because "\01" would be read as one octal character. The parts make 1 + 3
  // + 1 + 1 = 6 bytes.
  EXPECT_EQ(f.s.a->ck.selectWhenSeen, std::string("\0s-a\0" "1", 6));
  EXPECT_EQ(f.s.a->ck.spawnTasks.count("fix-login-page-b"), 1u);
}

APP_TEST(SpawnStart, RefusedCardRetriedWithoutIt) {
  fixture f;
  // An empty answer brings no prompt, so the card's title stays as the task and gives the branch
  // agent/fix-login-page.
  f.d.replyVerb("get-task", json::object());
  f.d.replyVerb("fan", json{{"total", 1}, {"sessions", json::array({json{{"session", "s"}, {"window_id", "1"}}})}});
  // The refusal names "task" as its parameter, which is what makes the start try again without the
  // card.
  f.d.refuseParam("fan", "task");
  f.s.a->newAgentFor("board", "T-3", "Fix the login page");
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.spawn && f.s.a->ck.spawn->read; }));
  spawnSheet& sh = *f.s.a->ck.spawn;
  sh.agents = {{"codex", "codex", 0, true}};
  // A single attempt in a worktree also goes out as "fan", with the wording for one worktree in
  // the toast.
  f.fan(sh, 1);
  f.s.a->spawnStart();
  ASSERT_TRUE(f.s.until([&] { return f.s.a->pendingToast.last().find("T-3") != std::string::npos; }));
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::SpawnStartedWorktree("agent/fix-login-page") + " " +
                                     loc::SpawnCardLeftOut("T-3", "fan takes no task (invalid_params)"));
  const std::vector<json> sent = f.d.sent("fan");
  // The first request carries the card, its session and the nonce; the second has dropped the card
  // and the nonce with it.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["task"], "T-3");
  EXPECT_EQ(sent[0]["task_session"], "board");
  EXPECT_EQ(sent[0]["human_nonce"], f.d.nonce);
  EXPECT_FALSE(sent[1].contains("task"));
  EXPECT_FALSE(sent[1].contains("human_nonce"));
}

APP_TEST(SpawnStart, FailureBringsTheSheetBackOnce) {
  fixture f;
  f.d.failVerb("start-agent", "boom");
  f.open("Fix the login page");
  f.s.a->spawnStart();
  const std::string text = loc::SpawnFailed("start-agent failed (boom)");
  ASSERT_TRUE(f.toastIs(text));
  // The toast and the returned draft are set in the same update, so once the toast is seen the
  // draft can be checked without waiting.
  ASSERT_NE(f.s.a->ck.spawnDraft, nullptr);
  EXPECT_TRUE(f.s.a->ck.spawnDraft->failed);
  f.s.a->newAgent();
  ASSERT_NE(f.s.a->ck.spawn, nullptr);
  EXPECT_EQ(f.s.a->ck.spawn->notice, text) << "the notice survives the next opening";
  EXPECT_EQ(f.s.a->ck.spawn->task.text, "Fix the login page");

  // A failure while another sheet is open shows the toast only.
  spawnSheet& again = *f.s.a->ck.spawn;
  // The resumed sheet is probed again, so the agents are set after that read.
  ASSERT_TRUE(f.s.until([&] { return again.read; }));
  again.agents = {{"codex", "codex", 0, true}};
  again.agent = 0;
  f.s.a->spawnStart();
  EXPECT_EQ(f.s.a->ck.spawn, nullptr) << again.notice;
  // Opened before the failure is handled, so the returning sheet finds its place taken.
  f.s.a->newAgent();
  ASSERT_NE(f.s.a->ck.spawn, nullptr);
  // Both conditions are needed: the count shows that the second request went out, and the toast
  // that its failure was handled. The same text was already shown by the first failure.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("start-agent") == 2 && f.s.a->pendingToast.last() == text; }))
      << f.s.a->pendingToast.last();
  EXPECT_EQ(f.s.a->ck.spawnDraft, nullptr);
}

APP_TEST(SpawnStart, ChecksWithTheApp) {
  fixture f;
  // This host has a name but no client and no ready connection, which is enough for the start to
  // refuse it.
  auto far = std::make_shared<host>();
  far->name = "far";
  f.s.a->hosts.push_back(far);
  spawnSheet& sh = f.open("Fix it");
  sh.repo = "app";
  sh.origin = "https://example.invalid/app.git";
  spawnMachine m;
  // Spelled unlike the host's own name, to show that the match ignores case and that the notice
  // repeats the sheet's spelling.
  m.host = "FAR";
  m.name = "far";
  m.up = true;
  sh.machines.push_back(m);
  f.s.a->spawnPickMachine(sh, static_cast<int64_t>(sh.machines.size() - 1));
  sh.branch = "agent/fix-it";
  f.s.a->spawnStart();
  EXPECT_EQ(sh.notice, loc::HostNotConnected("FAR"));
  EXPECT_EQ(sh.noticeAt, sfMachine);
  EXPECT_TRUE(sh.focusAgain);

  f.s.a->spawnPickMachine(sh, 0);
  sh.task.images.push_back(ckImage{"a.png", "\x89PNG", nullptr, 1});
  const std::string cache = base::xdg::CacheHome();
  // A plain file takes the place of the folder the images go under, so saving them must fail.
  ASSERT_EQ(::system(("mkdir -p '" + cache + "' && touch '" + cache + "/dravo'").c_str()), 0);
  f.s.a->spawnStart();
  EXPECT_EQ(sh.noticeAt, sfTask);
  // Just the first 10 bytes are compared, as the rest of the message depends on the error met.
  EXPECT_EQ(sh.notice.rfind(loc::SpawnImagesNotSaved("").substr(0, 10), 0), 0u) << sh.notice;
  // Neither refusal may reach the daemon, whichever of the two verbs the sheet would have used.
  EXPECT_EQ(f.d.count("fan") + f.d.count("start-agent"), 0);
}

}  // namespace
}  // namespace dravo::app::testing
