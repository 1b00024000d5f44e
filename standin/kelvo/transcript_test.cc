// An agent pane's transcript in pages, the prompts queued for it, typing into it and mail to
// it, as the cockpit's thread tab asks for them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

// Ids are consecutive from `from`, so entries(450, 3) gives e450, e451 and e452. The first id and
// the count of a reply are then enough to tell which slice of the transcript came back.
json entries(int from, int n) {
  json out = json::array();
  for (int i = from; i < from + n; i++) out.push_back({{"id", "e" + std::to_string(i)}, {"kind", "text"}, {"text", "t"}});
  return out;
}

// Each test gets its own daemon, one session with one window, and a nonce that lets a request
// count as the person's. The constructor uses EXPECT, so a failed step is reported but the test
// still goes on. Member order matters: cl is destroyed before d, and tmp last, so the folder
// outlives the process that uses it.
struct agentPane {
  explicit agentPane(const std::string& name) : tmp(name) {
    auto env = BaseEnv(tmp.path());
    env["KELVO_STANDIN_VERB_LOG"] = logPath();
    d = std::make_unique<DaemonProcess>(env, SocketIn(tmp.path()));
    EXPECT_TRUE(d->Start());
    cl = std::make_unique<Client>(d->socket());
    EXPECT_TRUE(cl->Hello().contains("result"));
    session = cl->Call("new-session", {{"window", true}})["result"]["session"];
    pane = cl->Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
    nonce = cl->Call("attach-presence")["result"]["human_nonce"];
  }
  std::string logPath() const { return tmp.path() + "/verbs.jsonl"; }
  // Takes params by value, so what it adds stays out of the caller's object. A request that names
  // "to" gets no window. Passing human as false leaves the nonce out, which is how the tests
  // provoke "not_human".
  json call(const std::string& verb, json params, bool human = true) {
    params["session"] = session;
    if (!params.contains("to")) params["window"] = pane;
    if (human) params["human_nonce"] = nonce;
    return cl->Call(verb, params);
  }
  base::testutil::TempDir tmp;
  std::unique_ptr<DaemonProcess> d;
  std::unique_ptr<Client> cl;
  std::string session, pane, nonce;
};

TEST(Transcript, PagesAfterTheCursorBeforeTheOldestAndResets) {
  agentPane a("kelvo-transcript");
  EXPECT_EQ(a.call("agent-transcript", {{"limit", 400}})["error"]["code"], "no_transcript");
  // The pane still has no transcript here, so this answer shows that the nonce is checked before
  // the transcript is looked for.
  EXPECT_EQ(a.call("agent-transcript", {{"limit", 400}}, false)["error"]["code"], "not_human");

  // A second connection keeps events apart from replies on a.cl. It subscribes before the entries
  // are added, so the event cannot be missed.
  Client watch(a.d->socket());
  ASSERT_TRUE(watch.Hello().contains("result"));
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"transcript"}}}).contains("result"));
  ASSERT_TRUE(a.call("e2e-add-transcript", {{"entries", entries(0, 450)}}, false).contains("result"));
  json ev = json::parse(watch.ReadLine().value_or(""), nullptr, false);
  EXPECT_EQ(ev["type"], "transcript");
  EXPECT_EQ(ev["window"], a.pane);

  // Of e0 to e449 the newest 400 start at 450 - 400 = e50. The 50 before them are why "more" is
  // set.
  json newest = a.call("agent-transcript", {{"limit", 400}})["result"];
  ASSERT_EQ(newest["entries"].size(), 400u);
  EXPECT_EQ(newest["entries"][0]["id"], "e50");
  EXPECT_TRUE(newest["more"]);
  EXPECT_FALSE(newest["reset"]);

  // "older" from the first page marks where the next one back ends, so this page holds e0 to e49
  // and nothing is left before it.
  json older = a.call("agent-transcript", {{"limit", 400}, {"before", newest["older"]}})["result"];
  ASSERT_EQ(older["entries"].size(), 50u);
  EXPECT_EQ(older["entries"][0]["id"], "e0");
  EXPECT_FALSE(older["more"]);

  ASSERT_TRUE(a.call("e2e-add-transcript", {{"entries", entries(450, 3)}}, false).contains("result"));
  // "cursor" marks the end of the page it came with. Only the three entries added since then are
  // returned, not the 450 before them.
  json next = a.call("agent-transcript", {{"limit", 400}, {"after", newest["cursor"]}})["result"];
  ASSERT_EQ(next["entries"].size(), 3u);
  EXPECT_EQ(next["entries"][0]["id"], "e450");
  EXPECT_FALSE(next["reset"]);
  // A cursor already at the end is no error and gives an empty list.
  json none = a.call("agent-transcript", {{"limit", 400}, {"after", next["cursor"]}})["result"];
  EXPECT_TRUE(none["entries"].empty());

  // A replaced transcript makes the old cursor a reset to the newest page.
  ASSERT_TRUE(a.call("e2e-add-transcript", {{"entries", entries(900, 2)}, {"reset", true}}, false).contains("result"));
  json reset = a.call("agent-transcript", {{"limit", 400}, {"after", next["cursor"]}})["result"];
  EXPECT_TRUE(reset["reset"]);
  ASSERT_EQ(reset["entries"].size(), 2u);
  EXPECT_EQ(reset["entries"][0]["id"], "e900");

  // Limits 0 and 401 lie just outside the accepted range, whose top of 400 is used above. The
  // first number of the cursor is too large for 64 bits and must be refused, not wrapped or cut.
  for (const json& bad : {json{{"limit", 0}}, json{{"limit", 401}}, json{{"before", "99999999999999999999999:1"}}}) {
    EXPECT_EQ(a.call("agent-transcript", bad)["error"]["code"], "invalid_params") << bad.dump();
  }
}

