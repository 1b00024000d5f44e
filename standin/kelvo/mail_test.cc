// Mail between the agents of a session and the person, as the cockpit reads, answers and
// releases it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

// One daemon with a session of two windows, one and two, and a client that can act for the person.
// Members are destroyed in reverse order of declaration, so the client goes before the daemon, and
// the daemon before the directory that holds its log.
struct mailSession {
  mailSession() : tmp("kelvo-agentmail") {
    auto env = BaseEnv(tmp.path());
    env["KELVO_STANDIN_VERB_LOG"] = logPath();
    d = std::make_unique<DaemonProcess>(env, SocketIn(tmp.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    session = cl->Call("new-session", {{"window", true}})["result"]["session"];
    one = cl->Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
    two = cl->Call("new-window", {{"session", session}})["result"].value("window", "");
    // This nonce marks a call as the person's: answering and releasing pass it, and a release
    // without it fails with not_human.
    nonce = cl->Call("attach-presence")["result"]["human_nonce"];
  }
  std::string logPath() const { return tmp.path() + "/verbs.jsonl"; }
  // params is a copy, so the session can be added here and callers leave it out. list-attention is
  // called through cl instead, without a session.
  json call(const std::string& verb, json params) {
    params["session"] = session;
    return cl->Call(verb, params);
  }
  // An error reply has no messages and comes back as null, whose size is 0, so a failed read shows
  // up in the size checks.
  json read(json params) { return call("read-agent-messages", std::move(params))["result"]["messages"]; }
  base::testutil::TempDir tmp;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
  std::string session, one, two, nonce;
};

TEST(AgentMail, ReadPeekAnswerAndRelease) {
  mailSession s;
  ASSERT_FALSE(s.two.empty());
  const json q = s.call("e2e-add-mail", {{"from", s.one}, {"to", "human"}, {"text", "which branch?"}, {"subject", "branch"}});
  ASSERT_TRUE(q.contains("result")) << q.dump();
  const int64_t qid = q["result"]["id"];
  ASSERT_TRUE(s.call("e2e-add-mail", {{"from", s.two}, {"to", ""}, {"text", "all of you"}}).contains("result"));
  EXPECT_EQ(s.call("e2e-add-mail", {{"from", "nobody"}, {"to", "human"}, {"text", "x"}})["error"]["code"], "window_not_found");

  // Peeking lists everything, unread, and marks nothing.
  json all = s.read({{"peek", true}, {"limit", 200}});
  // The mail from the unknown sender was refused and left nothing behind, so two remain, oldest
  // first.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["from"], s.one);
  EXPECT_EQ(all[0]["to"], "human");
  EXPECT_EQ(all[0]["from_label"], "claude");
  EXPECT_EQ(all[0]["subject"], "branch");
  EXPECT_EQ(all[0]["thread_id"], qid);
  EXPECT_EQ(all[0]["session"], s.session);
  EXPECT_TRUE(all[0]["was_unread"]);
  EXPECT_GT(all[0]["sent_at"].get<int64_t>(), 0);
  EXPECT_EQ(all[1]["to"], "");
  EXPECT_EQ(s.read({{"peek", true}})[0]["was_unread"], true);
  EXPECT_EQ(s.read({{"peek", true}, {"limit", 1}}).size(), 1u) << "the newest within the limit";

  // The person answers; the answer joins the question's thread.
  json sent = s.call("send-agent-message",
                     {{"to", s.one}, {"text", "main"}, {"from", "human"}, {"reply_to", qid}, {"human_nonce", s.nonce}});
  ASSERT_TRUE(sent.contains("result")) << sent.dump();
  all = s.read({{"peek", true}});
  ASSERT_EQ(all.size(), 3u);
  // The answer is the newest, so it comes last, and it carries the question's id as its thread
  // rather than its own.
  EXPECT_EQ(all[2]["thread_id"], qid);
  EXPECT_EQ(all[2]["from"], "human");
  EXPECT_EQ(all[2]["to_label"], "claude");

  // Reading the person's mail of that thread marks it read.
  json marked = s.read({{"to", "human"}, {"thread", qid}, {"limit", 50}});
  // The thread holds two mails by now, but the answer went to a window, so the filter on the
  // recipient leaves the question. was_unread tells the state before this read, hence still true.
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_TRUE(marked[0]["was_unread"]);
  all = s.read({{"peek", true}});
  EXPECT_FALSE(all[0]["was_unread"]);
  EXPECT_TRUE(all[1]["was_unread"]) << "mail of other threads stays unread";

  // Held mail waits as an item until the person releases it.
  const json h = s.call("e2e-add-mail", {{"from", s.two}, {"to", s.one}, {"text", "rm the cache"}, {"held", true}});
  ASSERT_TRUE(h.contains("result"));
  const int64_t hid = h["result"]["id"];
  json items = s.cl->Call("list-attention", {{"include_snoozed", true}})["result"]["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["kind"], "mail");
  EXPECT_EQ(items[0]["held_id"], hid);
  EXPECT_TRUE(s.read({{"peek", true}}).back()["held"]);
  // The id is a held one, so the missing nonce is the sole cause of the refusal; the next call has
  // the nonce but an id that isn't held.
  EXPECT_EQ(s.call("release-agent-message", {{"id", hid}})["error"]["code"], "not_human");
  EXPECT_EQ(s.call("release-agent-message", {{"id", qid}, {"human_nonce", s.nonce}})["error"]["code"], "invalid_params")
      << "not held";
  ASSERT_TRUE(s.call("release-agent-message", {{"id", hid}, {"human_nonce", s.nonce}}).contains("result"));
  EXPECT_TRUE(s.cl->Call("list-attention", {{"include_snoozed", true}})["result"]["items"].empty());
  EXPECT_FALSE(s.read({{"peek", true}}).back()["held"]);
  // Releasing works once: afterwards the id counts as not held, like the question's.
  EXPECT_EQ(s.call("release-agent-message", {{"id", hid}, {"human_nonce", s.nonce}})["error"]["code"], "invalid_params");

  // The log keeps the ids, never the texts.
  const std::string log = base::ReadFile(s.logPath()).value_or("");
  // A log that can't be read becomes an empty string, which would pass the search for texts below,
  // so these two checks first prove that it was written.
  EXPECT_NE(log.find("\"release-agent-message\""), std::string::npos);
  EXPECT_NE(log.find("\"id\":" + std::to_string(hid)), std::string::npos);
  for (const char* text : {"which branch?", "all of you", "rm the cache"}) {
    EXPECT_EQ(log.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace standin::kelvo::testing
