/*
 * Runs the handshake and the old-protocol probe against a FakeDaemon listening on a socket path
 * inside a temporary directory. The daemon's handler gets the peer and the connection's index,
 * which lets a test hang up on the JSON connection, index 0, and answer the probe on index 1. Old
 * daemon replies are encoded by hand with U, I, S and Msg, wrapped by binaryMessage. The last
 * tests check the mismatch text, isConnectionGone and helloTerm without a daemon.
 */
#include "internal/session/hello.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "base/file.h"
#include "base/format.h"
#include "base/testutil/testutil.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/frames.h"
#include "internal/session/socket.h"

namespace kelvo::session {
namespace {

using base::testutil::ScopedEnv;
using base::testutil::TempDir;
using testing::FakeDaemon;
using testing::FakePeer;
using testing::json;
using testing::Locked;

// The encoding's pieces, spelled out by hand.
std::string U(uint64_t v) {
  std::string b;
  if (v < 0x80) return std::string(1, static_cast<char>(v));
  int n = 0;
  for (uint64_t t = v; t; t >>= 8) ++n;
  b.push_back(static_cast<char>(256 - n));
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  return b;
}
std::string I(int64_t v) {
  // Doubling moves ids from 64 on past the one-byte range: I(64) is 128 and becomes FF 80, while
  // I(-64) is 63 * 2 + 1 = 127 and stays one byte.
  return U(v < 0 ? ((static_cast<uint64_t>(~v) << 1) | 1) : (static_cast<uint64_t>(v) << 1));
}
std::string S(std::string_view s) { return U(s.size()) + std::string(s); }
std::string Msg(const std::string& body) { return U(body.size()) + body; }

// A welcome with a version and two session names, as an old daemon encodes it.
std::string welcomePayload(std::string_view version) {
  // Each 1 steps to the next field and a 0 ends a record, so the two final zeros close the record
  // type and the definition. SessionNames refers to type 65, which the next message defines; both
  // have to come before the value.
  std::string def = I(-64) + U(3) +                                     // a record type
                    U(1) + U(1) + S("WelcomePayload") + U(1) + I(64) + U(0) +  // common
                    U(1) + U(2) +                                       // two fields
                    U(1) + S("Version") + U(1) + I(6) + U(0) +          //
                    U(1) + S("SessionNames") + U(1) + I(65) + U(0) +    //
                    U(0) + U(0);
  std::string names = I(-65) + U(2) +  // a slice type
                      U(1) + U(1) + S("[]string") + U(1) + I(65) + U(0) + U(1) + I(6) + U(0) +
                      U(0);
  // After the type id, 1 steps to Version and the next 1 to SessionNames; the 2 is the number of
  // names, not a step.
  std::string value = I(64) + U(1) + S(version) + U(1) + U(2) + S("main") + S("work") + U(0);
  return Msg(def) + Msg(names) + Msg(value);
}

std::string binaryMessage(uint8_t type, const std::string& payload) {
  // The total counts the type and flags bytes but not itself. An empty payload gives 0 0 0 2, the
  // type and a 0, which marks the message as untagged.
  uint32_t total = static_cast<uint32_t>(payload.size() + 2);
  std::string b;
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((total >> s) & 0xff));
  b.push_back(static_cast<char>(type));
  b.push_back(0);
  return b + payload;
}

class HelloTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path the next line would point the runtime directory at "/run" of the real
    // system, so the setup stops here.
    ASSERT_FALSE(tmp_.path().empty());
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    // Unset so that values from the surrounding shell do not reach the code under test.
    for (const char* n : {"KELVO_SOCKET", "KELVO_E2E", "KELVO_SERVER", "KELVO_PLUGIN_ID",
                          "KELVO_PLUGIN_TOKEN"}) {
      env_.Unset(n);
    }
    env_.Set("TERM", "xterm-256color");
    env_.Set("COLORTERM", "truecolor");
    // Asked for after the environment is set, so that the daemon listens where the client will
    // look.
    auto p = GetSocketPath();
    ASSERT_TRUE(p) << p.error().Message();
    path_ = *p;
  }

  ScopedEnv env_{"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_E2E",         "KELVO_SERVER",
                 "TERM",            "COLORTERM",    "KELVO_PLUGIN_ID", "KELVO_PLUGIN_TOKEN"};
  TempDir tmp_{"hello-test"};
  std::string path_;
};

