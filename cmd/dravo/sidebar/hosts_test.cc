// Host connections on a fake clock: the local daemon's three quick retries, the remote
// back-off, stale dial results, aliases, the change key of host reports, and a scripted
// daemon whose link leads to a second one, merged into one state.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/hello.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using testing::quietDaemon;
using testing::runtimeDir;
using testing::scene;
namespace kt = kelvo::session::testing;
using kt::json;

// A dialler that fails, counting its calls per host.
struct failing {
  std::mutex mu;
  std::map<std::string, int> dials;
  int of(const std::string& h) {
    std::lock_guard lock(mu);
    return dials[h];
  }
  appDeps deps() {
    appDeps d;
    d.connect = [this](bool) -> base::Result<std::shared_ptr<client::Client>> {
      std::lock_guard lock(mu);
      return base::Err(base::Errorf("refused %d", ++dials[""]));
    };
    d.connectHost = [this](const std::string& h) -> base::Result<std::shared_ptr<client::Client>> {
      std::lock_guard lock(mu);
      return base::Err(base::Errorf("refused %d", ++dials[h]));
    };
    return d;
  }
};

client::HostReport report(std::string name, std::string status, std::string instance = "") {
  client::HostReport r;
  r.Host = std::move(name);
  r.Status = std::move(status);
  r.Instance = std::move(instance);
  r.Reason = "because";
  return r;
}

APP_TEST(Hosts, LocalRetriesThreeTimesThenStops) {
  failing f;
  scene s(f.deps());
  // A copy: the host list is replaced when the daemon lists other machines.
  const hostPtr local = s.a->local();
  s.a->connectHost(local);
  for (int dial = 1; dial <= 4; ++dial) {
    ASSERT_TRUE(s.until([&] { return f.of("") == dial && !local->dialing; })) << dial;
    EXPECT_EQ(local->conn, connFailed);
    EXPECT_EQ(local->err, "refused " + std::to_string(dial));
    if (dial == 4) break;
    EXPECT_EQ(s.nextWait(), std::chrono::milliseconds(400) * dial) << dial;
    s.sched.Advance(s.nextWait());
  }
  EXPECT_EQ(s.sched.Pending(), 0u) << "no fourth retry";
  s.sched.Advance(1h);
  EXPECT_EQ(f.of(""), 4);
}

APP_TEST(Hosts, ARemoteHostBacksOffToThirtySeconds) {
  failing f;
  scene s(f.deps());
  s.a->applyHosts({report("box", "up")}, {});
  ASSERT_EQ(s.a->hosts.size(), 2u);
  auto box = s.a->hosts[1];
  const base::Duration waits[] = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
  int dial = 0;
  for (auto want : waits) {
    ++dial;
    ASSERT_TRUE(s.until([&] { return f.of("box") == dial && !box->dialing; })) << dial;
    EXPECT_EQ(box->conn, connFailed);
    EXPECT_EQ(box->err, "refused " + std::to_string(dial));
    EXPECT_EQ(s.nextWait(), want) << dial;
    s.sched.Advance(want);
  }
  // A link that is no longer up is not dialled when the timer fires.
  ASSERT_TRUE(s.until([&] { return f.of("box") == dial + 1 && !box->dialing; }));
  box->rep.Status = "connecting";
  s.sched.Advance(s.nextWait());
  ASSERT_TRUE(s.until([&] { return s.sched.Pending() == 0; }));
  EXPECT_EQ(f.of("box"), dial + 1);
  EXPECT_EQ(f.of(""), 0) << "the local daemon was not dialled";
}

APP_TEST(Hosts, DialErrorsNameTheMachine) {
  kelvo::session::ProtocolMismatchError stopped;
  auto other = std::make_shared<kelvo::session::ProtocolMismatchError>();
  other->Cause_ = base::Error::Make<kelvo::session::VerbCallError>("protocol_mismatch", "no", std::nullopt);
  struct row {
    base::Error err;
    std::string text;
    dialClass cls;
  } rows[] = {
      {base::Error(std::make_shared<kelvo::session::ProtocolMismatchError>(stopped)),
       dravo::locales::HostDaemonStopped("box"), dialStopped},
      {base::Error(other), dravo::locales::HostOtherProtocol("box"), dialProtocol},
      {base::Error("stop it with 'kelvo kill-server' or 'kelvo kill-server'"),
       "stop it with 'kelvo kill-server' on box or 'kelvo kill-server' on box", dialOK},
      {base::Error("refused"), "refused", dialOK},
  };
  for (const auto& r : rows) {
    auto got = hostDialError("box", r.err);
    EXPECT_EQ(got.text, r.text);
    EXPECT_EQ(got.cls, r.cls) << r.text;
  }
}

