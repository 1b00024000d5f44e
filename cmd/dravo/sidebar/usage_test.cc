// The usage sampler: its back-off on the fake clock against a scripted daemon, the wake that
// restarts one-second sampling, a busy shell of the stand-in daemon leading the panel, when a
// new view shows, the histories, the host loads and the number texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "cmd/dravo/testing/standin_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/ui/canvas_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace kt = kelvo::session::testing;
namespace sk = standin::kelvo::testing;
namespace loc = dravo::locales;
namespace ui = vexa::ui;
using testing::runtimeDir;
using testing::scene;
using testing::sidebarWin;
using testing::standIn;

// A local daemon that answers "pane-usage" with one pane of the test's figures and
// "list-hosts" with one other machine, noting when each sample was asked for.
class usageDaemon {
 public:
  usageDaemon(const std::string& dir, base::Clock& clock)
      : clock_(clock), start_(clock.Now()), d_(dir + "/kelvo.sock", [this](kt::FakePeer& p, int) { serve(p); }) {}
  ~usageDaemon() { stopping_ = true; }

  void setCPU(double v) {
    std::lock_guard lock(mu_);
    cpu_ = v;
  }
  std::vector<base::Duration> sampled() {
    std::lock_guard lock(mu_);
    return at_;
  }
  size_t samples() { return sampled().size(); }
  int listed() {
    std::lock_guard lock(mu_);
    return listed_;
  }

 private:
  void serve(kt::FakePeer& p) {
    p.AcceptHello();
    while (true) {
      json req = p.ReadRequest(200);
      if (req.is_null()) {
        if (stopping_ || p.WaitClosed(0)) return;
        continue;
      }
      const std::string verb = req.value("verb", "");
      json result = json::object();
      {
        std::lock_guard lock(mu_);
        if (verb == "pane-usage") {
          at_.push_back(clock_.Now() - start_);
          result = {{"supported", true},
                    {"panes", {{{"session", "s"}, {"window", "p1"}, {"cpu_pct", cpu_}, {"rss", 50 << 20}, {"procs", 1}}}},
                    {"machine", {{"cores", 4}, {"load1", 0.4}, {"mem_pct", 41.2}, {"load_ok", true}}}};
        } else if (verb == "list-hosts") {
          ++listed_;
          result = {{"hosts", {{{"host", "box"}, {"status", "connected"}, {"cores", 2}, {"load1", 1.0}}}}};
        }
      }
      p.Reply(req["id"], result);
    }
  }

  base::Clock& clock_;
  const base::MonoTime start_;  // the samples' times count from it
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  double cpu_ = 0.1;
  std::vector<base::Duration> at_;
  int listed_ = 0;
  kt::FakeDaemon d_;
};

// Ends the app's sampler before the test's clock and scheduler go: closed, it ends at its
// next timer.
void stopSampler(scene& s) {
  s.a->usageOpen = false;
  s.a->syncUsage();
  EXPECT_TRUE(s.until([&] {
    if (s.sched.NextDue()) s.sched.Advance(std::max(s.nextWait(), base::Duration(0)));
    return !s.a->sampler.running.load();
  }));
}

// The app with its local host up on a client of the daemon, and its clock's start.
struct sampling {
  ~sampling() { stopSampler(s); }
  sampling() : daemon(rt.dir(), s.clock) {
    auto cl = dravo::client::Connect(true);
    EXPECT_TRUE(cl) << cl.error().Message();
    if (cl) s.a->local()->cl = *cl;
    s.a->local()->conn = connReady;
  }
  // Waits until the daemon heard n samples and the sampler set its next timer; the time of
  // the last sample.
  base::Duration sampledAt(size_t n) {
    EXPECT_TRUE(s.until([&] {
      auto due = s.sched.NextDue();
      return daemon.samples() >= n && due && *due > s.clock.Now();
    })) << daemon.samples() << " samples";
    EXPECT_EQ(daemon.samples(), n);
    auto got = daemon.sampled();
    return got.empty() ? base::Duration(-1) : got.back();
  }
  void open(bool on) {
    s.a->usageOpen = on;
    s.a->syncUsage();
  }
  // Moves the fake clock to the sampler's next timer.
  void next() { s.sched.Advance(s.nextWait()); }

  runtimeDir rt;
  scene s;
  usageDaemon daemon;
};

base::Duration secs(int n) { return std::chrono::seconds(n); }

