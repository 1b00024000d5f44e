// The event watch, the emitter and the rebuild against the stand-in daemon, which each test
// starts on a socket of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/filepath.h"
#include "base/timer.h"
#include "base/xdg.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/keeper.h"
#include "internal/dravo/client/stream.h"
#include "internal/session/verb_client.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

class Daemon {
 public:
  explicit Daemon(std::map<std::string, std::string> extra = {})
      : tmp_("dravo-watch"),
        env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "DRAVO_HOME"}) {
    auto e = sk::BaseEnv(tmp_.path());
    for (auto& [k, v] : extra) e[k] = v;
    proc_ = std::make_unique<sk::DaemonProcess>(e, tmp_.path() + "/run/kelvo/kelvo.sock");
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Set("DRAVO_HOME", tmp_.path() + "/app");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
  }
  bool Start() { return proc_->Start(); }
  void Stop() { proc_->Stop(); }

 private:
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<sk::DaemonProcess> proc_;
};

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds wait = 15s) {
  return base::testutil::Eventually(ok, wait);
}

// Every message the client hands to the app.
class Recorder {
 public:
  void Attach(Client& c) {
    c.OnEvent([this](const proto::Message& m) {
      std::lock_guard lock(mu_);
      msgs_.push_back(m);
    });
  }
  std::vector<proto::Message> All() {
    std::lock_guard lock(mu_);
    return msgs_;
  }
  int States() {
    int n = 0;
    for (const auto& m : All()) n += m.Event == "state" ? 1 : 0;
    return n;
  }
  std::optional<proto::State> LastState() {
    auto all = All();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->Event == "state" && it->State) return *it->State;
    }
    return std::nullopt;
  }
  // Whether the option's daemon event with that value has been handed on.
  bool HasOption(const std::string& key, const std::string& value) {
    for (const auto& m : All()) {
      if (m.Daemon && m.Daemon->Type == "option-set" && m.Daemon->Key == key &&
          m.Daemon->Value == value) {
        return true;
      }
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<proto::Message> msgs_;
};

// The rebuild's windows on a manual clock: a rebuild runs only when the test closes the open
// window, so how many come of a burst never depends on how fast the machine is.
class ManualRebuilds {
 public:
  // Set before the first "subscribe", which starts the emitter.
  void Drive(Client& c) { c.state().scheduler = &sched_; }
  // Closes the window that is open and waits for the one state it gives.
  bool Flush(Recorder& rec) {
    int before = rec.States();
    if (!base::testutil::Eventually([&] { return sched_.Pending() == 1; })) return false;
    sched_.Advance(30ms);
    return base::testutil::Eventually([&] { return rec.States() == before + 1; });
  }
  // Whether no window is open nor about to open: nothing asked for a rebuild.
  bool Quiet(Client& c) { return sched_.Pending() == 0 && !c.state().rebuilds.TakeWake(); }

 private:
  base::FakeClock clock_;
  base::ManualScheduler sched_{clock_};
};

const proto::Session* findSession(const proto::State& st, const std::string& id) {
  for (const auto& s : st.Sessions) {
    if (s.ID == id) return &s;
  }
  return nullptr;
}

struct created {
  std::string name;
  std::string id;
};

created newSession(Client& c) {
  created out;
  auto raw = c.verb("new-session", base::json::Object{{"window", true}});
  EXPECT_TRUE(raw.has_value()) << raw.error().Message();
  if (!raw) return out;
  base::json::Value v;
  EXPECT_TRUE(base::json::Unmarshal(raw->text, v).has_value());
  out.name = v["session"].string_value();
  out.id = v["session_id"].string_value();
  return out;
}

class WatchTest : public ::testing::Test {
 protected:
  void Start(std::map<std::string, std::string> extra = {}) {
    d_ = std::make_unique<Daemon>(std::move(extra));
    ASSERT_TRUE(d_->Start());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    c_ = *c;
    rec_.Attach(*c_);
  }
  void TearDown() override {
    if (c_) (void)c_->Close();
    // The watch's tasks hold the client until they have stopped; the test ends after them.
    std::weak_ptr<Client> gone = c_;
    c_.reset();
    EXPECT_TRUE(eventually([&] { return gone.expired(); }));
    if (d_) d_->Stop();
  }
  void Subscribe() {
    base::json::Raw r;
    auto st = c_->Call("subscribe", base::json::Value(nullptr), &r);
    ASSERT_TRUE(st.has_value()) << st.error().Message();
  }
  // The watch subscribes on a task of its own and then rebuilds once: the state after the
  // method's own one shows that events now come through.
  void SubscribeAndWait() {
    Subscribe();
    ASSERT_TRUE(eventually([&] { return rec_.States() >= 2; }));
  }
  // The same with the rebuilds driven by hand: the method's own state, then the first rebuild.
  void SubscribeAndFlush() {
    manual_.Drive(*c_);
    Subscribe();
    ASSERT_TRUE(eventually([&] { return rec_.States() == 1; }));
    ASSERT_TRUE(manual_.Flush(rec_));
  }
  ManualRebuilds manual_;
  std::unique_ptr<Daemon> d_;
  std::shared_ptr<Client> c_;
  Recorder rec_;
};

TEST_F(WatchTest, CreatedSessionAppearsInNextState) {
  Start();
  Subscribe();
  ASSERT_TRUE(eventually([&] { return rec_.States() >= 1; }));
  created s = newSession(*c_);
  ASSERT_FALSE(s.id.empty());
  ASSERT_TRUE(eventually([&] {
    auto st = rec_.LastState();
    return st && findSession(*st, s.id) != nullptr;
  }));
  auto st = rec_.LastState();
  const proto::Session* got = findSession(*st, s.id);
  EXPECT_EQ(got->Name, "");  // a generated name
  EXPECT_EQ(got->Project, "sessions");
  ASSERT_FALSE(st->Projects.empty());
  EXPECT_EQ(st->Projects[0].Name, "Sessions");
  EXPECT_EQ(got->Workspace, 1);
  EXPECT_EQ(got->Panes.size(), 1u);
  EXPECT_EQ(got->Lead, got->Panes[0].ID);
  EXPECT_EQ(c_->state().nameOf(s.id), s.name);
  EXPECT_EQ(c_->state().sessionOf(s.name), s.id);
  // A second subscribe starts no second watch but delivers the state again.
  int before = rec_.States();
  Subscribe();
  EXPECT_TRUE(eventually([&] { return rec_.States() > before; }));
}

TEST_F(WatchTest, SplitPlacesTheNewPaneBesideTheFocus) {
  Start();
  created s = newSession(*c_);
  ASSERT_FALSE(s.id.empty());
  ASSERT_TRUE(c_->verb("set-layout-state", base::json::Object{{"session", s.name},
                                                              {"workspace", int64_t{1}},
                                                              {"mode", "bsp"},
                                                              {"tiling", true}})
                  .has_value());
  auto first = c_->state().build();
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  const proto::Session* one = findSession(*first, s.id);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->Panes.size(), 1u);
  EXPECT_FALSE(one->Layout);  // a single pane has no layout
  EXPECT_EQ(one->LayoutMode, "bsp");
  std::string a = one->Panes[0].ID;
  // One 160 x 45 pane: the next automatic split goes side by side, not below.
  auto hint = c_->AutoSplitDown(s.id, a);
  EXPECT_TRUE(hint.ok);
  EXPECT_FALSE(hint.down);
  EXPECT_FALSE(c_->AutoSplitDown("no-such-session", a).ok);

  ASSERT_TRUE(c_->verb("new-window", base::json::Object{{"session", s.name}}).has_value());
  auto second = c_->state().build();
  ASSERT_TRUE(second.has_value());
  const proto::Session* two = findSession(*second, s.id);
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(two->Panes.size(), 2u);
  ASSERT_TRUE(two->Layout);
  // 160 x 45 halves are comfortable: side by side, the new pane after the focused one.
  EXPECT_TRUE(two->Layout->Row);
  EXPECT_EQ(proto::Panes(two->Layout)[0], a);
  // The daemon got the tree.
  auto raw = c_->verb("layout-tree", base::json::Object{{"session", s.name},
                                                        {"workspace", int64_t{1}}});
  ASSERT_TRUE(raw.has_value());
  base::json::Value v;
  ASSERT_TRUE(base::json::Unmarshal(raw->text, v).has_value());
  EXPECT_EQ(v["tree"]["root"]["split_type"].AsInt64().value_or(0), 1);
  EXPECT_EQ(v["leaves"].object().size(), 2u);
  // The layout is remembered for the session and can be sent back edited.
  {
    std::lock_guard lock(c_->state().mu);
    EXPECT_TRUE(c_->state().layouts.contains(s.id));
  }
  auto flipped = proto::Clone(two->Layout);
  flipped->Row = false;
  EXPECT_TRUE(c_->writeTree(s.id, flipped));
  auto third = c_->state().build();
  ASSERT_TRUE(third.has_value());
  EXPECT_FALSE(findSession(*third, s.id)->Layout->Row);
  EXPECT_FALSE(c_->writeTree("no-such-session", flipped));
}