APP_TEST(Hosts, StaleResultsAreDropped) {
  quietDaemon daemon;

  // The first dial waits until the test lets it go on.
  std::promise<void> go;
  auto gate = go.get_future().share();
  std::mutex mu;
  std::shared_ptr<client::Client> late;
  appDeps d;
  d.connect = [&, gate](bool) -> base::Result<std::shared_ptr<client::Client>> {
    gate.wait();
    auto c = client::Connect(true);
    if (c) {
      std::lock_guard lock(mu);
      late = *c;
    }
    return c;
  };
  scene s(std::move(d));
  // A copy: the host list is replaced when the daemon lists other machines.
  const hostPtr local = s.a->local();
  s.a->connectHost(local);
  s.a->closeHost(local);
  go.set_value();
  // The late client is closed; the host is as the close left it.
  ASSERT_TRUE(s.until([&] {
    std::lock_guard lock(mu);
    return late && late->Done()->Closed();
  }));
  hb.Settle();
  EXPECT_EQ(local->cl, nullptr);
  EXPECT_EQ(local->conn, connConnecting);
  EXPECT_EQ(local->retries, 0);

  // A retry timer that fires after the host was closed or dialled again does nothing.
  failing f;
  scene t(f.deps());
  auto& l2 = t.a->local();
  t.a->connectHost(l2);
  ASSERT_TRUE(t.until([&] { return f.of("") == 1 && !l2->dialing; }));
  ASSERT_EQ(t.nextWait(), 400ms);
  t.a->closeHost(l2);
  t.sched.Advance(400ms);
  hb.Settle();
  EXPECT_FALSE(l2->dialing);
  EXPECT_EQ(f.of(""), 1);
}

APP_TEST(Hosts, AnAliasIsNeverDialledAndLeaves) {
  failing f;
  scene s(f.deps());
  s.a->applyHosts({report("b", "connecting", "i1")}, {});
  auto b = s.a->hosts[1];
  // b shows a session before another host turns out to be the same daemon.
  proto::State st;
  proto::Session sess;
  sess.ID = "b1";
  sess.Name = "remote work";
  st.Sessions = {sess};
  s.a->setState(b, st);
  ASSERT_NE(s.a->sessionByID("b1"), nullptr);
  EXPECT_EQ(s.a->hostOf("b1"), b);

  s.a->applyHosts({report("a", "no_daemon", "i1"), report("B", "up", "i1"), report("c", "incompatible", "i2")}, {});
  ASSERT_EQ(s.a->hosts.size(), 4u);
  EXPECT_EQ(s.a->hosts[2], b) << "the same host, found by its name in any case";
  EXPECT_EQ(b->name, "b");
  EXPECT_EQ(b->conn, connAlias);
  EXPECT_EQ(b->alias, "a");
  EXPECT_EQ(s.a->sessionByID("b1"), nullptr) << "its sessions left";
  EXPECT_FALSE(b->loaded);
  EXPECT_EQ(s.a->hosts[1]->conn, connFailed);
  EXPECT_EQ(s.a->hosts[1]->err, "because");
  EXPECT_EQ(s.a->hosts[3]->conn, connVersion);
  s.sched.Advance(1h);
  EXPECT_EQ(f.of("b"), 0);
  EXPECT_EQ(f.of("B"), 0);
}

