// Remote files, host facts and transfers against a scripted daemon that records requests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/file.h"
#include "base/clock.h"
#include "base/testutil/testutil.h"
#include "base/timer.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/localfs.h"
#include "internal/dravo/client/remotefs.h"
#include "internal/dravo/client/transfers.h"
#include "internal/session/fakedaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace kt = kelvo::session::testing;
using kt::json;

// Waits up to ten seconds for cond.
bool eventually(const std::function<bool()>& cond) { return base::testutil::Eventually(cond); }

// Fixture that runs a scripted daemon on a socket in a private runtime directory. Serve starts it
// with the test's answers, local() or remote() connects a client, and seen() then tells which
// requests went out, with which parameters and on which connection. Tests pass their clients
// through keep() so that TearDown closes them.
class Recorded : public ::testing::Test {
 protected:
  // Answers one request: the reply's result, or an error when it returns a "code".
  using Answer = std::function<json(const std::string& verb, const json& params, int conn)>;

  // The runtime directory must hold the socket path that Serve uses. mkdir makes one level at a
  // time, so run comes before run/kelvo.
  Recorded() : tmp_("dravo-remote"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    mkdir((tmp_.path() + "/run").c_str(), 0700);
    mkdir((tmp_.path() + "/run/kelvo").c_str(), 0700);
  }

  // events: lines written after a "subscribe" reply on that connection, while it is open.
  void Serve(Answer answer, json hello = json{{"protocol", 1}, {"daemon_version", "test"}}) {
    // Stored before the daemon starts, because the handler calls it from the daemon's side as soon
    // as a request arrives. hello is captured by value since the handler outlives this call.
    answer_ = std::move(answer);
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this, hello](kt::FakePeer& p, int index) {
          p.AcceptHello(hello);
          while (!stopping_.load()) {
            // A null request means either that none came in time or that the peer has gone;
            // WaitClosed tells the two apart. The limited wait also lets the loop notice stopping_
            // and write pending events.
            json req = p.ReadRequest(200);
            if (req.is_null()) {
              if (p.WaitClosed(0)) break;
              std::lock_guard lock(mu_);
              // Events go out only in an idle turn and only on the connection that subscribed
              // last. Those sent before there is a subscriber stay counted until one appears.
              if (index == subscribed_ && events_ > 0) {
                for (; events_ > 0; --events_) p.WriteLine(json{{"type", "transfer-progress"}});
              }
              continue;
            }
            std::string verb = req.value("verb", "");
            json params = req.contains("params") ? req["params"] : json();
            {
              // Recorded before the answer goes out, so a test that has its reply finds the
              // request in seen().
              std::lock_guard lock(mu_);
              seen_.push_back({verb, params, index});
            }
            json out = answer_(verb, params, index);
            // A "code" at the top level of an answer makes it an error reply, so a successful
            // result must not carry that key.
            if (out.is_object() && out.contains("code")) {
              p.ReplyError(req["id"], out["code"], out.value("message", "refused"));
              continue;
            }
            p.Reply(req["id"], out);
            // Set after the reply is written, so no event can reach the client ahead of it. A
            // refused subscribe took the continue above and never gets here.
            if (verb == "subscribe") {
              std::lock_guard lock(mu_);
              subscribed_ = index;
            }
          }
          std::lock_guard lock(mu_);
          closed_.push_back(index);
        });
    ASSERT_TRUE(daemon_->ok());
  }

  std::shared_ptr<Client> local() {
    auto c = Connect(true);
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    return c ? *c : nullptr;
  }
  // No second machine is involved: the client dials the same scripted daemon, and the host name
  // given to newClient is what makes it count as remote.
  std::shared_ptr<Client> remote(const std::string& host) {
    auto vc = kelvo::session::DialVerbClientAs(Version());
    EXPECT_TRUE(vc.has_value()) << vc.error().Message();
    auto c = newClient(std::move(*vc), host);
    EXPECT_TRUE(c.has_value());
    return *c;
  }

  struct Seen {
    std::string verb;
    json params;
    int conn;
  };
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void sendEvents(int n) {
    std::lock_guard lock(mu_);
    events_ += n;
  }
  bool closedConn(int index) {
    std::lock_guard lock(mu_);
    return std::find(closed_.begin(), closed_.end(), index) != closed_.end();
  }

  // The order matters. Clients close first, then the flag ends handler loops that still run, and
  // the daemon goes while the members they use are alive: mu_, seen_ and closed_ are declared
  // after daemon_ and would otherwise be destroyed before it.
  void TearDown() override {
    for (auto& c : clients_) (void)c->Close();
    stopping_ = true;
    daemon_.reset();
  }
  std::shared_ptr<Client> keep(std::shared_ptr<Client> c) {
    clients_.push_back(c);
    return c;
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<kt::FakeDaemon> daemon_;
  Answer answer_;
  std::mutex mu_;
  std::vector<Seen> seen_;
  std::vector<int> closed_;
  // Matches no connection until a subscribe has been answered.
  int subscribed_ = -1;
  int events_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::shared_ptr<Client>> clients_;
};