// A split the person asked for decides where the next pane goes, for five seconds.
TEST_F(WatchTest, PendingSplitCountsForFiveSeconds) {
  Start();
  base::FakeClock clock;
  c_->state().clock = &clock;
  created s = newSession(*c_);
  ASSERT_TRUE(c_->verb("set-layout-state", base::json::Object{{"session", s.name},
                                                              {"workspace", int64_t{1}},
                                                              {"mode", "bsp"},
                                                              {"tiling", true}})
                  .has_value());
  auto st = c_->state().build();
  ASSERT_TRUE(st.has_value());
  std::string a = findSession(*st, s.id)->Panes.at(0).ID;
  struct Case {
    const char* name;
    base::Duration age;
    bool wantRow;
    bool newFirst;
  } cases[] = {
      {"fresh: above the target", std::chrono::seconds(1), false, true},
      {"stale: placed by the general rule", std::chrono::seconds(6), true, false},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(c_->state().mu);
      c_->state().pending[s.id] = pendingSplit{a, layout::kPreselectUp, clock.Now()};
    }
    clock.Advance(c.age);
    ASSERT_TRUE(c_->verb("new-window", base::json::Object{{"session", s.name}}).has_value());
    auto next = c_->state().build();
    ASSERT_TRUE(next.has_value());
    const proto::Session* got = findSession(*next, s.id);
    ASSERT_TRUE(got && got->Layout) << c.name;
    EXPECT_EQ(got->Layout->Row, c.wantRow) << c.name;
    std::vector<std::string> order = proto::Panes(got->Layout);
    ASSERT_EQ(order.size(), 2u) << c.name;
    EXPECT_EQ(order[1] == a, c.newFirst) << c.name;
    {
      std::lock_guard lock(c_->state().mu);
      EXPECT_FALSE(c_->state().pending.contains(s.id)) << c.name;  // spent either way
    }
    // Back to one pane for the next case.
    for (const std::string& id : order) {
      if (id != a) {
        ASSERT_TRUE(c_->verb("close-window", base::json::Object{{"session", s.name},
                                                                {"window", id}})
                        .has_value());
      }
    }
    ASSERT_TRUE(c_->state().build().has_value());
  }
}

