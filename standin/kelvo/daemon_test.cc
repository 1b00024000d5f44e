/*
 * Starts real daemon processes and drives them over their Unix socket, through the command line
 * and through files on disk, then compares replies, event lines, stream frames, logs and file
 * modes. A test makes a temporary root, derives an environment and a socket path from it, and sets
 * limits or special behaviour in that environment before the process starts. A Client is one
 * connection whose request ids count up from 1. Subscriptions and pane streams get connections of
 * their own, so that what the daemon pushes does not mix with replies. What the daemon does on its
 * own time is polled with a deadline, not expected at once.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "base/file.h"
#include "base/format.h"
#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/need.h"
#include "base/textutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

// ---------------------------------------------------------------------------------------
// Handshake and error replies

struct WireCase {
  // Put into the failure trace, as all rows run in one loop.
  std::string name;
  // Compared as a whole with the set the running daemon was started with, so neighbouring rows
  // with equal knobs share one process.
  std::map<std::string, std::string> knobs;  // extra daemon environment
  std::string verb;
  json params;
  std::string want_code;     // empty: a result is expected
  std::string want_in_text;  // part of the error message
  std::string want_param;    // hint.param
  // When set, the daemon must end the connection without a reply line, and the other expectations
  // of the row are not looked at.
  bool want_hangup = false;
  // A non-empty text also replaces the checks for a result or an error, as a reply holding only an
  // id has neither.
  std::string want_raw;  // part of the raw reply line, checked instead of the id
};

// Rows leave out the trailing members they do not need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
TEST(DaemonWire, HandshakeAndErrors) {
  // No row creates a session, yet rows naming one expect parameter errors, so parameters are
  // checked before the session is looked up. The workspace 4294967297 is 2^32 + 1: cut to 32 bits
  // it would be 1, a valid workspace, so only a check on the wide number refuses it. 1e300 fits no
  // integer type and fails earlier, as not being a whole number.
  const std::vector<WireCase> cases = {
      {"hello",
       {},
       "hello",
       {{"client", "kelvo"}, {"version", "t"}, {"protocol", 1}, {"term", ""}, {"color_term", ""}},
       "",
       "",
       ""},
      {"term refused",
       {{"KELVO_STANDIN_REFUSE_PARAMS", "hello.term"}},
       "hello",
       {{"client", "kelvo"}, {"protocol", 1}, {"term", "xterm"}, {"color_term", ""}},
       "invalid_params",
       "hello has no parameter term",
       "term"},
      {"hello unknown to an old daemon",
       {{"KELVO_STANDIN_REFUSE_VERBS", "hello"}},
       "hello",
       {{"protocol", 1}},
       "unknown_verb",
       "unknown verb \"hello\"",
       ""},
      {"protocol below the minimum",
       {{"KELVO_STANDIN_MIN_PROTOCOL", "2"}},
       "hello",
       {{"protocol", 1}},
       "protocol_mismatch",
       "older than this daemon's minimum 2",
       ""},
      {"legacy daemon hangs up",
       {{"KELVO_STANDIN_HANGUP", "1"}},
       "hello",
       {{"protocol", 1}},
       "",
       "",
       "",
       true},
      {"unknown verb",
       {},
       "no-such-verb",
       nullptr,
       "unknown_verb",
       "unknown verb \"no-such-verb\"",
       ""},
      {"unknown event type",
       {},
       "subscribe",
       {{"types", {"window-created", "no-such"}}},
       "invalid_params",
       "unknown event type no-such",
       "types"},
      {"refused event type",
       {{"KELVO_STANDIN_REFUSE_EVENTS", "fan-verdict"}},
       "subscribe",
       {{"types", {"fan-verdict"}}},
       "invalid_params",
       "unknown event type fan-verdict",
       "types"},
      {"stream of no session",
       {},
       "stream-pane",
       {{"session", "nope"}},
       "session_not_found",
       "nope",
       ""},
      {"stream with yield refused",
       {{"KELVO_STANDIN_REFUSE_PARAMS", "stream-pane.yield"}},
       "stream-pane",
       {{"session", "s"}, {"yield", true}},
       "invalid_params",
       "parameter yield",
       "yield"},
      {"needs the terminal client",
       {},
       "run-command",
       {{"session", "s"}, {"command", "ToggleZoom"}},
       "needs_client",
       "needs the kelvo TUI",
       ""},
      {"wrong parameter type",
       {},
       "list-windows",
       {{"session", 3}},
       "invalid_params",
       "must be a text",
       "session"},
      {"missing parameter",
       {},
       "focus-window",
       {{"session", "x"}},
       "invalid_params",
       "needs the parameter window",
       "window"},
      {"number beyond an int is not wrapped",
       {},
       "select-workspace",
       {{"session", "x"}, {"workspace", 4294967297LL}},
       "invalid_params",
       "is not between 1 and 999",
       "workspace"},
      {"number beyond any integer",
       {},
       "select-workspace",
       {{"session", "x"}, {"workspace", 1e300}},
       "invalid_params",
       "must be a whole number",
       "workspace"},
      {"empty answers", {}, "list-hosts", nullptr, "", "", ""},
      {"reply holding only the id",
       {{"KELVO_STANDIN_ID_ONLY", "list-sessions"}},
       "list-sessions",
       nullptr,
       "",
       "",
       "",
       false,
       "{\"id\":1}"},
      {"reply to another request",
       {{"KELVO_STANDIN_FOREIGN_ID", "list-sessions"}},
       "list-sessions",
       nullptr,
       "",
       "",
       "",
       false,
       "\"id\":1001"},
  };
#pragma GCC diagnostic pop
  // Declared before the daemon, so it is destroyed after it: the process goes first, then the
  // folder that holds its socket.
  base::testutil::TempDir tmp("kelvo-wire");
  std::unique_ptr<DaemonProcess> daemon;
  // A set that no row has. An empty map would equal the knobs of the first row, and that row would
  // run without a daemon.
  std::map<std::string, std::string> running_knobs = {{"-", "-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Knobs are environment variables, which a running process does not pick up, so another set
    // needs a new daemon.
    if (c.knobs != running_knobs) {
      // The old daemon must be gone before the new one starts: both use the same socket path, and
      // a second daemon on a socket in use exits with 1.
      daemon.reset();
      auto env = BaseEnv(tmp.path());
      for (const auto& [k, v] : c.knobs) env[k] = v;
      daemon = std::make_unique<DaemonProcess>(env, SocketIn(tmp.path()));
      ASSERT_TRUE(daemon->Start());
      running_knobs = c.knobs;
    }
    Client cl(daemon->socket());
    ASSERT_TRUE(cl.connected());
    // A fresh connection is used for each row without a handshake first, so the request under test
    // has the id 1, also when it is the hello itself.
    auto line = cl.CallRaw(c.verb, c.params);
    if (c.want_hangup) {
      // No value here means that the connection ended before a whole line came.
      EXPECT_FALSE(line.has_value());
      continue;
    }
    ASSERT_TRUE(line.has_value());
    json reply = json::parse(*line);
    // Looks at the text and not at parsed fields. The row with a foreign id needs this, since the
    // general check below looks for "id":1, which is also the beginning of "id":1001.
    if (!c.want_raw.empty()) {
      EXPECT_NE(line->find(c.want_raw), std::string::npos) << *line;
      continue;
    }
    // The id is echoed as the bare number that was sent.
    EXPECT_NE(line->find("\"id\":1"), std::string::npos) << *line;
    // A row without an error code only needs a result; what the result holds is left to the tests
    // of the single verbs.
    if (c.want_code.empty()) {
      ASSERT_TRUE(reply.contains("result")) << *line;
      continue;
    }
    ASSERT_TRUE(reply.contains("error")) << *line;
    EXPECT_EQ(reply["error"]["code"], c.want_code);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.want_in_text), std::string::npos)
        << *line;
    // Rows with an empty want_param do not say whether the reply has a hint.
    if (!c.want_param.empty()) {
      EXPECT_EQ(reply["error"]["hint"]["param"], c.want_param) << *line;
    }
    // An error leaves the connection usable.
    json again = cl.Call("list-sessions");
    EXPECT_TRUE(again.contains("result")) << again.dump();
  }
}

// Ids belong to the connection: hello takes 1, so the three calls after it must come back as 2, 3
// and 4. The probe opened and closed between the last two is another connection and must not shift
// or disturb them.
TEST(DaemonWire, HelloRecordAndNumbering) {
  base::testutil::TempDir tmp("kelvo-hello");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  json hello = cl.Hello();
  ASSERT_TRUE(hello.contains("result")) << hello.dump();
  const json& r = hello["result"];
  EXPECT_EQ(r["protocol"], 1);
  EXPECT_EQ(r["min_protocol"], 1);
  // Equal pids show that the answer comes from the process this test started and not from another
  // daemon on the path.
  EXPECT_EQ(r["pid"], d.pid());
  EXPECT_EQ(r["sessions"], 0);
  EXPECT_EQ(r["pane_grants"], false);
  EXPECT_EQ(r["os"], "linux");
  EXPECT_FALSE(r["daemon_version"].get<std::string>().empty());
  // Replies keep the request's number, in order.
  EXPECT_EQ(cl.Call("list-sessions")["id"], 2);
  EXPECT_EQ(cl.Call("get-option", {{"key", "appearance.theme"}})["id"], 3);
  // A silent probe connection is shrugged off.
  { Client probe(d.socket()); }
  EXPECT_EQ(cl.Call("list-sessions")["id"], 4);
}

TEST(DaemonWire, RetryHostReportsAndRefuses) {
  base::testutil::TempDir tmp("kelvo-retry");
  auto env = BaseEnv(tmp.path());
  // With 2 here, one retry-host call gives two host-changed events, although the call itself is
  // refused because the host is not known.
  env["KELVO_STANDIN_HOST_EVENTS"] = "2";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client watch(d.socket());
  ASSERT_TRUE(watch.Hello().contains("result"));
  // The subscription has to be answered before the retry is sent, or the events could go out
  // before anyone listens.
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"host-changed"}}}).contains("result"));
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json r = cl.Call("retry-host", {{"host", "box"}});
  EXPECT_EQ(r["error"]["code"], "host_not_found") << r.dump();
  // Two rounds match the knob. Both events name the host from the request, so the refusal still
  // tells watchers which host was meant.
  for (int i = 0; i < 2; ++i) {
    auto line = watch.ReadLine();
    ASSERT_TRUE(line.has_value());
    json ev = json::parse(*line, nullptr, false);
    EXPECT_EQ(ev["type"], "host-changed");
    EXPECT_EQ(ev["host"], "box");
  }
  // Without a host the parameter check answers first, so the code differs from the host_not_found
  // above.
  EXPECT_EQ(cl.Call("retry-host")["error"]["code"], "invalid_params");
}

TEST(DaemonWire, MoveBurstRepeatsTheMoveEvent) {
  base::testutil::TempDir tmp("kelvo-burst");
  auto env = BaseEnv(tmp.path());
  // Sends a window-moved event three times for one move that really changes the workspace.
  env["KELVO_STANDIN_MOVE_BURST"] = "3";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json made = cl.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  std::string session = made["result"]["session"];
  json windows = cl.Call("list-windows", {{"session", session}})["result"]["windows"];
  // Must stop the test on failure, because the next line takes the first element.
  ASSERT_EQ(windows.size(), 1u);
  std::string pane = windows[0]["window_id"];

  Client watch(d.socket());
  ASSERT_TRUE(watch.Hello().contains("result"));
  // Subscribed after the session exists, so the window-created of its first pane is not in this
  // stream; the one read below can only come from the new-window call.
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"window-moved", "window-created"}}})
                  .contains("result"));
  json move = {{"session", session}, {"window", pane}, {"workspace", 2}};
  ASSERT_TRUE(cl.Call("move-window", move).contains("result"));
  // A move to the workspace the pane is in already reports nothing.
  ASSERT_TRUE(cl.Call("move-window", move).contains("result"));
  // Serves as an end mark. If the second, idle move had reported anything, a further window-moved
  // would stand in fourth place instead of this window-created.
  ASSERT_TRUE(cl.Call("new-window", {{"session", session}}).contains("result"));
  std::vector<std::string> types;
  // Three repeats of the move plus one creation make four lines.
  for (int i = 0; i < 4; ++i) {
    auto line = watch.ReadLine();
    ASSERT_TRUE(line.has_value());
    json ev = json::parse(*line, nullptr, false);
    types.push_back(ev.value("type", ""));
    // The fourth event is about the new pane, so pane and workspace are compared for the first
    // three only.
    if (i < 3) {
      EXPECT_EQ(ev["window"], pane);
      EXPECT_EQ(ev["workspace"], 2);
    }
  }
  EXPECT_EQ(types, (std::vector<std::string>{"window-moved", "window-moved", "window-moved",
                                             "window-created"}));
}

// The test-only agent-state verb: the rows and the "agent-state" event carry what it set; a
// daemon without KELVO_E2E does not know it.
TEST(DaemonWire, TestVerbSetsAPanesAgentState) {
  base::testutil::TempDir tmp("kelvo-agent");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json made = cl.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  std::string session = made["result"]["session"];
  // Asks the daemon anew on each call, so a check sees what the last verb left behind. Unless the
  // session has exactly one pane it gives null, which makes the comparisons fail.
  auto row = [&] {
    json windows = cl.Call("list-windows", {{"session", session}})["result"]["windows"];
    return windows.size() == 1 ? windows[0] : json();
  };
  std::string pane = row()["window_id"];
  // A pane starts without an agent state, and that is an empty text in the row, not a missing
  // field.
  EXPECT_EQ(row()["agent_state"], "");
  Client watch(d.socket());
  ASSERT_TRUE(watch.Hello().contains("result"));
  ASSERT_TRUE(watch.Call("subscribe", {{"types", {"agent-state"}}}).contains("result"));

  // What the verb is given, and the name that the event and the row use for it.
  struct stateCase {
    std::string given, wire;
  };
  // "waiting" becomes "needs_input", "failed" becomes "errored" and "idle" becomes the empty text;
  // the other names pass unchanged. No two neighbours share a wire name, so a repeated or lost
  // event shows up as a wrong state. "idle" stands last on purpose of the check after the
  // refusals, which expects the state to be empty.
  const std::vector<stateCase> cases = {{"waiting", "needs_input"}, {"working", "working"},
                                        {"done", "done"},           {"failed", "errored"},
                                        {"needs_input", "needs_input"}, {"errored", "errored"},
                                        {"idle", ""}};
  for (const auto& c : cases) {
    json r = cl.Call("e2e-set-agent-state", {{"session", session},
                                              {"window", pane},
                                              {"state", c.given},
                                              {"message", "about " + c.given},
                                              {"harness", "claude-code"}});
    ASSERT_TRUE(r.contains("result")) << c.given << ": " << r.dump();
    // One event is read for each call before the next state is set, which keeps event and case in
    // step.
    auto line = watch.ReadLine();
    ASSERT_TRUE(line.has_value()) << c.given;
    json ev = json::parse(*line, nullptr, false);
    EXPECT_EQ(ev["type"], "agent-state") << c.given;
    EXPECT_EQ(ev["session"], session);
    EXPECT_EQ(ev["window"], pane);
    EXPECT_EQ(ev["state"], c.wire);
    json w = row();
    EXPECT_EQ(w["agent_state"], c.wire) << c.given;
    EXPECT_EQ(w["agent_message"], "about " + c.given);
    EXPECT_EQ(w["agent_harness"], "claude-code");
    // The time is a 64-bit number; only its being set is checked, as the exact value depends on
    // the clock.
    EXPECT_GT(w["agent_state_at"].get<int64_t>(), 0);
  }

  struct refusal {
    json params;
    std::string code, param;
  };
  // In order: a state that does not exist, no state, a message of 5000 bytes that is too long, an
  // unknown session and an unknown pane. An empty param means that the hint is not compared.
  const std::vector<refusal> refused = {
      {{{"session", session}, {"window", pane}, {"state", "sleeping"}}, "invalid_params", "state"},
      {{{"session", session}, {"window", pane}}, "invalid_params", "state"},
      {{{"session", session}, {"window", pane}, {"state", "done"}, {"message", std::string(5000, 'x')}},
       "invalid_params", ""},
      {{{"session", "nope"}, {"window", pane}, {"state", "done"}}, "session_not_found", ""},
      {{{"session", session}, {"window", "nope"}, {"state", "done"}}, "window_not_found", ""},
  };
  for (const auto& c : refused) {
    json r = cl.Call("e2e-set-agent-state", c.params);
    EXPECT_EQ(r["error"]["code"], c.code) << c.params.dump() << " " << r.dump();
    if (!c.param.empty()) {
      EXPECT_EQ(r["error"]["hint"]["param"], c.param) << r.dump();
    }
  }
  EXPECT_EQ(row()["agent_state"], "") << "a refused call changes nothing";

  base::testutil::TempDir plainTmp("kelvo-agent-plain");
  auto plainEnv = BaseEnv(plainTmp.path());
  // The base environment has the variable, so it is taken out here. The second daemon has its own
  // root because the first is still running on its socket.
  plainEnv.erase("KELVO_E2E");
  DaemonProcess plain(plainEnv, SocketIn(plainTmp.path()));
  ASSERT_TRUE(plain.Start());
  Client pc(plain.socket());
  ASSERT_TRUE(pc.Hello().contains("result"));
  // Session and pane do not exist here either, yet the answer is about the verb: an unknown verb
  // is refused before its parameters are looked at.
  json r = pc.Call("e2e-set-agent-state", {{"session", "s"}, {"window", "w"}, {"state", "done"}});
  EXPECT_EQ(r["error"]["code"], "unknown_verb") << r.dump();
}

// A held call ends with the person's answer: "reply-approval" needs the nonce, an
// acknowledged risk and, for a held edit, the digest "get-approval" gave; the waiting hook
// then returns the decision, and a second answer finds the hold gone.
TEST(DaemonWire, HeldCallsEndWithTheirAnswer) {
  base::testutil::TempDir tmp("kelvo-held");
  auto env = BaseEnv(tmp.path());
  const std::string logPath = tmp.path() + "/verbs.jsonl";
  env["KELVO_STANDIN_VERB_LOG"] = logPath;
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  const std::string session = cl.Call("new-session", {{"window", true}})["result"]["session"];
  const std::string pane = cl.Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
  const std::string nonce = cl.Call("attach-presence")["result"]["human_nonce"];

  // Asks on its own connection; the item of the hold, once listed.
  auto ask = [&](const json& input, const std::string& tool, json& out) {
    // Sent below as text inside the payload parameter and not as a nested object.
    const json event = {{"hook_event_name", "PermissionRequest"}, {"tool_name", tool}, {"tool_input", input}};
    // The agent-hook call returns only when the hold ends, so it needs a thread and a connection
    // of its own while the test answers on another. Event, pane and socket are copied because this
    // function returns before the thread is done. The caller's out is held by reference: it must
    // outlive the thread and may be read only after the join.
    std::thread t([&out, event, pane, sock = d.socket()] {
      Client hc(sock);
      hc.Hello();
      out = hc.Call("agent-hook", {{"pane", pane}, {"harness", "claude-code"}, {"payload", event.dump()}});
    });
    json items;
    // Waits for exactly one listed item, so an earlier hold must be answered before this is used
    // again; two items would never satisfy it.
    EXPECT_TRUE(base::testutil::Eventually([&] {
      items = cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"];
      return items.size() == 1;
    }, 30s));
    // If the wait failed the item is null, so an empty list is not indexed. The thread is handed
    // to the caller, who has to join it.
    return std::make_pair(std::move(t), items.empty() ? json() : items[0]);
  };

  json hooked;
  // The binding gives the thread and the listed item; hooked is filled by the thread later.
  auto [bash, item] = ask({{"command", "rm -rf build"}}, "Bash", hooked);
  EXPECT_EQ(item["risk"], json::array({"recursive delete"}));
  const std::string rid = item.value("request_id", "");
  json reply = {{"request_id", rid}, {"session", session}, {"decision", "once"}, {"summary", item["summary"]}};
  // The reply lacks both the nonce and the risk acknowledgement, and the nonce is what it is
  // refused for, so the person is checked before the risk. The steps below add one missing part at
  // a time.
  EXPECT_EQ(cl.Call("reply-approval", reply)["error"]["code"], "not_human");
  reply["human_nonce"] = nonce;
  EXPECT_EQ(cl.Call("reply-approval", reply)["error"]["code"], "risk_unacknowledged");
  reply["risk_ack"] = item["risk"];
  // The answer is tied to the summary the person saw. Another summary is a result with the reason
  // "changed", not an error, and it leaves the hold open: the right reply on the next call is
  // still applied.
  json other = reply;
  other["summary"] = "Allow Bash: ls";
  EXPECT_EQ(cl.Call("reply-approval", other)["result"]["reason"], "changed");
  json r = cl.Call("reply-approval", reply);
  EXPECT_EQ(r["result"], (json{{"applied", true}, {"decision", "once"}})) << r.dump();
  // The join comes before hooked is read, since the other thread writes it.
  bash.join();
  EXPECT_EQ(hooked["result"]["decision"], "once");
  // The very same reply again: the request id is now unknown, so the parameter itself is at fault.
  r = cl.Call("reply-approval", reply);
  EXPECT_EQ(r["error"]["code"], "invalid_params");
  EXPECT_EQ(r["error"]["hint"]["param"], "request_id");

  // A held edit: its body and digest, allowed once with that digest only.
  json edited;
  auto [edit, eitem] = ask({{"file_path", "/w/a.txt"}, {"old_string", "a\n"}, {"new_string", "b\n"}}, "Edit", edited);
  EXPECT_EQ(eitem["held_edit"], true);
  // A held edit does not offer "always", as the digest allows just the one change that was shown.
  EXPECT_EQ(eitem["options"], json::array({"once", "deny"}));
  const std::string erid = eitem.value("request_id", "");
  json detail = cl.Call("get-approval", {{"request_id", erid}, {"session", session}})["result"];
  EXPECT_EQ(detail["edit"]["path"], "/w/a.txt");
  // The digest is a text of 64 characters; the wrong one below has the same length, so it cannot
  // be refused for its size.
  EXPECT_EQ(detail["edit_sha"].get<std::string>().size(), 64u);
  json allow = {{"request_id", erid}, {"session", session}, {"decision", "once"}, {"human_nonce", nonce},
                {"edit_sha", std::string(64, '0')}};
  // Three tries in a row: a digest that get-approval did not give, then the right digest with a
  // decision that is not offered, then the right digest with "once". The first two come back as
  // results that were not applied and leave the hold waiting, so the third can still settle it.
  EXPECT_EQ(cl.Call("reply-approval", allow)["result"]["applied"], false);
  allow["edit_sha"] = detail["edit_sha"];
  allow["decision"] = "always";
  EXPECT_EQ(cl.Call("reply-approval", allow)["result"]["applied"], false) << "never always on a held edit";
  allow["decision"] = "once";
  EXPECT_EQ(cl.Call("reply-approval", allow)["result"]["applied"], true);
  edit.join();
  EXPECT_EQ(edited["result"]["decision"], "once");

  // The log names the answer, never the summary or the nonce.
  const std::string text = base::ReadFile(logPath).value_or("");
  // These two finds must succeed, which also proves that the log was read. With an empty text the
  // two absences checked after them would hold by themselves.
  EXPECT_NE(text.find("\"decision\":\"once\""), std::string::npos);
  EXPECT_NE(text.find("\"risk_ack\":[\"recursive delete\"]"), std::string::npos);
  EXPECT_EQ(text.find("rm -rf"), std::string::npos);
  EXPECT_EQ(text.find(nonce), std::string::npos);
}

// The agents of the panes and what waits for the person: a hook's permission request is an
// approval held for the app; only the presence connection's nonce settles or dismisses, and
// the verb log tells the person's requests without their nonce.
TEST(DaemonWire, AgentsAndAttentionForThePerson) {
  base::testutil::TempDir tmp("kelvo-attention");
  auto env = BaseEnv(tmp.path());
  const std::string logPath = tmp.path() + "/verbs.jsonl";
  env["KELVO_STANDIN_VERB_LOG"] = logPath;
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json made = cl.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  const std::string session = made["result"]["session"];
  const std::string pane = cl.Call("list-windows", {{"session", session}})["result"]["windows"][0]["window_id"];
  // A pane running a plain shell is no agent; it enters this list once it has a state, which the
  // next call gives it.
  EXPECT_TRUE(cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"].empty());

  ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", session}, {"window", pane}, {"state", "working"}})
                  .contains("result"));
  json agents = cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"];
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0]["window_id"], pane);
  EXPECT_EQ(agents[0]["state"], "working");

  // The hook waits on a connection of its own until the hold ends.
  const json event = {{"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}, {"tool_input", {{"command", "ls -la"}}}};
  json hooked;
  // Holding everything by reference works here because the thread is joined further down in the
  // same scope, before any of it goes away.
  std::thread waiting([&] {
    Client hc(d.socket());
    hc.Hello();
    hooked = hc.Call("agent-hook", {{"pane", pane}, {"harness", "claude-code"}, {"payload", event.dump()}});
  });
  json items;
  EXPECT_TRUE(base::testutil::Eventually([&] {
    items = cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"];
    return items.size() == 1;
  }, 30s));
  // Stops the test if the wait above ran out, since the first item is used from here on.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["kind"], "approval");
  EXPECT_EQ(items[0]["summary"], "Allow Bash: ls -la");
  EXPECT_FALSE(items[0].value("request_id", "").empty());
  // The hold changes the state set before from "working" to "needs_input" without a call that
  // names a state.
  EXPECT_EQ(cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"][0]["state"], "needs_input");
  // "[1]" is valid JSON but not an object, so the payload has to be more than parseable. This call
  // returns at once, as nothing is held.
  EXPECT_EQ(cl.Call("agent-hook", {{"pane", pane}, {"harness", "x"}, {"payload", "[1]"}})["error"]["code"],
            "invalid_params");

  // Without the presence nonce, or with another one, the person's verbs are refused.
  const json settle = {{"session", session}, {"window", pane}, {"action", "settle"}};
  EXPECT_EQ(cl.Call("mark-attention", settle)["error"]["code"], "not_human");
  json wrong = settle;
  // A nonce that was not given out is treated like none at all in the reply, but not in the log,
  // as the count at the end shows.
  wrong["human_nonce"] = "guess";
  EXPECT_EQ(cl.Call("mark-attention", wrong)["error"]["code"], "not_human");
  const std::string nonce = cl.Call("attach-presence")["result"]["human_nonce"];
  ASSERT_FALSE(nonce.empty());
  json mine = settle;
  mine["human_nonce"] = nonce;
  json r = cl.Call("mark-attention", mine);
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_FALSE(r["result"].value("id", "").empty());
  EXPECT_EQ(cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"][0]["settled"], true);
  // Taken from the list read before the pane was settled; the item keeps its id, so it can still
  // be snoozed and dismissed with it.
  const std::string id = items[0]["id"];
  // 3600000 ms are one hour. The item stays in the list because that is asked for with
  // include_snoozed, now with a time until which it sleeps.
  r = cl.Call("mark-attention", {{"id", id}, {"action", "snooze"}, {"for_ms", 3600000}, {"human_nonce", nonce}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_GT(cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"][0]["snoozed_until"].get<int64_t>(), 0);
  // This also releases the thread: the waiting hook returns when its hold is dismissed, and
  // without it the join below would go on waiting.
  ASSERT_TRUE(cl.Call("dismiss-attention", {{"id", id}, {"human_nonce", nonce}}).contains("result"));
  EXPECT_TRUE(cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"].empty());
  waiting.join();
  EXPECT_EQ(hooked["result"].value("decision", "x"), "") << "a dismissed hold ends without a decision";

  auto text = base::ReadFile(logPath);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find(nonce), std::string::npos) << "the nonce is never logged";
  EXPECT_EQ(text->find("ls -la"), std::string::npos) << "nor a hook's payload";
  // The flag in the log says that a nonce was sent, not that it was right. So the first settle,
  // which had none, does not count, while the one with the guessed nonce does.
  int human = 0;
  for (const auto& line : base::text::Split(*text, '\n')) {
    if (line.find("\"mark-attention\"") != std::string::npos && line.find("\"human\":true") != std::string::npos) human++;
  }
  EXPECT_EQ(human, 3) << "the guessed nonce, the settle and the snooze: " << *text;
}

TEST(DaemonWire, PasteBuffersAreKeptListedAndTyped) {
  base::testutil::TempDir tmp("kelvo-buffers");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  const std::string out = tmp.path() + "/got";
  // The second "sh" becomes $0 of the script and the path becomes $1, so no quoting of the path is
  // needed. The shell reads one line and writes it without its line end.
  json made = cl.Call("new-session", {{"window", true},
                                      {"command", {"sh", "-c", "read line; printf '%s' \"$line\" > \"$1\"", "sh", out}}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  const std::string session = made["result"]["session"];
  const std::string pane = made["result"]["window"];

  // With no buffer stored, leaving out the name cannot fall back to a newest one.
  json r = cl.Call("paste-buffer", {{"session", session}, {"window", pane}});
  EXPECT_EQ(r["error"]["code"], "buffer_not_found") << r.dump();
  EXPECT_EQ(cl.Call("list-buffers", json::object())["result"], json({{"buffers", json::array()}}));
  // No data and empty data are refused alike, so neither makes an entry; the list below holds just
  // the two that were accepted.
  EXPECT_EQ(cl.Call("set-buffer", json::object())["error"]["code"], "invalid_params");
  EXPECT_EQ(cl.Call("set-buffer", {{"data", ""}})["error"]["code"], "invalid_params");
  // Stored first so that the order can be seen: the list begins with the newest buffer.
  ASSERT_TRUE(cl.Call("set-buffer", {{"data", "older\n"}}).contains("result"));
  r = cl.Call("set-buffer", {{"data", "pasted text\n"}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  json listed = cl.Call("list-buffers", json::object())["result"]["buffers"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["sample"], "pasted text\n");
  // "pasted text" has 11 bytes and its line end is the twelfth, so the sample and the size both
  // keep the line end.
  EXPECT_EQ(listed[0]["bytes"], 12);
  EXPECT_EQ(cl.Call("paste-buffer", {{"session", session}, {"window", pane}, {"name", "nope"}})["error"]["code"],
            "buffer_not_found");
  EXPECT_EQ(cl.Call("paste-buffer", {{"session", session}, {"window", "nope"}})["error"]["code"], "window_not_found");
  // The newest buffer is typed into the pane.
  ASSERT_TRUE(cl.Call("paste-buffer", {{"session", session}, {"window", pane}}).contains("result"));
  // The reply only says that the text was typed into the terminal. The line end in the buffer
  // completes the shell's read, and the file appears some time after that, hence the polling.
  EXPECT_TRUE(base::testutil::Eventually([&] {
    auto got = base::ReadFile(out);
    return got && *got == "pasted text";
  }));
}

TEST(DaemonWire, BoundsCloseTheConnection) {
  base::testutil::TempDir tmp("kelvo-bounds");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  {
    // A request line over 16 MiB is refused, then the connection ends.
    Client cl(d.socket());
    // 16777216 + 16 bytes before the line end, so the line is over the bound by itself, whatever
    // the line end counts for.
    std::string huge(16 * 1024 * 1024 + 16, 'x');
    huge.push_back('\n');
    // The result of the send is not looked at: the daemon may stop reading and hang up before it
    // has taken everything. What counts is the one reply line.
    cl.Send(huge);
    auto line = cl.ReadLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(json::parse(*line)["error"]["code"], "invalid_params");
    // The rest of such a line is not worth reading to find the next request, so the refusal ends
    // the connection too.
    EXPECT_TRUE(cl.Closed());
  }
  {
    // Nesting that would exhaust a parser's stack is refused without parsing.
    Client cl(d.socket());
    // Only opening brackets, so it is neither complete nor valid, but short enough to pass the
    // size bound. It has to be caught by its depth.
    cl.Send(std::string(5000, '[') + "\n");
    auto line = cl.ReadLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(json::parse(*line)["error"]["code"], "invalid_params");
  }
  {
    // Past 256 connections the next one is told so.
    std::vector<std::unique_ptr<Client>> held;
    // Fills the daemon to its bound of 256 exactly, so that the next client is the first one too
    // many.
    for (int i = 0; i < 256; ++i) {
      held.push_back(std::make_unique<Client>(d.socket()));
      ASSERT_TRUE(held.back()->connected());
    }
    // Each held connection answers, so all of them have been taken in.
    for (auto& h : held) ASSERT_TRUE(h->Call("list-sessions").contains("result"));
    Client extra(d.socket());
    json reply = extra.Call("hello", {{"protocol", 1}});
    EXPECT_EQ(reply["error"]["code"], "too_many_connections") << reply.dump();
    // Drops all 256 clients, which closes their sockets and makes room for the client in the next
    // block.
    held.clear();
  }
  {
    Client cl(d.socket());
    EXPECT_TRUE(cl.Hello().contains("result"));
  }
}

// ---------------------------------------------------------------------------------------
// Local clients that try to lock the daemon up or make it hold memory.

TEST(DaemonHostile, SilentAndUnfinishedRequestsAreCut) {
  base::testutil::TempDir tmp("kelvo-silent");
  auto env = BaseEnv(tmp.path());
  // Lowers the time a request may take to arrive to 300 ms, so the cuts can be seen within a short
  // test.
  env["KELVO_STANDIN_READ_LIMIT_MS"] = "300";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  // Makes its handshake now and is kept open until the end, while other connections around it are
  // cut.
  Client quiet(d.socket());
  ASSERT_TRUE(quiet.Hello().contains("result"));
  {
    // As many silent connections as the daemon takes do not lock anyone out.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 256; ++i) silent.push_back(std::make_unique<Client>(d.socket()));
    // Waits until the daemon has ended every silent connection. Only then is there certainly room
    // for the next client.
    for (auto& s : silent) ASSERT_TRUE(s->Closed());
    Client next(d.socket());
    EXPECT_TRUE(next.Hello().contains("result"));
  }
  {
    // A request line begun and never finished.
    Client cl(d.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    // Breaks off in the middle of the verb and without a line end, so the daemon holds the
    // beginning of a request that cannot be answered.
    cl.Send("{\"id\":2,\"verb\":\"list-ses");
    auto line = cl.ReadLine();
    ASSERT_TRUE(line.has_value());
    json reply = json::parse(*line);
    EXPECT_EQ(reply["error"]["code"], "invalid_params");
    EXPECT_EQ(reply["error"]["message"], "a request did not arrive whole within 300ms");
    EXPECT_TRUE(cl.Closed());
  }
  {
    // A frame that announces more than it sends.
    json made = quiet.Call("new-session", {{"name", "frames"}});
    // The session is made on another connection because the one that streams is to be cut.
    ASSERT_TRUE(made.contains("result")) << made.dump();
    Client st(d.socket());
    ASSERT_TRUE(st.Hello().contains("result"));
    ASSERT_TRUE(st.Call("stream-pane", {{"session", "frames"}}).contains("result"));
    // A whole frame goes first, which shows that the stream takes frames; what ends it is the
    // unfinished one after it.
    ASSERT_TRUE(st.SendFrame('F', std::string(1, '\2')));
    // A frame is its kind, a length of four bytes with the highest first, and the payload: 0x64
    // announces 100 bytes and ten follow. The explicit 5 is needed because the header contains
    // zero bytes, at which a plain literal would end.
    ASSERT_TRUE(st.Send(std::string("I\0\0\0\x64", 5) + "only ten b"));
    EXPECT_TRUE(st.Closed());
    quiet.Call("kill-session", {{"session", "frames"}});
  }
  // A connection quiet after its handshake stays.
  std::this_thread::sleep_for(600ms);
  // The pause was 600 ms, twice the limit. So the limit covers the wait for a first request and
  // for the rest of one already begun, not the time between whole requests.
  EXPECT_TRUE(quiet.Call("list-sessions").contains("result"));
}

TEST(DaemonHostile, UnfinishedLinesShareOneBudget) {
  base::testutil::TempDir tmp("kelvo-held");
  auto env = BaseEnv(tmp.path());
  // 1 << 20 is 1048576 bytes: enough for one unfinished part of 819200 bytes with its prefix, not
  // for two, which come to more than 1638400.
  env["KELVO_STANDIN_HELD_BYTES"] = std::to_string(1 << 20);
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  // Each holds 800 KiB of a line: the second's part past its own share does not fit.
  Client first(d.socket()), second(d.socket());
  ASSERT_TRUE(first.Hello().contains("result"));
  ASSERT_TRUE(second.Hello().contains("result"));
  // Begins a valid request and stops inside a text, so it can be finished later by closing that
  // text. The padding is a parameter the verb has no use for.
  const std::string part = "{\"id\":2,\"verb\":\"list-sessions\",\"params\":{\"pad\":\"" +
                           std::string(800 * 1024, 'p');
  ASSERT_TRUE(first.Send(part));
  // May fall short, since the daemon can answer and hang up while this is still being sent;
  // therefore only the reply is checked.
  second.Send(part);
  auto line = second.ReadLine();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(json::parse(*line)["error"]["code"], "busy");
  EXPECT_TRUE(second.Closed());
  // The first finishes its line and is answered.
  ASSERT_TRUE(first.Send("\"}}\n"));
  line = first.ReadLine();
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(json::parse(*line).contains("result"));
}

TEST(DaemonHostile, StoredStateIsBounded) {
  base::testutil::TempDir tmp("kelvo-stored");
  auto env = BaseEnv(tmp.path());
  // Small enough for a few calls to reach: one layout of 150000 bytes fits, two do not. The
  // options below are sized the same way, with 250000 bytes against 600000.
  env["KELVO_STANDIN_LAYOUT_BYTES"] = "200000";
  env["KELVO_STANDIN_OPTION_BYTES"] = "600000";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  // Without a pane, because layouts belong to the session and its workspaces and need no process.
  ASSERT_TRUE(cl.Call("new-session", {{"name", "s"}, {"window", false}}).contains("result"));
  // One entry whose text has the given length, so the stored size is that length plus a few bytes
  // for key and quotes.
  auto leaves = [](size_t bytes) {
    return json{{"1", std::string(bytes, 'l')}};
  };
  auto error = [](const json& r) { return r["error"].value("message", ""); };

  // Workspaces stay in the range the other verbs keep to; a read stores nothing.
  json r = cl.Call("layout-tree", {{"session", "s"}, {"workspace", 2147483647}});
  EXPECT_EQ(error(r), "workspace 2147483647 is not between 1 and 999");
  r = cl.Call("layout-tree", {{"session", "s"}, {"workspace", 7}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  EXPECT_EQ(r["result"]["leaves"], json::object());

  // Takes three quarters of the budget, so both refusals below come from the sum and not from a
  // layout too large by itself.
  EXPECT_TRUE(cl.Call("set-layout-tree", {{"session", "s"}, {"workspace", 1},
                                          {"leaves", leaves(150000)}})
                  .contains("result"));
  r = cl.Call("set-layout-tree", {{"session", "s"}, {"workspace", 2}, {"leaves", leaves(150000)}});
  EXPECT_TRUE(error(r).starts_with("the kelvo daemon keeps at most 200000 bytes of layouts"))
      << r.dump();
  // Another verb and another field, but the same budget: what set-layout-tree stored counts
  // against set-layout-state.
  r = cl.Call("set-layout-state", {{"session", "s"}, {"workspace", 3}, {"z", leaves(150000)}});
  EXPECT_TRUE(error(r).starts_with("the kelvo daemon keeps at most 200000 bytes of layouts"))
      << r.dump();
  // Replacing a layout gives its bytes back; so does the session's end.
  EXPECT_TRUE(cl.Call("set-layout-tree", {{"session", "s"}, {"workspace", 1}, {"leaves", leaves(10)}})
                  .contains("result"));
  // Refused above with the same arguments. It fits now, since workspace 1 went from 150000 bytes
  // to about ten.
  EXPECT_TRUE(cl.Call("set-layout-tree", {{"session", "s"}, {"workspace", 2},
                                          {"leaves", leaves(150000)}})
                  .contains("result"));
  ASSERT_TRUE(cl.Call("kill-session", {{"session", "s"}}).contains("result"));
  ASSERT_TRUE(cl.Call("new-session", {{"name", "t"}, {"window", false}}).contains("result"));
  // Fits only if the bytes of the killed session were given back: with them the sum would be over
  // 300000.
  EXPECT_TRUE(cl.Call("set-layout-tree", {{"session", "t"}, {"workspace", 1},
                                          {"leaves", leaves(150000)}})
                  .contains("result"));
  // 5 << 20 is 5242880 bytes, over the bound of 4194304 for one workspace and over the total as
  // well. The bound for one workspace is the one that is reported.
  r = cl.Call("set-layout-tree", {{"session", "t"}, {"workspace", 2}, {"leaves", leaves(5 << 20)}});
  EXPECT_TRUE(error(r).starts_with("a workspace's layout is limited to 4194304 bytes; this one has "))
      << r.dump();

  // Options: one value, and all of them together.
  r = cl.Call("set-option", {{"key", "big"}, {"value", std::string(256 * 1024, 'v')}});
  // The text alone has exactly 262144 characters and is refused already, so the longest text that
  // is taken is shorter than the number in the message.
  EXPECT_EQ(error(r), "an option value is limited to 262144 bytes");
  const std::string value(250 * 1000, 'v');
  // Two values of 250000 bytes make 500000 of the 600000; the third would bring the sum to 750000.
  for (int i = 0; i < 2; ++i) {
    r = cl.Call("set-option", {{"key", "k" + std::to_string(i)}, {"value", value}});
    ASSERT_TRUE(r.contains("result")) << i << r.dump();
  }
  r = cl.Call("set-option", {{"key", "k2"}, {"value", value}});
  EXPECT_EQ(error(r), "the kelvo daemon keeps at most 1024 options of 600000 bytes together");
  // Setting a key again replaces its value. With k0 down to a few bytes the sum is near 250000,
  // and the k2 that was refused before fits.
  EXPECT_TRUE(cl.Call("set-option", {{"key", "k0"}, {"value", "small"}}).contains("result"));
  EXPECT_TRUE(cl.Call("set-option", {{"key", "k2"}, {"value", value}}).contains("result"));
}

TEST(DaemonHostile, PaneNamesAreCappedAndEmptiedSessionsEnd) {
  base::testutil::TempDir tmp("kelvo-names");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  // Sleeps for a minute so that the pane does not exit by itself while the test works on it.
  json made = cl.Call("new-session", {{"name", "s"}, {"window", true}, {"command", {"sleep", "60"}}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  std::string pane = made["result"]["window"];
  // Gives the pane a name of the given length; 256 and 257 try both sides of the bound.
  auto rename = [&](size_t bytes) {
    return cl.Call("set-window", {{"session", "s"}, {"window", pane}, {"name", std::string(bytes, 'n')}});
  };
  EXPECT_TRUE(rename(256).contains("result")) << "256 bytes is the most";
  json r = rename(257);
  ASSERT_TRUE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["error"]["code"], "invalid_params");
  EXPECT_EQ(r["error"]["message"], "a pane name is at most 256 bytes");
  EXPECT_EQ(r["error"]["hint"]["param"], "name");
  json rows = cl.Call("list-windows", {{"session", "s"}})["result"]["windows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["custom_name"], std::string(256, 'n')) << "the refused name changed nothing";

  // A session made without a pane lives on empty, until it has had one.
  ASSERT_TRUE(cl.Call("new-session", {{"name", "later"}, {"window", false}}).contains("result"));
  // The names in the order the daemon lists them, read anew each time it is called.
  auto sessions = [&] {
    std::vector<std::string> names;
    json listed = cl.Call("list-sessions");
    for (const json& row : listed["result"]["sessions"]) names.push_back(row["name"]);
    return names;
  };
  EXPECT_EQ(sessions(), (std::vector<std::string>{"s", "later"}));
  // From here on the session has had a pane, so it no longer counts as one made empty, and closing
  // this pane ends it.
  json added = cl.Call("new-window", {{"session", "later"}, {"command", {"sleep", "60"}}});
  ASSERT_TRUE(added.contains("result")) << added.dump();
  ASSERT_TRUE(cl.Call("close-window", {{"session", "later"}, {"window", added["result"]["window"]}}).contains("result"));
  EXPECT_EQ(sessions(), (std::vector<std::string>{"s"})) << "its last pane closing ended it";
}

TEST(DaemonHostile, StreamsThatReadNothingAreCutWhenTheQueuesAreFull) {
  base::testutil::TempDir tmp("kelvo-slow");
  auto env = BaseEnv(tmp.path());
  // 2 << 20 is 2 MiB for all streams together, which the endless output below fills quickly. The
  // 200 ms are the time a stream may stand still before it can be cut.
  env["KELVO_STANDIN_QUEUED_BYTES"] = std::to_string(2 << 20);
  env["KELVO_STANDIN_STALL_MS"] = "200";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  // "yes" prints without end, so every stream that does not read falls behind.
  ASSERT_TRUE(cl.Call("new-session", {{"name", "loud"}, {"command", {"yes", "loud output"}}})
                  .contains("result"));
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < 4; ++i) {
    stalled.push_back(std::make_unique<Client>(d.socket()));
    ASSERT_TRUE(stalled.back()->Hello().contains("result"));
    // Sent by hand with the id 2, as hello took 1. The reply is left unread too: these clients
    // read nothing more, which is what makes their queues grow.
    stalled.back()->Send(json{{"id", 2}, {"verb", "stream-pane"}, {"params", {{"session", "loud"}}}}
                             .dump() +
                         "\n");
  }
  Client reader(d.socket());
  ASSERT_TRUE(reader.Hello().contains("result"));
  ASSERT_TRUE(reader.Call("stream-pane", {{"session", "loud"}}).contains("result"));
  // The stream that reads goes on getting the pane's output, before and after.
  std::atomic<int> output{0};
  // Shared between the test and the reading thread, hence atomic.
  std::atomic<bool> stop{false}, lost{false};
  std::thread reading([&] {
    while (!stop) {
      // With output that does not stop, five seconds without a frame mean that this stream was cut
      // or starved.
      auto f = reader.ReadFrame(5s);
      if (!f) {
        lost = true;
        return;
      }
      // Output frames and snapshots both count as being served.
      if (f->kind == 'O' || f->kind == 'S') ++output;
    }
  });
  // Allows each of the four up to 20 seconds. The order does not matter, since a stream that was
  // cut stays cut.
  for (auto& s : stalled) EXPECT_TRUE(s->HungUp(20s));
  // Counted only after all stalled streams are gone, so the frames from here on prove that the
  // reader outlived the cut.
  const int before = output;
  // At most 500 rounds of 10 ms, five seconds, for 20 more frames; it ends early once they are in
  // or the stream is lost.
  for (int i = 0; i < 500 && output < before + 20 && !lost; ++i) std::this_thread::sleep_for(10ms);
  // Must come before the join, or the thread would go on reading. It sees the flag after its
  // current frame, at the latest after that read's five seconds.
  stop = true;
  reading.join();
  EXPECT_FALSE(lost);
  EXPECT_GE(output, before + 20);
  cl.Call("kill-session", {{"session", "loud"}});
}

// ---------------------------------------------------------------------------------------
// The road of one pane: create, list, attach, type, resize, exit.

std::vector<std::string> Lines(const std::string& out) {
  // Splits at line feeds and drops one carriage return before each, as a terminal ends its lines
  // with both: "a\r\nb" gives "a" and "b".
  std::vector<std::string> lines;
  std::string cur;
  for (char c : out) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // What follows the last line feed is a line too, possibly an empty one, so text not yet ended
  // can be matched as well.
  lines.push_back(cur);
  return lines;
}

// Reads frames until `done` holds for the output gathered so far (O payloads after the
// sequence number), noting every frame in `seen`.
bool ReadUntil(Client& cl, std::string& output, std::vector<Frame>& seen,
               const std::function<bool(const std::string&, const std::vector<Frame>&)>& done) {
  // Output and frames pile up over several calls on the same stream, and the condition is asked
  // before anything is read. A call whose frames have already come in returns at once.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(output, seen)) return true;
    // Waits one second at most, so that the deadline is looked at again even when nothing arrives.
    auto f = cl.ReadFrame(1s);
    if (!f) continue;
    // The first eight bytes are the sequence number; a payload no longer than that adds no output.
    if (f->kind == 'O' && f->payload.size() > 8) output += f->payload.substr(8);
    seen.push_back(*f);
  }
  // Asked once more, because the last frame may have come in just as the time ran out.
  return done(output, seen);
}

// Whether a line of output ends with `want` and is not the terminal's echo of `typed`; a
// prompt may precede it when the typing arrived before the shell's first prompt.
bool HasLine(const std::string& out, const std::string& want, const std::string& typed) {
  // With "echo hi" typed, the echoed line "$ echo hi" ends with "hi" as well but contains "echo"
  // and is passed over; the line "hi" that the command printed matches.
  for (const auto& l : Lines(out)) {
    if (l.ends_with(want) && l.find(typed) == std::string::npos) return true;
  }
  return false;
}

TEST(DaemonRoad, SessionPaneStreamResizeExit) {
  base::testutil::TempDir tmp("kelvo-road");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());

  Client events(d.socket());
  ASSERT_TRUE(events.Hello().contains("result"));
  // Subscribed before the session is made, so that its creation is the first event in line.
  json sub = events.Call(
      "subscribe",
      {{"types",
        {"session-created", "window-created", "window-exit", "window-closed", "session-closed"}}});
  ASSERT_TRUE(sub.contains("result")) << sub.dump();

  Client calls(d.socket());
  ASSERT_TRUE(calls.Hello().contains("result"));
  json made = calls.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  const std::string session = made["result"]["session"];
  const std::string sid = made["result"]["session_id"];
  // No name was given, so the daemon made one up, counting from 1.
  EXPECT_EQ(session, "session-1");

  json sessions = calls.Call("list-sessions")["result"]["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["name"], session);
  EXPECT_EQ(sessions[0]["id"], sid);
  json windows = calls.Call("list-windows", {{"session", session}})["result"];
  ASSERT_EQ(windows["windows"].size(), 1u);
  const std::string pane = windows["windows"][0]["window_id"];
  EXPECT_EQ(windows["focused_window_id"], pane);
  EXPECT_EQ(windows["current_workspace"], 1);
  // A pane without a title of its own is named after the first eight characters of its id.
  EXPECT_EQ(windows["windows"][0]["title"], "Terminal " + pane.substr(0, 8));
  EXPECT_EQ(windows["windows"][0]["exited"], false);

  // Attach without naming the pane: the daemon picks the focused one.
  Client stream(d.socket());
  ASSERT_TRUE(stream.Hello().contains("result"));
  json reply = stream.Call("stream-pane", {{"session_id", sid},
                                           {"session", session},
                                           {"fit", true},
                                           {"yield", true},
                                           {"repaint_on_resize", true}});
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  EXPECT_EQ(reply["result"]["mode"], "snapshot");
  EXPECT_EQ(reply["result"]["window"], pane);
  EXPECT_EQ(reply["result"]["session"], session);
  EXPECT_EQ(reply["result"]["cols"], 80);
  EXPECT_EQ(reply["result"]["rows"], 24);
  // The snapshot is the first frame after the reply and gives the state from which the output goes
  // on.
  auto snap = stream.ReadFrame();
  ASSERT_TRUE(snap.has_value());
  ASSERT_EQ(snap->kind, 'S');
  ASSERT_GE(snap->payload.size(), 12u);
  // The payload begins with eight bytes of sequence number, then columns and rows in two bytes
  // each; the screen's text starts at byte 12.
  EXPECT_EQ(U16(snap->payload, 8), 80);
  EXPECT_EQ(U16(snap->payload, 10), 24);

  // The pane is on screen and focused, so its lease counts although it yields.
  ASSERT_TRUE(stream.SendFrame('F', std::string(1, '\x02')));
  // The carriage return is what the Enter key sends to a terminal.
  ASSERT_TRUE(stream.SendFrame('I', "echo hi\r"));
  std::string out;
  std::vector<Frame> seen;
  EXPECT_TRUE(ReadUntil(stream, out, seen, [](const std::string& o, const auto&) {
    return HasLine(o, "hi", "echo");
  })) << out;

  // Columns and rows in two bytes each, the high byte first: 0, 100, 0, 30. The bytes are added
  // one by one because a text literal would end at its first zero.
  std::string lease;
  lease += '\0';
  lease += static_cast<char>(100);
  lease += '\0';
  lease += static_cast<char>(30);
  ASSERT_TRUE(stream.SendFrame('L', lease));
  // The resize frame has the layout of a snapshot's head, so size is read at the same places. A
  // resize to another size does not end the wait.
  EXPECT_TRUE(ReadUntil(stream, out, seen, [](const std::string&, const std::vector<Frame>& fs) {
    for (const auto& f : fs) {
      if (f.kind == 'R' && f.payload.size() >= 12 && U16(f.payload, 8) == 100 &&
          U16(f.payload, 10) == 30)
        return true;
    }
    return false;
  }));
  // Asks the shell's side of the terminal: "stty size" prints rows before columns, so "30 100"
  // shows that the pseudo-terminal itself has the new size and not just the frames.
  ASSERT_TRUE(stream.SendFrame('I', "stty size\r"));
  EXPECT_TRUE(ReadUntil(stream, out, seen, [](const std::string& o, const auto&) {
    return HasLine(o, "30 100", "stty");
  })) << out;
  // The stream asked for a repaint on resize: a snapshot of the new size follows the R.
  EXPECT_TRUE(ReadUntil(stream, out, seen, [](const std::string&, const std::vector<Frame>& fs) {
    // All frames since the start are looked through again. A snapshot counts only after a resize
    // frame, so the first one, of 80 by 24, cannot be taken for the repaint.
    bool resized = false;
    for (const auto& f : fs) {
      if (f.kind == 'R') resized = true;
      if (resized && f.kind == 'S' && U16(f.payload, 8) == 100 && U16(f.payload, 10) == 30)
        return true;
    }
    return false;
  }));
  // The size reaches the pane's row as well, which another connection reads.
  json rows = calls.Call("list-windows", {{"session", session}})["result"]["windows"];
  EXPECT_EQ(rows[0]["width"], 100);
  EXPECT_EQ(rows[0]["height"], 30);

  ASSERT_TRUE(stream.SendFrame('I', "exit\r"));
  std::string end;
  EXPECT_TRUE(ReadUntil(stream, out, seen, [&](const std::string&, const std::vector<Frame>& fs) {
    for (const auto& f : fs) {
      // The X frame tells how the process ended, as text.
      if (f.kind == 'X') {
        end = f.payload;
        return true;
      }
    }
    return false;
  }));
  EXPECT_EQ(end, "exited 0");

  // The event line for the exit names the session and the pane.
  std::vector<json> evs;
  // The events have been waiting on their own connection since the beginning, so this reads the
  // whole history up to the exit.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  bool exit_seen = false;
  while (!exit_seen && std::chrono::steady_clock::now() < deadline) {
    auto line = events.ReadLine(1s);
    if (!line) continue;
    json ev = json::parse(*line);
    evs.push_back(ev);
    exit_seen = ev["type"] == "window-exit";
    if (exit_seen) {
      EXPECT_EQ(ev["session"], session);
      EXPECT_EQ(ev["window"], pane);
    }
  }
  ASSERT_TRUE(exit_seen);
  // The two creations and the exit are at least three lines, which makes the two elements read
  // next certain to exist.
  ASSERT_GE(evs.size(), 3u);
  EXPECT_EQ(evs[0]["type"], "session-created");
  EXPECT_EQ(evs[1]["type"], "window-created");

  // The row stays, exited, until the client reaps it; then the session ends.
  rows = calls.Call("list-windows", {{"session", session}})["result"]["windows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["exited"], true);
  EXPECT_EQ(rows[0]["exit_code"], 0);
  EXPECT_TRUE(
      calls.Call("close-window", {{"session", session}, {"window", pane}}).contains("result"));
  // The closed pane was the last one, and the session went with it before the next request was
  // answered.
  EXPECT_TRUE(calls.Call("list-sessions")["result"]["sessions"].empty());
  std::vector<std::string> tail;
  // Goes on after the exit event on the same connection: the pane's end is told before the
  // session's. A missing line stops the loop and shows up in the comparison.
  while (tail.size() < 2) {
    auto line = events.ReadLine(5s);
    if (!line) break;
    tail.push_back(json::parse(*line)["type"]);
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"window-closed", "session-closed"}));
}

// Clearing history and screen leaves the line being written and sends the viewers the cleared
// screen; a screenshot saves what the screen shows in a file of its own.
TEST(DaemonRoad, ClearSendsTheClearedScreenAndScreenshotsSaveTheScreen) {
  base::testutil::TempDir tmp("kelvo-clear");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client calls(d.socket());
  ASSERT_TRUE(calls.Hello().contains("result"));
  // Prints two whole lines and a third without a line end, then turns into "cat", which keeps the
  // pane alive with the cursor on "ready> ". That unfinished line is the one that the clear has to
  // leave.
  json made = calls.Call("new-session", {{"window", true},
                                         {"command", {"sh", "-c", "printf 'one\\ntwo\\nready> '; exec cat"}}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  const std::string session = made["result"]["session"];
  const std::string pane = made["result"]["window"];

  Client stream(d.socket());
  ASSERT_TRUE(stream.Hello().contains("result"));
  ASSERT_TRUE(stream.Call("stream-pane", {{"session", session}, {"window", pane}, {"yield", true}, {"repaint_on_resize", true}})
                  .contains("result"));
  std::string out;
  std::vector<Frame> seen;
  // Searches from byte 12 on, behind the sequence number and the size, so bytes of the head cannot
  // pass for text.
  auto snapshotHolds = [](const Frame& f, const std::string& text) {
    return f.kind == 'S' && f.payload.size() >= 12 && f.payload.find(text, 12) != std::string::npos;
  };
  ASSERT_TRUE(ReadUntil(stream, out, seen, [&](const std::string& o, const std::vector<Frame>& fs) {
    // The text comes as output if the stream was attached before it was printed, otherwise inside
    // the first snapshot. Either is fine.
    if (o.find("ready> ") != std::string::npos) return true;
    return std::any_of(fs.begin(), fs.end(), [&](const Frame& f) { return snapshotHolds(f, "ready> "); });
  })) << out;

  // Before the clear the screen holds every line, and a screenshot saves them.
  json shot = calls.Call("screenshot", {{"session", session}, {"window", pane}});
  ASSERT_TRUE(shot.contains("result")) << shot.dump();
  const std::string path = shot["result"].value("path", "");
  EXPECT_TRUE(path.starts_with(tmp.path() + "/home/Pictures/kelvo/")) << path;
  // The file is the screen as plain text: the blank after "ready>" is gone, the empty rows below
  // are left out and the last line has a line end.
  EXPECT_EQ(base::ReadFile(path).value_or(""), "one\ntwo\nready>\n");
  struct stat st {};
  // Uses lstat, so a link in place of the file would not be followed. The mode keeps others from
  // reading what was on the screen.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  json again = calls.Call("screenshot", {{"session", session}, {"window", pane}});
  ASSERT_TRUE(again.contains("result")) << again.dump();
  EXPECT_NE(again["result"].value("path", ""), path) << "a second one is a file of its own";
  EXPECT_EQ(calls.Call("screenshot", {{"session", session}, {"window", "nope"}})["error"]["code"], "window_not_found");

  // The clear: a fresh screen holding the line being written alone.
  seen.clear();
  // The frames noted so far were dropped just before, so a snapshot found from now on was sent
  // because of this call and is not the one from attaching.
  ASSERT_TRUE(calls.Call("clear-history", {{"session", session}, {"window", pane}, {"screen", true}}).contains("result"));
  ASSERT_TRUE(ReadUntil(stream, out, seen, [&](const std::string&, const std::vector<Frame>& fs) {
    return std::any_of(fs.begin(), fs.end(), [&](const Frame& f) { return f.kind == 'S'; });
  }));
  // Safe to use without comparing with the end, because the wait above only succeeds once such a
  // frame is there.
  const auto fresh = std::find_if(seen.begin(), seen.end(), [](const Frame& f) { return f.kind == 'S'; });
  EXPECT_TRUE(snapshotHolds(*fresh, "ready> ")) << fresh->payload;
  EXPECT_FALSE(snapshotHolds(*fresh, "one")) << fresh->payload;
  EXPECT_FALSE(snapshotHolds(*fresh, "two")) << fresh->payload;
  // A screenshot now sees the cleared screen, and no history is left to page.
  json after = calls.Call("screenshot", {{"session", session}, {"window", pane}});
  EXPECT_EQ(base::ReadFile(after["result"].value("path", "")).value_or(""), "ready>\n");
  // The largest possible position with a count of 1 asks for the newest line of history. The
  // default of -1 makes a reply without a count fail instead of passing for an empty history.
  json newest = calls.Call("pane-history", {{"session", session}, {"window", pane}, {"before", INT64_MAX}, {"count", 1}});
  EXPECT_EQ(newest["result"].value("count", -1), 0) << newest.dump();
}

// ---------------------------------------------------------------------------------------
// Files on disk

mode_t ModeOf(const std::string& path) {
  // Returns the whole mode with the type bits, so callers mask it for the permissions. A link is
  // not followed. If the path is missing the test is marked as failed and the result is 0.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(DaemonFiles, SocketPidAndLogModes) {
  base::testutil::TempDir tmp("kelvo-files");
  // No runtime folder: the legacy folder under the test's temporary root.
  auto env = BaseEnv(tmp.path());
  // Without this variable the daemon falls back to a folder named after the user id, which the
  // next line places under the test's own root.
  env.erase("XDG_RUNTIME_DIR");
  env["KELVO_E2E_TMP"] = tmp.path() + "/tmp";
  const std::string dir = tmp.path() + "/tmp/kelvo-" + std::to_string(getuid());
  // A folder left open by an old umask is closed before use.
  std::filesystem::create_directories(dir);
  // Set by hand, as the mode of a newly made folder depends on the umask of the test run.
  chmod(dir.c_str(), 0755);
  DaemonProcess d(env, dir + "/kelvo.sock");
  ASSERT_TRUE(d.Start());

  EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
  const mode_t sock = ModeOf(dir + "/kelvo.sock");
  EXPECT_TRUE(S_ISSOCK(sock));
  EXPECT_EQ(sock & 0777, 0600u);
  EXPECT_EQ(ModeOf(dir + "/kelvo.sock.pid") & 0777, 0600u);
  auto pid = base::ReadFile(dir + "/kelvo.sock.pid");
  ASSERT_TRUE(pid.has_value());
  EXPECT_EQ(*pid, std::to_string(d.pid()));  // digits only, no line end
  const std::string log = tmp.path() + "/state/kelvo/daemon.log";
  EXPECT_EQ(ModeOf(log) & 0777, 0600u);
  EXPECT_EQ(ModeOf(tmp.path() + "/state/kelvo") & 0777, 0700u);
  // A mode of 0600 protects only if the owner is right too, so folder, socket, pid file and log
  // are all compared with the current user.
  for (const auto& p : {dir, dir + "/kelvo.sock", dir + "/kelvo.sock.pid", log}) {
    struct stat st {};
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid()) << p;
  }
  auto text = base::ReadFile(log);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("=== kelvo daemon log started "), std::string::npos);
  // No level set: errors and basic lines are written, and the header says so.
  EXPECT_NE(text->find(base::Sprintf("pid=%d level=basic ===", static_cast<int>(d.pid()))),
            std::string::npos);

  // A second daemon for the same socket gives up and leaves the first one serving.
  DaemonProcess second(env, dir + "/kelvo.sock");
  // Only spawned, not started with the wait for an answer: this process is expected to end by
  // itself with 1.
  second.Spawn();
  EXPECT_EQ(second.WaitExit(), 1);
  Client cl(dir + "/kelvo.sock");
  EXPECT_EQ(cl.Hello()["result"]["pid"], d.pid());

  // An orderly stop gives 0 and takes the socket and the pid file with it, unlike the killed
  // daemon in the next test.
  EXPECT_EQ(d.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/kelvo.sock"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/kelvo.sock.pid"));
}

TEST(DaemonFiles, StaleSocketAndForeignFiles) {
  base::testutil::TempDir tmp("kelvo-stale");
  auto env = BaseEnv(tmp.path());
  const std::string sock = SocketIn(tmp.path());
  {
    // A daemon killed outright leaves its socket behind; the next start replaces it.
    DaemonProcess first(env, sock);
    ASSERT_TRUE(first.Start());
    // SIGKILL cannot be caught, so the daemon has no chance to remove its socket.
    kill(first.pid(), SIGKILL);
    first.Stop();
    // Makes sure that there is a leftover at all; without it the next start would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(sock));
    DaemonProcess next(env, sock);
    ASSERT_TRUE(next.Start());
    Client cl(sock);
    EXPECT_EQ(cl.Hello()["result"]["pid"], next.pid());
  }
  {
    // Something that is not a socket in its place is refused, not removed.
    std::filesystem::remove(sock);
    ASSERT_TRUE(base::WriteFile(sock, "not a socket", 0600).has_value());
    DaemonProcess d(env, sock);
    d.Spawn();
    EXPECT_EQ(d.WaitExit(), 1);
    // The same bytes as before: the failed start has neither replaced nor emptied the file.
    EXPECT_EQ(*base::ReadFile(sock), "not a socket");
  }
  {
    // A socket path longer than an address holds fails clearly instead of being cut.
    auto long_env = env;
    // A Unix socket address on Linux has room for 108 bytes, and this one folder name takes 120,
    // so the path is too long whatever the temporary root is.
    long_env["XDG_RUNTIME_DIR"] = tmp.path() + "/" + std::string(120, 'r');
    DaemonProcess d(long_env, long_env["XDG_RUNTIME_DIR"] + "/kelvo/kelvo.sock");
    d.Spawn();
    EXPECT_EQ(d.WaitExit(), 1);
  }
}

// A log that cannot be read gives an empty text, so a check that something is absent needs another
// one beside it that finds something.
std::string LogOf(const std::string& root) {
  return base::ReadFile(root + "/state/kelvo/daemon.log").value_or("");
}

// Every "pane ID <what>" line of a log, by pane.
std::map<std::string, int> PaneLines(const std::string& log, std::string_view what) {
  // Gives the number of matching lines for each pane. In "] pane ab12 hung up" the id starts seven
  // characters after the bracket and runs to the next blank, so this line counts for "ab12".
  std::map<std::string, int> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("] pane ");
    if (at == std::string::npos || line.find(what) == std::string::npos) continue;
    std::string rest = line.substr(at + 7);
    out[rest.substr(0, rest.find(' '))]++;
  }
  return out;
}

TEST(DaemonFiles, LogEscapesNamesAndLogsEveryPaneAtShutdown) {
  base::testutil::TempDir tmp("kelvo-logged");
  auto env = BaseEnv(tmp.path());
  // The default level does not promise a line for each pane; this one is named in the log's
  // header, which is checked below.
  env["KELVO_LOG_LEVEL"] = "messages";
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  // Holds escape sequences, a bell, a line end and, as its last two bytes, the control character
  // U+009B in UTF-8. Each of them could change a terminal or forge a line if the log showed it
  // raw.
  const std::string name = "\x1b]0;owned\x07\x1b[2Jevil\nnext\xc2\x9b";
  json made = cl.Call("new-session", {{"name", name}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  ASSERT_TRUE(cl.Call("new-window", {{"session", name}}).contains("result"));
  // A refused request with the name in its text.
  ASSERT_TRUE(cl.Call("new-session", {{"name", name}}).contains("error"));
  json windows = cl.Call("list-windows", {{"session", name}})["result"]["windows"];
  ASSERT_EQ(windows.size(), 2u);

  // Stopped before the log is read, since the lines about the panes are written during the
  // shutdown.
  EXPECT_EQ(d.Stop(), 0);
  const std::string log = LogOf(tmp.path());
  EXPECT_NE(log.find(" level=messages ===\n"), std::string::npos) << log;
  const std::string quoted = "\"\\x1b]0;owned\\a\\x1b[2Jevil\\nnext\\u009b\"";
  EXPECT_NE(log.find("started in session " + quoted), std::string::npos) << log;
  // The error message already quotes the name, and the log quotes the whole message again. So the
  // quotes get a backslash and the backslash of \x1b is doubled.
  EXPECT_NE(log.find(R"(verb "new-session": "a session named \"\\x1b]0;owned)"), std::string::npos)
      << log;
  // Nothing from the name reaches the file raw, and each line is one line of the daemon's.
  EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos);
  EXPECT_EQ(log.find("\nnext"), std::string::npos);

  // The maps must be equal, so a pane that is missing, logged twice or not in the list fails the
  // test.
  std::map<std::string, int> want;
  for (const auto& w : windows) want[w["window_id"].get<std::string>()] = 1;
  EXPECT_EQ(PaneLines(log, " hung up at shutdown (pid "), want) << log;
}

// ---------------------------------------------------------------------------------------
// The command line

base::ProcessResult RunKelvo(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
  // Runs the binary to its end with at most 30 seconds, so a command that hangs fails the test
  // instead of stopping it.
  base::ProcessSpec spec;
  spec.argv = {kBin};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = EnvList(env);
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r.has_value());
  // If the process could not be run the test is already marked as failed; the caller goes on with
  // a default result.
  return r ? *r : base::ProcessResult{};
}

TEST(DaemonCli, StartKillAndOtherCommands) {
  base::testutil::TempDir tmp("kelvo-cli");
  auto env = BaseEnv(tmp.path());
  std::filesystem::create_directories(env["HOME"]);
  // Names a server, which gives it a socket folder and a state folder of its own beside the
  // unnamed one.
  env["KELVO_SERVER"] = "dev";
  const std::string sock = tmp.path() + "/run/kelvo/servers/dev/kelvo.sock";

  // Whatever happens below, no daemon outlives the test.
  struct Stopper {
    // A copy, so the invalid server name set at the end of the test does not reach it and the
    // "dev" server is still the one stopped. As it is declared after the temporary folder, it runs
    // before that is removed.
    std::map<std::string, std::string> env;
    ~Stopper() { RunKelvo({"kill-server"}, env); }
  } stopper{env};
  auto started = RunKelvo({"start-server"}, env);
  ASSERT_EQ(started.exit_code, 0) << started.stderr_data;
  // start-server returns only once the socket answers.
  EXPECT_TRUE(Dialable(sock));
  // Starting a server that already runs is a success and not an error.
  EXPECT_EQ(RunKelvo({"start-server"}, env).exit_code, 0);
  // Under a scope the log moves to the server's own state folder.
  EXPECT_TRUE(std::filesystem::exists(tmp.path() + "/state/kelvo-servers/dev/kelvo/daemon.log"));

  auto status = RunKelvo({"integration", "status", "--json"}, env);
  EXPECT_EQ(status.exit_code, 0);
  // One row per agent; none has run in this home.
  json rows = json::parse(status.stdout_data);
  ASSERT_EQ(rows.size(), 19u);
  for (const json& row : rows) EXPECT_FALSE(row["config_dir_exists"].get<bool>()) << row.dump();
  auto version = RunKelvo({"version"}, env);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.stdout_data.find("stand-in"), std::string::npos);
  auto other = RunKelvo({"attach"}, env);
  EXPECT_EQ(other.exit_code, 2);
  EXPECT_NE(other.stderr_data.find("stand-in"), std::string::npos);
  // Without --yes the command refuses, with the code for wrong usage, and the daemon stays.
  EXPECT_EQ(RunKelvo({"restart-server"}, env).exit_code, 2);

  // The pid file gives the daemon's number; a file that cannot be read gives 0. Different numbers
  // before and after show a new process, not just an answer from the old one.
  int before = std::atoi(base::ReadFile(sock + ".pid").value_or("0").c_str());
  ASSERT_EQ(RunKelvo({"restart-server", "--yes"}, env).exit_code, 0);
  int after = std::atoi(base::ReadFile(sock + ".pid").value_or("0").c_str());
  EXPECT_NE(before, after);
  EXPECT_TRUE(Dialable(sock));

  // A daemon started in the stopped one's place before kill-server looks again: it still
  // reports the stop. The looking kill-server is held while the new daemon starts.
  {
    const int old = after;
    base::testutil::ChildOptions o;
    o.env = EnvList(env);
    o.keep_stderr = true;
    base::testutil::Child killer;
    // Started without waiting for it, since the test has to act between the moment the daemon ends
    // and the moment this command looks again.
    ASSERT_TRUE(killer.Start({kBin, "kill-server"}, o));
    // Signal 0 sends nothing and only asks whether the process exists, so a failing call means
    // that the old daemon is gone.
    ASSERT_TRUE(base::testutil::Eventually([&] { return ::kill(old, 0) != 0; }, std::chrono::seconds(60)))
        << "the daemon did not stop";
    // A stopped process cannot look at the socket, which leaves time to start the next daemon
    // there. If the command has already ended the signal fails, and then it need not be continued.
    const bool held = ::kill(killer.pid(), SIGSTOP) == 0;
    auto again = RunKelvo({"start-server"}, env);
    if (held) ::kill(killer.pid(), SIGCONT);
    ASSERT_EQ(again.exit_code, 0) << again.stderr_data;
    // The socket answers again, but from another daemon. The command must go by the one it was
    // asked to stop, and give 0.
    EXPECT_EQ(killer.WaitExit(std::chrono::seconds(60)), 0) << "the stop is reported";
    EXPECT_TRUE(Dialable(sock));
  }

  EXPECT_EQ(RunKelvo({"kill-server"}, env).exit_code, 0);
  EXPECT_FALSE(Dialable(sock));
  // With no daemon left to stop, the same command fails.
  EXPECT_EQ(RunKelvo({"kill-server"}, env).exit_code, 1);

  // Blanks and an exclamation mark cannot be part of a server name; the command says so and ends
  // before it starts anything.
  env["KELVO_SERVER"] = "not valid!";
  auto bad = RunKelvo({"start-server"}, env);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.stderr_data.find("not a valid server name"), std::string::npos);
}

// An agent's hook as it runs in a pane: "integration install" writes the hook, the fake agent
// in its pane runs it on a permission request, and the daemon holds an approval for that pane.
// Outside a pane, or with an event over 1 MiB, the hook command refuses.
TEST(DaemonCli, AgentHookFromAPane) {
  NEED_PACKAGES(base::testutil::MissingPythonModule("yaml", "python3-yaml"));  // the fake agent reads YAML
  base::testutil::TempDir tmp("kelvo-hook");
  auto env = BaseEnv(tmp.path());
  // The agent has run once in this home: its folder is there.
  std::filesystem::create_directories(env["HOME"] + "/.claude");
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  auto installed = RunKelvo({"integration", "install", "claude-code"}, env);
  ASSERT_EQ(installed.exit_code, 0) << installed.stderr_data;

  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json made = cl.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  const std::string session = made["result"]["session"];
  // The last argument tells the fake agent what to report: the event, the tool and the tool's
  // command, which come back in the summary "Allow Bash: make test".
  json win = cl.Call("new-window", {{"session", session},
                                    {"command", {"python3", FAKEAGENT, "--pane", "claude-code",
                                                 "PermissionRequest:Bash:make test"}}});
  const std::string pane = win["result"].value("window", "");
  ASSERT_FALSE(pane.empty()) << win.dump();
  json items;
  // Allows a minute, because Python, the agent and the hook command all have to start before the
  // daemon hears of the request.
  EXPECT_TRUE(base::testutil::Eventually([&] {
    items = cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"];
    return items.size() == 1;
  }, 60s)) << items.dump();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["window"], pane);
  EXPECT_EQ(items[0]["summary"], "Allow Bash: make test");
  EXPECT_FALSE(items[0].value("request_id", "").empty());
  json agents = cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"];
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0]["state"], "needs_input");
  EXPECT_EQ(agents[0]["harness_id"], "claude-code");

  // Runs the hook command directly, with the event on standard input. The daemon is found by the
  // socket variable in both cases; the pane's id is given only if asked for, and that is what
  // tells inside from outside. A run that could not be made gives -1, which equals none of the
  // expected codes.
  auto hook = [&](const std::string& payload, bool inPane) {
    base::ProcessSpec spec;
    spec.argv = {kBin, "agent-hook", "claude-code", "--integration", "1"};
    auto e = env;
    e["KELVO_SOCKET"] = d.socket();
    if (inPane) e["KELVO_PANE_ID"] = pane;
    spec.env = EnvList(e);
    spec.stdin_data = payload;
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
    auto r = base::RunProcess(spec);
    return r ? r->exit_code : -1;
  };
  EXPECT_EQ(hook(R"({"hook_event_name":"Stop"})", false), 1);
  // One byte over 1 MiB. It is all blanks, but the 1 is expected for its size in any case, before
  // its content matters.
  EXPECT_EQ(hook(std::string((size_t{1} << 20) + 1, ' '), true), 1);
  // The same event that was refused without a pane is taken with one.
  EXPECT_EQ(hook(R"({"hook_event_name":"Stop"})", true), 0);
  EXPECT_EQ(cl.Call("list-agents", {{"all_sessions", true}})["result"]["agents"][0]["state"], "done");
  // The agent has reported that it stopped, so the approval it was waiting for is over although
  // nobody answered it.
  EXPECT_TRUE(cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"].empty());
}

// A numbered prompt on an agent's screen: its permission notification makes an approval the
// daemon does not hold, "peek-prompt" reads its lines, the manifest's answers and the risk of
// its command; "respond" presses one answer's keys for the person and ends the item.
TEST(DaemonCli, ScreenPromptsAreReadAndAnswered) {
  NEED_PACKAGES(base::testutil::MissingPythonModule("yaml", "python3-yaml"));  // the fake agent reads YAML
  base::testutil::TempDir tmp("kelvo-prompt");
  auto env = BaseEnv(tmp.path());
  std::filesystem::create_directories(env["HOME"] + "/.claude");
  DaemonProcess d(env, SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  auto installed = RunKelvo({"integration", "install", "claude-code"}, env);
  ASSERT_EQ(installed.exit_code, 0) << installed.stderr_data;
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  const std::string session = cl.Call("new-session", {{"window", true}})["result"]["session"];
  json win = cl.Call("new-window", {{"session", session},
                                    {"command", {"python3", FAKEAGENT, "--pane", "claude-code", "Prompt:rm -rf build"}}});
  const std::string pane = win["result"].value("window", "");
  ASSERT_FALSE(pane.empty()) << win.dump();
  const json where = {{"session", session}, {"window", pane}};
  json peek;
  // The prompt is on the screen only after the agent has drawn it, so the peek is repeated until
  // three answers are recognised. A failed call gives null, whose size is 0, and counts as not
  // yet.
  EXPECT_TRUE(base::testutil::Eventually([&] {
    peek = cl.Call("peek-prompt", where)["result"];
    return peek["actions"].size() == 3;
  }, 30s)) << peek.dump();
  EXPECT_EQ(peek["actions"], json::array({{{"action", "approve"}}, {{"action", "approve_always"}}, {{"action", "deny"}}}));
  // The risk comes from the command as it stands on the screen, with the same words as for a held
  // call.
  EXPECT_EQ(peek["risk"], json::array({"recursive delete"}));
  EXPECT_NE(peek["lines"].dump().find("rm -rf build"), std::string::npos);
  auto items = [&] { return cl.Call("list-attention", {{"include_snoozed", true}})["result"]["items"]; };
  json got;
  // Polled separately: the notification that makes the item does not have to come at the same time
  // as the drawn prompt.
  EXPECT_TRUE(base::testutil::Eventually([&] { return (got = items()).size() == 1; }, 30s)) << got.dump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["kind"], "approval");
  EXPECT_EQ(got[0]["window"], pane);
  EXPECT_EQ(got[0]["harness"], "claude-code");
  EXPECT_EQ(got[0]["summary"], "Claude needs your permission to use Bash");
  EXPECT_FALSE(got[0].contains("request_id")) << "answered on the screen, not held";
  EXPECT_FALSE(got[0].contains("options"));

  // Starts without the nonce, to see that the person is asked for first. The prompt id ties the
  // answer to the prompt that was read.
  json answer = where;
  answer["action"] = "deny";
  answer["timeout"] = 3000;
  answer["prompt_id"] = peek["prompt_id"];
  EXPECT_EQ(cl.Call("respond", answer)["error"]["code"], "not_human");
  answer["human_nonce"] = cl.Call("attach-presence")["result"]["human_nonce"];
  // The copy differs only in its action. Approving a risky command needs the risk acknowledged;
  // the denial sent further down has no acknowledgement and goes through.
  json allow = answer;
  allow["action"] = "approve";
  EXPECT_EQ(cl.Call("respond", allow)["error"]["code"], "risk_unacknowledged");
  json stale = answer;
  // An id that is not the current prompt's, as if the screen had changed since the peek. No keys
  // may be pressed then, and the prompt is still there for the real answer.
  stale["prompt_id"] = "0000";
  EXPECT_EQ(cl.Call("respond", stale)["error"]["code"], "prompt_changed");
  json r = cl.Call("respond", answer);
  EXPECT_EQ(r["result"]["settled_by"], "prompt") << r.dump();
  EXPECT_TRUE(items().empty()) << "the answered prompt's item is over";
  // The agent prints this after getting the key, so the answer has reached the program in the pane
  // and not just the daemon's list.
  EXPECT_TRUE(base::testutil::Eventually([&] {
    return cl.Call("peek-prompt", where)["result"]["lines"].dump().find("denied") != std::string::npos;
  }, 30s));
}

// Help lists what the stand-in has; without a command it says what it lacks and lists the
// same.
TEST(DaemonCli, UsageListsTheCommands) {
  base::testutil::TempDir tmp("kelvo-usage");
  auto env = BaseEnv(tmp.path());
  // For each command line: its exit code, the stream the text belongs on, and a part of that text.
  struct Case {
    std::vector<std::string> args;
    int code;
    bool on_stdout;
    std::string says;
  };
  for (const Case& c : {Case{{"--help"}, 0, true, "usage: kelvo"},
                        Case{{"help"}, 0, true, "usage: kelvo"},
                        Case{{"-h"}, 0, true, "usage: kelvo"},
                        Case{{}, 2, false, "the terminal client (kelvo without a command) is not "
                                           "available in this stand-in."},
                        Case{{"attach"}, 2, false, "\"attach\" is not available"}}) {
    auto r = RunKelvo(c.args, env);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.exit_code, c.code) << name;
    const std::string& text = c.on_stdout ? r.stdout_data : r.stderr_data;
    // Asked-for help goes to standard output and complaints go to standard error; the other stream
    // has to stay empty.
    EXPECT_TRUE((c.on_stdout ? r.stderr_data : r.stdout_data).empty()) << name;
    EXPECT_NE(text.find(c.says), std::string::npos) << name << ": " << text;
    // Checked for the help and for the refusals alike, so someone who types a missing command also
    // sees what there is.
    for (const char* cmd : {"  start-server ", "  server [--foreground] ", "  kill-server ",
                            "  restart-server --yes ", "  integration status ", "  version ",
                            "  help ", "KELVO_STANDIN_VERB_LOG", "KELVO_STANDIN_HOSTS"}) {
      EXPECT_NE(text.find(cmd), std::string::npos) << name << " lacks " << cmd << ": " << text;
    }
  }
}

TEST(DaemonCli, HostsEditTheHostsFile) {
  base::testutil::TempDir tmp("kelvo-cli-hosts");
  auto env = BaseEnv(tmp.path());
  const std::string file = tmp.path() + "/hosts.json";
  env["KELVO_STANDIN_HOSTS"] = file;
  // Reads the file anew on each call. A missing file and one without hosts both count as an empty
  // list.
  auto hosts = [&] { return json::parse(base::ReadFile(file).value_or("{}")).value("hosts", json::array()); };
  struct Case {
    std::vector<std::string> args;
    int code;
    json hosts;  // the file's hosts afterwards
  };
  // Adding a host writes it down as "connecting", with the name and address from the command line.
  const json box = {{"host", "box"}, {"status", "connecting"}, {"addr", "me@box"}};
  json renamed = box;
  renamed["addr"] = "-me@new";
  json moved = renamed;
  moved["command"] = "/opt/kelvo";
  // What the file holds after the first add, after the address changed and after a command was
  // set. Adding a known name changes its entry, so there is one host throughout.
  const json one = json::array({box}), two = json::array({renamed}), three = json::array({moved});
  // The rows share one file and build on each other, so their order matters. Wrong usage gives 2
  // and an unknown host gives 1, both leaving the file as it was. The address "-me@new" begins
  // with a dash and is taken as an address only because "--" ends the options.
  for (const auto& c : std::vector<Case>{
           {{"hosts", "add", "box", "me@box"}, 0, one},
           {{"hosts", "add", "box"}, 2, one},
           {{"hosts", "add", "--bogus", "box", "x"}, 2, one},
           {{"hosts", "add", "--", "box", "-me@new"}, 0, two},
           {{"hosts", "add", "--command", "/opt/kelvo", "--", "box", "-me@new"}, 0, three},
           {{"hosts", "test", "--start", "--", "box"}, 0, three},
           {{"hosts", "sync", "--restart", "--yes", "--", "box"}, 0, three},
           {{"hosts", "test", "--", "far"}, 1, three},
           {{"hosts", "remove", "--", "box"}, 0, json::array()},
           {{"hosts", "remove", "--", "box"}, 1, json::array()},
       }) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto r = RunKelvo(c.args, env);
    EXPECT_EQ(r.exit_code, c.code) << r.stderr_data;
    EXPECT_EQ(hosts(), c.hosts);
  }
  env.erase("KELVO_STANDIN_HOSTS");
  // Without the variable there is no hosts file to edit, and the command fails.
  EXPECT_EQ(RunKelvo({"hosts", "remove", "box"}, env).exit_code, 1);
}

std::vector<json> VerbLines(const std::string& path) {
  std::vector<json> out;
  // A missing log gives no lines at all, so callers compare the number of lines as well.
  std::istringstream in(base::ReadFile(path).value_or(""));
  for (std::string line; std::getline(in, line);) {
    // A line that is not JSON gives a value that is no object instead of an exception. The check
    // below then names that line and reading goes on.
    out.push_back(json::parse(line, nullptr, false));
    EXPECT_TRUE(out.back().is_object()) << line;
  }
  return out;
}

// The command line and the daemon it starts append to one verb log: a line per command and
// per request, with short identifying arguments only.
TEST(DaemonCli, VerbLog) {
  base::testutil::TempDir tmp("kelvo-verbs");
  auto env = BaseEnv(tmp.path());
  std::filesystem::create_directories(env["HOME"]);
  const std::string path = tmp.path() + "/verbs.jsonl";
  env["KELVO_STANDIN_VERB_LOG"] = path;
  struct Stopper {
    std::map<std::string, std::string> env;
    ~Stopper() { RunKelvo({"kill-server"}, env); }
  } stopper{env};
  // The daemon gets its environment through this command, the log's path included, so both write
  // to the same file.
  ASSERT_EQ(RunKelvo({"start-server"}, env).exit_code, 0);
  {
    Client cl(SocketIn(tmp.path()));
    ASSERT_TRUE(cl.Hello().contains("result"));
    // The name is what may be logged. The command and the environment carry texts that are
    // searched for at the end.
    json made = cl.Call("new-session", {{"name", "work"},
                                        {"command", {"/bin/sh", "-c", "read x"}},
                                        {"env", {{"TOKEN", "secret-in-env"}}}});
    ASSERT_TRUE(made.contains("result")) << made.dump();
    std::string pane =
        cl.Call("list-windows", {{"session", "work"}})["result"]["windows"][0]["window_id"];
    // Whether the stand-in has the verb or not, its text stays out of the log.
    ASSERT_FALSE(cl.Call("send-text", {{"session", "work"},
                                       {"window", pane},
                                       {"text", "typed-secret"}})
                     .contains("closed"));
    ASSERT_TRUE(cl.Call("list-hosts").contains("result"));
    // A window's rectangle is logged, what else the request carries is not.
    (void)cl.Call("set-layout-state",
                  {{"session", "work"},
                   {"workspace", 1},
                   {"mode", "floating"},
                   {"windows", {{{"window", pane}, {"x", 3}, {"y", 4}, {"width", 20}, {"height", 10}, {"note", "typed-secret"}}}}});
    ASSERT_TRUE(cl.Call("no-such-verb").contains("error"));
    // The action a key ran and whether a clear takes the screen are what those requests say.
    (void)cl.Call("run-command", {{"session", "work"}, {"command", "resize_height_50"}});
    (void)cl.Call("clear-history", {{"session", "work"}, {"window", pane}, {"screen", true}});
    Client watch(SocketIn(tmp.path()));
    ASSERT_TRUE(watch.Hello().contains("result"));
    ASSERT_TRUE(watch.Call("subscribe", {{"types", {"session-created", "bell"}}})
                    .contains("result"));
  }
  // Writes its own line and stops the daemon before the log is read. The guard's kill-server comes
  // at the end of the test, too late to add to the lines compared here.
  ASSERT_EQ(RunKelvo({"kill-server"}, env).exit_code, 0);

  std::vector<json> lines = VerbLines(path);
  std::vector<std::string> verbs;
  for (const auto& l : lines) verbs.push_back(l.value("verb", "?"));
  // Refused and unknown verbs are logged like the others. The hello in the middle of the second
  // row from the end belongs to the watching connection.
  EXPECT_EQ(verbs, (std::vector<std::string>{"start-server", "hello", "new-session",
                                             "list-windows", "send-text", "list-hosts",
                                             "set-layout-state", "no-such-verb", "run-command",
                                             "clear-history", "hello", "subscribe", "kill-server"}));
  ASSERT_EQ(lines.size(), 13u);
  // Command lines carry no id; requests their own.
  EXPECT_EQ(lines[0], json({{"verb", "start-server"}}));
  EXPECT_EQ(lines[1]["id"], 1);
  EXPECT_EQ(lines[1]["args"], json({{"client", "kelvo"}, {"version", "test"}, {"protocol", 1}}));
  EXPECT_EQ(lines[2]["args"], json({{"name", "work"}}));
  // Session and pane only: the typed text is left out of the arguments, not shortened.
  EXPECT_EQ(lines[4]["args"].size(), 2u);
  // Counted on its connection: hello 1, new-session 2, list-windows 3, send-text 4, list-hosts 5.
  EXPECT_EQ(lines[5]["id"], 5);
  EXPECT_FALSE(lines[5].contains("args"));
  EXPECT_EQ(lines[6]["args"]["mode"], "floating");
  ASSERT_EQ(lines[6]["args"]["windows"].size(), 1u);
  json rect = lines[6]["args"]["windows"][0];
  // The pane's id changes from run to run, so only its length is compared. It is then taken out so
  // that the rest can be compared exactly, which also shows that the note is gone.
  EXPECT_EQ(rect["window"].get<std::string>().size(), 16u);
  rect.erase("window");
  EXPECT_EQ(rect, json({{"x", 3}, {"y", 4}, {"width", 20}, {"height", 10}}));
  EXPECT_EQ(lines[8]["args"], json({{"session", "work"}, {"command", "resize_height_50"}}));
  EXPECT_EQ(lines[9]["args"]["screen"], true);
  EXPECT_EQ(lines[11]["args"], json({{"types", {"session-created", "bell"}}}));
  const std::string text = base::ReadFile(path).value_or("");
  // One text from the environment, one that was typed and sent as a note, one from the command,
  // and the name of a variable: neither values nor names get through.
  for (const char* secret : {"secret-in-env", "typed-secret", "read x", "TOKEN"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A verb log path that is a link, a FIFO or a folder is refused: nothing is written through
// it, and the daemon serves all the same. A file of the user's is appended to and made 0600.
TEST(DaemonCli, VerbLogRefusesWhatIsNoFileOfTheUser) {
  base::testutil::TempDir tmp("kelvo-verbs-bad");
  auto env = BaseEnv(tmp.path());
  const std::string path = tmp.path() + "/verbs.jsonl";
  const std::string target = tmp.path() + "/elsewhere";
  env["KELVO_STANDIN_VERB_LOG"] = path;
  // plant puts something at the log's path before the daemon starts; written says whether the
  // daemon may use it.
  struct Case {
    std::string name;
    std::function<void()> plant;
    bool written;
  };
  const std::vector<Case> cases = {
      {"link to nothing", [&] { std::filesystem::create_symlink(target, path); }, false},
      {"link to a file of the user's",
       [&] {
         ASSERT_TRUE(base::WriteFile(target, "", 0600).has_value());
         std::filesystem::create_symlink(target, path);
       },
       false},
      {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
      {"folder", [&] { std::filesystem::create_directory(path); }, false},
      {"open file", [&] { ASSERT_TRUE(base::WriteFile(path, "{\"verb\":\"old\"}\n", 0644)); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link does not remove what it points to, so the target is cleared by itself.
    // Otherwise one case would leave files for the next.
    std::filesystem::remove_all(path);
    std::filesystem::remove_all(target);
    c.plant();
    DaemonProcess d(env, SocketIn(tmp.path()));
    ASSERT_TRUE(d.Start());
    Client cl(d.socket());
    EXPECT_TRUE(cl.Hello().contains("result"));
    // The daemon is stopped before the files are read, so nothing is still being written.
    EXPECT_EQ(d.Stop(), 0);
    // Holds for a target that does not exist and for an empty one. It fails as soon as a line was
    // written through the link.
    EXPECT_TRUE(base::ReadFile(target).value_or("").empty());
    if (c.written) {
      std::vector<json> lines = VerbLines(path);
      // The old line is still first and one line has been added, so the file was opened for
      // appending and not emptied.
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0]["verb"], "old");
      EXPECT_EQ(lines[1]["verb"], "hello");
      EXPECT_EQ(ModeOf(path) & 0777, 0600u);
    } else {
      EXPECT_NE(LogOf(tmp.path()).find("[errors] verb log: "), std::string::npos)
          << LogOf(tmp.path());
      // Looks at the path itself without following a link. What was planted must still be there
      // and not have been replaced by a new log file.
      EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    }
  }
}

// A browser pane has no process: the rows carry its page, the page verb changes it, and
// closing it ends nothing else.
TEST(DaemonWire, BrowserPaneKeepsItsPage) {
  base::testutil::TempDir tmp("kelvo-browser");
  DaemonProcess d(BaseEnv(tmp.path()), SocketIn(tmp.path()));
  ASSERT_TRUE(d.Start());
  Client cl(d.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  json made = cl.Call("new-session", {{"window", true}});
  ASSERT_TRUE(made.contains("result")) << made.dump();
  std::string session = made["result"]["session"];
  // The url in place of a command is what makes this a browser pane, in the same session as the
  // terminal pane.
  json web = cl.Call("new-window", {{"session", session}, {"url", "about:blank"}});
  ASSERT_TRUE(web.contains("result")) << web.dump();
  std::string pane = web["result"]["window"];

  // Finds the pane by its id, as the session has two. Null means that it is not listed, which is
  // what the check after closing expects.
  auto row = [&]() -> json {
    // Kept in a variable because the loop walks over a part of it; a temporary reply could be gone
    // before the first step.
    const json listed = cl.Call("list-windows", {{"session", session}});
    for (const json& w : listed["result"]["windows"]) {
      if (w["window_id"] == pane) return w;
    }
    return nullptr;
  };
  json r = row();
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["url"], "about:blank");
  // -1 stands where a terminal pane has the number of its process.
  EXPECT_EQ(r["pid"], -1);

  json set = cl.Call("set-window-page",
                     {{"session", session}, {"window", pane}, {"url", "https://a.test/"}, {"title", "A"}});
  ASSERT_TRUE(set.contains("result")) << set.dump();
  r = row();
  EXPECT_EQ(r["url"], "https://a.test/");
  EXPECT_EQ(r["title"], "A");
  // A terminal pane has no page to set.
  std::string term = made["result"]["window"];
  // The pane exists, so the complaint is about the parameters and not about a window that was not
  // found.
  EXPECT_EQ(cl.Call("set-window-page", {{"session", session}, {"window", term}, {"url", "x"}})["error"]["code"],
            "invalid_params");

  ASSERT_TRUE(cl.Call("close-window", {{"session", session}, {"window", pane}}).contains("result"));
  EXPECT_TRUE(row().is_null());
  // The daemon and the terminal pane live on.
  EXPECT_TRUE(cl.Call("list-windows", {{"session", session}})["result"]["windows"].size() == 1u);
}

}  // namespace
}  // namespace standin::kelvo::testing
