// The client against the stand-in daemon, started by each test on a socket of its own.
#include "internal/dravo/client/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "base/testutil/testutil.h"
#include "base/timer.h"
#include "internal/session/verb_client.h"
#include "internal/session/wire_conn.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

// A daemon in a temporary root, and this process's environment pointed at its socket.
class Daemon {
 public:
  explicit Daemon(std::map<std::string, std::string> extra = {})
      : tmp_("dravo-client"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME"}) {
    auto e = sk::BaseEnv(tmp_.path());
    for (auto& [k, v] : extra) e[k] = v;
    proc_ = std::make_unique<sk::DaemonProcess>(e, tmp_.path() + "/run/kelvo/kelvo.sock");
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
  }
  bool Start() { return proc_->Start(); }
  void Stop() { proc_->Stop(); }
  pid_t pid() const { return proc_->pid(); }
  const std::string& root() const { return tmp_.path(); }

 private:
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<sk::DaemonProcess> proc_;
};

// Waits for a condition with a generous bound.
bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds wait = 10s) {
  return base::testutil::Eventually(ok, wait);
}

TEST(ClientDaemon, HandshakeFillsWelcome) {
  Daemon d;
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  EXPECT_EQ((*c)->Version, 3);
  EXPECT_EQ((*c)->PID, d.pid());
  EXPECT_FALSE((*c)->App.empty());
  EXPECT_EQ((*c)->Host(), "");
  EXPECT_FALSE((*c)->Done()->Closed());
  auto hosts = (*c)->Hosts();
  ASSERT_TRUE(hosts.has_value()) << hosts.error().Message();
  EXPECT_TRUE(hosts->hosts.empty());
  EXPECT_FALSE(hosts->load.LoadKnown());  // no "load" member
  // Another machine is reached only through a link the daemon has.
  auto remote = ConnectVia(Host("box"));
  ASSERT_FALSE(remote.has_value());
  EXPECT_TRUE(remote.error().HasCode("host_not_found")) << remote.error().Message();
  auto local = ConnectVia(Local(true));
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE((*local)->Close().has_value());
  EXPECT_TRUE((*c)->Close().has_value());
  EXPECT_TRUE((*c)->Done()->Closed());
  auto second = (*c)->Close();  // a second close ends nothing more
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().Is(kelvo::session::ErrClosedConnection()));
  EXPECT_TRUE((*c)->Done()->Closed());
}

TEST(ClientDaemon, ConnectWithoutDaemon) {
  Daemon d;  // never started
  bool called = false;
  StartDaemon() = [&] {
    called = true;
    return base::Status(base::Err("no"));
  };
  auto c = Connect(true);
  EXPECT_FALSE(c.has_value());
  EXPECT_FALSE(called);
  auto c2 = Connect(false);
  ASSERT_FALSE(c2.has_value());
  EXPECT_TRUE(called);
  // Both failures are told: the dial's first.
  EXPECT_EQ(c2.error().Message(), c.error().Message() + "; could not start the kelvo daemon: no");
  EXPECT_NE(c.error().Message().find("no such file or directory"), std::string::npos);
  // The hook starts the daemon; the second dial then succeeds.
  StartDaemon() = [&] { return d.Start() ? base::Ok() : base::Status(base::Err("start")); };
  auto c3 = Connect(false);
  EXPECT_TRUE(c3.has_value()) << c3.error().Message();
  StartDaemon() = nullptr;

  EXPECT_EQ(ConnectVia(Host("")).has_value(), false);
  struct other : Dialer {
    base::Status Dial() const override { return base::Ok(); }
  };
  auto o = ConnectVia(other{});
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error().Message(), "other machines are reached through the kelvo daemon's hosts");
  EXPECT_FALSE(Local().Dial().has_value());
}

// A daemon that answers is running: a failed handshake is reported as it is, and nothing
// tries to start another.
TEST(ClientDaemon, NoStartWhenADaemonAnswers) {
  Daemon d(std::map<std::string, std::string>{{"KELVO_STANDIN_MIN_PROTOCOL", "2"}});
  ASSERT_TRUE(d.Start());
  bool called = false;
  StartDaemon() = [&] {
    called = true;
    return base::Ok();
  };
  auto c = Connect(false);
  StartDaemon() = nullptr;
  ASSERT_FALSE(c.has_value());
  EXPECT_FALSE(called);
  EXPECT_TRUE(c.error().Message().starts_with(
      "The running KELVO daemon does not speak this client's control protocol"))
      << c.error().Message();
}

