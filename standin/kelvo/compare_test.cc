// A fan-out's attempts compared, judged and one kept: what each attempt changed and the
// ignored files removing it would delete, the judge's session and verdict, and a keep that
// holds only while it names the fan-out as it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "internal/childproc/gittest.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

namespace gt = ::kelvo::childproc::gittest;

// A repository whose ".env" files git ignores, fake agents on the path, and the daemon with
// its verb log.
struct fanDaemon {
  // Order matters here: the repository and the fake agent must exist before the daemon starts, and
  // the reply's rows are read in order, so sessions[0], [1] and [2] stand for the attempts a, b
  // and c throughout the tests.
  fanDaemon() {
    repo = box.path() + "/app";
    bin = box.path() + "/bin";
    gt::Sh(box.path(), "git init -q app && cd app && echo one > a.txt && echo .env > .gitignore && "
                       "git add . && git commit -qm one && mkdir -p ../bin");
    // The fake agent only sleeps, so its pane stays alive while a test compares, judges or keeps,
    // and it changes no file by itself.
    EXPECT_TRUE(base::WriteFile(bin + "/claude", "#!/bin/sh\nexec sleep 600\n").has_value());
    gt::Sh(bin, "chmod +x claude");
    auto env = BaseEnv(box.path());
    env["GIT_CONFIG_GLOBAL"] = box.global();
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env["KELVO_STANDIN_VERB_LOG"] = box.path() + "/verbs.jsonl";
    d = std::make_unique<DaemonProcess>(env, SocketIn(box.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    // Three attempts of the name agent/fix get the branches agent/fix-a, agent/fix-b and
    // agent/fix-c. The env puts bin first in the PATH, so the word claude finds the script written
    // above.
    json r = cl->Call("fan", {{"prompt", "Fix it"},
                              {"count", 3},
                              {"name", "agent/fix"},
                              {"agent", "claude"},
                              {"repo", repo},
                              {"env", {{"PATH", bin + ":/usr/bin:/bin"}}}});
    EXPECT_TRUE(r.contains("result")) << r.dump();
    for (const json& s : r["result"]["sessions"]) {
      sessions.push_back(s["session"]);
      windows.push_back(s["window_id"]);
    }
  }
  // An attempt's worktree lies beside the repository, with the slash of its branch turned into a
  // dash: for b it is app.agent-fix-b.
  std::string dir(char l) const { return repo + ".agent-fix-" + l; }
  json compare() {
    json r = cl->Call("compare-fan", {{"session", sessions.at(0)}, {"detail", true}});
    EXPECT_TRUE(r.contains("result")) << r.dump();
    return r["result"];
  }
  json keep(json args) { return cl->Call("keep-fan", std::move(args)); }
  // Turns a compare reply into a keep request that matches it. Row 0 is the attempt kept, so the
  // digests start at row 1, keyed by session as the daemon looks them up.
  json keepArgs(const json& cmp) {
    json ignored = json::object();
    for (size_t i = 1; i < cmp["rows"].size(); i++) ignored[cmp["rows"][i]["session"].get<std::string>()] = cmp["rows"][i]["ignored_hash"];
    return {{"session", sessions[0]},         {"stash", true},
            {"group", cmp["group"]},          {"repo_root", cmp["repo_root"]},
            {"fan_id", cmp["fan_id"]},        {"siblings", {sessions[1], sessions[2]}},
            {"ignored", ignored}};
  }
  // Reads the log as one JSON object per line and keeps the lines of one verb in order. A missing
  // file gives an empty list, and a last line without its line feed is left out.
  std::vector<json> verbs(const std::string& verb) {
    std::vector<json> lines;
    auto text = base::ReadFile(box.path() + "/verbs.jsonl");
    if (!text) return lines;
    size_t at = 0;
    for (size_t nl; (nl = text->find('\n', at)) != std::string::npos; at = nl + 1) {
      json j = json::parse(text->substr(at, nl - at));
      if (j["verb"] == verb) lines.push_back(j);
    }
    return lines;
  }

  gt::Sandbox box;
  std::string repo, bin;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
  std::vector<std::string> sessions, windows;
};

TEST(DaemonFan, CompareListsTheAttemptsAndWhatEachChanged) {
  fanDaemon f;
  ASSERT_EQ(f.sessions.size(), 3u);
  // Tracked a.txt grows from one line to three (2 added) and untracked new.txt has 2 lines, so the
  // row must show 2 files and 4 added lines. The ignored .env counts in neither number.
  gt::Sh(f.dir('b'), "printf 'one\\ntwo\\nthree\\n' > a.txt && printf 'x\\ny\\n' > new.txt && echo secret > .env");
  json c = f.compare();
  EXPECT_EQ(c["group"], "agent/fix");
  EXPECT_EQ(c["repo_root"], f.repo);
  EXPECT_EQ(c["repo"], "app");
  EXPECT_EQ(c["prompt"], "Fix it");
  EXPECT_FALSE(c.value("fan_id", "").empty());
  ASSERT_EQ(c["rows"].size(), 3u);
  const json& a = c["rows"][0];
  const json& b = c["rows"][1];
  EXPECT_EQ(a["session"], f.sessions[0]);
  EXPECT_EQ(a["branch"], "agent/fix-a");
  EXPECT_EQ(a["agent"], "claude");
  EXPECT_EQ(a["gone"], false);
  EXPECT_EQ(a["files"], 0);
  EXPECT_EQ(a["ignored_count"], 0);
  EXPECT_EQ(b["files"], 2);
  EXPECT_EQ(b["added"], 4);
  EXPECT_EQ(b["removed"], 0);
  EXPECT_EQ(b["file_list"], (json::array({json{{"path", "a.txt"}, {"added", 2}, {"removed", 0}},
                                          json{{"path", "new.txt"}, {"added", 2}, {"removed", 0}}})));
  EXPECT_EQ(b["ignored_count"], 1);
  EXPECT_EQ(b["ignored"], json::array({".env"}));
  // The digest covers the names of ignored entries, so a list with .env must differ from the empty
  // list of attempt a.
  EXPECT_NE(b["ignored_hash"], a["ignored_hash"]);
  EXPECT_EQ(b["ignored_error"], "");
  // Without detail, no file list.
  json plain = f.cl->Call("compare-fan", {{"session", f.sessions[2]}})["result"];
  EXPECT_FALSE(plain["rows"][1].contains("file_list"));

  // The agents carry their fan-out's group.
  ASSERT_TRUE(f.cl->Call("e2e-set-agent-state", {{"session", f.sessions[1]}, {"window", f.windows[1]}, {"state", "done"}})
                  .contains("result"));
  // A pane is listed as an agent once it has a state, which is why just the one set above appears
  // although three run.
  json agents = f.cl->Call("list-agents")["result"]["agents"];
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0]["group"], "agent/fix");