// A floated pane docked again returns to the slot it left, and the slot is spent.
TEST_F(WatchTest, DockedPaneReturnsToItsSlot) {
  Start();
  created s = newSession(*c_);
  auto bsp = base::json::Object{{"session", s.name}, {"workspace", int64_t{1}},
                                {"mode", "bsp"}, {"tiling", true}};
  ASSERT_TRUE(c_->verb("set-layout-state", bsp).has_value());
  ASSERT_TRUE(c_->state().build().has_value());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c_->verb("new-window", base::json::Object{{"session", s.name}}).has_value());
    ASSERT_TRUE(c_->state().build().has_value());
  }
  auto before = c_->state().build();
  ASSERT_TRUE(before.has_value());
  proto::LayoutPtr whole = findSession(*before, s.id)->Layout;
  ASSERT_EQ(proto::Panes(whole).size(), 3u);
  std::string a = proto::Panes(whole)[0];
  {
    std::lock_guard lock(c_->state().mu);
    const treeInfo& ti = c_->state().trees[s.id];
    ASSERT_TRUE(ti.tree && ti.tree->Root);
    auto slot = slotOf(&*ti.tree->Root, ti.leaves, a);
    ASSERT_TRUE(slot.has_value());
    c_->state().floated[a] = *slot;
  }
  auto setFloating = [&](bool on) {
    base::json::Array wins{base::json::Object{{"window", a}, {"x", int64_t{2}}, {"y", int64_t{2}},
                                              {"width", int64_t{30}}, {"height", int64_t{8}},
                                              {"floating", on}}};
    return c_->verb("set-layout-state", base::json::Object{{"session", s.name},
                                                           {"workspace", int64_t{1}},
                                                           {"windows", wins}});
  };
  ASSERT_TRUE(setFloating(true).has_value());
  auto floating = c_->state().build();
  ASSERT_TRUE(floating.has_value());
  EXPECT_EQ(proto::Panes(findSession(*floating, s.id)->Layout).size(), 2u);
  ASSERT_TRUE(setFloating(false).has_value());
  auto docked = c_->state().build();
  ASSERT_TRUE(docked.has_value());
  proto::LayoutPtr back = findSession(*docked, s.id)->Layout;
  EXPECT_TRUE(proto::SameShape(back, whole));
  EXPECT_DOUBLE_EQ(back->Ratio, whole->Ratio);
  std::lock_guard lock(c_->state().mu);
  EXPECT_FALSE(c_->state().floated.contains(a));
}

// However slowly the burst comes, its events join the window that is open: one rebuild.
TEST_F(WatchTest, BurstGivesOneRebuild) {
  Start({{"KELVO_STANDIN_MOVE_BURST", "100"}});
  created s = newSession(*c_);
  SubscribeAndFlush();
  int before = rec_.States();
  auto st = c_->state().build();
  ASSERT_TRUE(st.has_value());
  std::string pane = findSession(*st, s.id)->Panes.at(0).ID;
  ASSERT_TRUE(c_->verb("move-window", base::json::Object{{"session", s.name},
                                                         {"window", pane},
                                                         {"workspace", int64_t{2}}})
                  .has_value());
  // A theme option's event follows the burst on the same line and asks for no rebuild: once
  // it is handed on, the watch has read every move.
  ASSERT_TRUE(c_->verb("set-option", base::json::Object{{"session", s.name},
                                                        {"key", "appearance.theme"},
                                                        {"value", "dawn"}})
                  .has_value());
  ASSERT_TRUE(eventually([&] { return rec_.HasOption("appearance.theme", "dawn"); }));
  EXPECT_EQ(rec_.States(), before);
  ASSERT_TRUE(manual_.Flush(rec_));
  auto last = rec_.LastState();
  const proto::Session* got = last ? findSession(*last, s.id) : nullptr;
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(got->Panes.empty());
  EXPECT_EQ(got->Others.size(), 1u);
  EXPECT_TRUE(manual_.Quiet(*c_));
  EXPECT_EQ(rec_.States(), before + 1);
}