TEST(ClientDaemon, UnknownVerbIsOldDaemonAndClientStaysOpen) {
  Daemon d(std::map<std::string, std::string>{{"KELVO_STANDIN_REFUSE_VERBS", "list-hosts,list-conversations"}});
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  auto h = (*c)->Hosts();
  ASSERT_FALSE(h.has_value());
  const auto* old = h.error().As<OldDaemonError>();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->Verb, "list-hosts");
  EXPECT_EQ(h.error().Message(),
            "The running kelvo daemon (" + (*c)->App +
                ") is too old for this: it has no list-hosts. Restart it with Settings > kelvo "
                "daemon > Restart, or run: kelvo restart-server.");
  EXPECT_FALSE((*c)->Done()->Closed());
  // An old daemon lists no ended conversations.
  auto convs = (*c)->conversations();
  ASSERT_TRUE(convs.has_value());
  EXPECT_TRUE(convs->empty());
  // The presence path passes the daemon's error on unchanged.
  auto v = (*c)->Verb("list-hosts", std::nullopt, false);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().As<OldDaemonError>(), nullptr);
  EXPECT_TRUE(v.error().HasCode("unknown_verb"));
  EXPECT_TRUE((*c)->verb("list-sessions").has_value());
}

TEST(ClientDaemon, DroppedConnectionEndsClient) {
  Daemon d;
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  d.Stop();
  auto r = (*c)->verb("list-sessions");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(isNetworkError(r.error())) << r.error().Message();
  EXPECT_TRUE(eventually([&] { return (*c)->Done()->Closed(); }));
}

TEST(ClientDaemon, PresenceRedialledAfterDrop) {
  Daemon d;
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  auto n1 = (*c)->HumanNonce();
  ASSERT_TRUE(n1.has_value()) << n1.error().Message();
  EXPECT_FALSE(n1->empty());
  EXPECT_TRUE((*c)->Verb("list-sessions", std::nullopt, true).has_value());
  // A daemon error keeps the presence connection and its nonce.
  EXPECT_FALSE((*c)->Verb("no-such-verb", std::nullopt, true).has_value());
  EXPECT_EQ((*c)->HumanNonce().value_or(""), *n1);

  d.Stop();
  ASSERT_TRUE(d.Start());
  auto r = (*c)->Verb("list-sessions", std::nullopt, true);
  ASSERT_FALSE(r.has_value());  // the transport error, once
  EXPECT_EQ(r.error().As<kelvo::session::VerbCallError>(), nullptr);
  auto again = (*c)->Verb("list-sessions", std::nullopt, true);
  EXPECT_TRUE(again.has_value()) << again.error().Message();
  auto n2 = (*c)->HumanNonce();
  ASSERT_TRUE(n2.has_value());
  EXPECT_NE(*n2, *n1);
}

TEST(ClientDaemon, PresenceRefusedGivesNotHuman) {
  // A daemon that lacks "attach-presence" grants no nonce.
  Daemon d(std::map<std::string, std::string>{{"KELVO_STANDIN_REFUSE_VERBS", "attach-presence"}});
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  auto n = (*c)->HumanNonce();
  ASSERT_FALSE(n.has_value());
  EXPECT_TRUE(n.error().HasCode("unknown_verb"));
}

TEST(ClientDaemon, LongVerbUsesFreshConnection) {
  Daemon d(std::map<std::string, std::string>{{"KELVO_STANDIN_DELAY", "list-tasks=1500"}});
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  std::atomic<bool> longDone{false};
  base::Result<base::json::Raw> longResult;
  std::jthread t([&] {
    longResult = (*c)->LongVerb("list-tasks", base::json::Object{{"all_sessions", true}}, 20s);
    longDone = true;
  });
  // The call connection is free while the long verb waits.
  std::this_thread::sleep_for(100ms);
  auto quick = (*c)->verb("list-sessions");
  EXPECT_TRUE(quick.has_value());
  EXPECT_FALSE(longDone.load());
  t.join();
  ASSERT_TRUE(longResult.has_value()) << longResult.error().Message();
  EXPECT_NE(longResult->text.find("tasks"), std::string::npos);
  // A long verb that times out does not end the client.
  auto late = (*c)->LongVerb("list-tasks", base::json::Object{{"all_sessions", true}}, 100ms);
  EXPECT_FALSE(late.has_value());
  EXPECT_FALSE((*c)->Done()->Closed());
}

// The reports of one window give one call however slowly they come: the window closes only
// when the test moves the clock.
TEST(ClientDaemon, HostWatchDebounces) {
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  Daemon d(std::map<std::string, std::string>{{"KELVO_STANDIN_HOST_EVENTS", "3"}});
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  (*c)->state().scheduler = &sched;
  std::atomic<int> calls{0};
  (*c)->WatchHosts([&] { ++calls; });
  // The subscription is in place once a report opens a window; repeat until then. Reports
  // of a repeat that come late join the window, or open the next one.
  ASSERT_TRUE(eventually([&] {
    (void)(*c)->RetryHost("h1");
    return eventually([&] { return sched.Pending() == 1; }, 300ms);
  }));
  EXPECT_EQ(calls.load(), 0);
  sched.Advance(50ms);
  ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
  auto st = (*c)->RetryHost("h1");
  EXPECT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().HasCode("host_not_found"));
  ASSERT_TRUE(eventually([&] { return sched.Pending() == 1; }));
  EXPECT_EQ(calls.load(), 1);
  sched.Advance(50ms);
  EXPECT_TRUE(eventually([&] { return calls.load() == 2; }));
  EXPECT_TRUE((*c)->Close().has_value());
}