TEST(Transcript, AnEntrysPictureComesAlone) {
  agentPane a("kelvo-picture");
  json e = {{"id", "img"}, {"kind", "text"}, {"image", {{"media_type", "image/png"}}}, {"image_data", "iVBORw0K"}};
  ASSERT_TRUE(a.call("e2e-add-transcript", {{"entries", json::array({e})}}, false).contains("result"));
  json page = a.call("agent-transcript", {{"limit", 400}})["result"];
  // The page still lists the entry but without its bytes; they are fetched by entry id through
  // "image", and an unknown id is refused.
  EXPECT_FALSE(page["entries"][0].contains("image_data"));
  EXPECT_EQ(a.call("agent-transcript", {{"image", "img"}})["result"]["data"], "iVBORw0K");
  EXPECT_EQ(a.call("agent-transcript", {{"image", "nope"}})["error"]["code"], "invalid_params");
}

TEST(Transcript, PromptsQueueUpToTheBoundAndAreDropped) {
  agentPane a("kelvo-queue");
  json parts = json::array({{{"kind", "text"}, {"text", "prompt-words"}}, {{"kind", "image"}, {"data", "AAAA"}, {"n", 1}}});
  EXPECT_EQ(a.call("queue-prompt", {{"text", "prompt-words"}, {"parts", parts}}, false)["error"]["code"], "not_human");
  json q = a.call("queue-prompt", {{"text", "prompt-words"}, {"parts", parts}, {"client_id", "dravo-1"}});
  ASSERT_TRUE(q.contains("result")) << q.dump();
  const std::string id = q["result"]["id"];
  json listed = a.call("list-queued", json::object(), false)["result"]["entries"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  // The preview is the text plus a count of the pictures, never their data.
  EXPECT_EQ(listed[0]["preview"], "prompt-words [1 image(s)]");
  EXPECT_EQ(listed[0]["state"], "waiting");
  EXPECT_EQ(a.call("queue-prompt", {{"text", ""}})["error"]["code"], "invalid_params");
  EXPECT_EQ(a.call("queue-prompt", {{"parts", json::array({{{"kind", "video"}}})}})["error"]["code"], "invalid_params");
  // These 15 join the first prompt to make 16. The refused requests above must not have taken a
  // place, or this loop would hit the bound early.
  for (int i = 1; i < 16; i++) ASSERT_TRUE(a.call("queue-prompt", {{"text", "more"}}).contains("result"));
  EXPECT_EQ(a.call("queue-prompt", {{"text", "one too many"}})["error"]["code"], "queue_full");

  EXPECT_EQ(a.call("cancel-queued", {{"id", id}}, false)["error"]["code"], "not_human");
  EXPECT_TRUE(a.call("cancel-queued", {{"id", id}}).contains("result"));
  // The id is gone after the first cancel, so a repeat counts as an unknown id. The earlier try
  // without a nonce removed nothing.
  EXPECT_EQ(a.call("cancel-queued", {{"id", id}})["error"]["code"], "invalid_params");
  EXPECT_EQ(a.call("list-queued", json::object(), false)["result"]["entries"].size(), 15u);

  // The log keeps the ids, never the texts, pictures or the nonce.
  const std::string log = base::ReadFile(a.logPath()).value_or("");
  // This must match before the absences below mean anything, since an unreadable log becomes an
  // empty string. The pattern has no space after the colon, so it relies on compact JSON.
  EXPECT_NE(log.find("\"client_id\":\"dravo-1\""), std::string::npos);
  EXPECT_EQ(log.find("prompt-words"), std::string::npos);
  EXPECT_EQ(log.find("AAAA"), std::string::npos);
  // An empty nonce would be found at position 0, so this also fails if the constructor got none.
  EXPECT_EQ(log.find(a.nonce), std::string::npos);
}

TEST(Transcript, TypingAndMail) {
  agentPane a("kelvo-mail");
  const std::string mark = a.tmp.path() + "/typed";
  EXPECT_TRUE(a.call("send-text", {{"text", "echo hi > " + mark}, {"submit", true}}, false).contains("result"));
  // The reply to send-text does not wait for the shell to run the line, so the file is polled for.
  // It appears only if the text was typed and also submitted.
  EXPECT_TRUE(base::testutil::Eventually([&] { return base::FileExists(mark); }, std::chrono::seconds(30)));

  // The message goes through cl directly, so session and nonce are set by hand. Claiming to be
  // from "human" is refused until the nonce backs it.
  json m = {{"session", a.session}, {"to", a.pane}, {"text", "look at this"}, {"from", "human"}, {"reply_to", 7}};
  json sent = a.cl->Call("send-agent-message", m);
  EXPECT_EQ(sent["error"]["code"], "not_human");
  m["human_nonce"] = a.nonce;
  sent = a.cl->Call("send-agent-message", m);
  ASSERT_TRUE(sent.contains("result")) << sent.dump();
  const std::string log = base::ReadFile(a.logPath()).value_or("");
  EXPECT_NE(log.find("\"reply_to\":7"), std::string::npos);
  EXPECT_EQ(log.find("look at this"), std::string::npos);
}

}  // namespace
}  // namespace standin::kelvo::testing