TEST_F(WatchTest, ThemeOptionsAndRefusedTypes) {
  // A daemon that does not know two of the types still gets the other 28.
  Start({{"KELVO_STANDIN_REFUSE_EVENTS", "fan-verdict,window-cwd"}});
  created s = newSession(*c_);
  SubscribeAndWait();
  auto opt = [&](const char* key, const char* value) {
    return c_->verb("set-option", base::json::Object{{"session", s.name}, {"key", key},
                                                     {"value", value}});
  };
  ASSERT_TRUE(opt("status.left", "x").has_value());
  ASSERT_TRUE(opt("appearance.theme_light", "dawn").has_value());
  ASSERT_TRUE(eventually([&] {
    for (const auto& m : rec_.All()) {
      if (m.Event == "daemon" && m.Daemon && m.Daemon->Key == "appearance.theme_light") {
        return m.Daemon->Type == "option-set" && m.Daemon->Value == "dawn";
      }
    }
    return false;
  }));
  // The daemon writes events in order: the other option's event came first and was dropped.
  for (const auto& m : rec_.All()) {
    if (m.Daemon) {
      EXPECT_NE(m.Daemon->Key, "status.left");
    }
  }
  auto bad = c_->SetThemeOption("status.left", "x");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "status.left is not a theme option");
  // Window events are forwarded to the app.
  ASSERT_TRUE(c_->verb("new-window", base::json::Object{{"session", s.name}}).has_value());
  EXPECT_TRUE(eventually([&] {
    for (const auto& m : rec_.All()) {
      if (m.Daemon && m.Daemon->Type == "window-created" && m.Daemon->Session == s.name) {
        return true;
      }
    }
    return false;
  }));
}

TEST_F(WatchTest, SubscribeKnownDropsRefusedTypes) {
  Start({{"KELVO_STANDIN_REFUSE_EVENTS", "transcript,bell"}});
  auto vc = kelvo::session::DialVerbClientAs(Version());
  ASSERT_TRUE(vc.has_value());
  EXPECT_TRUE(subscribeKnown(**vc, {"bell", "session-created", "transcript", "bell"}).has_value());
  auto all = kelvo::session::DialVerbClientAs(Version());
  ASSERT_TRUE(all.has_value());
  // Every type refused: the last, empty subscription decides.
  EXPECT_TRUE(subscribeKnown(**all, {"bell", "transcript"}).has_value());
}

TEST_F(WatchTest, DroppedLinkEndsTheClient) {
  Start();
  SubscribeAndFlush();  // the watch and its emitter run
  d_->Stop();
  ASSERT_TRUE(eventually([&] { return c_->Done()->Closed(); }));
  // The emitter has stopped: a wake-up is not even taken in.
  ASSERT_TRUE(eventually([&] { return c_->state().rebuilds.Closed(); }));
  c_->Refresh();
  EXPECT_FALSE(c_->state().rebuilds.TakeWake());
}

TEST_F(WatchTest, ExitedPanesVanishAndAreClosed) {
  Start();
  created s = newSession(*c_);
  ASSERT_FALSE(s.id.empty());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c_->verb("new-window",
                         base::json::Object{{"session", s.name},
                                            {"command", base::json::Array{"/bin/sh", "-c",
                                                                          "exit 3"}}})
                    .has_value());
  }
  // Both short-lived panes vanish from the state, and the daemon is asked to close them.
  ASSERT_TRUE(eventually([&] {
    auto st = c_->state().build();
    if (!st) return false;
    const proto::Session* got = findSession(*st, s.id);
    if (got == nullptr || got->Panes.size() != 1) return false;
    auto raw = c_->verb("list-windows", base::json::Object{{"session", s.name}});
    windowsReply wl;
    return raw && base::json::Unmarshal(raw->text, wl).has_value() && wl.windows.size() == 1;
  }));
}