TEST(ClientDaemon, AgentsAndCall) {
  Daemon d;
  ASSERT_TRUE(d.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value());
  auto a = (*c)->Agents();
  ASSERT_TRUE(a.has_value()) << a.error().Message();
  EXPECT_TRUE(a->agents.empty());
  EXPECT_TRUE(a->items.empty());
  std::vector<proto::Conversation> list;
  auto st = (*c)->Call("conversations", base::json::Object{}, &list);
  EXPECT_TRUE(st.has_value()) << st.error().Message();
  auto bad = (*c)->Call("no.such", base::json::Object{});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unknown method \"no.such\"");
  std::atomic<int> done{0};
  std::string err;
  (*c)->Go("no.such", base::json::Object{}, [&](base::Status s) {
    err = s ? "" : s.error().Message();
    done = 1;
  });
  ASSERT_TRUE(eventually([&] { return done.load() == 1; }));
  EXPECT_EQ(err, "unknown method \"no.such\"");
}

TEST(ClientModel, AgentKeyAndHostReport) {
  Agent a;
  a.Host = "h";
  a.Session = "s";
  a.Window = "w";
  EXPECT_EQ(a.Key(), std::string("h\0s\0w", 5));
  HostReport r;
  EXPECT_FALSE(r.LoadKnown());
  r.Cores = 4;
  EXPECT_TRUE(r.LoadKnown());
  r.LoadOK = false;
  EXPECT_FALSE(r.LoadKnown());
  r.LoadOK = true;
  EXPECT_TRUE(r.LoadKnown());
  std::string text = base::json::Marshal(HostReport{}).value_or("");
  for (const char* k : {"\"host\"", "\"load_ok\":null", "\"rtt_ms\"", "\"events\""}) {
    EXPECT_NE(text.find(k), std::string::npos) << k;
  }
  EXPECT_TRUE(unknownEventType().Match("unknown event type fan-verdict"));
  EXPECT_EQ(ErrNotHuman().Message(), "the daemon does not take this app as the person");
}

// A linked machine's load as its row shows it: a load that is no number is not known, and
// the meter's share stays within 0 and 1 whatever the daemon sends.
TEST(ClientModel, HostLoadOfAnySize) {
  HostReport r;
  r.Cores = 4;
  r.Load1 = 3.6;
  EXPECT_TRUE(r.LoadKnown());
  EXPECT_EQ(r.LoadShare(), 0.9f);
  for (double load : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    r.Load1 = load;
    EXPECT_FALSE(r.LoadKnown()) << load;
    EXPECT_EQ(r.LoadShare(), 0.0f) << load;
  }
  struct Case {
    double load;
    float share;
  };
  for (const Case c : {Case{1e300, 1}, Case{-1e300, 0}, Case{9, 1}, Case{-2, 0}, Case{0, 0}, Case{1, 0.25f}}) {
    r.Load1 = c.load;
    EXPECT_TRUE(r.LoadKnown()) << c.load;
    EXPECT_EQ(r.LoadShare(), c.share) << c.load;
  }
  r.Cores = 0;
  EXPECT_EQ(r.LoadShare(), 0.0f);
}

// The daemon's attention items: nanosecond times past 32 bits, a held mail id past the signed
// range, keys this app does not know ignored, and empty keys left out when written.
TEST(ClientRecords, AttentionItemsFromTheDaemon) {
  AttentionItem it;
  ASSERT_TRUE(base::json::Unmarshal(
      R"({"id":"a1","kind":"approval","session":"s","window":"%3","since":1767000000123456789,)"
      R"("held_id":18446744073709551615,"snoozed_until":-1,"request_id":"r1","risk":["rm"],)"
      R"("options":["once","deny"],"seq":7,"later_key":{"x":[1,2]}})",
      it));
  EXPECT_EQ(it.ID, "a1");
  EXPECT_EQ(it.Window, "%3");
  EXPECT_EQ(it.Since, int64_t{1767000000123456789});
  EXPECT_EQ(it.HeldID, UINT64_MAX);
  EXPECT_EQ(it.SnoozedUntil, -1);
  EXPECT_EQ(it.RequestID, "r1");
  EXPECT_EQ(it.Risk, std::vector<std::string>{"rm"});
  EXPECT_EQ(it.Seq, 7);
  AttentionItem bare;
  bare.ID = "b";
  bare.Kind = "mail";
  EXPECT_EQ(base::json::Marshal(bare).value_or(""), R"({"id":"b","kind":"mail","session":"","since":0,"seq":0})");
}

}  // namespace
}  // namespace dravo::client