APP_TEST(UsageSampler, BacksOffWhileIdleAndABusyPaneBringsBackOneSecond) {
  sampling f;
  f.open(true);
  std::vector<base::Duration> want;
  for (int t : {0, 1, 2, 3, 5, 9, 17, 33, 65, 125, 185}) want.push_back(secs(t));
  std::vector<base::Duration> got;
  for (size_t i = 0; i < want.size(); i++) {
    got.push_back(f.sampledAt(i + 1));
    if (i + 1 < want.size()) f.next();
  }
  EXPECT_EQ(got, want);
  // Only the first sample showed; nothing moved after it.
  ASSERT_TRUE(f.s.until([&] { return f.s.a->usage != nullptr; }));
  const usagePtr first = f.s.a->usage;
  EXPECT_EQ(first->panes.at(paneKey("s", "p1")).cpu.size(), 1u);
  EXPECT_EQ(f.daemon.listed(), 0) << "one machine known: no host list";

  // A pane at 5% shows and brings the next gap back to a second.
  f.daemon.setCPU(5);
  f.next();
  EXPECT_EQ(f.sampledAt(want.size() + 1), secs(245));
  EXPECT_EQ(f.s.nextWait(), secs(1));
  ASSERT_TRUE(f.s.until([&] { return f.s.a->usage != first; }));
  EXPECT_EQ(f.s.a->usage->panes.at(paneKey("s", "p1")).cpu.size(), want.size() + 1);
}

APP_TEST(UsageSampler, AWakeRestartsOneSecondSamplingAndTheTaskEndsWhenUnwanted) {
  sampling f;
  f.open(true);
  for (size_t i = 1; i <= 5; i++) {
    f.sampledAt(i);
    f.next();
  }
  ASSERT_EQ(f.sampledAt(6), secs(9));
  ASSERT_EQ(f.s.nextWait(), secs(8));

  // Closed and reopened before the task noticed: the same task samples at once, then every
  // second.
  f.open(false);
  f.open(true);
  EXPECT_EQ(f.sampledAt(7), secs(9));
  EXPECT_EQ(f.s.nextWait(), secs(1));
  EXPECT_EQ(f.s.sched.Pending(), 1u) << "one task, one timer";
  EXPECT_TRUE(f.s.a->sampler.running.load());

  // Closed for good: the task ends at its next timer without a sample.
  f.open(false);
  f.next();
  EXPECT_TRUE(base::testutil::Eventually([&] { return !f.s.a->sampler.running.load(); }, 60s));
  EXPECT_EQ(f.daemon.samples(), 7u);
  EXPECT_EQ(f.s.sched.Pending(), 0u);

  // A later opening starts a new task with empty histories.
  const base::MonoTime start = f.s.clock.Now() - secs(10);
  f.open(true);
  f.sampledAt(8);
  ASSERT_TRUE(f.s.until([&] {
    return f.s.a->usage && f.s.a->usage->panes.count(paneKey("s", "p1")) == 1 &&
           f.s.a->usage->panes.at(paneKey("s", "p1")).cpu.size() == 1 &&
           f.s.a->usage->at == start + secs(10);
  }));
}

APP_TEST(UsageSampler, OtherMachinesLoadsAreReadAtMostEveryFifteenSeconds) {
  sampling f;
  testing::addRemote(*f.s.a, "box", connReady);
  f.open(true);
  std::vector<int> listed;
  for (size_t i = 1; i <= 8; i++) {  // samples at 0, 1, 2, 3, 5, 9, 17, 33
    f.sampledAt(i);
    listed.push_back(f.daemon.listed());
    f.next();
  }
  EXPECT_EQ(listed, (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 3}));
  ASSERT_TRUE(f.s.until([&] { return f.s.a->usage != nullptr; }));
  ASSERT_EQ(f.s.a->usage->hosts.size(), 1u);
  EXPECT_EQ(f.s.a->usage->hosts[0].name, "box");
  EXPECT_TRUE(f.s.a->usage->hosts[0].ok);
  EXPECT_TRUE(f.s.a->usage->hosts[0].connected);
}

