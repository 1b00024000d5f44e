/*
 * Runs the client against a scripted daemon on a real socket in a temporary directory. Serve
 * installs the script for the first connection, Dial goes through the handshake, and the test then
 * compares what the client returned with what the daemon saw. Most cases pin down which failures
 * leave the client usable and which bar later calls or event reads. Since scripts run beside the
 * test and may write to its locals, what they recorded is read after the client and the daemon
 * have been reset.
 */
#include "internal/session/verb_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <fstream>
#include <limits>

#include "base/testutil/testutil.h"
#include "internal/serverscope/serverscope.h"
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

class VerbClientTest : public ::testing::Test {
 protected:
  // The variables are cleared before GetSocketPath is asked, so settings of the shell that runs
  // the tests cannot lead a dial to a real daemon or present a real plugin token.
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    for (const char* n : {"KELVO_SOCKET", "KELVO_E2E", "KELVO_PLUGIN_ID", "KELVO_PLUGIN_TOKEN",
                          "KELVO_SERVER"}) {
      env_.Unset(n);
    }
    auto p = GetSocketPath();
    ASSERT_TRUE(p) << p.error().Message();
    path_ = *p;
  }

  // Starts the fake daemon; connection 0 gets "hello" answered before `after` runs.
  void Serve(std::function<void(FakePeer&)> after) {
    // The script is captured by value because Serve returns before a connection arrives. Later
    // connections get no answer from it.
    daemon_ = std::make_unique<FakeDaemon>(path_, [after](FakePeer& p, int index) {
      if (index != 0) return;
      p.AcceptHello();
      after(p);
    });
    ASSERT_TRUE(daemon_->ok());
  }

  // Gives null after a failed dial, already recorded as a test failure, so callers check the
  // pointer before they use it.
  std::unique_ptr<VerbClient> Dial() {
    auto c = DialVerbClientAt(path_, "1.2.3");
    EXPECT_TRUE(c) << c.error().Message();
    return c ? std::move(*c) : nullptr;
  }

  ScopedEnv env_{"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_E2E", "KELVO_PLUGIN_ID",
                 "KELVO_PLUGIN_TOKEN", "KELVO_SERVER"};
  TempDir tmp_{"verb-test"};
  std::string path_;
  // Declared last and so destroyed first: the daemon goes before the directory that holds its
  // socket and before the environment.
  std::unique_ptr<FakeDaemon> daemon_;
};