TEST_F(HelloTest, RetryWithoutTerminalWhenTheHintNamesIt) {
  struct Case {
    std::string param;
    bool retried;
  } cases[] = {{"color_term", true}, {"term", true}, {"version", false}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.param);
    // Declared before the daemon, whose handler holds it by reference, so it is destroyed after
    // the daemon.
    Locked<std::vector<json>> seen;
    FakeDaemon d(path_, [&](FakePeer& p, int) {
      json first = p.ReadRequest();
      seen.Push(first);
      p.ReplyError(first["id"], "invalid_params", "unknown parameter",
                   json{{"param", tc.param}});
      // For "version" the client gives up and no second request comes; the read then returns
      // something that is not an object, and no reply is sent.
      json second = p.ReadRequest(300);
      if (second.is_object()) {
        seen.Push(second);
        p.Reply(second["id"], json{{"protocol", 1}, {"daemon_version", "2.0"}});
      }
      p.WaitClosed(300);
    });
    auto c = DialVerbClientAt(path_, "1.0");
    if (tc.retried) {
      ASSERT_TRUE(c) << c.error().Message();
      EXPECT_EQ((*c)->Daemon().DaemonVersion, "2.0");
      c->reset();
    } else {
      ASSERT_FALSE(c);
      const auto* ve = c.error().As<VerbCallError>();
      ASSERT_NE(ve, nullptr);
      EXPECT_EQ(ve->ErrorCode(), "invalid_params");
    }
    const std::vector<json> hellos = seen.Get();
    ASSERT_EQ(hellos.size(), tc.retried ? 2u : 1u);
    EXPECT_EQ(hellos[0]["params"]["term"], "xterm-256color");
    EXPECT_EQ(hellos[0]["params"]["color_term"], "truecolor");
    if (tc.retried) {
      // Id 2 on the same peer shows that the retry reuses the connection. The other parameters,
      // such as the client name, have to survive it.
      EXPECT_EQ(hellos[1]["id"], 2);
      EXPECT_FALSE(hellos[1]["params"].contains("term"));
      EXPECT_FALSE(hellos[1]["params"].contains("color_term"));
      EXPECT_EQ(hellos[1]["params"]["client"], "kelvo");
    }
  }
}

TEST_F(HelloTest, DaemonBeforeHelloGivesAnEmptyRecord) {
  FakeDaemon d(path_, [](FakePeer& p, int) {
    json req = p.ReadRequest();
    p.ReplyError(req["id"], "unknown_verb", "unknown verb \"hello\"", json{{"verb", "hello"}});
    p.WaitClosed();
  });
  auto c = DialVerbClientAt(path_, "1.0");
  ASSERT_TRUE(c) << c.error().Message();
  // The refused verb leads to a usable client whose record equals a default one, so features read
  // from it, like PaneGrants, are off.
  EXPECT_EQ((*c)->Daemon(), DaemonHandshake{});
  EXPECT_FALSE((*c)->Daemon().PaneGrants);
}

TEST_F(HelloTest, ProtocolMismatchReply) {
  FakeDaemon d(path_, [](FakePeer& p, int) {
    json req = p.ReadRequest();
    p.ReplyError(req["id"], "protocol_mismatch", "too old");
  });
  auto c = DialVerbClientAt(path_, "1.0");
  ASSERT_FALSE(c);
  const auto* m = c.error().As<ProtocolMismatchError>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ClientVersion, "1.0");
  EXPECT_EQ(m->ClientProtocol, 1);
  // The daemon's refusal stays reachable as the cause. Since it answered, no probe is made and its
  // version stays unknown, so the text names the client version alone.
  ASSERT_NE(c.error().Cause(), nullptr);
  EXPECT_NE(c.error().Cause()->As<VerbCallError>(), nullptr);
  EXPECT_TRUE(c.error().Message().starts_with(
      "The running KELVO daemon does not speak this client's control protocol (client 1.0).\n"));
}