// A link takes the kind of its target: dl, a link to a directory, lists as a directory and fl as a
// file. Entries keep the daemon's order, so zz stays ahead of a.
TEST_F(Recorded, ListOnAnotherMachine) {
  Serve([](const std::string& verb, const json&, int) -> json {
    if (verb != "file-list") return json{{"code", "unknown_verb"}};
    return json{{"dir", "/home/u"},
                {"parent", "/home"},
                {"home", "/home/u"},
                {"entries", json::array({
                                json{{"name", "zz"}, {"kind", "file"}},
                                json{{"name", "dl"}, {"kind", "symlink"}, {"link_kind", "dir"}},
                                json{{"name", "fl"}, {"kind", "symlink"}, {"link_kind", "file"}},
                                json{{"name", "a"}, {"kind", "dir"}},
                                // This app never saves there: a name like its temporaries is
                                // someone's own file.
                                json{{"name", ".nuvi-save-Ab12Cd"}, {"kind", "file"}},
                            })}};
  });
  auto c = keep(remote("m"));
  // No dir is given and the one key is unknown: the call must still go through, asking for "~"
  // with the default limit.
  base::json::Value p(base::json::Object{});
  p.Set("ignored", true);
  auto r = fsDispatch(*c, "fs.list", p);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  FSList l;
  ASSERT_TRUE(base::json::Unmarshal(r->text, l).has_value());
  EXPECT_EQ(l.Dir, "/home/u");
  EXPECT_EQ(l.Parent, "/home");
  EXPECT_EQ(l.Home, "/home/u");
  EXPECT_EQ(l.Entries, (std::vector<FSEntry>{{.Name = "zz"}, {.Name = "dl", .Dir = true},
                                             {.Name = "fl"}, {.Name = "a", .Dir = true},
                                             {.Name = ".nuvi-save-Ab12Cd"}}));
  auto s = seen();
  // One request for the whole listing: the links are resolved from link_kind, without a stat for
  // each.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].params, (json{{"dir", "~"}, {"hidden", false}, {"limit", 5000}}));
}

TEST_F(Recorded, StatPathsAndReadCaps) {
  // Atomic because the test changes it while the handler reads it from the daemon's side.
  std::atomic<int> mode{0};
  Serve([&](const std::string& verb, const json& params, int) -> json {
    if (verb == "file-stat") {
      // The asked path is echoed, so the Path in the result shows how the client combined path and
      // base.
      return json{{"path", params["path"]},
                  {"exists", true},
                  {"size", 7},
                  {"info", {{"kind", "symlink"}, {"link_kind", "dir"}}}};
    }
    if (verb == "file-read") {
      switch (mode.load()) {
        case 0: return json{{"content", "aGVsbG8="}};        // hello
        case 1: return json{{"content", "not base64!"}};
        default: return json{{"content", "MDEyMzQ1Njc4OQ=="}};  // ten bytes
      }
    }
    return json{{"code", "unknown_verb"}};
  });
  auto c = keep(remote("m"));
  // Relative paths join the base and are cleaned: " ../b " is trimmed, joined to /home/u/proj/../b
  // and becomes /home/u/b. An empty path means the base itself, a path under ~ ignores the base,
  // and without a base the path goes as it is.
  struct {
    std::string path, base, asked;
  } stats[] = {
      {"src/a.go", "/home/u/proj", "/home/u/proj/src/a.go"},
      {"~/x", "/home/u/proj", "~/x"},
      {"", "/home/u/proj", "/home/u/proj"},
      {" ../b ", "/home/u/proj", "/home/u/b"},
      {"rel", "", "rel"},
  };
  for (const auto& st : stats) {
    auto r = remoteFSStat(*c, {.Path = st.path, .Base = st.base});
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->Path, st.asked);
    EXPECT_TRUE(r->Exists && r->Dir);
    EXPECT_EQ(r->Size, 7);
  }

  // A Max of 0 sends no length at all, 100 goes as it is, and 2^40 is cut to 33554432 bytes, which
  // is 32 MiB.
  auto plain = remoteFSRead(*c, {.Path = "~/f", .Max = 0});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->Data.data, "hello");
  ASSERT_TRUE(remoteFSRead(*c, {.Path = "~/f", .Max = 100}).has_value());
  ASSERT_TRUE(remoteFSRead(*c, {.Path = "~/f", .Max = int64_t{1} << 40}).has_value());
  auto s = seen();
  // Five stats and three reads, so the reads sit at 5, 6 and 7.
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[5].params, (json{{"path", "~/f"}}));
  EXPECT_EQ(s[6].params, (json{{"path", "~/f"}, {"length", 100}}));
  EXPECT_EQ(s[7].params, (json{{"path", "~/f"}, {"length", 33554432}}));

  // Content that does not decode must be an error, not an empty file.
  mode = 1;
  EXPECT_FALSE(remoteFSRead(*c, {.Path = "~/f"}).has_value());
  // A daemon that sends more than was asked for is held to the cap.
  mode = 2;
  auto over = remoteFSRead(*c, {.Path = "~/f", .Max = 4});
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().Message(), "~/f is larger than 4 bytes");
  // A missing verb is the old-daemon error.
  auto old = remoteFSList(*c, {});
  ASSERT_FALSE(old.has_value());
  EXPECT_NE(old.error().As<OldDaemonError>(), nullptr);
}

