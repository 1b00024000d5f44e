// The review verbs on a repository the test makes: the worktree's changes with untracked
// files and the notes on them, sending the notes for the person, and checkpoints taken when a
// turn ends, what each changed, and a restore.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "internal/childproc/gittest.h"
#include "standin/kelvo/review.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

namespace gt = ::kelvo::childproc::gittest;

// A repository with one commit on main and an agent pane of a shell in it.
struct reviewDaemon {
  // ASSERT macros return from the function they stand in, which a constructor does not allow, so
  // the setup reports with EXPECT and carries on.
  reviewDaemon() {
    repo = box.path() + "/app";
    // Both committed files matter later: a.txt is the old side of the diffs, and .gitignore names
    // .env, which the first test then writes to see it left out.
    gt::Sh(box.path(), "git init -q -b main app && cd app && printf 'one\\ntwo\\n' > a.txt && echo .env > .gitignore && "
                       "git add . && git commit -qm one");
    auto env = BaseEnv(box.path());
    env["HOME"] = box.path() + "/home";
    // With the sandbox's global config and the system one switched off, git settings of the
    // machine cannot change what the diffs look like.
    env["GIT_CONFIG_GLOBAL"] = box.global();
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env["KELVO_STANDIN_VERB_LOG"] = box.path() + "/verbs.jsonl";
    d = std::make_unique<DaemonProcess>(env, SocketIn(box.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    // The sleep keeps the pane's program alive through the test without touching the repository,
    // so the changes seen are those the test makes.
    json made = cl->Call("new-session", {{"window", true}, {"cwd", repo}, {"command", {"sleep", "600"}}});
    session = made["result"]["session"];
    pane = cl->Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
  }
  // Adds the session and pane of the repository to the parameters, overwriting any given; a verb
  // for another pane has to go through cl.
  json call(const std::string& verb, json params = json::object()) {
    params["session"] = session;
    params["window"] = pane;
    return cl->Call(verb, params);
  }
  // A failed call is reported here and gives null. Indexing that null by key gives null again, so
  // the checks after it fail rather than crash.
  json result(const std::string& verb, json params = json::object()) {
    json r = call(verb, std::move(params));
    EXPECT_TRUE(r.contains("result")) << verb << " " << r.dump();
    return r.value("result", json());
  }
  // Empty when the call went through, so comparing with an expected error code also fails for a
  // call wrongly accepted.
  std::string code(const std::string& verb, json params = json::object()) {
    json r = call(verb, std::move(params));
    return r.contains("error") ? r["error"].value("code", "") : "";
  }
  // Plays the harness's Stop hook. The payload is JSON packed as a string inside the JSON
  // parameters, hence the dump. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void turnEnds() {
    json r = cl->Call("agent-hook", {{"pane", pane}, {"harness", "claude-code"}, {"payload", json{{"hook_event_name", "Stop"}}.dump()}});
    ASSERT_TRUE(r.contains("result")) << r.dump();
  }
  // Finds an entry by path, so the tests do not depend on the order of files; null when the path
  // is not reported.
  json fileOf(const json& files, const std::string& path) {
    for (const json& f : files) {
      if (f["path"] == path) return f;
    }
    return json();
  }

  // Members are destroyed in reverse order, so the client and the daemon go before the sandbox
  // whose directory they use.
  gt::Sandbox box;
  std::string repo, session, pane;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
};

TEST(DaemonReview, TheWorktreesChangesAndTheNotesOnThem) {
  reviewDaemon f;
  gt::Sh(f.repo, "printf 'one\\n2\\n' > a.txt && printf 'x\\ny\\n' > b.txt && echo secret > .env");
  json r = f.result("review-diff");
  EXPECT_EQ(r["base"], "main");
  ASSERT_EQ(r["files"].size(), 2u) << r.dump() << " (the ignored file stays out)";
  // One line of two was replaced, which counts as one added and one removed. With the unchanged
  // "one" as context, each side of the hunk spans two lines: "-1,2 +1,2".
  json a = f.fileOf(r["files"], "a.txt");
  EXPECT_EQ(a["status"], "modified");
  EXPECT_EQ(a["added"], 1);
  EXPECT_EQ(a["removed"], 1);
  ASSERT_EQ(a["hunks"].size(), 1u);
  EXPECT_EQ(a["hunks"][0]["header"], "@@ -1,2 +1,2 @@");
  json ops = json::array();
  // Op and text are joined without a space: "contextone" is the op "context" with the text "one".
  // The comparison covers the order too, the removed line before the added one.
  for (const json& l : a["hunks"][0]["lines"]) ops.push_back(l["op"].get<std::string>() + l["text"].get<std::string>());
  EXPECT_EQ(ops, (json{"contextone", "deltwo", "add2"}));
  json b = f.fileOf(r["files"], "b.txt");
  EXPECT_EQ(b["status"], "untracked");
  EXPECT_EQ(b["added"], 2);
  EXPECT_EQ(b["hunks"][0]["lines"].size(), 2u);
  // Without notes the reply still carries an empty array; a missing member would read as null and
  // fail here.
  EXPECT_EQ(r["notes"], json::array());

  json added = f.result("review-note", {{"action", "add"}, {"path", "a.txt"}, {"text", "why 2?"}, {"hunk", "@@ -1,2 +1,2 @@"}});
  f.result("review-note", {{"action", "add"}, {"path", "b.txt"}, {"text", "new file"}});
  json notes = f.result("review-diff")["notes"];
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]["id"], added["id"]);
  EXPECT_EQ(notes[0]["path"], "a.txt");
  EXPECT_EQ(notes[0]["line"], 1);
  EXPECT_EQ(notes[0]["text"], "why 2?");
  EXPECT_EQ(notes[0]["resolved"], false);

  struct tc {
    std::string what;
    json params;
  };
  // Besides giving the error, a refused call must leave no note behind: send-review below still
  // counts just the two added above.
  for (const tc& t : std::vector<tc>{{"a path out of the worktree", {{"action", "add"}, {"path", "../x"}, {"text", "t"}}},
                                     {"an absolute path", {{"action", "add"}, {"path", "/etc/passwd"}, {"text", "t"}}},
                                     {"a blank note", {{"action", "add"}, {"path", "a.txt"}, {"text", "  "}}},
                                     {"an unknown note", {{"action", "remove"}, {"id", "n999"}}},
                                     {"an unknown action", {{"action", "edit"}, {"id", "n1"}}}}) {
    EXPECT_EQ(f.code("review-note", t.params), "invalid_params") << t.what;
  }

  // Sending goes for the person only, and hands the open notes to the agent.
  EXPECT_EQ(f.code("send-review"), "not_human");
  // The nonce is fetched on the same connection that sends it, since another connection is given a
  // different one.
  const std::string nonce = f.cl->Call("attach-presence")["result"]["human_nonce"];
  EXPECT_EQ(f.result("send-review", {{"human_nonce", nonce}})["notes"], 2);
  // Sending does not clear the list: the two notes sent are still there, so removing one leaves
  // one.
  f.result("review-note", {{"action", "remove"}, {"id", added["id"]}});
  EXPECT_EQ(f.result("review-diff")["notes"].size(), 1u);

  // Outside a repository there are no changes to show.
  json other = f.cl->Call("new-session", {{"window", true}, {"cwd", f.box.path()}, {"command", {"sleep", "600"}}});
  // This session's folder is the parent of app. Git looks for a repository upwards from a folder,
  // so the one below it does not count.
  const std::string s2 = other["result"]["session"];
  const std::string p2 = f.cl->Call("list-windows", {{"session", s2}})["result"]["windows"][0]["window_id"];
  json out = f.cl->Call("review-diff", {{"session", s2}, {"window", p2}});
  EXPECT_EQ(out["error"]["code"], "no_worktree") << out.dump();
}