TEST_F(HelloTest, HangUpIsProbedInTheOldBinaryProtocol) {
  // The test's own pid goes beside the socket, so the PID line at the end of the expected text can
  // be built from getpid.
  ASSERT_TRUE(base::WriteFile(path_ + ".pid", std::to_string(getpid())));
  Locked<HelloPayload> probed;
  Locked<std::string> probe_error;
  FakeDaemon d(path_, [&](FakePeer& p, int index) {
    if (index == 0) {
      std::string line;
      p.ReadLine(line);
      return;  // hang up on JSON
    }
    std::string len, rest;
    if (!p.ReadExact(4, len)) return;
    // The casts come first because char may be signed, and a byte above 127 would otherwise spread
    // its sign bits over the higher bytes.
    uint32_t total = (uint8_t(len[0]) << 24) | (uint8_t(len[1]) << 16) | (uint8_t(len[2]) << 8) |
                     uint8_t(len[3]);
    if (!p.ReadExact(total, rest)) return;
    // The total has already been read as one block, so rest holds the type at 0, the flags at 1
    // and the payload from 2 on.
    if (rest[0] != 1 || rest[1] != 0) probe_error.Set("not an untagged Hello");
    HelloPayload hello;
    if (auto st = decodePayload(rest.substr(2), hello); !st) {
      probe_error.Set(st.error().Message());
    }
    probed.Set(hello);
    p.Write(binaryMessage(23, welcomePayload("0.9")));
    p.WaitClosed();
  });
  auto c = DialVerbClientAt(path_, "1.2.3");
  ASSERT_FALSE(c);
  // The handler stores what goes wrong in probe_error, and the test checks it here after the dial
  // has returned.
  EXPECT_EQ(probe_error.Get(), "");
  const HelloPayload probe_hello = probed.Get();
  EXPECT_EQ(probe_hello.Version, "1.2.3");
  EXPECT_EQ(probe_hello.Term, "dumb");
  EXPECT_EQ(probe_hello.Width, 80);
  EXPECT_EQ(probe_hello.Height, 24);
  EXPECT_EQ(probe_hello.PreferredCodec, kLegacyCodecName);
  const auto* m = c.error().As<ProtocolMismatchError>();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(isConnectionGone(*m->Cause()));
  EXPECT_EQ(c.error().Message(),
            "The running KELVO daemon does not speak this client's control protocol (daemon "
            "0.9, client 1.2.3).\nMost likely cause: KELVO was upgraded while the daemon kept "
            "running, so the old daemon is still serving the socket.\nFix: run 'kelvo "
            "kill-server', then run this command again.\nNote: the daemon is holding 2 "
            "sessions. They are saved and restored when it restarts (see 'kelvo "
            "resurrect').\nDaemon PID: " +
                std::to_string(getpid()) + ".");
}

// Without a welcome the hang-up is still a mismatch, but a daemon at its connection limit
// hangs up as well: the text names both causes.
TEST_F(HelloTest, HangUpWithoutAWelcomeNamesBothCauses) {
  // The first daemon reads the JSON line and hangs up, then answers the probe with type 28; the
  // second closes both connections at once. Neither gives a welcome, so MaybeAtLimit is set and
  // the daemon's version stays empty.
  const std::function<void(FakePeer&, int)> daemons[] = {
      [](FakePeer& p, int index) {
        std::string line;
        if (index == 0) p.ReadLine(line);
        if (index == 1) p.Write(binaryMessage(28, ""));  // not a welcome
      },
      [](FakePeer&, int) {},  // closed at once, the probe too
  };
  for (const auto& daemon : daemons) {
    FakeDaemon d(path_, daemon);
    auto c = DialVerbClientAt(path_, "1.2.3");
    ASSERT_FALSE(c);
    const auto* m = c.error().As<ProtocolMismatchError>();
    ASSERT_NE(m, nullptr) << c.error().Message();
    EXPECT_TRUE(m->MaybeAtLimit);
    ASSERT_NE(m->Cause(), nullptr);
    EXPECT_TRUE(isConnectionGone(*m->Cause()));
    // No pid file is written in this test, so the text ends with the connection limit and has no
    // PID line.
    EXPECT_EQ(c.error().Message(),
              "The running KELVO daemon does not speak this client's control protocol (client "
              "1.2.3).\nMost likely cause: KELVO was upgraded while the daemon kept running, so "
              "the old daemon is still serving the socket.\nFix: run 'kelvo kill-server', then "
              "run this command again.\nIt may also be at its connection limit, which hangs up "
              "the same way: when many kelvo clients are running, close some or try again in a "
              "moment before you restart it.");
  }
}