// A shell of the stand-in daemon that runs yes leads the panel's panes.
APP_TEST(UsageStandIn, ABusyShellTopsThePanel) {
  standIn si;
  ASSERT_TRUE(si.daemon.Start());
  sk::Client cl(si.socket());
  ASSERT_TRUE(cl.Hello().contains("result"));
  ASSERT_TRUE(cl.Call("new-session", {{"name", "w"}, {"window", true}}).contains("result"));
  // In a folder of its own, so that its row is named apart from the idle shell's.
  const std::string dir = si.tmp.path() + "/busy";
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  json busy = cl.Call("new-window", {{"session", "w"}, {"cwd", dir}, {"command", {"/bin/sh", "-c", "yes > /dev/null"}}});
  ASSERT_TRUE(busy.contains("result")) << busy.dump();

  sidebarWin f;
  App& a = *f.s.a;
  a.connectHost(a.local());
  const proto::Session* s = nullptr;
  ASSERT_TRUE(f.s.until([&] {
    s = nullptr;
    for (const auto& x : a.st.Sessions) {
      if (x.Name == "w" && x.Panes.size() == 2) s = &x;
    }
    return a.local()->conn == connReady && s != nullptr;
  }));
  a.selected = s->ID;
  a.usageOpen = true;
  a.syncUsage();

  // Shares need two readings: the clock moves on to each next sample until the busy pane
  // leads the panel's pane rows.
  const std::string busyID = busy["result"]["window"].get<std::string>();
  ASSERT_NE(s->PaneByID(busyID), nullptr);
  const proto::Pane busyPane = *s->PaneByID(busyID);
  const proto::Pane idlePane = s->Panes[0].ID == busyID ? s->Panes[1] : s->Panes[0];
  std::vector<std::string> rows;
  EXPECT_TRUE(f.s.until([&] {
    if (f.s.sched.NextDue()) f.s.sched.Advance(std::max(f.s.nextWait(), base::Duration(0)));
    f.frame();
    const proto::Session* w = a.workSession();
    ui::node* panel = f.labelled(loc::UsageTitle());
    if (w == nullptr || panel == nullptr || !a.usage) return false;
    // The pane rows' names, top to bottom, by the names the session's panes have now.
    std::set<std::string> names;
    for (const auto& p : w->Panes) names.insert(usagePaneName(p));
    rows.clear();
    for (const std::string& t : f.texts(panel)) {
      if (names.contains(t)) rows.push_back(t);
    }
    const proto::Pane* busy = w->PaneByID(busyPane.ID);
    const auto& panes = a.usage->panes;
    auto u = panes.find(paneKey("w", busyPane.ID)), idle = panes.find(paneKey("w", idlePane.ID));
    return busy != nullptr && rows.size() == 2 && rows[0] == usagePaneName(*busy) && u != panes.end() &&
           idle != panes.end() && u->second.cpuNow > 50 && idle->second.cpuNow < u->second.cpuNow;
  })) << ::testing::PrintToString(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0], rows[1]);
  stopSampler(f.s);
}

// A view of one pane "s"/"p" with those figures.
usageView paneView(double cpu, int procs = 1, int64_t rss = 10 << 20) {
  usageView v;
  v.supported = true;
  v.cores = 4;
  v.load1 = 1;
  v.memPct = 40;
  paneUsage u;
  u.cpuNow = cpu;
  u.procs = procs;
  u.rss = rss;
  v.panes[paneKey("s", "p")] = u;
  return v;
}

