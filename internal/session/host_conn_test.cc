/*
 * Tests the dial through the local daemon, the open exchange with its retry, and the two helpers
 * that read a line and judge a refusal. The fixture points the socket path into a temporary
 * directory, and a scripted fake daemon is set up there before each dial; its callback plays both
 * the local daemon and, after the open reply, the remote one. Requests seen by the callback go
 * through a locked list that the assertions read after the exchange. The helper tests need no
 * socket: they use fixed bytes and hand-built errors.
 */
#include "internal/session/host_conn.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/testutil/testutil.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/hello.h"
#include "internal/session/socket.h"

namespace kelvo::session {
namespace {

using base::testutil::ScopedEnv;
using base::testutil::TempDir;
using testing::FakeDaemon;
using testing::FakePeer;
using testing::json;
using testing::Locked;

class HostConnTest : public ::testing::Test {
 protected:
  // KELVO_SOCKET and KELVO_SERVER are unset so that values from the surrounding shell cannot steer
  // the test; the path then comes from GetSocketPath, the same call the dial makes.
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    auto p = GetSocketPath();
    ASSERT_TRUE(p);
    path_ = *p;
  }
  ScopedEnv env_{"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"};
  TempDir tmp_{"host-test"};
  std::string path_;
};

TEST_F(HostConnTest, DialThroughTheLocalDaemon) {
  // The open request, the remote hello and the remote call, as the daemon read them.
  Locked<std::vector<json>> seen;
  FakeDaemon d(path_, [&](FakePeer& p, int) {
    seen.Push(p.ReadRequest());
    p.WriteLine(json{{"id", 1},
                     {"result", {{"host", "box"}, {"daemon_version", "3.1"}, {"protocol", 1}}}});
    // From here on the bytes belong to the remote daemon.
    seen.Push(p.AcceptHello(json{{"protocol", 1}, {"daemon_version", "3.1"}, {"os", "darwin"}}));
    json remote_call = p.ReadRequest();
    seen.Push(remote_call);
    p.Reply(remote_call["id"], json{{"sessions", json::array()}});
    p.WaitClosed();
  });
  HostConnectionInfo info;
  auto c = DialVerbClientThroughHost("box", "1.0", &info);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(info, (HostConnectionInfo{"box", "3.1", 1}));
  EXPECT_EQ((*c)->Host(), "box");
  EXPECT_EQ((*c)->Daemon().OS, "darwin");
  auto r = (*c)->Call("list-sessions");
  ASSERT_TRUE(r) << r.error().Message();
  c->reset();
  const std::vector<json> got = seen.Get();
  ASSERT_EQ(got.size(), 3u);
  // The whole object is compared, which also proves that no ssh_auth_sock key is sent when the
  // agent is empty.
  EXPECT_EQ(got[0], (json{{"id", 1}, {"verb", "open-host-connection"}, {"params", {{"host", "box"}}}}));
  // The open request is written outside the client's own numbering, so id 1 appears twice on this
  // connection: once for the open request and once for the hello. The first call after it gets 2.
  EXPECT_EQ(got[1]["id"], 1);
  EXPECT_EQ(got[1]["verb"], "hello");
  EXPECT_EQ(got[2]["id"], 2);
}

TEST_F(HostConnTest, Failures) {
  struct Case {
    std::string name;
    std::function<void(FakePeer&)> daemon;
    std::string want;
    std::string code;  // of a HostConnectError; empty when the error is another kind
  } cases[] = {
      {"hang-up",
       [](FakePeer& p) {
         // Reads the request and returns without a reply, so the client sees the connection go
         // away rather than an error code.
         std::string l;
         p.ReadLine(l);
       },
       "The daemon on this machine is too old to open a connection to box. Restart it with "
       "'kelvo kill-server'. It may also be at its connection limit, which hangs up the same "
       "way: when many kelvo clients are running, close some or try again in a moment before "
       "you restart it.",
       "protocol_mismatch"},
      {"at the limit",
       [](FakePeer& p) {
         p.ReplyError(p.ReadRequest()["id"], "too_many_connections", "the kelvo daemon has too many connections (256)");
       },
       "the kelvo daemon has too many connections (256)", "too_many_connections"},
      {"unknown verb",
       [](FakePeer& p) { p.ReplyError(p.ReadRequest()["id"], "unknown_verb", "unknown verb"); },
       "The daemon on this machine is older than this kelvo and cannot open a connection to "
       "box. Restart it with 'kelvo kill-server'.",
       "unknown_verb"},
      {"refused",
       [](FakePeer& p) {
         p.ReplyError(p.ReadRequest()["id"], "host_down", "box is not connected",
                      json{{"host", "box"}});
       },
       "box is not connected", "host_down"},
      {"no result",
       [](FakePeer& p) {
         p.ReadRequest();
         p.WriteLine(json{{"id", 1}});
         p.WaitClosed();
       },
       "the daemon on this machine answered with no result for box", ""},
      {"null members",
       [](FakePeer& p) {
         p.ReadRequest();
         // Explicit nulls leave both optionals empty, which ends the same way as the missing
         // members in the case before.
         p.Write("{\"result\":null,\"error\":null}\n");
         p.WaitClosed();
       },
       "the daemon on this machine answered with no result for box", ""},
      {"not an object",
       [](FakePeer& p) {
         p.ReadRequest();
         p.Write("[1]\n");
         p.WaitClosed();
       },
       "the daemon on this machine sent a reply this build cannot read: ", ""},
      {"unreadable",
       [](FakePeer& p) {
         p.ReadRequest();
         p.Write("{not json\n");
         p.WaitClosed();
       },
       "the daemon on this machine sent a reply this build cannot read: ", ""},
      {"remote refuses the handshake",
       [](FakePeer& p) {
         p.ReadRequest();
         // No id and no protocol: the open reply is accepted without them, and the failure comes
         // only from the hello that follows.
         p.WriteLine(json{{"result", {{"host", "box"}, {"daemon_version", "0.1"}}}});
         json hello = p.ReadRequest();
         p.ReplyError(hello["id"], "protocol_mismatch", "too new");
       },
       "kelvo on box did not accept this client: The running KELVO daemon does not speak", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FakeDaemon d(path_, [&](FakePeer& p, int index) {
      if (index == 0) tc.daemon(p);
    });
    HostConnectionInfo info;
    auto c = DialVerbClientThroughHost("box", "1.0", &info);
    ASSERT_FALSE(c);
    EXPECT_TRUE(c.error().Message().starts_with(tc.want)) << c.error().Message();
    const auto* he = c.error().As<HostConnectError>();
    if (tc.code.empty()) {
      EXPECT_EQ(he, nullptr);
    } else {
      ASSERT_NE(he, nullptr);
      EXPECT_EQ(he->Code_, tc.code);
      EXPECT_EQ(he->Host, "box");
      EXPECT_EQ(c.error().Is(ErrTooManyConnections()), tc.code == "too_many_connections");
    }
    if (tc.name == "refused") {
      ASSERT_TRUE(he->Hint);
      EXPECT_EQ(he->Hint->host, "box");
    }
    if (tc.name == "remote refuses the handshake") {
      EXPECT_EQ(info.DaemonVersion, "0.1");
      // The wrapping by Errorf must keep the cause reachable by type.
      EXPECT_NE(c.error().As<ProtocolMismatchError>(), nullptr);
    }
  }
}

// The rows cover a refusal by hint, a refusal by text alone, a hint about another parameter, and a
// refusal although nothing was sent. Only the first two may be retried; in the last, agent is
// already empty, so a second try would send the same request again.
TEST_F(HostConnTest, AgentSocketRefusalIsRetriedWithoutIt) {
  struct Case {
    std::string agent;
    json hint;
    std::string message;
    bool retried;
  } cases[] = {
      {"/tmp/agent.sock", json{{"param", "ssh_auth_sock"}}, "bad", true},
      {"/tmp/agent.sock", json(), "there is no parameter ssh_auth_sock here", true},
      {"/tmp/agent.sock", json{{"param", "host"}}, "bad host", false},
      {"", json{{"param", "ssh_auth_sock"}}, "bad", false},
  };
  for (const Case& tc : cases) {
    Locked<std::vector<json>> seen;
    FakeDaemon d(path_, [&](FakePeer& p, int) {
      json r = p.ReadRequest();
      seen.Push(r);
      p.ReplyError(1, "invalid_params", tc.message, tc.hint);
      // Waits briefly for a second request; when none comes the result is no object and the script
      // sends nothing more, which is what the rows without a retry expect.
      r = p.ReadRequest(300);
      if (r.is_object()) {
        seen.Push(r);
        p.WriteLine(json{{"result", {{"host", "box"}}}});
      }
      p.WaitClosed(300);
    });
    auto conn = Conn::DialUnix(path_, kDialLimit);
    ASSERT_TRUE(conn);
    BufReader reader(*conn);
    auto info = openHostConnectionAgent(**conn, reader, "box", tc.agent);
    (void)(*conn)->Close();
    EXPECT_EQ(bool(info), tc.retried) << (info ? "" : info.error().Message());
    if (!tc.retried) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().Message(), tc.message);
    }
    const std::vector<json> requests = seen.Get();
    ASSERT_EQ(requests.size(), tc.retried ? 2u : 1u);
    EXPECT_EQ(requests[0]["params"].contains("ssh_auth_sock"), !tc.agent.empty());
    if (tc.retried) {
      EXPECT_FALSE(requests[1]["params"].contains("ssh_auth_sock"));
      // The retry reuses id 1, as each pass builds the request afresh with that number.
      EXPECT_EQ(requests[1]["id"], 1);
    }
  }
}