TEST_F(HelloTest, WelcomeOfType22IsAccepted) {
  FakeDaemon d(path_, [](FakePeer& p, int) {
    std::string len, rest;
    if (!p.ReadExact(4, len)) return;
    // The two low bytes are enough here, as the probe's Hello is far shorter than 64 KiB.
    uint32_t total = (uint8_t(len[2]) << 8) | uint8_t(len[3]);
    if (!p.ReadExact(total, rest)) return;
    p.Write(binaryMessage(22, welcomePayload("0.8")));
    p.WaitClosed();
  });
  // Called directly, without a handshake before it, so the first connection is already the binary
  // one.
  auto w = probeLegacyDaemon("1");
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_EQ(w->Version, "0.8");
  EXPECT_EQ(w->SessionNames, (std::vector<std::string>{"main", "work"}));
}

TEST_F(HelloTest, ProbeRefusesOtherMessages) {
  FakeDaemon d(path_, [](FakePeer& p, int) {
    std::string len;
    p.ReadExact(4, len);
    // An empty payload would decode without error, so without the type check this reply would pass
    // as a welcome with no version and no sessions.
    p.Write(binaryMessage(29, ""));
    p.WaitClosed();
  });
  auto w = probeLegacyDaemon("1");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().Message(), "expected welcome, got message type 29");
}

TEST(ProtocolMismatchText, Table) {
  struct Case {
    std::string client, daemon;
    int64_t pid, sessions, cp, dp;
    std::string want;
  } cases[] = {
      {"", "", 0, 0, 1, 0,
       "The running KELVO daemon does not speak this client's control protocol.\nMost likely "
       "cause: KELVO was upgraded while the daemon kept running, so the old daemon is still "
       "serving the socket.\nFix: run 'kelvo kill-server', then run this command again."},
      {"1.0", "2.0", 0, 1, 1, 2,
       "The running KELVO daemon does not speak this client's control protocol (daemon 2.0, "
       "client 1.0), protocol 2 against 1.\nMost likely cause: the daemon is newer than this "
       "binary, so an older kelvo is on the path.\nFix: upgrade kelvo, or run 'kelvo "
       "kill-server' and start again with the version you want.\nNote: the daemon is holding "
       "1 session. It is saved and restored when it restarts (see 'kelvo resurrect')."},
      {"", "0.7", 12, 0, 0, 3,
       "The running KELVO daemon does not speak this client's control protocol (daemon "
       "0.7).\nMost likely cause: KELVO was upgraded while the daemon kept running, so the old "
       "daemon is still serving the socket.\nFix: run 'kelvo kill-server', then run this "
       "command again.\nDaemon PID: 12."},
  };
  // The rows vary what is known. Protocols 1 and 2 give the numbers and the "daemon is newer"
  // advice; 0 against 3 gives neither, because an unknown client protocol cannot be compared. One
  // session takes the singular "It is".
  for (const Case& tc : cases) {
    ProtocolMismatchError e;
    e.ClientVersion = tc.client;
    e.DaemonVersion = tc.daemon;
    e.DaemonPID = tc.pid;
    e.Sessions = tc.sessions;
    e.ClientProtocol = tc.cp;
    e.DaemonProtocol = tc.dp;
    EXPECT_EQ(e.Message(), tc.want);
  }
}

TEST(IsConnectionGone, Table) {
  EXPECT_TRUE(isConnectionGone(ErrEOF()));
  EXPECT_TRUE(isConnectionGone(base::Errorf("failed to read response: %w", ErrUnexpectedEOF())));
  EXPECT_TRUE(isConnectionGone(ErrClosedConnection()));
  EXPECT_TRUE(isConnectionGone(base::ErrnoErr(ECONNRESET)));
  EXPECT_TRUE(isConnectionGone(base::Errorf("write: %w", base::ErrnoErr(EPIPE))));
  EXPECT_TRUE(isConnectionGone(base::Error("read: connection reset by the other side")));
  // A timeout means the daemon is slow but still connected, and a missing socket file means there
  // was no connection to lose; neither may start the probe.
  EXPECT_FALSE(isConnectionGone(ErrDeadlineExceeded()));
  EXPECT_FALSE(isConnectionGone(base::ErrnoErr(ENOENT)));
}

TEST(HelloTermTest, DumbWithoutTerminalSendsNothing) {
  ScopedEnv env{"TERM", "COLORTERM"};
  env.Set("TERM", "dumb");
  // On a terminal helloTerm announces "dumb" as it is, so the empty values expected below would
  // not hold.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
  HelloTerm t = helloTerm();
  EXPECT_EQ(t.term, "");
  EXPECT_EQ(t.color_term, "");
}

}  // namespace
}  // namespace kelvo::session