// A scripted daemon on a temporary socket: it answers the verbs a rebuild sends from a
// fixed table and writes the event lines a test hands it to the subscribed connection.
class ScriptedDaemon {
 public:
  ScriptedDaemon() : tmp_("dravo-scripted"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET",
                                                   "KELVO_SERVER", "HOME", "DRAVO_HOME"}) {
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path());
    env_.Set("DRAVO_HOME", tmp_.path() + "/app");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    std::string dir = tmp_.path() + "/run/kelvo";
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(tmp_.path() + "/run", std::filesystem::perms::owner_all);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = dir + "/kelvo.sock";
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listen_, 16), 0);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~ScriptedDaemon() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptor_.join();
    std::vector<int> fds;
    {
      std::lock_guard lock(mu_);
      fds = conns_;
    }
    for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : workers_) t.join();
    for (int fd : fds) ::close(fd);
  }
  // Writes one event line to the subscribed connection.
  void Event(const sk::json& e) {
    std::lock_guard lock(mu_);
    ASSERT_GE(events_, 0);
    writeAll(events_, e.dump() + "\n");
  }
  int Count(const std::string& verb) {
    std::lock_guard lock(mu_);
    return counts_[verb];
  }
  std::vector<sk::json> Requests(const std::string& verb) {
    std::lock_guard lock(mu_);
    std::vector<sk::json> out;
    for (const auto& r : requests_) {
      if (r["verb"] == verb) out.push_back(r["params"]);
    }
    return out;
  }
  // Answers in place of the fixed table when it returns a value; set before connecting.
  std::function<std::optional<sk::json>(const std::string&, const sk::json&)> script;
  bool Subscribed() {
    std::lock_guard lock(mu_);
    return events_ >= 0;
  }

 private:
  static void writeAll(int fd, std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      s.remove_prefix(static_cast<size_t>(n));
    }
  }
  void acceptLoop() {
    while (true) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mu_);
      conns_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }
  sk::json answer(const std::string& verb, const sk::json& params) {
    if (verb != "hello" && script) {
      if (auto r = script(verb, params)) return *r;
    }
    if (verb == "hello") {
      return {{"protocol", 1}, {"min_protocol", 1}, {"daemon_version", "scripted"},
              {"pid", ::getpid()}};
    }
    if (verb == "get-option") {
      std::string key = params.value("key", "");
      return {{"value", "night"}, {"source", key == "appearance.theme" ? "session" : "global"}};
    }
    if (verb == "list-sessions") {
      return {{"sessions", {{{"id", "sid1"}, {"name", "work"}}}}};
    }
    if (verb == "list-windows") {
      return {{"windows", {{{"window_id", "p9"}, {"workspace", 1}}}},
              {"focused_window_id", "p9"},
              {"current_workspace", 1}};
    }
    return sk::json::object();
  }
  void serve(int fd) {
    std::string buf;
    char chunk[4096];
    while (true) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buf.append(chunk, static_cast<size_t>(n));
      size_t nl;
      while ((nl = buf.find('\n')) != std::string::npos) {
        sk::json req = sk::json::parse(buf.substr(0, nl), nullptr, false);
        buf.erase(0, nl + 1);
        std::string verb = req.value("verb", "");
        sk::json params = req.contains("params") ? req["params"] : sk::json::object();
        sk::json result = answer(verb, params);
        sk::json reply = {{"id", req.value("id", 0)}};
        // A scripted answer with an "error" member is sent as the verb's error.
        if (result.is_object() && result.contains("error")) {
          reply["error"] = result["error"];
        } else {
          reply["result"] = result;
        }
        std::lock_guard lock(mu_);
        ++counts_[verb];
        requests_.push_back({{"verb", verb}, {"params", params}});
        writeAll(fd, reply.dump() + "\n");
        if (verb == "subscribe") events_ = fd;
      }
    }
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  int listen_ = -1;
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
  std::map<std::string, int> counts_;
  std::vector<sk::json> requests_;
  int events_ = -1;
};

TEST(WatchEvents, SubscribeRetriesPerRefusedType) {
  ScriptedDaemon d;
  std::string foreign;
  d.script = [&](const std::string& verb, const sk::json& params) -> std::optional<sk::json> {
    if (verb != "subscribe") return std::nullopt;
    std::string refused = foreign;
    for (const auto& t : params["types"]) {
      if (t == "fan-verdict") refused = "fan-verdict";
    }
    if (refused.empty()) return sk::json::object();
    return sk::json{{"error", {{"code", "invalid_params"},
                               {"message", "unknown event type " + refused}}}};
  };
  auto vc = kelvo::session::DialVerbClientAs(Version());
  ASSERT_TRUE(vc.has_value()) << vc.error().Message();
  ASSERT_TRUE(subscribeKnown(**vc, watchTypes()).has_value());
  auto reqs = d.Requests("subscribe");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["types"].size(), 30u);
  std::vector<std::string> want = watchTypes();
  std::erase(want, "fan-verdict");
  EXPECT_EQ(reqs[1]["types"].get<std::vector<std::string>>(), want);

  // A refusal naming a type that was not asked for comes back at once.
  foreign = "zz-top";
  auto again = kelvo::session::DialVerbClientAs(Version());
  ASSERT_TRUE(again.has_value());
  auto st = subscribeKnown(**again, {"bell"});
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("unknown event type zz-top"), std::string::npos);
  EXPECT_EQ(d.Requests("subscribe").size(), 3u);
}

TEST(WatchEvents, SessionOptionCountsOnlySessionTexts) {
  ScriptedDaemon d;
  d.script = [&](const std::string& verb, const sk::json& params) -> std::optional<sk::json> {
    if (verb != "get-option") return std::nullopt;
    std::string key = params.value("key", "");
    if (key == "text") return sk::json{{"value", "night"}, {"source", "session"}};
    if (key == "global") return sk::json{{"value", "night"}, {"source", "global"}};
    if (key == "null") return sk::json{{"value", nullptr}, {"source", "session"}};
    if (key == "number") return sk::json{{"value", 5}, {"source", "session"}};
    return sk::json{{"error", {{"code", "invalid_params"}, {"message", "no such option"}}}};
  };
  auto vc = kelvo::session::DialVerbClientAs(Version());
  ASSERT_TRUE(vc.has_value()) << vc.error().Message();
  EXPECT_EQ(sessionOption(**vc, "text"), std::optional<std::string>("night"));
  for (const char* key : {"global", "null", "number", "missing"}) {
    EXPECT_FALSE(sessionOption(**vc, key).has_value()) << key;
  }
}