TEST(DaemonReview, CheckpointsAtTheEndOfTurnsAndARestore) {
  reviewDaemon f;
  EXPECT_EQ(f.result("list-checkpoints")["checkpoints"], json::array());
  // Nothing is committed from here on, so both checkpoints sit on the same HEAD. The first holds
  // a.txt as "one, three" and no c.txt; the second holds a.txt as "four" together with c.txt.
  gt::Sh(f.repo, "printf 'one\\nthree\\n' > a.txt");
  f.turnEnds();
  gt::Sh(f.repo, "printf 'later\\n' > c.txt && printf 'four\\n' > a.txt");
  f.turnEnds();
  json list = f.result("list-checkpoints")["checkpoints"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["n"], 1);
  EXPECT_EQ(list[0]["turn"], 1);
  EXPECT_EQ(list[1]["n"], 2);
  EXPECT_EQ(list[1]["turn"], 2);
  EXPECT_GT(list[1]["at"].get<int64_t>(), 0);

  // The first against the commit it was taken on; the second against the first.
  json first = f.result("checkpoint-diff", {{"n", 1}});
  // No checkpoint precedes the first, so its base is empty, while the second names its predecessor
  // as "#1".
  EXPECT_EQ(first["base"], "");
  ASSERT_EQ(first["files"].size(), 1u);
  EXPECT_EQ(first["files"][0]["path"], "a.txt");
  json second = f.result("checkpoint-diff", {{"n", 2}});
  EXPECT_EQ(second["base"], "#1");
  // Compared with HEAD, a.txt would differ as well; what shows the right base is the "#1" above.
  // c.txt is "added" rather than "untracked", because a snapshot is a commit that contains it.
  ASSERT_EQ(second["files"].size(), 2u) << second.dump();
  EXPECT_EQ(f.fileOf(second["files"], "c.txt")["status"], "added");

  // HEAD and the names of staged files are recorded before the restore to compare afterwards.
  // Nothing is staged at this point, so a restore that went through the real index would show up
  // as a.txt in the second listing.
  const std::string head = gt::Sh(f.repo, "git rev-parse HEAD");
  const std::string index = gt::Sh(f.repo, "git diff --cached --name-only");
  json done = f.call("restore-checkpoint", {{"n", 1}});
  ASSERT_TRUE(done.contains("result")) << done.dump();
  // The content is that of checkpoint 1, neither the committed "one, two" nor the later "four".
  EXPECT_EQ(base::ReadFile(f.repo + "/a.txt").value_or(""), "one\nthree\n");
  EXPECT_FALSE(base::ReadFile(f.repo + "/c.txt").has_value()) << "a file made after the checkpoint goes";
  EXPECT_EQ(gt::Sh(f.repo, "git rev-parse HEAD"), head);
  EXPECT_EQ(gt::Sh(f.repo, "git diff --cached --name-only"), index);
  EXPECT_TRUE(gt::Sh(f.repo, "git branch --list").find("main") != std::string::npos);

  // No checkpoint here has the number 9, and leaving the number out is refused as well instead of
  // falling back to some default.
  EXPECT_EQ(f.code("restore-checkpoint", {{"n", 9}}), "invalid_params");
  EXPECT_EQ(f.code("checkpoint-diff", {{"n", 9}}), "invalid_params");
  EXPECT_EQ(f.code("checkpoint-diff"), "invalid_params");

  // The verb log keeps the checkpoint's number.
  auto log = base::ReadFile(f.box.path() + "/verbs.jsonl");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("\"verb\":\"restore-checkpoint\""), std::string::npos);
  EXPECT_NE(log->find("\"n\":1"), std::string::npos);
}

TEST(DaemonReview, HunkHeaders) {
  // The start is the number after the plus, 3, not the count 4 behind the comma nor the old side's
  // 1; text after the closing @@ does not matter.
  EXPECT_EQ(HunkNewStart("@@ -1,2 +3,4 @@ fn"), 3);
  // Git leaves out a count of one, so the new side may have no comma.
  EXPECT_EQ(HunkNewStart("@@ -0,0 +1 @@"), 1);
  // A plus and a number alone are not enough without the @@ form.
  EXPECT_EQ(HunkNewStart("no hunk +5"), 0);
  EXPECT_EQ(HunkNewStart(""), 0);
}

}  // namespace
}  // namespace standin::kelvo::testing