// A reader over fixed bytes.
class FixedReader final : public ByteReader {
 public:
  explicit FixedReader(std::string d) : d_(std::move(d)) {}
  // Gives the lesser of n and what is left, then ErrEOF once all is consumed: "partial" read with
  // room for 4096 yields 7 bytes, and the next call fails.
  base::Result<size_t> Read(char* dst, size_t n) override {
    if (pos_ >= d_.size()) return base::Err(ErrEOF());
    size_t k = std::min(n, d_.size() - pos_);
    std::memcpy(dst, d_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string d_;
  size_t pos_ = 0;
};

TEST(ReadLimitedLine, Limits) {
  // 65535 letters and the line feed make 65536 bytes, exactly the limit, so the line passes; the
  // next read must still find "next" in the buffer.
  std::string exact(65535, 'a');
  exact += '\n';
  BufReader r1(std::make_shared<FixedReader>(exact + "next\n"));
  auto l1 = readLimitedLine(r1, 65536);
  ASSERT_TRUE(l1);
  EXPECT_EQ(l1->size(), 65536u);
  EXPECT_EQ(*readLimitedLine(r1, 65536), "next\n");

  // One letter more, and the first 65536 bytes hold no line feed: too long.
  BufReader r2(std::make_shared<FixedReader>(std::string(65536, 'a') + "\n"));
  auto l2 = readLimitedLine(r2, 65536);
  ASSERT_FALSE(l2);
  EXPECT_EQ(l2.error().Message(), "the reply line is too long");

  BufReader r3(std::make_shared<FixedReader>("partial"));
  // The unfinished line is returned first; the end of the stream shows only on the following read,
  // as the bare error.
  EXPECT_EQ(*readLimitedLine(r3, 100), "partial");
  auto l3 = readLimitedLine(r3, 100);
  ASSERT_FALSE(l3);
  EXPECT_TRUE(l3.error().SameAs(ErrEOF()));
}

TEST(RefusesParam, Table) {
  // An empty param leaves the hint unset, which is how a row selects the test on the message text.
  auto err = [](std::string code, std::string msg, std::string param) {
    verbError e;
    e.code = std::move(code);
    e.message = std::move(msg);
    if (!param.empty()) {
      VerbHint h;
      h.param = param;
      e.hint = h;
    }
    return e;
  };
  EXPECT_TRUE(refusesParam(err("invalid_params", "x", "ssh_auth_sock"), "ssh_auth_sock"));
  EXPECT_FALSE(refusesParam(err("invalid_params", "no parameter ssh_auth_sock", "host"),
                            "ssh_auth_sock"));
  EXPECT_TRUE(refusesParam(err("invalid_params", "no parameter ssh_auth_sock", ""),
                           "ssh_auth_sock"));
  EXPECT_FALSE(refusesParam(err("invalid_params", "bad ssh_auth_sock", ""), "ssh_auth_sock"));
  // The code is checked before hint and text, so a match in both does not help.
  EXPECT_FALSE(refusesParam(err("other", "no parameter ssh_auth_sock", "ssh_auth_sock"),
                            "ssh_auth_sock"));
}

}  // namespace
}  // namespace kelvo::session