TEST(Rebuild, RowsBecomeTheState) {
  ScriptedDaemon d;
  auto row = [](const char* id, int ws) { return sk::json{{"window_id", id}, {"workspace", ws}}; };
  d.script = [&](const std::string& verb, const sk::json& params) -> std::optional<sk::json> {
    std::string name = params.value("session", "");
    if (verb == "list-sessions") {
      return sk::json{{"sessions",
                       {{{"id", "a"}, {"name", "session-7"}, {"space", "zeta"}},
                        {{"id", "b"}, {"name", "work"}, {"dir", "~/w"}},
                        {{"id", "c"}, {"name", "broken"}, {"space", "alpha"}},
                        {{"id", "d"}, {"name", "more"}, {"space", "zeta"}}}}};
    }
    if (verb == "list-windows" && name == "broken") {
      return sk::json{{"error", {{"code", "session_not_found"}, {"message", "gone"}}}};
    }
    if (verb == "list-windows" && name == "work") {
      sk::json waiting = row("w1", 2);
      waiting["agent_state"] = "needs_input";
      sk::json failed = row("w2", 2);
      failed["agent_state"] = "errored";
      sk::json minimized = row("m", 1);
      minimized["minimized"] = true;
      minimized["agent_state"] = "working";
      sk::json scratch = row("s1", 1000);
      scratch["scratch"] = true;
      scratch["scratch_name"] = "scratch";
      sk::json otherScratch = row("s2", 1000);
      otherScratch["scratch"] = true;
      otherScratch["scratch_name"] = "notes";
      sk::json railed = row("r", 1);
      railed["rail"] = "left";
      sk::json kept = row("x", 3);
      kept["exited"] = true;
      kept["keep_open"] = true;
      return sk::json{{"windows", {row("p", 1), minimized, waiting, failed, scratch,
                                   otherScratch, railed, kept}},
                      {"focused_window_id", "p"},
                      {"current_workspace", 0}};
    }
    if (verb == "list-windows") {
      return sk::json{{"windows", {row(("p-" + name).c_str(), 1)}}, {"current_workspace", 1}};
    }
    if (verb == "session-info" && name == "work") {
      return sk::json{{"num_workspaces", 9},
                      {"workspace_order", {3, 1}},
                      {"workspace_names", {{"3", "done"}, {"x", "bad"}, {"2", ""}}}};
    }
    return std::nullopt;
  };
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  auto st = (*c)->state().build();
  ASSERT_TRUE(st.has_value()) << st.error().Message();

  std::vector<std::string> projects;
  for (const auto& p : st->Projects) projects.push_back(p.ID);
  // "sessions" first, then byte order; a session whose rows failed keeps its project.
  EXPECT_EQ(projects, (std::vector<std::string>{"sessions", "alpha", "zeta"}));
  EXPECT_EQ(st->Projects[0].Name, "Sessions");
  std::vector<std::string> sessions;
  for (const auto& s : st->Sessions) sessions.push_back(s.ID);
  EXPECT_EQ(sessions, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(st->Sessions[0].Name, "");  // generated
  EXPECT_EQ((*c)->state().nameOf("c"), "broken");

  const proto::Session& w = st->Sessions[1];
  EXPECT_EQ(w.Name, "work");
  EXPECT_EQ(w.Workspace, 1);  // 0 is raised to 1
  std::vector<std::string> shown;
  for (const auto& p : w.Panes) shown.push_back(p.ID);
  EXPECT_EQ(shown, std::vector<std::string>{"p"});
  std::vector<std::string> others;
  for (const auto& p : w.Others) others.push_back(p.ID + "@" + std::to_string(p.Workspace));
  EXPECT_EQ(others, (std::vector<std::string>{"w1@2", "w2@2", "x@3"}));
  ASSERT_EQ(w.Scratch.size(), 1u);
  EXPECT_EQ(w.Scratch[0].ID, "s1");
  EXPECT_EQ(w.Scratch[0].Workspace, 1000);
  std::vector<std::string> spaces;
  for (const auto& ws : w.Workspaces) {
    spaces.push_back(std::to_string(ws.N) + ":" + ws.Name + ":" + std::to_string(ws.Panes) +
                     ":" + ws.Status);
  }
  // The minimized pane counts in workspace 1; waiting outranks error; exited counts idle.
  EXPECT_EQ(spaces, (std::vector<std::string>{"3:done:1:idle", "1::2:working", "2::2:waiting"}));
  EXPECT_EQ(w.Lead, "p");
  EXPECT_EQ(w.Dir, base::filepath::Join({base::xdg::Home(), "w"}));
  EXPECT_EQ((*c)->state().lookup("w2").session, "b");
  EXPECT_TRUE((*c)->Close().has_value());
  std::weak_ptr<Client> gone = *c;
  c->reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
}

TEST(Rebuild, TerminalClientSessionsAreLeftToTheTerminal) {
  ScriptedDaemon d;
  d.script = [&](const std::string& verb, const sk::json& params) -> std::optional<sk::json> {
    std::string name = params.value("session", "");
    if (verb == "list-sessions") {
      return sk::json{
          {"sessions", {{{"id", "t"}, {"name", "tui"}}, {{"id", "q"}, {"name", "plain"}}}}};
    }
    if (verb == "session-info") return sk::json{{"tui_attached", name == "tui"}};
    if (verb == "layout-tree") return sk::json{{"mode", "bsp"}, {"tiling", true}, {"leaves", {}}};
    if (verb == "list-windows" && name == "tui") {
      return sk::json{{"windows", {{{"window_id", "t1"}, {"workspace", 1}, {"exited", true}}}},
                      {"current_workspace", 1}};
    }
    if (verb == "list-windows") {
      return sk::json{{"windows", {{{"window_id", "q1"}, {"workspace", 1}}}},
                      {"current_workspace", 1}};
    }
    return std::nullopt;
  };
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  auto st = (*c)->state().build();
  ASSERT_TRUE(st.has_value());
  // The first pane of a plain session becomes the daemon's one-leaf tree; a single pane has
  // no layout. Nothing is sent for the session a terminal client lays out.
  auto trees = d.Requests("set-layout-tree");
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0]["session"], "plain");
  EXPECT_EQ(trees[0]["leaves"], (sk::json{{"1", "q1"}}));
  EXPECT_EQ(trees[0]["tree"]["root"]["window_id"], 1);
  EXPECT_FALSE(st->Sessions[1].Layout);
  EXPECT_TRUE(st->Sessions[0].TUI);
  // Its last pane exited: the pane is closed, the session is not ended.
  ASSERT_TRUE(eventually([&] { return d.Count("close-window") == 1; }));
  EXPECT_EQ(d.Requests("close-window")[0], (sk::json{{"session", "tui"}, {"window", "t1"}}));
  ASSERT_TRUE((*c)->state().build().has_value());  // asked once while the pane is listed
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(d.Count("close-window"), 1);
  EXPECT_EQ(d.Count("kill-session"), 0);
  EXPECT_TRUE((*c)->Close().has_value());
  std::weak_ptr<Client> gone = *c;
  c->reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
}