TEST_F(VerbClientTest, RequestsAreNumberedFromOneAndResultsStayExact) {
  Locked<std::vector<json>> requests;
  Serve([&](FakePeer& p) {
    for (int i = 0; i < 2; ++i) {
      json req = p.ReadRequest();
      requests.Push(req);
      // The first number is the largest 64-bit unsigned value and the second is 2^53 + 1, which a
      // double cannot hold; a detour through doubles would change both. The carriage return checks
      // that such a line end is tolerated.
      p.Write("{\"id\":" + req["id"].dump() +
              ",\"result\":{\"seq\":18446744073709551615,\"hist\":9007199254740993}}\r\n");
    }
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  auto r1 = c->Call("list-sessions");
  ASSERT_TRUE(r1) << r1.error().Message();
  // The result is handed on as the daemon wrote it: numbers exact, members in its order.
  EXPECT_EQ(r1->text, "{\"seq\":18446744073709551615,\"hist\":9007199254740993}");
  auto r2 = c->Call("view", base::json::Value().Set("a", 1));
  ASSERT_TRUE(r2) << r2.error().Message();
  // Closing the client lets WaitClosed return, so the script can finish. The daemon is then reset
  // while the locals its script refers to still exist.
  c.reset();
  daemon_.reset();
  const std::vector<json> seen = requests.Get();
  ASSERT_EQ(seen.size(), 2u);
  // "hello" took number 1.
  EXPECT_EQ(seen[0]["id"], 2);
  EXPECT_TRUE(seen[0]["id"].is_number_unsigned());
  EXPECT_EQ(seen[0]["verb"], "list-sessions");
  EXPECT_FALSE(seen[0].contains("params"));
  EXPECT_EQ(seen[1]["id"], 3);
  EXPECT_EQ(seen[1]["params"], (json{{"a", 1}}));
}

// The daemon's answer must come back field by field from Daemon(), and the request must carry
// number 1 and the client's own details.
TEST_F(VerbClientTest, HelloIsTheFirstRequest) {
  Locked<json> helloSeen;
  daemon_ = std::make_unique<FakeDaemon>(path_, [&](FakePeer& p, int) {
    helloSeen.Set(p.AcceptHello(json{{"protocol", 1},
                               {"min_protocol", 1},
                               {"daemon_version", "0.5.0"},
                               {"pid", 77},
                               {"sessions", 3},
                               {"pane_grants", false},
                               {"os", "linux"}}));
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Daemon(), (DaemonHandshake{1, 1, "0.5.0", 77, 3, false, "linux"}));
  EXPECT_EQ(c->Host(), "");
  c.reset();
  daemon_.reset();
  const json hello = helloSeen.Get();
  EXPECT_EQ(hello["id"], 1);
  EXPECT_EQ(hello["verb"], "hello");
  EXPECT_EQ(hello["params"]["client"], "kelvo");
  EXPECT_EQ(hello["params"]["version"], "1.2.3");
  EXPECT_EQ(hello["params"]["protocol"], 1);
  EXPECT_TRUE(hello["params"].contains("term"));
  EXPECT_TRUE(hello["params"].contains("color_term"));
}

// How the reply's id decides between a usable and a broken connection.
TEST_F(VerbClientTest, ReplyIds) {
  // Request 2 is the first call after the handshake. The longest id is 2^64 + 2, which would wrap
  // round to 2 if it were read into 64 bits; comparing the text catches it.
  struct Case {
    std::string reply;  // "%" stands for the request's id
    bool ok;
    std::string result_or_suffix;
  } cases[] = {
      {"{\"result\":7}", true, "7"},
      {"{\"id\":%}", true, "null"},
      {"{\"id\": % ,\"result\":[1]}", true, "[1]"},
      {"{\"id\":3,\"result\":1}", false, "(reply 3 to request 2)"},
      {"{\"id\":\"2\",\"result\":1}", false, "(reply \"2\" to request 2)"},
      {"{\"id\":null,\"result\":1}", false, "(reply null to request 2)"},
      {"{\"id\":2.0,\"result\":1}", false, "(reply 2.0 to request 2)"},
      {"{\"id\":18446744073709551618,\"result\":1}", false,
       "(reply 18446744073709551618 to request 2)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.reply);
    // Starts at -1, which no line count equals, so a script that never got to its end shows up as
    // a failure.
    Locked<int> lines_after{-1};
    Serve([&](FakePeer& p) {
      json req = p.ReadRequest();
      std::string r = tc.reply;
      // Only the first "%" is replaced, which is enough because each reply has one at most.
      if (auto k = r.find('%'); k != std::string::npos) r.replace(k, 1, req["id"].dump());
      p.Write(r + "\n");
      p.WaitClosed();
      lines_after.Set(p.lines());
    });
    auto c = Dial();
    ASSERT_TRUE(c);
    auto r = c->Call("x");
    if (tc.ok) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(r->text, tc.result_or_suffix);
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().Is(ErrVerbClientBroken()));
      EXPECT_TRUE(r.error().Message().ends_with(tc.result_or_suffix)) << r.error().Message();
      auto again = c->Call("y");
      ASSERT_FALSE(again);
      EXPECT_TRUE(again.error().Is(ErrVerbClientBroken()));
      // The second call is refused before any write, and the error type tells a caller that this
      // request was not sent.
      EXPECT_NE(again.error().As<verbNotSentError>(), nullptr);
    }
    c.reset();
    daemon_.reset();
    // hello and the first call only: the broken client wrote nothing more.
    if (!tc.ok) {
      EXPECT_EQ(lines_after.Get(), 2);
    }
  }
}

// Four calls share one connection: three are answered with errors and the last must still succeed.
// They cover an error with a code, one without, and one with a hint.
TEST_F(VerbClientTest, ErrorRepliesLeaveTheClientUsable) {
  Serve([](FakePeer& p) {
    json req = p.ReadRequest();
    p.ReplyError(req["id"], "too_many_connections", "full");
    req = p.ReadRequest();
    p.ReplyError(req["id"], "", "plain words");
    req = p.ReadRequest();
    p.ReplyError(req["id"], "invalid_params", "bad", json{{"param", "term"}, {"accepted", {"a"}}});
    req = p.ReadRequest();
    p.Reply(req["id"], "fine");
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  auto r = c->Call("a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "full (too_many_connections)");
  EXPECT_TRUE(r.error().Is(ErrTooManyConnections()));
  ASSERT_NE(r.error().As<VerbCallError>(), nullptr);
  EXPECT_EQ(r.error().As<VerbCallError>()->ErrorCode(), "too_many_connections");

  r = c->Call("b");
  ASSERT_FALSE(r);
  // With an empty code the message stands alone, without brackets.
  EXPECT_EQ(r.error().Message(), "plain words");
  EXPECT_FALSE(r.error().Is(ErrTooManyConnections()));

  r = c->Call("c");
  ASSERT_FALSE(r);
  const auto* ve = r.error().As<VerbCallError>();
  ASSERT_NE(ve, nullptr);
  ASSERT_TRUE(ve->hint());
  EXPECT_EQ(ve->hint()->param, "term");
  EXPECT_EQ(ve->hint()->accepted, std::vector<std::string>{"a"});

  r = c->Call("d");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->text, "\"fine\"");
}

TEST_F(VerbClientTest, OverlongReplyBreaksTheConnection) {
  Serve([](FakePeer& p) {
    json req = p.ReadRequest();
    std::string chunk(1 << 20, ' ');
    p.Write("{\"id\":" + req["id"].dump() + ",\"result\":\"");
    // The loop sends 65 chunks of 1 MiB, as its bound includes the limit itself, so the line
    // passes the 64 MiB limit without ever ending.
    for (size_t sent = 0; sent <= kMaxLineBytes; sent += chunk.size()) p.Write(chunk);
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  auto r = c->Call("state");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "failed to read response: the line is longer than this client accepts");
  EXPECT_TRUE(c->Call("next").error().Is(ErrVerbClientBroken()));
  c.reset();
}

TEST_F(VerbClientTest, OverlongEventLineBreaksTheConnection) {
  Serve([](FakePeer& p) {
    std::string chunk(1 << 20, 'e');
    for (size_t sent = 0; sent <= kMaxLineBytes; sent += chunk.size()) p.Write(chunk);
    // The line feed ends the overlong line and a well-formed event follows. A client that read on
    // would return the tail of the first line or this event, and both would be wrong after a cut.
    p.Write("\n{\"type\":\"next\"}\n");
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  auto line = c->ReadEventLine();
  ASSERT_FALSE(line);
  // The event read returns the reader's own error unwrapped, whereas a call puts its own words in
  // front of it.
  EXPECT_TRUE(line.error().SameAs(ErrLineTooLong()));
  EXPECT_TRUE(c->Call("next").error().Is(ErrVerbClientBroken()));
  // The rest of the cut line is never handed out as an event.
  auto rest = c->ReadEventLine(std::chrono::seconds(5));
  ASSERT_FALSE(rest) << rest->substr(0, 40);
  EXPECT_TRUE(rest.error().Is(ErrVerbClientBroken()));
  EXPECT_TRUE(rest.error().Message().ends_with("(the line is longer than this client accepts)"))
      << rest.error().Message();
  c.reset();
}

TEST_F(VerbClientTest, UnencodableParamsUseUpTheirNumber) {
  Locked<json> second;
  Serve([&](FakePeer& p) {
    json req = p.ReadRequest();
    second.Set(req);
    p.Reply(req["id"], true);
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  // JSON has no form for NaN, so encoding fails before anything is written and the daemon's first
  // request after the handshake is the next call.
  auto bad = c->Call("x", std::numeric_limits<double>::quiet_NaN());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("failed to encode params: ")) << bad.error().Message();
  auto ok = c->Call("y");
  ASSERT_TRUE(ok) << ok.error().Message();
  c.reset();
  daemon_.reset();
  EXPECT_EQ(second.Get()["id"], 3);  // hello 1, the failed call 2
}

TEST_F(VerbClientTest, SilentDaemonTimesOutAndBreaksTheClient) {
  Serve([](FakePeer& p) {
    p.ReadRequest();
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  // The script reads the request and never answers. The short limit replaces the usual 30 seconds
  // so that the test ends quickly.
  auto r = c->CallWithTimeout("slow", std::chrono::milliseconds(200));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "failed to read response: i/o timeout");
  auto again = c->Call("next");
  ASSERT_FALSE(again);
  // The cause of the first failure is kept and repeated in brackets by later calls.
  EXPECT_EQ(again.error().Message(),
            "the verb connection is out of step after an earlier failed call; dial again "
            "(i/o timeout)");
}

TEST_F(VerbClientTest, WriteToAGoneDaemonFails) {
  Serve([](FakePeer& p) { p.Close(); });
  auto c = Dial();
  ASSERT_TRUE(c);
  // The first write may still land in the socket buffer before the hang-up is seen.
  base::Result<base::json::Raw> r = base::Err(base::Error("unset"));
  // If the first write still succeeds, its read fails and breaks the client, and the second call
  // is then refused as not sent. The loop therefore ends early; 50 is only an upper bound.
  for (int i = 0; i < 50; ++i) {
    r = c->Call("x");
    ASSERT_FALSE(r);
    if (r.error().As<verbNotSentError>() != nullptr) break;
  }
  EXPECT_TRUE(r.error().Message().starts_with("failed to send request: ") ||
              r.error().Is(ErrVerbClientBroken()))
      << r.error().Message();
  auto again = c->Call("y");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(ErrVerbClientBroken()));
}

// Built on a socket pair whose other end is already closed, so the very first write fails every
// time. No dial and no handshake take part here.
TEST_F(VerbClientTest, SendFailureMessage) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto conn = std::make_shared<Conn>(fds[0]);
  ::close(fds[1]);
  VerbClient c(conn, std::make_shared<BufReader>(conn));
  auto r = c.Call("x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "failed to send request: broken pipe");
  EXPECT_NE(r.error().As<verbNotSentError>(), nullptr);
  EXPECT_EQ(c.Call("y").error().Message(),
            "the verb connection is out of step after an earlier failed call; dial again "
            "(broken pipe)");
}

TEST_F(VerbClientTest, EventLinesLoseTheirLineEnds) {
  Serve([](FakePeer& p) {
    json req = p.ReadRequest();
    p.Reply(req["id"], json{{"ok", true}});
    // Both events are written right behind the reply, so they may already sit in the buffered
    // reader when the call returns; event reads must go through that same reader to find them.
    p.Write("{\"type\":\"a\"}\r\n{\"type\":\"b\"}\n");
    req = p.ReadRequest();
    p.Reply(req["id"], 1);
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Call("subscribe", base::json::Value().Set("types", base::json::Array{"a"})));
  auto a = c->ReadEventLine();
  ASSERT_TRUE(a) << a.error().Message();
  EXPECT_EQ(*a, "{\"type\":\"a\"}");
  auto b = c->ReadEventLine();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, "{\"type\":\"b\"}");
  // The script is waiting for a request by now, so nothing arrives and the read has to run into
  // its limit.
  auto t = c->ReadEventLine(std::chrono::milliseconds(100));
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().SameAs(ErrDeadlineExceeded()));
  // Event reads do not break the client.
  EXPECT_TRUE(c->Call("x"));
}

TEST_F(VerbClientTest, CloseEndsAWaitingEventRead) {
  Serve([](FakePeer& p) { p.WaitClosed(); });
  auto c = Dial();
  ASSERT_TRUE(c);
  std::optional<base::Error> read_error;
  // The error is written in the thread and looked at only after the join, so it needs no lock.
  std::thread reader([&] {
    auto line = c->ReadEventLine();
    if (!line) read_error = line.error();
  });
  // Gives the thread time to block in its read. That read holds the call mutex with no time limit,
  // so Close would hang here if it took the mutex too.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(c->Close());
  reader.join();
  ASSERT_TRUE(read_error);
  EXPECT_TRUE(read_error->SameAs(ErrClosedConnection())) << read_error->Message();
}

// A refusal of the handshake must reach the caller of the dial with its code intact, so that it
// can be told from other failures.
TEST_F(VerbClientTest, TooManyConnectionsOnHello) {
  daemon_ = std::make_unique<FakeDaemon>(path_, [](FakePeer& p, int) {
    json req = p.ReadRequest();
    p.ReplyError(req["id"], "too_many_connections", "the daemon is full");
  });
  auto c = DialVerbClientAt(path_, "1");
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(ErrTooManyConnections()));
  EXPECT_EQ(c.error().Message(), "the daemon is full (too_many_connections)");
}

TEST_F(VerbClientTest, DialFailure) {
  // Nothing listens at this path, so the dial fails while connecting.
  auto c = DialVerbClientAt(tmp_.path() + "/nothing.sock", "1");
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Message().starts_with("failed to connect to daemon: ")) << c.error().Message();
}

TEST_F(VerbClientTest, DialAsUsesTheSocketPath) {
  Serve([](FakePeer& p) { p.WaitClosed(); });
  auto c = DialVerbClientAs("9");
  ASSERT_TRUE(c) << c.error().Message();
}

TEST_F(VerbClientTest, PluginTokenOnlyForTheSocketItWasGivenFor) {
  // The token is expected only in the rows where the daemon announces grants and the variable
  // names the dialled socket; the last row has the daemon refuse it.
  struct Case {
    bool grants;
    std::string socket_env;  // "=" means the dialled socket
    bool expect_call;
    bool refuse;
  } cases[] = {
      {true, "=", true, false},
      {true, "/elsewhere/kelvo.sock", false, false},
      {false, "=", false, false},
      {true, "=", true, true},
  };
  for (const Case& tc : cases) {
    env_.Set("KELVO_PLUGIN_ID", "plug");
    env_.Set("KELVO_PLUGIN_TOKEN", "tok");
    // The trailing slash makes the two paths differ as text, so the match depends on the cleaning
    // in sameSocket.
    env_.Set("KELVO_SOCKET", tc.socket_env == "=" ? path_ + "/" : tc.socket_env);
    Locked<json> granted;
    daemon_ = std::make_unique<FakeDaemon>(path_, [&](FakePeer& p, int) {
      p.AcceptHello(json{{"protocol", 1}, {"pane_grants", tc.grants}});
      // In the rows without a token no second request comes, so the wait is limited and gives
      // something other than an object.
      json req = p.ReadRequest(1000);
      if (req.is_object()) {
        granted.Set(req);
        if (tc.refuse) {
          p.ReplyError(req["id"], "bad_token", "no");
        } else {
          p.Reply(req["id"], json::object());
        }
      }
      p.WaitClosed();
    });
    auto c = DialVerbClientAt(path_, "1");
    if (tc.refuse) {
      ASSERT_FALSE(c);
      EXPECT_EQ(c.error().Message(),
                "this process belongs to plugin plug, and the daemon did not take its token: "
                "no (bad_token)");
    } else {
      ASSERT_TRUE(c) << c.error().Message();
      c->reset();
    }
    daemon_.reset();
    const json grants = granted.Get();
    if (tc.expect_call) {
      EXPECT_EQ(grants["verb"], "pane-grants");
      EXPECT_EQ(grants["params"], (json{{"plugin_id", "plug"}, {"plugin_token", "tok"}}));
    } else {
      EXPECT_TRUE(grants.is_null()) << grants.dump();
    }
  }
}

TEST_F(VerbClientTest, HostCallGuardOnlyForHostClients) {
  // Refuses every call it is asked about, so the local call below succeeds only because the guard
  // is not consulted for it.
  SetHostCallGuard([](std::string_view verb, std::string_view params) -> base::Status {
    return base::Err(base::Error("guarded " + std::string(verb) + " " + std::string(params)));
  });
  Serve([](FakePeer& p) {
    json req = p.ReadRequest();
    p.Reply(req["id"], 1);
    p.WaitClosed();
  });
  auto c = Dial();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->Call("local"));
  // The same connection now counts as a host's. The script answers one request only, and the guard
  // has to stop this second one before it is written.
  c->setHost("far");
  auto r = c->Call("remote", base::json::Value().Set("k", 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "guarded remote {\"k\":1}");
  // The guard is shared by the whole process and would otherwise stay in force for later tests.
  SetHostCallGuard(nullptr);
}

TEST(SameSocket, ComparesCleanedPaths) {
  EXPECT_TRUE(sameSocket("/a/b/../b//kelvo.sock", "/a/b/kelvo.sock"));
  EXPECT_FALSE(sameSocket("", ""));
  EXPECT_FALSE(sameSocket("/a/kelvo.sock", "/b/kelvo.sock"));
}

// A listener of another user: the dial refuses it before anything is sent.
TEST(PeerCheck, DaemonOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  TempDir tmp("peer-test");
  // The child gives up root before it binds and needs write access to the directory to create its
  // socket there.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
  std::string path = tmp.path() + "/other.sock";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed, so the path stays terminated although only its characters are
    // copied.
    memcpy(addr.sun_path, path.c_str(), path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
      _exit(3);
    }
    // Sent once the socket is listening; the parent waits for this byte, so its dial cannot come
    // too early.
    char one = 1;
    (void)!write(ready[1], &one, 1);
    int c = accept(fd, nullptr, nullptr);
    char buf[64];
    ssize_t got = c >= 0 ? read(c, buf, sizeof buf) : -1;
    // A read of 0 bytes means the client hung up without sending anything. Exit codes 2, 3 and 4
    // tell a failed change of user, a failed listen and unexpected data or a failed accept apart.
    _exit(got == 0 ? 0 : 4);  // the client must hang up without writing
  }
  ::close(ready[1]);
  char one = 0;
  ASSERT_EQ(read(ready[0], &one, 1), 1);
  ::close(ready[0]);
  auto c = DialVerbClientAt(path, "1");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(),
            "failed to connect to daemon: the process behind the daemon socket runs as user "
            "65534, not as you (user 0); refusing to talk to it");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Both ends of the pair belong to this process, so the user check has to pass whoever runs the
// test.
TEST(PeerCheck, SameUserIsAccepted) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_TRUE(CheckPeerIsSameUser(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace kelvo::session