APP_TEST(Hosts, AGoneHostTakesItsSessionsAndSelection) {
  failing f;
  scene s(f.deps());
  s.a->applyHosts({report("box", "connecting")}, {});
  auto box = s.a->hosts[1];
  box->loaded = false;
  proto::State local, remote;
  proto::Session l1, r1;
  l1.ID = "l1";
  r1.ID = "box/r1";
  r1.Name = "remote";
  proto::Pane rp;
  rp.ID = "rp";
  r1.Panes = {rp};
  local.Sessions = {l1};
  remote.Sessions = {r1};
  s.a->setState(s.a->local(), local);
  s.a->setState(box, remote);
  auto rpTerm = std::make_shared<termEntry>();
  rpTerm->gate = std::make_shared<gated>(s.a, "rp");
  s.a->terms["rp"] = rpTerm;
  s.a->find.pane = "rp";
  s.a->selected = "box/r1";
  ASSERT_FALSE(s.a->st.Sessions.empty());
  EXPECT_EQ(s.a->hostedName(s.a->st.Sessions.back()), "remote · box");
  EXPECT_EQ(s.a->st.Sessions.back().Panes.size(), 1u);

  s.a->applyHosts({}, {});
  EXPECT_EQ(s.a->hosts.size(), 1u);
  EXPECT_EQ(s.a->sessionByID("box/r1"), nullptr);
  EXPECT_FALSE(s.a->terms.contains("rp")) << "its terminals dropped";
  EXPECT_EQ(s.a->find.pane, "") << "the find bar closed with them";
  EXPECT_EQ(s.a->selected, "l1") << "reselected";
}