// Two new panes in one rebuild: neither the pending split nor a floated slot applies, both
// are placed by the general rule at the focused pane, and the pending split is spent.
TEST(Rebuild, TwoNewPanesIgnoreSplitAndSlot) {
  ScriptedDaemon d;
  d.script = [&](const std::string& verb, const sk::json&) -> std::optional<sk::json> {
    if (verb == "list-sessions") return sk::json{{"sessions", {{{"id", "s"}, {"name", "work"}}}}};
    if (verb == "layout-tree") {
      return sk::json{{"tree", {{"root", {{"window_id", 1}}}, {"auto_scheme", 2}}},
                      {"leaves", {{"1", "a"}, {"x", "junk"}}},
                      {"mode", "bsp"},
                      {"tiling", true}};
    }
    if (verb == "list-windows") {
      return sk::json{{"windows",
                       {{{"window_id", "a"}, {"workspace", 1}},
                        {{"window_id", "b"}, {"workspace", 1}},
                        {{"window_id", "c"}, {"workspace", 1}}}},
                      {"focused_window_id", "a"},
                      {"current_workspace", 1}};
    }
    return std::nullopt;
  };
  (void)setGrid(160, 45);
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  stateKeeper& k = (*c)->state();
  {
    std::lock_guard lock(k.mu);
    k.pending["s"] = pendingSplit{"a", layout::kPreselectUp, k.clock->Now()};
    k.floated["b"] = floatSlot{{"a"}, false, true, 0.3};
  }
  auto st = k.build();
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  const proto::Session* got = findSession(*st, "s");
  ASSERT_TRUE(got && got->Layout);
  // Either rule would have put b above a; the general rule puts it beside a.
  EXPECT_TRUE(got->Layout->Row);
  std::vector<std::string> order = proto::Panes(got->Layout);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "a");
  {
    std::lock_guard lock(k.mu);
    EXPECT_FALSE(k.pending.contains("s"));
    EXPECT_TRUE(k.floated.contains("b"));  // a slot is spent only when its pane comes back alone
  }
  // The leaf key that is not a number is dropped; the new panes get the next numbers.
  auto sent = d.Requests("set-layout-tree");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["leaves"], (sk::json{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
  EXPECT_TRUE((*c)->Close().has_value());
  std::weak_ptr<Client> gone = *c;
  c->reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
}

// Two panes exit beside a visible third: both vanish at once and each is asked to close
// once, however many rebuilds come before the daemon acts.
TEST(Rebuild, ExitedPanesClosedOnce) {
  ScriptedDaemon d;
  d.script = [&](const std::string& verb, const sk::json&) -> std::optional<sk::json> {
    if (verb == "list-sessions") return sk::json{{"sessions", {{{"id", "s"}, {"name", "work"}}}}};
    if (verb == "list-windows") {
      return sk::json{{"windows",
                       {{{"window_id", "b"}, {"workspace", 1}, {"exited", true}},
                        {{"window_id", "a"}, {"workspace", 1}},
                        {{"window_id", "c"}, {"workspace", 1}, {"exited", true}}}},
                      {"focused_window_id", "a"},
                      {"current_workspace", 1}};
    }
    return std::nullopt;
  };
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  for (int i = 0; i < 3; ++i) {
    auto st = (*c)->state().build();
    ASSERT_TRUE(st.has_value());
    const proto::Session* got = findSession(*st, "s");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->Panes.size(), 1u);
    EXPECT_EQ(got->Panes[0].ID, "a");
  }
  ASSERT_TRUE(eventually([&] { return d.Count("close-window") >= 2; }));
  std::this_thread::sleep_for(100ms);
  auto closes = d.Requests("close-window");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0], (sk::json{{"session", "work"}, {"window", "b"}}));
  EXPECT_EQ(closes[1], (sk::json{{"session", "work"}, {"window", "c"}}));
  EXPECT_EQ(d.Count("kill-session"), 0);
  EXPECT_TRUE((*c)->Close().has_value());
  std::weak_ptr<Client> gone = *c;
  c->reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
}