TEST(UsageChanged, ShowsWhatWouldLookDifferentAndIgnoresSmallCPU) {
  struct row {
    const char* name;
    usageView last, next;
    bool draw, busy;
  } rows[] = {
      {"idle CPU up", paneView(0.3), paneView(1.2), false, false},
      {"idle CPU down", paneView(1.2), paneView(0.3), false, false},
      {"across 2% up", paneView(1.9), paneView(2.1), true, true},
      {"across 2% down", paneView(2.1), paneView(1.9), true, false},
      {"busy, same text", paneView(5.01), paneView(5.04), false, true},
      {"processes", paneView(0.3, 1), paneView(0.3, 2), true, true},
      {"memory text", paneView(0.3, 1, 10 << 20), paneView(0.3, 1, 12 << 20), true, false},
      {"memory within its text", paneView(0.3, 1, 10 << 20), paneView(0.3, 1, (10 << 20) + 1000), false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const usageChange got = usageChanged(&r.last, r.next);
    EXPECT_EQ(got.draw, r.draw);
    EXPECT_EQ(got.busy, r.busy);
  }

  const usageView base = paneView(0.3);
  EXPECT_TRUE(usageChanged(nullptr, base).draw);
  EXPECT_TRUE(usageChanged(nullptr, base).busy) << "the first sample counts as busy";
  usageView other = base;
  other.panes.clear();
  other.panes[paneKey("s", "q")] = base.panes.begin()->second;
  EXPECT_TRUE(usageChanged(&base, other).busy) << "another pane";
  other = base;
  other.supported = false;
  EXPECT_TRUE(usageChanged(&base, other).draw);

  // The machine: load within 2 points of the cores, whole memory percent, equal hosts.
  other = base;
  other.load1 = 1.04;  // 25% to 26%
  EXPECT_FALSE(usageChanged(&base, other).draw);
  other.load1 = 1.08;  // 27%
  EXPECT_TRUE(usageChanged(&base, other).draw);
  other = base;
  other.memPct = 40.4;
  EXPECT_FALSE(usageChanged(&base, other).draw);
  other.memPct = 40.6;
  EXPECT_TRUE(usageChanged(&base, other).draw);
  other = base;
  other.hosts = {hostLoad{"box", 2, 1, 10, true, true, 0}};
  EXPECT_TRUE(usageChanged(&base, other).draw);
  EXPECT_FALSE(usageChanged(&base, other).busy);
}

std::string reply(double cpu, int64_t rss, bool loadOK, int cores, const char* pane = "p") {
  return json{{"supported", true},
              {"panes", {{{"session", "s"}, {"window", pane}, {"cpu_pct", cpu}, {"rss", rss}, {"procs", 1}}}},
              {"machine", {{"cores", cores}, {"load1", 1.5}, {"mem_pct", 40.5}, {"load_ok", loadOK}}}}
      .dump();
}

TEST(UsageFrom, HistoriesKeepTheNewestSixtyAndNeverChangeAShownView) {
  std::optional<usageView> v;
  std::vector<usageView> kept;
  for (int i = 0; i < 61; i++) {
    v = usageFrom(reply(i, int64_t(i) << 20, true, 4), v ? &*v : nullptr, {}, base::MonoTime{});
    ASSERT_TRUE(v);
    kept.push_back(*v);
  }
  const paneUsage& p = v->panes.at(paneKey("s", "p"));
  ASSERT_EQ(p.cpu.size(), 60u);
  EXPECT_EQ(p.cpu.front(), 1) << "the oldest dropped";
  EXPECT_EQ(p.cpu.back(), 60);
  EXPECT_EQ(p.mem.back(), 60);
  EXPECT_EQ(v->load.size(), 60u);
  EXPECT_EQ(v->mem.size(), 60u);
  EXPECT_EQ(kept[59].panes.at(paneKey("s", "p")).cpu.front(), 0) << "the earlier view is unchanged";
  EXPECT_EQ(kept[59].panes.at(paneKey("s", "p")).cpu.size(), 60u);

  // Rounding: CPU to one decimal, memory down to whole MiB, the machine to whole percent.
  auto one = usageFrom(reply(12.345, (3 << 20) - 1, true, 4), nullptr, {}, base::MonoTime{});
  ASSERT_TRUE(one);
  EXPECT_FLOAT_EQ(one->panes.at(paneKey("s", "p")).cpu[0], 12.3f);
  EXPECT_EQ(one->panes.at(paneKey("s", "p")).mem[0], 2);
  EXPECT_EQ(one->load, (series{38}));  // 1.5 of 4 cores is 37.5%, away from zero
  EXPECT_EQ(one->mem, (series{41}));
  // Without trusted load no load sample, memory still; a pane gone takes its history along.
  auto next = usageFrom(reply(1, 1, false, 4, "q"), &*one, {}, base::MonoTime{});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->load, (series{38}));
  EXPECT_EQ(next->mem, (series{41, 41}));
  EXPECT_EQ(next->panes.count(paneKey("s", "p")), 0u);
  EXPECT_EQ(next->panes.at(paneKey("s", "q")).cpu.size(), 1u);
  EXPECT_FALSE(usageFrom("{", nullptr, {}, base::MonoTime{}));
  auto bare = usageFrom(R"({"supported": false})", nullptr, {}, base::MonoTime{});
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->supported);
}