  // A session outside any fan-out is a parameter error, not an empty comparison.
  json none = f.cl->Call("compare-fan", {{"session", "nobody"}});
  EXPECT_EQ(none["error"]["code"], "invalid_params");
}

TEST(DaemonFan, KeepHoldsOnlyForTheFanOutAsItStands) {
  fanDaemon f;
  gt::Sh(f.dir('a'), "echo kept >> a.txt");
  gt::Sh(f.dir('b'), "echo mine >> a.txt && echo left > b.txt");
  json c = f.compare();
  const json args = f.keepArgs(c);

  // One way to spoil a valid request: the change is applied to a fresh copy of args, so a row
  // shows the effect of that single difference.
  struct refusal {
    std::string name;
    std::function<void(json&)> change;
    std::string code;
  };
  const std::vector<refusal> table = {
      {"another fan-out id", [](json& a) { a["fan_id"] = "x"; }, "fan_changed"},
      {"another root", [](json& a) { a["repo_root"] = "/elsewhere"; }, "fan_changed"},
      {"a sibling left out", [&](json& a) { a["siblings"] = {f.sessions[1]}; }, "fan_changed"},
      {"siblings in another order", [&](json& a) { a["siblings"] = {f.sessions[2], f.sessions[1]}; }, "fan_changed"},
      {"a digest missing", [&](json& a) { a["ignored"].erase(f.sessions[2]); }, "fan_changed"},
      {"no such group", [](json& a) { a["group"] = "agent/other"; }, "invalid_params"},
      {"no siblings named", [](json& a) { a.erase("siblings"); }, "fan_changed"},
  };
  for (const refusal& r : table) {
    json a = args;
    r.change(a);
    EXPECT_EQ(f.keep(a)["error"]["code"], r.code) << r.name;
  }
  // An ignored file appears after the read: removing would delete it unseen.
  gt::Sh(f.dir('c'), "echo token > .env");
  // The same args would have matched before .env appeared in c; its digest is now out of date, and
  // the refusal must come before any worktree is touched.
  EXPECT_EQ(f.keep(args)["error"]["code"], "fan_changed");
  for (char l : {'a', 'b', 'c'}) EXPECT_TRUE(base::Lstat(f.dir(l)).has_value()) << "nothing removed";

  // Named as it stands now: the others go, their changes stashed, their branches kept.
  json r = f.keep(f.keepArgs(f.compare()));
  ASSERT_TRUE(r.contains("result")) << r.dump();
  // Nothing failed to go, so the count of attempts left behind is zero.
  EXPECT_EQ(r["result"]["left"], 0);
  EXPECT_EQ(r["result"]["removed"], (json::array({json{{"session", f.sessions[1]}, {"removed", true}},
                                                  json{{"session", f.sessions[2]}, {"removed", true}}})));
  EXPECT_TRUE(base::Lstat(f.dir('a')).has_value());
  EXPECT_FALSE(base::Lstat(f.dir('b')).has_value());
  EXPECT_FALSE(base::Lstat(f.dir('c')).has_value());
  // Removing a worktree leaves its branch, so the commits of b and c can still be reached.
  EXPECT_EQ(gt::Sh(f.repo, "git branch --list 'agent/*' --format='%(refname:short)'"),
            "agent/fix-a\nagent/fix-b\nagent/fix-c\n");
  // Only b has changes git reports; c holds just an ignored file, so nothing of c is stashed and
  // the newest entry is b's.
  EXPECT_NE(gt::Sh(f.repo, "git stash list").find("keep-fan: agent/fix-b"), std::string::npos);
  EXPECT_NE(gt::Sh(f.repo, "git stash show --include-untracked stash@{0} --name-only"), "");
  json left = f.compare();
  // Removed attempts also leave the fan-out's own list, so a later comparison shows the kept one
  // alone.
  ASSERT_EQ(left["rows"].size(), 1u);
  EXPECT_EQ(left["rows"][0]["session"], f.sessions[0]);
  json sessions = f.cl->Call("list-sessions")["result"]["sessions"];
  EXPECT_EQ(sessions.size(), 1u) << "the others' sessions ended";

  // The last logged request is the one that succeeded; the refused ones before it are logged too.
  const auto logged = f.verbs("keep-fan");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back()["args"]["fan_id"], c["fan_id"]);
  EXPECT_EQ(logged.back()["args"]["siblings"], json::array({f.sessions[1], f.sessions[2]}));
  // The request goes out without a mark of the person, as keep-fan asks for none.
  EXPECT_FALSE(logged.back().contains("human"));
}