TEST(WatchEvents, LinesBecomeMessagesAndRebuilds) {
  ScriptedDaemon d;
  ManualRebuilds manual;  // outlives the client
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  Recorder rec;
  rec.Attach(**c);
  manual.Drive(**c);
  ASSERT_TRUE((*c)->Call("subscribe", base::json::Value(nullptr)).has_value());
  ASSERT_TRUE(eventually([&] { return d.Subscribed() && rec.States() == 1; }));
  ASSERT_TRUE(manual.Flush(rec));
  auto daemonMsgs = [&](const std::string& type) {
    std::vector<proto::DaemonEvent> out;
    for (const auto& m : rec.All()) {
      if (m.Daemon && m.Daemon->Type == type) out.push_back(*m.Daemon);
    }
    return out;
  };
  // Only the theme option the daemon keeps per session is reported.
  auto opts = daemonMsgs("option-set");
  ASSERT_EQ(opts.size(), 1u);
  EXPECT_EQ(opts[0].Key, "appearance.theme");
  EXPECT_EQ(opts[0].Value, "night");

  // Agent-view events are passed on and never rebuild.
  int builds = d.Count("list-sessions");
  d.Event({{"type", "transcript"}, {"session", "work"}, {"window", "p9"}});
  d.Event({{"type", "option-set"}, {"key", "status.left"}, {"value", "x"}});
  d.Event({{"type", "option-set"}, {"session", "work"}, {"key", "appearance.theme_light"},
           {"value", "dawn"}});
  ASSERT_TRUE(eventually([&] { return daemonMsgs("option-set").size() == 2; }));
  ASSERT_EQ(daemonMsgs("transcript").size(), 1u);
  EXPECT_EQ(daemonMsgs("transcript")[0].Window, "p9");
  EXPECT_EQ(daemonMsgs("option-set")[1].Value, "dawn");
  EXPECT_TRUE(manual.Quiet(**c));
  EXPECT_EQ(d.Count("list-sessions"), builds);

  // A theme option's line rebuilds nothing: once it is handed on, the watch has read and
  // acted on every line before it.
  int marks = 0;
  auto sync = [&] {
    std::string mark = "mark" + std::to_string(++marks);
    d.Event({{"type", "option-set"}, {"session", "work"}, {"key", "appearance.theme_light"},
             {"value", mark}});
    return eventually([&] {
      auto got = daemonMsgs("option-set");
      return !got.empty() && got.back().Value == mark;
    });
  };

  // Notifications carry the session's id, or the name nobody has; the body falls back to
  // the message.
  d.Event({{"type", "notification"}, {"session", "work"}, {"window", "p9"}, {"title", "T"},
           {"message", "M"}});
  d.Event({{"type", "notification"}, {"session", "ghost"}, {"body", "B"}, {"message", "M"}});
  ASSERT_TRUE(sync());
  std::vector<proto::Notice> notices;
  for (const auto& m : rec.All()) {
    if (m.Notice) notices.push_back(*m.Notice);
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], (proto::Notice{"sid1", "p9", "T", "M"}));
  EXPECT_EQ(notices[1], (proto::Notice{"ghost", "", "", "B"}));
  ASSERT_TRUE(manual.Flush(rec));
  EXPECT_GT(d.Count("list-sessions"), builds);

  // A closed window raises the conversation generation every state carries.
  uint64_t conv = rec.LastState()->Conversations;
  d.Event({{"type", "window-closed"}, {"session", "work"}, {"window", "p1"}});
  ASSERT_TRUE(sync());
  ASSERT_TRUE(manual.Flush(rec));
  EXPECT_EQ(rec.LastState()->Conversations, conv + 1);

  // An exited last pane: the session is ended, once.
  d.Event({{"type", "window-exit"}, {"session", "work"}, {"window", "p9"}});
  ASSERT_TRUE(sync());
  ASSERT_TRUE(manual.Flush(rec));
  ASSERT_TRUE(eventually([&] { return d.Count("kill-session") == 1; }));
  d.Event({{"type", "bell"}});
  ASSERT_TRUE(sync());
  int after = d.Count("list-sessions");
  ASSERT_TRUE(manual.Flush(rec));
  EXPECT_GT(d.Count("list-sessions"), after);
  EXPECT_EQ(d.Count("kill-session"), 1);
  auto last = rec.LastState();
  ASSERT_EQ(last->Sessions.size(), 1u);
  // Nothing else stays in the session, so the exited pane is not hidden meanwhile.
  EXPECT_EQ(last->Sessions[0].Panes.size(), 1u);
  EXPECT_TRUE((*c)->Close().has_value());
  std::weak_ptr<Client> gone = *c;
  c->reset();
  EXPECT_TRUE(eventually([&] { return gone.expired(); }));
}

}  // namespace
}  // namespace dravo::client