TEST(HostPaths, HomeAndJoinByKindOfMachine) {
  host win, nix;
  win.name = "pc";
  win.info = {"windows", "C:\\Users\\me"};
  nix.name = "box";
  nix.info = {"linux", "/home/me/"};
  struct row {
    const host& h;
    std::string dir, want;
  } rows[] = {
      {win, "C:\\users\\me\\src", "~\\src"},
      {win, "C:\\Users\\meter", "C:\\Users\\meter"},
      {win, "c:\\users\\ME", "~"},
      {nix, "/home/me", "~"},
      {nix, "/home/me/src", "~/src"},
      {nix, "/home/ME/src", "/home/ME/src"},
      {nix, "/home/meter", "/home/meter"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.h.shortDir(r.dir), r.want) << r.dir;
  host nohome;
  nohome.name = "x";
  EXPECT_EQ(nohome.shortDir("/a/b"), "/a/b");
  EXPECT_EQ(win.joinPath("C:\\work\\", "a.txt"), "C:\\work\\a.txt");
  EXPECT_EQ(win.joinPath("C:/work//", "a.txt"), "C:/work\\a.txt");
  EXPECT_EQ(nix.joinPath("/a/b/", "../c"), "/a/c");
  EXPECT_EQ(nix.joinPath("/a//b", "./c"), "/a/b/c");
}

TEST(HostsShown, TheChangeKeyHoldsWhatIsShown) {
  auto key = [](double load, double mem, int sessions) {
    client::HostReport r = report("box", "up");
    r.Load1 = load;
    r.MemPct = mem;
    r.Sessions = sessions;
    return hostsShown({r});
  };
  EXPECT_EQ(key(0.42, 10, 1), key(0.44, 10, 1)) << "both show as 0.4";
  EXPECT_EQ(key(0.42, 10, 1), key(0.42, 90, 7)) << "memory and sessions are not shown";
  EXPECT_NE(key(0.44, 10, 1), key(0.46, 10, 1));
  EXPECT_EQ(key(0.42, 0, 0), "box||up|because||||0|0.4|0|0|0|\n");
}

// The local daemon of the scripted test: its sessions and host reports, and through its
// link to "box", box's daemon with sessions of its own.
class linkedDaemon {
 public:
  explicit linkedDaemon(const std::string& dir)
      : d_(dir + "/kelvo.sock", [this](kt::FakePeer& p, int) { serve(p); }) {}
  ~linkedDaemon() { stopping_ = true; }

  void setLoad(double l) {
    std::lock_guard lock(mu_);
    load_ = l;
  }
  int listed() {
    std::lock_guard lock(mu_);
    return listed_;
  }
  std::vector<std::string> verbs() {
    std::lock_guard lock(mu_);
    return verbs_;
  }

 private:
  void serve(kt::FakePeer& p) {
    json first = p.ReadRequest();
    if (!first.is_object()) return;
    bool remote = first.value("verb", "") == "open-host-connection";
    if (remote) {
      p.Reply(first["id"], json{{"host", "box"}});
      first = p.ReadRequest();
    }
    p.Reply(first["id"], json{{"protocol", 1}, {"daemon_version", remote ? "remote" : "local"}, {"pid", 1}});
    const std::string tag = remote ? "box" : "local";
    while (true) {
      json req = p.ReadRequest(200);
      if (req.is_null()) {
        if (stopping_ || p.WaitClosed(0)) return;
        continue;
      }
      std::string verb = req.value("verb", "");
      json result = json::object();
      {
        std::lock_guard lock(mu_);
        verbs_.push_back(tag + " " + verb);
        if (verb == "list-hosts" && !remote) {
          ++listed_;
          result = {{"hosts", {{{"host", "box"}, {"status", "up"}, {"load1", load_}, {"instance", "i-box"}}}}};
        }
      }
      if (verb == "list-sessions") {
        result = {{"sessions", {{{"id", tag + "-s"}, {"name", tag + " work"}}}}};
      } else if (verb == "list-windows") {
        result = {{"windows", {{{"window_id", tag + "-p"}, {"name", "sh"}, {"focused", true}, {"workspace", 1}}}},
                  {"current_workspace", 1}};
      }
      p.Reply(req["id"], result);
    }
  }

  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  double load_ = 0.42;
  int listed_ = 0;
  std::vector<std::string> verbs_;
  kt::FakeDaemon d_;
};

APP_TEST(Hosts, AScriptedDaemonAndItsLinkedHostMerge) {
  runtimeDir rt;
  linkedDaemon daemon(rt.dir());

  scene s;
  s.a->connectHost(s.a->local());
  ASSERT_TRUE(s.until([&] {
    return s.a->hosts.size() == 2 && s.a->hosts[1]->conn == connReady && s.a->sessionByID("box-s") != nullptr &&
           s.a->sessionByID("local-s") != nullptr;
  })) << s.a->hosts.size() << " hosts, " << s.a->st.Sessions.size() << " sessions";
  auto box = s.a->hosts[1];
  EXPECT_EQ(s.a->local()->daemonApp, "local");
  EXPECT_EQ(box->daemonApp, "remote");
  // Local items first, then the other machine's; each id owned by its host.
  ASSERT_EQ(s.a->st.Sessions.size(), 2u);
  EXPECT_EQ(s.a->st.Sessions[0].ID, "local-s");
  EXPECT_EQ(s.a->st.Sessions[1].ID, "box-s");
  ASSERT_EQ(s.a->st.Sessions[1].Panes.size(), 1u);
  EXPECT_EQ(s.a->hostOf(s.a->st.Sessions[1].Panes[0].ID), box) << s.a->st.Sessions[1].Panes[0].ID;
  EXPECT_EQ(s.a->hostOf(s.a->st.Sessions[0].Panes[0].ID), s.a->local());
  EXPECT_EQ(s.a->hostedName(s.a->st.Sessions[1]), "box work · box");
  EXPECT_TRUE(s.a->selected == "local-s" || s.a->selected == "box-s") << "the first state selects a session";
  EXPECT_EQ(s.a->local()->label(), dravo::locales::HostThisComputer());
  EXPECT_EQ(s.a->local()->conn, connReady);
  EXPECT_EQ(box->label(), "box");
  EXPECT_EQ(box->conn, connReady);

  // The same reports, or reports changed only where nothing shows, post nothing; a shown
  // change does.
  const int applied = s.a->ss().redraws;
  const int listed = daemon.listed();
  daemon.setLoad(0.44);
  s.a->refreshHosts();
  ASSERT_TRUE(s.until([&] { return daemon.listed() == listed + 1; }));
  daemon.setLoad(0.46);
  s.a->refreshHosts();
  ASSERT_TRUE(s.until([&] { return box->rep.Load1 == 0.46; }));
  EXPECT_EQ(s.a->ss().redraws, applied + 1);

  // The daemon heard the handshake, the subscription and the host list.
  auto verbs = daemon.verbs();
  for (const char* want : {"local subscribe", "local list-hosts", "box subscribe"}) {
    EXPECT_NE(std::find(verbs.begin(), verbs.end(), want), verbs.end()) << want;
  }
  // Every 60 s while a host is known, the reports are fetched again.
  const int before = daemon.listed();
  s.sched.Advance(hostsEvery);
  ASSERT_TRUE(s.until([&] { return daemon.listed() == before + 1; }));
}

// A local daemon whose process id and sessions the test sets, and which hangs up on every
// client when asked, as a daemon that restarts or is out of reach does.
class lossDaemon {
 public:
  lossDaemon(const std::string& dir, int64_t pid, std::vector<std::string> sessions)
      : pid_(pid), sessions_(std::move(sessions)), d_(dir + "/kelvo.sock", [this](kt::FakePeer& p, int) { serve(p); }) {}
  ~lossDaemon() { stopping_ = true; }

  // Every connection ends; the next ones meet this process and these sessions.
  void hangUp(int64_t pid, std::vector<std::string> sessions) {
    pid_ = pid;
    sessions_.Set(std::move(sessions));
    ++era_;
  }

 private:
  void serve(kt::FakePeer& p) {
    const int era = era_;
    // What this daemon holds; the next one's are set before it hangs up.
    const std::vector<std::string> sessions = sessions_.Get();
    if (p.AcceptHello(json{{"protocol", 1}, {"daemon_version", "test"}, {"pid", pid_.load()}}).is_null()) return;
    // The event watch ends first, which ends the client: a rebuild under way on another
    // connection is answered whole, and dropped by the ended client.
    bool watch = false;
    while (!(watch && era != era_)) {
      json req = p.ReadRequest(50);
      if (req.is_null()) {
        if (stopping_ || era != era_ || p.WaitClosed(0)) return;
        continue;
      }
      const std::string verb = req.value("verb", "");
      watch = watch || verb == "subscribe";
      json result = json::object();
      if (verb == "list-sessions") {
        json list = json::array();
        for (const auto& id : sessions) list.push_back({{"id", id}, {"name", id}});
        result = {{"sessions", list}};
      } else if (verb == "list-windows") {
        const std::string name = req["params"].value("session", "");
        result = {{"windows", {{{"window_id", name + "-p"}, {"name", "sh"}, {"focused", true}, {"workspace", 1}}}},
                  {"current_workspace", 1}};
      }
      p.Reply(req["id"], result);
    }
  }

  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> pid_;
  std::atomic<int> era_{0};
  kt::Locked<std::vector<std::string>> sessions_;
  kt::FakeDaemon d_;
};

// Dials the local daemon without ever starting one, noting whether each dial was allowed to.
struct startWatch {
  kt::Locked<std::vector<bool>> starts;
  appDeps deps() {
    appDeps d;
    d.connect = [this](bool noStart) {
      starts.Push(!noStart);
      return client::Connect(true);
    };
    return d;
  }
  size_t dials() { return starts.Get().size(); }
};

std::vector<std::string> sessionIDs(const App& a) {
  std::vector<std::string> out;
  for (const auto& s : a.st.Sessions) out.push_back(s.ID);
  return out;
}

APP_TEST(Hosts, ADroppedLocalDaemonIsJudgedByWhatAnswers) {
  const std::vector<std::string> held{"s1", "s2"};
  struct row {
    const char* name;
    int64_t pid;                             // of the daemon that answers the redial
    std::vector<std::string> sessions;       // it holds
    std::optional<daemonLoss> loss;          // the window then tells
    std::vector<std::string> shown;          // the sessions then shown
  } rows[] = {
      {"the same daemon back", 100, held, std::nullopt, held},
      {"another daemon without them", 200, {}, daemonLoss{2, true}, {}},
      {"another daemon that kept one", 200, {"s2", "s3"}, std::nullopt, {"s2", "s3"}},
      {"another daemon that kept them", 200, held, std::nullopt, held},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    runtimeDir rt;
    lossDaemon daemon(rt.dir(), 100, held);
    startWatch w;
    scene s(w.deps());
    const hostPtr local = s.a->local();
    s.a->connectHost(local);
    ASSERT_TRUE(s.until([&] { return local->conn == connReady && sessionIDs(*s.a) == held; }));

    daemon.hangUp(r.pid, r.sessions);
    ASSERT_TRUE(s.until([&] { return !local->cl && local->lost.has_value(); }));
    s.sched.Advance(300ms);
    ASSERT_TRUE(s.until([&] { return local->conn == connReady && !local->lost && sessionIDs(*s.a) == r.shown; }))
        << ::testing::PrintToString(sessionIDs(*s.a));
    EXPECT_EQ(local->loss.has_value(), r.loss.has_value());
    if (local->loss && r.loss) {
      EXPECT_EQ(local->loss->ended, r.loss->ended);
      EXPECT_EQ(local->loss->replaced, r.loss->replaced);
    }
    EXPECT_EQ(w.starts.Get(), (std::vector<bool>{true, false})) << "the redial starts no daemon";
    EXPECT_EQ(s.a->pendingToast.empty(), r.name != std::string("another daemon that kept one"));
  }
}

APP_TEST(Hosts, ALocalDaemonThatIsGoneIsNamedAndStartedOnlyWhenAsked) {
  runtimeDir rt;
  auto daemon = std::make_unique<lossDaemon>(rt.dir(), 100, std::vector<std::string>{"s1", "s2"});
  startWatch w;
  scene s(w.deps());
  const hostPtr local = s.a->local();
  s.a->connectHost(local);
  ASSERT_TRUE(s.until([&] { return local->conn == connReady && s.a->st.Sessions.size() == 2; }));
  s.a->selected = "s1";

  // Killed: its socket stays, and nothing listens on it.
  daemon.reset();
  ASSERT_TRUE(s.until([&] { return !local->cl; }));
  s.sched.Advance(300ms);
  for (size_t dial = 2; dial <= 5; ++dial) {
    ASSERT_TRUE(s.until([&] { return w.dials() == dial && !local->dialing; })) << dial;
    if (dial == 5) break;
    // The quick redials say nothing yet.
    EXPECT_FALSE(local->loss.has_value()) << dial;
    EXPECT_EQ(s.a->st.Sessions.size(), 2u) << dial;
    s.sched.Advance(s.nextWait());
  }
  ASSERT_TRUE(local->loss.has_value());
  EXPECT_EQ(local->loss->ended, 2);
  EXPECT_FALSE(local->loss->replaced);
  EXPECT_FALSE(local->lost.has_value());
  EXPECT_TRUE(s.a->st.Sessions.empty()) << "the ended sessions left";
  EXPECT_EQ(s.a->selected, "");
  EXPECT_EQ(w.starts.Get(), (std::vector<bool>{true, false, false, false, false}));
  s.sched.Advance(1h);
  EXPECT_EQ(w.dials(), 5u) << "nothing more until the person asks";

  // Asked, the dial may start a daemon, and the loss is told no more once one answers.
  daemon = std::make_unique<lossDaemon>(rt.dir(), 300, std::vector<std::string>{});
  s.a->startAfterLoss(local);
  ASSERT_TRUE(s.until([&] { return local->conn == connReady && local->loaded; }));
  EXPECT_EQ(w.starts.Get().back(), true);
  EXPECT_FALSE(local->loss.has_value());
}

APP_TEST(Hosts, ADaemonRestartedByTheAppIsNoLoss) {
  runtimeDir rt;
  lossDaemon daemon(rt.dir(), 100, {"s1"});
  startWatch w;
  scene s(w.deps());
  const hostPtr local = s.a->local();
  s.a->connectHost(local);
  ASSERT_TRUE(s.until([&] { return local->conn == connReady && s.a->st.Sessions.size() == 1; }));
  local->restarting = true;
  daemon.hangUp(200, {});
  ASSERT_TRUE(s.until([&] { return !local->cl; }));
  EXPECT_FALSE(local->lost.has_value());
  s.sched.Advance(300ms);
  ASSERT_TRUE(s.until([&] { return local->conn == connReady && s.a->st.Sessions.empty(); }));
  EXPECT_FALSE(local->loss.has_value());
  EXPECT_FALSE(local->restarting);
  EXPECT_TRUE(s.a->pendingToast.empty());
}

}  // namespace
}  // namespace dravo::app