TEST(DaemonFan, JudgeAndVerdict) {
  fanDaemon f;
  // Any attempt's session names the fan-out; the second one is used to show that it need not be
  // the first.
  json j = f.cl->Call("judge-fan", {{"session", f.sessions[1]}});
  ASSERT_TRUE(j.contains("result")) << j.dump();
  const std::string judge = j["result"]["judge_session"];
  EXPECT_EQ(j["result"]["ready"], true);
  bool listed = false;
  const json all = f.cl->Call("list-sessions");
  for (const json& s : all["result"]["sessions"]) listed = listed || s["name"] == judge;
  EXPECT_TRUE(listed);
  // Until a judge reports, the reply leaves the member out altogether.
  EXPECT_FALSE(f.compare().contains("verdict"));
  // The judge's own session also leads to the fan-out, so the verdict can be filed under it.
  ASSERT_TRUE(f.cl->Call("e2e-fan-verdict", {{"session", judge}, {"pick", f.sessions[2]}, {"summary", "Smallest"},
                                             {"reasons", {"tests pass"}}, {"by", "claude"}})
                  .contains("result"));
  json v = f.compare()["verdict"];
  EXPECT_EQ(v["pick"], f.sessions[2]);
  EXPECT_EQ(v["summary"], "Smallest");
  EXPECT_EQ(v["reasons"], json::array({"tests pass"}));
  EXPECT_EQ(v["judge"], judge);
  EXPECT_GT(v["at"].get<int64_t>(), 0);
}

}  // namespace
}  // namespace standin::kelvo::testing
