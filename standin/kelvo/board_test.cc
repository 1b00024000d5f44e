// The task board of the stand-in daemon: tasks added to a session, listed for it or for all
// sessions, moved between stages and claimed by a pane, each change for the person only and
// announced as an event, with stage ids in the verb log and titles never.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

// A daemon with two sessions of one window each, so that a test can tell the tasks of one session
// from those of the other. pane is the window of session; other's window isn't kept.
struct board {
  board() : tmp("kelvo-board") {
    auto env = BaseEnv(tmp.path());
    env["KELVO_STANDIN_VERB_LOG"] = tmp.path() + "/verbs.jsonl";
    d = std::make_unique<DaemonProcess>(env, SocketIn(tmp.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    session = cl->Call("new-session", {{"window", true}})["result"]["session"];
    other = cl->Call("new-session", {{"window", true}})["result"]["session"];
    pane = cl->Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
    // The nonce marks a call as the person's: human adds it to the parameters, while a call made
    // directly through cl lacks it and is refused for the verbs that change a task.
    nonce = cl->Call("attach-presence")["result"]["human_nonce"];
  }
  // params is a copy, so the caller's value, such as a row of a table, stays without the nonce.
  json human(const std::string& verb, json params) {
    params["human_nonce"] = nonce;
    return cl->Call(verb, params);
  }
  // A refused call has no result and gives null here, not an empty array, so comparing with
  // json::array() also tells a failure from an empty board.
  json tasks(json params) { return cl->Call("list-tasks", params)["result"]["tasks"]; }
  // Declared first to be destroyed last, after the client and the daemon that logs into this
  // folder.
  base::testutil::TempDir tmp;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
  std::string session, other, pane, nonce;
};

TEST(Board, AddListMoveAndClaim) {
  board b;
  // The events are read on a connection of their own, apart from the answers to b's calls. It
  // subscribes before the first task is added, so that change is announced to it as well.
  Client watch(b.d->socket());
  ASSERT_TRUE(watch.Hello().contains("result"));
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"task-changed", "task-claimed", "task-finished"}}}).contains("result"));

  EXPECT_EQ(b.tasks({{"all_sessions", true}}), json::array());
  const json added = b.human("add-task", {{"session", b.session}, {"title", "Fix the login page"}, {"stage", "plan"}});
  ASSERT_TRUE(added.contains("result")) << added.dump();
  const std::string id = added["result"]["task"]["id"];
  auto ev = NextEvent(watch, "task-changed");
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ((*ev)["session"], b.session);
  // Given no stage, to show the default, and put in the other session, to show that a listing for
  // one session leaves it out.
  ASSERT_TRUE(b.human("add-task", {{"session", b.other}, {"title", "Elsewhere"}}).contains("result"));

  const json all = b.tasks({{"all_sessions", true}});
  ASSERT_EQ(all.size(), 2u);
  // Tasks are listed in the order they were added, so the first one is at 0.
  EXPECT_EQ(all[0]["id"], id);
  EXPECT_EQ(all[0]["title"], "Fix the login page");
  EXPECT_EQ(all[0]["stage"], "plan");
  EXPECT_GT(all[0]["stage_at"].get<int64_t>(), 0);
  EXPECT_EQ(all[1]["stage"], "todo") << "a new task starts in todo";
  const json mine = b.tasks({{"session", b.session}});
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["id"], id);

  // Goes from plan straight to done; reaching done is what task-finished announces.
  ASSERT_TRUE(b.human("set-task-stage", {{"session", b.session}, {"id", id}, {"stage", "done"}}).contains("result"));
  EXPECT_TRUE(NextEvent(watch, "task-finished").has_value());
  EXPECT_EQ(b.tasks({{"session", b.session}})[0]["stage"], "done");

  // The task is done by now and can still be claimed.
  ASSERT_TRUE(b.human("claim-task", {{"session", b.session}, {"id", id}, {"window", b.pane}}).contains("result"));
  ev = NextEvent(watch, "task-claimed");
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ((*ev)["window"], b.pane);
  const json held = b.tasks({{"session", b.session}})[0];
  EXPECT_EQ(held["holder"]["window"], b.pane);
  EXPECT_FALSE(held["holder"].contains("state")) << "the pane runs no agent";

  // The log names the verbs, their ids and stages, and whether they came as the person.
  const std::string log = base::ReadFile(b.tmp.path() + "/verbs.jsonl").value_or("");
  EXPECT_EQ(log.find("Fix the login page"), std::string::npos) << "titles are never logged";
  // Without this flag the loop would pass just as well on a log that has no set-task-stage line.
  bool moved = false;
  for (size_t at = 0, nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
    const json line = json::parse(log.substr(at, nl - at), nullptr, false);
    if (line.value("verb", "") != "set-task-stage") continue;
    moved = true;
    EXPECT_EQ(line["args"]["stage"], "done");
    EXPECT_EQ(line["args"]["id"], id);
    EXPECT_EQ(line.value("human", false), true);
  }
  EXPECT_TRUE(moved);
}

// Sends calls that must be refused against one existing task, then checks that the task is still
// in its first stage. human tells whether a row is sent with the nonce, so a not_human row fails
// for the missing nonce alone.
TEST(Board, Refusals) {
  board b;
  const json added = b.human("add-task", {{"session", b.session}, {"title", "One"}});
  const std::string id = added["result"]["task"]["id"];
  struct row {
    std::string verb;
    json params;
    bool human;
    std::string code;
  };
  // The first three rows are well formed apart from the nonce. The titles refused are one of
  // spaces and one of 1001 bytes. The row with b.other names a task that exists, but in b.session,
  // so an id counts within its own session. list-tasks needs no nonce, but it does need a session
  // or all_sessions.
  const std::vector<row> rows = {
      {"add-task", {{"session", b.session}, {"title", "x"}}, false, "not_human"},
      {"set-task-stage", {{"session", b.session}, {"id", id}, {"stage", "doing"}}, false, "not_human"},
      {"claim-task", {{"session", b.session}, {"id", id}, {"window", b.pane}}, false, "not_human"},
      {"add-task", {{"session", b.session}, {"title", "  "}}, true, "invalid_params"},
      {"add-task", {{"session", b.session}, {"title", std::string(1001, 'a')}}, true, "invalid_params"},
      {"add-task", {{"session", b.session}, {"title", "x"}, {"stage", "someday"}}, true, "invalid_params"},
      {"add-task", {{"session", "nope"}, {"title", "x"}}, true, "session_not_found"},
      {"set-task-stage", {{"session", b.session}, {"id", id}, {"stage", "later"}}, true, "invalid_params"},
      {"set-task-stage", {{"session", b.other}, {"id", id}, {"stage", "doing"}}, true, "invalid_params"},
      {"claim-task", {{"session", b.session}, {"id", id}, {"window", "nope"}}, true, "window_not_found"},
      {"list-tasks", json::object(), false, "invalid_params"},
  };
  for (const row& r : rows) {
    const json got = r.human ? b.human(r.verb, r.params) : b.cl->Call(r.verb, r.params);
    ASSERT_TRUE(got.contains("error")) << r.verb << " " << r.params.dump();
    EXPECT_EQ(got["error"]["code"], r.code) << r.verb << " " << r.params.dump();
  }
  // Two rows asked for doing and one for later on this very task; any of them taking effect would
  // show here.
  EXPECT_EQ(b.tasks({{"session", b.session}})[0]["stage"], "todo") << "nothing refused changed the task";
}

}  // namespace
}  // namespace standin::kelvo::testing