// A path that is not UTF-8 goes to the other machine, and comes back, in its exact bytes
// beside its text; a daemon that gives only the text is still read.
TEST_F(Recorded, PathsThatAreNotUTF8TravelAsBytes) {
  // The bytes ff and fe can't occur in UTF-8. In the text form each becomes one replacement
  // character, ef bf bd, so two bad bytes show as two of them.
  const std::string bad = "/home/u/bad\xff\xfe.txt";
  const std::string shown = "/home/u/bad\xef\xbf\xbd\xef\xbf\xbd.txt";
  const std::string badData = base::base64::Encode(bad);
  Serve([&](const std::string& verb, const json& params, int) -> json {
    if (verb == "file-stat") {
      return json{{"path", params["path"]}, {"path_data", params.value("path_data", "")},
                  {"exists", true}, {"size", 3}, {"info", {{"kind", "file"}}}};
    }
    // Only a request with the exact bytes gets the first content. This tells the file with the bad
    // name from one whose real name is the replacement text.
    if (verb == "file-read") return json{{"content", params.value("path_data", "") == badData ? "Ynl0ZXM=" : "YWxpa2U="}};
    if (verb == "file-list") {
      return json{{"dir", "/home/u"}, {"home", "/home/u"}, {"parent", "/home"},
                  {"entries", json::array({json{{"name", "bad\xef\xbf\xbd\xef\xbf\xbd.txt"},
                                                {"name_data", base::base64::Encode("bad\xff\xfe.txt")},
                                                {"kind", "file"}},
                                           json{{"name", "plain.txt"}, {"kind", "file"}}})}};
    }
    return json{{"code", "unknown_verb"}};
  });
  auto c = keep(remote("m"));
  auto st = remoteFSStat(*c, {.Path = bad, .Base = ""});
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_EQ(st->Path, bad);
  auto rd = remoteFSRead(*c, {.Path = bad});
  ASSERT_TRUE(rd.has_value()) << rd.error().Message();
  EXPECT_EQ(rd->Data.data, "bytes");
  // The look-alike is valid UTF-8 itself, so it goes without path_data and reaches the other file.
  EXPECT_EQ(remoteFSRead(*c, {.Path = shown})->Data.data, "alike") << "the look-alike is another file";
  auto l = remoteFSList(*c, {.Dir = "/home/u"});
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  ASSERT_EQ(l->Entries.size(), 2u);
  // name_data wins over name where the daemon gives it; plain.txt has none and is read from its
  // text.
  EXPECT_EQ(l->Entries[0].Name, "bad\xff\xfe.txt");
  EXPECT_EQ(l->Entries[1].Name, "plain.txt");
  auto s = seen();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].params, (json{{"path", shown}, {"path_data", badData}}));
  EXPECT_EQ(s[2].params, (json{{"path", shown}})) << "a UTF-8 path goes as its text alone";
  EXPECT_EQ(s[3].params, (json{{"dir", "/home/u"}, {"hidden", false}, {"limit", 5000}}));
}