TEST(UsageHosts, LoadsAreTrustedWithCoresAndWithoutARefusal) {
  client::HostReport a, b, c;
  a.Host = "a";
  a.Status = "connected";
  a.Cores = 4;
  a.Load1 = 2;
  a.AgentsWorking = 3;
  b.Host = "b";
  b.Status = "up";
  client::HostReport d;
  d.Host = "d";
  d.Status = "no_daemon";
  c.Host = "c";
  c.Status = "connected";
  c.Cores = 8;
  c.LoadOK = false;
  const auto got = hostLoads({a, b, c, d});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (hostLoad{"a", 4, 2, 0, true, true, 3}));
  EXPECT_FALSE(got[1].ok) << "no cores, load_ok absent";
  EXPECT_TRUE(got[1].connected) << "a linked machine's report says up";
  EXPECT_FALSE(got[2].ok);
  EXPECT_FALSE(got[3].connected);
}

TEST(UsageTexts, NumbersAsThePanelShowsThem) {
  struct row {
    double v;
    const char* trim;
  } trims[] = {{3.14, "3.1"}, {2.0, "2"}, {1.96, "2"}, {0.05, "0.1"}, {12.97, "13"}};
  for (const auto& r : trims) EXPECT_EQ(trimZero(r.v), r.trim) << r.v;
  struct cpuRow {
    double v;
    const char* text;
  } cpus[] = {{0, "0%"}, {0.04, "0%"}, {0.05, "0.1%"}, {9.94, "9.9%"}, {9.95, "10%"}, {250.4, "250%"},
              {1e20, "100000000000000000000%"}, {-0.3, "-0.3%"}};
  for (const auto& r : cpus) EXPECT_EQ(cpuText(r.v), r.text) << r.v;
  struct bytesRow {
    int64_t b;
    const char* text;
  } sizes[] = {{0, "0 KB"},           {512, "1 KB"},           {(1 << 20) - 1, "1024 KB"},
               {1 << 20, "1 MB"},     {int64_t(1536) << 10, "2 MB"}, {int64_t(1) << 30, "1 GB"},
               {int64_t(3) << 29, "1.5 GB"}};
  for (const auto& r : sizes) EXPECT_EQ(bytesText(r.b), r.text) << r.b;
}

// The figures a person reads are written from the number itself, of any size, and a value
// that is no number gives no figure: a cast to an integer showed 1e300 as
// "-9223372036854775808%".
TEST(UsageTexts, FiguresOfAnySizeAndOfNoNumber) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct row {
    double v;
    std::optional<std::string> rounded;
  } rounds[] = {{41.5, "42%"}, {-0.2, "0%"}, {99.49, "99%"}, {1e20, "100000000000000000000%"},
                {nan, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt}};
  for (const auto& r : rounds) EXPECT_EQ(roundedPercentText(r.v), r.rounded) << r.v;
  for (double v : {nan, inf, -inf}) {
    EXPECT_EQ(cpuText(v), std::nullopt) << v;
    EXPECT_EQ(trimZero(v), "") << v;
  }
  // 1e300 and beyond: every digit of the whole number, never a sign it does not have.
  const auto digits = [](const std::optional<std::string>& t, size_t n) {
    return t && t->size() == n + 1 && t->back() == '%' &&
           std::all_of(t->begin(), t->end() - 1, [](char ch) { return ch >= '0' && ch <= '9'; });
  };
  EXPECT_TRUE(digits(roundedPercentText(1e300), 301)) << *roundedPercentText(1e300);
  EXPECT_TRUE(digits(cpuText(1e300), 301)) << *cpuText(1e300);
  EXPECT_TRUE(digits(roundedPercentText(std::numeric_limits<double>::max()), 309));
  const std::optional<std::string> low = cpuText(-1e308);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->size(), 311u) << "a minus, 309 digits and the sign";
  EXPECT_EQ(low->front(), '-');
  EXPECT_EQ(trimZero(1e300).size(), 301u);
}

// A sample beyond a float is held at the float's largest.
TEST(UsageFrom, ASampleBeyondAFloatIsHeldAtItsLargest) {
  const std::string reply =
      R"({"supported":true,"machine":{"cores":4,"load1":1e300,"mem_pct":41,"load_ok":true},)"
      R"("panes":[{"session":"w","window":"p0","cpu_pct":2,"rss":1048576,"procs":1}]})";
  auto first = usageFrom(reply, nullptr, {}, base::MonoTime{});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->load.size(), 1u);
  EXPECT_EQ(first->load[0], std::numeric_limits<float>::max());
  EXPECT_EQ(first->mem, (series{41}));
}

}  // namespace
}  // namespace dravo::app
