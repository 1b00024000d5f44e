// Agents started in panes, one in a folder or one per attempt in worktrees of their own,
// sessions in worktrees with the check of what removing one loses, and the conversations
// agents' hooks report ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/childproc/gittest.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

namespace gt = ::kelvo::childproc::gittest;

// A repository with one commit on main, a folder of fake agents and the daemon, whose verb
// log the test reads.
struct agentDaemon {
  // The steps depend on each other: the shell line makes the repository, bin and out, the fake
  // agents are then written into bin, and the daemon starts last with an environment that names
  // all of them. The checks in here are EXPECTs, so a failed step marks the test failed and lets
  // its body run on.
  agentDaemon() {
    repo = box.path() + "/app";
    bin = box.path() + "/bin";
    out = box.path() + "/out";
    // The .gitignore goes into the first commit, so worktrees made from it ignore .env as well;
    // the worktree check below needs that to have an ignored file to count.
    gt::Sh(box.path(), "git init -q app && cd app && echo one > a.txt && echo .env > .gitignore && "
                       "git add . && git commit -qm one && mkdir -p ../bin ../out");
    // Each run leaves its words, one a line, in out/<its folder's name>, then waits.
    const std::string agent = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ARGS_OUT/$(basename \"$(pwd -P)\")\"\nexec sleep 600\n";
    // Both names get the same script. Its output file is named after the folder and not the agent,
    // so a second run in the same folder replaces the words of the first.
    for (const char* name : {"claude", "codex"}) {
      EXPECT_TRUE(base::WriteFile(bin + "/" + name, agent).has_value());
      gt::Sh(bin, std::string("chmod +x ") + name);
    }
    auto env = BaseEnv(box.path());
    env["HOME"] = box.path() + "/home";
    // Git takes its global settings from the sandbox's file and, with the next line, skips the
    // system ones, so what the machine's user has configured can't change how the daemon's git
    // behaves.
    env["GIT_CONFIG_GLOBAL"] = box.global();
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env["KELVO_STANDIN_VERB_LOG"] = box.path() + "/verbs.jsonl";
    // Resumed agents are found on the daemon's own search path.
    const char* path = std::getenv("PATH");
    // bin stands first, so the fake claude and codex win over installed ones. The right side is
    // evaluated before the key on the left is added, so contains still sees whether BaseEnv gave a
    // PATH; if not, the test's own is used, and a plain default after that.
    env["PATH"] = bin + ":" + (env.contains("PATH") ? env["PATH"] : std::string(path != nullptr ? path : "/usr/bin:/bin"));
    d = std::make_unique<DaemonProcess>(env, SocketIn(box.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
  }
  // What a start-agent or fan call passes on to the agent. The system folders stay on PATH since
  // the script itself runs basename and sleep, and it builds the path of its output file from
  // ARGS_OUT.
  json agentEnv() const { return {{"PATH", bin + ":/usr/bin:/bin"}, {"ARGS_OUT", out}}; }
  // The words the agent started in the folder named name was given, once it wrote them.
  std::vector<std::string> argsOf(const std::string& name) {
    std::string text;
    // The shell creates the file before printf fills it, so a missing file, an empty one and one
    // not ending in a newline all mean "not yet". After 30 seconds the check fails and the caller
    // gets an empty list.
    EXPECT_TRUE(base::testutil::Eventually([&] {
      auto r = base::ReadFile(out + "/" + name);
      if (!r || r->empty() || r->back() != '\n') return false;
      text = *r;
      return true;
    }, 30s)) << name;
    std::vector<std::string> words;
    size_t at = 0;
    // Each newline ends one word: "--model\no4\n" gives "--model" and "o4". An agent started
    // without words still prints one newline, which reads as a single empty word.
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) words.push_back(text.substr(at, nl - at));
    return words;
  }
  // The worktrees of the repository, by their folders.
  std::vector<std::string> worktrees() {
    std::vector<std::string> paths;
    const std::string list = gt::Sh(repo, "git worktree list --porcelain");
    size_t at = 0;
    // Git prints one "worktree PATH" line per worktree, the repository's own folder included. The
    // 9 is the length of "worktree ": for "worktree /t/app" at 0 the newline is at 15, and 15 - 0
    // - 9 = 6 bytes give "/t/app".
    while ((at = list.find("worktree ", at)) != std::string::npos) {
      const size_t nl = list.find('\n', at);
      paths.push_back(list.substr(at + 9, nl - at - 9));
      at = nl;
    }
    return paths;
  }
  // Reads the log as it stands, without waiting. No log file gives an empty list, a last line
  // without its newline is left out, and a line that is not JSON throws and so fails the test.
  std::vector<json> verbs() {
    std::vector<json> lines;
    auto text = base::ReadFile(box.path() + "/verbs.jsonl");
    if (!text) return lines;
    size_t at = 0;
    for (size_t nl; (nl = text->find('\n', at)) != std::string::npos; at = nl + 1) {
      lines.push_back(json::parse(text->substr(at, nl - at)));
    }
    return lines;
  }

  // Members are destroyed in reverse order: the client, then the daemon process, then the sandbox.
  // Keep box first, since the repository and the verb log lie in its folder.
  gt::Sandbox box;
  std::string repo, bin, out;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
};

// Checks that args and prompt reach the agent as separate words, in that order, and that a second
// agent can join the first one's session. The prompt holds "; rm -rf /", which a shell would take
// for a second command, and "o4 mini" holds a space at which a shell would split it.
TEST(DaemonAgents, StartAgentRunsTheWordsWithoutAShell) {
  agentDaemon f;
  json r = f.cl->Call("start-agent", {{"prompt", "Fix the login page; rm -rf /"},
                                      {"agent", "claude"},
                                      {"args", {"--model", "o4 mini"}},
                                      {"cwd", f.repo},
                                      {"env", f.agentEnv()},
                                      {"name", "fix-login-page"}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_TRUE(r["result"]["ready"].get<bool>());
  const std::string session = r["result"]["session"];
  const std::string window = r["result"]["window_id"];
  // Has to be read before the codex call below, which runs in the same folder and writes its own
  // words over this file.
  EXPECT_EQ(f.argsOf("app"), (std::vector<std::string>{"--model", "o4 mini", "Fix the login page; rm -rf /"}));
  json w = f.cl->Call("list-windows", {{"session", session}})["result"]["windows"];
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]["window_id"], window);
  EXPECT_EQ(w[0]["custom_name"], "fix-login-page");

  // Into the named session, as a second pane.
  r = f.cl->Call("start-agent", {{"agent", "codex"}, {"cwd", f.repo}, {"env", f.agentEnv()}, {"session", session}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_EQ(r["result"]["session"], session);
  EXPECT_EQ(f.cl->Call("list-windows", {{"session", session}})["result"]["windows"].size(), 2u);
}

// Runs a table of calls that must each be refused, then checks once, after all of them, that no
// worktree, branch or session remains. A row that is wrongly accepted ends the test at once, since
// the later rows and the final checks count on nothing having been made.
TEST(DaemonAgents, Refusals) {
  agentDaemon f;
  struct tc {
    std::string what, verb;
    json params;
    // code is the error expected; param is the parameter the error's hint must name, and an empty
    // one leaves the hint unchecked.
    std::string code, param;
  };
  const json env = f.agentEnv();
  // The agent/y row pairs an agent that starts with one that doesn't, so the call must fail as a
  // whole, including the attempt that could run. The row with three attempts names two agents: a
  // list has to match the count. f.out serves as the folder without a repository, as it lies
  // beside app and not in it.
  const std::vector<tc> cases = {
      {"a task card", "start-agent", {{"agent", "claude"}, {"cwd", f.repo}, {"task", "T-1"}}, "invalid_params", "task"},
      {"an unclosed quote", "start-agent", {{"agent", "claude 'x"}, {"cwd", f.repo}}, "invalid_params", "agent"},
      {"a program not found", "start-agent", {{"agent", "nothere"}, {"cwd", f.repo}, {"env", env}}, "spawn_failed", ""},
      {"another machine's repository", "fan",
       {{"name", "agent/x"}, {"count", 2}, {"agent", "claude"}, {"repo_url", "https://example.com/a.git"}, {"repo", f.repo}},
       "invalid_params", "repo_url"},
      {"13 attempts", "fan", {{"name", "agent/x"}, {"count", 13}, {"agent", "claude"}, {"repo", f.repo}}, "invalid_params",
       "count"},
      {"agents not one per attempt", "fan",
       {{"name", "agent/x"}, {"count", 3}, {"agents", {"claude", "codex"}}, {"repo", f.repo}}, "invalid_params", "agents"},
      {"no repository", "fan", {{"name", "agent/x"}, {"count", 2}, {"agent", "claude"}, {"repo", f.out}},
       "worktree_failed", "name"},
      {"an attempt that cannot start", "fan",
       {{"name", "agent/y"}, {"count", 2}, {"agents", {"claude", "nothere"}}, {"repo", f.repo}, {"env", env}},
       "spawn_failed", ""},
      {"a branch like an option", "fan", {{"name", "-x"}, {"count", 1}, {"agent", "claude"}, {"repo", f.repo}},
       "worktree_failed", "name"},
  };
  for (const tc& c : cases) {
    json r = f.cl->Call(c.verb, c.params);
    ASSERT_TRUE(r.contains("error")) << c.what << ": " << r.dump();
    EXPECT_EQ(r["error"]["code"], c.code) << c.what;
    if (!c.param.empty()) {
      EXPECT_EQ(r["error"]["hint"]["param"], c.param) << c.what;
    }
  }
  // The one left is the repository's own folder, which git lists among its worktrees.
  EXPECT_EQ(f.worktrees().size(), 1u) << "nothing was left behind";
  EXPECT_EQ(gt::Sh(f.repo, "git branch --list 'agent/*'"), "");
  EXPECT_EQ(f.cl->Call("list-sessions")["result"]["sessions"].size(), 0u);
}

// One fan call with three attempts has to give three worktrees, three branches and three sessions,
// lettered a, b and c in the order of agents. The branch keeps the slash of the name while the
// folder, which stands beside the repository, has a dash for it: branch agent/fix-login-page-a
// lies in app.agent-fix-login-page-a.
TEST(DaemonAgents, FanMakesAWorktreeAndBranchPerAttempt) {
  agentDaemon f;
  json r = f.cl->Call("fan", {{"prompt", "Fix the login page please"},
                              {"count", 3},
                              {"name", "agent/fix-login-page"},
                              {"agents", {"claude", "codex --model 'o4'", "claude"}},
                              {"repo", f.repo},
                              {"env", f.agentEnv()}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_EQ(r["result"]["total"], 3);
  const json sessions = r["result"]["sessions"];
  ASSERT_EQ(sessions.size(), 3u);
  // Already in sorted order: the repository's path is the start of the other three, so it sorts
  // before them. Only got needs sorting to be compared.
  std::vector<std::string> want = {f.repo};
  for (const char* l : {"a", "b", "c"}) want.push_back(f.repo + ".agent-fix-login-page-" + l);
  std::vector<std::string> got = f.worktrees();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  // Attempt b is the second entry, "codex --model 'o4'": it is split into words with the quotes
  // taken off, and the prompt follows as one word.
  EXPECT_EQ(f.argsOf("app.agent-fix-login-page-b"), (std::vector<std::string>{"--model", "o4", "Fix the login page please"}));
  EXPECT_EQ(gt::Sh(f.repo, "git branch --list 'agent/*' --format='%(refname:short)'"),
            "agent/fix-login-page-a\nagent/fix-login-page-b\nagent/fix-login-page-c\n");

  // Each attempt's session knows its worktree.
  json rows = f.cl->Call("list-sessions")["result"]["sessions"];
  ASSERT_EQ(rows.size(), 3u);
  // The first session is attempt a, whose folder is want[1], as want[0] is the repository itself.
  EXPECT_EQ(rows[0]["worktree"]["path"], want[1]);
  EXPECT_EQ(rows[0]["worktree"]["branch"], "agent/fix-login-page-a");
  EXPECT_EQ(rows[0]["worktree"]["repo_root"], f.repo);
  EXPECT_EQ(rows[0]["worktree"]["main"], false);

  int fans = 0;
  // The comparison adds 1 for each fan line. One request is logged once, however many attempts it
  // starts.
  for (const json& v : f.verbs()) fans += v["verb"] == "fan";
  EXPECT_EQ(fans, 1);
}

// Follows one worktree from a fresh branch through changes and sharing to its forced removal, then
// removes an unchanged one without force. The order matters, as each check builds on the state the
// steps before it left.
TEST(DaemonAgents, WorktreeSessionsTellWhatRemovingLoses) {
  agentDaemon f;
  json r = f.cl->Call("new-session", {{"window", true}, {"cwd", f.repo}, {"worktree", "feat/x"}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const std::string session = r["result"]["session"];
  const std::string path = f.repo + ".feat-x";
  ASSERT_TRUE(base::IsDir(path));
  json check = f.cl->Call("worktree-check", {{"session", session}})["result"];
  EXPECT_EQ(check["path"], path);
  EXPECT_EQ(check["branch"], "feat/x");
  EXPECT_EQ(check["files"], 0);
  EXPECT_EQ(check["merged"], true) << "no commits of its own yet";
  EXPECT_EQ(check["shared"], false);

  // A changed, an untracked and an ignored file all count: removing deletes every one.
  gt::Sh(path, "echo two >> a.txt && echo b > b.txt && echo SECRET=1 > .env && "
               "git -c user.name=T -c user.email=t@e commit -qam two");
  // The commit before took in a.txt alone, since -a leaves out untracked and ignored files. This
  // changes a.txt again, which makes the three: a.txt changed, b.txt untracked and .env ignored.
  // The commit "two" is on feat/x and not on main, so merged turns false.
  gt::Sh(path, "echo three >> a.txt");
  check = f.cl->Call("worktree-check", {{"session", session}})["result"];
  EXPECT_EQ(check["files"], 3);
  EXPECT_EQ(check["merged"], false);

  // A second session at work in the folder shares it.
  json other = f.cl->Call("new-session", {{"window", true}, {"cwd", path}});
  EXPECT_EQ(f.cl->Call("worktree-check", {{"session", session}})["result"]["shared"], true);
  // Ends the second session first, so that the folder is no longer shared when its removal is
  // asked for.
  EXPECT_TRUE(f.cl->Call("kill-session", {{"session", other["result"]["session"]}}).contains("result"));

  // Forced, because the check has just told of three files and an unmerged commit. The feat/y
  // session below has neither and is removed without force.
  ASSERT_TRUE(f.cl->Call("kill-session", {{"session", session}, {"remove_worktree", true}, {"force", true}})
                  .contains("result"));
  EXPECT_FALSE(base::IsDir(path));
  EXPECT_EQ(gt::Sh(f.repo, "git branch --list feat/x --format='%(refname:short)'"), "feat/x\n")
      << "its branch stays, with its commit";

  // A merged one goes with its branch; a session without a worktree has nothing to check.
  r = f.cl->Call("new-session", {{"window", true}, {"cwd", f.repo}, {"worktree", "feat/y"}, {"base", "HEAD"}});
  const std::string clean = r["result"]["session"];
  ASSERT_TRUE(f.cl->Call("kill-session", {{"session", clean}, {"remove_worktree", true}}).contains("result"));
  EXPECT_FALSE(base::IsDir(f.repo + ".feat-y"));
  EXPECT_EQ(gt::Sh(f.repo, "git branch --list feat/y"), "");
  r = f.cl->Call("new-session", {{"window", true}, {"cwd", f.repo}});
  EXPECT_EQ(f.cl->Call("worktree-check", {{"session", r["result"]["session"]}})["error"]["code"], "invalid_params");
  // f.out is a plain folder outside the repository, so no worktree can be made from it.
  EXPECT_EQ(f.cl->Call("new-session", {{"window", true}, {"cwd", f.out}, {"worktree", "z"}})["error"]["code"],
            "worktree_failed");
}

// Takes a conversation through its whole course: a hook reports it ended, it is listed, resumed in
// another session and forgotten. No agent runs in the first pane; the test sends the agent-hook
// request itself.
TEST(DaemonAgents, EndedConversationsFromTheHooks) {
  agentDaemon f;
  EXPECT_EQ(f.cl->Call("list-conversations")["result"]["conversations"], json::array());
  const std::string session = f.cl->Call("new-session", {{"window", true}, {"cwd", f.repo}})["result"]["session"];
  const std::string pane = f.cl->Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
  // The payload goes in as JSON text and not as a nested object. Its session_id is the agent's own
  // id for the conversation and becomes the row's id; the row's session is the daemon's, found
  // through the pane the call names.
  const json ev = {{"hook_event_name", "SessionEnd"}, {"session_id", "conv-1"}, {"cwd", f.repo}};
  ASSERT_TRUE(f.cl->Call("agent-hook", {{"pane", pane}, {"harness", "claude-code"}, {"payload", ev.dump()}})
                  .contains("result"));
  json list = f.cl->Call("list-conversations")["result"]["conversations"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["harness"], "claude-code");
  EXPECT_EQ(list[0]["id"], "conv-1");
  EXPECT_EQ(list[0]["cwd"], f.repo);
  EXPECT_EQ(list[0]["session"], session);
  EXPECT_GT(list[0]["ended_at"].get<int64_t>(), 0);

  // Resumed in the folder it ran in, by the agent's own command.
  const std::string back = f.cl->Call("new-session", {{"window", false}})["result"]["session"];
  json r = f.cl->Call("resume-agent", {{"session", back}, {"conversation", "conv-1"}, {"harness", "claude-code"}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  // back was made without a window, so the one window listed is the resumed agent's. Neither call
  // named a folder, so its cwd must come from the conversation.
  json w = f.cl->Call("list-windows", {{"session", back}})["result"]["windows"];
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]["cwd"], f.repo);
  // Conversation "c" was never reported, yet the answer is about the harness.
  EXPECT_EQ(f.cl->Call("resume-agent", {{"session", back}, {"conversation", "c"}, {"harness", "amp"}})["error"]["code"],
            "unsupported_harness");

  EXPECT_TRUE(f.cl->Call("forget-conversation", {{"harness", "claude-code"}, {"id", "conv-1"}}).contains("result"));
  EXPECT_EQ(f.cl->Call("list-conversations")["result"]["conversations"], json::array());
}

}  // namespace
}  // namespace standin::kelvo::testing