TEST_F(Recorded, ChangesRefusedOnAnotherMachine) {
  // The daemon knows no verb, but the refusals must come before it is asked, as the empty seen()
  // at the end shows.
  Serve([](const std::string&, const json&, int) -> json { return json{{"code", "unknown_verb"}}; });
  auto c = keep(remote("m"));
  std::string target = tmp_.path() + "/made";
  base::json::Value p(base::json::Object{});
  p.Set("path", target);
  for (const char* m : {"fs.write", "fs.create", "fs.delete", "fs.rename", "paste.file"}) {
    auto r = fsDispatch(*c, m, p);
    ASSERT_FALSE(r.has_value()) << m;
    EXPECT_EQ(r.error().Message(),
              "dravo does not change files on m from here. Copy files there with Copy to m");
    // Refused before the parameters are read.
    EXPECT_EQ(fsDispatch(*c, m, base::json::Value(3)).error().Message(), r.error().Message());
  }
  EXPECT_FALSE(base::FileExists(target));
  EXPECT_TRUE(seen().empty());
  // A method that does not exist gets its own error, so the refusal is not a catch-all for names
  // beginning with fs.
  EXPECT_EQ(fsDispatch(*c, "fs.copy", p).error().Message(), "unknown method \"fs.copy\"");
}

TEST_F(Recorded, LocalClientWorksHere) {
  // The daemon refuses everything, so these calls can succeed only on this machine's own disk.
  Serve([](const std::string&, const json&, int) -> json { return json{{"code", "unknown_verb"}}; });
  auto c = keep(local());
  std::string f = tmp_.path() + "/here.txt";
  base::json::Value p(base::json::Object{});
  p.Set("path", f);
  ASSERT_TRUE(fsDispatch(*c, "fs.create", p).has_value());
  auto st = fsDispatch(*c, "fs.stat", p);
  ASSERT_TRUE(st.has_value());
  // Zero values are left out: the new file has size 0 and is no directory, so neither field
  // appears. An empty read still carries its data key, as checked below.
  EXPECT_EQ(st->text, "{\"path\":\"" + f + "\",\"exists\":true}");
  auto rd = fsDispatch(*c, "fs.read", p);
  ASSERT_TRUE(rd.has_value());
  EXPECT_EQ(rd->text, "{\"data\":\"\"}");
  EXPECT_TRUE(seen().empty());
}

// The system name is passed through from the argument, and the home is the dir that the daemon
// reports when asked to list "~". A limit of 1 keeps that reply small.
TEST_F(Recorded, HostInfo) {
  std::atomic<bool> fail{false};
  Serve([&](const std::string& verb, const json& params, int) -> json {
    if (fail.load() || verb != "file-list") return json{{"code", "not_found"}};
    EXPECT_EQ(params, (json{{"dir", "~"}, {"limit", 1}}));
    return json{{"dir", "/home/u"}, {"entries", json::array()}};
  });
  auto c = keep(remote("m"));
  HostFacts f = HostInfo(*c, "linux");
  EXPECT_EQ(f.os, "linux");
  EXPECT_EQ(f.home, "/home/u");
  // A refused listing gives an empty home instead of an error.
  fail = true;
  f = HostInfo(*c, "");
  EXPECT_EQ(f.os, "");
  EXPECT_EQ(f.home, "");
}

TEST_F(Recorded, TransferVerbs) {
  // Switches transfer-start to a reply whose transfer is a string instead of an object.
  std::atomic<bool> garbled{false};
  Serve([&](const std::string& verb, const json&, int) -> json {
    if (verb == "transfer-start") {
      if (garbled.load()) return json{{"transfer", "not a row"}};
      return json{{"transfer", {{"id", "t1"}, {"state", "queued"}, {"size", 12}}}};
    }
    if (verb == "transfer-list") {
      return json{{"transfers", json::array({json{{"id", "t1"}}, json{{"id", "t2"}}})}};
    }
    if (verb == "transfer-cancel") return json{{"code", "not_found", }, {"message", "no such transfer"}};
    // transfer-clear gets a null result, which still counts as success.
    return json();
  });
  auto c = keep(local());
  auto row = StartTransfer(*c, {.Host = "", .Path = "/src/a"}, {.Host = "box", .Path = "/dst"});
  ASSERT_TRUE(row.has_value()) << row.error().Message();
  EXPECT_EQ(row->Get("id").string_value(), "t1");
  EXPECT_EQ(row->Get("size").number_text(), "12");
  auto list = Transfers(*c);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Get("id").string_value(), "t2");
  auto cancel = CancelTransfer(*c, "t9");
  ASSERT_FALSE(cancel.has_value());
  EXPECT_NE(cancel.error().Message().find("no such transfer"), std::string::npos);
  EXPECT_TRUE(ClearTransfers(*c).has_value());
  garbled = true;
  auto empty = StartTransfer(*c, {.Host = "", .Path = "/a"}, {.Host = "", .Path = "/b"});
  // The start itself was accepted, so a row that is no object becomes an empty object rather than
  // a failure.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->IsObject());
  EXPECT_EQ(empty->size(), 0u);

  auto s = seen();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].verb, "transfer-start");
  // An empty host is left out of the request instead of being sent as "", and the conflict rule
  // goes along though the caller named none.
  EXPECT_EQ(s[0].params, (json{{"src", {{"path", "/src/a"}}},
                               {"dst", {{"host", "box"}, {"path", "/dst"}}},
                               {"conflict", "keep-both"}}));
  EXPECT_EQ(s[1].params, json::object());
  EXPECT_EQ(s[2].params, (json{{"id", "t9"}}));
  EXPECT_EQ(s[3].verb, "transfer-clear");
  EXPECT_EQ(s[3].params, json::object());
}

// The first event calls at once; what comes during the gap after a call gives one more call
// when the gap ends (or at once, when it came after). The gap runs on a manual clock, so the count never depends on how fast
// the events come.
TEST_F(Recorded, WatchJoinsBurstsAndEndsWithTheClient) {
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  Serve([](const std::string&, const json&, int) -> json { return json(); });
  auto c = keep(local());
  // Set before the watch begins, so its gap timers land on the manual clock. The scheduler is a
  // local of this test, so the client is closed below while it still exists.
  c->state().scheduler = &sched;
  std::atomic<int> calls{0};
  WatchTransfers(*c, [&] { ++calls; });
  // The watch may still be connecting when WatchTransfers returns, so the test waits for its
  // request before sending events.
  ASSERT_TRUE(eventually([&] {
    for (const Seen& s : seen()) {
      if (s.verb == "subscribe") return true;
    }
    return false;
  }));
  auto s = seen();
  EXPECT_EQ(s.back().params, (json{{"types", {"transfer", "transfer-progress"}}}));
  EXPECT_EQ(s.back().conn, 1);  // a connection of its own
  // Subscribing alone calls nothing; only events do.
  EXPECT_EQ(calls.load(), 0);

  sendEvents(1);
  ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
  // A burst inside the gap: one call, at the gap's end or (when it came after) at once.
  sendEvents(9);
  // Waits until the gap after the first call has its timer. The clock moves only through Advance,
  // so the count stays at 1 however long the nine events take.
  ASSERT_TRUE(eventually([&] { return sched.Pending() == 1; }));
  EXPECT_EQ(calls.load(), 1);
  sched.Advance(250ms);
  // Events that arrived inside the gap give their call when it ends. If some came only afterwards,
  // the second call starts a new gap that the still clock never ends, so the count stops at 2
  // either way.
  ASSERT_TRUE(eventually([&] { return calls.load() == 2; }));

  // Ended with the client: whatever of the burst came late, and any gap that ends, calls
  // nothing more.
  ASSERT_TRUE(c->Close().has_value());
  // Waiting for the watch's connection to end makes sure that the events sent next have no open
  // subscriber.
  ASSERT_TRUE(eventually([&] { return closedConn(1); }));
  sendEvents(3);
  sched.Advance(1s);
  EXPECT_EQ(calls.load(), 2);
}

TEST_F(Recorded, RefusedWatchLeavesNothingOpen) {
  Serve([](const std::string& verb, const json&, int) -> json {
    if (verb == "subscribe") return json{{"code", "invalid_params"}, {"message", "unknown event type transfer"}};
    return json();
  });
  auto c = keep(local());
  std::atomic<int> calls{0};
  WatchTransfers(*c, [&] { ++calls; });
  // Seen before TearDown closes any client, so the watch itself must have dropped its connection
  // after the refusal.
  ASSERT_TRUE(eventually([&] { return closedConn(1); }));
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace dravo::client
